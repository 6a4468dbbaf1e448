/*
 * Runs SQL statements from Prepare to Execute and checks what they leave behind: plan text, row
 * counts, rights asked for, error codes and positions, tables and files. One fixture repeats its
 * test over a folder database and an in-memory one, and compares each plan with a golden text; its
 * stepping clock makes the elapsed time in that text an exact number. The other fixture switches
 * the engine to server type and installs a rights handler that records every request. In the long
 * script test each statement works on the state left by the earlier ones, so their order matters.
 */
#include "db/sql/query_statement.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/cursor/raw_table_files_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/engine/engine_exception.h"
#include "platform/rtl/files.h"
#include "db/sql/table_statement_test_support.h"
#include "db/storage/data_file.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

using namespace statement_test;
using cursor_test::EngineErrorInfo;

// The rule is 80 characters long, the same width to which GoldenPlan wraps the statement text.
const AnsiString kPlanRule(80, '=');

// Every reading of the statement clock is 250 ms after the one before.
class TSteppingClock {
 public:
  // The lambda captures this, so the clock must keep its address while it is installed; that is
  // why copying is deleted below. Readings run 1250, 1500, 1750, so two neighbouring readings are
  // 250 ms apart, the 0.25 seconds of the golden plan.
  TSteppingClock() {
    SetStatementTickSource([this] { return FNow += 250; });
  }
  // Puts an empty function in place of the lambda, which would otherwise read FNow of a destroyed
  // object at the next tick.
  ~TSteppingClock() { SetStatementTickSource({}); }
  TSteppingClock(const TSteppingClock&) = delete;
  TSteppingClock& operator=(const TSteppingClock&) = delete;

 private:
  DWORD FNow = 1000;
};

// The plan of a table statement: header, the statement as shown (wrapped as every plan line), footer.
AnsiString GoldenPlan(const AnsiString& Shown, Integer Rows) {
  // Shown is passed unwrapped, since the wrapping happens here. The footer says "rows" for a count
  // of one as well.
  return kPlanRule + "\r\nSQL statement (Executed with 4.28 Build 6)\r\n" + kPlanRule + "\r\n\r\n" +
         WrapText(Shown, "\r\n", "\n\r ,-", 80) + "\r\n\r\n" +
         kPlanRule + "\r\n>>>>> " + IntToStr(Rows) + " rows affected in 0.25 seconds\r\n" + kPlanRule + "\r\n";
}

// The test parameter chooses the database: true for the in-memory one, false for the one in a
// folder. A test must therefore reach tables through Db() and not through either database
// directly.
class QueryStatementTest : public StatementTest, public ::testing::WithParamInterface<bool> {
 protected:
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  // Prepares and executes one statement of the script alone; its plan must be the golden one (with Shown in
  // place of the text when given). Returns the rows affected.
  Integer Exec(const AnsiString& Sql, const AnsiString& Shown = "") {
    SCOPED_TRACE(Sql);
    // The statement lives only for this call, so anything a test wants to see later has to be
    // copied into the fixture before Exec returns.
    TQueryStatement statement(Db());
    statement.Prepare(Sql, 1, 1);
    LastKind = statement.StatementKind();
    LastTarget = statement.TargetTableName();
    // Runs between Prepare and Execute, when the definitions are parsed but the table has not yet
    // been made. A failed ASSERT inside the hook leaves the hook alone; Exec still goes on to
    // execute.
    if (Inspect) Inspect(statement);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.SetMaintenanceLogCallback(nullptr, [this](TObject*, const AnsiString& Text) { Log.push_back(Text); });
    // The true asks for the plan. Calls elsewhere that pass false expect or ignore an empty one.
    statement.Execute(result, 0, nullptr, 1023, nullptr, true, plan);
    // Statements sent through Exec yield no result cursor; a SELECT would fail here.
    EXPECT_EQ(nullptr, result);
    // The row count in the plan is compared with the statement's own RowsAffected, so this line
    // proves that the two agree; the callers check the number itself.
    EXPECT_EQ(GoldenPlan(Shown.empty() ? Sql : Shown, statement.RowsAffected()), plan);
    EXPECT_DOUBLE_EQ(0.25, statement.ExecutionTime());
    return statement.RowsAffected();
  }

  // Callers close the cursor themselves, so none opened for a check is still open when the next
  // statement changes or drops the table.
  TDataCursor* Open(const AnsiString& Table) {
    TDataCursor* c = NewCursor(Table, Db());
    c->OpenCursor();
    return c;
  }

