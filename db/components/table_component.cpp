// TROVADATable: opening a table by name and index, its definitions, and creating, emptying and deleting it
// (see table_component.h). Ranges and the master link are in the key-buffer code.
#include "db/components/table_component.h"

#include <algorithm>
#include <cstring>

#include "db/components/engine_component.h"
#include "db/engine/field_types.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace {

// Index descriptor items (stored form).
constexpr Integer kIdName = 0;
// Byte offsets into one stored index descriptor. BuildIndexDescriptor writes at these places, so
// changing one changes the stored form.
constexpr Integer kIdDescending = 126;
constexpr Integer kIdCaseInsensitive = 127;
constexpr Integer kIdUnique = 128;
constexpr Integer kIdCompression = 129;
constexpr Integer kIdFieldCount = 130;
// One flag byte per field, 128 in all: 131 + 128 = 259, where the field numbers begin.
constexpr Integer kIdFieldDescending = 131;
// Two bytes per field: 259 + 128 * 2 = 515, where the next item begins. More fields than
// kIndexFieldLimit would run into it.
constexpr Integer kIdFieldNumbers = 259;
constexpr Integer kIdNoKeyStatistics = 515;
constexpr Integer kIndexFieldLimit = 128;
// The last of the 32 slots that CreateTable fills; slot 0 is for the primary index.
constexpr Integer kTextIndexSlotNo = 31;

// Order counts, letter case does not: "a;b" equals "A;B" but not "B;A".
bool SameNameList(const AnsiString& A, const AnsiString& B) {
  const auto a = SplitFieldNames(A);
  const auto b = SplitFieldNames(B);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameText(a[i], b[i])) return false;
  }
  return true;
}

// Whether Wanted is a leading part of Fields ending at a ';'.
bool IsLeadingList(const AnsiString& Wanted, const AnsiString& Fields) {
  // Names are compared whole, so "City" leads "City;Name" but not "CityCode;Name". An empty list
  // leads nothing.
  const auto a = SplitFieldNames(Wanted);
  const auto b = SplitFieldNames(Fields);
  if (a.empty() || a.size() > b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameText(a[i], b[i])) return false;
  }
  return true;
}

void PutText(Byte* Descriptor, Integer Offset, Integer Max, const AnsiString& Text) {
  PutDescriptorText(Descriptor, Offset, Max, Text);
}

}  // namespace

// Blank text gives no names at all, but an empty place between or after separators is kept as an
// empty name: "A;;B" gives three entries and "A;" gives two.
std::vector<AnsiString> SplitFieldNames(const AnsiString& List) {
  std::vector<AnsiString> names;
  if (Trim(List).empty()) return names;
  AnsiString current;
  for (size_t i = 0; i < List.size();) {
    // Steps by whole characters, so a byte inside a multi-byte character that equals ';' does not
    // split the name.
    const Integer length = CharLengthAt(List, static_cast<Integer>(i));
    if (length == 1 && List[i] == ';') {
      names.push_back(Trim(current));
      current.clear();
    } else {
      current += List.substr(i, static_cast<size_t>(length));
    }
    i += static_cast<size_t>(length);
  }
  names.push_back(Trim(current));
  return names;
}

TROVADATable::TROVADATable(TComponent* AOwner)
    : TROVADADBDataSet(AOwner),
      FIndexDefs(std::make_unique<TIndexDefs>(this)),
      FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  // Both handlers capture this table; that holds because the table owns the link.
  FMasterLink->OnMasterChange = [this](TObject* Sender) { MasterChanged(Sender); };
  FMasterLink->OnMasterDisable = [this](TObject* Sender) { MasterDisabled(Sender); };
}

TROVADATable::~TROVADATable() {
  // Closing has to happen here and not be left to the base destructor, where virtual calls no
  // longer reach this class's DestroyCursor and the index definitions and master link are already
  // gone.
  try {
    Close();
  } catch (...) {
    // A destructor cannot raise: the program's handler takes the error (the close itself went through).
    ApplicationHandleException(this);
  }
}

AnsiString TROVADATable::EngineVersion() const { return kEngineVersionText; }

