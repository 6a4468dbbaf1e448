// The Windows file calls the database engine's disk files sit on: CreateFileA with access and share modes,
// positioned ReadFile/WriteFile, SetFilePointer, SetEndOfFile, FlushFileBuffers, sizes, byte-range locks,
// MoveFileA, DeleteFileA and the attribute calls. Names are Windows paths (CP932) mapped through HostPath.
// A file handle is a THandle of handle.h (CloseHandle closes it) that any thread may use; calls on one handle
// are serialised. Every failure sets the calling thread's last error to a Windows code of handle.h.
//
// How the Windows rules are kept on this host (local file systems):
// - Share modes: each handle takes a flock on its own descriptor, shared when it shares both reading and
//   writing, exclusive otherwise, never waiting. So "no sharing" and "read+write sharing" behave exactly as on
//   Windows, between handles of one process and across processes. Any other share combination is taken as no
//   sharing: it may refuse a pair of opens Windows would allow (two readers that share reading only), never
//   allows a pair Windows refuses. A handle with no access (0) takes no flock whatever it shares: as on
//   Windows it takes part in no sharing check, neither refusing others nor being refused. FILE_SHARE_DELETE
//   is accepted but does not let another handle delete or rename the open file: DeleteFileA and MoveFileA
//   fail with ERROR_SHARING_VIOLATION while any handle with read or write access is open.
// - Byte-range locks: LockFile is exclusive and never waits. Between processes and between handles it is an
//   open-file-description lock (each handle has its own description); a table per handle makes a range
//   conflict with the same handle's ranges and lets UnlockFile name exactly one locked range. Ranges past
//   0x7FFFFFFFFFFFFFFF are clamped to the host's last byte for the host lock (they may then conflict with each
//   other across handles) but keep their exact values in the table. As on Windows the locks are mandatory:
//   ReadFile and WriteFile fail with ERROR_LOCK_VIOLATION on bytes another handle has locked (a handle opened
//   without sharing skips that test: no other handle can hold a lock on its file). A handle whose file this
//   user may not write holds a host read lock, which does not exclude another such handle's lock. The ranges
//   of a handle are kept ordered, so locking and unlocking cost the logarithm of the ranges it holds.
// - Attributes: read-only is the owner's write permission bit (root is refused writes to such files too);
//   hidden cannot be stored: names starting with '.' report it and setting it is accepted and ignored; archive
//   is reported for every file; system and temporary are accepted and ignored.
#pragma once

#include <cstdint>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

using LONG = std::int32_t;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// While one lives on a thread, CreateFileA on that thread opens no file through a symbolic link at the last name
// of its path: the open fails with ERROR_ACCESS_DENIED, and creating through a link makes nothing where it
// points. A server holds one while it serves a client's request, so that the bare names its clients send,
// which reach only the entries of a database's folder, never lead through a link planted there to a file
// outside it; the folders on the way, which its configuration names, are followed as ever. Scopes nest.
class TNoLinkScope {
 public:
  TNoLinkScope();
  ~TNoLinkScope();
  TNoLinkScope(const TNoLinkScope&) = delete;
  TNoLinkScope& operator=(const TNoLinkScope&) = delete;
};

// Opens or creates a file. creation is CREATE_NEW .. TRUNCATE_EXISTING; flagsAndAttributes takes the
// FILE_ATTRIBUTE_* (FILE_ATTRIBUTE_READONLY makes a created file read-only) and FILE_FLAG_* values.
// On success OPEN_ALWAYS and CREATE_ALWAYS leave ERROR_ALREADY_EXISTS when the file existed, else 0.
// CREATE_ALWAYS and TRUNCATE_EXISTING empty an existing file only after the sharing check has passed.
THandle CreateFileA(const AnsiString& name, DWORD access, DWORD share, DWORD creation, DWORD flagsAndAttributes);

