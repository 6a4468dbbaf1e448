// Tests of upgrading tables of the older formats, written by a test-only writer from their layouts: 1.04,
// 2.00 and 3.00 tables (plain and encrypted) become current tables that verify clean and hold the old values;
// the log lines; reserved names; old constraint texts; refusals (current tables, unknown seeds, chains that
// loop); the old header as GetDataHeader gives it; a failing file step at each place; and the remote request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/old_table_writer_test_support.h"
#include "db/cursor/raw_table_files_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::TFailingDisk;
using Lines = std::vector<std::string>;

using old_tables::Int;
using old_tables::Null;
using old_tables::Text;

// The length runs through 70, 140, 210, 280, 350 and 20 for Ids 1 to 6 (6 * 70 = 420, and 420 %
// 400 = 20), so the values span one to several BLOB blocks. The letters start at a place that
// depends on Id, 'b' for Id 1 and 'c' for Id 2, so a memo attached to the wrong record shows up
// even where lengths would not tell.
std::string Memo(Integer Id) {
  std::string v(static_cast<size_t>(Id * 70 % 400), '\0');
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>('a' + (Id + i) % 26);
  return v;
}

// Kdata of the given version: Id (primary key), Name (ByName), Memo, Price (BCD, 2 decimals), Seq
// (auto-increment), Born (date); six records, the fifth deleted. The BLOB block size is not a multiple of 8.
old_tables::TTable OldKdata(Byte Version) {
  old_tables::TTable t;
  t.Version = Version;
  t.Fields = {{"Id", ftInteger}, {"Name", ftString, 0, 10}, {"Memo", ftBlob, fstMemo},
              {"Price", ftBCD, 0, 0, 2}, {"Seq", ftInteger, old_tables::kAutoInc}, {"Born", ftDate}};
  // Before 3.00 the word DATE stood for the current date.
  t.Fields[5].Default = Version >= 5 ? "CURRENT_DATE" : "DATE";
  // Fields are numbered from 1. The unnamed index on Id is the primary one and is read back as
  // slot 0; ByName becomes slot 1.
  t.Indexes = {{"", {1}, true}, {"ByName", {2}, false}};
  t.Text = {"Sys Text", {2}};
  t.TextParams = Version >= 5;
  t.StopWords = {"the", "and"};
  // "sakura" stands in records 2 and 6, so ByName has to carry a duplicate key through the
  // upgrade.
  const char* names[] = {"ume", "sakura", "kiku", "matsu", "fuji", "sakura"};
  for (Integer id = 1; id <= 6; ++id) {
    // Price is given in hundredths: Id 1 gets 12345, which is 123.45 with the field's two
    // decimals. Record 3 has a null memo and record 2 a null date, so nulls are covered for a BLOB
    // and for a plain field.
    t.Records.push_back({Int(id), Text(names[id - 1]), id == 3 ? Null() : Text(Memo(id)), Int(id * 12345),
                         Int(id), id == 2 ? Null() : Int(40000 + id)});
    t.Deleted.push_back(id == 5);
  }
  return t;
}

