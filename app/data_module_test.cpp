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
#include "app/starter_rows.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/ini_settings.h"
#include "base/text_split.h"
#include "controls/pl_button.h"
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

TEST_F(DataModuleTest, ALaterStartOpensTheStoredFolderWithoutAsking) {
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

TEST_F(DataModuleTest, TheStagedDataFolderIsOpenedAsItStands) {
  // The tables of the data folder the build staged, as the programs ship them.
  std::filesystem::create_directories(HostPath("C:\\Zimra\\ZimData"));
  std::filesystem::copy(std::string(TAVELIN_STAGE_DIR) + "/DBSJ", HostPath(kDesign),
                        std::filesystem::copy_options::recursive);
  {
    // A client put into the staged tables beforehand shows that they were opened, not made anew.
    Session()->SetActive(true);
    Session()->AddPassword(kDefaultTablePassword);
    TROVADATable clients(nullptr);
    clients.SetDatabaseName(kDesign);
    clients.SetTableName("Kdata");
    clients.Open();
    clients.Append();
    clients.FieldByName("Kcode")->SetAsString("0126040001");
    clients.Post();
    clients.Close();
  }
  FreeEngine();
  StartFresh();
  EXPECT_EQ(kDesign, CurDbDir);
  EXPECT_EQ(Texts{"0126040001"}, Column(module->Knj_Tb, "Kcode"));
  EXPECT_EQ(static_cast<Integer>(StarterRows("Rdata").Rows.size()), module->Cook_Tb->RecordCount());
  for (Integer i = 0; i < kSchemaTableCount; ++i) {
    SCOPED_TRACE(kSchemaTables[i].TableName);
    EXPECT_EQ(Texts{}, SchemaDifferences(module->Table(static_cast<TSchemaTableId>(i)), kSchemaTables[i]));
  }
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

  // A whole folder is taken: the tables show its records, and it is the folder stored at the end.
  const AnsiString third = folder + "\\third";
  std::filesystem::copy(HostPath(other), HostPath(third));
  AddClient("0126040001", "山田");
  module->MyDatabaseConnect_Call(third);
  EXPECT_EQ(third, CurDbDir);
  EXPECT_TRUE(module->Knj_Tb->IsEmpty());
  module.reset();
  EXPECT_EQ(third, IniReadStr("D_M1", "AppDBASEDunit", ""));
}

TEST_F(DataModuleTest, AModuleThatCannotStartLeavesNoFolderAndNoModuleBehind) {
  // Nobody answers the folder browser.
  EXPECT_THROW(Start(), EUnscriptedDialog);
  EXPECT_EQ(nullptr, D_M1);
  EXPECT_TRUE(CurDbDir.empty());
  EXPECT_EQ("", IniReadStr("D_M1", "AppDBASEDunit", ""));
  EXPECT_EQ(static_cast<size_t>(kSchemaTableCount), TD_M1::MissingTables(kDesign).size());
}

TEST_F(DataModuleTest, AStoredFolderWithoutTheBodyTableIsAskedForAgain) {
  StartFresh();
  module.reset();
  const AnsiString empty = folder + "\\empty";
  ForceDirectories(empty);
  IniWriteStr("D_M1", "AppDBASEDunit", empty);
  Asked.clear();
  DialogService().Reset();
  ChooseNextFolder(kDesign);
  Start();
  EXPECT_EQ(kDesign, CurDbDir);
  EXPECT_EQ(kDesign, IniReadStr("D_M1", "AppDBASEDunit", ""));
  // Nothing was made in the folder that was refused.
  EXPECT_EQ(static_cast<size_t>(kSchemaTableCount), TD_M1::MissingTables(empty).size());
}

// ---- Routines over the tables ----

class DataModuleRoutinesTest : public DataModuleTest {
 protected:
  DataModuleRoutinesTest() {
    // A small stand-in for the starter masters: three dishes.
    SetStarterDataFill([](TROVADATable* Table, const TTableSchema& Schema) {
      if (AnsiString(Schema.TableName) != "Rdata") return;
      struct {
        const char* Rcode;
        const char* Rname;
        double Shushoku;
      } dishes[] = {{"0011001", "ご飯（大盛り）", 2}, {"0011002", "O'Neilのご飯", 1.5}, {"0031001", "ハンバーグ", 0}};
      for (const auto& d : dishes) {
        Table->Append();
        Table->FieldByName("Rcode")->SetAsString(d.Rcode);
        Table->FieldByName("Rname")->SetAsString(d.Rname);
        Table->FieldByName("Shushoku")->SetAsFloat(d.Shushoku);
        Table->Post();
      }
    });
    StartFresh();
  }
  static TDateTime Day(Word D) { return EncodeDate(2026, 4, D); }
  static void ClearSsav() {
    for (AnsiString& text : SsavFields) text.clear();
  }
  // A day record of the client, written from a cleared array.
  static Integer AddDay(const AnsiString& Kcode, TDateTime D) {
    ClearSsav();
    SsavFields[1] = Kcode;
    SsavFields[2] = DateToStr(D);
    SsavFields[5] = IntToStr(CurMsavId);
    return SsavWrite(true);
  }
};

TEST_F(DataModuleRoutinesTest, DishFilterTakesAnyTextAsALiteral) {
  struct {
    const char* Value;
    const char* Filter;
    Integer Count;
  } cases[] = {
      {"O'Neil", "Rname LIKE '%O''Neil%'", 1},
      {"ご飯", "Rname LIKE '%ご飯%'", 2},
      // Were the quote not doubled, this would select every dish.
      {"' OR Rname<>'", "Rname LIKE '%'' OR Rname<>''%'", 0},
      {"", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    CookFilterLike("Rname", c.Value);
    EXPECT_EQ(c.Filter, module->Cook_Tb->Filter());
    EXPECT_EQ(c.Count, module->Cook_Tb->RecordCount());
    EXPECT_EQ(c.Value[0] != '\0', module->Cook_Tb->Filtered());
  }
  EXPECT_EQ("'a''b'''", FilterLiteral("a'b'"));
}

TEST_F(DataModuleRoutinesTest, SetMealTakesUpToSixCodesAndACodeOfTheCurrentClass) {
  struct {
    const char* Codes;
    Texts Members;  // gr, Prot, Fat, Carbo, K, P
  } cases[] = {
      {"11001,21001", {"11001", "21001", "", "", "", ""}},
      {"1,2,3,4,5,6,7,8", {"1", "2", "3", "4", "5", "6"}},
      {"", {"", "", "", "", "", ""}},
      // a member that is no number, or too large for one, is 0 and the meal is still posted
      {" 11001 ,x,99999999999", {"11001", "0", "0", "", "", ""}},
  };
  ASSERT_TRUE(CookLocate("Rcode", Variant("0031001")));
  Integer n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Codes);
    CookAppendTeishoku("朝定食", "t.jpg", c.Codes);
    TROVADATable* t = module->Cook_Tb;
    EXPECT_EQ(Format("0031%.3d", {++n}), t->FieldByName("Rcode")->AsString());
    EXPECT_EQ("朝定食", t->FieldByName("Rname")->AsString());
    EXPECT_EQ("定食", t->FieldByName("Bunrui")->AsString());
    EXPECT_EQ("t.jpg", t->FieldByName("Gazou")->AsString());
    Texts members;
    for (const char* f : {"gr", "Prot", "Fat", "Carbo", "K", "P"}) members.push_back(t->FieldByName(f)->AsString());
    EXPECT_EQ(c.Members, members);
  }
}

