// The client master window over a database of its own: the sex list and the stage numbers, a client edited
// through the controls (sex, birthday, check lists) and posted with the navigator, as a reopened database
// shows it; moving to another client reloads the edits without editing; a new client gets its code; and the
// navigator's deletion removes the client with the records of every per-client table.
#include "app/clients/client_master.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/clients/client_select.h"
#include "app/data_module.h"
#include "app/schema.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "controls/pl_date_edit.h"
#include "db/components/component_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/os/reading.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/check_lst.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "controls/pl_button.h"
#include "platform/jvcl/jv_panel.h"
#include "services/yes_or_no3.h"

namespace {

TEST(ClientMasterSexList, ItemsMapToTheStoredStagesAndBack) {
  const struct {
    Integer Index, State;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {5, 4}, {6, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.State, SexStateOfListIndex(c.Index)) << c.Index;
    EXPECT_EQ(c.Index, SexListIndexOfState(c.State)) << c.State;
  }
  EXPECT_EQ(-1, SexStateOfListIndex(7));
  EXPECT_EQ(0, SexListIndexOfState(6));
}

// What the user does to an item's box.
void ClickBox(TCheckListBox* List, int Row) {
  QListWidgetItem* item = static_cast<QListWidget*>(List->Widget())->item(Row);
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// A program folder and a database folder holding the ten tables, empty but for two clients.
class ClientMasterTest : public ComponentTest {
 protected:
  ClientMasterTest() {
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    DbFolder = folder + "\\DBSJ";
    ForceDirectories(DbFolder);
    Session()->SetActive(true);
    CreateSchemaTables(DbFolder, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", DbFolder);
    DialogService().Reset();
    ClearRecordArrays();
    // The program's own two-digit short date must not decide the century of a stored date.
    SavedShortDate = ShortDateFormat;
    ShortDateFormat = "yy/MM/dd";
    Module = std::make_unique<TD_M1>(nullptr);
    AddClient("0112100001", "山田花子", 1, "高血圧,");
    AddClient("0112100002", "鈴木一郎", 0, "");
    Module->Knj_Tb->First();
  }
  ~ClientMasterTest() override {
    Form.reset();
    Module.reset();
    ShortDateFormat = SavedShortDate;
    DialogService().Reset();
    SetProgramFileName("");
  }

  void AddClient(const AnsiString& Code, const AnsiString& Name, Integer Sex, const AnsiString& Br0) {
    TROVADATable* t = Module->Knj_Tb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Name")->SetAsString(Name);
    t->FieldByName("Sex")->SetAsInteger(Sex);
    t->FieldByName("Bday")->SetAsDateTime(EncodeDate(1975, 4, 1));
    t->FieldByName("Br0")->SetAsString(Br0);
    t->Post();
  }
  // One record of a per-client table for Code.
  void AddPerClient(TROVADATable* t, const AnsiString& Code) {
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->Post();
  }
  Integer CountCode(TROVADATable* t, const AnsiString& Code) {
    t->SetFiltered(false);
    Integer n = 0;
    for (t->First(); !t->Eof(); t->Next()) n += t->FieldByName("Kcode")->AsString() == Code ? 1 : 0;
    return n;
  }
  void OpenForm() {
    Form = std::make_unique<TRy_MasKnjF>(nullptr);
    Form->Show();
  }
  void Reopen() {
    Form.reset();
    Module.reset();
    Module = std::make_unique<TD_M1>(nullptr);
  }
  void Press(TNavigateBtn Button) { PressControl(Form->DBNavigator3->Buttons(Button)); }

  AnsiString DbFolder;
  AnsiString SavedShortDate;
  std::unique_ptr<TD_M1> Module;
  std::unique_ptr<TRy_MasKnjF> Form;
};

TEST_F(ClientMasterTest, EditedClientIsPostedAndAReopenedDatabaseShowsTheEdits) {
  OpenForm();
  EXPECT_EQ("山田花子", Form->E_Name->Text());
  EXPECT_EQ("女", Form->E_Sex->Text());
  EXPECT_TRUE(Form->BRCkGp[0]->Checked(0));
  EXPECT_EQ(dsBrowse, Module->Knj_Tb->State());

  Form->E_Name->SetText("山田春子");
  EXPECT_EQ(dsEdit, Module->Knj_Tb->State());
  // The list opened by a click, the next entry taken with the arrow and Enter.
  ClickAt(Form->E_Sex);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  EXPECT_EQ("妊娠初期", Form->E_Sex->Text());
  Form->E_Seinen->SetDateTime(EncodeDate(1930, 5, 1));
  Form->E_Tday->SetDateTime(EncodeDate(2024, 12, 1));
  ClickBox(Form->BRCkGp[0], 7);  // 痛風, beside the 高血圧 already ticked
  EXPECT_EQ("高血圧,痛風,", Form->E_Br[0]->Text());
  ClickBox(Form->BRCkGp[2], 0);
  Press(nbPost);
  EXPECT_EQ(dsBrowse, Module->Knj_Tb->State());

  Reopen();
  ASSERT_TRUE(KnjLocateByKcode("0112100001"));
  TROVADATable* t = Module->Knj_Tb;
  EXPECT_EQ("山田春子", t->FieldByName("Name")->AsString());
  EXPECT_EQ(2, t->FieldByName("Sex")->AsInteger());
  EXPECT_EQ(EncodeDate(1930, 5, 1), t->FieldByName("Bday")->AsDateTime());
  EXPECT_EQ(EncodeDate(2024, 12, 1), t->FieldByName("Tday")->AsDateTime());
  EXPECT_EQ("高血圧,痛風,", t->FieldByName("Br0")->AsString());
  EXPECT_EQ("運動不足,", t->FieldByName("Br2")->AsString());
  OpenForm();
  EXPECT_EQ("妊娠初期", Form->E_Sex->Text());
  EXPECT_TRUE(Form->BRCkGp[0]->Checked(7));
}

// The count beside "表示種別" says nothing until the button is pressed, then the clients counted.
TEST_F(ClientMasterTest, TheCountShowsTheClientsOnceDisplayKindIsPressed) {
  OpenForm();
  EXPECT_EQ(" 0000/0000", Form->MaxLb->Caption());
  ClickAt(Form->BunruiBoxSetBtn);
  EXPECT_EQ(" 0002/0002", Form->MaxLb->Caption());
}

TEST_F(ClientMasterTest, MovingToAnotherClientReloadsWithoutEditingAndClearButtonUnticks) {
  OpenForm();
  Module->Knj_Tb->Next();
  EXPECT_EQ("鈴木一郎", Form->E_Name->Text());
  EXPECT_EQ("男", Form->E_Sex->Text());
  EXPECT_FALSE(Form->BRCkGp[0]->Checked(0));
  EXPECT_EQ(dsBrowse, Module->Knj_Tb->State());

  Module->Knj_Tb->First();
  EXPECT_TRUE(Form->BRCkGp[0]->Checked(0));
  PressControl(Form->CkGpClr[0]);
  EXPECT_FALSE(Form->BRCkGp[0]->Checked(0));
  EXPECT_EQ("", Form->E_Br[0]->Text());
  EXPECT_EQ(dsEdit, Module->Knj_Tb->State());
  Press(nbCancel);
  EXPECT_EQ("高血圧,", Form->E_Br[0]->Text());
  EXPECT_TRUE(Form->BRCkGp[0]->Checked(0));
}

TEST_F(ClientMasterTest, InsertedClientGetsTheNextCodeAndItsPostIsKept) {
  OpenForm();
  Press(nbInsert);
  const AnsiString code = Module->Knj_Tb->FieldByName("Kcode")->AsString();
  ASSERT_FALSE(code.empty());
  Form->E_Name->SetText("田中");
  Press(nbPost);
  Reopen();
  ASSERT_TRUE(KnjLocateByKcode(code));
  EXPECT_EQ("田中", Module->Knj_Tb->FieldByName("Name")->AsString());
}

TEST_F(ClientMasterTest, DeletionAsksAndRemovesTheClientWithAllItsRecords) {
  const AnsiString code = "0112100001";
  for (TROVADATable* t : {Module->K_karadaTb, Module->K_MsavTb, Module->K_Taijyuu_Tb, Module->K_Byour2_Tb}) {
    ASSERT_TRUE(KnjLocateByKcode(code));
    AddPerClient(t, code);
  }
  ASSERT_TRUE(KnjLocateByKcode(code));
  OpenForm();

  DialogService().AnswerNextMessage(mrCancel);
  Press(nbDelete);
  EXPECT_EQ(1, CountCode(Module->Knj_Tb, code));

  ASSERT_TRUE(KnjLocateByKcode(code));
  DialogService().AnswerNextMessage(mrOk);
  Press(nbDelete);
  for (TROVADATable* t : {Module->Knj_Tb, Module->K_karadaTb, Module->K_MsavTb, Module->K_Taijyuu_Tb,
                          Module->K_Byour2_Tb}) {
    EXPECT_EQ(0, CountCode(t, code)) << t->TableName();
  }
  EXPECT_EQ(1, CountCode(Module->Knj_Tb, "0112100002"));
}

TEST_F(ClientMasterTest, SearchTakesTheClientChosenByItsKanaTabWithItsDetailRecords) {
  ASSERT_TRUE(KnjLocateByKcode("0112100002"));
  Module->Knj_Tb->Edit();
  Module->Knj_Tb->FieldByName("Yomi")->SetAsString("ｽｽﾞｷ");
  Module->Knj_Tb->Post();
  AddPerClient(Module->K_MsavTb, "0112100002");
  AddPerClient(Module->K_Taijyuu_Tb, "0112100002");
  Module->Knj_Tb->First();
  OpenForm();
  EXPECT_EQ("山田花子", Form->E_Name->Text());
  EXPECT_EQ(0, Form->DBGrid2->DataRowCount());

  DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) {
    f->TabC1->SetTabIndex(3);  // さ
    f->TabC1Change(f->TabC1);
    EXPECT_EQ("鈴木一郎", f->Sg2->Cells(0, 0));
    EXPECT_EQ("", f->Sg2->Cells(1, 0));
    PressControl(f->RetOkBtn);
  });
  PressControl(Form->SearchBtn);
  EXPECT_EQ("鈴木一郎", Form->E_Name->Text());
  EXPECT_EQ("男", Form->E_Sex->Text());
  Form->PageControl1->SetActivePageIndex(1);
  SavePng(Form.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/client_master.png");
  EXPECT_EQ("0112100002", Module->Knj_Tb->FieldByName("Kcode")->AsString());
  EXPECT_EQ(1, Form->DBGrid2->DataRowCount());
  EXPECT_EQ(0, Form->DBGrid3->DataRowCount());
  EXPECT_EQ(dsBrowse, Module->Knj_Tb->State());

  // 中止 leaves the window on the client it showed, wherever the browsing left the table.
  DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) { PressControl(f->RetAboutBtn); });
  PressControl(Form->SearchBtn);
  EXPECT_EQ("鈴木一郎", Form->E_Name->Text());
}

