/*
 * Drives the survey-day calendar as a user would and checks the date it returns, its day notes and
 * its stored bar height. Run queues a script for the next form and then calls DaySel_Call, so the
 * script's checks and clicks happen while the form is open. Each script ends by pressing a button
 * that closes the form. The helpers find a day's cell in the month currently shown, so the same
 * date can lead to different cells after paging.
 */
#include "app/days/survey_day.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/days/month_calendar.h"
#include "app/days/saved_records_test_fixture.h"
#include "base/ini_settings.h"
#include "base/month_calendar.h"
#include "controls/pl_button.h"
#include "controls/s_grid2.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/splitter.h"
#include "platform/vcl/status_bar.h"

namespace {

const TDateTime kSurveyDay = EncodeDate(2026, 5, 13);  // a Wednesday; May 2026's grid starts on Sunday 26 April

// The client is added up front because SaveClientDay has to locate it by code before it can save a
// day.
class SurveyDayTest : public DayDialogsDbTest {
 protected:
  SurveyDayTest() { AddClient("0000000001", "加藤一郎", "ｶﾄｳ"); }

  // The script must be queued before the call, which does not return until the form closes.
  TDateTime Run(const std::function<void(TRy_DaySelF*)>& Act, TDateTime Date = kSurveyDay) {
    DialogService().ActOnNextForm<TRy_DaySelF>(Act);
    return DaySel_Call("加藤一郎", "0000000001", "食事調査日の設定", Date);
  }
};

// The note of a day's cell in the shown month.
AnsiString NoteOf(TRy_DaySelF* f, TDateTime Day) {
  Integer col = 0, row = 0;
  WeekIndexOfDate(col, row, Day);
  return f->CalFm->Sg1->CellNotes()->Strings(row * 7 + col);
}

// Presses the middle of the day's cell; the day has to be within the weeks shown.
void ClickDay(TRy_DaySelF* f, TDateTime Day) {
  Integer col = 0, row = 0;
  WeekIndexOfDate(col, row, Day);
  const TRect r = f->CalFm->Sg1->CellRect(col, row);
  PressControl(f->CalFm->Sg1, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

TEST_F(SurveyDayTest, TheCalendarShowsEachSavedDaysEvaluationAndHandsBackThePickedDay) {
  SaveClientDay("0000000001", kSurveyDay, "", 9);
  SaveClientDay("0000000001", EncodeDate(2026, 6, 2), "", 12);
  const AnsiString eval = DayEvaluationText("0000000001", kSurveyDay);
  // An empty text would let the note check below pass without any evaluation being shown.
  ASSERT_NE("", eval);
  const AnsiString evalJune = DayEvaluationText("0000000001", EncodeDate(2026, 6, 2));
  TDateTime dblClicked = 0;
  const TDateTime picked = Run([&](TRy_DaySelF* f) {
    EXPECT_EQ("加藤一郎", f->E_NAme->Text());
    EXPECT_EQ("0000000001", f->E_Code->Text());
    EXPECT_EQ("食事調査日の設定", f->MesBtn->CaptionA()->Caption());
    // The pointer starts in the given day's cell.
    Integer col = 0, row = 0;
    WeekIndexOfDate(col, row, kSurveyDay);
    const TRect cell = f->CalFm->Sg1->CellRect(col, row);
    const TPoint at = f->CalFm->Sg1->ScreenToClient(Mouse->CursorPos());
    EXPECT_TRUE(at.X >= cell.Left && at.X < cell.Right && at.Y >= cell.Top && at.Y < cell.Bottom);
    EXPECT_EQ(EncodeDate(2026, 4, 26), CalendarStart);
    EXPECT_EQ(Format("%d,,%s", {17, eval}), NoteOf(f, kSurveyDay));
    // 14 May has no saved record, so its note holds only the day number and the commas.
    EXPECT_EQ("18,,", NoteOf(f, kSurveyDay + 1));
    EXPECT_EQ("0,,", NoteOf(f, EncodeDate(2026, 4, 26)));
    // 2 June stands in the last row of May's grid.
    EXPECT_EQ(Format("%d,,%s", {37, evalJune}), NoteOf(f, EncodeDate(2026, 6, 2)));
    // The next month's grid has the day again, under its own number.
    PressControl(f->CalFm->SpeedButton4);
    // June's grid starts on Sunday 31 May, so 2 June moves from cell 37 to cell 2 and must bring
    // its evaluation along.
    EXPECT_EQ(EncodeDate(2026, 5, 31), CalendarStart);
    EXPECT_EQ(Format("%d,,%s", {2, evalJune}), NoteOf(f, EncodeDate(2026, 6, 2)));
    EXPECT_EQ("3,,", NoteOf(f, EncodeDate(2026, 6, 3)));
    // A double click picks the day and sends the pointer to OK.
    DoubleClickControl(f->CalFm->Sg1);
    // The double click is given no position, so the expected date is taken from the grid's current
    // cell.
    dblClicked = WeekStartDate(f->CalFm->Sg1->Col(), f->CalFm->Sg1->Row());
    EXPECT_EQ(dblClicked, f->CalFm->DateTimePicker1->Date());
    const TPoint p = f->RetOkBtn->ScreenToClient(Mouse->CursorPos());
    EXPECT_EQ(f->RetOkBtn->Width() + 10, p.X);
    MouseEnterControl(f->RetOkBtn);
    EXPECT_EQ(static_cast<TColor>(11192063), f->CalFm->DateTimePicker1->Color());
    MouseLeaveControl(f->RetOkBtn);
    EXPECT_EQ(static_cast<TColor>(14671839), f->CalFm->DateTimePicker1->Color());
    PressControl(f->RetOkBtn);
  });
  // The date lies in the month paged to, which shows that OK returns the picked day and not the 13
  // May passed in.
  EXPECT_GE(dblClicked, EncodeDate(2026, 6, 1));
  EXPECT_EQ(dblClicked, picked);
}

// Each case first clicks 15 May, two days after the caller's date, so the three ways of closing
// give different results: 13 May, 0 and 15 May.
TEST_F(SurveyDayTest, TheBottomBarKeepsTheCallersDateAndCancelGivesZero) {
  struct Case {
    const char* Name;
    std::function<void(TRy_DaySelF*)> Act;
    TDateTime Result;
  };
  const std::vector<Case> cases = {
      {"bottom bar", [](TRy_DaySelF* f) { ClickDay(f, kSurveyDay + 2); PressControl(f->MesBtn); }, kSurveyDay},
      {"中止", [](TRy_DaySelF* f) { ClickDay(f, kSurveyDay + 2); PressControl(f->RetAboutBtn); }, 0},
      {"OK", [](TRy_DaySelF* f) { ClickDay(f, kSurveyDay + 2); PressControl(f->RetOkBtn); }, kSurveyDay + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Result, Run(c.Act));
  }
}

TEST_F(SurveyDayTest, TheBottomBarsHeightComesFromTheSettingsOrIsTheDesignHeight) {
  struct Case {
    const char* Stored;  // nullptr: no key
    Integer Height;
  };
  const std::vector<Case> cases = {{nullptr, 46}, {"80", 80}, {"-1", 46}, {"0", 46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored ? c.Stored : "none");
    // Each run stores its height when the form is destroyed, so the section is erased to keep one
    // case from feeding the next.
    OpenProgramIni()->EraseSection("Ry_DaySelF");
    if (c.Stored) IniWriteStr("Ry_DaySelF", "MesBtn", c.Stored);
    Run([&](TRy_DaySelF* f) {
      EXPECT_EQ(c.Height, f->MesBtn->Height());
      PressControl(f->RetAboutBtn);
    });
    // The form is gone once Run returns, so its height has been written even though it was
    // cancelled. The default of -1 makes a missing entry fail, and the unusable "-1" and "0" must
    // have been replaced by 46.
    EXPECT_EQ(c.Height, IniReadInt("Ry_DaySelF", "MesBtn", -1));
  }
}

}  // namespace
