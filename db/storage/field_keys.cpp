/*
 * Turns field values into index key segments, and field definitions into a fixed byte record and
 * back. Numeric, date and time keys are written so that comparing them byte by byte as unsigned
 * values gives the order of the values. FieldValueToKey picks the conversion by data type, and
 * strings are the exception, since their segments hold the text itself. SaveFieldDescriptor and
 * LoadFieldDescriptor share the offsets below, so a change to one needs the same change in the
 * other and breaks records already stored. The remaining functions derive sizes from the type and
 * check whether a text is acceptable as a field's value.
 */
#include "db/storage/field_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "db/storage/engine_conversions.h"
#include "db/storage/engine_locale.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/exceptions.h"

namespace {

// Offsets of the items in the stored definition.
constexpr int kDescFieldNo = 0;
// A short string takes a length byte and then its characters. From 2 to 63 there are 61 bytes, so
// at most 60 characters fit before the description begins; a larger kMaxFieldNameLength would
// overwrite it.
constexpr int kDescName = 2;
constexpr int kDescDescription = 63;
constexpr int kDescDataType = 164;
constexpr int kDescSubType = 165;
constexpr int kDescSize = 166;
constexpr int kDescDecimals = 168;
// An odd offset, one reason why words are read and written byte by byte.
constexpr int kDescPhysicalSize = 169;
constexpr int kDescPhysicalDecimals = 171;
constexpr int kDescOffset = 172;
constexpr int kDescRequired = 174;
constexpr int kDescCharCase = 175;
// This text and the two after it have 101 bytes each: the length byte and at most 100 characters.
constexpr int kDescMinValue = 176;
constexpr int kDescMaxValue = 277;
constexpr int kDescDefaultValue = 378;
constexpr int kDescCompression = 479;
constexpr int kDescNoSpace = 480;

// Low byte first, the reverse of the key order in BigEndian: 0x0102 is stored as 02 01.
void PutWord(Byte* raw, int offset, Word value) {
  raw[offset] = static_cast<Byte>(value & 0xFF);
  raw[offset + 1] = static_cast<Byte>(value >> 8);
}

Word GetWord(const Byte* raw, int offset) {
  return static_cast<Word>(raw[offset] | (raw[offset + 1] << 8));
}

void PutShortString(Byte* raw, int offset, int maxLength, const AnsiString& text) {
  // The cut size must fit the single length byte. Bytes after a short text are not touched here;
  // they are zero because SaveFieldDescriptor clears the record first.
  const AnsiString cut = CutToBytes(text, static_cast<size_t>(maxLength));
  raw[offset] = static_cast<Byte>(cut.size());
  std::memcpy(raw + offset + 1, cut.data(), cut.size());
}

// Every short string of the record starts early enough that 255 characters after it stay inside the record.
AnsiString GetShortString(const Byte* raw, int offset) {
  const int length = raw[offset];
  return AnsiString(reinterpret_cast<const char*>(raw + offset + 1), static_cast<size_t>(length));
}

bool IsCurrentValue(const AnsiString& text, const char* name) { return SameText(text, name); }

// Fills the key from its end, so the highest byte comes first and decides a comparison: 0x80000005
// in 4 bytes becomes 80 00 00 05. Bits above the given byte count are dropped.
void BigEndian(std::uint64_t v, int bytes, Byte* key) {
  for (int i = bytes - 1; i >= 0; --i) {
    key[i] = static_cast<Byte>(v & 0xFF);
    v >>= 8;
  }
}

// The Currency value of a stored 34-byte BCD (precision byte, sign bit and places, two digits a byte), rounded
// to 4 decimals with halves to even.
Int64 BcdToCurrencyValue(const Byte* bcd) {
  const int precision = bcd[0];
  const bool negative = (bcd[1] & 0x80) != 0;
  const int places = bcd[1] & 0x3F;
  if (precision == 0) return 0;
  // 64 digits fill the 32 bytes after the two header bytes, so this limit also keeps digit()
  // inside the 34-byte value.
  if (precision > 64 || places > precision) throw EConvertError("Invalid BCD value");
  // Even positions are in the high half of a byte and odd ones in the low half, counted from the
  // most significant digit.
  auto digit = [&](int i) {
    const Byte b = bcd[2 + i / 2];
    const int d = i % 2 == 0 ? b >> 4 : b & 0x0F;
    if (d > 9) throw EConvertError("Invalid BCD value");
    return d;
  };
  // The digits down to the fourth decimal make the Currency count; the ones after it only round.
  const int kept = places > 4 ? precision - (places - 4) : precision;
  // Testing after each digit keeps the value below 2^64 before it is next multiplied by 10, so the
  // 128-bit number cannot overflow.
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 64;
  unsigned __int128 value = 0;
  for (int i = 0; i < kept; ++i) {
    value = value * 10 + static_cast<unsigned>(digit(i));
    if (value >= kLimit) throw EConvertError("BCD value out of the Currency range");
  }
  // Fewer than four places are filled up with zeros: 12.5 has the digits 125 and one place, and
  // three steps give 125000.
  for (int i = places; i < 4; ++i) {
    value *= 10;
    if (value >= kLimit) throw EConvertError("BCD value out of the Currency range");
  }
  // 1.23455 keeps 12345 with a 5 left over; 12345 is odd, so it becomes 12346. 1.23445 keeps the
  // even 12344. Any digit other than zero after the 5 rounds up in both cases.
  if (kept < precision) {
    const int first = digit(kept);
    bool rest = false;
    for (int i = kept + 1; i < precision; ++i) rest = rest || digit(i) != 0;
    if (first > 5 || (first == 5 && (rest || (value & 1) != 0))) ++value;
  }
  // Checked after rounding, which may add the one that passes the limit. The negative side reaches
  // one further, as in any 64-bit two's complement number.
  const unsigned __int128 top = negative ? (static_cast<unsigned __int128>(1) << 63)
                                         : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (value > top) throw EConvertError("BCD value out of the Currency range");
  const auto magnitude = static_cast<std::uint64_t>(value);
  // Negated while unsigned, because -2^63 has no positive counterpart in Int64.
  return negative ? static_cast<Int64>(0 - magnitude) : static_cast<Int64>(magnitude);
}

// Fills the whole segment: the text, then zeros. At most size - 1 bytes are copied, so the last
// byte is zero even when the text fills the field.
void StringToKey(const TFieldDescriptor& Field, const char* Text, Byte* Segment, LongWord LocaleID, bool NoCase) {
  const Word size = GetFieldValueSize(Field);
  std::memset(Segment, 0, size);
  if (size == 0) return;
  // At most the field's bytes are read, so a value without its zero never reads past the field. The segment
  // holds the text itself, whatever the locale: the index pages compare string segments by the table's
  // locale, and a sort key would not fit the segment size fixed on disk.
  const size_t length = strnlen(Text, size);
  if (!NoCase) {
    std::memcpy(Segment, Text, std::min<size_t>(length, size - 1u));
    return;
  }
  // Folded on a copy, so the caller's value is never changed.
  std::string copy(Text, length);
  UpperCaseLocale(LocaleID, copy.data());
  std::memcpy(Segment, copy.data(), std::min<size_t>(copy.size(), size - 1u));
}

}  // namespace

