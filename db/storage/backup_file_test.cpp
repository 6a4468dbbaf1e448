/*
 * Drives backup, backup information and restore through a real TDataDirectory working on real
 * files in a folder made for the test. The directory gets its tables from a factory whose tables
 * are thin wrappers around three plain files, so a test can write known bytes, back them up,
 * overwrite them and compare what comes back. The fixture collects the log and progress callbacks,
 * and the factory keeps the flush and lock counts, so the order of work is checked as well as the
 * bytes. The damage cases change single bytes of a finished backup at offsets worked out from the
 * file layout, so a change of the layout must be followed here.
 */
#include "db/storage/backup_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/backup_stream.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

using TLines = std::vector<AnsiString>;

// Answers as a local session and leaves the remote calls empty, so the directory works on the
// files of its own folder.
struct TLocalSession : TDirectorySession {
  bool IsRemote() const override { return false; }
  bool IsServerSession() const override { return false; }
  Integer GetServerVersion() const override { return 0; }
  void RemoteGetTableNames(LongWord, TStrings*) override {}
  bool RemoteTableExists(LongWord, const AnsiString&) override { return false; }
  void RemoteStartTransaction(LongWord, const std::vector<AnsiString>&) override {}
  void RemoteCommitTransaction(LongWord, bool, bool) override {}
  void RemoteRollbackTransaction(LongWord) override {}
};

// A table whose files are plain files of the folder, opened while the table is open. It counts its flushes
// and each copy of one of its files made while its read lock was not held.
struct TFilesTable : TDirectoryTable, TBackupTable {
  // Counts: the factory's flush and unlocked-copy counts of this table name, which outlive the table.
  TFilesTable(const AnsiString& Folder, const AnsiString& Name, Integer* Counts)
      : Counts(Counts), FFolder(Folder), FName(Name) {}
  AnsiString TableName() const override { return FName; }
  bool IsExclusive() const override { return false; }
  bool IsInUse() const override { return Users > 0; }
  bool InTransaction() const override { return false; }
  Integer LockSlot() const override { return 0; }
  void OpenTable(bool, bool, bool Counted) override {
    static const char* const extensions[] = {".dat", ".idx", ".blb"};
    for (Integer kind = 0; kind < 3; ++kind) {
      auto file = std::make_unique<TEngineFile>();
      file->FileName = FFolder + FName + extensions[kind];
      // Data and index files are opened unconditionally, a BLOB file only when there is one.
      // Files[2] therefore stays null for a table without BLOBs, which is what HasBlobFile
      // reports.
      if (kind < 2 || file->Exists()) {
        file->Open();
        Files[kind] = std::move(file);
      }
    }
    if (Counted) ++Users;
  }
  void CloseTable(bool) override {
    if (Users > 0) --Users;
    // The files are closed on every call, whatever the user count still says, and the next
    // OpenTable opens them again.
    for (auto& file : Files) file.reset();
  }
  void StartTransaction() override {}
  void CommitTransaction(bool, bool) override {}
  void RollbackTransaction() override {}

  // Nothing is kept in memory here, so a flush has only to be counted.
  void FlushTable() override { ++Counts[0]; }
  void BackupReadLock() override { ReadLocked = true; }
  void BackupReadUnlock() override { ReadLocked = false; }
  bool HasBlobFile() const override { return Files[2] != nullptr; }
  TEngineFile* BackupFile(Integer Kind) override {
    // Fetching a file stands for copying it, so the lock is checked at this point: a fetch outside
    // BackupReadLock and BackupReadUnlock adds to the second count.
    if (!ReadLocked) ++Counts[1];
    return Files[Kind].get();
  }
  // Files[Kind] is used without a null check, so kind 2 may be asked for only when HasBlobFile is
  // true.
  Int64 BackupFileLength(Integer Kind) override { return Files[Kind]->GetSize(); }

  std::unique_ptr<TEngineFile> Files[3];
  Integer Users = 0;
  bool ReadLocked = false;
  Integer* Counts;

 private:
  AnsiString FFolder;
  AnsiString FName;
};

