#include "app/data_module.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/body_metrics.h"
#include "app/client_index.h"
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

namespace {

constexpr const char* kDbSuffix = "\\DBSJ";
constexpr const char* kDbMarkerFile = "K_Karada.dat";

TStarterDataFill StarterFill;
TDataModuleEdition Edition;

// The table password: a setting of the module's section, never written back by the program.
AnsiString TablePassword() { return IniReadStr(kDataModuleSection, kTablePasswordKey, kDefaultTablePassword); }

template <size_t N>
void ClearArray(AnsiString (&Row)[N]) {
  for (AnsiString& text : Row) text.clear();
}

// Row's elements 1 to the last field into Table's current record or a new one, posted; false when there is
// no current record to write into. Autoincrement fields are never written.
bool WriteFields(TROVADADataSet* Table, const AnsiString* Row, Integer High, bool Append) {
  const Integer count = Table->FieldCount();
  if (count - 1 > High) throw ERangeError(Format("フィールド %d は配列の範囲外です", {High + 1}));
  if (Append) {
    Table->Append();
  } else {
    if (Table->IsEmpty()) return false;
    if (!IsEditMode(Table->State())) Table->Edit();
  }
  for (Integer i = 1; i < count; ++i) {
    TField* field = Table->Fields()->Fields(i);
    if (field->DataType() == ftAutoInc) continue;
    if (Row[i].empty()) {
      field->Clear();
    } else {
      field->SetAsString(Row[i]);
    }
  }
  Table->Post();
  return true;
}

Integer CurrentId(TROVADADataSet* Table) { return Table->Fields()->Fields(0)->AsInteger(); }

// A record array to or from the table's current record; the record's Id.
template <size_t N>
Integer TransferRow(TROVADATable* Table, AnsiString (&Row)[N], bool Write) {
  if (Write) {
    WriteFields(Table, Row, N - 1, false);
  } else {
    GetRowStrings(Row, N - 1, Table);
  }
  return CurrentId(Table);
}

// A record array into a new record, whose Id it then holds.
template <size_t N>
Integer AppendRow(TROVADATable* Table, AnsiString (&Row)[N]) {
  WriteFields(Table, Row, N - 1, true);
  const Integer id = CurrentId(Table);
  Row[0] = IntToStr(id);
  return id;
}

// While it lives, the table's controls are disabled; at its end the record that was current is current
// again when it still exists.
class TKeepPosition {
 public:
  explicit TKeepPosition(TROVADATable* Table, bool DisableControls = true)
      : FTable(Table), FDisabled(DisableControls) {
    if (FDisabled) FTable->DisableControls();
    if (!FTable->IsEmpty()) FMark = FTable->GetBookmark();
  }
  // While an error of the work unwinds, that error is the one reported; else a failure to move back is.
  ~TKeepPosition() noexcept(false) {
    struct TEnable {
      TKeepPosition* K;
      ~TEnable() {
        if (K->FDisabled) K->FTable->EnableControls();
      }
    } enable{this};
    const bool unwinding = std::uncaught_exceptions() > 0;
    try {
      if (!FMark.empty() && FTable->BookmarkValid(FMark)) FTable->GotoBookmark(FMark);
    } catch (...) {
      if (!unwinding) throw;
    }
  }
  TKeepPosition(const TKeepPosition&) = delete;
  TKeepPosition& operator=(const TKeepPosition&) = delete;

 private:
  TROVADATable* FTable;
  bool FDisabled;
  TBookmark FMark;
};

// The client's age in whole years today from the birthday field: -1 without a birthday, else 0 to 127.
Integer ClientAge(TField* Bday) {
  if (Bday->IsNull()) return -1;
  try {
    return std::min(AgeYearsToday(Bday->AsDateTime()), 127);
  } catch (const ERangeError&) {
    return 127;
  }
}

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
  CurKaradaId = 0;
  CurMsavId = 0;
}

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
  link(K_SsavSubTb, kSsavSubIndexName, "Id", K_SsavDs);
  K_Taijyuu_Tb = newTable("K_Taijyuu");
  K_Taijyuu_Ds = newSource("K_Taijyuu_Ds", nullptr);
  link(K_Taijyuu_Tb, kKcodeIndexName, "Kcode", Knj_Ds);
  K_Byour2_Tb = newTable("K_Byou2");
  K_Byour2_Ds = newSource("K_Byour2_Ds", K_Byour2_Tb);
  link(K_Byour2_Tb, kKcodeIndexName, "Kcode", Knj_Ds);

  OnCreate = [this, create = Edition.Create](TObject* s) { create ? create(this) : DataModuleCreate(s); };
  OnDestroy = [this, destroy = Edition.Destroy](TObject* s) { destroy ? destroy(this) : DataModuleDestroy(s); };
  D_M1 = this;
  try {
    DoCreate();
  } catch (...) {
    // A module that never connected writes nothing back and leaves no global behind.
    OnDestroy = nullptr;
    CloseTables();
    if (Cook_Ddb->Connected()) Cook_Ddb->SetConnected(false);
    D_M1 = nullptr;
    throw;
  }
}

