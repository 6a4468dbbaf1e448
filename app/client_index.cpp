#include "app/client_index.h"

#include <algorithm>

#include "app/data_module.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_codec.h"

// ---- TTableMirror ----

bool TTableMirror::Refresh(TROVADATable* Table) {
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
  Forget();
  // A component of its own: the module's table keeps its position, and follows no master while read.
  TROVADATable reader(nullptr);
  reader.SetDatabaseName(Table->DatabaseName());
  reader.SetTableName(Table->TableName());
  reader.SetReadOnly(true);
  reader.Open();
  try {
    for (reader.First(); !reader.Eof(); reader.Next()) Put(&reader);
  } catch (...) {
    Clear();
    throw;
  }
  reader.Close();
  NoteTextSettings();
  FStamp = now;
  FLoaded = true;
  ++FReads;
  return true;
}

void TTableMirror::Forget() {
  Clear();
  FLoaded = false;
  FStamp = TTableStamp();
  FWritePending = false;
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
  Remove(FPendingId);
  FStamp = after;
}

// ---- TClientCodes ----

AnsiString TClientCodes::LargestWithPrefix(const AnsiString& Prefix) const {
  const std::string wide = Cp932ToUtf8(Prefix);
  // The codes with the prefix lie together from its place on; the last of them is the largest.
  AnsiString best;
  for (auto it = FByWide.lower_bound(wide); it != FByWide.end() && it->first.compare(0, wide.size(), wide) == 0;
       ++it) {
    best = it->second;
  }
  return best;
}

bool TClientCodes::Contains(const AnsiString& Code) const {
  const auto range = FByWide.equal_range(Cp932ToUtf8(Code));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == Code) return true;
  }
  return false;
}

void TClientCodes::Clear() {
  ById.clear();
  FByWide.clear();
}

void TClientCodes::Put(TDataSet* Record) {
  const Integer id = Record->FieldByName("Id")->AsInteger();
  Remove(id);
  const AnsiString code = Record->FieldByName("Kcode")->AsString();
  ById[id] = code;
  FByWide.emplace(Cp932ToUtf8(code), code);
}

void TClientCodes::Remove(Integer Id) {
  const auto found = ById.find(Id);
  if (found == ById.end()) return;
  const auto range = FByWide.equal_range(Cp932ToUtf8(found->second));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == found->second) {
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

void TSavedDays::Put(TDataSet* Record) {
  static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
  TField* idField = Record->FieldByName("Id");
  const Integer id = idField->AsInteger();
  Remove(id);
  const AnsiString kcode = Record->FieldByName("Kcode")->AsString();
  TField* sday = Record->FieldByName("Sday");
  TSavedDayEntry entry;
  entry.Number = id;
  entry.Id = idField->AsString();
  entry.Day = sday->AsDateTime();
  entry.Label = Record->FieldByName("LabelStr")->AsString();
  // The same texts and the same sum as the list's line made from the record itself.
  entry.Tail = "," + kcode + "," + sday->AsString() + "," + entry.Label;
  double sum = 0;
  for (const char* g : kGroups) {
    TField* field = Record->FieldByName(g);
    entry.Tail += "," + field->AsString();
    sum += field->AsFloat();
  }
  entry.Tail += "," + FloatToFixedText(5, 1, sum) + "," + Record->FieldByName("Kcal")->AsString();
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

TKnjCodeLookup::TKnjCodeLookup() {
  const Integer count = KnjCodeList.Count();
  FFirst.reserve(static_cast<size_t>(count));
  for (Integer i = 0; i < count && FAscii; ++i) {
    const AnsiString& code = KnjCodeList[i];
    FAscii = IsAsciiCode(code);
    FFirst.emplace(AsciiUpper(code), i);
  }
}

Integer TKnjCodeLookup::IndexOf(const AnsiString& Code) const {
  if (!FAscii || !IsAsciiCode(Code)) return KnjCodeList.IndexOf(Code);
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
