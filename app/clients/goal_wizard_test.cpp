// The goal wizard over a database of its own: a new client registered through the personal data, the
// target-weight window and a target row with a pregnancy addition, saved as client, body record and targets;
// a registered client saved after the client table moved elsewhere, and a new client after a registered one,
// never change another client; switching with unsaved edits asks first; the daily record opens only after a
// save; the reopened wizard continues where it was; and the offscreen picture shows the marked class.
#include "app/clients/goal_wizard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "app/body_metrics.h"
#include "app/clients/client_select.h"
#include "app/clients/daily_record_opener.h"
#include "app/clients/goal_help.h"
#include "app/clients/goal_wizard_test_util.h"
#include "app/clients/personal_frame.h"
#include "app/clients/target_servings.h"
#include "app/clients/target_servings_frame.h"
#include "app/clients/target_weight_form.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/schema.h"
#include "base/ages.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "services/program_state_test_util.h"
#include "services/shown_names_test_util.h"
#include "services/yes_or_no3.h"
#include "base/heard_sounds.h"
#include "base/ini_settings.h"
#include "controls/pl_button.h"
#include "controls/pl_date_edit.h"
#include "controls/smart_grid.h"
#include "controls/tab_control_ex.h"
#include "db/components/component_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/roll_out.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/static_text.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

TEST(GoalWizardRules, OnlyTheClearingActionsAskAndOnlyWithUnsavedInput) {
  const struct {
    Integer Action;
    bool Dirty, Asks;
  } cases[] = {{1, true, true}, {2, true, true}, {3, true, true}, {4, true, false},
               {9, true, false}, {1, false, false}, {5, true, false}};
  for (const auto& c : cases) EXPECT_EQ(c.Asks, GoalActionAsks(c.Action, c.Dirty)) << c.Action << c.Dirty;
}

TEST(GoalWizardRules, RegisteredClientRecordFromTheArrays) {
  AnsiString knj[kKnjFieldsHigh + 1];
  AnsiString karada[kKaradaFieldsHigh + 1];
  knj[0] = "7";
  knj[1] = "0112100002";
  knj[2] = "鈴木一郎";
  knj[3] = "ｽｽﾞｷ";
  knj[4] = "0";
  knj[6] = "45";
  karada[3] = "2";
  karada[4] = "170.0";
  karada[5] = "70.5";
  karada[6] = "85.0";
  karada[7] = "24.4";
  karada[8] = "66.0";
  const TDateTime birth = EncodeDate(1940, 4, 1);
  TKojinKoz k = KojinOfClientArrays(knj, karada, true, birth, EncodeDate(2020, 1, 1));
  EXPECT_EQ(7, k.Id);
  EXPECT_EQ("鈴木一郎", k.Name);
  EXPECT_EQ(0, k.SexState);
  EXPECT_EQ(45, k.Age);
  EXPECT_EQ(static_cast<Integer>(birth), k.BirthDay);
  EXPECT_EQ(2, k.Activity);
  EXPECT_FLOAT_EQ(70.5f, k.Weight);
  EXPECT_FLOAT_EQ(66.0f, k.TargetWeight);
  EXPECT_EQ(0, k.BodyDate);

  // Without a body record, and with a sex number the lists do not have.
  knj[4] = "9";
  k = KojinOfClientArrays(knj, karada, false, 0, 0);
  EXPECT_EQ(-1, k.SexState);
  EXPECT_EQ(-1, k.Activity);
  EXPECT_FLOAT_EQ(0.0f, k.Height);
}

// A program folder with the greeting text and a database holding the ten tables and two clients, A with a
// body and a target record and B with a body record; the wizard made as the program makes it.
class GoalWizardTest : public ComponentTest {
 protected:
  GoalWizardTest() {
    InstallBodyMetrics();  // as the main program installs it
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    SetProgramFolders();
    ForceDirectories(BTextFolder);
    std::ofstream(HostPath(BTextFolder + "\\Tavelin.Dfn"), std::ios::binary)
        << AnsiString("<chapter>初めてのご利用\r\nようこそ。\r\n");
    std::ofstream(HostPath(BTextFolder + "\\TavelinMes.Dfn"), std::ios::binary)
        << AnsiString("<chapter>1800a\r\n千八百の献立。\r\n");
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
    AddClient(kA, "山田花子", "ﾔﾏﾀﾞﾊﾅｺ", 1, EncodeDate(1975, 4, 1), 50);
    AddBody(kA, EncodeDate(2024, 1, 10), 1, 158, 52, 70);
    AddTargets(kA, EncodeDate(2024, 1, 10));
    AddClient(kB, "鈴木一郎", "ｽｽﾞｷｲﾁﾛｳ", 0, EncodeDate(1940, 4, 1), 84);
    AddBody(kB, EncodeDate(2024, 2, 1), 0, 165, 70, 88);
    ForgetWizardRun();
    Wizard = std::make_unique<TRy_MokuhyouF>(nullptr);
    Ry_MokuhyouF = Wizard.get();
  }
  ~GoalWizardTest() override {
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    Wizard.reset();
    ForgetWizardRun();
    Module.reset();
    SetDailyRecordOpener(nullptr);
    ShortDateFormat = SavedShortDate;
    DialogService().Reset();
    SetProgramFileName("");
  }

