// The meal survey sheet: the bar goals and column widths of range texts, the range texts of a target text,
// the target text taken from the balance settings or the current client, and the sheet driven through its
// controls: bars filled by their goal columns for the high and the low end, the print conditions, their
// saving for the next opening, printing without the header, and clearing the table after the question.
#include "app/clients/survey_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/body_metrics.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/personal_frame.h"
#include "app/meal_record_eval.h"
#include "base/folders.h"
#include "services/dfn_test_files.h"
#include "services/help_dfn.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "services/yes_or_no3.h"
#include "base/heard_sounds.h"
#include "base/ini_settings.h"
#include "controls/ct_grid.h"
#include "controls/pl_button.h"
#include "controls/pl_date_edit.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

// Each case goes through both steps: a range text gives a goal, and the goal gives a column width.
// In a bar of 500 with lines of 1, goal 5 needs 6 lines, so each column gets (500 - 6) / 5 = 98.
// Texts without a usable number give goal 0.
TEST(SurveyBars, GoalsAndColumnWidthsOfRangeTexts) {
  const struct {
    const char* Range;
    bool High;
    Integer Goal;
    bool Sized;
    Integer Width;  // of a bar 500 wide with lines of 1
  } cases[] = {
      {"4～5", true, 5, true, 98},  {"4～5", false, 4, true, 123}, {"3", true, 3, true, 165},
      {"3", false, 3, true, 165},   {"5-7", true, 7, true, 70},    {"", true, 0, false, 0},
      {"0", false, 0, false, 0},    {"ab", true, 0, false, 0},
  };
  for (const auto& c : cases) {
    const Integer goal = SurveyBarGoal(c.Range, c.High);
    EXPECT_EQ(c.Goal, goal) << c.Range << " " << c.High;
    // A width of -7 cannot come from a successful calculation, so finding it unchanged shows that
    // a refused goal leaves the argument alone.
    Integer width = -7;
    EXPECT_EQ(c.Sized, SurveyBarColumnWidth(500, 1, goal, width)) << c.Range;
    EXPECT_EQ(c.Sized ? c.Width : -7, width) << c.Range;
  }
  // More columns than the bar has pixels leaves it as it is.
  Integer width = 9;
  // 40 columns need 41 lines, which is already more than the 40 pixels.
  EXPECT_FALSE(SurveyBarColumnWidth(40, 1, 40, width));
  EXPECT_EQ(9, width);
}

TEST(SurveyBars, RangeTextsAndTheTargetTextTheSheetTakes) {
  // The array has six places whatever the text holds: the fifth is empty after the closing comma
  // here, the sixth because no text is left.
  const auto ranges = SurveyRangeTexts("1400,4～5,5～6,3～4,");
  const std::array<AnsiString, 6> expected = {"1400", "4～5", "5～6", "3～4", "", ""};
  EXPECT_EQ(expected, ranges);
  EXPECT_EQ((std::array<AnsiString, 6>{}), SurveyRangeTexts(""));
  EXPECT_EQ("2", SurveyRangeTexts("2200,5～7,5～6,3～5,2,2,8,60")[5]);

  // Both texts are globals that outlive the test. This one is put back at the end, and MokStrText
  // is left empty.
  const AnsiString savedRow = MokuhyouRowText;
  MokuhyouRowText = "2200,5～7,5～6,3～5,2,2,8,60";
  MokStrText = "1400,4～5";
  EXPECT_EQ("1400,4～5", SurveyTargetText());
  MokStrText.clear();
  EXPECT_EQ("2200,5～7,5～6,3～5,2,2,8,60", SurveyTargetText());
  MokuhyouRowText = savedRow;
}

