// A seam under every pwrite, ftruncate and unlink that the code of this test binary makes: a test can let a
// process die at one exact write, with only part of that write in the file as when a process is killed in the
// middle of one, or look at the files just before a given write. Without a hook the calls go straight to the
// system, so the other tests of the binary are not touched. One hook per process; set it before any other
// thread writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace write_seam {

enum class TCall { Write, Truncate, Unlink };

// One call about to be made. Ordinal counts the calls from 1 since the hook was set.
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
// to all, drawn with Seed) into the file; a truncation or an unlink there is not made.
void KillAt(long Ordinal, unsigned Seed);

}  // namespace write_seam
