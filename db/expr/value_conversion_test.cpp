/*
 * Checks value conversions by laying out source values as raw bytes, running them through the
 * converters and comparing the result as text with a type prefix, such as "si:-5". Most conversion
 * cases are table rows that pass through one helper, which sizes a buffer, converts in place and
 * copies the outcome into a node so it can be printed. The value is compared on failure as well as
 * on success, so the value left behind by a failed conversion is part of the contract. Assignment
 * and saturating coercion run on nodes directly, with their storage or flags filled beforehand so
 * that a missing write shows.
 */
#include "db/expr/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "db/expr/expr_eval_test_support.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace {

// Day numbers worked out from date-time values: 1899-12-30 is 693594, 2000-01-01 is date-time 36526.
constexpr Integer kDay20000101 = 730120;
constexpr double kStamp20000101At6 = 63082389600000.0;  // 730120 x 86,400,000 + 6 hours

// A source value: its type, size and bytes.
struct TValue {
  Byte type;
  // The size declared to the converter, kept apart from the number of bytes held so that a string
  // can state its field size.
  Integer size;
  std::vector<Byte> bytes;
};

// The template argument decides how many bytes are laid out, and nothing checks it against the
// type code. A row must therefore name the storage width itself, as in Of<Integer>(kTypeDate, ...)
// for a 4-byte date or Of<Word>(kTypeBoolean, ...) for a 2-byte boolean.
template <typename T>
TValue Of(Byte type, T v) {
  TValue value{type, static_cast<Integer>(sizeof v), std::vector<Byte>(sizeof v)};
  std::memcpy(value.bytes.data(), &v, sizeof v);
  return value;
}
// A size of 0 means the text length plus one for the terminating zero, so "70000" gets size 6. The
// zero is appended to the bytes in either case.
TValue Str(const std::string& s, Integer size = 0) {
  TValue v{kTypeString, size ? size : static_cast<Integer>(s.size()) + 1, std::vector<Byte>(s.begin(), s.end())};
  v.bytes.push_back(0);
  return v;
}
// The units are ten-thousandths whatever the scale: 123500 with scale 2 is 12.35, and 1 with scale
// 4 is 0.0001.
TValue Bcd(Int64 units, Byte scale) {
  TBcd bcd;
  CurrencyToBcdValue(scale, bcd, Currency{units});
  return Of(kTypeBcd, bcd);
}

// Converts with ConvertFieldValue and gives the success and the target's value text.
std::string Converted(const TValue& source, Byte target, Integer target_size, Byte scale, bool& ok) {
  // The conversion works in place, so the buffer must be sized for both the source and the target.
  // Filling it with zeros gives the bytes after a short source a known value.
  std::vector<Byte> buffer(static_cast<size_t>(ConversionBufferSize(source.size, target_size)), 0);
  std::memcpy(buffer.data(), source.bytes.data(), std::min(buffer.size(), source.bytes.size()));
  // The source scale is passed as 0 even for BCD sources built with scale 2. The expected texts,
  // such as "2.9", show that the fraction still comes through.
  ok = ConvertFieldValue(source.type, source.size, 0, target, target_size, scale, buffer.data(),
                         static_cast<Integer>(buffer.size()));
  TExpToken node;
  node.DataType = target;
  node.SetDataSize(target_size);
  // The node is given its type and size first, because the text is made from those together with
  // the bytes. The copy is held to the smaller of the two storages, since the conversion buffer
  // and the node's value area differ in size.
  std::memcpy(node.Value(), buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(node.ValueCapacity())));
  return ValueText(node);
}

// One row of a conversion table. For a row with ok false, expected is the failure value rather
// than an ignored result: a failed BCD reads "bcd:0.0000/0", with its scale zeroed too, although
// the row asked for scale 2.
struct TConversionCase {
  const char* what;
  TValue source;
  Byte target;
  Integer target_size;
  Byte scale;
  bool ok;
  const char* expected;
};