struct TFilesFactory : TDirectoryTableFactory {
  TDirectoryTable* NewTable(TDataDirectory* Directory, const AnsiString& Name, const AnsiString&) override {
    // The first use of a name creates its pair of counts as zeros. A map keeps its elements in
    // place when others are added, so the pointer handed to the table stays valid while further
    // tables are made.
    return new TFilesTable(Directory->DirectoryPath(), Name, Counts[Name].data());
  }
  // Per table name: flushes, and copies made without the read lock.
  std::map<AnsiString, std::array<Integer, 2>> Counts;
};

// Test bytes that depend on position and seed: seed 1 starts 13, 20, 27. They repeat only every
// 251 bytes, which divides no power-of-two block size, so a lost or repeated block would show. Two
// small seeds that differ give different bytes at every position.
AnsiString Pattern(size_t Size, Integer Seed) {
  AnsiString bytes(Size, '\0');
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(Seed) * 13) % 251);
  return bytes;
}

class BackupFileTest : public testing::Test {
 protected:
  BackupFileTest() {
    // The process id keeps test programs running at the same time in separate folders. The backup
    // file goes into the parent folder, beside the database folder, so StrayFiles does not see it.
    Parent = "C:\\backup_" + std::to_string(getpid()) + "\\";
    Folder = Parent + "db\\";
    ForceDirectories(Folder);
    BackupName = Parent + "zimra.bak";
    directory = std::make_unique<TDataDirectory>(&session, &factory, Folder, "Zimra");
    directory->SetLogCallback([this](const AnsiString& m) { Log.push_back(m); });
    directory->SetProgressCallback([this](const AnsiString& t, Integer p) { Progress.push_back(t + " " + std::to_string(p)); });
  }
  ~BackupFileTest() override {
    // The directory goes first, while its folder, its session, its factory and the Log and
    // Progress lists its callbacks write to still exist. Those lists are declared after it and
    // would otherwise be destroyed before it.
    directory.reset();
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(HostPath(Parent), ignored);
  }

  static void WriteFile(const AnsiString& Name, const AnsiString& Bytes) {
    TEngineFile f;
    f.FileName = Name;
    f.CreateFile();
    if (!Bytes.empty()) f.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
    f.Close();
  }
  static AnsiString ReadFile(const AnsiString& Name) {
    TEngineFile f;
    f.FileName = Name;
    // A text no pattern produces, so a missing file compares unequal to an empty one.
    if (!f.Exists()) return "<missing>";
    f.Open();
    AnsiString bytes(static_cast<size_t>(f.GetSize()), '\0');
    f.Seek(0, 0);
    if (!bytes.empty()) f.Read(&bytes[0], static_cast<Integer>(bytes.size()));
    f.Close();
    return bytes;
  }
  // Kokyaku: data of 70000 bytes (two chunks), index, BLOBs; Ryouri: data and index only.
  void WriteTables(Integer Seed) {
    // Each file gets its own seed, so files swapped with each other are noticed, and the same file
    // differs between WriteTables(1) and WriteTables(2).
    WriteFile(Folder + "Kokyaku.dat", Pattern(70000, Seed));
    WriteFile(Folder + "Kokyaku.idx", Pattern(25088, Seed + 1));
    WriteFile(Folder + "Kokyaku.blb", Pattern(1000, Seed + 2));
    WriteFile(Folder + "Ryouri.dat", Pattern(512, Seed + 3));
    WriteFile(Folder + "Ryouri.idx", Pattern(25088 + 4096, Seed + 4));
  }
  std::vector<AnsiString> TableFiles() {
    // The tests index this result: 0 to 2 are Kokyaku's data, index and BLOBs, 3 and 4 are
    // Ryouri's data and index.
    std::vector<AnsiString> files;
    for (const char* name : {"Kokyaku.dat", "Kokyaku.idx", "Kokyaku.blb", "Ryouri.dat", "Ryouri.idx"})
      files.push_back(ReadFile(Folder + name));
    return files;
  }
  // The folder's files that are neither table files nor the lock file.
  std::vector<std::string> StrayFiles() {
    std::vector<std::string> stray;
    for (const auto& e : std::filesystem::directory_iterator(HostPath(Folder))) {
      const std::string ext = e.path().extension().string();
      // A temporary .tmp file left by a restore ends up in this list.
      if (ext != ".dat" && ext != ".idx" && ext != ".blb" && ext != ".lck") stray.push_back(e.path().string());
    }
    return stray;
  }
  // The lines of the log without the two that carry the time.
  TLines TimelessLog() const {
    TLines lines;
    for (const AnsiString& line : Log) {
      // Lines such as "Backup of table Kokyaku completed" stay, because no " at " follows the
      // word.
      if (line.find(" started at ") == AnsiString::npos && line.find(" completed at ") == AnsiString::npos)
        lines.push_back(line);
    }
    return lines;
  }