  void AddClient(const AnsiString& Code, const AnsiString& Name, const AnsiString& Yomi, Integer Sex,
                 TDateTime Bday, Integer Age) {
    TROVADATable* t = Module->Knj_Tb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Name")->SetAsString(Name);
    t->FieldByName("Yomi")->SetAsString(Yomi);
    t->FieldByName("Sex")->SetAsInteger(Sex);
    t->FieldByName("Bday")->SetAsDateTime(Bday);
    t->FieldByName("Tosi")->SetAsInteger(Age);
    t->FieldByName("Tday")->SetAsDateTime(EncodeDate(2020, 1, 1));
    t->FieldByName("SanshouF")->SetAsBoolean(true);
    t->Post();
  }
  void AddBody(const AnsiString& Code, TDateTime Day, Integer Activity, double Height, double Weight,
               double Waist) {
    ASSERT_TRUE(KnjLocateByKcode(Code));
    TROVADATable* t = Module->K_karadaTb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Hkday")->SetAsDateTime(Day);
    t->FieldByName("Kyoudo")->SetAsInteger(Activity);
    t->FieldByName("Sinchou")->SetAsFloat(Height);
    t->FieldByName("Taijyu")->SetAsFloat(Weight);
    t->FieldByName("Fukui")->SetAsFloat(Waist);
    t->FieldByName("K1")->SetAsFloat(Weight - 2);
    t->Post();
  }
  void AddTargets(const AnsiString& Code, TDateTime Day) {
    ASSERT_TRUE(KnjLocateByKcode(Code));
    TROVADATable* t = Module->K_MsavTb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Hsday")->SetAsDateTime(Day);
    t->FieldByName("Taijyu")->SetAsFloat(50);
    t->FieldByName("Kcal")->SetAsFloat(1800);
    t->Post();
  }

  // The records of Code in a table, in the table's order.
  std::vector<TROVADATable*> PerClientTables() const {
    return {Module->Knj_Tb, Module->K_karadaTb, Module->K_MsavTb};
  }
  Integer CountCode(TROVADATable* t, const AnsiString& Code) {
    if (t != Module->Knj_Tb) KnjLocateByKcode(Code);
    Integer n = 0;
    for (t->First(); !t->Eof(); t->Next()) n += t->FieldByName("Kcode")->AsString() == Code ? 1 : 0;
    return n;
  }
  // A's client record as texts, for comparing before and after.
  AnsiString ClientText(const AnsiString& Code) {
    if (!KnjLocateByKcode(Code)) return "missing";
    AnsiString text;
    for (Integer i = 1; i <= kKnjFieldsHigh; ++i) text += KnjFields[i] + "|";
    return text;
  }

