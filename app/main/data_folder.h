// The preparation of the data folder on the fixed drive at start-up: the data root is named, the program's
// folders are set, and on the first run the shipped data folder beside the program is copied to
// "C:\Zimra\" + that name (or only its database folder, when the data folder is there without one).
// Main thread only (the folder paths are plain globals).
#pragma once

#include "platform/rtl/sys_types.h"

// Where the data folder is copied from: the folder of the data root's name beside the program folder
// (kind 0), the program folder itself (kind 1), or nowhere (any other kind).
AnsiString DataSourceFolder(const AnsiString& RootName, Integer SourceKind);

// DataRootName := RootName and EnsureProgramFolders; DataFolder := "C:\Zimra\" + RootName. When DataFolder
// exists without the subfolder DbName, the source's DbName is copied into it; when DataFolder is missing and
// the source exists, the whole source is copied to DataFolder; else nothing is copied. A failed copy is not
// reported: the database lookup asks for a folder later.
void PrepareDataFolder(const AnsiString& RootName, const AnsiString& DbName, Integer SourceKind);
