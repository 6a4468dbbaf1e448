// The balance settings: the target row of the text's energy or of the computed need, the pregnancy message,
// the chosen row handed to the survey sheet on OK and kept out on the way back, and the close on idle only
// when the showing led to no activation.
#include "app/clients/balance_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/body_metrics.h"
#include "app/clients/survey_sheet.h"
#include "app/clients/target_servings.h"
#include "app/clients/target_servings_frame.h"
#include "services/dfn_test_files.h"
#include "base/heard_sounds.h"
#include "controls/smart_grid.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

class BalanceSettingsTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    DialogService().Reset();
    MokStrText.clear();
    Client.Name = "山田花子";
    Client.Age = 30;
    Client.SexState = 1;
    Client.SexText = "女";
    Client.Activity = 1;
    Client.ActivityText = "普通";
    Client.Height = 160;
    Client.Weight = 55;
    Client.TargetWeight = 53;
  }
  void TearDown() override {
    MokStrText.clear();
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    DialogService().Reset();
    DfnFilesTest::TearDown();
  }
  struct TSeen {
    Integer Row = -1;
    AnsiString Message;
    bool SheetButton = false;
  };
  // Opens the window for the text and answers it by Button; what the table showed first.
  TSeen Run(const AnsiString& Text, const char* Button, bool* Result = nullptr) {
    TSeen seen;
    DialogService().ActOnNextForm<TRy_SbaransuSetF>([&](TRy_SbaransuSetF* f) {
      seen = {f->T_setFm->Ms_Grd1->Row(), f->T_setFm->MesText->Lines()->Text(), f->SeetPrnBtn->Visible()};
      PressControl(Find<TControl>(f, Button));
    });
    const bool ok = SbaransuSet_Call(Client, Text, true, true);
    if (Result != nullptr) *Result = ok;
    return seen;
  }
  TKojinKoz Client;
  THeardSounds sounds;
};

TEST_F(BalanceSettingsTest, TableShowsTheRowOfTheTextsEnergyOrOfTheComputedNeed) {
  const TSeen given = Run("2200,5～7,5～6,3～5,2,2,8,60", "RetBtn1");
  EXPECT_EQ(TargetRowOfEnergy(2200), given.Row);
  EXPECT_TRUE(given.SheetButton);

  for (const char* text : {"0,4～5,5～6,3～4,2,2,8,60", ""}) {
    const TSeen computed = Run(text, "RetBtn1");
    CalcKaradaFromKojin(Client);
    const Integer need = static_cast<Integer>(std::lround(KEnergy[1]));
    EXPECT_EQ(TargetRowOfEnergy(need), computed.Row) << text;
    EXPECT_EQ(TargetRowMessage(4, computed.Row), computed.Message) << text;
    EXPECT_EQ(*text != '\0', computed.SheetButton) << text;
  }

  Client.SexState = 3;
  Client.SexText = "妊娠中期";
  const TSeen pregnant = Run("2200,5～7,5～6,3～5,2,2,8,60", "RetBtn1");
  CalcKaradaFromKojin(Client);
  const Integer need = static_cast<Integer>(std::lround(KEnergy[2])) + KStateAdd;
  EXPECT_GT(KStateAdd, 0);
  EXPECT_EQ(TargetRowOfEnergy(need), pregnant.Row);
  EXPECT_EQ(TargetRowMessage(3, pregnant.Row), pregnant.Message);
}

TEST_F(BalanceSettingsTest, OkHandsTheRowToTheSurveySheetAndTheWayBackDoesNot) {
  bool ok = true;
  Run("1800,4～5,5～6,3～4,2,2,8,60", "RetBtn1", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ("", MokStrText);
  Run("1800,4～5,5～6,3～4,2,2,8,60", "FmCloseBtn", &ok);
  EXPECT_FALSE(ok);
  Run("1800,4～5,5～6,3～4,2,2,8,60", "PL_NextBtn", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ("1800,4～5,5～6,3～4,2,2,8,60", MokStrText);
  EXPECT_EQ("4～5", SurveyRangeTexts(SurveyTargetText())[1]);

  // A row taken from the table and walked to its end offers the survey sheet; OK hands it on.
  bool offeredBefore = true, offeredAfter = false;
  AnsiString shown;
  DialogService().ActOnNextForm<TRy_SbaransuSetF>([&](TRy_SbaransuSetF* f) {
    offeredBefore = f->SeetPrnBtn->Visible();
    f->T_setFm->Ms_Grd1->SetFocus();
    f->T_setFm->Ms_Grd1->SetRow(3);
    SendKey(f->T_setFm->Ms_Grd1, VK_RETURN);
    TStringGrid* row = f->T_setFm->Ms_Grd2;
    row->SetFocus();
    row->SetRow(2);
    row->SetCol(row->ColCount() - 1);
    SendKey(row, VK_RETURN);
    offeredAfter = f->SeetPrnBtn->Visible();
    shown = f->T_setFm->TargetRowText();
    PressControl(f->PL_NextBtn);
  });
  EXPECT_TRUE(SbaransuSet_Call(Client, "", true, false));
  EXPECT_FALSE(offeredBefore);
  EXPECT_TRUE(offeredAfter);
  EXPECT_FALSE(MokStrText.empty());
  EXPECT_EQ(shown, MokStrText + ",");
}

}  // namespace