// Runs against the memory database when the parameter is true and the folder database when it is
// false. A test writes old files with Put, converts them with Upgrade, checks the result with
// Verify, and compares what Rows reads with what Expected derives from the same
// old_tables::TTable.
class UpgradeTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 public:
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }

  std::map<std::string, std::string> Put(const old_tables::TTable& T, const AnsiString& Name = "Kdata") {
    // Clears the live files and the ones an earlier upgrade kept. Tests call Put repeatedly for
    // the same name, and a table written without an index file must not pick up the previous one.
    for (const char* ext : {".dat", ".idx", ".blb", ".dup", ".iup", ".bup"}) raw_files::Delete(Db(), Name + ext);
    const std::map<std::string, std::string> files = old_tables::Write(T);
    for (const auto& f : files) raw_files::Write(Db(), Name + f.first, f.second);
    return files;
  }

  // Upgrades Name and gives the log (the repair's own lines left out).
  Lines Upgrade(const AnsiString& Name = "Kdata") {
    TDataCursor* c = NewCursor(Name, Db());
    // Set before the upgrade, as in Verify before the repair.
    c->Exclusive = true;
    Lines lines;
    bool inRepair = false;
    c->MaintenanceLog.Proc = [&](TObject*, const AnsiString& Text) {
      // The opening and closing lines of the repair switch the flag and are dropped themselves;
      // lines between them are dropped because the flag is set. Start and completion lines are cut
      // just after " at ", which removes the time and leaves a text that can be compared. A line
      // such as "already at the highest table version" has neither marker and stays whole.
      if (Text.find("Repair of table ") == 0) inRepair = Text.find(" started at ") != std::string::npos;
      else if (!inRepair) lines.push_back(Text.find(" started at ") != std::string::npos ||
                                                  Text.find(" completed at ") != std::string::npos
                                              ? Text.substr(0, Text.find(" at ") + 4)
                                              : Text);
      // Takes the upgrade's lines as well as the repair's, uncut, and goes on growing over several
      // calls, so a test that searches it clears it first.
      RepairLines.push_back(Text);
    };
    c->UpgradeTable(0, 0);
    // The handler refers to locals of this function, so the cursor must have let go of it by the
    // time UpgradeTable returns.
    EXPECT_FALSE(c->MaintenanceLog);
    return lines;
  }

  bool Verify(const AnsiString& Name = "Kdata") {
    TDataCursor* c = NewCursor(Name, Db());
    c->Exclusive = true;
    Lines lines;
    c->MaintenanceLog.Proc = [&](TObject*, const AnsiString& Text) { lines.push_back(Text); };
    const bool sound = c->RepairTable(true, false, false, false, 0, 0);
    // The log is shown just for an unsound table, one failure per line, so that the report says
    // what the check found and not merely that it returned false.
    if (!sound) {
      for (const std::string& l : lines) ADD_FAILURE() << l;
    }
    return sound;
  }

  struct TRow {
    std::string Name, Memo;
    Int64 Price = 0;
    Integer Seq = 0, Born = 0, RecordID = 0, Stamp = 0;
    bool BornNull = false;
    // Stamp is left out: Expected does not fill it, and the test of the old versions compares it
    // separately for the format where its value is known.
    bool operator==(const TRow& o) const {
      return Name == o.Name && Memo == o.Memo && Price == o.Price && Seq == o.Seq && Born == o.Born &&
             BornNull == o.BornNull && RecordID == o.RecordID;
    }
  };

  // Id -> row, read through the index of Slot.
  std::map<Integer, TRow> Rows(Integer Slot, const AnsiString& Name = "Kdata") {
    TDataCursor* c = OpenCursor(Name, Db());
    c->SetIndexNo(Slot);
    c->SetToBegin();
    std::map<Integer, TRow> rows;
    std::vector<Byte> r(c->RecordSize);
    std::vector<Byte> value(64);
    // Any result other than ROVADA_NONE ends the reading, an error as well as the end of the
    // table. Callers therefore compare the number of rows too.
    while (c->GetNextRecord(r.data()) == ROVADA_NONE) {
      bool isNull = false;
      Integer id = 0;
      c->GetField(1, r.data(), isNull, &id);
      TRow row;
      char name[16] = {};
      c->GetField(2, r.data(), isNull, name);
      row.Name = name;
      Integer size = 0;
      // Opening the BLOB gives its size, which sets the buffer before GetBlob fills it. A null
      // memo has size 0 and skips the read, so null and empty both appear here as an empty string;
      // Expected does the same.
      c->OpenBlob(3, r.data(), false, size, false, false, kBlobOpenRead);
      row.Memo.assign(static_cast<size_t>(size), '\0');
      Integer count = 0;
      if (size > 0) c->GetBlob(3, r.data(), false, count, size, &row.Memo[0], 0);
      c->FreeBlob(3, r.data(), true, false);
      c->GetField(4, r.data(), isNull, value.data());
      TBcd bcd;
      std::memcpy(&bcd, value.data(), sizeof(bcd));
      // The currency value counts ten-thousandths, the test tables hundredths: 123.45 is 1234500
      // here, and divided by 100 gives the 12345 that OldKdata wrote.
      row.Price = isNull ? 0 : BcdValueToCurrency(bcd).Value / 100;
      c->GetField(5, r.data(), isNull, &row.Seq);
      c->GetField(6, r.data(), row.BornNull, &row.Born);
      row.RecordID = TDataCursor::GetRecordID(r.data());
      row.Stamp = c->GetBlobStamp(r.data(), 3, false);
      // Rows with the same Id would overwrite one another, so a duplicated record appears as a
      // missing row in the size comparison.
      rows[id] = row;
    }
    c->CloseCursor(false);
    return rows;
  }

  static std::map<Integer, TRow> Expected(const old_tables::TTable& T) {
    std::map<Integer, TRow> rows;
    for (size_t n = 0; n < T.Records.size(); ++n) {
      if (T.Deleted[n]) continue;
      const auto& v = T.Records[n];
      TRow row;
      row.Name = v[1].S;
      row.Memo = v[2].Null ? std::string() : v[2].S;
      row.Price = v[3].I;
      row.Seq = static_cast<Integer>(v[4].I);
      row.BornNull = v[5].Null;
      row.Born = static_cast<Integer>(v[5].I);
      // The number is the position in the old file, deleted records included. With the fifth
      // record deleted, Id 6 must still have record number 6, not 5.
      row.RecordID = static_cast<Integer>(n + 1);
      rows[static_cast<Integer>(v[0].I)] = row;
    }
    return rows;
  }

  Lines RepairLines;
};

