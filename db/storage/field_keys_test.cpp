/*
 * Checks the size rules and index key bytes of field types, both against exact expected bytes and
 * by comparing neighbouring keys. A test builds a descriptor with Field, passes it and a value in
 * stored form to Key, and then either prints the result through Hex or collects keys for
 * ExpectAscending. Order tests list their values in ascending order themselves, so a wrong order
 * in such a list would fail like a wrong key. The helpers share no state, and the tests can run in
 * any order.
 */
#include "db/storage/field_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "db/storage/engine_locale.h"
#include "platform/rtl/exceptions.h"

namespace {

// Type, subtype and size must be set before ComputeFieldPhysicalSize, which derives PhysicalSize
// from them; Key then sizes its buffer from that. PhysicalDecimals is not computed here.
TFieldDescriptor Field(Byte type, Word size = 0, Byte subType = 0) {
  TFieldDescriptor f;
  f.DataType = type;
  f.SubType = subType;
  f.Size = size;
  ComputeFieldPhysicalSize(f);
  return f;
}

// The buffer has exactly the segment's size and is prefilled with EE, so a byte the key writer
// skips shows up in the comparison instead of passing as zero. The flag byte is not part of the
// result.
std::string Key(const TFieldDescriptor& f, const void* value, LongWord locale = 0, bool noCase = false) {
  std::string key(GetFieldValueSize(f), '\xEE');
  FieldValueToKey(f, value, reinterpret_cast<Byte*>(key.data()), locale, noCase);
  return key;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte such as 0xEE taken as a negative char would give a negative
  // index into digits after the shift.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Keys of values given in ascending order must compare as unsigned bytes in the same order.
void ExpectAscending(const std::vector<std::string>& keys, const std::vector<std::string>& names) {
  // Comparing neighbours is enough, as byte order is transitive. Equal keys fail too, since the
  // result must be below 0. The length comes from the later key, so both must be equally long, as
  // keys of one field are.
  for (size_t i = 1; i < keys.size(); ++i) {
    SCOPED_TRACE(names[i - 1] + " < " + names[i]);
    EXPECT_LT(std::memcmp(keys[i - 1].data(), keys[i].data(), keys[i].size()), 0)
        << Hex(keys[i - 1]) << " / " << Hex(keys[i]);
  }
}

TEST(FieldSizeRulesTest, PhysicalLargestAndKeySizesPerType) {
  // The last three numbers are the stored size, the type's largest size and the key size. A wide
  // string of 10 gives 10 x 2 + 1 = 21, a BLOB ignores its declared 1 and takes 8, and a BCD
  // stores 34 bytes but takes 8 in a key.
  struct Case {
    const char* name;
    Byte type, subType;
    Word size;
    Word physical, largest, inKey;
  } cases[] = {
      {"string", ftString, 0, 10, 11, 513, 11},
      {"wide string", ftString, fstWideString, 10, 21, 256, 21},
      {"GUID string", ftString, fstGuid, 38, 39, 39, 39},
      {"date", ftDate, 0, 0, 4, 4, 4},
      {"BLOB", ftBlob, 0, 1, 8, 513, 8},
      {"boolean", ftBoolean, 0, 0, 2, 2, 2},
      {"smallint", ftSmallInt, 0, 0, 2, 2, 2},
      {"integer", ftInteger, 0, 0, 4, 4, 4},
      {"float", ftFloat, 0, 0, 8, 8, 8},
      {"BCD", ftBCD, 0, 20, 34, 34, 8},
      {"bytes", ftBytes, 0, 17, 17, 513, 17},
      {"time", ftTime, 0, 0, 4, 4, 4},
      {"timestamp", ftTimeStamp, 0, 0, 8, 8, 8},
      {"word", ftWord, 0, 0, 2, 2, 2},
      {"varbytes", ftVarBytes, 0, 30, 30, 513, 30},
      {"largeint", ftLargeInt, 0, 0, 8, 8, 8},
      {"unknown type 13", 13, 0, 7, 7, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFieldDescriptor f = Field(c.type, c.size, c.subType);
    EXPECT_EQ(c.physical, f.PhysicalSize);
    EXPECT_EQ(c.largest, GetFieldTypeMaxSize(c.type, c.subType));
    EXPECT_EQ(c.inKey, GetFieldValueSize(f));
  }
  TFieldDescriptor f = Field(ftBCD, 20);
  // Decimals is set after Field has run, so the physical decimals need their own call; for a BCD
  // the declared 3 is expected back.
  f.Decimals = 3;
  SetFieldPhysicalDecimals(f);
  EXPECT_EQ(3, f.PhysicalDecimals);
}

TEST(FieldKeysTest, KnownKeyBytes) {
  const Integer minusOne = -1, zero = 0;
  const Word wordOne = 1;
  // Both zeros must give one key, or equal values would land in different places of an index. For
  // -1.0 the stored bits BF F0 00... are all inverted to 40 0F FF..., while 1.0, 3F F0 00..., only
  // gains the top bit: BF F0 00...
  const double fzero = 0.0, fminusZero = -0.0, fminusOne = -1.0, fone = 1.0;
  const Int64 lzero = 0;
  struct Case {
    const char* name;
    TFieldDescriptor field;
    // An untyped pointer to the stored form; its length follows from the field, so the bytes case
    // may contain a zero.
    const void* value;
    const char* hex;
  } cases[] = {
      {"integer -1", Field(ftInteger), &minusOne, "7F FF FF FF"},
      {"integer 0", Field(ftInteger), &zero, "80 00 00 00"},
      {"date 0", Field(ftDate), &zero, "80 00 00 00"},
      {"word 1", Field(ftWord), &wordOne, "00 01"},
      {"float 0.0", Field(ftFloat), &fzero, "80 00 00 00 00 00 00 00"},
      {"float -0.0", Field(ftFloat), &fminusZero, "80 00 00 00 00 00 00 00"},
      {"float -1.0", Field(ftFloat), &fminusOne, "40 0F FF FF FF FF FF FF"},
      {"float 1.0", Field(ftTimeStamp), &fone, "BF F0 00 00 00 00 00 00"},
      {"largeint 0", Field(ftLargeInt), &lzero, "80 00 00 00 00 00 00 00"},
      {"string AB", Field(ftString, 4), "AB", "41 42 00 00 00"},
      {"bytes unchanged", Field(ftBytes, 3), "\x01\xFF\x00", "01 FF 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hex, Hex(Key(c.field, c.value)));
  }
}

TEST(FieldKeysTest, IntegerKeysOrderAsTheirValues) {
  // 255 and 256 catch a wrong byte order: their keys are 80 00 00 FF and 80 00 01 00, whereas low
  // byte first would sort 256 before 255. The minimum becomes 00 00 00 00 and the maximum FF FF FF
  // FF.
  const std::vector<Integer> values = {std::numeric_limits<Integer>::min(), -65536, -1, 0, 1, 255, 256,
                                       std::numeric_limits<Integer>::max()};
  for (Byte type : {ftInteger, ftDate, ftTime}) {
    SCOPED_TRACE(static_cast<int>(type));
    std::vector<std::string> keys, names;
    for (Integer v : values) {
      keys.push_back(Key(Field(type), &v));
      names.push_back(std::to_string(v));
    }
    ExpectAscending(keys, names);
  }
}

TEST(FieldKeysTest, SmallIntWordAndBooleanKeysOrderAsTheirValues) {
  std::vector<std::string> keys, names;
  for (SmallInt v : {SmallInt(-32768), SmallInt(-256), SmallInt(-1), SmallInt(0), SmallInt(1), SmallInt(32767)}) {
    keys.push_back(Key(Field(ftSmallInt), &v));
    names.push_back(std::to_string(v));
  }
  ExpectAscending(keys, names);
  keys.clear();
  names.clear();
  // Words are unsigned, so 32768 must sort above 256; inverting the top bit as for a smallint
  // would put it first.
  for (Word v : {Word(0), Word(1), Word(255), Word(256), Word(32768), Word(65535)}) {
    keys.push_back(Key(Field(ftWord), &v));
    names.push_back(std::to_string(v));
  }
  ExpectAscending(keys, names);
  // A boolean is passed in its two-byte stored form, hence Word and not bool. The string
  // comparison below orders chars as unsigned bytes.
  const Word f = 0, t = 1;
  EXPECT_LT(Key(Field(ftBoolean), &f), Key(Field(ftBoolean), &t));
}

TEST(FieldKeysTest, LargeIntKeysOrderAsTheirValues) {
  std::vector<std::string> keys, names;
  // The values of 2^32 have a zero low half, so they sort properly only if the high half is
  // written first: 1 ends in 00 01, while 2^32 gives 80 00 00 01 00 00 00 00.
  for (Int64 v : {std::numeric_limits<Int64>::min(), Int64(-4294967296LL), Int64(-1), Int64(0), Int64(1),
                  Int64(4294967296LL), std::numeric_limits<Int64>::max()}) {
    keys.push_back(Key(Field(ftLargeInt), &v));
    names.push_back(std::to_string(v));
  }
  ExpectAscending(keys, names);
}

TEST(FieldKeysTest, FloatKeysOrderAsTheirValuesWithNaNFirst) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The values around zero are the smallest denormals, whose keys differ from that of 0.0 by very
  // little: -4.9e-324 gives 7F FF ... FE and 0.0 gives 80 00 ... 00.
  const std::vector<double> values = {-nan, nan, -inf, -1e300, -1.5, -1.0, -1e-300, -4.9e-324, 0.0,
                                      4.9e-324, 1e-300, 1.0, 1.5, 1e300, inf};
  std::vector<std::string> keys, names;
  for (double v : values) {
    keys.push_back(Key(Field(ftFloat), &v));
    names.push_back(std::isnan(v) ? (std::signbit(v) ? "-NaN" : "NaN") : std::to_string(v));
  }
  // The two NaNs sort before every number; between themselves their order is of no meaning.
  std::vector<std::string> numbers(keys.begin() + 1, keys.end());
  // Dropping the first entry leaves one NaN at the head, so the chain also checks NaN against
  // -infinity.
  std::vector<std::string> numberNames(names.begin() + 1, names.end());
  ExpectAscending(numbers, numberNames);
  // The dropped NaN is checked against -infinity here, at index 2; index 1 is the other NaN.
  EXPECT_LT(keys[0], keys[2]);
}

// A 34-byte BCD of precision 32: the digits right-aligned, so that the value is digits / 10^places.
std::string Bcd(const std::string& digits, int places, bool negative) {
  // Byte 0 holds the precision, byte 1 the sign bit and the places, and the digits follow from
  // byte 2, two to a byte. At most 32 digits fit; more would make the padding length wrap around.
  std::string bcd(34, '\0');
  bcd[0] = 32;
  bcd[1] = static_cast<char>((negative ? 0x80 : 0) | places);
  const std::string all = std::string(32 - digits.size(), '0') + digits;
  for (int i = 0; i < 32; ++i) {
    const int d = all[i] - '0';
    // Even positions fill the high half of a byte, odd ones the low half. "1250" takes positions
    // 28 to 31, so bytes 16 and 17 become 12 and 50.
    bcd[2 + i / 2] = static_cast<char>(bcd[2 + i / 2] | (i % 2 == 0 ? d << 4 : d));
  }
  return bcd;
}

TEST(FieldKeysTest, BcdKeysHoldTheCurrencyValue) {
  struct Case {
    const char* name;
    std::string bcd;
    // The key holds the value times 10000 with the top bit inverted: 12.50 gives 125000, or 01 E8
    // 48. Digits past the fourth place are rounded, a tie going to the even neighbour: 0.00015 is
    // 1.5 units and becomes 2, 0.00005 is 0.5 and becomes 0.
    const char* hex;
  } cases[] = {
      {"12.50 is 125000", Bcd("1250", 2, false), "80 00 00 00 00 01 E8 48"},
      {"-0.0001 is -1", Bcd("1", 4, true), "7F FF FF FF FF FF FF FF"},
      {"precision 0 is 0", std::string(34, '\0'), "80 00 00 00 00 00 00 00"},
      {"0.00005 rounds to even 0", Bcd("5", 5, false), "80 00 00 00 00 00 00 00"},
      {"0.00015 rounds to even 2", Bcd("15", 5, false), "80 00 00 00 00 00 00 02"},
      {"0.000051 rounds up to 1", Bcd("51", 6, false), "80 00 00 00 00 00 00 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hex, Hex(Key(Field(ftBCD, 20), c.bcd.data())));
  }
  std::vector<std::string> keys, names;
  // The values are -12.5, -0.0001, 0, 0.0001, 3 and 12.34. Their places differ, so the raw digits
  // would order them wrongly; scaled to -125000, -1, 0, 1, 30000 and 123400 they ascend.
  for (const auto& [digits, places, negative] :
       std::vector<std::tuple<std::string, int, bool>>{{"125", 1, true}, {"1", 4, true}, {"0", 0, false},
                                                        {"1", 4, false}, {"3", 0, false}, {"1234", 2, false}}) {
    const std::string b = Bcd(digits, places, negative);
    keys.push_back(Key(Field(ftBCD, 20), b.data()));
    names.push_back((negative ? "-" : "") + digits + "e-" + std::to_string(places));
  }
  ExpectAscending(keys, names);
  std::string bad = Bcd("12", 0, false);
  bad[2] = static_cast<char>(0xA0);  // a first digit of 10
  EXPECT_THROW(Key(Field(ftBCD, 20), bad.data()), EConvertError);
}

// String segments hold the text; under locale 0 they order as bytes, under a named locale as the index pages
// compare them, by the locale.
TEST(FieldKeysTest, StringKeysOrderAsTheTextsUnderLocaleZeroAndJapanese) {
  struct Locale {
    LongWord id;
    std::vector<const char*> ascending;
  } locales[] = {
      // CP932 byte order.
      {0, {"", "A", "AB", "B", "a", "ア", "表", "ｱ"}},
      // Japanese collation: Latin before kana, lower case before upper, hiragana before katakana, kana before
      // kanji, and the first-level kanji in their JIS order.
      {1041, {"", "a", "A", "ab", "b", "あ", "ア", "あい", "い", "か", "亜", "唖", "腕"}},
  };
  for (const Locale& l : locales) {
    SCOPED_TRACE(l.id);
    std::vector<std::string> keys, names;
    for (const char* text : l.ascending) {
      keys.push_back(Key(Field(ftString, 40), text, l.id));
      names.push_back(text);
      // The segment has 41 bytes, so the text's zero fits and the key can be read as a C string;
      // it must be the text itself under both locales, not a sort key.
      EXPECT_STREQ(keys.back().c_str(), text);
    }
    if (l.id == 0) {
      ExpectAscending(keys, names);
      continue;
    }
    // Bytes would not do here: "a" comes before "A" in this collation, though its byte 61 is above
    // 41.
    for (size_t i = 1; i < keys.size(); ++i) {
      SCOPED_TRACE(names[i - 1] + " < " + names[i]);
      EXPECT_LT(CompareLocaleText(l.id, keys[i - 1].c_str(), keys[i].c_str(), false, 0), 0);
    }
  }
}

TEST(FieldKeysTest, CaseInsensitiveKeysAreThoseOfTheUpperCasedTextAndLeaveTheValueAlone) {
  for (LongWord locale : {0u, 1041u}) {
    SCOPED_TRACE(locale);
    char value[] = "abc表z";
    const std::string original = value;
    char upper[] = "abc表z";
    // Upper-cases in place, which is why the text sits in an array of its own.
    UpperCaseLocale(locale, upper);
    const std::string key = Key(Field(ftString, 20), value, locale, true);
    // A text already in upper case must give the same key, so upper-casing twice changes nothing.
    EXPECT_EQ(key, Key(Field(ftString, 20), upper, locale, true));
    EXPECT_EQ(key, Key(Field(ftString, 20), "ABC表Z", locale, true));
    EXPECT_EQ(original, value) << "the caller's buffer must not be upper-cased";
  }
}

TEST(FieldKeysTest, AStringKeyNeverWritesBeyondItsSegment) {
  for (LongWord locale : {0u, 1041u}) {
    SCOPED_TRACE(locale);
    TFieldDescriptor f = Field(ftString, 4);
    // A value that fills its field without a zero, and a Japanese one whose sort key is longer than the field.
    for (const char* value : {"ABCDE", "表示"}) {
      // Four guard bytes follow the five-byte segment; any write past its end would replace an EE.
      std::string segment(GetFieldValueSize(f) + 4, '\xEE');
      FieldValueToKey(f, value, reinterpret_cast<Byte*>(segment.data()), locale, false);
      EXPECT_EQ("EE EE EE EE", Hex(segment.substr(GetFieldValueSize(f))));
    }
  }
  std::string segment(6, '\xEE');
  // Only four of the five characters fit beside the zero, so E is dropped; the sixth byte is a
  // guard.
  FieldValueToKey(Field(ftString, 4), "ABCDE", reinterpret_cast<Byte*>(segment.data()), 0, false);
  EXPECT_EQ("41 42 43 44 00 EE", Hex(segment)) << "locale 0 keeps the terminating zero in the segment";
}

}  // namespace
