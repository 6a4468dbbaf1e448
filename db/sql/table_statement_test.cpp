/*
 * Checks table and index statements end to end: a query is filled in by hand as the parser would
 * leave it, or parsed from SQL text, then prepared and run, and the outcome is read back.
 * CreateFoods supplies the three-row table that most tests start from, and small helpers open
 * their own cursor for each question, so an answer comes from the table as it stands and not from
 * the statement. Statement objects are reused: a test changes an option such as IfExists and runs
 * the same object again. Within a test the steps build on each other, so their order matters.
 */
#include "db/sql/table_statement.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/cursor/raw_table_files_test_support.h"
#include "db/sql/sql_test_support.h"
#include "db/sql/table_statement_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

namespace {

using namespace statement_test;
using cursor_test::EngineErrorCode;

// Each test on a folder database and on the in-memory one.
class TableStatementTest : public StatementTest, public ::testing::WithParamInterface<bool> {
 protected:
  // True selects the in-memory database and false the folder one, which the name generator of the
  // instantiation must match.
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  std::unique_ptr<TQueryStatement> Statement(Byte Kind, const AnsiString& KindText, const AnsiString& Target) {
    return Parsed(Kind, KindText, Target, Db());
  }

  // foods (id INTEGER, name CHAR(20), kcal FLOAT, note MEMO, PRIMARY KEY (id)) with three rows.
  void CreateFoods() {
    // No parser is involved here, so column types are given as the numbers the parse would store;
    // they follow the column list above.
    auto create = Statement(kStatementCreateTable, "CREATE TABLE SQL statement", "foods");
    TDataQuery& q = *create->Query();
    AddColumn(q, "id", 6);
    AddColumn(q, "name", 1, 20);
    AddColumn(q, "kcal", 7);
    AddColumn(q, "note", 3, 0, 22);
    // The empty index name marks the primary key, and the last argument makes it unique.
    AddIndex(q, "", {{"id"}}, true);
    EXPECT_EQ(0, Run(*create));
    TDataCursor* c = NewCursor("foods", Db());
    c->OpenCursor();
    const struct { Integer id; const char* name; double kcal; } rows[] = {
        {1, "ご飯", 252}, {2, "味噌汁", 40}, {3, "納豆", 100}};
    for (const auto& row : rows) {
      std::vector<Byte> r(c->RecordSize, 0);
      c->InitRecord(r.data());
      c->PutField(1, r.data(), false, false, &row.id);
      // One byte more than the column's 20, all zero, so the copied name stays terminated. A
      // longer name in the rows would need this buffer and the column size changed together.
      std::vector<char> text(21, 0);
      std::memcpy(text.data(), row.name, std::strlen(row.name));
      c->PutField(2, r.data(), false, false, text.data());
      c->PutField(3, r.data(), false, false, &row.kcal);
      // The note field is not put, so it stays as InitRecord left it.
      c->AppendRecord(r.data(), false, false, false, false, true);
    }
    c->CloseCursor(false);
  }

  // The table's field names in order, through a fresh cursor.
  std::vector<std::string> FieldNames(const AnsiString& Table) {
    TDataCursor c(Db());
    c.SetTableName(Table);
    c.OpenCursor();
    std::vector<std::string> names;
    for (Integer n = 1; n <= c.FieldCount; ++n) names.push_back(c.GetFieldDefinition(n)->Name);
    return names;
  }

  // Counts through a new cursor, so the figure does not depend on a cursor the test still holds.
  Integer RecordCount(const AnsiString& Table) {
    TDataCursor c(Db());
    c.SetTableName(Table);
    c.OpenCursor();
    return c.GetRecordCount();
  }

  bool HasIndex(const AnsiString& Table, const AnsiString& Index) {
    TDataCursor c(Db());
    c.SetTableName(Table);
    c.OpenCursor();
    return c.FindIndexName(Index);
  }

  bool Exists(const AnsiString& Table) { return Db()->TableExists(Table, false, false); }

