#include "app/clients/target_weight_form.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/body_metrics.h"
#include "base/heard_sounds.h"
#include "controls/pl_button.h"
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
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
    MWaitNewClient = false;
  }
  bool Run(TKojinKoz& k, std::function<void(TRy_MWaitF*)> action) {
    EXPECT_TRUE(CalcKaradaFromKojin(k));
    DialogService().ActOnNextForm<TRy_MWaitF>(action);
    return MWait_Call(k, false);
  }
  THeardSounds sounds;
};

TEST_F(TargetWeightFormTest, SuggestsATargetAndStoresTheChosenOne) {
  TKojinKoz k = Man();
  AnsiString target, rice, title;
  bool previousShown = true;
  const bool ok = Run(k, [&](TRy_MWaitF* f) {
    target = f->PMCm[2]->CaptionA()->Caption();
    rice = f->Mesi_ryouPL->CaptionA()->Caption();
    title = f->MWaitTaitBar->CaptionA()->Caption();
    previousShown = f->PMCm[4]->Visible();
    f->PMCm[3]->Click();  // the standard weight
    f->OKBtn->Click();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ("目標体重(64.0)Kg  ", target);
  EXPECT_EQ("現体重66.0Kｇ ⇒ 目標体重64.0Kｇ　には", rice);
  EXPECT_EQ("山田太郎 様の目標体重を設定して下さい。", title);
  EXPECT_FALSE(previousShown);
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
    EXPECT_EQ(0xD0FFFF, f->TaijyuCM->GradEndColor());
    f->M_Taijyu->SetText("60.5");
    char key = '\r';
    f->M_Taijyu->OnKeyPress(f->M_Taijyu, key);
    afterEnter = f->M_Taijyu->Text();
    f->OKBtn->Click();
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
    f->PMCm[1]->Click();
    f->NOBtn->Click();
  }));
  EXPECT_FLOAT_EQ(62.5f, k.TargetWeight);
}

}  // namespace
