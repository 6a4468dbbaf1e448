// The parsed form of one SQL statement: TDataQuery with its clause objects (result columns, update columns
// and values, column and index definitions, ORDER BY and GROUP BY items, source tables and joins). A query is
// owned by the statement that prepares it (TQueryOwner); sub-queries and set-operation members are further
// queries owned by the query that parsed them, and every clause object and expression tree is owned by its
// query. The parser (sql_parser*.cpp) fills what the text says; preparation, the planner and the executor add
// their own state to the same objects. One thread at a time: that of the statement's current operation.
// The classes stand in one header because the query and its clause objects refer to one another throughout.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "db/expr/exp_token.h"
#include "db/expr/expression_evaluator.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_verifier.h"
#include "db/sql/sought_rows.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TDataSession;
class TFilter;
class TSourceTable;

// Statement kinds (TDataQuery::StatementKind; 0 until parsed).
constexpr Byte kStatementSelect = 1;
constexpr Byte kStatementInsert = 2;
constexpr Byte kStatementUpdate = 3;
constexpr Byte kStatementDelete = 4;
constexpr Byte kStatementCreateTable = 5;
constexpr Byte kStatementAlterTable = 6;
constexpr Byte kStatementEmptyTable = 7;
constexpr Byte kStatementOptimizeTable = 8;
constexpr Byte kStatementExportTable = 9;
constexpr Byte kStatementImportTable = 10;
constexpr Byte kStatementVerifyTable = 11;
constexpr Byte kStatementRepairTable = 12;
constexpr Byte kStatementUpgradeTable = 13;
constexpr Byte kStatementDropTable = 14;
constexpr Byte kStatementRenameTable = 15;
constexpr Byte kStatementCreateIndex = 16;
constexpr Byte kStatementDropIndex = 17;
constexpr Byte kStatementStartTransaction = 18;
constexpr Byte kStatementRollback = 19;
constexpr Byte kStatementCommit = 20;

// Sub-query roles (TDataQuery::SubQueryRole).
constexpr Byte kRoleMain = 0;
constexpr Byte kRoleInsertSelect = 1;
constexpr Byte kRoleExpression = 2;

// Set operations (TDataQuery::SetOperation): what joins a member to the query before it.
constexpr Byte kSetNone = 0;
constexpr Byte kSetUnion = 1;
constexpr Byte kSetUnionAll = 2;
constexpr Byte kSetIntersect = 3;
constexpr Byte kSetIntersectAll = 4;
constexpr Byte kSetExcept = 5;
constexpr Byte kSetExceptAll = 6;

// Join types (TJoinExpression::JoinType, TJoin::JoinType).
constexpr Byte kJoinCartesian = 0;
constexpr Byte kJoinInner = 1;
constexpr Byte kJoinLeftOuter = 2;
constexpr Byte kJoinRightOuter = 3;

// Aggregate kinds of a result column (TResultField::AggregateKind).
constexpr Byte kAggregateNone = 0;
constexpr Byte kAggregateSum = 1;
constexpr Byte kAggregateRunSum = 2;
constexpr Byte kAggregateMin = 3;
constexpr Byte kAggregateMax = 4;
constexpr Byte kAggregateAvg = 5;
constexpr Byte kAggregateStdDev = 6;
constexpr Byte kAggregateFloat = 7;  // not a column kind: the float conversion of a value
constexpr Byte kAggregateCount = 8;
constexpr Byte kAggregateList = 9;

// Character case of a column (TFieldCharCase) and index compression (TIndexCompression).
constexpr Byte fcNoChange = 0;
constexpr Byte fcLowerCase = 1;
constexpr Byte fcUpperCase = 2;
constexpr Byte icNone = 0;
constexpr Byte icDuplicateByte = 1;
constexpr Byte icTrailingByte = 2;
constexpr Byte icFull = 3;

// The field slots of a table definition (the other fixed counts, kMaxSecondaryIndexes and kMaxIndexFields,
// come with the index descriptor).
constexpr Integer kMaxDefinitionFields = 1023;

// The engine error of every parse and verification error of a statement.
constexpr Word kSqlParseError = 11949;
constexpr Word kSqlExecutionError = 11950;

