/*
 * Checks the translation of stored descriptors and the size rules of field definitions. A test
 * fills a readable structure, a helper turns it into the stored bytes, and the function being
 * tested must bring the values back. Most tests walk a table of cases and put the row into the
 * trace, so a failure names its row. The index tests share one small lookup from field numbers to
 * names.
 */
#include "db/engine/definitions.h"

#include <gtest/gtest.h>

#include "db/engine/definitions_test_stored.h"
#include "platform/data/db_errors.h"

namespace {

TEST(UnpackFieldDescriptorTest, EveryEngineTypeAndSubtypeGivesItsFieldType) {
  struct TCase {
    Byte type, subType;
    Word size;
    Byte decimals;
    TFieldType expected;
    Integer expectedSize;
  };
  // The columns are type, subtype, stored size, stored decimals, then the expected type and size.
  // An integer stored with size 99 comes back with 0, a varbytes field of 8 with 6, and a BCD
  // field takes its 2 from the decimals. Type numbers without a field type, such as 24 and 255,
  // give ftUnknown.
  const TCase cases[] = {
      {0, 0, 0, 0, ftUnknown, 0},      {1, 0, 30, 0, ftString, 30},     {1, 31, 5, 0, ftFixedChar, 5},
      {1, 32, 10, 0, ftWideString, 10}, {1, 50, 38, 0, ftGuid, 38},     {2, 0, 0, 0, ftDate, 0},
      {3, 0, 0, 0, ftBlob, 0},         {3, 21, 0, 0, ftBlob, 0},        {3, 22, 0, 0, ftMemo, 0},
      {3, 23, 0, 0, ftBlob, 0},        {3, 24, 0, 0, ftMemo, 0},        {3, 25, 0, 0, ftBlob, 0},
      {3, 26, 0, 0, ftGraphic, 0},     {3, 27, 0, 0, ftBlob, 0},        {3, 32, 0, 0, ftBlob, 0},
      {3, 33, 0, 0, ftMemo, 0},        {3, 36, 0, 0, ftBlob, 0},        {3, 37, 0, 0, ftBlob, 0},
      {4, 0, 0, 0, ftBoolean, 0},      {5, 0, 0, 0, ftSmallint, 0},     {6, 0, 99, 0, ftInteger, 0},
      {6, 29, 0, 0, ftAutoInc, 0},     {7, 0, 0, 0, ftFloat, 0},        {7, 21, 0, 0, ftCurrency, 0},
      {8, 0, 0, 2, ftBCD, 2},          {9, 0, 16, 0, ftBytes, 16},      {10, 0, 0, 0, ftTime, 0},
      {11, 0, 0, 0, ftDateTime, 0},    {12, 0, 0, 0, ftWord, 0},        {13, 0, 0, 0, ftInteger, 0},
      {14, 0, 0, 0, ftUnknown, 0},     {15, 0, 8, 0, ftVarBytes, 6},    {16, 0, 0, 0, ftUnknown, 0},
      {17, 0, 0, 0, ftUnknown, 0},     {18, 0, 0, 0, ftLargeint, 0},    {19, 0, 0, 0, ftLargeint, 0},
      {20, 0, 0, 0, ftADT, 0},         {21, 0, 0, 0, ftArray, 0},       {22, 0, 0, 0, ftReference, 0},
      {23, 0, 0, 0, ftDataSet, 0},     {24, 0, 0, 0, ftUnknown, 0},     {255, 0, 0, 0, ftUnknown, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " subtype " << int(c.subType));
    // A new structure for each row, so nothing carries over from the row before.
    TStoredField f;
    f.Type = c.type;
    f.SubType = c.subType;
    f.Size = c.size;
    f.Decimals = c.decimals;
    // The temporary bytes live until the end of this statement, which is enough because the result
    // holds its own values.
    const TFieldDefValues v = UnpackFieldDescriptor(StoredFieldDescriptor(f).data());
    EXPECT_EQ(c.expected, v.DataType);
    EXPECT_EQ(c.expectedSize, v.Size);
  }
}

TEST(UnpackFieldDescriptorTest, TheOtherItemsComeAcross) {
  TStoredField f;
  f.FieldNo = 7;
  // Text beyond ASCII shows that the name comes back byte for byte.
  f.Name = "氏名カナ";
  f.Type = 1;
  f.Size = 40;
  f.Required = true;
  f.CharCase = 2;
  f.MinValue = "A";
  f.MaxValue = "Z";
  f.DefaultValue = "M";
  f.Description = "読み";
  f.Compression = 6;
  const TFieldDefValues v = UnpackFieldDescriptor(StoredFieldDescriptor(f).data());
  EXPECT_EQ(7, v.FieldNo);
  EXPECT_EQ("氏名カナ", v.Name);
  EXPECT_TRUE(v.Required);
  EXPECT_EQ(fcUpperCase, v.CharCase);
  EXPECT_EQ("A", v.MinValue);
  EXPECT_EQ("Z", v.MaxValue);
  EXPECT_EQ("M", v.DefaultValue);
  EXPECT_EQ("読み", v.Description);
  EXPECT_EQ(6, v.Compression);
  // Stored in 16 bits, -1 must come back signed and not as 65535.
  f.FieldNo = -1;
  // 9 lies above the last known case, 2, and must read as no change instead of being cast to an
  // unknown value.
  f.CharCase = 9;
  const TFieldDefValues id = UnpackFieldDescriptor(StoredFieldDescriptor(f).data());
  EXPECT_EQ(-1, id.FieldNo);
  EXPECT_EQ(fcNoChange, id.CharCase);
}

TEST(FieldSizeTest, SizesOutsideTheirTypesRangeAreRefused) {
  struct TCase {
    TFieldType type;
    Integer size;
    bool ok;
  };
  // The rows sit on both sides of the limits: 512 passes and 513 fails, 32 passes and 33 fails for
  // BCD. A type of fixed size takes only 0, so an integer with size 4 is refused although it is
  // stored in 4 bytes.
  const TCase cases[] = {
      {ftString, 1, true},    {ftString, 512, true},  {ftString, 600, false}, {ftString, 0, false},
      {ftBytes, 512, true},   {ftVarBytes, 513, false}, {ftGuid, 38, true},   {ftWideString, 20, true},
      {ftBCD, 32, true},      {ftBCD, 33, false},     {ftBCD, 0, true},       {ftInteger, 0, true},
      {ftInteger, 4, false},  {ftMemo, 1, false},     {ftDate, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << FieldTypeName(c.type) << " " << c.size);
    if (c.ok) {
      EXPECT_NO_THROW(CheckFieldSize(c.type, c.size));
    } else {
      try {
        CheckFieldSize(c.type, c.size);
        // Reached only when nothing was raised. It records the failure without leaving the test,
        // so the other rows still run.
        ADD_FAILURE() << "accepted";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ("項目の大きさが不正です", e.Message());
      }
    }
  }
  EXPECT_EQ(20, DefaultFieldDefSize(ftString));
  EXPECT_EQ(4, DefaultFieldDefSize(ftBCD));
  EXPECT_EQ(16, DefaultFieldDefSize(ftVarBytes));
  EXPECT_EQ(10, DefaultFieldDefSize(ftArray));
  EXPECT_EQ(38, DefaultFieldDefSize(ftGuid));
  EXPECT_EQ(0, DefaultFieldDefSize(ftInteger));
}

// The lookup for the index tests. An empty text stands for a number the table does not have, such
// as the 9 in one of the rows.
AnsiString FieldName(SmallInt n) {
  switch (n) {
    case 1: return "Name";
    case 2: return "Date";
    case 3: return "表示";
    default: return "";
  }
}

TEST(ReadIndexDescriptorTest, EveryOptionAndFieldListComesAcross) {
  struct TCase {
    const char* label;
    TStoredIndex index;
    Integer slot;
    TIndexDefValues expected;
  };
  auto Options = [](std::initializer_list<TIndexOption> o) { return TIndexOptions(o); };
  // A stored index lists its name, unique, descending, case-insensitive, no key statistics,
  // compression, then pairs of field number and descending flag. In the row with a gap the unknown
  // field 9 is marked descending, yet it must be missing from both lists. Compression 7 is above
  // the last known value and reads as none.
  const TCase cases[] = {
      {"the primary index", {"", true, false, false, false, 0, {{1, false}}}, 0,
       {"", "Name", "", Options({ixPrimary, ixUnique}), icNone, false}},
      {"a secondary index is not primary", {"ByName", false, false, false, false, 1, {{1, false}, {2, false}}}, 1,
       {"ByName", "Name;Date", "", Options({}), icDuplicateByte, false}},
      {"descending and case-insensitive", {"Down", false, true, true, false, 2, {{1, true}, {2, true}}}, 2,
       {"Down", "Name;Date", "Name;Date", Options({ixDescending, ixCaseInsensitive}), icTrailingByte, false}},
      {"one field descending", {"Mixed", true, false, false, true, 3, {{2, false}, {3, true}}}, 3,
       {"Mixed", "Date;表示", "表示", Options({ixUnique}), icFull, true}},
      {"RecordID and RecordHash", {"Sys", false, false, false, false, 0, {{-1, false}, {-2, true}}}, 4,
       {"Sys", "RecordID;RecordHash", "RecordHash", Options({}), icNone, false}},
      {"unknown field numbers are left out", {"Gaps", false, false, false, false, 0, {{9, true}, {1, false}}}, 5,
       {"Gaps", "Name", "", Options({}), icNone, false}},
      {"an unknown compression", {"C", false, false, false, false, 7, {}}, 6, {"C", "", "", Options({}), icNone, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TIndexDefValues v = ReadIndexDescriptor(StoredIndexDescriptor(c.index).data(), c.slot, FieldName);
    EXPECT_EQ(c.expected.Name, v.Name);
    EXPECT_EQ(c.expected.Fields, v.Fields);
    EXPECT_EQ(c.expected.DescFields, v.DescFields);
    // Comparing the bits covers the whole set, so an option too many fails as well as one missing.
    EXPECT_EQ(c.expected.Options.Bits(), v.Options.Bits());
    EXPECT_EQ(c.expected.Compression, v.Compression);
    EXPECT_EQ(c.expected.NoKeyStatistics, v.NoKeyStatistics);
  }
}

TEST(ReadIndexDescriptorTest, AFieldCountBeyondTheSlotsIsCut) {
  TStoredIndex index;
  index.Name = "Big";
  for (int i = 0; i < 128; ++i) index.Fields.push_back({1, false});
  std::vector<Byte> raw = StoredIndexDescriptor(index);
  // Byte 130 is the field count. It is overwritten after the descriptor is built, so that it
  // claims 200 fields where there is room for 128.
  raw[130] = 200;
  const TIndexDefValues v = ReadIndexDescriptor(raw.data(), 1, FieldName);
  // Each "Name" takes 4 characters and a separator, except that the last has none: 128 * 5 - 1 =
  // 639.
  EXPECT_EQ(128u * 5 - 1, v.Fields.size());
}

}  // namespace
