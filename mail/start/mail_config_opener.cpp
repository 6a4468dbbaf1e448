/*
 * Keeps one program-wide set of openers and forwards each question to the matching one, so callers
 * need not link the screens themselves. The setter swaps the whole set, and the routines look it
 * up anew at every call.
 */
#include "mail/start/mail_config_opener.h"

#include <utility>

#include "platform/rtl/seams.h"

namespace {

// Built on first use, so it already exists when another unit installs its screens during static
// initialisation, whatever order the units are initialised in.
TMailSetupOpeners& Openers() {
  static TMailSetupOpeners openers;
  return openers;
}

// The installed screen's answer; false, and noted in a test run, while none is installed.
template <typename TOpener, typename... TArgs>
bool Ask(const TOpener& Opener, const char* Seam, const TArgs&... Args) {
  if (Opener) return Opener(Args...);
  NoteSeamNotInstalled(Seam);
  return false;
}

}  // namespace

void SetMailSetupOpeners(TMailSetupOpeners Value) { Openers() = std::move(Value); }

const TMailSetupOpeners& MailSetupOpeners() { return Openers(); }

bool MailConfig_Call() { return Ask(Openers().MailConfig, "MailSetupOpeners.MailConfig"); }

bool MailHostM_Call() { return Ask(Openers().MailHostM, "MailSetupOpeners.MailHostM"); }

bool MailIraiM_Call() { return Ask(Openers().MailIraiM, "MailSetupOpeners.MailIraiM"); }

bool AskSetupOrTrial(const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
  return Ask(Openers().SetupOrTrial, "MailSetupOpeners.SetupOrTrial", Title, Message, FontSize);
}

bool AskContinueInMail(const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
  return Ask(Openers().ContinueInMail, "MailSetupOpeners.ContinueInMail", Title, Message, FontSize);
}
