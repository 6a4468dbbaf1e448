// The program's folders and small file helpers. The folder paths are program-wide texts (Windows paths,
// none ending in "\") set once by SetProgramFolders from the program file's folder and DataRootName; every
// user calls EnsureProgramFolders before the first use. Main thread only (the paths are plain globals).
//
//   ProgramFolder     the program file's folder        BDataFolder   ProgramFolder\bdata   (created)
//   ParentFolder      ProgramFolder up to its last "\"  BTextFolder   ProgramFolder\btext   (created)
//   MailBoxFolder     temporary folder + MyMLBOX (created) ScrJpgFolder ProgramFolder\ScrJpg
//   BZipFolder        ProgramFolder\bZip (created)     BDatFolder    ProgramFolder\bDat    (created)
//   DataRoot          ParentFolder + DataRootName      SoundFolder   DataRoot\Sound
//   SystmFolder       DataRoot\Systm                   DataScrJpgFolder DataRoot\ScrJpg
//   FoodBmpFolder     DataRoot\FoodBmp (created)
#pragma once

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

extern AnsiString ProgramFolder;
extern AnsiString ParentFolder;  // keeps its final "\"
extern AnsiString MailBoxFolder;
extern AnsiString BDataFolder;
extern AnsiString BTextFolder;
extern AnsiString ScrJpgFolder;
extern AnsiString BZipFolder;
extern AnsiString BDatFolder;
extern AnsiString DataRoot;
extern AnsiString SoundFolder;
extern AnsiString SystmFolder;
extern AnsiString DataScrJpgFolder;
extern AnsiString FoodBmpFolder;
// The data root's folder name, "ZimData" until start-up sets another before the folders are set.
extern AnsiString DataRootName;
// The installation's data folder, set by start-up.
extern AnsiString DataFolder;

// The program file the folders and the settings file derive from: ParamStr(0) unless set (tests set it).
AnsiString ProgramFileName();
void SetProgramFileName(const AnsiString& fileName);

// SetProgramFolders when ProgramFolder is still empty; later calls change nothing.
void EnsureProgramFolders();
// Sets every path above from the program file and DataRootName and creates the folders so marked, in the
// order of the table; a failed creation raises the error of ForceFolder and stops there.
void SetProgramFolders();

// The path, after creating it with every missing parent; Exception "Cannot create [path]" when it can be
// neither found nor created.
AnsiString ForceFolder(const AnsiString& path);
// base (the program file's folder when empty) joined by "\" with sub, created; base itself for an empty sub.
AnsiString ForceSubFolder(const AnsiString& base, const AnsiString& sub);
// The program file's folder + "\" + name, also before the folders are set.
AnsiString ProgramPath(const AnsiString& name);

bool FolderExists(const AnsiString& path);
bool FileExistsSafe(const AnsiString& name);  // false for an empty name
bool DeleteFileByName(const AnsiString& name);
// The size in bytes of the first entry matching name (a mask may be given); 0 when none.
Int64 FileSizeOf(const AnsiString& name);
// Copies with overwrite when source exists; false when it is missing or the copy fails.
bool CopyFileIfExists(const AnsiString& source, const AnsiString& target);
// The file name without folder and extension.
AnsiString FileBaseName(const AnsiString& path);
// name + ".jpg" when it has no extension, else name.
AnsiString DefaultJpgExt(const AnsiString& name);

// The parts of a path that SplitPathParts fills for the picture chooser.
struct TPathParts {
  AnsiString FullPath;
  AnsiString Folder;      // ends with "\"
  AnsiString FileName;
  AnsiString BaseName;    // without extension
  AnsiString Extension;   // with its dot
  AnsiString Drive;
  AnsiString FolderTail;  // Folder from its third character on, at most 100 bytes
};
extern TPathParts PathParts;
void SplitPathParts(const AnsiString& path);

// Copies a file or a whole folder as the shell's copy does: a folder copied to a missing target becomes
// that target; to an existing folder it goes inside it under its own name; a file copied to an existing
// folder goes inside it. Missing folders are created without asking. True when everything was copied.
bool CopyFolderShell(THandle ownerWindow, const AnsiString& source, const AnsiString& target);