TD_M1::~TD_M1() {
  DoDestroy();
  CloseTables();
  if (Cook_Ddb->Connected()) Cook_Ddb->SetConnected(false);
  if (D_M1 == this) D_M1 = nullptr;
}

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
    if (missing.empty() || static_cast<Integer>(missing.size()) == kSchemaTableCount) break;
    RefusePartialFolder(folder, missing);
    folder.clear();
  }
  IniWriteStr(kDataModuleSection, kDbFolderKey, folder);
  MyDatabaseConnect(folder);
}

AnsiString TD_M1::AskDbDirectory() {
  for (;;) {
    const AnsiString found = ResolveDbFolder(kDataModuleSection, kDbSuffix, kDbMarkerFile);
    if (!found.empty() && DirectoryExists(found)) return found;
    const AnsiString offered = Cook_Ddb->Directory();
    if (AskOkNo("OK", Format(",%s,,スタンダ-ドなデ-タベ-スで,,よろしいですか？", {offered}), 11)) return offered;
  }
}

void TD_M1::DataModuleDestroy(TObject* /*Sender*/) {
  if (!CurDbDir.empty()) IniWriteStr(kDataModuleSection, kDbFolderKey, CurDbDir);
}

void TD_M1::MyDatabaseConnect(const AnsiString& Folder) {
  const std::vector<AnsiString> missing = MissingTables(Folder);
  const bool fresh = static_cast<Integer>(missing.size()) == kSchemaTableCount;
  if (!missing.empty() && !fresh) {
    DatabaseError(Format("%s には次のテーブルがありません: %s", {Folder, JoinNames(missing)}), this);
  }
  CloseTables();
  CurDbDir = Folder;
  Cook_Ddb->SetConnected(false);
  Cook_Ddb->SetKeepConnection(false);
  Cook_Ddb->SetDirectory(Folder);
  if (fresh) ForceDirectories(Folder);
  Cook_Ddb->SetConnected(true);
  Cook_Ddb->SetKeepConnection(true);
  if (fresh) CreateTables();
  OpenTables();
  if (fresh) {
    for (const TSchemaTableId id : {stRdata, stMasCood, stMasSavData}) {
      if (StarterFill) {
        StarterFill(Table(id), TableSchema(id));
      } else {
        FillStarterTable(Table(id), TableSchema(id));
      }
      Table(id)->First();
    }
  }
  KnjChanged = true;
}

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

void TD_M1::CreateTables() { CreateSchemaTables(kDatabaseName, TablePassword()); }

void TD_M1::OpenTables() {
  for (Integer i = 0; i < kSchemaTableCount; ++i) Table(static_cast<TSchemaTableId>(i))->Open();
}

void TD_M1::CloseTables() {
  for (Integer i = kSchemaTableCount - 1; i >= 0; --i) Table(static_cast<TSchemaTableId>(i))->Close();
}

void TD_M1::Cook_DdbBeforeConnect(TObject* /*Sender*/) {
  TROVADASession* session = Cook_Ddb->Session();
  if (!session->Active()) session->SetActive(true);
  session->AddPassword(TablePassword());
}

void TD_M1::Cook_TbBeforeInsert(TDataSet* DataSet) { Cook_TbCopyBefor(DataSet); }

void TD_M1::Cook_TbCopyBefor(TDataSet* /*DataSet*/) {
  CookCopyOn = false;
  CookCopyText.clear();
  if (!CookCopySw) return;
  CookCopyOn = true;
  for (Integer i = 1; i < Cook_Tb->FieldCount(); ++i) CookCopyText.push_back(Cook_Tb->Fields()->Fields(i)->Value());
}

