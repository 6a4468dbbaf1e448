// The daily record driven through its controls over a database of its own: a day filled through the scripted
// dish selection (single dishes, a set meal with its rice swapped by the energy target, a multiplier, copy,
// paste and undo), saved under a label and shown again the same after the database was closed and reopened;
// every way out with unsaved rows offers the save, the close box too; the guidance page starts off at each
// opening; the evaluation screen gets the spinning top as the bar grids paint it; and the offscreen picture
// shows the five bar colours and the mark of the day's level.
#include "app/days/daily_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/body_metrics.h"
#include "app/clients/dish_cache_test_fixture.h"
#include "app/clients/dish_select.h"
#include "app/clients/photo_frame.h"
#include "app/clients/yes_select.h"
#include "app/days/daily_record_test_fixture.h"
#include "app/days/evaluation.h"
#include "app/days/input_dialog.h"
#include "app/days/month_calendar.h"
#include "app/days/survey_day.h"
#include "app/meal_record_eval.h"
#include "services/help_dfn.h"
#include "services/shared_records.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/folders.h"
#include "base/heard_sounds.h"
#include "base/ini_settings.h"
#include "base/month_calendar.h"
#include "app/clients/daily_record_opener.h"
#include "controls/ct_grid.h"
#include "controls/jpeg_test_util.h"
#include "controls/pl_button.h"
#include "controls/s_grid_ex.h"
#include "controls/s_grid2.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

constexpr const char* kA = kDailyRecordClient;

