// What the GUI tests use to drive forms without a pointer or a screen: find components by Name, fire mouse
// and key events through the same road a user's press takes (the widget's event, so exceptions reach the
// default handler), and grab what a control paints into a TBitmap or a PNG file. Main thread only.
#pragma once

#include <string>

#include "platform/vcl/controls.h"

class TBitmap;

// The component named Name (case ignored) among those Root owns, at any depth (a frame's own components
// included); nullptr when none.
TComponent* FindByName(const TComponent* Root, const AnsiString& Name);
template <class T>
T* Find(const TComponent* Root, const AnsiString& Name) {
  return dynamic_cast<T*>(FindByName(Root, Name));
}

// A press and release of Button at the client point (X, Y) (the centre when X and Y are -1), as the mouse
// gives them: OnMouseDown, Click (for a left press inside), OnMouseUp.
void PressControl(TControl* Control, TMouseButton Button = mbLeft, TShiftState Shift = 0, Integer X = -1,
                  Integer Y = -1);
// Two left presses at the centre: OnClick, then OnDblClick with the second press.
void DoubleClickControl(TControl* Control);
// The pointer entering or leaving the control.
void MouseEnterControl(TControl* Control);
void MouseLeaveControl(TControl* Control);
// A key pressed and released on the control, as the keyboard gives it: the dialog keys, the form's
// KeyPreview, OnKeyDown, OnKeyPress with its character (letters, digits, Enter, Escape, Tab, Backspace,
// space) and OnKeyUp.
void SendKey(TWinControl* Control, Word Key, TShiftState Shift = 0);

// What the control paints now, at its own size. The caller owns the bitmap.
TBitmap* GrabControl(TControl* Control);
// Writes the grab as a PNG file at a host path (folders made as needed); false when it cannot be written.
bool SavePng(TControl* Control, const std::string& HostFileName);
