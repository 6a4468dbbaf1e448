// The calls of the fault layer, defined in the test binary itself so that they stand in for the C library's
// for all of the binary's own code; the system call behind each is made directly, and so are the layer's own
// reads and writes of the files it keeps for a power cut.
#include "db/cursor/write_seam_test_support.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <random>
#include <vector>

namespace write_seam {
namespace {

// Everything the layer remembers between calls. Two modes share it: with a hook or KillOrdinal
// set, Before looks at writes, truncations and deletions only; with Armed set it looks at all six
// kinds. Each mode is entered through ClearHook, so a count or picture from an earlier one never
// leaks in.
struct TLayer {
  THook Hook;
  long Calls = 0;
  long KillOrdinal = 0;
  unsigned Seed = 0;
  // The armed fault; Armed also counts the calls of the newer kinds (syncs, renames, locks), which the hooks
  // and KillAt never saw.
  bool Armed = false;
  TFault Fault = TFault::None;
  long FaultOrdinal = 0;
  bool Reached = false;
  TCall ReachedCall = TCall::Write;
  // Set once a write was cut short; from then on each armed write fails before it is counted.
  bool DiskFull = false;
  // The power cut's picture of Folder: each name's inode as at the folder's last sync, each inode's bytes as
  // at its last sync, and descriptors that keep those inodes from being reused meanwhile.
  std::string Folder;
  std::string PictureFolder;
  std::map<std::string, ino_t> Names;
  std::map<ino_t, std::string> Synced;
  std::vector<int> Pins;
};

// Built at first use, so a file call made while other static objects are still being constructed
// finds a ready layer.
TLayer& Layer() {
  static TLayer layer;
  return layer;
}

// Goes straight to the kernel, past the functions defined below, so the layer's own file work is
// neither counted nor failed. Pointers are passed as long.
long RawCall(long Number, long A, long B = 0, long C = 0, long D = 0, long E = 0) {
  return syscall(Number, A, B, C, D, E);
}

ssize_t RealPwrite(int Descriptor, const void* Buffer, size_t Count, off_t Offset) {
  return static_cast<ssize_t>(syscall(SYS_pwrite64, Descriptor, Buffer, Count, Offset));
}

// Reads by offset, so the file position that the descriptor's owner relies on does not move.
std::string ReadWhole(int Descriptor) {
  std::string bytes;
  char chunk[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = static_cast<ssize_t>(syscall(SYS_pread64, Descriptor, chunk, sizeof(chunk), at));
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

// Asks the kernel for the path behind a descriptor. readlink writes no terminating zero, hence the
// explicit length; a failure gives an empty string.
std::string PathOf(int Descriptor) {
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", Descriptor);
  char target[4096];
  const ssize_t n = static_cast<ssize_t>(RawCall(SYS_readlink, reinterpret_cast<long>(link),
                                                 reinterpret_cast<long>(target), sizeof(target) - 1));
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The folder's regular files by name, each opened for reading (the caller owns the descriptors).
std::map<std::string, int> OpenFolderFiles(const std::string& Folder) {
  std::map<std::string, int> files;
  DIR* dir = opendir(Folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = Folder + "/" + name;
    const int fd = static_cast<int>(RawCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path.c_str()),
                                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      RawCall(SYS_close, fd);
      continue;
    }
    files[name] = fd;
  }
  closedir(dir);
  return files;
}

// The folder's names as they stand now become the synced ones; with Contents the files' bytes too.
void TakeFolder(bool Contents) {
  TLayer& l = Layer();
  // The old descriptors are closed only after the new ones are open. A file in both pictures is
  // thus held throughout, and its inode number cannot pass to another file whose bytes would then
  // be mixed up with it in Synced.
  std::vector<int> old = std::move(l.Pins);
  l.Pins.clear();
  l.Names.clear();
  for (const auto& file : OpenFolderFiles(l.Folder)) {
    struct stat st;
    fstat(file.second, &st);
    l.Names[file.first] = st.st_ino;
    // Without Contents a file that was never synced gets a name but no entry in Synced, and
    // LayPicture then writes it empty.
    if (Contents) l.Synced[st.st_ino] = ReadWhole(file.second);
    l.Pins.push_back(file.second);
  }
  for (const int fd : old) RawCall(SYS_close, fd);
}

// A sync went through: what it made durable joins the power cut's picture.
void AfterSync(int Descriptor) {
  TLayer& l = Layer();
  if (!l.Armed || (l.Fault != TFault::PowerCut && l.Fault != TFault::Picture) || l.Folder.empty()) return;
  struct stat st;
  if (fstat(Descriptor, &st) != 0) return;
  const std::string path = PathOf(Descriptor);
  if (S_ISDIR(st.st_mode)) {
    // The comparison is textual, so Folder must be spelled as the kernel reports it: absolute,
    // links resolved, no trailing slash. A folder sync makes names durable, not bytes, hence
    // false.
    if (path == l.Folder) TakeFolder(false);
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  // The added slash keeps a neighbour out: with Folder /tmp/a, /tmp/a/x matches and /tmp/ab/x does
  // not.
  const bool inFolder = path.compare(0, l.Folder.size() + 1, l.Folder + "/") == 0;
  bool named = false;
  // A file moved out of the folder since its last sync still has its old name in the picture, so
  // its newly synced bytes belong there too. A new file in the folder is the reverse case: its
  // bytes are kept now, but it appears in the picture only once a folder sync records its name.
  for (const auto& name : l.Names) named = named || name.second == st.st_ino;
  if (inFolder || named) l.Synced[st.st_ino] = ReadWhole(Descriptor);
}

// SIGKILL cannot be caught, so no destructor runs and no buffer is flushed, as in a real crash.
// 137 is 128 + 9, the status a shell shows for that signal.
[[noreturn]] void Die() {
  raise(SIGKILL);
  _exit(137);
}

// Lays into Into what a power cut now would leave of the folder.
void LayPicture(const std::string& Into) {
  TLayer& l = Layer();
  // Emptied first, so that names created since the last folder sync vanish. After write x.tmp,
  // sync it, rename it to x, a cut before the folder's sync brings back x with its old bytes, and
  // x.tmp only if an earlier folder sync had recorded that name.
  for (const auto& file : OpenFolderFiles(Into)) {
    RawCall(SYS_close, file.second);
    const std::string path = Into + "/" + file.first;
    RawCall(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(path.c_str()), 0);
  }
  for (const auto& name : l.Names) {
    const std::string path = Into + "/" + name.first;
    const int fd = static_cast<int>(RawCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path.c_str()),
                                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd < 0) continue;
    const auto synced = l.Synced.find(name.second);
    if (synced != l.Synced.end() && !synced->second.empty())
      RealPwrite(fd, synced->second.data(), synced->second.size(), 0);
    RawCall(SYS_close, fd);
  }
}

// The picture is laid over the live folder itself. That works because names and bytes are held in
// memory, not read from the files being deleted.
[[noreturn]] void CutPower() {
  LayPicture(Layer().Folder);
  Die();
}

enum class TOutcome { Make, Fail, Die, Short };

bool OldKind(TCall Call) { return Call == TCall::Write || Call == TCall::Truncate || Call == TCall::Unlink; }

// Runs the layer for one call: make it, fail it (errno set), die there (after TornCount bytes for a write), or
// make a write short (TornCount bytes).
TOutcome Before(TCall Call, int Descriptor, size_t Count, size_t& TornCount) {
  TLayer& l = Layer();
  if (l.Armed) {
    // Tested before the count, so refused writes use up no ordinal: after a short write at call 3,
    // CallCount stays 3 however many writes follow, while a truncation then becomes call 4.
    if (l.DiskFull && Call == TCall::Write) {
      errno = ENOSPC;
      return TOutcome::Fail;
    }
    const long ordinal = ++l.Calls;
    // Equality makes the fault strike once; later calls go through, except writes once DiskFull is
    // set.
    if (l.Fault == TFault::None || ordinal != l.FaultOrdinal) return TOutcome::Make;
    l.Reached = true;
    l.ReachedCall = Call;
    // Seeded afresh at the fault, so the same Seed and Count tear the write at the same byte on
    // each run.
    std::mt19937 random(l.Seed);
    switch (l.Fault) {
      case TFault::Eio:
        errno = EIO;
        return TOutcome::Fail;
      case TFault::NoSpace:
        errno = ENOSPC;
        return TOutcome::Fail;
      case TFault::ShortWrite:
        // Only a write of at least 2 bytes can be split with something done and something left.
        // Anything else fails outright, and the disk does not count as full afterwards.
        if (Call != TCall::Write || Count < 2) {
          errno = ENOSPC;
          return TOutcome::Fail;
        }
        l.DiskFull = true;
        // Between 1 and Count - 1: a 100-byte write puts 1 to 99 bytes, never none and never all.
        TornCount = std::uniform_int_distribution<size_t>(1, Count - 1)(random);
        return TOutcome::Short;
      case TFault::Kill:
        // Here both ends are allowed, so the process may die with the write not begun or wholly
        // done.
        TornCount = Count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, Count)(random);
        return TOutcome::Die;
      case TFault::PowerCut:
        // Does not return, so control cannot run on into the next case.
        CutPower();
      case TFault::Picture:
        LayPicture(l.PictureFolder);
        return TOutcome::Make;
      case TFault::None:
        break;
    }
    return TOutcome::Make;
  }
  // Other kinds leave without being counted, so ordinals given to KillAt stay the same however
  // many syncs, renames or locks the code makes.
  if ((!l.Hook && l.KillOrdinal == 0) || !OldKind(Call)) return TOutcome::Make;
  TEvent event;
  event.Call = Call;
  event.Ordinal = ++l.Calls;
  event.Descriptor = Descriptor;
  event.Count = Count;
  // The hook runs inside the call, with the ordinal already taken. If it makes a write, truncation
  // or deletion of its own through these functions, that call enters here again and is counted as
  // well.
  if (l.Hook && l.Hook(event)) {
    errno = ENOSPC;
    return TOutcome::Fail;
  }
  if (l.KillOrdinal == 0 || event.Ordinal != l.KillOrdinal) return TOutcome::Make;
  std::mt19937 random(l.Seed);
  TornCount = Count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, Count)(random);
  return TOutcome::Die;
}

// The outcome of a call that is not a write: -1 for a failure (errno set), else 0 to make it.
int Gate(TCall Call, int Descriptor) {
  size_t torn = 0;
  switch (Before(Call, Descriptor, 0, torn)) {
    case TOutcome::Die:
      Die();
    case TOutcome::Fail:
    case TOutcome::Short:
      return -1;
    case TOutcome::Make:
      break;
  }
  return 0;
}

// Argument is read as a pointer only after the command is known to be a lock command; for others
// it may be a plain integer. Releasing a lock and asking about one are not counted.
bool TakesLock(int Command, long Argument) {
  if (Command != F_SETLK && Command != F_SETLKW && Command != F_OFD_SETLK && Command != F_OFD_SETLKW) return false;
  const auto* lock = reinterpret_cast<const struct flock*>(Argument);
  return lock != nullptr && lock->l_type != F_UNLCK;
}

}  // namespace

void SetHook(THook Value) {
  ClearHook();
  Layer().Hook = std::move(Value);
}

// Closes the pinned descriptors before forgetting them. ReachedCall keeps its old value, so
// FaultCall means something only while FaultReached is true.
void ClearHook() {
  TLayer& l = Layer();
  l.Hook = nullptr;
  l.KillOrdinal = 0;
  l.Calls = 0;
  l.Armed = false;
  l.Fault = TFault::None;
  l.FaultOrdinal = 0;
  l.Reached = false;
  l.DiskFull = false;
  for (const int fd : l.Pins) RawCall(SYS_close, fd);
  l.Pins.clear();
  l.Names.clear();
  l.Synced.clear();
  l.Folder.clear();
  l.PictureFolder.clear();
}

void KillAt(long Ordinal, unsigned Seed) {
  ClearHook();
  Layer().KillOrdinal = Ordinal;
  Layer().Seed = Seed;
}

// Folder has to be stored before TakeFolder, which reads it from the layer. An Ordinal of 0
// matches no call, since the first is number 1; the calls are then merely counted.
void ArmFault(long Ordinal, TFault Fault, unsigned Seed, const std::string& Folder) {
  ClearHook();
  TLayer& l = Layer();
  l.Seed = Seed;
  l.Fault = Fault;
  l.FaultOrdinal = Ordinal;
  l.Folder = Folder;
  if (!Folder.empty() && (Fault == TFault::PowerCut || Fault == TFault::Picture)) TakeFolder(true);
  l.Armed = true;
}

void ArmPicture(long Ordinal, const std::string& Folder, const std::string& Into) {
  ArmFault(Ordinal, TFault::Picture, 0, Folder);
  // Set after ArmFault, whose ClearHook would empty it.
  Layer().PictureFolder = Into;
}

void TakePicture() { LayPicture(Layer().PictureFolder); }

long CallCount() { return Layer().Calls; }

bool FaultReached() { return Layer().Reached; }

TCall FaultCall() { return Layer().ReachedCall; }

// Needs a PowerCut or Picture armed with a folder, since only those two fill the picture that is
// laid.
void PowerCutNow() { CutPower(); }

const char* CallName(TCall Call) {
  switch (Call) {
    case TCall::Write:
      return "write";
    case TCall::Truncate:
      return "truncate";
    case TCall::Unlink:
      return "delete";
    case TCall::Sync:
      return "sync";
    case TCall::Rename:
      return "rename";
    case TCall::Lock:
      return "lock";
  }
  return "?";
}

}  // namespace write_seam