// Starts each test with known targets and no client row. Tests drive the form inside Open and copy
// what they need into locals, so the comparisons after it returns do not touch the closed form.
class SurveySheetTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    InstallBodyMetrics();  // as the main program installs it
    DialogService().Reset();
    SavedRow = MokuhyouRowText;
    MokuhyouRowText.clear();
    MokStrText = "1400,4～5,5～6,3～4,2,2～3";
  }
  void TearDown() override {
    MokStrText.clear();
    MokuhyouRowText = SavedRow;
    // A script still waiting here belongs to a form or dialog that never opened, which would
    // otherwise pass unnoticed. The counts are read before Reset.
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    EXPECT_EQ(0u, DialogService().PendingCommonDialogScripts());
    DialogService().Reset();
    DfnFilesTest::TearDown();
  }
  // Opens the sheet with Action on the shown window and leaves it by "中止"; List0_Call's answer.
  static bool Open(std::function<void(TRy_List0F*)> Action) {
    // The script has to be in place before List0_Call, because the action runs while that call is
    // showing the form.
    DialogService().ActOnNextForm<TRy_List0F>([Action](TRy_List0F* f) {
      Action(f);
      if (f->ModalResult() == mrNone) PressControl(f->NOBtn);
    });
    return List0_Call();
  }
  // The width that Goal columns of bar i take.
  static Integer Expected(TRy_List0F* f, Integer Bar, Integer Goal) {
    // Goal columns are bounded by Goal + 1 lines. What remains of BarStartWidth, not of the
    // current width, is divided, and the remainder stays unused: 500 with goal 5 and lines of 1
    // leaves 494, so 98 each and 4 over.
    const Integer lines = f->CtGrid[Bar]->GridLineWidth() * (Goal + 1);
    return (f->BarStartWidth[Bar] - lines) / Goal;
  }
  AnsiString SavedRow;
  THeardSounds sounds;
};

