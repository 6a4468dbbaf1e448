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

#include "platform/vcl/controls.h"

class QWidget;

// Whether a hand is on Window now: an input of these (a move, click, wheel, key or commit) is being delivered
// to it, its pending events with it. Whoever watches the screen from the event loop leaves such a window
// alone until the hand is off.
bool HandOn(const QWidget* Window);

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

// The widget that keys go to now: the focused widget of the window that takes them (an open popup, else
// the modal form, else the active window, else the active form); nullptr when there is none.
QWidget* FocusedWidget();
// The control owning it (the nearest control up its parents); nullptr when none.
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
