/*
 * Holds the declarations of custom functions and turns them into the entries the engine core
 * takes. Reads and writes of a function go through its reference, the first item of the same name,
 * which each item caches and the collection drops whenever its items change. Before a change, the
 * setters find the owning collection and ask it whether the engine is inactive, so a refused
 * change leaves the declaration as it was. BuildDescriptors then checks the finished declarations
 * one by one and copies them into plain entries.
 */
#include "db/components/custom_functions.h"

#include "db/components/engine_component.h"
#include "db/engine/field_types.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// Gives nullptr for no item and for an item of some other collection; callers take that as "no
// engine to ask".
const TROVADAFunctions* FunctionsOf(const TCollectionItem* Item) {
  return Item != nullptr ? dynamic_cast<const TROVADAFunctions*>(Item->Collection()) : nullptr;
}

// The functions collection a parameter collection belongs to through its function, or nullptr.
const TROVADAFunctions* FunctionsOf(const TROVADAFunctionParams* Params) {
  // The owner of a parameter collection is the function item that made it, so the way up is
  // parameters, function, functions collection. An owner of another class ends as nullptr.
  return FunctionsOf(dynamic_cast<const TCollectionItem*>(Params->GetOwner()));
}

// Declarations outside a functions collection have no engine to protect and may change at any
// time.
void CheckInactive(const TROVADAFunctions* Functions) {
  if (Functions != nullptr) Functions->CheckEngineInactive();
}

void CheckInactive(const TROVADAFunctionParams* Params) {
  if (Params != nullptr) CheckInactive(FunctionsOf(Params));
}

}  // namespace

// Only the listed engine types pass. For any other, SubType is set back to 0 as well, so no
// subtype is left beside a type of 0; ftCursor, for one, ends there.
Byte FunctionEngineType(TFieldType DataType, Byte& SubType) {
  Byte type = 0;
  FieldTypeToEngineType(DataType, type, SubType);
  switch (type) {
    case kEngineString: case kEngineDate: case kEngineBlob: case kEngineBoolean: case kEngineSmallInt:
    case kEngineInteger: case kEngineFloat: case kEngineBCD: case kEngineBytes: case kEngineTime:
    case kEngineTimeStamp: case kEngineWord: case kEngineVarBytes: case kEngineLargeInt:
      return type;
    default:
      SubType = 0;
      return 0;
  }
}

// ---- TROVADAFunctionParam ----

void TROVADAFunctionParam::SetDataType(TFieldType Value) {
  // Equality is tested before the engine is asked, so writing the type it already has raises
  // nothing even while the engine runs.
  if (Value == FDataType) return;
  CheckInactive(dynamic_cast<const TROVADAFunctionParams*>(Collection()));
  FDataType = Value;
}

void TROVADAFunctionParam::Assign(const TPersistent* Source) {
  // Asked here as well as in SetDataType: a running engine refuses the whole assignment, even from
  // a source of the same type.
  CheckInactive(dynamic_cast<const TROVADAFunctionParams*>(Collection()));
  if (const auto* source = dynamic_cast<const TROVADAFunctionParam*>(Source)) {
    SetDataType(source->DataType());
    return;
  }
  TCollectionItem::Assign(Source);
}

// ---- TROVADAFunctionParams ----

TROVADAFunctionParams::TROVADAFunctionParams(TPersistent* Owner)
    : TOwnedCollection(Owner, ItemClassOf<TROVADAFunctionParam>()) {}

void TROVADAFunctionParams::Assign(const TPersistent* Source) {
  CheckInactive(this);
  TOwnedCollection::Assign(Source);
}

void TROVADAFunctionParams::AssignTo(TPersistent* Dest) const {
  if (auto* dest = dynamic_cast<TROVADAFunctionParams*>(Dest)) {
    // The destination's own Assign does the copy, so it is the destination's engine that is asked.
    dest->Assign(this);
    return;
  }
  TOwnedCollection::AssignTo(Dest);
}

// ---- TROVADAFunction ----

TROVADAFunction::TROVADAFunction(TCollection* Collection)
    : TCollectionItem(Collection), FParams(new TROVADAFunctionParams(this)) {}

// Deletes the item's own list, not Params(), which may be the list of another item.
TROVADAFunction::~TROVADAFunction() { delete FParams; }

TROVADAFunction* TROVADAFunction::GetReference() const {
  if (FReference != nullptr) return FReference;
  auto* self = const_cast<TROVADAFunction*>(this);
  // The item is its own reference until the search says otherwise. This is the final answer for an
  // item without a name or outside a functions collection. For items "Twice" and "TWICE" the
  // second one finds the first, as the search ignores case.
  FReference = self;
  if (const TROVADAFunctions* functions = FunctionsOf(this)) {
    if (!FName.empty()) FReference = functions->FindFunctionChecked(FName);
  }
  return FReference;
}

void TROVADAFunction::SetName(const AnsiString& Value) {
  TROVADAFunction* reference = GetReference();
  // Compared with the letter case, unlike the search: "f" to "F" is a change and needs an inactive
  // engine.
  if (Value == reference->FName) return;
  CheckInactive(FunctionsOf(this));
  reference->FName = Value;
  // Which items share a definition follows the names.
  Changed(true);
}

void TROVADAFunction::SetResultType(TFieldType Value) {
  TROVADAFunction* reference = GetReference();
  if (Value == reference->FResultType) return;
  CheckInactive(FunctionsOf(this));
  reference->FResultType = Value;
}

void TROVADAFunction::SetParams(const TROVADAFunctionParams* Value) {
  CheckInactive(FunctionsOf(this));
  // Params() is the list of the reference, so all items of that name see the new parameters.
  Params()->Assign(Value);
}