TEST_F(ClientMasterTest, EnterMovesToTheNextInputAndShiftEnterBack) {
  OpenForm();
  Form->E_Tel1->SetFocus();
  SendKey(Form->E_Tel1, VK_RETURN);
  EXPECT_EQ(Form->E_Tel2, Form->ActiveControl());
  SendKey(Form->E_Tel2, VK_RETURN, ssShift);
  EXPECT_EQ(Form->E_Tel1, Form->ActiveControl());
}

TEST_F(ClientMasterTest, ANameTypedThroughTheInputMethodAddsItsReading) {
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no reading dictionary on this machine";
  OpenForm();
  Form->E_Name->SetText("");
  Form->E_Yomi->SetText("");
  CommitImeText(Form->E_Name, "山田");
  CommitImeText(Form->E_Name, "花子");
  EXPECT_EQ("山田花子", Form->E_Name->Text());
  EXPECT_EQ("ﾔﾏﾀﾞﾊﾅｺ", Form->E_Yomi->Text());
  EXPECT_EQ(dsEdit, Module->Knj_Tb->State());
}

// A field's text replaced by Text as a person does it: a click into it, all selected and erased, then typed.
void TypeKeys(TWinControl* Edit, const AnsiString& Text) {
  ClickAt(Edit);
  PressKey('A', ssCtrl);
  PressKey(VK_BACK);
  TypeText(Text);
}

