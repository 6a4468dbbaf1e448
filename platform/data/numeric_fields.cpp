/*
 * Moves number field values between storage and text, Integer, double, Currency and Variant. Reads
 * start from GetData; when it answers false the text readers give an empty string and the number
 * readers 0. Writes of each kind end in one setter per class, SetChecked, SetAsLargeInt,
 * SetAsFloatValue or SetAsCurrencyValue, which tests the limits before SetData, so a refused value
 * leaves the field as it was. Empty text clears the field and is not parsed. GetText asks
 * TextFormat for a mask and uses the plain form of the kind when there is none.
 */
#include "platform/data/numeric_fields.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/data/bcd.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"

namespace {

// Round half to even of a count of 1/10,000 to whole units.
Int64 RoundCurrencyToWhole(Currency value) {
  // Division truncates toward zero, so q and r carry the sign of the value: 25000 gives 2 and 5000
  // and stays at 2, while 35000 gives 3 and 5000 and goes to 4.
  Int64 q = value.Value / 10000;
  const Int64 r = value.Value % 10000;
  const Int64 ar = r < 0 ? -r : r;
  // An odd negative q leaves -1, hence the test against 0 and not 1. The step takes its sign from
  // the value because q may be 0: -7500 has q 0 and must become -1.
  if (ar > 5000 || (ar == 5000 && q % 2 != 0)) q += value.Value < 0 ? -1 : 1;
  return q;
}

// The largest magnitude precision digits with decimals places hold, as text: 5 and 2 give "999.99".
AnsiString StringOfDigits(int precision, int decimals) {
  AnsiString s(static_cast<size_t>(precision - decimals), '9');
  // With as many decimals as digits there is no whole part, and the zero keeps the text a normal
  // number: 4 and 4 give "0.9999".
  if (s.empty()) s = "0";
  if (decimals > 0) s += "." + AnsiString(static_cast<size_t>(decimals), '9');
  return s;
}

}  // namespace

const AnsiString& TNumericField::TextFormat(bool DisplayText) const {
  if (DisplayText || FEditFormat.empty()) return FDisplayFormat;
  return FEditFormat;
}

// --- TIntegerField and its 16-bit forms ---

TIntegerField::TIntegerField(TComponent* AOwner) : TIntegerField(AOwner, ftInteger, INT32_MIN, INT32_MAX) {}

// Type fixes the storage width and sign, and the range must match it: SetChecked tests against
// this range while MinValue and MaxValue are both 0, then narrows to that width.
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType Type, Int64 MinRange, Int64 MaxRange)
    : TNumericField(AOwner), FMinRange(MinRange), FMaxRange(MaxRange) {
  SetDataType(Type);
}

// SetChecked also picks its copy width from this. ftAutoInc falls under the 4-byte case.
Integer TIntegerField::DataSize() const { return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4; }

// Widens by data type, so the same bits read differently: FFFF is -1 for ftSmallint and 65535 for
// ftWord. On false, Value is left untouched, which is why callers preset it to 0.
bool TIntegerField::GetValue(Int64& Value) const {
  Byte buffer[4] = {};
  if (!GetData(buffer)) return false;
  if (DataType() == ftSmallint) {
    std::int16_t v;
    std::memcpy(&v, buffer, 2);
    Value = v;
  } else if (DataType() == ftWord) {
    std::uint16_t v;
    std::memcpy(&v, buffer, 2);
    Value = v;
  } else {
    std::int32_t v;
    std::memcpy(&v, buffer, 4);
    Value = v;
  }
  return true;
}

void TIntegerField::SetChecked(Int64 Value) {
  // One nonzero limit puts both in force: MaxValue 100 with MinValue left at 0 accepts 0..100 and
  // refuses -5.
  const bool limited = FMinValue != 0 || FMaxValue != 0;
  const Int64 lo = limited ? FMinValue : FMinRange;
  const Int64 hi = limited ? FMaxValue : FMaxRange;
  if (Value < lo || Value > hi) RangeError(IntToStr(Value), IntToStr(lo), IntToStr(hi));
  Byte buffer[4] = {};
  if (DataSize() == 2) {
    const auto v = static_cast<std::uint16_t>(Value);  // both 16-bit kinds keep their bit pattern
    std::memcpy(buffer, &v, 2);
  } else {
    const auto v = static_cast<std::int32_t>(Value);
    std::memcpy(buffer, &v, 4);
  }
  SetData(buffer);
}

AnsiString TIntegerField::GetAsString() const {
  Int64 v = 0;
  return GetValue(v) ? IntToStr(v) : AnsiString();
}

void TIntegerField::SetAsStringValue(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  Int64 v = 0;
  // Parsing goes through 64 bits so that a number too big for the field, such as 70000 for ftWord,
  // reaches SetChecked and is reported as out of range, not as bad text.
  if (!TryStrToInt64(Value, v)) ConvertError(db_msg::SInvalidIntegerValue, Value);
  SetChecked(v);
}

