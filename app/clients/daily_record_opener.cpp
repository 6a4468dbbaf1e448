/*
 * Holds the process's single opener and forwards calls to it; without one, the call is noted and
 * returns 0.
 */
#include "app/clients/daily_record_opener.h"

#include <utility>

#include "platform/rtl/seams.h"

namespace {

// Built on first use, so it exists however early an opener is installed.
TDailyRecordOpener& Opener() {
  static TDailyRecordOpener opener;
  return opener;
}

}  // namespace

void SetDailyRecordOpener(TDailyRecordOpener Opener_) { Opener() = std::move(Opener_); }

bool DailyRecordOpenerSet() { return static_cast<bool>(Opener()); }

TDateTime OpenDailyRecord(const AnsiString& Code, Integer Mode, TDateTime Day) {
  if (Opener()) return Opener()(Code, Mode, Day);
  NoteSeamNotInstalled("DailyRecordOpener");
  return 0;
}