using write_seam::TCall;
using write_seam::TOutcome;

extern "C" ssize_t pwrite(int Descriptor, const void* Buffer, size_t Count, off_t Offset) {
  size_t torn = 0;
  switch (write_seam::Before(TCall::Write, Descriptor, Count, torn)) {
    case TOutcome::Fail:
      return -1;
    case TOutcome::Die:
      // The torn part goes into the file first, then the process dies, so the caller never learns
      // how much was written.
      if (torn > 0) write_seam::RealPwrite(Descriptor, Buffer, torn, Offset);
      write_seam::Die();
    case TOutcome::Short:
      // The caller gets the short count as from a real partial write; if it tries to write the
      // rest, that fails with ENOSPC.
      return write_seam::RealPwrite(Descriptor, Buffer, torn, Offset);
    case TOutcome::Make:
      break;
  }
  return write_seam::RealPwrite(Descriptor, Buffer, Count, Offset);
}

extern "C" ssize_t pwrite64(int Descriptor, const void* Buffer, size_t Count, off_t Offset) {
  // Goes through pwrite, so that the write is counted once.
  return pwrite(Descriptor, Buffer, Count, Offset);
}

// noexcept here and below follows the C library's own declarations, which a redefinition in C++
// has to match.
extern "C" int ftruncate(int Descriptor, off_t Length) noexcept {
  if (write_seam::Gate(TCall::Truncate, Descriptor) != 0) return -1;
  return static_cast<int>(syscall(SYS_ftruncate, Descriptor, Length));
}