void TD_M1::Cook_DsStateChange(TObject* /*Sender*/) {
  if (!CookCopyOn || Cook_Tb->State() != dsInsert) return;
  CookCopyOn = false;
  for (size_t i = 0; i < CookCopyText.size() && static_cast<Integer>(i) + 1 < Cook_Tb->FieldCount(); ++i) {
    TField* field = Cook_Tb->Fields()->Fields(static_cast<Integer>(i) + 1);
    if (field->DataType() != ftAutoInc) field->SetValue(CookCopyText[i]);
  }
}

void TD_M1::Cook_TbAfterPost(TDataSet* /*DataSet*/) { CookCacheLoaded = false; }

void TD_M1::Cook_DsDataChange(TObject* /*Sender*/, TField* /*Field*/) {}
void TD_M1::Knj_TbAfterScroll(TDataSet* /*DataSet*/) {}
void TD_M1::Knj_DsDataChange(TObject* /*Sender*/, TField* /*Field*/) {}
void TD_M1::Knj_DsStateChange(TObject* /*Sender*/) {}
void TD_M1::Knj_DsUpdateData(TObject* /*Sender*/) {}

void TD_M1::Knj_TbNewRecord(TDataSet* DataSet) {
  if (!NewKcode.empty()) DataSet->FieldByName("Kcode")->SetAsString(NewKcode);
  NewKcode.clear();
}

void TD_M1::Knj_TbBeforePost(TDataSet* /*DataSet*/) { KnjChanged = true; }

// ---- Dishes ----

bool CookLocate(const AnsiString& Fields, const Variant& Values) {
  return D_M1->Cook_Tb->Locate(Fields, Values, TLocateOptions());
}

void CookFilterLike(const AnsiString& Field, const AnsiString& Value) {
  if (Value.empty()) {
    ClearFilter(D_M1->Cook_Tb);
    return;
  }
  // "=" with a "*" matches only a prefix; LIKE with "%" on both sides finds the value anywhere in the field.
  ApplyFilter(D_M1->Cook_Tb, Field + " LIKE " + FilterLiteral("%" + Value + "%"));
}

void AppendSetMealRecord(TROVADADataSet* Dishes, const AnsiString& Code, const AnsiString& Name,
                         const AnsiString& Picture, const AnsiString& Codes) {
  Dishes->Append();
  Dishes->FieldByName("Rcode")->SetAsString(Code);
  Dishes->FieldByName("Rname")->SetAsString(Name);
  Dishes->FieldByName("Rkana")->Clear();
  Dishes->FieldByName("Gazou")->SetAsString(Picture);
  Dishes->FieldByName("Bunrui")->SetAsString("定食");
  static const char* const kMemberFields[] = {"gr", "Prot", "Fat", "Carbo", "K", "P"};
  const std::vector<AnsiString> pieces = SplitFields(',', Codes);
  for (size_t i = 0; i < pieces.size() && i < 6; ++i) {
    Dishes->FieldByName(kMemberFields[i])->SetAsInteger(StrToIntDef(Trim(pieces[i]), 0));
  }
  Dishes->Post();
}

void CookAppendTeishoku(const AnsiString& Name, const AnsiString& Picture, const AnsiString& Codes) {
  TROVADATable* table = D_M1->Cook_Tb;
  AnsiString code;
  {
    TKeepPosition keep(table, false);
    code = NextCodeFromField(table, "Rcode", 9);
  }
  AppendSetMealRecord(table, code, Name, Picture, Codes);
}

void CookDuplicateWithNewCode(Integer Kind) {
  TROVADATable* table = D_M1->Cook_Tb;
  AnsiString code;
  {
    TKeepPosition keep(table, false);
    code = NextCodeFromField(table, "Rcode", Kind);
  }
  DuplicateRecordArray(table, Kind);
  table->FieldByName("Rcode")->SetAsString(code);
  table->Post();
}

bool CookArrayToRecord() { return PutRowStrings(CookFields, kCookFieldsHigh, D_M1->Cook_Tb); }
void CookRecordToArray() { GetRowStrings(CookFields, kCookFieldsHigh, D_M1->Cook_Tb); }

// ---- Clients ----

AnsiString NextKnjCode(Integer Kind, Integer Year, Integer Month) {
  TROVADATable* table = D_M1->Knj_Tb;
  constexpr Integer kWidth = 4;
  // The table has no index on the code: the mirror answers what a scan of the whole table would.
  TClientCodes& codes = ClientCodes();
  if (table->Filtered() || IsEditMode(table->State()) || !codes.Refresh(table)) {
    return NextFreeCode(table, "Kcode", Kind, Year, Month, kWidth);
  }
  const AnsiString prefix = FreeCodePrefix(Kind, Year, Month);
  return NextFreeCodeAfter(prefix, codes.LargestWithPrefix(prefix), kWidth,
                           [&codes](const AnsiString& code) { return codes.Contains(code); });
}

