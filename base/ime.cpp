/*
 * Lists the readings of a control's text and passes an input mode on to a window.
 */
#include "base/ime.h"

#include "base/kana.h"
#include "platform/os/reading.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/controls.h"

bool ImeReadingsOfControl(const TControl* control, TStrings* list, bool keepFullWidth) {
  // Cleared ahead of the checks, so an early return leaves no old entries behind.
  list->Clear();
  if (control == nullptr) return false;
  const AnsiString text = control->Text();
  if (text.empty()) return false;
  for (TReadingKana kana : {rkHiragana, rkKatakana}) {
    AnsiString reading;
    if (!TextReading(text, kana, reading)) continue;
    if (!keepFullWidth) reading = ToHalfWidth(reading);
    // Narrowed, both passes over 山田 give ﾔﾏﾀﾞ, and the second is dropped.
    if (list->IndexOf(reading) < 0) list->Add(reading);
  }
  return list->Count() > 0;
}

void ApplyImeModeToWindow(TWinControl* window, TImeMode mode) {
  if (window == nullptr || mode == imDontCare) return;
  ApplyImeMode(window, mode);
}