  std::vector<std::string> FieldNames(const AnsiString& Table) {
    TDataCursor* c = Open(Table);
    std::vector<std::string> names;
    // Field numbers start at 1 and the vector at 0, so field n lands at names[n - 1].
    for (Integer n = 1; n <= c->FieldCount; ++n) names.push_back(c->GetFieldDefinition(n)->Name);
    c->CloseCursor(false);
    return names;
  }

  // As a member, the clock is installed before the test body runs and removed with the fixture.
  TSteppingClock Clock;
  Byte LastKind = 0;
  AnsiString LastTarget;
  std::function<void(TQueryStatement&)> Inspect;
  // Lines pile up over successive Exec calls, so a test that counts them has to clear the log
  // between statements.
  std::vector<std::string> Log;
};

INSTANTIATE_TEST_SUITE_P(Databases, QueryStatementTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

TEST_P(QueryStatementTest, AScriptBuildsChangesMovesAndRemovesATable) {
  // The table below is encrypted with this same text. Open passes no password of its own, so it
  // relies on the one given to the session here.
  Session->AddPassword("食の秘密");
  // Every column type, attribute and table option.
  const AnsiString create =
      "CREATE TABLE foods (id AUTOINC, name VARCHAR(20) DESCRIPTION '名前' NOT NULL DEFAULT 'x' MIN 'A' "
      "MAX 'ZZZ' CHARCASE UPPER, note MEMO COMPRESS 6, pic GRAPHIC, data BLOB, born DATE, at TIME, stamp TIMESTAMP, "
      "ok BOOLEAN, s SMALLINT, w WORD, n INTEGER, big LARGEINT, f FLOAT, m MONEY, d NUMERIC(10, 2), "
      "raw BYTES(4), vb VARBYTES(8), wide WIDECHAR(4), g GUID, "
      "PRIMARY KEY (id) COMPRESS FULL NOKEYSTATS "
      "TEXT INDEX (name, note) STOP WORDS 'the a' SPACE CHARS ' -' INCLUDE CHARS '_' DESCRIPTION '食品' "
      "INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024 LOCALE CODE 0 ENCRYPTED WITH '食の秘密' "
      "USER MAJOR VERSION 2 USER MINOR VERSION 3)";
  // Looks at the prepared query through the raw bytes of saved field descriptors, so the checks
  // pin the byte positions as well as the values.
  Inspect = [](TQueryStatement& S) {
    const TDataQuery& q = *S.Query();
    ASSERT_EQ(20u, q.FieldDefinitionTable.size());
    Byte raw[kFieldDescriptorSize];
    // The definition table counts from 0 and columns from 1: entry 1 is column 2, as raw[0]
    // confirms.
    SaveFieldDescriptor(q.FieldDefinitionTable[1], raw);
    EXPECT_EQ(2, raw[0]);
    // Strings are stored as a length byte followed by their text. The name has its length at 2 and
    // text from 3; minimum, maximum and default have their lengths at 176, 277 and 378, which
    // leaves 100 bytes of text for the first two.
    EXPECT_EQ("name", AnsiString(reinterpret_cast<char*>(raw + 3), raw[2]));
    EXPECT_EQ("名前", AnsiString(reinterpret_cast<char*>(raw + 64), raw[63]));
    EXPECT_EQ(1, raw[164]);
    EXPECT_EQ(20, raw[166]);
    EXPECT_EQ(1, raw[174]);
    EXPECT_EQ(fcUpperCase, raw[175]);
    EXPECT_EQ("A", AnsiString(reinterpret_cast<char*>(raw + 177), raw[176]));
    EXPECT_EQ("ZZZ", AnsiString(reinterpret_cast<char*>(raw + 278), raw[277]));
    EXPECT_EQ("x", AnsiString(reinterpret_cast<char*>(raw + 379), raw[378]));
    SaveFieldDescriptor(q.FieldDefinitionTable[2], raw);
    EXPECT_EQ(3, raw[164]);
    EXPECT_EQ(22, raw[165]);
    // The level given by COMPRESS 6 in the column definition.
    EXPECT_EQ(6, raw[479]);
    SaveFieldDescriptor(q.FieldDefinitionTable[15], raw);  // NUMERIC(10, 2): the scale, no size
    EXPECT_EQ(8, raw[164]);
    EXPECT_EQ(0, raw[166]);
    EXPECT_EQ(2, raw[168]);
    SaveFieldDescriptor(q.FieldDefinitionTable[17], raw);  // VARBYTES(8)
    EXPECT_EQ(15, raw[164]);
    EXPECT_EQ(8, raw[166]);
    const TIndexDescriptor& primary = q.IndexDefinitionTable.at(0);
    EXPECT_EQ(icFull, primary.Compression());
    EXPECT_TRUE(primary.NoKeyStatistics());
    // Index fields hold column numbers counted from 1: the primary key is on column 1, and the
    // text index on name and note holds 2 and 3.
    EXPECT_EQ(1, primary.FieldNumber(0));
    EXPECT_EQ(2, q.TextIndexDescriptor.FieldCount());
    EXPECT_EQ(3, q.TextIndexDescriptor.FieldNumber(1));
  };
  // The plan must show the password as asterisks. The golden text is wrapped after the
  // replacement, because the shorter literal can move the line breaks.
  EXPECT_EQ(0, Exec(create, StringReplace(create, "'食の秘密'", "'****'", {rfReplaceAll})));
  // The hook's checks fit this CREATE statement alone, and Exec would run them again on the next
  // one.
  Inspect = nullptr;
  EXPECT_EQ(kStatementCreateTable, LastKind);
  EXPECT_EQ("foods", LastTarget);
  {
    TDataCursor* c = Open("foods");
    EXPECT_EQ(20, c->FieldCount);
    EXPECT_TRUE(c->IsEncrypted());
    EXPECT_EQ("食品", c->GetTableDescription());
    EXPECT_EQ(2, c->GetUserMajorVersion());
    EXPECT_EQ(3, c->GetUserMinorVersion());
    EXPECT_EQ(8192, c->GetIndexPageSize());
    EXPECT_EQ(1024, c->GetBlobBlockSize());
    EXPECT_EQ(2, c->GetIndexDefinition(kTextIndexSlot).FieldCount());
    for (const char* name : {"rice", "miso soup", "natto"}) {
      std::vector<Byte> r(c->RecordSize, 0);
      c->InitRecord(r.data());
      // VARCHAR(20) needs 21 bytes with its terminating zero; the rest of the buffer stays zero
      // behind a shorter name.
      std::vector<char> text(21, 0);
      std::memcpy(text.data(), name, std::strlen(name));
      c->PutField(2, r.data(), false, false, text.data());
      const Integer n = 7;
      c->PutField(12, r.data(), false, false, &n);
      // The id is left unset, as the column is an AUTOINC. These three records are the source of
      // the row counts of 3 further down.
      c->AppendRecord(r.data(), false, false, false, false, true);
    }
    c->CloseCursor(false);
  }

  EXPECT_EQ(0, Exec("CREATE NOCASE INDEX by_name ON foods (name DESC)"));
  // The name is taken, so this statement must do nothing even though it asks for another column.
  // The index count of 1 below shows that no second index was made.
  EXPECT_EQ(0, Exec("CREATE INDEX IF NOT EXISTS by_name ON foods (n)"));
  {
    TDataCursor* c = Open("foods");
    EXPECT_TRUE(c->FindIndexName("by_name"));
    // The table also has a primary key and a text index, so this count covers the secondary
    // indexes alone.
    EXPECT_EQ(1, c->GetIndexCount());
    c->CloseCursor(false);
  }

  // One column is added and one dropped, so 20 remain. Inserting extra at 2 moves n from 12 to 13,
  // and dropping w in front of it moves it back to 12, which is altered[11] under its new name.
  EXPECT_EQ(0, Exec("ALTER TABLE foods ADD extra INTEGER AT 2, REDEFINE n total LARGEINT, DROP w"));
  const std::vector<std::string> altered = FieldNames("foods");
  ASSERT_EQ(20u, altered.size());
  EXPECT_EQ("extra", altered[1]);
  EXPECT_EQ("total", altered[11]);
  EXPECT_EQ(altered.end(), std::find(altered.begin(), altered.end(), "w"));

  const AnsiString file = Folder + "foods.txt";
  EXPECT_EQ(3, Exec("EXPORT TABLE foods TO \"" + file + "\" WITH HEADERS COLUMNS (id, name, total)"));
  // The columns of copy match those exported, in the same order, so that the file with its header
  // line can be read straight back.
  EXPECT_EQ(0, Exec("CREATE TABLE copy (id INTEGER, name VARCHAR(20), total LARGEINT)"));
  EXPECT_EQ(3, Exec("IMPORT TABLE copy FROM \"" + file + "\" WITH HEADERS"));
  {
    TDataCursor* c = Open("copy");
    EXPECT_EQ(3, c->GetRecordCount());
    c->CloseCursor(false);
  }

  // A damaged copy: the log reaches the statement's call-back.
  raw_files::PatchValue<Integer>(Db(), "copy.dat", kDataHeaderRecordCount, 99);
  Exec("VERIFY TABLE copy");
  // The finding is the middle one of three log lines. The row count of VERIFY and REPAIR is not
  // pinned, except that the plan must agree with it.
  ASSERT_EQ(3u, Log.size());
  EXPECT_EQ("Invalid total record count of 99", Log[1]);
  Log.clear();
  Exec("REPAIR TABLE copy");
  ASSERT_EQ(3u, Log.size());
  EXPECT_EQ("Invalid total record count of 99, error fixed", Log[1]);

  // OPTIMIZE and EMPTY report the records they handled, here all 3, while RENAME and DROP report
  // 0.
  EXPECT_EQ(3, Exec("OPTIMIZE TABLE foods ON by_name NOBACKUP"));
  EXPECT_EQ(0, Exec("RENAME TABLE foods TO 食品"));
  EXPECT_FALSE(Db()->TableExists("foods", false, false));
  EXPECT_EQ(3, Exec("EMPTY TABLE 食品"));
  {
    TDataCursor* c = Open("食品");
    EXPECT_EQ(0, c->GetRecordCount());
    c->CloseCursor(false);
  }
  EXPECT_EQ(0, Exec("DROP TABLE 食品"));
  // The table went with the line before, so this one must succeed without finding anything to
  // drop.
  EXPECT_EQ(0, Exec("DROP TABLE IF EXISTS 食品"));
  EXPECT_EQ(0, Exec("DROP TABLE copy"));
  EXPECT_FALSE(Db()->TableExists("食品", false, false));
  EXPECT_FALSE(Db()->TableExists("copy", false, false));
}

// A server's session: rights are checked through the session's handler, which records what it was asked.
class ServerStatementTest : public StatementTest {
 protected:
  // The handler refuses a right by raising an engine error. It notes the request first, so that a
  // refused one is recorded too.
  ServerStatementTest() {
    Engine.SetEngineType(etServer);
    Session->SetCheckDatabaseRightHandler([this](TDataDirectory* Database, Integer Right) {
      Asked.emplace_back(Database, Right);
      if (Right == Refused) Engine.Errors().RaiseError(ROVADA_REMOTENOTAUTH);
    });
  }

  void MakeFoods() {
    TQueryStatement create(FolderDatabase);
    create.Prepare("CREATE TABLE foods (id INTEGER, name CHAR(10))");
    // Drops the requests made by Prepare. Tests that count requests clear the list again before
    // their own statements.
    Asked.clear();
    TDataCursor* result = nullptr;
    AnsiString plan;
    create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    EXPECT_EQ("", plan);
  }

  std::vector<std::pair<TDataDirectory*, Integer>> Asked;
  // No right has the number -1, so nothing is refused until a test sets another value.
  Integer Refused = -1;
};

// The listed statements are prepared but not executed. That is why foods is still there after the
// DROP and RENAME cases, and why DROP INDEX foods.i needs no index of that name.
TEST_F(ServerStatementTest, EachStatementKindAsksForItsRightOnTheTargetDatabase) {
  MakeFoods();
  struct Case { const char* sql; Integer right; };
  const Case cases[] = {
      {"CREATE TABLE other (a INTEGER)", 4},  {"CREATE INDEX i ON foods (name)", 4},
      {"ALTER TABLE foods ADD b INTEGER", 5}, {"EMPTY TABLE foods", 3},
      {"OPTIMIZE TABLE foods", 8},            {"EXPORT TABLE foods TO x", 0},
      {"IMPORT TABLE foods FROM x", 1},       {"VERIFY TABLE foods", 8},
      {"REPAIR TABLE foods", 8},              {"UPGRADE TABLE foods", 8},
      {"DROP TABLE foods", 6},                {"RENAME TABLE foods TO f2", 7},
      {"DROP INDEX foods.i", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Asked.clear();
    TQueryStatement statement(FolderDatabase);
    statement.Prepare(c.sql);
    // Exactly one request per statement, made during Prepare and on the database that holds the
    // target.
    ASSERT_EQ(1u, Asked.size());
    EXPECT_EQ(FolderDatabase, Asked[0].first);
    EXPECT_EQ(c.right, Asked[0].second);
  }
  // A refused right stops the statement before anything happens.
  Refused = 6;
  // Right 6 is the one DROP TABLE asked for in the cases above. The refusal comes out of Prepare,
  // so Execute is not reached and the table remains.
  TQueryStatement drop(FolderDatabase);
  EXPECT_THROW(drop.Prepare("DROP TABLE foods"), EROVADAEngineError);
  EXPECT_TRUE(FolderDatabase->TableExists("foods", false, false));
  // A statement kind without a right maps to -1, which lies outside the numbers used above.
  EXPECT_EQ(-1, StatementRight(kStatementStartTransaction));
}

TEST_F(ServerStatementTest, TablesNamedWithoutADatabaseAreThoseOfTheStatementsOwnFolder) {
  // The session resolves no database names: an unqualified table is found in the statement's own folder.
  MakeFoods();
  struct Case { const char* Sql; Integer Rows; };
  // The cases depend on their order: after two inserts the SELECT sees 2 rows, and after the
  // DELETE of row 1 the last SELECT finds the one left. For a SELECT the expected number is that
  // of the result rows.
  const Case cases[] = {
      {"INSERT INTO foods VALUES (1, 'rice')", 1}, {"INSERT INTO foods VALUES (2, 'miso')", 1},
      {"UPDATE foods SET name = 'natto' WHERE id = 2", 1}, {"SELECT name FROM foods WHERE id > 0", 2},
      {"DELETE FROM foods WHERE id = 1", 1},       {"SELECT f.name FROM foods f WHERE f.id = 2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    Asked.clear();
    TQueryStatement statement(FolderDatabase);
    statement.Prepare(c.Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    EXPECT_EQ(c.Rows, statement.RowsAffected());
    ASSERT_FALSE(Asked.empty());
    EXPECT_EQ(FolderDatabase, Asked[0].first);
  }
}

TEST_F(ServerStatementTest, ATargetInAnotherDatabaseIsResolvedByTheServerWithTheUsersRights) {
  const AnsiString sales = Folder + "sales\\";
  ForceDirectories(sales);
  // This handler ignores case in the name and leaves the directory empty for any name but Sales.
  Session->SetResolveDatabaseHandler([&](const AnsiString& Name, AnsiString& Directory) {
    Directory = SameText(Name, "Sales") ? sales : AnsiString();
  });
  // The name is compared exactly here, so the rights of 0x1F seen on the target below also show
  // that the name arrives as it was written in the statement.
  Session->SetDatabaseRightsHandler(
      [](const AnsiString& Name, LongWord& Rights) { Rights = Name == "Sales" ? 0x1F : 0; });
  TQueryStatement create(FolderDatabase);
  create.Prepare("CREATE TABLE Sales\\orders (a INTEGER)");
  ASSERT_EQ(1u, Asked.size());
  TDataDirectory* target = Asked[0].first;
  // The right is asked on a directory object of its own for Sales, not on the one the statement
  // was opened with.
  ASSERT_NE(FolderDatabase, target);
  EXPECT_EQ("Sales", target->DatabaseName());
  EXPECT_EQ(0x1Fu, target->Rights);
  EXPECT_EQ(4, Asked[0].second);
  TDataCursor* result = nullptr;
  AnsiString plan;
  create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  EXPECT_TRUE(FileExists(sales + "orders.dat"));
  EXPECT_FALSE(FolderDatabase->TableExists("orders", false, false));
}

TEST_F(ServerStatementTest, ExportAndImportFilesStayInsideTheDatabaseFolder) {
  MakeFoods();
  // Names come in brackets or double quotes. Accepted ones have no path separator, drive or parent
  // reference; characters outside ASCII are no reason for refusal.
  struct Case { AnsiString file; bool accepted; };
  const Case cases[] = {
      {"[plain.txt]", true},          {"[..\\escape.txt]", false}, {"\"C:\\escape.txt\"", false},
      {"\"sub\\x.txt\"", false},   {"\"d:x.txt\"", false},         {"[..]", false},
      {"\"/etc/passwd\"", false},    {"\"食品.txt\"", true},
  };
  for (const Case& c : cases) {
    // The export comes first, so that the import of an accepted name finds the file just written.
    for (const char* verb : {"EXPORT TABLE foods TO ", "IMPORT TABLE foods FROM "}) {
      SCOPED_TRACE(verb + c.file);
      TQueryStatement statement(FolderDatabase);
      // Prepare is called outside EngineErrorInfo and must take even the refused names; the file
      // name is judged in Execute.
      statement.Prepare(verb + c.file);
      TDataCursor* result = nullptr;
      AnsiString plan;
      const TEngineErrorInfo info =
          EngineErrorInfo([&] { statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan); });
      if (c.accepted) {
        // EngineErrorInfo gives code 0 when no engine error was raised.
        EXPECT_EQ(0, info.Code) << info.MessageText;
      } else {
        EXPECT_EQ(kSqlExecutionError, info.Code);
        EXPECT_NE(AnsiString::npos, info.MessageText.find("must be a plain file name in the folder of the database"))
            << info.MessageText;
      }
    }
  }
  EXPECT_TRUE(FileExists(Folder + "plain.txt"));
  EXPECT_TRUE(FileExists(Folder + "食品.txt"));
  EXPECT_FALSE(FileExists("C:\\escape.txt"));
  // The in-memory database has no folder for a file of a client.
  TQueryStatement create(MemoryDatabase);
  create.Prepare("CREATE TABLE m (a INTEGER)");
  TDataCursor* result = nullptr;
  AnsiString plan;
  create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  TQueryStatement exporting(MemoryDatabase);
  // This is a name the folder database accepted above; here it is refused for lack of a folder.
  exporting.Prepare("EXPORT TABLE m TO [plain.txt]");
  EXPECT_EQ(kSqlExecutionError,
            EngineErrorInfo([&] { exporting.Execute(result, 0, nullptr, 1023, nullptr, false, plan); }).Code);
}

TEST_F(ServerStatementTest, RenameKeepsTheTableInsideTheDatabaseFolder) {
  MakeFoods();
  // Both kinds of slash count as separators, and the names "." and ".." are refused although they
  // contain none.
  const char* const refused[] = {"[..\\escape]", "\"C:\\escape\"", "[sub\\x]", "\"d:x\"", "[..]", "[.]",
                                 "\"/tmp/escape\"", "\"sub/x\""};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    TQueryStatement statement(FolderDatabase);
    statement.Prepare(AnsiString("RENAME TABLE foods TO ") + name);
    TDataCursor* result = nullptr;
    AnsiString plan;
    const TEngineErrorInfo info =
        EngineErrorInfo([&] { statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan); });
    EXPECT_EQ(kSqlExecutionError, info.Code);
    EXPECT_NE(AnsiString::npos, info.MessageText.find("must be a plain name in the folder of the database"))
        << info.MessageText;
    // A refused rename must leave the table under its old name, which the next round of the loop
    // also needs.
    EXPECT_TRUE(FolderDatabase->TableExists("foods", false, false));
  }
  TQueryStatement statement(FolderDatabase);
  statement.Prepare("RENAME TABLE foods TO 食品");
  TDataCursor* result = nullptr;
  AnsiString plan;
  EXPECT_EQ(0, EngineErrorInfo([&] { statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan); }).Code);
  EXPECT_TRUE(FolderDatabase->TableExists("食品", false, false));
  EXPECT_FALSE(FolderDatabase->TableExists("foods", false, false));
}