// PhysicalSize follows from Size and the types, so it must be computed again after any of them
// changes. With Size 20 a plain string takes 21 bytes and a wide one 41. Types without a case keep
// Size itself.
void ComputeFieldPhysicalSize(TFieldDescriptor& Field) {
  Field.PhysicalSize = Field.Size;
  switch (Field.DataType) {
    case ftString:
      Field.PhysicalSize = static_cast<Word>(Field.SubType == fstWideString ? Field.Size * 2 + 1 : Field.Size + 1);
      break;
    case ftDate: case ftInteger: case ftTime: Field.PhysicalSize = 4; break;
    case ftBlob: Field.PhysicalSize = 8; break;
    case ftBoolean: case ftSmallInt: case ftWord: Field.PhysicalSize = 2; break;
    case ftFloat: case ftTimeStamp: case ftLargeInt: Field.PhysicalSize = 8; break;
    case ftBCD: Field.PhysicalSize = kBcdSize; break;
    default: break;
  }
}

void SetFieldPhysicalDecimals(TFieldDescriptor& Field) { Field.PhysicalDecimals = Field.Decimals; }

// An upper limit for the type, not the size of a given field: a blob has 513 here but a
// PhysicalSize of 8. An unknown type gives 0.
Word GetFieldTypeMaxSize(Byte DataType, Byte SubType) {
  switch (DataType) {
    case ftString: return SubType == fstWideString ? 256 : SubType == fstGuid ? 39 : 513;
    case ftDate: case ftInteger: case ftTime: return 4;
    case ftBoolean: case ftSmallInt: case ftWord: return 2;
    case ftFloat: case ftTimeStamp: case ftLargeInt: return 8;
    case ftBCD: return kBcdSize;
    case ftBlob: case ftBytes: case ftVarBytes: return 513;
    default: return 0;
  }
}


