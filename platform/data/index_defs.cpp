/*
 * Keeps the index definitions of a dataset and picks an index that can serve a given list of
 * fields. Field lists are text with semicolons between the names, and the lookups compare that
 * text without regard to case. The descending option and the list of descending fields are tied
 * together in their setters, so the order in which they are set matters.
 */
#include "platform/data/index_defs.h"

#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/strings.h"

void TIndexDef::Assign(const TPersistent* Source) {
  const auto* def = dynamic_cast<const TIndexDef*>(Source);
  if (def == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  TCollection* collection = Collection();
  if (collection != nullptr) collection->BeginUpdate();
  SetName(def->Name());
  // Copied directly rather than through the setters, which would adjust the options and the
  // descending fields to each other.
  FFields = def->FFields;
  FDescFields = def->FDescFields;
  FCaseInsFields = def->FCaseInsFields;
  FExpression = def->FExpression;
  FOptions = def->FOptions;
  Changed(false);
  if (collection != nullptr) collection->EndUpdate();
}

void TIndexDef::SetDescFields(const AnsiString& Value) {
  if (Value == FDescFields) return;
  if (!Value.empty()) FOptions.Include(ixDescending);
  FDescFields = Value;
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // Descending without named fields means all of them, so the whole field list is copied.
  if (FOptions.Contains(ixDescending) && FDescFields.empty()) FDescFields = FFields;
  Changed(false);
}

TIndexDefs::TIndexDefs(TDataSet* ADataSet) : TDefCollection(ADataSet, ADataSet, ItemClassOf<TIndexDef>()) {}

TIndexDef* TIndexDefs::Add(const AnsiString& Name, const AnsiString& Fields, TIndexOptions Options) {
  // Checked before anything is added, and without regard to case: "ByName" and "BYNAME" collide.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(db_msg::SDuplicateIndexName, {Name}, DataSet());
  BeginUpdate();
  TIndexDef* def = nullptr;
  try {
    def = AddIndexDef();
    def->SetName(Name);
    def->SetFields(Fields);
    // Must follow SetFields, because a descending option copies the field list as it stands at
    // this moment.
    def->SetOptions(Options);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

TIndexDef* TIndexDefs::Find(const AnsiString& Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (item == nullptr) DatabaseErrorFmt(db_msg::SIndexNotFound, {Name}, DataSet());
  return static_cast<TIndexDef*>(item);
}

// Tries for an exact field list first, so that an exact match late in the collection wins over a
// longer index before it. Descending and expression indexes are passed over. With CaseInsensitive
// false, either kind of index will do.
TIndexDef* TIndexDefs::GetIndexForFields(const AnsiString& Fields, bool CaseInsensitive) const {
  auto candidate = [&](const TIndexDef* def) {
    const TIndexOptions options = def->Options();
    if (options.Contains(ixDescending) || options.Contains(ixExpression)) return false;
    return !CaseInsensitive || options.Contains(ixCaseInsensitive);
  };
  for (Integer i = 0; i < Count(); ++i) {
    TIndexDef* def = Items(i);
    if (candidate(def) && AnsiSameText(def->Fields(), Fields)) return def;
  }
  const size_t length = Fields.size();
  for (Integer i = 0; i < Count(); ++i) {
    TIndexDef* def = Items(i);
    const AnsiString& own = def->Fields();
    // Accepts an index that starts with the wanted fields and goes on at a semicolon: for "A;B",
    // "A;B;C" qualifies but "A;BC" does not. The size test comes first to keep own[length] in
    // range.
    if (!candidate(def) || own.size() <= length || own[length] != ';') continue;
    if (AnsiSameText(own.substr(0, length), Fields)) return def;
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& Fields) const {
  TIndexDef* def = GetIndexForFields(Fields, false);
  if (def == nullptr) DatabaseErrorFmt(db_msg::SNoIndexForFields, {Fields}, DataSet());
  return def;
}

void TIndexDefs::Update() {
  if (DataSet() != nullptr) DataSet()->UpdateIndexDefs();
}
