/*
 * Runs PrepareCreateTable on hand-built parse trees and checks what it leaves in the query. The
 * first two tests read the finished field and index descriptors back as raw bytes, which pins the
 * stored layout as well as the values. The last one provokes each refusal and compares the code,
 * the text and the position of the error. Statements, columns and indexes come from the shared
 * support helpers, so no SQL text is parsed here.
 */
#include "db/sql/table_definition.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/sql/table_statement_test_support.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

using namespace statement_test;
using cursor_test::EngineErrorInfo;

// Puts the low byte first. A stored -1 reads back as 0xFFFF because the result is unsigned.
Word WordAt(const Byte* Raw, Integer Offset) { return static_cast<Word>(Raw[Offset] | (Raw[Offset + 1] << 8)); }

// Texts are stored as a length byte followed by the characters. A name at offset 2 with room for
// 60 bytes thus ends at 62, and the description begins at 63.
AnsiString TextAt(const Byte* Raw, Integer Offset) {
  return AnsiString(reinterpret_cast<const char*>(Raw + Offset + 1), Raw[Offset]);
}

class TableDefinitionTest : public StatementTest {};

TEST_F(TableDefinitionTest, EveryColumnTypeAndAttributeLandsAtItsOffset) {
  struct Case { const char* name; Byte type; Word size; Byte sub; Byte scale; Word storedSize; Byte storedScale; };
  // The last two values are what should be stored, not what is passed in: size survives only for
  // types 1, 9 and 15, scale only for type 8. The price column passes size 20 and expects 0.
  const Case cases[] = {
      {"名前", 1, 40, 0, 0, 40, 0},      {"born", 2, 0, 0, 0, 0, 0},       {"memo", 3, 0, 22, 0, 0, 0},
      {"picture", 3, 0, 26, 0, 0, 0},    {"active", 4, 0, 0, 0, 0, 0},     {"small", 5, 0, 0, 0, 0, 0},
      {"id", 6, 0, 29, 0, 0, 0},         {"weight", 7, 0, 0, 0, 0, 0},     {"price", 8, 20, 21, 2, 0, 2},
      {"raw", 9, 16, 0, 0, 16, 0},       {"at", 10, 0, 0, 0, 0, 0},        {"stamp", 11, 0, 0, 0, 0, 0},
      {"count", 12, 0, 0, 0, 0, 0},      {"blob", 15, 30, 0, 0, 30, 0},    {"big", 18, 0, 0, 0, 0, 0},
  };
  auto statement = Parsed(kStatementCreateTable, "CREATE TABLE SQL statement", "every");
  TDataQuery& query = *statement->Query();
  for (const Case& c : cases) AddColumn(query, c.name, c.type, c.size, c.sub, c.scale);
  // Only the first column gets attributes; the others show that ungiven ones are stored as zero or
  // empty.
  TCreateField* first = query.ColumnDefinitions[0];
  first->Description = "氏名" + AnsiString(120, 'd');
  first->Required = 1;
  first->CharCase = fcUpperCase;
  first->DefaultText = "ABC";
  first->MinimumText = "A";
  first->MaximumText = AnsiString(99, 'z') + "表";  // 101 bytes: cut before the double-byte character
  first->CompressionLevel = 6;
  PrepareCreateTable(query);

  ASSERT_EQ(std::size(cases), query.FieldDefinitionTable.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Byte raw[kFieldDescriptorSize];
    SaveFieldDescriptor(query.FieldDefinitionTable[i], raw);
    EXPECT_EQ(i + 1, WordAt(raw, 0));
    EXPECT_EQ(c.name, TextAt(raw, 2));
    EXPECT_EQ(c.type, raw[164]);
    EXPECT_EQ(c.sub, raw[165]);
    EXPECT_EQ(c.storedSize, WordAt(raw, 166));
    EXPECT_EQ(c.storedScale, raw[168]);
    EXPECT_EQ(0, raw[480]);
    EXPECT_EQ(i + 1u, static_cast<size_t>(query.ColumnDefinitions[i]->FieldNumber));
    if (i == 0) {
      // The two leading characters take four bytes, so 96 of the 120 letters fit into the limit of
      // 100.
      EXPECT_EQ("氏名" + AnsiString(96, 'd'), TextAt(raw, 63));
      EXPECT_EQ(1, raw[174]);
      EXPECT_EQ(fcUpperCase, raw[175]);
      EXPECT_EQ("A", TextAt(raw, 176));
      EXPECT_EQ(AnsiString(99, 'z'), TextAt(raw, 277));
      EXPECT_EQ("ABC", TextAt(raw, 378));
      EXPECT_EQ(6, raw[479]);
    } else {
      EXPECT_EQ(0, raw[174]);
      // This is the length byte of the description, so 0 means an empty text.
      EXPECT_EQ(0, raw[63]);
    }
  }
  // No key: the primary index is the default one on RecordID; no text index.
  ASSERT_EQ(1u, query.IndexDefinitionTable.size());
  EXPECT_EQ(TIndexDescriptor::DefaultPrimary(), query.IndexDefinitionTable[0]);
  EXPECT_EQ(TIndexDescriptor(), query.TextIndexDescriptor);
  ASSERT_NE(nullptr, query.ResultCursor);
  EXPECT_EQ("every", query.ResultCursor->TableName());
}

