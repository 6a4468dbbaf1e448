// The goal wizard's road under a person's hands, every input through the window system: a registered client
// chosen, the standard weight taken as the target weight, a row of the target table chosen with Enter, and
// "登録" storing the client's targets.
#include "app/clients/goal_wizard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/body_metrics.h"
#include "app/clients/client_select.h"
#include "app/clients/daily_record_opener.h"
#include "app/clients/goal_wizard_test_util.h"
#include "app/clients/personal_frame.h"
#include "app/clients/target_servings_frame.h"
#include "app/clients/target_weight_form.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/schema.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "base/heard_sounds.h"
#include "base/ini_settings.h"
#include "controls/pl_button.h"
#include "controls/smart_grid.h"
#include "controls/tab_control_ex.h"
#include "db/components/component_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/user_input.h"
#include "services/program_state_test_util.h"

namespace {

constexpr const char* kWizardClient = "0112100003";

TPoint MidPoint(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

// A program folder with the greeting text and a database with one client who has a body record and no
// targets yet; the wizard made as the program makes it.
class GoalWizardInputTest : public ComponentTest {
 protected:
  GoalWizardInputTest() {
    InstallBodyMetrics();  // as the main program installs it
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    SetProgramFolders();
    ForceDirectories(BTextFolder);
    std::ofstream(HostPath(BTextFolder + "\\Tavelin.Dfn"), std::ios::binary)
        << AnsiString("<chapter>初めてのご利用\r\nようこそ。\r\n");
    const AnsiString db = folder + "\\DBSJ";
    ForceDirectories(db);
    Session()->SetActive(true);
    CreateSchemaTables(db, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", db);
    DialogService().Reset();
    ClearRecordArrays();
    SavedShortDate = ShortDateFormat;
    ShortDateFormat = "yy/MM/dd";
    Module = std::make_unique<TD_M1>(nullptr);
    KnjCodeKind = 1;
    TROVADATable* k = Module->Knj_Tb;
    k->Append();
    k->FieldByName("Kcode")->SetAsString(kWizardClient);
    k->FieldByName("Name")->SetAsString("鈴木一郎");
    k->FieldByName("Yomi")->SetAsString("ｽｽﾞｷｲﾁﾛｳ");
    k->FieldByName("Sex")->SetAsInteger(0);
    k->FieldByName("Bday")->SetAsDateTime(EncodeDate(1940, 4, 1));
    k->FieldByName("Tosi")->SetAsInteger(84);
    k->FieldByName("Tday")->SetAsDateTime(EncodeDate(2020, 1, 1));
    k->FieldByName("SanshouF")->SetAsBoolean(true);
    k->Post();
    EXPECT_TRUE(KnjLocateByKcode(kWizardClient));
    TROVADATable* b = Module->K_karadaTb;
    b->Append();
    b->FieldByName("Kcode")->SetAsString(kWizardClient);
    b->FieldByName("Hkday")->SetAsDateTime(EncodeDate(2024, 2, 1));
    b->FieldByName("Kyoudo")->SetAsInteger(0);
    b->FieldByName("Sinchou")->SetAsFloat(165);
    b->FieldByName("Taijyu")->SetAsFloat(70);
    b->FieldByName("Fukui")->SetAsFloat(88);
    b->FieldByName("K1")->SetAsFloat(68);
    b->Post();
    ForgetWizardRun();
    Wizard = std::make_unique<TRy_MokuhyouF>(nullptr);
    Ry_MokuhyouF = Wizard.get();
  }
  ~GoalWizardInputTest() override {
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    Wizard.reset();
    ForgetWizardRun();
    Module.reset();
    SetDailyRecordOpener(nullptr);
    ShortDateFormat = SavedShortDate;
    DialogService().Reset();
    SetProgramFileName("");
  }

  Integer TargetRecords() {
    EXPECT_TRUE(KnjLocateByKcode(kWizardClient));
    TROVADATable* t = Module->K_MsavTb;
    Integer n = 0;
    for (t->First(); !t->Eof(); t->Next()) n += t->FieldByName("Kcode")->AsString() == kWizardClient ? 1 : 0;
    return n;
  }

  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState KeptState;
  AnsiString SavedShortDate;
  THeardSounds sounds;
  std::unique_ptr<TD_M1> Module;
  std::unique_ptr<TRy_MokuhyouF> Wizard;
};

TEST_F(GoalWizardInputTest, ARegisteredClientsTargetsChosenAndSavedAreStored) {
  AnsiString row;
  DialogService().ActOnNextForm<TRy_MokuhyouF>([&](TRy_MokuhyouF* w) {
    ASSERT_EQ(kWizardClient, w->kjf->E_Code->Text());
    // "目標体重": the standard weight taken with OK, then Enter in the target weight.
    DialogService().ActOnNextForm<TRy_MWaitF>([](TRy_MWaitF* f) {
      ClickAt(f->PMCm[3]);
      ClickAt(f->OKBtn);
    });
    ClickAt(w->kjf->MtaijyuuCallBtn);
    ClickAt(w->kjf->E_MTaijyu);
    PressKey(VK_RETURN);
    // The second row of the target table, taken with Enter.
    const TPoint second = MidPoint(w->T_setFm->Ms_Grd1->CellRect(1, 1));
    ClickAt(w->T_setFm->Ms_Grd1, second.X, second.Y);
    ASSERT_EQ(1, w->T_setFm->Ms_Grd1->Row());
    PressKey(VK_RETURN);
    row = w->T_setFm->TargetRowText();
    ClickAt(w->PL_SaveBtn);
    EXPECT_TRUE(w->LastSaveDone());
    ClickAt(w->PL_RetBtn);
  });
  // Its opening asks: "登録済みの利用者" chosen, then the client clicked in the selection and taken with OK.
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
    const TPoint registered = MidPoint(f->SeLMenue->ItemRect(1));
    ClickAt(f->SeLMenue, registered.X, registered.Y);
  });
  DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) {
    for (Integer r = 0; r < f->Sg2->RowCount(); ++r) {
      for (Integer c = 0; c < f->Sg2->ColCount(); ++c) {
        if (f->Sg2->Cells(c, r) != "鈴木一郎") continue;
        const TPoint cell = MidPoint(f->Sg2->CellRect(c, r));
        ClickAt(f->Sg2, cell.X, cell.Y);
        ClickAt(f->RetOkBtn);
        return;
      }
    }
    ADD_FAILURE() << "the client is not shown";
    ClickAt(f->RetAboutBtn);
  });
  Mokuhyou_Call();
  EXPECT_FALSE(row.empty());
  EXPECT_EQ(kWizardClient, MokSavedCode);
  // A reopened database holds today's targets of the client.
  Wizard.reset();
  Module.reset();
  Module = std::make_unique<TD_M1>(nullptr);
  ASSERT_EQ(1, TargetRecords());
  TROVADATable* targets = Module->K_MsavTb;
  targets->First();
  EXPECT_EQ(TodayDate(), targets->FieldByName("Hsday")->AsDateTime());
  EXPECT_GT(targets->FieldByName("Kcal")->AsFloat(), 0);
  EXPECT_GT(targets->FieldByName("Taijyu")->AsFloat(), 0);
}

