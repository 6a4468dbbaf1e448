// The monthly record over a database of its own, driven through its controls: every month from 2000 to 2030
// keeps the week grid and both charts inside the days it holds, on the same three weeks; "送信" starts the
// mail program beside the program with the week's arguments; the week grid's weight entry refuses a cell
// that is no number and deletes a day whose cells were emptied; a day saved in the daily record it opens shows
// its mark in the calendar; and the offscreen picture shows the score band between 8 and 12.
#include "app/days/monthly_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/clients/client_select.h"
#include "app/days/daily_record.h"
#include "app/days/month_calendar.h"
#include "app/days/saved_records_test_fixture.h"
#include "app/week/weekly_sheet.h"
#include "base/date_texts.h"
#include "base/month_calendar.h"
#include "controls/s_grid2.h"
#include "controls/s_grid_ex.h"
#include "platform/chart/chart.h"
#include "platform/chart/chart_axis.h"
#include "platform/chart/series.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

constexpr const char* kCode = "0109060001";
const TDateTime kJune1 = EncodeDate(2009, 6, 1);

class MonthlyRecordTest : public DayDialogsDbTest {
 protected:
  MonthlyRecordTest() {
    AddClient(kCode, "田中一郎", "ﾀﾅｶ");
    TROVADATable* k = Module->Knj_Tb;
    EXPECT_TRUE(KnjLocateByKcode(kCode));
    k->Edit();
    k->FieldByName("Bday")->SetAsDateTime(EncodeDate(1970, 4, 1));
    k->FieldByName("Tosi")->SetAsInteger(39);
    k->Post();
    AddTargets();
    CurKokyaku = LoadKokyakuBlock(kCode);
  }

  // The client's targets, which the saved days name, so that their scores can be read back.
  void AddTargets() {
    ASSERT_TRUE(KnjLocateByKcode(kCode));
    TROVADATable* t = Module->K_MsavTb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(kCode);
    t->FieldByName("Hsday")->SetAsDateTime(EncodeDate(2000, 1, 1));
    const char* const groups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
    const double values[5] = {5.007, 5.006, 3.005, 2, 2};
    for (Integer i = 0; i < 5; ++i) t->FieldByName(groups[i])->SetAsFloat(values[i]);
    t->FieldByName("Kcal")->SetAsFloat(2200);
    t->Post();
    CurMsavId = t->FieldByName("Id")->AsInteger();
  }
  ~MonthlyRecordTest() override {
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    EXPECT_EQ(0u, DialogService().PendingMessageAnswers());
  }

  // Opens the screen from the main menu on Date and runs Act on it; it closes through "戻る".
  void Run(TDateTime Date, const std::function<void(TRy_CkMonthF*)>& Act, Integer Mode = 1) {
    DialogService().ActOnNextForm<TRy_CkMonthF>([&](TRy_CkMonthF* f) {
      ASSERT_EQ(AnsiString(kCode), f->Kcode);
      Act(f);
      if (f->ModalResult() == mrNone) PressControl(f->FmCloseBtn);
    });
    CkMonth_Call(kCode, Mode, Date);
  }

