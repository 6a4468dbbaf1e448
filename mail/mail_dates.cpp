#include "mail/mail_dates.h"

#include "base/date_texts.h"

// The mail program knows fewer codes than the base library; for the codes it knows, the texts are the base
// library's.

void FormatDateByCodeInMail(Integer code, AnsiString& text, TDateTime date) {
  // The dash patterns 11 and 12 are the base library's only: here they take the default pattern.
  text = FormatDateByCode(code == 11 || code == 12 ? 0 : code, date);
}

void FormatDateByLayoutInMail(Integer code, AnsiString& text, TDateTime date) {
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 41: case 42: case 2000:
      text = FormatDateByLayout(code, date);
      break;
    default:
      break;
  }
}

void FormatDateWithWeekdayInMail(Integer code, AnsiString& text, TDateTime date) {
  switch (code) {
    case 1: case 2: case 11: case 41: case 42: case 101: case 102: case 103: case 2000: case 2001:
      text = FormatDateWithWeekday(code, date);
      break;
    default:
      break;
  }
}
