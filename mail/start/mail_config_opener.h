// The seam between the mail program's main form and its setup screens: the main form and the data module
// ask through the routines below, and the unit of the setup wizard and editors installs what they show
// (InstallMailSetupScreens in mail_config.h, also done when that unit is linked in). Until something is
// installed every routine answers false. Tests may install their own. Main thread only.
#pragma once

#include <functional>

#include "platform/rtl/sys_types.h"

// A question with a title, a comma-text message (one line per field) and its font size.
using TMailQuestion = std::function<bool(const AnsiString& Title, const AnsiString& Message, Integer FontSize)>;

struct TMailSetupOpeners {
  std::function<bool()> MailConfig;  // the setup wizard; true when it ended with a registered account
  std::function<bool()> MailHostM;   // the account list editor; true when it was closed with "登録"
  std::function<bool()> MailIraiM;   // the contact book editor; true when it was closed with "登録"
  TMailQuestion SetupOrTrial;        // "今、設定する" / "お試しを使う"; true for "お試しを使う"
  TMailQuestion ContinueInMail;      // "中止" / "続行"; true for "続行"
};

// Replaces the installed routines (an empty member leaves its routine answering false).
void SetMailSetupOpeners(TMailSetupOpeners Openers);
const TMailSetupOpeners& MailSetupOpeners();

bool MailConfig_Call();
bool MailHostM_Call();
bool MailIraiM_Call();
bool AskSetupOrTrial(const AnsiString& Title, const AnsiString& Message, Integer FontSize);
bool AskContinueInMail(const AnsiString& Title, const AnsiString& Message, Integer FontSize);