  static void ClickItem(TJvItemsPanel* Panel, Integer Index) {
    const TRect r = Panel->ItemRect(Index);
    PressControl(Panel, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The client choice answered with item Index (0 new, 1 registered).
  static void ChooseClient(Integer Index) {
    DialogService().ActOnNextForm<TYesSelF>([Index](TYesSelF* f) { ClickItem(f->SeLMenue, Index); });
  }
  // The client selection answered with the client of Name, looked up under the kana tab Tab (0 all).
  static void SelectClient(const AnsiString& Name, Integer Tab = 0) {
    DialogService().ActOnNextForm<TPSeleKokyakuF>([Name, Tab](TPSeleKokyakuF* f) {
      f->TabC1->SetTabIndex(Tab);
      f->TabC1Change(f->TabC1);
      for (Integer r = 0; r < f->Sg2->RowCount(); ++r) {
        for (Integer c = 0; c < f->Sg2->ColCount(); ++c) {
          if (f->Sg2->Cells(c, r) != Name) continue;
          const TRect cell = f->Sg2->CellRect(c, r);
          PressControl(f->Sg2, mbLeft, 0, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
          PressControl(f->RetOkBtn);
          return;
        }
      }
      ADD_FAILURE() << "no client shown by that name";
      PressControl(f->RetAboutBtn);
    });
  }
  static void Greet(bool Start) {
    DialogService().ActOnNextForm<TRy_KjinJpF>(
        [Start](TRy_KjinJpF* f) { PressControl(Start ? f->NextBtn : f->AbortBtn); });
  }
  // Runs the wizard with Action on the open window; Opening scripts what its opening asks.
  TModalResult Run(std::function<void(TRy_MokuhyouF*)> Action, std::function<void()> Opening = {}) {
    DialogService().ActOnNextForm<TRy_MokuhyouF>(Action);
    if (Opening) Opening();
    return Mokuhyou_Call();
  }
  static void OpenRegistered(const AnsiString& Name) {
    ChooseClient(1);
    SelectClient(Name);
  }
  // The personal data of a new client in her second trimester, typed into the frame input by input.
  static void TypeNewClient(TKnjFM* k) {
    auto type = [](TEdit* e, const char* text) {
      e->SetFocus();
      e->SetText(text);
    };
    type(k->E_Name, "田中恵子");
    k->E_Yomi->SetFocus();
    k->E_Yomi->SetText("ﾀﾅｶｹｲｺ");
    type(k->E_Tosi, "30");
    k->E_Sex->SetFocus();
    k->E_Sex->SetItemIndex(3);
    k->E_Kyoud->SetFocus();
    k->E_Kyoud->SetItemIndex(0);
    type(k->E_Sinchou, "160");
    type(k->E_GTaijyu, "55");
    type(k->E_Fukui, "80");
  }
  // The target-weight window answered with the standard weight.
  static void TakeStandardWeight() {
    DialogService().ActOnNextForm<TRy_MWaitF>([](TRy_MWaitF* f) {
      PressControl(f->PMCm[3]);
      PressControl(f->OKBtn);
    });
  }
  // A click into the target weight; leaving the name for it sends the focus to the reading first, so a
  // second click may be needed, as a person's.
  static void ClickIntoTargetWeight(TRy_MokuhyouF* w) {
    for (int i = 0; i < 3 && FocusedControl() != w->kjf->E_MTaijyu; ++i) ClickAt(w->kjf->E_MTaijyu);
    ASSERT_EQ(w->kjf->E_MTaijyu, FocusedControl());
  }
  // The frame's "目標体重" answered with the standard weight, then Enter in the target weight.
  static void SetTargetWeight(TRy_MokuhyouF* w) {
    TakeStandardWeight();
    PressControl(w->kjf->MtaijyuuCallBtn);
    ClickIntoTargetWeight(w);
    SendKey(w->kjf->E_MTaijyu, VK_RETURN);
  }
  // After the new client's entries: leaving the waist opens the target-weight window, answered with the
  // standard weight, then Enter in the target weight.
  static void LeaveWaistForTargetWeight(TRy_MokuhyouF* w) {
    TakeStandardWeight();
    ClickIntoTargetWeight(w);
    SendKey(w->kjf->E_MTaijyu, VK_RETURN);
  }
  // Enter on a row of the target table takes its candidate: the table clicked at its current cell, the
  // arrows to the row, then Enter.
  static void ChooseRow(TRy_MokuhyouF* w, Integer Row) {
    TStringGrid* grid = w->T_setFm->Ms_Grd1;
    for (int i = 0; i < 3 && FocusedControl() != grid; ++i) {
      const TRect cell = grid->CellRect(grid->Col(), grid->Row());
      ClickAt(grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    }
    for (int i = 0; i < 40 && grid->Row() != Row; ++i) PressKey(grid->Row() < Row ? VK_DOWN : VK_UP);
    ASSERT_EQ(Row, grid->Row());
    SendKey(grid, VK_RETURN);
  }

  static constexpr const char* kA = "0112100001";
  static constexpr const char* kB = "0112100002";
  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState KeptState;
  AnsiString SavedShortDate;
  THeardSounds sounds;
  std::unique_ptr<TD_M1> Module;
  std::unique_ptr<TRy_MokuhyouF> Wizard;
};

TEST_F(GoalWizardTest, BodyCommentHeightIsKeptButNeverBelowItsMinimum) {
  const struct {
    Integer Stored, Restored;
  } cases[] = {{100, 190}, {250, 250}};
  for (const auto& c : cases) {
    Wizard.reset();
    IniWriteInt("Ry_MokuhyouF", "KComFmPnL", c.Stored);
    Wizard = std::make_unique<TRy_MokuhyouF>(nullptr);
    Wizard->DoCreate();  // as the program makes it at start-up
    EXPECT_EQ(c.Restored, Wizard->KComFmPnL->ExpandedHeight()) << c.Stored;
  }
  Wizard->KComFmPnL->SetHeight(300);
  Wizard.reset();
  EXPECT_EQ(300, IniReadInt("Ry_MokuhyouF", "KComFmPnL", 0));
  Wizard = std::make_unique<TRy_MokuhyouF>(nullptr);
}

TEST_F(GoalWizardTest, NewClientIsRegisteredWithBodyRecordAndTargetsAndThePictureShowsTheMarkedClass) {
  AnsiString code, row, standard, exampleTab;
  Integer marked = 0;
  Integer markedPixels = 0, buttonPixels = 0;
  const TModalResult result = Run([&](TRy_MokuhyouF* w) {
    EXPECT_EQ(1, MokMode);
    EXPECT_TRUE(w->KeyPreview());
    TypeNewClient(w->kjf);
    LeaveWaistForTargetWeight(w);
    standard = w->kjf->E_MTaijyu->Text();
    EXPECT_FALSE(w->KComFmPnL->Collapsed());
    ChooseRow(w, 2);
    row = w->T_setFm->TargetRowText();
    // The row of values stands whole in its grid.
    const TRect values = w->T_setFm->Ms_Grd2->CellRect(kTargetRowValues - 1, 2);
    EXPECT_LE(values.Bottom, w->T_setFm->Ms_Grd2->ClientHeight());
    EXPECT_LE(values.Right, w->T_setFm->Ms_Grd2->ClientWidth());
    // The examples of the chosen row's energy: row 2 (1800 kcal) opens the tab "1800a".
    DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
      exampleTab = f->TabControl1->Tabs()->Strings(f->TabControl1->TabIndex());
      PressControl(f->FmCloseBtn);
    });
    PressControl(w->T_setFm->RSansouBtn);

    // The picture: the class marked for a woman of 30 with low activity.
    TTargetClassMark mark;
    ASSERT_TRUE(TargetClassMarkOf(3, 30, 0, mark));
    marked = mark.ClassButton;
    // Beside the other screens' pictures, in the folder the tests started in.
    ASSERT_TRUE(SavePng(w, HostPath(savedCurrentDir) + "/grabs/goal_wizard.png"));
    std::unique_ptr<TBitmap> grab(GrabControl(w));
    TplButton* button = w->T_setFm->plTosiB[mark.ClassButton];
    const TPoint at = w->ScreenToClient(button->ClientOrigin());
    for (Integer y = at.Y; y < at.Y + button->Height(); ++y)
      for (Integer x = at.X; x < at.X + button->Width(); ++x) {
        ++buttonPixels;
        markedPixels += grab->Canvas()->Pixels(x, y) == static_cast<TColor>(kTargetMarkColor) ? 1 : 0;
      }

    PressControl(w->PL_SaveBtn);
    EXPECT_TRUE(w->LastSaveDone());
    code = w->kjf->E_Code->Text();
    PressControl(w->PL_RetBtn);
  }, [] {
    ChooseClient(0);
    Greet(true);
  });
  EXPECT_EQ(mrAbort, result);
  EXPECT_EQ("2050,4～5,5～7,3～5,2,3,7.5,2000,", row);
  EXPECT_EQ("56.3", Trim(standard));
  EXPECT_EQ("1800a", exampleTab);
  EXPECT_GT(marked, 0);
  EXPECT_GT(markedPixels, buttonPixels / 2);
  ASSERT_EQ(10u, code.size());
  EXPECT_EQ("01", code.substr(0, 2));
  EXPECT_FALSE(MokDirty);
  EXPECT_TRUE(NewMokuhyouFlg);

  // A reopened database holds the client, today's body record and today's targets.
  Wizard.reset();
  Module.reset();
  Module = std::make_unique<TD_M1>(nullptr);
  ASSERT_TRUE(KnjLocateByKcode(code));
  TROVADATable* c = Module->Knj_Tb;
  EXPECT_EQ("田中恵子", c->FieldByName("Name")->AsString());
  EXPECT_EQ("ﾀﾅｶｹｲｺ", c->FieldByName("Yomi")->AsString());
  EXPECT_EQ(3, c->FieldByName("Sex")->AsInteger());
  EXPECT_EQ(30, c->FieldByName("Tosi")->AsInteger());
  EXPECT_EQ(30, AgeToday(false, c->FieldByName("Bday")->AsDateTime()));
  EXPECT_EQ(TodayDate(), c->FieldByName("Tday")->AsDateTime());
  EXPECT_EQ(1, CountCode(Module->K_karadaTb, code));
  TROVADATable* body = Module->K_karadaTb;
  body->First();
  EXPECT_EQ(TodayDate(), body->FieldByName("Hkday")->AsDateTime());
  EXPECT_NEAR(160, body->FieldByName("Sinchou")->AsFloat(), 0.01);
  EXPECT_NEAR(55, body->FieldByName("Taijyu")->AsFloat(), 0.01);
  EXPECT_NEAR(80, body->FieldByName("Fukui")->AsFloat(), 0.01);
  EXPECT_NEAR(56.3, body->FieldByName("K1")->AsFloat(), 0.01);
  ASSERT_TRUE(KnjLocateByKcode(code));
  EXPECT_EQ(1, CountCode(Module->K_MsavTb, code));
  TROVADATable* targets = Module->K_MsavTb;
  targets->First();
  EXPECT_EQ(TodayDate(), targets->FieldByName("Hsday")->AsDateTime());
  EXPECT_NEAR(56.3, targets->FieldByName("Taijyu")->AsFloat(), 0.01);
  EXPECT_NEAR(2050, targets->FieldByName("Kcal")->AsFloat(), 0.01);
  EXPECT_NEAR(7.5, targets->FieldByName("Salt")->AsFloat(), 0.01);
  // The two clients that were there are as they were.
  EXPECT_EQ(3, Module->Knj_Tb->RecordCount());
  EXPECT_EQ(1, CountCode(Module->K_karadaTb, kA));
  EXPECT_EQ(1, CountCode(Module->K_MsavTb, kA));
  // The client selection finds her under her kana tab た and returns her code.
  SelectClient("田中恵子", 4);
  AnsiString found;
  SeleKokyaku_Call(found);
  EXPECT_EQ(code, found);
}

TEST_F(GoalWizardTest, RegisteredClientSavedAfterTheTableMovedNeverChangesAnotherClient) {
  const AnsiString before = ClientText(kA);
  Run([&](TRy_MokuhyouF* w) {
    EXPECT_EQ(2, MokMode);
    EXPECT_EQ(kB, w->kjf->E_Code->Text());
    EXPECT_EQ("鈴木一郎", w->kjf->E_Name->Text());
    // The age follows the stored birthday.
    EXPECT_EQ(IntToStr(AgeToday(false, EncodeDate(1940, 4, 1))), w->kjf->E_Tosi->Text());
    EXPECT_FALSE(MokDirty);
    // Enter in the weight refreshes the table's row before the focus moves on.
    const Integer rowBefore = w->T_setFm->Ms_Grd1->Row();
    // From the name the input goes on to the reading, and from there to the weight.
    w->kjf->E_Yomi->SetFocus();
    w->kjf->E_GTaijyu->SetFocus();
    w->kjf->E_GTaijyu->SetText("95");
    EXPECT_TRUE(MokDirty);
    SendKey(w->kjf->E_GTaijyu, VK_RETURN);
    EXPECT_GT(w->T_setFm->Ms_Grd1->Row(), rowBefore);
    // The focus goes on to the waist, past the standard weight and the BMI that only show.
    EXPECT_EQ(w->kjf->E_Fukui, w->ActiveControl());
    LeaveWaistForTargetWeight(w);
    ChooseRow(w, 1);
    // Another screen moves the client table, and the client array with it, to A.
    ASSERT_TRUE(KnjLocateByKcode(kA));
    PressControl(w->PL_SaveBtn);
    EXPECT_TRUE(w->LastSaveDone());
    EXPECT_EQ(kB, MokSavedCode);
    PressControl(w->PL_RetBtn);
  }, [] { OpenRegistered("鈴木一郎"); });
  EXPECT_EQ(before, ClientText(kA));
  EXPECT_EQ(1, CountCode(Module->K_karadaTb, kA));
  EXPECT_EQ(1, CountCode(Module->K_MsavTb, kA));
  ASSERT_TRUE(KnjLocateByKcode(kB));
  EXPECT_EQ("鈴木一郎", Module->Knj_Tb->FieldByName("Name")->AsString());
  // The birthday stays in its century: it is stored as a date, not as a two-digit text.
  EXPECT_EQ(EncodeDate(1940, 4, 1), Module->Knj_Tb->FieldByName("Bday")->AsDateTime());
  EXPECT_TRUE(Module->Knj_Tb->FieldByName("SanshouF")->AsBoolean());
  // The old body record stays, today's is new.
  EXPECT_EQ(2, CountCode(Module->K_karadaTb, kB));
  EXPECT_TRUE(LocateKcodeHkday(1, kB, TodayDate()));
  EXPECT_NEAR(95, Module->K_karadaTb->FieldByName("Taijyu")->AsFloat(), 0.01);
  EXPECT_EQ(1, CountCode(Module->K_MsavTb, kB));
}

TEST_F(GoalWizardTest, SavingTwiceOnOneDayUpdatesThatDaysTargetRecord) {
  AnsiString energy;
  Run([&](TRy_MokuhyouF* w) {
    SetTargetWeight(w);
    ChooseRow(w, 1);
    ClickAt(w->PL_SaveBtn);
    EXPECT_TRUE(w->LastSaveDone());
    ChooseRow(w, 3);
    energy = w->T_setFm->Ms_Grd2->Cells(0, 2);
    ClickAt(w->PL_SaveBtn);
    EXPECT_TRUE(w->LastSaveDone());
    ClickAt(w->PL_RetBtn);
  }, [] { OpenRegistered("山田花子"); });
  // The old record of another day stays; today has one record, holding the second choice.
  EXPECT_EQ(2, CountCode(Module->K_MsavTb, kA));
  TROVADATable* targets = Module->K_MsavTb;
  targets->Last();
  EXPECT_EQ(TodayDate(), targets->FieldByName("Hsday")->AsDateTime());
  EXPECT_EQ(Trim(energy), targets->FieldByName("Kcal")->AsString());
  targets->First();
  EXPECT_EQ(EncodeDate(2024, 1, 10), targets->FieldByName("Hsday")->AsDateTime());
  EXPECT_EQ("1800", targets->FieldByName("Kcal")->AsString());
}

TEST_F(GoalWizardTest, ANewClientsBirthdayStartsAtTodayWhateverTheTimeOfDay) {
  SetTodayDate(EncodeDate(2009, 6, 15));
  TDateTime shown = 0;
  Run([&](TRy_MokuhyouF* w) {
    shown = w->kjf->E_Bday->GetDateTime();
    ClickAt(w->PL_RetBtn);
  }, [] {
    ChooseClient(0);
    Greet(true);
  });
  SetTodayDate(0);
  EXPECT_EQ(EncodeDate(2009, 6, 15), shown);
}

TEST_F(GoalWizardTest, NoWindowOfTheWizardShowsAControlsNameAsItsText) {
  std::vector<AnsiString> choice, greeting, wizard;
  Run([&](TRy_MokuhyouF* w) {
    // The page of the targets, opened by its tab before any target was chosen.
    TPageControl* pages = w->T_setFm->SentakuPg;
    const TRect tab = pages->TabRect(1);
    ClickAt(pages, (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
    EXPECT_EQ(1, pages->ActivePageIndex());
    wizard = ControlsShowingTheirNames(w);
    SavePng(w, HostPath(savedCurrentDir) + "/grabs/goal_wizard_targets_page.png");
    ClickAt(w->PL_RetBtn);
  }, [&] {
    DialogService().ActOnNextForm<TYesSelF>([&](TYesSelF* f) {
      choice = ControlsShowingTheirNames(f);
      const TRect r = f->SeLMenue->ItemRect(0);
      ClickAt(f->SeLMenue, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    DialogService().ActOnNextForm<TRy_KjinJpF>([&](TRy_KjinJpF* f) {
      greeting = ControlsShowingTheirNames(f);
      ClickAt(f->NextBtn);
    });
  });
  EXPECT_EQ(std::vector<AnsiString>(), choice);
  EXPECT_EQ(std::vector<AnsiString>(), greeting);
  EXPECT_EQ(std::vector<AnsiString>(), wizard);
}

TEST_F(GoalWizardTest, NewClientAfterARegisteredOneGetsItsOwnRecordAndCode) {
  const AnsiString before = ClientText(kB);
  AnsiString code;
  Run([&](TRy_MokuhyouF* w) {
    Greet(true);
    PressControl(w->Btn_MCom_New);
    EXPECT_EQ(1, MokMode);
    EXPECT_EQ("", w->kjf->E_Code->Text());
    EXPECT_EQ("", w->kjf->E_Name->Text());
    TypeNewClient(w->kjf);
    LeaveWaistForTargetWeight(w);
    ChooseRow(w, 2);
    PressControl(w->PL_SaveBtn);
    code = w->kjf->E_Code->Text();
    PressControl(w->PL_RetBtn);
  }, [] { OpenRegistered("鈴木一郎"); });
  EXPECT_NE(kB, code);
  EXPECT_EQ(before, ClientText(kB));
  EXPECT_EQ(1, CountCode(Module->K_karadaTb, kB));
  EXPECT_EQ(1, CountCode(Module->Knj_Tb, code));
  EXPECT_EQ(3, Module->Knj_Tb->RecordCount());
}

TEST_F(GoalWizardTest, SwitchingWithUnsavedEditsAsksFirst) {
  Run([&](TRy_MokuhyouF* w) {
    // A search that chooses nobody changes nothing.
    DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) { PressControl(f->RetAboutBtn); });
    PressControl(w->Btn_MCom_Kensaku);
    EXPECT_EQ(2, MokMode);
    EXPECT_EQ("鈴木一郎", w->kjf->E_Name->Text());
    // Nothing typed yet: a search starts without a question.
    const size_t asked = DialogService().Requests().size();
    SelectClient("山田花子");
    PressControl(w->Btn_MCom_Kensaku);
    EXPECT_EQ("山田花子", w->kjf->E_Name->Text());
    EXPECT_EQ(asked + 1, DialogService().Requests().size());

    // A target row chosen in the table counts as input: "No" keeps it and continues.
    ChooseRow(w, 4);
    // Her saved targets are replaced only after the frame's question.
    ASSERT_TRUE(w->T_setFm->MChangeCkBtn->Visible());
    PressControl(w->T_setFm->OKBtn);
    const AnsiString chosen = w->T_setFm->TargetRowText();
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* f) { PressControl(f->NoBtn); });
    PressControl(w->Btn_MCom_New);
    EXPECT_EQ(9, MokMode);
    EXPECT_EQ("山田花子", w->kjf->E_Name->Text());
    EXPECT_EQ(chosen, w->T_setFm->TargetRowText());
    EXPECT_TRUE(MokDirty);
    w->kjf->E_Fukui->SetText("75");
    // "OK" drops it; the greeting cancelled closes the window.
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* f) { PressControl(f->OkBtn); });
    Greet(false);
    PressControl(w->Btn_MCom_New);
    EXPECT_EQ(0, w->RunFlg);
    EXPECT_EQ("", w->kjf->E_Name->Text());
  }, [] { OpenRegistered("鈴木一郎"); });
  // Nothing was saved.
  EXPECT_EQ(1, CountCode(Module->K_karadaTb, kA));
  EXPECT_EQ(1, CountCode(Module->K_karadaTb, kB));
}

TEST_F(GoalWizardTest, DailyRecordOpensOnlyAfterASaveAndTheReopenedWizardContinues) {
  std::vector<AnsiString> opened;
  SetDailyRecordOpener([&](const AnsiString& code, Integer mode, TDateTime day) {
    opened.push_back(code + "," + IntToStr(mode) + "," + IntToStr(static_cast<Integer>(day)));
    return day;
  });
  Run([&](TRy_MokuhyouF* w) {
    // An incomplete target row saves nothing and opens nothing.
    w->T_setFm->Ms_Grd2->SetCells(1, 2, "");
    PressControl(w->PL_NextBtn);
    EXPECT_FALSE(w->LastSaveDone());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(1, CountCode(Module->K_karadaTb, kB));
    SetTargetWeight(w);
    ChooseRow(w, 3);
    // Enter through the last cell completes the row; the keys then go to the buttons.
    EXPECT_TRUE(w->KeyPreview());
    w->T_setFm->Ms_Grd2->SetCol(7);
    SendKey(w->T_setFm->Ms_Grd2, VK_RETURN);
    EXPECT_EQ(0, w->T_setFm->Grd2InpFlg);
    EXPECT_FALSE(w->KeyPreview());
    PressControl(w->PL_NextBtn);
    EXPECT_TRUE(w->LastSaveDone());
    PressControl(w->PL_RetBtn);
  }, [] { OpenRegistered("鈴木一郎"); });
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ(AnsiString(kB) + ",2,0", opened[0]);
  EXPECT_EQ(2, CountCode(Module->K_karadaTb, kB));

  // The same client again: no question, the saved state is shown.
  const size_t asked = DialogService().Requests().size();
  Run([&](TRy_MokuhyouF* w) {
    EXPECT_EQ("鈴木一郎", w->kjf->E_Name->Text());
    EXPECT_EQ(1, w->RunFlg);
    PressControl(w->FmCloseBtn);
  });
  EXPECT_EQ(asked + 1, DialogService().Requests().size());
}

// The frame shows which client is entered: a new client gets the green hint panel without the record fields,
// a registered one its record fields and the date of its targets; the hints last as long as the input.
TEST_F(GoalWizardTest, FrameLookAndHintsFollowTheClientAndTheInput) {
  Run([&](TRy_MokuhyouF* w) {
    TKnjFM* k = w->kjf;
    EXPECT_EQ(static_cast<TColor>(0x3CEC00), k->KPnL2->Color());
    EXPECT_TRUE(k->KPnL2->Visible());
    EXPECT_LE(k->KPnL2->Top() + k->KPnL2->Height(), k->Height());
    EXPECT_TRUE(k->InpModeFlg);
    for (TControl* c : {static_cast<TControl*>(k->Label22), static_cast<TControl*>(k->E_Id),
                        static_cast<TControl*>(k->E_Code), static_cast<TControl*>(k->E_Tday)})
      EXPECT_FALSE(c->Visible()) << c->Name();
    k->E_Tosi->SetFocus();
    EXPECT_NE(AnsiString::npos, k->Stxt->Caption().find("誕生日は正確でなくてもかまいません。"));
    TypeNewClient(k);
    LeaveWaistForTargetWeight(w);
    // The input ended with the target weight: the hints are gone.
    EXPECT_FALSE(k->InpModeFlg);
    EXPECT_FALSE(k->KPnL2->Visible());

    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* f) { PressControl(f->OkBtn); });
    SelectClient("山田花子");
    PressControl(w->Btn_MCom_Kensaku);
    EXPECT_EQ(2, MokMode);
    EXPECT_EQ(static_cast<TColor>(0xF2C8C6), k->KPnL2->Color());
    EXPECT_TRUE(k->KPnL2->Visible());
    EXPECT_TRUE(k->InpModeFlg);
    EXPECT_TRUE(k->E_Code->Visible());
    EXPECT_TRUE(k->E_Tday->Visible());
    EXPECT_EQ(EncodeDate(2024, 1, 10), k->E_Hsday->GetDateTime());
    PressControl(w->FmCloseBtn);
  }, [] {
    ChooseClient(0);
    Greet(true);
  });
}