// What a query needs of the statement that owns it: the statement's expression parser and verifier (owned
// by the statement), its parameter list, the current query of a parse (the query that receives sub-queries
// and parameter markers) and the database. TQueryStatement derives from it; parser tests use a small
// stand-in. It is the expression parser's query link, so "?" markers and IN (SELECT ...) reach the statement.
class TQueryOwner : public TExpressionQueryLink {
 public:
  TQueryOwner() = default;
  ~TQueryOwner() override = default;
  TQueryOwner(const TQueryOwner&) = delete;
  TQueryOwner& operator=(const TQueryOwner&) = delete;

  // REQUIRES: both set (and outliving every parse) before ParseText.
  TExpressionParser* Parser = nullptr;
  TExpressionVerifier* Verifier = nullptr;
  // The parameter markers in the order the parser met them; the nodes belong to the queries' trees.
  std::vector<TExpToken*> Parameters;
  TDataQuery* CurrentQuery = nullptr;
  // Set by Execute; read by the planner.
  Byte PlanWanted = 0;
  // Where the text of the current parse starts counting, and the byte offset of the expression mark most
  // recently set (a nested query moves the parser's mark; its queries take their texts by offset).
  Integer FirstLine = 1;
  Integer FirstColumn = 1;
  size_t ExpressionMarkOffset = 0;
  // How many nested queries the parse is inside; bounded like the nesting of expressions, so that no text
  // can run the parser out of stack.
  Integer QueryNesting = 0;

  // The database the statement belongs to (nullptr only in parser tests).
  virtual TDataDirectory* GetDatabase() const = 0;
  // The database's display name for error messages.
  virtual AnsiString GetDisplayName() const;
  // Whether the statement runs inside the database server.
  virtual bool IsServerSession() const;
  // The session's progress step in percent.
  virtual Integer GetProgressStep() const { return 1; }
  // Engine error 11950 with the message and the display name.
  [[noreturn]] virtual void RaiseExecutionError(const AnsiString& Message) const;

  // Parses one statement into the main query: the error contexts of parser and verifier (11949, the display
  // name, "SQL statement"), the text with the line and column of its first character within the caller's
  // whole text (every error position counts from them), an empty parameter list, then
  // TDataQuery::ParseStatement without a parent. The statement-kind text becomes the statement's leading
  // keywords ("SELECT SQL statement").
  void ParseText(TDataQuery* MainQuery, const AnsiString& Text, Integer FirstLine, Integer FirstColumn);

  // TExpressionQueryLink.
  void AddParameter(TExpToken* Node) override;
  TObject* CreateSubQuery() override;
  void ParseSubQuery(TObject* Query, TExpressionParser& Parser) override;
  AnsiString SubQueryText(TObject* Query) override;
};

// Clause objects. Each is made with its owning query; texts hold up to 255 characters; nodes are expression
// trees the object owns and frees.

class TResultField : public TObject {
 public:
  explicit TResultField(TDataQuery* Owner);
  ~TResultField() override;
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  // When the name differs from the column name it becomes the column name, and the display name too while
  // that is empty and the name is not "*".
  void SetName(const AnsiString& Name);

  TDataQuery* Owner;
  TSourceTable* SourceTable = nullptr;  // planner
  AnsiString ColumnName;
  SmallInt FieldNumber = 0;             // planner: source field number (-1 RecordID, -2 RecordHash)
  AnsiString TableName;                 // the column's table qualifier as written
  AnsiString OutputName;                // planner: unique name in the result (up to 60 characters)
  Word ColumnNumber = 0;                // planner: 1-based position in the result
  AnsiString DisplayName;
  Byte DefaultDisplayName = 1;          // 0 after an explicit alias
  Byte SourceDataType = 0, SourceSubType = 0, SourceScale = 0;
  Word SourceSize = 0;
  Byte ResultDataType = 0, ResultSubType = 0, ResultScale = 0;
  Word ResultSize = 0;
  Byte IsExpression = 0;                // a calculated column (or an aggregate expression)
  Byte IsAggregate = 0;                 // the column holds an aggregate call or aggregates inside an expression
  Byte AggregateKind = kAggregateNone;
  Byte CountStar = 0;                   // COUNT(*)
  AnsiString ListSeparator = ",";
  Word CountColumn = 0, SumColumn = 0;  // planner: numbers of the AVG / STDDEV system columns
  Byte Computed = 0;                    // the aggregate's argument (or the column) is an expression
  Byte Hidden = 0;                      // made for an aggregate call inside an expression
  Byte DependsOnAggregates = 0;         // an expression over aggregate calls, evaluated on the group row
  AnsiString ExpressionText;
  TExpToken* ExpressionNode = nullptr;
  TExpToken* AliasNode = nullptr;
};