INSTANTIATE_TEST_SUITE_P(Databases, UpgradeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

TEST_P(UpgradeTest, TablesOfEachOldVersionBecomeCurrentTablesHoldingTheirValues) {
  const TStorageSettings& s = StorageEngine().Settings();
  // These are the format bytes of 1.04, 2.00 and 3.00, in that order.
  for (const Byte version : {Byte(2), Byte(4), Byte(5)}) {
    SCOPED_TRACE(TDataEngine::GetTableVersionText(version));
    const old_tables::TTable table = OldKdata(version);
    const std::map<std::string, std::string> files = Put(table);
    RepairLines.clear();
    const Lines log = Upgrade();
    // The six records include the deleted one, but its memo is not among the BLOB blocks. With 86
    // bytes of data in a block, the four live memos need 1, 2, 4 and 1 blocks, which makes 8.
    const Lines want = {"Upgrade of table Kdata to version 4.00 started at ",
                        "Field definitions of Kdata upgraded to latest table version 4.00",
                        "6 records of Kdata upgraded to latest table version 4.00",
                        "Index definitions of Kdata upgraded to latest table version 4.00",
                        "BLOB header of Kdata upgraded to latest table version 4.00",
                        // Values of 70, 140, 280 and 20 bytes in blocks of 104 - 18 bytes.
                        "8 BLOB blocks of Kdata upgraded to latest table version 4.00",
                        "Upgrade of table Kdata to version 4.00 completed at "};
    EXPECT_EQ(want, log);
    // The closing repair counted the records.
    EXPECT_NE(RepairLines.end(), std::find(RepairLines.begin(), RepairLines.end(),
                                           std::string("Invalid total record count of 0, error fixed")));
    EXPECT_TRUE(Verify());
    const std::map<Integer, TRow> rows = Rows(0);
    std::map<Integer, TRow> expected = Expected(table);
    EXPECT_EQ(expected.size(), rows.size());
    for (auto& e : expected) {
      SCOPED_TRACE(e.first);
      EXPECT_TRUE(e.second == rows.at(e.first));
      // Before 2.00 the stamps are numbered by record and BLOB field.
      if (version < 4) {
        EXPECT_EQ(e.second.RecordID, rows.at(e.first).Stamp);
      }
    }
    // Both maps are ordered by Id, so this compares the contents reached through ByName with those
    // reached through the primary index, whatever order the records came in.
    EXPECT_EQ(rows, Rows(1));
    // The indexes, the options and the text index came along.
    TDataCursor* c = OpenCursor("Kdata", Db());
    // The count leaves out the primary index in slot 0. That index was defined by the old table,
    // which is why it is not reported as the default one below.
    EXPECT_EQ(1, c->GetIndexCount());
    EXPECT_EQ("ByName", c->GetIndexDefinition(1).Name());
    EXPECT_FALSE(c->HasDefaultPrimaryIndex());
    EXPECT_EQ(104, c->GetBlobBlockSize());
    EXPECT_EQ(4096, c->GetIndexPageSize());
    EXPECT_EQ(3, c->GetUserMajorVersion());
    EXPECT_EQ(7, c->GetUserMinorVersion());
    EXPECT_EQ("old", c->GetTableDescription());
    EXPECT_EQ("CURRENT_DATE", c->GetFieldDefinition(6)->DefaultValue);
    // Seq reaches 6 in the last record, and the value read here is that last number, not 7.
    EXPECT_EQ(6, c->GetNextAutoIncValue());
    // OldKdata writes the text index parameters from version 5 on, so the older formats have
    // nothing to compare.
    if (version >= 5) {
      EXPECT_EQ(1, c->GetIndexDefinition(kTextIndexSlot).FieldCount());
      TLocaleStringList* words = c->GetTextIndexStopWords();
      EXPECT_EQ(2, words->Count());
      EXPECT_TRUE(c->GetTextIndexSpaceChars().Contains(' '));
    }
    c->CloseCursor(false);
    // The old files stay, unchanged, under the upgrade extensions.
    EXPECT_EQ(files.at(".dat"), raw_files::Read(Db(), "Kdata" + s.TableDataUpgradeExtension));
    EXPECT_EQ(files.at(".idx"), raw_files::Read(Db(), "Kdata" + s.TableIndexUpgradeExtension));
    EXPECT_EQ(files.at(".blb"), raw_files::Read(Db(), "Kdata" + s.TableBlobUpgradeExtension));
  }
}

TEST_P(UpgradeTest, AnEmptyStopWordComesAlongWithTheOthers) {
  old_tables::TTable table = OldKdata(5);
  table.StopWords = {"the", "", "and"};
  Put(table);
  Upgrade();
  EXPECT_TRUE(Verify());
  TDataCursor* c = OpenCursor("Kdata", Db());
  TLocaleStringList* words = c->GetTextIndexStopWords();
  std::vector<std::string> got;
  for (Integer i = 0; i < words->Count(); ++i) got.push_back((*words)[i]);
  // The comparison does not depend on the order in which the list returns its words; after
  // sorting, the empty one comes first.
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<std::string>{"", "and", "the"}), got);
  c->CloseCursor(false);
}