// The survey day scripted, the openings from the menu and what the screen shows of the day.
class DailyRecordTest : public DailyRecordFixture {
 protected:
  // "調査日指定" answered with "today".
  static void AnswerToday() {
    DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
      const TRect r = f->SeLMenue->ItemRect(0);
      PressControl(f->SeLMenue, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
  }
  // "調査日指定" answered with the calendar, Day clicked there and taken with OK.
  static void AnswerCalendar(TDateTime Day) {
    DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
      const TRect r = f->SeLMenue->ItemRect(1);
      PressControl(f->SeLMenue, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    DialogService().ActOnNextForm<TRy_DaySelF>([Day](TRy_DaySelF* f) {
      Integer col = 0, row = 0;
      WeekIndexOfDate(col, row, Day);
      const TRect r = f->CalFm->Sg1->CellRect(col, row);
      PressControl(f->CalFm->Sg1, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      PressControl(f->RetOkBtn);
    });
  }
  // Opens the screen with Action on the open window; Opening scripts what its opening asks.
  TModalResult Open(std::function<void(TRy_CkDayF*)> Action, std::function<void()> Opening = {}) {
    DialogService().ActOnNextForm<TRy_CkDayF>(std::move(Action), mrCancel);
    if (Opening) Opening();
    return CkDay_Call(kA, 1, 0);
  }
  static void ClickMultiplier(TRy_CkDayF* f, Integer Index) {
    const TRect r = f->RyouHenkanBtn->ItemRect(Index);
    PressControl(f->RyouHenkanBtn, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  static void SelectRow(TRy_CkDayF* f, Integer Row) {
    f->SGrid1->SetCol(0);
    f->SGrid1->SetRow(Row);
  }

  // What the screen shows of the day.
  struct TShown {
    std::vector<AnsiString> Rows;    // SGrid1 rows 1-21, cells joined
    std::vector<AnsiString> Totals;  // SGrid2 rows 2-7
    std::vector<Integer> Filled;     // the bars' filled columns
    std::vector<Integer> Scores;
    AnsiString Mark;
  };
  static TShown Shown(TRy_CkDayF* f) {
    TShown s;
    for (Integer r = 1; r <= 21; ++r) {
      AnsiString line;
      for (Integer c = 0; c < 10; ++c) line += f->SGrid1->Cells(c, r) + "|";
      s.Rows.push_back(line);
    }
    for (Integer r = 2; r <= 7; ++r) {
      AnsiString line;
      for (Integer c = 1; c < 10; ++c) line += f->SGrid2->Cells(c, r) + "|";
      s.Totals.push_back(line);
    }
    for (TCtGrid* g : f->CtGrid) s.Filled.push_back(g->FixedCols());
    PressControl(f->ChartBtn);
    for (Integer i = 0; i < 10; ++i) s.Scores.push_back(DayScores[i]);
    s.Mark = f->SjLab->Caption();
    PressControl(f->Ck_PnLRetBtn);
    return s;
  }

};

TEST_F(DailyRecordTest, DayFilledThroughTheControlsIsSavedWithItsLabelAndShownAgainAfterReopening) {
  TShown before;
  AnsiString rowPreset;
  const TDateTime day = Date() - 1;  // in the month the calendar opens on
  Open([&](TRy_CkDayF* f) {
    EXPECT_EQ(day, f->SjInp_DatePic->DateTime());
    EXPECT_EQ("ｶﾘｳﾑ", f->SGrid1->Cells(9, 0));
    EXPECT_EQ("(SV)", f->SGrid2->Cells(1, 1));
    EXPECT_EQ("5～7", f->SGrid2->Cells(1, 7));
    ChooseDish("0011002", &rowPreset);
    PressControl(f->RowImg[1]);
    EXPECT_EQ(2, f->SGrid1->Row());  // the next row is current after a dish was placed
    ChooseDish("0012001");
    PressControl(f->RowImg[7]);
    ChooseDish("0021001");
    PressControl(f->RowImg[20]);
    ChooseDish("0081003");
    PressControl(f->GzDispFm[2]->plBtn1);

    // The set meal filled the dinner rows; its small rice became the middle one for 2200 kcal.
    EXPECT_EQ("0011002", ShokujiWork[13].Rcode);
    EXPECT_EQ("0022001", ShokujiWork[14].Rcode);
    EXPECT_TRUE(ShokujiWork[18].Rcode.empty());

    SelectRow(f, 7);
    ClickMultiplier(f, 4);
    EXPECT_EQ(DishFromCache("0012001").Rname + "*1/2", f->SGrid1->Cells(0, 7));

    SelectRow(f, 1);
    PressControl(f->BtnCopy);
    SelectRow(f, 2);
    PressControl(f->BtnPut);
    EXPECT_EQ(f->SGrid1->Cells(0, 1), f->SGrid1->Cells(0, 2));
    PressControl(f->BtnAndou);
    EXPECT_EQ("", f->SGrid1->Cells(0, 2));
    EXPECT_FALSE(f->BtnAndou->Enabled());

    EXPECT_TRUE(f->SaveBtn->Visible());
    AnswerLabel("昼食会");
    // 登録 itself saves the day, clicked where it shows in the top bar beside the multipliers.
    ClickAt(f->SaveBtn);
    EXPECT_FALSE(f->SaveBtn->Visible());
    EXPECT_TRUE(LocateDay(kA, day)) << "登録 did not save the day";
    before = Shown(f);
    PressControl(f->RetBtn1);  // nothing unsaved: no question
  }, [day]() { AnswerCalendar(day); });
  EXPECT_EQ("主食", rowPreset);
  ASSERT_TRUE(LocateDay(kA, day));
  EXPECT_EQ("昼食会", Module->Table(stSsav)->FieldByName("LabelStr")->AsString());
  ASSERT_EQ(21u, before.Rows.size());
  EXPECT_NE(AnsiString::npos, before.Rows[0].find(DishFromCache("0011002").Rname));
  EXPECT_NE(0, before.Filled[0]);

  ReopenDatabase();
  InitMatrix(ShokujiWork);
  // The same client again: the day chosen before opens without asking.
  TShown after;
  Open([&](TRy_CkDayF* f) {
    after = Shown(f);
    PressControl(f->RetBtn1);
  });
  EXPECT_EQ(before.Rows, after.Rows);
  EXPECT_EQ(before.Totals, after.Totals);
  EXPECT_EQ(before.Filled, after.Filled);
  EXPECT_EQ(before.Scores, after.Scores);
  EXPECT_EQ(before.Mark, after.Mark);
  EXPECT_FALSE(after.Mark.empty());
}

TEST_F(DailyRecordTest, EveryWayOutWithUnsavedRowsOffersTheSaveTheCloseBoxToo) {
  const struct {
    const char* Name;
    bool Edit;
    bool CloseBox;
    bool Asks;
  } cases[] = {{"back button, edited", true, false, true},
               {"close box, edited", true, true, true},
               {"close box, nothing edited", false, true, false},
               {"back button, nothing edited", false, false, false}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bool asked = false;
    Open([&](TRy_CkDayF* f) {
      if (c.Edit) {
        ChooseDish("0041001");
        PressControl(f->RowImg[5]);
        AnswerLabel("", &asked);  // "NO": nothing written, nothing lost on the screen
      }
      if (c.CloseBox) {
        f->Close();
      } else {
        PressControl(f->RetBtn1);
      }
    }, first ? AnswerToday : std::function<void()>());
    first = false;
    EXPECT_EQ(c.Asks, asked);
    EXPECT_FALSE(LocateDay(kA, Date())) << "answering NO writes nothing";
  }
}

TEST_F(DailyRecordTest, OpeningWithoutTargetsOrWithoutADayClosesByItselfAndWritesNothing) {
  // The survey called off.
  DialogService().ActOnNextForm<TRy_CkDayF>([](TRy_CkDayF* f) { EXPECT_FALSE(f->Active); });
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
    const TRect r = f->SeLMenue->ItemRect(2);
    PressControl(f->SeLMenue, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  });
  CkDay_Call(kA, 1, 0);
  EXPECT_EQ(mrAbort, DialogService().LastRequest().Result);

  // A client without targets gets the notice, even right after a client who had them.
  KnjLocateByKcode(kA);
  Module->K_MsavTb->First();
  Module->K_MsavTb->Delete();
  MokuhyouText = "4～5,5～6,3～5,2,2,19,2200,8,2000,";
  AnsiString notice;
  DialogService().ActOnNextForm<TRy_CkDayF>([](TRy_CkDayF* f) { EXPECT_FALSE(f->Active); });
  AnswerToday();
  DialogService().ActOnNextForm<TYesOrNo3F>([&](TYesOrNo3F* d) {
    notice = d->TaitolTx->CaptionA()->Caption();
    PressControl(d->OkBtn);
  });
  CkDay_Call(kA, 1, 0);
  EXPECT_EQ("目標量設定不備", notice);
  EXPECT_EQ(mrAbort, DialogService().LastRequest().Result);
  EXPECT_FALSE(LocateDay(kA, Date()));
}

TEST_F(DailyRecordTest, GuidancePageStartsOffAtEachOpening) {
  Open([](TRy_CkDayF* f) {
    PressControl(f->P_Sidou_Btn);
    EXPECT_TRUE(f->SubPnL->Visible());
    EXPECT_FALSE(f->plButton2->Visible());
    f->Close();
  }, AnswerToday);
  Open([](TRy_CkDayF* f) {
    EXPECT_FALSE(TRy_CkDayF::SidouOn());
    EXPECT_FALSE(f->SubPnL->Visible());
    EXPECT_TRUE(f->plButton2->Visible());
    EXPECT_EQ("", f->StatusBar1->Panels()->Items(1)->Text());
    // Switching it on and editing, then off with NO, shows the day as it was when it was switched on.
    PressControl(f->P_Sidou_Btn);
    ChooseDish("0041001");
    PressControl(f->RowImg[5]);
    EXPECT_NE("", f->SGrid1->Cells(0, 5));
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* d) { PressControl(d->NoBtn); });
    PressControl(f->P_Sidou_Btn);
    EXPECT_EQ("", f->SGrid1->Cells(0, 5));
    AnswerLabel("");
    f->Close();
  });
}

TEST_F(DailyRecordTest, EvaluationScreenGetsTheSpinningTopOfTheBarGridsAndThePictureShowsTheColours) {
  bool koma = false;
  bool evaluated = false;
  AnsiString evaluatedMark;
  Open([&](TRy_CkDayF* f) {
    const struct {
      const char* Code;
      Integer Row;
    } dishes[] = {{"0011002", 1}, {"0021008", 2}, {"0032001", 4}, {"0041001", 5}, {"0051001", 6}};
    for (const auto& d : dishes) {
      ChooseDish(d.Code);
      PressControl(f->RowImg[d.Row]);
    }
    for (Integer g = 0; g < 5; ++g) ASSERT_GT(f->CtGrid[g]->FixedCols(), 0) << g;
    AnswerLabel("朝");
    DialogService().ActOnNextForm<TRy_Kiroku2F>([&](TRy_Kiroku2F* e) {
      const TGraphic* shown = e->KomaImg->Picture()->Graphic();
      evaluated = shown != nullptr && !shown->Empty();
      // The saved day as the evaluation shows it: its dishes and its mark.
      for (const auto& d : dishes) EXPECT_EQ(DishFromCache(d.Code).Rname, e->SGrid1->Cells(0, d.Row));
      evaluatedMark = e->SjLab->Caption();
      e->Close();
    });
    PressControl(f->HyoukaBtn);
    // The picture handed on is painted from the bar grids themselves (offscreen there is no screen to copy).
    const std::unique_ptr<TBitmap> bars(GrabControl(f->CtGrid[0]));
    const TPoint in{f->KomaImg->Left() + f->CtGrid[0]->Left() + 6, f->KomaImg->Top() + f->CtGrid[0]->Top() + 6};
    koma = f->KomaBitmap->Canvas()->Pixels(in.X, in.Y) == kKomaColors[0] &&
           bars->Canvas()->Pixels(6, 6) == kKomaColors[0];
    PressControl(f->ChartBtn);
    ASSERT_TRUE(SavePng(f, HostPath(savedCurrentDir) + "/grabs/daily_record.png"));
    for (Integer g = 0; g < 5; ++g) {
      SCOPED_TRACE(g);
      const std::unique_ptr<TBitmap> grab(GrabControl(f->CtGrid[g]));
      EXPECT_EQ(kKomaColors[g], grab->Canvas()->Pixels(6, 6));
    }
    const std::unique_ptr<TBitmap> mark(GrabControl(f->GifAnim));
    const TColor colours[4] = {clBlue, clGreen, clFuchsia, clNavy};
    EXPECT_EQ(colours[CurHyouka.Level], mark->Canvas()->Pixels(10, 10));
    f->Close();
  }, AnswerToday);
  EXPECT_TRUE(koma);
  EXPECT_TRUE(evaluated);
  EXPECT_EQ(CurHyouka.Text, evaluatedMark);
}

TEST_F(DailyRecordTest, ChartPanelGivesTheAdviceOfTheMealsTheDayHolds) {
  // The breakfast advice of each class of its score: low, on target, high.
  TStringList dfn;
  for (Integer c = 1; c <= 3; ++c) {
    dfn.Add(Format("<chapter>Aa_%d", {c}));
    dfn.Add(Format("朝食の区分%d", {c}));
  }
  dfn.SaveToFile(BTextFolder + "\\Tavelin.Dfn");
  // The definition viewer of an earlier test holds that test's file.
  delete HelpDfnF;
  Open([](TRy_CkDayF* f) {
    ClickAt(f->ChartBtn);
    EXPECT_NE(AnsiString::npos, f->MCmtRed->Text().find("朝食の区分1")) << f->MCmtRed->Text();
    ClickAt(f->Ck_PnLRetBtn);
    // A breakfast of seven servings against a day of 22: on target.
    ChooseDish("0014001");
    ClickAt(f->RowImg[1]);
    ChooseDish("0021001");
    ClickAt(f->RowImg[2]);
    AnswerLabel("朝");
    ClickAt(f->ChartBtn);
    EXPECT_EQ(10, DayScores[5]);
    const AnsiString advice = f->MCmtRed->Text();
    EXPECT_NE(AnsiString::npos, advice.find("朝食の区分2")) << advice;
    EXPECT_EQ(AnsiString::npos, advice.find("朝食の区分1")) << advice;
    ClickAt(f->Ck_PnLRetBtn);
    f->Close();
  }, AnswerToday);
}

TEST_F(DailyRecordTest, ASavedDayKeepsTheClientsTargetWeightAndEveryNutrientTarget) {
  // The ninth target switched to phosphorus; the client's targets hold potassium and phosphorus.
  Sys_SelEiyou = 6;
  TROVADATable* targets = Module->K_MsavTb;
  targets->First();
  targets->Edit();
  targets->FieldByName("P")->SetAsFloat(800);
  targets->FieldByName("Sikou")->SetAsFloat(100);
  targets->Post();
  // The body values another client's screens computed last.
  KTarget = 63;
  Open([](TRy_CkDayF* f) {
    EXPECT_EQ("りん", f->SGrid1->Cells(9, 0));
    ChooseDish("0011002");
    ClickAt(f->RowImg[1]);
    AnswerLabel("朝");
    ClickAt(f->SaveBtn);
    ClickAt(f->RetBtn1);
  }, AnswerToday);
  ASSERT_TRUE(LocateDay(kA, Date()));
  const Integer id = Module->Table(stSsav)->FieldByName("Msav_Id")->AsInteger();
  ASSERT_TRUE(targets->Locate("Id", Variant(id), TLocateOptions()));
  // The day goes with the client's target record as it stands: no copy of it is written.
  EXPECT_EQ(DateToStr(EncodeDate(2024, 1, 10)), targets->FieldByName("Hsday")->AsString());
  EXPECT_EQ(1, targets->RecordCount());
  const struct {
    const char* Field;
    const char* Value;
  } expected[] = {{"Taijyu", "50"}, {"Kcal", "2200"}, {"K", "2000"}, {"P", "800"}, {"Sikou", "100"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.Field);
    EXPECT_EQ(e.Value, targets->FieldByName(e.Field)->AsString());
  }
  KTarget = 0;
}

TEST_F(DailyRecordTest, SetMealIsCreatedFromAMealAndAMealPhotoIsKeptWithTheDay) {
  const AnsiString camera = folder + "\\camera.jpg";
  WriteBytes(camera, JpegBytes(40, 30, clLime));
  ForceDirectories(ExtractFileDir(MealPhotoPath(1, 1, Date())));
  const Integer dishes = Module->Cook_Tb->RecordCount();
  Open([&](TRy_CkDayF* f) {
    ChooseDish("0011002");
    PressControl(f->RowImg[1]);
    ChooseDish("0021001");
    PressControl(f->RowImg[2]);
    SelectRow(f, 1);

    // A name that would leave the picture folder is refused before anything is asked or written.
    AnswerLabel("..\\朝");
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* d) { PressControl(d->OkBtn); });
    f->N5->Click();
    EXPECT_EQ(dishes, Module->Cook_Tb->RecordCount());

    AnswerLabel("私の朝食");
    DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([](TOpenPictureDialog*) { return false; });
    f->N5->Click();
    EXPECT_EQ(dishes + 1, Module->Cook_Tb->RecordCount());
    EXPECT_EQ(1, f->SGrid1->Selection().Top);
    EXPECT_EQ(6, f->SGrid1->Selection().Bottom);

    // The breakfast photo: chosen in the photo frame, stored under the client's and the day's name.
    DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([camera](TOpenPictureDialog* d) {
      d->SetFileName(camera);
      return true;
    });
    PressControl(f->GzDispFm[0]->SBtn1);
    EXPECT_EQ(ExtractFileName(MealPhotoPath(1, CurKojin.Id, Date())), MealPhotos[0]);
    EXPECT_TRUE(f->SaveBtn->Visible());
    AnswerLabel("写真");
    PressControl(f->SaveBtn);
    PressControl(f->RetBtn1);
  }, AnswerToday);
  ASSERT_TRUE(LocateVar(Module->Cook_Tb, "Rname", Variant("私の朝食")));
  EXPECT_EQ("定食", Module->Cook_Tb->FieldByName("Bunrui")->AsString());
  EXPECT_EQ("0081", Module->Cook_Tb->FieldByName("Rcode")->AsString().substr(0, 4));
  EXPECT_EQ(11002, Module->Cook_Tb->FieldByName("gr")->AsInteger());
  EXPECT_EQ(21001, Module->Cook_Tb->FieldByName("Prot")->AsInteger());
  MealPhotos[0].clear();
  LoadDay(SetSsavKey(0, "", Date()));
  EXPECT_EQ(ExtractFileName(MealPhotoPath(1, CurKojin.Id, Date())), MealPhotos[0]);
}