TEST_F(SurveySheetTest, BarsFillTheirGoalColumnsByTheHighOrLowEnd) {
  std::array<Integer, kSurveyBars> highWidth{}, highExpected{}, lowWidth{}, lowExpected{};
  AnsiString highCaption, lowCaption, row2;
  const bool ok = Open([&](TRy_List0F* f) {
    highCaption = f->MinMaxBtn->Caption();
    row2 = f->Ms_Grd2->Rows(2)->CommaText();
    // The upper ends of the five groups in MokStrText; the energy has no bar.
    const Integer goals[kSurveyBars] = {5, 6, 4, 2, 3};
    for (Integer i = 0; i < kSurveyBars; ++i) {
      highWidth[i] = f->CtGrid[i]->DefaultColWidth();
      highExpected[i] = Expected(f, i, goals[i]);
    }
    PressControl(f->MinMaxBtn);
    lowCaption = f->MinMaxBtn->Caption();
    // The lower ends of the same ranges. The group with the single number 2 keeps its goal, so its
    // width does not change with the button.
    const Integer lows[kSurveyBars] = {4, 5, 3, 2, 2};
    for (Integer i = 0; i < kSurveyBars; ++i) {
      lowWidth[i] = f->CtGrid[i]->DefaultColWidth();
      lowExpected[i] = Expected(f, i, lows[i]);
    }
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ("高", highCaption);
  EXPECT_EQ("低", lowCaption);
  EXPECT_EQ(highExpected, highWidth);
  EXPECT_EQ(lowExpected, lowWidth);
  EXPECT_GT(highExpected[0], 0);
  EXPECT_NE(highWidth[0], lowWidth[0]);  // 5 columns, then 4
  // The grid row has seven cells and the target six values, hence the empty cell after the last
  // comma.
  EXPECT_EQ("1400,4～5,5～6,3～4,2,2～3,", row2);
}

TEST_F(SurveySheetTest, WithoutATargetTextTheBarsTakeTheClientsTargetsOrStayAsTheyAre) {
  MokStrText.clear();
  MokuhyouRowText = "2200,5～7,5～6,3～5,2,2,8,60";
  Integer width = 0, expected = 0;
  Open([&](TRy_List0F* f) {
    width = f->CtGrid[0]->DefaultColWidth();
    expected = Expected(f, 0, 7);
  });
  EXPECT_EQ(expected, width);

  // With neither text there is no goal, so the bars must keep the column width that a newly made
  // TCtGrid has.
  MokuhyouRowText.clear();
  std::array<Integer, kSurveyBars> before{}, after{};
  TCtGrid fresh(nullptr);
  Open([&](TRy_List0F* f) {
    for (Integer i = 0; i < kSurveyBars; ++i) after[i] = f->CtGrid[i]->DefaultColWidth();
  });
  before.fill(fresh.DefaultColWidth());
  EXPECT_EQ(before, after);
}

TEST_F(SurveySheetTest, PrintConditionsShowTraysDateNameAndTargets) {
  MokKojin = TKojinKoz();
  MokKojin.Name = "佐藤花子";
  MokDirty = true;  // the goal wizard's unsaved input
  struct {
    bool Trays, Table, Date;
    AnsiString Name, Row1, Row2;
  } on, off;
  Open([&](TRy_List0F* f) {
    f->CkBox4->SetChecked(true);
    on = {f->OBonPnL->Visible(), f->SgDispPnL->Visible(), !f->NowDay->IsEmpty(), f->Kjf->E_Name->Text(),
          f->Ms_Grd2->Rows(1)->CommaText(), f->Ms_Grd2->Rows(2)->CommaText()};
    PressControl(f->JClearBtn);
    off = {f->OBonPnL->Visible(), f->SgDispPnL->Visible(), !f->NowDay->IsEmpty(), f->Kjf->E_Name->Text(),
           f->Ms_Grd2->Rows(1)->CommaText(), f->Ms_Grd2->Rows(2)->CommaText()};
  });
  EXPECT_TRUE(on.Trays);
  EXPECT_FALSE(on.Table);
  EXPECT_TRUE(on.Date);
  EXPECT_EQ("佐藤花子", on.Name);
  EXPECT_EQ("1400,4～5,5～6,3～4,2,2～3,", on.Row2);
  EXPECT_FALSE(off.Trays);
  EXPECT_TRUE(off.Table);
  EXPECT_FALSE(off.Date);
  EXPECT_EQ("", off.Name);
  EXPECT_EQ("Kcal,(SV),(SV),(SV),(SV),(SV),(SV)", off.Row1);
  EXPECT_EQ(",,,,,,", off.Row2);
  EXPECT_TRUE(MokDirty);  // an emptied name frame does not mark the wizard's input as saved
  // TearDown does not reset these two globals, so the test does it itself.
  MokDirty = false;
  MokKojin = TKojinKoz();
}

TEST_F(SurveySheetTest, TheDateFieldStandsBesideTheClientFrameOnScreenAndOnThePrintout) {
  TPoint left, right;
  TColor atPlace = clNone, atCorner = clNone;
  Open([&](TRy_List0F* f) {
    TplDateEdit* date = f->NowDay;
    // Beside the client frame, which has its whole width.
    const Integer at = f->Kjf->Left() + f->Kjf->Width() + 10;
    EXPECT_EQ(at, date->Left());
    EXPECT_EQ(4, date->Top());
    // The era label's face, where the sheet puts the field, in the image the printout takes.
    const TplDateEditLabel* label = date->Label(1);
    const TPoint inLabel{label->Left() + 3, label->Top() + 3};
    // Coordinates go through the screen because the field's parent need not be the form, while the
    // image is addressed in form client coordinates.
    const TPoint place = f->ScreenToClient(date->Parent()->ClientToScreen({at + inLabel.X, 4 + inLabel.Y}));
    // The same label point as if the field stood at its parent's origin, the spot that must show
    // something else.
    const TPoint corner = f->ScreenToClient(date->Parent()->ClientToScreen(inLabel));
    const std::unique_ptr<TBitmap> image(f->GetFormImage());
    atPlace = image->Canvas()->Pixels(place.X, place.Y);
    atCorner = image->Canvas()->Pixels(corner.X, corner.Y);
    SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/survey_sheet.png");
  });
  EXPECT_EQ(static_cast<TColor>(0xE4E4E4), atPlace);
  EXPECT_NE(static_cast<TColor>(0xE4E4E4), atCorner) << "nothing of the date field over the client frame";
}

TEST_F(SurveySheetTest, SavedConditionsAndMemoComeBackAtTheNextOpening) {
  Open([](TRy_List0F* f) {
    f->CkBox1->SetChecked(false);
    PressControl(f->MinMaxBtn);
    f->SpinEdit1->SetValue(12);
    f->Memo1->Lines()->Add("朝食は7時");
    PressControl(f->PsaveBtn);
    f->CkBox2->SetChecked(false);  // after the save: not kept
  });
  // Each start value differs from what is expected below, so an action that never ran cannot pass.
  bool portrait = true, name = false, high = true;
  Integer fontSize = 0;
  AnsiString memo;
  Open([&](TRy_List0F* f) {
    portrait = f->CkBox1->Checked();
    name = f->CkBox2->Checked();
    high = f->MinMaxSW;
    fontSize = f->Memo1->Font()->Size();
    memo = f->Memo1->Lines()->Text();
  });
  EXPECT_FALSE(portrait);
  EXPECT_TRUE(name);
  EXPECT_FALSE(high);
  EXPECT_EQ(12, fontSize);
  EXPECT_NE(AnsiString::npos, memo.find("朝食は7時"));
}

TEST_F(SurveySheetTest, PrintingHidesTheHeaderAndPutsItBack) {
  // Starts as true, and the orientation as landscape, so both expectations depend on the dialog
  // script having run.
  bool headerWhilePrinting = true;
  TPrinterOrientation orientation = poLandscape;
  bool headerAfter = false;
  Integer heightBefore = 0, heightAfter = 0, widthAfter = 0;
  Open([&](TRy_List0F* f) {
    f->CkBox1->SetChecked(true);
    heightBefore = f->ClientHeight();
    // The script looks at the sheet while the dialog is open: by then the header must be hidden
    // and the ticked CkBox1 turned into portrait orientation. Returning false declines the dialog,
    // so the header has to come back without a confirmed print.
    DialogService().ActOnNextCommonDialog<TPrintDialog>([&](TPrintDialog* d) {
      headerWhilePrinting = f->HedPnl0->Visible();
      orientation = d->Orientation();
      return false;
    });
    PressControl(f->PrintBtn);
    headerAfter = f->HedPnl0->Visible();
    heightAfter = f->ClientHeight();
    widthAfter = f->StatusBar1->Panels()->Items(1)->Width();
  });
  EXPECT_FALSE(headerWhilePrinting);
  EXPECT_EQ(poPortrait, orientation);
  EXPECT_TRUE(headerAfter);
  EXPECT_EQ(heightBefore, heightAfter);
  EXPECT_EQ(360, widthAfter);
}

TEST_F(SurveySheetTest, TableIsClearedOnlyAfterTheQuestionIsAnsweredOk) {
  AnsiString kept, cleared, title;
  Open([&](TRy_List0F* f) {
    f->Sg->SetCells(1, 1, "ご飯");
    // Each script serves one form, so the second press needs its own. NO comes first, to show that
    // the cell survives before OK empties it.
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { PressControl(q->NoBtn); });
    PressControl(f->Sg_ClearBtn);
    kept = f->Sg->Cells(1, 1);
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { PressControl(q->OkBtn); });
    PressControl(f->Sg_ClearBtn);
    cleared = f->Sg->Cells(1, 1);
    title = f->Sg->Cells(0, 21);
  });
  EXPECT_EQ("ご飯", kept);
  EXPECT_EQ("", cleared);
  EXPECT_EQ("計", title);
}

