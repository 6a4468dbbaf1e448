// The mail program's start-up rules: what the command line asks for, the exit code of the process, the
// dispatch to the week package and to receiving, the first-run copy of the database and the folder the data
// module connects to. Tavelin starts the program as `Lettrio dpath <mode>,<client code>,<start day>,<days>`.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

// The process's exit codes.
constexpr int kMailExitDone = 0;
constexpr int kMailExitMalformed = 1;      // fewer than four fields, or a mode that is neither 0 nor 1
constexpr int kMailExitSetupDeclined = 2;  // the setup offered at start was cancelled
constexpr int kMailExitJobFailed = 3;      // the package, its sending or the receiving failed

// What the arguments (without the program name) ask the main form to do.
enum TMailStartAction {
  msaClose,     // no argument: the form closes at once
  msaStayOpen,  // one argument: the form stays open with its buttons
  msaCommand,   // two or more: MailComd_Call on the second
};
TMailStartAction MailStartAction(const std::vector<AnsiString>& Args);

// The jobs a command runs, each true when it succeeded: the week package with its sending (client code,
// start day and number of days as texts) and receiving.
struct TMailJobs {
  std::function<bool(const AnsiString& Kcode, const AnsiString& DayText, const AnsiString& DaysText)> Pak;
  std::function<bool()> Recv;
};

// Splits the command at ","; with four fields or more, mode 0 runs Jobs.Pak with fields 1 to 3 and mode 1
// Jobs.Recv. Fewer fields show "引数が異常です". The exit code: done, malformed (also for another mode, which
// runs nothing) or job failed (also when the job is not there).
int MailComd_Call(const AnsiString& Command, const TMailJobs& Jobs);

// "C:\Zimra\DBSJ", the folder the installation's database is copied to on the first run.
extern const char kFirstRunDatabaseFolder[];
// Copies ParentFolder + "DBSJ" to kFirstRunDatabaseFolder when the target is missing and the source exists;
// otherwise nothing. True when a copy was made.
bool FirstRunDatabaseCopy();

// The folder the data module connects to: "DBSJ" in the parent folder of the program folder, else "DBSJ" in
// the program folder; an existing folder given as the first of at least two arguments replaces it; a value
// stored under "AppDBASEDir" of section "D_M1" wins over both.
AnsiString ResolveMailDatabaseFolder(const std::vector<AnsiString>& Args);
