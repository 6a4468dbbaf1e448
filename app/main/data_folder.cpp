/*
 * Picks a copy source by kind and makes at most one shell copy per call, none when the data and
 * its database folder are already in place.
 */
#include "app/main/data_folder.h"

#include "base/folders.h"

namespace {

constexpr const char* kFixedDriveRoot = "C:\\Zimra\\";

}  // namespace

AnsiString DataSourceFolder(const AnsiString& RootName, Integer SourceKind) {
  switch (SourceKind) {
    case 0: return ParentFolder + RootName;
    case 1: return ProgramFolder;
    default: return "";
  }
}

void PrepareDataFolder(const AnsiString& RootName, const AnsiString& DbName, Integer SourceKind) {
  DataRootName = RootName;
  EnsureProgramFolders();
  // Reads the program's folder paths, so it has to follow EnsureProgramFolders.
  const AnsiString source = DataSourceFolder(RootName, SourceKind);
  DataFolder = kFixedDriveRoot + RootName;
  if (FolderExists(DataFolder)) {
    if (!FolderExists(DataFolder + "\\" + DbName) && !source.empty()) {
      // The target is the parent folder, as the copied folder keeps its own name inside it.
      CopyFolderShell(0, source + "\\" + DbName, DataFolder);
    }
  } else if (!source.empty() && FolderExists(source)) {
    CopyFolderShell(0, source, DataFolder);
  }
}