// Runs each row even after a mismatch, since the checks are non-fatal, and the trace names the row
// that failed.
void CheckConversions(const std::vector<TConversionCase>& cases) {
  for (const TConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    // This check has to come before the one on ok, because the call inside it is what sets ok.
    EXPECT_EQ(Converted(c.source, c.target, c.target_size, c.scale, ok), c.expected);
    EXPECT_EQ(ok, c.ok);
  }
}

// The out-of-range rows tell a failure from a truncation: 70000 cut to 16 bits would give 4464,
// but the target must read 0. A failed timestamp holds 59926521600000, which is day 693594 x
// 86,400,000, the same day that a failed date holds. Rounding to a BCD scale goes up at the half,
// so 12.345 at scale 2 becomes 12.35.
TEST(ConvertFieldValueTest, TextsConvertToEveryTypeAndBadTextsLeaveTheFailureValue) {
  CheckConversions({
      {"date", Str("2000-01-01"), kTypeDate, 4, 0, true, "d:730120"},
      {"no such day", Str("2009-02-30"), kTypeDate, 4, 0, false, "d:693594"},
      {"boolean in any case", Str("TrUe"), kTypeBoolean, 2, 0, true, "b:TRUE"},
      {"false", Str("false"), kTypeBoolean, 2, 0, true, "b:FALSE"},
      {"not a boolean", Str("yes"), kTypeBoolean, 2, 0, false, "b:FALSE"},
      {"smallint low end", Str("-32768"), kTypeSmallInt, 2, 0, true, "si:-32768"},
      {"smallint out of range is no low bits", Str("70000"), kTypeSmallInt, 2, 0, false, "si:0"},
      {"word high end", Str("65535"), kTypeWord, 2, 0, true, "w:65535"},
      {"negative word", Str("-1"), kTypeWord, 2, 0, false, "w:0"},
      {"integer high end", Str("2147483647"), kTypeInteger, 4, 0, true, "i:2147483647"},
      {"integer beyond", Str("2147483648"), kTypeInteger, 4, 0, false, "i:0"},
      {"float with a point", Str("1.5"), kTypeFloat, 8, 0, true, "f:1.5"},
      {"not a float", Str("abc"), kTypeFloat, 8, 0, false, "f:0"},
      {"BCD with a point, rounded to the scale", Str("12.345"), kTypeBcd, 34, 2, true, "bcd:12.3500/2"},
      {"not a BCD", Str("1,5x"), kTypeBcd, 34, 2, false, "bcd:0.0000/0"},
      {"bytes zero-padded", Str("ab"), kTypeBytes, 4, 0, true, "by:61 62 00 00"},
      {"time", Str("10:30"), kTypeTime, 4, 0, true, "t:37800000"},
      {"no such time", Str("25:00"), kTypeTime, 4, 0, false, "t:0"},
      {"timestamp", Str("2000-01-01 06:00"), kTypeTimestamp, 8, 0, true, "ts:63082389600000"},
      {"not a timestamp", Str("soon"), kTypeTimestamp, 8, 0, false, "ts:59926521600000"},
      {"largeint", Str("9000000000"), kTypeLargeInt, 8, 0, true, "li:9000000000"},
      {"not a largeint", Str("9e9"), kTypeLargeInt, 8, 0, false, "li:0"},
      {"string to BLOB is not a pair", Str("x"), kTypeBlob, 8, 0, false, "m:"},
  });
}

