#include "db/sql/sql_model.h"

#include <algorithm>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/expr/exp_tree_ops.h"
#include "db/sql/spare_results.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

template <typename T>
void FreeAll(std::vector<T*>& list) {
  for (T* item : list) delete item;
  list.clear();
}

// Gives a database back to the session that opened it.
void ReleaseDatabase(TDataDirectory*& database) {
  if (!database) return;
  if (TDataSession* session = dynamic_cast<TDataSession*>(database->Session())) {
    session->CloseDataDirectory(database);
  }
  database = nullptr;
}

// Closes (forced) and frees a cursor that is being given up; a failure to close it changes nothing for the
// caller.
void FreeCursor(TDataCursor*& cursor) {
  if (!cursor) return;
  try {
    cursor->CloseCursor(true);
  } catch (const Exception&) {
  }
  delete cursor;
  cursor = nullptr;
}

}  // namespace

// ---- TQueryOwner ----

AnsiString TQueryOwner::GetDisplayName() const {
  const TDataDirectory* database = GetDatabase();
  return database ? database->GetDisplayName() : AnsiString();
}

bool TQueryOwner::IsServerSession() const {
  const TDataDirectory* database = GetDatabase();
  return database && database->Session() && database->Session()->IsServerSession();
}

void TQueryOwner::RaiseExecutionError(const AnsiString& Message) const {
  RaiseEngineError(kSqlExecutionError, Message, "", GetDisplayName());
}

void TQueryOwner::ParseText(TDataQuery* MainQuery, const AnsiString& Text, Integer Line, Integer Column) {
  TExpressionParser& parser = *Parser;
  // The database's name is asked for only when an error names it: it is a path taken apart.
  const auto display_name = [this] { return GetDisplayName(); };
  parser.ErrorCode = kSqlParseError;
  parser.ContextDatabase.clear();
  parser.ContextDatabaseSource = display_name;
  parser.ContextTable = "";
  parser.ContextName = "SQL statement";
  parser.QueryLink = this;
  if (const TDataEngine* engine = DataEngine()) parser.TableDataExtension = engine->Settings().TableDataExtension;
  parser.NodeOwner = MainQuery;
  CurrentQuery = MainQuery;
  FirstLine = Line;
  FirstColumn = Column;
  ExpressionMarkOffset = 0;
  QueryNesting = 0;
  parser.SetSource(Text, Line, Column);
  parser.NextToken();
  Verifier->ErrorCode = kSqlParseError;
  Verifier->ContextDatabase.clear();
  Verifier->ContextDatabaseSource = display_name;
  Verifier->ContextTable = "";
  Verifier->ContextName = "SQL statement";
  Parameters.clear();
  MainQuery->ParseStatement(nullptr);
}

void TQueryOwner::AddParameter(TExpToken* Node) { Parameters.push_back(Node); }

TObject* TQueryOwner::CreateSubQuery() {
  TDataQuery* query = new TDataQuery(this);
  query->SubQueryRole = kRoleExpression;
  query->LiveResultWanted = 1;
  CurrentQuery->AddSubQuery(query);
  return query;
}

void TQueryOwner::ParseSubQuery(TObject* Query, TExpressionParser& /*Parser*/) {
  // The expression parser has made the sub-query the node owner already.
  CurrentQuery->ParseNestedQuery(static_cast<TDataQuery*>(Query));
}

AnsiString TQueryOwner::SubQueryText(TObject* Query) { return static_cast<TDataQuery*>(Query)->StatementText; }

// ---- clause objects ----

TResultField::TResultField(TDataQuery* Owner) : Owner(Owner) {}

TResultField::~TResultField() {
  FreeExpressionTree(ExpressionNode);
  FreeExpressionTree(AliasNode);
}

void TResultField::SetName(const AnsiString& Name) {
  if (Name == ColumnName) return;
  ColumnName = CutToBytes(Name, 255);
  if (DisplayName.empty() && Name != "*") DisplayName = ColumnName;
}

TUpdateField::~TUpdateField() { FreeExpressionTree(ColumnNode); }

TUpdateValue::~TUpdateValue() { FreeExpressionTree(ValueNode); }

TCreateField::~TCreateField() {
  FreeExpressionTree(ColumnNode);
  FreeExpressionTree(NewNameNode);
}

TCreateIndexField::~TCreateIndexField() { FreeExpressionTree(ColumnNode); }

TCreateIndex::~TCreateIndex() { FreeAll(Fields); }

TOrderByField::~TOrderByField() { FreeExpressionTree(ItemNode); }

TGroupByField::~TGroupByField() { FreeExpressionTree(ItemNode); }

TJoinExpression::~TJoinExpression() { FreeExpressionTree(Condition); }

TJoin::~TJoin() {
  // The cursor may have dropped the filter already (all filters go between executions).
  if (Filter && Target && Target->Cursor) {
    const std::vector<TFilter*>& filters = Target->Cursor->Filters;
    if (std::find(filters.begin(), filters.end(), Filter) != filters.end()) Target->Cursor->DropFilter(Filter);
  }
  Filter = nullptr;
  FreeExpressionTree(Condition);
  FreeExpressionTree(RowCondition);
  FreeExpressionTree(PreparedRowCondition);
}