TEST_F(TableDefinitionTest, IndexesTakeTheirColumnsFieldNumbersInTheOrderMet) {
  auto statement = Parsed(kStatementCreateTable, "CREATE TABLE SQL statement", "t");
  TDataQuery& query = *statement->Query();
  AddColumn(query, "a", 6);
  AddColumn(query, "b", 1, 10);
  AddColumn(query, "c", 7);
  // Written in capitals on purpose: it has to find column b, field 2, because names are matched
  // without regard to case.
  AddIndex(query, "", {{"B"}}, true);
  // Mixes a descending column, a built-in one and an ordinary one, so that each kind shows up in
  // the descriptor read back below.
  TCreateIndex* second = AddIndex(query, "by_c", {{"c", true}, {"RecordID"}, {"a"}}, false, true);
  second->Compression = icFull;
  second->NoKeyStatistics = 1;
  AddIndex(query, "hash", {{"RecordHash"}});
  query.TextIndexDefinition = NewIndex(query, "", {{"b"}});
  PrepareCreateTable(query);

  // One primary and two secondary indexes, in the order added. The text index is kept apart and
  // does not count.
  ASSERT_EQ(3u, query.IndexDefinitionTable.size());
  const TIndexDescriptor& primary = query.IndexDefinitionTable[0];
  EXPECT_TRUE(primary.Unique());
  EXPECT_EQ(1, primary.FieldCount());
  EXPECT_EQ(2, primary.FieldNumber(0));
  const Byte* raw = query.IndexDefinitionTable[1].Bytes();
  EXPECT_EQ("by_c", TextAt(raw, 0));
  EXPECT_EQ(1, raw[126]);  // has descending fields
  EXPECT_EQ(1, raw[127]);  // NOCASE
  EXPECT_EQ(0, raw[128]);
  EXPECT_EQ(icFull, raw[129]);
  EXPECT_EQ(3, raw[130]);
  // The descending flags take one byte per column from 131. With 128 columns at most they end at
  // 258, and the two-byte field numbers start at 259.
  EXPECT_EQ(1, raw[131]);
  EXPECT_EQ(0, raw[132]);
  EXPECT_EQ(3, WordAt(raw, 259));
  EXPECT_EQ(0xFFFF, WordAt(raw, 261));  // RecordID
  EXPECT_EQ(1, WordAt(raw, 263));
  // The first byte after the field numbers: 259 + 128 * 2 = 515.
  EXPECT_EQ(1, raw[515]);
  EXPECT_EQ(-2, query.IndexDefinitionTable[2].FieldNumber(0));
  const TIndexDescriptor& text = query.TextIndexDescriptor;
  EXPECT_EQ("Sys Text", text.Name());
  EXPECT_EQ(icFull, text.Compression());
  EXPECT_TRUE(text.NoKeyStatistics());
  EXPECT_FALSE(text.Unique());
  EXPECT_EQ(1, text.FieldCount());
  EXPECT_EQ(2, text.FieldNumber(0));
}

TEST_F(TableDefinitionTest, CountsBeyondTheFixedTablesAndUnknownColumnsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(TDataQuery&)> build;
    const char* message;
    // Where the error must point. The cases place the offending item at a position of its own, so
    // an error raised at another clause would show.
    Integer line, column;
  };
  const Case cases[] = {
      {"unknown index column",
       [](TDataQuery& q) {
         AddColumn(q, "a", 6);
         AddIndex(q, "", {{"a"}, {"zz", false, 3, 17}});
       },
       "Expected column name but instead found zz in CREATE TABLE SQL statement", 3, 17},
      {"1024 columns",
       [](TDataQuery& q) {
         // The last two arguments are line and column, so the 1024th column, the first one
         // refused, sits at 2, 1024.
         for (Integer i = 1; i <= 1024; ++i) AddColumn(q, "f" + IntToStr(i), 6, 0, 0, 0, 2, i);
       },
       "Maximum number of columns (1023) exceeded in CREATE TABLE SQL statement", 2, 1024},
      {"31 secondary indexes",
       [](TDataQuery& q) {
         AddColumn(q, "a", 6);
         // Makes 32 entries: the primary index and 31 secondary ones. Entry 31 is the first too
         // many and carries column 32.
         for (Integer i = 0; i <= 31; ++i) {
           AddIndex(q, "i" + IntToStr(i), {{"a"}});
           q.IndexDefinitions.back()->Line = 4;
           q.IndexDefinitions.back()->Column = i + 1;
         }
       },
       "Maximum number of secondary indexes (30) exceeded in CREATE TABLE SQL statement", 4, 32},
      {"129 index columns",
       [](TDataQuery& q) {
         AddColumn(q, "a", 6);
         TCreateIndex* index = AddIndex(q, "wide", {});
         // All 129 entries name the same column, which is enough because the count is checked
         // before the names are looked up.
         for (Integer i = 0; i < 129; ++i) {
           TCreateIndexField* f = new TCreateIndexField(index);
           f->ColumnName = "a";
           f->ColumnNode = NameNode("a", 5, i + 1);
           index->Fields.push_back(f);
         }
       },
       "Maximum number of index columns (128) exceeded in CREATE TABLE SQL statement", 5, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto statement = Parsed(kStatementCreateTable, "CREATE TABLE SQL statement", "t");
    // Built outside the error capture, so that only the preparation itself can supply the expected
    // error.
    c.build(*statement->Query());
    const TEngineErrorInfo info = EngineErrorInfo([&] { PrepareCreateTable(*statement->Query()); });
    EXPECT_EQ(kSqlParseError, info.Code);
    EXPECT_EQ(c.message, info.MessageText);
    EXPECT_EQ(c.line, info.Line);
    EXPECT_EQ(c.column, info.Column);
  }
}

}  // namespace
