// The mail program's folder and file routines: listing files and subfolders, unique folder names for stored
// mails, deleting and emptying work folders, keeping only the wanted files of an unpacked package, and the
// names of a package's work folder. Every name is a CP932 Windows path as the runtime's file functions take it.
// Main thread only, like the folders they work on.
#pragma once

#include <functional>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// Adds the full path of every file of the folder and, recursively, of its subfolders whose extension equals
// the given one in lower case (an empty extension adds every file). The list is not cleared.
void ListFilesRecursive(const AnsiString& folder, const AnsiString& extension, TStrings* list);

// Clears the list and adds the names of the files directly in the folder, only those whose extension equals
// the given one exactly when one is given.
void ListFilesInFolder(const AnsiString& folder, const AnsiString& extension, TStrings* list);

// Clears the list and adds the names of the folder's subfolders.
void ListSubfolders(const AnsiString& folder, TStrings* list);

// Copies the file over the target when the source exists; false when it does not or the copy failed.
bool CopyFileIfExistsInMail(const AnsiString& source, const AnsiString& target);

// path := the base itself when no such folder exists, else base + "01" ... "99", the first that does not exist
// or "99" when all do; a numbered path is created.
void MakeUniqueFolder(const AnsiString& base, AnsiString& path);

// Deletes the folder with everything in it (a missing folder is first created, so that it can be deleted).
// Symbolic links inside are removed themselves, never followed. True when the folder is gone.
bool DeleteFolderTree(const AnsiString& folder);

// Deletes the folder tree and creates the folder again.
void EmptyFolder(const AnsiString& folder);
// The same; always true.
bool EmptyFolderOk(const AnsiString& folder);

// Told of the folder and of its files as they were before, when more than one file was deleted.
using TDeletedFilesNotice = std::function<void(const AnsiString& folder, TStrings* files_before)>;

// Deletes each file of the folder whose extension is not contained in kept_extensions (for example
// ".jpg,.csv"; the containment ignores ASCII case).
void DeleteFilesExcept(const AnsiString& folder, const AnsiString& kept_extensions,
                       const TDeletedFilesNotice& notice = nullptr);

// The size of the file in bytes; raises EInOutError ("File not found", 2) when it is missing.
Int64 FileSizeInMail(const AnsiString& file);

// The names of one package being built: the archive, its work folder and the list file in it.
struct TKLZHFnameRec {
  AnsiString ArchiveName;
  AnsiString WorkFolder;
  AnsiString ListFile;
};

// record: the archive name; the work folder folder + "work", emptied when it exists and created otherwise;
// the list file: the archive's file name with the extension ".txt" in the work folder. Raises Exception
// "Cannot create " + the work folder when it cannot be created.
void PrepareArchiveNames(const AnsiString& folder, const AnsiString& archive_name, TKLZHFnameRec& record);

// The user's login name, at most 128 bytes.
AnsiString GetWindowsUserName();