void TROVADATable::SetTableName(const AnsiString& Value) {
  // While loading, the text is taken as it stands: no slash conversion, no splitting off of a
  // directory and no change event.
  if (ComponentState().Contains(csLoading)) {
    FTableName = Value;
    return;
  }
  const AnsiString name = StringReplace(Value, "/", "\\", {rfReplaceAll});
  // Compared before CheckInactive, so setting the same name again is allowed on an open table.
  if (name == FTableName) return;
  CheckInactive();
  // A path is split between two properties: "C:/Data/Orders" sets the database name to "C:\Data"
  // and the table name to "Orders".
  const AnsiString directory = ExtractFileDir(name);
  if (!directory.empty()) {
    SetDatabaseName(directory);
    FTableName = ExtractFileName(name);
  } else {
    FTableName = name;
  }
  DataEvent(dePropertyChange, 0);
}

void TROVADATable::SetExclusive(bool Value) {
  if (Value == FExclusive) return;
  CheckInactive();
  FExclusive = Value;
}

// Opening also writes this field: CreateCursor replaces it with what the cursor reports.
void TROVADATable::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

void TROVADATable::SetIndexDefs(const TIndexDefs* Value) { FIndexDefs->Assign(Value); }
void TROVADATable::SetFieldDefs(const TFieldDefs* Value) { FieldDefs()->Assign(Value); }

bool TROVADATable::GetCanModify() { return TROVADADataSet::GetCanModify() && !FReadOnly; }

void TROVADATable::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Both definition lists are marked out of date before the event is passed on, so that whoever
  // handles it does not rely on those of the former table.
  if (Event == dePropertyChange) {
    FieldDefs()->SetUpdated(false);
    FIndexDefs->SetUpdated(false);
  }
  TROVADADBDataSet::DataEvent(Event, Info);
}

TDataSource* TROVADATable::GetDataSource() const { return FMasterLink->DataSource(); }

void TROVADATable::DefChanged(TObject* /*Sender*/) {
  if (!FAddingDefs && !FClearingDefs) FStoreDefs = true;
}

// ---- Opening ----

TDataCursor* TROVADATable::OpenTempCursor(bool Open, bool Exclusive) {
  // Gives a cursor that is not put in FCursor; the caller releases it with CloseTempCursor. With
  // Open false it is only made, not opened, as DeleteTable needs it. If opening fails it is freed
  // here and the caller gets none.
  if (FTableName.empty()) DatabaseError(SMissingTableName, this);
  TDataDirectory* directory = DataDirectory();
  if (directory == nullptr) DatabaseError(rovada_msg::SDatabaseClosed, this);
  TDataCursor* cursor = NewTableCursor(directory, FTableName, Exclusive, FReadOnly);
  if (Open) {
    try {
      OpenTableCursor(cursor);
    } catch (...) {
      FreeTableCursor(cursor);
      throw;
    }
  }
  return cursor;
}

void TROVADATable::CloseTempCursor(TDataCursor* Cursor) {
  // The table's own cursor is passed over, so a caller can hand back whichever cursor it worked
  // with, borrowed or temporary.
  if (Cursor != nullptr && Cursor != FCursor) FreeTableCursor(Cursor);
}

TDataCursor* TROVADATable::CreateCursor() {
  if (FTableName.empty()) DatabaseError(SMissingTableName, this);
  // Has to precede the open: at design time this may first create the in-memory table that is
  // about to be opened.
  CheckDesignMemoryTable(true);
  FIndexDefs->SetUpdated(false);
  TDataCursor* cursor = OpenTempCursor(true, FExclusive);
  CloseEngineAtProgramEnd(TEngineUse::TableOpened);
  FReadOnly = CursorIsReadOnly(cursor);
  // Set before the index is resolved, because reading the index definitions uses FCursor when
  // there is one and would otherwise open the table a second time.
  FCursor = cursor;
  try {
    const AnsiString name = ResolveIndexName(FIndexText, FIndexByFields);
    if (!name.empty()) CursorSetIndexName(cursor, name);
  } catch (...) {
    // Cleared before the cursor is freed, so the table is not left pointing at a cursor that is
    // gone.
    FCursor = nullptr;
    FreeTableCursor(cursor);
    throw;
  }
  return cursor;
}

void TROVADATable::DestroyCursor() {
  // The cursor is let go first; only then may the design-time memory table be deleted.
  TROVADADBDataSet::DestroyCursor();
  CheckDesignMemoryTable(false);
}

void TROVADATable::ApplyCursorSettings() {
  ResolveIndexName(FIndexText, FIndexByFields);
  CheckMasterRange();
}

