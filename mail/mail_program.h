// The mail program's own start-up pieces: its set-up of the program folders (a folder set of its own over
// the base library's folder globals), the personal record and its initialiser, and the start and end of its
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

// A client's personal and body record, copied as a whole.
struct TKojinKoz {
  Integer Id = 0;
  AnsiString Kcode;         // up to 10 bytes
  TDateTime RegDate = 0;    // first registration
  AnsiString Name;          // up to 30
  AnsiString Yomi;          // up to 14
  Integer BirthDay = 0;     // day number
  ShortInt Age = 0;
  ShortInt SexState = -1;   // 0 男, 1 女, 2 妊娠初期, 3 妊娠中期, 4 妊娠後期, 5 授乳期; -1 unset
  AnsiString SexText;       // up to 10
  ShortInt Activity = -1;   // 0-2; -1 unset
  AnsiString ActivityText;  // up to 13
  Single Height = 0;
  Single Weight = 0;
  Single StdWeight = 0;
  Single TargetWeight = 0;
  Single Waist = 0;
  Single BMI = 0;
  TDateTime BodyDate = 0;   // date of the body data
};

// Told to reset the body-metric values whenever a personal record is initialised (set by the part of the
// program that keeps them; nothing when unset).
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
