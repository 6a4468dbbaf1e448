// Appends meal rows through a table cursor as a program's import of many rows does: each row is built in one
// record buffer and appended without repositioning the cursor after it. Kept apart from the component code,
// whose field type names the cursor's headers use for the engine's own type numbers.
#pragma once

#include <vector>

#include "bench/meal_workload.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;

class TCursorAppender {
 public:
  // REQUIRES: Cursor is open on a meal table and outlives the appender.
  explicit TCursorAppender(TDataCursor& Cursor);
  void Append(const TMealRow& Row);

 private:
  TDataCursor& FCursor;
  std::vector<Byte> FRecord;
};