  TLocalSession session;
  TFilesFactory factory;
  std::unique_ptr<TDataDirectory> directory;
  AnsiString Parent, Folder, BackupName;
  TLines Log, Progress;
};

TEST_F(BackupFileTest, TablesComeBackAsTheyWereBackedUp) {
  // The second round finds the first round's backup file under the same name and has to replace
  // it.
  for (Byte compression : {Byte(0), Byte(6)}) {
    SCOPED_TRACE(static_cast<int>(compression));
    WriteTables(1);
    const std::vector<AnsiString> original = TableFiles();
    Log.clear();
    Progress.clear();
    // The stored date is that of the start of the backup, so it must lie between the two readings.
    const TDateTime before = Now();
    ASSERT_TRUE(BackupDatabase(*directory, BackupName, "月曜の控え", compression, {"Kokyaku", "Ryouri.dat"}));
    const TDateTime after = Now();
    // The lengths are those of the table files, not of what is stored, so one list serves both
    // compression levels. Ryouri's index has 25088 + 4096 = 29184 bytes.
    const TLines expected = {"Backup file " + BackupName + " created",
                             "Starting backup of table Kokyaku",
                             "Backing up table Kokyaku (data) 70000 bytes",
                             "Backing up table Kokyaku (index) 25088 bytes",
                             "Backing up table Kokyaku (BLOBs) 1000 bytes",
                             "Backup of table Kokyaku completed",
                             "Starting backup of table Ryouri",
                             "Backing up table Ryouri (data) 512 bytes",
                             "Backing up table Ryouri (index) 29184 bytes",
                             "Backup of table Ryouri completed"};
    EXPECT_EQ(expected, TimelessLog());
    EXPECT_EQ("Backup of database " + ExcludeTrailingBackslash(Folder) + " started at ", Log.front().substr(0, Log.front().find(" at ") + 4));
    EXPECT_NE(std::find(Progress.begin(), Progress.end(), "Kokyaku (data) 100"), Progress.end());
    EXPECT_NE(std::find(Progress.begin(), Progress.end(), "Ryouri (indexes) 100"), Progress.end());
    ASSERT_EQ(2u, factory.Counts.size());
    for (auto& [name, counts] : factory.Counts) {
      EXPECT_EQ(1, counts[0]) << name << " flushed once";
      EXPECT_EQ(0, counts[1]) << name << " copied only under its read lock";
      // The factory outlives the round, so its counts go back to zero for the next one.
      counts = {0, 0};
    }

    AnsiString description;
    std::vector<AnsiString> names;
    TDateTime date = 0;
    ASSERT_TRUE(GetBackupInfo(*directory, BackupName, description, names, date));
    EXPECT_EQ("月曜の控え", description);
    EXPECT_EQ(std::vector<AnsiString>({"Kokyaku", "Ryouri"}), names);
    EXPECT_GE(date, before);
    EXPECT_LE(date, after);

    // New contents in every file show which ones a restore replaced and which it left alone.
    WriteTables(2);
    const std::vector<AnsiString> changed = TableFiles();
    // Only Ryouri: Kokyaku's streams are skipped by their lengths.
    Log.clear();
    // The extension is stripped and case is ignored when names are matched; the log then shows the
    // spelling stored in the backup, "Ryouri".
    ASSERT_TRUE(RestoreDatabase(*directory, BackupName, {"RYOURI.dat"}));
    std::vector<AnsiString> now = TableFiles();
    EXPECT_EQ(changed[0], now[0]);
    EXPECT_EQ(changed[2], now[2]);
    EXPECT_EQ(original[3], now[3]);
    EXPECT_EQ(original[4], now[4]);
    EXPECT_EQ(TLines({"Backup file " + BackupName + " read", "Starting restore of table Ryouri",
                      "Restoring table Ryouri (data) 512 bytes", "Restoring table Ryouri (indexes) 29184 bytes",
                      "Restore of table Ryouri completed"}),
              TimelessLog());

    ASSERT_TRUE(RestoreDatabase(*directory, BackupName, {"Kokyaku", "Ryouri"}));
    EXPECT_EQ(original, TableFiles());
    EXPECT_EQ(std::vector<std::string>(), StrayFiles());
  }
}

