// Test fixture of the SQL parser tests: an engine with one local session, the in-memory database and a
// database on a folder of its own, a statement stand-in that owns a parser and a verifier, and a one-line
// summary of a parsed query that the tables of cases compare against.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/expr/exp_tree_ops.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_model.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_locale.h"
#include "db/storage/engine_error.h"
#include "db/storage/lock_file.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace sql_test {

// A statement as the parser sees it.
class TTestStatement : public TQueryOwner {
 public:
  // The database pointer is only borrowed. Query takes this object as its owner while construction
  // is still under way, and the inherited pointers are set in the body because the initialiser
  // list can only reach members of this class.
  explicit TTestStatement(TDataDirectory* Database)
      : Database(Database), OwnParser(nullptr), OwnVerifier(nullptr), Query(this) {
    // These pointers lead back into the same object, so they hold only while the statement lives
    // and stays at its address.
    Parser = &OwnParser;
    Verifier = &OwnVerifier;
  }
  TDataDirectory* GetDatabase() const override { return Database; }

  TDataDirectory* Database;
  TExpressionParser OwnParser;
  TExpressionVerifier OwnVerifier;
  // Declared last, so it is destroyed first, while the parser and the verifier above still exist.
  TDataQuery Query;
};

// A statement that runs inside the database server.
class TServerStatement : public TTestStatement {
 public:
  using TTestStatement::TTestStatement;
  bool IsServerSession() const override { return true; }
};

// The fields of a query that differ from a fresh one, in a fixed order.
inline std::string Summary(const TDataQuery& q);

// Prepares and runs one statement that has no result (CREATE TABLE, CREATE INDEX ...) on the database.
inline void RunStatement(TDataDirectory* Database, const AnsiString& Sql) {
  TQueryStatement statement(Database);
  statement.Prepare(Sql);
  TDataCursor* result = nullptr;
  AnsiString plan;
  // The cursor and the plan are received and dropped. Nothing is caught here, so an error from
  // Prepare or Execute reaches the calling test as an exception.
  statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
}

// What VERIFY TABLE finds wrong with the table: its log without the lines that open and close it. The
// statement reports through its log only, a damaged table raises nothing.
inline std::vector<std::string> VerifyFindings(TDataDirectory* Database, const AnsiString& Table) {
  TQueryStatement statement(Database);
  std::vector<std::string> findings;
  // Set before Execute so that the lines logged during the run land in the local vector, which the
  // lambda fills by reference.
  statement.SetMaintenanceLogCallback(nullptr, [&findings](TObject*, const AnsiString& Text) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: a line with the phrase further along still counts as a finding.
    if (Text.rfind("Verification of table ", 0) != 0) findings.push_back(Text);
  });
  statement.Prepare("VERIFY TABLE " + Table);
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  return findings;
}

// The dash keeps a missing tree visible: a query flagged as having a WHERE but holding no
// expression gives "where{-}".
inline std::string Tree(const TExpToken* t) { return t ? ExpressionToText(t) : std::string("-"); }

// Joins what the callback returns for each item with commas, as in "cols[a,b]"; an empty vector
// gives "cols[]". The callback must return a std::string, since the separator in front of it is a
// bare character pointer.
template <typename T, typename F>
std::string List(const char* name, const std::vector<T*>& items, F each) {
  std::string s = std::string(name) + "[";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + each(items[i]);
  return s + "]";
}

// Items are joined without quoting, so one item "a,b" reads the same as the two items "a" and "b".
inline std::string StringsOf(const TStringList& list) {
  std::string s;
  for (Integer i = 0; i < list.Count(); ++i) s += (i ? "," : "") + list.Strings(i);
  return s;
}

inline std::string IndexSummary(const TCreateIndex* x) {
  std::string s = x->IndexName;
  if (x->Unique) s += " unique";
  if (x->NoCase) s += " nocase";
  // Level 0 is left out, unlike the compression of a field, which is printed whenever its Given
  // flag is set.
  if (x->Compression) s += " compress=" + std::to_string(x->Compression);
  if (x->NoKeyStatistics) s += " nokeystats";
  if (x->Add) s += " add";
  if (x->Redefine) s += " redefine";
  if (x->Drop) s += " drop";
  s += " (";
  for (size_t i = 0; i < x->Fields.size(); ++i) {
    s += (i ? "," : "") + x->Fields[i]->ColumnName + (x->Fields[i]->Descending ? " desc" : "");
  }
  s += ")";
  s += "@" + std::to_string(x->Line) + ":" + std::to_string(x->Column);
  return s;
}