// The cast loses nothing, since GetValue reads at most 32 bits. A null field and a stored 0 look
// the same here; GetAsString tells them apart.
Integer TIntegerField::GetAsInteger() const {
  Int64 v = 0;
  return GetValue(v) ? static_cast<Integer>(v) : 0;
}

void TIntegerField::SetAsIntegerValue(Integer Value) { SetChecked(Value); }

double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

void TIntegerField::SetAsFloatValue(double Value) {
  // Written as a negated comparison so that NaN is refused too. The bound lies just under 2^63,
  // about 9.223e18, so the rounded value still fits an Int64 before SetChecked applies the real
  // range.
  if (!(std::fabs(Value) < 9.2e18)) RangeError(FloatToStr(Value), IntToStr(FMinRange), IntToStr(FMaxRange));
  SetChecked(Round(Value));
}

// Widened before the multiplication: 2147483647 * 10000 does not fit 32 bits.
Currency TIntegerField::GetAsCurrency() const { return Currency{Int64{GetAsInteger()} * 10000}; }

Variant TIntegerField::GetAsVariantValue() const {
  const Integer v = GetAsInteger();
  if (DataType() == ftSmallint) return Variant(static_cast<short>(v));
  if (DataType() == ftWord) return Variant(static_cast<unsigned short>(v));
  return Variant(v);
}

void TIntegerField::SetVarValue(const Variant& Value) {
  // Wide kinds go through the field's range check; the others convert as Integer (and say so if they fail).
  const TVarType type = Value.VType();
  const bool wide = type == varInt64 || type == varLongWord || type == varDouble || type == varSingle ||
                    type == varCurrency || type == varDate;
  SetChecked(wide ? Value.AsInt64() : Value.AsInteger());
}

void TIntegerField::GetText(AnsiString& Text, bool DisplayText) const {
  Int64 v = 0;
  if (!GetValue(v)) {
    Text.clear();
    return;
  }
  const AnsiString& format = TextFormat(DisplayText);
  Text = format.empty() ? IntToStr(v) : FormatFloat(format, static_cast<Extended>(v));
}

// The base constructor has already set ftInteger; this replaces the type and keeps the 32-bit
// range.
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

// --- TLargeintField ---

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftLargeint); }

Int64 TLargeintField::AsLargeInt() const {
  Int64 v = 0;
  return GetData(&v) ? v : 0;
}

void TLargeintField::SetAsLargeInt(Int64 Value) {
  // With both limits 0 there is nothing to test, because any Int64 fits the storage.
  if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue)) {
    RangeError(IntToStr(Value), IntToStr(FMinValue), IntToStr(FMaxValue));
  }
  SetData(&Value);
}

AnsiString TLargeintField::GetAsString() const {
  Int64 v = 0;
  return GetData(&v) ? IntToStr(v) : AnsiString();
}

void TLargeintField::SetAsStringValue(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  Int64 v = 0;
  if (!TryStrToInt64(Value, v)) ConvertError(db_msg::SInvalidIntegerValue, Value);
  SetAsLargeInt(v);
}

Integer TLargeintField::GetAsInteger() const {
  const Int64 v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) RangeError(IntToStr(v), IntToStr(Integer{INT32_MIN}), IntToStr(Integer{INT32_MAX}));
  return static_cast<Integer>(v);
}

void TLargeintField::SetAsFloatValue(double Value) {
  // NaN and magnitudes from 9.2e18 up must stop here, as Round has to deliver an Int64.
  if (!(std::fabs(Value) < 9.2e18)) {
    RangeError(FloatToStr(Value), IntToStr(std::numeric_limits<Int64>::min()), IntToStr(std::numeric_limits<Int64>::max()));
  }
  SetAsLargeInt(Round(Value));
}

void TLargeintField::GetText(AnsiString& Text, bool DisplayText) const {
  Int64 v = 0;
  if (!GetData(&v)) {
    Text.clear();
    return;
  }
  const AnsiString& format = TextFormat(DisplayText);
  Text = format.empty() ? IntToStr(v) : FormatFloat(format, static_cast<Extended>(v));
}

// --- TFloatField and TCurrencyField ---

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

// A value outside 2..15 moves to the nearer end without an error: 0 becomes 2 and 20 becomes 15.
// Fifteen digits is what a double is sure to keep.
void TFloatField::SetPrecision(Integer Value) { FPrecision = Value < 2 ? 2 : (Value > 15 ? 15 : Value); }

double TFloatField::Get() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

AnsiString TFloatField::GetAsString() const {
  double v = 0;
  // Precision limits the digits here as well as in GetText, so with a low setting this text may
  // not read back to the stored value.
  return GetData(&v) ? FloatToStrF(v, ffGeneral, FPrecision, 0) : AnsiString();
}

void TFloatField::SetAsStringValue(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  double v = 0;
  if (!TryStrToFloat(Value, v)) ConvertError(db_msg::SInvalidFloatValue, Value);
  SetAsFloatValue(v);
}

