#include "app/client_index.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/data_module.h"
#include "base/text_utils.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_codec.h"

// ---- TTableMirror ----

struct TTableMirror::TStepRead {
  std::unique_ptr<TROVADATable> Reader;
  TTableStamp Stamp;
};

TTableMirror::TTableMirror() = default;

TTableMirror::~TTableMirror() = default;

bool TTableMirror::UpToDate(TROVADATable* Table) {
  if (!FLoaded || Table == nullptr || !Table->Active()) return false;
  const TTableStamp now = CurrentTableStamp(Table->Cursor());
  return now == FStamp && !TextsOutdated();
}

bool TTableMirror::Reading() const { return FStep != nullptr; }

bool TTableMirror::Refresh(TROVADATable* Table) { return ReadStep(Table, -1); }

bool TTableMirror::ReadStep(TROVADATable* Table, double BudgetMs) {
  if (Table == nullptr || !Table->Active()) {
    Forget();
    return false;
  }
  // The stamp first: a write while the table is read leaves it behind the table, and the next use reads again.
  const TTableStamp now = CurrentTableStamp(Table->Cursor());
  if (!now.Known) {
    Forget();
    return false;
  }
  if (FLoaded && now == FStamp && !TextsOutdated()) return true;
  // A read under way goes on only over the table it began on, with the texts it began with.
  if (FStep == nullptr || FStep->Stamp != now || TextsOutdated()) {
    Forget();
    StartRead(Table, now);
  }
  return ReadOn(BudgetMs);
}

void TTableMirror::StartRead(TROVADATable* Table, const TTableStamp& Stamp) {
  auto step = std::make_unique<TStepRead>();
  // A component of its own: the module's table keeps its position, and follows no master while read.
  step->Reader = std::make_unique<TROVADATable>(nullptr);
  TROVADATable& reader = *step->Reader;
  reader.SetDatabaseName(Table->DatabaseName());
  reader.SetTableName(Table->TableName());
  reader.SetReadOnly(true);
  reader.Open();
  step->Stamp = Stamp;
  NoteTextSettings();
  BeginWholeRead(&reader);
  try {
    reader.First();
  } catch (...) {
    EndWholeRead();
    throw;
  }
  FStep = std::move(step);
}

bool TTableMirror::ReadOn(double BudgetMs) {
  TROVADATable& reader = *FStep->Reader;
  const auto start = std::chrono::steady_clock::now();
  try {
    for (Integer n = 1; !reader.Eof(); ++n) {
      ++FChanges;
      Put(&reader);
      reader.Next();
      // The clock is looked at now and then: a record takes microseconds.
      if (BudgetMs >= 0 && n % 64 == 0 && !reader.Eof() &&
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= BudgetMs) {
        return false;
      }
    }
  } catch (...) {
    Forget();
    throw;
  }
  EndWholeRead();
  FStamp = FStep->Stamp;
  FStep.reset();
  FLoaded = true;
  ++FReads;
  return true;
}

bool TTableMirror::BeginWalk(TROVADATable* Table) {
  Forget();
  if (Table == nullptr || !Table->Active() || Table->Filtered() || Table->State() != dsBrowse) return false;
  FWalkStamp = CurrentTableStamp(Table->Cursor());
  if (!FWalkStamp.Known) return false;
  NoteTextSettings();
  BeginWholeRead(Table);
  FWalking = true;
  return true;
}

void TTableMirror::PutWalked(TDataSet* Record) {
  if (!FWalking) return;
  ++FChanges;
  Put(Record);
}

void TTableMirror::EndWalk(TROVADATable* Table, bool Whole) {
  if (!FWalking) return;
  FWalking = false;
  EndWholeRead();
  // Another session's write during the walk leaves the walk's records of no one table.
  if (!Whole || CurrentTableStamp(Table->Cursor()) != FWalkStamp || TextsOutdated()) {
    Forget();
    return;
  }
  FStamp = FWalkStamp;
  FLoaded = true;
  ++FReads;
}

