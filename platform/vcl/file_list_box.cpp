/*
 * Fills the list box from a folder search and builds the chosen file's path from the folder and
 * the item text.
 */
#include "platform/vcl/file_list_box.h"

#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"

TFileListBox::TFileListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}

void TFileListBox::SetDirectory(const AnsiString& Folder) {
  FDirectory = Folder;
  // Cleared first, so that RefreshFiles finds no name to carry over into the new folder.
  SetItemIndex(-1);
  RefreshFiles();
}

void TFileListBox::RefreshFiles() {
  // The choice is remembered by name because indexes shift: when "0.txt" arrives, "b.csv" moves
  // from 1 to 2.
  const Integer chosen = ItemIndex();
  const AnsiString keep = chosen >= 0 && chosen < Items()->Count() ? Items()->Strings(chosen) : AnsiString();
  TStringList names;
  if (!FDirectory.empty()) {
    AnsiString mask = FDirectory;
    if (mask.back() != '\\' && mask.back() != '/') mask += "\\";
    TSearchRec sr;
    for (Integer rc = FindFirst(mask + "*", faReadOnly | faArchive, sr); rc == 0; rc = FindNext(sr))
      names.Add(sr.Name);
    FindClose(sr);
  }
  Items()->BeginUpdate();
  Items()->Assign(&names);
  Items()->EndUpdate();
  SetItemIndex(keep.empty() ? -1 : Items()->IndexOf(keep));
}

AnsiString TFileListBox::FileName() const {
  const Integer chosen = ItemIndex();
  if (chosen < 0 || chosen >= Items()->Count() || FDirectory.empty()) return AnsiString();
  AnsiString path = FDirectory;
  if (path.back() != '\\' && path.back() != '/') path += "\\";
  return path + Items()->Strings(chosen);
}
