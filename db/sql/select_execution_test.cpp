/*
 * Runs SELECT statements through TQueryStatement over small tables of known content and compares
 * the rows, written out as text, and parts of the plan with fixed expectations. SelectTest fills
 * its tables for each test and shares three things between its helpers: the latest statement, its
 * result cursor and its plan. Select replaces the statement and on success the other two, and Rows
 * and PlanHas turn them into something a test can compare. The expected texts follow from the
 * values the constructor inserts plus what a test adds. Tests that lower the memory limits of
 * result tables restore them afterwards. SelectColumnTypesTest does the same for column types that
 * Rows cannot show.
 */
#include "db/sql/select_execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"
#include "db/sql/typed_rows_test_support.h"
#include "db/storage/base_file.h"

namespace {

// The values below are chosen for their overlaps, and many expected texts depend on them: changing
// a row of t, u or w means working out those texts again.
class SelectTest : public sql_test::SqlTest {
 protected:
  // In t, column a repeats 5 (ids 1 and 3) and 3 (ids 2 and 5), while n is NULL for ids 1, 3 and
  // 6. Column a has the index ta, whereas s and n have none, which decides what the plans call
  // optimized.
  SelectTest() {
    // Canned results are tables of the private folder, so this must name the folder whose files
    // and tables the later tests look at.
    Session->SetPrivateDir(Folder);
    Run("CREATE TABLE t (id INTEGER, a INTEGER, s VARCHAR(20), n INTEGER, PRIMARY KEY (id))");
    Run("CREATE INDEX ta ON t (a)");
    Run("CREATE TABLE u (k INTEGER, v VARCHAR(10))");
    Run("CREATE TABLE w (a INTEGER, label VARCHAR(10))");
    // Key 5 occurs twice with labels that differ in case only, so a join doubles rows and a sort
    // shows its case order. Key 7 has no partner in t, and the values 1 and 9 of t.a have none
    // here, which gives outer joins their NULL rows on either side.
    for (const char* r : {"(3, 'three')", "(5, 'five')", "(5, 'FIVE')", "(7, 'seven')"}) Insert("w", r);
    const char* rows[] = {"(1, 5, 'apple', NULL)", "(2, 3, 'pear', 1)",  "(3, 5, 'plum', NULL)",
                          "(4, 1, 'fig', 2)",      "(5, 3, 'peach', 3)", "(6, 9, 'kiwi', NULL)"};
    for (const char* r : rows) Insert("t", r);
    // Since 1000 = 142 * 7 + 6, the keys 1 to 6 get 143 rows each and key 0 gets 142. The texts v1
    // to v1000 are distinct.
    for (Integer k = 1; k <= 1000; ++k) Insert("u", "(" + std::to_string(k % 7) + ", 'v" + std::to_string(k) + "')");
  }

  // Rows are written through the table's cursor: the SELECT is what is under test here.
  void Insert(const std::string& Table, const std::string& Values) {
    TDataCursor cursor(MemoryDatabase);
    cursor.SetTableName(Table);
    cursor.OpenCursor();
    std::vector<Byte> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
    cursor.InitRecord(record.data());
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    // The outer parentheses are cut off and the rest is split at commas outside quotes; depth is 1
    // inside a quoted text and 0 elsewhere. Spaces are dropped outside quotes only, so "(1, 5,
    // 'apple', NULL)" becomes the items 1, 5, 'apple' with its quotes, and NULL.
    for (char c : Values.substr(1, Values.size() - 2)) {
      if (c == '\'') depth ^= 1;
      if (c == ',' && depth == 0) {
        items.push_back(item);
        item.clear();
        continue;
      }
      if (c != ' ' || depth) item += c;
    }
    // No comma follows the last value, so the loop leaves it in item.
    items.push_back(item);
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string& v = items[i];
      // Cursor fields are numbered from 1, the items from 0. The values must therefore come in the
      // order of the table's columns.
      const Integer n = static_cast<Integer>(i + 1);
      if (v == "NULL") {
        cursor.PutTableField(n, record.data(), false, nullptr);
      } else if (v[0] == '\'') {
        std::string text = v.substr(1, v.size() - 2);
        text.resize(text.size() + 1, '\0');
        cursor.PutTableField(n, record.data(), false, text.data());
      } else {
        // Whatever is neither NULL nor quoted is handed over as an Integer, so this helper suits
        // INTEGER and text columns only; std::stoi throws on anything that does not begin with a
        // number.
        const Integer value = std::stoi(v);
        cursor.PutTableField(n, record.data(), false, &value);
      }
    }
    cursor.AppendRecord(record.data(), false, false, false, false, true);
    cursor.CloseCursor(true);
  }

  void Run(const AnsiString& Sql) { sql_test::RunStatement(MemoryDatabase, Sql); }

  // Prepares and runs a SELECT; the rows of the result as "a,b;a,b" (NULL as "-").
  std::string Select(const AnsiString& Sql, bool Live = false, Integer MaxRows = -1) {
    // The earlier statement ends here, and with it the use of the Result it gave. A test that
    // still needs those rows has to read them before its next Select.
    Statement = std::make_unique<TQueryStatement>(MemoryDatabase);
    Statement->RequestLive = Live ? 1 : 0;
    // The default of -1 sets no limit, while 0 is a limit of its own and gives an empty result.
    Statement->SetMaxRowCount(MaxRows);
    try {
      Statement->Prepare(Sql);
      Result = nullptr;
      Statement->Execute(Result, 0, nullptr, 1023, nullptr, true, Plan);
    } catch (const EEngineError& e) {
      // An engine error becomes the returned text, so a refused statement is compared like a row
      // list. Result was not set by this statement then and must not be read.
      return ErrorText(e.Info());
    }
    return Rows(*Result);
  }

