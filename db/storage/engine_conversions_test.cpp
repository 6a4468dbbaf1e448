/*
 * Checks the text conversions against literal tables: a case names a text, whether it must
 * convert, and the value or error message expected. Failing texts of the engine-neutral forms go
 * through two routes, the Is...Text test and the raising conversion, so the two cannot drift
 * apart. The buffer tests load text or a stored value into one block of bytes, convert it in place
 * and read the same bytes back as the other form. The runtime's format settings are global state
 * shared by all these tests, so the fixture resets them around each one and a test may change them
 * freely.
 */
#include "db/storage/engine_conversions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Parts left out are 0, so At(2007, 1, 31) is midnight and a whole number of days, 39113.0. Whole
// values like this can be compared exactly.
TDateTime At(Word y, Word m, Word d, Word h = 0, Word n = 0, Word s = 0, Word z = 0) {
  return EncodeDateTime(y, m, d, h, n, s, z);
}

// A time of day is a fraction of a day, such as 0.25 for 06:00. Most such fractions have no exact
// binary form, which is why the tests that read times compare with EXPECT_DOUBLE_EQ.
TDateTime Clock(Word h, Word n, Word s = 0, Word z = 0) { return EncodeTime(h, n, s, z); }

// Every test starts and ends with the runtime's default settings.
class EngineConversionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
  void TearDown() override { ResetFormatSettings(); }
};