class TUpdateField : public TObject {
 public:
  explicit TUpdateField(TDataQuery* Owner) : Owner(Owner) {}
  ~TUpdateField() override;
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;

  TDataQuery* Owner;
  TResultField* ResolvedColumn = nullptr;  // planner
  AnsiString ColumnName;
  SmallInt FieldNumber = 0;                // planner
  AnsiString TableName;
  AnsiString ColumnText;
  TExpToken* ColumnNode = nullptr;
};

class TUpdateValue : public TObject {
 public:
  explicit TUpdateValue(TDataQuery* Owner) : Owner(Owner) {}
  ~TUpdateValue() override;
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;

  TDataQuery* Owner;
  AnsiString ValueText;
  TExpToken* ValueNode = nullptr;
};

class TCreateField : public TObject {
 public:
  explicit TCreateField(TDataQuery* Owner) : Owner(Owner) {}
  ~TCreateField() override;
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  TDataQuery* Owner;
  AnsiString ColumnName;
  AnsiString NewColumnName;  // REDEFINE old new
  SmallInt FieldNumber = 0;
  Byte DataType = 0;
  Byte SubType = 0;
  Word Size = 0;             // strings: characters; bytes and varbytes: bytes
  Byte Scale = 0;            // BCD: decimal places
  AnsiString Description;
  Byte DescriptionGiven = 0;
  Byte Required = 0;
  Byte RequiredGiven = 0;
  Byte CharCase = fcNoChange;
  Byte CaseGiven = 0;
  Byte CompressionLevel = 0;
  Byte CompressionGiven = 0;
  AnsiString MinimumText;
  Byte MinimumGiven = 0;
  AnsiString MaximumText;
  Byte MaximumGiven = 0;
  AnsiString DefaultText;
  Byte DefaultGiven = 0;
  Byte Add = 0;
  Byte Redefine = 0;
  Byte Drop = 0;
  Word AtPosition = 0;       // ALTER TABLE ... AT n; 0 when not given
  AnsiString DefinitionText;
  TExpToken* ColumnNode = nullptr;   // carries the parsed data type
  TExpToken* NewNameNode = nullptr;
  Byte IfExists = 0;
  Byte IfNotExists = 0;
};

class TCreateIndexField : public TObject {
 public:
  explicit TCreateIndexField(class TCreateIndex* Owner) : Owner(Owner) {}
  ~TCreateIndexField() override;
  TCreateIndexField(const TCreateIndexField&) = delete;
  TCreateIndexField& operator=(const TCreateIndexField&) = delete;

  class TCreateIndex* Owner;
  AnsiString ColumnName;
  Byte Descending = 0;
  AnsiString ColumnText;
  TExpToken* ColumnNode = nullptr;
};

class TCreateIndex : public TObject {
 public:
  explicit TCreateIndex(TDataQuery* Owner) : Owner(Owner) {}
  ~TCreateIndex() override;
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  TDataQuery* Owner;
  AnsiString IndexName;
  std::vector<TCreateIndexField*> Fields;  // owned
  Byte Unique = 0;
  Byte NoCase = 0;
  Byte Compression = icNone;
  Byte NoKeyStatistics = 0;
  Byte Add = 0;
  Byte Redefine = 0;
  Byte Drop = 0;
  Integer Line = 0;
  Integer Column = 0;
};

class TOrderByField : public TObject {
 public:
  explicit TOrderByField(TDataQuery* Owner) : Owner(Owner) {}
  ~TOrderByField() override;
  TOrderByField(const TOrderByField&) = delete;
  TOrderByField& operator=(const TOrderByField&) = delete;

