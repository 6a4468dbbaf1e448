/*
 * Keeps a parameter's type, value, null state and bound state together, and finds parameters by
 * name. Two maps link field types and variant kinds: VarTypeOfField names the kind a held value
 * converts to when the type changes, and FieldTypeOfVar supplies the type when a value arrives
 * while it is unknown. Values come in through SetValue, Assign or AssignField and can go out to a
 * field through AssignTo. The calls that take a list of names resolve the whole list through
 * ParamByName first, so an unknown name raises before a value is changed.
 */
#include "platform/data/params.h"

#include "platform/data/db_errors.h"
#include "platform/data/field.h"
#include "platform/data/string_field.h"
#include "platform/rtl/strings.h"

namespace {

// The variant kind a value of a field type is held as; varEmpty for the types without one.
TVarType VarTypeOfField(TFieldType type) {
  // Memos, blobs and GUIDs are held as strings. ftCurrency and ftBCD share one kind, so a change
  // between them keeps the value. An answer of varEmpty makes SetDataType drop it.
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftBlob:
    case ftGraphic:
    case ftGuid: return varString;
    case ftSmallint: return varSmallint;
    case ftInteger:
    case ftAutoInc: return varInteger;
    case ftWord: return varWord;
    case ftLargeint: return varInt64;
    case ftBoolean: return varBoolean;
    case ftFloat: return varDouble;
    case ftCurrency:
    case ftBCD: return varCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime: return varDate;
    default: return varEmpty;
  }
}

}  // namespace

// Not the inverse of VarTypeOfField: varCurrency gives ftBCD and never ftCurrency, and varByte
// widens to ftSmallint.
TFieldType FieldTypeOfVar(TVarType type) {
  switch (type) {
    case varSmallint:
    case varShortInt:
    case varByte: return ftSmallint;
    case varInteger:
    case varLongWord: return ftInteger;
    case varSingle:
    case varDouble: return ftFloat;
    case varCurrency: return ftBCD;
    case varDate: return ftDateTime;
    case varString: return ftString;
    case varBoolean: return ftBoolean;
    case varWord: return ftWord;
    case varInt64: return ftLargeint;
    default: return ftUnknown;
  }
}

TParam::TParam(TParams* AParams, TParamType AParamType) : TCollectionItem(AParams), FParamType(AParamType) {}

void TParam::SetDataType(TFieldType Value) {
  FDataType = Value;
  // Without a value there is nothing to convert, so only the type changes.
  if (IsNull()) return;
  const TVarType target = VarTypeOfField(Value);
  if (target == varEmpty) {
    Clear();
    return;
  }
  try {
    FValue = VarAsType(FValue, target);
  } catch (const EVariantError&) {
    // The conversion error stops here: the parameter keeps the new type, becomes null and leaves
    // FBound as it was.
    Clear();
  }
}

void TParam::SetValue(const Variant& Value) {
  // An Empty value unbinds a parameter that was bound before, whereas Null counts as a value
  // given.
  FBound = !Value.IsEmpty();
  FNull = Value.IsClear();
  // A type once known stays, and the value is stored in its own kind without conversion to that
  // type. An Empty value maps to ftUnknown, so the type remains open for the next one.
  if (FDataType == ftUnknown) FDataType = FieldTypeOfVar(Value.VType());
  FValue = Value;
}

void TParam::SetTyped(TFieldType Type, const Variant& Value) {
  // The type is set first so that SetValue does not infer one; a memo would otherwise become
  // ftString. Writing the member directly also avoids converting an old value that is about to be
  // replaced.
  FDataType = Type;
  SetValue(Value);
}

void TParam::Clear() {
  // Type and bound state survive, so a bound parameter can be cleared and still count as given.
  FNull = true;
  FValue = Variant();
}

AnsiString TParam::AsString() const {
  if (IsNull()) return AnsiString();
  if (FDataType == ftBoolean) return FValue.AsBoolean() ? db_msg::STextTrue : db_msg::STextFalse;
  return FValue.AsString();
}