// The message of the conversion error the call raises, or "" when it raises none.
template <typename F>
AnsiString ConversionMessage(F call) {
  // Only EConvertError is caught. Another exception type passes through and fails the test, and a
  // call that raises nothing gives "", which never equals the non-empty messages the tests expect.
  try {
    call();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "";
}

// A field value buffer holding a text.
struct TFieldBuffer {
  // The copy is not bounded, so the text may hold at most 255 bytes plus its terminator. Bytes is
  // zero-filled before this body runs, so what follows a short text is zeros.
  explicit TFieldBuffer(const char* text = "") { std::strcpy(Bytes, text); }
  char Bytes[kFieldBufferSize] = {};

  template <typename T>
  T As() const {
    // Copying the bytes avoids reading a char array through a pointer of another type, which could
    // be misaligned and breaks the aliasing rules. T must be trivially copyable and no larger than
    // the buffer.
    T value;
    std::memcpy(&value, Bytes, sizeof value);
    return value;
  }
  template <typename T>
  void Put(const T& value) {
    // Overwrites just the first sizeof(T) bytes; whatever lay behind them stays.
    std::memcpy(Bytes, &value, sizeof value);
  }
};

// --- Engine-neutral forms ---

TEST_F(EngineConversionsTest, DatesAreWrittenYearMonthDayWithPadding) {
  // The value 0.0 is 1899-12-30, the day the runtime counts from. For -1.25 the whole part -1
  // gives the day before it, and the fraction must not push the date back to 1899-12-28; likewise
  // 23:59 must not round 9999-12-31 up.
  struct Case {
    TDateTime date;
    const char* text;
  } cases[] = {
      {At(2007, 1, 31), "2007-01-31"},
      {At(1, 1, 1), "0001-01-01"},
      {0.0, "1899-12-30"},
      {-1.25, "1899-12-29"},
      {At(9999, 12, 31, 23, 59), "9999-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateToAnsiText(c.date), c.text);
  }
}

TEST_F(EngineConversionsTest, TimesShowSecondsAndUnpaddedMillisecondsOnlyWhenThere) {
  // The row for 10:30:00.500 fixes that zero seconds suppress the milliseconds as well, so that
  // text does not read back to the same time. The row for 5 milliseconds fixes the missing
  // padding: ".5", not ".005".
  struct Case {
    bool use24Hour;
    TDateTime time;
    const char* text;
  } cases[] = {
      {true, 0.0, "00:00"},
      {false, 0.0, "12:00 AM"},
      {false, Clock(12, 30), "12:30 PM"},
      {false, Clock(13, 5), "01:05 PM"},
      {false, Clock(11, 59, 59), "11:59:59 AM"},
      {true, Clock(10, 30, 0, 500), "10:30"},
      {true, Clock(13, 5, 7, 250), "13:05:07.250"},
      {true, Clock(13, 5, 7, 5), "13:05:07.5"},
      {true, Clock(23, 59, 59, 999), "23:59:59.999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TimeToAnsiText(c.use24Hour, c.time), c.text);
  }
  EXPECT_EQ(DateTimeToAnsiText(true, At(2007, 1, 31, 13, 5)), "2007-01-31 13:05");
  // In a negative value the fraction still counts forward from midnight: -1.25 is day -1 plus 0.25
  // of a day, hence 06:00 on 1899-12-29 and not 18:00 on the day before.
  EXPECT_EQ(DateTimeToAnsiText(false, -1.25), "1899-12-29 06:00 AM");
}

TEST_F(EngineConversionsTest, NeutralDatesNeedBothDashesAndDecimalNumbers) {
  // The rejected rows each break one rule: the wrong separator, a day missing from the calendar
  // (2007 is no leap year), a missing part, and "$1", where "$" is the Pascal prefix for
  // hexadecimal and a general integer reader could take it as 1.
  struct Case {
    const char* text;
    bool ok;
    TDateTime date;
  } cases[] = {
      {"2007-01-31", true, At(2007, 1, 31)},
      {"2007-1-31", true, At(2007, 1, 31)},
      {"0001-01-01", true, At(1, 1, 1)},
      {"1899-12-29", true, -1.0},
      {"2007/01/31", false, 0},
      {"2007-02-29", false, 0},
      {"2007-01", false, 0},
      {"2007-$1-31", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsAnsiDateText(c.text), c.ok);
    if (c.ok) {
      // Exact equality is right here because a date without a time is a whole number.
      EXPECT_EQ(AnsiTextToDate(c.text), c.date);
    } else {
      EXPECT_EQ(ConversionMessage([&] { AnsiTextToDate(c.text); }),
                AnsiString("'") + c.text + "' is not a valid date");
    }
  }
}

TEST_F(EngineConversionsTest, NeutralTimesReadTwelveHourMarkersAndMilliseconds) {
  // Hour 12 is the special case of the 12-hour clock: 12:05 AM becomes 0:05 and 12:00 PM stays
  // 12:00, while 1:05 pm gains 12 hours. Milliseconds need seconds before them, so "13:05.250"
  // fails, and "1000" is past the limit of 999.
  struct Case {
    const char* text;
    bool ok;
    TDateTime time;
  } cases[] = {
      {"12:05 AM", true, Clock(0, 5)},
      {"1:05 pm", true, Clock(13, 5)},
      {"12:00 PM", true, Clock(12, 0)},
      {"PM 3:00", true, Clock(15, 0)},
      {"13:05:07.250", true, Clock(13, 5, 7, 250)},
      {"13:05:07.5", true, Clock(13, 5, 7, 5)},
      {"13:05:07", true, Clock(13, 5, 7)},
      {"1305", false, 0},
      {"25:00", false, 0},
      {"13:60", false, 0},
      {"13:05:07.1000", false, 0},
      {"13:05.250", false, 0},
      {"13:05:", false, 0},  // a colon with no seconds after it
      {"13:05:07.", false, 0},  // a point with no milliseconds after it
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsAnsiTimeText(c.text), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(AnsiTextToTime(c.text), c.time);
    } else {
      EXPECT_EQ(ConversionMessage([&] { AnsiTextToTime(c.text); }),
                AnsiString("'") + c.text + "' is not a valid time");
    }
  }
}

TEST_F(EngineConversionsTest, TimeTextsWithSecondsReadBackToTheMillisecond) {
  // 5, 50 and 500 milliseconds are written ".5", ".50" and ".500", which stay distinct only
  // because the reader takes them as whole numbers and not as decimal fractions. Every sample has
  // non-zero seconds, since otherwise the writer would drop the milliseconds and the round trip
  // would lose them.
  for (TDateTime time : {Clock(13, 5, 7, 5), Clock(13, 5, 7, 50), Clock(13, 5, 7, 500), Clock(0, 0, 1),
                         Clock(23, 59, 59, 999)}) {
    SCOPED_TRACE(time);
    EXPECT_DOUBLE_EQ(AnsiTextToTime(TimeToAnsiText(true, time)), time);
    EXPECT_DOUBLE_EQ(AnsiTextToTime(TimeToAnsiText(false, time)), time);
  }
}

TEST_F(EngineConversionsTest, NeutralDateTimesAreADateATimeOrBoth) {
  struct Case {
    const char* text;
    bool ok;
    TDateTime value;
  } cases[] = {
      {"2007-01-31 13:05:07", true, At(2007, 1, 31, 13, 5, 7)},
      {"2007-01-31 1:05 PM", true, At(2007, 1, 31, 13, 5)},
      {"13:05", true, Clock(13, 5)},
      {"2007-01-31", true, At(2007, 1, 31)},
      {"1899-12-29 06:00", true, -1.25},  // before 1899-12-30 the time is still the fraction
      {"2007-01-31 25:00", false, 0},
      {"2007-01-31x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsAnsiDateTimeText(c.text), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(AnsiTextToDateTime(c.text), c.value);
    } else {
      // The message quotes the whole text even when only one part is bad: "2007-01-31 25:00" is
      // reported complete, not as a bad time "25:00".
      EXPECT_EQ(ConversionMessage([&] { AnsiTextToDateTime(c.text); }),
                AnsiString("'") + c.text + "' is not a valid date and time");
    }
  }
}

TEST_F(EngineConversionsTest, BooleansReadInAnyCase) {
  EXPECT_EQ(BooleanToText(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
  EXPECT_TRUE(TextToBoolean("true"));
  EXPECT_TRUE(TextToBoolean("TrUe"));
  EXPECT_FALSE(TextToBoolean("FALSE"));
  // Only the two words are accepted; "yes", "0" and the empty text are errors and do not count as
  // false.
  EXPECT_EQ(ConversionMessage([] { TextToBoolean("yes"); }), "'yes' is not a valid boolean");
  EXPECT_TRUE(IsBooleanText("false"));
  EXPECT_FALSE(IsBooleanText("0"));
  EXPECT_FALSE(IsBooleanText(""));
}

TEST_F(EngineConversionsTest, NeutralNumbersUseAPointWhateverTheUsersSeparator) {
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    // Simulates a user whose regional separator is a comma. The expected texts keep their point in
    // both passes, so a conversion that used the global setting would fail in the second one.
    DecimalSeparator = separator;
    EXPECT_EQ(FloatToAnsiText(1.5), "1.5");
    EXPECT_EQ(FloatToAnsiText(-2500), "-2500");
    EXPECT_EQ(AnsiTextToFloat("1.5"), 1.5);
    // Currency holds a whole number of ten-thousandths, so 12345 stands for 1.2345.
    EXPECT_EQ(CurrencyToAnsiText(Currency{12345}), "1.2345");
    EXPECT_EQ(AnsiTextToCurrency("-1.2345").Value, -12345);
    EXPECT_TRUE(IsAnsiFloatText("1.5e3"));
    EXPECT_TRUE(IsAnsiCurrencyText("0.5"));
    EXPECT_FALSE(IsAnsiFloatText("abc"));
  }
  DecimalSeparator = '.';
  EXPECT_THROW(AnsiTextToFloat("1,5"), EConvertError);
}

TEST_F(EngineConversionsTest, IntegerTextTestsKeepTheRangeOfTheirType) {
  struct Case {
    // The row carries the test function itself, so one table covers four integer types. Most rows
    // sit on a type's limit or one step beyond it, such as 65535 and 65536 for a Word.
    bool (*test)(const AnsiString&);
    const char* text;
    bool ok;
  } cases[] = {
      {IsIntegerText, "2147483647", true},         {IsIntegerText, "2147483648", false},
      {IsIntegerText, "-2147483648", true},        {IsIntegerText, "12a", false},
      {IsSmallIntText, "-32768", true},            {IsSmallIntText, "32768", false},
      {IsWordText, "65535", true},                 {IsWordText, "65536", false},
      {IsWordText, "-1", false},                   {IsLargeIntText, "9223372036854775807", true},
      {IsLargeIntText, "9223372036854775808", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.test(c.text), c.ok);
  }
  EXPECT_EQ(IntegerToText(-42), "-42");
  EXPECT_EQ(TextToInteger("-42"), -42);
  EXPECT_THROW(TextToInteger("4x"), EConvertError);
}

TEST_F(EngineConversionsTest, RegionalTextTestsFollowTheUsersFormats) {
  // These tests depend on the default settings the fixture restored, under which a date is written
  // with slashes, year first.
  EXPECT_TRUE(IsDateText("2007/01/31"));
  EXPECT_FALSE(IsDateText("2007-13-31"));
  EXPECT_TRUE(IsTimeText("13:05"));
  EXPECT_FALSE(IsTimeText("13:65"));
  EXPECT_TRUE(IsDateTimeText("2007/01/31 13:05"));
  EXPECT_FALSE(IsDateTimeText("x"));
}

// --- Format-driven conversions ---

TEST_F(EngineConversionsTest, DatesReadInTheOrderAndWithTheSeparatorOfTheirFormat) {
  // Blanks around the separator are ignored in text and format alike. The separator must be the
  // format's own, and a fourth part such as the ".5" after the year makes the text invalid instead
  // of being dropped.
  struct Case {
    const char* text;
    const char* format;
    bool ok;
    TDateTime date;
  } cases[] = {
      {"31.01.2007", "dd.mm.yyyy", true, At(2007, 1, 31)},
      {"2007/01/31", "yyyy/mm/dd", true, At(2007, 1, 31)},
      {"01-31-2007", "MM-DD-YYYY", true, At(2007, 1, 31)},
      {"7/4/2007", "m/d/yyyy", true, At(2007, 7, 4)},
      {"31 . 01 . 2007", "dd . mm . yyyy", true, At(2007, 1, 31)},
      {"31.13.2007", "dd.mm.yyyy", false, 0},
      {"31/01/2007", "dd.mm.yyyy", false, 0},
      {"31.01.2007.5", "dd.mm.yyyy", false, 0},
      {"", "dd.mm.yyyy", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(TextToDateByFormat(c.text, c.format), c.date);
    } else {
      EXPECT_EQ(ConversionMessage([&] { TextToDateByFormat(c.text, c.format); }),
                AnsiString("'") + c.text + "' is not a valid date");
    }
  }
}

TEST_F(EngineConversionsTest, TwoDigitYearsTakeTheCenturyOfTheWindow) {
  // With the default window of 50 the pivot lies 50 years back, so 07 is in this century and 99 in the last.
  EXPECT_EQ(TextToDateByFormat("31.01.07", "dd.mm.yy"), At(2007, 1, 31));
  // With the current year 2020, for example, the pivot is 1970: 99 gives 1999, which is not before
  // it and stays, whereas 07 gives 1907, which is before it and moves on to 2007.
  EXPECT_EQ(TextToDateByFormat("31.01.99", "dd.mm.yy"), At(1999, 1, 31));
  // The number of digits decides, not the value: four digits are taken literally, so "0099" is the
  // year 99.
  EXPECT_EQ(TextToDateByFormat("31.01.0099", "dd.mm.yyyy"), At(99, 1, 31));
  // Without a window every short year is in the current century.
  TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(TextToDateByFormat("31.01.99", "dd.mm.yy"), At(2099, 1, 31));
}

TEST_F(EngineConversionsTest, TimesReadInTheOrderOfTheirFormat) {
  // Separators need not match those of the format: "07.250" reads under "ss:zzz". Missing trailing
  // parts count 0, but an empty part in the middle ("12::30") is an error, and so is a PM marker
  // when the format has none.
  struct Case {
    const char* text;
    const char* format;
    bool ok;
    TDateTime time;
  } cases[] = {
      {"13:05:07", "hh:mm:ss", true, Clock(13, 5, 7)},
      {"13:05:07.250", "hh:mm:ss.zzz", true, Clock(13, 5, 7, 250)},
      {"13:05:07.250", "hh:mm:ss:zzz", true, Clock(13, 5, 7, 250)},
      {"1:05 PM", "h:mm AM/PM", true, Clock(13, 5)},
      {"12:05 am", "hh:mm ampm", true, Clock(0, 5)},
      {"12:30 PM", "hh:mm AM/PM", true, Clock(12, 30)},
      {"13.05", "hh.mm", true, Clock(13, 5)},
      {"13:05", "hh:mm:ss", true, Clock(13, 5)},
      {"05:13", "mm:hh", true, Clock(13, 5)},
      {"25:00", "hh:mm", false, 0},
      {"1:05 PM", "hh:mm", false, 0},
      {"12::30", "hh:mm:ss", false, 0},
      {"ab:cd", "hh:mm", false, 0},
      {"", "hh:mm", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.format);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(TextToTimeByFormat(c.text, c.format), c.time);
    } else {
      EXPECT_EQ(ConversionMessage([&] { TextToTimeByFormat(c.text, c.format); }),
                AnsiString("'") + c.text + "' is not a valid time");
    }
  }
}

TEST_F(EngineConversionsTest, DateTimesByFormatNeedBothParts) {
  EXPECT_DOUBLE_EQ(TextToDateTimeByFormat("31.01.2007 13:05", "dd.mm.yyyy", "hh:mm"), At(2007, 1, 31, 13, 5));
  // The cut is made at the first blank only, so the time part is "1:05 PM" with its own blank
  // intact.
  EXPECT_DOUBLE_EQ(TextToDateTimeByFormat("31.01.2007 1:05 PM", "dd.mm.yyyy", "h:mm AM/PM"),
                   At(2007, 1, 31, 13, 5));
  EXPECT_DOUBLE_EQ(TextToDateTimeByFormat("29.12.1899 06:00", "dd.mm.yyyy", "hh:mm"), -1.25);
  // The first three rows lack a part or a format and quote the whole text. In the last two both
  // parts exist, so the error comes from the part's own conversion and quotes that part alone.
  struct Case {
    const char* text;
    const char* dateFormat;
    const char* timeFormat;
    const char* message;
  } cases[] = {
      {"31.01.2007", "dd.mm.yyyy", "hh:mm", "'31.01.2007' is not a valid date and time"},
      {"31.01.2007 13:05", "", "hh:mm", "'31.01.2007 13:05' is not a valid date and time"},
      {"31.01.2007 13:05", "dd.mm.yyyy", "", "'31.01.2007 13:05' is not a valid date and time"},
      {"31.13.2007 13:05", "dd.mm.yyyy", "hh:mm", "'31.13.2007' is not a valid date"},
      {"31.01.2007 13:65", "dd.mm.yyyy", "hh:mm", "'13:65' is not a valid time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConversionMessage([&] { TextToDateTimeByFormat(c.text, c.dateFormat, c.timeFormat); }), c.message);
  }
}

// --- Field value buffers ---

TEST_F(EngineConversionsTest, NeutralTextsBecomeStoredFormsInPlace) {
  TFieldBuffer date("2007-01-31");
  EXPECT_TRUE(AnsiTextToDateTimeField(date.Bytes, kFieldTypeDate));
  // Stored dates count days with 1899-12-30 as 693594, so 2007-01-31 is 693594 + 39113 = 732707.
  EXPECT_EQ(date.As<Integer>(), 732707);

  TFieldBuffer time("13:05:07.250");
  EXPECT_TRUE(AnsiTextToDateTimeField(time.Bytes, kFieldTypeTime));
  // Milliseconds since midnight: 13:05:07 is 47107 seconds, times 1000, plus 250.
  EXPECT_EQ(time.As<Integer>(), 47107250);

  TFieldBuffer stamp("2007-01-31 13:05:07.250");
  EXPECT_TRUE(AnsiTextToDateTimeField(stamp.Bytes, kFieldTypeTimestamp));
  // A timestamp joins both in milliseconds: 732707 * 86400000 + 47107250. The sum is far below
  // 2^53, so a double holds it exactly and exact comparison works.
  EXPECT_EQ(stamp.As<double>(), 63305931907250.0);

  TFieldBuffer text("2007-01-31");
  // Type 1 is none of the date and time types, so the call must report success and leave the text
  // untouched.
  EXPECT_TRUE(AnsiTextToDateTimeField(text.Bytes, 1));
  EXPECT_STREQ(text.Bytes, "2007-01-31");
}

TEST_F(EngineConversionsTest, FailedTextConversionsLeaveTheStoredFormOfDateTimeZero) {
  TFieldBuffer date("2007/01/31");
  EXPECT_FALSE(AnsiTextToDateTimeField(date.Bytes, kFieldTypeDate));
  // A failure must still replace the text, or its characters would be taken for a day number.
  // 693594 is 1899-12-30, date-time 0.
  EXPECT_EQ(date.As<Integer>(), 693594);

  TFieldBuffer time("x");
  EXPECT_FALSE(AnsiTextToDateTimeField(time.Bytes, kFieldTypeTime));
  EXPECT_EQ(time.As<Integer>(), 0);

  TFieldBuffer stamp("x");
  EXPECT_FALSE(TextToDateTimeField(stamp.Bytes, kFieldTypeTimestamp, "dd.mm.yyyy", "hh:mm"));
  // Date-time 0 as a timestamp is 693594 * 86400000 milliseconds, not the number 0.
  EXPECT_EQ(stamp.As<double>(), 59926521600000.0);
}

TEST_F(EngineConversionsTest, FormattedTextsBecomeStoredFormsInPlace) {
  TFieldBuffer date("31.01.2007");
  EXPECT_TRUE(TextToDateTimeField(date.Bytes, kFieldTypeDate, "dd.mm.yyyy", "hh:mm"));
  EXPECT_EQ(date.As<Integer>(), 732707);

  TFieldBuffer time("1:05 PM");
  EXPECT_TRUE(TextToDateTimeField(time.Bytes, kFieldTypeTime, "dd.mm.yyyy", "h:mm AM/PM"));
  EXPECT_EQ(time.As<Integer>(), 47100000);

  TFieldBuffer stamp("31.01.2007 13:05:07.250");
  EXPECT_TRUE(TextToDateTimeField(stamp.Bytes, kFieldTypeTimestamp, "dd.mm.yyyy", "hh:mm:ss.zzz"));
  // The same instant as in the neutral-text test, so both reading routes must produce identical
  // stored values.
  EXPECT_EQ(stamp.As<double>(), 63305931907250.0);
}

TEST_F(EngineConversionsTest, StoredDatesAndTimesBecomeFormattedTexts) {
  TFieldBuffer date;
  date.Put<Integer>(732707);
  // Minutes are spelled "nn" in the formats for writing, while the formats for reading in these
  // tests use "mm".
  EXPECT_TRUE(DateTimeFieldToText(date.Bytes, kFieldTypeDate, "yyyy/mm/dd", "hh:nn"));
  EXPECT_STREQ(date.Bytes, "2007/01/31");

  TFieldBuffer time;
  time.Put<Integer>(47107250);
  EXPECT_TRUE(DateTimeFieldToText(time.Bytes, kFieldTypeTime, "yyyy/mm/dd", "hh:nn:ss.zzz"));
  EXPECT_STREQ(time.Bytes, "13:05:07.250");

  TFieldBuffer stamp;
  stamp.Put<double>(63305931907250.0);
  EXPECT_TRUE(DateTimeFieldToText(stamp.Bytes, kFieldTypeTimestamp, "yyyy/mm/dd", "hh:nn"));
  EXPECT_STREQ(stamp.Bytes, "2007/01/31 13:05");
}

TEST_F(EngineConversionsTest, StoredValuesOutsideTheCalendarGiveAnEmptyText) {
  // The upper rows lie one step past the valid range: day 3652059 is 9999-12-31, and 86399999 is
  // the last millisecond of a day.
  struct Case {
    const char* name;
    Byte type;
    double value;
  } cases[] = {
      {"day number 0", kFieldTypeDate, 0},
      {"day number after 9999-12-31", kFieldTypeDate, 3652060},
      {"negative time", kFieldTypeTime, -1},
      {"time of a whole day", kFieldTypeTime, 86400000},
      {"negative timestamp", kFieldTypeTimestamp, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFieldBuffer buffer;
    // The value must be stored in the width its type uses: a double for timestamps, an Integer for
    // dates and times. The wrong one would place a different number in the bytes being read.
    if (c.type == kFieldTypeTimestamp) buffer.Put<double>(c.value);
    else buffer.Put<Integer>(static_cast<Integer>(c.value));
    EXPECT_FALSE(DateTimeFieldToText(buffer.Bytes, c.type, "yyyy/mm/dd", "hh:nn"));
    EXPECT_STREQ(buffer.Bytes, "");
  }
}

TEST_F(EngineConversionsTest, LongFormattedTextsAreCutToTheBufferOnACharacterBoundary) {
  TFieldBuffer ascii;
  ascii.Put<Integer>(732707);
  AnsiString format;
  // Each "yyyy/" yields five bytes ("2007/"), 300 in all, so the text has to be cut to 255 to
  // leave room for the terminator.
  for (int i = 0; i < 60; ++i) format += "yyyy/";
  EXPECT_TRUE(DateTimeFieldToText(ascii.Bytes, kFieldTypeDate, format, ""));
  EXPECT_EQ(std::strlen(ascii.Bytes), 255u);

  TFieldBuffer japanese;
  japanese.Put<Integer>(732707);
  AnsiString kanji;
  for (int i = 0; i < 200; ++i) kanji += "年";
  EXPECT_TRUE(DateTimeFieldToText(japanese.Bytes, kFieldTypeDate, kanji, ""));
  // 127 whole characters: the 128th would end at byte 256.
  EXPECT_EQ(std::strlen(japanese.Bytes), 254u);
  // Bytes 252 and 253 must form one whole character. The expected lengths rely on the literal
  // being two bytes long in the compiled program.
  EXPECT_EQ(AnsiString(japanese.Bytes + 252), "年");
}

TEST_F(EngineConversionsTest, NumberTextsReadWithTheGivenDecimalCharacter) {
  struct Case {
    const char* text;
    char decimalChar;
    bool ok;
    double value;
  } cases[] = {
      {"1,5", ',', true, 1.5},
      {"1.5", '.', true, 1.5},
      {"-2.5e3", '.', true, -2500},
      {"1.5", ',', false, 0},  // the runtime's point is no decimal point of this text
      {"abc", '.', false, 0},
      {"", '.', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFieldBuffer buffer(c.text);
    EXPECT_EQ(TextToNumberField(buffer.Bytes, kFieldTypeFloat, 0, c.decimalChar), c.ok);
    // Checked after failures too: the buffer must then hold the number 0, not the remains of the
    // text. An empty text counts as a failure, not as a valid 0.
    EXPECT_EQ(buffer.As<double>(), c.value);
  }
}

TEST_F(EngineConversionsTest, BcdFieldsReadTheirTextAsCurrency) {
  TFieldBuffer good("123,45");
  EXPECT_TRUE(TextToNumberField(good.Bytes, kFieldTypeBcd, 2, ','));
  const TBcd bcd = good.As<TBcd>();
  EXPECT_EQ(bcd.Precision, 32);
  EXPECT_EQ(bcd.SignSpecialPlaces, 2);
  // 123.45 in ten-thousandths is 1234500; the two decimals of the field do not change that scale.
  EXPECT_EQ(BcdValueToCurrency(bcd).Value, 1234500);

  TFieldBuffer bad("12x");
  EXPECT_FALSE(TextToNumberField(bad.Bytes, kFieldTypeBcd, 2, '.'));
  const TBcd zero = bad.As<TBcd>();
  EXPECT_EQ(zero.SignSpecialPlaces, 2);
  EXPECT_EQ(BcdValueToCurrency(zero).Value, 0);

  // The text itself is a valid number, so the failure comes from the 40 decimal places requested,
  // and the buffer must still end up as a readable zero.
  TFieldBuffer tooManyPlaces("1.5");
  EXPECT_FALSE(TextToNumberField(tooManyPlaces.Bytes, kFieldTypeBcd, 40, '.'));
  EXPECT_EQ(BcdValueToCurrency(tooManyPlaces.As<TBcd>()).Value, 0);
}

TEST_F(EngineConversionsTest, StoredNumbersBecomeTextsWithTheGivenDecimalCharacter) {
  TFieldBuffer number;
  number.Put<double>(1.5);
  EXPECT_TRUE(NumberFieldToText(number.Bytes, kFieldTypeFloat, ','));
  EXPECT_STREQ(number.Bytes, "1,5");

  TFieldBuffer bcd;
  TBcd value;
  CurrencyToBcdValue(2, value, Currency{-1234500});
  bcd.Put(value);
  EXPECT_TRUE(NumberFieldToText(bcd.Bytes, kFieldTypeBcd, ','));
  EXPECT_STREQ(bcd.Bytes, "-123,45");

  TFieldBuffer empty;
  // A default-constructed TBcd counts as a valid zero and gives "0", unlike the damaged value
  // below, which gives the empty text.
  empty.Put(TBcd());
  EXPECT_TRUE(NumberFieldToText(empty.Bytes, kFieldTypeBcd, '.'));
  EXPECT_STREQ(empty.Bytes, "0");

  TFieldBuffer damaged;
  TBcd broken;
  broken.Precision = 2;
  // Both half-bytes become 15, which is no decimal digit, so the value cannot be turned into a
  // number.
  broken.Fraction[0] = 0xFF;
  damaged.Put(broken);
  EXPECT_FALSE(NumberFieldToText(damaged.Bytes, kFieldTypeBcd, '.'));
  EXPECT_STREQ(damaged.Bytes, "");
}

}  // namespace