TEST_F(SurveySheetTest, BarAndHeaderButtonsShowTheSectionsOfTheirCaptions) {
  // Lines come in pairs, a chapter mark with its name and then its text. The chapters stand in the
  // order in which the buttons are pressed below.
  WriteDfn("Tavelin.Dfn", {"<chapter>主食", "ご飯・パン・麺。", "<chapter>乳製", "牛乳とチーズ。",
                           "<chapter>イラスト", "コマの絵です。", "<chapter>食事バランスを", "献立の考え方。"});
  std::vector<AnsiString> shown;
  Open([&](TRy_List0F* f) {
    for (TControl* button : std::vector<TControl*>{f->KomaBtn[0], f->SgHedBtn[3], f->BalanceBtn, f->HelpKondate}) {
      DialogService().ActOnNextForm<THelpDfnF>([&](THelpDfnF* h) { shown.push_back(h->Redit->Text()); }, mrOk);
      PressControl(button);
    }
  });
  ASSERT_EQ(4u, shown.size());
  const char* const texts[4] = {"ご飯・パン・麺。", "牛乳とチーズ。", "コマの絵です。", "献立の考え方。"};
  for (Integer i = 0; i < 4; ++i) EXPECT_NE(AnsiString::npos, shown[i].find(texts[i])) << texts[i];
}

}  // namespace