// A number that is not zero becomes a boolean with all bits set, 65535, while a boolean source
// counts as 1 even when it holds 7. Raw byte targets take the value's low bytes first, so
// 0x01020304 cut to two bytes gives 04 03. The largeint 10^18 fails as BCD because Currency counts
// ten-thousandths in 64 bits, and 10^22 does not fit there.
TEST(ConvertFieldValueTest, DatesBooleansAndWholeNumbersConvertWithinRange) {
  CheckConversions({
      {"date text", Of<Integer>(kTypeDate, kDay20000101), kTypeString, 11, 0, true, "s:2000-01-01"},
      {"date outside the calendar", Of<Integer>(kTypeDate, 0), kTypeString, 11, 0, false, "s:"},
      {"date to midnight", Of<Integer>(kTypeDate, kDay20000101), kTypeTimestamp, 8, 0, true, "ts:63082368000000"},
      {"date raw bytes", Of<Integer>(kTypeDate, 0x01020304), kTypeBytes, 2, 0, true, "by:04 03"},
      {"date to integer is not a pair", Of<Integer>(kTypeDate, 5), kTypeInteger, 4, 0, false, "i:0"},
      {"true text", Of<Word>(kTypeBoolean, 1), kTypeString, 6, 0, true, "s:True"},
      {"false text", Of<Word>(kTypeBoolean, 0), kTypeString, 6, 0, true, "s:False"},
      {"boolean to integer", Of<Word>(kTypeBoolean, 7), kTypeInteger, 4, 0, true, "i:1"},
      {"boolean to float", Of<Word>(kTypeBoolean, 1), kTypeFloat, 8, 0, true, "f:1"},
      {"boolean to BCD", Of<Word>(kTypeBoolean, 1), kTypeBcd, 34, 2, true, "bcd:1.0000/2"},
      {"smallint text", Of<SmallInt>(kTypeSmallInt, -5), kTypeString, 7, 0, true, "s:-5"},
      {"non-zero is all bits", Of<Integer>(kTypeInteger, 3), kTypeBoolean, 2, 0, true, "b:65535"},
      {"integer too large for smallint", Of<Integer>(kTypeInteger, 70000), kTypeSmallInt, 2, 0, false, "si:0"},
      {"negative integer to word", Of<Integer>(kTypeInteger, -1), kTypeWord, 2, 0, false, "w:0"},
      {"word too large for smallint", Of<Word>(kTypeWord, 65535), kTypeSmallInt, 2, 0, false, "si:0"},
      {"word to integer", Of<Word>(kTypeWord, 65535), kTypeInteger, 4, 0, true, "i:65535"},
      {"smallint sign-extended", Of<SmallInt>(kTypeSmallInt, -5), kTypeLargeInt, 8, 0, true, "li:-5"},
      {"integer to float", Of<Integer>(kTypeInteger, 7), kTypeFloat, 8, 0, true, "f:7"},
      {"integer to BCD", Of<Integer>(kTypeInteger, 7), kTypeBcd, 34, 2, true, "bcd:7.0000/2"},
      {"integer raw bytes", Of<Integer>(kTypeInteger, 0x0102), kTypeVarBytes, 2, 0, true, "by:02 01"},
      {"largeint too large for integer", Of<Int64>(kTypeLargeInt, 5000000000LL), kTypeInteger, 4, 0, false, "i:0"},
      {"largeint text", Of<Int64>(kTypeLargeInt, 5000000000LL), kTypeString, 21, 0, true, "s:5000000000"},
      {"largeint to float", Of<Int64>(kTypeLargeInt, 5000000000LL), kTypeFloat, 8, 0, true, "f:5000000000"},
      {"largeint to BCD", Of<Int64>(kTypeLargeInt, 5000000000LL), kTypeBcd, 34, 0, true, "bcd:5000000000.0000/0"},
      {"largeint beyond Currency", Of<Int64>(kTypeLargeInt, 1000000000000000000LL), kTypeBcd, 34, 0, false,
       "bcd:0.0000/0"},
  });
}