extern "C" int ftruncate64(int Descriptor, off_t Length) noexcept { return ftruncate(Descriptor, Length); }

extern "C" int unlink(const char* Path) noexcept {
  if (write_seam::Gate(TCall::Unlink, -1) != 0) return -1;
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, Path, 0));
}

extern "C" int fsync(int Descriptor) {
  if (write_seam::Gate(TCall::Sync, Descriptor) != 0) return -1;
  const int rc = static_cast<int>(syscall(SYS_fsync, Descriptor));
  // Only a sync that succeeded changes the picture; after a failed one the older bytes still
  // stand.
  if (rc == 0) write_seam::AfterSync(Descriptor);
  return rc;
}

extern "C" int fdatasync(int Descriptor) {
  if (write_seam::Gate(TCall::Sync, Descriptor) != 0) return -1;
  const int rc = static_cast<int>(syscall(SYS_fdatasync, Descriptor));
  if (rc == 0) write_seam::AfterSync(Descriptor);
  return rc;
}

// The one gate for all three rename functions: the two below pass through it and so count once
// each. The picture is left alone, because a rename lasts only from the folder's next sync.
extern "C" int renameat2(int OldFolder, const char* OldName, int NewFolder, const char* NewName,
                         unsigned int Flags) noexcept {
  if (write_seam::Gate(TCall::Rename, -1) != 0) return -1;
  return static_cast<int>(syscall(SYS_renameat2, OldFolder, OldName, NewFolder, NewName, Flags));
}