TEST_F(DataModuleRoutinesTest, SetMealPastNumber999OfItsClassIsARangeErrorAndAddsNoDish) {
  TROVADATable* t = module->Cook_Tb;
  t->Append();
  t->FieldByName("Rcode")->SetAsString("1001999");
  t->FieldByName("Rname")->SetAsString("最後の定食");
  t->Post();
  const Integer count = t->RecordCount();
  for (Integer attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(CookLocate("Rcode", Variant("1001999")));
    EXPECT_THROW(CookAppendTeishoku("朝定食", "", "11001"), ERangeError);
    EXPECT_EQ(count, t->RecordCount());
  }
}

TEST_F(DataModuleRoutinesTest, DishCopyCopiesEveryValueButTheKeyOnlyWhileTheSwitchIsOn) {
  TROVADATable* t = module->Cook_Tb;
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  // A text with a line break and a comma stays whole, and the fields after it keep their places.
  t->Edit();
  t->FieldByName("Shokuzai")->SetAsString("米\r\n水, 塩");
  t->FieldByName("Kcal")->SetAsFloat(234.5);
  CookCacheLoaded = true;
  t->Post();
  EXPECT_FALSE(CookCacheLoaded);

  const Integer count = t->RecordCount();
  const Integer sourceId = t->FieldByName("Id")->AsInteger();
  CookCopySw = true;
  t->Append();
  EXPECT_EQ("米\r\n水, 塩", t->FieldByName("Shokuzai")->AsString());
  EXPECT_EQ("O'Neilのご飯", t->FieldByName("Rname")->AsString());
  EXPECT_EQ("0011002", t->FieldByName("Rcode")->AsString());
  EXPECT_EQ(234.5, t->FieldByName("Kcal")->AsFloat());
  EXPECT_EQ(1.5, t->FieldByName("Shushoku")->AsFloat());
  EXPECT_TRUE(t->FieldByName("Fukusai")->IsNull());
  t->FieldByName("Rcode")->SetAsString("0011009");
  t->Post();
  EXPECT_EQ(count + 1, t->RecordCount());
  EXPECT_NE(sourceId, t->FieldByName("Id")->AsInteger());

  CookCopySw = false;
  t->Append();
  EXPECT_TRUE(t->FieldByName("Rname")->IsNull());
  EXPECT_TRUE(t->FieldByName("Kcal")->IsNull());
  t->Cancel();
}