// Truncation goes toward zero, so -2.9 gives -2 and not -3, while a BCD target keeps the fraction.
// 32768.0 is the first whole number above the smallint range, which pins the limit exactly.
// Not-a-number has no integer value and must fail like an overflow.
TEST(ConvertFieldValueTest, FloatsTruncateAndFailOutsideTheTargetRange) {
  CheckConversions({
      {"2.9 to integer", Of<double>(kTypeFloat, 2.9), kTypeInteger, 4, 0, true, "i:2"},
      {"-2.9 to integer", Of<double>(kTypeFloat, -2.9), kTypeInteger, 4, 0, true, "i:-2"},
      {"2.9 to BCD", Of<double>(kTypeFloat, 2.9), kTypeBcd, 34, 2, true, "bcd:2.9000/2"},
      {"-2.9 to BCD", Of<double>(kTypeFloat, -2.9), kTypeBcd, 34, 2, true, "bcd:-2.9000/2"},
      {"too large for integer", Of<double>(kTypeFloat, 1e10), kTypeInteger, 4, 0, false, "i:0"},
      {"too large for smallint", Of<double>(kTypeFloat, 32768.0), kTypeSmallInt, 2, 0, false, "si:0"},
      {"too large for largeint", Of<double>(kTypeFloat, 1e300), kTypeLargeInt, 8, 0, false, "li:0"},
      {"not a number", Of<double>(kTypeFloat, std::nan("")), kTypeInteger, 4, 0, false, "i:0"},
      {"float text uses a point", Of<double>(kTypeFloat, 1.5), kTypeString, 30, 0, true, "s:1.5"},
      {"zero is false", Of<double>(kTypeFloat, 0.0), kTypeBoolean, 2, 0, true, "b:FALSE"},
      {"float beyond Currency", Of<double>(kTypeFloat, 1e300), kTypeBcd, 34, 2, false, "bcd:0.0000/0"},
  });
}

// A BCD of 0.0001 is still true, so the boolean test must not truncate to a whole number first.
// Bytes are reinterpreted rather than parsed: 01 02 03 04 reads as the integer 67305985.
// Timestamps round to the nearest millisecond, so 0.4 past six o'clock still prints 06:00, while
// 0.6 past it gives 21600001 as a time.
TEST(ConvertFieldValueTest, BcdBytesTimesAndTimestampsConvert) {
  CheckConversions({
      {"BCD text uses a point", Bcd(29000, 2), kTypeString, 30, 0, true, "s:2.9"},
      {"BCD to integer truncates", Bcd(123500, 2), kTypeInteger, 4, 0, true, "i:12"},
      {"negative BCD to integer", Bcd(-123500, 2), kTypeInteger, 4, 0, true, "i:-12"},
      {"BCD too large for smallint", Bcd(400000000, 2), kTypeSmallInt, 2, 0, false, "si:0"},
      {"BCD to float", Bcd(123500, 2), kTypeFloat, 8, 0, true, "f:12.35"},
      {"BCD to boolean", Bcd(1, 4), kTypeBoolean, 2, 0, true, "b:65535"},
      {"bytes stay as they are", Of<std::uint32_t>(kTypeBytes, 0x04030201), kTypeInteger, 4, 0, true, "i:67305985"},
      {"bytes cut to a smaller target", Of<std::uint32_t>(kTypeBytes, 0x04030201), kTypeVarBytes, 2, 0, true,
       "by:01 00"},
      {"bytes to BLOB", Of<std::uint32_t>(kTypeBytes, 1), kTypeBlob, 8, 0, false, "m:"},
      {"time text", Of<Integer>(kTypeTime, 37800000), kTypeString, 20, 0, true, "s:10:30"},
      {"time with milliseconds", Of<Integer>(kTypeTime, 45907005), kTypeString, 20, 0, true, "s:12:45:07.5"},
      {"time outside the day", Of<Integer>(kTypeTime, -1), kTypeString, 20, 0, false, "s:"},
      {"timestamp text", Of<double>(kTypeTimestamp, kStamp20000101At6 + 0.4), kTypeString, 30, 0, true,
       "s:2000-01-01 06:00"},
      {"timestamp date part", Of<double>(kTypeTimestamp, kStamp20000101At6), kTypeDate, 4, 0, true, "d:730120"},
      {"timestamp time rounded", Of<double>(kTypeTimestamp, kStamp20000101At6 + 0.6), kTypeTime, 4, 0, true,
       "t:21600001"},
      {"timestamp before the calendar", Of<double>(kTypeTimestamp, -5.0), kTypeString, 30, 0, false, "s:"},
  });
}

