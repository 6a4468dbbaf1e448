#include "base/cursors.h"

#include "base/folders.h"
#include "platform/vcl/application.h"

bool LoadCursorFile(TCursor index, const AnsiString& fileName) {
  EnsureProgramFolders();
  return Screen->LoadCursorFromFile(index, SystmFolder + "\\" + fileName);
}

AnsiString ProgramArrowFile(Integer kind) {
  static const char* const kArrowFiles[] = {"3dRed.cur", "3dGreen.cur", "Std1.cur", "StdB.cur",
                                            "StdR.cur",  "StdP.cur",    "StdG.cur", "NinJin.cur"};
  return kind >= 1 && kind <= 8 ? kArrowFiles[kind - 1] : "";
}

void LoadProgramCursors(Integer kind) {
  LoadCursorFile(crSQLWait, "hakari.cur");
  LoadCursorFile(crDrag, "nigiru.cur");
  LoadCursorFile(5, "hmove.cur");
  LoadCursorFile(6, "hnwse.cur");
  LoadCursorFile(7, "pen_m.cur");
  LoadCursorFile(8, "Ninjin.cur");
  const AnsiString arrow = ProgramArrowFile(kind);
  if (arrow.empty()) return;
  // The default pointer of every window and a control's explicit arrow, for this program only: a
  // replacement of the system's own arrow would outlive the program when it ends without restoring it.
  if (LoadCursorFile(crDefault, arrow)) LoadCursorFile(crArrow, arrow);
}

void RestoreSystemCursors() {
  Screen->ResetCursors(crDefault);
  Screen->ResetCursors(crArrow);
}
