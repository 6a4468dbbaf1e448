#include "platform/vcl/user_input.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

// Where the window system hands Qt its mouse and key events; QtGui keeps these entry points for drivers of
// input such as this one.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

// The buttons held now, and the clock of the events: two presses count as a double click only when the
// second comes within the desktop's interval, so each click ends with the clock moved well past it.
Qt::MouseButtons gHeldButtons;
int gClock = 1000;
constexpr int kPastDoubleClick = 5000;

Qt::MouseButton QtButtonOf(TMouseButton Button) {
  switch (Button) {
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
  }
}

Qt::KeyboardModifiers QtModifiersOf(TShiftState Shift) {
  Qt::KeyboardModifiers modifiers;
  if (Shift & ssShift) modifiers |= Qt::ShiftModifier;
  if (Shift & ssCtrl) modifiers |= Qt::ControlModifier;
  if (Shift & ssAlt) modifiers |= Qt::AltModifier;
  return modifiers;
}

// The windows that inputs under way are delivered to, the innermost last: a handler of one input may open a
// modal form whose script gives it inputs of its own.
std::vector<const QWidget*> gHandsOn;

class THand {
 public:
  explicit THand(const QWidget* Window) { gHandsOn.push_back(Window); }
  ~THand() { gHandsOn.pop_back(); }
  THand(const THand&) = delete;
  THand& operator=(const THand&) = delete;
};

// What the message loop does between two events: deliver what they left pending.
void LetEventsRun() { QCoreApplication::processEvents(); }

// A point of Control's client area, in the coordinates of its window.
struct TWindowPoint {
  QWidget* Window = nullptr;
  QPoint Local;   // in the window
  QPoint Global;  // on the screen
};

TWindowPoint PointOf(TControl* Control, Integer X, Integer Y) {
  if (Control == nullptr) throw std::logic_error("user input: no control");
  QWidget* widget = Control->Widget();
  if (!widget->isVisible()) {
    throw std::logic_error("user input: " + Control->Name() + " is not on a shown form");
  }
  if (X == -1 && Y == -1) {
    X = Control->ClientWidth() / 2;
    Y = Control->ClientHeight() / 2;
  }
  const Integer inset = (widget->width() - Control->ClientWidth()) / 2;
  QPoint inWidget(X + inset, Y + inset);
  if (const auto* form = dynamic_cast<const TCustomForm*>(Control); form != nullptr && widget->isWindow()) {
    // A window larger than the screen shows the part of its form's layout that its scroll bars leave.
    const TRect shown = form->VisibleClientRect();
    inWidget = QPoint(X - shown.Left, Y - shown.Top);
  }
  TWindowPoint p;
  p.Window = widget->window();
  p.Local = widget->mapTo(p.Window, inWidget);
  p.Global = widget->mapToGlobal(inWidget);
  return p;
}

QWindow* HandleOf(QWidget* Window) {
  QWindow* handle = Window->windowHandle();
  if (handle == nullptr) throw std::logic_error("user input: the window is not on the screen");
  return handle;
}

TControl* ControlOf(QWidget* Widget) {
  for (QWidget* w = Widget; w != nullptr; w = w->parentWidget()) {
    if (TControl* control = TControl::FromWidget(w)) return control;
  }
  return nullptr;
}

// The window manager's part of a press: a click on a window that is not active activates it, unless a
// modal window or a popup holds the input (Qt then drops the press itself).
void ActivateForPress(QWidget* Window) {
  if (QApplication::activeWindow() == Window || QApplication::activePopupWidget() != nullptr) return;
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != Window) return;
  Window->activateWindow();
  LetEventsRun();
}

void DeliverMouse(const TWindowPoint& At, QEvent::Type Type, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  QWindow* handle = HandleOf(At.Window);
  ++gClock;
  qt_handleMouseEvent(handle, QPointF(At.Local), QPointF(At.Global), gHeldButtons, Button, Type, Modifiers, gClock);
}

