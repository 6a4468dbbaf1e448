// Named mutexes shared by every process of the user, as the Windows calls give them: CreateMutex,
// OpenMutex, ReleaseMutex, and WaitForSingleObject/CloseHandle on the handle. A name lives as long as any
// handle to it is open in any process, and is freed when the last holder closes it or ends, even by a crash.
// Ownership is per thread and recursive; one process's handles to one name share one owner record. A
// thread that ends while owning leaves the mutex abandoned, as one that dies with its process does. Thread-safe. Handles do not cross fork(): a child opens its own.
//
// Each name is a file in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/zimra-<uid>, mode 0700),
// "zimra-mutex-" + the name with every byte other than A-Z a-z 0-9 '_' '-' written as %XX. A process
// holding the name keeps an open-file-description read lock on byte 0 of that file (a creator first gets
// a write lock there, which shows nobody else held it); the owning process holds a write lock on byte 1;
// data byte 0 is 1 while a process owns the mutex, so one that died owning it leaves it abandoned.
#pragma once

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A handle to the mutex of that name, made when it does not exist; the last error is then ERROR_SUCCESS
// (and the calling thread owns it when initialOwner), else ERROR_ALREADY_EXISTS (initialOwner is ignored).
// An empty name makes a mutex of this process alone. 0 with the last error set on failure. The prefixes
// "Local\" and "Global\" name the same mutex as the bare name: all of the user's processes share one space.
THandle CreateMutex(bool initialOwner, const AnsiString& name);

// A handle to an existing mutex, or 0 with ERROR_FILE_NOT_FOUND. access and inherit are accepted as given.
THandle OpenMutex(DWORD desiredAccess, bool inheritHandle, const AnsiString& name);

// Gives up one level of the calling thread's ownership; false with ERROR_NOT_OWNER when it owns none.
bool ReleaseMutex(THandle mutex);

// A program's guard against a second instance, as the programs' main blocks use it: when a mutex of the
// name exists already, it closes its handle to it and First() is false; otherwise it makes the mutex (not
// owned) and holds it until it is destroyed, when it lets go of it and closes it.
class TInstanceMutex {
 public:
  explicit TInstanceMutex(const AnsiString& name);
  ~TInstanceMutex();
  TInstanceMutex(const TInstanceMutex&) = delete;
  TInstanceMutex& operator=(const TInstanceMutex&) = delete;

  bool First() const { return FHandle != 0; }

 private:
  THandle FHandle = 0;
};
