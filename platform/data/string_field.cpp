/*
 * Stores text columns in a zero-terminated native buffer and converts other types by way of that
 * text. The typed getters and setters all end in GetAsString or SetAsStringValue, so these two
 * alone touch the buffer. A derived class changes the capacity by overriding DataSize, TextBytes
 * and CutText, which have to agree with each other.
 */
#include "platform/data/string_field.h"

#include <cstring>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSize(20);
}

AnsiString TStringField::GetAsString() const {
  // The extra zero byte keeps the buffer terminated. When GetData answers false, the text is
  // empty.
  std::vector<char> buffer(static_cast<size_t>(DataSize()) + 1, '\0');
  if (!GetData(buffer.data())) return AnsiString();
  return AnsiString(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(TextBytes())));
}

AnsiString TStringField::CutText(const AnsiString& Value) const {
  return CutToBytes(Value, static_cast<size_t>(Size()));
}

void TStringField::SetAsStringValue(const AnsiString& Value) {
  const AnsiString text = CutText(Value);
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  // The copy fits because CutText leaves at most TextBytes bytes and DataSize is one more, so a
  // terminating zero remains.
  std::memcpy(buffer.data(), text.data(), text.size());
  SetData(buffer.data());
}

Integer TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsIntegerValue(Integer Value) { SetAsStringValue(IntToStr(Value)); }
double TStringField::GetAsFloat() const { return static_cast<double>(StrToFloat(GetAsString())); }
void TStringField::SetAsFloatValue(double Value) { SetAsStringValue(FloatToStr(Value)); }
Currency TStringField::GetAsCurrency() const { return StrToCurr(GetAsString()); }
void TStringField::SetAsCurrencyValue(Currency Value) { SetAsStringValue(CurrToStr(Value)); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeValue(TDateTime Value) { SetAsStringValue(DateTimeToStr(Value)); }

// Looks at the first character only: "Yes" is true, "1" and empty text are false.
bool TStringField::GetAsBoolean() const {
  const AnsiString s = GetAsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBooleanValue(bool Value) { SetAsStringValue(Value ? "T" : "F"); }

Variant TStringField::GetAsVariantValue() const { return Variant(GetAsString()); }

void TStringField::SetVarValue(const Variant& Value) { SetAsStringValue(Value.AsString()); }

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

AnsiString TWideStringField::CutText(const AnsiString& Value) const {
  size_t end = 0;
  // Advances by whole characters, one or two bytes each. With Size 3, four double-byte characters
  // stop at end = 6, which is also the limit TextBytes sets.
  for (Integer n = 0; n < Size() && end < Value.size(); ++n) end += CharLengthAt(Value, end);
  return CutToBytes(Value.substr(0, end), static_cast<size_t>(TextBytes()));
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
  SetSize(38);
}
