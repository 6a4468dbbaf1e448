/*
 * Carries a column's value between callers and its dataset, and keeps the ordered list of a
 * dataset's columns. Reads and writes end in GetData and SetData, which pass them on to the
 * dataset, except that during OnValidate GetData answers from the value about to be stored. The
 * typed accessors are defaults that mostly raise until a derived kind overrides them. Membership
 * is recorded both in the field's FDataSet and in the dataset's list, and SetDataSet keeps the two
 * in step.
 */
#include "platform/data/field.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  // A field going away leaves its dataset's list without the checks a move makes.
  if (FDataSet != nullptr) FDataSet->FFields->Remove(this);
}

// Every check comes before the first change, so when one raises the field is still in its old
// list. The new dataset is checked first, then the old one. A field without a name skips the
// duplicate search. Passing nullptr only takes the field out.
void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (Value != nullptr) {
    Value->CheckInactive();
    if (!FFieldName.empty() && Value->FindField(FFieldName) != nullptr) {
      DatabaseErrorFmt(db_msg::SDuplicateFieldName, {FFieldName}, Value);
    }
  }
  if (FDataSet != nullptr) {
    FDataSet->CheckInactive();
    FDataSet->FFields->Remove(this);
    FDataSet = nullptr;
  }
  if (Value != nullptr) {
    Value->FFields->Add(this);
    FDataSet = Value;
  }
}

void TField::SetFieldName(const AnsiString& Value) {
  if (FDataSet != nullptr && !Value.empty()) {
    TField* other = FDataSet->FindField(Value);
    // Finding the field itself is no clash, so a name can change just its letter case, for example
    // from "code" to "Code".
    if (other != nullptr && other != this) DatabaseErrorFmt(db_msg::SDuplicateFieldName, {Value}, FDataSet);
  }
  FFieldName = Value;
}

void TField::SetFieldKind(TFieldKind Value) {
  // Setting the kind it already has returns before the check and so works on an open dataset;
  // SetSize checks even when the size is unchanged.
  if (Value == FFieldKind) return;
  CheckInactive();
  FFieldKind = Value;
}

void TField::SetSize(Integer Value) {
  CheckInactive();
  FSize = Value;
}

void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet) return;
  // The free notification moves along with the pointer: it is withdrawn from the old dataset and
  // requested from the new one. Notification relies on it to clear FLookupDataSet when that
  // dataset is freed.
  if (FLookupDataSet != nullptr) RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

Integer TField::Index() const { return FDataSet != nullptr ? FDataSet->FFields->IndexOf(this) : -1; }

void TField::SetIndex(Integer Value) {
  if (FDataSet != nullptr) FDataSet->FFields->SetFieldIndex(this, Value);
}

TDataSet* TField::CheckDataSet() const {
  if (FDataSet == nullptr) DatabaseErrorFmt(db_msg::SDataSetMissing, {DisplayName()}, this);
  return FDataSet;
}

void TField::CheckInactive() const {
  if (FDataSet != nullptr && FDataSet->Active()) DatabaseError(db_msg::SDataSetOpen, FDataSet);
}

bool TField::GetData(void* Buffer, bool NativeFormat) const {
  TDataSet* dataSet = CheckDataSet();
  // A nullptr FValidateBuffer means a clear is being validated, so the field reads as null. A
  // nullptr Buffer asks only whether there is a value, which is how IsNull uses this method. A
  // native read copies DataSize() bytes, so Buffer must have room for them.
  if (FValidating) {
    // Inside OnValidate the field reads the value about to be stored.
    if (FValidateBuffer != nullptr && Buffer != nullptr) {
      if (NativeFormat) {
        std::memcpy(Buffer, FValidateBuffer, static_cast<size_t>(DataSize()));
      } else {
        dataSet->DataConvert(const_cast<TField*>(this), FValidateBuffer, Buffer, false);
      }
    }
    return FValidateBuffer != nullptr;
  }
  return dataSet->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
}

void TField::SetData(const void* Buffer, bool NativeFormat) { CheckDataSet()->SetFieldData(this, Buffer, NativeFormat); }

void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  FValidating = true;
  FValidateBuffer = Buffer;
  try {
    // The flag and the buffer must be reset even if the handler throws. Otherwise later reads
    // would still be answered from FValidateBuffer, a pointer into the caller's memory, instead of
    // from the dataset. The exception goes on to the caller.
    OnValidate(this);
  } catch (...) {
    FValidating = false;
    FValidateBuffer = nullptr;
    throw;
  }
  FValidating = false;
  FValidateBuffer = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

bool TField::IsIndexField() const {
  return FDataSet != nullptr && FDataSet->GetIsIndexField(const_cast<TField*>(this));
}

void TField::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    Clear();
  } else if (const auto* field = dynamic_cast<const TField*>(Source)) {
    // The value travels as a variant, not as raw bytes whose layout belongs to one kind. A source
    // without a value gives Null, which SetAsVariant turns into Clear.
    SetValue(field->Value());
  } else {
    TComponent::Assign(Source);
  }
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

Variant TField::AsVariant() const { return IsNull() ? Variant::Null() : GetAsVariantValue(); }

void TField::SetAsVariant(const Variant& Value) {
  if (Value.IsClear()) {
    Clear();
  } else {
    SetVarValue(Value);
  }
}

