#include "app/days/monthly_record.h"

#include "platform/rtl/date_time.h"

namespace {
TDateTime& ScreenDate() {
  static TDateTime date = Date();
  return date;
}
}  // namespace

TDateTime CkMonth_Call(const AnsiString& /*Code*/, Integer /*Mode*/, TDateTime /*Date*/) { return 0; }

TDateTime CkMonthScreenDate() { return ScreenDate(); }