Integer TFloatField::GetAsInteger() const {
  const double v = Get();
  // The bounds lie half a unit outside the Integer range: 2147483647.4 still rounds to 2147483647,
  // while 2147483647.5 could round up past it and is refused. NaN fails the comparison and is
  // refused as well.
  if (!(v > -2147483648.5 && v < 2147483647.5)) {
    RangeError(FloatToStr(v), IntToStr(Integer{INT32_MIN}), IntToStr(Integer{INT32_MAX}));
  }
  return static_cast<Integer>(Round(v));
}

void TFloatField::SetAsFloatValue(double Value) {
  if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue)) {
    RangeError(FloatToStr(Value), FloatToStr(FMinValue), FloatToStr(FMaxValue));
  }
  SetData(&Value);
}

void TFloatField::GetText(AnsiString& Text, bool DisplayText) const {
  double v = 0;
  if (!GetData(&v)) {
    Text.clear();
    return;
  }
  const AnsiString& format = TextFormat(DisplayText);
  if (!format.empty()) {
    Text = FormatFloat(format, v);
  } else if (FCurrency) {
    // The edit text takes ffFixed, which adds no currency symbol, so the user edits a bare number.
    Text = FloatToStrF(v, DisplayText ? ffCurrency : ffFixed, FPrecision, CurrencyDecimals);
  } else {
    Text = FloatToStrF(v, ffGeneral, FPrecision, 0);
  }
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  // Affects the text alone; the value is still stored as a double.
  SetCurrency(true);
}

// --- TBCDField ---

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  // Size is the count of decimals that SetAsCurrencyValue allows, and four is as many as a
  // Currency has.
  SetSize(4);
}

// The false asks for the Currency form and not the 34-byte native TBcd, so a Currency is a large
// enough buffer. The SetData call in SetAsCurrencyValue has to pass the same.
bool TBCDField::GetValue(Currency& Value) const { return GetData(&Value, false); }

AnsiString TBCDField::GetAsString() const {
  Currency c;
  return GetValue(c) ? CurrToStr(c) : AnsiString();
}

void TBCDField::SetAsStringValue(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  Currency c;
  if (!TryStrToCurr(Value, c)) ConvertError(db_msg::SInvalidFloatValue, Value);
  SetAsCurrencyValue(c);
}

Integer TBCDField::GetAsInteger() const {
  // Rounding in 64 bits lets the range test see the carry: 2147483647.5 becomes 2147483648 and is
  // refused.
  const Int64 v = RoundCurrencyToWhole(GetAsCurrency());
  if (v < INT32_MIN || v > INT32_MAX) RangeError(IntToStr(v), IntToStr(Integer{INT32_MIN}), IntToStr(Integer{INT32_MAX}));
  return static_cast<Integer>(v);
}

double TBCDField::GetAsFloat() const { return static_cast<double>(CurrToFloat(GetAsCurrency())); }

Currency TBCDField::GetAsCurrency() const {
  Currency c;
  return GetValue(c) ? c : Currency{};
}

void TBCDField::SetAsCurrencyValue(Currency Value) {
  if ((FMinValue.Value != 0 || FMaxValue.Value != 0) && (Value < FMinValue || Value > FMaxValue)) {
    RangeError(CurrToStr(Value), CurrToStr(FMinValue), CurrToStr(FMaxValue));
  }
  // A value needing more digits than the field holds is refused here rather than stored cut.
  TBcd probe;
  // The conversion is run for its answer alone: probe is dropped and SetData gets the Currency.
  // With Precision 5 and Size 2, 1000 needs six digits and is refused with the limits -999.99 and
  // 999.99.
  const int decimals = Size() < 0 ? 0 : (Size() > 4 ? 4 : Size());
  // Precision 0 counts as 32 digits. A Currency has at most 19, so its whole part then fits
  // whatever the decimals.
  if (!CurrToBCD(Value, probe, FPrecision == 0 ? 32 : FPrecision, decimals)) {
    RangeError(CurrToStr(Value), "-" + StringOfDigits(FPrecision == 0 ? 32 : FPrecision, decimals),
               StringOfDigits(FPrecision == 0 ? 32 : FPrecision, decimals));
  }
  SetData(&Value, false);
}

Variant TBCDField::GetAsVariantValue() const { return Variant(GetAsCurrency()); }

void TBCDField::GetText(AnsiString& Text, bool DisplayText) const {
  Currency c;
  if (!GetValue(c)) {
    Text.clear();
    return;
  }
  const AnsiString& format = TextFormat(DisplayText);
  if (!format.empty()) {
    Text = FormatFloat(format, CurrToFloat(c));
  } else if (FCurrency && DisplayText) {
    // Money form is for display only; the edit text falls through to CurrToStr.
    Text = CurrToStrF(c, ffCurrency, CurrencyDecimals);
  } else {
    Text = CurrToStr(c);
  }
}