void TTableMirror::Forget() {
  if (FStep != nullptr || FWalking) EndWholeRead();
  FStep.reset();
  ++FChanges;
  Clear();
  FLoaded = false;
  FStamp = TTableStamp();
  FWritePending = false;
  FWalking = false;
}

void TTableMirror::BeforeWrite(TDataSet* DataSet) {
  FWritePending = false;
  if (!FLoaded) return;
  auto* table = dynamic_cast<TROVADATable*>(DataSet);
  // Only a mirror that still shows the table may follow the write; anything else is read again.
  if (table == nullptr || SeenTableStamp(table->Cursor()) != FStamp) {
    Forget();
    return;
  }
  FPendingId = DataSet->FieldByName("Id")->AsInteger();
  FWritePending = true;
}

void TTableMirror::AfterPost(TDataSet* DataSet) {
  if (!FWritePending) {
    Forget();
    return;
  }
  FWritePending = false;
  auto* table = dynamic_cast<TROVADATable*>(DataSet);
  const TTableStamp after = table != nullptr ? SeenTableStamp(table->Cursor()) : TTableStamp();
  if (!after.Known || TextsOutdated()) {
    Forget();
    return;
  }
  ++FChanges;
  Put(DataSet);
  FStamp = after;
}

void TTableMirror::AfterDelete(TDataSet* DataSet) {
  if (!FWritePending) {
    Forget();
    return;
  }
  FWritePending = false;
  auto* table = dynamic_cast<TROVADATable*>(DataSet);
  const TTableStamp after = table != nullptr ? SeenTableStamp(table->Cursor()) : TTableStamp();
  if (!after.Known) {
    Forget();
    return;
  }
  ++FChanges;
  Remove(FPendingId);
  FStamp = after;
}

// ---- TClientCodes ----

namespace {

// The UTF-8 form of a code: a code of plain ASCII characters (those CP932 gives as themselves) is its own.
std::string WideCode(const AnsiString& Code) {
  for (const char c : Code) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7D || b == 0x5C) return Cp932ToUtf8(Code);
  }
  return Code;
}

}  // namespace

AnsiString TClientCodes::LargestWithPrefix(const AnsiString& Prefix) const {
  const std::string wide = WideCode(Prefix);
  // The codes with the prefix lie together from its place on; the last of them is the largest.
  AnsiString best;
  for (auto it = FByWide.lower_bound(wide); it != FByWide.end() && it->first.compare(0, wide.size(), wide) == 0;
       ++it) {
    best = it->second.Code;
  }
  return best;
}

bool TClientCodes::Contains(const AnsiString& Code) const {
  Integer id = 0;
  return FirstIdOf(Code, id);
}

bool TClientCodes::FirstIdOf(const AnsiString& Code, Integer& Id) const {
  bool found = false;
  const auto range = FByWide.equal_range(WideCode(Code));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.Code != Code || (found && it->second.Id >= Id)) continue;
    Id = it->second.Id;
    found = true;
  }
  return found;
}

void TClientCodes::Clear() {
  ById.clear();
  FByWide.clear();
}

void TClientCodes::BeginWholeRead(TDataSet* Reader) {
  FReader = Reader;
  FReaderId = Reader->FieldByName("Id");
  FReaderCode = Reader->FieldByName("Kcode");
}

void TClientCodes::EndWholeRead() {
  FReader = nullptr;
  FReaderId = nullptr;
  FReaderCode = nullptr;
}

void TClientCodes::Put(TDataSet* Record) {
  TField* idField = Record == FReader ? FReaderId : Record->FieldByName("Id");
  TField* codeField = Record == FReader ? FReaderCode : Record->FieldByName("Kcode");
  const Integer id = idField->AsInteger();
  Remove(id);
  const AnsiString code = codeField->AsString();
  ById[id] = code;
  FByWide.emplace(WideCode(code), TCodeOfId{code, id});
}

void TClientCodes::Remove(Integer Id) {
  const auto found = ById.find(Id);
  if (found == ById.end()) return;
  const auto range = FByWide.equal_range(WideCode(found->second));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.Id == Id) {
      FByWide.erase(it);
      break;
    }
  }
  ById.erase(found);
}

// ---- TSavedDays ----

