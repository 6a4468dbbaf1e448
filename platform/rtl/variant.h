// Variant, the runtime's self-describing value: Empty, Null, the integer kinds, Int64, floating point,
// Currency, Date, Boolean, CP932 strings and arrays of variants. Values convert between kinds by the
// runtime's rules and raise EVariantTypeCastError ("Could not convert variant of type (Null) into type
// (Integer)") or EVariantOverflowError when they cannot. A Variant is a plain value; any thread may use its own.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

// The runtime's variant type codes; an array reports varArray | varVariant.
using TVarType = Word;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

class EVariantError : public Exception { using Exception::Exception; };
class EVariantTypeCastError : public EVariantError { using EVariantError::EVariantError; };
class EVariantOverflowError : public EVariantError { using EVariantError::EVariantError; };
class EVariantBadIndexError : public EVariantError { using EVariantError::EVariantError; };

namespace rtl_msg {
inline constexpr const char* SVarTypeCastError = "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* SVarOverflow = "Overflow while converting variant of type (%s) into type (%s)";
inline constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
inline constexpr const char* SVarNotArray = "Variant is not an array";
}  // namespace rtl_msg

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(int v) : FType(varInteger), FInt(v) {}
  Variant(long v) : FType(varInt64), FInt(v) {}
  Variant(long long v) : FType(varInt64), FInt(v) {}
  Variant(short v) : FType(varSmallint), FInt(v) {}
  Variant(signed char v) : FType(varShortInt), FInt(v) {}
  Variant(unsigned char v) : FType(varByte), FInt(v) {}
  Variant(unsigned short v) : FType(varWord), FInt(v) {}
  Variant(unsigned int v) : FType(varLongWord), FInt(v) {}
  Variant(unsigned long v) : FType(varInt64), FInt(static_cast<Int64>(v)) {}
  Variant(unsigned long long v) : FType(varInt64), FInt(static_cast<Int64>(v)) {}
  Variant(float v) : FType(varSingle), FDouble(v) {}
  Variant(double v) : FType(varDouble), FDouble(v) {}
  Variant(Currency v) : FType(varCurrency), FInt(v.Value) {}
  Variant(bool v) : FType(varBoolean), FInt(v ? 1 : 0) {}
  Variant(const char* v) : FType(varString), FString(v ? v : "") {}
  Variant(const AnsiString& v) : FType(varString), FString(v) {}

  static Variant Null();
  static Variant FromDate(TDateTime value);
  static Variant ArrayOf(std::vector<Variant> items);

  TVarType VType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  // Empty or Null.
  bool IsClear() const { return FType == varEmpty || FType == varNull; }
  bool IsArray() const { return FType == (varArray | varVariant); }

  // Conversions by the runtime's rules (see variant.cpp for the table). Empty reads as 0, False or "";
  // Null converts to nothing and raises the type-cast error.
  Integer AsInteger() const;
  Int64 AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  AnsiString AsString() const;
  TDateTime AsDateTime() const;

  // Elements of an array variant, 0-based; anything else raises EVariantError.
  Integer ElementCount() const;
  const Variant& operator[](Integer index) const;
  Variant& operator[](Integer index);

  // VarSameValue: both Null (or both Empty) are the same; Null is never the same as a value.
  bool operator==(const Variant& other) const;
  bool operator!=(const Variant& other) const { return !(*this == other); }

 private:
  [[noreturn]] void CastError(TVarType target) const;
  [[noreturn]] void OverflowError(TVarType target) const;

  TVarType FType = varEmpty;
  Int64 FInt = 0;       // integer kinds, Boolean (0/1), Currency (1/10,000)
  double FDouble = 0;   // Single, Double, Date
  AnsiString FString;   // String
  std::vector<Variant> FItems;  // array
};

// The runtime's free functions over variants.
inline Variant Null() { return Variant::Null(); }
inline Variant Unassigned() { return Variant(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsClear(const Variant& v) { return v.IsClear(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline TVarType VarType(const Variant& v) { return v.VType(); }
Variant VarArrayOf(std::initializer_list<Variant> items);
// Bounds of the array's one dimension (Dim must be 1): 0 and ElementCount - 1.
Integer VarArrayLowBound(const Variant& v, Integer Dim);
Integer VarArrayHighBound(const Variant& v, Integer Dim);
// The text of a value, "" for Null and Empty.
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& Default);
// The value converted to the type code (varEmpty, varNull, an integer kind, varDouble, varCurrency,
// varDate, varBoolean or varString).
Variant VarAsType(const Variant& v, TVarType type);
// The runtime's name of a type code: "Empty", "Null", "Integer", "String", "Array Variant", ...
AnsiString VarTypeAsText(TVarType type);
// Compares two values: numbers by value (as doubles when either side is a floating-point value), strings
// byte-wise (CompareStr), a string against a number as a number. Null or Empty on one side only gives
// vrNotEqual; both Null (or both Empty) give vrEqual. A text that is no number against a number raises
// EVariantTypeCastError.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
// VarCompareValue(a, b) == vrEqual, and False where that would raise.
bool VarSameValue(const Variant& a, const Variant& b);
