/*
 * Checks parameters on their way from SQL text through the engine buffers and back. ScanOne hands
 * the reading position of one statement to the next, and the tests after it cover shared values,
 * types, null state and equality. The buffer tests share a fixture whose Write fills descriptors,
 * values and blobs together. These three belong to one Write: descriptors hold offsets into
 * values, and values hold handles into blobs. Offsets and bytes are written out as numbers, so a
 * changed layout fails here.
 */
#include "db/engine/engine_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/engine/field_types.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/date_time.h"

namespace {

struct TScan {
  AnsiString statement;
  Integer position = 1, line = 1, column = 1, statementLine = 0, statementColumn = 0;
};

// The scan is passed by value, so the caller's earlier result stays as it was and can still be
// checked. Create is true, so params afterwards holds the parameters of the statement just read.
TScan ScanOne(TROVADAParams& params, const AnsiString& sql, TScan from = TScan()) {
  params.ParseSQL(sql, from.position, from.line, from.column, from.statementLine, from.statementColumn, true,
                  from.statement);
  return from;
}

std::vector<AnsiString> Names(const TROVADAParams& params) {
  std::vector<AnsiString> names;
  for (Integer i = 0; i < params.Count(); ++i) names.push_back(params.Items(i)->Name());
  return names;
}

TEST(ParseSQLTest, MarkersBecomeQuestionMarksAndNamedOnesBecomeParameters) {
  struct TCase {
    const char* name;
    AnsiString sql;
    AnsiString statement;
    std::vector<AnsiString> params;
  };
  // A colon without a name still becomes "?" but adds no parameter: the third case has three
  // markers and an empty list. The markers in a statement can thus outnumber the collection's
  // items.
  const TCase cases[] = {
      {"plain, quoted and bracketed names", "SELECT * FROM t WHERE a = :a AND b = :\"my b\" AND c = :[x y]",
       "SELECT * FROM t WHERE a = ? AND b = ? AND c = ?", {"a", "my b", "x y"}},
      {"a doubled quote inside a quoted name", "x = :\"it\"\"s\"", "x = ?", {"it\"s"}},
      {"colons in texts, brackets, and without a name", "SELECT ':n', \"a:b\", [c:d] FROM t WHERE x = : AND y = ::",
       "SELECT ':n', \"a:b\", [c:d] FROM t WHERE x = ? AND y = ??", {}},
      {"names may hold ! $ @ and digits", "v = :a1!$@b+1", "v = ?+1", {"a1!$@b"}},
      {"comments stay and hide their colons", "-- :c\nSELECT /* :d */ :e", "-- :c\nSELECT /* :d */ ?", {"e"}},
      // The trail byte of 従 is "]" and that of 能 is "\": neither ends what it is part of.
      {"double-byte names and brackets", "SELECT [従:x] FROM t WHERE a = :能力 AND b = :表示",
       "SELECT [従:x] FROM t WHERE a = ? AND b = ?", {"能力", "表示"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TROVADAParams params;
    const TScan s = ScanOne(params, c.sql);
    EXPECT_EQ(c.statement, s.statement);
    EXPECT_EQ(c.params, Names(params));
  }
}

TEST(ParseSQLTest, AScriptIsReadStatementByStatementWithItsLines) {
  TROVADAParams params;
  const AnsiString script = "SELECT 1;\nSELECT :p\r\n FROM t";
  const TScan first = ScanOne(params, script);
  EXPECT_EQ("SELECT 1\n", first.statement);
  EXPECT_EQ(1, first.statementLine);
  EXPECT_EQ(2, first.line);
  EXPECT_EQ(1, first.column);
  EXPECT_EQ(11, first.position);
  const TScan second = ScanOne(params, script, first);
  EXPECT_EQ(2, second.statementLine);
  EXPECT_EQ(1, second.statementColumn);
  EXPECT_EQ("SELECT ?\r\n FROM t", second.statement);
  EXPECT_EQ(3, second.line);
  EXPECT_EQ(8, second.column);
  EXPECT_EQ(std::vector<AnsiString>{"p"}, Names(params));
}

TEST(EngineParamsTest, MarkersOfOneNameShareOneValue) {
  TROVADAParams params;
  // Markers that differ only in case share one parameter.
  ScanOne(params, "a = :id OR b = :ID");
  ASSERT_EQ(2, params.Count());
  // TCollection::Items gives the second item itself, while TROVADAParams::Items would already
  // answer the shared one. The write has to find its way to the first item.
  auto* second = static_cast<TROVADAParam*>(params.TCollection::Items(1));
  second->SetAsInteger(5);
  EXPECT_EQ(5, static_cast<TROVADAParam*>(params.TCollection::Items(0))->AsInteger());
  EXPECT_EQ(params.Items(0), params.Items(1));
}

TEST(EngineParamsTest, ValueTypeAndNullState) {
  TROVADAParams params;
  TROVADAParam* p = params.AddParam();
  p->SetName("x");
  EXPECT_TRUE(p->IsNull());
  EXPECT_FALSE(p->Bound());
  // No type is set yet, so the value supplies it.
  p->SetValue(Variant(short(3)));
  EXPECT_EQ(ftSmallint, p->DataType());
  EXPECT_TRUE(p->Bound());
  // A new type at run time clears the value.
  p->SetDataType(ftInteger);
  EXPECT_TRUE(p->IsNull());
  // Null counts as a given value: the parameter is bound although there is nothing to read.
  p->SetValue(Null());
  EXPECT_TRUE(p->Bound());
  EXPECT_TRUE(p->IsNull());
  p->SetAsBoolean(true);
  EXPECT_EQ("True", p->AsString());
  p->SetDataType(ftUnknown);
  try {
    p->GetDataSize();
    FAIL() << "nothing raised";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ("項目 'x' の型がわかりません", e.Message());
  }
  p->SetDataType(ftADT);
  EXPECT_THROW(p->GetDataSize(), EDatabaseError);
  EXPECT_THROW(params.ParamByName("nope"), EDatabaseError);
}

TEST(EngineParamsTest, EqualityComparesValueNameTypeAndState) {
  TROVADAParams a, b;
  a.AddParam()->SetName("p");
  b.AddParam()->SetName("p");
  a.Items(0)->SetAsInteger(1);
  b.Items(0)->SetAsInteger(1);
  EXPECT_TRUE(a.IsEqual(&b));
  b.Items(0)->SetAsInteger(2);
  EXPECT_FALSE(a.IsEqual(&b));
  // The number is still 1, so only the type tells the two apart.
  b.Items(0)->SetAsFloat(1);
  EXPECT_FALSE(a.IsEqual(&b));
  // Value and type are put back to leave the name as the sole difference. Equality minds its case,
  // unlike the sharing of markers.
  b.Items(0)->SetAsInteger(1);
  b.Items(0)->SetName("P");
  EXPECT_FALSE(a.IsEqual(&b));
}

class ParamBuffersTest : public ::testing::Test {
 protected:
  TROVADAParam* Add(const AnsiString& name) {
    TROVADAParam* p = params.AddParam();
    p->SetName(name);
    return p;
  }
  const Byte* Desc(Integer i) const { return descriptors.data() + i * kFieldDescriptorSize; }
  Integer Write() { return params.WriteToBuffers(descriptors, values, blobs); }
  TROVADAParams params;
  std::vector<Byte> descriptors, values;
  TParamBlobs blobs;
};

TEST_F(ParamBuffersTest, EachParameterGetsItsDescriptorAndValue) {
  Add("i")->SetAsInteger(0x01020304);
  Add("s")->SetAsString("abc  ");
  // An ftString of blanks alone goes out as null, whereas the ftFixedChar value below keeps its
  // two blanks and its null byte of 1.
  Add("blank")->SetAsString("   ");
  TROVADAParam* fixed = Add("fixed");
  fixed->SetDataType(ftFixedChar);
  fixed->SetValue(Variant("  "));
  Add("long")->SetAsString(AnsiString(600, 'L'));
  Add("money")->SetAsCurrency(Currency{12345});
  Add("bcd")->SetAsBCD(Currency{10000});
  Add("flag")->SetAsBoolean(true);
  // A typed parameter without a value still takes its full room, so offsets do not depend on which
  // values are null.
  TROVADAParam* none = Add("none");
  none->SetDataType(ftInteger);
  ASSERT_EQ(9, Write());

  struct TCase {
    const char* name;
    Byte type, subType;
    Word size;
    Byte decimals;
    Word offset;
    Byte nullByte;
  };
  // Each offset is the previous one plus the null byte and the size: i takes 0 to 4, s starts at
  // 5, blank at 5 + 1 + 6 = 12. A string's size is its length plus one, so the five characters of
  // s give 6.
  const TCase cases[] = {
      {"i", 6, 0, 4, 0, 0, 1},      {"s", 1, 0, 6, 0, 5, 1},          {"blank", 1, 0, 4, 0, 12, 0},
      {"fixed", 1, 31, 3, 0, 17, 1}, {"long", 3, 22, 8, 0, 21, 1},    {"money", 7, 21, 8, 0, 30, 1},
      {"bcd", 8, 0, 34, 4, 39, 1},  {"flag", 4, 0, 2, 0, 74, 1},      {"none", 6, 0, 4, 0, 77, 0},
  };
  for (Integer i = 0; i < 9; ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const Byte* d = Desc(i);
    EXPECT_EQ(i + 1, GetDescriptorWord(d, kFdFieldNo));
    EXPECT_EQ(c.name, GetDescriptorText(d, kFdName, kFdNameMax));
    EXPECT_EQ(c.type, d[kFdType]);
    EXPECT_EQ(c.subType, d[kFdSubType]);
    EXPECT_EQ(c.size, GetDescriptorWord(d, kFdPhysicalSize));
    EXPECT_EQ(c.decimals, d[kFdPhysicalDecimals]);
    EXPECT_EQ(c.offset, GetDescriptorWord(d, kFdOffset));
    EXPECT_EQ(c.nullByte, values[c.offset]);
  }
  EXPECT_EQ(82u, values.size());
  const Byte intBytes[4] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(values.data() + 1, intBytes, 4));
  // The trailing blanks are dropped and the rest is filled with zeros, yet the size still counts
  // the untrimmed text.
  EXPECT_EQ(AnsiString("abc\0\0\0", 6), AnsiString(reinterpret_cast<char*>(values.data() + 6), 6));
  EXPECT_EQ("  ", AnsiString(reinterpret_cast<char*>(values.data() + 18), 2));
  // The long string: its length and the handle of its copy.
  const Byte* blob = values.data() + 22;
  // 600 is 0x58 + 2 * 256, lowest byte first. The length takes four bytes, so the handle begins at
  // blob[4].
  EXPECT_EQ(600, blob[0] | (blob[1] << 8));
  ASSERT_EQ(1, blobs.Count());
  EXPECT_EQ(AnsiString(600, 'L'), *blobs.Find(blob[4]));
  EXPECT_EQ(1, values[75]);
  EXPECT_EQ(0, values[76]);
}

TEST_F(ParamBuffersTest, ValuesComeBackFromTheBuffers) {
  const TDateTime day = EncodeDate(2024, 2, 29);
  const TDateTime noonish = EncodeTime(1, 1, 1, 0);
  Add("d")->SetAsDate(day);
  Add("t")->SetAsTime(noonish);
  Add("dt")->SetAsDateTime(day + noonish);
  Add("big")->SetAsLargeInt(-1234567890123LL);
  Add("w")->SetAsWord(65535);
  Add("si")->SetAsSmallInt(-2);
  Add("f")->SetAsFloat(2.5);
  Add("bcd")->SetAsBCD(Currency{-123456});
  Add("memo")->SetAsMemo("長い文章");
  Add("s")->SetAsString("表");
  ASSERT_EQ(10, Write());
  // 2024-02-29 is day 738945 counted from 0001-01-01 as day 1; 01:01:01 is 3,661,000 ms.
  const Byte dayBytes[4] = {0x81, 0x46, 0x0B, 0x00};
  EXPECT_EQ(0, std::memcmp(values.data() + 1, dayBytes, 4));
  const Byte msBytes[4] = {0xC8, 0xDC, 0x37, 0x00};
  // The date takes bytes 0 to 4 and the time's null byte is 5, so its value starts at 6.
  EXPECT_EQ(0, std::memcmp(values.data() + 6, msBytes, 4));

  TROVADAParams back;
  back.ReadFromBuffers(10, descriptors, values, blobs);
  ASSERT_EQ(10, back.Count());
  EXPECT_EQ(day, back.Items(0)->AsDateTime());
  EXPECT_EQ(ftDate, back.Items(0)->DataType());
  // Times travel as whole milliseconds, so they are compared within 1e-9 of a day, less than a
  // tenth of a millisecond.
  EXPECT_NEAR(noonish, back.Items(1)->AsDateTime(), 1e-9);
  EXPECT_NEAR(day + noonish, back.Items(2)->AsDateTime(), 1e-9);
  EXPECT_EQ(-1234567890123LL, back.Items(3)->AsLargeInt());
  // The two 16-bit types differ in sign: 65535 must not come back as -1, nor -2 as 65534.
  EXPECT_EQ(65535, back.Items(4)->AsInteger());
  EXPECT_EQ(-2, back.Items(5)->AsInteger());
  EXPECT_EQ(2.5, back.Items(6)->AsFloat());
  EXPECT_EQ(-123456, back.Items(7)->AsCurrency().Value);
  EXPECT_EQ("長い文章", back.Items(8)->AsString());
  EXPECT_EQ("表", back.Items(9)->AsString());
  EXPECT_EQ("memo", back.Items(8)->Name());
}

TEST_F(ParamBuffersTest, BuffersThatCannotBeRightAreRefused) {
  for (Integer i = 0; i < kMaxEngineParams + 1; ++i) Add("p" + std::to_string(i))->SetAsInteger(i);
  EXPECT_THROW(Write(), EDatabaseError);
  params.Clear();
  Add("untyped");
  try {
    Write();
    FAIL() << "nothing raised";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ("No parameter type for parameter 'untyped'", e.Message());
  }
  params.Clear();
  Add("m")->SetAsMemo("x");
  Add("i")->SetAsInteger(1);
  // The memo has its null byte at 0, its length at 1 to 4 and its handle at 5 to 8; the integer
  // has its null byte at 9 and its value at 10 to 13. With 14 bytes in all, an offset of 200 or a
  // size of 60 runs past the end, and the only handle given out is 1.
  ASSERT_EQ(2, Write());
  TROVADAParams back;
  struct TCase {
    const char* name;
    Integer at;
    Byte value;
  };
  const TCase cases[] = {
      {"an offset past the values", kFieldDescriptorSize + kFdOffset, 200},
      {"a size past the values", kFieldDescriptorSize + kFdPhysicalSize, 60},
      {"an unknown BLOB handle", -5, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies keep each case to a single damaged byte.
    std::vector<Byte> d = descriptors, v = values;
    if (c.at >= 0) {
      d[c.at] = c.value;
    } else {
      v[5] = c.value;  // the handle of the memo's copy
    }
    EXPECT_THROW(back.ReadFromBuffers(2, d, v, blobs), EDatabaseError);
  }
  // The buffers describe only two parameters, so this count has to be refused before the
  // descriptors are read.
  EXPECT_THROW(back.ReadFromBuffers(kMaxEngineParams + 1, descriptors, values, blobs), EDatabaseError);
}

}  // namespace