  static std::string Rows(TDataCursor& Cursor) {
    std::string s;
    // A live result with computed columns has a RecordSize above GetRecordSize, because those
    // columns lie behind the table's own record. The buffer takes the larger of the two so that
    // reading a row has room for both parts.
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(Cursor.GetRecordSize(), Cursor.RecordSize)), 0);
    // Starting from the beginning lets the same cursor be written out again, whatever position a
    // test or an earlier call left.
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(record.data()) == 0) {
      if (!s.empty()) s += ";";
      for (Integer f = 1; f <= Cursor.FieldCount; ++f) {
        const TCursorField* field = Cursor.GetFieldDefinition(f);
        std::vector<Byte> value(1024, 0);
        bool isNull = false;
        Cursor.GetField(f, record.data(), isNull, value.data());
        if (f > 1) s += ",";
        // A BLOB's bytes are not in the value buffer and are fetched through the cursor's BLOB
        // calls. A NULL BLOB skips that and shows as "-", so it differs from an empty one.
        if (!isNull && field->DataType == kTypeBlob) {
          s += BlobText(Cursor, f, record.data());
        } else if (isNull) {
          s += "-";
        } else if (field->DataType == kTypeString) {
          s += reinterpret_cast<const char*>(value.data());
        } else if (field->DataType == kTypeBoolean) {
          s += value[0] ? "T" : "F";
        } else {
          // The remaining types are taken as an Integer from the first bytes of the value. A FLOAT
          // or LARGEINT would come out as a meaningless number, which is why such columns are
          // tested with the typed fixture further down.
          Integer v = 0;
          std::memcpy(&v, value.data(), sizeof v);
          s += std::to_string(v);
        }
      }
    }
    return s;
  }

  // The bytes of a BLOB column of the record, the BLOB opened and freed again.
  static std::string BlobText(TDataCursor& Cursor, Integer Field, Byte* Record) {
    Integer size = 0;
    // Opening yields the size, the read yields the count of bytes delivered, and the text is cut
    // to that count. A size of 0 skips the read and gives an empty text. The BLOB is freed for
    // each row, since a result may have more rows than a cursor can hold open BLOBs.
    Cursor.OpenBlob(Field, Record, false, size, false, false, kBlobOpenRead);
    std::string text(static_cast<size_t>(size), '\0');
    Integer count = 0;
    if (size > 0) Cursor.GetBlob(Field, Record, false, count, size, text.data(), 0);
    Cursor.FreeBlob(Field, Record, false, false);
    text.resize(static_cast<size_t>(count));
    return text;
  }

  // The plan breaks its sentences into lines of about eighty characters, so the text looked for
  // must lie within one such line.
  bool PlanHas(const std::string& Text) const { return std::string(Plan).find(Text) != std::string::npos; }

  // As a member of this class it is destroyed before the members of the base fixture, so a
  // statement left by a test ends while those still exist.
  std::unique_ptr<TQueryStatement> Statement;
  // Not owned: the cursor comes from Statement, or for a live result is the source table's own.
  TDataCursor* Result = nullptr;
  AnsiString Plan;
};

TEST_F(SelectTest, CannedRowsFollowTheWhereOrderAndTopOfTheStatement) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // The WHERE clause acts first, then DISTINCT, then the order, then TOP. With a > 1 the row 'fig'
  // is gone, so the first two texts are apple and kiwi. DISTINCT without ORDER BY keeps the order
  // of first appearance, 5;3;1;9. For the computed column, id 1 gives 5 * 10 + 1 = 51. In the NOT
  // IN case the sub-query yields 5 and 9, which leaves ids 2, 4 and 5.
  const Case cases[] = {
      {"SELECT id, s FROM t", "1,apple;2,pear;3,plum;4,fig;5,peach;6,kiwi"},
      {"SELECT id FROM t WHERE a = 5", "1;3"},
      {"SELECT id FROM t WHERE a > 2 AND s LIKE 'p%'", "2;3;5"},
      {"SELECT id FROM t WHERE NOT (a = 5) OR n IS NULL", "1;2;3;4;5;6"},
      {"SELECT id FROM t WHERE n IS NULL", "1;3;6"},
      {"SELECT id FROM t WHERE a BETWEEN 2 AND 5 AND id IN (1, 2, 4)", "1;2"},
      {"SELECT id, a * 10 + id AS x FROM t WHERE id < 3", "1,51;2,32"},
      {"SELECT id, s FROM t ORDER BY s", "1,apple;4,fig;6,kiwi;5,peach;2,pear;3,plum"},
      {"SELECT id, a FROM t ORDER BY a DESC, id", "6,9;1,5;3,5;2,3;5,3;4,1"},
      {"SELECT id, s FROM t ORDER BY s DESC TOP 2", "3,plum;2,pear"},
      {"SELECT id, a FROM t ORDER BY a TOP 3", "4,1;2,3;5,3"},
      {"SELECT id FROM t TOP 2", "1;2"},
      {"SELECT DISTINCT a FROM t", "5;3;1;9"},
      {"SELECT DISTINCT a FROM t ORDER BY a DESC", "9;5;3;1"},
      {"SELECT DISTINCT a FROM t ORDER BY a TOP 1", "1"},
      {"SELECT DISTINCT a FROM t ORDER BY a DESC TOP 2", "9;5"},
      {"SELECT DISTINCT s FROM t WHERE a > 1 ORDER BY s TOP 2", "apple;kiwi"},
      {"SELECT DISTINCT a FROM t TOP 2", "5;3"},
      {"SELECT id FROM t WHERE 1 = 0", ""},
      {"SELECT id FROM t WHERE a IN (SELECT a FROM t WHERE n = 3)", "2;5"},
      {"SELECT id FROM t WHERE a NOT IN (SELECT a FROM t WHERE n IS NULL)", "2;4;5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
}

TEST_F(SelectTest, JoinedRowsComeFromTheJoinsAndTheScanExpression) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // For t.a = w.a + 2, key 3 of w meets the rows with a = 5 (ids 1 and 3), key 5 would need a 7
  // and finds none, and key 7 meets id 6. In the OR case row 1 joins all four labels, while the
  // other rows join only the label of key 7. FIVE comes before five because the order is
  // case-sensitive.
  const Case cases[] = {
      {"SELECT t.id, w.label FROM t, w WHERE t.a = w.a ORDER BY id, label", "1,FIVE;1,five;2,three;3,FIVE;3,five;5,three"},
      {"SELECT t.id, w.label FROM t INNER JOIN w ON t.a = w.a WHERE t.id > 2 ORDER BY id, label",
       "3,FIVE;3,five;5,three"},
      {"SELECT t.id, w.label FROM t LEFT OUTER JOIN w ON t.a = w.a WHERE t.id >= 4 ORDER BY id, label",
       "4,-;5,three;6,-"},
      {"SELECT w.label, t.id FROM t RIGHT OUTER JOIN w ON t.a = w.a WHERE w.a > 4 ORDER BY label, id",
       "FIVE,1;FIVE,3;five,1;five,3;seven,-"},
      {"SELECT t.id, w.label FROM t, w WHERE t.a = w.a + 2 ORDER BY id, label", "1,three;3,three;6,seven"},
      {"SELECT t.id, w.label FROM t, w WHERE t.id = 1 OR w.a = 7 ORDER BY id, label",
       "1,FIVE;1,five;1,seven;1,three;2,seven;3,seven;4,seven;5,seven;6,seven"},
      {"SELECT DISTINCT t.a FROM t, w WHERE t.a = w.a ORDER BY 1", "3;5"},
      {"SELECT x.id, y.id FROM t x, t y WHERE x.a = y.a AND x.id < y.id ORDER BY 1", "1,3;2,5"},
  };
  // The second run, with NOJOINOPTIMIZE, must give the same rows: the way the joins are carried
  // out may change, the result may not. The ORDER BY makes the two comparable.
  for (const Case& c : cases) {
    EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
    EXPECT_EQ(c.Rows, Select(AnsiString(c.Sql) + " NOJOINOPTIMIZE")) << c.Sql;
  }
  // A plain equality between two tables is taken over by the join, so nothing is left for a WHERE
  // section. With w.a + 1 on one side it is no longer column against column, and the plan lists it
  // as a scan expression.
  Select("SELECT t.id FROM t, w WHERE t.a = w.a");
  EXPECT_FALSE(PlanHas("WHERE Clause Execution"));
  EXPECT_TRUE(PlanHas("Join Execution"));
  Select("SELECT t.id FROM t, w WHERE t.a = w.a + 1");
  EXPECT_TRUE(PlanHas("Scan Expression Execution"));
  // On the target of an outer join the moment of filtering matters. If w were cut down to 'five'
  // before the join, row 2 of t would get a NULL row in place of its match 'three'.
  Select("SELECT t.id FROM t LEFT OUTER JOIN w ON t.a = w.a WHERE w.label = 'five'");
  EXPECT_TRUE(PlanHas("being the target of an OUTER join"));
}