void TParam::Assign(const TPersistent* Source) {
  if (const auto* param = dynamic_cast<const TParam*>(Source)) {
    FDataType = param->FDataType;
    if (param->IsNull()) {
      Clear();
    } else {
      FValue = param->FValue;
      FNull = false;
    }
    FBound = param->FBound;
    FName = param->FName;
    // A parameter type already chosen here wins over the source's; just an unknown one is filled
    // in.
    if (FParamType == ptUnknown) FParamType = param->FParamType;
    FSize = param->FSize;
    FPrecision = param->FPrecision;
    FNumericScale = param->FNumericScale;
    return;
  }
  if (const auto* field = dynamic_cast<const TField*>(Source)) {
    AssignField(field);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TParam::AssignField(const TField* Field) {
  FDataType = Field->DataType();
  FSize = Field->Size();
  const Variant value = Field->Value();
  if (value.IsClear()) {
    Clear();
  } else {
    FValue = value;
    FNull = false;
  }
  // A null field binds too, since null is then the value given. Parameter type, precision and
  // scale stay as they were.
  FBound = true;
  FName = Field->FieldName();
}

void TParam::AssignTo(TPersistent* Dest) const {
  if (auto* field = dynamic_cast<TField*>(Dest)) {
    // Clear leaves an Empty variant behind, so null is passed on explicitly as Variant::Null.
    field->SetValue(IsNull() ? Variant::Null() : FValue);
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

TParams::TParams(TPersistent* AOwner) : TCollection(ItemClassOf<TParam>()), FOwner(AOwner) {}

TParam* TParams::CreateParam(TFieldType FieldType, const AnsiString& ParamName, TParamType ParamType) {
  auto* param = static_cast<TParam*>(Add());
  param->SetName(ParamName);
  param->SetParamType(ParamType);
  // The new item is still null, so this records the type without converting, and the parameter
  // stays unbound until a value is set.
  param->SetDataType(FieldType);
  return param;
}

TParam* TParams::FindParam(const AnsiString& Value) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (AnsiSameText(Items(i)->Name(), Value)) return Items(i);
  }
  return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& Value) const {
  TParam* param = FindParam(Value);
  // The cast gives nullptr when the owner is absent or is no component. The call has to raise, as
  // callers use the result without a test.
  if (param == nullptr) DatabaseErrorFmt(db_msg::SParameterNotFound, {Value}, dynamic_cast<const TComponent*>(FOwner));
  return param;
}

std::vector<TParam*> TParams::ParamList(const AnsiString& ParamNames) const {
  std::vector<TParam*> list;
  size_t pos = 0;
  // The bound includes the end position, and the step past it ends the loop: "A;B" is read at 0
  // and 2 and stops at 4. Blank names are skipped, so "A;;B" gives two parameters and an empty
  // string gives none.
  while (pos <= ParamNames.size()) {
    size_t end = ParamNames.find(';', pos);
    if (end == AnsiString::npos) end = ParamNames.size();
    const AnsiString name = Trim(ParamNames.substr(pos, end - pos));
    if (!name.empty()) list.push_back(ParamByName(name));
    pos = end + 1;
  }
  return list;
}

Variant TParams::ParamValues(const AnsiString& ParamNames) const {
  const std::vector<TParam*> list = ParamList(ParamNames);
  // One name answers the bare value, not an array of one; an empty list answers an empty array.
  if (list.size() == 1) return list[0]->Value();
  std::vector<Variant> values;
  for (TParam* param : list) values.push_back(param->Value());
  return Variant::ArrayOf(std::move(values));
}

void TParams::SetParamValues(const AnsiString& ParamNames, const Variant& Value) {
  const std::vector<TParam*> list = ParamList(ParamNames);
  if (list.size() == 1) {
    list[0]->SetValue(Value);
    return;
  }
  // Elements go by position, so "A;B" takes Value[0] and Value[1]. With a single name the value is
  // stored whole, even if it is an array.
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value[static_cast<Integer>(i)]);
}

void TParams::AssignValues(const TParams* Value) {
  for (Integer i = 0; i < Value->Count(); ++i) {
    TParam* mine = FindParam(Value->Items(i)->Name());
    // Names match without regard to case, but Assign copies the name too, so the parameter here
    // ends up with the source's spelling.
    if (mine != nullptr) mine->Assign(Value->Items(i));
  }
}

bool TParams::IsEqual(const TParams* Value) const {
  if (Value->Count() != Count()) return false;
  for (Integer i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = Value->Items(i);
    // Names are compared exactly here, unlike in FindParam. Parameter type, size, precision and
    // scale do not count.
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->IsNull() != b->IsNull() ||
        a->Bound() != b->Bound() || !VarSameValue(a->Value(), b->Value())) {
      return false;
    }
  }
  return true;
}