TEST_F(DailyRecordTest, GoalWizardAndMonthlyRecordOpenTheScreenInTheirModes) {
  InstallDailyRecordOpener();
  AnsiString month;
  const TDateTime given = EncodeDate(2024, 1, 12);
  CurKokyaku = LoadKokyakuBlock(kA);  // the goal wizard has the client in hand
  DialogService().ActOnNextForm<TRy_CkDayF>([&](TRy_CkDayF* f) {
    EXPECT_EQ(2, f->Mode);
    EXPECT_TRUE(f->SjInp_DayHBtn->Enabled());
    EXPECT_FALSE(f->SjInp_DatePic->Enabled());
    EXPECT_TRUE(f->NextBtn1->Enabled());
    SetCkMonthOpener([&](const AnsiString& Code, Integer Mode, TDateTime Day) {
      month = Code + "/" + IntToStr(Mode) + "/" + FormatDateTime("yyyy/mm/dd", Day);
    });
    PressControl(f->NextBtn1);
    PressControl(f->RetBtn1);
  }, mrCancel);
  AnswerToday();
  OpenDailyRecord(kA, 2, 0);
  EXPECT_EQ(AnsiString(kA) + "/2/" + FormatDateTime("yyyy/mm/dd", Date()), month);

  // From the monthly record: the given day, no day asked, and the way back is the only way on.
  month.clear();
  DialogService().ActOnNextForm<TRy_CkDayF>([&](TRy_CkDayF* f) {
    EXPECT_EQ(given, f->SjInp_DatePic->DateTime());
    EXPECT_FALSE(f->SjInp_DayHBtn->Enabled());
    EXPECT_FALSE(f->NextBtn1->Enabled());
    f->NextBtn1Click(f->NextBtn1);  // as the keyboard shortcut would
  }, mrCancel);
  CkDay_Call(kA, 3, given);
  EXPECT_TRUE(month.empty());
  EXPECT_TRUE(Form->NextBtn1->Enabled());
  EXPECT_EQ(0, Form->Mode);
  SetCkMonthOpener(nullptr);
  SetDailyRecordOpener(nullptr);
}

