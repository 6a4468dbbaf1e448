// Import and export of delimited text: what export writes read back by import over every field type, the
// text export writes in the formats it is given, the lines import accepts and refuses (records before a bad
// line staying), files larger than one read block, and the request a remote cursor sends.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/date_time.h"

namespace {

using cursor_test::EngineErrorInfo;
using cursor_test::Field;

// Given as the last argument of Field for the two fields the tables number themselves, Num and Id.
// A record that leaves such a field unset gets its number when it is appended, which is why the
// expected rows below hold an Id that the imported text does not.
constexpr Byte kAutoInc = 29;

// Each TEST_P below runs once against the folder database and once against the one in memory, as
// the parameter chooses through Db(). The helpers build records as raw buffers through PutField
// and read them back through GetField, so a test sees what the table holds without going through
// the text conversions it is checking.
class ImportExportTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  // The name is joined to Folder as it stands, with no separator added. The engine is given this
  // path, while the streams of WriteFile and ReadFile open it through HostPath.
  AnsiString FilePath(const AnsiString& Name) { return Folder + Name; }
  // Binary mode keeps each CR, LF and zero byte exactly as the test wrote it. The stream closes on
  // return, which matters because the import opens the file exclusively.
  void WriteFile(const AnsiString& Name, const std::string& Bytes) {
    std::ofstream out(HostPath(FilePath(Name)), std::ios::binary);
    out << Bytes;
  }
  // Binary mode again, so that a CR LF compares as two characters on every platform.
  std::string ReadFile(const AnsiString& Name) {
    std::ifstream in(HostPath(FilePath(Name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The cursor's definitions of all its fields, as the table component passes them.
  static std::vector<TFieldDescriptor> AllFields(TDataCursor* C) {
    // Fields are numbered from 1. The copies keep FieldNo, by which TransferFieldIndex finds the
    // column, and Name, which the export writes into the header line.
    std::vector<TFieldDescriptor> fields;
    for (Integer n = 1; n <= C->GetFieldCount(); ++n) fields.push_back(*C->GetFieldDefinition(n));
    return fields;
  }

  // The buffer starts as InitRecord leaves it, the same way the import starts each line, so
  // whatever a test does not put stays unset.
  static std::vector<Byte> NewRecord(TDataCursor* C) {
    std::vector<Byte> r(C->RecordSize);
    C->InitRecord(r.data());
    return r;
  }
  // PutField gets only the address, so T must be the exact type the field is stored as. That is
  // why the calls name it: Put<Word> with 65535 passes two bytes, where a deduced type would be
  // the literal's int.
  template <typename T>
  static void Put(TDataCursor* C, std::vector<Byte>& R, Integer N, T Value) {
    C->PutField(N, R.data(), false, false, &Value);
  }
  // The buffer is zeroed and one byte longer than the field, so the value ends in a zero even at
  // full length, and longer text is cut by bytes. The zero filling also suits the bytes fields:
  // "ab'c" in six bytes is followed by zeros only, which the export accepts.
  static void PutText(TDataCursor* C, std::vector<Byte>& R, Integer N, const std::string& Text) {
    std::vector<char> v(C->GetFieldDefinition(N)->PhysicalSize + 1, 0);
    std::memcpy(v.data(), Text.data(), std::min(Text.size(), v.size() - 1));
    C->PutField(N, R.data(), false, false, v.data());
  }

  // Each record as one string per field, "NULL" for NULL, the value as Show gives it, in the cursor's order.
  static std::vector<std::vector<std::string>> RecordsShown(
      TDataCursor* C, const std::function<std::string(const TCursorField&, const char*)>& Show) {
    // This moves the cursor, so a check of where an import left it has to come before the records
    // are read.
    std::vector<std::vector<std::string>> rows;
    C->SetToBegin();
    std::vector<Byte> r(C->RecordSize);
    while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
      std::vector<std::string> row;
      for (Integer n = 1; n <= C->GetFieldCount(); ++n) {
        const TCursorField* f = C->GetFieldDefinition(n);
        // The eight spare zero bytes end a string that fills its field, and leave room for the
        // four bytes that Records and TextRecords take from a value whatever PhysicalSize says.
        std::vector<char> v(f->PhysicalSize + 8, 0);
        bool isNull = true;
        C->GetField(n, r.data(), isNull, v.data());
        row.push_back(isNull ? std::string("NULL") : Show(*f, v.data()));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Each record as the stored bytes of each field's value.
  static std::vector<std::vector<std::string>> Records(TDataCursor* C) {
    return RecordsShown(C, [](const TCursorField& F, const char* Value) {
      // Comparing the full PhysicalSize makes the match exact: a double must come back bit for
      // bit, and the bytes behind a string's zero count too.
      return std::string(Value, F.DataType == ftBlob ? 4 : F.PhysicalSize);
    });
  }

  // Text records (fields: string, integer).
  static std::vector<std::vector<std::string>> TextRecords(TDataCursor* C) {
    return RecordsShown(C, [](const TCursorField& F, const char* Value) {
      // Any type other than a string is read as a four-byte integer, so this helper fits only
      // tables made of those two types. The copy avoids reading an Integer straight out of a char
      // buffer.
      if (F.DataType == ftString) return std::string(Value);
      Integer i;
      std::memcpy(&i, Value, 4);
      return std::to_string(i);
    });
  }
};

INSTANTIATE_TEST_SUITE_P(Databases, ImportExportTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// Every field type: a table of each, filled with Japanese texts holding 0x5C trail bytes, quotes and the
// delimiter, NULLs, and values that need the formats; export, then import into an empty twin table.
TEST_P(ImportExportTest, WhatExportWritesImportsBackAsTheSameRecordsForEveryFieldType) {
  cursor_test::TTableSpec spec;
  // The two decimals matter on the way back, because the import hands the field's decimals to
  // TextToNumberField along with the text.
  TFieldDescriptor bcd = Field(9, "Kakaku", ftBCD, 2);
  bcd.Decimals = 2;
  spec.Fields = {Field(1, "Namae", ftString, 20),      Field(2, "Hi", ftDate),        Field(3, "Jikan", ftTime),
                 Field(4, "Kiroku", ftTimeStamp),       Field(5, "Flag", ftBoolean),   Field(6, "Small", ftSmallInt),
                 Field(7, "Num", ftInteger, 0, kAutoInc), Field(8, "Ratio", ftFloat),  bcd,
                 Field(10, "Raw", ftBytes, 6),          Field(11, "VarRaw", ftVarBytes, 6),
                 Field(12, "Count", ftWord),            Field(13, "Big", ftLargeInt),  Field(14, "Memo", ftBlob)};
  struct TFormatCase {
    const char* what;
    char delimiter;
    char decimal;
    const char* date;
    const char* time;
  };
  // Every time format carries zzz, since the values below have milliseconds that would otherwise
  // be lost. With a comma as both delimiter and decimal separator, -1234,5625 must be quoted to
  // stay one value. The backslash is also the second byte of characters such as 表, so a search by
  // single bytes would split the text there. The last case writes two-digit years, and 1999 and
  // 2026 must both come back.
  const TFormatCase formats[] = {
      {"comma, point, slashed dates", ',', '.', "yyyy/mm/dd", "hh:mm:ss.zzz"},
      {"comma as both delimiter and decimal separator", ',', ',', "dd.mm.yyyy", "hh:mm:ss.zzz"},
      {"a trail-byte delimiter", '\\', '.', "yyyy-mm-dd", "hh:mm:ss.zzz"},
      {"tab, dates with the delimiter's neighbours", '\t', ',', "mm/dd/yy", "hh.mm.ss.zzz"},
  };
  for (size_t k = 0; k < std::size(formats); ++k) {
    const TFormatCase& fc = formats[k];
    SCOPED_TRACE(fc.what);
    // Each format gets its own pair of tables, so the target is empty and its three records can
    // only come from this case's file.
    const AnsiString source = "Moto" + std::to_string(k), target = "Saki" + std::to_string(k);
    MakeTable(source, spec, Db());
    MakeTable(target, spec, Db());
    TDataCursor* from = OpenCursor(source, Db());
    TDataCursor* to = OpenCursor(target, Db());

    std::vector<Byte> r = NewRecord(from);
    PutText(from, r, 1, "表示\\ソフト \"能\" 従,転");
    Put<Integer>(from, r, 2, DateTimeToTimeStamp(EncodeDate(2026, 12, 15)).Date);
    // Milliseconds since midnight: 13:05:07 is 47107 seconds, which with the last 5 gives
    // 47107005, or 13:05:07.005.
    Put<Integer>(from, r, 3, ((13 * 60 + 5) * 60 + 7) * 1000 + 5);
    // A quarter of a day is 06:00, so this is 1999-01-31 06:00:00.250 expressed in milliseconds.
    Put<double>(from, r, 4, TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(1999, 1, 31) + 0.25)) + 250);
    Put<Word>(from, r, 5, 1);
    Put<SmallInt>(from, r, 6, -32768);
    Put<double>(from, r, 8, -1234.5625);
    TBcd price;
    CurrencyToBcdValue(2, price, Currency{123450000});  // 12345.00
    Put<TBcd>(from, r, 9, price);
    PutText(from, r, 10, "ab'c");
    PutText(from, r, 11, "予定");
    Put<Word>(from, r, 12, 65535);
    // This is -(2^53 + 1), which a double cannot hold, so a conversion passing through floating
    // point would come back one off.
    Put<Int64>(from, r, 13, -9007199254740993LL);
    from->AppendRecord(r.data(), false, false, false, false, true);
    // A record of NULLs but the auto-increment number and a text with a quote at either end.
    r = NewRecord(from);
    // Written with the outer quotes added and the inner ones doubled, the value starts and ends
    // with three quotes in a row, which the import must take apart again.
    PutText(from, r, 1, "\"引用\"");
    from->AppendRecord(r.data(), false, false, false, false, true);
    r = NewRecord(from);
    // False has to come back as False and not as the NULL of the record before. Likewise 0.1 has
    // no exact binary form, so its text needs enough digits to give the same double again.
    Put<Word>(from, r, 5, 0);
    Put<double>(from, r, 8, 0.1);
    from->AppendRecord(r.data(), false, false, false, false, true);

    const std::vector<TFieldDescriptor> fields = AllFields(from);
    const AnsiString file = "kiroku" + std::to_string(k) + ".txt";
    EXPECT_EQ(3, from->ExportTable(FilePath(file), fc.delimiter, fields.data(), static_cast<Integer>(fields.size()),
                                   fc.date, fc.time, fc.decimal, true, false));
    // With no field list the columns come from the names in the header line the export just wrote.
    // Num is among them, so its numbers are read from the file and not given out anew.
    EXPECT_EQ(3, to->ImportTable(FilePath(file), fc.delimiter, nullptr, 0, fc.date, fc.time, fc.decimal, true, false));

    std::vector<std::vector<std::string>> want = Records(from), got = Records(to);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      // Here f counts from 0, so 13 is field 14, Memo, which the export writes as empty text and
      // the import therefore leaves NULL.
      for (size_t f = 0; f < want[i].size(); ++f) {
        SCOPED_TRACE(fields[f].Name);
        // BLOB contents are not exported.
        EXPECT_EQ(f == 13 ? std::string("NULL") : want[i][f], got[i][f]);
      }
    }
  }
}

// The text itself, worked out by hand: names first, strings quoted with inner quotes doubled, the decimal
// separator and date format given, NULL and BLOB fields empty, CR LF after each line.
TEST_P(ImportExportTest, ExportWritesEachFieldInTheGivenFormat) {
  cursor_test::TTableSpec spec;
  spec.Fields = {Field(1, "Code", ftString, 12), Field(2, "Day", ftDate), Field(3, "Ratio", ftFloat),
                 Field(4, "Flag", ftBoolean), Field(5, "Memo", ftBlob), Field(6, "Num", ftInteger)};
  MakeTable("Kakidasi", spec, Db());
  TDataCursor* c = OpenCursor("Kakidasi", Db());
  const std::vector<TFieldDescriptor> fields = AllFields(c);

  // An empty table: the header line only, and no record counted.
  EXPECT_EQ(0, c->ExportTable(FilePath("empty.txt"), ';', fields.data(), 6, "dd.mm.yyyy", "hh:mm", ',', true, false));
  EXPECT_EQ("Code;Day;Ratio;Flag;Memo;Num\r\n", ReadFile("empty.txt"));

  std::vector<Byte> r = NewRecord(c);
  PutText(c, r, 1, "say \"表\"");
  Put<Integer>(c, r, 2, DateTimeToTimeStamp(EncodeDate(2026, 12, 15)).Date);
  Put<double>(c, r, 3, 1.5);
  Put<Word>(c, r, 4, 1);
  Put<Integer>(c, r, 6, -7);
  c->AppendRecord(r.data(), false, false, false, false, true);
  // Only Ratio is set, so the line is empty text around one number. Six fields take five
  // delimiters, hence two before -0,25 and three after it.
  r = NewRecord(c);
  Put<double>(c, r, 3, -0.25);
  c->AppendRecord(r.data(), false, false, false, false, true);

  EXPECT_EQ(2, c->ExportTable(FilePath("out.txt"), ';', fields.data(), 6, "dd.mm.yyyy", "hh:mm", ',', false, false));
  // The value say "表" has both inner quotes doubled and is then enclosed, so it ends in three
  // quotes. 1,5 stays bare because the delimiter here is the semicolon.
  EXPECT_EQ("\"say \"\"表\"\"\";15.12.2026;1,5;True;;-7\r\n;;-0,25;;;\r\n", ReadFile("out.txt"));
  // A number whose decimal separator is the delimiter is quoted, or it would read back as two values.
  const TFieldDescriptor ratio[] = {fields[2], fields[5]};
  EXPECT_EQ(2, c->ExportTable(FilePath("comma.txt"), ',', ratio, 2, "dd.mm.yyyy", "hh:mm", ',', false, false));
  EXPECT_EQ("\"1,5\",-7\r\n\"-0,25\",\r\n", ReadFile("comma.txt"));
  // An existing file is replaced, not added to.
  EXPECT_EQ(2, c->ExportTable(FilePath("comma.txt"), ',', ratio, 1, "dd.mm.yyyy", "hh:mm", '.', false, false));
  // A count of 1 takes only Ratio from the list, and no delimiter follows the last field. With a
  // point as decimal separator the text no longer holds the comma, so it needs no quotes.
  EXPECT_EQ("1.5\r\n-0.25\r\n", ReadFile("comma.txt"));
}

TEST_P(ImportExportTest, ExportRefusesWhatItCannotWriteSoThatItReadsBack) {
  cursor_test::TTableSpec spec;
  spec.Fields = {Field(1, "Code", ftString, 12), Field(2, "Raw", ftBytes, 4)};
  MakeTable("Kakidasi", spec, Db());
  TDataCursor* c = OpenCursor("Kakidasi", Db());

  // An empty list is refused before the target is checked or created.
  TEngineErrorInfo info = EngineErrorInfo([&] { c->ExportTable(FilePath("x.txt"), ',', nullptr, 0, "", "", '.', true, false); });
  EXPECT_EQ(ROVADA_EXPORTERROR, info.Code);
  EXPECT_EQ("No fields specified for export data", info.MessageText);
  EXPECT_EQ("Kakidasi", info.TableName);

  struct TCase {
    const char* what;
    std::string code;
    std::string raw;
  };
  // Only one field is bad in each case, so the error can have only that cause. The explicit length
  // 3 is needed because a plain literal would end at its zero. In a, 0, b the first zero is at
  // index 1 and a nonzero byte follows it, which the export refuses; "ok" is followed by zeros
  // alone and passes.
  const TCase cases[] = {{"a line end in a string", "a\r\nb", "ok"}, {"bytes after a zero byte", "ok", std::string("a\0b", 3)}};
  for (size_t n = 0; n < std::size(cases); ++n) {
    const TCase& k = cases[n];
    SCOPED_TRACE(k.what);
    // A fresh table each time, because the bad record of the case before would make the export
    // fail first.
    MakeTable("Kakidasi" + std::to_string(n), spec, Db());
    c = OpenCursor("Kakidasi" + std::to_string(n), Db());
    const std::vector<TFieldDescriptor> fields = AllFields(c);
    std::vector<Byte> r = NewRecord(c);
    PutText(c, r, 1, k.code);
    std::vector<char> raw(4, 0);
    std::memcpy(raw.data(), k.raw.data(), k.raw.size());
    c->PutField(2, r.data(), false, false, raw.data());
    c->AppendRecord(r.data(), false, false, false, false, true);
    info = EngineErrorInfo([&] { c->ExportTable(FilePath("x.txt"), ',', fields.data(), 2, "", "", '.', false, false); });
    EXPECT_EQ(ROVADA_EXPORTERROR, info.Code);
    EXPECT_EQ("Error exporting data value", info.MessageText);
  }
}

// Field 1 "Id" auto-increment, 2 "Namae" string of 10 with the default "なし" (unique index), 3 "Kazu" integer
// with the default 5. Each case imports one file into a fresh table with the columns Namae, Kazu (or the
// file's header) and gives the records that must be there afterwards, and the error when there is one.
TEST_P(ImportExportTest, ImportAppendsEachLineAndStopsAtTheFirstBadOneKeepingTheRecordsBefore) {
  // A code of 0 means the import must succeed. An empty message or a line of 0 means that part of
  // the error is not compared.
  struct TCase {
    const char* what;
    std::string text;
    bool header;
    char delimiter;
    std::vector<std::vector<std::string>> rows;
    Word code;
    std::string message;
    Integer line;
  };
  // Rows read Id, Namae, Kazu, with Id numbered by the table unless the header names it: after an
  // explicit 40 the empty one becomes 41. An error leaves the lines before it appended, since each
  // record is stored at its line end: ア,3 breaks the unique index after two records, and ウ,4 is
  // never reached. In イ,2,3 the third value has index 2 while there are two columns, so the line
  // is refused before its record is appended. An empty line sets no field and so appends nothing,
  // but as a header it is an error.
  const TCase cases[] = {
      {"last line without line end", "ア,1\r\nイ,2", false, ',', {{"1", "ア", "1"}, {"2", "イ", "2"}}, 0, "", 0},
      {"fewer values leave defaults", "ア\r\n,3\r\n", false, ',', {{"1", "ア", "5"}, {"2", "なし", "3"}}, 0, "", 0},
      {"an empty line appends nothing", "ア,1\r\n\r\nイ,2\r\n", false, ',', {{"1", "ア", "1"}, {"2", "イ", "2"}}, 0, "", 0},
      {"quoted delimiter and doubled quote", "\"a,\"\"b\"\"\",1\r\n'c''d',2\r\n", false, ',',
       {{"1", "a,\"b\"", "1"}, {"2", "c'd", "2"}}, 0, "", 0},
      {"trail bytes are no delimiter", "表ソ\\7\r\n能\\8\r\n", false, '\\', {{"1", "表ソ", "7"}, {"2", "能", "8"}}, 0, "", 0},
      {"lines ended by a line feed alone", "ア,1\nイ,2\n", false, ',', {{"1", "ア", "1"}, {"2", "イ", "2"}}, 0, "", 0},
      {"header picks and orders the columns", "Kazu,Namae\r\n4,ア\r\n", true, ',', {{"1", "ア", "4"}}, 0, "", 0},
      {"header names the auto-increment field", "Id,Namae\r\n40,ア\r\n,イ\r\n", true, ',',
       {{"40", "ア", "5"}, {"41", "イ", "5"}}, 0, "", 0},
      {"more values than fields", "ア,1\r\nイ,2,3\r\n", false, ',', {{"1", "ア", "1"}}, ROVADA_IMPORTERROR,
       "Invalid number of fields", 2},
      {"a value that does not convert", "ア,1\r\nイ,2点\r\n", false, ',', {{"1", "ア", "1"}}, ROVADA_IMPORTERROR,
       "Invalid expression 2点 found  in import data", 2},
      {"carriage return without line feed", "ア,1\r\nイ,2\rウ,3\r\n", false, ',', {{"1", "ア", "1"}},
       ROVADA_IMPORTERROR, "Expected \n but instead found ウ in import data", 2},
      {"a stray zero byte", std::string("ア,1\r\nイ,2") + std::string(1, '\0') + "\r\n", false, ',', {{"1", "ア", "1"}},
       ROVADA_IMPORTERROR, "Invalid expression  found  in import data", 2},
      {"an unterminated quote", "ア,1\r\n\"イ,2\r\n", false, ',', {{"1", "ア", "1"}}, ROVADA_IMPORTERROR,
       "Expected \" but instead found \"イ,2 in import data", 2},
      {"a duplicate key", "ア,1\r\nイ,2\r\nア,3\r\nウ,4\r\n", false, ',', {{"1", "ア", "1"}, {"2", "イ", "2"}},
       ROVADA_KEYVIOL, "", 0},
      {"unknown header name before any record", "Namae,Nedan\r\nア,1\r\n", true, ',', {}, 9985, "", 0},
      {"header line naming nothing", "\r\nア,1\r\n", true, ',', {}, ROVADA_IMPORTERROR, "No fields specified", 1},
      {"a value longer than 512 bytes", "ア,1\r\n" + std::string(513, 'x') + ",2\r\n", false, ',', {{"1", "ア", "1"}},
       ROVADA_IMPORTERROR, "Value longer than 512 characters found in import data", 2},
  };
  cursor_test::TTableSpec spec;
  TFieldDescriptor name = Field(2, "Namae", ftString, 10);
  // The default shows when a line leaves the value out: ",3" moves past the first column without
  // storing anything, so Namae keeps なし.
  name.DefaultValue = "なし";
  TFieldDescriptor count = Field(3, "Kazu", ftInteger);
  count.DefaultValue = "5";
  spec.Fields = {Field(1, "Id", ftInteger, 0, kAutoInc), name, count};
  // The unique index on field 2 is what turns the second ア into ROVADA_KEYVIOL.
  spec.Secondary = {cursor_test::Index("ByNamae", {2}, true)};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const TCase& c = cases[k];
    SCOPED_TRACE(c.what);
    const AnsiString table = "Yomikomi" + std::to_string(k);
    MakeTable(table, spec, Db());
    TDataCursor* cursor = OpenCursor(table, Db());
    WriteFile("in.txt", c.text);
    const TFieldDescriptor columns[] = {*cursor->GetFieldDefinition(2), *cursor->GetFieldDefinition(3)};
    // The count stays -1 when the import throws, so it is compared only for the cases that
    // succeed.
    Integer appended = -1;
    const TEngineErrorInfo info = EngineErrorInfo([&] {
      appended = cursor->ImportTable(FilePath("in.txt"), c.delimiter, c.header ? nullptr : columns, c.header ? 0 : 2,
                                     "yyyy/mm/dd", "hh:mm", '.', c.header, false);
    });
    EXPECT_EQ(c.code, info.Code);
    // Messages raised through the parser end with its context, "in import data"; those raised by
    // RaiseTransferError carry the bare reason.
    if (!c.message.empty()) {
      EXPECT_EQ(c.message, info.MessageText);
    }
    if (c.line != 0) {
      EXPECT_EQ(c.line, info.Line);
    }
    if (c.code == 0) {
      EXPECT_EQ(static_cast<Integer>(c.rows.size()), appended);
    }
    // Whatever happened, the cursor stands before the first record.
    EXPECT_TRUE(cursor->BeginCrack);
    EXPECT_EQ(c.rows, TextRecords(cursor));
  }
}

TEST_P(ImportExportTest, ImportWithoutAnyFieldsIsRefused) {
  cursor_test::TTableSpec spec;
  spec.Fields = {Field(1, "Namae", ftString, 10)};
  MakeTable("Yomikomi", spec, Db());
  TDataCursor* c = OpenCursor("Yomikomi", Db());
  WriteFile("in.txt", "ア\r\n");
  // A null list with a count of 0 passes the first check in ImportTable, since a header import
  // calls it that way. It is Import that refuses it, when no header is to be read and no column is
  // given, and it does so before opening the file.
  const TEngineErrorInfo info = EngineErrorInfo(
      [&] { c->ImportTable(FilePath("in.txt"), ',', nullptr, 0, "yyyy/mm/dd", "hh:mm", '.', false, false); });
  EXPECT_EQ(ROVADA_IMPORTERROR, info.Code);
  EXPECT_EQ("No fields specified", info.MessageText);
  EXPECT_EQ(0, c->GetTableRecordCount());
}

// Lines that straddle the 64 KB read blocks, double-byte characters cut by a block end, a line longer than a
// block, and an error far down the file reported at its own line.
TEST_P(ImportExportTest, ImportOfAFileLargerThanOneBlockKeepsEveryLineWholeAndCountsLines) {
  cursor_test::TTableSpec spec;
  spec.Fields = {Field(1, "Namae", ftString, 9), Field(2, "Kazu", ftInteger)};
  MakeTable("Ookii", spec, Db());
  TDataCursor* c = OpenCursor("Ookii", Db());
  std::string text;
  for (Integer i = 1; i <= 3000; ++i) text += "\"表" + std::to_string(i % 1000) + "\"," + std::to_string(i) + "\r\n";
  // The line outgrows a block by the blanks before its value (a value itself holds at most 512 bytes).
  const std::string longValue = std::string(70000, ' ') + "ああああああ";
  // With 表 taking two bytes, the short lines come to 40563 bytes and this line to 70019. The first
  // block of 65536 thus ends inside it: the short lines are parsed and the remaining 24973 bytes
  // move to the front. The next read fills the buffer without finding a line feed, so it doubles
  // before the rest is read.
  text += longValue + ",3001\r\n";
  // The y does not convert to an integer, which makes the last line the bad one.
  WriteFile("big.txt", text + "x,y\r\n");
  std::vector<Integer> percents;
  c->SetProgressCallback([&](TObject*, Integer p) { percents.push_back(p); }, nullptr);
  const TFieldDescriptor columns[] = {*c->GetFieldDefinition(1), *c->GetFieldDefinition(2)};
  const TEngineErrorInfo info =
      EngineErrorInfo([&] { c->ImportTable(FilePath("big.txt"), ',', columns, 2, "", "", '.', false, true); });
  EXPECT_EQ(ROVADA_IMPORTERROR, info.Code);
  // 3000 short lines, the long one and then the bad one. The parser starts over with each block's
  // text, so the number is right only because the import first steps it past the lines already
  // done.
  EXPECT_EQ(3002, info.Line);
  EXPECT_EQ(3001, c->GetTableRecordCount());

  WriteFile("big.txt", text);
  MakeTable("Ookii2", spec, Db());
  c = OpenCursor("Ookii2", Db());
  c->SetProgressCallback([&](TObject*, Integer p) { percents.push_back(p); }, nullptr);
  // The failed import has already reported percentages into this list, and they would break the
  // rising order checked below.
  percents.clear();
  // The columns were copied from the first table's cursor. They fit this one because fields are
  // matched by FieldNo and both tables come from the same spec.
  EXPECT_EQ(3001, c->ImportTable(FilePath("big.txt"), ',', columns, 2, "", "", '.', false, true));
  const std::vector<std::vector<std::string>> rows = TextRecords(c);
  // The rows are indexed up to 3000 below, so a wrong count must end the test here.
  ASSERT_EQ(3001u, rows.size());
  for (Integer i = 1; i <= 3000; ++i) {
    if (rows[i - 1] != std::vector<std::string>{"表" + std::to_string(i % 1000), std::to_string(i)}) {
      ADD_FAILURE() << "line " << i;
      // One difference is enough; a shifted line would otherwise report every line after it.
      break;
    }
  }
  // The long value is cut to the field's 8 bytes on whole characters.
  EXPECT_EQ((std::vector<std::string>{"ああああ", "3001"}), rows[3000]);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(100, percents.back());
  // Strictly rising, because a percentage is passed on only when it is at least one step above the
  // last, and the closing 100 is sent only if it has not been reported yet.
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
}

}  // namespace

namespace {

using cursor_test::TFakeRequestChannel;

// The fixture joins a cursor to a remote session whose channel answers from a queue of prepared
// replies and keeps the requests sent. A reply must therefore be queued before the action that
// asks for it.
class RemoteImportTest : public cursor_test::CursorTest {
 protected:
  RemoteImportTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    auto channel = std::make_unique<TFakeRequestChannel>();
    // The plain pointer is taken before the channel moves into the session, as the tests still
    // need it to queue replies and read requests.
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Database = std::make_unique<TDataDirectory>(Remote, nullptr, "", "Shop");
    Database->RemoteHandle = 77;
    // Queued before the cursor is constructed. The 5 it answers with comes back as the first item
    // of the requests checked below.
    Channel->Replies.push_back({0, 0, {TFakeRequestChannel::IntegerItem(5)}});
    Cursor = std::make_unique<TDataCursor>(Database.get());
  }
  ~RemoteImportTest() override {
    // The empty reply is queued for closing the cursor, which is reset here while the session and
    // Database are still in place.
    Channel->Replies.push_back({0, 0, {}});
    Cursor.reset();
  }

  TDataSession* Remote;
  TFakeRequestChannel* Channel;
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TDataCursor> Cursor;
};

// The server reads the file: the cursor sends the whole call and takes the count and its new position back.
TEST_F(RemoteImportTest, ImportAndExportSendTheCallToTheServerAndReturnItsCount) {
  using F = TFakeRequestChannel;
  const TFieldDescriptor fields[] = {Field(1, "Namae", ftString, 10), Field(2, "Kazu", ftInteger)};
  // These items follow the count in the reply. The first is the record number, so the 3 must turn
  // up in LogicalRecordNo.
  const std::vector<std::string> position = {F::IntegerItem(3), F::IntegerItem(9), F::IntegerItem(12),
                                             F::IntegerItem(12), F::IntegerItem(0), std::string(8, '\0'),
                                             F::IntegerItem(12), "", F::ByteItem(1), F::ByteItem(0)};
  struct TCase {
    Word code;
    bool import;
  };
  for (const TCase& c : {TCase{560, true}, TCase{570, false}}) {
    SCOPED_TRACE(c.code);
    std::vector<std::string> reply = {F::IntegerItem(12)};
    reply.insert(reply.end(), position.begin(), position.end());
    Channel->Replies.push_back({0, 0, reply});
    const Byte beginCrack = Cursor->BeginCrack ? 1 : 0;  // the position the cursor stands on goes first
    // Both calls take the same arguments, so one expected list serves for the two and only the
    // request code differs.
    const Integer count =
        c.import ? Cursor->ImportTable("D:\\in.txt", ';', fields, 2, "yyyy/mm/dd", "hh:mm", ',', true, false)
                 : Cursor->ExportTable("D:\\in.txt", ';', fields, 2, "yyyy/mm/dd", "hh:mm", ',', true, false);
    EXPECT_EQ(12, count);
    EXPECT_EQ(3, Cursor->LogicalRecordNo);
    EXPECT_TRUE(Cursor->BeginCrack);
    const F::TRequest& sent = Channel->Requests.back();
    EXPECT_EQ(c.code, sent.Code);
    // A descriptor travels as a block of fixed size, so the expected bytes are made with
    // SaveFieldDescriptor in a zeroed buffer of that size.
    std::vector<Byte> raw(kFieldDescriptorSize, 0);
    SaveFieldDescriptor(fields[1], raw.data());
    // The field count goes as a word, followed by one item per field, here items 7 and 8. Item 7
    // is taken from the request itself, so only its size is checked, further down, while item 8 is
    // compared byte for byte. The last two bytes are the header flag and the progress flag.
    const std::vector<std::string> want = {F::IntegerItem(5), "", F::ByteItem(beginCrack), F::ByteItem(0), "D:\\in.txt",
                                           ";", F::WordItem(2), sent.Items.at(7),
                                           std::string(raw.begin(), raw.end()), "yyyy/mm/dd", "hh:mm", ",",
                                           F::ByteItem(1), F::ByteItem(0)};
    EXPECT_EQ(want, sent.Items);
    EXPECT_EQ(static_cast<size_t>(kFieldDescriptorSize), sent.Items.at(7).size());
  }
}

}  // namespace
