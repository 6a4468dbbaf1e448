/*
 * Converts, compares and builds values whose kind is known only at run time. The kind tag FType
 * decides which field is meaningful: FInt holds integers, Booleans and Currency scaled by 10,000,
 * FDouble holds floats and dates, FString holds text and FItems holds array elements. Each
 * conversion tests the kind branch by branch, and what no branch accepts ends in a cast error.
 * VarAsType and the comparisons build on these conversions, so a change to one of them also
 * changes what counts as equal.
 */
#include "platform/rtl/variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

// Conversion table (rows: the kind held; "cast" raises EVariantTypeCastError):
//   to         Empty   Null   integers   floats/Date      Currency        Boolean    String
//   integer    0       cast   value      Round (even)     Round (even)    -1 / 0     integer text, else float
//                                                                                    text rounded, else cast
//   float      0       cast   value      value            value           -1 / 0     float text, else cast
//   Currency   0       cast   value      FloatToCurr      value           -1 / 0     currency text, else cast
//   Boolean    False   cast   <> 0       <> 0             <> 0            value      "True"/"False" (any
//                                                                                    case), numbers <> 0
//   String     ""      cast   IntToStr   FloatToStr,      CurrToStr       "True" /   value
//                                        DateTimeToStr                    "False"
//   Date       0       cast   value      value            value           cast       date-time text
// Arrays convert to nothing. Values outside the target's range raise EVariantOverflowError.

namespace {

// Boolean and Currency also live in FInt but are left out on purpose: read as plain integers, a
// Currency would come out 10,000 times too large and True would lose its value of -1.
bool IsIntegerKind(TVarType t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
         t == varLongWord || t == varInt64;
}

bool IsFloatKind(TVarType t) { return t == varSingle || t == varDouble || t == varDate; }

// Round half to even of a count of 1/10,000.
Int64 RoundCurrency(Int64 value) {
  // Division truncates toward zero, so the remainder alone decides the step: 25000 (2.5) gives q =
  // 2, which is even and stays 2, while 35000 (3.5) gives q = 3 and moves to 4.
  Int64 q = value / 10000;
  const Int64 r = value % 10000;
  const Int64 ar = r < 0 ? -r : r;
  // The direction comes from value, not q, because q is 0 for amounts between -1 and 1: -6000
  // gives q = 0 and must become -1.
  if (ar > 5000 || (ar == 5000 && (q % 2 != 0))) q += (value < 0 ? -1 : 1);
  return q;
}

bool RoundToInt64(long double value, Int64& result) {
  // NaN needs its own test because both range comparisons are false for it. The upper bound is
  // exclusive since 2^63 is one more than an Int64 can hold, while -2^63 itself fits.
  if (std::isnan(value) || value >= 9223372036854775808.0L || value < -9223372036854775808.0L) return false;
  result = Round(value);
  return true;
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.FType = varNull;
  return v;
}

// TDateTime is only an alias of double, so overloading cannot tell a date from a number; this
// factory sets the kind explicitly.
Variant Variant::FromDate(TDateTime value) {
  Variant v;
  v.FType = varDate;
  v.FDouble = value;
  return v;
}

Variant Variant::ArrayOf(std::vector<Variant> items) {
  Variant v;
  v.FType = varArray | varVariant;
  v.FItems = std::move(items);
  return v;
}

// Always throws, which is why the conversions can end with a call to it and have no return after
// it.
void Variant::CastError(TVarType target) const {
  throw EVariantTypeCastError(Format(rtl_msg::SVarTypeCastError, {VarTypeAsText(FType), VarTypeAsText(target)}));
}

void Variant::OverflowError(TVarType target) const {
  throw EVariantOverflowError(Format(rtl_msg::SVarOverflow, {VarTypeAsText(FType), VarTypeAsText(target)}));
}

Int64 Variant::AsInt64() const {
  if (FType == varEmpty) return 0;
  if (IsIntegerKind(FType)) return FInt;
  if (FType == varBoolean) return FInt != 0 ? -1 : 0;
  // FInt is the amount times 10,000 here, so it has to be scaled down and rounded rather than
  // returned as it is.
  if (FType == varCurrency) return RoundCurrency(FInt);
  Int64 result = 0;
  if (IsFloatKind(FType)) {
    if (!RoundToInt64(FDouble, result)) OverflowError(varInt64);
    return result;
  }
  if (FType == varString) {
    // Integer text is tried first so that long numbers do not pass through a floating-point value;
    // only text such as "2.5" falls through to the float parse and is rounded.
    if (TryStrToInt64(FString, result)) return result;
    Extended f = 0;
    if (TryStrToFloat(FString, f)) {
      if (!RoundToInt64(f, result)) OverflowError(varInt64);
      return result;
    }
  }
  CastError(varInt64);
}

Integer Variant::AsInteger() const {
  Int64 value = 0;
  // Errors from the 64-bit conversion are raised again so that the message names Integer, the type
  // the caller asked for, instead of Int64.
  try {
    value = AsInt64();
  } catch (const EVariantOverflowError&) {
    OverflowError(varInteger);
  } catch (const EVariantTypeCastError&) {
    CastError(varInteger);
  }
  if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) {
    OverflowError(varInteger);
  }
  return static_cast<Integer>(value);
}

