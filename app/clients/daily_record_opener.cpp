#include "app/clients/daily_record_opener.h"

#include <utility>

namespace {

TDailyRecordOpener& Opener() {
  static TDailyRecordOpener opener;
  return opener;
}

}  // namespace

void SetDailyRecordOpener(TDailyRecordOpener Opener_) { Opener() = std::move(Opener_); }

bool DailyRecordOpenerSet() { return static_cast<bool>(Opener()); }

TDateTime OpenDailyRecord(const AnsiString& Code, Integer Mode, TDateTime Day) {
  return Opener() ? Opener()(Code, Mode, Day) : 0;
}