TEST_F(ClientMasterTest, AnEmptyNameOrAnImpossibleBirthdayIsRefusedWithAMessageOnPostAndOnClose) {
  const struct {
    const char* Name;
    std::function<void(TRy_MasKnjF*)> Spoil;
    const char* Message;
  } cases[] = {
      {"a name cleared", [](TRy_MasKnjF* f) { TypeKeys(f->E_Name, ""); }, "氏名を入力して下さい。"},
      {"a new client without a name",
       [](TRy_MasKnjF* f) {
         ClickAt(f->DBNavigator3->Buttons(nbInsert));
         TypeKeys(f->E_Name, "");
       },
       "氏名を入力して下さい。"},
      {"30 February",
       [](TRy_MasKnjF* f) {
         TypeKeys(f->E_Seinen->Field(dpMonth), "2");
         TypeKeys(f->E_Seinen->Field(dpDay), "30");
       },
       "日付に変換できない値です"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(KnjLocateByKcode("0112100001"));
    const Integer clients = Module->Knj_Tb->RecordCount();
    OpenForm();
    c.Spoil(Form.get());
    ASSERT_TRUE(IsEditMode(Module->Knj_Tb->State()));
    for (const bool post : {true, false}) {
      SCOPED_TRACE(post ? "post" : "close");
      DialogService().AnswerNextMessage(mrOk);
      if (post) {
        ClickAt(Form->DBNavigator3->Buttons(nbPost));
      } else {
        // The close box asks whether the change is stored; OK tries to store it.
        DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { ClickAt(q->OkBtn); });
        Form->Widget()->close();
        EXPECT_TRUE(Form->Visible()) << "the window stays open";
        EXPECT_EQ(0u, DialogService().PendingFormScripts());
      }
      EXPECT_EQ(0u, DialogService().PendingMessageAnswers());
      EXPECT_NE(AnsiString::npos, DialogService().LastRequest().Text.find(c.Message))
          << DialogService().LastRequest().Text;
      EXPECT_TRUE(IsEditMode(Module->Knj_Tb->State()));
    }
    // Cancelling the edit lets the window close without a question.
    ClickAt(Form->DBNavigator3->Buttons(nbCancel));
    Form->Widget()->close();
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    EXPECT_FALSE(Form->Visible());
    Form.reset();
    EXPECT_EQ(dsBrowse, Module->Knj_Tb->State());
    EXPECT_EQ(clients, Module->Knj_Tb->RecordCount());
    ASSERT_TRUE(KnjLocateByKcode("0112100001"));
    EXPECT_EQ("山田花子", Module->Knj_Tb->FieldByName("Name")->AsString());
    EXPECT_EQ(EncodeDate(1975, 4, 1), Module->Knj_Tb->FieldByName("Bday")->AsDateTime());
  }
}