double Variant::AsDouble() const {
  if (FType == varEmpty) return 0;
  if (IsIntegerKind(FType)) return static_cast<double>(FInt);
  if (FType == varBoolean) return FInt != 0 ? -1 : 0;
  if (FType == varCurrency) return static_cast<double>(FInt / 10000.0L);
  if (IsFloatKind(FType)) return FDouble;
  if (FType == varString) {
    double d = 0;
    if (TryStrToFloat(FString, d)) return d;
  }
  CastError(varDouble);
}

Currency Variant::AsCurrency() const {
  // The largest whole amount that can still be multiplied by 10,000 within an Int64:
  // 922337203685477. The limit is tested before multiplying, because signed overflow is undefined
  // behaviour.
  constexpr Int64 kMaxWhole = std::numeric_limits<Int64>::max() / 10000;
  if (FType == varEmpty) return Currency{};
  if (FType == varCurrency) return Currency{FInt};
  if (IsIntegerKind(FType) || FType == varBoolean) {
    const Int64 whole = FType == varBoolean ? (FInt != 0 ? -1 : 0) : FInt;
    if (whole > kMaxWhole || whole < -kMaxWhole) OverflowError(varCurrency);
    return Currency{whole * 10000};
  }
  if (IsFloatKind(FType)) {
    try {
      // FloatToCurr reports failure as EConvertError; it is translated so that callers see the
      // same overflow exception as for integers.
      return FloatToCurr(FDouble);
    } catch (const EConvertError&) {
      OverflowError(varCurrency);
    }
  }
  if (FType == varString) {
    Currency c;
    if (TryStrToCurr(FString, c)) return c;
  }
  CastError(varCurrency);
}

bool Variant::AsBoolean() const {
  if (FType == varEmpty) return false;
  // Currency can be tested unscaled, so even 0.0001, held as 1, is True.
  if (IsIntegerKind(FType) || FType == varBoolean || FType == varCurrency) return FInt != 0;
  if (IsFloatKind(FType)) return FDouble != 0;
  if (FType == varString) {
    if (SameText(FString, "True")) return true;
    if (SameText(FString, "False")) return false;
    Extended f = 0;
    if (TryStrToFloat(FString, f)) return f != 0;
  }
  CastError(varBoolean);
}

