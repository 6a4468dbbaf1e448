#include "platform/mailnet/mail_parser.h"

#include "platform/rtl/date_time.h"

TDateTime TMailDate::Value() const {
  TDateTime value = 0;
  if (!Valid || !TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0, value)) return 0;
  return value;
}

bool ParseMailMessage(const AnsiString& raw, TParsedMail& mail, AnsiString& error) {
  (void)raw;
  mail = TParsedMail();
  error = "not yet readable";
  return false;
}