TEST_P(UpgradeTest, ATableOfShortRecordsWithoutAnIndexFileUpgradesToo) {
  // Records of 14 bytes (no checksum in the old layout), a file shorter than a current header.
  old_tables::TTable table;
  table.Version = 2;
  table.Fields = {{"Kazu", ftInteger}};
  table.IndexFile = false;
  for (Integer i = 1; i <= 3; ++i) table.Records.push_back({Int(i * 11)});
  table.Deleted = {false, false, false};
  const std::map<std::string, std::string> files = Put(table);
  // A precondition of the test: with a larger file, reading a whole current header from the old
  // file would not run past its end.
  ASSERT_LT(files.at(".dat").size(), static_cast<size_t>(kTableHeaderSize));
  Byte header[kTableHeaderSize];
  AnsiString password;
  NewCursor("Kdata", Db())->GetDataHeader(header, password, -1);
  // The header is given in terms other than the old file's own: the record size reads 32 although
  // the old records take 14 bytes.
  EXPECT_EQ(32, HeaderWord(header, kDataHeaderRecordSize));
  Upgrade();
  EXPECT_TRUE(Verify());
  TDataCursor* c = OpenCursor("Kdata", Db());
  // The old table defined no index at all, so the upgraded one falls back on the default primary
  // index.
  EXPECT_TRUE(c->HasDefaultPrimaryIndex());
  c->SetToBegin();
  EXPECT_EQ((std::vector<Integer>{11, 22, 33}), cursor_test::NextIds(c));
}

TEST_P(UpgradeTest, ReservedNamesAreRenamedAndACurrentTableIsLeftAlone) {
  old_tables::TTable table = OldKdata(5);
  table.Fields[1].Name = "recordhash";
  // Keeps the primary index and drops ByName, which was built on the field that gets renamed.
  table.Indexes.resize(1);
  Put(table);
  Lines log = Upgrade();
  // Guards the access to log[1], where the renaming is reported right after the start line.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("Field name 'recordhash' is a reserved field name and has been changed to '_recordhash'", log[1]);
  TDataCursor* c = OpenCursor("Kdata", Db());
  EXPECT_EQ("_recordhash", c->GetFieldDefinition(2)->Name);
  c->CloseCursor(false);
  EXPECT_TRUE(Verify());

  const std::string data = raw_files::Read(Db(), "Kdata.dat");
  log = Upgrade();
  EXPECT_EQ((Lines{"Kdata is already at the highest table version of 4.00, upgrade aborted"}), log);
  EXPECT_EQ(data, raw_files::Read(Db(), "Kdata.dat"));
  // The byte at offset 8 holds the table version; 7 is above the current one. Both version
  // refusals end in a log line and a normal return, unlike the refusals over seeds, passwords or
  // corrupt chains, which raise.
  raw_files::PatchValue<Byte>(Db(), "Kdata.dat", 8, 7);
  log = Upgrade();
  EXPECT_EQ((Lines{"Kdata is already at a higher table version then the current engine version, upgrade aborted"}), log);
}

