/*
 * Feeds small table, field and index definitions to a cursor's checks and compares the error codes
 * they raise, 0 standing for acceptance. Other tests read back what the checks write into the
 * definitions: trimmed names, offsets, key lengths and index options. Index checks depend on sizes
 * computed by the field check, so the shared helper runs that one first. The last two tests cover
 * the page size chosen for new tables and the comparison of an old field definition with a new
 * one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "db/cursor/cursor_test_support.h"

namespace {

using cursor_test::CursorTest;
using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;
using cursor_test::Field;
using cursor_test::Index;

class DefinitionCheckTest : public CursorTest {
 protected:
  DefinitionCheckTest() : Checker(NewCursor("Orders")) {}

  // Takes the fields by value, because the check trims names and writes sizes and offsets into
  // them. The result is the raised code, or 0.
  Integer CheckFields(std::vector<TFieldDescriptor> fields, bool allowComputed = false) {
    return EngineErrorCode([&] {
      Checker->ValidateFieldDefinitions(true, static_cast<Integer>(fields.size()), allowComputed, fields.data());
    });
  }

  // Slot 0 primary, then the secondary indexes, slot 31 the text index.
  Integer CheckIndexes(std::vector<TIndexDescriptor>& slots, Integer secondary, std::vector<TFieldDescriptor> fields,
                       Integer pageSize = 4096) {
    // The index check writes to the text index slot even without secondary indexes, so a case's
    // short list is extended to the full number of slots.
    slots.resize(kIndexSlotCount);
    // Runs outside EngineErrorCode, so a fault in the fields is not taken for the result of the
    // index check. It supplies the physical sizes for the key lengths.
    Checker->ValidateFieldDefinitions(true, static_cast<Integer>(fields.size()), false, fields.data());
    return EngineErrorCode([&] {
      Checker->ValidateIndexDefinitions(pageSize, slots.data(), secondary, fields.data(),
                                        static_cast<Integer>(fields.size()));
    });
  }

  // Its table name, "Orders", is the one expected in the error details.
  TDataCursor* Checker;
};

// A case has one fault, or lies just inside a limit. Sizes 512 and 513, and 256 and 257 for wide
// strings, mark the two sides of the length limits.
TEST_F(DefinitionCheckTest, FieldDefinitionFaultsRaiseTheirCodes) {
  TFieldDescriptor compressedInteger = Field(1, "A", ftInteger);
  compressedInteger.CompressionLevel = 1;
  TFieldDescriptor computed = Field(1, "A", ftInteger);
  // NoSpace marks a computed field. CheckFields refuses it by default because allowComputed is
  // false.
  computed.NoSpace = true;
  TFieldDescriptor badDefault = Field(1, "A", ftInteger);
  badDefault.DefaultValue = "abc";
  TFieldDescriptor compressedBlob = Field(1, "A", ftBlob);
  // 9 is the highest level, and a BLOB accepts it, while the integer above is refused at level 1.
  compressedBlob.CompressionLevel = 9;
  struct Case {
    const char* name;
    std::vector<TFieldDescriptor> fields;
    Integer code;
  } cases[] = {
      {"RecordID in lower case", {Field(1, "recordid", ftInteger)}, 10038},
      {"RecordHash", {Field(1, "RecordHash", ftInteger)}, 10038},
      {"names differing in case and blanks", {Field(1, "Name", ftInteger), Field(2, " NAME ", ftInteger)}, 10038},
      {"blank name", {Field(1, "   ", ftInteger)}, 10038},
      {"name starting with a digit", {Field(1, "1st", ftInteger)}, 10038},
      {"string of size 0", {Field(1, "A", ftString, 0)}, 10000},
      {"string of size 513", {Field(1, "A", ftString, 513)}, 10000},
      {"wide string of size 257", {Field(1, "A", ftString, 257, fstWideString)}, 10000},
      {"type 0", {Field(1, "A", 0)}, 10000},
      {"two fields with one number", {Field(1, "A", ftInteger), Field(1, "B", ftInteger)}, 10000},
      {"compression on an integer", {compressedInteger}, 10000},
      {"computed field where none is allowed", {computed}, 10000},
      {"invalid default", {badDefault}, 10006},
      {"string of size 512", {Field(1, "A", ftString, 512)}, 0},
      {"wide string of size 256", {Field(1, "A", ftString, 256, fstWideString)}, 0},
      {"Japanese name", {Field(1, "品名", ftInteger)}, 0},
      {"system numbers repeat", {Field(-1, "A", ftInteger), Field(-1, "B", ftInteger)}, 0},
      {"compressed BLOB", {compressedBlob}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, CheckFields(c.fields));
  }
}

TEST_F(DefinitionCheckTest, FieldErrorNamesTheFieldAndTheTable) {
  std::vector<TFieldDescriptor> fields = {Field(1, "A", ftString, 0)};
  // The message needs more than a code: this test makes sure that the field and the table at fault
  // are named as well.
  const TEngineErrorInfo info = EngineErrorInfo([&] { Checker->ValidateFieldDefinitions(true, 1, false, fields.data()); });
  EXPECT_EQ(10000, info.Code);
  EXPECT_EQ("A", info.FieldName);
  EXPECT_EQ("Orders", info.TableName);
}

// Mixes stored fields with a computed one to show that offsets run on as if the computed field
// were not there.
TEST_F(DefinitionCheckTest, StoredFieldsGetRunningOffsetsAndComputedOnesNone) {
  TFieldDescriptor computed = Field(3, "C", ftInteger);
  computed.NoSpace = true;
  TFieldDescriptor bcd = Field(4, " Price ", ftBCD);
  bcd.Decimals = 2;
  TFieldDescriptor integer = Field(1, "A", ftInteger);
  // An integer has no decimals, so the check has to reset this 3 to 0, while the BCD field keeps
  // its 2.
  integer.Decimals = 3;
  std::vector<TFieldDescriptor> fields = {integer, Field(2, "B", ftString, 10), computed, bcd};
  Checker->ValidateFieldDefinitions(true, 4, true, fields.data());
  // 25: NULL byte + 4; 30: NULL byte + 11; the computed field takes nothing; 42: the BCD.
  EXPECT_EQ(25, fields[0].Offset);
  EXPECT_EQ(30, fields[1].Offset);
  EXPECT_EQ(11, fields[1].PhysicalSize);
  // The offset still has the value it started with, since the check writes none for a computed
  // field.
  EXPECT_EQ(0, fields[2].Offset);
  EXPECT_EQ(42, fields[3].Offset);
  EXPECT_EQ("Price", fields[3].Name);
  EXPECT_EQ(0, fields[0].Decimals);
  EXPECT_EQ(2, fields[3].Decimals);
}

TEST_F(DefinitionCheckTest, IndexDefinitionFaultsRaiseTheirCodes) {
  // Sizes 335 and 336 are chosen for the key limit of a 1024-byte page, 337 bytes: 335 characters,
  // a terminator and a flag byte make exactly 337, one more character makes 338.
  const std::vector<TFieldDescriptor> fields = {Field(1, "A", ftInteger), Field(2, "Memo", ftBlob, 0, fstMemo),
                                                Field(3, "Code", ftString, 335), Field(4, "Long", ftString, 336),
                                                Field(5, "E", ftInteger)};
  struct Case {
    const char* name;
    std::vector<TIndexDescriptor> slots;
    Integer secondary;
    Integer code;
  } cases[] = {
      {"key fields 3, 0, 5", {TIndexDescriptor(), Index("ByCode", {3, 0, 5}, true)}, 1, 10023},
      {"a field the table lacks", {TIndexDescriptor(), Index("X", {9}, true)}, 1, 10023},
      {"a BLOB key field", {TIndexDescriptor(), Index("ByMemo", {2}, true)}, 1, 12292},
      {"a key of 338 bytes", {TIndexDescriptor(), Index("ByLong", {4}, true)}, 1, 10026},
      {"a key of 337 bytes", {TIndexDescriptor(), Index("ByCode", {3}, true)}, 1, 0},
      {"a name starting with a digit", {TIndexDescriptor(), Index("9x", {1})}, 1, 10022},
      {"two names differing in case", {TIndexDescriptor(), Index("ByA", {1}), Index(" bya", {5})}, 2, 10027},
      {"a primary key field that is a BLOB", {Index("", {2})}, 0, 12292},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The small page brings the limit within reach of a single string field. The indexes for the
    // two length cases are unique, so no suffix is involved.
    EXPECT_EQ(c.code, CheckIndexes(c.slots, c.secondary, fields, 1024));
  }
}

// Unlike the other indexes, the text index accepts a memo BLOB and refuses an integer.
TEST_F(DefinitionCheckTest, TextIndexTakesOnlyStringsAndMemos) {
  const std::vector<TFieldDescriptor> fields = {Field(1, "A", ftInteger), Field(2, "Memo", ftBlob, 0, fstMemo),
                                                Field(3, "Name", ftString, 20), Field(4, "Pic", ftBlob)};
  struct Case {
    const char* name;
    std::initializer_list<SmallInt> keys;
    Integer code;
  } cases[] = {
      {"memo and string", {2, 3}, 0},
      {"integer", {1}, 12292},
      {"plain BLOB", {4}, 12292},
      {"missing field", {7}, 10023},
      {"zero then more", {3, 0, 2}, 10023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TIndexDescriptor> slots(kIndexSlotCount);
    // The index is given without a name and with no options, so that the values read back below
    // must come from the check.
    slots[kTextIndexSlot] = Index("", c.keys);
    EXPECT_EQ(c.code, CheckIndexes(slots, 0, fields));
    // The fixed settings are written before the key fields are looked at, but are compared for
    // accepted definitions alone.
    if (c.code == 0) {
      EXPECT_EQ(kTextIndexName, slots[kTextIndexSlot].Name());
      EXPECT_EQ(68, slots[kTextIndexSlot].KeyLength());
      EXPECT_EQ(3, slots[kTextIndexSlot].Compression());
      EXPECT_TRUE(slots[kTextIndexSlot].NoKeyStatistics());
    }
  }
}

TEST_F(DefinitionCheckTest, IndexKeyLengthsCountFlagBytesAndTheRecordNumber) {
  std::vector<TIndexDescriptor> slots = {TIndexDescriptor(), Index("ByName", {2, 1}), Index("ById", {-1, 1}, true)};
  // Set on an index without fields, to show that the default primary index replaces the whole
  // descriptor and not just its field list.
  slots[0].SetDescending(true);
  // Asserted rather than expected, since the lengths below mean nothing if the check stopped
  // early.
  ASSERT_EQ(0, CheckIndexes(slots, 2, {Field(1, "A", ftInteger), Field(2, "Name", ftString, 20)}));
  // An empty primary becomes the unique RecordID index of 5 bytes, its options cleared.
  EXPECT_EQ(5, slots[0].KeyLength());
  EXPECT_EQ(1, slots[0].FieldCount());
  EXPECT_EQ(-1, slots[0].FieldNumber(0));
  EXPECT_TRUE(slots[0].Unique());
  EXPECT_FALSE(slots[0].Descending());
  // (20 + 1 + 1) + (4 + 1), then the record number of a non-unique index.
  EXPECT_EQ(31, slots[1].KeyLength());
  EXPECT_EQ(2, slots[1].FieldCount());
  // The RecordID takes 5 bytes and the integer 4 + 1. The index is unique, so no record number
  // follows.
  EXPECT_EQ(10, slots[2].KeyLength());
}

// Several cases break more than one rule at once, and the expected code shows which check comes
// first. The blank password wins over the missing fields, the 31 indexes and both wrong sizes.
TEST_F(DefinitionCheckTest, TableChecksComeInTheirOrder) {
  struct Case {
    const char* name;
    bool encrypted;
    AnsiString password;
    Integer fieldCount;
    Integer secondary;
    Integer blockSize;
    Integer pageSize;
    Integer code;
  } cases[] = {
      {"blank password", true, "   ", 0, 31, 1, 1, 10015},
      {"password of 129 characters", true, AnsiString(129, 'p'), 1, 0, 512, 4096, 10015},
      {"no fields", true, "pw", 0, 31, 1, 1, 9492},
      {"page size 512", false, "", 1, 31, 1, 512, 9487},
      {"page size 16392", false, "", 1, 0, 512, 16392, 9487},
      {"31 secondary indexes", false, "", 1, 31, 1, 4096, 9487},
      {"block size 32", false, "", 1, 0, 32, 4096, 9498},
      {"block size 65544", false, "", 1, 0, 65544, 4096, 9498},
      {"sound", true, AnsiString(128, 'p'), 1, 0, 64, 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One valid field serves all the cases. Where fieldCount is 0, the count is refused before the
    // array is read.
    std::vector<TFieldDescriptor> fields = {Field(1, "A", ftInteger)};
    std::vector<TIndexDescriptor> slots(kIndexSlotCount);
    EXPECT_EQ(c.code, EngineErrorCode([&] {
                // Locale 0 keeps the test independent of the locales installed on the machine.
                Checker->ValidateTableDefinition(0, c.encrypted, c.password, slots.data(), c.secondary,
                                                 fields.data(), c.fieldCount, c.blockSize, c.pageSize);
              }));
  }
}

// The cases come in pairs on either side of 256 and 512 bytes, for unique keys and for keys that
// carry the record number.
TEST_F(DefinitionCheckTest, NewTablesGetThePageSizeOfTheirLongestKey) {
  struct Case {
    Word size;
    bool unique;
    Integer pageSize;
  } cases[] = {
      {254, true, 4096},   // 255 + 1 = 256
      {255, true, 8192},   // 257
      {250, false, 4096},  // 252 + 4 = 256
      {251, false, 8192},  // 257
      {510, true, 8192},   // 512
      {511, true, 16384},  // 513
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The fields go in without a field check first, as ComputeIndexPageSize works out the physical
    // sizes itself.
    const std::vector<TFieldDescriptor> fields = {Field(1, "A", ftString, c.size)};
    // The empty primary index counts as a 5-byte RecordID key, so the string index decides the
    // page size.
    const std::vector<TIndexDescriptor> slots = {TIndexDescriptor(), Index("ByA", {1}, c.unique)};
    EXPECT_EQ(c.pageSize, Checker->ComputeIndexPageSize(fields.data(), 1, slots.data(), 1));
  }
}

TEST_F(DefinitionCheckTest, FieldChangesThatNeedARestructureAreSeen) {
  TFieldDescriptor base = Field(1, "A", ftInteger);
  // PhysicalSize is among the compared values. It is computed here so that the copies start out
  // equal and the last case can differ from it.
  ComputeFieldPhysicalSize(base);
  // The comparison does not check that a default suits its type, so letters can be used on an
  // integer field to test that case is ignored.
  base.DefaultValue = "abc";
  struct Case {
    const char* name;
    // Makes one change to a copy of the base definition, so a wrong result points at a single
    // property.
    std::function<void(TFieldDescriptor&)> change;
    bool changed;
  } cases[] = {
      {"nothing", [](TFieldDescriptor&) {}, false},
      {"default in other case", [](TFieldDescriptor& f) { f.DefaultValue = "ABC"; }, false},
      {"name and description", [](TFieldDescriptor& f) { f.Name = "B"; f.Description = "d"; }, false},
      {"number", [](TFieldDescriptor& f) { f.FieldNo = 2; }, true},
      {"required", [](TFieldDescriptor& f) { f.Required = true; }, true},
      {"character case", [](TFieldDescriptor& f) { f.CharCase = 2; }, true},
      {"becomes auto-increment", [](TFieldDescriptor& f) { f.SubType = 29; }, true},
      {"maximum", [](TFieldDescriptor& f) { f.MaxValue = "9"; }, true},
      {"physical size", [](TFieldDescriptor& f) { f.PhysicalSize = 8; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFieldDescriptor changed = base;
    c.change(changed);
    // The order of the arguments matters: base is the old definition. For the auto-increment case,
    // swapping the two would give false.
    EXPECT_EQ(c.changed, Checker->FieldDefinitionChanged(base, changed));
  }
}

}  // namespace