// "+" after a client with every text filled: the pane shows an empty new client (only the registration
// date, the birthday of today and its age are given), and its post stores what was typed; the client shown
// before keeps its own record.
TEST_F(ClientMasterTest, AClientAddedWithPlusStartsEmptyAndStoresOnlyWhatWasTyped) {
  const char* const kTexts[] = {"Yomi", "Tel1", "Tel2", "Fax", "Madd", "Yubin", "Jyusho1", "Jyusho2",
                                "Chikucood", "Br1", "Br2", "Br3"};
  ASSERT_TRUE(KnjLocateByKcode("0112100001"));
  TROVADATable* t = Module->Knj_Tb;
  t->Edit();
  for (const char* field : kTexts) t->FieldByName(field)->SetAsString(AnsiString("旧") + field);
  t->FieldByName("Br1")->SetAsString("糖尿病,");
  t->FieldByName("Tosi")->SetAsInteger(50);
  t->Post();
  // Each field's value, its dates as day numbers (the date layout is the program's, and may change).
  auto values = [](TROVADATable* Table) {
    std::vector<AnsiString> texts;
    for (Integer i = 0; i < Table->FieldCount(); ++i) {
      TField* field = Table->Fields()->Fields(i);
      texts.push_back(field->DataType() == ftDate && !field->IsNull() ? FloatToStr(field->AsDateTime())
                                                                      : field->AsString());
    }
    return texts;
  };
  const std::vector<AnsiString> before = values(t);

  OpenForm();
  ASSERT_EQ("旧Tel1", Form->E_Tel1->Text());
  ClickAt(Form->DBNavigator3->Buttons(nbInsert));
  ASSERT_EQ(dsInsert, t->State());
  const AnsiString code = t->FieldByName("Kcode")->AsString();
  ASSERT_FALSE(code.empty());
  for (TWinControl* edit : std::initializer_list<TWinControl*>{
           Form->E_Name, Form->E_Yomi, Form->E_Tel1, Form->E_Tel2, Form->E_Fax, Form->E_Madd, Form->E_Yubin,
           Form->E_Jyusho1, Form->E_Jyusho2, Form->E_Br[0], Form->E_Br[1], Form->E_Br[2], Form->E_Br[3]}) {
    EXPECT_EQ("", static_cast<TEdit*>(edit)->Text()) << edit->Name();
  }
  EXPECT_EQ("", Form->E_Chikucood->Text());
  EXPECT_EQ(0, Form->E_Sex->ItemIndex());
  EXPECT_FALSE(Form->BRCkGp[0]->Checked(0));
  EXPECT_FALSE(Form->BRCkGp[1]->Checked(1));
  EXPECT_EQ(TodayDate(), Form->E_Tday->GetDateTime());
  EXPECT_EQ(TodayDate(), Form->E_Seinen->GetDateTime());
  EXPECT_EQ("0", Form->E_Tosi->Text());

  ClickAt(Form->E_Name);
  ASSERT_TRUE(CommitText("田中"));
  TypeKeys(Form->E_Tel1, "092-111-2222");
  ClickAt(Form->DBNavigator3->Buttons(nbPost));
  ASSERT_EQ(dsBrowse, t->State());

  Reopen();
  t = Module->Knj_Tb;
  ASSERT_TRUE(KnjLocateByKcode(code));
  EXPECT_EQ("田中", t->FieldByName("Name")->AsString());
  EXPECT_EQ("092-111-2222", t->FieldByName("Tel1")->AsString());
  for (const char* field : kTexts) {
    // The reading comes from the name's input when the machine has the reading dictionary.
    if (AnsiString(field) == "Yomi" || AnsiString(field) == "Tel1") continue;
    EXPECT_EQ("", t->FieldByName(field)->AsString()) << field;
  }
  EXPECT_EQ(AnsiString::npos, t->FieldByName("Yomi")->AsString().find("旧"));
  EXPECT_EQ("", t->FieldByName("Br0")->AsString());
  EXPECT_TRUE(t->FieldByName("Sex")->IsNull());
  EXPECT_EQ(TodayDate(), t->FieldByName("Tday")->AsDateTime());
  ASSERT_TRUE(KnjLocateByKcode("0112100001"));
  EXPECT_EQ(before, values(t));
}

