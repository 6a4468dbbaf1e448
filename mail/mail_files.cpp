/*
 * Builds the mail program's folder work from the runtime's file functions. The listing routines
 * share one walk over a folder's entries, and the deletion of a whole tree is the base of emptying
 * a folder, which in turn readies the work folder of a package. Copying and deleting a tree report
 * failure by false, while FileSizeInMail and PrepareArchiveNames raise exceptions.
 */
#include "mail/mail_files.h"

#include <filesystem>
#include <system_error>

#include "platform/os/system_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace {

// These two entries must be left out: following them, the recursive listing would enter the same
// folder again or climb to its parent.
bool IsDots(const AnsiString& name) { return name == "." || name == ".."; }

// Calls visit(name, attributes) for every entry of the folder but "." and "..".
template <typename Visit>
void ForEachEntry(const AnsiString& folder, Visit visit) {
  TSearchRec search;
  if (FindFirst(IncludeTrailingPathDelimiter(folder) + "*", faAnyFile, search) == 0) {
    do {
      if (!IsDots(search.Name)) visit(search.Name, search.Attr);
    } while (FindNext(search) == 0);
  }
  FindClose(search);
}

}  // namespace

void ListFilesRecursive(const AnsiString& folder, const AnsiString& extension, TStrings* list) {
  // Both sides are compared in lower case, so ".csv" takes a.CSV too. ListFilesInFolder compares
  // the extension as it stands and would pass it over.
  const AnsiString wanted = LowerCase(extension);
  ForEachEntry(folder, [&](const AnsiString& name, Integer attributes) {
    const AnsiString path = IncludeTrailingPathDelimiter(folder) + name;
    if ((attributes & faDirectory) != 0) {
      // The levels add to one shared list, which is why this routine must not clear it: a
      // subfolder would wipe out what its parent had added.
      ListFilesRecursive(path, extension, list);
    } else if (wanted.empty() || LowerCase(ExtractFileExt(name)) == wanted) {
      list->Add(path);
    }
  });
}

void ListFilesInFolder(const AnsiString& folder, const AnsiString& extension, TStrings* list) {
  list->Clear();
  ForEachEntry(folder, [&](const AnsiString& name, Integer attributes) {
    if ((attributes & faDirectory) == 0 && (extension.empty() || ExtractFileExt(name) == extension)) {
      list->Add(name);
    }
  });
}

void ListSubfolders(const AnsiString& folder, TStrings* list) {
  list->Clear();
  ForEachEntry(folder, [&](const AnsiString& name, Integer attributes) {
    if ((attributes & faDirectory) != 0) list->Add(name);
  });
}

bool CopyFileIfExistsInMail(const AnsiString& source, const AnsiString& target) {
  return FileExists(source) && CopyFile(source, target, false);
}

void MakeUniqueFolder(const AnsiString& base, AnsiString& path) {
  path = base;
  if (!DirectoryExists(base)) return;
  for (Integer n = 1; n <= 99; ++n) {
    path = base + Format("%.2d", {n});
    if (!DirectoryExists(path)) break;
  }
  // When all 99 numbers are taken, the loop ends with path at "99", which exists, so nothing is
  // created. A caller can therefore receive a folder that already holds files.
  if (!DirectoryExists(path)) ForceDirectories(path);
}

bool DeleteFolderTree(const AnsiString& folder) {
  if (folder.empty()) return false;
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) return false;
  // The host's tree removal takes a symbolic link away without entering it, so nothing outside the folder
  // is touched.
  std::error_code error;
  // With the error argument, remove_all reports a failed removal through it instead of throwing,
  // and the result below can be a plain false.
  std::filesystem::remove_all(std::filesystem::path(HostPath(folder)), error);
  return !error && !DirectoryExists(folder);
}

void EmptyFolder(const AnsiString& folder) {
  if (folder.empty()) return;
  DeleteFolderTree(folder);
  ForceDirectories(folder);
}

bool EmptyFolderOk(const AnsiString& folder) {
  EmptyFolder(folder);
  return true;
}

void DeleteFilesExcept(const AnsiString& folder, const AnsiString& kept_extensions,
                       const TDeletedFilesNotice& notice) {
  // The names are collected before anything is deleted, so the walk does not run over a changing
  // folder and the notice can be given the full earlier list, kept files included.
  TStringList before;
  ListFilesInFolder(folder, "", &before);
  const AnsiString kept = LowerCase(kept_extensions);
  Integer deleted = 0;
  for (Integer i = 0; i < before.Count(); ++i) {
    const AnsiString extension = LowerCase(ExtractFileExt(before[i]));
    // With ".jpg,.csv" the extension ".csv" is found at position 6 and the file stays. A file
    // without an extension is never kept.
    if (!extension.empty() && AnsiPos(extension, kept) > 0) continue;
    // Only deletions that succeed count towards the notice, which needs at least two.
    if (DeleteFile(IncludeTrailingPathDelimiter(folder) + before[i])) ++deleted;
  }
  if (deleted > 1 && notice) notice(folder, &before);
}

Int64 FileSizeInMail(const AnsiString& file) {
  const Int64 size = FileGetSize(file);
  if (size < 0) throw EInOutError(rtl_msg::SFileNotFound, 2);
  return size;
}

void PrepareArchiveNames(const AnsiString& folder, const AnsiString& archive_name, TKLZHFnameRec& record) {
  record.ArchiveName = archive_name;
  // The word is joined without a separator: "C:\pack\K1" gives "C:\pack\K1work", a folder beside
  // K1 and not inside it.
  record.WorkFolder = folder + "work";
  if (DirectoryExists(record.WorkFolder)) {
    EmptyFolder(record.WorkFolder);
  } else {
    ForceDirectories(record.WorkFolder);
  }
  // This one check covers both branches, whose calls report nothing here; a file that already has
  // the folder's name ends up in this exception.
  if (!DirectoryExists(record.WorkFolder)) throw Exception("Cannot create " + record.WorkFolder);
  record.ListFile = record.WorkFolder + "\\" + ChangeFileExt(ExtractFileName(archive_name), ".txt");
}

AnsiString GetWindowsUserName() { return CutToBytes(GetUserName(), 128); }