AnsiString KnjAppendNew(Integer Kind) {
  TROVADATable* table = D_M1->Knj_Tb;
  table->Cancel();
  Integer year = 0, month = 0;
  DateCodeYearMonth(year, month);
  const AnsiString code = NextKnjCode(Kind, year, month);
  NewKcode = code;
  table->Append();
  return code;
}

void KnjArrayToRecord() {
  PutRowStrings(KnjFields, kKnjFieldsHigh, D_M1->Knj_Tb);
  KnjChanged = true;
}

void KnjArrayToRecordDated(TDateTime BirthDay, TDateTime RegDate) {
  TROVADATable* table = D_M1->Knj_Tb;
  constexpr Integer kBdayField = 5;
  constexpr Integer kTdayField = 7;
  if (!IsEditMode(table->State())) table->Edit();
  for (Integer i = 1; i < table->FieldCount() && i <= kKnjFieldsHigh; ++i) {
    TField* field = table->Fields()->Fields(i);
    if (i == kBdayField || i == kTdayField) {
      const TDateTime day = i == kBdayField ? BirthDay : RegDate;
      if (day > 0) {
        field->SetAsDateTime(day);
      } else {
        field->Clear();
      }
    } else if (KnjFields[i].empty()) {
      field->Clear();
    } else {
      field->SetAsString(KnjFields[i]);
    }
  }
  KnjChanged = true;
  table->Post();
}

void KnjRecordToArray() { GetRowStrings(KnjFields, kKnjFieldsHigh, D_M1->Knj_Tb); }

bool KnjLocate(const AnsiString& Fields, const Variant& Values) {
  return D_M1->Knj_Tb->Locate(Fields, Values, TLocateOptions());
}

bool KnjLocateByKcode(const AnsiString& Kcode) {
  if (!KnjLocate("Kcode", Variant(Kcode))) return false;
  KnjRecordToArray();
  return true;
}

// ---- Body records ----

void KaradaTransfer(bool Write) { CurKaradaId = TransferRow(D_M1->K_karadaTb, KaradaFields, Write); }

void KaradaAppend() { AppendRow(D_M1->K_karadaTb, KaradaFields); }

bool KaradaRecordToArray() {
  if (!LastRowStrings(KaradaFields, kKaradaFieldsHigh, D_M1->K_karadaTb)) return false;
  CurKaradaId = CurrentId(D_M1->K_karadaTb);
  return true;
}

void KaradaSave(const TKojinKoz& K) {
  const bool exists = LocateKcodeHkday(1, K.Kcode, K.BodyDate);
  // A new record takes nothing over from the record the array held before.
  if (!exists) ClearArray(KaradaFields);
  KaradaFields[1] = K.Kcode;
  KaradaFields[2] = DateToStr(K.BodyDate);
  KaradaFields[3] = IntToStr(K.Activity);
  KaradaFields[4] = FloatToFixedText(5, 1, K.Height);
  KaradaFields[5] = FloatToFixedText(5, 1, K.Weight);
  KaradaFields[6] = FloatToFixedText(5, 1, K.Waist);
  KaradaFields[7] = FloatToFixedText(5, 1, K.BMI);
  KaradaFields[8] = FloatToFixedText(5, 1, K.TargetWeight);
  if (exists) {
    KaradaTransfer(true);
    KaradaFields[0] = IntToStr(CurKaradaId);
  } else {
    KaradaAppend();
  }
  CurKaradaId = CurrentId(D_M1->K_karadaTb);
}

// ---- Target records ----

void MsavTransfer(bool Write) { CurMsavId = TransferRow(D_M1->K_MsavTb, MsavFields, Write); }

void MsavAppend() { AppendRow(D_M1->K_MsavTb, MsavFields); }

bool MsavRecordToArray() {
  if (!LastRowStrings(MsavFields, kMsavFieldsHigh, D_M1->K_MsavTb)) return false;
  CurMsavId = CurrentId(D_M1->K_MsavTb);
  CurKojin.Kcode = ShortText(MsavFields[1], 10);
  return true;
}