// A change typed and the window closed by its close box: the window asks whether the change is stored, as
// the other screens with a save do; OK stores it, NO drops it, and either way the client table is left
// browsing. Closed without a change, it asks nothing.
TEST_F(ClientMasterTest, ClosingWithAChangeTypedAsksWhetherToStoreItAndLeavesNoEdit) {
  const struct {
    const char* Name;
    const char* Typed;  // nullptr: nothing typed
    bool Ok;
    const char* Stored;
  } cases[] = {{"OK", "092-333-4444", true, "092-333-4444"},
               {"NO", "092-555-6666", false, "092-333-4444"},
               {"nothing typed", nullptr, false, "092-333-4444"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(KnjLocateByKcode("0112100001"));
    OpenForm();
    bool asked = false;
    if (c.Typed != nullptr) {
      TypeKeys(Form->E_Tel1, c.Typed);
      ASSERT_TRUE(IsEditMode(Module->Knj_Tb->State()));
      DialogService().ActOnNextForm<TYesOrNo3F>([&](TYesOrNo3F* q) {
        asked = true;
        EXPECT_NE(AnsiString::npos, q->CkPanel->Caption().find("登録しますか"));
        ClickAt(c.Ok ? static_cast<TControl*>(q->OkBtn) : static_cast<TControl*>(q->NoBtn));
      });
    }
    Form->Widget()->close();
    EXPECT_EQ(c.Typed != nullptr, asked);
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(dsBrowse, Module->Knj_Tb->State());
    Reopen();
    ASSERT_TRUE(KnjLocateByKcode("0112100001"));
    EXPECT_EQ(c.Stored, Module->Knj_Tb->FieldByName("Tel1")->AsString());
    EXPECT_EQ("山田花子", Module->Knj_Tb->FieldByName("Name")->AsString());
  }
}

// The body section typed for the client shown, then "+": the new client's body section is empty (the
// section is not stored with a client).
TEST_F(ClientMasterTest, AClientAddedWithPlusShowsAnEmptyBodySection) {
  OpenForm();
  Form->E_Kyoud->SetItemIndex(2);
  TEdit* const body[] = {Form->E_Sinchou, Form->E_Taijyu, Form->E_Fukui, Form->E_BMI, Form->E_MTaijyu};
  const char* const typed[] = {"160", "55", "72", "21.5", "52"};
  for (Integer i = 0; i < 5; ++i) TypeKeys(body[i], typed[i]);
  ASSERT_EQ("160", Form->E_Sinchou->Text());
  ClickAt(Form->DBNavigator3->Buttons(nbInsert));
  ASSERT_EQ(dsInsert, Module->Knj_Tb->State());
  for (TEdit* edit : body) EXPECT_EQ("", edit->Text()) << edit->Name();
  EXPECT_EQ(0, Form->E_Kyoud->ItemIndex());
  ClickAt(Form->DBNavigator3->Buttons(nbCancel));
  ASSERT_EQ(dsBrowse, Module->Knj_Tb->State());
}

}  // namespace