// The header and the first entry of a plain backup, byte by byte: 16 digest, 8 version, 8 date,
// 1 + 0 description, 4 count, 1 + 6 name; then 1 + 10 "Ryouri.dat", 4 has-BLOB, 8 length, the 512 bytes.
TEST_F(BackupFileTest, APlainBackupHoldsItsItemsAtTheirPlaces) {
  WriteTables(1);
  ASSERT_TRUE(BackupDatabase(*directory, BackupName, "", 0, {"Ryouri"}));
  const AnsiString b = ReadFile(BackupName);
  ASSERT_GE(b.size(), 63u + 512u);
  EXPECT_EQ(0, std::memcmp(b.data(), StorageEngine().SignatureDigest().data(), 16));
  Int64 version;
  std::memcpy(&version, b.data() + 16, 8);
  EXPECT_EQ(42800, version);
  // The description's length byte follows 16 + 8 + 8 = 32 bytes. An empty description keeps the
  // later offsets fixed; each byte of text would move them by one.
  EXPECT_EQ(0, b[32]);
  Integer count;
  // The count starts at 33, which is not aligned for an integer, so it is copied out.
  std::memcpy(&count, b.data() + 33, 4);
  EXPECT_EQ(1, count);
  EXPECT_EQ(AnsiString("\x06Ryouri", 7), b.substr(37, 7));
  EXPECT_EQ(AnsiString("\x0ARyouri.dat", 11), b.substr(44, 11));
  Integer hasBlob;
  std::memcpy(&hasBlob, b.data() + 55, 4);
  EXPECT_EQ(0, hasBlob);
  Int64 length;
  std::memcpy(&length, b.data() + 59, 8);
  EXPECT_EQ(512, length);
  // WriteTables(1) fills Ryouri.dat with seed 1 + 3 = 4.
  EXPECT_EQ(Pattern(512, 4), b.substr(67, 512));
}

TEST_F(BackupFileTest, AFailedBackupLeavesNoBackupFile) {
  WriteTables(1);
  // Kokyaku could be backed up, Missing has no files: one bad name fails the whole backup, and no
  // partial file may stay.
  EXPECT_FALSE(BackupDatabase(*directory, BackupName, "", 6, {"Kokyaku", "Missing"}));
  EXPECT_EQ("<missing>", ReadFile(BackupName));
  EXPECT_EQ(0u, Log.back().find("Error during backup of database " + ExcludeTrailingBackslash(Folder) + " - "));
}