void IntegerToKey(Integer Value, Byte* Key) {
  // Flipping the sign bit moves the negative numbers below the positive ones: -1 becomes 7F FF FF
  // FF, 0 becomes 80 00 00 00.
  BigEndian(static_cast<std::uint32_t>(Value) ^ 0x80000000u, 4, Key);
}

// Already unsigned, so no bit is flipped; a SmallInt must not go through here, or -1 would sort
// after 32767.
void WordToKey(Word Value, Byte* Key) { BigEndian(Value, 2, Key); }

void SmallIntToKey(SmallInt Value, Byte* Key) {
  BigEndian(static_cast<std::uint16_t>(static_cast<std::uint16_t>(Value) ^ 0x8000u), 2, Key);
}

// Positive values get the top bit set. Negative ones have all bits inverted, since a larger
// magnitude must sort lower: -2.0 starts with 3F FF, -1.0 with 40 0F and 1.0 with BF F0.
void FloatToKey(double Value, Byte* Key) {
  std::uint64_t bits = 0;
  // -0.0 takes the form of 0.0, so the two equal values give one key.
  if (Value == 0.0) Value = 0.0;
  std::memcpy(&bits, &Value, 8);
  // A NaN fails this comparison, so it reaches the test below and is not taken for a positive
  // number.
  if (Value >= 0.0) {
    bits |= 0x8000000000000000ull;
  } else if (std::isnan(Value)) {
    // Every NaN, whatever its sign bit, sorts before -infinity, so no NaN lands among the positive values.
    bits = ~(bits | 0x8000000000000000ull);
  } else {
    bits = ~bits;
  }
  BigEndian(bits, 8, Key);
}

void CurrencyToKey(Currency Value, Byte* Key) { LargeIntToKey(Value.Value, Key); }

void LargeIntToKey(Int64 Value, Byte* Key) {
  BigEndian(static_cast<std::uint64_t>(Value) ^ 0x8000000000000000ull, 8, Key);
}

// Value must point to the complete stored value and Segment to enough room for the key. LocaleID
// and NoCase matter only for strings.
void FieldValueToKey(const TFieldDescriptor& Field, const void* Value, Byte* Segment, LongWord LocaleID,
                     bool NoCase) {
  switch (Field.DataType) {
    case ftString:
      StringToKey(Field, static_cast<const char*>(Value), Segment, LocaleID, NoCase);
      return;
    case ftDate: case ftInteger: case ftTime: {
      Integer v;
      // Copied rather than read through a cast pointer, since a value inside a record may lie at
      // any address.
      std::memcpy(&v, Value, 4);
      IntegerToKey(v, Segment);
      return;
    }
    case ftBoolean: case ftWord: {
      Word v;
      std::memcpy(&v, Value, 2);
      WordToKey(v, Segment);
      return;
    }
    case ftSmallInt: {
      SmallInt v;
      std::memcpy(&v, Value, 2);
      SmallIntToKey(v, Segment);
      return;
    }
    case ftFloat: case ftTimeStamp: {
      double v;
      std::memcpy(&v, Value, 8);
      FloatToKey(v, Segment);
      return;
    }
    case ftBCD:
      // The key has 8 bytes although the stored value has 34. Values that agree after rounding to
      // four decimals share one key: 1.00001 and 1.00002 both give 10000. A malformed or too large
      // value throws EConvertError before the segment is written.
      CurrencyToKey(Currency{BcdToCurrencyValue(static_cast<const Byte*>(Value))}, Segment);
      return;
    case ftLargeInt: {
      Int64 v;
      std::memcpy(&v, Value, 8);
      LargeIntToKey(v, Segment);
      return;
    }
    default:
      // The remaining types keep their bytes unchanged, so their keys sort by raw content.
      std::memcpy(Segment, Value, GetFieldValueSize(Field));
      return;
  }
}