TEST_F(StatementTest, ParameterValuesMustCoverEveryMarkerOnEachRun) {
  {
    TQueryStatement create(FolderDatabase);
    create.Prepare("CREATE TABLE t (a INTEGER, b VARCHAR(10), c MEMO)");
    TDataCursor* result = nullptr;
    AnsiString plan;
    create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  }
  TQueryStatement statement(FolderDatabase);
  statement.Prepare("INSERT INTO t (a, b, c) VALUES (?, ?, ?)");
  ASSERT_EQ(3, statement.ParameterCount());
  // An integer, a string and a memo, in one record buffer.
  std::vector<TFieldDescriptor> definitions(3);
  // Each value starts with a flag byte at its Offset. The integer has its flag at 0 and data at 1
  // to 4; the string its flag at 5 and 11 bytes from 6 to 16; the memo its flag at 17, a length at
  // 18 and a handle at 22. The buffer thus ends after 26 bytes.
  definitions[0].DataType = 6;
  definitions[0].PhysicalSize = 4;
  definitions[0].Offset = 0;
  definitions[1].DataType = 1;
  definitions[1].PhysicalSize = 11;
  definitions[1].Offset = 5;
  definitions[2].DataType = 3;
  definitions[2].SubType = 22;
  definitions[2].Offset = 17;
  std::vector<Byte> values(26, 0);
  const Integer a = 42;
  // A flag of 1 means that a value is present and 0 means null, as the last part of this test uses
  // it.
  values[0] = 1;
  std::memcpy(&values[1], &a, 4);
  values[5] = 1;
  // Two characters of two bytes each. The terminating zero is already there, because the buffer
  // was filled with zeros.
  std::memcpy(&values[6], "表示", 4);
  values[17] = 1;
  const Integer length = 5;
  const LongWord handle = 7;
  std::memcpy(&values[18], &length, 4);
  std::memcpy(&values[22], &handle, 4);
  const AnsiString memo = "notes";
  // The record holds only a handle for the memo; this lookup turns it into the text and returns
  // null for a handle it does not know.
  const TParamBlobLookup blobs = [&](LongWord H) { return H == 7 ? &memo : nullptr; };

  statement.AssignParams(3, definitions.data(), values.data(), blobs);
  const std::vector<TExpToken*>& markers = statement.Parameters;
  EXPECT_EQ(6, markers[0]->DataType);
  EXPECT_EQ(0, markers[0]->IsNull);
  Integer got = 0;
  std::memcpy(&got, markers[0]->Value(), 4);
  EXPECT_EQ(42, got);
  // The size is the field's physical 11 bytes, not the 4 bytes of text in use.
  EXPECT_EQ(11, markers[1]->DataSize());
  EXPECT_STREQ("表示", reinterpret_cast<const char*>(markers[1]->Value()));
  EXPECT_EQ(6, markers[2]->DataSize());  // the memo's length and its terminating zero
  EXPECT_STREQ("notes", reinterpret_cast<const char*>(markers[2]->Value()));

  // Fewer values than markers: refused, so that no marker runs with the value of the run before.
  const TEngineErrorInfo few =
      EngineErrorInfo([&] { statement.AssignParams(2, definitions.data(), values.data(), blobs); });
  EXPECT_EQ(kSqlExecutionError, few.Code);
  EXPECT_EQ("SQL execution error - Only 2 of the 3 parameter values were given", FormatEngineErrorText(few.Code, few));
  TDataCursor* result = nullptr;
  AnsiString plan;
  // The full set assigned earlier no longer counts: after a refused assignment Execute is refused
  // as well.
  EXPECT_EQ(kSqlExecutionError,
            EngineErrorInfo([&] { statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan); }).Code);
  EXPECT_EQ(kSqlExecutionError, EngineErrorInfo([&] { statement.AssignParams(3, nullptr, nullptr, blobs); }).Code);
  // A memo whose bytes are not there, and a null value that replaces the earlier one.
  EXPECT_EQ(kSqlExecutionError,
            EngineErrorInfo([&] { statement.AssignParams(3, definitions.data(), values.data(), {}); }).Code);
  values[0] = 0;
  values[17] = 0;
  // A count above the number of markers is accepted. Just three definitions exist, so the fourth
  // must not be looked at.
  statement.AssignParams(4, definitions.data(), values.data(), blobs);
  EXPECT_EQ(1, markers[0]->IsNull);
  EXPECT_EQ(1, markers[2]->IsNull);
  // A null memo keeps a single byte, where "notes" took 6.
  EXPECT_EQ(1, markers[2]->DataSize());
}

