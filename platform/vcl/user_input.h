// What a person's hands do to the forms on the screen, for the widget layer's and the screens' tests: the
// pointer pressed, released, clicked, double-clicked and wheeled at a point of a shown form, keys typed and
// input-method texts committed to the widget that has the focus. Each input goes the road the window system
// gives it: mouse and keys enter at the form's window and Qt finds the widget under the point (a list's
// viewport, a grid's editor, a button over a panel) or the focused one, with its modal blocking, focus on
// click, pointer grab and double-click timing; the wheel goes, as a spontaneous event, to the widget under
// the point and up its parents; a commit goes to the focused widget when it takes input-method text. Nothing
// here calls a handler or a setter of a control. After each event the pending events are delivered, as the
// message loop would between two movements of a hand. Main thread only.
//
// Points are in the client coordinates of the control named; -1, -1 is its client centre. The control's form
// must be shown (else std::logic_error).
#pragma once

#include <string>
#include <vector>

#include <QRect>

#include "platform/vcl/controls.h"

class QWidget;

// Whether a hand is on Window now: an input of these (a move, click, wheel, key or commit) is being delivered
// to it, its pending events with it. Whoever watches the screen from the event loop leaves such a window
// alone until the hand is off.
bool HandOn(const QWidget* Window);

// Every helper here that presses, clicks, wheels or types into a control first looks where a person would
// put the pointer: the client point (X, Y) of the control, or for -1, -1 its centre, or the visible point of
// it nearest the centre when the centre is hidden. The input goes to whatever widget lies there, as the
// window system gives it, and the test fails, naming both, when that widget is not the control's own (a
// sibling or a later control on top, a child of its over it, the form's scroll bar); when the point lies
// outside the visible area of a parent (a panel it stands past the edge of, the part of the window's layout
// out of view) the test fails naming that parent, and nothing is delivered.
struct TReach {
  QWidget* Window = nullptr;  // the window the point is on
  TPoint Local;               // the point in it
  TPoint Global;              // on the screen
  QWidget* Hit = nullptr;     // the widget there; nullptr when the point is out of view
  std::string Fault;          // empty when the control itself is under the point
};
// REQUIRES: Control's form is shown.
TReach ReachOf(TControl* Control, Integer X = -1, Integer Y = -1);
// The part of Control's widget a person can see, in the coordinates of its window: its rectangle cut by
// each parent's (the window's: the part of its layout in view); empty when nothing of it shows. Clipper is
// set to the parent that cut the last of it away.
QRect VisibleRectOf(const TControl* Control, const QWidget** Clipper = nullptr);
// The control's name with its parents', "Panel1.Button1", and the widget's own kind when it is an inner
// widget of a control ("Form1 (QScrollBar)").
std::string PathOf(const QWidget* Widget);

// The widget that would get the pointer at the client point (X, Y) of Control: the deepest visible child of
// Control's window there (the window itself when it has none there). REQUIRES: Control's form is shown.
QWidget* WidgetUnder(TControl* Control, Integer X = -1, Integer Y = -1);
// The control owning that widget (the nearest control up its parents); nullptr when none.
TControl* ControlUnder(TControl* Control, Integer X = -1, Integer Y = -1);

// The pointer moved to the point with the buttons held that are held now (none, after a release).
void MouseMoveTo(TControl* Control, Integer X = -1, Integer Y = -1, TShiftState Shift = 0);
// The button pressed (released) at the point; the pointer moves there first.
void MousePressAt(TControl* Control, Integer X = -1, Integer Y = -1, TMouseButton Button = mbLeft,
                  TShiftState Shift = 0);
void MouseReleaseAt(TControl* Control, Integer X = -1, Integer Y = -1, TMouseButton Button = mbLeft,
                    TShiftState Shift = 0);
// A move to the point, a press and a release there: one click, never the half of a double click.
void ClickAt(TControl* Control, Integer X = -1, Integer Y = -1, TMouseButton Button = mbLeft,
             TShiftState Shift = 0);
// Two left clicks at the point in quick succession: the second press arrives as a double click.
void DoubleClickAt(TControl* Control, Integer X = -1, Integer Y = -1, TShiftState Shift = 0);
// The wheel turned Notches notches at the point (positive: away from the person, which scrolls up).
void WheelAt(TControl* Control, Integer X, Integer Y, Integer Notches, TShiftState Shift = 0);
// A press at From, a move with the button held to each further point and the release at the last, each
// point in the client coordinates of the control given with it: the press's control is checked to be under
// its point, and the release's when it is another control (a drop onto it).
struct TDragPoint {
  TControl* Control = nullptr;
  TPoint At;
};
void DragThrough(const std::vector<TDragPoint>& Path, TMouseButton Button = mbLeft, TShiftState Shift = 0);
// The pointer moved onto the point of Control a person would press (checked as a press is), so that it hears
// the pointer enter.
void MouseMoveOnto(TControl* Control);
// The pointer moved off Control to a point of its window outside it (or off the window when the control
// fills it), so that it hears the pointer leave.
void MouseMoveOff(TControl* Control);

// The widget that keys go to now: the focused widget of the window that takes them (an open popup, else
// the modal form, else the active window, else the active form); nullptr when there is none.
QWidget* FocusedWidget();
// The control that hears the keys: the one owning that widget (the nearest control up its parents), or the
// painted control its form has focused when that widget is the form's window; nullptr when none.
TControl* FocusedControl();
// The key pressed and released on the keyboard, Shift, Ctrl and Alt of Shift held around it; the text it
// types goes with it (letters, digits, Enter, Escape, Tab, Backspace, space). Shift with Tab is Back-Tab.
void PressKey(Word Key, TShiftState Shift = 0);
// Text typed key by key: each character's key pressed and released (Shift held for capitals). Characters
// without a key of their own come as keys that type them; use CommitText for what an input method writes.
void TypeText(const AnsiString& Text);
// The input method committing Text (a confirmed conversion) to the focused widget. False, with nothing
// delivered, when no widget has the focus or the focused one takes no input-method text.
bool CommitText(const AnsiString& Text);