void SaveFieldDescriptor(const TFieldDescriptor& Field, Byte* Raw) {
  // Cleared first so that the unused ends of the texts do not carry old memory into the record.
  // Raw must have room for kFieldDescriptorSize bytes.
  std::memset(Raw, 0, kFieldDescriptorSize);
  PutWord(Raw, kDescFieldNo, static_cast<Word>(Field.FieldNo));
  PutShortString(Raw, kDescName, kMaxFieldNameLength, Field.Name);
  PutShortString(Raw, kDescDescription, kMaxFieldDescriptionLength, Field.Description);
  Raw[kDescDataType] = Field.DataType;
  Raw[kDescSubType] = Field.SubType;
  PutWord(Raw, kDescSize, Field.Size);
  Raw[kDescDecimals] = Field.Decimals;
  PutWord(Raw, kDescPhysicalSize, Field.PhysicalSize);
  Raw[kDescPhysicalDecimals] = Field.PhysicalDecimals;
  PutWord(Raw, kDescOffset, Field.Offset);
  Raw[kDescRequired] = Field.Required ? 1 : 0;
  Raw[kDescCharCase] = Field.CharCase;
  PutShortString(Raw, kDescMinValue, kMaxFieldValueTextLength, Field.MinValue);
  PutShortString(Raw, kDescMaxValue, kMaxFieldValueTextLength, Field.MaxValue);
  PutShortString(Raw, kDescDefaultValue, kMaxFieldValueTextLength, Field.DefaultValue);
  Raw[kDescCompression] = Field.CompressionLevel;
  Raw[kDescNoSpace] = Field.NoSpace ? 1 : 0;
}

void LoadFieldDescriptor(const Byte* Raw, TFieldDescriptor& Field) {
  // Reset first, so a member that the record does not hold gets its default and not a value from
  // an earlier load.
  Field = TFieldDescriptor();
  // Goes back through SmallInt, so a negative number survives: -1 is stored as 0xFFFF and read as
  // -1.
  Field.FieldNo = static_cast<SmallInt>(GetWord(Raw, kDescFieldNo));
  Field.Name = GetShortString(Raw, kDescName);
  Field.Description = GetShortString(Raw, kDescDescription);
  Field.DataType = Raw[kDescDataType];
  Field.SubType = Raw[kDescSubType];
  Field.Size = GetWord(Raw, kDescSize);
  Field.Decimals = Raw[kDescDecimals];
  Field.PhysicalSize = GetWord(Raw, kDescPhysicalSize);
  Field.PhysicalDecimals = Raw[kDescPhysicalDecimals];
  Field.Offset = GetWord(Raw, kDescOffset);
  Field.Required = Raw[kDescRequired] != 0;
  Field.CharCase = Raw[kDescCharCase];
  Field.MinValue = GetShortString(Raw, kDescMinValue);
  Field.MaxValue = GetShortString(Raw, kDescMaxValue);
  Field.DefaultValue = GetShortString(Raw, kDescDefaultValue);
  Field.CompressionLevel = Raw[kDescCompression];
  Field.NoSpace = Raw[kDescNoSpace] != 0;
}

bool IsValidFieldValueText(const AnsiString& Text, Byte DataType) {
  // Empty means that no value is given, which is valid for each type, even for a blob, which
  // accepts no other text.
  if (Text.empty()) return true;
  switch (DataType) {
    case ftString: case ftBytes: case ftVarBytes: return true;
    case ftDate: return IsCurrentValue(Text, "CURRENT_DATE") || IsAnsiDateText(Text);
    case ftTime: return IsCurrentValue(Text, "CURRENT_TIME") || IsAnsiTimeText(Text);
    // A timestamp also takes a date alone or a time alone, and the matching CURRENT_ words in any
    // case.
    case ftTimeStamp:
      return IsCurrentValue(Text, "CURRENT_TIMESTAMP") || IsCurrentValue(Text, "CURRENT_DATE") ||
             IsCurrentValue(Text, "CURRENT_TIME") || IsAnsiDateTimeText(Text) || IsAnsiDateText(Text) ||
             IsAnsiTimeText(Text);
    case ftBoolean: return IsBooleanText(Text);
    case ftSmallInt: return IsSmallIntText(Text);
    case ftInteger: return IsIntegerText(Text);
    case ftWord: return IsWordText(Text);
    case ftLargeInt: return IsLargeIntText(Text);
    case ftFloat: return IsAnsiFloatText(Text);
    case ftBCD: return IsAnsiCurrencyText(Text);
    case ftBlob: return false;
    // A type without its own rule accepts any text.
    default: return true;
  }
}
