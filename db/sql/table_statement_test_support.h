// Test fixture of the statement tests: the cursor tests' engine, session and two databases (a folder and the
// in-memory one), statements made on them, and builders of parsed statements for the preparation and
// execution steps that come after the parse.
#pragma once

#include <memory>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/sql/query_execution.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_model.h"

namespace statement_test {

// A name node as the parser leaves it in a clause: its text and position.
inline TExpToken* NameNode(const AnsiString& Text, Integer Line = 1, Integer Column = 1) {
  TExpToken* node = new TExpToken();
  node->Text = Text;
  node->Name = Text;
  node->Line = Line;
  node->Column = Column;
  return node;
}

inline TCreateField* AddColumn(TDataQuery& Query, const AnsiString& Name, Byte DataType, Word Size = 0,
                               Byte SubType = 0, Byte Scale = 0, Integer Line = 1, Integer Column = 1) {
  TCreateField* field = new TCreateField(&Query);
  field->ColumnName = Name;
  field->DataType = DataType;
  field->SubType = SubType;
  field->Size = Size;
  field->Scale = Scale;
  field->ColumnNode = NameNode(Name, Line, Column);
  Query.ColumnDefinitions.push_back(field);
  return field;
}

struct TIndexColumn {
  const char* Name;
  bool Descending = false;
  Integer Line = 1;
  Integer Column = 1;
};

inline TCreateIndex* NewIndex(TDataQuery& Query, const AnsiString& Name, std::initializer_list<TIndexColumn> Columns,
                              bool Unique = false, bool NoCase = false) {
  TCreateIndex* index = new TCreateIndex(&Query);
  index->IndexName = Name;
  index->Unique = Unique ? 1 : 0;
  index->NoCase = NoCase ? 1 : 0;
  for (const TIndexColumn& c : Columns) {
    TCreateIndexField* field = new TCreateIndexField(index);
    field->ColumnName = c.Name;
    field->Descending = c.Descending ? 1 : 0;
    field->ColumnNode = NameNode(c.Name, c.Line, c.Column);
    index->Fields.push_back(field);
  }
  return index;
}

inline TCreateIndex* AddIndex(TDataQuery& Query, const AnsiString& Name, std::initializer_list<TIndexColumn> Columns,
                              bool Unique = false, bool NoCase = false) {
  Query.IndexDefinitions.push_back(NewIndex(Query, Name, Columns, Unique, NoCase));
  return Query.IndexDefinitions.back();
}

class StatementTest : public cursor_test::CursorTest {
 protected:
  // A statement whose main query is of the kind, as the parse leaves it: the error contexts set, the kind text
  // (such as "CREATE TABLE SQL statement") and the target table name.
  std::unique_ptr<TQueryStatement> Parsed(Byte Kind, const AnsiString& KindText, const AnsiString& Target,
                                          TDataDirectory* Database = nullptr) {
    auto statement = std::make_unique<TQueryStatement>(Database != nullptr ? Database : FolderDatabase);
    for (auto* context : {&statement->Parser->ContextName, &statement->Verifier->ContextName}) *context = KindText;
    statement->Parser->ErrorCode = kSqlParseError;
    statement->Verifier->ErrorCode = kSqlParseError;
    TDataQuery& query = *statement->Query();
    query.StatementKind = Kind;
    query.TargetTableName = Target;
    return statement;
  }

  // Prepares and runs the parsed statement with a plan; the plan text is kept in Plan.
  Integer Run(TQueryStatement& Statement) {
    PrepareQuery(*Statement.Query());
    TDataCursor* result = nullptr;
    Statement.Execute(result, 0, nullptr, 1023, nullptr, true, Plan);
    return Statement.RowsAffected();
  }

  AnsiString Plan;
};

}  // namespace statement_test