TEST_F(SelectTest, ACannedResultOfMoreRowsThanOpenBlobsHoldsEveryRowsBlob) {
  // Each result row's BLOB is written with the row and let go: 200 rows are more than 128 open BLOBs.
  Run("CREATE TABLE notes (k INTEGER, m MEMO)");
  std::string all;
  for (int k = 0; k < 200; ++k) {
    Run(("INSERT INTO notes VALUES (" + std::to_string(k) + ", 'memo " + std::to_string(k) + "')").c_str());
    all += (k ? ";memo " : "memo ") + std::to_string(k);
  }
  struct Case {
    const char* Sql;
    std::string Rows;
  };
  // The order counts here: the SELECT INTO makes the table kept that the last case reads. The
  // UNION ALL case writes 400 BLOBs into one result, and the join takes them from the second table
  // instead of the first.
  const Case cases[] = {
      {"SELECT m FROM notes", all},
      {"SELECT m FROM notes WHERE k >= 0", all},
      {"SELECT k, m FROM notes ORDER BY k DESC TOP 3", "199,memo 199;198,memo 198;197,memo 197"},
      {"SELECT m FROM notes UNION ALL SELECT m FROM notes", all + ";" + all},
      {"SELECT y.m FROM notes x INNER JOIN notes y ON x.k = y.k", all},
      {"SELECT m INTO kept FROM notes", all},
      {"SELECT m FROM kept", all},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
}

TEST_F(SelectTest, ConditionsOnAMemoReadTheWholeMemoWhereverTheyAreEvaluated) {
  // As a cursor filter (the COUNT(*) shortcut, a live result, a join) a condition reads the memo as the
  // planner's own column reader does.
  Run("CREATE TABLE bm (k INTEGER, m MEMO)");
  // With the seven characters before it the third memo is 707 characters long, beyond the 512
  // bytes to which a computed text is cut. A condition that saw only the beginning could not tell
  // it from another memo with the same start.
  const std::string tail(700, 'x');
  Run("INSERT INTO bm VALUES (1, 'memo 1')");
  Run("INSERT INTO bm VALUES (2, 'memo 2')");
  Run(("INSERT INTO bm VALUES (3, 'memo 3 " + tail + "')").c_str());
  Run("INSERT INTO bm (k) VALUES (4)");
  struct Case {
    std::string Sql;
    const char* Rows;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) FROM bm WHERE m = 'memo 1'", "1"},
      // A NULL memo differs from every text, as a NULL string does.
      {"SELECT COUNT(*) FROM bm WHERE m <> 'memo 1'", "3"},
      {"SELECT k FROM bm WHERE m = 'memo 2'", "2"},
      {"SELECT k FROM bm WHERE m LIKE 'memo%' AND k > 1", "2;3"},
      {"SELECT k FROM bm WHERE m = 'memo 3 " + tail + "'", "3"},
      {"SELECT k FROM bm WHERE m IS NULL", "4"},
      {"SELECT x.k FROM bm x INNER JOIN bm y ON x.k = y.k WHERE y.m = 'memo 2'", "2"},
      {"SELECT t.id FROM t, bm WHERE t.id = bm.k AND bm.m <> 'memo 2' ORDER BY 1", "1;3;4"},
  };
  // Counts and joins cannot be live, but the request must not change their rows. For the plain
  // selections it moves the condition onto the table's own cursor, so both ways of evaluating it
  // are compared with the same text.
  for (const Case& c : cases) {
    EXPECT_EQ(c.Rows, Select(c.Sql.c_str())) << c.Sql;
    EXPECT_EQ(c.Rows, Select(c.Sql.c_str(), true)) << c.Sql << " (live wanted)";
  }
}

