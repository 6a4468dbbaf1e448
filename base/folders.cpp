/*
 * Keeps the program's folder paths as globals and checks, measures, splits and copies files.
 * SetProgramFolders derives the paths from the program file name, and EnsureProgramFolders runs it
 * only while ProgramFolder is empty, so a program file name or DataRootName set after that does
 * not change the paths until SetProgramFolders is called again. ForceFolder turns a folder that
 * cannot be made into an exception, while the copy helpers here report a failed copy by returning
 * false.
 */
#include "base/folders.h"

#include <vector>

#include "base/text_utils.h"
#include "platform/os/system_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

AnsiString ProgramFolder;
AnsiString ParentFolder;
AnsiString MailBoxFolder;
AnsiString BDataFolder;
AnsiString BTextFolder;
AnsiString ScrJpgFolder;
AnsiString BZipFolder;
AnsiString BDatFolder;
AnsiString DataRoot;
AnsiString SoundFolder;
AnsiString SystmFolder;
AnsiString DataScrJpgFolder;
AnsiString FoodBmpFolder;
AnsiString DataRootName = "ZimData";
AnsiString DataFolder;
TPathParts PathParts;

namespace {

AnsiString gProgramFileName;

AnsiString ProgramFileFolder() { return ExcludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName())); }

// Copies the content of source into target, calling itself for each subfolder. One failure makes
// the result false, but the remaining entries are still tried.
bool CopyTree(const AnsiString& source, const AnsiString& target) {
  if (!ForceDirectories(target)) return false;
  bool ok = true;
  TSearchRec sr;
  const AnsiString from = IncludeTrailingPathDelimiter(source);
  const AnsiString to = IncludeTrailingPathDelimiter(target);
  if (FindFirst(from + "*", faAnyFile, sr) == 0) {
    do {
      // These two entries name the folder itself and its parent; following them would never end.
      if (sr.Name == "." || sr.Name == "..") continue;
      // The copy stands left of && so that it runs even when ok is already false.
      if (sr.Attr & faDirectory) ok = CopyTree(from + sr.Name, to + sr.Name) && ok;
      else ok = CopyFile(from + sr.Name, to + sr.Name, false) && ok;
    } while (FindNext(sr) == 0);
  }
  FindClose(sr);
  return ok;
}

}  // namespace

AnsiString ProgramFileName() { return gProgramFileName.empty() ? ParamStr(0) : gProgramFileName; }
void SetProgramFileName(const AnsiString& fileName) { gProgramFileName = fileName; }

void EnsureProgramFolders() {
  if (ProgramFolder.empty()) SetProgramFolders();
}

void SetProgramFolders() {
  ProgramFolder = ProgramFileFolder();
  ParentFolder = UpToLastChar(ProgramFolder, '\\');
  MailBoxFolder = ForceFolder(GetTempPath() + "MyMLBOX");
  BDataFolder = ForceFolder(ProgramFolder + "\\bdata");
  BTextFolder = ForceFolder(ProgramFolder + "\\btext");
  ScrJpgFolder = ProgramFolder + "\\ScrJpg";
  BZipFolder = ForceFolder(ProgramFolder + "\\bZip");
  BDatFolder = ForceFolder(ProgramFolder + "\\bDat");
  DataRoot = ParentFolder + DataRootName;
  SoundFolder = DataRoot + "\\Sound";
  SystmFolder = DataRoot + "\\Systm";
  DataScrJpgFolder = DataRoot + "\\ScrJpg";
  FoodBmpFolder = ForceFolder(DataRoot + "\\FoodBmp");
}

AnsiString ForceFolder(const AnsiString& path) {
  // An empty path, a failed creation and an exception all end in the one error below, which names
  // the path.
  bool made = false;
  if (!path.empty()) {
    try {
      made = DirectoryExists(path) || ForceDirectories(path);
    } catch (const Exception&) {
      made = false;
    }
  }
  if (!made) throw Exception("Cannot create [" + path + "]");
  return path;
}

AnsiString ForceSubFolder(const AnsiString& base, const AnsiString& sub) {
  // Asks the program file rather than ProgramFolder, so it works before the folders are set.
  const AnsiString folder = base.empty() ? ProgramFileFolder() : base;
  if (sub.empty()) return folder;
  return ForceFolder(IncludeTrailingPathDelimiter(folder) + sub);
}

AnsiString ProgramPath(const AnsiString& name) { return ProgramFileFolder() + "\\" + name; }

bool FolderExists(const AnsiString& path) { return !path.empty() && DirectoryExists(path); }
bool FileExistsSafe(const AnsiString& name) { return !name.empty() && FileExists(name); }
bool DeleteFileByName(const AnsiString& name) { return !name.empty() && DeleteFile(name); }

Int64 FileSizeOf(const AnsiString& name) {
  if (name.empty()) return 0;
  TSearchRec sr;
  Int64 size = 0;
  if (FindFirst(name, faAnyFile, sr) == 0) size = sr.Size;
  FindClose(sr);
  return size;
}

bool CopyFileIfExists(const AnsiString& source, const AnsiString& target) {
  return FileExistsSafe(source) && CopyFile(source, target, false);
}

// Only the last extension goes: a.b.c gives a.b.
AnsiString FileBaseName(const AnsiString& path) { return ChangeFileExt(ExtractFileName(path), ""); }

AnsiString DefaultJpgExt(const AnsiString& name) {
  return ExtractFileExt(name).empty() ? name + ".jpg" : name;
}

void SplitPathParts(const AnsiString& path) {
  PathParts.FullPath = path;
  PathParts.Folder = ExtractFilePath(path);
  PathParts.FileName = ExtractFileName(path);
  PathParts.BaseName = ChangeFileExt(PathParts.FileName, "");
  PathParts.Extension = ExtractFileExt(path);
  PathParts.Drive = ExtractFileDrive(path);
  PathParts.FolderTail = CutToBytes(Copy(PathParts.Folder, 3, Length(PathParts.Folder)), 100);
}

bool CopyFolderShell(THandle /*ownerWindow*/, const AnsiString& source, const AnsiString& target) {
  const AnsiString from = ExcludeTrailingPathDelimiter(source);
  const AnsiString to = ExcludeTrailingPathDelimiter(target);
  if (from.empty() || to.empty()) return false;
  if (DirectoryExists(from)) {
    // A folder copied into itself would copy its own copy for ever.
    const AnsiString inner = DirectoryExists(to) ? to + "\\" + ExtractFileName(from) : to;
    if (AnsiSameText(inner, from) || AnsiSameText(Copy(inner, 1, Length(from) + 1), from + "\\")) return false;
    if (DirectoryExists(to)) return CopyTree(from, to + "\\" + ExtractFileName(from));
    return CopyTree(from, to);
  }
  if (!FileExists(from)) return false;
  if (DirectoryExists(to)) return CopyFile(from, to + "\\" + ExtractFileName(from), false);
  const AnsiString folder = ExtractFileDir(to);
  // folder is empty when the target is a bare file name, and then there is nothing to create.
  if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder)) return false;
  return CopyFile(from, to, false);
}
