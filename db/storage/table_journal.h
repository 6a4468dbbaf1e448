// TTableJournal: the rollback journal that makes each write unit of a table (a post, a delete, the flush of an
// exclusive table, a commit) all or nothing against a process that is killed in the middle of it. Before a
// unit overwrites bytes of the table's data, index or BLOB file, the journal saves those bytes, once per unit,
// in a file of its own beside the data file (the table name with kTableJournalExtension); when the unit is
// whole the journal is removed: its file is emptied, and an empty (or missing) file is no journal. The file
// stays open between units, because making and deleting a file for every post would cost more than all the
// rest of the journal; the table deletes it, empty, when it closes. A journal found on disk is a unit that
// never finished: Recover writes the saved bytes back and cuts each file to its length before the unit, so the
// table is again as it was, and deletes the journal. The table owns its journal, attaches it to its three
// files and calls it only under its write lock (or its exclusive open); it is used by the table's thread.
//
// A saved entry reaches the journal file before the table bytes it guards are written, so any kill leaves
// either no change of the unit's in the table files or a journal that covers every change. Nothing is forced
// to the disk for that: the system keeps a killed process's writes. Only a durable unit (a flush or commit
// that must reach the disk, or a session that asks it of every write) flushes the journal, and its folder when
// it is new, before the table bytes it guards, and the emptied journal again at the unit's end, so that a
// power cut leaves it before or after the unit.
//
// Journal file (little-endian). Header, 32 bytes:
//
// | offset | size | item                                                                             |
// |--------|------|----------------------------------------------------------------------------------|
// | 0      | 8    | signature "RVJOURNL"                                                             |
// | 8      | 4    | format version: 1                                                                |
// | 12     | 4    | reserved, 0                                                                      |
// | 16     | 8    | unit stamp: a number drawn anew for every journal; every entry's check covers it |
// | 24     | 4    | reserved, 0                                                                      |
// | 28     | 4    | CRC-32 of bytes 0-27                                                             |
//
// Entries follow from offset 32, each 20 bytes and then its saved bytes, up to the end of the file or the
// first entry that is cut short or fails its check (an entry being written when the writer died, whose table
// bytes were therefore never written):
//
// | offset | size | item                                                                             |
// |--------|------|----------------------------------------------------------------------------------|
// | 0      | 1    | kind: 1 saved bytes, 2 length of the file before the unit                        |
// | 1      | 1    | file: 0 data file, 1 index file, 2 BLOB file                                     |
// | 2      | 2    | reserved, 0                                                                      |
// | 4      | 4    | n: the count of saved bytes (kind 1), 0 (kind 2)                                 |
// | 8      | 8    | kind 1: the file offset of the saved bytes; kind 2: the length                   |
// | 16     | 4    | CRC-32 of the unit stamp, bytes 0-15 of the entry and the n saved bytes           |
// | 20     | n    | the saved bytes, as they stood in the file                                       |
//
// A file's length before the unit is recorded when a write of the unit first reaches past the file's end; a
// unit that never does records no length for the file, which is then not cut. When several lengths are
// recorded for a file, the smallest holds.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/storage/engine_file.h"
#include "platform/os/plain_file.h"
#include "platform/rtl/sys_types.h"

constexpr const char* kTableJournalExtension = ".jnl";

// The numbers of the table files in a journal.
constexpr Integer kJournalDataFile = 0;
constexpr Integer kJournalIndexFile = 1;
constexpr Integer kJournalBlobFile = 2;
constexpr Integer kJournalFileCount = 3;

using TJournalFiles = std::array<TEngineFile*, kJournalFileCount>;

class TTableJournal {
 public:
  TTableJournal() = default;
  // An unfinished unit's journal stays on disk, for the next opener to roll back.
  ~TTableJournal();
  TTableJournal(const TTableJournal&) = delete;
  TTableJournal& operator=(const TTableJournal&) = delete;

  // The journal's host file name for a table whose data file has the given (Windows) name: the data file's
  // name on the host with kTableJournalExtension in place of its extension.
  static std::string HostNameFor(const AnsiString& DataFileName);