TEST_F(GoalWizardTest, BodyRecordIsSavedUnderTheFramesBodyDate) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  Run([&](TRy_MokuhyouF* w) {
    w->kjf->E_Hkday->SetDateTime(day);
    SetTargetWeight(w);
    ChooseRow(w, 1);
    PressControl(w->PL_SaveBtn);
    EXPECT_TRUE(w->LastSaveDone());
    PressControl(w->PL_RetBtn);
  }, [] { OpenRegistered("鈴木一郎"); });
  EXPECT_EQ(2, CountCode(Module->K_karadaTb, kB));
  EXPECT_TRUE(LocateKcodeHkday(1, kB, day));
  EXPECT_FALSE(LocateKcodeHkday(1, kB, TodayDate()));
}

// The activity levels open with the client's level and hand the picked one back; the dish examples open on
// the tab of the energy of the table's row, the nearest one for 1400 and 3000 kcal.
TEST_F(GoalWizardTest, ReferenceButtonsOpenTheHelpOnThePagesTheirRulesGive) {
  const struct {
    Integer Row;
    const char* Tab;
  } examples[] = {{0, "1600a"}, {2, "1800a"}, {8, "2800a"}};
  std::vector<AnsiString> tabs;
  Integer preselected = -1;
  Run([&](TRy_MokuhyouF* w) {
    DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
      preselected = MokSubIdx;
      ClickItem(f->KyoudoPL, 2);
    });
    PressControl(w->kjf->HelpKyoud);
    EXPECT_EQ(2, w->kjf->E_Kyoud->ItemIndex());
    for (const auto& e : examples) {
      DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
        tabs.push_back(f->TabControl1->Tabs()->Strings(f->TabControl1->TabIndex()));
        PressControl(f->FmCloseBtn);
      });
      w->T_setFm->Ms_Grd1->SetRow(e.Row);
      PressControl(w->T_setFm->RSansouBtn);
    }
    PressControl(w->FmCloseBtn);
  }, [] { OpenRegistered("鈴木一郎"); });
  EXPECT_EQ(0, preselected);
  ASSERT_EQ(3u, tabs.size());
  for (size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(examples[i].Tab, tabs[i]) << examples[i].Row;
}

}  // namespace
