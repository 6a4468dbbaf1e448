/*
 * Checks the order that TKeyComparison gives to hand-built keys: plain bytes, fields with a locale
 * and a direction, the text index layout, and a key list entry with its owner. Small helpers lay
 * out the key bytes and field definitions, and tables of cases hold the expected sign. The two
 * byte and field tests also swap the operands, so the order must be antisymmetric.
 */
#include "db/storage/index_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/storage/field_keys.h"

namespace {

using TBytes = std::vector<Byte>;

constexpr LongWord kEnglishUS = 1033;

// Keys of an index on a string of 4 (segment 6 bytes) and an integer (5 bytes), not unique (4 more bytes).
TBytes Key(const char* Text, Integer Number, Integer Suffix, bool TextNull = false) {
  // Byte 0 is the text's has-value byte, 1 to 5 the text padded with zeros, 6 the number's
  // has-value byte, 7 to 10 the number and 11 to 14 the suffix.
  TBytes key(15, 0);
  key[0] = TextNull ? 0 : 1;
  std::memcpy(key.data() + 1, Text, std::strlen(Text));
  key[6] = 1;
  IntegerToKey(Number, key.data() + 7);
  IntegerToKey(Suffix, key.data() + 11);
  return key;
}

TFieldDescriptor Field(SmallInt No, Byte Type, Word Size) {
  TFieldDescriptor f;
  f.FieldNo = No;
  f.DataType = Type;
  f.Size = Size;
  // Must come after the type and size are set, since the physical size is worked out from the
  // definition.
  ComputeFieldPhysicalSize(f);
  return f;
}

// Keys without a locale or a descending field compare as unsigned bytes, eight at a time: the first
// differing byte decides wherever it lies in its eight, and in the bytes after the last whole eight.
TEST(IndexKeysTest, PlainKeysCompareAsUnsignedBytesWhereverTheyDiffer) {
  const TKeyComparison bytes;
  // The lengths lie around the 8-byte step: 7 runs just the byte loop, 8 and 16 just whole steps,
  // 9 and 20 both. Length 0 has no byte to change, so its inner loop does not run.
  for (Integer length : {0, 1, 7, 8, 9, 16, 20}) {
    for (Integer at = 0; at < length; ++at) {
      // 0x01 lies below the filler 0x41 and the other two above it; read as signed bytes, 0x80 and
      // 0xFF would wrongly sort below.
      for (const Byte high : {Byte{0x01}, Byte{0x80}, Byte{0xFF}}) {
        SCOPED_TRACE(testing::Message() << "length " << length << " byte " << at << " " << int(high));
        TBytes a(static_cast<size_t>(length), 0x41);
        TBytes b = a;
        b[static_cast<size_t>(at)] = high;
        // Bytes after the first difference do not count, even where they differ the other way.
        if (at + 1 < length) a[static_cast<size_t>(at + 1)] = 0xFF;
        const Integer expected = high > 0x41 ? -1 : 1;
        EXPECT_EQ(bytes.CompareKeys(a.data(), b.data(), length), expected);
        EXPECT_EQ(bytes.CompareKeys(b.data(), a.data(), length), -expected);
        EXPECT_EQ(bytes.CompareKeys(a.data(), b.data(), at), 0) << "the bytes before it are equal";
      }
    }
  }
}

TEST(IndexKeysTest, KeysCompareFieldByFieldByLocaleAndDirection) {
  const std::vector<TFieldDescriptor> fields = {Field(1, ftString, 4), Field(2, ftInteger, 0)};
  auto lookup = [&](SmallInt No) -> const TFieldDescriptor* { return No >= 1 && No <= 2 ? &fields[No - 1] : nullptr; };
  // Expected is the sign for A against B. As bytes "B" (0x42) precedes "a" (0x61), giving -1,
  // while the locale gives 1. In the case of "ab" and "abc" the numbers 9 and 1 point the other
  // way, so the text must decide first. A length of 6 ends after the text segment, which hides the
  // differing numbers and suffixes.
  const struct {
    const char* Name;
    LongWord Locale;
    bool NumberDescending;
    TBytes A, B;
    Integer Length;
    Integer Expected;
  } cases[] = {
      {"bytes: B before a", 0, false, Key("B", 1, 1), Key("a", 1, 1), 15, -1},
      {"locale: a before B", kEnglishUS, false, Key("B", 1, 1), Key("a", 1, 1), 15, 1},
      {"locale: a text before its longer text", kEnglishUS, false, Key("ab", 9, 1), Key("abc", 1, 1), 15, -1},
      {"NULL before a value", kEnglishUS, false, Key("", 1, 1, true), Key("", 1, 1), 15, -1},
      {"second field decides", 0, false, Key("x", 5, 1), Key("x", 7, 1), 15, -1},
      {"negative before positive", 0, false, Key("x", -5, 1), Key("x", 3, 1), 15, -1},
      {"descending second field", kEnglishUS, true, Key("x", 5, 1), Key("x", 7, 1), 15, 1},
      {"RecordID suffix ascending even when descending", 0, true, Key("x", 5, 1), Key("x", 5, 2), 15, -1},
      {"equal over the compared length", kEnglishUS, false, Key("x", 5, 1), Key("x", 7, 2), 6, 0},
      {"equal keys", kEnglishUS, false, Key("x", 5, 1), Key("x", 5, 1), 15, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIndexDescriptor d;
    d.SetFieldCount(2);
    d.SetFieldNumber(0, 1);
    d.SetFieldNumber(1, 2);
    d.SetFieldDescending(1, c.NumberDescending);
    // 6 bytes of text segment, 5 of integer segment and 4 of suffix.
    d.SetKeyLength(15);
    const TKeyComparison compare(d, 1, c.Locale, lookup);
    EXPECT_EQ(c.Expected, compare.CompareKeys(c.A.data(), c.B.data(), c.Length));
    EXPECT_EQ(-c.Expected, compare.CompareKeys(c.B.data(), c.A.data(), c.Length));
  }
}

// Text-index keys: 3 bytes, a 61-byte word, 4 bytes.
TEST(IndexKeysTest, TextIndexKeysCompareTheirWordByLocale) {
  auto key = [](Byte Lead, const char* Word, Byte Tail) {
    TBytes k(68, 0);
    k[2] = Lead;
    std::memcpy(k.data() + 3, Word, std::strlen(Word));
    k[67] = Tail;
    return k;
  };
  const struct {
    const char* Name;
    LongWord Locale;
    TBytes A, B;
    Integer Expected;
  } cases[] = {
      {"leading bytes first", kEnglishUS, key(1, "b", 0), key(2, "a", 0), -1},
      {"word by locale", kEnglishUS, key(1, "B", 0), key(1, "a", 0), 1},
      {"word by bytes", 0, key(1, "B", 0), key(1, "a", 0), -1},
      {"last bytes", kEnglishUS, key(1, "a", 3), key(1, "a", 2), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The null lookup is not called: Reset returns for the text slot before it reads any fields.
    const TKeyComparison compare(TIndexDescriptor::EmptyTextIndex(), kTextIndexSlot, c.Locale, nullptr);
    EXPECT_EQ(c.Expected, compare.CompareKeys(c.A.data(), c.B.data(), 68));
  }
}

TEST(IndexKeysTest, AKeyListEntryComparesOverItsOwnersKeySize) {
  TIndexDescriptor d = TIndexDescriptor::DefaultPrimary();  // RecordID, 5 bytes
  const TKeyComparison compare(d, 0, 0, nullptr);
  TKeyListEntry entry;
  // The entry holds a bare pointer, so the comparison must outlive it.
  entry.Owner = &compare;
  entry.Key[0] = 1;
  IntegerToKey(10, entry.Key.data() + 1);
  TBytes key(kMaxKeyLength, 0xFF);  // differs only beyond the key size
  key[0] = 1;
  IntegerToKey(10, key.data() + 1);
  EXPECT_EQ(0, CompareKeyEntry(entry, key.data()));
  // Now the number differs within the 5 compared bytes: 10 against 11 gives -1.
  IntegerToKey(11, key.data() + 1);
  EXPECT_EQ(-1, CompareKeyEntry(entry, key.data()));
}

}  // namespace