// The personal data typed with Enter between the fields: Enter in 現体重 goes on to 腹囲, over the standard
// weight and the BMI that only show what was computed, and Shift+Enter in 腹囲 goes back to 現体重; what is
// typed after the Enter is the waist.
TEST_F(GoalWizardInputTest, EnterMovesBetweenTheFieldsAPersonTypesIntoSkippingTheComputedOnes) {
  DialogService().ActOnNextForm<TRy_MokuhyouF>([&](TRy_MokuhyouF* w) {
    ASSERT_EQ(kWizardClient, w->kjf->E_Code->Text());
    // Leaving the name sends the focus to its reading first: the height is clicked until it has the focus.
    for (Integer i = 0; i < 3 && FocusedControl() != w->kjf->E_Sinchou; ++i) ClickAt(w->kjf->E_Sinchou);
    EXPECT_EQ(w->kjf->E_Sinchou, FocusedControl());
    PressKey(VK_RETURN);
    EXPECT_EQ(w->kjf->E_GTaijyu, FocusedControl());
    PressKey('A', ssCtrl);
    TypeText("72");
    PressKey(VK_RETURN);
    EXPECT_EQ(w->kjf->E_Fukui, FocusedControl());
    // Leaving the waist brings the target-weight window, taken as it stands.
    DialogService().ActOnNextForm<TRy_MWaitF>([](TRy_MWaitF* f) { ClickAt(f->OKBtn); });
    PressKey(VK_RETURN, ssShift);
    EXPECT_EQ(w->kjf->E_GTaijyu, FocusedControl());
    PressKey(VK_RETURN);
    EXPECT_EQ(w->kjf->E_Fukui, FocusedControl());
    PressKey('A', ssCtrl);
    TypeText("91");
    EXPECT_EQ("91", w->kjf->E_Fukui->Text());
    EXPECT_EQ("72", Trim(w->kjf->E_GTaijyu->Text()));
    ClickAt(w->PL_RetBtn);
  });
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
    const TPoint registered = MidPoint(f->SeLMenue->ItemRect(1));
    ClickAt(f->SeLMenue, registered.X, registered.Y);
  });
  DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) {
    for (Integer r = 0; r < f->Sg2->RowCount(); ++r) {
      for (Integer c = 0; c < f->Sg2->ColCount(); ++c) {
        if (f->Sg2->Cells(c, r) != "鈴木一郎") continue;
        const TPoint cell = MidPoint(f->Sg2->CellRect(c, r));
        ClickAt(f->Sg2, cell.X, cell.Y);
        ClickAt(f->RetOkBtn);
        return;
      }
    }
    ADD_FAILURE() << "the client is not shown";
    ClickAt(f->RetAboutBtn);
  });
  Mokuhyou_Call();
}

}  // namespace