AnsiString Variant::AsString() const {
  switch (FType) {
    case varEmpty: return "";
    case varString: return FString;
    case varBoolean: return FInt != 0 ? "True" : "False";
    case varCurrency: return CurrToStr(Currency{FInt});
    // A Single is held widened to double, so it is limited to 7 significant digits; more would
    // show the digits the widening brings in.
    case varSingle: return FloatToStrF(FDouble, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(FDouble);
    case varDate: return DateTimeToStr(FDouble);
    default:
      if (IsIntegerKind(FType)) return IntToStr(FInt);
      CastError(varString);
  }
}

TDateTime Variant::AsDateTime() const {
  if (FType == varEmpty) return 0;
  // Boolean is missing here, so it falls through to the cast error although AsDouble would accept
  // it.
  if (IsIntegerKind(FType) || IsFloatKind(FType) || FType == varCurrency) return AsDouble();
  if (FType == varString) {
    TDateTime d = 0;
    if (TryStrToDateTime(FString, d)) return d;
  }
  CastError(varDate);
}

Integer Variant::ElementCount() const {
  if (!IsArray()) throw EVariantError(rtl_msg::SVarNotArray);
  return static_cast<Integer>(FItems.size());
}

const Variant& Variant::operator[](Integer index) const {
  // For a non-negative index, ElementCount also raises the not-an-array error, so FItems is
  // reached only for an array and an index from 0 to count - 1.
  if (index < 0 || index >= ElementCount()) throw EVariantBadIndexError(rtl_msg::SVarArrayBounds);
  return FItems[index];
}

Variant& Variant::operator[](Integer index) {
  if (index < 0 || index >= ElementCount()) throw EVariantBadIndexError(rtl_msg::SVarArrayBounds);
  return FItems[index];
}

bool Variant::operator==(const Variant& other) const { return VarSameValue(*this, other); }

Variant VarArrayOf(std::initializer_list<Variant> items) { return Variant::ArrayOf(std::vector<Variant>(items)); }

Integer VarArrayLowBound(const Variant& v, Integer Dim) {
  // Called only for its exception when v is not an array; the count is not needed.
  v.ElementCount();
  if (Dim != 1) throw EVariantBadIndexError(rtl_msg::SVarArrayBounds);
  return 0;
}

Integer VarArrayHighBound(const Variant& v, Integer Dim) {
  const Integer count = v.ElementCount();
  if (Dim != 1) throw EVariantBadIndexError(rtl_msg::SVarArrayBounds);
  // An empty array gives -1, so a loop from the low to the high bound runs zero times.
  return count - 1;
}

// Null is caught first because AsString raises a cast error for it.
AnsiString VarToStr(const Variant& v) { return v.IsNull() ? AnsiString() : v.AsString(); }

AnsiString VarToStrDef(const Variant& v, const AnsiString& Default) {
  return v.IsClear() ? Default : v.AsString();
}

Variant VarAsType(const Variant& v, TVarType type) {
  // Checks the range before the narrowing casts below, which would otherwise wrap silently: 300 as
  // a Byte would become 44.
  auto inRange = [&](Int64 value, Int64 lo, Int64 hi) {
    if (value < lo || value > hi) {
      throw EVariantOverflowError(Format(rtl_msg::SVarOverflow, {VarTypeAsText(v.VType()), VarTypeAsText(type)}));
    }
    return value;
  };
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant(static_cast<short>(inRange(v.AsInteger(), -32768, 32767)));
    case varShortInt: return Variant(static_cast<signed char>(inRange(v.AsInteger(), -128, 127)));
    case varByte: return Variant(static_cast<unsigned char>(inRange(v.AsInteger(), 0, 255)));
    case varWord: return Variant(static_cast<unsigned short>(inRange(v.AsInteger(), 0, 65535)));
    // Goes through AsInt64 because the upper half of the LongWord range does not fit an Integer.
    case varLongWord: return Variant(static_cast<unsigned int>(inRange(v.AsInt64(), 0, 4294967295LL)));
    case varInteger: return Variant(v.AsInteger());
    case varInt64: return Variant(static_cast<long long>(v.AsInt64()));
    case varSingle: return Variant(static_cast<float>(v.AsDouble()));
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDate(v.AsDateTime());
    case varBoolean: return Variant(v.AsBoolean());
    case varString: return Variant(v.AsString());
    default:
      throw EVariantTypeCastError(Format(rtl_msg::SVarTypeCastError, {VarTypeAsText(v.VType()), VarTypeAsText(type)}));
  }
}