// Builds the text from left to right, so expected strings must keep this order. A field n of type
// 1 and size 20 that is required gives "n:1(20) required".
inline std::string FieldSummary(const TCreateField* f) {
  std::string s = f->ColumnName;
  if (!f->NewColumnName.empty()) s += "->" + f->NewColumnName;
  // Type 0 counts as no type, and then subtype, size and scale are not printed either, even if
  // they are set.
  if (f->DataType) {
    s += ":" + std::to_string(f->DataType);
    if (f->SubType) s += "." + std::to_string(f->SubType);
    if (f->Size) s += "(" + std::to_string(f->Size) + ")";
    if (f->Scale) s += "s" + std::to_string(f->Scale);
  }
  // From here the Given flags decide, not the values, so a clause that sets 0 or an empty text
  // still shows, as in " case=0".
  if (f->DescriptionGiven) s += " desc=" + f->Description;
  // Three outcomes: nothing when the field says neither, otherwise "required" or "nullable".
  if (f->RequiredGiven) s += f->Required ? " required" : " nullable";
  if (f->DefaultGiven) s += " default=" + f->DefaultText;
  if (f->MinimumGiven) s += " min=" + f->MinimumText;
  if (f->MaximumGiven) s += " max=" + f->MaximumText;
  if (f->CaseGiven) s += " case=" + std::to_string(f->CharCase);
  if (f->CompressionGiven) s += " compress=" + std::to_string(f->CompressionLevel);
  if (f->Add) s += " add";
  if (f->Redefine) s += " redefine";
  if (f->Drop) s += " drop";
  if (f->AtPosition) s += " at=" + std::to_string(f->AtPosition);
  if (f->IfExists) s += " ifexists";
  if (f->IfNotExists) s += " ifnotexists";
  return s;
}

