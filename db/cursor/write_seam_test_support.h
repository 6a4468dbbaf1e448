// The fault layer under every file call that the code of this test binary makes to change a file: pwrite,
// ftruncate, fsync and fdatasync, rename, unlink, and the taking of a byte-range or whole-file lock. A test can
// look at the files just before a given call, make the n-th call fail (EIO, ENOSPC, or a write that stops
// short and leaves the disk full), let the process die there by SIGKILL (a write first putting a random part of
// its bytes into the file), or cut the power there: every file of one folder is then put back as it stood at
// its last sync, a file never synced empty, and the folder's names as they stood at its last sync (renames,
// creations and deletions since are lost, as a journaling file system loses them), and the process dies.
// Without a hook or a fault the calls go straight to the system, so the other tests of the binary are not
// touched. One layer per process; set it before any other thread writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace write_seam {

enum class TCall { Write, Truncate, Unlink, Sync, Rename, Lock };

// One call about to be made. Ordinal counts the calls from 1 since the hook was set (or the fault armed).
struct TEvent {
  TCall Call = TCall::Write;
  long Ordinal = 0;
  int Descriptor = -1;
  size_t Count = 0;  // the bytes of a write
};

// Called before each call; what it does (look, copy, kill) happens before the call is made. A hook that
// returns true makes the call fail as on a full disk (ENOSPC), without touching the file.
using THook = std::function<bool(const TEvent& Event)>;
void SetHook(THook Hook);
void ClearHook();

// Kills the process with SIGKILL at call Ordinal: a write there first puts a random part of its bytes (none
// to all, drawn with Seed) into the file; any other call there is not made.
void KillAt(long Ordinal, unsigned Seed);

enum class TFault {
  None,        // only count the calls
  Eio,         // the call fails with EIO, nothing done
  NoSpace,     // the call fails with ENOSPC, nothing done
  ShortWrite,  // a write puts part of its bytes and reports that part; every write after it fails with ENOSPC
  Kill,        // as KillAt
  PowerCut,    // the folder's files as at their last syncs, then SIGKILL
  Picture,     // the folder's files as at their last syncs are written into another folder; the call is made
};

// Arms one fault at call Ordinal, counted over every call from here on. The power cut keeps the files of
// Folder (a host path): from here on they count as synced as they stand now.
void ArmFault(long Ordinal, TFault Fault, unsigned Seed, const std::string& Folder);
// The calls counted since the hook was set or the fault armed.
long CallCount();
// Whether the armed fault's call came, and what kind of call it was.
bool FaultReached();
TCall FaultCall();
// Cuts the power at once (the folder given to ArmFault).
[[noreturn]] void PowerCutNow();
// Arms a picture at call Ordinal: what a power cut there would leave of Folder is written into Into (an
// existing folder, emptied first), and the process goes on. Ordinal 0: no call takes it.
void ArmPicture(long Ordinal, const std::string& Folder, const std::string& Into);
// Writes the picture at once (the folders given to ArmPicture).
void TakePicture();

const char* CallName(TCall Call);

}  // namespace write_seam