TEST_F(SelectTest, IsNullWorksInTheSelectListAndInJoinConditions) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // A test inside ON decides about the match, not about the row. Id 2 has the partner 'three', but
  // its n is 1, so t.n IS NULL fails and it stays with a NULL label, where a WHERE condition would
  // drop it. In the last case both rows with a = 3 have a value in n, so 'three' is left without a
  // partner.
  const Case cases[] = {
      {"SELECT id, CASE WHEN n IS NULL THEN 'none' ELSE 'some' END FROM t",
       "1,none;2,some;3,none;4,some;5,some;6,none"},
      {"SELECT id, n IS NOT NULL, n IS NULL FROM t WHERE id < 3", "1,F,T;2,T,F"},
      {"SELECT t.id, w.label FROM t LEFT OUTER JOIN w ON t.a = w.a AND t.n IS NULL WHERE t.id < 4 ORDER BY id, label",
       "1,FIVE;1,five;2,-;3,FIVE;3,five"},
      {"SELECT t.id, w.label FROM t INNER JOIN w ON t.a = w.a AND t.n IS NOT NULL ORDER BY id, label", "2,three;5,three"},
      // A right outer join is planned as the left outer join the other way round, its condition turned round.
      {"SELECT w.label, t.id FROM t RIGHT OUTER JOIN w ON t.a = w.a AND t.n IS NOT NULL ORDER BY label, id",
       "FIVE,-;five,-;seven,-;three,2;three,5"},
      {"SELECT w.label, t.id FROM t RIGHT OUTER JOIN w ON t.a = w.a AND (t.n IS NULL OR w.label IS NULL) ORDER BY label, id",
       "FIVE,1;FIVE,3;five,1;five,3;seven,-;three,-"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
}

TEST_F(SelectTest, TextSearchAndTextOccursSearchTheRowOfTheSourceTable) {
  Run("CREATE TABLE docs (k INTEGER, s VARCHAR(40), m MEMO, TEXT INDEX (s, m))");
  Run("INSERT INTO docs VALUES (1, 'red apple red', 'green memo')");
  Run("INSERT INTO docs VALUES (2, 'green pear', 'red red red memo')");
  Run("INSERT INTO docs (k, s) VALUES (3, 'blue')");
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // TEXTOCCURS adds up the hits of all the words given: 'red red red memo' holds red three times
  // and memo once, which makes 4. The search keeps to the named column, so row 2 counts 0 in s
  // although its memo contains red. A NULL memo counts 0.
  const Case cases[] = {
      {"SELECT k, TEXTSEARCH('red' IN s), TEXTOCCURS('red' IN s) FROM docs", "1,T,2;2,F,0;3,F,0"},
      {"SELECT k, TEXTOCCURS('red memo' IN m) FROM docs", "1,1;2,4;3,0"},
      {"SELECT k FROM docs WHERE TEXTOCCURS('red' IN s) > 0", "1"},
      {"SELECT k FROM docs WHERE TEXTOCCURS('red' IN m) > 1", "2"},
      {"SELECT x.k FROM docs x INNER JOIN docs y ON x.k = y.k AND TEXTSEARCH('green' IN y.m)", "1"},
      // Without a text index the row's own words are searched.
      {"SELECT id, TEXTSEARCH('pear' IN s) FROM t WHERE id < 3", "1,F;2,T"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
}

TEST_F(SelectTest, TheMaximumRowCountCountsTheRowsThatEnterTheResult) {
  EXPECT_EQ("", Select("SELECT id FROM t", false, 0));
  EXPECT_EQ("1;2", Select("SELECT id FROM t", false, 2));
  // The first three candidate rows hold only two distinct values of a.
  EXPECT_EQ("5;3;1", Select("SELECT DISTINCT a FROM t", false, 3));
}

TEST_F(SelectTest, ALiveResultIsTheTablesOwnCursorAndEditsReachTheTable) {
  // Only one table is read and the primary key gives the row order, so the live request can be
  // met.
  EXPECT_EQ("2,pear;5,peach", Select("SELECT id, s FROM t WHERE a = 3", true));
  EXPECT_TRUE(Statement->LiveResult());
  EXPECT_TRUE(PlanHas("Result set will be live"));
  EXPECT_TRUE(PlanHas("Result set will be ordered by the primary index for the table t"));
  // The count is that of the rows passing the filter, not the six rows of the table.
  EXPECT_EQ(2, Statement->RowsAffected());
  std::vector<Byte> record(static_cast<size_t>(Result->GetRecordSize()), 0);
  Result->SetToBegin();
  ASSERT_EQ(0, Result->GetNextRecord(record.data()));
  ASSERT_EQ(0, Result->GetCurrentRecord(record.data(), true));
  const char text[21] = "pearl";
  Result->PutField(2, record.data(), false, false, text);
  Result->ModifyRecord(record.data(), true, false, false);
  // A new statement reads the table here, so the changed text can only come from the table and not
  // from a copy held by the first result.
  EXPECT_EQ("2,pearl", Select("SELECT id, s FROM t WHERE id = 2"));

  // The order now comes from walking the index ta, which leaves the rows where they are and so
  // allows a live result. The computed column in the next statement does not prevent it: a = 1
  // gives 1 * 10 + 1 = 11.
  EXPECT_EQ("4,1;2,3;5,3", Select("SELECT id, a FROM t WHERE a < 5 ORDER BY a", true));
  EXPECT_TRUE(PlanHas("Result set will be ordered by the secondary index ta for the table t"));
  EXPECT_EQ("4,1,11;2,3,31;5,3,31", Select("SELECT id, a, a * 10 + 1 FROM t WHERE a < 5 ORDER BY a", true));
  EXPECT_TRUE(Statement->LiveResult());
  // A computed column may read a column the statement does not select.
  EXPECT_EQ("2,4;5,4", Select("SELECT id, a + 1 FROM t WHERE a = 3", true));
  EXPECT_TRUE(Statement->LiveResult());
  // No index of t holds the values of a + 1 under the name b, so this order needs a sorted copy
  // and the live request ends in a canned result.
  Select("SELECT id, a + 1 AS b FROM t ORDER BY b", true);
  EXPECT_FALSE(Statement->LiveResult());
  EXPECT_TRUE(PlanHas("Result set will be canned"));
}

TEST_F(SelectTest, TheRecordBuffersOfALiveResultHoldItsComputedColumns) {
  EXPECT_EQ("2,pear!,30;5,peach!,30", Select("SELECT id, s + '!', a * 10 FROM t WHERE a = 3", true));
  ASSERT_TRUE(Statement->LiveResult());
  // The two computed columns are placed behind the table's record, which makes the row longer than
  // the record on disk.
  ASSERT_GT(Result->RecordSize, Result->GetRecordSize());
  // The cursor's own buffers must have the longer size too, since the computed columns are written
  // into them and would otherwise run past their end. Slots without a buffer are skipped.
  for (TRecord* r : Result->RecordBuffers) {
    if (r != nullptr) {
      EXPECT_GE(r->DataSize(), Result->RecordSize);
    }
  }
}

TEST_F(SelectTest, AGroupedResultShowsOnlyItsVisibleColumnsAlsoWhenRunAgain) {
  const AnsiString sql = "SELECT a, AVG(n), STDDEV(n), SUM(n) + 1 AS s1 FROM t WHERE n IS NOT NULL GROUP BY a";
  const std::string rows = Select(sql);
  // The first pass checks the result that Select produced, the second the one from executing the
  // same prepared statement again. Columns the grouping needs for itself must stay out of
  // FieldCount both times.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_NE(nullptr, Result);
    ASSERT_EQ(4, Result->FieldCount);
    EXPECT_EQ("s1", std::string(Result->GetFieldDefinition(4)->Name));
    EXPECT_EQ(rows, Rows(*Result));
    Statement->Execute(Result, 0, nullptr, 1023, nullptr, false, Plan);
  }
  // Three rows have a value in n. The group a = 1 has the single value 2, and a = 3 has 1 and 3.
  // That makes two rows and one separator, and the average of the first group is 2.
  EXPECT_EQ(0u, rows.find("1,2,"));
  EXPECT_EQ(1, std::count(rows.begin(), rows.end(), ';'));
}

TEST_F(SelectTest, AnInSubQueryAddsItsFilterOnceForAllOuterRows) {
  const std::string rows = Select("SELECT v FROM u WHERE k IN (SELECT a FROM t WHERE id = 4)");
  // The sub-query yields a = 1 of row 4. In u that key belongs to 1, 8, up to 995, which is (995 -
  // 1) / 7 + 1 = 143 rows, the same as 1000 / 7 + 1 in integers. The number of rows is one more
  // than the separators.
  EXPECT_EQ(1000 / 7 + 1, std::count(rows.begin(), rows.end(), ';') + 1);
  const std::string plan = Plan;
  size_t sections = 0;
  for (size_t at = plan.find("Sub-Query Execution"); at != std::string::npos;
       at = plan.find("Sub-Query Execution", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(1u, sections);
  // The sub-query's own WHERE condition and the IN condition.
  const TDataQuery* sub = Statement->Query()->SubQueries.front();
  // The IN filter takes its value anew for each of the 1000 rows of u. A larger number here would
  // mean that filters pile up from one outer row to the next.
  EXPECT_EQ(2u, sub->ResultCursor->Filters.size());
}

TEST_F(SelectTest, ConditionsBeyondTheFilterRoomOfACursorStillApply) {
  // Each condition below is its own filter; seventy of them exceed what one cursor can hold.
  std::string where = "id > 0";
  // The ids of t run from 1 to 6, so these seventy conditions are true for each row and only use
  // up room. The condition appended after them is the one that matters: it rejects row 2, whose a
  // is 3, and being last it lies beyond that room. If conditions without a place were dropped, 2
  // would show up in the result.
  for (int i = 0; i < 70; ++i) where += " AND (id <> " + std::to_string(100 + i) + " OR a = 0)";
  where += " AND (id <> 2 OR a = 0)";
  for (bool live : {false, true}) {
    EXPECT_EQ("1;3;4;5;6", Select(AnsiString("SELECT id FROM t WHERE ") + where, live)) << live;
  }
}

TEST_F(SelectTest, SelectIntoNeverLeavesAHalfFilledTarget) {
  EXPECT_EQ("1;3", Select("SELECT id INTO kept FROM t WHERE a = 5"));
  EXPECT_EQ("1;3", Select("SELECT id FROM kept"));
  // The target exists by now, so this run replaces its rows instead of adding to them.
  EXPECT_EQ("2;5", Select("SELECT id INTO kept FROM t WHERE a = 3"));
  EXPECT_EQ("2;5", Select("SELECT id FROM kept"));
  // An aborted generation keeps the previous contents.
  Statement = std::make_unique<TQueryStatement>(MemoryDatabase);
  // The call-back asks to stop the first time it is called, and the 1000 rows of u give the
  // generation occasion to call it. Had the new table replaced kept all the same, the last query
  // would not even find a column id, since this statement selects k.
  Statement->SetQueryProgressCallback(nullptr, [](TObject*, Word, bool& Abort) { Abort = true; });
  Statement->Prepare("SELECT k INTO kept FROM u");
  TDataCursor* result = nullptr;
  AnsiString plan;
  Statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  EXPECT_EQ("2;5", Select("SELECT id FROM kept"));
}

TEST_F(SelectTest, SelectIntoAsksTheRightToCreateAndWhenTheTargetExistsToDrop) {
  Engine.SetEngineType(etServer);
  std::vector<Integer> asked;
  Integer refused = -1;
  // The handler notes each right asked for and raises an error for the one in refused. Both
  // variables are captured by reference, so the test steers later statements by assigning to them;
  // -1 refuses nothing.
  Session->SetCheckDatabaseRightHandler([&](TDataDirectory*, Integer Right) {
    asked.push_back(Right);
    if (Right == refused) Engine.Errors().RaiseError(ROVADA_REMOTENOTAUTH);
  });
  EXPECT_EQ("1;3", Select("SELECT id INTO made FROM t WHERE a = 5"));
  EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), 4));
  // Right 6 concerns an existing target: it must not be asked for while made is new, and it must
  // be when the second statement replaces the table.
  EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), 6));
  asked.clear();
  EXPECT_EQ("2;5", Select("SELECT id INTO made FROM t WHERE a = 3"));
  EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), 6));
  refused = 6;
  // The handler's error reaches the caller, and made keeps the rows of the statement before, as
  // the last query shows.
  EXPECT_EQ("#11288", Select("SELECT id INTO made FROM t WHERE a = 9").substr(0, 6));
  refused = -1;
  EXPECT_EQ("2;5", Select("SELECT id FROM made"));
}