void TROVADAFunction::Assign(const TPersistent* Source) {
  // Asked before any part is copied, so a running engine refuses even a source with equal values.
  // The source is read through its own reference: an item that shares a definition hands over the
  // shared one.
  CheckInactive(FunctionsOf(this));
  if (const auto* source = dynamic_cast<const TROVADAFunction*>(Source)) {
    SetResultType(source->ResultType());
    SetName(source->Name());
    Params()->Assign(source->Params());
    return;
  }
  TCollectionItem::Assign(Source);
}

AnsiString TROVADAFunction::GetDisplayName() const {
  const AnsiString& name = Name();
  return name.empty() ? TCollectionItem::GetDisplayName() : name;
}

// ---- TROVADAFunctions ----

TROVADAFunctions::TROVADAFunctions(TROVADAEngine* Owner)
    : TOwnedCollection(Owner, ItemClassOf<TROVADAFunction>()), FEngine(Owner) {}

void TROVADAFunctions::CheckEngineInactive() const {
  // An engine that is still loading is not asked for its state, so stored declarations can be read
  // in.
  if (FEngine == nullptr || FEngine->ComponentState().Contains(csLoading)) return;
  if (FEngine->Active()) DatabaseError(rovada_msg::SEngineActive);
}

TROVADAFunction* TROVADAFunctions::Items(Integer Index) const {
  // Two indexes may give the same pointer. Code that needs the item really stored at Index, such
  // as FindFunction and ClearReferences, calls TCollection::Items instead.
  return static_cast<TROVADAFunction*>(TCollection::Items(Index))->GetReference();
}

TROVADAFunction* TROVADAFunctions::FindFunction(const AnsiString& Name) const {
  // Searching upwards makes the lowest index win, which is what makes the first item of a name its
  // definition.
  for (Integer i = 0; i < Count(); ++i) {
    auto* item = static_cast<TROVADAFunction*>(TCollection::Items(i));
    // The item's own name: reading Name() would resolve references while they are being resolved.
    if (SameText(item->FName, Name)) return item;
  }
  return nullptr;
}

TROVADAFunction* TROVADAFunctions::FindFunctionChecked(const AnsiString& Name) const {
  TROVADAFunction* found = FindFunction(Name);
  if (found == nullptr) DatabaseErrorFmt(rovada_msg::SFunctionNotFound, {Name});
  return found;
}

Integer TROVADAFunctions::BuildDescriptors(std::vector<TCustomFunctionEntry>& Descriptors, Integer Capacity) const {
  Descriptors.clear();
  // Refused before any entry is built. Later errors leave the entries made so far in Descriptors,
  // so the vector counts only after a normal return.
  if (Count() > Capacity) DatabaseErrorFmt(rovada_msg::STooManyFunctions, {Capacity});
  Descriptors.reserve(static_cast<size_t>(Count()));
  for (Integer i = 0; i < Count(); ++i) {
    // Items that share a definition still give one entry each, with equal contents.
    const TROVADAFunction* function = Items(i);
    TCustomFunctionEntry entry;
    entry.Name = CutToBytes(function->Name(), kMaxFunctionNameLength);
    Byte subType = 0;
    entry.ResultType = FunctionEngineType(function->ResultType(), subType);
    // ResultSize carries the subtype, not a length.
    entry.ResultSize = subType;
    if (entry.ResultType == 0) DatabaseErrorFmt(rovada_msg::SNoFunctionResultType, {function->Name()});
    const TROVADAFunctionParams* params = function->Params();
    // Must stand before the loop that writes entry.Params[j]: with a limit of 64, j ends at 63 at
    // most, and the count fits the Byte of ParamCount.
    if (params->Count() > kMaxCustomFunctionParams) {
      DatabaseErrorFmt(rovada_msg::STooManyFunctionParams, {function->Name(), kMaxCustomFunctionParams});
    }
    entry.ParamCount = static_cast<Byte>(params->Count());
    for (Integer j = 0; j < params->Count(); ++j) {
      Byte paramSubType = 0;
      const Byte type = FunctionEngineType(params->Items(j)->DataType(), paramSubType);
      if (type == 0) DatabaseErrorFmt(rovada_msg::SNoFunctionParamType, {function->Name()});
      entry.Params[j] = {type, paramSubType};
    }
    Descriptors.push_back(entry);
  }
  return static_cast<Integer>(Descriptors.size());
}

void TROVADAFunctions::Assign(const TPersistent* Source) {
  CheckEngineInactive();
  TOwnedCollection::Assign(Source);
}

void TROVADAFunctions::AssignTo(TPersistent* Dest) const {
  if (auto* dest = dynamic_cast<TROVADAFunctions*>(Dest)) {
    dest->Assign(this);
    return;
  }
  TOwnedCollection::AssignTo(Dest);
}

void TROVADAFunctions::ClearReferences() const {
  // An item still being built joins before it is a function: dynamic_cast passes it by.
  for (Integer i = 0; i < Count(); ++i) {
    if (auto* item = dynamic_cast<TROVADAFunction*>(TCollection::Items(i))) item->ClearReference();
  }
}

void TROVADAFunctions::Update(TCollectionItem* Item) {
  // Cleared before the base class goes on, so whatever it calls resolves the references anew.
  // SetName relies on this through Changed(true).
  ClearReferences();
  TOwnedCollection::Update(Item);
}

void TROVADAFunctions::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  // An item that leaves may be another's reference, one that joins may become one: no cache may stay, even
  // inside an update bracket.
  ClearReferences();
  TOwnedCollection::Notify(Item, Action);
}