TEST_F(DailyRecordTest, SettingsAreKeptUnderTheWindowsSection) {
  Form->DayKey.Switch = false;
  Form->TeishokuSetCk->SetChecked(false);
  Form->SpinEdit1->SetValue(12);
  Form.reset();
  EXPECT_FALSE(IniReadBool("Ry_CkDayF", "MinMaxSW", true));
  EXPECT_FALSE(IniReadBool("Ry_CkDayF", "TeishokuSetCk", true));
  EXPECT_EQ(12, IniReadInt("Ry_CkDayF", "SpinEdit", 0));
  MakeForm();
  EXPECT_FALSE(Form->DayKey.Switch);
  EXPECT_FALSE(Form->TeishokuSetCk->Checked());
  EXPECT_EQ(12, Form->SpinEdit1->Value());
  // The low ends of the ranges: 主食 "5～7" is a goal of 5 columns.
  Open([](TRy_CkDayF* f) {
    EXPECT_EQ("低", f->MinMaxBtn->Caption());
    EXPECT_EQ(5, f->Editor.Bar(1).Goal);
    PressControl(f->MinMaxBtn);
    EXPECT_EQ("高", f->MinMaxBtn->Caption());
    EXPECT_EQ(7, f->Editor.Bar(1).Goal);
    PressControl(f->RetBtn1);
  }, AnswerToday);
}

}  // namespace
