/*
 * Holds the job openers in a function-local static, built on first use.
 */
#include "mail/start/lettrio_jobs.h"

AnsiString MailCabinetExt;
bool MailRecvRecentDefault = false;

TMailJobs& MailJobOpeners() {
  static TMailJobs jobs;
  return jobs;
}
