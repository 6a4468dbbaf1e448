/*
 * Keeps the named definitions of a dataset and turns a column definition into a live field.
 * Setters end in Changed, which reaches TDefCollection::Update and from there the dataset's
 * DefChanged. CreateField asks the dataset for a class, or DefaultFieldClass when there is no
 * dataset, then configures the new field before attaching it.
 */
#include "platform/data/field_defs.h"

#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/strings.h"

void TNamedItem::SetName(const AnsiString& Value) {
  FName = Value;
  Changed(false);
}

TDefCollection::TDefCollection(TDataSet* ADataSet, TPersistent* AOwner, TItemClass ItemClass)
    : TOwnedCollection(AOwner, std::move(ItemClass)), FDataSet(ADataSet) {}

TNamedItem* TDefCollection::Find(const AnsiString& AName) const {
  const Integer i = IndexOf(AName);
  return i < 0 ? nullptr : static_cast<TNamedItem*>(TCollection::Items(i));
}

// A linear scan, so with names that differ only in case the first one is found.
Integer TDefCollection::IndexOf(const AnsiString& AName) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (AnsiSameText(static_cast<TNamedItem*>(TCollection::Items(i))->Name(), AName)) return i;
  }
  return -1;
}

std::vector<AnsiString> TDefCollection::GetItemNames() const {
  std::vector<AnsiString> names;
  for (Integer i = 0; i < Count(); ++i) names.push_back(static_cast<TNamedItem*>(TCollection::Items(i))->Name());
  return names;
}

// The changed item is ignored: the dataset is told only which collection changed.
void TDefCollection::Update(TCollectionItem* /*Item*/) {
  if (FDataSet != nullptr) FDataSet->DefChanged(this);
}

void TFieldDef::SetRequired(bool Value) {
  if (Value) {
    FAttributes.Include(faRequired);
  } else {
    FAttributes.Exclude(faRequired);
  }
  Changed(false);
}

void TFieldDef::Assign(const TPersistent* Source) {
  const auto* def = dynamic_cast<const TFieldDef*>(Source);
  if (def == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  // The update bracket merges the notices from SetName and Changed into one. An item outside a
  // collection has nothing to bracket.
  TCollection* collection = Collection();
  if (collection != nullptr) collection->BeginUpdate();
  SetName(def->Name());
  FFieldNo = def->FFieldNo;
  FDataType = def->FDataType;
  FSize = def->FSize;
  FPrecision = def->FPrecision;
  FAttributes = def->FAttributes;
  FInternalCalcField = def->FInternalCalcField;
  Changed(false);
  if (collection != nullptr) collection->EndUpdate();
}

TFieldClass TFieldDef::FieldClass() const {
  const auto* defs = dynamic_cast<const TDefCollection*>(Collection());
  TDataSet* dataSet = defs != nullptr ? defs->DataSet() : nullptr;
  return dataSet != nullptr ? dataSet->GetFieldClass(FDataType) : DefaultFieldClass(FDataType);
}

TField* TFieldDef::CreateField(TComponent* Owner) {
  const auto* defs = dynamic_cast<const TDefCollection*>(Collection());
  TDataSet* dataSet = defs != nullptr ? defs->DataSet() : nullptr;
  // Tested before the class lookup because DefaultFieldClass has no entry for ftUnknown either,
  // and the error would then speak of an unsupported type.
  if (FDataType == ftUnknown) DatabaseErrorFmt(db_msg::SFieldUndefinedType, {Name()}, dataSet);
  const TFieldClass fieldClass = FieldClass();
  if (fieldClass == nullptr) DatabaseErrorFmt(db_msg::SFieldUnsupportedType, {Name()}, dataSet);
  TField* field = fieldClass(Owner);
  try {
    // The kinds without a size keep the one they chose.
    if (FSize != 0 || FDataType == ftString || FDataType == ftFixedChar) field->SetSize(FSize);
    field->SetFieldName(Name());
    field->SetRequired(Required());
    field->SetReadOnly(FAttributes.Contains(faReadonly));
    if (FInternalCalcField) field->SetFieldKind(fkInternalCalc);
    // Attached last, so the dataset receives a field that already has its name, size and kind.
    field->SetDataSet(dataSet);
  } catch (...) {
    // A failed setup must not leave a half-configured field behind with Owner.
    delete field;
    throw;
  }
  return field;
}

TFieldDefs::TFieldDefs(TDataSet* ADataSet) : TDefCollection(ADataSet, ADataSet, ItemClassOf<TFieldDef>()) {}

TFieldDef* TFieldDefs::Add(const AnsiString& Name, TFieldType DataType, Integer Size, bool Required) {
  if (Name.empty()) DatabaseError(db_msg::SFieldNameMissing, DataSet());
  BeginUpdate();
  TFieldDef* def = nullptr;
  try {
    def = AddFieldDef();
    def->SetName(Name);
    // The new item is already counted: with two definitions present, Count() is now 3 and the new
    // one gets number 3.
    def->SetFieldNo(Count());
    def->SetDataType(DataType);
    def->SetSize(Size);
    def->SetRequired(Required);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

// Hides the base Find, which returns nullptr for an unknown name; this one raises instead.
TFieldDef* TFieldDefs::Find(const AnsiString& Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (item == nullptr) DatabaseErrorFmt(db_msg::SFieldNotFound, {Name}, DataSet());
  return static_cast<TFieldDef*>(item);
}

void TFieldDefs::Update() {
  if (Updated() || DataSet() == nullptr) return;
  DataSet()->InitFieldDefs();
  // Set only after InitFieldDefs returns, so if that raises, this call does not mark the
  // definitions as up to date.
  SetUpdated(true);
}
