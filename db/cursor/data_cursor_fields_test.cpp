/*
 * Checks how a cursor writes, reads and looks up the fields of a record. The fixture opens a fresh
 * in-memory table for each test and gives it a zeroed buffer; values go through that buffer alone,
 * and no record is added to the table. Since the writes of one test share the buffer, each starts
 * from what the one before it left there, and the BLOB test depends on that order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/cursor/cursor_test_support.h"

namespace {

using cursor_test::CursorTest;
using cursor_test::EngineErrorInfo;
using cursor_test::Field;
using cursor_test::TTableSpec;

// A table of each kind of field the writer treats apart, and a zeroed record buffer of its size.
class FieldValueTest : public CursorTest {
 protected:
  FieldValueTest() {
    TTableSpec spec;
    TFieldDescriptor upper = Field(4, "Code", ftString, 5);
    upper.CharCase = kCharCaseUpper;
    // Field numbers and positions agree, 1 to 6, so a test can pass either to a lookup.
    spec.Fields = {Field(1, "Name", ftString, 5),        Field(2, "Kept", ftString, 5, fstKeepTrailingBlanks),
                   Field(3, "Flag", ftBoolean),          upper,
                   Field(5, "Qty", ftInteger),           Field(6, "Pic", ftBlob)};
    MakeTable("Items", spec, MemoryDatabase);
    Cursor = OpenCursor("Items", MemoryDatabase);
    // Needs the open cursor, whose RecordSize gives the buffer its length.
    Record.assign(static_cast<size_t>(Cursor->RecordSize), 0);
  }

  // Serves the string fields only: 16 bytes hold their five characters and the closing 0.
  AnsiString Text(Integer n) {
    bool isNull = false;
    char value[16] = {};
    Cursor->GetField(n, Record.data(), isNull, value);
    return isNull ? AnsiString("<NULL>") : AnsiString(value);
  }

  TDataCursor* Cursor;
  std::vector<Byte> Record;
};

TEST_F(FieldValueTest, StringsAreStoredTrimmedCutAndCased) {
  struct Case {
    Integer field;
    const char* written;
    AnsiString read;
  } cases[] = {
      {1, "ab  ", "ab"},
      {1, "    ", "<NULL>"},
      {1, "", "<NULL>"},
      {2, "ab  ", "ab  "},
      {1, "abcdefgh", "abcde"},
      {4, "xy", "XY"},
      {1, "ab表", "ab表"},
      {1, "abcd表", "abcd"},  // the lead byte alone does not fit
  };
  // The rows run on one buffer, so "abcdefgh" read back after the two NULL rows also shows that a
  // write clears the NULL flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Cursor->PutField(c.field, Record.data(), false, false, c.written);
    EXPECT_EQ(c.read, Text(c.field));
  }
  // The last byte of the area stays 0 after the longest text.
  Cursor->PutField(1, Record.data(), false, false, "abcdefgh");
  const TFieldDescriptor* name = Cursor->GetFieldDefinition(1);
  EXPECT_EQ(0, Record[name->Offset + name->PhysicalSize]);
}

TEST_F(FieldValueTest, BooleansAreNormalisedAndNilWritesNull) {
  const Word two = 2;
  // Any nonzero Word counts as true and is read back as 1. The outputs start at true and 9, so a
  // read that sets nothing would fail.
  Cursor->PutField(3, Record.data(), false, false, &two);
  bool isNull = true;
  Word value = 9;
  Cursor->GetField(3, Record.data(), isNull, &value);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(1, value);

  const Integer qty = 1234;
  // A value is stored first so that the nil write has something to wipe; 1234 must come back as 0,
  // not merely flagged NULL.
  Cursor->PutField(5, Record.data(), false, false, &qty);
  Cursor->PutField(5, Record.data(), false, false, nullptr);
  Integer read = -1;
  Cursor->GetField(5, Record.data(), isNull, &read);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(0, read);
}

TEST_F(FieldValueTest, BlobHandlesSurviveANullWrite) {
  bool isNull = false;
  const Integer positive = 17;
  Cursor->PutField(6, Record.data(), false, false, &positive);
  Cursor->GetField(6, Record.data(), isNull, nullptr);
  EXPECT_TRUE(isNull);  // a stored block number leaves the NULL flag as it was
  const Integer open = -3;
  // A negative number stands for an open BLOB's handle and does clear the flag, unlike the 17
  // above.
  Cursor->PutField(6, Record.data(), false, false, &open);
  Cursor->GetField(6, Record.data(), isNull, nullptr);
  EXPECT_FALSE(isNull);
  // The third argument forces NULL even though a value is passed.
  Cursor->PutField(6, Record.data(), true, false, &open);
  Cursor->GetField(6, Record.data(), isNull, nullptr);
  EXPECT_TRUE(isNull);
  // Clears the NULL flag again, so that the NULL found below can only come from the nil write.
  Cursor->PutField(6, Record.data(), false, false, &open);
  Cursor->SetBlobStamp(Record.data(), 6, false, 99);
  Cursor->PutField(6, Record.data(), false, false, nullptr);
  Integer handle = 0;
  Cursor->GetField(6, Record.data(), isNull, &handle);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(-3, handle);
  // The stamp stays with the handle: it must go on matching the first block of the BLOB's chain.
  EXPECT_EQ(99, Cursor->GetBlobStamp(Record.data(), 6, false));
}

TEST_F(FieldValueTest, SystemFieldsReadWithoutNullFlagAndAreNeverWritten) {
  TDataCursor::SetRecordID(Record.data(), 42);
  bool isNull = true;
  Integer id = 0;
  Cursor->GetTableField(-1, Record.data(), isNull, &id);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(42, id);
  const Integer other = 7;
  // The write to a system field is passed over without an error: the ID stays 42, not 7.
  Cursor->PutTableField(-1, Record.data(), false, &other);
  EXPECT_EQ(42, TDataCursor::GetRecordID(Record.data()));
}

TEST_F(FieldValueTest, LookupsFindFieldsOrNameTheMissingOne) {
  struct Case {
    const char* name;
    std::function<void()> lookup;
    AnsiString field;
  } cases[] = {
      {"position 0", [this] { Cursor->GetFieldDefinitionByIndex(0); }, "0"},
      {"position 7", [this] { Cursor->GetFieldDefinition(7); }, "7"},
      {"number 9", [this] { Cursor->FindFieldDefinitionByNumber(9); }, "9"},
      {"name", [this] { Cursor->FindFieldDefinition("Nothing"); }, "Nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TEngineErrorInfo info = EngineErrorInfo(c.lookup);
    EXPECT_EQ(9985, info.Code);
    // The error carries the position, number or name that was asked for, as text.
    EXPECT_EQ(c.field, info.FieldName);
    EXPECT_EQ("Items", info.TableName);
  }
  EXPECT_EQ(4, Cursor->FindFieldDefinition("code")->FieldNo);
  EXPECT_TRUE(Cursor->FieldExists("QTY"));
  // Case is ignored but the whole name must match; a prefix does not find Qty.
  EXPECT_FALSE(Cursor->FieldExists("Qt"));
  // Asserted, because the next line dereferences the result.
  ASSERT_NE(nullptr, Cursor->FindTableFieldByName("recordid"));
  EXPECT_EQ(-1, Cursor->FindTableFieldByName("recordid")->FieldNo);
  EXPECT_EQ(-2, Cursor->FindTableFieldNumber("RECORDHASH"));
  // An unknown name gives 0, which neither the ordinary fields (from 1) nor the system fields
  // (below 0) use.
  EXPECT_EQ(0, Cursor->FindTableFieldNumber("Nothing"));
  EXPECT_EQ(5, Cursor->FindTableFieldNumber("Qty"));
  // Compares addresses: the origin is the table's own descriptor, not an equal copy.
  EXPECT_EQ(Cursor->Table->GetFieldDefinition(2), Cursor->GetOriginFieldDefinition("kept"));
  EXPECT_EQ(1, Cursor->GetBlobFieldCount());
}

}  // namespace