TEST_F(StatementTest, CallbacksRelayToTheirUserOrToTheServerThread) {
  TQueryStatement statement(FolderDatabase);
  // Two separate objects, so that the addresses collected in users tell which of them a call-back
  // was given.
  TObject user, thread;
  std::vector<const TObject*> users;
  statement.SetQueryProgressCallback(&user, [&](TObject* U, Word P, bool& Abort) {
    users.push_back(U);
    Abort = P >= 50;
  });
  statement.SetMaintenanceLogCallback(&user, [&](TObject* U, const AnsiString&) { users.push_back(U); });
  bool abort = false;
  statement.DoQueryProgress(10, abort);
  EXPECT_FALSE(abort);
  statement.DoQueryProgress(50, abort);
  EXPECT_TRUE(abort);
  // From here on call-backs receive the thread object in place of the user they were registered
  // with.
  statement.SetCallbackThread(&thread);
  statement.DoMaintenanceLog("x");
  // Those not set stay unset and do nothing.
  statement.DoProgress(5);
  // The two flags start out different and must keep their values when no data-lost call-back is
  // set.
  bool go = true, stop = false;
  statement.DoDataLost(1, "k", go, stop);
  statement.DoMaintenanceProgress("s", 1);
  EXPECT_TRUE(go);
  EXPECT_EQ((std::vector<const TObject*>{&user, &user, &thread}), users);
  // An empty function takes the call-back away again, so the next log line adds no fourth entry.
  statement.SetMaintenanceLogCallback(nullptr, nullptr);
  statement.DoMaintenanceLog("y");
  EXPECT_EQ(3u, users.size());

  // The row limit reaches the query whenever it changes.
  statement.SetMaxRowCount(10);
  EXPECT_EQ(10, statement.Query()->MaxRowCount);
  // Changing the query's value behind the statement's back shows that setting the same limit of 10
  // again passes nothing on: the 3 survives.
  statement.Query()->MaxRowCount = 3;
  statement.SetMaxRowCount(10);
  EXPECT_EQ(3, statement.Query()->MaxRowCount);
  EXPECT_EQ(1, FolderDatabase->StatementCount());
}

