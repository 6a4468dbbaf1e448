// The two jobs a command of the main program runs: MailPak_Call packs a client's week and mails it as a request
// for guidance, MailRecv_Call receives requests and guidance replies. The unit that builds each sets its
// opener here when the program starts; the main form reaches the jobs only through them, so that tests can
// put their own in place. An unset job fails. Also the start-up defaults the main form hands to them.
// Main thread only.
#pragma once

#include "mail/start/mail_start.h"
#include "platform/rtl/sys_types.h"

// The program's one set of job openers (TMailJobs: Pak with the client code, the day and the days texts;
// Recv), each true when its job succeeded.
TMailJobs& MailJobOpeners();

// The extension of the week package's cabinet file, ".cab" once the main form is made.
extern AnsiString MailCabinetExt;
// Whether receiving starts with "recent:" ticked: the "NewSetMd" flag as the main form found it at start.
extern bool MailRecvRecentDefault;