  static void ClickDay(TRy_CkMonthF* f, TDateTime Day) {
    Integer col = 0, row = 0;
    WeekIndexOfDate(col, row, Day);
    const TRect r = f->CalFm->Sg1->CellRect(col, row);
    PressControl(f->CalFm->Sg1, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  static void DoubleClickDay(TRy_CkMonthF* f, TDateTime Day) {
    // The second press of a double click on the day's cell.
    ClickDay(f, Day);
    f->CalFm->Sg1->DblClick();
  }
  static AnsiString NoteOf(TRy_CkMonthF* f, TDateTime Day) {
    Integer col = 0, row = 0;
    WeekIndexOfDate(col, row, Day);
    return f->CalFm->Sg1->CellNotes()->Strings(row * 7 + col);
  }
  static void ShowPage(TRy_CkMonthF* f, Integer Page) {
    f->KirokuPageCon->SetActivePageIndex(Page);
    f->KirokuPageConChange(f->KirokuPageCon);
  }
  static std::vector<TDateTime> DaysOf(const TChartSeries* Series) {
    std::vector<TDateTime> days;
    for (Integer i = 0; i < Series->Count(); ++i) days.push_back(Series->XValue(i));
    return days;
  }
  void WriteWeight(TDateTime Day, const AnsiString& Morning, const AnsiString& Night) {
    WeightSave(kCode, DateToStr(Day) + "," + Morning + "," + Night + ",,,", Day);
  }
};

// ---- The rules, without a window ----

TEST(MonthlyRecordRulesTest, EveryMonthFrom2000To2030KeepsBothChartsOnTheSelectedWeeksInsideTheWindow) {
  for (Integer year = 2000; year <= 2030; ++year) {
    for (Integer month = 1; month <= 12; ++month) {
      SCOPED_TRACE(testing::Message() << year << "/" << month);
      TMonthWindow w = MonthWindowFrame(EncodeDate(year, month, 15));
      // Every day with a record and its scores, so that each chart has a point on each of its days.
      for (TMonthDay& d : w.Days) {
        d.HasRecord = d.HasScores = true;
        d.Score = 10;
      }
      for (Integer row = 1; row <= 6; ++row) {
        const TDateTime saturday = w.CalStart + (row - 1) * 7 + 6;
        ASSERT_TRUE(w.Holds(WeekFirstIndex(w, row) + 6));
        EXPECT_EQ(saturday, w.Days[WeekFirstIndex(w, row) + 6].Day);
        const TMealChartData meals = MealChartData(w, row);
        const TWeightChartData weights = WeightChartData(w, row);
        ASSERT_EQ(static_cast<size_t>(kChartDays), meals.Points.size());
        ASSERT_EQ(static_cast<size_t>(kChartDays), weights.Scores.size());
        for (Integer i = 0; i < kChartDays; ++i) {
          EXPECT_EQ(saturday - 20 + i, meals.Points[i].Day);
          EXPECT_EQ(meals.Points[i].Day, weights.Scores[i].Day);
        }
      }
    }
  }
}

TEST(MonthlyRecordRulesTest, ScoresOutsideEightToTwelveAreRedAndTheAveragesUseWholeDivision) {
  const struct {
    Integer Score;
    bool Red;
  } cases[] = {{0, true}, {7, true}, {8, false}, {10, false}, {12, false}, {13, true}, {20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Score);
    EXPECT_EQ(c.Red, ScoreOffTarget(c.Score));
  }
  TMonthWindow w = MonthWindowFrame(kJune1);
  const Integer saturday = WeekFirstIndex(w, 1) + 6;
  // Two days with scores and one with a record whose targets are gone: it has no point.
  for (Integer k : {saturday, saturday - 1}) {
    w.Days[k].HasRecord = w.Days[k].HasScores = true;
    w.Days[k].Score = k == saturday ? 7 : 12;
    w.Days[k].Scores.fill(k == saturday ? 9 : 10);
  }
  w.Days[saturday - 2].HasRecord = true;
  w.Days[saturday - 2].Score = 11;
  const TMealChartData data = MealChartData(w, 1);
  ASSERT_EQ(2u, data.Points.size());
  EXPECT_FALSE(data.Points[0].Red);
  EXPECT_TRUE(data.Points[1].Red);
  EXPECT_EQ(FormatDateByLayout(4, w.Days[saturday].Day), data.Points[1].Label);
  EXPECT_EQ(2, data.Days);
  for (Integer a : data.Averages) EXPECT_EQ(9, a);  // (9 + 10) div 2
  EXPECT_EQ(0, MealChartData(w, 4).Days);
}

TEST(MonthlyRecordRulesTest, DaysWithoutAWeightAddNoWeightPoint) {
  TMonthWindow w = MonthWindowFrame(kJune1);
  const Integer first = WeekFirstIndex(w, 1);
  for (Integer k = first - 14; k < first + 7; ++k) w.Days[k].WeightLine = DateToStr(w.Days[k].Day);
  w.Days[first].WeightLine = DateToStr(w.Days[first].Day) + ",60.5,61,,,";
  w.Days[first + 1].WeightLine = DateToStr(w.Days[first + 1].Day) + ",,60.8,,,";
  w.Days[first + 2].WeightLine = DateToStr(w.Days[first + 2].Day) + ",0,x,,,";
  const TWeightChartData data = WeightChartData(w, 1);
  EXPECT_EQ(static_cast<size_t>(kChartDays), data.Scores.size());
  ASSERT_EQ(1u, data.Morning.size());
  EXPECT_DOUBLE_EQ(60.5, data.Morning[0].Value);
  ASSERT_EQ(2u, data.Night.size());
  EXPECT_EQ(w.Days[first + 1].Day, data.Night[1].Day);
}

TEST(MonthlyRecordRulesTest, TheWeekEntryNamesTheFirstCellThatIsNoNumber) {
  std::vector<TWeightEntry> week(2);
  week[0].Day = kJune1;
  week[0].Cells = {"60.5", "", "", "", ""};
  week[1].Day = kJune1 + 1;
  week[1].Cells = {"61", "６１", "", "", ""};
  const AnsiString message = CheckWeightEntries(week);
  EXPECT_NE(AnsiString::npos, message.find("06月02日"));
  EXPECT_NE(AnsiString::npos, message.find("就寝直前"));
  week[1].Cells[1] = "-";
  EXPECT_NE("", CheckWeightEntries(week));
  week[1].Cells[1] = "60.9";
  EXPECT_EQ("", CheckWeightEntries(week));
  week[0].DateText = "2009/06/01";
  EXPECT_EQ("2009/06/01,60.5,,,,,", WeightEntryLine(week[0]));
}

// ---- The screen ----

TEST_F(MonthlyRecordTest, MonthsFrom2000To2030KeepTheWeekGridAndBothChartsOnTheSameDays) {
  // A day record in every week of the sample months, so that the meal chart has points to compare.
  for (TDateTime d = EncodeDate(2015, 1, 1); d <= EncodeDate(2015, 4, 30); d += 3) SaveClientDay(kCode, d, "");
  Run(EncodeDate(2000, 1, 10), [&](TRy_CkMonthF* f) {
    for (Integer n = 0; n < 31 * 12; ++n) {
      Word y = 0, m = 0, d = 0;
      DecodeDate(f->CalFm->FrameDate, y, m, d);
      SCOPED_TRACE(testing::Message() << y << "/" << m);
      const bool sample = y == 2015 && m >= 2 && m <= 4;
      const Integer rows = f->CalFm->Sg1->RowCount() - 1;
      ASSERT_EQ(rows, f->SgwTb->Tabs()->Count());
      for (Integer row = 1; row <= rows; ++row) {
        const TRect tab = f->SgwTb->TabRect(row - 1);
        PressControl(f->SgwTb, mbLeft, 0, (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
        ASSERT_EQ(row, f->CalFm->Sg1->Row());
        const TDateTime saturday = WeekStartDate(6, row);
        for (Integer j = 1; j <= 7; ++j) {
          EXPECT_EQ(FormatDateTextWithWeekday(42, DateToStr(saturday - 7 + j)), f->Sg_Wait->Cells(j, 0));
        }
        const std::vector<TDateTime> weights = DaysOf(f->Series1);
        ASSERT_EQ(static_cast<size_t>(kChartDays), weights.size());
        EXPECT_EQ(saturday - 20, weights.front());
        EXPECT_EQ(saturday, weights.back());
        if (sample) {
          ShowPage(f, 0);
          const std::vector<TDateTime> meals = DaysOf(f->PointSeries1);
          EXPECT_FALSE(meals.empty());
          for (TDateTime day : meals) EXPECT_TRUE(day >= saturday - 20 && day <= saturday);
          ShowPage(f, 1);
        }
      }
      // A week row can hold days of the next month: the month moves on from a day of its own.
      ClickDay(f, EncodeDate(y, m, 15));
      PressControl(f->CalFm->SpeedButton4);
    }
    Word y = 0, m = 0, d = 0;
    DecodeDate(f->CalFm->FrameDate, y, m, d);
    EXPECT_EQ(2031, y);
  });
}

TEST_F(MonthlyRecordTest, SendHandsTheMailProgramBesideTheProgramTheWeeksArgumentsApart) {
  // A program folder with a blank in it, as under "Program Files".
  SetProgramFileName(folder + "\\Program Files\\Tavelin.exe");
  SetProgramFolders();
  const std::string host = HostPath(ProgramFolder);
  std::filesystem::create_directories(host);
  {
    std::ofstream script(host + "/Lettrio");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\nexit 3\n";
  }
  std::filesystem::permissions(host + "/Lettrio", std::filesystem::perms::owner_all);
  Run(kJune1, [&](TRy_CkMonthF* f) {
    EXPECT_EQ(kJune1, f->CalendarDate());
    PressControl(f->SidouIraiBtn);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(39965, CurTensou.StartDay);
    EXPECT_EQ(7, CurTensou.Days);
  });
  std::ifstream in(host + "/args.txt");
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ("[dpath][0,0109060001,39965,7]", args.str());
}

TEST_F(MonthlyRecordTest, WeightEntryRefusesAWrongNumberAndDeletesAnEmptiedDay) {
  const TDateTime monday = kJune1;
  WriteWeight(monday, "60.5", "61.0");
  WriteWeight(monday + 1, "60.2", "");
  Run(monday, [&](TRy_CkMonthF* f) {
    ShowPage(f, 1);
    DoubleClickDay(f, monday);
    ASSERT_TRUE(f->TjInpPnL->Visible());
    // Column 2 is Monday: a bad night weight on Tuesday and a new morning weight on Wednesday.
    EXPECT_EQ("60.5", f->Sg_Wait->Cells(2, 1));
    f->Sg_Wait->SetCells(3, 2, "6l.0");
    f->Sg_Wait->SetCells(4, 1, "59.9");
    DialogService().AnswerNextMessage(mrOk);
    PressControl(f->SaveOK_Btn);
    EXPECT_NE(AnsiString::npos, DialogService().LastRequest().Text.find("6l.0"));
    EXPECT_EQ(DateToStr(monday + 2), WeightLine(kCode, true, monday + 2));
    // Mended, with Monday's cells emptied: Monday's record goes, the others are written.
    f->Sg_Wait->SetCells(3, 2, "60.9");
    for (Integer r = 1; r <= 5; ++r) f->Sg_Wait->SetCells(2, r, "");
    PressControl(f->SaveOK_Btn);
    EXPECT_EQ(DateToStr(monday), WeightLine(kCode, true, monday));
    EXPECT_EQ(DateToStr(monday + 1) + ",60.2,60.9,,,", WeightLine(kCode, true, monday + 1));
    EXPECT_EQ(DateToStr(monday + 2) + ",59.9,,,,", WeightLine(kCode, true, monday + 2));
    // The chart has the new weights and no point for the day that has none.
    const std::vector<TDateTime> mornings = DaysOf(f->Series7);
    EXPECT_EQ((std::vector<TDateTime>{monday + 1, monday + 2}), mornings);
    // "中止" puts back what is stored (the entry, closed by the save, opened again).
    DoubleClickDay(f, monday);
    ASSERT_TRUE(f->TjInpPnL->Visible());
    f->Sg_Wait->SetCells(4, 1, "1");
    PressControl(f->SaveCancel_Btn);
    EXPECT_EQ("59.9", f->Sg_Wait->Cells(4, 1));
  });
}

TEST_F(MonthlyRecordTest, ADaySavedInTheDailyRecordShowsItsMarkInTheCalendar) {
  const TDateTime day = kJune1 + 2;
  Run(kJune1, [&](TRy_CkMonthF* f) {
    ShowPage(f, 0);
    EXPECT_EQ(Format("%d,,,,%s", {Integer(day - CalendarStart), FormatDateByLayout(4, day)}), NoteOf(f, day));
    DialogService().ActOnNextForm<TRy_CkDayF>([&](TRy_CkDayF* d) {
      EXPECT_EQ(3, d->Mode);
      EXPECT_EQ(day, d->DayKey.Date);
      SaveClientDay(kCode, day, "", 12);
    }, mrCancel);
    DoubleClickDay(f, day);
    const AnsiString mark = DayEvaluationText(kCode, day);
    ASSERT_NE("", mark);
    EXPECT_EQ(Format("%d,,%s,,%s", {Integer(day - CalendarStart), mark, FormatDateByLayout(4, day)}), NoteOf(f, day));
    // The dish page shows the day.
    EXPECT_EQ("ご飯", f->SGrid1->Cells(0, 1));
  });
}

TEST_F(MonthlyRecordTest, OpenedFromTheDailyRecordADoubleClickGoesBackWithTheDay) {
  Run(kJune1, [&](TRy_CkMonthF* f) {
    EXPECT_FALSE(f->BtnSearch->Visible());
    ShowPage(f, 0);
    DoubleClickDay(f, kJune1 + 3);
    EXPECT_EQ(mrCancel, f->ModalResult());
  }, 2);
  EXPECT_EQ(kJune1 + 3, CkMonthScreenDate());
}

TEST_F(MonthlyRecordTest, WithoutAClientTheScreenAsksForOneAndEndsWhenNoneIsChosen) {
  InitKojinKoz(CurKojin);
  for (const AnsiString& chosen : {AnsiString(kCode), AnsiString()}) {
    SCOPED_TRACE(chosen);
    TModalResult ended = mrNone;
    DialogService().ActOnNextForm<TRy_CkMonthF>([&](TRy_CkMonthF* f) {
      ended = f->ModalResult();
      if (!chosen.empty()) {
        EXPECT_EQ(chosen, f->Kcode);
        EXPECT_EQ("田中一郎", f->E_Name->Text());
        EXPECT_EQ(Format("%d,,%s", {Integer(kJune1 - CalendarStart), AnsiString(",,06/01")}), NoteOf(f, kJune1));
        PressControl(f->FmCloseBtn);
      }
    });
    DialogService().ActOnNextForm<TPSeleKokyakuF>([&](TPSeleKokyakuF* s) { s->Result = chosen; },
                                                  chosen.empty() ? mrCancel : mrOk);
    EXPECT_EQ(0, CkMonth_Call("", 1, kJune1));
    EXPECT_EQ(chosen.empty() ? mrAbort : mrNone, ended);
  }
}

TEST_F(MonthlyRecordTest, TheWeekNumberOpensTheWeeklySheetOfTheWeekThatHoldsTheDay) {
  SaveClientDay(kCode, kJune1 + 1, "");
  Integer opened = 0;
  Run(kJune1 + 3, [&](TRy_CkMonthF* f) {
    DialogService().ActOnNextForm<TRy_CkWeekF>([&](TRy_CkWeekF* w) {
      ++opened;
      EXPECT_EQ(1, w->Week.Mode);
      EXPECT_EQ(39964, w->Week.StartDay);  // Sunday 31 May 2009
      EXPECT_EQ(7, w->Week.Days);
      EXPECT_EQ("ご飯", w->Week.DayRows[2][1].DispName);
      PressControl(w->WkCkFm->CloseBtn);
    });
    PressControl(f->CalFm->WeekPaL, mbLeft, 0, 4, f->CalFm->WeekPaL->ItemRect(0).Top + 2);
    EXPECT_EQ(1, f->CalFm->Sg1->Row());
    EXPECT_EQ(0, f->SgwTb->TabIndex());
  });
  EXPECT_EQ(1, opened);
}

TEST_F(MonthlyRecordTest, TheScreenshotShowsTheDottedBandBetweenEightAndTwelve) {
  SaveClientDay(kCode, kJune1, "", 7);
  SaveClientDay(kCode, kJune1 + 1, "", 13);
  Run(kJune1, [&](TRy_CkMonthF* f) {
    ShowPage(f, 0);
    f->SetBounds(0, 0, 1260, 860);
    std::unique_ptr<TBitmap> grab(GrabControl(f->Chart2));
    ASSERT_TRUE(SavePng(f, HostPath(savedCurrentDir) + "/grabs/monthly_record.png"));
    const TChartAxis* axis = f->Chart2->RightAxis();
    const TRect area = f->Chart2->ChartRect();
    ASSERT_GT(area.Width(), 100);
    for (Integer value : {8, 12}) {
      SCOPED_TRACE(value);
      const Integer y = axis->CalcYPosValue(value);
      Integer red = 0, gaps = 0;
      for (Integer x = area.Left + 10; x < area.Right - 10; ++x) {
        if (grab->Canvas()->Pixels(x, y) == clRed) {
          ++red;
        } else {
          ++gaps;
        }
      }
      // A dotted line: red along the band's edge, with gaps between the dots.
      EXPECT_GT(red, area.Width() / 4);
      EXPECT_GT(gaps, 0);
    }
    // Halfway between the edges the band is open.
    EXPECT_NE(clRed, grab->Canvas()->Pixels((area.Left + area.Right) / 2 + 1, axis->CalcYPosValue(10)));
  });
}

}  // namespace