inline std::string Summary(const TDataQuery& q) {
  // Indexed by StatementKind, so the order must follow its numbering: 5 gives "CREATE TABLE", 20
  // gives "COMMIT". A new kind needs an entry here and a higher bound in the check below.
  static const char* const kKinds[] = {"?",        "SELECT",  "INSERT",   "UPDATE",   "DELETE",  "CREATE TABLE",
                                       "ALTER",    "EMPTY",   "OPTIMIZE", "EXPORT",   "IMPORT",  "VERIFY",
                                       "REPAIR",   "UPGRADE", "DROP TABLE", "RENAME", "CREATE INDEX",
                                       "DROP INDEX", "START", "ROLLBACK", "COMMIT"};
  std::vector<std::string> parts;
  auto add = [&parts](const std::string& s) { parts.push_back(s); };
  add(q.StatementKind <= 20 ? kKinds[q.StatementKind] : "?");
  if (q.Parenthesised) add("paren");
  if (q.SubQueryRole) add("role=" + std::to_string(q.SubQueryRole));
  if (q.SetOperation) add("setop=" + std::to_string(q.SetOperation));
  if (q.LiveResultWanted) add("live");
  if (q.SelectIdentity) add("identity");
  if (q.Distinct) add("distinct");
  if (q.SelectStar) add("star");
  if (!q.ResultColumns.empty()) {
    add(List("cols", q.ResultColumns, [](const TResultField* c) {
      std::string s = c->ExpressionText;
      if (!c->TableName.empty()) s += "{" + c->TableName + "}";
      // The display name shows only when it differs from the column's own: column a of table t
      // displayed as b gives "a{t}=b".
      if (!c->DisplayName.empty() && c->DisplayName != c->ColumnName) s += "=" + c->DisplayName;
      if (c->AggregateKind) s += "/agg" + std::to_string(c->AggregateKind);
      if (c->CountStar) s += "/countstar";
      // Written for the list aggregate even when the separator is empty, so the part then ends in
      // a bare "/sep".
      if (c->AggregateKind == kAggregateList) s += "/sep" + c->ListSeparator;
      if (c->IsExpression) s += "/expr";
      if (c->Computed) s += "/computed";
      if (c->DependsOnAggregates) s += "/dep";
      return s;
    }));
  }
  if (!q.HiddenColumns.empty()) {
    add(List("hidden", q.HiddenColumns, [](const TResultField* c) {
      // The aggregate number is printed even when it is 0, unlike in the visible columns.
      return c->ExpressionText + "/agg" + std::to_string(c->AggregateKind);
    }));
  }
  if (q.HasCalculatedColumns) add("calc");
  if (q.HasAggregateExpressions) add("aggexpr");
  if (q.HasAvg) add("avg");
  if (q.HasStdDev) add("stddev");
  if (q.HasRunSum) add("runsum");
  if (!q.TargetTableName.empty()) add("target=" + q.TargetTableName);
  if (!q.NewTableName.empty()) add("to=" + q.NewTableName);
  if (!q.SourceTables.empty()) {
    add(List("from", q.SourceTables, [](const TSourceTable* t) {
      std::string s = std::to_string(t->TableNumber) + ":" + t->TableName;
      // "Memory" is the name under which the fixture opens its default database, so only tables
      // from elsewhere carry a database: table 0 named t gives "0:t" there and "0:t@Shop" in the
      // folder database.
      if (t->DatabaseName != "Memory") s += "@" + t->DatabaseName;
      if (t->CorrelationName != t->TableName) s += " " + t->CorrelationName;
      if (t->Exclusive) s += " excl";
      return s;
    }));
  }
  if (q.JoinsPresent) add("joined");
  if (!q.JoinExpressions.empty()) {
    add(List("joins", q.JoinExpressions, [](const TJoinExpression* j) {
      // A join must already have its joined table, which is read without a check; a missing
      // condition is allowed and prints as "-".
      return std::to_string(j->JoinType) + ":" + j->JoinedTable->CorrelationName + " on " + Tree(j->Condition);
    }));
  }
  if (q.WherePresent) add("where{" + Tree(q.WhereExpression) + "}");
  if (q.GroupByPresent) {
    add(List("group", q.GroupByFields, [](const TGroupByField* g) {
      // Position 0 means none is recorded; an item a with position 2 gives "a#2".
      return g->ItemText + (g->ColumnPosition ? "#" + std::to_string(g->ColumnPosition) : "");
    }));
  }
  if (q.HavingPresent) add("having{" + Tree(q.HavingExpression) + "}");
  if (q.OrderByPresent) {
    add(List(q.OrderByImplicit ? "order(implicit)" : "order", q.OrderByFields, [](const TOrderByField* o) {
      return o->ItemText + (o->ColumnPosition ? "#" + std::to_string(o->ColumnPosition) : "") +
             (o->Descending ? "/desc" : "");
    }));
  }
  if (q.OrderByNoCase) add("nocase");
  // The fresh value is -1, not 0, so a count of 0 still shows as "top=0".
  if (q.TopCount != -1) add("top=" + std::to_string(q.TopCount));
  if (q.LocaleGiven) add("locale=" + std::to_string(q.LocaleId));
  if (q.EncryptedGiven) add(std::string(q.Encrypted ? "encrypted=" : "unencrypted") + q.Password);
  if (q.NoJoinOptimize) add("nojoinoptimize");
  if (q.JoinOptimizeCosts) add("joinoptimizecosts");
  if (!q.UpdateColumns.empty()) {
    add(List("ucols", q.UpdateColumns, [](const TUpdateField* u) {
      return (u->TableName.empty() ? "" : u->TableName + ".") + u->ColumnName;
    }));
  }
  if (!q.UpdateValues.empty()) {
    add(List("uvals", q.UpdateValues, [](const TUpdateValue* v) { return v->ValueText; }));
  }
  if (q.CommitIntervalGiven) add("interval=" + std::to_string(q.CommitInterval));
  if (q.CommitFlush) add("flush");
  if (q.IfExists) add("ifexists");
  if (q.IfNotExists) add("ifnotexists");
  if (q.UniqueIndex) add("uniqueindex");
  if (q.NoCaseIndex) add("nocaseindex");
  if (!q.ColumnDefinitions.empty()) add(List("fields", q.ColumnDefinitions, FieldSummary));
  if (!q.IndexDefinitions.empty()) add(List("indexes", q.IndexDefinitions, IndexSummary));
  if (q.TextIndexDefinition) add("textindex(" + IndexSummary(q.TextIndexDefinition) + ")");
  if (q.StopWordsGiven) add("stop[" + StringsOf(q.StopWords) + "]");
  // For the space and include characters only the fact that they were given is shown, so a test
  // cannot compare the sets themselves through this summary.
  if (q.SpaceCharsGiven) add("spacechars");
  if (q.IncludeCharsGiven) add("includechars");
  if (q.DescriptionGiven) add("desc=" + q.Description);
  if (q.IndexPageSizeGiven) add("pagesize=" + std::to_string(q.IndexPageSize));
  if (q.BlobBlockSizeGiven) add("blobsize=" + std::to_string(q.BlobBlockSize));
  if (q.UserMajorVersionGiven) add("major=" + std::to_string(q.UserMajorVersion));
  if (q.UserMinorVersionGiven) add("minor=" + std::to_string(q.UserMinorVersion));
  if (q.LastAutoIncValue != -1) add("lastautoinc=" + std::to_string(q.LastAutoIncValue));
  if (q.MustRestructure) add("restructure");
  if (q.NoBackup) add("nobackup");
  if (!q.IndexName.empty()) add("index=" + q.IndexName);
  if (q.ExclusiveTable) add("exclusive");
  if (!q.FileName.empty()) add("file=" + q.FileName);
  // The delimiter, the date and time formats and the decimal separator are compared with literals
  // that repeat the defaults of a fresh query. If those defaults change, these must follow, or
  // every summary gains the extra part.
  if (q.Delimiter != ',') add(std::string("delimiter=") + q.Delimiter);
  if (q.WithHeaders) add("headers");
  // A null pointer means no column list; a list that exists but is empty still prints "columns[]".
  if (q.ColumnNameList) add("columns[" + StringsOf(*q.ColumnNameList) + "]");
  if (q.DateFormat != "yyyy-mm-dd") add("date=" + q.DateFormat);
  if (q.TimeFormat != "hh:mm:ss.zzz ampm") add("time=" + q.TimeFormat);
  if (q.DecimalSeparator != '.') add(std::string("decimal=") + q.DecimalSeparator);
  if (q.ForceIndexRebuild) add("forceindexrebuild");
  if (q.TransactionTables) add("tables[" + StringsOf(*q.TransactionTables) + "]");
  // Recurses, so nested queries appear in braces at any depth, sub-queries before the queries of
  // set operations. It ends at queries that have neither.
  for (const TDataQuery* sub : q.SubQueries) add("sub{" + Summary(*sub) + "}");
  for (const TDataQuery* set : q.SetQueries) add("set{" + Summary(*set) + "}");
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? " " : "") + parts[i];
  return s;
}

