// Plain host files for the engine's own bookkeeping beside a table (its rollback journal): named by their host
// path, reached by positioned reads and writes with none of the Windows sharing, locking and name rules of
// engine_file.h, because no other program opens them and nothing locks them, and because a write unit makes,
// checks for and removes one at every change of a table, where each extra system call counts. A TPlainFile
// owns its descriptor; one thread at a time uses it. The free functions are thread-safe and serve any host file
// (the mail program's account files too). A failed open, write or sync of a TPlainFile leaves the system's
// reason as the thread's last error (handle.h).
#pragma once

#include <string>

#include "platform/rtl/sys_types.h"

class TPlainFile {
 public:
  TPlainFile() = default;
  ~TPlainFile() { Close(); }
  TPlainFile(const TPlainFile&) = delete;
  TPlainFile& operator=(const TPlainFile&) = delete;

  // Creates the file for reading and writing; false when it exists already or cannot be made.
  bool CreateNew(const std::string& HostName);
  // Opens an existing file, for writing too when Writable; false when it is missing or refused.
  bool Open(const std::string& HostName, bool Writable);
  // Opens the file for reading and writing, making it (empty) when it does not exist.
  bool OpenOrCreate(const std::string& HostName);
  // Makes a new file without a name in the folder, readable and writable by its owner only: no other program
  // can open it, and it is gone with its descriptor, also when the process dies. Where the file system keeps
  // no such files, a file of a passing name is made and removed at once. False when neither can be made.
  bool CreateUnnamed(const std::string& HostFolder);
  // Up to Count bytes at Offset (fewer at the end of the file); -1 on failure.
  Integer ReadAt(Int64 Offset, void* Buffer, Integer Count);
  // All Count bytes at Offset; false when fewer went (a full disk).
  bool WriteAt(Int64 Offset, const void* Buffer, Integer Count);
  // Writes the file's data through to the disk.
  bool Sync();
  // The size in bytes; -1 on failure.
  Int64 Size();
  // The size, and whether the file still has a name (another process may have removed it meanwhile); false
  // on failure.
  bool Stat(Int64& Size, bool& Named);
  // Cuts the file to no bytes.
  bool Empty();
  void Close();
  bool IsOpen() const { return FDescriptor >= 0; }

 private:
  int FDescriptor = -1;
};

bool PlainFileExists(const std::string& HostName);
// The size of the named file; -1 when there is none.
Int64 PlainFileSize(const std::string& HostName);
// True when the file is gone afterwards (also when it was not there).
bool DeletePlainFile(const std::string& HostName);
bool RenamePlainFile(const std::string& OldName, const std::string& NewName);
// Writes the folder's names through to the disk: a file made, renamed or deleted in it before the call is so
// after a power cut too. False when the folder cannot be opened or synced.
bool SyncPlainFolder(const std::string& HostFolder);
// Makes the file readable and writable by its owner only (mode 0600), first making it empty where it is
// missing, so that what is written into it afterwards is never open to others; a link is followed, also to a
// target that is missing. False when it cannot be opened for writing or its mode cannot be changed.
bool MakePlainFileOwnerOnly(const std::string& HostName);
