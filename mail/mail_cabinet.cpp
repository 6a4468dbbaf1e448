/*
 * Calls without effect here: one does nothing, one returns an empty list, one returns true.
 */
#include "mail/mail_cabinet.h"

void CabPack(const AnsiString&, const AnsiString&) {}

std::vector<AnsiString> CabUnpack(const AnsiString&, const AnsiString&) { return {}; }

bool CabPackUnpack(Integer, const AnsiString&, const AnsiString&) { return true; }
