/*
 * The tests build one form holding a real frame, then drive it as a user or a host would: show a
 * client, choose a table row, answer the question, type into the target row. Results are read back
 * from control colours, captions, the selected grid row and the comma text of the target row, so
 * the checks cover the wiring between the frame and its calculation helpers. State carries on
 * within a test, since later steps often rely on the target row left by earlier ones. Between
 * tests the fixture starts afresh with an empty form.
 */
#include "app/clients/target_servings_frame.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <string>

#include "app/body_metrics.h"

#include "app/clients/target_servings.h"
#include "base/heard_sounds.h"
#include "controls/arrow_line.h"
#include "controls/pl_button.h"
#include "controls/smart_grid.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/static_text.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// Leaves height and weights at the record's defaults; only the wizard test sets them, because the
// other tests pass the energy in directly.
TKojinKoz Client(ShortInt SexState, ShortInt Age, ShortInt Activity, const AnsiString& SexText = "") {
  TKojinKoz k;
  k.Name = "山田花子";
  k.SexState = SexState;
  k.Age = Age;
  k.Activity = Activity;
  k.SexText = SexText;
  return k;
}

class TargetServingsFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(800);
    form->SetClientHeight(480);
    // The form is passed as owner and destroys the frame with itself, so the raw pointer must not
    // be deleted here.
    frame = new TTekiryouSet2Fm(form.get());
    frame->SetParent(form.get());
    frame->FrameInit();
    // The hosts bind the target row's key-down to the frame.
    frame->Ms_Grd2->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { frame->Ms_Grd2KeyDown(s, k, sh); };
    // Shown last, after the frame is initialised and its key handler bound, so that clicks and
    // keys sent by the tests reach a visible, complete frame.
    form->Show();
  }
  // Types the text into the current cell of the target row, key by key.
  void Type(const char* text) {
    for (const char* p = text; *p; ++p) SendKey(frame->Ms_Grd2, static_cast<Word>(*p));
  }
  // Requires both the flat fill and the marking colour. Returns the lowest matching index, or 0
  // when no class is marked, which is why the scan starts at 1.
  Integer MarkedClass() const {
    for (Integer i = 1; i <= 7; ++i)
      if (!frame->plTosiB[i]->Gradation() && frame->plTosiB[i]->Color() == kTargetMarkColor) return i;
    return 0;
  }
  Integer MarkedArrow() const {
    for (Integer i = 1; i <= 10; ++i)
      if (frame->ArrowLIne[i]->Pen()->Color() == kTargetMarkColor) return i;
    return 0;
  }
  Integer MarkedGroup() const {
    for (Integer g = 1; g <= 3; ++g)
      if (frame->SnSe1B[g]->Color() == kTargetMarkColor) return g;
    return 0;
  }

  // Declared before the form, so it is constructed first and still exists while the form is being
  // destroyed.
  THeardSounds sounds;
  std::unique_ptr<TForm> form;
  TTekiryouSet2Fm* frame = nullptr;
};

TEST_F(TargetServingsFrameTest, MarksTheClassAndSelectsTheEnergyRow) {
  frame->Tek_DispMain(Client(0, 45, 0, "男性"), 3, 2150);
  EXPECT_EQ(4, MarkedClass());
  EXPECT_EQ(5, MarkedArrow());
  EXPECT_EQ(2, MarkedGroup());
  // Rows step by 200 kcal from 1400, and 2150 lies nearest to 2200: (2200 - 1400) / 200 = 4.
  EXPECT_EQ(4, frame->Ms_Grd1->Row());
  EXPECT_TRUE(frame->ManPnL->TabVisible());
  EXPECT_FALSE(frame->WManPnL->TabVisible());
  EXPECT_NE(AnsiString::npos, frame->MesText->Lines()->Text().find("(2200kcal)"));
  EXPECT_EQ(frame->ComPage, frame->SentakuPg->ActivePage());

  // A second client starts from a cleared chart.
  frame->Tek_DispMain(Client(1, 75, 1, "女性"), 4, 900);
  // The helpers scan upwards, so a leftover mark on class 4 or arrow 5 from the first client would
  // be returned instead of 6 and 8.
  EXPECT_EQ(6, MarkedClass());
  EXPECT_EQ(8, MarkedArrow());
  EXPECT_EQ(1, MarkedGroup());
  // 900 kcal is below the table and is held at the first row.
  EXPECT_EQ(0, frame->Ms_Grd1->Row());
  EXPECT_TRUE(frame->WManPnL->TabVisible());
  // The frame's copy does not keep the age as given: 75 comes back as 70.
  EXPECT_EQ(70, frame->Client().Age);
}

