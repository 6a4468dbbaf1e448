// The swap of a table's files for new ones (a restore, an alteration that copies the table, an optimization),
// made so that at every instant, also across a kill or a power cut, the next opener finds one whole table:
// the old one or the new one. The new files are complete, closed and synced first; then the swap is recorded
// in a small journal beside the table (the table name with kSwapJournalExtension), synced with its folder,
// before the first rename; the old files step aside, the new ones take their names, the folder is synced, and
// only then are the old files removed and the journal deleted. A journal found on disk is a swap that did not
// finish: its new files are whole, so FinishLeftSwap carries it forward. The swapping process holds the
// journal open exclusively, so that no other process finishes a swap that is still running. Files of the
// in-memory database die with the process, and are swapped by plain renames. Used by one thread at a time.
//
// Swap journal, little-endian:
//
// | item          | size      | content                                                                  |
// |---------------|-----------|--------------------------------------------------------------------------|
// | signature     | 8         | "RVSWAP01"                                                               |
// | flags         | 4         | bit 0: the old files are kept under their aside names                    |
// | count N       | 4         | the files of the swap                                                    |
// | files         | N entries | each three names (2-byte length, then the bare name in the folder):      |
// |               |           | the table's file, the new file (empty: the table file goes), the aside   |
// | table journal | 2 + n     | the bare host name of the table's rollback journal, which goes with it   |
// | check         | 4         | CRC-32 of everything before                                              |
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

constexpr const char* kSwapJournalExtension = ".swp";

// One file of a swap, each a path in the table's folder. Source empty: the table's file goes (a BLOB file the
// new table does not have). Aside: where the old file steps aside, and a stale file of that name is removed.
struct TSwapFile {
  AnsiString Target;
  AnsiString Source;
  AnsiString Aside;
};

// Puts the Sources in place of the Targets. Journal is the swap journal's path (the table's path with
// kSwapJournalExtension); TableJournal the host name of the table's rollback journal, which belongs to the old
// files and is removed with them (empty: none). KeepAside keeps the old files under the aside names. A failure
// before the new files stand puts the old ones back where it can; what it cannot undo the next open carries
// forward. Raises the engine error of the failing step.
// REQUIRES: the Sources are whole and closed; no one has the Targets open.
void SwapTableFiles(const AnsiString& Journal, const std::vector<TSwapFile>& Files, bool KeepAside,
                    const std::string& TableJournal, bool InMemory);

// Finishes the swap a dead process left in Journal: true when there was one. A journal that never became whole
// (the process died writing it, before any rename) is only removed. A swap that is still running elsewhere
// raises 11013. Errors of the finishing steps are raised.
bool FinishLeftSwap(const AnsiString& Journal);

// Writes the named closed file through to the disk (9218 when the system refuses).
void SyncClosedFile(const AnsiString& FileName);
// Writes the names of the file's folder through to the disk (9218 when the system refuses).
void SyncFolderOf(const AnsiString& FileName);
