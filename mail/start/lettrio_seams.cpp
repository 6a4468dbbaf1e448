/*
 * Installs the setup screens, then empty callbacks in place of the two resets.
 */
#include "mail/start/lettrio_seams.h"

#include "mail/mail_program.h"
#include "mail/start/mail_config.h"
#include "services/shared_records.h"

void InstallLettrioSeams() {
  InstallMailSetupScreens();
  ResetBodyMetricsInMail = [] {};
  SetClearKaradaValuesHook([] {});
}
