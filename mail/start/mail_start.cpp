/*
 * Turns the program's arguments into an action, a job and an exit code, and settles where the
 * database lies. MailComd_Call reads its fields from Tokens, the shared array that SplitFieldCount
 * fills. The two folder functions call EnsureProgramFolders before they use ParentFolder or
 * ProgramFolder.
 */
#include "mail/start/mail_start.h"

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/text_split.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"

const char kFirstRunDatabaseFolder[] = "C:\\Zimra\\DBSJ";

TMailStartAction MailStartAction(const std::vector<AnsiString>& Args) {
  if (Args.empty()) return msaClose;
  if (Args.size() == 1) return msaStayOpen;
  return msaCommand;
}

int MailComd_Call(const AnsiString& Command, const TMailJobs& Jobs) {
  // A command of more fields than the splitter holds is as malformed as one of too few.
  Integer fields = 0;
  try {
    fields = SplitFieldCount(',', Command);
  } catch (const ERangeError&) {
    fields = 0;
  }
  if (fields < 4) {
    ShowMessage("引数が異常です");
    return kMailExitMalformed;
  }
  // Copied out of the shared Tokens, since a job that splits a text of its own would overwrite
  // them.
  const AnsiString kcode = Tokens[1];
  const AnsiString day = Tokens[2];
  const AnsiString days = Tokens[3];
  // A mode that is no number becomes -1 and falls to the default, so "x,a,b,c" is malformed
  // without a message.
  switch (StrToIntDef(Trim(Tokens[0]), -1)) {
    case 0:
      return Jobs.Pak && Jobs.Pak(kcode, day, days) ? kMailExitDone : kMailExitJobFailed;
    case 1:
      return Jobs.Recv && Jobs.Recv() ? kMailExitDone : kMailExitJobFailed;
    default:
      return kMailExitMalformed;
  }
}

bool FirstRunDatabaseCopy() {
  EnsureProgramFolders();
  const AnsiString source = ParentFolder + "DBSJ";
  if (DirectoryExists(kFirstRunDatabaseFolder) || !DirectoryExists(source)) return false;
  return CopyFolderShell(0, source, kFirstRunDatabaseFolder);
}

AnsiString ResolveMailDatabaseFolder(const std::vector<AnsiString>& Args) {
  EnsureProgramFolders();
  AnsiString candidate = ParentFolder + "DBSJ";
  if (!DirectoryExists(candidate)) candidate = ProgramFolder + "\\DBSJ";
  // Each later step overrides the one before; the candidate built so far is just the fallback for
  // the stored value.
  if (Args.size() > 1 && !Args[0].empty() && DirectoryExists(Args[0])) candidate = Args[0];
  return IniReadStrNonEmpty("D_M1", "AppDBASEDir", candidate);
}
