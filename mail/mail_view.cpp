/*
 * Forwards form construction to TZmImageFm; LettrioCkWeek_Call returns 0 for every argument.
 */
#include "mail/mail_view.h"

TZmImageMailFm::TZmImageMailFm(TComponent* AOwner) : TZmImageFm(AOwner) {}

Integer LettrioCkWeek_Call(const AnsiString&) { return 0; }