// A join on one equality of integer columns seeks the target's index for each row of the other table: every
// record of a key that repeats, the records whose key is NULL for a NULL (NULL = NULL is true) and only for
// it, the NULL row of an outer join, a record written into a slot a deleted one left (its RecordID above
// those of the records after it), and the target's changes between two executions of the statement. A seek
// that follows the step past the key before it may start from the record that step read.
TEST_F(SelectTest, AJoinOnAnIndexedIntegerKeyFindsEveryRecordOfEachKey) {
  Run("CREATE TABLE p (id INTEGER, k INTEGER)");
  Run("CREATE TABLE q (k INTEGER, x INTEGER)");
  Run("CREATE INDEX qk ON q (k)");
  Run("CREATE INDEX pk ON p (k)");
  for (const char* r : {"(1, 1)", "(2, 2)", "(3, NULL)", "(4, 4)"}) Insert("p", r);
  for (const char* r : {"(1, 10)", "(2, 20)", "(1, 11)", "(NULL, 99)", "(5, 50)", "(1, 12)"}) Insert("q", r);
  // The deleted record leaves a free slot in front of later records, and the next insert, (1, 13),
  // goes into it. Key 1 then has a record whose place in the table does not follow the order of
  // insertion, and key 2 is left with x = 21 only.
  Run("DELETE FROM q WHERE x = 20");
  Insert("q", "(1, 13)");
  Insert("q", "(2, 21)");
  Run("CREATE TABLE m (k INTEGER, v INTEGER)");
  Run("CREATE INDEX mk ON m (k)");
  for (const char* r : {"(1, 100)", "(1, 101)", "(2, 200)", "(2, 201)"}) Insert("m", r);
  Run("CREATE TABLE o (id INTEGER)");
  for (const char* r : {"(1)", "(3)", "(4)"}) Insert("o", r);
  Run("CREATE TABLE r (id INTEGER, k INTEGER)");
  for (const char* r : {"(1, 0)", "(2, 1)", "(3, 1)", "(4, 5)"}) Insert("r", r);
  // Keys of g that differ in their higher bytes only, next to each other in its index.
  Run("CREATE TABLE h (id INTEGER, k INTEGER)");
  for (const char* r : {"(1, 1)", "(2, 257)", "(3, 513)", "(4, 16777217)"}) Insert("h", r);
  Run("CREATE TABLE g (k INTEGER, x INTEGER)");
  Run("CREATE INDEX gk ON g (k)");
  // The keys 257, 513 and 16777217 are 256, 512 and 16777216 plus 1, so each ends in the same low
  // byte as key 1. A seek that compared less than the whole integer would mix their rows. Key
  // 65537 has no partner in h and must not appear.
  for (const char* r : {"(257, 2570)", "(1, 10)", "(513, 5130)", "(1, 11)", "(65537, 9)", "(16777217, 7)"}) {
    Insert("g", r);
  }
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // Row 1 of p meets the four records of key 1, row 2 the one left for key 2, row 3 the NULL key
  // with 99, and row 4 nothing, which makes the count of 6. With p.id + q.x > 12 the sum 1 + 11 =
  // 12 is just too small, so row 1 keeps 12 and 13.
  const Case cases[] = {
      {"SELECT p.id, q.x FROM p, q WHERE p.k = q.k ORDER BY 1, 2", "1,10;1,11;1,12;1,13;2,21;3,99"},
      {"SELECT p.id, q.x FROM p, q WHERE q.k = p.k AND p.id + q.x > 12 ORDER BY 1, 2", "1,12;1,13;2,21;3,99"},
      {"SELECT p.id, q.x FROM p LEFT OUTER JOIN q ON p.k = q.k ORDER BY 1, 2",
       "1,10;1,11;1,12;1,13;2,21;3,99;4,-"},
      {"SELECT p.id, q.x FROM p LEFT OUTER JOIN q ON p.k = q.k AND q.x <> 99 ORDER BY 1, 2",
       "1,10;1,11;1,12;1,13;2,21;3,-;4,-"},
      {"SELECT q.x, p.id FROM p RIGHT OUTER JOIN q ON p.k = q.k ORDER BY 1", "10,1;11,1;12,1;13,1;21,2;50,-;99,3"},
      {"SELECT COUNT(*) FROM p, q WHERE p.k = q.k", "6"},
      {"SELECT DISTINCT p.id FROM p, q WHERE p.k = q.k ORDER BY 1", "1;2;3"},
      // p's second row seeks key 2 of m and finds no row of o; the NULL of the third seeks m anew, finds no
      // record and makes the NULL row, and the step after it reads nothing of key 2.
      {"SELECT p.id, o.id, m.v FROM p LEFT OUTER JOIN m ON p.k = m.k INNER JOIN o ON p.id = o.id ORDER BY 1, 3",
       "1,1,100;1,1,101;3,3,-;4,4,-"},
      // Key 0 finds nothing and its NULL row steps on from where the seek left q's cursor, inside key 1; key 1
      // then starts at its first record, sought twice in a row as well as after another key.
      {"SELECT r.id, q.x FROM r LEFT OUTER JOIN q ON r.k = q.k ORDER BY 1, 2",
       "1,-;2,10;2,11;2,12;2,13;3,10;3,11;3,12;3,13;4,50"},
      // t.id is t's primary key: a key has one record.
      {"SELECT p.id, t.s FROM p, t WHERE t.id = p.k ORDER BY 1", "1,apple;2,pear;4,fig"},
      {"SELECT p.id, t.s FROM p LEFT OUTER JOIN t ON t.id = p.k ORDER BY 1", "1,apple;2,pear;3,-;4,fig"},
      {"SELECT h.id, g.x FROM h, g WHERE g.k = h.k ORDER BY 1, 2", "1,10;1,11;2,2570;3,5130;4,7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql;
    EXPECT_EQ(c.Rows, Select(AnsiString(c.Sql) + " NOJOINOPTIMIZE")) << c.Sql;
  }
  TQueryStatement statement(MemoryDatabase);
  statement.Prepare("SELECT p.id, q.x FROM p, q WHERE p.k = q.k ORDER BY 1, 2");
  // The changes at the end of the first pass show up in the second: key 4 now finds 40, and x = 11
  // is gone from key 1. This comes after the table of cases because those expect q unchanged.
  for (const char* rows : {"1,10;1,11;1,12;1,13;2,21;3,99", "1,10;1,12;1,13;2,21;3,99;4,40"}) {
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    EXPECT_EQ(rows, Rows(*result));
    Insert("q", "(4, 40)");
    Run("DELETE FROM q WHERE x = 11");
  }
}

TEST_F(SelectTest, EachExecutionPlacesTheConditionsForItsParameterValues) {
  // A condition left over from the run before would join with the new one: a = 5 and a = 3
  // together match no row. The live pass checks the same on the table's own cursor.
  for (bool live : {false, true}) {
    TQueryStatement statement(MemoryDatabase);
    statement.RequestLive = live ? 1 : 0;
    statement.Prepare("SELECT id FROM t WHERE a = ? ORDER BY id");
    TFieldDescriptor parameter;
    parameter.DataType = kTypeInteger;
    parameter.PhysicalSize = 4;
    parameter.Offset = 0;
    for (auto [value, rows] : {std::pair<Integer, const char*>{5, "1;3"}, {3, "2;5"}, {4, ""}}) {
      // The first byte is the flag that a value is present, and the four bytes of the integer
      // follow it. The descriptor's offset of 0 points at the flag, not at the value.
      Byte values[5] = {1};
      std::memcpy(values + 1, &value, sizeof value);
      TDataCursor* result = nullptr;
      AnsiString plan;
      statement.Execute(result, 1, &parameter, 1023, values, false, plan);
      EXPECT_EQ(rows, Rows(*result)) << value << (live ? " live" : "");
    }
  }
}

TEST_F(SelectTest, AStatementPreparedAgainRunsItsNewText) {
  EXPECT_EQ("1;3", Select("SELECT id FROM t WHERE a = 5 ORDER BY id"));
  // Once run, and again after an INSERT of the same statement object, each new text is what runs.
  for (const char* sql : {"SELECT s FROM t WHERE id = 4", "INSERT INTO w VALUES (9, 'nine')",
                          "SELECT a, label FROM w WHERE a > 6 ORDER BY a"}) {
    SCOPED_TRACE(sql);
    Statement->Prepare(sql);
    Result = nullptr;
    Statement->Execute(Result, 0, nullptr, 1023, nullptr, false, Plan);
  }
  ASSERT_NE(nullptr, Result);
  // The row 9 is there only if the INSERT before it really ran.
  EXPECT_EQ("7,seven;9,nine", Rows(*Result));
  // Result still holds the former cursor here, so Execute has to put the new one in its place.
  Statement->Prepare("SELECT s FROM t WHERE id = 4");
  Statement->Execute(Result, 0, nullptr, 1023, nullptr, false, Plan);
  EXPECT_EQ("fig", Rows(*Result));
}

TEST_F(SelectTest, AResultSavedWithoutADatabaseNameGoesIntoTheStatementsDatabase) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live);
    // Each pass has its own table name, so the second cannot find the copy made by the first.
    const AnsiString copy = live ? "LiveCopy" : "CannedCopy";
    EXPECT_EQ("1;3", Select("SELECT id FROM t WHERE a = 5", live));
    EXPECT_EQ(live ? 1 : 0, Statement->LiveResult());
    Statement->SaveResult(copy, "", false);
    // A canned result lives in the private folder itself. Taking the database of the result as the
    // default would put the copy there, so both databases are checked.
    EXPECT_TRUE(MemoryDatabase->TableExists(copy, false, false));
    EXPECT_FALSE(FolderDatabase->TableExists(copy, false, false));
    EXPECT_EQ("1;3", Select("SELECT id FROM " + copy + " ORDER BY id"));
  }
}

