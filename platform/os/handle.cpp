/*
 * Keeps the process's handle table and each thread's last error. RegisterHandle stores a shared
 * object under a new number, LookupHandle gives out a shared reference to it, and CloseHandle
 * takes it out of the table and then runs its Close. One lock guards the table and the next
 * number, and it is held only for the table work, never during a Wait or Close.
 */
#include "platform/os/handle.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace {

// Guards Table() and gNextHandle. It is not recursive, so code holding it must not call
// RegisterHandle, LookupHandle or CloseHandle.
std::mutex gTableLock;
// Never destroyed: a detached thread (a timer freed from inside its own handler) may still close its handles
// while the process runs its exit handlers. What is open at exit is released with the process.
std::map<THandle, std::shared_ptr<TKernelObject>>& Table() {
  static auto* table = new std::map<THandle, std::shared_ptr<TKernelObject>>();
  return *table;
}
THandle gNextHandle = 4;  // small positive numbers, never 0 or -1

thread_local DWORD tLastError = ERROR_SUCCESS;

}  // namespace

DWORD TKernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

THandle RegisterHandle(std::shared_ptr<TKernelObject> object) {
  std::lock_guard<std::mutex> guard(gTableLock);
  THandle handle = gNextHandle;
  // Numbers run 4, 8, 12 and are not reused, so a stale handle finds nothing instead of a newer
  // object.
  gNextHandle += 4;
  Table()[handle] = std::move(object);
  return handle;
}

std::shared_ptr<TKernelObject> LookupHandle(THandle handle) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = Table().find(handle);
  if (it == Table().end()) {
    tLastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return it->second;
}

bool CloseHandle(THandle handle) {
  std::shared_ptr<TKernelObject> object;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    auto it = Table().find(handle);
    if (it == Table().end()) {
      tLastError = ERROR_INVALID_HANDLE;
      return false;
    }
    // Once the entry is gone, a second close of the same handle fails with ERROR_INVALID_HANDLE.
    // Close runs after the lock is released, so it may use other handles itself.
    object = std::move(it->second);
    Table().erase(it);
  }
  return object->Close();
}

DWORD WaitForSingleObject(THandle handle, DWORD milliseconds) {
  // This reference keeps the object alive if another thread closes the handle during the wait.
  std::shared_ptr<TKernelObject> object = LookupHandle(handle);
  if (!object) return WAIT_FAILED;
  return object->Wait(milliseconds);
}

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD code) { tLastError = code; }

DWORD ErrnoToWinError(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // An errno without a case of its own is also reported as access denied, so a failure never
    // maps to ERROR_SUCCESS.
    default: return ERROR_ACCESS_DENIED;
  }
}