  TDataQuery* Owner;
  AnsiString ColumnName;
  AnsiString TableName;
  Word ColumnPosition = 0;  // ORDER BY 2
  Byte Descending = 0;
  AnsiString ItemText;
  TExpToken* ItemNode = nullptr;
};

class TGroupByField : public TObject {
 public:
  explicit TGroupByField(TDataQuery* Owner) : Owner(Owner) {}
  ~TGroupByField() override;
  TGroupByField(const TGroupByField&) = delete;
  TGroupByField& operator=(const TGroupByField&) = delete;

  TDataQuery* Owner;
  AnsiString ColumnName;
  AnsiString TableName;
  Word ColumnPosition = 0;
  AnsiString ItemText;
  TExpToken* ItemNode = nullptr;
};

class TJoinExpression : public TObject {
 public:
  explicit TJoinExpression(TDataQuery* Owner) : Owner(Owner) {}
  ~TJoinExpression() override;
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TDataQuery* Owner;
  Byte JoinType = kJoinInner;
  TSourceTable* JoinedTable = nullptr;  // one of the query's source tables
  TExpToken* Condition = nullptr;
};

// A join from a source table to another, made by the planner.
class TJoin : public TObject {
 public:
  TJoin(TSourceTable* Source, Byte JoinType, TExpToken* Condition, TSourceTable* Target)
      : Source(Source), JoinType(JoinType), Target(Target), Condition(Condition) {}
  ~TJoin() override;
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable* Source;
  Byte JoinType;
  TSourceTable* Target;
  TExpToken* Condition;  // owned
  // What the condition asks of the tables below the target (a RIGHT OUTER join turned round over a chain of
  // joins): tested on each joined row of the target, once its own joins have settled (owned).
  TExpToken* RowCondition = nullptr;
  TExpToken* PreparedRowCondition = nullptr;  // as tested: prepared at the first row of each execution (owned)
  TFilter* Filter = nullptr;
  Byte ResidualPlanWritten = 0;
  // The join stands on the NULL row of a left outer join: the target and every table below it read NULL.
  Byte OnNullRow = 0;
  // Worked out at the start of each walk: whether a later join of the source reads a table of this join's
  // rows (so that they move on with each of them), and whether this join reads the rows of another join of
  // the source (so that its filter is refreshed when they move).
  Byte DependedOn = 0;
  Byte ReadsOtherJoin = 0;
  // The road of the join in this execution, chosen at its first row: 0 not yet, 1 a seek of the target's
  // index by the other table's value for each of its rows, 2 the filter. The target's active index before
  // the seek, the other table's column and its table, and the record the sought key is built from (built
  // only when the index is searched).
  Byte SeekRoad = 0;
  Integer SeekSavedIndex = -1;
  const TExpToken* SeekOuter = nullptr;
  TSourceTable* SeekOuterTable = nullptr;
  std::vector<Byte> SeekRecord;
  Integer SeekOuterOffset = -1;  // the other column's flag byte in its table's record (-1: read it by number)
};

// A table named in a SELECT, INSERT, UPDATE or DELETE. As the SourceTable of its column nodes it lets the
// evaluator's TEXTSEARCH, TEXTOCCURS and table functions reach its cursor (none while it is closed).
class TSourceTable : public TObject, public TExpressionTableLink {
 public:
  explicit TSourceTable(TDataQuery* Owner) : Owner(Owner) {}
  ~TSourceTable() override;
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  AnsiString LinkTableName() const override { return TableName; }
  bool TextSearch(SmallInt FieldNumber, const AnsiString& FieldName, Integer TextLength, const char* Text,
                  Integer SearchLength, const char* SearchText) override;
  Integer TextOccurs(SmallInt FieldNumber, const AnsiString& FieldName, Integer TextLength, const char* Text,
                     Integer SearchLength, const char* SearchText) override;
  Integer GetNextAutoIncValue() override;

