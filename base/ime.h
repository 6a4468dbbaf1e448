// The input method of a window: the readings of a control's text offered as candidates (the reading
// service of the platform stands in for the input method's reverse conversion), and the input mode set on
// a window. TImeMode is the platform's (std_edit.h), in its order: imDisable 0, imClose 1, imOpen 2,
// imDontCare 3, imSAlpha 4, imAlpha 5, imHira 6, imSKata 7, imKata 8. Main thread, as the controls.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/std_edit.h"

class TControl;
class TStrings;
class TWinControl;

// Clears list and adds the readings of the control's text, each once: in hiragana and in katakana, or, unless
// keepFullWidth, in half-width katakana. False, with the list empty, when there is no control, its text is
// empty or the reading service has no reading for it.
bool ImeReadingsOfControl(const TControl* control, TStrings* list, bool keepFullWidth);

// Sets the window's input mode now: imDisable switches input methods off for it, imDontCare (and a missing
// window) changes nothing, every other mode switches them on with the mode's preference (the alphanumeric
// modes and imClose ask for Latin input, the kana modes and imOpen for the Japanese input method).
void ApplyImeModeToWindow(TWinControl* window, TImeMode mode);
