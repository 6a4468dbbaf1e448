#include "mail/mail_program.h"

#include "base/date_texts.h"
#include "base/folders.h"
#include "base/text_utils.h"
#include "platform/os/system_info.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/seams.h"

Integer WindowsVersionNoInMail = 0;
AnsiString ProgramFileInMail;
AnsiString ProgramDriveInMail;
AnsiString PictureFolderInMail;
AnsiString WindowsFolderInMail;
AnsiString WindowsDriveInMail;
AnsiString TempFolderInMail;
std::function<void()> ResetBodyMetricsInMail;
std::unique_ptr<TStringList> PrnScratchListInMail;
std::unique_ptr<std::vector<Integer>> PrnIntegerListInMail;
AnsiString PrnTextsInMail[3];

namespace {

// The system folder of the Windows programs this one stands beside; this platform has none of its own, so
// the conventional place on drive C is named (nothing is created there).
const char* const kWindowsFolder = "C:\\WINDOWS";

}  // namespace

void SetProgramFoldersInMail() {
  if (!ProgramFolder.empty()) return;
  // Not a Windows version the program knows: the version-dependent reading aids stay off.
  WindowsVersionNoInMail = 0;
  ProgramFileInMail = ProgramFileName();
  ProgramFolder = ExcludeTrailingPathDelimiter(ExtractFilePath(ProgramFileInMail));
  ProgramDriveInMail = ExtractFileDrive(ProgramFolder);
  ParentFolder = UpToLastChar(ProgramFolder, '\\');
  BDataFolder = ForceFolder(ProgramFolder + "\\bdata");
  BTextFolder = ForceFolder(ProgramFolder + "\\btext");
  ScrJpgFolder = ForceFolder(ProgramFolder + "\\ScrJpg");
  PictureFolderInMail = ScrJpgFolder;
  SoundFolder = ProgramFolder + "\\Sound";
  WindowsFolderInMail = kWindowsFolder;
  WindowsDriveInMail = ExtractFileDrive(WindowsFolderInMail);
  TempFolderInMail = GetTempPath();
  MailBoxFolder = ForceFolder(TempFolderInMail + "MyMLBOX");
}

void InitKojinKozInMail(TKojinKoz& Record) {
  Record = TKojinKoz();
  // The day alone: the clock's time of day rounded would give tomorrow every afternoon.
  Record.BirthDay = static_cast<Integer>(TodayDate());
  Record.Age = 0;
  Record.SexState = -1;
  Record.Activity = -1;
  Record.RegDate = 0;
  Record.BodyDate = 0;
  if (ResetBodyMetricsInMail) {
    ResetBodyMetricsInMail();
  } else {
    NoteSeamNotInstalled("ResetBodyMetricsInMail");
  }
}

void StartPrinterUnitInMail() { PrnScratchListInMail = std::make_unique<TStringList>(); }

void EndPrinterUnitInMail() {
  PrnScratchListInMail.reset();
  PrnIntegerListInMail.reset();
  for (AnsiString& text : PrnTextsInMail) text.clear();
}
