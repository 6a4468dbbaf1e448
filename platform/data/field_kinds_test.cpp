// One table of conversions per field kind, over a record being inserted into a table with a column of
// every kind. Each case writes through one accessor and reads through another (or gets the error raised).
#include <cstring>

#include "platform/data/bcd.h"
#include "platform/data/binary_fields.h"
#include "platform/data/blob_fields.h"
#include "platform/data/boolean_field.h"
#include "platform/data/dataset_test_fixture.h"
#include "platform/data/date_time_fields.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/string_field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/streams.h"

namespace {

using Write = std::function<void(TField*)>;
using Read = std::function<AnsiString(TField*)>;

// One row of a conversion table. An expected error is written as the exception's class name, a
// colon and its message, in the same member as an expected value.
struct Conv {
  const char* what;
  Write write;
  Read read;
  AnsiString expected;  // the value read, or the error raised
};

// These factories capture their argument by value, because the returned function runs later,
// inside Check, when the argument's own lifetime may be over.
Write Str(const AnsiString& s) { return [s](TField* f) { f->SetAsString(s); }; }
Write Int(Integer i) { return [i](TField* f) { f->SetAsInteger(i); }; }
Write Flt(double d) { return [d](TField* f) { f->SetAsFloat(d); }; }
Write Date(TDateTime d) { return [d](TField* f) { f->SetAsDateTime(d); }; }
Write Bool(bool b) { return [b](TField* f) { f->SetAsBoolean(b); }; }
Write Var(const Variant& v) { return [v](TField* f) { f->SetValue(v); }; }

// The readers turn each result into text, so one comparison of strings serves every accessor.
// AsDate prints the day number rather than a formatted date, which keeps it independent of the
// date format.
const Read AsStr = [](TField* f) { return f->AsString(); };
const Read AsInt = [](TField* f) { return IntToStr(f->AsInteger()); };
const Read AsFlt = [](TField* f) { return FloatToStr(f->AsFloat()); };
const Read AsDate = [](TField* f) { return FloatToStr(f->AsDateTime()); };
const Read AsBool = [](TField* f) { return AnsiString(f->AsBoolean() ? "true" : "false"); };
const Read Display = [](TField* f) { return f->DisplayText(); };
const Read EditText = [](TField* f) { return f->Text(); };
const Read Nullness = [](TField* f) { return AnsiString(f->IsNull() ? "null" : "value"); };
const Read VType = [](TField* f) { return VarTypeAsText(f->Value().VType()); };
// The native value as hex bytes.
const Read Native = [](TField* f) {
  // Sized by the field itself, since GetData fills as many bytes as the kind's native form takes.
  std::vector<Byte> buffer(static_cast<size_t>(f->DataSize()));
  if (!f->GetData(buffer.data())) return AnsiString("null");
  AnsiString hex;
  // Two digits per byte in memory order, so numbers appear with their low byte first: 258 is
  // 0x00000102 and reads "02010000".
  for (Byte b : buffer) hex += IntToHex(Integer{b}, 2);
  return hex;
};
// The native 32-bit (date, time) or double (date-time) value as a number.
const Read NativeNumber = [](TField* f) {
  Byte buffer[8] = {};
  f->GetData(buffer);
  // Dates and times are 4-byte integers and date-times 8-byte doubles, so the size alone tells
  // which one the buffer holds. The memcpy avoids reading a number through a byte pointer.
  if (f->DataSize() == 4) {
    std::int32_t v;
    std::memcpy(&v, buffer, 4);
    return IntToStr(v);
  }
  double d;
  std::memcpy(&d, buffer, 8);
  return FloatToStrF(d, ffFixed, 18, 0);
};

// Opens a memory dataset with one column per kind and leaves it in a newly appended record, so
// that the tests can write to the fields at once. Check does the work for the tables; settings
// made on a field, such as a format or a range, last until the end of the test because Check
// clears only the value.
class FieldKinds : public ::testing::Test {
 protected:
  FieldKinds() {
    // The expected texts depend on the date, time and number formats, so each test starts from the
    // reset settings. The destructor resets them again for whatever runs next.
    ResetFormatSettings();
    Kinds.SetName("Kinds");
    Kinds.Columns = {{"S", ftString, 5, false},   {"X", ftFixedChar, 4, false}, {"I", ftInteger, 0, false},
                     {"H", ftSmallint, 0, false}, {"W", ftWord, 0, false},      {"L", ftLargeint, 0, false},
                     {"A", ftAutoInc, 0, false},  {"F", ftFloat, 0, false},     {"C", ftCurrency, 0, false},
                     {"N", ftBCD, 2, false},      {"B", ftBoolean, 0, false},   {"D", ftDate, 0, false},
                     {"T", ftTime, 0, false},     {"DT", ftDateTime, 0, false}, {"Y", ftBytes, 4, false},
                     {"V", ftVarBytes, 4, false}, {"BL", ftBlob, 0, false},     {"M", ftMemo, 0, false},
                     {"G", ftGraphic, 0, false},  {"WS", ftWideString, 3, false}, {"GU", ftGuid, 38, false}};
    Kinds.Open();
    // Fields can be written only while the dataset is in edit or insert mode; without this the
    // first Clear or write would fail.
    Kinds.Append();
  }
  ~FieldKinds() override { ResetFormatSettings(); }