TEST_F(StatementTest, SavingAResultCopiesItsCursorIntoANewTable) {
  TQueryStatement statement(FolderDatabase);
  // Without a result cursor there is nothing to save, and the call must raise this error.
  EXPECT_EQ(11950, cursor_test::EngineErrorCode([&] { statement.SaveResult("Copy", "", false); }));

  MakeTable("Orders", {{cursor_test::Field(1, "Id", 6)}, {}, {}, {}});
  TDataCursor* orders = OpenCursor("Orders");
  std::vector<Byte> record(orders->RecordSize);
  for (Integer id : {1, 2, 3}) {
    orders->InitRecord(record.data());
    orders->PutField(1, record.data(), false, false, &id);
    orders->AppendRecord(record.data(), true, false, false, false, true);
  }
  // The result is the source table's own cursor, which the query does not free.
  statement.Query()->ResultCursor = orders;
  statement.Query()->SourceCursor = 1;
  std::vector<Integer> percents;
  statement.SetProgressCallback(nullptr, [&percents](TObject*, Integer Percent) { percents.push_back(Percent); });
  statement.SaveResult("Copy", "", true);
  // The cursor was only lent to the query, so it is taken back before the statement is destroyed.
  statement.Query()->ResultCursor = nullptr;
  EXPECT_FALSE(percents.empty());
  EXPECT_EQ((std::vector<Integer>{1, 2, 3}), cursor_test::IdsInOrder(OpenCursor("Copy"), 0));
}