TEST_P(UpgradeTest, EncryptedTablesNeedTheSeedsAndThePassword) {
  TScramblerSeeds seeds;
  seeds.Known = true;
  seeds.HeaderLow = 0x31;
  seeds.HeaderHigh = 0xC7;
  seeds.DataLow = 0x5A;
  seeds.DataHigh = 0x0E;
  old_tables::TTable table = OldKdata(4);
  table.Encrypted = true;
  table.Password = "kagi";
  table.Seeds = seeds;
  const std::map<std::string, std::string> files = Put(table);
  // Unknown seeds, wrong seeds, a password the session does not hold: refused, the old files untouched.
  EXPECT_EQ(ROVADA_BADSIGNATURE, EngineErrorCode([&] { Upgrade(); }));
  TScramblerSeeds wrong = seeds;
  wrong.HeaderLow = 0x32;
  Engine.SetOldTableScramblerSeeds(wrong);
  // Any error will do here, since a header unscrambled with a wrong seed gives no particular one
  // to rely on.
  EXPECT_NE(0, EngineErrorCode([&] { Upgrade(); }));
  Engine.SetOldTableScramblerSeeds(seeds);
  EXPECT_EQ(ROVADA_NOTSUFFTABLERIGHTS, EngineErrorCode([&] { Upgrade(); }));
  EXPECT_EQ(files.at(".dat"), raw_files::Read(Db(), "Kdata.dat"));
  // No kept copy exists, so the refusals came before the old files were set aside.
  EXPECT_FALSE(raw_files::Exists(Db(), "Kdata.dup"));

  // The header as GetDataHeader shows it, the password only once the session holds it.
  Byte header[kTableHeaderSize];
  AnsiString password;
  TDataCursor* closed = NewCursor("Kdata", Db());
  EXPECT_EQ(ROVADA_NOTSUFFTABLERIGHTS, EngineErrorCode([&] { closed->GetDataHeader(header, password, -1); }));
  Session->AddPassword("kagi");
  closed->GetDataHeader(header, password, -1);
  EXPECT_EQ("kagi", password);
  EXPECT_EQ(4, header[kHeaderFormat]);
  EXPECT_EQ(1, header[kDataHeaderEncrypted]);
  EXPECT_EQ(6, HeaderWord(header, kDataHeaderFieldCount));
  EXPECT_EQ(104, HeaderInt32(header, kDataHeaderBlobBlockSize));
  // The old header carries no record count, which is why the repair that closes an upgrade reports
  // a total of 0 and corrects it. The next record number is there: six records were written, so it
  // is 7.
  EXPECT_EQ(0, HeaderInt32(header, kDataHeaderRecordCount));
  EXPECT_EQ(7, HeaderInt32(header, kHeaderNextUnit));
  EXPECT_EQ(3, closed->GetUserMajorVersion());
  // Opening is refused until the table is upgraded.
  EXPECT_EQ(ROVADA_OLDVERSION, EngineErrorCode([&] { OpenCursor("Kdata", Db()); }));

  Upgrade();
  EXPECT_TRUE(Verify());
  std::map<Integer, TRow> expected = Expected(table);
  const std::map<Integer, TRow> rows = Rows(1);
  ASSERT_EQ(expected.size(), rows.size());
  for (auto& e : expected) EXPECT_TRUE(e.second == rows.at(e.first)) << e.first;
  TDataCursor* c = OpenCursor("Kdata", Db());
  EXPECT_TRUE(c->IsEncrypted());
}

TEST_P(UpgradeTest, ChainsThatLoopRefuseTheUpgradeAndLeaveTheOldTable) {
  struct TCase {
    const char* Name;
    bool Params, Blob;
    Word Code;
  };
  // One chain is looped at a time, and the error code tells which of the two was being followed.
  for (const TCase& c : {TCase{"parameter pages", true, false, ROVADA_INDEXCORRUPT},
                         TCase{"BLOB blocks", false, true, ROVADA_MEMOCORRUPT}}) {
    SCOPED_TRACE(c.Name);
    old_tables::TTable table = OldKdata(5);
    table.LoopParams = c.Params;
    table.LoopBlob = c.Blob;
    const std::map<std::string, std::string> files = Put(table);
    EXPECT_EQ(c.Code, EngineErrorCode([&] { Upgrade(); }));
    for (const auto& f : files) EXPECT_EQ(f.second, raw_files::Read(Db(), "Kdata" + f.first)) << f.first;
    TStringList names;
    Db()->GetTableNames(&names);
    // One name means that no half-built table was left behind in the database.
    EXPECT_EQ(1, names.Count());
  }
}