TEST_F(SelectTest, LastAutoIncReadsTheCurrentAutoIncrementValueOfTheTableItNames) {
  Run("CREATE TABLE m (id AUTOINC, s VARCHAR(5))");
  Run("CREATE TABLE d (mid INTEGER, s VARCHAR(5))");
  // A table without rows answers 0, and its name is found whatever its case.
  EXPECT_EQ("0,0", Select("SELECT LASTAUTOINC('m'), IDENT_CURRENT('M') FROM t WHERE id = 1"));
  Run("INSERT INTO m (s) VALUES ('a')");
  Run("INSERT INTO m (s) VALUES ('b')");
  // In the values of an INSERT, in a column, in a condition; one statement run again sees the new value.
  Run("INSERT INTO d VALUES (LASTAUTOINC('m'), 'x')");
  EXPECT_EQ("2,2", Select("SELECT LASTAUTOINC('m'), IDENT_CURRENT('m') FROM t WHERE id = 1"));
  // The insert into d stored 2, the value at that time, which still equals the current one. After
  // the third insert into m the current value is 3, so running this statement again finds no row.
  EXPECT_EQ("2", Select("SELECT mid FROM d WHERE mid = LASTAUTOINC('m')"));
  EXPECT_EQ(1u, Statement->Query()->LastAutoIncTables.size());
  Run("INSERT INTO m (s) VALUES ('c')");
  Statement->Execute(Result, 0, nullptr, 1023, nullptr, false, Plan);
  EXPECT_EQ("", Rows(*Result));
  // The argument has to be a constant naming the table, and a column is refused with its position:
  // "SELECT " takes 7 characters, LASTAUTOINC 11 and the parenthesis 1, so s stands at column 20.
  EXPECT_EQ("Expected constant value but instead found s in SELECT SQL statement @1:20",
            Select("SELECT LASTAUTOINC(s) FROM t"));
  EXPECT_EQ("#11010", Select("SELECT LASTAUTOINC('nosuch') FROM t").substr(0, 6));
}

