// The mail program's edition of the data module TD_M1: the same class, components and table password as the
// main program's, with the folder found as the mail program finds it (ResolveMailDatabaseFolder), asked for
// again while it is missing, remembered under "AppDBASEDir" of section "D_M1", and the ten tables opened for
// reading only. The module connects once the folder is known, never first to a directory of its own.
// Main thread only.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

class TD_M1;

// From now on every TD_M1 made is the mail edition, finding its folder from the program's arguments Args
// (without the program name).
void UseMailDataModule(const std::vector<AnsiString>& Args);

// The folder resolved, then MailDatabaseConnect_Call with it.
void MailDataModuleCreate(TD_M1* Module, const std::vector<AnsiString>& Args);
// The folder remembered at the last connection written to "AppDBASEDir" (nothing when none was made).
void MailDataModuleDestroy(TD_M1* Module);

// A folder that exists is connected. For a missing one the user is asked whether to go on: "続行" opens the
// folder browser and tries its answer the same way (as often as the user likes); "中止", or a browser
// giving no folder, ends the program through FatalExitMessage.
void MailDatabaseConnect_Call(TD_M1* Module, const AnsiString& Folder);
// Remembers Folder (CurDbDir), reconnects the database component to it and opens the ten tables read-only.
// The engine's error when the folder does not hold them (nothing is made there).
void MailDatabaseConnect(TD_M1* Module, const AnsiString& Folder);
