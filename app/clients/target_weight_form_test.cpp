/*
 * Drives the target weight window from opening to closing. A client record is built,
 * CalcKaradaFromKojin computes the body values the window reads, a script is queued for the next
 * form, and MWait_Call opens the window, which runs the script while it is modal. The order
 * matters, because the call returns only once the script has closed the window. Checks inside a
 * script look at the controls; checks after it look at the record and the stored settings.
 */
#include "app/clients/target_weight_form.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/body_metrics.h"
#include "services/dfn_test_files.h"
#include "services/help_dfn.h"
#include "base/heard_sounds.h"
#include "base/ini_settings.h"
#include "controls/pl_button.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/up_down.h"

namespace {

// 170 cm (standard 63.6 kg), 66 kg, no previous target unless given.
TKojinKoz Man(Single PrevTarget = 0) {
  TKojinKoz k;
  k.Name = "山田太郎";
  k.SexState = 0;
  k.Age = 40;
  k.Activity = 1;
  k.Height = 170;
  k.Weight = 66;
  k.TargetWeight = PrevTarget;
  return k;
}

class TargetWeightFormTest : public testing::Test {
 protected:
  void TearDown() override {
    // A script still queued here means that a window the test expected never opened.
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
    // The flag is global, so a value left set would change how the next test's window starts.
    MWaitNewClient = false;
  }
  // Queues action for the next TRy_MWaitF, then opens the window on k; true after OK. The action
  // has to press OK or NO itself, since the modal call waits for that. The chosen weight is
  // written into k, so callers check k afterwards.
  bool Run(TKojinKoz& k, std::function<void(TRy_MWaitF*)> action) {
    EXPECT_TRUE(CalcKaradaFromKojin(k));
    DialogService().ActOnNextForm<TRy_MWaitF>(action);
    return MWait_Call(k, false);
  }
  THeardSounds sounds;
};

// At 170 cm the standard is 1.70 × 1.70 × 22 = 63.58 kg. The man's 66 kg lies 2.42 kg above it, so
// the suggestion moves 2 kg, to 64.0.
TEST_F(TargetWeightFormTest, SuggestsATargetAndStoresTheChosenOne) {
  TKojinKoz k = Man();
  AnsiString target, rice, title;
  bool previousShown = true;
  const bool ok = Run(k, [&](TRy_MWaitF* f) {
    target = f->PMCm[2]->CaptionA()->Caption();
    rice = f->Mesi_ryouPL->CaptionA()->Caption();
    title = f->MWaitTaitBar->CaptionA()->Caption();
    previousShown = f->PMCm[4]->Visible();
    PressControl(f->PMCm[3]);  // the standard weight
    PressControl(f->OKBtn);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ("目標体重(64.0)Kg  ", target);
  EXPECT_EQ("現体重66.0Kｇ ⇒ 目標体重64.0Kｇ　には", rice);
  EXPECT_EQ("山田太郎 様の目標体重を設定して下さい。", title);
  EXPECT_FALSE(previousShown);
  // The tolerance admits 63.58 as well as the one-decimal 63.6.
  EXPECT_NEAR(63.6, k.TargetWeight, 0.05);
}

TEST_F(TargetWeightFormTest, PreviousTargetUpDownWarningAndTypedWeight) {
  TKojinKoz k = Man(62.5f);
  bool warnAt62 = false, warnAfterDown = false;
  AnsiString afterEnter;
  const bool ok = Run(k, [&](TRy_MWaitF* f) {
    EXPECT_TRUE(f->PMCm[4]->Visible());
    warnAt62 = f->TaijyuCM->Visible();  // 3.5 kg below
    f->UpDown2->ClickButton(btPrev);
    warnAfterDown = f->TaijyuCM->Visible();
    // The step down leaves the loss in the milder band, which reaches to 6 kg inclusive; beyond
    // that the end colour is red.
    EXPECT_EQ(0xD0FFFF, f->TaijyuCM->GradEndColor());
    f->M_Taijyu->SetText("60.5");
    char key = '\r';
    // Enter takes the typed number, rounded to whole kilograms. 60.5 becomes 60 although 55.5
    // becomes 56: a half goes to the even neighbour.
    f->M_Taijyu->OnKeyPress(f->M_Taijyu, key);
    afterEnter = f->M_Taijyu->Text();
    PressControl(f->OKBtn);
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(warnAt62);
  EXPECT_TRUE(warnAfterDown);
  EXPECT_EQ("  60.0", afterEnter);
  EXPECT_FLOAT_EQ(60.0f, k.TargetWeight);
}

TEST_F(TargetWeightFormTest, NoKeepsTheRecord) {
  TKojinKoz k = Man(62.5f);
  EXPECT_FALSE(Run(k, [](TRy_MWaitF* f) {
    // This selects the current weight, 66 kg, in the window only; after NO the record must still
    // hold 62.5.
    PressControl(f->PMCm[1]);
    PressControl(f->NOBtn);
  }));
  EXPECT_FLOAT_EQ(62.5f, k.TargetWeight);
}

// The window over a program folder whose guidance definitions hold the pages' sections.
class TargetWeightPagesTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    WriteDfn("Tavelin.Dfn", {"<chapter>Gtaijyu_1", "痩せすぎではありません", "<chapter>Gtaijyu_2", "肥満の範囲です",
                             "<chapter>標準体重", "身長×身長×22", "<chapter>Mtaijyu_2", "少しずつ減らします",
                             "<chapter>BMI判定", "BMIの表", "<chapter>肥満", "肥満の話",
                             "<chapter>妊娠・授乳", "妊娠中の体重"});
  }
  void TearDown() override {
    delete HelpDfnF;
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
    DfnFilesTest::TearDown();
  }
  static bool Run(TKojinKoz& k, std::function<void(TRy_MWaitF*)> action) {
    EXPECT_TRUE(CalcKaradaFromKojin(k));
    DialogService().ActOnNextForm<TRy_MWaitF>(action);
    return MWait_Call(k, false);
  }
  static AnsiString Shown(const TJvRichEdit* e) { return Trim(e->Text()); }
  THeardSounds sounds;
};

TEST_F(TargetWeightPagesTest, PagesShowTheirSectionsTheWeightPageByTheBmiClass) {
  TKojinKoz k = Man();
  k.Weight = 80;  // BMI 27.7: class 2
  Run(k, [](TRy_MWaitF* f) {
    EXPECT_EQ(f->TabSheet[0], f->PageControl1->ActivePage());
    SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/target_weight.png");
    // Class 2 selects the sections whose names end in _2, while the standard weight's section is
    // the same for either class.
    EXPECT_EQ("肥満の範囲です", Shown(f->jvRed[1]));
    EXPECT_EQ("身長×身長×22", Shown(f->jvRed[2]));
    EXPECT_EQ("少しずつ減らします", Shown(f->jvRed[3]));
    const TRect tab = f->PageControl1->TabRect(1);
    // Clicks the middle of the second tab, so that the page changes through mouse input and its
    // text is filled in by that change.
    PressControl(f->PageControl1, mbLeft, 0, (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
    EXPECT_EQ(f->TabSheet[1], f->PageControl1->ActivePage());
    EXPECT_EQ("BMIの表", Shown(f->jvRed[4]));
    PressControl(f->NOBtn);
  });
  TKojinKoz w = Man();
  // SexState 3 makes the window start on the fourth page and show NinpPlsTxt.
  w.SexState = 3;
  Run(w, [](TRy_MWaitF* f) {
    EXPECT_EQ(f->TabSheet[3], f->PageControl1->ActivePage());
    EXPECT_EQ("妊娠中の体重", Shown(f->jvRed[6]));
    EXPECT_TRUE(f->NinpPlsTxt->Visible());
    PressControl(f->NOBtn);
  });
}

TEST_F(TargetWeightPagesTest, TheOkPanelColoursTheEntryAndRollOutHeightsAreKept) {
  TKojinKoz k = Man();
  // The two roll-outs above leave the last one a third of the page at least.
  Integer third = 0;
  Run(k, [&third](TRy_MWaitF* f) {
    third = f->TabSheet[0]->ClientHeight() / 3;
    EXPECT_EQ(third, f->JvRollOut[1]->Height());
    EXPECT_GE(f->JvRollOut[3]->Height(), third);
    MouseEnterControl(f->JvPanel1);
    EXPECT_EQ(static_cast<TColor>(0x0080FF), f->M_Taijyu->Color());
    // The 70 is typed without Enter, so it is not taken: leaving the panel writes the target,
    // still 64.0, back into the entry.
    f->M_Taijyu->SetText("70");
    MouseLeaveControl(f->JvPanel1);
    EXPECT_EQ(static_cast<TColor>(0xFFF4FF), f->M_Taijyu->Color());
    EXPECT_EQ("  64.0", f->M_Taijyu->Text());
    // The window is then closed with NO, which shows that the layout is stored even when the
    // weight is dropped.
    f->JvRollOut[1]->SetHeight(third - 10);
    f->JvRollOut[2]->Collapse();
    PressControl(f->NOBtn);
  });
  EXPECT_EQ(third - 10, IniReadInt("Ry_MWaitF", "JvRollOut1", 150));
  Run(k, [third](TRy_MWaitF* f) {
    EXPECT_EQ(third - 10, f->JvRollOut[1]->Height());
    // A roll-out that was collapsed at closing comes back open at its former height, not at the
    // collapsed one.
    EXPECT_EQ(third, f->JvRollOut[2]->Height());
    PressControl(f->NOBtn);
  });
}

}  // namespace