// GoogleTest builds a new fixture object for each test, so tests share neither engine nor session.
class SqlTest : public ::testing::Test {
 public:
  // The comma operator runs the factory installation before the session is created. Engine is
  // declared ahead of Session and is therefore already built at this point.
  SqlTest() : Session((InstallDataTableFactory(), Engine.CreateSession())) {
    // The process id keeps test processes that run side by side apart. Tests within one process
    // reuse the same folder name, which the destructor clears between them.
    Folder = "C:\\sql_" + std::to_string(getpid()) + "\\";
    ForceDirectories(Folder);
    FolderDatabase = Session->OpenDataDirectory("Shop", Folder);
    MemoryDatabase = Session->OpenDataDirectory("Memory", "");
  }
  ~SqlTest() override {
    // Sessions go before the folder is deleted, while Engine itself is destroyed only after this
    // body.
    Engine.FreeSessions();
    std::error_code ignored;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program; a failed removal is ignored.
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  // The summary of the parsed statement (with the count of parameter markers), or the error as
  // "message @line:column".
  std::string Parse(const AnsiString& Text, TDataDirectory* Database = nullptr, Integer Line = 1,
                    Integer Column = 1) {
    // A new statement for each call, so no parser state or parameters carry over from one parsed
    // text to the next.
    TTestStatement statement(Database ? Database : MemoryDatabase);
    try {
      statement.ParseText(&statement.Query, Text, Line, Column);
    } catch (const EEngineError& e) {
      // Only engine errors become text; any other exception passes through and fails the test.
      return ErrorText(e.Info());
    }
    std::string s = Summary(statement.Query);
    if (!statement.Parameters.empty()) s += " params=" + std::to_string(statement.Parameters.size());
    return s;
  }

  static std::string ErrorText(const TEngineErrorInfo& info) {
    // Parse errors are the usual case and carry no code. Any other error starts with its own, in
    // the form "#code message @line:column".
    return (info.Code == kSqlParseError ? "" : "#" + std::to_string(info.Code) + " ") + info.MessageText + " @" +
           std::to_string(info.Line) + ":" + std::to_string(info.Column);
  }

  TDataEngine Engine;
  // Belongs to Engine and is released through FreeSessions, so tests must not delete it.
  TDataSession* Session;
  AnsiString Folder;
  TDataDirectory* FolderDatabase = nullptr;
  TDataDirectory* MemoryDatabase = nullptr;
};

// The child side of a lock test (TCommandChild of cmake/test_child.h): an engine of the child's own, lock waits
// not slept, a database on Folder; Answer(database) makes the routine that answers each command until the
// parent closes the input. False when the answers cannot be written.
template <class TMakeAnswer>
bool AnswerCommandsOnFolder(const char* Folder, TMakeAnswer MakeAnswer) {
  // The replaced routine is kept so that it can be put back at the end, after the inner block has
  // destroyed the engine.
  const TLockWaitRoutine previous = SetLockWaitRoutine([](Integer) {});
  InstallDataTableFactory();
  bool answered = false;
  {
    TDataEngine engine;
    TDataSession* session = engine.CreateSession();
    // The trailing backslash gives the path the same form as the fixture's Folder.
    const AnsiString path = WinPath(Folder) + "\\";
    session->SetPrivateDir(path);
    TDataDirectory* database = session->OpenDataDirectory("Other", path);
    // MakeAnswer is called once, and the routine it returns may use the database for as long as
    // commands arrive, because the session is freed only afterwards.
    answered = AnswerCommands(MakeAnswer(database));
    engine.FreeSessions();
  }
  SetLockWaitRoutine(previous);
  return answered;
}

}  // namespace sql_test