// An index name is returned unchecked, and empty text stays empty. A field list is looked up among
// the definitions, and a list no index fits raises.
AnsiString TROVADATable::ResolveIndexName(const AnsiString& Text, bool ByFields) {
  if (Text.empty()) return AnsiString();
  if (!ByFields) return Text;
  FIndexDefs->Update();
  // The first pass wants the same fields, the second takes an index that begins with them. With
  // indexes on "City;Name" and "City" in that order, the text "City" finds the second one, though
  // the first would also serve.
  for (Integer pass = 0; pass < 2; ++pass) {
    for (Integer i = 0; i < FIndexDefs->Count(); ++i) {
      const TIndexDef* def = FIndexDefs->Items(i);
      if (def->Options().Contains(ixExpression) || def->Options().Contains(ixDescending)) continue;
      if (pass == 0 ? SameNameList(Text, def->Fields()) : IsLeadingList(Text, def->Fields())) return def->Name();
    }
  }
  DatabaseErrorFmt(SNoIndexForFields, {Text}, this);
}

// On a closed table the choice is only stored, and CreateCursor resolves it at the next open. On
// an open one, a field list without a fitting index raises before the two fields change, so they
// keep naming the former index.
void TROVADATable::SetIndex(const AnsiString& Text, bool ByFields) {
  if (Active()) CheckBrowseMode();
  if (Text == FIndexText && ByFields == FIndexByFields) return;
  if (Active()) {
    const AnsiString name = ResolveIndexName(Text, ByFields);
    SwitchIndex(name);
    CheckMasterRange();
  }
  FIndexText = Text;
  FIndexByFields = ByFields;
  // The index is switched and stored by now; the records held in the buffers still follow the
  // former order and are fetched anew.
  if (Active()) Resync(TResyncMode{});
}

// ---- Definitions ----

void TROVADATable::ClearFieldDefs() {
  TROVADADBDataSet::ClearFieldDefs();
  FClearingDefs = true;
  FEngineFieldDefs.clear();
  FClearingDefs = false;
}

void TROVADATable::AddFieldDefinition(const TFieldDefValues& Values) {
  TROVADADBDataSet::AddFieldDefinition(Values);
  // A field of unknown type stays in the base class's list but does not enter the list from which
  // CreateTable builds its descriptors.
  if (Values.DataType == ftUnknown) return;
  FAddingDefs = true;
  FEngineFieldDefs.push_back(Values);
  FAddingDefs = false;
}

void TROVADATable::InitFieldDefs() {
  TFlagScope flag(this, kFlagReadingFields);
  if (FTableName.empty()) DatabaseError(SMissingTableName, this);
  // An open table lends its own cursor; a closed one is opened for the moment, not exclusively.
  TDataCursor* cursor = FCursor != nullptr ? FCursor : OpenTempCursor(true, false);
  TDataCursor* saved = FCursor;
  try {
    ClearFieldDefs();
    // InternalInitFieldDefs reads through FCursor, so the temporary cursor stands in for it during
    // the call.
    FCursor = cursor;
    InternalInitFieldDefs();
    // Must be put back before CloseTempCursor, which would otherwise take the temporary cursor for
    // the table's own and leave it open.
    FCursor = saved;
  } catch (...) {
    FCursor = saved;
    CloseTempCursor(cursor);
    throw;
  }
  CloseTempCursor(cursor);
}

void TROVADATable::AddIndexDef(const TIndexDefValues& Values) {
  TIndexDef* def = FIndexDefs->AddIndexDef();
  def->SetName(Values.Name);
  def->SetFields(Values.Fields);
  def->SetDescFields(Values.DescFields);
  def->SetOptions(Values.Options);
  // Compression and key statistics are kept beside the definition under the index's name;
  // BuildIndexDescriptor finds them again by that name.
  FIndexExtras.push_back({Values.Name, Values.Compression, Values.NoKeyStatistics});
}