void MoveTo(const TWindowPoint& At, Qt::KeyboardModifiers Modifiers) {
  // The pointer itself goes there too, for whoever asks the screen where it is.
  if (QCursor::pos() != At.Global) {
    QCursor::setPos(At.Global);
    LetEventsRun();
  }
  DeliverMouse(At, QEvent::MouseMove, Qt::NoButton, Modifiers);
  LetEventsRun();
}

void Press(const TWindowPoint& At, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  ActivateForPress(At.Window);
  gHeldButtons |= Button;
  DeliverMouse(At, QEvent::MouseButtonPress, Button, Modifiers);
  LetEventsRun();
}

void Release(const TWindowPoint& At, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  gHeldButtons &= ~Qt::MouseButtons(Button);
  DeliverMouse(At, QEvent::MouseButtonRelease, Button, Modifiers);
  LetEventsRun();
}

// The window whose focused widget takes the keys.
QWidget* KeyWindow() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (TCustomForm* form = Screen->ActiveForm(); form != nullptr && form->Widget()->isVisible()) {
    return form->Widget();
  }
  return nullptr;
}

void DeliverKey(QEvent::Type Type, int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) {
  QWidget* window = KeyWindow();
  if (window == nullptr) throw std::logic_error("user input: no window takes keys");
  qt_handleKeyEvent(HandleOf(window), Type, Key, Modifiers, Text, false, 1);
  LetEventsRun();
}

// One key with the modifier keys pressed before it and released after it, in the keyboard's order.
void StrokeKey(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) {
  const THand hand(KeyWindow());
  Qt::KeyboardModifiers held;
  const struct {
    Qt::KeyboardModifier Modifier;
    int Key;
  } kModifierKeys[] = {{Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control},
                       {Qt::AltModifier, Qt::Key_Alt}};
  for (const auto& m : kModifierKeys) {
    if (!(Modifiers & m.Modifier)) continue;
    DeliverKey(QEvent::KeyPress, m.Key, held, QString());
    held |= m.Modifier;
  }
  DeliverKey(QEvent::KeyPress, Key, Modifiers, Text);
  DeliverKey(QEvent::KeyRelease, Key, Modifiers, Text);
  for (int i = 2; i >= 0; --i) {
    const auto& m = kModifierKeys[i];
    if (!(Modifiers & m.Modifier)) continue;
    held &= ~Qt::KeyboardModifiers(m.Modifier);
    DeliverKey(QEvent::KeyRelease, m.Key, held, QString());
  }
}

// The text a key types, as the keyboard gives it.
QString KeyTextOf(Word Key, TShiftState Shift) {
  if (Shift & (ssCtrl | ssAlt)) return QString();
  if (Key >= 'A' && Key <= 'Z') return QString(QChar((Shift & ssShift) ? Key : Key - 'A' + 'a'));
  if (Key >= '0' && Key <= '9' && !(Shift & ssShift)) return QString(QChar(Key));
  switch (Key) {
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QString(QChar(0x1B));
    case VK_TAB: return QStringLiteral("\t");
    case VK_BACK: return QStringLiteral("\b");
    case VK_SPACE: return QStringLiteral(" ");
    default: return QString();
  }
}

}  // namespace

bool HandOn(const QWidget* Window) {
  return Window != nullptr && std::find(gHandsOn.begin(), gHandsOn.end(), Window) != gHandsOn.end();
}

QWidget* WidgetUnder(TControl* Control, Integer X, Integer Y) {
  const TWindowPoint at = PointOf(Control, X, Y);
  QWidget* child = at.Window->childAt(at.Local);
  return child != nullptr ? child : at.Window;
}

TControl* ControlUnder(TControl* Control, Integer X, Integer Y) { return ControlOf(WidgetUnder(Control, X, Y)); }

void MouseMoveTo(TControl* Control, Integer X, Integer Y, TShiftState Shift) {
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  MoveTo(at, QtModifiersOf(Shift));
}

void MousePressAt(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  MoveTo(at, QtModifiersOf(Shift));
  Press(at, QtButtonOf(Button), QtModifiersOf(Shift));
}

