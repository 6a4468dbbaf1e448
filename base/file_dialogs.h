// The open and save file dialogs, the folder browser and the picture loader the screens call, each one
// call over the common dialogs of the visual layer (so tests answer them through the dialog service). Paths
// are Windows paths. Main thread.
#pragma once

#include "platform/rtl/sys_types.h"

class TPicture;

// The open (save) dialog starting in folder with the filter ("テキスト|*.txt|..."), the default extension
// and the file name shown first, the overwrite prompt on in both: the chosen file, or "" when cancelled.
AnsiString OpenFileDialog(const AnsiString& folder, const AnsiString& filter, const AnsiString& defaultExt,
                          const AnsiString& defaultFileName);
AnsiString SaveFileDialog(const AnsiString& folder, const AnsiString& filter, const AnsiString& defaultExt,
                          const AnsiString& defaultFileName);

// The folder browser under caption, rooted at root and starting at defaultFolder: the chosen folder when it
// exists, "" when it does not, and defaultFolder when the user cancels.
AnsiString SelectFolderDialog(const AnsiString& caption, const AnsiString& root, const AnsiString& defaultFolder);

// Loads the picture from the file when the file exists; whether it existed. A missing file leaves the
// picture as it was; a file that is no picture raises EInvalidGraphic, the picture kept.
bool LoadPictureIfExists(TPicture* picture, const AnsiString& fileName);