namespace {

// Whether a day record other than the one with the Id Except names the target record Id.
bool OtherDayUsesTargets(Integer MsavId, Integer Except) {
  TROVADATable* days = D_M1->K_SsavTb;
  TKeepPosition keep(days);
  TField* id = days->FieldByName("Id");
  TField* msav = days->FieldByName("Msav_Id");
  for (days->First(); !days->Eof(); days->Next()) {
    if (id->AsInteger() != Except && msav->AsInteger() == MsavId) return true;
  }
  return false;
}

// The Id of Code's newest target record of Day, 0 when there is none.
Integer TargetsOfDay(const AnsiString& Code, TDateTime Day) {
  TROVADATable* targets = D_M1->K_MsavTb;
  TKeepPosition keep(targets);
  TField* kcode = targets->FieldByName("Kcode");
  TField* hsday = targets->FieldByName("Hsday");
  Integer found = 0;
  for (targets->First(); !targets->Eof(); targets->Next()) {
    if (!hsday->IsNull() && hsday->AsDateTime() == Day && Trim(kcode->AsString()) == Code) {
      found = CurrentId(targets);
    }
  }
  return found;
}

}  // namespace

void MsavSave(const AnsiString& Code, TDateTime Day) {
  TROVADATable* days = D_M1->K_SsavTb;
  TROVADATable* targets = D_M1->K_MsavTb;
  const bool dayExists = days->Locate("Kcode;Sday", VarArrayOf({Code, Variant(Day)}), TLocateOptions());
  const Integer dayId = dayExists ? CurrentId(days) : 0;
  // A record is rewritten only when no other day shows it: first the one in force for that day, else the
  // client's record of that date (saving twice on one day keeps one record); a record another day also shows
  // stays as it is, and the new targets get a record of their own.
  auto rewritable = [&](Integer Id) {
    return Id > 0 && !OtherDayUsesTargets(Id, dayId) && targets->Locate("Id", Variant(Id), TLocateOptions());
  };
  Integer targetId = 0;
  bool rewrite = dayExists && TryStrToInt(MsavFields[0], targetId) && rewritable(targetId);
  if (!rewrite) {
    targetId = TargetsOfDay(Code, Day);
    rewrite = rewritable(targetId);
  }
  // What the screens set is written below; the rest (elements 9 and 10, the nutrients besides the chosen
  // one) stays as the client's targets in the array hold it; with another client's array, as the rewritten
  // record holds it, and a new record starts empty.
  if (Trim(MsavFields[1]) != Code) {
    if (rewrite) {
      MsavTransfer(false);
    } else {
      ClearArray(MsavFields);
    }
  }
  MsavFields[0] = rewrite ? IntToStr(targetId) : AnsiString();
  MsavFields[1] = Code;
  MsavFields[2] = DateToStr(Day);
  MsavFields[3] = FloatToFixedText(5, 1, KTarget);
  MokuhyouToMsavRow(MsavFields);
  if (rewrite) {
    MsavTransfer(true);
  } else {
    MsavAppend();
  }
  CurMsavId = CurrentId(targets);
}

bool LocateKcodeHkday(Integer Kind, const AnsiString& Code, TDateTime Day) {
  TROVADATable* table = nullptr;
  switch (Kind) {
    case 1: table = D_M1->K_karadaTb; break;
    case 2: table = D_M1->K_Taijyuu_Tb; break;
    case 4: table = D_M1->K_Byour2_Tb; break;
    default: return false;
  }
  return table->Locate("Kcode;Hkday", VarArrayOf({Code, Variant(Day)}), TLocateOptions());
}

// ---- Day records and dish lines ----

void SsavTransfer(bool Write) { TransferRow(D_M1->K_SsavTb, SsavFields, Write); }

Integer SsavWrite(bool Append) {
  return Append ? AppendRow(D_M1->K_SsavTb, SsavFields) : TransferRow(D_M1->K_SsavTb, SsavFields, true);
}

void SsavSubTransfer(bool Write) { TransferRow(D_M1->K_SsavSubTb, SsavSubFields, Write); }