void MouseReleaseAt(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  MoveTo(at, QtModifiersOf(Shift));
  Release(at, QtButtonOf(Button), QtModifiersOf(Shift));
  gClock += kPastDoubleClick;
}

void ClickAt(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  const Qt::KeyboardModifiers modifiers = QtModifiersOf(Shift);
  MoveTo(at, modifiers);
  Press(at, QtButtonOf(Button), modifiers);
  Release(at, QtButtonOf(Button), modifiers);
  gClock += kPastDoubleClick;
}

void DoubleClickAt(TControl* Control, Integer X, Integer Y, TShiftState Shift) {
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  const Qt::KeyboardModifiers modifiers = QtModifiersOf(Shift);
  MoveTo(at, modifiers);
  // The window system turns the second press into the double click; the two come well inside its interval.
  Press(at, Qt::LeftButton, modifiers);
  Release(at, Qt::LeftButton, modifiers);
  Press(at, Qt::LeftButton, modifiers);
  Release(at, Qt::LeftButton, modifiers);
  gClock += kPastDoubleClick;
}

void WheelAt(TControl* Control, Integer X, Integer Y, Integer Notches, TShiftState Shift) {
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  MoveTo(at, QtModifiersOf(Shift));
  QWidget* target = at.Window->childAt(at.Local);
  if (target == nullptr) target = at.Window;
  // A blocked window hears no wheel.
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != at.Window) return;
  const QPointF local = target->mapFrom(at.Window, QPointF(at.Local));
  QWheelEvent wheel(local, QPointF(at.Global), QPoint(), QPoint(0, 120 * Notches), gHeldButtons,
                    QtModifiersOf(Shift), Qt::NoScrollPhase, false);
  ++gClock;
  wheel.setTimestamp(static_cast<quint64>(gClock));
  // As the window system's: it goes up the parents of the widget under the point until one takes it.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::sendEvent(target, &wheel);
  LetEventsRun();
}

QWidget* FocusedWidget() {
  QWidget* window = KeyWindow();
  if (window == nullptr) return nullptr;
  QWidget* focused = window->focusWidget();
  return focused != nullptr ? focused : window;
}

TControl* FocusedControl() { return ControlOf(FocusedWidget()); }

void PressKey(Word Key, TShiftState Shift) {
  int qtKey = QtKeyOf(Key);
  if (Key == VK_TAB && (Shift & ssShift)) qtKey = Qt::Key_Backtab;
  StrokeKey(qtKey, QtModifiersOf(Shift), KeyTextOf(Key, Shift));
}

void TypeText(const AnsiString& Text) {
  const QString text = ToQString(Text);
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '\r' || u == '\n') {
      StrokeKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    } else if (u == '\t') {
      StrokeKey(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    } else if (u == '\b') {
      StrokeKey(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    } else if (u >= 'A' && u <= 'Z') {
      StrokeKey(Qt::Key_A + (u - 'A'), Qt::ShiftModifier, QString(c));
    } else if (u >= 'a' && u <= 'z') {
      StrokeKey(Qt::Key_A + (u - 'a'), Qt::NoModifier, QString(c));
    } else {
      // Digits, the space and the signs have Qt keys of their own code; any other character comes as the key
      // the keyboard's layout gives it, which types it.
      StrokeKey(c.toUpper().unicode(), Qt::NoModifier, QString(c));
    }
  }
}

bool CommitText(const AnsiString& Text) {
  QWidget* focused = FocusedWidget();
  if (focused == nullptr) return false;
  QInputMethodQueryEvent query(Qt::ImEnabled);
  QApplication::sendEvent(focused, &query);
  if (!focused->testAttribute(Qt::WA_InputMethodEnabled) || !query.value(Qt::ImEnabled).toBool()) return false;
  const THand hand(focused->window());
  QInputMethodEvent event;
  event.setCommitString(ToQString(Text));
  QApplication::sendEvent(focused, &event);
  LetEventsRun();
  return true;
}
