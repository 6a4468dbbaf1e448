// The mail program's memo helper: the guidance memo gets a fresh blank line with the caret on it. Main thread
// only, like the memo.
#pragma once

#include "platform/vcl/std_edit.h"

// Appends a line break and a blank to the memo's text, puts the caret at the end and scrolls to it.
void AppendMemoLine(TMemo* Memo);