void SsavSubAppendRows(Integer SsavId) {
  TROVADATable* lines = D_M1->K_SsavSubTb;
  for (Integer row = 1; row <= kShokujiDishRows; ++row) {
    const TShokujiRow& r = ShokujiRows[row];
    if (r.DishNo <= 0) continue;
    lines->Append();
    lines->FieldByName("K_SsavId")->SetAsInteger(SsavId);
    lines->FieldByName("dn1")->SetAsInteger(r.DishNo);
    lines->FieldByName("dn2")->SetAsInteger(r.MultIdx);
    lines->FieldByName("Gno")->SetAsInteger(row);
    lines->FieldByName("Rcood")->SetAsString(r.Rcode);
    lines->FieldByName("Z1")->Clear();
    lines->FieldByName("Z2")->Clear();
    lines->Post();
  }
}

// ---- The client list ----

void KnjListBuild(TStrings* List, Integer Kind, std::vector<TKokyakuKoz>* Blocks, TStrings* Codes) {
  TROVADATable* table = D_M1->Knj_Tb;
  List->Clear();
  if (Blocks) Blocks->clear();
  if (Codes) Codes->Clear();
  // The walk reads every client record: the mirror of the client codes takes them on the way, so that the
  // saved-records list and a new code need not read the table once more.
  TClientCodes& mirror = ClientCodes();
  mirror.BeginWalk(table);
  try {
    TKeepPosition keep(table);
    for (table->First(); !table->Eof(); table->Next()) {
      mirror.PutWalked(table);
      const AnsiString kcode = table->FieldByName("Kcode")->AsString();
      if (Kind != 0 && StrToIntLoose(Copy(kcode, 1, 2)) != Kind) continue;
      AnsiString sexText;
      if (!table->FieldByName("Sex")->IsNull()) SexStateName(table->FieldByName("Sex")->AsInteger(), sexText);
      // Without a birthday the age stored with the client stands; an age nobody knows shows empty.
      Integer age = ClientAge(table->FieldByName("Bday"));
      TField* stored = table->FieldByName("Tosi");
      if (age < 0 && !stored->IsNull()) age = std::clamp(stored->AsInteger(), 0, 127);
      const AnsiString ageText = age < 0 ? AnsiString() : IntToStr(age);
      const AnsiString name = table->FieldByName("Name")->AsString();
      const AnsiString yomi = table->FieldByName("Yomi")->AsString();
      const AnsiString district = table->FieldByName("Chikucood")->AsString();
      const Integer id = table->FieldByName("Id")->AsInteger();
      AnsiString line = name + "," + IntToStr(id) + "," + kcode + "," + yomi + "," + sexText + "," + ageText +
                        "," + district;
      for (const char* field : {"Br0", "Br1", "Br2", "Br3"}) {
        line += ",\"" + table->FieldByName(field)->AsString() + "\"";
      }
      if (Blocks) {
        TKokyakuKoz block;
        block.Tag = static_cast<Integer>(Blocks->size());
        block.Kojin.Id = id;
        block.Kojin.Kcode = ShortText(kcode, 10);
        block.Kojin.Name = ShortText(name, 30);
        block.Kojin.Yomi = ShortText(yomi, 14);
        block.Kojin.SexText = ShortText(sexText, 10);
        block.Kojin.Age = static_cast<ShortInt>(age);
        block.Chikucood = ShortText(district, 14);
        Blocks->push_back(std::move(block));
      }
      if (Codes) Codes->Add(kcode);
      List->Add(line);
    }
  } catch (...) {
    mirror.EndWalk(table, false);
    throw;
  }
  mirror.EndWalk(table, true);
  if (Blocks) Blocks->emplace_back();
}

void KnjListUpdate(Integer Kind) {
  if (!KnjChanged) return;
  KnjListBuild(&KnjList, Kind, &KnjBlocks, &KnjCodeList);
  KnjChanged = false;
}

bool DeleteKnjAll(const AnsiString& Field, const AnsiString& Value) {
  TD_M1* m = D_M1;
  if (Value.empty() || !LocateValue(m->Knj_Tb, Field, Value)) return false;
  const AnsiString code = m->Knj_Tb->FieldByName("Kcode")->AsString();
  DeleteWhere(m->K_karadaTb, "Kcode", code, false);
  DeleteWhere(m->K_MsavTb, "Kcode", code, false);
  DeleteCascade2(m->K_SsavTb, m->K_SsavSubTb, "Kcode", code, "K_SsavId");
  DeleteWhere(m->K_Taijyuu_Tb, "Kcode", code, false);
  DeleteWhere(m->K_Byour2_Tb, "KCode", code, false);
  if (LocateValue(m->Knj_Tb, "Kcode", code)) DeleteAndFlush(m->Knj_Tb);
  KnjChanged = true;
  return true;
}