  // Takes a table reference as written (a database or folder part, "\" and the table name, or the name
  // alone): slashes become backslashes, the table name loses the data-file extension, and the database name
  // is the folder, "Memory" or, in a server session, a database name. Ignored while the cursor is open and
  // when the reference equals the current table name. An empty correlation name becomes the table name.
  void SetTableName(const AnsiString& Reference);
  // Ignored while the cursor is open.
  void SetCorrelationName(const AnsiString& Name);

  TDataQuery* Owner;
  TDataDirectory* Database = nullptr;  // planner: released through the session
  TDataCursor* Cursor = nullptr;       // planner: owned
  // Called first when the table is freed: it may take the cursor and the database over (leaving both null).
  void (*HandOver)(TSourceTable& Table) = nullptr;
  Word Position = 0;
  Word TableNumber = 0;
  AnsiString DatabaseName;
  AnsiString TableName;
  AnsiString CorrelationName;
  Byte Exclusive = 0;
  Word RecordBufferSize = 0;
  std::vector<Byte> RecordBuffer;
  std::vector<TJoin*> Joins;  // owned
  Byte BeginningReached = 0;
  Byte EndReached = 0;
  // The seeking join whose target this is (nullptr: the target walks its filter), the sought column, its
  // value, and whether the value is NULL (the records whose key is NULL join then).
  TJoin* SeekJoin = nullptr;
  SmallInt SeekField = 0;
  Integer SeekOffset = -1;  // the sought column's flag byte in the record (-1: read it by number)
  std::vector<Byte> SeekValue;
  std::vector<Byte> SeekScratch;
  Byte SeekNull = 0;
  Byte SeekUnique = 0;  // the index is unique on the sought column alone: a key has one record at most
  // A forward step from a record of the sought key that stopped on a record of another key left the cursor on
  // the first record of that key: a copy of it, and the table's change counters then. The next seek of that
  // key starts from it instead of descending the index again. SeekOnKey: the cursor stands on a record of
  // the sought key.
  Byte SeekOnKey = 0;
  std::vector<Byte> SeekAhead;
  Byte SeekAheadKept = 0;
  Integer SeekAheadCounters[2] = {0, 0};
  // A seek of many keys reads the target's records into memory once (SoughtRows; null while the index is
  // sought) and finds each key there: the rows of the key sought last, [SoughtFirst, SoughtEnd), and the one
  // the walk stands on (SoughtFirst - 1 and SoughtEnd stand for the cracks before and after them), the
  // table's change counters when its records were read, the seeks of this execution, and whether the records
  // are not to be read (again) in it. SeekIndexFields and SeekDataType: the sought index's field count and
  // the sought column's type.
  std::unique_ptr<TSoughtRows> SoughtRows;
  Int64 SoughtFirst = 0;
  Int64 SoughtEnd = 0;
  Int64 SoughtAt = 0;
  Integer SoughtCounters[2] = {0, 0};
  Integer SeekCount = 0;
  Byte SoughtRowsRefused = 0;
  Byte SeekIndexFields = 0;
  Byte SeekDataType = 0;
  TExpToken* Condition = nullptr;  // owned residual condition
  // The residual condition as its rows are tested: prepared at the first row of each execution (owned).
  TExpToken* PreparedCondition = nullptr;
  Integer Line = 0;
  Integer Column = 0;
};

// A string list whose Sort and Find compare without regard to case (by the system locale, items cut to 255
// bytes); with duplicates refused Find returns the first match.
class TSourceAliasStringList : public TStringList {
 public:
  int CompareStrings(const AnsiString& S1, const AnsiString& S2) const override;
};

// The parsed statement. As the query of an IN (SELECT ...) it answers the evaluator's sub-query test.
class TDataQuery : public TObject, public TInSubQuery {
 public:
  explicit TDataQuery(TQueryOwner* Owner);
  ~TDataQuery() override;
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // ---- parsing (sql_parser*.cpp) ----

  // Parses one statement from the owner parser's current token (Parent: nullptr for the statement's main
  // query, else the query whose member or sub-query this is). Raises 11949 at the first error; the objects
  // made so far stay in the query and are freed with it. Does nothing on an executed query.
  void ParseStatement(TDataQuery* Parent);

