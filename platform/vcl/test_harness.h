// What the GUI tests use to drive forms without a pointer or a screen: find components by Name, fire mouse
// and key events at a control's own widget (the widget's event, so exceptions reach the default handler),
// and grab what a control paints into a TBitmap or a PNG file. Input as a person gives it, through the window
// system to the widget under a point (a list's viewport, a grid's editor) or with the focus, is in
// user_input.h; the screens' roads go that way. Main thread only.
#pragma once

#include <string>
#include <vector>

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
// The frame a bordered control draws around its client area, in pixels of its grab.
constexpr Integer kGrabFrameInset = 2;
// Writes the grab as a PNG file at a host path (folders made as needed); false when it cannot be written.
bool SavePng(TControl* Control, const std::string& HostFileName);

// A left press at From, one move to To with the button held and the release there, as a mouse drag gives
// them: every event goes to Control, which holds the pointer from its press on. From is in Control's
// client coordinates, To in Over's (Control's when nullptr), so a drag can end on another control.
void DragMouse(TControl* Control, const TPoint& From, const TPoint& To, TControl* Over = nullptr);
// The same drag through every point of Path in turn (Control's client coordinates): the press at the first,
// a move to each further one, the release at the last.
void DragMouseAlong(TControl* Control, const std::vector<TPoint>& Path);
// Files dropped from the desktop at the client point (X, Y) of Control (the centre when both are -1): the
// drop goes, as the window system sends it, to the control under the point when it takes files, else to the
// nearest parent that does. Files are Windows paths; false when no control took them.
bool DropFiles(TControl* Control, const std::vector<AnsiString>& Files, Integer X = -1, Integer Y = -1);
// An input method committing Text (a confirmed conversion) into the control.
void CommitImeText(TWinControl* Control, const AnsiString& Text);