// A canned result is a table of the private folder that lives in memory until it outgrows its room there;
// then its files are in the folder, as long as its statement.
TEST_F(SelectTest, ACannedResultStaysInMemoryUntilItOutgrowsItAndLeavesThePrivateFolderWithItsStatement) {
  // Only regular files count, so folders below the private one do not disturb the comparison. The
  // number is taken before the first result because the folder need not be empty.
  auto files = [this] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(Folder))) n += entry.is_regular_file();
    return n;
  };
  const size_t before = files();
  EXPECT_EQ("1;3", Select("SELECT id FROM t WHERE a = 5 ORDER BY id"));
  EXPECT_EQ(before, files()) << "a small result never reaches the disk";
  EXPECT_TRUE(Statement->GetResultCursor()->Database->TableExists(Statement->GetResultCursor()->TableName(), false,
                                                                  true))
      << "it is a table of the private folder all the same";
  Statement.reset();
  // With 4096 bytes as the first limit the thousand rows of u outgrow the memory. SetLimits
  // returns the previous pair, and since it belongs to the class and not to one table, it is put
  // back right after the query.
  const auto limits = TSpillFile::SetLimits(4096, Int64{1} << 40);
  std::string expected;
  for (Integer k = 1; k <= 1000; ++k) expected += (k > 1 ? ";" : "") + std::to_string(k % 7) + ",v" + std::to_string(k);
  const std::string rows = Select("SELECT k, v FROM u");
  TSpillFile::SetLimits(limits.first, limits.second);
  EXPECT_EQ(expected, rows);
  // The files must be counted while the statement lives; once it is reset they are gone again.
  EXPECT_LT(before, files()) << "a large one moved to disk";
  Statement.reset();
  EXPECT_EQ(before, files());
}

// Rows written into a result table that only its statement sees keep the order, the duplicates removed and
// the count that ORDER BY, DISTINCT and TOP ask for, also once the table moves to disk.
TEST_F(SelectTest, AResultOfItsStatementAloneKeepsItsOrderAndDistinctRowsInMemoryAndOnDisk) {
  std::vector<std::pair<std::string, Integer>> byText;
  for (Integer k = 1; k <= 1000; ++k) byText.emplace_back("v" + std::to_string(k), k % 7);
  // The order is that of the texts, not of the numbers: v1, v10, v100, v1000, v101. The
  // expectations are built from this list to match ORDER BY v.
  std::sort(byText.begin(), byText.end());
  std::string ordered;
  std::string firstThrees;
  Integer threes = 0;
  for (const auto& [text, k] : byText) {
    ordered += (ordered.empty() ? "" : ";") + text + "," + std::to_string(k);
    // The counter moves only for rows of key 3, so the first three in text order are taken: v10,
    // v101 and v108, as 10, 101 and 108 each leave 3 when divided by 7.
    if (k == 3 && ++threes <= 3) firstThrees += (firstThrees.empty() ? "" : ";") + text;
  }
  struct Case {
    const char* Sql;
    std::string Rows;
  };
  // Without ORDER BY the distinct keys come as they first appear, so 0 is last, first seen at row
  // 7. The groups come in key order, with 142 rows for key 0 and 143 for the others.
  const Case cases[] = {
      {"SELECT v, k FROM u ORDER BY v", ordered},
      {"SELECT DISTINCT k FROM u ORDER BY k", "0;1;2;3;4;5;6"},
      {"SELECT DISTINCT k FROM u", "1;2;3;4;5;6;0"},
      {"SELECT k, COUNT(*) FROM u GROUP BY k", "0,142;1,143;2,143;3,143;4,143;5,143;6,143"},
      {"SELECT v FROM u WHERE k = 3 ORDER BY v TOP 3", firstThrees},
  };
  for (bool disk : {false, true}) {
    std::optional<std::pair<Int64, Int64>> limits;
    if (disk) limits = TSpillFile::SetLimits(4096, Int64{1} << 40);
    for (const Case& c : cases) {
      // The second run has the same definition as the first and may take up a result table the
      // first one left behind, so it must show no rows or order of that run.
      for (const char* run : {"", ", again"}) {
        EXPECT_EQ(c.Rows, Select(c.Sql)) << c.Sql << (disk ? " on disk" : " in memory") << run;
      }
    }
    if (limits) TSpillFile::SetLimits(limits->first, limits->second);
  }
}

// A finished statement's small result table serves the session's next canned result of the same definition
// as a new table would: emptied, without the filter or position its caller left, emptied again for each
// further run, and only while nobody changed its definition; the session lets it go with its private folder.
TEST_F(SelectTest, ASpareResultTableServesTheNextResultOfItsShapeAsANewTableWould) {
  EXPECT_EQ("1;3", Select("SELECT id FROM t WHERE a = 5"));
  const AnsiString first = Result->TableName();
  TFilter* filter = nullptr;
  // The caller leaves a filter behind that lets through row 3 only. If it survived in the reused
  // table, the next result, 2;5, would come out empty.
  Result->AddFilter(nullptr, "id = 3", filter, false, false, false, false, {}, nullptr, false, nullptr);
  Result->ActivateFilter(filter);
  EXPECT_EQ("3", Rows(*Result));
  Statement.reset();
  EXPECT_TRUE(FolderDatabase->TableExists(first, true, true)) << "kept open for the next statement";

  EXPECT_EQ("2;5", Select("SELECT id FROM t WHERE a = 3"));
  // The equal name is the proof that the table was taken over and not made anew.
  EXPECT_EQ(first, Result->TableName());
  EXPECT_EQ(2, Result->GetRecordCount());
  TDataCursor* again = nullptr;
  Statement->Execute(again, 0, nullptr, 1023, nullptr, true, Plan);
  EXPECT_EQ("2;5", Rows(*again)) << "run again, the spare holds the new run's rows only";
  EXPECT_EQ("pear;peach", Select("SELECT s FROM t WHERE a = 3"));
  EXPECT_NE(first, Result->TableName()) << "another definition, another table";

  EXPECT_EQ("4", Select("SELECT id FROM t WHERE a = 1"));
  // The table of the first shape was still waiting although a result of another shape was made in
  // between.
  ASSERT_EQ(first, Result->TableName());
  TIndexDescriptor byId;
  byId.SetName("byid");
  byId.SetFieldCount(1);
  byId.SetFieldNumber(0, 1);
  // The index is a change to the definition. A later result would inherit it, so such a table is
  // closed with its statement, and the next result has no index.
  Result->AddSecondaryIndex(byId, false, false, false);
  Statement.reset();
  EXPECT_FALSE(FolderDatabase->TableExists(first, true, true)) << "a table its caller changed is not kept";
  EXPECT_EQ("1;3", Select("SELECT id FROM t WHERE a = 5"));
  EXPECT_EQ(0, Result->GetIndexCount());
  const AnsiString second = Result->TableName();
  Statement.reset();
  ASSERT_TRUE(FolderDatabase->TableExists(second, true, true));
  Session->SetPrivateDir(Folder + "other\\");
  EXPECT_FALSE(FolderDatabase->TableExists(second, true, true)) << "the spares go with the private folder";
  EXPECT_FALSE(FolderDatabase->TableExists(second, false, true));
}

// The engine stopping frees its files: the spare result tables close on them first, and nothing of them is
// left for the sessions to close later.
TEST_F(SelectTest, AnEngineStoppingClosesTheSpareResultTablesBeforeItsFiles) {
  EXPECT_EQ("1;3", Select("SELECT id FROM t WHERE a = 5"));
  const AnsiString spare = Result->TableName();
  Statement.reset();
  ASSERT_TRUE(FolderDatabase->TableExists(spare, true, true));
  // This must hold before the engine stops; otherwise the null pointer afterwards would prove
  // nothing.
  ASSERT_NE(nullptr, Session->StatementKeep());
  Engine.Stop();
  EXPECT_EQ(nullptr, Session->StatementKeep());
}