  // Journals the writes of Files (by journal number; a null entry is a file the table does not have) into
  // HostName. Files are the table's own open files; the journal reads the bytes to save through them and
  // writes saved bytes back through TEngineFile::Write, which no journal sees.
  void Attach(const std::string& HostName, const TJournalFiles& Files);
  // Stops journaling; an unfinished unit's journal stays on disk.
  void Detach();
  // Deletes the journal file when it is empty (no unit is in it). REQUIRES: no unit of any process can be
  // writing it (the table's write lock or its exclusive open is held).
  void DeleteIfEmpty();
  bool Attached() const { return !FHostName.empty(); }
  const std::string& HostName() const { return FHostName; }
  // With SyncWrites every batch of saved bytes is flushed to the disk before the table bytes it guards, and
  // the journal's end (Commit) is flushed too.
  void SetSyncWrites(bool Value) { FSyncWrites = Value; }

  // Before Count bytes are written at Offset of file FileNo (Count 0: the file is cut at Offset), saves the
  // bytes of that range no earlier write of the unit saved; the first such write of a unit makes the journal
  // file. Raises the file's 9217 or 9218 when the bytes cannot be read or saved, so the write is not made.
  // REQUIRES: attached; the file's access lock is held; the caller seeks to Offset again before writing.
  void BeforeWrite(Integer FileNo, Int64 Offset, Integer Count);
  // As BeforeWrite, but the entries wait for WriteSaved: a flush saves the ranges of all its writes first and
  // then writes the journal once. REQUIRES: as BeforeWrite.
  void Save(Integer FileNo, Int64 Offset, Integer Count);
  void WriteSaved();
  // As Save for the file's header of Size bytes at offset 0; when the header was not saved in this unit yet,
  // EndOf tells from its bytes where the file ended before the unit (-1: it cannot), which spares reading at
  // and past that end.
  void SaveHeader(Integer FileNo, Integer Size, const std::function<Int64(const Byte*)>& EndOf);
  // A unit has written since the last Commit or Rollback.
  bool Active() const { return FActive; }
  // The unit is whole: the journal is emptied.
  void Commit();
  // The active unit is undone from its journal (as Recover does), and the journal removed.
  void Rollback();
  // Forgets the active unit without touching its journal, which stays on disk for a later Recover.
  void Abandon() {
    Reset();
    FFile.Close();
  }

  // Whether a journal is on disk: a journal file that is not empty (one a unit that never finished left, unless
  // this journal is active).
  bool FoundOnDisk() const;
  // Rolls back the unit of the journal found on disk, through Files (by default the attached ones), and
  // deletes the journal file; false when there is none. A journal whose header never got written guarded
  // nothing and is only deleted. With Sync the restored files are flushed to the disk before the journal goes.
  // REQUIRES: nobody else can be writing the table (its write lock or an exclusive open is held).
  bool Recover(bool Sync);
  static bool Recover(const std::string& HostName, const TJournalFiles& Files, bool Sync);

 private:
  struct TFileState {
    // The ranges saved in this unit, start -> end, disjoint and merged.
    std::map<Int64, Int64> Saved;
    // The length before the unit, once a short read showed it; -1 while unknown.
    Int64 OldLength = -1;
  };

  void Start(TEngineFile& File);
  // Up to Count bytes of the file at Offset (fewer at its end).
  Integer ReadFile(Integer FileNo, Int64 Offset, Byte* Buffer, Integer Count);
  Int64 FileSize(Integer FileNo);
  // Marks [From, To) saved; returns the parts of it that were not.
  std::vector<std::pair<Int64, Int64>> TakeUnsaved(TFileState& State, Int64 From, Int64 To);
  void AppendEntry(Byte Kind, Integer FileNo, Int64 Offset, const Byte* Bytes, Integer Count);
  void Flush(TEngineFile& File);
  void Reset();

  std::string FHostName;
  TJournalFiles FFiles{};
  bool FSyncWrites = false;
  // The journal file, open from the first unit of an attachment on; emptied after each unit.
  TPlainFile FFile;
  bool FActive = false;
  std::uint64_t FStamp = 0;
  Int64 FSize = 0;
  std::vector<Byte> FPending;  // entries not yet in the file
  std::array<TFileState, kJournalFileCount> FStates;
  std::vector<Byte> FScratch;
  // Descriptors of the table files of their own, for reading saved bytes without the engine file's lock test;
  // opened at the first read of an attachment (a file that cannot be opened so is read through the engine).
  std::array<TPlainFile, kJournalFileCount> FReaders;
  std::array<bool, kJournalFileCount> FReaderTried{};
};