AnsiString TField::Text() const {
  AnsiString text;
  // A handler replaces GetText altogether, and text starts empty, so a handler that sets nothing
  // yields an empty string. False asks for the edit text; DisplayText passes true.
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), text, false);
  } else {
    GetText(text, false);
  }
  return text;
}

void TField::SetText(const AnsiString& Value) {
  if (OnSetText) {
    OnSetText(this, Value);
  } else {
    SetAsString(Value);
  }
}

AnsiString TField::DisplayText() const {
  AnsiString text;
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), text, true);
  } else {
    GetText(text, true);
  }
  return text;
}

Variant TField::OldValue() const { return CheckDataSet()->GetStateFieldValue(dsOldValue, const_cast<TField*>(this)); }
Variant TField::NewValue() const { return CheckDataSet()->GetStateFieldValue(dsNewValue, const_cast<TField*>(this)); }
void TField::SetNewValue(const Variant& Value) { CheckDataSet()->SetStateFieldValue(dsNewValue, this, Value); }
Variant TField::CurValue() const { return CheckDataSet()->GetStateFieldValue(dsCurValue, const_cast<TField*>(this)); }

// AccessError does not return, so these bodies need no return statement. A derived kind overrides
// the conversions it supports, and the rest keep raising with the name of the requested type.
AnsiString TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(const AnsiString&) { AccessError("String"); }
Integer TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(Integer) { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
// Currency goes through the float accessors, so a kind that overrides only those can be read and
// written as Currency as well. Its Value counts ten-thousandths: 125000 is written as 12.5.
Currency TField::GetAsCurrency() const { return FloatToCurrChecked(GetAsFloat()); }
void TField::SetAsCurrencyValue(Currency Value) { SetAsFloat(static_cast<double>(Value.Value / 10000.0L)); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
Variant TField::GetAsVariantValue() const { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

void TField::GetText(AnsiString& Text, bool /*DisplayText*/) const { Text = GetAsString(); }

void TField::AccessError(const char* TypeName) const {
  DatabaseErrorFmt(db_msg::SFieldAccessError, {DisplayName(), TypeName}, FDataSet);
}

void TField::ConvertError(const char* Message, const AnsiString& Text) const {
  throw EConvertError(Format(Message, {Text, DisplayName()}));
}

void TField::RangeError(const AnsiString& Value, const AnsiString& Min, const AnsiString& Max) const {
  throw ERangeError(Format(db_msg::SFieldRangeError, {Value, DisplayName(), Min, Max}));
}

Currency TField::FloatToCurrChecked(double Value) const {
  try {
    return FloatToCurr(Value);
  } catch (const EConvertError&) {
    // The limits shown are those of Currency itself, INT64_MIN and INT64_MAX ten-thousandths, the
    // upper one being 922337203685477.5807. RangeError does not return, so nothing has to follow
    // the catch.
    RangeError(FloatToStr(Value), CurrToStr(Currency{INT64_MIN}), CurrToStr(Currency{INT64_MAX}));
  }
}

// --- TFields ---

TField* TFields::Fields(Integer Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(db_msg::SFieldIndexError, FDataSet);
  return FList[Index];
}

TField* TFields::FindField(const AnsiString& FieldName) const {
  for (TField* field : FList) {
    if (AnsiSameText(field->FieldName(), FieldName)) return field;
  }
  return nullptr;
}

TField* TFields::FieldByName(const AnsiString& FieldName) const {
  TField* field = FindField(FieldName);
  if (field == nullptr) DatabaseErrorFmt(db_msg::SFieldNotFound, {FieldName}, FDataSet);
  return field;
}

TField* TFields::FieldByNumber(Integer FieldNo) const {
  // FieldNo is 0 until the dataset binds its fields, so asking for 0 gives the first field not yet
  // bound.
  for (TField* field : FList) {
    if (field->FieldNo() == FieldNo) return field;
  }
  return nullptr;
}

Integer TFields::IndexOf(const TField* Field) const {
  const auto it = std::find(FList.begin(), FList.end(), Field);
  return it == FList.end() ? -1 : static_cast<Integer>(it - FList.begin());
}

std::vector<AnsiString> TFields::FieldNames() const {
  std::vector<AnsiString> names;
  for (TField* field : FList) names.push_back(field->FieldName());
  return names;
}

// Does no checking of its own: SetDataSet has already refused a duplicate name and an open
// dataset.
void TFields::Add(TField* Field) { FList.push_back(Field); }

// Takes the field out without freeing it or touching its FDataSet, which is left to the caller. A
// field that is not listed is ignored.
void TFields::Remove(TField* Field) {
  const auto it = std::find(FList.begin(), FList.end(), Field);
  if (it != FList.end()) FList.erase(it);
}

void TFields::SetFieldIndex(TField* Field, Integer Value) {
  const Integer current = IndexOf(Field);
  if (current < 0) return;
  // Value is the field's final position. Moving A to 2 in A, B, C, D leaves B, C, D after the
  // erase and gives B, C, A, D. The upper limit Count() - 1 equals the list's length after the
  // erase, so the insert can at most append. A listed field means Count() is at least 1, which
  // keeps the clamp's limits in order.
  Value = std::clamp<Integer>(Value, 0, Count() - 1);
  FList.erase(FList.begin() + current);
  FList.insert(FList.begin() + Value, Field);
}
