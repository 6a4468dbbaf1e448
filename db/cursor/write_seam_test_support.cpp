// The calls of the seam, defined in the test binary itself so that they stand in for the C library's for all of
// the binary's own code; the system call behind each is made directly.
#include "db/cursor/write_seam_test_support.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <random>

namespace write_seam {
namespace {

THook& Hook() {
  static THook hook;
  return hook;
}

long& Calls() {
  static long calls = 0;
  return calls;
}

long& KillOrdinal() {
  static long ordinal = 0;
  return ordinal;
}

unsigned& KillSeed() {
  static unsigned seed = 0;
  return seed;
}

ssize_t RealPwrite(int Descriptor, const void* Buffer, size_t Count, off_t Offset) {
  return static_cast<ssize_t>(syscall(SYS_pwrite64, Descriptor, Buffer, Count, Offset));
}

enum class TOutcome { Make, Fail, Die };

// Runs the hook for one call: make it, fail it, or die there (after TornCount bytes for a write).
TOutcome Before(TCall Call, int Descriptor, size_t Count, size_t& TornCount) {
  if (!Hook() && KillOrdinal() == 0) return TOutcome::Make;
  TEvent event;
  event.Call = Call;
  event.Ordinal = ++Calls();
  event.Descriptor = Descriptor;
  event.Count = Count;
  if (Hook() && Hook()(event)) {
    errno = ENOSPC;
    return TOutcome::Fail;
  }
  if (KillOrdinal() == 0 || event.Ordinal != KillOrdinal()) return TOutcome::Make;
  std::mt19937 random(KillSeed());
  TornCount = Count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, Count)(random);
  return TOutcome::Die;
}

[[noreturn]] void Die() {
  raise(SIGKILL);
  _exit(137);
}

}  // namespace

void SetHook(THook Value) {
  Calls() = 0;
  Hook() = std::move(Value);
}

void ClearHook() {
  Hook() = nullptr;
  KillOrdinal() = 0;
  Calls() = 0;
}

void KillAt(long Ordinal, unsigned Seed) {
  Calls() = 0;
  KillOrdinal() = Ordinal;
  KillSeed() = Seed;
}

}  // namespace write_seam

extern "C" ssize_t pwrite(int Descriptor, const void* Buffer, size_t Count, off_t Offset) {
  size_t torn = 0;
  switch (write_seam::Before(write_seam::TCall::Write, Descriptor, Count, torn)) {
    case write_seam::TOutcome::Fail:
      return -1;
    case write_seam::TOutcome::Die:
      if (torn > 0) write_seam::RealPwrite(Descriptor, Buffer, torn, Offset);
      write_seam::Die();
    case write_seam::TOutcome::Make:
      break;
  }
  return write_seam::RealPwrite(Descriptor, Buffer, Count, Offset);
}

extern "C" ssize_t pwrite64(int Descriptor, const void* Buffer, size_t Count, off_t Offset) {
  return pwrite(Descriptor, Buffer, Count, Offset);
}

extern "C" int ftruncate(int Descriptor, off_t Length) noexcept {
  size_t torn = 0;
  const write_seam::TOutcome outcome = write_seam::Before(write_seam::TCall::Truncate, Descriptor, 0, torn);
  if (outcome == write_seam::TOutcome::Die) write_seam::Die();
  if (outcome == write_seam::TOutcome::Fail) return -1;
  return static_cast<int>(syscall(SYS_ftruncate, Descriptor, Length));
}

extern "C" int unlink(const char* Path) noexcept {
  size_t torn = 0;
  const write_seam::TOutcome outcome = write_seam::Before(write_seam::TCall::Unlink, -1, 0, torn);
  if (outcome == write_seam::TOutcome::Die) write_seam::Die();
  if (outcome == write_seam::TOutcome::Fail) return -1;
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, Path, 0));
}
