/*
 * Sets up the database layer: creates the table components with their links and events, settles on
 * a database folder, connects, and creates and fills the tables where a folder has none. The
 * constructor wires everything and then runs the creation handler, which ends in
 * MyDatabaseConnect. MissingTables decides the course there: no name means a complete folder, all
 * names a fresh one, and anything between is refused. Later the table events keep dependent state
 * in step, such as the code mirrors, the dish cache mark and KnjChanged. Record arrays, lists and
 * D_M1 are globals shared with the rest of the program.
 */
#include "app/data_module.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/body_metrics.h"
#include "app/client_index.h"
#include "app/data_module_rows.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "app/starter_fill.h"
#include "base/ages.h"
#include "services/table_helpers.h"
#include "services/yes_or_no3.h"
#include "base/ini_settings.h"
#include "base/input_fields.h"
#include "base/screen_services.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "db/components/database_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/data_source.h"
#include "platform/data/db_errors.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"

const char* const kDataModuleSection = "D_M1";
const char* const kDbFolderKey = "AppDBASEDunit";
const char* const kTablePasswordKey = "TablePassword";
const char* const kDefaultTablePassword = "9462";
const char* const kDesignDbDirectory = "C:\\Zimra\\ZimData\\DBSJ";
const char* const kDatabaseName = "Revir";

AnsiString CurDbDir;
AnsiString NewKcode;
bool KnjChanged = true;
bool CookCopySw = false;

AnsiString CookFields[kCookFieldsHigh + 1];
AnsiString KnjFields[kKnjFieldsHigh + 1];
AnsiString KaradaFields[kKaradaFieldsHigh + 1];
AnsiString MsavFields[kMsavFieldsHigh + 1];
AnsiString SsavFields[kSsavFieldsHigh + 1];
AnsiString SsavSubFields[kSsavSubFieldsHigh + 1];
Integer CurKaradaId = 0;
Integer CurMsavId = 0;

TStringList KnjList;
TStringList KnjCodeList;
std::vector<TKokyakuKoz> KnjBlocks;

TD_M1* D_M1 = nullptr;

using namespace data_module_rows;

