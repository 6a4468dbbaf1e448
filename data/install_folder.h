// Brings the staged program folder (the build's stage/ZimData: the two programs, the tables, texts, pictures
// and sounds) to the folder the programs run from, "C:\Zimra\ZimData", so that what a person writes there
// (settings, mail accounts, contact book, the database, an edited text) outlives the build folder. Decided
// per file:
//   - the programs (Tavelin, Lettrio) are replaced whenever the staged one is newer and differs;
//   - the settings files (*.INI), the mail accounts and contact book (MailHost.txt, MailIrai.txt) and the
//     database folder (DBSJ, whole) are copied only when missing, never over what is there;
//   - every other shipped file (texts, pictures, sounds) is copied when missing and replaced when the staged
//     one differs, unless the installed copy is no longer the one last installed (a person changed it).
// What was installed is noted, file by file with its length and a checksum, in "Install.lst" in the target;
// files that the stage does not hold are never touched. Single-threaded; host paths.
#pragma once

#include <string>
#include <vector>

// The list of the installed files in the target folder.
extern const char* const kInstallListName;  // "Install.lst"

// What one run did, by relative path ("/" separated), for the caller to report.
struct TInstallReport {
  std::vector<std::string> Copied;    // missing in the target, copied
  std::vector<std::string> Updated;   // replaced by the newer shipped file
  std::vector<std::string> Kept;      // left as the person had it although the stage differs
};

// Installs the host folder Staged into the host folder Target (made when missing) by the rules above. Throws
// std::runtime_error naming the file on the first failure; a file is written beside its place and renamed over
// it, so a failure leaves every file whole.
TInstallReport InstallProgramFolder(const std::string& Staged, const std::string& Target);
