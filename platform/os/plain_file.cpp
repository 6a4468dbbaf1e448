/*
 * Does plain file work straight through POSIX calls on host paths. Each opening method first
 * closes what the object held, so one object can be reused, and a failed open leaves the
 * descriptor negative, which the other methods check before they touch the file. Transfers carry
 * their own offset, so no file position is shared between calls.
 */
#include "platform/os/plain_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/handle.h"

namespace {

// A failed call leaves the system's reason as the thread's last error, as the engine file calls do.
bool Failed(int Error) {
  SetLastError(ErrnoToWinError(Error));
  return false;
}

}  // namespace

bool TPlainFile::CreateNew(const std::string& HostName) {
  Close();
  // O_EXCL makes the existence check and the creation one step, so two creators cannot both
  // succeed.
  FDescriptor = ::open(HostName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  return FDescriptor >= 0;
}

bool TPlainFile::Open(const std::string& HostName, bool Writable) {
  Close();
  FDescriptor = ::open(HostName.c_str(), (Writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
  return FDescriptor >= 0;
}

bool TPlainFile::OpenOrCreate(const std::string& HostName) {
  Close();
  FDescriptor = ::open(HostName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  return FDescriptor >= 0 || Failed(errno);
}

bool TPlainFile::CreateUnnamed(const std::string& HostFolder) {
  Close();
  const std::string folder = HostFolder.empty() ? std::string(".") : HostFolder;
  FDescriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (FDescriptor >= 0) return true;
  // These codes can mean that unnamed files are not supported here, so a named one is tried.
  // ENOENT may also mean a missing folder; mkostemp then fails as well and reports it. Other
  // errors, such as EACCES, are final.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return Failed(errno);
  std::string name = folder + "/.unnamed-XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so the unlink below removes the right
  // file.
  FDescriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (FDescriptor < 0) return Failed(errno);
  ::unlink(name.c_str());
  return true;
}

Integer TPlainFile::ReadAt(Int64 Offset, void* Buffer, Integer Count) {
  if (FDescriptor < 0 || Count < 0) return -1;
  Integer total = 0;
  // pread may return less than asked. Asking for 100 bytes at offset 50 of an 80-byte file reads
  // 30, then 0 ends the loop and 30 is returned.
  while (total < Count) {
    const ssize_t n = ::pread(FDescriptor, static_cast<char*>(Buffer) + total, static_cast<size_t>(Count - total),
                              static_cast<off_t>(Offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<Integer>(n);
  }
  return total;
}

bool TPlainFile::WriteAt(Int64 Offset, const void* Buffer, Integer Count) {
  if (FDescriptor < 0 || Count < 0) return Failed(EBADF);
  Integer total = 0;
  while (total < Count) {
    const ssize_t n = ::pwrite(FDescriptor, static_cast<const char*>(Buffer) + total,
                               static_cast<size_t>(Count - total), static_cast<off_t>(Offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    // A write of nothing sets no errno; without this exit the loop could spin forever.
    if (n == 0) return Failed(ENOSPC);
    total += static_cast<Integer>(n);
  }
  return true;
}

bool TPlainFile::Sync() {
  if (FDescriptor < 0) return Failed(EBADF);
  return ::fdatasync(FDescriptor) == 0 || Failed(errno);
}

Int64 TPlainFile::Size() {
  struct stat st;
  if (FDescriptor < 0 || ::fstat(FDescriptor, &st) != 0) return -1;
  return static_cast<Int64>(st.st_size);
}

bool TPlainFile::Stat(Int64& Size, bool& Named) {
  struct stat st;
  if (FDescriptor < 0 || ::fstat(FDescriptor, &st) != 0) return false;
  Size = static_cast<Int64>(st.st_size);
  // The link count drops to 0 once the last name is removed, while the descriptor keeps working.
  Named = st.st_nlink > 0;
  return true;
}

bool TPlainFile::Empty() { return FDescriptor >= 0 && ::ftruncate(FDescriptor, 0) == 0; }

void TPlainFile::Close() {
  if (FDescriptor >= 0) ::close(FDescriptor);
  // The reset keeps a second Close, or the destructor, from closing a number that the system has
  // since given to another file.
  FDescriptor = -1;
}

bool PlainFileExists(const std::string& HostName) {
  struct stat st;
  return ::stat(HostName.c_str(), &st) == 0;
}

Int64 PlainFileSize(const std::string& HostName) {
  struct stat st;
  return ::stat(HostName.c_str(), &st) == 0 ? static_cast<Int64>(st.st_size) : -1;
}

bool DeletePlainFile(const std::string& HostName) { return ::unlink(HostName.c_str()) == 0 || errno == ENOENT; }

bool SyncPlainFolder(const std::string& HostFolder) {
  const int fd = ::open(HostFolder.empty() ? "." : HostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  // EINVAL: a file system that keeps no names to write back.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  // Saved first because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  return synced || Failed(error);
}

bool RenamePlainFile(const std::string& OldName, const std::string& NewName) {
  return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool MakePlainFileOwnerOnly(const std::string& HostName) {
  // Without O_TRUNC an existing file keeps its contents.
  const int fd = ::open(HostName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode of an existing file, and what the process's umask took from a new one.
  const bool done = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return done;
}
