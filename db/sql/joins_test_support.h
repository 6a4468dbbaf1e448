// Test fixture of the join tests: four small tables in the in-memory database, statements parsed and taken
// through the join setup of their preparation, and the joined rows of a query as texts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/join_setup.h"
#include "db/sql/joins.h"
#include "db/sql/query_statement.h"
#include "db/sql/source_tables.h"
#include "db/sql/sql_test_support.h"

namespace joins_test {

class JoinTest : public sql_test::SqlTest {
 protected:
  JoinTest() {
    // a(k, v), b(k, w), c(x), e(k) empty.
    Table("CREATE TABLE a (k INTEGER, v INTEGER)", {{1, 10}, {2, 20}, {3, 30}, {4, std::nullopt}});
    Table("CREATE TABLE b (k INTEGER, w INTEGER)", {{1, 100}, {1, 101}, {3, 300}, {5, 500}});
    Table("CREATE TABLE c (x INTEGER)", {{1}, {8}});
    Table("CREATE TABLE e (k INTEGER)", {});
  }

  using TRow = std::vector<std::optional<Integer>>;

  void Run(const AnsiString& Sql) { sql_test::RunStatement(MemoryDatabase, Sql); }

  // Creates the table and appends the rows (nullopt: NULL).
  void Table(const AnsiString& Create, const std::vector<TRow>& Rows) {
    Run(Create);
    const AnsiString name = Create.substr(13, Create.find(' ', 13) - 13);
    TDataCursor cursor(MemoryDatabase);
    cursor.SetTableName(name);
    cursor.OpenCursor();
    for (const TRow& row : Rows) {
      std::vector<Byte> record(cursor.RecordSize, 0);
      cursor.InitRecord(record.data());
      for (size_t i = 0; i < row.size(); ++i) {
        if (row[i]) cursor.PutField(static_cast<Integer>(i + 1), record.data(), false, false, &*row[i]);
      }
      cursor.AppendRecord(record.data(), false, false, false, false, true);
    }
    cursor.CloseCursor(false);
  }

  // Parses the statement and takes it through the join steps of the preparation: the tables opened, the
  // joins linked, the JOIN clauses applied, the right outer joins reversed, the tables sorted and checked,
  // the record buffers made and the join conditions distributed.
  std::unique_ptr<TQueryStatement> Prepare(const AnsiString& Sql, bool PlanWanted = false) {
    auto statement = std::make_unique<TQueryStatement>(MemoryDatabase);
    statement->PlanWanted = PlanWanted ? 1 : 0;
    statement->ParseText(statement->Query(), Sql, 1, 1);
    TDataQuery& q = *statement->Query();
    for (TSourceTable* table : q.SourceTables) OpenSourceTable(*table, q, q.StatementKind != kStatementSelect);
    LinkCartesianJoins(q);
    ApplyJoinClauses(q);
    ReverseRightOuterJoins(q);
    SortSourceTables(q);
    NumberSourceTables(q);
    CheckJoinTargets(q);
    PrepareSourceTables(q);
    VerifyJoins(q, true);
    PrepareJoins(q);
    return statement;
  }

  // The error of preparing the statement as "message @line:column", or "" when it prepares.
  std::string PrepareError(const AnsiString& Sql) {
    try {
      Prepare(Sql);
    } catch (const EEngineError& e) {
      return ErrorText(e.Info());
    }
    return "";
  }

  static std::string Text(const TExpToken* Node) { return Node != nullptr ? ExpressionToText(Node) : "-"; }

  // The current joined row: the tables in statement order, each its fields ("-" for NULL).
  static std::string Row(const TDataQuery& Query) {
    std::vector<const TSourceTable*> tables(Query.SourceTables.begin(), Query.SourceTables.end());
    std::sort(tables.begin(), tables.end(),
              [](const TSourceTable* A, const TSourceTable* B) { return A->TableNumber < B->TableNumber; });
    std::string row;
    for (const TSourceTable* table : tables) {
      if (!row.empty()) row += "|";
      for (Integer n = 1; n <= table->Cursor->FieldCount; ++n) {
        bool is_null = false;
        Integer value = 0;
        table->Cursor->GetTableField(n, table->RecordBuffer.data(), is_null, &value);
        row += (n > 1 ? " " : "") + (is_null ? std::string("-") : std::to_string(value));
      }
    }
    return row;
  }

  static std::vector<std::string> Forward(TDataQuery& Query) {
    std::vector<std::string> rows;
    TSourceTable& first = *Query.FirstSourceTable();
    for (bool found = FirstJoined(first); found; found = NextJoined(first)) rows.push_back(Row(Query));
    return rows;
  }

  static std::vector<std::string> Backward(TDataQuery& Query) {
    std::vector<std::string> rows;
    TSourceTable& first = *Query.FirstSourceTable();
    for (bool found = LastJoined(first); found; found = PriorJoined(first)) rows.push_back(Row(Query));
    return rows;
  }
};

}  // namespace joins_test
