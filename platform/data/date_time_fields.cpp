/*
 * Converts date and time fields between TDateTime and text. Reads go through GetData, which
 * reports false for a null field, and writes end in SetData. The date and time kinds replace only
 * ParseText and DefaultFormat and share the rest.
 */
#include "platform/data/date_time_fields.h"

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

TDateTime TDateTimeField::ParseText(const AnsiString& Text) const { return StrToDateTime(Text); }

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime v = 0;
  return GetData(&v, false) ? v : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime Value) { SetData(&Value, false); }

AnsiString TDateTimeField::GetAsString() const {
  AnsiString text;
  GetText(text, false);
  return text;
}

void TDateTimeField::SetAsStringValue(const AnsiString& Value) {
  // Empty text makes the field null and never reaches ParseText.
  if (Value.empty()) {
    Clear();
  } else {
    SetAsDateTimeValue(ParseText(Value));
  }
}

void TDateTimeField::GetText(AnsiString& Text, bool DisplayText) const {
  TDateTime v = 0;
  if (!GetData(&v, false)) {
    Text.clear();
    return;
  }
  // DisplayFormat applies only to display text; GetAsString passes false and so keeps the default
  // format.
  Text = FormatDateTime(DisplayText && !FDisplayFormat.empty() ? FDisplayFormat : DefaultFormat(), v);
}

AnsiString TDateField::DefaultFormat() const { return ShortDateFormat; }
TDateTime TDateField::ParseText(const AnsiString& Text) const { return StrToDate(Text); }
AnsiString TTimeField::DefaultFormat() const { return LongTimeFormat; }
TDateTime TTimeField::ParseText(const AnsiString& Text) const { return StrToTime(Text); }
