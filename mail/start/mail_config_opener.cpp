#include "mail/start/mail_config_opener.h"

#include <utility>

namespace {

TMailSetupOpeners& Openers() {
  static TMailSetupOpeners openers;
  return openers;
}

}  // namespace

void SetMailSetupOpeners(TMailSetupOpeners Value) { Openers() = std::move(Value); }

const TMailSetupOpeners& MailSetupOpeners() { return Openers(); }

bool MailConfig_Call() { return Openers().MailConfig && Openers().MailConfig(); }

bool MailHostM_Call() { return Openers().MailHostM && Openers().MailHostM(); }

bool MailIraiM_Call() { return Openers().MailIraiM && Openers().MailIraiM(); }

bool AskSetupOrTrial(const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
  return Openers().SetupOrTrial && Openers().SetupOrTrial(Title, Message, FontSize);
}

bool AskContinueInMail(const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
  return Openers().ContinueInMail && Openers().ContinueInMail(Title, Message, FontSize);
}