extern "C" int renameat(int OldFolder, const char* OldName, int NewFolder, const char* NewName) noexcept {
  return renameat2(OldFolder, OldName, NewFolder, NewName, 0);
}

extern "C" int rename(const char* OldName, const char* NewName) noexcept {
  return renameat2(AT_FDCWD, OldName, AT_FDCWD, NewName, 0);
}

extern "C" int fcntl(int Descriptor, int Command, ...) {
  va_list list;
  va_start(list, Command);
  // The command decides whether this is a pointer or an integer, so it is taken as one word and
  // handed on unchanged.
  const long argument = va_arg(list, long);
  va_end(list);
  if (write_seam::TakesLock(Command, argument) && write_seam::Gate(TCall::Lock, Descriptor) != 0) return -1;
  return static_cast<int>(syscall(SYS_fcntl, Descriptor, Command, argument));
}

extern "C" int fcntl64(int Descriptor, int Command, ...) {
  va_list list;
  va_start(list, Command);
  const long argument = va_arg(list, long);
  va_end(list);
  if (write_seam::TakesLock(Command, argument) && write_seam::Gate(TCall::Lock, Descriptor) != 0) return -1;
  return static_cast<int>(syscall(SYS_fcntl, Descriptor, Command, argument));
}

extern "C" int flock(int Descriptor, int Operation) noexcept {
  // LOCK_NB does not matter here: LOCK_EX | LOCK_NB is counted, while LOCK_UN alone goes straight
  // through.
  if ((Operation & (LOCK_SH | LOCK_EX)) != 0 && write_seam::Gate(TCall::Lock, Descriptor) != 0) return -1;
  return static_cast<int>(syscall(SYS_flock, Descriptor, Operation));
}
