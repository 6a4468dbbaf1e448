/*
 * Sets up a common dialog, runs it and turns the result into a path text. Opening and saving
 * differ only in the dialog class they build and share RunFileDialog. The folder browser and the
 * picture loader rely on the existence checks of base/folders.h, which answer false for an empty
 * name.
 */
#include "base/file_dialogs.h"

#include "base/folders.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/picture.h"

namespace {

AnsiString RunFileDialog(TOpenDialog& dialog, const AnsiString& folder, const AnsiString& filter,
                         const AnsiString& defaultExt, const AnsiString& defaultFileName) {
  dialog.SetInitialDir(folder);
  dialog.SetFilter(filter);
  dialog.SetDefaultExt(defaultExt);
  dialog.SetFileName(defaultFileName);
  // Adds the prompt to the options the dialog already has instead of replacing them.
  dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
  return dialog.Execute() ? dialog.FileName() : AnsiString();
}

}  // namespace

AnsiString OpenFileDialog(const AnsiString& folder, const AnsiString& filter, const AnsiString& defaultExt,
                          const AnsiString& defaultFileName) {
  TOpenDialog dialog(nullptr);
  return RunFileDialog(dialog, folder, filter, defaultExt, defaultFileName);
}

AnsiString SaveFileDialog(const AnsiString& folder, const AnsiString& filter, const AnsiString& defaultExt,
                          const AnsiString& defaultFileName) {
  TSaveDialog dialog(nullptr);
  return RunFileDialog(dialog, folder, filter, defaultExt, defaultFileName);
}

AnsiString SelectFolderDialog(const AnsiString& caption, const AnsiString& root, const AnsiString& defaultFolder) {
  AnsiString folder = defaultFolder;
  // The dialog works on folder, a copy, so that a cancel can give back defaultFolder unchanged.
  if (!SelectDirectory(caption, root, folder)) return defaultFolder;
  return FolderExists(folder) ? folder : AnsiString();
}

bool LoadPictureIfExists(TPicture* picture, const AnsiString& fileName) {
  if (!FileExistsSafe(fileName)) return false;
  picture->LoadFromFile(fileName);
  return true;
}