// The separator is a global shared by the whole process, so it is changed only around these rows.
// With a comma in force, a conversion that followed the user's settings would write "2,9" or
// reject "12.5".
TEST(ConvertFieldValueTest, NumberTextsUseAPointWhateverTheUsersSeparator) {
  const char saved = DecimalSeparator;
  DecimalSeparator = ',';
  CheckConversions({
      {"BCD to text", Bcd(29000, 2), kTypeString, 30, 0, true, "s:2.9"},
      {"text to BCD", Str("12.5"), kTypeBcd, 34, 2, true, "bcd:12.5000/2"},
      {"float to text", Of<double>(kTypeFloat, 1.5), kTypeString, 30, 0, true, "s:1.5"},
      {"text to float", Str("1.5"), kTypeFloat, 8, 0, true, "f:1.5"},
  });
  // A failed row still reaches this line because the checks are non-fatal. Without the restore,
  // later tests would run with the comma.
  DecimalSeparator = saved;
}

// The result depends on the clock, so the date is read on both sides of the conversion and either
// day is accepted. A run that crosses midnight then still passes. The expected value is the day
// number x 86,400,000 plus 37,800,000 for 10:30.
TEST(ConvertFieldValueTest, TimeToTimestampTakesTodaysDate) {
  const double before = DateTimeToTimeStamp(Date()).Date * 86400000.0;
  bool ok = false;
  const std::string text = Converted(Of<Integer>(kTypeTime, 37800000), kTypeTimestamp, 8, 0, ok);
  const double after = DateTimeToTimeStamp(Date()).Date * 86400000.0;
  EXPECT_TRUE(ok);
  char a[64], b[64];
  std::snprintf(a, sizeof a, "ts:%.0f", before + 37800000);
  std::snprintf(b, sizeof b, "ts:%.0f", after + 37800000);
  EXPECT_TRUE(text == a || text == b) << text;
}

// A target size includes the terminating zero, so size 11 leaves ten characters. In the second row
// size 4 leaves three bytes, and the third would be the first part of the two-column character, so
// the text ends after "ab".
TEST(ConvertFieldValueTest, StringsAreCutToTheTargetOnWholeCharacters) {
  CheckConversions({
      {"size 21 to size 11", Str("abcdefghijklmnopqrst", 21), kTypeString, 11, 0, true, "s:abcdefghij"},
      {"cut inside a double-byte character", Str("ab表", 5), kTypeString, 4, 0, true, "s:ab"},
  });
}

// A 20-byte text target needs more than the ten bytes offered. Unlike other failures this one
// writes no failure value, and comparing the whole pattern proves it.
TEST(ConvertFieldValueTest, TooSmallABufferIsRefusedUntouched) {
  std::vector<Byte> buffer(10, 0x55);
  EXPECT_FALSE(ConvertFieldValue(kTypeInteger, 4, 0, kTypeString, 20, 0, buffer.data(), 10));
  EXPECT_EQ(buffer, std::vector<Byte>(10, 0x55));
}

// The caller owns the node returned. The size is set before the bytes are copied, and the copy
// takes the full byte count of the value, so the value must fit the node's storage.
TExpToken* NodeOf(const TValue& v) {
  TExpToken* node = new TExpToken;
  node->Kind = kKindConstant;
  node->DataType = v.type;
  node->SetDataSize(v.size);
  std::memcpy(node->Value(), v.bytes.data(), v.bytes.size());
  return node;
}

