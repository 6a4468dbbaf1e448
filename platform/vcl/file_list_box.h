// TFileListBox, a list box showing the files of one folder: the folder is a Windows path (CP932) reached
// through the host path mapping, the items are the bare file names (no folders), in the order the file system
// lists them or, with Sorted, in the list box's sorted order. The list is read when the folder is set and
// again on RefreshFiles; a missing folder shows an empty list. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/std_lists.h"

class TFileListBox : public TCustomListBox {
 public:
  explicit TFileListBox(TComponent* AOwner);
  AnsiString ClassName() const override { return "TFileListBox"; }

  // The folder shown, as set (without a trailing separator added or removed).
  const AnsiString& Directory() const { return FDirectory; }
  // Shows the files of Folder; the choice is cleared. An empty folder name empties the list.
  void SetDirectory(const AnsiString& Folder);
  // Reads the folder again; the chosen file stays chosen while it is still there.
  void RefreshFiles();
  // The chosen file's full path (the folder, "\" and the name); "" when none is chosen.
  AnsiString FileName() const;

 private:
  AnsiString FDirectory;
};