  // Fills the kind of an aggregate result column from its call and marks the query.
  void SetAggregateKind(TResultField* Column, TExpToken* Call, const AnsiString& CallText);
  // For an expression column holding aggregate calls: one hidden column per call, the column marked
  // computed and depending on aggregates.
  void ExtractAggregates(TResultField* Column, TExpToken* Expression);

  void AddSubQuery(TDataQuery* Query) { SubQueries.push_back(Query); }
  void AddSetQuery(TDataQuery* Query) { SetQueries.push_back(Query); }

  // The owner's session, database and plan flag.
  TDataDirectory* GetDatabase() const { return Owner ? Owner->GetDatabase() : nullptr; }
  bool IsPlanWanted() const { return Owner && Owner->PlanWanted; }
  TSourceTable* FirstSourceTable() const { return SourceTables.empty() ? nullptr : SourceTables.front(); }
  Integer GetProgressStep() const { return Owner ? Owner->GetProgressStep() : 1; }
  [[noreturn]] void RaiseExecutionError(const AnsiString& Message) const { Owner->RaiseExecutionError(Message); }
  // Frees the result cursor (closing it) unless it is the source table's own, and releases the result
  // database through the session.
  void CloseResult();

  // TInSubQuery (query_planner.cpp): the IN condition as a filter on this query's result, made on the first
  // call and refreshed for the outer row on every later one; whether the result then holds a row.
  bool ExecuteInSubQuery(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                         LongWord LocaleID) override;

  // ---- fields in the order of the model ----
  TQueryOwner* Owner;
  TDataQuery* Parent = nullptr;
  std::vector<TDataQuery*> SubQueries;  // owned
  std::vector<TDataQuery*> SetQueries;  // owned
  Byte Executed = 0;
  Byte StatementKind = 0;
  Byte NoCaseIndex = 0;   // CREATE NOCASE INDEX
  Byte UniqueIndex = 0;   // CREATE UNIQUE INDEX
  Byte Parenthesised = 0;
  double ExecutionTime = 0;
  Byte LiveResultWanted = 0;
  Integer RowsAffected = 0;
  Integer MaxRowCount = -1;

  // Clause flags.
  Byte Distinct = 0;
  Byte HasAggregateExpressions = 0;
  Byte HasAvg = 0, HasStdDev = 0, HasRunSum = 0;
  Byte HasCalculatedColumns = 0;
  Byte HasCalculatedBlob = 0;
  Byte HasScanExpression = 0, HasPostJoinScanExpression = 0;
  Byte JoinsPresent = 0;
  Byte NoJoinOptimize = 0;
  Byte JoinOptimizeCosts = 0;
  Byte WherePresent = 0;
  Byte HavingPresent = 0;
  Byte OrderByPresent = 0;
  Byte OrderByImplicit = 0;
  Byte OrderByIndexed = 0, OrderByIndexNumber = 0, OrderByCalculated = 0;

  std::vector<TOrderByField*> OrderByFields;  // owned
  Byte OrderByNoCase = 0;
  Byte GroupByPresent = 0;  // GROUP BY given, or set for a single grouped row
  std::vector<TGroupByField*> GroupByFields;  // owned
  Byte SingleGroupedRow = 0, AggregateShortcut = 0, AggregateShortcutIndex = 0;
  Byte HavingGiven = 0;
  Byte LiveResult = 0, SourceCursor = 0;
  Byte SubQueryRole = kRoleMain;
  Byte SetOperation = kSetNone;
  AnsiString TargetTableName;
  AnsiString NewTableName;  // RENAME TABLE ... TO
  Byte ExclusiveTable = 0;  // EXPORT / IMPORT TABLE ... EXCLUSIVE
  AnsiString IndexName;
  AnsiString FileName;
  char Delimiter = ',';
  Byte WithHeaders = 0;
  std::unique_ptr<TStringList> ColumnNameList;  // EXPORT / IMPORT COLUMNS (...), made on first use
  AnsiString DateFormat = "yyyy-mm-dd";
  AnsiString TimeFormat = "hh:mm:ss.zzz ampm";
  char DecimalSeparator = '.';
  Byte ForceIndexRebuild = 0;

