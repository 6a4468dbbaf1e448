// A static text used as a hint on the record screens: shown highlighted (bold on a light pink, the pointer
// brought onto it) while the screen waits for the user, or plain (regular on a light blue) otherwise.
// Main thread, as the controls.
#pragma once

class TControl;

// The highlighted and the plain colour of a hint text.
constexpr int kHintHighlightColor = 0xFFF4FF;
constexpr int kHintPlainColor = 0xF2C8C6;

// Sets the control's visibility; highlighted: bold font and kHintHighlightColor, with moveMouse the
// pointer on the control's centre and sound 3 (MoveMouseToCentre), with clipMouse the pointer kept inside
// the control (ClipMouseToControl); plain: regular font, kHintPlainColor and the pointer free again.
void ShowStaticHint(TControl* staticText, bool visible, bool highlight, bool moveMouse, bool clipMouse);