// The plan from "Result Set Generation" to the footer, without carriage returns.
std::string PlanSections(const AnsiString& Plan) {
  std::string text;
  for (char c : Plan) {
    if (c != '\r') text += c;
  }
  const size_t from = text.find("Result Set Generation");
  // Without a footer the position is npos, and the length worked out from it still reaches beyond
  // the end, so substr returns the rest of the text. A plan without the section gives an empty
  // text.
  const size_t to = text.find("=====", from);
  return from == std::string::npos ? std::string() : text.substr(from, to - from);
}

TEST_F(SelectTest, ThePlanDescribesTheResultAndEachPlacedCondition) {
  // The index ta answers a = 5 and finds ids 1 and 3, hence the 2 rows; n has no index, so the
  // whole is only partially optimized. The texts are compared exactly, line breaks and the space
  // before them included.
  Select("SELECT id, s FROM t WHERE a = 5 AND n IS NULL ORDER BY s");
  EXPECT_EQ(
      "Result Set Generation\n---------------------\n\nResult set will be canned\n\n"
      "Result set will consist of one or more rows\n\n"
      "Result set will be ordered by the following column(s) using a case-sensitive \ntemporary index:\n\n"
      "s ASC\n\n"
      "WHERE Clause Execution\n----------------------\n\n"
      "The expression:\n\na = 5 AND n IS NULL \n\n"
      "is PARTIALLY-OPTIMIZED, covers 2 rows or index keys, costs 153 bytes, and will \n"
      "be applied to the t table (t) before any joins\n\n",
      PlanSections(Plan));
  // No index covers s, so the condition is un-optimized and covers all 6 rows. Ordering by id
  // needs no temporary index, as the primary key has that order, and the result can be live.
  Select("SELECT id FROM t WHERE s LIKE 'p%' ORDER BY id", true);
  EXPECT_EQ(
      "Result Set Generation\n---------------------\n\nResult set will be live\n\n"
      "Result set will consist of one or more rows\n\n"
      "Result set will be ordered by the primary index for the table t\n\n"
      "WHERE Clause Execution\n----------------------\n\n"
      "The expression:\n\ns LIKE 'p%'\n\n"
      "is UN-OPTIMIZED, covers 6 rows or index keys, costs 384 bytes, and will be \n"
      "applied to the t table (t) before any joins\n\n",
      PlanSections(Plan));
  Select("SELECT t.id FROM t, w WHERE t.a = w.a AND w.label <> 'x' AND NOT (t.id = 3)");
  EXPECT_TRUE(PlanHas("NOTE: Using a NOT operator"));
  EXPECT_TRUE(PlanHas("is UN-OPTIMIZED and will be applied to each candidate row in the w table (w) as"));
  EXPECT_TRUE(PlanHas("Costs ARE NOT being taken into account when executing this join"));
}

TEST_F(SelectTest, IdentityIsOneIntegerRow) {
  // One character means a single row with a single column, whatever digit it holds.
  EXPECT_EQ(1u, Select("SELECT @@IDENTITY").size());
  EXPECT_EQ(std::string("Identity"), std::string(Result->GetFieldDefinition(1)->Name));
}

// Two tables with a column of each fixed-size type, some NULL, and a text: the row of a plain SELECT, a
// DISTINCT one and a join takes each value from its own table and column whatever the order of the list.
class SelectColumnTypesTest : public sql_test::TypedRowsTest {
 protected:
  SelectColumnTypesTest() {
    // The values go to the limits of their types or beyond 32 bits: 65535 fills a WORD, and
    // 9000000000 does not fit an INTEGER. A column copied with too few bytes or from a wrong place
    // would change visibly. In row 2 everything but the key is NULL.
    Run("CREATE TABLE p (k INTEGER, si SMALLINT, w WORD, li LARGEINT, f FLOAT, d DECIMAL(10, 2), dt DATE, "
        "tm TIME, s VARCHAR(10))");
    Insert("p", {"1", "-3", "65535", "9000000000", "2.5", "1.25", "100", "1000", "a"});
    Insert("p", {"2", "-", "-", "-", "-", "-", "-", "-", "-"});
    Insert("p", {"3", "7", "1", "-9000000001", "-4", "-", "300", "3000", "c"});
    // The column names and types recur here in another order and with NULLs in other rows, so a
    // value or NULL flag taken from the wrong table shows up.
    Run("CREATE TABLE q (k INTEGER, li LARGEINT, f FLOAT, si SMALLINT)");
    Run("CREATE INDEX qk ON q (k)");
    Insert("q", {"1", "-1", "0.5", "12"});
    Insert("q", {"2", "5", "-", "-"});
    Insert("q", {"3", "-", "8", "-32768"});
  }

  // The rows in text order, for statements without ORDER BY.
  std::string SortedSelect(const AnsiString& Sql) {
    std::vector<std::string> rows;
    std::string all = Select(Sql);
    // The search stops at the next separator or at the end of the text, and the step past the end
    // finishes the loop. An empty result gives one empty row and so an empty text again. The
    // values themselves must contain no semicolon.
    for (size_t at = 0; at <= all.size();) {
      const size_t end = std::min(all.find(';', at), all.size());
      rows.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    std::sort(rows.begin(), rows.end());
    std::string s;
    for (const std::string& r : rows) s += (s.empty() ? "" : ";") + r;
    return s;
  }
};

TEST_F(SelectColumnTypesTest, EachColumnOfARowComesFromItsOwnFieldWithItsNulls) {
  struct Case {
    const char* Sql;
    const char* Rows;
  };
  // The rows are in text order, not in numeric order: "-" sorts before digits and letters, so
  // NULLs and negative numbers lead, and -32768 stands before 12. A DECIMAL shows four decimals,
  // 1.25 as 1.2500.
  const Case cases[] = {
      {"SELECT k, si, w, li, f, d, dt, tm, s FROM p",
       "1,-3,65535,9000000000,2.5,1.2500,100,1000,a;2,-,-,-,-,-,-,-,-;3,7,1,-9000000001,-4,-,300,3000,c"},
      {"SELECT s, tm, dt, d, f, li, w, si, k FROM p",
       "-,-,-,-,-,-,-,-,2;a,1000,100,1.2500,2.5,9000000000,65535,-3,1;c,3000,300,-,-4,-9000000001,1,7,3"},
      {"SELECT DISTINCT li, si, f FROM p", "-,-,-;-9000000001,7,-4;9000000000,-3,2.5"},
      {"SELECT q.si, p.li, q.f, p.si, q.li, p.f, p.k FROM p, q WHERE q.k = p.k",
       "-,-,-,-,5,-,2;-32768,-9000000001,8,7,-,-4,3;12,9000000000,0.5,-3,-1,2.5,1"},
      {"SELECT q.li, p.li, q.k FROM q, p WHERE p.k = q.k",
       "-,-9000000001,3;-1,9000000000,1;5,-,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(c.Rows, SortedSelect(c.Sql));
  }
}

}  // namespace