  TDataDirectory* ResultDatabase = nullptr;  // planner
  TDataCursor* ResultCursor = nullptr;       // planner; owned unless SourceCursor
  // A canned result of the private folder: its definition, and its tables' and fields' definitions as made
  // (empty for any other result), to give it to the session's spare result tables when the query is done.
  AnsiString ResultShape, ResultFingerprint;
  // The spare result table taken for this query, emptied when it was kept: the first run of the statement
  // makes its rows there without emptying it again. Any other cursor (or none) is emptied as usual.
  const TDataCursor* EmptiedResult = nullptr;
  Byte HasBlobColumns = 0;

  std::vector<TSourceTable*> SourceTables;       // owned, text order
  std::vector<TSourceTable*> LastAutoIncTables;  // owned, planner
  std::vector<TSourceTable*> JoinOrder;          // not owning, planner
  std::vector<TJoinExpression*> JoinExpressions; // owned
  std::vector<TResultField*> ResultColumns;      // owned
  std::vector<TResultField*> HiddenColumns;      // appended to the result columns when they are resolved
  std::vector<TUpdateField*> UpdateColumns;      // owned
  std::vector<TUpdateValue*> UpdateValues;       // owned
  std::vector<TCreateField*> ColumnDefinitions;  // owned
  std::vector<TCreateIndex*> IndexDefinitions;   // owned
  TCreateIndex* TextIndexDefinition = nullptr;   // owned

  TExpToken* WhereExpression = nullptr;
  TExpToken* HavingExpression = nullptr;
  TExpToken* ScanExpression = nullptr;
  TExpToken* PostJoinScanExpression = nullptr;
  TFilter* ResultFilter = nullptr;
  // IN sub-query: the copies of the outer values its result filter evaluates again for each outer row (the
  // constants' SourceExpression), owned here for as long as that filter lives.
  std::vector<TExpToken*> OuterValueSources;
  void FreeOuterValueSources();
  Int64 FilterCostSum = 0;
  Byte FiltersPlaced = 0;                         // planner: a WHERE condition became a cursor filter
  std::vector<const TExpToken*> FirstPassPlaced;  // planner: the WHERE conditions the first pass placed
  TExpToken* PreparedScanExpression = nullptr;    // planner: the executable copy of the scan expression
  Byte SubQueryPlanWritten = 0;                   // planner: the sub-query section of this execution
  std::vector<TExpToken*> PreparedColumns;        // executor: executable copies of the computed columns

  // Table options, each with a given flag where ALTER TABLE must tell an explicit value from the current one.
  Byte Encrypted = 0;
  AnsiString Password;
  LongWord LocaleId = 0;
  Integer IndexPageSize = 4096;
  Integer BlobBlockSize = 512;
  AnsiString Description;
  Word UserMajorVersion = 1;
  Word UserMinorVersion = 0;
  Integer LastAutoIncValue = -1;
  Byte NoBackup = 0;
  Integer CommitInterval = 0;
  Byte CommitFlush = 0;
  Byte EncryptedGiven = 0, LocaleGiven = 0, IndexPageSizeGiven = 0, BlobBlockSizeGiven = 0;
  Byte DescriptionGiven = 0, UserMajorVersionGiven = 0, UserMinorVersionGiven = 0, CommitIntervalGiven = 0;

  Integer TopCount = -1;
  Integer PlannerLimit1 = -1, PlannerLimit2 = -1;
  Byte IfExists = 0;
  Byte IfNotExists = 0;

  TStringList StopWords;
  Byte StopWordsGiven = 0;
  TCharSet SpaceChars;
  Byte SpaceCharsGiven = 0;
  TCharSet IncludeChars;
  Byte IncludeCharsGiven = 0;

  Byte SelectStar = 0;
  std::unique_ptr<TStringList> TransactionTables;  // START TRANSACTION WITH ..., made on first use

  // Built by the preparation of CREATE and ALTER TABLE: entry 0 of the index table is the primary index.
  std::vector<TFieldDescriptor> FieldDefinitionTable;
  std::vector<TIndexDescriptor> IndexDefinitionTable;
  TIndexDescriptor TextIndexDescriptor;