TEST_F(TargetServingsFrameTest, PregnancyShowsItsNoteAndAddsToTheChosenRow) {
  frame->Tek_DispMain(Client(3, 30, 0, "妊娠中期"), 0, 1800);
  EXPECT_TRUE(frame->TrsPnLBaby->Visible());
  EXPECT_EQ("妊娠中期\r\nｴﾈﾙｷﾞ-+250kcal\r\n副菜+1\r\n主菜+1\r\n果物+1", TrimRight(frame->TrsPnLBaby->Lines()->Text()));
  EXPECT_EQ("妊娠中期の幸せな貴方には、一般用表からの選択後必要量を加算します。",
            frame->Com_BabyPl->CaptionA()->Caption());
  // Clearing the target row first means the choice below has nothing to replace and goes through
  // without the question.
  frame->Tek_DispMokStr("");
  const TRect current = frame->Ms_Grd1->CellRect(frame->Ms_Grd1->Col(), frame->Ms_Grd1->Row());
  ClickAt(frame->Ms_Grd1, (current.Left + current.Right) / 2, (current.Top + current.Bottom) / 2);
  SendKey(frame->Ms_Grd1, VK_RETURN);
  // Energy 1800 selects the 1800 row, and the stage adds 250, giving 2050. The +1 for side dish,
  // main dish and fruit matches the note; a range grows at its upper end, so the side dish becomes
  // 5～7. Staple and milk stay as in the table.
  EXPECT_EQ("2050,4～5,5～7,3～5,2,3,7.5,2000,", frame->TargetRowText());
  SavePng(form.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/target_row.png");
  EXPECT_EQ(frame->MokPage, frame->SentakuPg->ActivePage());
  EXPECT_EQ(kTargetMarkColor, frame->Grd1SelectColor());
}

TEST_F(TargetServingsFrameTest, YoungChildIsNotMarkedButCanStillChoose) {
  frame->Tek_DispMain(Client(0, 4, 1), 2, 1400);
  // Age 4 lies below the youngest class of the chart, so no button is marked, yet the table is
  // still filled and a row can be taken.
  EXPECT_EQ(0, MarkedClass());
  EXPECT_EQ("2～3", frame->Ms_Grd1->Cells(4, 0));
  frame->Ms_Grd1->SetRow(0);
  frame->Ms_Grd1->OnDblClick(frame->Ms_Grd1);
  EXPECT_EQ("1400,4～5,5～6,3～4,2～3,2,9,1000,", frame->TargetRowText());
}

TEST_F(TargetServingsFrameTest, ReplacingATargetRowAsksFirst) {
  frame->Tek_DispMain(Client(0, 45, 0), 1, 2200);
  // Differs from the candidate of the 2200 row only in its energy, which shows that one changed
  // value is enough to bring up the question.
  const AnsiString old = "2000,5～7,5～6,3～5,2,2,9,2500,";
  frame->Tek_DispMokStr(old);

  frame->Ms_Grd1->OnDblClick(frame->Ms_Grd1);
  EXPECT_TRUE(frame->MChangeCkBtn->Visible());
  // The question displays the candidate in full before anything is written to the target row.
  EXPECT_EQ("2200,5～7,5～6,3～5,2,2,9,2500,", frame->StaticText1->Caption());
  PressControl(frame->NOBtn);
  EXPECT_FALSE(frame->MChangeCkBtn->Visible());
  // Declining hides the question and leaves the old row untouched; the candidate is written only
  // by the accepting button below.
  EXPECT_EQ(old, frame->TargetRowText());

  frame->Ms_Grd1->OnDblClick(frame->Ms_Grd1);
  PressControl(frame->OKBtn);
  EXPECT_FALSE(frame->MChangeCkBtn->Visible());
  EXPECT_EQ("2200,5～7,5～6,3～5,2,2,9,2500,", frame->TargetRowText());

  // The same row again takes it without a question.
  frame->Ms_Grd1->OnDblClick(frame->Ms_Grd1);
  EXPECT_FALSE(frame->MChangeCkBtn->Visible());
}

TEST_F(TargetServingsFrameTest, TypedTargetRowIsFilteredCheckedAndCompleted) {
  frame->Tek_DispMain(Client(0, 45, 0), 1, 2200);
  frame->Tek_DispMokStr("2200,,5～6,3～5,2,2,9,2500,");
  // Moving the cell also switches the panel's captions, because the range hint applies to the
  // serving columns and not to salt or potassium.
  frame->Ms_Grd2->SetCol(1);
  frame->Ms_Grd2->SetRow(2);
  EXPECT_EQ("主食..果実での範囲記号[～]は、数字[-]で代用します。", frame->MsjCaption[0]);
  // The key filter: a letter is dropped, the dash and Backspace pass.
  const struct {
    char key;
    // The handler takes the key by reference and sets it to zero to drop it.
    char after;
  } keys[] = {{'4', '4'}, {'a', 0}, {'-', '-'}, {'\b', '\b'}, {'+', 0}};
  for (const auto& k : keys) {
    char key = k.key;
    frame->Ms_Grd2->OnKeyPress(frame->Ms_Grd2, key);
    EXPECT_EQ(k.after, key) << int(k.key);
  }
  frame->Ms_Grd2->SetCol(6);
  char dash = '-';
  frame->Ms_Grd2->OnKeyPress(frame->Ms_Grd2, dash);
  // Column 6 holds a single value, not a range, so the dash accepted in column 1 is dropped here.
  EXPECT_EQ(0, dash);
  EXPECT_EQ("身体状況・食習慣などを考慮し、目標量の再設定が行えます。", frame->MsjCaption[0]);
  frame->Ms_Grd2->SetCells(1, 2, "4-7");

  // Enter through the row to its last cell completes it.
  frame->Ms_Grd2->SetCol(7);
  Word key = VK_RETURN;
  // Enter on the last cell runs the completeness check, which rewrites the typed 4-7 as 4～7,
  // clears the input flag and returns the cursor to column 0.
  frame->Ms_Grd2KeyDown(frame->Ms_Grd2, key, 0);
  EXPECT_EQ(0, frame->Grd2InpFlg);
  EXPECT_EQ("2200,4～7,5～6,3～5,2,2,9,2500,", frame->TargetRowText());
  EXPECT_EQ(0, frame->Ms_Grd2->Col());

  // A cell with just a space counts as empty, so the same Enter now leaves the row incomplete and
  // the input flag set.
  frame->Ms_Grd2->SetCells(6, 2, " ");
  frame->Ms_Grd2->SetCol(7);
  key = VK_RETURN;
  frame->Ms_Grd2KeyDown(frame->Ms_Grd2, key, 0);
  EXPECT_EQ(1, frame->Grd2InpFlg);
  EXPECT_FALSE(frame->Ms_Grd2_InpCheck());
}

TEST_F(TargetServingsFrameTest, WizardEntryChoosesTheRowByPreviousTargetOrBodyEnergy) {
  TKojinKoz body = Client(0, 45, 1, "男性");
  body.Height = 170;
  body.Weight = 66;
  body.TargetWeight = 64;
  // The wizard entry takes sex, age and activity from this stored profile, so it must be set
  // before the call; the record supplies the body measurements.
  ASSERT_TRUE(SetMokuhyouProfile(0, 45, 1, "男性"));

  frame->Tek_DispMain_Call(body, "2600,6～8,6～7,4～6,2～3,2～3,9,2500,");
  // The previous row's energy decides: (2600 - 1400) / 200 = 6.
  EXPECT_EQ(6, frame->Ms_Grd1->Row());
  EXPECT_NE(AnsiString::npos, frame->MesText->Lines()->Text().find("前回の設定値より(2600kcal)"));
  EXPECT_EQ("2600,6～8,6～7,4～6,2～3,2～3,9,2500,", frame->TargetRowText());
  EXPECT_EQ(frame->MokPage, frame->SentakuPg->ActivePage());

  frame->Tek_DispMain_Call(body, "");
  // The expected row is worked out from the energy held in the shared metrics after the call, so
  // it follows the body calculation instead of a fixed number.
  EXPECT_EQ(TargetRowOfEnergy(static_cast<Integer>(std::lround(KEnergy[1]))), frame->Ms_Grd1->Row());
  EXPECT_NE(AnsiString::npos, frame->MesText->Lines()->Text().find("貴方の目標体重より"));
  // Eight empty values, each with its comma: the row shown by the previous call has been cleared.
  EXPECT_EQ(",,,,,,,,", frame->TargetRowText());

  // Enter on the replace question takes the candidate.
  frame->Tek_DispMokStr("2000,5～7,5～6,3～5,2,2,9,2500,");
  frame->Ms_Grd1->OnDblClick(frame->Ms_Grd1);
  ASSERT_TRUE(frame->MChangeCkBtn->Visible());
  char enter = '\r';
  frame->MChangeCkBtn->OnKeyPress(frame->MChangeCkBtn, enter);
  EXPECT_FALSE(frame->MChangeCkBtn->Visible());
  EXPECT_EQ(frame->CandidateText(), frame->TargetRowText());
}

TEST_F(TargetServingsFrameTest, TheGrabShowsTheMarkedClassAndTheGroupColoursOfTheTable) {
  frame->Tek_DispMain(Client(0, 45, 0, "男性"), 3, 2150);
  frame->Ms_Grd1_InpStart();
  ASSERT_TRUE(SavePng(form.get(), "grabs/target_servings.png"));
  QImage png;
  ASSERT_TRUE(png.load("grabs/target_servings.png", "PNG"));
  // The picture starts at the form's client area, so subtracting this origin turns screen
  // coordinates into picture pixels.
  const TPoint origin = form->ClientToScreen(Point(0, 0));
  // The colour at a point of a control, in the form's picture.
  auto at = [&](TControl* c, Integer X, Integer Y) {
    const TPoint p = c->ClientToScreen(Point(X, Y));
    return QColorToColor(png.pixelColor(p.X - origin.X, p.Y - origin.Y));
  };
  EXPECT_EQ(kTargetMarkColor, at(frame->plTosiB[4], 4, 4));
  EXPECT_NE(kTargetMarkColor, at(frame->plTosiB[1], 4, 4));
  EXPECT_EQ(kTargetMarkColor, at(frame->SnSe1B[2], 4, 4));
  // The table's columns in their group colours; the selected 2200 row in the marking colour.
  for (Integer col = 0; col < 6; ++col) {
    SCOPED_TRACE(col);
    const TRect unselected = frame->Ms_Grd1->CellRect(col, 0);
    // Sampled a few pixels inside the cell's corner, to read the background and not the text. Row
    // 0 is used because the selection is on row 4.
    EXPECT_EQ(kTargetGroupColors[col], at(frame->Ms_Grd1, unselected.Left + 3, unselected.Top + 3));
    const TRect selected = frame->Ms_Grd1->CellRect(col, 4);
    EXPECT_EQ(kTargetMarkColor, at(frame->Ms_Grd1, selected.Left + 3, selected.Top + 3));
    EXPECT_EQ(kTargetGroupColors[col], at(frame->RplB[col], 4, 4));
  }
  // A click in the table turns the selection to the browsing colour.
  PressControl(frame->Ms_Grd1, mbLeft, 0, frame->Ms_Grd1->CellRect(1, 2).Left + 5,
               frame->Ms_Grd1->CellRect(1, 2).Top + 5);
  // The click changes the table after the first picture was saved, so a fresh grab is needed.
  std::unique_ptr<TBitmap> grab(GrabControl(frame->Ms_Grd1));
  const TRect clicked = frame->Ms_Grd1->CellRect(1, 2);
  EXPECT_EQ(kTargetBrowseColor, grab->Canvas()->Pixels(clicked.Left + 3, clicked.Top + 3));
}

}  // namespace
