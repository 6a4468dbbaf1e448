// The mail program's own start-up pieces: its set-up of the program folders (a folder set of its own over
// the base library's folder globals), its initialiser of the shared personal record, and the start and end of its
// printer unit. All program-wide state, set once at start-up on the main thread.
//
//   ProgramFileInMail   the program file           ProgramFolder / ParentFolder / ProgramDriveInMail
//   BDataFolder         ProgramFolder\bdata (made)  BTextFolder   ProgramFolder\btext (made)
//   ScrJpgFolder        ProgramFolder\ScrJpg (made), also PictureFolderInMail
//   SoundFolder         ProgramFolder\Sound         WindowsFolderInMail / WindowsDriveInMail
//   TempFolderInMail    the temporary folder, ending in "\"
//   MailBoxFolder       TempFolderInMail + MyMLBOX (made)
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "services/shared_records.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

extern Integer WindowsVersionNoInMail;
extern AnsiString ProgramFileInMail;
extern AnsiString ProgramDriveInMail;
extern AnsiString PictureFolderInMail;
extern AnsiString WindowsFolderInMail;
extern AnsiString WindowsDriveInMail;
extern AnsiString TempFolderInMail;

// Sets the folders above when ProgramFolder is still empty (later calls change nothing) and creates the
// folders so marked; a folder that cannot be created raises the error of ForceFolder.
void SetProgramFoldersInMail();

// Told to reset the body-metric values whenever a personal record is initialised (installed by
// mail/start/lettrio_seams.h; nothing when unset, which a test run is told of).
extern std::function<void()> ResetBodyMetricsInMail;

// Zeros and empty texts, BirthDay := the current date-time rounded to a day number, Age 0, SexState and
// Activity -1; the two dates stay 0. Then ResetBodyMetricsInMail.
void InitKojinKozInMail(TKojinKoz& Record);

// The printer unit's state: one scratch list (made at its start), an integer list and three texts.
extern std::unique_ptr<TStringList> PrnScratchListInMail;
extern std::unique_ptr<std::vector<Integer>> PrnIntegerListInMail;
extern AnsiString PrnTextsInMail[3];
// Makes the scratch list (no print fonts are made or kept).
void StartPrinterUnitInMail();
// Frees the scratch list and the integer list and empties the three texts.
void EndPrinterUnitInMail();