void TROVADATable::UpdateIndexDefs() {
  if (FIndexDefs->Updated()) return;
  TFlagScope flag(this, kFlagReadingIndexes);
  TDataCursor* cursor = FCursor != nullptr ? FCursor : OpenTempCursor(true, false);
  try {
    FIndexDefs->Clear();
    FIndexExtras.clear();
    auto fieldName = [cursor](SmallInt FieldNo) -> AnsiString {
      // Field numbers count from 1. Others, such as the -1 and -2 BuildIndexDescriptor writes for
      // RecordID and RecordHash, give an empty text here.
      if (FieldNo < 1 || FieldNo > CursorFieldCount(cursor)) return AnsiString();
      TCursorFieldInfo info;
      CursorFieldInfo(cursor, FieldNo, info);
      return UnpackFieldDescriptor(info.Stored.data()).Name;
    };
    const Integer count = CursorIndexCount(cursor);
    // The upper bound is included: a count of 2 reads slots 0, 1 and 2, slot 0 being the place of
    // the primary index.
    for (Integer slot = 0; slot <= count; ++slot) {
      const TStoredDescriptor stored = CursorIndexDescriptor(cursor, slot);
      AddIndexDef(ReadIndexDescriptor(stored.data(), slot, fieldName));
    }
    // Set only once each slot has been read; after a failure the list still counts as out of date
    // and the next call reads it again.
    FIndexDefs->SetUpdated(true);
  } catch (...) {
    CloseTempCursor(cursor);
    throw;
  }
  CloseTempCursor(cursor);
}

// ---- Table files ----

bool TROVADATable::TableExists() {
  // An open table needs no look at the directory. A missing name or a database without a directory
  // means false, not an error.
  if (Active()) return true;
  if (FTableName.empty()) return false;
  TFlagScope flag(this, kFlagFileOperation);
  TDataDirectory* directory = DataDirectory();
  return directory != nullptr && DirectoryTableExists(directory, FTableName);
}

void TROVADATable::FillFieldDefsFromFields() {
  // Three sources in order of preference: definitions already held, then the data fields, then
  // FieldDefs. A later one is used only when those before it gave nothing.
  if (!FEngineFieldDefs.empty()) return;
  for (Integer i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()->Fields(i);
    // Only data fields are stored in the table; other kinds, such as calculated ones, get no
    // column.
    if (field->FieldKind() != fkData) continue;
    TFieldDefValues values;
    values.FieldNo = field->FieldNo();
    values.Name = field->FieldName();
    values.Required = field->Required();
    values.Size = field->Size();
    values.DataType = field->DataType();
    FEngineFieldDefs.push_back(values);
  }
  if (!FEngineFieldDefs.empty()) return;
  for (Integer i = 0; i < FieldDefs()->Count(); ++i) {
    const TFieldDef* def = FieldDefs()->Items(i);
    TFieldDefValues values;
    values.FieldNo = def->FieldNo();
    values.Name = def->Name();
    values.Required = def->Required();
    values.Size = def->Size();
    values.DataType = def->DataType();
    FEngineFieldDefs.push_back(values);
  }
}

void TROVADATable::BuildFieldDescriptor(const TFieldDefValues& Definition, Integer FieldNo,
                                        TStoredDescriptor& Descriptor) {
  // The descriptor starts as zeros, so items that do not apply to the type stay zero.
  Descriptor.fill(0);
  Byte* d = Descriptor.data();
  PutDescriptorWord(d, kFdFieldNo, static_cast<Word>(FieldNo));
  PutText(d, kFdName, kFdNameMax, Definition.Name);
  Byte type = 0;
  Byte subType = 0;
  FieldTypeToEngineType(Definition.DataType, type, subType);
  // A GUID is stored as text under its own subtype. Its size is fixed at 38, whatever the
  // definition says: 32 digits, 4 hyphens and 2 braces.
  if (Definition.DataType == ftGuid) {
    type = kEngineString;
    subType = kSubGuid;
  }
  d[kFdType] = type;
  d[kFdSubType] = subType;
  switch (Definition.DataType) {
    case ftString:
    case ftBytes:
    case ftFixedChar:
    case ftWideString:
      PutDescriptorWord(d, kFdSize, static_cast<Word>(Definition.Size));
      break;
    case ftVarBytes:
      // The stored size includes the length prefix in front of the bytes.
      PutDescriptorWord(d, kFdSize, static_cast<Word>(Definition.Size + kVarBytesLengthSize));
      break;
    case ftBCD:
      // For a BCD field the definition's Size means decimal places, so it goes to that item and
      // the size item stays zero.
      d[kFdDecimals] = static_cast<Byte>(Definition.Size);
      break;
    case ftGuid:
      PutDescriptorWord(d, kFdSize, 38);
      break;
    default:
      break;
  }
  d[kFdRequired] = Definition.Required ? 1 : 0;
  PutText(d, kFdDefaultValue, kFdTextMax, Definition.DefaultValue);
  PutText(d, kFdMinValue, kFdTextMax, Definition.MinValue);
  PutText(d, kFdMaxValue, kFdTextMax, Definition.MaxValue);
  PutText(d, kFdDescription, kFdTextMax, Definition.Description);
  d[kFdCharCase] = static_cast<Byte>(Definition.CharCase);
  d[kFdCompression] = Definition.Compression;
}

