// The runtime's file and folder functions: existence tests, folders, renames and copies, file dates and
// attributes, FindFirst/FindNext searches, path-string helpers, the current folder and the command line.
// Every name is a CP932 Windows path; the host is reached only through HostPath/WinPath, so names compare
// without regard to ASCII case. All functions are thread-safe except that the current folder is per process.
#pragma once

#include <memory>

#include "platform/rtl/sys_types.h"

// File attributes, as FileGetAttr and TSearchRec::Attr report them.
constexpr Integer faReadOnly = 0x01;   // the owner may not write
constexpr Integer faHidden = 0x02;     // the name starts with '.'
constexpr Integer faSysFile = 0x04;    // neither a regular file nor a folder (device, socket, pipe)
constexpr Integer faVolumeID = 0x08;   // never reported
constexpr Integer faDirectory = 0x10;
constexpr Integer faArchive = 0x20;    // every regular file
constexpr Integer faAnyFile = 0x3F;

// FindFirst and FindNext results besides 0: the Windows error numbers (the same values as platform/os's
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_NO_MORE_FILES and ERROR_INVALID_HANDLE).
constexpr Integer kFindFileNotFound = 2;
constexpr Integer kFindPathNotFound = 3;
constexpr Integer kFindInvalidHandle = 6;
constexpr Integer kFindNoMoreFiles = 18;

// ---- files and folders ----

bool FileExists(const AnsiString& fileName);        // a file, not a folder
bool DirectoryExists(const AnsiString& directory);
// Creates every missing folder of dir; true when the folder exists afterwards.
// Raises EInOutError("Unable to create directory") for an empty name.
bool ForceDirectories(const AnsiString& dir);
bool CreateDir(const AnsiString& dir);               // false when it exists or its parent is missing
bool RemoveDir(const AnsiString& dir);               // an empty folder only
bool DeleteFile(const AnsiString& fileName);         // a file only; false for a read-only one, as Windows
// Renames or moves a file or folder; false when newName exists (unless it is oldName itself, differing only
// in case, which changes the case of the name).
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
// Copies contents, modification time and the read-only state. False when target exists and failIfExists,
// when source is missing or a folder, or when both names are the same file. A copy that fails midway
// leaves no partial target behind.
bool CopyFile(const AnsiString& source, const AnsiString& target, bool failIfExists);

// The last-write time in local time as a DOS date and time: (year-1980)<<25 | month<<21 | day<<16 |
// hour<<11 | minute<<5 | second/2. -1 when the file is missing, is a folder, or its date lies outside
// 1980-2107.
Integer FileAge(const AnsiString& fileName);
// Raises EConvertError when the packed date or time is not a valid one.
TDateTime FileDateToDateTime(Integer fileDate);
// 0 for a date outside 1980-2107.
Integer DateTimeToFileDate(TDateTime dateTime);

// faReadOnly, faHidden, faSysFile, faDirectory, faArchive; -1 when the name does not exist.
Integer FileGetAttr(const AnsiString& fileName);
// Only faReadOnly has an effect (on a file: clears or restores the write bits); the others are accepted and
// ignored. 0, or the Windows error number.
Integer FileSetAttr(const AnsiString& fileName, Integer attr);
// The size in bytes of a file; -1 when it is missing or a folder.
Int64 FileGetSize(const AnsiString& fileName);

// ---- searches ----

struct TSearchState;
struct TSearchRec;

// Starts a search for path (a folder and a mask with '*' and '?' in its last component). Regular files
// always match; hidden, system and folder entries only when their bits are in attr. "." and ".." are
// returned (except in a drive's root) when attr has faDirectory. 0 and the first entry in sr, or
// kFindFileNotFound (no name matches the mask), kFindPathNotFound (no such folder) or kFindNoMoreFiles
// (names match but none with the attributes).
Integer FindFirst(const AnsiString& path, Integer attr, TSearchRec& sr);
// 0 and the next entry, or kFindNoMoreFiles.
Integer FindNext(TSearchRec& sr);
// Releases the search; harmless after a failed FindFirst or twice.
void FindClose(TSearchRec& sr);

struct TSearchRec {
  Integer Time = 0;  // DOS packed, as FileAge
  Int64 Size = 0;
  Integer Attr = 0;
  AnsiString Name;  // the name only, CP932
  Integer ExcludeAttr = 0;

 private:
  // The folder's matching entries, read when the search starts. Shared by copies of the record.
  std::shared_ptr<TSearchState> FindHandle;
  friend Integer FindFirst(const AnsiString& path, Integer attr, TSearchRec& sr);
  friend Integer FindNext(TSearchRec& sr);
  friend void FindClose(TSearchRec& sr);
};

// ---- path strings (pure string work; '\' and ':' delimit, a trail byte is never taken for either) ----

AnsiString ExtractFilePath(const AnsiString& fileName);   // "C:\表\a.txt" -> "C:\表\"
AnsiString ExtractFileDir(const AnsiString& fileName);    // "C:\表\a.txt" -> "C:\表"; "C:\a" -> "C:\"
AnsiString ExtractFileName(const AnsiString& fileName);   // "a.txt"
AnsiString ExtractFileExt(const AnsiString& fileName);    // ".txt"; "" when none
AnsiString ExtractFileDrive(const AnsiString& fileName);  // "C:", or "\\server\share"
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& s);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& s);
inline AnsiString IncludeTrailingBackslash(const AnsiString& s) { return IncludeTrailingPathDelimiter(s); }
inline AnsiString ExcludeTrailingBackslash(const AnsiString& s) { return ExcludeTrailingPathDelimiter(s); }
// True when the 1-based byte index holds a single-byte '\'.
bool IsPathDelimiter(const AnsiString& s, Integer index);
// The full Windows name: relative names are taken from the current folder (so they come out as "Z:\..."),
// "." and ".." are resolved, '/' becomes '\'. "C:x" is read as "C:\x", as HostPath does. "" stays "".
AnsiString ExpandFileName(const AnsiString& fileName);
// destName relative to the folder of baseName (a folder name ends with '\'); destName itself when the
// drives differ.
AnsiString ExtractRelativePath(const AnsiString& baseName, const AnsiString& destName);

// ---- current folder and command line ----

AnsiString GetCurrentDir();  // Windows form ("Z:\...")
bool SetCurrentDir(const AnsiString& dir);

// Keeps a program's arguments (UTF-8 on the host) for ParamStr; called by main.
void SetCommandLine(int argc, const char* const argv[]);
Integer ParamCount();
// ParamStr(0) is the executable ("Z:\..."), also before SetCommandLine; an index out of range gives "".
AnsiString ParamStr(Integer index);