// Here a failure shows as NULL, not as the failure value of the pair: "2009-02-30" does not leave
// day 693594 behind. The boolean row expects 1 for a source of 5, where the plain converter would
// leave 65535.
TEST(AssignConvertedValueTest, FailuresAndNullSourcesMakeTheTargetNullWithAZeroValue) {
  struct TCase {
    const char* what;
    TValue source;
    bool source_null;
    Byte target;
    Integer target_size;
    const char* expected;
  };
  const TCase kCases[] = {
      {"no such day", Str("2009-02-30"), false, kTypeDate, 4, "NULL"},
      {"out of range", Of<Integer>(kTypeInteger, 70000), false, kTypeSmallInt, 2, "NULL"},
      {"NULL source", Of<Integer>(kTypeInteger, 5), true, kTypeFloat, 8, "NULL"},
      {"boolean target is 0 or 1", Of<Integer>(kTypeInteger, 5), false, kTypeBoolean, 2, "b:TRUE"},
      {"text cut to the target", Of<Int64>(kTypeLargeInt, 123456789), false, kTypeString, 4, "s:123"},
      {"date converts", Str("2000-01-01"), false, kTypeDate, 4, "d:730120"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TExpToken> source(NodeOf(c.source));
    // The source keeps its value of 5 when marked NULL, so the flag alone must decide the outcome.
    source->IsNull = c.source_null;
    TExpToken target;
    target.DataType = c.target;
    target.SetDataSize(c.target_size);
    // The pattern stands in for an earlier value, so that a NULL result with stale bytes is caught
    // by the zero check below. It covers 64 bytes whatever the target's size, which relies on the
    // node's storage being at least that large.
    std::memset(target.Value(), 0x77, 64);
    AssignConvertedValue(target, *source);
    EXPECT_EQ(ValueText(target), c.expected);
    if (target.IsNull) {
      EXPECT_EQ(target.Value()[0], 0);
    }
  }
}

// The memo starts as a string node and is then relabelled, which keeps its 11 characters and the
// zero. A string target of size 5 takes four characters and its own terminator, giving "a lo".
TEST(AssignConvertedValueTest, MemoToStringTakesTheLeadingBytesTerminated) {
  std::unique_ptr<TExpToken> memo(NodeOf(Str("a long note")));
  memo->DataType = kTypeBlob;
  memo->SubType = kSubMemo;
  TExpToken target;
  target.DataType = kTypeString;
  target.SetDataSize(5);
  AssignConvertedValue(target, *memo);
  EXPECT_EQ(ValueText(target), "s:a lo");
  // No size is set on this target: a BLOB takes the source's size, here 12 with the zero included.
  TExpToken blob;
  blob.DataType = kTypeBlob;
  AssignConvertedValue(blob, *memo);
  EXPECT_EQ(blob.DataSize(), 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(blob.Value()), "a long note");
}

// Where the converter would fail, coercion gives the nearest end of the range and reports it:
// 100000 becomes 32767 as a smallint. Dropping a fraction does not count as clamping, and neither
// does smallint -1 read as word 65535. Not-a-number has no nearest end, so it gives 0 with the
// flag set.
TEST(CoerceNumericValueTest, SaturatesWhereTheTargetCannotHoldTheValue) {
  struct TCase {
    const char* what;
    TValue source;
    Byte target;
    Byte scale;
    Integer size;
    bool clamped;
    const char* expected;
  };
  const TCase kCases[] = {
      {"100000 to smallint", Of<Integer>(kTypeInteger, 100000), kTypeSmallInt, 0, 2, true, "si:32767"},
      {"-100000 to smallint", Of<Integer>(kTypeInteger, -100000), kTypeSmallInt, 0, 2, true, "si:-32768"},
      {"-1 smallint to word bit for bit", Of<SmallInt>(kTypeSmallInt, -1), kTypeWord, 0, 2, false, "w:65535"},
      {"3.7 to integer", Of<double>(kTypeFloat, 3.7), kTypeInteger, 0, 4, false, "i:3"},
      {"-3.7 to integer", Of<double>(kTypeFloat, -3.7), kTypeInteger, 0, 4, false, "i:-3"},
      {"1e10 to integer", Of<double>(kTypeFloat, 1e10), kTypeInteger, 0, 4, true, "i:2147483647"},
      {"not a number", Of<double>(kTypeFloat, std::nan("")), kTypeInteger, 0, 4, true, "i:0"},
      {"BCD to integer", Bcd(123500, 2), kTypeInteger, 0, 4, false, "i:12"},
      {"largeint to word", Of<Int64>(kTypeLargeInt, 5000000000LL), kTypeWord, 0, 2, true, "w:65535"},
      {"float to largeint beyond", Of<double>(kTypeFloat, 1e30), kTypeLargeInt, 0, 8, true,
       "li:9223372036854775807"},
      {"integer to boolean", Of<Integer>(kTypeInteger, 5), kTypeBoolean, 0, 2, false, "b:TRUE"},
      {"boolean to smallint", Of<Word>(kTypeBoolean, 1), kTypeSmallInt, 0, 2, false, "si:1"},
      {"integer to float", Of<Integer>(kTypeInteger, 7), kTypeFloat, 0, 8, false, "f:7"},
      {"BCD to float", Bcd(123500, 2), kTypeFloat, 0, 8, false, "f:12.35"},
      {"float to BCD", Of<double>(kTypeFloat, 2.5), kTypeBcd, 2, 34, false, "bcd:2.5000/2"},
      {"timestamp to date", Of<double>(kTypeTimestamp, kStamp20000101At6), kTypeDate, 0, 4, false, "d:730120"},
      {"date to timestamp", Of<Integer>(kTypeDate, kDay20000101), kTypeTimestamp, 0, 8, false,
       "ts:63082368000000"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TExpToken target;
    target.DataType = c.target;
    target.SetDataSize(c.size);
    // The flag starts as the opposite of what is expected, so a call that forgets to set it fails
    // the row.
    bool clamped = !c.clamped;
    CoerceNumericValue(c.source.type, c.source.bytes.data(), c.target, c.scale, target.Value(), clamped);
    EXPECT_EQ(ValueText(target), c.expected);
    EXPECT_EQ(clamped, c.clamped);
  }
}

// A string source is not parsed here, even when its text is a number. The flag starts true and
// must come back false, so an unhandled pair is not reported as clamped, and a caller cannot learn
// from the flag that nothing was written.
TEST(CoerceNumericValueTest, PairsItDoesNotHandleLeaveTheTargetUnwritten) {
  Byte target[34];
  std::memset(target, 0x5A, sizeof target);
  bool clamped = true;
  const TValue text = Str("12");
  CoerceNumericValue(kTypeString, text.bytes.data(), kTypeInteger, 0, target, clamped);
  EXPECT_EQ(target[0], 0x5A);
  EXPECT_FALSE(clamped);
}

// The same 16 bits, all set, must read as 65535 for a word and -1 for a smallint, so each type
// needs its own extension. The integer reader gives 0 for a float instead of truncating it, so a
// caller with a float must use the float reader.
TEST(NumberReadersTest, ReadEachTypeAndSaturateCounts) {
  const TValue big = Of<Int64>(kTypeLargeInt, 5000000000LL);
  EXPECT_EQ(GetIntegerValue(kTypeLargeInt, big.bytes.data()), std::numeric_limits<Integer>::max());
  const TValue word = Of<Word>(kTypeWord, 65535);
  EXPECT_EQ(GetIntegerValue(kTypeWord, word.bytes.data()), 65535);
  const TValue small = Of<SmallInt>(kTypeSmallInt, -1);
  EXPECT_EQ(GetIntegerValue(kTypeSmallInt, small.bytes.data()), -1);
  const TValue f = Of<double>(kTypeFloat, 2.5);
  EXPECT_EQ(GetIntegerValue(kTypeFloat, f.bytes.data()), 0);
  EXPECT_DOUBLE_EQ(static_cast<double>(GetFloatValue(kTypeFloat, f.bytes.data())), 2.5);
  const TValue bcd = Bcd(123500, 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(GetFloatValue(kTypeBcd, bcd.bytes.data())), 12.35);
  // The bytes hold 65535, so a result of 0 shows that the type code decides and a boolean is not
  // read as a number.
  EXPECT_EQ(GetFloatValue(kTypeBoolean, word.bytes.data()), 0);
  EXPECT_EQ(GetFloatValue(kTypeLargeInt, big.bytes.data()), 5000000000.0L);
}

// 0xFFFF matters because it is the boolean that ConvertFieldValue produces from a number that is
// not zero.
TEST(NumberReadersTest, BooleansNormaliseAndSignsAreOneOfThree) {
  EXPECT_EQ(NormalizeBoolean(0), 0);
  EXPECT_EQ(NormalizeBoolean(1), 1);
  EXPECT_EQ(NormalizeBoolean(2), 1);
  EXPECT_EQ(NormalizeBoolean(0xFFFF), 1);
  EXPECT_EQ(SignOf(-7), -1);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(std::numeric_limits<Integer>::max()), 1);
}

}  // namespace
