#include "platform/mailnet/mime_message.h"

AnsiString BuildMailMessage(const TMailMessage&) { throw EMailMessageError("mail building is not available yet"); }

AnsiString EncodeJisHeaderWords(const AnsiString& jisText) { return jisText; }
