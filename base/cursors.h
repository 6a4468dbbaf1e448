// The program's own mouse pointers: pointer files of the data root's "Systm" folder loaded into the
// screen's pointer table, and the arrow of the program's windows replaced by one of them until
// RestoreSystemCursors. Only the program's own windows change; other programs keep their pointers. Main
// thread (the pointer table belongs to the screen).
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/controls.h"

// Loads SystmFolder + "\" + fileName into the screen's pointer table at index; false (the index keeps the
// pointer it had) when the file is missing or is no pointer picture.
bool LoadCursorFile(TCursor index, const AnsiString& fileName);

// The pointer file that kind 1..8 makes the program's arrow ("3dRed.cur" .. "NinJin.cur"); "" for any
// other kind.
AnsiString ProgramArrowFile(Integer kind);

// Loads the program's pointers: crSQLWait "hakari.cur", crDrag "nigiru.cur", 5 "hmove.cur", 6 "hnwse.cur",
// 7 "pen_m.cur", 8 "Ninjin.cur"; then, for kinds 1 to 8, ProgramArrowFile(kind) as the arrow of the
// program's windows. The main menu calls it with 5 when it is made.
void LoadProgramCursors(Integer kind);

// Gives the program's windows the platform's arrow again (undoes LoadProgramCursors' arrow).
void RestoreSystemCursors();
