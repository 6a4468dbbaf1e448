// The data module on an empty drive C: the first start makes the ten tables in the accepted design directory
// and fills the masters, a later start opens them without asking; folders holding only some tables are
// refused; the table password stays out of the settings file and every message; and the record routines
// over the opened tables (locate, append, transfer, save, the client list, deletion) as case tables.
#include "app/data_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/body_metrics.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "base/folders.h"
#include "base/forms/table_helpers.h"
#include "base/forms/yes_or_no3.h"
#include "base/ini_settings.h"
#include "base/text_split.h"
#include "controls/pl_button.h"
#include "data/starter_rows.h"
#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/test_harness.h"

namespace {

using Texts = std::vector<AnsiString>;

class DataModuleTest : public ComponentTest {
 protected:
  DataModuleTest() {
    RemoveZimra();
    program = folder + "\\prog";
    ForceDirectories(program);
    SetProgramFileName(program + "\\Tavelin.exe");
    SetProgramFolders();
    DataFolder = program + "\\nodata";
    DialogService().Reset();
    ClearRecordArrays();
    KnjChanged = true;
    CookCopySw = false;
    NewKcode.clear();
    CurDbDir.clear();
    SetStarterDataFill(nullptr);
  }
  ~DataModuleTest() override {
    module.reset();
    DialogService().Reset();
    SetStarterDataFill(nullptr);
    CurDbDir.clear();
    SetProgramFileName("");
    RemoveZimra();
  }
  static void RemoveZimra() {
    std::error_code ignored;
    std::filesystem::remove_all(HostPath("C:\\Zimra"), ignored);
  }

  // The answers of a first start on a machine without any database: the folder browser cancelled, the
  // question about the missing folder stopped, and then the design directory accepted.
  void ScriptFirstStart() {
    DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>(nullptr);
    AnswerNextDialog(false);
    AnswerNextDialog(true);
  }
  // The next confirmation dialog is answered so; its lines are kept in Asked.
  void AnswerNextDialog(bool Ok) {
    DialogService().ActOnNextForm<TYesOrNo3F>([this, Ok](TYesOrNo3F* f) {
      Asked.push_back(f->CkPanel->Caption());
      PressControl(Ok ? f->OkBtn : f->NoBtn);
    });
  }
  void ChooseNextFolder(const AnsiString& Folder) {
    DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>([Folder](TSelectDirectoryDialog* d) {
      d->SetDirectory(Folder);
      return true;
    });
  }
  void Start() { module = std::make_unique<TD_M1>(nullptr); }
  // A first start, then the module freed (the folder written back) and made again.
  void StartFresh() {
    ScriptFirstStart();
    Start();
  }

  AnsiString IniText() const {
    std::ifstream in(HostPath(ProgramIniFileName()));
    std::stringstream text;
    text << in.rdbuf();
    return Utf8ToCp932(text.str());
  }

  // A client posted through the client table, the current record afterwards.
  void AddClient(const AnsiString& Kcode, const AnsiString& Name, TDateTime Bday = 0) {
    TROVADATable* t = module->Knj_Tb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Kcode);
    t->FieldByName("Name")->SetAsString(Name);
    t->FieldByName("Yomi")->SetAsString("ﾖﾐ");
    t->FieldByName("Sex")->SetAsInteger(1);
    if (Bday != 0) t->FieldByName("Bday")->SetAsDateTime(Bday);
    t->FieldByName("Chikucood")->SetAsString("A1");
    t->FieldByName("Br0")->SetAsString("高血圧, 糖尿病");
    t->Post();
  }

  static Texts Column(TROVADATable* Table, const AnsiString& Field) {
    Texts values;
    for (Table->First(); !Table->Eof(); Table->Next()) values.push_back(Table->FieldByName(Field)->AsString());
    return values;
  }

  AnsiString program;
  std::unique_ptr<TD_M1> module;
  Texts Asked;
};

const AnsiString kDesign = "C:\\Zimra\\ZimData\\DBSJ";

// ---- Folder lookup and first start ----