// ---- TSourceTable ----

TSourceTable::~TSourceTable() {
  FreeExpressionTree(Condition);
  FreeExpressionTree(PreparedCondition);
  FreeAll(Joins);
  RecordBuffer.clear();
  if (HandOver != nullptr) HandOver(*this);
  FreeCursor(Cursor);
  ReleaseDatabase(Database);
}

void TSourceTable::SetTableName(const AnsiString& Reference) {
  if (Cursor && Cursor->IsOpen) return;
  if (Reference == TableName) return;
  // "/" never occurs as a trail byte in CP932, so a plain replacement is safe.
  AnsiString reference = Reference;
  for (char& c : reference) {
    if (c == '/') c = '\\';
  }
  const TQueryOwner* owner = Owner ? Owner->Owner : nullptr;
  const AnsiString extension = owner && owner->Parser ? owner->Parser->TableDataExtension : AnsiString(".dat");
  TableName = CutToBytes(ExtractBaseFileName(reference, extension), 255);
  const bool server = owner && owner->IsServerSession();
  if (PathHasDirectory(reference)) {
    const AnsiString part = ExtractFilePath(reference);
    if (server) {
      DatabaseName = StripBackslashes(part);
    } else if (IsMemoryDatabaseName(part)) {
      DatabaseName = "Memory";
    } else {
      DatabaseName = StripTrailingBackslashes(part);
    }
  } else {
    const TDataDirectory* database = owner ? owner->GetDatabase() : nullptr;
    if (!database) {
      DatabaseName.clear();
    } else if (server) {
      DatabaseName = database->DatabaseName();
    } else if (database->IsMemoryDatabase()) {
      DatabaseName = "Memory";
    } else {
      DatabaseName = StripTrailingBackslashes(database->DirectoryPath());
    }
  }
  if (DatabaseName.size() > 255) DatabaseName = CutToBytes(DatabaseName, 255);
  if (CorrelationName.empty()) CorrelationName = TableName;
}

void TSourceTable::SetCorrelationName(const AnsiString& Name) {
  if (Cursor && Cursor->IsOpen) return;
  CorrelationName = CutToBytes(Name, 255);
}

// ---- TSourceAliasStringList ----

int TSourceAliasStringList::CompareStrings(const AnsiString& S1, const AnsiString& S2) const {
  return AnsiCompareText(CutToBytes(S1, 255), CutToBytes(S2, 255));
}

// ---- TDataQuery ----

TDataQuery::TDataQuery(TQueryOwner* Owner) : Owner(Owner) {}

TDataQuery::~TDataQuery() {
  ColumnNameList.reset();
  TransactionTables.reset();
  StopWords.Clear();
  // A join drops its filter from its target's cursor, so every join goes before any table does.
  for (TSourceTable* table : SourceTables) FreeAll(table->Joins);
  FreeAll(SourceTables);
  FreeAll(LastAutoIncTables);
  JoinOrder.clear();
  FreeAll(JoinExpressions);
  CloseResult();
  // Hidden columns not yet moved into the result columns still belong to the query.
  for (TResultField* hidden : HiddenColumns) {
    bool listed = false;
    for (TResultField* column : ResultColumns) listed = listed || column == hidden;
    if (!listed) delete hidden;
  }
  HiddenColumns.clear();
  FreeAll(ResultColumns);
  FreeAll(UpdateColumns);
  FreeAll(UpdateValues);
  FreeAll(ColumnDefinitions);
  FreeAll(IndexDefinitions);
  delete TextIndexDefinition;
  TextIndexDefinition = nullptr;
  FreeAll(OrderByFields);
  FreeAll(GroupByFields);
  FreeExpressionTree(WhereExpression);
  FreeExpressionTree(HavingExpression);
  FreeExpressionTree(ScanExpression);
  FreeExpressionTree(PostJoinScanExpression);
  FreeExpressionTree(PreparedScanExpression);
  for (TExpToken*& tree : PreparedColumns) FreeExpressionTree(tree);
  // After the result cursor, whose filter held the outer values' constants.
  FreeOuterValueSources();
  FreeAll(SubQueries);
  FreeAll(SetQueries);
}

void TDataQuery::FreeOuterValueSources() {
  for (TExpToken*& tree : OuterValueSources) FreeExpressionTree(tree);
  OuterValueSources.clear();
}

void TDataQuery::CloseResult() {
  // A canned result of the session's private folder is a temporary table: its files go with its last cursor,
  // unless the session keeps it for its next statements.
  if (!SourceCursor && KeepSpareResultTable(*this)) return;
  if (!SourceCursor) FreeCursor(ResultCursor);
  EmptiedResult = nullptr;
  ResultShape.clear();
  ResultFingerprint.clear();
  ResultCursor = nullptr;
  ReleaseDatabase(ResultDatabase);
}
