// TProgressSteps: the progress a long operation of a cursor reports, at the session's progress step: a
// percentage is reported when it has risen by at least the step since the last report, and Finish reports 100
// unless that was the last value reported. The reports go to the cursor's progress callback, or, with a text,
// to its maintenance progress callback. One operation, one thread.
#pragma once

#include <algorithm>
#include <cmath>

#include "db/cursor/data_cursor.h"

class TProgressSteps {
 public:
  explicit TProgressSteps(TDataCursor& Cursor)
      : FCursor(Cursor), FStep(std::max(1, Cursor.GetProgressStepPercent())) {}
  TProgressSteps(TDataCursor& Cursor, const AnsiString& MaintenanceText)
      : FCursor(Cursor), FStep(std::max(1, Cursor.GetProgressStepPercent())), FText(MaintenanceText),
        FMaintenance(true) {}

  // Done of Total as a percentage cut to a whole number; nothing for an empty total.
  void Report(Int64 Done, Int64 Total) {
    if (Total > 0) ReportPercent(static_cast<Integer>(Done * 100 / Total));
  }
  // The same rounded.
  void ReportRounded(Int64 Done, Int64 Total) {
    if (Total > 0) ReportPercent(static_cast<Integer>(std::lround(Done * 100.0 / Total)));
  }
  void ReportPercent(Integer Percent) {
    if (Percent < FLast + FStep) return;
    FLast = Percent;
    Send(Percent);
  }
  void Finish() {
    if (FLast != 100) Send(100);
    FLast = 100;
  }

 private:
  void Send(Integer Percent) {
    if (FMaintenance) {
      FCursor.DoMaintenanceProgress(FText, Percent);
    } else {
      FCursor.DoProgress(Percent);
    }
  }

  TDataCursor& FCursor;
  Integer FStep;
  AnsiString FText;
  bool FMaintenance = false;
  Integer FLast = 0;
};