  AnsiString StatementText;
  Byte SelectIdentity = 0;   // SELECT @@IDENTITY
  Byte MustRestructure = 0;  // LAST AUTOINC, or set by the ALTER TABLE preparation
  Byte PlainColumns = 0, AggregateColumns = 0;


 private:
  friend class TQueryOwner;
  // The statement parsers; each starts at the current token and leaves the first token after its clause
  // current.
  TExpressionParser& P() const { return *Owner->Parser; }
  // The byte offset of the current token in the parser's text.
  size_t TokenOffset() const;
  // Parses a nested query (a set-operation member, the SELECT of INSERT ... SELECT or the sub-query of an
  // IN predicate) as the parser's current query; the current query, the node owner and the statement-kind
  // text come back afterwards.
  void ParseNestedQuery(TDataQuery* Query);
  void SetKindText(AnsiString Text);
  void ParseSelect();
  void ParseSelectList();
  void ParseFromList(const std::vector<const char*>& Stops);
  TSourceTable* ParseSourceTable(const std::vector<const char*>& Stops, Integer Line, Integer Column);
  void ParseJoins(Integer& OpenParentheses);
  void ParseSetOperations();
  void ParseWhere();
  void ParseGroupBy();
  void ParseHaving();
  void ParseOrderBy();
  void ParseQueryOptions();
  void ParseLocale();
  void ParseEncrypted();
  AnsiString ParseTableName();
  void ParseCorrelationName(TSourceTable* Table, const std::vector<const char*>& Stops);
  void CheckDuplicateCorrelation(const TSourceTable* Table) const;
  void ExpectEndOfStatement();
  Integer ExpectInteger();
  // The value of the word that stands at the current token, which is passed; else the expected-item error.
  Byte ParseChoice(const char* What, std::initializer_list<std::pair<const char*, Byte>> Choices);
  // A GROUP BY or ORDER BY item: a column, or an integer that gives a result column by position.
  void ReadColumnOrPosition(TExpToken* Node, AnsiString& ColumnName, AnsiString& TableName, Word& Position);
  // When the current token is the first word: passes it and each further word, which must follow (else the
  // expected-item error for that word), and answers true.
  bool SkipKeywords(std::initializer_list<const char*> Words);
  // Optional ASC, ASCENDING, DESC or DESCENDING: 1 for descending.
  Byte ParseDirection();
  void ParseJoinOptimizeOptions();
  // WHERE, the COMMIT clause and the join options of UPDATE and DELETE, then the end of the statement.
  void ParseChangeEnd();
  TSourceTable* NewSourceTable(Integer Line, Integer Column);

  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseCommitClause();
  void ParseStartTransaction();
  void ParseRollback();
  void ParseCommit();
  TUpdateField* ParseUpdateColumn();

  void ParseTargetTable();
  void ParseColumnDefinition(TCreateField* Field, bool TypeRequired);
  void ParseColumnAttributes(TCreateField* Field);
  AnsiString ParseConstraintValue(const char* What);
  void ParseIndexFlags(TCreateIndex* Index);
  void ParseIndexColumns(TCreateIndex* Index, bool AllowEmpty = false);
  void ParseIndexCompression(TCreateIndex* Index);
  void ParsePrimaryKeyConstraint(TCreateIndex* Index);
  void ParseTableOptions(bool AlterTable);
  void ParseTextIndex();
  AnsiString ParseTextValue();
  void ParseCreateTable();
  void ParseAlterTable();
  void ParseCreateIndex();
  void ParseDropIndex();
  void ParseOptimizeTable();
  void ParseExportImport(bool Import);
  void ParseSimpleTableStatement();
  void ParseRenameTable();
  TCreateIndex* NewIndexDefinition(Integer Line, Integer Column);
  TCreateField* NewColumnDefinition();

  // The text of a constant text expression, computed once (columns refused).
  AnsiString ConstantText(TExpToken* Node) const;
  void ExtractAggregateCalls(TResultField* Column, TExpToken* Node);

  size_t FTextStart = 0;  // offset of the statement's first token
  // The last name token of the table reference read last: its text as written and its position.
  AnsiString FLastNameText;
  Integer FLastNameLine = 0;
  Integer FLastNameColumn = 0;
};