  // Prepares and runs one statement of SQL text; its rows affected.
  Integer RunText(const AnsiString& Sql) {
    // Takes the whole path from SQL text, where Run starts from a query that is already filled in.
    // No plan is requested, and the result cursor is ignored, so this suits statements judged by
    // their row count.
    TQueryStatement statement(Db());
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    return statement.RowsAffected();
  }
};

INSTANTIATE_TEST_SUITE_P(Databases, TableStatementTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// The second statement declares a single column, other, so a table wrongly created anew would show
// up as a lost row count or as one field instead of four.
TEST_P(TableStatementTest, CreateHonoursIfNotExistsAndRefusesAnExistingTableOtherwise) {
  CreateFoods();
  EXPECT_EQ((std::vector<std::string>{"id", "name", "kcal", "note"}), FieldNames("foods"));
  auto again = Statement(kStatementCreateTable, "CREATE TABLE SQL statement", "foods");
  AddColumn(*again->Query(), "other", 6);
  again->Query()->IfNotExists = 1;
  Run(*again);
  EXPECT_EQ(3, RecordCount("foods"));
  again->Query()->IfNotExists = 0;
  // The same object runs again with the option cleared, which shows that the flag alone decides
  // between doing nothing and raising the error.
  EXPECT_EQ(ROVADA_TABLEEXISTS, EngineErrorCode([&] { Run(*again); }));
  EXPECT_EQ(4u, FieldNames("foods").size());
}

TEST_P(TableStatementTest, IndexesAreAddedOnceAndDropped) {
  CreateFoods();
  auto create = Statement(kStatementCreateIndex, "CREATE INDEX SQL statement", "foods");
  // A descending, case-insensitive index that allows duplicates.
  AddIndex(*create->Query(), "by_name", {{"name", true}}, false, true);
  Run(*create);
  EXPECT_TRUE(HasIndex("foods", "by_name"));
  // The index exists by now, so this run has nothing to create and must end without an error.
  create->Query()->IfNotExists = 1;
  EXPECT_NO_THROW(Run(*create));

  auto drop = Statement(kStatementDropIndex, "DROP INDEX SQL statement", "foods");
  drop->Query()->IndexName = "by_name";
  Run(*drop);
  EXPECT_FALSE(HasIndex("foods", "by_name"));
  // The index went with the run before, so the same statement now names an unknown one; IfExists
  // then turns that error into a quiet success.
  EXPECT_EQ(ROVADA_INVALIDINDEXNAME, EngineErrorCode([&] { Run(*drop); }));
  drop->Query()->IfExists = 1;
  EXPECT_NO_THROW(Run(*drop));

  // PRIMARY: the user-defined key goes and the default one on RecordID comes back.
  auto primary = Statement(kStatementDropIndex, "DROP INDEX SQL statement", "foods");
  // The key was created with an empty name, yet PRIMARY finds it.
  primary->Query()->IndexName = "primary";
  Run(*primary);
  {
    TDataCursor c(Db());
    c.SetTableName("foods");
    c.OpenCursor();
    EXPECT_TRUE(c.HasDefaultPrimaryIndex());
  }
  // Only the default key is left at this point, and dropping PRIMARY again is accepted with the
  // rows untouched.
  primary->Query()->IfExists = 1;
  EXPECT_NO_THROW(Run(*primary));
  EXPECT_EQ(3, RecordCount("foods"));
}

TEST_P(TableStatementTest, DropIndexWithoutANameDropsAUserPrimaryKeyAndLeavesADefaultOneAsItIs) {
  // DROP INDEX t names the index whose name is empty: the primary index. A result table's primary index on
  // RecordID is compressed; it is the default one already and must keep the pages it has.
  RunText("CREATE TABLE nk (a INTEGER, b BOOLEAN)");
  RunText("CREATE INDEX nka ON nk (a)");
  RunText("CREATE TABLE pk (a INTEGER, b BOOLEAN, PRIMARY KEY (a))");
  // TRUE goes to the odd numbers, so of the 300 rows 150 have b set. That is the count each DELETE
  // below must report.
  for (int i = 0; i < 300; ++i) {
    const std::string values = " VALUES (" + std::to_string(i) + ", " + (i % 2 ? "TRUE" : "FALSE") + ")";
    RunText(("INSERT INTO nk" + values).c_str());
    RunText(("INSERT INTO pk" + values).c_str());
  }
  // The copy gets the rows of nk but not its index nka, which is why no index is expected on it
  // later.
  RunText("SELECT * INTO nkc FROM nk");
  for (const char* drop : {"DROP INDEX nkc", "DROP INDEX nkc.PRIMARY", "DROP INDEX nk", "DROP INDEX pk"}) {
    SCOPED_TRACE(drop);
    // "DROP INDEX " is 11 characters long, so the table name starts at offset 11. Three characters
    // cover nkc and cut off ".PRIMARY"; for a shorter name substr just stops at the end.
    const AnsiString table = Trim(AnsiString(drop).substr(11, 3));
    EXPECT_NO_THROW(RunText(drop));
    // An empty list means that verification found nothing wrong. It is asked before and after the
    // DELETE, since damaged index pages may only show once keys are removed.
    EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(Db(), table));
    {
      TDataCursor c(Db());
      c.SetTableName(table);
      c.OpenCursor();
      EXPECT_TRUE(c.HasDefaultPrimaryIndex());
      // The count leaves out the primary index: nk still has nka and gives 1, while nkc and pk
      // give 0.
      EXPECT_EQ(table == "nk" ? 1 : 0, c.GetIndexCount());
    }
    // Removes the 150 rows with b set and leaves 150. The INSERT at the end of the loop adds 150
    // TRUE rows again, so nkc, which is used by two cases, starts both with 300 rows.
    EXPECT_EQ(150, RunText("DELETE FROM " + table + " WHERE b"));
    EXPECT_EQ(150, RecordCount(table));
    EXPECT_EQ(std::vector<std::string>{}, sql_test::VerifyFindings(Db(), table));
    // The rows deleted come back for the next case.
    RunText("INSERT INTO " + table + " (a, b) SELECT a + 1, TRUE FROM " + table);
  }
}

TEST_P(TableStatementTest, AlterAddsAtAPositionRedefinesAndDropsKeepingTheRows) {
  CreateFoods();
  auto alter = Statement(kStatementAlterTable, "ALTER TABLE SQL statement", "foods");
  TDataQuery& q = *alter->Query();
  // Upper case on purpose: the column was created as note and must be found regardless of case.
  // The type is 0 because a drop states none.
  TCreateField* note = AddColumn(q, "NOTE", 0);
  note->Drop = 1;
  TCreateField* grams = AddColumn(q, "grams", 5);
  grams->Add = 1;
  // Positions count from 1, so grams lands between id and the renamed column.
  grams->AtPosition = 2;
  TCreateField* name = AddColumn(q, "name", 0);
  name->Redefine = 1;
  // Name, type and size change in one step, and the field keeps its place relative to kcal.
  name->NewColumnName = "title";
  name->DataType = 1;
  name->Size = 30;
  Run(*alter);
  EXPECT_EQ((std::vector<std::string>{"id", "grams", "title", "kcal"}), FieldNames("foods"));
  // Field numbers: the new one above the highest (not the count + 1 after the drop), the others their own.
  EXPECT_EQ(5, grams->FieldNumber);
  EXPECT_EQ(2, name->FieldNumber);
  EXPECT_EQ(4, note->FieldNumber);
  EXPECT_EQ(3, RecordCount("foods"));
  {
    TDataCursor c(Db());
    c.SetTableName("foods");
    c.OpenCursor();
    // Field 3 is title once grams has taken position 2, and its size has grown from 20 to 30.
    EXPECT_EQ(30, c.GetFieldDefinition(3)->Size);
  }

  // The restructured table numbers its fields by position; AT beyond the end appends.
  auto more = Statement(kStatementAlterTable, "ALTER TABLE SQL statement", "foods");
  TCreateField* extra = AddColumn(*more->Query(), "extra", 6);
  extra->Add = 1;
  extra->AtPosition = 100;
  Run(*more);
  // The first ALTER left four fields, now numbered 1 to 4, so the next free number is 5. Had grams
  // kept its 5 from before, this would be 6.
  EXPECT_EQ(5, extra->FieldNumber);
  EXPECT_EQ("extra", FieldNames("foods").back());

  // A move alone is a change too: REDEFINE ... AT restructures the table.
  auto move = Statement(kStatementAlterTable, "ALTER TABLE SQL statement", "foods");
  // Neither type nor name is given, so only the position differs: kcal goes from fourth to first
  // and the others move back by one.
  TCreateField* kcal = AddColumn(*move->Query(), "kcal", 0);
  kcal->Redefine = 1;
  kcal->AtPosition = 1;
  Run(*move);
  EXPECT_EQ((std::vector<std::string>{"kcal", "id", "grams", "title", "extra"}), FieldNames("foods"));
  EXPECT_EQ(3, RecordCount("foods"));
}

// The table of cases goes through preparation only, because the refusals arise there, before a
// table is changed.
TEST_P(TableStatementTest, AlterRefusesDuplicatesAndUnknownsUnlessTold) {
  CreateFoods();
  struct Case {
    const char* what;
    std::function<void(TDataQuery&)> build;
    const char* message;  // empty: accepted without a change
  };
  const Case cases[] = {
      {"duplicate",
       [](TDataQuery& q) { AddColumn(q, "KCAL", 7, 0, 0, 0, 2, 9)->Add = 1; },
       "Duplicate KCAL column not allowed in ALTER TABLE SQL statement"},
      {"duplicate if not exists",
       [](TDataQuery& q) {
         TCreateField* f = AddColumn(q, "kcal", 7);
         f->Add = 1;
         f->IfNotExists = 1;
       },
       ""},
      {"redefine unknown",
       [](TDataQuery& q) { AddColumn(q, "nothing", 0, 0, 0, 0, 2, 9)->Redefine = 1; },
       "Expected column name but instead found nothing in ALTER TABLE SQL statement"},
      {"drop unknown if exists",
       [](TDataQuery& q) {
         TCreateField* f = AddColumn(q, "nothing", 0);
         f->Drop = 1;
         f->IfExists = 1;
       },
       ""},
      {"add a second primary key",
       [](TDataQuery& q) {
         TCreateIndex* key = AddIndex(q, "", {{"name"}}, true);
         key->Add = 1;
         // The position is set on the index itself. Its column node stands at 1, 1, so the
         // expected 2, 9 can only come from here.
         key->Line = 2;
         key->Column = 9;
       },
       "Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto alter = Statement(kStatementAlterTable, "ALTER TABLE SQL statement", "foods");
    c.build(*alter->Query());
    if (*c.message == '\0') {
      EXPECT_NO_THROW(PrepareQuery(*alter->Query()));
      // A change skipped by IF EXISTS or IF NOT EXISTS must not leave the table marked for a
      // restructure that would rewrite it for nothing.
      EXPECT_EQ(0, alter->Query()->MustRestructure);
      continue;
    }
    const TEngineErrorInfo info = cursor_test::EngineErrorInfo([&] { PrepareQuery(*alter->Query()); });
    EXPECT_EQ(kSqlParseError, info.Code);
    EXPECT_EQ(c.message, info.MessageText);
    EXPECT_EQ(2, info.Line);
    EXPECT_EQ(9, info.Column);
  }
  // Dropping the primary key first lets ADD put a new one in its place.
  auto alter = Statement(kStatementAlterTable, "ALTER TABLE SQL statement", "foods");
  // Definitions are worked through in list order: with the drop first, the ADD meets no
  // user-defined key, unlike in the last case above.
  AddIndex(*alter->Query(), "", {})->Drop = 1;
  AddIndex(*alter->Query(), "", {{"name"}}, true)->Add = 1;
  Run(*alter);
  TDataCursor c(Db());
  c.SetTableName("foods");
  c.OpenCursor();
  // Index 0 is the primary one, and field 2 is name, so the key moved from id to name.
  EXPECT_EQ(2, c.GetIndexDefinition(0).FieldNumber(0));
  // A missing table with IF EXISTS prepares and changes nothing.
  auto missing = Statement(kStatementAlterTable, "ALTER TABLE SQL statement", "nowhere");
  missing->Query()->IfExists = 1;
  AddColumn(*missing->Query(), "x", 6)->Add = 1;
  EXPECT_NO_THROW(Run(*missing));
  EXPECT_FALSE(Exists("nowhere"));
}

TEST_P(TableStatementTest, EmptyExportImportOptimizeRenameAndDrop) {
  CreateFoods();
  // The file is used twice: exported here, then read back after the table has been emptied. The
  // export has to come first.
  const AnsiString file = Folder + "foods.txt";
  auto exporting = Statement(kStatementExportTable, "EXPORT TABLE SQL statement", "foods");
  exporting->Query()->FileName = file;
  exporting->Query()->WithHeaders = 1;
  std::vector<Integer> percents;
  exporting->SetProgressCallback(nullptr, [&](TObject*, Integer Percent) { percents.push_back(Percent); });
  EXPECT_EQ(3, Run(*exporting));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(percents.empty());
  // Without a column list the whole row is exported, and the statement must not keep a list it
  // filled in itself.
  EXPECT_FALSE(exporting->Query()->ColumnNameList && exporting->Query()->ColumnNameList->Count() > 0);

  auto empty = Statement(kStatementEmptyTable, "EMPTY TABLE SQL statement", "foods");
  // The affected rows are the three that were there before, although none is left afterwards.
  EXPECT_EQ(3, Run(*empty));
  EXPECT_EQ(0, RecordCount("foods"));

  auto importing = Statement(kStatementImportTable, "IMPORT TABLE SQL statement", "foods");
  importing->Query()->FileName = file;
  // Must match the export: the first line of the file holds the column names and would otherwise
  // be taken for a row.
  importing->Query()->WithHeaders = 1;
  EXPECT_EQ(3, Run(*importing));
  EXPECT_EQ(3, RecordCount("foods"));

  // Only the listed columns travel.
  auto some = Statement(kStatementExportTable, "EXPORT TABLE SQL statement", "foods");
  some->Query()->FileName = Folder + "names.txt";
  some->Query()->ColumnNameList = std::make_unique<TStringList>();
  some->Query()->ColumnNameList->Add("name");
  EXPECT_EQ(3, Run(*some));
  TStringList lines;
  lines.LoadFromFile(Folder + "names.txt");
  // WithHeaders is not set for this export, so the file has exactly one line per row.
  ASSERT_EQ(3, lines.Count());
  // 252 is the kcal value of the first row; its absence shows that unlisted columns stay out of
  // the file.
  EXPECT_EQ(AnsiString::npos, lines[0].find("252"));

  auto optimize = Statement(kStatementOptimizeTable, "OPTIMIZE TABLE SQL statement", "foods");
  optimize->Query()->NoBackup = 1;
  EXPECT_EQ(3, Run(*optimize));

  auto rename = Statement(kStatementRenameTable, "RENAME TABLE SQL statement", "foods");
  // A name outside ASCII, which the rename, the count and the drop below all have to carry
  // through.
  rename->Query()->NewTableName = "料理";
  Run(*rename);
  EXPECT_FALSE(Exists("foods"));
  EXPECT_EQ(3, RecordCount("料理"));

  auto drop = Statement(kStatementDropTable, "DROP TABLE SQL statement", "料理");
  Run(*drop);
  EXPECT_FALSE(Exists("料理"));
  // The table is already gone, so the second run reports a missing file, on the in-memory database
  // as well.
  EXPECT_EQ(ROVADA_OSENOENT, EngineErrorCode([&] { Run(*drop); }));
  drop->Query()->IfExists = 1;
  EXPECT_NO_THROW(Run(*drop));
}

TEST_P(TableStatementTest, VerifyAndRepairReportTheDamageThroughTheLogCallback) {
  CreateFoods();
  // Overwrites the record count in the data file's header with 99 while three rows are stored.
  // CreateFoods has closed its cursor by now, so no open cursor of this test works with the old
  // header.
  raw_files::PatchValue<Integer>(Db(), "foods.dat", kDataHeaderRecordCount, 99);
  std::vector<std::string> log;
  std::vector<Integer> percents;
  // Both statements write to the same two vectors, so the log is cleared between runs to keep the
  // counts separate.
  const auto watch = [&](TQueryStatement& S) {
    S.SetMaintenanceLogCallback(nullptr, [&](TObject*, const AnsiString& Text) { log.push_back(Text); });
    S.SetMaintenanceProgressCallback(nullptr, [&](TObject*, const AnsiString&, Integer P) { percents.push_back(P); });
  };
  auto verify = Statement(kStatementVerifyTable, "VERIFY TABLE SQL statement", "foods");
  watch(*verify);
  Run(*verify);
  // Three lines are one finding between an opening and a closing line, hence the look at log[1].
  // On the repaired table the finding drops out and two lines remain.
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ("Invalid total record count of 99", log[1]);
  EXPECT_FALSE(percents.empty());
  log.clear();
  auto repair = Statement(kStatementRepairTable, "REPAIR TABLE SQL statement", "foods");
  watch(*repair);
  Run(*repair);
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ("Invalid total record count of 99, error fixed", log[1]);
  log.clear();
  // The verify statement still has its call-backs from the first run, so running it again fills
  // the log without another watch.
  Run(*verify);
  EXPECT_EQ(2u, log.size());
  EXPECT_EQ(3, RecordCount("foods"));
}

}  // namespace