// Each damage of a backup makes the restore fail; a table whose files were not all read keeps its own.
TEST_F(BackupFileTest, ADamagedBackupLeavesTheExistingTablesUntouched) {
  // Header: digest 16, version 8, date 8, description 1, count 4 (at 33), "Kokyaku" 8, "Ryouri" 7: 52 bytes.
  // Kokyaku's entry: name 52-63, has BLOB 64-67, length 68-75, data stream from 76 (plain: 70000 bytes;
  // compressed: marker 76-91, level 92, first chunk length 93-96, chunk from 97); the index name follows.
  auto cutBeforeBlobName = [](AnsiString& b) { b.resize(b.find(AnsiString("\x0BKokyaku.blb", 12)) - 5); };
  // Replacements keep the length of what they replace, so the length bytes before them still hold:
  // "..\Koky.dat" has 11 characters like "Kokyaku.dat". The index name starts at 76 + 70000 + 1 =
  // 70077. Byte 36 is the high byte of the count, so 0x80 makes it negative; byte 96 is the high
  // byte of the chunk length, so 0x7F asks for about two billion bytes. Setting byte 16 to 1 turns
  // version 42800 (0xA730) into 42753.
  const struct {
    const char* Name;
    Byte Compression;
    std::function<void(AnsiString&)> Damage;
    bool KokyakuRestored;  // it was read whole before the damage
  } cases[] = {
      {"cut inside Kokyaku's index", 0, cutBeforeBlobName, false},
      {"cut inside Kokyaku's compressed index", 6, cutBeforeBlobName, false},
      {"cut inside Ryouri", 0, [](AnsiString& b) { b.resize(b.size() - 10); }, true},
      {"a chunk longer than the file", 6, [](AnsiString& b) { b[96] = 0x7F; }, false},
      {"a chunk that is not compressed data", 6, [](AnsiString& b) { b[99] ^= 0x55; }, false},
      {"foreign digest", 0, [](AnsiString& b) { b[0] ^= 1; }, false},
      {"unknown engine version", 0, [](AnsiString& b) { b[16] = 1; }, false},
      {"negative table count", 0, [](AnsiString& b) { b[36] = '\x80'; }, false},
      {"has BLOB file neither 0 nor 1", 0, [](AnsiString& b) { b[64] = 7; }, false},
      {"a data file name outside the folder", 0, [](AnsiString& b) { b.replace(53, 11, "..\\Koky.dat"); }, false},
      {"another file's name in the index's place", 0,
       [](AnsiString& b) { b.replace(70077, 11, "Kokyaku.blb"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteTables(1);
    const std::vector<AnsiString> original = TableFiles();
    ASSERT_TRUE(BackupDatabase(*directory, BackupName, "", c.Compression, {"Kokyaku", "Ryouri"}));
    AnsiString bytes = ReadFile(BackupName);
    // Confirms that Kokyaku's entry starts at 52, since otherwise the damages would hit other
    // bytes than those meant.
    ASSERT_EQ(AnsiString("\x0BKokyaku.dat", 12), bytes.substr(52, 12));
    c.Damage(bytes);
    WriteFile(BackupName, bytes);
    // The tables change after the backup, so a file that was wrongly restored cannot pass for one
    // left alone.
    WriteTables(2);
    const std::vector<AnsiString> existing = TableFiles();
    Log.clear();
    EXPECT_FALSE(RestoreDatabase(*directory, BackupName, {"Kokyaku", "Ryouri"}));
    // The message must begin with this text; the reason after the dash differs from case to case
    // and is left open.
    EXPECT_EQ(0u, Log.back().find("Error during restore of database " + ExcludeTrailingBackslash(Folder) + " - "));
    const std::vector<AnsiString> now = TableFiles();
    // Tables are put in place one by one. When the cut lies in Ryouri, Kokyaku has already been
    // swapped in and holds the backed-up bytes; in the other cases its existing files must remain.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(c.KokyakuRestored ? original[i] : existing[i], now[i]) << i;
    EXPECT_EQ(existing[3], now[3]);
    EXPECT_EQ(existing[4], now[4]);
    // Files already read for the failed table must be gone too, such as Kokyaku's data when its
    // index is cut.
    EXPECT_EQ(std::vector<std::string>(), StrayFiles());
    // This is where the stored name "..\Koky.dat" would lead from the database folder.
    EXPECT_FALSE(std::filesystem::exists(HostPath(Parent + "Koky.dat")));
  }
}

TEST_F(BackupFileTest, TheInformationOfAFileThatIsNoBackupIsRefused) {
  // 100 bytes are more than the digest, version and date take together, so the content and not the
  // length makes this no backup.
  WriteFile(BackupName, Pattern(100, 3));
  // The results start out filled, so the checks below show that a refused file clears the
  // description and the names.
  AnsiString description = "x";
  std::vector<AnsiString> names = {"y"};
  TDateTime date = 1;
  EXPECT_FALSE(GetBackupInfo(*directory, BackupName, description, names, date));
  EXPECT_EQ("", description);
  EXPECT_TRUE(names.empty());
  // A file that does not exist gives false as well, not an exception.
  EXPECT_FALSE(GetBackupInfo(*directory, Parent + "none.bak", description, names, date));
}

}  // namespace
