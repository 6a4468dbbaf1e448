// What the GUI tests use to drive forms as a person does: find components by Name, press, click, type into
// and drag over a control through the window system (user_input.h), and grab what a control paints into a
// TBitmap or a PNG file. Each press goes to the widget under a point of the control that a person can see
// (its centre, or the nearest visible point), and fails the test, naming both widgets, when another widget
// lies there or the point is outside every parent's visible area; keys go where the focus is and fail the
// test when the control does not have it. The form must be shown. Built into a testing library of its own
// that only tests link. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class TBitmap;
class TCustomTabControl;
class TTabSheet;

// The component named Name (case ignored) among those Root owns, at any depth (a frame's own components
// included); nullptr when none.
TComponent* FindByName(const TComponent* Root, const AnsiString& Name);
template <class T>
T* Find(const TComponent* Root, const AnsiString& Name) {
  return dynamic_cast<T*>(FindByName(Root, Name));
}

// A press and release of Button at the client point (X, Y) (the centre, or the visible point nearest it,
// when X and Y are -1), as the mouse gives them to the widget under the point: OnMouseDown, Click (for a left
// press inside), OnMouseUp.
void PressControl(TControl* Control, TMouseButton Button = mbLeft, TShiftState Shift = 0, Integer X = -1,
                  Integer Y = -1);
// Two left presses at the centre: OnClick, then OnDblClick with the second press.
void DoubleClickControl(TControl* Control);
// The pointer moved onto the control (at the point the pointer already is on it, else where a press would
// go) or off it (to where it already is outside it, else past its edge).
void MouseEnterControl(TControl* Control);
void MouseLeaveControl(TControl* Control);
// A key pressed and released where the focus is, as the keyboard gives it: the dialog keys, the form's
// KeyPreview, OnKeyDown, OnKeyPress with its character (letters, digits, Enter, Escape, Tab, Backspace,
// space) and OnKeyUp. The test fails when the focus is not in Control (or a control inside it).
void SendKey(TWinControl* Control, Word Key, TShiftState Shift = 0);
// A click on the tab of Page (of its page control) or on tab TabIndex (among those shown) of a tab control,
// as a person chooses a page.
void ClickTab(TTabSheet* Page);
void ClickTab(TCustomTabControl* Tabs, Integer TabIndex);

// What the control paints now, at its own size. The caller owns the bitmap.
TBitmap* GrabControl(TControl* Control);
// The frame a bordered control draws around its client area, in pixels of its grab.
constexpr Integer kGrabFrameInset = 2;
// Writes the grab as a PNG file at a host path (folders made as needed); false when it cannot be written.
bool SavePng(TControl* Control, const std::string& HostFileName);

// A left press at From, one move to To with the button held and the release there, as a mouse drag gives
// them: the press is checked as PressControl's, and the widget under it holds the pointer from then on. From
// is in Control's client coordinates, To in Over's (Control's when nullptr), so a drag can end on another
// control.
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
