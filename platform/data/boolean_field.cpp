/*
 * Maps a 16-bit stored number to a boolean and to one of two display texts, and back. A field
 * without a value reads as false but has an empty text, so only the text tells the two apart. Text
 * input is matched first and then stored through SetAsBooleanValue.
 */
#include "platform/data/boolean_field.h"

#include <cstdint>

#include "platform/data/db_errors.h"
#include "platform/rtl/strings.h"

TBooleanField::TBooleanField(TComponent* AOwner)
    : TField(AOwner), FTrueText(db_msg::STextTrue), FFalseText(db_msg::STextFalse) {
  SetDataType(ftBoolean);
}

void TBooleanField::SetDisplayValues(const AnsiString& Value) {
  const Integer p = AnsiPos(";", Value);
  if (p == 0) {
    FTrueText = Value;
    // With no false text, matches rejects it, so typed text can then only store True.
    FFalseText.clear();
  } else {
    // Positions count from 1: in "Yes;No" p is 4, giving the first 3 characters and the rest from
    // 5.
    FTrueText = Copy(Value, 1, p - 1);
    FFalseText = Copy(Value, p + 1, Length(Value));
  }
}

bool TBooleanField::GetAsBoolean() const {
  std::int16_t v = 0;
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBooleanValue(bool Value) {
  const std::int16_t v = Value ? 1 : 0;
  SetData(&v);
}

AnsiString TBooleanField::GetAsString() const {
  std::int16_t v = 0;
  if (!GetData(&v)) return AnsiString();
  return v != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsStringValue(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // The text or a leading part of it; False is tried first, as the platform does.
  auto matches = [&](const AnsiString& text) {
    return !text.empty() && AnsiSameText(Value, CutToBytes(text, Value.size())) && Value.size() <= text.size();
  };
  // The order decides shared beginnings: with "On;Off", typing "O" stores False.
  if (matches(FFalseText)) {
    SetAsBooleanValue(false);
  } else if (matches(FTrueText)) {
    SetAsBooleanValue(true);
  } else {
    ConvertError(db_msg::SInvalidBoolValue, Value);
  }
}
