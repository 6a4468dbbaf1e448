/*
 * Answers empty outgoing texts, no Gmail host and no mail sent.
 */
#include "mail/mail_send.h"

TOutgoingTexts MakeOutgoingTexts(Integer, const AnsiString&, const AnsiString&, const AnsiString&) { return {}; }

bool IsGmailHost(const T_HostData&) { return false; }

bool MailSend_Call() { return false; }