TEST_F(StatementTest, ParseAndVerificationErrorsNameTheStatementsDatabase) {
  {
    TQueryStatement create(FolderDatabase);
    create.Prepare("CREATE TABLE t (a INTEGER, b VARCHAR(4))");
    TDataCursor* result = nullptr;
    AnsiString plan;
    create.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  }
  // The scanner's, the statement verifier's and the verifier of a constant text (made apart from the
  // statement's) each raise the error in their own code.
  struct Case {
    const char* Sql;
    const char* Message;
  };
  const std::vector<Case> cases = {
      {"SELECT a FROM t WHERE", "Missing expression in SELECT SQL statement"},
      {"INSERT INTO t VALUES (1 + 'a', 'b')",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or Timestamp "
       "expression but instead found 'a' in INSERT SQL statement"},
      {"SELECT LIST(b, b) FROM t", "Expected column name but instead found b in SELECT SQL statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQueryStatement statement(FolderDatabase);
    const TEngineErrorInfo info = EngineErrorInfo([&] { statement.Prepare(c.Sql); });
    EXPECT_EQ(kSqlParseError, info.Code);
    EXPECT_EQ(c.Message, info.MessageText);
    EXPECT_EQ(FolderDatabase->GetDisplayName(), info.DatabaseName);
    // Keeps the comparison above from passing merely because both names are empty.
    EXPECT_FALSE(info.DatabaseName.empty());
  }
}

TEST_F(StatementTest, ErrorsOfAStatementInAScriptCountFromItsFirstCharacter) {
  TQueryStatement statement(FolderDatabase);
  const TEngineErrorInfo info =
      EngineErrorInfo([&] { statement.Prepare("CREATE TABLE t (a INTEGER, PRIMARY KEY (zz))", 7, 5); });
  EXPECT_EQ(kSqlParseError, info.Code);
  EXPECT_EQ("Expected column name but instead found zz in CREATE TABLE SQL statement", info.MessageText);
  EXPECT_EQ(7, info.Line);
  EXPECT_EQ(5 + 40, info.Column);
}

}  // namespace
