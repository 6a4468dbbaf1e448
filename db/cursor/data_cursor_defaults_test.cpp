// Default values of new records, field constraints, auto-increment values, RecordIDs and RecordHashes.
#include <gtest/gtest.h>

#include <cstring>

#include "db/cursor/data_cursor_index_test_support.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/digest.h"
#include "db/storage/engine_numbers.h"

namespace {

using index_test::IndexTableTest;

// Field is taken by value, so the caller's descriptor keeps its own settings. An empty text stands
// for no default or no limit.
TFieldDescriptor With(TFieldDescriptor Field, const AnsiString& Default, const AnsiString& Min = "",
                      const AnsiString& Max = "", bool Required = false) {
  Field.DefaultValue = Default;
  Field.MinValue = Min;
  Field.MaxValue = Max;
  Field.Required = Required;
  return Field;
}

// Records here are plain byte buffers laid out by the table's field offsets. A field takes one
// flag byte, 0 for NULL, followed by its value.
class RecordRulesTest : public IndexTableTest {
 protected:
  // The 0xEE filling makes an unwritten byte visible: a flag that InitRecord left alone would read
  // 0xEE and not 0.
  std::vector<Byte> NewRecord() { return std::vector<Byte>(Cursor->RecordSize, 0xEE); }
  // Returns the address of the field's flag byte, so callers add 1 to reach the value. Position
  // counts from 1.
  const Byte* Value(const std::vector<Byte>& Record, Integer Position) {
    return Record.data() + Table->GetFieldDefinition(Position)->Offset;
  }
  template <typename T>
  T Get(const std::vector<Byte>& Record, Integer Position) {
    // The value follows a one-byte flag and may be unaligned, so it is copied out instead of read
    // through a cast pointer. T must have the width of the stored form. The flag is not looked at.
    T v;
    std::memcpy(&v, Value(Record, Position) + 1, sizeof(T));
    return v;
  }
};

TEST_F(RecordRulesTest, NewRecordsGetTheDefaultValuesInTheirStoredForms) {
  using cursor_test::Field;
  TFieldDescriptor bcd = Field(8, "Price", ftBCD);
  bcd.Decimals = 2;
  bcd.PhysicalDecimals = 2;
  // The defaults are given as text, and InitRecord has to turn them into the binary form of each
  // type.
  MakeTable({With(Field(1, "Name", ftString, 10), "abc"), With(Field(2, "Id", ftString, 38), "current_guid"),
             With(Field(3, "Day", ftDate), "2007-01-31"), With(Field(4, "Paid", ftBoolean), "TRUE"),
             With(Field(5, "Small", ftSmallInt), "-5"), With(Field(6, "Count", ftInteger), "123"),
             With(Field(7, "Rate", ftFloat), "1.5"), With(bcd, "12.34"), With(Field(9, "At", ftTime), "10:30:15.250"),
             With(Field(10, "When", ftTimeStamp), "2007-01-31 10:30"), With(Field(11, "Big", ftLargeInt), "9000000000"),
             With(Field(12, "Memo", ftBlob, 0, 22), "x"), With(Field(13, "Empty", ftString, 5), "")},
            {});
  std::vector<Byte> r = NewRecord();
  Cursor->InitRecord(r.data());
  EXPECT_EQ(0, r[0]);
  EXPECT_STREQ("abc", reinterpret_cast<const char*>(Value(r, 1) + 1));
  const AnsiString guid(reinterpret_cast<const char*>(Value(r, 2) + 1));
  // The GUID is made at run time, so just its shape can be tested: 32 digits, 4 hyphens and 2
  // braces give 38 characters.
  EXPECT_EQ(38u, guid.size());
  EXPECT_EQ('{', guid.front());
  // Dates are stored as day numbers with 0001-01-01 as day 1, which makes 2007-01-31 day 732707.
  EXPECT_EQ(732707, Get<Integer>(r, 3));
  EXPECT_EQ(1, Get<Word>(r, 4));
  EXPECT_EQ(-5, Get<SmallInt>(r, 5));
  EXPECT_EQ(123, Get<Integer>(r, 6));
  EXPECT_EQ(1.5, Get<double>(r, 7));
  // Currency holds the amount times 10000, so 12.34 reads back as 123400.
  EXPECT_EQ(123400, BcdValueToCurrency(Get<TBcd>(r, 8)).Value);
  // Times are milliseconds since midnight: 10 * 3600000 + 30 * 60000 + 15250 = 37815250.
  EXPECT_EQ(37815250, Get<Integer>(r, 9));
  // A timestamp is the day number in milliseconds plus the time: 732707 * 86400000 + 37800000.
  EXPECT_EQ(63305922600000.0, Get<double>(r, 10));
  // 9000000000 does not fit 32 bits, so this fails if the default passes through an Integer on its
  // way.
  EXPECT_EQ(9000000000LL, Get<Int64>(r, 11));
  EXPECT_EQ(0, Value(r, 12)[0]);  // BLOBs take no default
  // An empty default text leaves the field NULL; it does not store an empty string.
  EXPECT_EQ(0, Value(r, 13)[0]);
}

// Each case validates one record of a one-field table. The cases sit on both sides of a limit to
// show that limits are inclusive, and that a NULL integer passes its limits while a NULL string
// fails a minimum.
TEST_F(RecordRulesTest, ConstraintsRefuseValuesWithTheirOwnCodes) {
  using cursor_test::Field;
  struct Case {
    const char* name;
    TFieldDescriptor field;
    bool isNull;
    Int64 value;  // the stored form's bytes, little-endian
    // The error code expected from ValidateRecord; 0 means that the record is accepted.
    Integer code;
  } cases[] = {
      {"required NULL", With(Field(1, "F", ftInteger), "", "", "", true), true, 0, ROVADA_REQDERR},
      {"NULL string under a minimum", With(Field(1, "F", ftString, 5), "", "b"), true, 0, ROVADA_MINVALERR},
      {"NULL integer with limits", With(Field(1, "F", ftInteger), "", "10", "20"), true, 0, 0},
      {"integer below", With(Field(1, "F", ftInteger), "", "10", "20"), false, 9, ROVADA_MINVALERR},
      {"integer at minimum", With(Field(1, "F", ftInteger), "", "10", "20"), false, 10, 0},
      {"integer at maximum", With(Field(1, "F", ftInteger), "", "10", "20"), false, 20, 0},
      {"integer above", With(Field(1, "F", ftInteger), "", "10", "20"), false, 21, ROVADA_MAXVALERR},
      {"FALSE under minimum TRUE", With(Field(1, "F", ftBoolean), "", "TRUE"), false, 0, ROVADA_MINVALERR},
      {"TRUE over maximum FALSE", With(Field(1, "F", ftBoolean), "", "", "FALSE"), false, 1, ROVADA_MAXVALERR},
      {"FALSE at minimum FALSE", With(Field(1, "F", ftBoolean), "", "FALSE"), false, 0, 0},
      {"TRUE over minimum FALSE", With(Field(1, "F", ftBoolean), "", "FALSE"), false, 1, 0},
      {"smallint is signed", With(Field(1, "F", ftSmallInt), "", "-5"), false, 0xFFFA, ROVADA_MINVALERR},
      {"word is unsigned", With(Field(1, "F", ftWord), "", "", "65000"), false, 65001, ROVADA_MAXVALERR},
      {"largeint", With(Field(1, "F", ftLargeInt), "", "", "9000000000"), false, 9000000001LL, ROVADA_MAXVALERR},
      {"date", With(Field(1, "F", ftDate), "", "", "2007-01-31"), false, 732708, ROVADA_MAXVALERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Detach();
    MakeTable({c.field}, {}, 1024, MemoryDatabase);
    // Zeroed bytes already make the field NULL, so the NULL cases need no further setup.
    std::vector<Byte> r(Cursor->RecordSize, 0);
    Byte* at = r.data() + Table->GetFieldDefinition(1)->Offset;
    if (!c.isNull) {
      at[0] = 1;
      // The copy is cut to the field's width. For the smallint case two bytes, 0xFFFA, are copied,
      // which read as -6 and lie below the minimum of -5; read as unsigned they would be 65530 and
      // pass.
      std::memcpy(at + 1, &c.value, std::min<size_t>(8, Table->GetFieldDefinition(1)->PhysicalSize));
    }
    const TEngineErrorInfo info = cursor_test::EngineErrorInfo([&] { Cursor->ValidateRecord(r.data()); });
    EXPECT_EQ(c.code, info.Code);
    // An accepted record raises nothing, so there is no field or table name to compare.
    if (c.code != 0) {
      EXPECT_EQ("F", info.FieldName);
      EXPECT_EQ("Items", info.TableName);
    }
  }
}

TEST_F(RecordRulesTest, StringLimitsCompareTheTextAndBcdLimitsTheValue) {
  using cursor_test::Field;
  TFieldDescriptor bcd = Field(2, "Price", ftBCD);
  bcd.PhysicalDecimals = 2;
  MakeTable({Field(1, "Name", ftString, 10), bcd}, {}, 1024, MemoryDatabase);
  // With kind 1 the text is a minimum and the result says whether the value meets it: "abd" does,
  // "abb" does not. With kind 2 it is a maximum, which "abca" exceeds because it is longer than
  // "abc".
  EXPECT_TRUE(Cursor->CheckFieldLimit("abc", 1, *Table->GetFieldDefinition(1), "abd"));
  EXPECT_FALSE(Cursor->CheckFieldLimit("abc", 1, *Table->GetFieldDefinition(1), "abb"));
  EXPECT_FALSE(Cursor->CheckFieldLimit("abc", 2, *Table->GetFieldDefinition(1), "abca"));
  TBcd value;
  // 14900 is 1.49 in units of a ten-thousandth. It falls short of a minimum of 1.5 and meets a
  // minimum of 1.49 exactly.
  CurrencyToBcdValue(2, value, Currency{14900});
  EXPECT_FALSE(Cursor->CheckFieldLimit("1.5", 1, *Table->GetFieldDefinition(2), &value));
  EXPECT_TRUE(Cursor->CheckFieldLimit("1.49", 1, *Table->GetFieldDefinition(2), &value));
}

// AssignAutoIncValues is called twice for a write: with false beforehand to fill a NULL field, and
// with true afterwards to bring the table's counter up to the value written.
TEST_F(RecordRulesTest, AutoIncrementFillsNullFieldsKeepsGivenValuesAndWraps) {
  // Subtype 29 is what makes the integer field an auto-increment field.
  MakeTable({cursor_test::Field(1, "No", ftInteger, 0, 29)}, {}, 1024, MemoryDatabase);
  Table->SetAutoIncValue(5);
  std::vector<Byte> r(Cursor->RecordSize, 0);
  Cursor->AssignAutoIncValues(r.data(), false);
  EXPECT_EQ(6, Get<Integer>(r, 1));
  // A value given on append is kept and raises the counter after the write.
  const Integer given = 10;
  // Just the value bytes are replaced. The flag byte stays as the first call left it, so the field
  // counts as given and is not numbered again.
  std::memcpy(r.data() + Table->GetFieldDefinition(1)->Offset + 1, &given, 4);
  Cursor->AssignAutoIncValues(r.data(), false);
  EXPECT_EQ(10, Get<Integer>(r, 1));
  Cursor->AssignAutoIncValues(r.data(), true);
  EXPECT_EQ(10, Table->GetAutoIncValue());
  // The pass after the write also leaves the value in the session, where it can be read as the
  // last one assigned.
  EXPECT_EQ(10, Session->LastAutoIncValue);
  std::vector<Byte> next(Cursor->RecordSize, 0);
  Cursor->AssignAutoIncValues(next.data(), false);
  EXPECT_EQ(11, Get<Integer>(next, 1));
  // The counter stands at the largest Integer, so the next value has to restart at 1 instead of
  // overflowing into negative numbers.
  Table->SetAutoIncValue(2147483647);
  std::vector<Byte> wrapped(Cursor->RecordSize, 0);
  Cursor->AssignAutoIncValues(wrapped.data(), false);
  EXPECT_EQ(1, Get<Integer>(wrapped, 1));
}

// Reads the RecordID out of the record header by copying, which works at any alignment.
Integer RecordIDOf(const std::vector<Byte>& Record) {
  Integer id = 0;
  std::memcpy(&id, Record.data() + kRecordID, 4);
  return id;
}

// RecordIDs follow the same two steps as auto-increment values: false assigns before the write,
// true updates the table's last number after it.
TEST_F(RecordRulesTest, RecordIDsFollowTheTableAndWrap) {
  MakeTable({cursor_test::Field(1, "No", ftInteger)}, {}, 1024, MemoryDatabase);
  Table->SetLastRecordID(7);
  std::vector<Byte> r(Cursor->RecordSize, 0);
  Cursor->AssignRecordID(r.data(), false);
  EXPECT_EQ(8, RecordIDOf(r));
  // With this switch on, the number already in the record stands: 20 is kept although the table's
  // last one is 7.
  Cursor->KeepRecordIdentity = true;
  const Integer kept = 20;
  std::memcpy(r.data() + kRecordID, &kept, 4);
  Cursor->AssignRecordID(r.data(), false);
  EXPECT_EQ(20, RecordIDOf(r));
  Cursor->AssignRecordID(r.data(), true);
  EXPECT_EQ(20, Table->GetLastRecordID());
  Cursor->KeepRecordIdentity = false;
  Table->SetLastRecordID(2147483647);
  // The record still carries 20, but without the switch that number is replaced. The table's last
  // one is the largest Integer, so numbering restarts at 1.
  Cursor->AssignRecordID(r.data(), false);
  EXPECT_EQ(1, RecordIDOf(r));
  // A smaller RecordID written afterwards leaves the table's last one alone.
  Cursor->AssignRecordID(r.data(), true);
  EXPECT_EQ(2147483647, Table->GetLastRecordID());
}

TEST_F(RecordRulesTest, RecordHashCoversTheFieldsButNeitherTheHeaderNorBlobHandles) {
  // The wide cases' records are larger than the stack buffer that gathers the fields of a record with a BLOB.
  struct Case {
    const char* name;
    bool withBlob;
    Word textSize;
  } cases[] = {{"plain", false, 0}, {"with a BLOB", true, 0}, {"wide", false, 3000}, {"wide with a BLOB", true, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Detach();
    std::vector<TFieldDescriptor> fields = {cursor_test::Field(1, "No", ftInteger)};
    if (c.withBlob) fields.push_back(cursor_test::Field(2, "Memo", ftBlob, 0, 22));
    if (c.textSize > 0) {
      // The number is taken from the fields gathered so far, so the text field is 2 without a BLOB
      // and 3 with one.
      fields.push_back(cursor_test::Field(static_cast<SmallInt>(fields.size() + 1), "Text", ftString, c.textSize));
    }
    MakeTable(fields, {}, 4096, MemoryDatabase);
    std::vector<Byte> r(Cursor->RecordSize, 0);
    Byte* no = r.data() + Table->GetFieldDefinition(1)->Offset;
    no[0] = 1;
    // Sets the low byte of the little-endian integer, making the field 42.
    no[1] = 42;
    if (c.textSize > 0) {
      const TFieldDescriptor* text = Table->GetFieldDefinition(static_cast<Integer>(fields.size()));
      r[text->Offset] = 1;
      std::memset(r.data() + text->Offset + 1, 'x', c.textSize);
    }
    Byte first[16], again[16];
    Cursor->ComputeRecordHash(r.data(), first);
    // The digest is the MD5 of the record after its header, a BLOB's handle counted as zeros.
    TMD5Digest expected{};
    // The fields begin at byte 25, behind the header. The BLOB's handle bytes are still zero at
    // this point, so the plain buffer already has the form that is hashed; taken after the changes
    // below, this digest would differ.
    MD5DigestOfBuffer(r.data() + 25, r.size() - 25, expected);
    EXPECT_EQ(0, std::memcmp(expected.data(), first, 16));
    // Two header bytes and one byte of the BLOB handle change here, and the hash must stay the
    // same. Offset + 2 skips the flag, which is part of the hash.
    r[0] = 3;
    r[6] = 9;
    if (c.withBlob) r[Table->GetFieldDefinition(2)->Offset + 2] = 0x77;
    Cursor->ComputeRecordHash(r.data(), again);
    EXPECT_EQ(0, std::memcmp(first, again, 16));
    // Changing a real field value must change the hash. Without this step a hash that ignored its
    // input could pass the comparison above.
    no[1] = 43;
    Cursor->ComputeRecordHash(r.data(), again);
    EXPECT_NE(0, std::memcmp(first, again, 16));
  }
}

}  // namespace