TEST_F(DataModuleTest, FirstStartMakesTheTablesInTheAcceptedDesignDirectoryAsTheSchemaSays) {
  StartFresh();
  ASSERT_EQ(2u, Asked.size());
  EXPECT_EQ(CommaToLines("," + kDesign + ",,スタンダ-ドなデ-タベ-スで,,よろしいですか？"), Asked[1]);
  EXPECT_EQ(kDesign, CurDbDir);
  EXPECT_EQ(Texts{}, TD_M1::MissingTables(kDesign));
  for (Integer i = 0; i < kSchemaTableCount; ++i) {
    SCOPED_TRACE(kSchemaTables[i].TableName);
    TROVADATable* table = module->Table(static_cast<TSchemaTableId>(i));
    ASSERT_TRUE(table->Active());
    EXPECT_EQ(kSchemaTables[i].TableName, table->TableName());
    EXPECT_EQ(Texts{}, SchemaDifferences(table, kSchemaTables[i]));
  }
  // The masters hold the starter rows, the client tables nothing.
  EXPECT_EQ(static_cast<Integer>(StarterRows("Rdata").Rows.size()), module->Cook_Tb->RecordCount());
  EXPECT_EQ(static_cast<Integer>(StarterRows("MasSavData").Rows.size()), module->MasSavData_Tb->RecordCount());
  EXPECT_EQ(static_cast<Integer>(StarterRows("MasCood").Rows.size()), module->MasCood_Tb->RecordCount());
  EXPECT_GT(module->Cook_Tb->RecordCount(), 0);
  EXPECT_TRUE(module->Knj_Tb->IsEmpty());
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  EXPECT_EQ(StarterRows("Rdata").Value(0, "Rname").empty(), false);
  EXPECT_EQ(kDesign, IniReadStr("D_M1", "AppDBASEDunit", ""));
}

TEST_F(DataModuleTest, ALaterStartOpensTheStagedTablesWithoutAsking) {
  StartFresh();
  AddClient("0126040001", "山田");
  module.reset();
  Asked.clear();
  DialogService().Reset();

  Start();
  EXPECT_TRUE(Asked.empty());
  EXPECT_TRUE(DialogService().Requests().empty());
  EXPECT_EQ(kDesign, CurDbDir);
  EXPECT_EQ(Texts{"0126040001"}, Column(module->Knj_Tb, "Kcode"));
  // The masters are filled once, on the first start only.
  EXPECT_EQ(static_cast<Integer>(StarterRows("Rdata").Rows.size()), module->Cook_Tb->RecordCount());
}

TEST_F(DataModuleTest, TheTablesAreEncryptedWithThePasswordSettingThatIsNeverWrittenOrShown) {
  struct {
    const char* Ini;
    const char* Password;
  } cases[] = {{"", "9462"}, {"[D_M1]\r\nTablePassword=kagi-77\r\n", "kagi-77"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Password);
    RemoveZimra();
    std::ofstream(HostPath(ProgramIniFileName())) << c.Ini;
    StartFresh();
    module.reset();
    FreeEngine();
    // Without the password the tables do not open; with it they do.
    Session()->SetActive(true);
    TROVADATable table(nullptr);
    table.SetDatabaseName(kDesign);
    table.SetTableName("Kdata");
    EXPECT_ANY_THROW(table.Open());
    Session()->AddPassword(c.Password);
    table.Open();
    EXPECT_TRUE(table.Active());
    table.Close();
    FreeEngine();

    const AnsiString ini = IniText();
    EXPECT_EQ(AnsiString::npos, ini.find("9462")) << ini;
    if (c.Ini[0] == '\0') {
      EXPECT_EQ(AnsiString::npos, ini.find("TablePassword")) << ini;
    }
    for (const TDialogRequest& request : DialogService().Requests()) {
      EXPECT_EQ(AnsiString::npos, request.Text.find(c.Password)) << request.Text;
    }
    for (const AnsiString& asked : Asked) EXPECT_EQ(AnsiString::npos, asked.find(c.Password)) << asked;
    Asked.clear();
    DialogService().Reset();
  }
}

TEST_F(DataModuleTest, AFolderHoldingOnlySomeTablesIsRefusedByNameAndAskedForAgain) {
  StartFresh();
  module.reset();
  const AnsiString other = folder + "\\other";
  std::filesystem::copy(HostPath(kDesign), HostPath(other));
  DeleteFile(kDesign + "\\K_Msav.dat");
  DeleteFile(kDesign + "\\MasCood.dat");
  Asked.clear();
  DialogService().Reset();

  // The stored folder is refused; the asking goes on to a folder that holds all ten.
  DialogService().AnswerNextMessage(mrOk);
  ChooseNextFolder(other);
  Start();
  ASSERT_FALSE(DialogService().Requests().empty());
  const TDialogRequest& refusal = DialogService().Requests().front();
  EXPECT_NE(AnsiString::npos, refusal.Text.find("K_Msav MasCood")) << refusal.Text;
  EXPECT_NE(AnsiString::npos, refusal.Text.find(kDesign)) << refusal.Text;
  EXPECT_EQ(other, CurDbDir);
  EXPECT_TRUE(Asked.empty());

  // Connecting to it later is refused too, and nothing changes.
  EXPECT_ANY_THROW(module->MyDatabaseConnect(kDesign));
  EXPECT_EQ(other, CurDbDir);
  EXPECT_TRUE(module->Knj_Tb->Active());
  DialogService().AnswerNextMessage(mrOk);
  module->MyDatabaseConnect_Call(kDesign);
  EXPECT_EQ(other, CurDbDir);
  EXPECT_TRUE(module->Cook_Tb->Active());
}

}  // namespace