namespace {

// What the texts of a saved day's line depend on: the date layout and the decimal separator.
AnsiString TextSettings() { return ShortDateFormat + DateSeparator + DecimalSeparator; }

}  // namespace

void TSavedDays::Clear() {
  ByCode.clear();
  FCodeOfId.clear();
}

TSavedDays::TDayFields TSavedDays::FieldsOf(TDataSet* Record) {
  static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
  TDayFields f;
  f.Id = Record->FieldByName("Id");
  f.Kcode = Record->FieldByName("Kcode");
  f.Sday = Record->FieldByName("Sday");
  f.Label = Record->FieldByName("LabelStr");
  for (Integer g = 0; g < 5; ++g) f.Groups[g] = Record->FieldByName(kGroups[g]);
  f.Kcal = Record->FieldByName("Kcal");
  return f;
}

void TSavedDays::BeginWholeRead(TDataSet* Reader) {
  FReader = Reader;
  FReaderFields = FieldsOf(Reader);
  FDayTexts.clear();
}

void TSavedDays::EndWholeRead() {
  FReader = nullptr;
  FReaderFields = TDayFields();
  FDayTexts.clear();
}

AnsiString TSavedDays::DayText(TField* Sday, TDateTime Day) {
  // A whole read meets the same few hundred days again and again; the text settings stay as they are
  // while it runs.
  if (FReader == nullptr || Sday->IsNull()) return Sday->AsString();
  auto found = FDayTexts.find(Day);
  if (found == FDayTexts.end()) found = FDayTexts.emplace(Day, Sday->AsString()).first;
  return found->second;
}

namespace {

// The field's text as AsString gives it: a whole number of a float field is written as its digits (what
// the general format with 15 digits gives it, without its exact decimal expansion).
AnsiString FloatFieldText(TField* Field, double& Value) {
  Value = Field->AsFloat();
  if (Field->IsNull()) return AnsiString();
  if (Value != 0 && std::fabs(Value) < 1e15 && std::trunc(Value) == Value) {
    return IntToStr(static_cast<Int64>(Value));
  }
  return Field->AsString();
}

// FloatToFixedText(5, 1, Sum), the whole and the positive half sums (most of a day's) without formatting.
AnsiString SumText(double Sum) {
  if (Sum != 0 && std::fabs(Sum) < 1e15) {
    AnsiString text;
    if (std::trunc(Sum) == Sum) {
      text = IntToStr(static_cast<Int64>(Sum));
    } else if (Sum > 0 && std::trunc(Sum * 2) == Sum * 2) {
      text = IntToStr(static_cast<Int64>(Sum)) + ".5";
    } else {
      return FloatToFixedText(5, 1, Sum);
    }
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
  }
  return FloatToFixedText(5, 1, Sum);
}

}  // namespace

TSavedDayEntry TSavedDays::MakeEntry(const TDayFields& F, const AnsiString& DayText) {
  const AnsiString kcode = F.Kcode->AsString();
  TSavedDayEntry entry;
  entry.Number = F.Id->AsInteger();
  entry.Id = F.Id->AsString();
  entry.Day = F.Sday->AsDateTime();
  entry.Label = F.Label->AsString();
  // The same texts and the same sum as the list's line made from the record itself.
  entry.Tail.reserve(kcode.size() + DayText.size() + entry.Label.size() + 48);
  entry.Tail.append(1, ',').append(kcode).append(1, ',').append(DayText).append(1, ',').append(entry.Label);
  double sum = 0;
  for (TField* field : F.Groups) {
    double value = 0;
    entry.Tail.append(1, ',').append(FloatFieldText(field, value));
    sum += value;
  }
  double kcal = 0;
  entry.Tail.append(1, ',').append(SumText(sum));
  entry.Tail.append(1, ',').append(FloatFieldText(F.Kcal, kcal));
  return entry;
}

TSavedDayEntry TSavedDays::EntryOf(TDataSet* Record) {
  const TDayFields f = FieldsOf(Record);
  return MakeEntry(f, f.Sday->AsString());
}