  // Runs each case as clear, write, read and compares the outcome with its expected text. The
  // write and the read are both inside RaisedBy, so a case may expect its error from either one.
  void Check(const char* fieldName, std::initializer_list<Conv> cases) {
    TField* field = Kinds.FieldByName(fieldName);
    for (const Conv& c : cases) {
      SCOPED_TRACE(AnsiString(fieldName) + ": " + c.what);
      // Keeps the cases independent: a value left by the row before cannot pass for the result of
      // this one.
      field->Clear();
      AnsiString got;
      const AnsiString raised = RaisedBy([&] {
        c.write(field);
        got = c.read(field);
      });
      // An error takes the place of the value, so an unexpected exception shows its message in the
      // failure output instead of ending the table.
      EXPECT_EQ(raised.empty() ? got : raised, c.expected);
    }
  }

  TMemoryDataSet Kinds;
};

// The class names stand in the order of Kinds.Columns, and the loop relies on that: index i names
// the column, its class and its field number i + 1. A new column needs an entry at the same place
// here, a new count, and a look at the index range of the alignment check.
TEST_F(FieldKinds, DefaultFieldsAreOfTheKindOfTheirColumns) {
  const char* classes[] = {"TStringField",   "TStringField",  "TIntegerField", "TSmallintField", "TWordField",
                           "TLargeintField", "TAutoIncField", "TFloatField",   "TCurrencyField", "TBCDField",
                           "TBooleanField",  "TDateField",    "TTimeField",    "TDateTimeField", "TBytesField",
                           "TVarBytesField", "TBlobField",    "TMemoField",    "TGraphicField", "TWideStringField",
                           "TGuidField"};
  // An assertion that stops the test, because the loop would read past the end of the class list
  // if there were more fields than names.
  ASSERT_EQ(Kinds.FieldCount(), 21);
  for (Integer i = 0; i < Kinds.FieldCount(); ++i) {
    SCOPED_TRACE(Kinds.Columns[i].Name);
    TField* field = Kinds.Fields()->Fields(i);
    EXPECT_EQ(field->ClassName(), classes[i]);
    EXPECT_EQ(field->DataType(), Kinds.Columns[i].Type);
    EXPECT_EQ(field->FieldNo(), i + 1);
    // The number kinds (TIntegerField .. TBCDField) stand right in a grid, the rest left.
    EXPECT_EQ(field->Alignment(), i >= 2 && i <= 9 ? taRightJustify : taLeftJustify);
  }
  EXPECT_TRUE(static_cast<TStringField*>(Kinds.FieldByName("X"))->FixedChar());
  // Text takes one byte more than its size: 5 + 1 = 6 here, and 38 + 1 = 39 for the GUID column.
  EXPECT_EQ(Kinds.FieldByName("S")->DataSize(), 6);
  EXPECT_EQ(Kinds.FieldByName("N")->Size(), 2);
  // Four data bytes plus a two-byte length in front.
  EXPECT_EQ(Kinds.FieldByName("V")->DataSize(), 6);
  // Three characters of up to two bytes each, plus one: 3 * 2 + 1 = 7.
  EXPECT_EQ(Kinds.FieldByName("WS")->DataSize(), 7);
  EXPECT_EQ(Kinds.FieldByName("GU")->DataSize(), 39);
}

// The size of S counts bytes, and a double-byte character is never split. "表示テ" takes six bytes,
// so five would end in the middle of テ and only the first two characters stay. "ab表示" is cut the
// same way to four bytes. Empty text is stored as a value here, unlike in the number and boolean
// fields, where it clears.
TEST_F(FieldKinds, StringField) {
  Check("S", {
      {"short text", Str("abc"), AsStr, "abc"},
      {"cut to the size", Str("abcdefgh"), AsStr, "abcde"},
      {"cut on whole characters", Str("表示テ"), AsStr, "表示"},
      {"cut before a lead byte", Str("ab表示"), AsStr, "ab表"},
      {"empty text is a value", Str(""), Nullness, "value"},
      {"number text as integer", Str("12"), AsInt, "12"},
      {"other text as integer", Str("x"), AsInt, "EConvertError: 'x' is not a valid integer value"},
      {"integer as text", Int(42), AsStr, "42"},
      {"float as text", Flt(1.5), AsStr, "1.5"},
      {"true as text", Bool(true), AsStr, "T"},
      {"yes is true", Str("yes"), AsBool, "true"},
      {"no is false", Str("no"), AsBool, "false"},
      {"variant kind", Str("ab"), VType, "String"},
      {"null variant clears", Var(Null()), Nullness, "null"},
  });
  // The column is four wide, yet the two characters come back without padding.
  Check("X", {{"fixed char keeps its text", Str("ab"), AsStr, "ab"}});
  // The size of a wide string counts characters, not bytes: "a表b" is four bytes long but three
  // characters, so it fits whole.
  Check("WS", {
      {"cut to the size in characters", Str("abcdef"), AsStr, "abc"},
      {"double-byte characters count one each", Str("表示テスト"), AsStr, "表示テ"},
      {"mixed", Str("a表bc"), AsStr, "a表b"},
  });
  Check("GU", {{"text form", Str("{0F8FAD5B-D9CB-469F-A165-70867728950E}"), AsStr,
                "{0F8FAD5B-D9CB-469F-A165-70867728950E}"}});
}

// Text must be a whole number, so "4.2" is refused, while a float is accepted and rounded with
// ties going to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Range errors name the limits of
// the kind, or the field's own limits once they are set.
TEST_F(FieldKinds, IntegerFields) {
  auto* i = static_cast<TIntegerField*>(Kinds.FieldByName("I"));
  Check("I", {
      {"text", Str("42"), AsInt, "42"},
      {"empty text clears", Str(""), Nullness, "null"},
      {"decimal text", Str("4.2"), AsInt, "EConvertError: '4.2' is not a valid integer value for field 'I'"},
      {"too big", Str("3000000000"), AsInt,
       "ERangeError: 3000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
      {"2.5 rounds to even", Flt(2.5), AsInt, "2"},
      {"3.5 rounds to even", Flt(3.5), AsInt, "4"},
      {"-2.5 rounds to even", Flt(-2.5), AsInt, "-2"},
      {"text variant", Var(Variant("7")), AsInt, "7"},
      {"variant kind", Int(7), VType, "Integer"},
      {"no boolean", Int(1), AsBool, "EDatabaseError: Kinds: Cannot access field 'I' as type Boolean"},
      {"native", Int(258), Native, "02010000"},
  });
  // With only a display format set, the edit text uses it too. The edit format set below then
  // takes over for editing, which removes the thousands separator.
  i->SetDisplayFormat("#,##0");
  Check("I", {{"display format", Int(12345), Display, "12,345"},
              {"edit text without an edit format", Int(12345), EditText, "12,345"}});
  i->SetEditFormat("0");
  Check("I", {{"edit format", Int(12345), EditText, "12345"}});
  // The field's own limits replace the 32-bit ones in the check and in the message. Both ends
  // belong to the range, so 10 passes and 11 fails. They come last because the earlier values,
  // such as 12345, would no longer be accepted.
  i->SetMinValue(1);
  i->SetMaxValue(10);
  Check("I", {{"own range", Int(11), AsInt,
               "ERangeError: 11 is not a valid value for field 'I'. The allowed range is 1 to 10"},
              {"inside its range", Int(10), AsInt, "10"}});
  // -2 is 0xFFFE in 16 bits, stored low byte first as FE FF.
  Check("H", {
      {"outside 16 bits", Int(40000), AsInt,
       "ERangeError: 40000 is not a valid value for field 'H'. The allowed range is -32768 to 32767"},
      {"negative", Int(-5), AsInt, "-5"},
      {"variant kind", Int(-5), VType, "Smallint"},
      {"native", Int(-2), Native, "FEFF"},
  });
  // 65535 fills all 16 bits; read back as a signed number it would be -1.
  Check("W", {
      {"negative", Int(-1), AsInt, "ERangeError: -1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"top of the range reads back unsigned", Int(65535), AsInt, "65535"},
      {"variant kind", Int(1), VType, "Word"},
  });
  // The field holds 5000000000 without trouble, as the first case shows. In the second the write
  // succeeds and the error comes from AsInteger, which has to narrow the value to 32 bits.
  Check("L", {
      {"beyond 32 bits", Str("5000000000"), AsStr, "5000000000"},
      {"too big for an integer", Str("5000000000"), AsInt,
       "ERangeError: 5000000000 is not a valid value for field 'L'. The allowed range is -2147483648 to 2147483647"},
      {"decimal text", Str("1.5"), AsStr, "EConvertError: '1.5' is not a valid integer value for field 'L'"},
      {"float rounds to even", Flt(2.5), AsStr, "2"},
      {"variant kind", Str("1"), VType, "Int64"},
  });
}

// The first Post stores the record the fixture appended, which gets number 1. Only then does the
// test append its own, which gets 2.
TEST_F(FieldKinds, AutoIncrementFieldsGetTheirNumberWhenPosted) {
  Kinds.Post();
  EXPECT_EQ(Kinds.FieldByName("A")->AsInteger(), 1);
  Kinds.Append();
  Kinds.Post();
  EXPECT_EQ(Kinds.FieldByName("A")->AsInteger(), 2);
}

TEST_F(FieldKinds, FloatAndCurrencyFields) {
  auto* f = static_cast<TFloatField*>(Kinds.FieldByName("F"));
  Check("F", {
      {"text", Str("1.5"), AsStr, "1.5"},
      {"other text", Str("abc"), AsFlt, "EConvertError: 'abc' is not a valid floating point value for field 'F'"},
      {"fifteen digits", Flt(1.0 / 3), AsStr, "0.333333333333333"},
      {"as integer rounds to even", Flt(2.5), AsInt, "2"},
      {"variant kind", Flt(1), VType, "Double"},
  });
  // Precision counts significant digits, not decimals: 3.14159 with 3 gives 3.14, where three
  // decimals would give 3.142.
  f->SetPrecision(3);
  Check("F", {{"precision", Flt(3.14159), AsStr, "3.14"}});
  // Put back, so that the cases below start from fifteen digits again.
  f->SetPrecision(15);
  f->SetDisplayFormat("0.00");
  Check("F", {{"display format", Flt(3.14159), Display, "3.14"}});
  f->SetDisplayFormat("");
  // The money form has no decimals and rounds 1234.5 up to 1,235, whereas ties to even would give
  // 1,234. The doubled backslash in the expected text is a single character, the currency sign.
  f->SetCurrency(true);
  Check("F", {{"as money", Flt(1234.5), Display, "\\1,235"}});
  f->SetCurrency(false);
  // Only the maximum is set; the minimum stays at 0 and appears as such in the message.
  f->SetMaxValue(100);
  Check("F", {{"own range", Flt(150), AsFlt,
               "ERangeError: 150 is not a valid value for field 'F'. The allowed range is 0 to 100"}});
  // A currency field shows money without the flag being set. AsCurrency holds a count of
  // ten-thousandths: 1.23456 * 10000 = 12345.6, which is rounded to 12346.
  Check("C", {
      {"shown as money", Flt(1234.5), Display, "\\1,235"},
      {"edited without the sign", Flt(1234.5), EditText, "1235"},
      {"as currency", Flt(1.23456), [](TField* c) { return IntToStr(c->AsCurrency().Value); }, "12346"},
  });
}

// The column has two decimals. 12.345 lies halfway between 12.34 and 12.35 and goes to the even
// digit 4; 12.355 becomes 12.36, which also ends in an even digit. In the native form the first
// byte, 20 in hex, is the 32 digits, and 12.5 is padded to its two places as 1250.
TEST_F(FieldKinds, BCDField) {
  auto* n = static_cast<TBCDField*>(Kinds.FieldByName("N"));
  Check("N", {
      {"rounds half to even at its decimals", Str("12.345"), AsStr, "12.34"},
      {"rounds up past the half", Str("12.355"), AsStr, "12.36"},
      {"other text", Str("abc"), AsStr, "EConvertError: 'abc' is not a valid floating point value for field 'N'"},
      {"as integer", Flt(2.5), AsInt, "2"},
      {"as float", Str("1.25"), AsFlt, "1.25"},
      {"variant kind", Str("1"), VType, "Currency"},
      // 32 digits, 2 places: "...1250" in the first 16 bytes of digits, the other 16 unused.
      {"native TBcd", Str("12.5"), Native,
       "2002" + AnsiString(28, '0') + "1250" + AnsiString(32, '0')},
  });
  // Precision counts all digits, decimals included: 5 with 2 decimals leaves 3 before the point,
  // so 999.99 is the largest value and 1000 is refused.
  n->SetPrecision(5);
  Check("N", {{"more digits than it holds", Str("1000"), AsStr,
               "ERangeError: 1000 is not a valid value for field 'N'. The allowed range is -999.99 to 999.99"},
              {"the largest it holds", Str("999.99"), AsStr, "999.99"}});
}

// Text is matched against the start of the display texts without regard to case, so "T" and "f"
// work. "yes", which a string field reads as true, matches neither text and raises. The native
// value takes two bytes.
TEST_F(FieldKinds, BooleanField) {
  auto* b = static_cast<TBooleanField*>(Kinds.FieldByName("B"));
  Check("B", {
      {"leading part of True", Str("T"), AsStr, "True"},
      {"any case", Str("f"), AsStr, "False"},
      {"unknown text", Str("yes"), AsBool, "EConvertError: 'yes' is not a valid boolean value for field 'B'"},
      {"empty clears", Str(""), Nullness, "null"},
      {"native true", Bool(true), Native, "0100"},
      {"variant kind", Bool(false), VType, "Boolean"},
      {"no integer", Bool(true), AsInt, "EDatabaseError: Kinds: Cannot access field 'B' as type Integer"},
  });
  // The text for true comes first and the one for false after the semicolon. Input is then matched
  // against these, so "は" is enough for true.
  b->SetDisplayValues("はい;いいえ");
  Check("B", {{"own texts", Bool(false), AsStr, "いいえ"}, {"leading part of its own text", Str("は"), AsBool, "true"}});
  EXPECT_EQ(b->DisplayValues(), "はい;いいえ");
}

// A TDateTime counts days from 1899-12-30, while the native forms count from year 1: day 45293
// becomes 45293 + 693594 = 738887. Before the base date the whole part is the day and the
// fraction, taken without its sign, the time: -1.25 is day -1 at 6:00. Rounding down to -2 would
// give the wrong day.
TEST_F(FieldKinds, DateAndTimeFields) {
  const TDateTime jan2 = EncodeDate(2024, 1, 2);  // 45293
  Check("D", {
      {"text", Str("2024/01/02"), AsDate, "45293"},
      {"day number natively", Str("2024/01/02"), NativeNumber, "738887"},
      {"time of day dropped", Date(jan2 + 0.75), AsDate, "45293"},
      {"bad date", Str("2024/13/01"), AsDate, "EConvertError: '2024/13/01' is not a valid date"},
      {"text back", Date(jan2), AsStr, "2024/01/02"},
      {"before 1899-12-30", Date(-1.25), AsDate, "-1"},
      {"variant kind", Date(jan2), VType, "Date"},
  });
  // The quoted parts are literal text, and the single m and d print without a leading zero. The
  // edit text ignores this format, so what the user edits stays in the short date form.
  static_cast<TDateField*>(Kinds.FieldByName("D"))->SetDisplayFormat("yyyy'年'm'月'd'日'");
  Check("D", {{"display format", Date(jan2), Display, "2024年1月2日"}, {"edit text keeps the short form", Date(jan2), EditText, "2024/01/02"}});
  // Natively a time is the milliseconds since midnight: 12:30:15 is 45015 seconds, hence 45015000.
  Check("T", {
      {"text", Str("12:30:15"), AsStr, "12:30:15"},
      {"milliseconds natively", Str("12:30:15"), NativeNumber, "45015000"},
      {"time of a day before 1899-12-30", Date(-1.25), AsStr, "6:00:00"},
  });
  // The native date-time is the day number times 86400000 plus the milliseconds of the day: 738887
  // * 86400000 + 21600000 = 63839858400000.
  Check("DT", {
      {"date and time", Date(EncodeDateTime(2024, 1, 2, 6, 0, 0, 0)), AsStr, "2024/01/02 6:00:00"},
      {"milliseconds since year 1 natively", Date(EncodeDateTime(2024, 1, 2, 6, 0, 0, 0)), NativeNumber,
       "63839858400000"},
      {"before 1899-12-30 keeps its time", Date(-1.25), AsDate, "-1.25"},
      {"text", Str("2024/01/02 6:00"), AsStr, "2024/01/02 6:00:00"},
  });
}

// A fixed-size field fills up with zero bytes, so "ab" becomes 61 62 00 00. Array elements must
// each fit a byte, which 300 does not, and there may be no more of them than the size of 4; both
// cases raise rather than cut.
TEST_F(FieldKinds, ByteFields) {
  Check("Y", {
      {"padded to its size", Str("ab"), Native, "61620000"},
      {"shown by its kind", Str("ab"), Display, "(Bytes)"},
      {"from an array", Var(VarArrayOf({1, 2, 3})), Native, "01020300"},
      {"an element no byte", Var(VarArrayOf({1, 300})), Native,
       "EDatabaseError: Kinds: Invalid variant type or size for field 'Y'"},
      {"too many elements", Var(VarArrayOf({1, 2, 3, 4, 5})), Native,
       "EDatabaseError: Kinds: Invalid variant type or size for field 'Y'"},
      {"variant is an array", Str("ab"), VType, "Array Variant"},
  });
  // The native form starts with a two-byte length, low byte first: 02 00, then the four data
  // bytes. That length is why "ab" reads back without the padding. Text that is too long is cut
  // here, not refused.
  Check("V", {
      {"its own length", Str("ab"), AsStr, "ab"},
      {"length natively", Str("ab"), Native, "020061620000"},
      {"cut to its size", Str("abcdef"), AsStr, "abcd"},
      {"shown by its kind", Str("ab"), Display, "(VarBytes)"},
  });
}

// A blob field displays the name of its kind instead of its content, in capitals when there is
// content and in lower case when there is none. A memo's edit text is the content itself.
TEST_F(FieldKinds, BlobFields) {
  Check("M", {
      {"text", Str("長い文章です"), AsStr, "長い文章です"},
      {"shown by its kind", Str("x"), Display, "(MEMO)"},
      {"empty in lower case", Str(""), Display, "(memo)"},
      {"edited as its text", Str("abc"), EditText, "abc"},
      {"variant kind", Str("x"), VType, "String"},
  });
  // The length 3 is given because a string built from the bare literal would end at the zero byte.
  Check("BL", {{"shown by its kind", Str("x"), Display, "(BLOB)"}, {"bytes kept", Str(AnsiString("a\0b", 3)), AsStr, AnsiString("a\0b", 3)}});
  Check("G", {{"shown by its kind", Str("x"), Display, "(GRAPHIC)"}});
  auto* memo = static_cast<TMemoField*>(Kinds.FieldByName("M"));
  memo->SetAsString("note");
  EXPECT_TRUE(memo->Modified());
  EXPECT_TRUE(memo->IsBlob());
  // Posting stores the text and clears Modified, and it also ends insert mode, so the stream load
  // below needs Edit first.
  Kinds.Post();
  EXPECT_FALSE(memo->Modified());
  EXPECT_EQ(memo->AsString(), "note");
  TMemoryStream out;
  memo->SaveToStream(&out);
  // Only the four bytes of "note" are written, with no length or terminator.
  EXPECT_EQ(out.Size(), 4);
  Kinds.Edit();
  TStringStream in("from a stream");
  memo->LoadFromStream(&in);
  Kinds.Post();
  EXPECT_EQ(memo->AsString(), "from a stream");
  // The last Post left edit mode, so the write is refused and the error names the dataset.
  EXPECT_EQ(RaisedBy([&] { memo->SetAsString("x"); }), "EDatabaseError: Kinds: Dataset not in edit or insert mode");
}

}  // namespace