// Turns field names into numbers by their place in FEngineFieldDefs, so that list must be filled
// first, as CreateTable does.
void TROVADATable::BuildIndexDescriptor(const TIndexDef* Definition, TStoredDescriptor& Descriptor) {
  Descriptor.fill(0);
  Byte* d = Descriptor.data();
  PutText(d, kIdName, 60, Definition->Name());
  const TIndexOptions options = Definition->Options();
  d[kIdUnique] = options.Contains(ixUnique) ? 1 : 0;
  d[kIdDescending] = options.Contains(ixDescending) ? 1 : 0;
  d[kIdCaseInsensitive] = options.Contains(ixCaseInsensitive) ? 1 : 0;
  const auto names = SplitFieldNames(Definition->Fields());
  // Checked before anything is written per field: the flag of a 129th field would land at 131 +
  // 128 = 259, on the first field number.
  if (static_cast<Integer>(names.size()) > kIndexFieldLimit) {
    DatabaseErrorFmt(STooManyIndexFields, {kIndexFieldLimit}, this);
  }
  const auto descending = SplitFieldNames(Definition->DescFields());
  for (size_t i = 0; i < names.size(); ++i) {
    SmallInt number = 0;
    if (SameText(names[i], "RecordID")) {
      // The two system columns have no definition and get fixed negative numbers, stored as the
      // words 65535 and 65534.
      number = -1;
    } else if (SameText(names[i], "RecordHash")) {
      number = -2;
    } else {
      // Numbers count from 1, so the third definition (f = 2) becomes 3 and 0 is free to mean not
      // found.
      for (size_t f = 0; f < FEngineFieldDefs.size(); ++f) {
        if (SameText(FEngineFieldDefs[f].Name, names[i])) number = static_cast<SmallInt>(f + 1);
      }
      if (number == 0) DatabaseErrorFmt("Field '%s' not found", {names[i]}, this);
    }
    PutDescriptorWord(d, kIdFieldNumbers + static_cast<Integer>(i) * 2, static_cast<Word>(number));
    // A descending index without descending fields is descending in every field.
    if (descending.empty()) d[kIdFieldDescending + i] = d[kIdDescending];
    // With descending fields given, only those are flagged: "A;B" with "B" descending gives 0 and
    // 1. A name that is not among the index's fields has no effect.
    for (const AnsiString& name : descending) {
      if (SameText(name, names[i])) d[kIdFieldDescending + i] = 1;
    }
  }
  d[kIdFieldCount] = static_cast<Byte>(names.size());
  // An index without an entry here keeps the zeros from the fill.
  for (const TIndexExtras& extras : FIndexExtras) {
    if (SameText(extras.Name, Definition->Name())) {
      d[kIdCompression] = static_cast<Byte>(extras.Compression);
      d[kIdNoKeyStatistics] = extras.NoKeyStatistics ? 1 : 0;
    }
  }
}

