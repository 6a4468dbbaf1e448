/*
 * Converts mail bytes to Shift_JIS; the charset argument has no influence.
 */
#include "mail/mail_text.h"

#include "mail/jis_code.h"

AnsiString MailTextToSjis(const AnsiString& bytes, const AnsiString& charset) {
  (void)charset;
  return ConvertKanjiCode(bytes, kKanjiCodeSjis);
}