namespace {

constexpr const char* kDbSuffix = "\\DBSJ";
constexpr const char* kDbMarkerFile = "K_Karada.dat";

// Read at each connection to a fresh folder; while it is empty, FillStarterTable does the work.
TStarterDataFill StarterFill;
// Copied into the handlers when a module is constructed, so a later change does not reach a module
// that already exists.
TDataModuleEdition Edition;

// The table password: a setting of the module's section, never written back by the program.
AnsiString TablePassword() { return IniReadStr(kDataModuleSection, kTablePasswordKey, kDefaultTablePassword); }

// Names are parted by one blank with none in front: Rdata and Kdata give "Rdata Kdata".
AnsiString JoinNames(const std::vector<AnsiString>& Names) {
  AnsiString text;
  for (const AnsiString& name : Names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Tells the user that Folder holds only some of the tables.
void RefusePartialFolder(const AnsiString& Folder, const std::vector<AnsiString>& Missing) {
  MessageDlg(Format("%s には次のテーブルがありません。\r\n%s\r\n別のフォルダーを指定して下さい。",
                    {Folder, JoinNames(Missing)}),
             mtError, mbOK, 0);
}

}  // namespace

void SetStarterDataFill(TStarterDataFill Fill) { StarterFill = std::move(Fill); }
void SetDataModuleEdition(TDataModuleEdition Value) { Edition = std::move(Value); }

void ClearRecordArrays() {
  ClearArray(CookFields);
  ClearArray(KnjFields);
  ClearArray(KaradaFields);
  ClearArray(MsavFields);
  ClearArray(SsavFields);
  ClearArray(SsavSubFields);
  // The two Ids are cleared with the arrays, as they would otherwise go on naming records whose
  // fields are gone.
  CurKaradaId = 0;
  CurMsavId = 0;
}

// Doubling keeps a quote in the text from ending the literal early: O'Neil becomes 'O''Neil', and
// an empty text becomes ''.
AnsiString FilterLiteral(const AnsiString& Text) {
  AnsiString quoted = "'";
  for (const char c : Text) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

// ---- The module ----

TD_M1::TD_M1(TComponent* AOwner) : TDataModule(AOwner) {
  // Name must be a table of the schema, because the entry found is used at once for the
  // component's name.
  auto newTable = [this](const char* Name) {
    auto* table = new TROVADATable(this);
    table->SetName(FindTableSchema(Name)->Component);
    table->SetDatabaseName(kDatabaseName);
    table->SetTableName(Name);
    return table;
  };
  auto newSource = [this](const char* Name, TDataSet* DataSet) {
    auto* source = new TDataSource(this);
    source->SetName(Name);
    source->SetDataSet(DataSet);
    return source;
  };
  // Makes Table a detail of Master: through the index it shows only the records whose key matches
  // the master's current record. The master's data source must exist already, which is why Knj_Ds
  // and K_SsavDs are made before the tables linked to them.
  auto link = [](TROVADATable* Table, const char* Index, const char* MasterFields, TDataSource* Master) {
    Table->SetIndexName(Index);
    Table->SetMasterFields(MasterFields);
    Table->SetMasterSource(Master);
  };

  Cook_Tb = newTable("Rdata");
  Cook_Tb->BeforeInsert = [this](TDataSet* d) { Cook_TbBeforeInsert(d); };
  Cook_Tb->AfterPost = [this](TDataSet* d) { Cook_TbAfterPost(d); };
  // A deleted dish leaves the cache as stale as a posted one.
  Cook_Tb->AfterDelete = [this](TDataSet* d) { Cook_TbAfterPost(d); };
  Cook_Ds = newSource("Cook_Ds", Cook_Tb);
  Cook_Ds->OnStateChange = [this](TObject* s) { Cook_DsStateChange(s); };
  Cook_Ds->OnDataChange = [this](TObject* s, TField* f) { Cook_DsDataChange(s, f); };
  Cook_Ddb = new TROVADADatabase(this);
  Cook_Ddb->SetName("Cook_Ddb");
  Cook_Ddb->SetDatabaseName(kDatabaseName);
  Cook_Ddb->SetSessionName("Default");
  // A starting value until MyDatabaseConnect sets the real folder; AskDbDirectory offers it as the
  // standard database.
  Cook_Ddb->SetDirectory(kDesignDbDirectory);
  Cook_Ddb->BeforeConnect = [this](TObject* s) { Cook_DdbBeforeConnect(s); };
  // The mirrors of the client codes and of the saved days follow the module's own writes of their tables.
  auto mirror = [](TROVADATable* Table, TTableMirror& Mirror) {
    Table->BeforeDelete = [&Mirror](TDataSet* d) { Mirror.BeforeWrite(d); };
    Table->AfterPost = [&Mirror](TDataSet* d) { Mirror.AfterPost(d); };
    Table->AfterDelete = [&Mirror](TDataSet* d) { Mirror.AfterDelete(d); };
  };
  Knj_Tb = newTable("Kdata");
  mirror(Knj_Tb, ClientCodes());
  // An event holds one handler, so this one does both jobs; assigning another would cut off the
  // mirror or the KnjChanged mark.
  Knj_Tb->BeforePost = [this](TDataSet* d) {
    Knj_TbBeforePost(d);
    ClientCodes().BeforeWrite(d);
  };
  Knj_Tb->AfterScroll = [this](TDataSet* d) { Knj_TbAfterScroll(d); };
  Knj_Tb->OnNewRecord = [this](TDataSet* d) { Knj_TbNewRecord(d); };
  Knj_Ds = newSource("Knj_Ds", Knj_Tb);
  Knj_Ds->OnStateChange = [this](TObject* s) { Knj_DsStateChange(s); };
  Knj_Ds->OnDataChange = [this](TObject* s, TField* f) { Knj_DsDataChange(s, f); };
  Knj_Ds->OnUpdateData = [this](TObject* s) { Knj_DsUpdateData(s); };
  K_MsavTb = newTable("K_Msav");
  K_MsavDs = newSource("K_MsavDs", K_MsavTb);
  link(K_MsavTb, kKcodeIndexName, "Kcode", Knj_Ds);
  K_SsavTb = newTable("K_Ssav");
  mirror(K_SsavTb, SavedDays());
  K_SsavTb->BeforePost = [](TDataSet* d) { SavedDays().BeforeWrite(d); };
  K_SsavDs = newSource("K_SsavDs", K_SsavTb);
  link(K_SsavTb, kKcodeIndexName, "Kcode", Knj_Ds);
  K_karadaTb = newTable("K_Karada");
  K_karadaDs = newSource("K_karadaDs", K_karadaTb);
  link(K_karadaTb, kKcodeIndexName, "Kcode", Knj_Ds);
  MasCood_Tb = newTable("MasCood");
  MasCood_Ds = newSource("MasCood_Ds", MasCood_Tb);
  MasSavData_Tb = newTable("MasSavData");
  MasSavData_Ds = newSource("MasSavData_Ds", MasSavData_Tb);
  K_SsavSubTb = newTable("K_SsavSub");
  K_SsavSubDs = newSource("K_SsavSubDs", K_SsavSubTb);
  // Second level of the chain: the client selects the day records, and the current day record
  // selects its dish lines.
  link(K_SsavSubTb, kSsavSubIndexName, "Id", K_SsavDs);
  K_Taijyuu_Tb = newTable("K_Taijyuu");
  K_Taijyuu_Ds = newSource("K_Taijyuu_Ds", nullptr);
  link(K_Taijyuu_Tb, kKcodeIndexName, "Kcode", Knj_Ds);
  K_Byour2_Tb = newTable("K_Byou2");
  K_Byour2_Ds = newSource("K_Byour2_Ds", K_Byour2_Tb);
  link(K_Byour2_Tb, kKcodeIndexName, "Kcode", Knj_Ds);

  OnCreate = [this, create = Edition.Create](TObject* s) { create ? create(this) : DataModuleCreate(s); };
  OnDestroy = [this, destroy = Edition.Destroy](TObject* s) { destroy ? destroy(this) : DataModuleDestroy(s); };
  // Set before the creation handler runs, so that code reached from it already finds the module.
  D_M1 = this;
  try {
    DoCreate();
  } catch (...) {
    // A module that never connected writes nothing back and leaves no global behind.
    OnDestroy = nullptr;
    // A constructor that throws never gets its destructor body run, so the closing steps of the
    // destructor are done here as well.
    CloseTables();
    if (Cook_Ddb->Connected()) Cook_Ddb->SetConnected(false);
    D_M1 = nullptr;
    throw;
  }
}

TD_M1::~TD_M1() {
  // The destruction handler runs first, while tables and database are still open.
  DoDestroy();
  CloseTables();
  if (Cook_Ddb->Connected()) Cook_Ddb->SetConnected(false);
  // Cleared only when it names this module, so that freeing one module does not take away another
  // that has replaced it.
  if (D_M1 == this) D_M1 = nullptr;
}

// OpenTables and CloseTables turn the numbers 0 to kSchemaTableCount - 1 into ids and use the
// result unchecked, so each schema table needs a case here.
TROVADATable* TD_M1::Table(TSchemaTableId Id) const {
  switch (Id) {
    case stRdata: return Cook_Tb;
    case stKdata: return Knj_Tb;
    case stKarada: return K_karadaTb;
    case stMsav: return K_MsavTb;
    case stSsav: return K_SsavTb;
    case stSsavSub: return K_SsavSubTb;
    case stTaijyuu: return K_Taijyuu_Tb;
    case stMasCood: return MasCood_Tb;
    case stMasSavData: return MasSavData_Tb;
    case stByou2: return K_Byour2_Tb;
  }
  return nullptr;
}

// An empty or nonexistent folder gives every table name, the same answer as an existing folder
// without tables; MyDatabaseConnect treats both as fresh.
std::vector<AnsiString> TD_M1::MissingTables(const AnsiString& Folder) {
  std::vector<AnsiString> missing;
  const bool exists = !Folder.empty() && DirectoryExists(Folder);
  for (const TTableSchema& table : kSchemaTables) {
    if (!exists || !FileExists(IncludeTrailingPathDelimiter(Folder) + SchemaTableFile(table))) {
      missing.push_back(table.TableName);
    }
  }
  return missing;
}

void TD_M1::DataModuleCreate(TObject* /*Sender*/) {
  DbTableFile = kDbMarkerFile;
  AnsiString folder = IniReadStr(kDataModuleSection, kDbFolderKey, "");
  // A folder without the marker table is no database folder, even when it exists.
  if (!IsDbFolder(folder)) folder.clear();
  for (;;) {
    if (folder.empty()) folder = AskDbDirectory();
    if (folder.empty()) FatalExitMessage();
    const std::vector<AnsiString> missing = MissingTables(folder);
    // Accepts all or nothing: no table missing, or every one, in which case they will be created.
    // With only three missing the folder is refused and the user asked again.
    if (missing.empty() || static_cast<Integer>(missing.size()) == kSchemaTableCount) break;
    RefusePartialFolder(folder, missing);
    // Emptied so that the next round asks; otherwise the same folder would be refused forever.
    folder.clear();
  }
  IniWriteStr(kDataModuleSection, kDbFolderKey, folder);
  MyDatabaseConnect(folder);
}

// Takes the resolved folder only if it exists, else offers the database component's current
// directory. A refusal starts the search over. The offered folder need not exist, as connecting
// creates a fresh one.
AnsiString TD_M1::AskDbDirectory() {
  for (;;) {
    const AnsiString found = ResolveDbFolder(kDataModuleSection, kDbSuffix, kDbMarkerFile);
    if (!found.empty() && DirectoryExists(found)) return found;
    const AnsiString offered = Cook_Ddb->Directory();
    if (AskOkNo("OK", Format(",%s,,スタンダ-ドなデ-タベ-スで,,よろしいですか？", {offered}), 11)) return offered;
  }
}

void TD_M1::DataModuleDestroy(TObject* /*Sender*/) {
  // Without the test, a module that never connected would overwrite the remembered folder with an
  // empty text.
  if (!CurDbDir.empty()) IniWriteStr(kDataModuleSection, kDbFolderKey, CurDbDir);
}

void TD_M1::MyDatabaseConnect(const AnsiString& Folder) {
  const std::vector<AnsiString> missing = MissingTables(Folder);
  const bool fresh = static_cast<Integer>(missing.size()) == kSchemaTableCount;
  if (!missing.empty() && !fresh) {
    // Raised before anything is closed or changed, so the present connection survives a partial
    // folder.
    DatabaseError(Format("%s には次のテーブルがありません: %s", {Folder, JoinNames(missing)}), this);
  }
  // Tables are closed and the connection dropped before the directory changes, so that nothing
  // stays open on the old folder.
  CloseTables();
  CurDbDir = Folder;
  Cook_Ddb->SetConnected(false);
  Cook_Ddb->SetKeepConnection(false);
  Cook_Ddb->SetDirectory(Folder);
  // The order for a fresh folder is directory, connection, tables, opening, rows: each step needs
  // the one before it.
  if (fresh) ForceDirectories(Folder);
  Cook_Ddb->SetConnected(true);
  Cook_Ddb->SetKeepConnection(true);
  if (fresh) CreateTables();
  OpenTables();
  if (fresh) {
    // Only the master tables get starter rows; the tables of client records stay empty.
    for (const TSchemaTableId id : {stRdata, stMasCood, stMasSavData}) {
      if (StarterFill) {
        StarterFill(Table(id), TableSchema(id));
      } else {
        FillStarterTable(Table(id), TableSchema(id));
      }
      Table(id)->First();
    }
  }
  // The list in memory belongs to the folder left behind, so it has to be rebuilt from the new
  // one.
  KnjChanged = true;
}

// Stricter than MyDatabaseConnect: a folder without any table is refused here too instead of being
// filled, and the present connection stays as it is.
void TD_M1::MyDatabaseConnect_Call(const AnsiString& Folder) {
  const AnsiString checked = CheckDbFolder(Folder);
  if (checked.empty()) return;
  const std::vector<AnsiString> missing = MissingTables(checked);
  if (!missing.empty()) {
    RefusePartialFolder(checked, missing);
    return;
  }
  MyDatabaseConnect(checked);
}

// Uses the same password source as Cook_DdbBeforeConnect, so that tables created here can be
// opened in this session.
void TD_M1::CreateTables() { CreateSchemaTables(kDatabaseName, TablePassword()); }

void TD_M1::OpenTables() {
  for (Integer i = 0; i < kSchemaTableCount; ++i) Table(static_cast<TSchemaTableId>(i))->Open();
}

void TD_M1::CloseTables() {
  for (Integer i = kSchemaTableCount - 1; i >= 0; --i) Table(static_cast<TSchemaTableId>(i))->Close();
}

void TD_M1::Cook_DdbBeforeConnect(TObject* /*Sender*/) {
  TROVADASession* session = Cook_Ddb->Session();
  // The session has to be active to take the password, and the password has to be there before the
  // first table opens.
  if (!session->Active()) session->SetActive(true);
  session->AddPassword(TablePassword());
}

void TD_M1::Cook_TbBeforeInsert(TDataSet* DataSet) { Cook_TbCopyBefor(DataSet); }

// Runs before the insert, while the dish to copy is still the current record. Field 0, the Id, is
// left out, so CookCopyText[0] is the value of field 1. An old copy is dropped first, even when
// copying is off.
void TD_M1::Cook_TbCopyBefor(TDataSet* /*DataSet*/) {
  CookCopyOn = false;
  CookCopyText.clear();
  if (!CookCopySw) return;
  CookCopyOn = true;
  for (Integer i = 1; i < Cook_Tb->FieldCount(); ++i) CookCopyText.push_back(Cook_Tb->Fields()->Fields(i)->Value());
}

// Second half of the copy: once the table has entered insert state, the kept values go into the
// new record. Other state changes leave the copy waiting.
void TD_M1::Cook_DsStateChange(TObject* /*Sender*/) {
  if (!CookCopyOn || Cook_Tb->State() != dsInsert) return;
  // Cleared before the fields are written, so a state change raised on the way cannot start the
  // copy again.
  CookCopyOn = false;
  for (size_t i = 0; i < CookCopyText.size() && static_cast<Integer>(i) + 1 < Cook_Tb->FieldCount(); ++i) {
    TField* field = Cook_Tb->Fields()->Fields(static_cast<Integer>(i) + 1);
    // An autoincrement value is given by the table itself; copying it would carry over the number
    // of the old dish.
    if (field->DataType() != ftAutoInc) field->SetValue(CookCopyText[i]);
  }
}

void TD_M1::Cook_TbAfterPost(TDataSet* /*DataSet*/) { CookCacheLoaded = false; }

void TD_M1::Cook_DsDataChange(TObject* /*Sender*/, TField* /*Field*/) {}
void TD_M1::Knj_TbAfterScroll(TDataSet* /*DataSet*/) {}
void TD_M1::Knj_DsDataChange(TObject* /*Sender*/, TField* /*Field*/) {}
void TD_M1::Knj_DsStateChange(TObject* /*Sender*/) {}
void TD_M1::Knj_DsUpdateData(TObject* /*Sender*/) {}

// The pending code serves one record only: it is cleared after use, so the next new client does
// not receive the same Kcode.
void TD_M1::Knj_TbNewRecord(TDataSet* DataSet) {
  if (!NewKcode.empty()) DataSet->FieldByName("Kcode")->SetAsString(NewKcode);
  NewKcode.clear();
}

// Marked before the post is known to succeed; a failed post costs no more than one needless
// rebuild of the list.
void TD_M1::Knj_TbBeforePost(TDataSet* /*DataSet*/) { KnjChanged = true; }