void TROVADATable::CreateTable(const AnsiString& Password) {
  CheckInactive();
  FillFieldDefsFromFields();
  if (static_cast<Integer>(FEngineFieldDefs.size()) > kMaxTableFields) {
    DatabaseErrorFmt(STooManyTableFields, {kMaxTableFields}, this);
  }
  // The primary definition goes first, the others keep their order.
  std::vector<const TIndexDef*> order;
  // Only pointers are sorted; FIndexDefs keeps its own order and must not change while they are in
  // use.
  for (Integer i = 0; i < FIndexDefs->Count(); ++i) order.push_back(FIndexDefs->Items(i));
  const bool firstPrimary = !order.empty() && order[0]->Options().Contains(ixPrimary);
  for (size_t i = 1; i < order.size(); ++i) {
    if (!order[i]->Options().Contains(ixPrimary)) continue;
    if (firstPrimary) DatabaseError(SOnePrimaryIndex, this);
    const TIndexDef* primary = order[i];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    order.insert(order.begin(), primary);
    break;
  }
  const bool hasPrimary = !order.empty() && order[0]->Options().Contains(ixPrimary);
  // Three definitions with one primary among them count as two secondary indexes; the text index
  // added below is not counted.
  const Integer secondary = static_cast<Integer>(order.size()) - (hasPrimary ? 1 : 0);
  if (secondary > kMaxTableSecondaryIndexes) DatabaseErrorFmt(STooManyIndexes, {kMaxTableSecondaryIndexes}, this);

  TFlagScope flag(this, kFlagFileOperation);
  if (FTableName.empty()) DatabaseError(SMissingTableName, this);
  TDataDirectory* directory = DataDirectory();
  if (directory == nullptr) DatabaseError(rovada_msg::SDatabaseClosed, this);
  std::vector<TStoredDescriptor> fields(FEngineFieldDefs.size());
  for (size_t i = 0; i < FEngineFieldDefs.size(); ++i) {
    BuildFieldDescriptor(FEngineFieldDefs[i], static_cast<Integer>(i) + 1, fields[i]);
  }
  std::vector<TStoredDescriptor> indexes(kTextIndexSlotNo + 1);
  for (auto& slot : indexes) slot.fill(0);
  // Without a primary index slot 0 stays zeroed and the definitions start at slot 1: three of them
  // take slots 1 to 3, or 0 to 2 when the first is primary.
  const Integer firstSlot = hasPrimary ? 0 : 1;
  for (size_t i = 0; i < order.size(); ++i) BuildIndexDescriptor(order[i], indexes[firstSlot + i]);
  // The text index is written into the last slot whether or not the program defined any indexes.
  Byte* text = indexes[kTextIndexSlotNo].data();
  PutText(text, kIdName, 60, "Sys Text");
  text[kIdNoKeyStatistics] = 1;
  text[kIdCompression] = 3;
  // The table is made by an exclusive, writable cursor of its own, which the table never opens for reading.
  TDataCursor* cursor = NewTableCursor(directory, FTableName, true, false);
  try {
    CursorCreateTable(cursor, fields, indexes, secondary, Password);
  } catch (...) {
    FreeTableCursor(cursor);
    throw;
  }
  FreeTableCursor(cursor);
}

void TROVADATable::DeleteTable() {
  CheckInactive();
  TFlagScope flag(this, kFlagFileOperation);
  // Made exclusive but not opened: the table's files are to be removed, not read.
  TDataCursor* cursor = OpenTempCursor(false, true);
  try {
    CursorDeleteTable(cursor);
  } catch (...) {
    CloseTempCursor(cursor);
    throw;
  }
  CloseTempCursor(cursor);
}

void TROVADATable::EmptyTable() {
  if (Active()) {
    CheckBrowseMode();
    // The table's records are emptied through an exclusive cursor of its own; this one reads them again.
  }
  TFlagScope flag(this, kFlagFileOperation);
  // A table open exclusively is emptied through its own cursor; another cursor could not get the table.
  TDataCursor* cursor = FCursor != nullptr && CursorIsExclusive(FCursor) ? FCursor : OpenTempCursor(true, true);
  try {
    // When this is the table's own cursor, the CloseTempCursor calls below leave it open.
    CursorEmptyTable(cursor);
  } catch (...) {
    CloseTempCursor(cursor);
    throw;
  }
  CloseTempCursor(cursor);
  if (Active()) {
    // The table's own cursor knows nothing of an emptying done through another one and has to be
    // refreshed before First moves it.
    if (cursor != FCursor) CursorRefresh(FCursor);
    First();
  }
}

// At design time an in-memory table has no files to open, so it is created when the table opens
// and deleted when it closes. Outside the designer, and for databases on disk, nothing happens.
void TROVADATable::CheckDesignMemoryTable(bool Opening) {
  if (!ComponentState().Contains(csDesigning)) return;
  TDataDirectory* directory = DataDirectory();
  if (directory == nullptr || !DirectoryIsMemory(directory)) return;
  if (Opening) {
    // Outside the try on purpose: missing definitions are reported to the user, while an error in
    // creating the table is dropped and CreateCursor goes on to the open.
    if (FEngineFieldDefs.empty() && FieldDefs()->Count() == 0) DatabaseError(SDesignMemoryTableFields, this);
    try {
      if (!DirectoryTableExists(directory, FTableName)) CreateTable();
    } catch (...) {
    }
  } else {
    try {
      // An error in deleting is dropped too, so it cannot keep the table from closing.
      if (DirectoryTableExists(directory, FTableName)) DeleteTable();
    } catch (...) {
    }
  }
}