// Reads up to count bytes at the handle's position and advances it; at or past the end: true with 0 bytes.
bool ReadFile(THandle h, void* buf, DWORD count, DWORD* done);
// ReadFile from offset: the handle's position moves there first, as SetFilePointerEx from FILE_BEGIN would,
// in the same look-up of the handle (a negative offset is ERROR_NEGATIVE_SEEK, nothing moved).
bool ReadFileAt(THandle h, Int64 offset, void* buf, DWORD count, DWORD* done);
// Writes count bytes at the handle's position (past the end the gap reads as zeros). A short write, such as a
// full disk, returns false (ERROR_DISK_FULL) with the bytes that were written in *done.
bool WriteFile(THandle h, const void* buf, DWORD count, DWORD* done);

// Moves the position by the signed 64-bit distance (high:low, or low alone, sign-extended, when high is
// null) from FILE_BEGIN, FILE_CURRENT or FILE_END. Returns the new position's low part (and its high part in
// *high), leaving last error 0; INVALID_SET_FILE_POINTER with the last error on failure (a negative position
// is ERROR_NEGATIVE_SEEK; without high, a position from 4 GiB up is ERROR_INVALID_PARAMETER).
DWORD SetFilePointer(THandle h, LONG low, LONG* high, DWORD method);
bool SetFilePointerEx(THandle h, Int64 distance, Int64* newPos, DWORD method);

// Makes the handle's position the end of the file (cutting or extending it).
bool SetEndOfFile(THandle h);
// Writes the file's data through to the disk (needs GENERIC_WRITE).
bool FlushFileBuffers(THandle h);

// The file's size: low part returned, high part in *high; INVALID_FILE_SIZE with the last error on failure
// (last error 0 on success).
DWORD GetFileSize(THandle h, DWORD* high);
bool GetFileSizeEx(THandle h, Int64* size);

// Locks [offset, offset + length) exclusively through the handle, failing at once with
// ERROR_LOCK_VIOLATION when any byte of it is locked by any handle, this one included. Length 0 locks
// nothing and succeeds. UnlockFile must name a range locked through this handle exactly (ERROR_NOT_LOCKED).
bool LockFile(THandle h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
bool UnlockFile(THandle h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
// Tells the handle that whoever locks the file (through this or any other handle, in any process) locks only
// bytes at or beyond floor, as the users of a file of the engine do: a read or write that ends at or below
// floor then skips the look for another holder's lock, which cannot be there. 0 (the default) looks always.
bool SetLockFloor(THandle h, std::uint64_t floor);
// Locks count ranges of length bytes, the first at offset and each starting where the one before ends, in one
// host call: what count calls of LockFile would lock, all or none. Each is held as a range of its own, for
// UnlockFile and UnlockFileRanges alike.
bool LockFileRanges(THandle h, std::uint64_t offset, std::uint64_t length, DWORD count);
// Releases count ranges locked through the handle, each length bytes, the first at offset and each starting
// where the one before ends: what count calls of UnlockFile would release, in one host call. Nothing is
// released when any of them is not locked exactly so (ERROR_NOT_LOCKED).
bool UnlockFileRanges(THandle h, std::uint64_t offset, std::uint64_t length, DWORD count);

// Renames a file or folder, also into another folder of the same file system; fails with
// ERROR_ALREADY_EXISTS when the new name exists (other than as a different spelling of the same file) and
// with ERROR_NOT_SAME_DEVICE across file systems.
bool MoveFileA(const AnsiString& oldName, const AnsiString& newName);
// Deletes a file: ERROR_FILE_NOT_FOUND when missing, ERROR_ACCESS_DENIED for a folder or a read-only file.
bool DeleteFileA(const AnsiString& name);

// The attributes, or INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when the folder
// is missing).
DWORD GetFileAttributesA(const AnsiString& name);
// Sets or clears read-only (FILE_ATTRIBUTE_NORMAL clears it); the other attributes are accepted and ignored.
bool SetFileAttributesA(const AnsiString& name, DWORD attributes);
// Makes a file readable and writable by its owner only (mode 0600), for files that hold secrets. A missing
// file is made so, empty, first: nothing written into it afterwards is ever open to others.
bool SetOwnerOnlyAccess(const AnsiString& name);
