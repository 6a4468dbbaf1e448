// The provider operations of TROVADATable: the table named by the provider, its index definitions, the
// default order and key fields from them, and parameters as a range on the active index.
#include "db/components/table_component.h"
#include "platform/data/params.h"

inline constexpr const char* STableNameWithFolder = "Table name '%s' must not name a folder";

namespace {

bool AllFieldsExist(const TDataSet& DataSet, const TIndexDef& Definition) {
  const std::vector<AnsiString> names = SplitFieldNames(Definition.Fields());
  // An index that names no fields cannot serve as an order or key, so it does not pass as having
  // all of them.
  if (names.empty()) return false;
  for (const AnsiString& name : names) {
    if (DataSet.FindField(name) == nullptr) return false;
  }
  return true;
}

}  // namespace

void TROVADATable::PSSetCommandText(const AnsiString& CommandText) {
  // An empty command keeps the present table name.
  if (CommandText.empty()) return;
  // The provider's client names a table of this dataset's database, never a file elsewhere.
  if (CommandText.find_first_of("\\/:") != AnsiString::npos) {
    DatabaseErrorFmt(STableNameWithFolder, {CommandText}, this);
  }
  SetTableName(CommandText);
}

std::unique_ptr<TIndexDefs> TROVADATable::PSGetIndexDefs(TIndexOptions IndexTypes) {
  // The definitions are brought up to date first, as the selection is made from the list as it
  // stands.
  IndexDefs()->Update();
  return SelectIndexDefs(*IndexDefs(), IndexTypes);
}

// Returns the first match in definition order, or null. The result still belongs to IndexDefs, and
// callers update the definitions beforehand.
TIndexDef* TROVADATable::FindIndexOfKind(TIndexOption Option) {
  for (Integer i = 0; i < IndexDefs()->Count(); ++i) {
    TIndexDef* definition = IndexDefs()->Items(i);
    if (definition->Options().Contains(Option) && AllFieldsExist(*this, *definition)) return definition;
  }
  return nullptr;
}

std::unique_ptr<TIndexDef> TROVADATable::PSGetDefaultOrder() {
  IndexDefs()->Update();
  TIndexDef* found = nullptr;
  // The index in use is preferred, by name first and then by its fields. If the lookup raises, the
  // error is swallowed and the primary index, then a unique one, is tried instead.
  try {
    if (!IndexName().empty()) {
      found = IndexDefs()->Find(IndexName());
    } else if (!IndexFieldNames().empty()) {
      found = IndexDefs()->FindIndexForFields(IndexFieldNames());
    }
    if (found != nullptr) {
      // The list itself is not used. GetFieldList is called so that an index naming a field the
      // dataset lacks raises and is given up.
      std::vector<TField*> fields;
      GetFieldList(fields, found->Fields());
    }
  } catch (const std::exception&) {
    found = nullptr;
  }
  if (found == nullptr) found = FindIndexOfKind(ixPrimary);
  if (found == nullptr) found = FindIndexOfKind(ixUnique);
  if (found == nullptr) return nullptr;
  // The caller gets its own copy, independent of the table's definitions.
  auto result = std::make_unique<TIndexDef>(nullptr);
  result->Assign(found);
  return result;
}

AnsiString TROVADATable::PSGetKeyFields() {
  AnsiString result = TROVADADBDataSet::PSGetKeyFields();
  // Inherited key fields win, and a table that does not exist has no indexes to read.
  if (!result.empty() || !TableExists()) return result;
  IndexDefs()->Update();
  const TIndexDef* unique = nullptr;
  // With no fields in the dataset, FindIndexOfKind would reject each index because its fields
  // cannot be found. The first unique index is then taken on its options alone.
  if (FieldCount() == 0) {
    for (Integer i = 0; i < IndexDefs()->Count() && unique == nullptr; ++i) {
      if (IndexDefs()->Items(i)->Options().Contains(ixUnique)) unique = IndexDefs()->Items(i);
    }
  } else {
    unique = FindIndexOfKind(ixUnique);
  }
  return unique != nullptr ? unique->Fields() : AnsiString();
}

void TROVADATable::PSSetParams(TParams* Params) {
  if (Params != nullptr && Params->Count() > 0) {
    // The table must be open before the range keys are edited. Start and end receive the same
    // values, so a parameter Code = "A" leaves just the records whose Code is "A".
    Open();
    SetRangeStart();
    AssignRangeParams(Params);
    SetRangeEnd();
    AssignRangeParams(Params);
    ApplyRange();
  } else if (Active()) {
    // No parameters means no restriction, so an open table loses its range; a closed one is not
    // opened for this.
    CancelRange();
  }
  PSReset();
}

void TROVADATable::AssignRangeParams(const TParams* Params) {
  for (Integer i = 0; i < Params->Count(); ++i) {
    const TParam* param = Params->Items(i);
    // A named parameter goes to the field of that name, an unnamed one to the index field at its
    // own position. The caller must have begun a range start or end, so that the values land in
    // that key and not in a record.
    TField* field = param->Name().empty() ? GetIndexField(i) : FieldByName(param->Name());
    field->SetAsVariant(param->Value());
  }
}
