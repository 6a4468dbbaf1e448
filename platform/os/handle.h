// Handles of kernel objects (files, mutexes, processes, events) in one table per process, as the Windows
// calls the program is written against hand them out, with the calling thread's last error. A THandle is a
// small number, never a pointer, so it fits the 4-byte fields some callers keep. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/rtl/sys_types.h"

using DWORD = std::uint32_t;
using THandle = std::intptr_t;

constexpr THandle INVALID_HANDLE_VALUE = -1;

// Last-error codes (the Windows numbers, which callers map and show).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_NOT_LOCKED = 158;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NOT_OWNER = 288;

// Results of WaitForSingleObject.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// The calling thread's last error, as the failing call left it.
DWORD GetLastError();
void SetLastError(DWORD code);

// One object behind a handle. Close runs once, when its handle is closed.
class TKernelObject {
 public:
  virtual ~TKernelObject() = default;
  // WaitForSingleObject on the object; the default cannot be waited for.
  virtual DWORD Wait(DWORD milliseconds);
  // Releases what the object holds; false with the last error set on failure.
  virtual bool Close() { return true; }
};

// Lists an object and returns its new handle.
THandle RegisterHandle(std::shared_ptr<TKernelObject> object);
// The object of a live handle, or null (the last error is then ERROR_INVALID_HANDLE).
std::shared_ptr<TKernelObject> LookupHandle(THandle handle);

// The object of a live handle when it is of type T, or null with ERROR_INVALID_HANDLE.
template <typename T>
std::shared_ptr<T> LookupHandleAs(THandle handle) {
  std::shared_ptr<T> object;
  if constexpr (std::is_final_v<T>) {
    // Nothing derives from T: the object is one exactly when its type is T, which asks no search of the
    // class hierarchy (file handles are looked up at every read, write and seek).
    std::shared_ptr<TKernelObject> found = LookupHandle(handle);
    if (found && typeid(*found) == typeid(T)) object = std::static_pointer_cast<T>(std::move(found));
  } else {
    object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  }
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

bool CloseHandle(THandle handle);
DWORD WaitForSingleObject(THandle handle, DWORD milliseconds);


// The last-error code for a host errno value.
DWORD ErrnoToWinError(int error);