AnsiString VarTypeAsText(TVarType type) {
  // The array flag is handled first and masked off for the recursive call, so an array made by
  // ArrayOf reads "Array Variant". The recursion ends only because the mask removes that flag.
  if (type & varArray) return "Array " + VarTypeAsText(type & varTypeMask);
  switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    default: return "Unknown";
  }
}

namespace {

// The value as a number for comparison. Against a floating-point value both sides are read as doubles
// (a Currency or a text of 0.1 then equals the double 0.1); otherwise long double holds every Int64 and
// every Currency exactly.
long double CompareNumber(const Variant& v, bool asDouble) {
  switch (v.VType()) {
    case varCurrency: {
      const long double value = v.AsCurrency().Value / 10000.0L;
      // Narrowing matters: 0.1 as long double differs from 0.1 as double, so without the cast a
      // Currency of 0.1 would not equal the double 0.1.
      return asDouble ? static_cast<double>(value) : value;
    }
    case varSingle:
    case varDouble:
    case varDate: return v.AsDouble();
    case varString: {
      if (asDouble) {
        double d = 0;
        if (TryStrToFloat(v.AsString(), d)) return d;
      } else {
        Extended f = 0;
        if (TryStrToFloat(v.AsString(), f)) return f;
      }
      throw EVariantTypeCastError(Format(rtl_msg::SVarTypeCastError, {"String", "Double"}));
    }
    default: {
      // Booleans arrive here as -1 or 0, so True compares as less than 1, not equal to it.
      const auto value = static_cast<long double>(v.AsInt64());
      return asDouble ? static_cast<double>(value) : value;
    }
  }
}

}  // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  // When either side is clear only the kinds are compared, and the result is never less or
  // greater.
  if (a.IsClear() || b.IsClear()) return a.VType() == b.VType() ? vrEqual : vrNotEqual;
  if (a.IsArray() || b.IsArray()) {
    if (!a.IsArray() || !b.IsArray() || a.ElementCount() != b.ElementCount()) return vrNotEqual;
    // Elements are compared recursively. Arrays have no order, so the first difference gives
    // vrNotEqual, and a cast error from an element reaches the caller.
    for (Integer i = 0; i < a.ElementCount(); ++i) {
      if (VarCompareValue(a[i], b[i]) != vrEqual) return vrNotEqual;
    }
    return vrEqual;
  }
  // Two texts compare by bytes even when both spell numbers: "10" is less than "9", whereas the
  // text "10" against the integer 9 is greater.
  if (a.VType() == varString && b.VType() == varString) {
    const Integer c = CompareStr(a.AsString(), b.AsString());
    return c == 0 ? vrEqual : (c < 0 ? vrLessThan : vrGreaterThan);
  }
  // A date against a text compares as dates, so "2024/01/02" matches the date it spells.
  long double x = 0, y = 0;
  if (a.VType() == varDate && b.VType() == varString) {
    x = a.AsDouble();
    y = b.AsDateTime();
  } else if (a.VType() == varString && b.VType() == varDate) {
    x = a.AsDateTime();
    y = b.AsDouble();
  } else {
    // One float or date makes both sides doubles, so the Int64 9007199254740993 equals the double
    // 9007199254740992. Two integers stay exact.
    const bool asDouble = IsFloatKind(a.VType()) || IsFloatKind(b.VType());
    x = CompareNumber(a, asDouble);
    y = CompareNumber(b, asDouble);
  }
  if (x == y) return vrEqual;
  return x < y ? vrLessThan : vrGreaterThan;
}

bool VarSameValue(const Variant& a, const Variant& b) {
  try {
    return VarCompareValue(a, b) == vrEqual;
  } catch (const EVariantTypeCastError&) {
    return false;  // a text that is no number is not the same as any number
  }
}