TEST_F(DataModuleRoutinesTest, NewClientsGetTheNextCodeOfTheirKindAndMonth) {
  const AnsiString month = FormatDateTime("yymm", Date());
  struct {
    Integer Kind;
    const char* Expected;
  } cases[] = {{1, "0001"}, {1, "0002"}, {2, "0001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    const AnsiString code = KnjAppendNew(c.Kind);
    EXPECT_EQ(Format("%.2d", {c.Kind}) + month + c.Expected, code);
    EXPECT_EQ(code, module->Knj_Tb->FieldByName("Kcode")->AsString());
    EXPECT_TRUE(NewKcode.empty());
    module->Knj_Tb->FieldByName("Name")->SetAsString("客");
    KnjChanged = false;
    module->Knj_Tb->Post();
    EXPECT_TRUE(KnjChanged);
  }
  ASSERT_TRUE(KnjLocateByKcode("01" + month + "0002"));
  EXPECT_EQ("01" + month + "0002", KnjFields[1]);
  EXPECT_EQ("客", KnjFields[2]);
  EXPECT_FALSE(KnjLocateByKcode("9999999999"));
}

TEST_F(DataModuleRoutinesTest, ClientListAndBlocksComeFromTheRecordsWhateverTheTextsHold) {
  const TDateTime today = Date();
  AddClient("0126040001", "山田, 太郎");
  AddClient("0226040001", "\"佐藤\"", IncMonth(today, -12 * 30));
  AddClient("0126040002", "古川", IncMonth(today, -12 * 200));
  AddClient("0126040003", "未来", today + 400);
  AddClient("0126040004", "年齢だけ");
  module->Knj_Tb->Edit();
  module->Knj_Tb->FieldByName("Tosi")->SetAsInteger(40);
  module->Knj_Tb->Post();
  struct {
    Integer Kind;
    Texts Codes;
  } cases[] = {{0, {"0126040001", "0226040001", "0126040002", "0126040003", "0126040004"}},
               {1, {"0126040001", "0126040002", "0126040003", "0126040004"}},
               {2, {"0226040001"}},
               {3, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    TStringList lines, codes;
    std::vector<TKokyakuKoz> blocks;
    KnjListBuild(&lines, c.Kind, &blocks, &codes);
    EXPECT_EQ(static_cast<Integer>(c.Codes.size()), lines.Count());
    ASSERT_EQ(c.Codes.size() + 1, blocks.size());
    for (size_t i = 0; i < c.Codes.size(); ++i) {
      EXPECT_EQ(c.Codes[i], codes.Strings(static_cast<Integer>(i)));
      EXPECT_EQ(c.Codes[i], blocks[i].Kojin.Kcode);
      EXPECT_EQ(static_cast<Integer>(i), blocks[i].Tag);
      EXPECT_EQ("A1", blocks[i].Chikucood);
      EXPECT_EQ("女", blocks[i].Kojin.SexText);
    }
  }
  KnjListUpdate(0);
  EXPECT_FALSE(KnjChanged);
  ASSERT_EQ(6u, KnjBlocks.size());
  EXPECT_EQ("山田, 太郎", KnjBlocks[0].Kojin.Name);
  EXPECT_EQ("\"佐藤\"", KnjBlocks[1].Kojin.Name);
  ASSERT_TRUE(module->Knj_Tb->Locate("Kcode", Variant("0226040001"), TLocateOptions()));
  EXPECT_EQ(module->Knj_Tb->FieldByName("Id")->AsInteger(), KnjBlocks[1].Kojin.Id);
  // Ages: neither birthday nor age -1 (shown empty), thirty years, beyond the range 127, a birthday still to
  // come 0, no birthday but a stored age that age.
  EXPECT_EQ(-1, KnjBlocks[0].Kojin.Age);
  EXPECT_EQ(30, KnjBlocks[1].Kojin.Age);
  EXPECT_EQ(127, KnjBlocks[2].Kojin.Age);
  EXPECT_EQ(0, KnjBlocks[3].Kojin.Age);
  EXPECT_EQ(40, KnjBlocks[4].Kojin.Age);
  EXPECT_EQ(Format("山田, 太郎,%d,0126040001,ﾖﾐ,女,,A1,\"高血圧, 糖尿病\",\"\",\"\",\"\"", {KnjBlocks[0].Kojin.Id}),
            KnjList.Strings(0));
  EXPECT_EQ(Format("年齢だけ,%d,0126040004,ﾖﾐ,女,40,A1,\"高血圧, 糖尿病\",\"\",\"\",\"\"", {KnjBlocks[4].Kojin.Id}),
            KnjList.Strings(4));
}

TEST_F(DataModuleRoutinesTest, BodySaveRewritesTheDayItHasAndAddsANewDayFromAClearedArray) {
  AddClient("0126040001", "山田");
  TKojinKoz k;
  k.Kcode = "0126040001";
  k.Activity = 1;
  k.Height = 160;
  struct {
    Word Day;
    Single Weight;
    Integer Records;
    const char* K2;  // element 9 was left over from another record
  } cases[] = {{1, 55.5f, 1, ""}, {1, 56, 1, "9.5"}, {2, 57, 2, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Records);
    KaradaFields[9] = "9.5";
    k.BodyDate = Day(c.Day);
    k.Weight = c.Weight;
    KaradaSave(k);
    EXPECT_EQ(c.Records, module->K_karadaTb->RecordCount());
    EXPECT_EQ(module->K_karadaTb->FieldByName("Id")->AsInteger(), CurKaradaId);
    EXPECT_EQ(IntToStr(CurKaradaId), KaradaFields[0]);
    EXPECT_EQ(c.Weight, module->K_karadaTb->FieldByName("Taijyu")->AsFloat());
    EXPECT_EQ(c.K2, module->K_karadaTb->FieldByName("K2")->AsString());
  }
  ClearRecordArrays();
  ASSERT_TRUE(KaradaRecordToArray());
  EXPECT_EQ("57", KaradaFields[5]);
  EXPECT_EQ("160", KaradaFields[4]);
  EXPECT_EQ(DateToStr(Day(2)), KaradaFields[2]);
}

TEST_F(DataModuleRoutinesTest, LocateByClientAndDayLooksOnlyInItsThreeTables) {
  AddClient("0126040001", "山田");
  for (TROVADATable* t : {module->K_karadaTb, module->K_Taijyuu_Tb, module->K_Byour2_Tb}) {
    t->Append();
    t->FieldByName("Hkday")->SetAsDateTime(Day(3));
    t->Post();
  }
  struct {
    Integer Kind;
    Word Day;
    bool Found;
  } cases[] = {{1, 3, true}, {2, 3, true}, {4, 3, true}, {1, 4, false}, {3, 3, false}, {0, 3, false}, {5, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    EXPECT_EQ(c.Found, LocateKcodeHkday(c.Kind, "0126040001", Day(c.Day)));
  }
  EXPECT_FALSE(LocateKcodeHkday(1, "0126040002", Day(3)));
}

// New targets become the client's last record, the one every new day reads: the last record is rewritten
// only when it is of the same day and no day was recorded with it; targets already stored (a day saved with
// the targets it shows) write nothing, so no day's save makes older targets the last ones, and every day keeps
// the record it was recorded with.
TEST_F(DataModuleRoutinesTest, TargetSaveMakesNewTargetsTheLastRecordAndKeepsEachDaysOwn) {
  AddClient("0126040001", "山田");
  TROVADATable* t = module->K_MsavTb;
  auto setTargets = [](const char* Energy) {
    ClearRecordArrays();
    MsavFields[4] = "5.007";
    MsavFields[11] = Energy;
    MokuhyouFromMsavRow(MsavFields);
    KTarget = 55;
  };
  auto lastEnergy = [&]() {
    EXPECT_TRUE(MsavRecordToArray());
    return MsavFields[11];
  };
  // No record yet: a new one.
  setTargets("1400");
  MsavSave("0126040001", Day(1));
  const Integer first = CurMsavId;
  EXPECT_EQ(1, t->RecordCount());
  EXPECT_EQ(DateToStr(Day(1)), t->FieldByName("Hsday")->AsString());
  // The same targets again write nothing; other targets the same day, with no day recorded, rewrite it.
  MsavSave("0126040001", Day(1));
  EXPECT_EQ(first, CurMsavId);
  setTargets("1600");
  MsavSave("0126040001", Day(1));
  EXPECT_EQ(first, CurMsavId);
  EXPECT_EQ(1, t->RecordCount());
  EXPECT_EQ("1600", lastEnergy());
  // A day recorded with them; the day's save, with the targets it shows, writes nothing.
  const Integer day1 = AddDay("0126040001", Day(1));
  MsavSave("0126040001", Day(1));
  EXPECT_EQ(first, CurMsavId);
  // Other targets the same day: a record of their own, and the day keeps its targets.
  setTargets("2000");
  MsavSave("0126040001", Day(1));
  const Integer second = CurMsavId;
  EXPECT_NE(first, second);
  EXPECT_EQ(2, t->RecordCount());
  EXPECT_EQ("2000", lastEnergy());
  ASSERT_TRUE(LocateVar(t, "Id", first));
  EXPECT_EQ("1600", t->FieldByName("Kcal")->AsString());
  // An old day saved again with its own targets: nothing written, the last record stays the newest targets.
  ASSERT_TRUE(MsavReadById(first));
  MokuhyouFromMsavRow(MsavFields);
  MsavSave("0126040001", Day(5));
  EXPECT_EQ(first, CurMsavId);
  EXPECT_EQ(2, t->RecordCount());
  EXPECT_EQ("2000", lastEnergy());
  // A new day with the targets in force goes with their record.
  AddDay("0126040001", Day(6));
  ASSERT_TRUE(MsavRecordToArray());
  MokuhyouFromMsavRow(MsavFields);
  MsavSave("0126040001", Day(7));
  EXPECT_EQ(second, CurMsavId);
  EXPECT_EQ(2, t->RecordCount());
  ASSERT_TRUE(LocateVar(module->K_SsavTb, "Id", day1));
  EXPECT_EQ(first, module->K_SsavTb->FieldByName("Msav_Id")->AsInteger());
  // The client's last record is the newest.
  ClearRecordArrays();
  CurKojin.Kcode.clear();
  ASSERT_TRUE(MsavRecordToArray());
  EXPECT_EQ(second, CurMsavId);
  EXPECT_EQ("0126040001", CurKojin.Kcode);
  KTarget = 0;
}

TEST_F(DataModuleRoutinesTest, TargetSaveKeepsWhatTheTargetsDoNotSetOfTheClientsOwnRecordOnly) {
  AddClient("0126040001", "山田");
  const Integer savedChoice = Sys_SelEiyou;
  Sys_SelEiyou = 6;  // the ninth target is phosphorus
  // The client's targets as stored.
  ClearRecordArrays();
  MsavFields[1] = "0126040001";
  MsavFields[2] = DateToStr(Day(1));
  MsavFields[4] = "5.007";
  MsavFields[9] = "1";
  MsavFields[10] = "2";
  MsavFields[18] = "2000";  // potassium
  MsavFields[19] = "800";   // phosphorus
  MsavFields[20] = "7";
  MsavAppend();
  // New targets: the shown ones, and what they do not set as the client's targets hold it.
  ASSERT_TRUE(MsavRecordToArray());
  MsavFields[19] = "900";
  MokuhyouFromMsavRow(MsavFields);
  KTarget = 50;
  MsavSave("0126040001", Day(2));
  TROVADATable* t = module->K_MsavTb;
  EXPECT_EQ(2, t->RecordCount());
  const struct {
    const char* Field;
    const char* Value;
  } kept[] = {{"Taijyu", "50"}, {"Shushoku", "5.007"}, {"Sikou", "1"}, {"kasi", "2"},
              {"K", "2000"},    {"P", "900"},          {"Z1", "7"}};
  for (const auto& k : kept) {
    SCOPED_TRACE(k.Field);
    EXPECT_EQ(k.Value, t->FieldByName(k.Field)->AsString());
  }

  // Another client's array lends nothing: a client without targets gets only what the targets set.
  AddClient("0126040002", "鈴木");
  ASSERT_TRUE(KnjLocateByKcode("0126040001"));
  ASSERT_TRUE(MsavRecordToArray());
  MsavFields[19] = "700";
  MokuhyouFromMsavRow(MsavFields);
  MsavSave("0126040002", Day(2));
  EXPECT_EQ("0126040002", t->FieldByName("Kcode")->AsString());
  EXPECT_EQ("", t->FieldByName("K")->AsString());
  EXPECT_EQ("", t->FieldByName("Sikou")->AsString());
  EXPECT_EQ("700", t->FieldByName("P")->AsString());
  Sys_SelEiyou = savedChoice;
  KTarget = 0;
}

TEST_F(DataModuleRoutinesTest, DishLinesAreWrittenForTheUsedRowsInOrder) {
  AddClient("0126040001", "山田");
  const Integer id = AddDay("0126040001", Day(1));
  InitMatrix(ShokujiRows);
  struct {
    Integer Row, DishNo, Mult;
    const char* Code;
  } rows[] = {{20, 3, 5, "0071001"}, {1, 1, 4, "0011001"}, {7, 2, 2, "0011002"}};
  for (const auto& r : rows) {
    ShokujiRows[r.Row].DishNo = r.DishNo;
    ShokujiRows[r.Row].MultIdx = r.Mult;
    ShokujiRows[r.Row].Rcode = r.Code;
  }
  ShokujiRows[21].DishNo = 9;
  SsavSubAppendRows(id);
  TROVADATable* lines = module->K_SsavSubTb;
  EXPECT_EQ((Texts{"1", "7", "20"}), Column(lines, "Gno"));
  EXPECT_EQ((Texts{"1", "2", "3"}), Column(lines, "dn1"));
  EXPECT_EQ((Texts{"4", "2", "5"}), Column(lines, "dn2"));
  EXPECT_EQ((Texts{"0011001", "0011002", "0071001"}), Column(lines, "Rcood"));
  EXPECT_EQ((Texts{IntToStr(id), IntToStr(id), IntToStr(id)}), Column(lines, "K_SsavId"));
}

TEST_F(DataModuleRoutinesTest, DeletingAClientTakesEveryRecordOfItsOwnAndNoOther) {
  for (const char* code : {"0126040001", "0126040002"}) {
    AddClient(code, "客");
    for (TROVADATable* t : {module->K_karadaTb, module->K_MsavTb, module->K_Taijyuu_Tb, module->K_Byour2_Tb}) {
      t->Append();
      t->Post();
    }
    const Integer id = AddDay(code, Day(1));
    InitMatrix(ShokujiRows);
    ShokujiRows[1].DishNo = 1;
    ShokujiRows[1].Rcode = "0011001";
    SsavSubAppendRows(id);
  }
  EXPECT_FALSE(DeleteKnjAll("Kcode", "0126049999"));
  ASSERT_TRUE(DeleteKnjAll("Kcode", "0126040001"));
  EXPECT_EQ(Texts{"0126040002"}, Column(module->Knj_Tb, "Kcode"));
  module->Knj_Tb->First();
  for (TROVADATable* t : {module->K_karadaTb, module->K_MsavTb, module->K_SsavTb, module->K_Taijyuu_Tb,
                          module->K_Byour2_Tb, module->K_SsavSubTb}) {
    SCOPED_TRACE(t->TableName());
    // Nothing of the deleted client is left behind the link either.
    t->SetMasterSource(nullptr);
    EXPECT_EQ(1, t->RecordCount());
  }
}

TEST_F(DataModuleRoutinesTest, RecordArraysRoundTripThroughTheirTables) {
  AddClient("0126040001", "山田");
  ASSERT_TRUE(KnjLocateByKcode("0126040001"));
  KnjFields[2] = "山田 花子";
  KnjFields[16] = "なし, 特に";
  KnjChanged = false;
  KnjArrayToRecord();
  EXPECT_TRUE(KnjChanged);
  ClearRecordArrays();
  ASSERT_TRUE(KnjLocateByKcode("0126040001"));
  EXPECT_EQ("山田 花子", KnjFields[2]);
  EXPECT_EQ("なし, 特に", KnjFields[16]);
  EXPECT_EQ(1, module->Knj_Tb->RecordCount());

  const Integer id = AddDay("0126040001", Day(5));
  SsavFields[26] = "メモ\r\n二行目";
  SsavFields[21] = "10";
  EXPECT_EQ(id, SsavWrite(false));
  ClearSsav();
  SsavTransfer(false);
  EXPECT_EQ(IntToStr(id), SsavFields[0]);
  EXPECT_EQ("メモ\r\n二行目", SsavFields[26]);
  EXPECT_EQ("10", SsavFields[21]);
  EXPECT_EQ(1, module->K_SsavTb->RecordCount());

  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  CookRecordToArray();
  EXPECT_EQ("O'Neilのご飯", CookFields[2]);
  CookFields[12] = "250";
  CookArrayToRecord();
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  EXPECT_EQ(250, module->Cook_Tb->FieldByName("Kcal")->AsFloat());
}

TEST_F(DataModuleRoutinesTest, DishDuplicateGetsTheNextCodeOfItsClassAndTheSameValues) {
  TROVADATable* t = module->Cook_Tb;
  for (const char* expected : {"0011003", "0011004"}) {
    SCOPED_TRACE(expected);
    ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
    CookDuplicateWithNewCode(9);
    EXPECT_EQ(expected, t->FieldByName("Rcode")->AsString());
    EXPECT_EQ("O'Neilのご飯", t->FieldByName("Rname")->AsString());
    EXPECT_EQ(1.5, t->FieldByName("Shushoku")->AsFloat());
  }
  EXPECT_EQ(5, t->RecordCount());
}

}  // namespace