TEST_P(UpgradeTest, AFailingFileStepLeavesTheOldTableOrTheUpgradedOneWhole) {
  const old_tables::TTable table = OldKdata(2);
  // Fails the first file step, then the second, and so on, with a freshly written table each time.
  // The loop has no fixed bound: it ends with the first run in which n lies beyond the last step
  // and nothing fails.
  for (Integer n = 1;; ++n) {
    SCOPED_TRACE(n);
    const std::map<std::string, std::string> files = Put(table);
    TFailingDisk disk(n);
    bool raised = false;
    try {
      Upgrade();
    } catch (const Exception&) {
      raised = true;
    }
    // The hook must be gone before the second upgrade and the checks below, which use files
    // themselves.
    SetTableFileStepHook({});
    const bool failed = !disk.FailedStep.empty();
    // A step may fail without an exception reaching the caller. Then the table must already be the
    // upgraded one, and the checks after this block hold for it without a second attempt.
    if (raised) {
      for (const auto& f : files) EXPECT_EQ(f.second, raw_files::Read(Db(), "Kdata" + f.first)) << disk.FailedStep;
      // And it can be upgraded still.
      Upgrade();
    }
    EXPECT_TRUE(Verify()) << disk.FailedStep;
    EXPECT_EQ(5u, Rows(0).size()) << disk.FailedStep;
    TStringList names;
    Db()->GetTableNames(&names);
    EXPECT_EQ(1, names.Count()) << disk.FailedStep;
    if (!failed) break;
  }
}

TEST(OldConstraintTextTest, TextsOfTheTableLocaleBecomeEngineNeutralOnes) {
  TDataEngine engine;
  struct TCase {
    const char* Text;
    Byte Type;
    const char* Want;
  };
  // Keywords are matched without regard to case and according to the field type: "TIME" becomes
  // CURRENT_TIME in a timestamp as well as in a time field. Text that cannot be read as a value of
  // the type, such as "not a date", comes back unchanged.
  const TCase cases[] = {
      {"", ftDate, ""},
      {"abc", ftString, "abc"},
      {"12", ftInteger, "12"},
      {"date", ftDate, "CURRENT_DATE"},
      {"2007-01-31", ftDate, "2007-01-31"},
      {"not a date", ftDate, "not a date"},
      {"1.5", ftFloat, "1.5"},
      {"12.25", ftBCD, "12.25"},
      {"Time", ftTime, "CURRENT_TIME"},
      {"13:05", ftTime, "13:05"},
      {"NOW", ftTimeStamp, "CURRENT_TIMESTAMP"},
      {"DATE", ftTimeStamp, "CURRENT_DATE"},
      {"TIME", ftTimeStamp, "CURRENT_TIME"},
      {"2007-01-31", ftTimeStamp, "2007-01-31"},
      {"TRUE", ftBoolean, "TRUE"},
  };
  TEngineFormatSettings saved;
  // The format settings outlive this test, so they are saved here and put back at the end. A
  // failed EXPECT does not leave the function, so the restoring call is still reached after a
  // mismatch.
  TDataEngine::SaveFormatSettings(saved);
  TEngineFormatSettings formats;
  engine.GetLocaleFormats(0, formats);
  TDataEngine::RestoreFormatSettings(formats);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    AnsiString converted;
    TDataCursor::ConvertOldConstraintText(c.Text, c.Type, converted);
    EXPECT_EQ(c.Want, converted);
  }
  TDataEngine::RestoreFormatSettings(saved);
}

using RemoteUpgradeTest = cursor_test::RemoteTest;

TEST_F(RemoteUpgradeTest, TheRequestCarriesTheTableNameAndBothOptionBytes) {
  Cursor->SetTableName("Kdata");
  Cursor->Exclusive = true;
  // The reply has to be queued before the call, which sends its request and takes the answer
  // within UpgradeTable.
  Channel->Replies.push_back({0, 0, {}});
  Cursor->UpgradeTable(3, 4);
  ASSERT_EQ(1u, Channel->Requests.size());
  EXPECT_EQ(500, Channel->Requests[0].Code);
  // The 5 ahead of the name is the length of "Kdata". The two options have different values so
  // that sending them in the wrong order would be noticed.
  EXPECT_EQ((std::vector<std::string>{F::IntegerItem(5), "Kdata", F::ByteItem(3), F::ByteItem(4)}),
            Channel->Requests[0].Items);
}

}  // namespace