void TSavedDays::Put(TDataSet* Record) {
  const TDayFields f = Record == FReader ? FReaderFields : FieldsOf(Record);
  const Integer id = f.Id->AsInteger();
  Remove(id);
  const AnsiString kcode = f.Kcode->AsString();
  TSavedDayEntry entry = MakeEntry(f, DayText(f.Sday, f.Sday->AsDateTime()));
  std::vector<TSavedDayEntry>& client = ByCode[kcode];
  // The table gives its records in the order of their Id, so a whole read only appends.
  auto at = client.end();
  if (!client.empty() && client.back().Number > id) {
    at = std::lower_bound(client.begin(), client.end(), id,
                          [](const TSavedDayEntry& e, Integer n) { return e.Number < n; });
  }
  client.insert(at, std::move(entry));
  FCodeOfId[id] = kcode;
}

void TSavedDays::Remove(Integer Id) {
  const auto found = FCodeOfId.find(Id);
  if (found == FCodeOfId.end()) return;
  const auto client = ByCode.find(found->second);
  if (client != ByCode.end()) {
    std::vector<TSavedDayEntry>& days = client->second;
    days.erase(std::remove_if(days.begin(), days.end(), [Id](const TSavedDayEntry& e) { return e.Number == Id; }),
               days.end());
    if (days.empty()) ByCode.erase(client);
  }
  FCodeOfId.erase(found);
}

bool TSavedDays::TextsOutdated() const { return FTextSettings != TextSettings(); }

void TSavedDays::NoteTextSettings() { FTextSettings = TextSettings(); }

// ---- TClientDaysReader ----

TClientDaysReader::TClientDaysReader(TROVADATable* Table) : FTable(std::make_unique<TROVADATable>(nullptr)) {
  FTable->SetDatabaseName(Table->DatabaseName());
  FTable->SetTableName(Table->TableName());
  FTable->SetReadOnly(true);
  FTable->Open();
  FCount = FTable->RecordCount();
  FTable->SetIndexName("Kcode");
}

TClientDaysReader::~TClientDaysReader() = default;

std::vector<TSavedDayEntry> TClientDaysReader::DaysOf(const AnsiString& Code) {
  // The index is on the code and the Id: the client's range runs from its code without an Id to its code
  // with the largest one, as the client table's link to its days gives them.
  TROVADATable& t = *FTable;
  t.SetRangeStart();
  t.FieldByName("Kcode")->SetAsString(Code);
  t.SetRangeEnd();
  t.FieldByName("Kcode")->SetAsString(Code);
  t.FieldByName("Id")->SetAsInteger(std::numeric_limits<Integer>::max());
  t.ApplyRange();
  std::vector<TSavedDayEntry> days;
  for (t.First(); !t.Eof(); t.Next()) days.push_back(TSavedDays::EntryOf(&t));
  return days;
}

// ---- TKnjCodeLookup ----

namespace {

bool IsAsciiCode(const AnsiString& Code) {
  for (const char c : Code) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

AnsiString AsciiUpper(AnsiString Code) {
  for (char& c : Code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Code;
}

}  // namespace

TKnjCodeLookup::TKnjCodeLookup() : TKnjCodeLookup(KnjCodeList) {}

TKnjCodeLookup::TKnjCodeLookup(const TStringList& List) : FList(&List) {
  FAscii = !List.Sorted() && !List.CaseSensitive();
  const Integer count = FAscii ? List.Count() : 0;
  FFirst.reserve(static_cast<size_t>(count));
  for (Integer i = 0; i < count && FAscii; ++i) {
    const AnsiString& code = List[i];
    FAscii = IsAsciiCode(code);
    FFirst.emplace(AsciiUpper(code), i);
  }
}

Integer TKnjCodeLookup::IndexOf(const AnsiString& Code) const {
  if (!FAscii || !IsAsciiCode(Code)) return FList->IndexOf(Code);
  const auto found = FFirst.find(AsciiUpper(Code));
  return found != FFirst.end() ? found->second : -1;
}

// ---- The module's mirrors ----

TClientCodes& ClientCodes() {
  static TClientCodes codes;
  return codes;
}

TSavedDays& SavedDays() {
  static TSavedDays days;
  return days;
}
