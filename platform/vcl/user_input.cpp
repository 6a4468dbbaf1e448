#include "platform/vcl/user_input.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScreen>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QPointer>

#include <gtest/gtest.h>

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

// The graphics view that shows Window (the content of a form shown scaled), nullptr when it is a window of
// its own.
QGraphicsView* ViewShowing(const QWidget* Window) {
  const QGraphicsProxyWidget* proxy = Window != nullptr ? Window->graphicsProxyWidget() : nullptr;
  if (proxy == nullptr || proxy->scene() == nullptr || proxy->scene()->views().isEmpty()) return nullptr;
  return proxy->scene()->views().first();
}

// The window on the screen that shows Window: itself, or the window of the view that shows it.
const QWidget* ScreenWindowOf(const QWidget* Window) {
  const QGraphicsView* view = ViewShowing(Window);
  return view != nullptr ? view->window() : Window;
}
QWidget* ScreenWindowOf(QWidget* Window) {
  QGraphicsView* view = ViewShowing(Window);
  return view != nullptr ? view->window() : Window;
}

// The windows that inputs under way are delivered to, the innermost last: a handler of one input may open a
// modal form whose script gives it inputs of its own.
std::vector<const QWidget*> gHandsOn;

class THand {
 public:
  explicit THand(const QWidget* Window) { gHandsOn.push_back(ScreenWindowOf(Window)); }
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

// The widget Control's client area is: its own, or for a form shown scaled the content its view shows.
QWidget* OwnWidget(const TControl* Control) {
  const auto* form = dynamic_cast<const TCustomForm*>(Control);
  return form != nullptr ? form->ClientWidget() : Control->Widget();
}

// The point (X, Y) of Control's client area (-1, -1: its centre) in the coordinates of its widget.
QPoint WidgetPointOf(TControl* Control, Integer X, Integer Y) {
  QWidget* widget = OwnWidget(Control);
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
  return inWidget;
}

std::string ControlPath(const TControl* Control);

// Why a control does not show: its form is hidden, or it or a parent of its is.
std::string HiddenBy(const TControl* Control) {
  if (!Control->Widget()->window()->isVisible()) return " is not on a shown form";
  for (const QWidget* w = Control->Widget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (w->isHidden()) {
      return w == Control->Widget() ? std::string(" is hidden") : " is hidden with " + PathOf(w);
    }
  }
  return " is not shown";
}

void RequireShown(TControl* Control) {
  if (Control == nullptr) throw std::logic_error("user input: no control");
  if (!Control->Widget()->isVisible()) {
    throw std::logic_error("user input: " + Control->Name() + " is not on a shown form");
  }
}

TWindowPoint PointOf(TControl* Control, Integer X, Integer Y) {
  RequireShown(Control);
  QWidget* widget = OwnWidget(Control);
  const QPoint inWidget = WidgetPointOf(Control, X, Y);
  TWindowPoint p;
  p.Window = widget->window();
  p.Local = widget->mapTo(p.Window, inWidget);
  p.Global = widget->mapToGlobal(inWidget);
  return p;
}

TWindowPoint PointOf(const TReach& R) {
  TWindowPoint p;
  p.Window = R.Window;
  p.Local = QPoint(R.Local.X, R.Local.Y);
  p.Global = QPoint(R.Global.X, R.Global.Y);
  return p;
}

// The reach of the point, the test failed when the control is not under it. False when there is nothing to
// deliver (the point is out of view).
bool Reached(const TReach& R, const char* What) {
  if (!R.Fault.empty()) ADD_FAILURE() << What << ": " << R.Fault;
  return R.Hit != nullptr;
}

QWindow* HandleOf(QWidget* Window) {
  QWindow* handle = Window->windowHandle();
  if (handle == nullptr) throw std::logic_error("user input: the window is not on the screen");
  return handle;
}

TControl* ControlOf(const QWidget* Widget) {
  for (const QWidget* w = Widget; w != nullptr; w = w->parentWidget()) {
    if (TControl* control = TControl::FromWidget(w)) return control;
  }
  return nullptr;
}

std::string ControlPath(const TControl* Control) {
  std::string path;
  for (const TControl* c = Control; c != nullptr; c = c->Parent()) {
    const std::string name = c->Name().empty() ? std::string(c->ClassName()) : std::string(c->Name());
    path = path.empty() ? name : name + "." + path;
    if (dynamic_cast<const TCustomForm*>(c) != nullptr) break;
  }
  return path;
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

// The point At of the layout's window as the screen's window has it: the same, or through the view that
// shows the layout scaled.
QPointF LocalOnScreen(const TWindowPoint& At) {
  QGraphicsView* view = ViewShowing(At.Window);
  if (view == nullptr) return QPointF(At.Local);
  const QGraphicsProxyWidget* proxy = At.Window->graphicsProxyWidget();
  const QPointF inView = view->viewportTransform().map(proxy->mapToScene(QPointF(At.Local) + QPointF(0.5, 0.5)));
  return QPointF(view->viewport()->mapTo(view->window(), inView.toPoint()));
}

void DeliverMouse(const TWindowPoint& At, QEvent::Type Type, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  QWindow* handle = HandleOf(ScreenWindowOf(At.Window));
  ++gClock;
  qt_handleMouseEvent(handle, LocalOnScreen(At), QPointF(At.Global), gHeldButtons, Button, Type, Modifiers, gClock);
}

// The window the pointer was last moved into.
QPointer<QWidget> gPointerWindow;

// A window just shown reaches the screen when the window system has exposed it; until then the pointer
// cannot come into it. The event loop runs until it has (two seconds at most).
void WaitExposed(QWidget* Window) {
  QWindow* handle = Window->windowHandle();
  if (handle == nullptr || handle->isExposed()) return;
  // A window coming up under the pointer would hear it move before it heard it come in; the hand is off
  // the window's place while it comes up, as a person's would be on the keyboard.
  const QRect place = Window->frameGeometry();
  if (place.contains(QCursor::pos()) && Window->screen() != nullptr) {
    const QRect screen = Window->screen()->geometry();
    for (const QPoint& corner : {screen.topLeft(), screen.topRight(), screen.bottomLeft(), screen.bottomRight()}) {
      if (!place.contains(corner)) {
        QCursor::setPos(corner);
        LetEventsRun();
        break;
      }
    }
  }
  QElapsedTimer waited;
  waited.start();
  while (!handle->isExposed() && Window->isVisible() && waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
}

void MoveTo(const TWindowPoint& At, Qt::KeyboardModifiers Modifiers) {
  QWidget* window = ScreenWindowOf(At.Window);
  WaitExposed(window);
  // A window that came up under a pointer standing still has not seen it come in: the window system tells a
  // window of the pointer when it moves, so it moves a pixel first.
  if (QCursor::pos() == At.Global && gPointerWindow != window) {
    QCursor::setPos(At.Global + QPoint(1, 1));
    LetEventsRun();
  }
  gPointerWindow = window;
  // The pointer itself goes there too, for whoever asks the screen where it is.
  if (QCursor::pos() != At.Global) {
    QCursor::setPos(At.Global);
    LetEventsRun();
  }
  DeliverMouse(At, QEvent::MouseMove, Qt::NoButton, Modifiers);
  LetEventsRun();
}

void Press(const TWindowPoint& At, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  ActivateForPress(ScreenWindowOf(At.Window));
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

std::string PathOf(const QWidget* Widget) {
  if (Widget == nullptr) return "nothing";
  const TControl* control = ControlOf(Widget);
  if (control == nullptr) return Widget->metaObject()->className();
  std::string path = ControlPath(control);
  if (control->Widget() != Widget) {
    path += std::string(" (") + Widget->metaObject()->className() + ")";
  }
  return path;
}

QRect VisibleRectOf(const TControl* Control, const QWidget** Clipper) {
  const QWidget* widget = OwnWidget(Control);
  const QWidget* window = widget->window();
  QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
  if (Clipper != nullptr) *Clipper = nullptr;
  for (const QWidget* p = widget->parentWidget(); p != nullptr && !visible.isEmpty(); p = p->parentWidget()) {
    QRect room(p->mapTo(window, QPoint(0, 0)), p->size());
    if (p == window) {
      // The window's own view: what its scroll bars leave of it.
      if (const auto* form = dynamic_cast<const TCustomForm*>(TControl::FromWidget(p))) {
        const TRect shown = form->VisibleClientRect();
        room = QRect(0, 0, shown.Width(), shown.Height());
      }
    }
    visible &= room;
    if (visible.isEmpty() && Clipper != nullptr) *Clipper = p;
    if (p == window) break;
  }
  return visible;
}

TReach ReachOf(TControl* Control, Integer X, Integer Y) {
  if (Control == nullptr) throw std::logic_error("user input: no control");
  QWidget* widget = OwnWidget(Control);
  TReach reach;
  reach.Window = widget->window();
  if (!widget->isVisible()) {
    reach.Fault = ControlPath(Control) + HiddenBy(Control);
    return reach;
  }
  const bool centre = X == -1 && Y == -1;
  QPoint local = widget->mapTo(reach.Window, WidgetPointOf(Control, X, Y));
  const QWidget* clipper = nullptr;
  const QRect visible = OwnWidget(Control)->isWindow() ? VisibleRectOf(Control) : VisibleRectOf(Control, &clipper);
  const std::string name = ControlPath(Control);
  if (visible.isEmpty()) {
    reach.Fault = name + " cannot be seen: it lies outside the visible area of " + PathOf(clipper);
    return reach;
  }
  if (!visible.contains(local)) {
    if (!centre) {
      const QPoint client = widget->mapFrom(reach.Window, local);
      reach.Fault = name + "'s point (" + std::to_string(X) + ", " + std::to_string(Y) +
                    ") cannot be seen: it lies outside the part of it that shows (" +
                    std::to_string(client.x()) + ", " + std::to_string(client.y()) + " of its widget)";
      return reach;
    }
    // The visible point nearest the hidden centre.
    local = QPoint(std::clamp(local.x(), visible.left(), visible.right()),
                   std::clamp(local.y(), visible.top(), visible.bottom()));
  }
  reach.Local = Point(local.x(), local.y());
  const QPoint global = reach.Window->mapToGlobal(local);
  reach.Global = Point(global.x(), global.y());
  QWidget* hit = reach.Window->childAt(local);
  reach.Hit = hit != nullptr ? hit : reach.Window;
  if (QGraphicsView* view = ViewShowing(reach.Window)) {
    // The layout shows scaled through a view: the view itself must be what the screen's window has there.
    TWindowPoint at;
    at.Window = reach.Window;
    at.Local = local;
    QWidget* screenHit = view->window()->childAt(LocalOnScreen(at).toPoint());
    if (screenHit != view->viewport()) reach.Hit = screenHit != nullptr ? screenHit : view->window();
  }
  if (ControlOf(reach.Hit) != Control) {
    const QPoint at = widget->mapFrom(reach.Window, local);
    reach.Fault = name + " lies under " + PathOf(reach.Hit) + " at (" + std::to_string(at.x()) + ", " +
                  std::to_string(at.y()) + ") of it: a press there goes to " + PathOf(reach.Hit);
  }
  return reach;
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
  const TReach reach = ReachOf(Control, X, Y);
  if (!Reached(reach, "press")) return;
  const TWindowPoint at = PointOf(reach);
  const THand hand(at.Window);
  MoveTo(at, QtModifiersOf(Shift));
  Press(at, QtButtonOf(Button), QtModifiersOf(Shift));
}

void MouseReleaseAt(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  // The button comes up wherever the hand is, off the window too: the window that had the press hears it.
  const TWindowPoint at = PointOf(Control, X, Y);
  const THand hand(at.Window);
  MoveTo(at, QtModifiersOf(Shift));
  Release(at, QtButtonOf(Button), QtModifiersOf(Shift));
  gClock += kPastDoubleClick;
}

void ClickAt(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  const TReach reach = ReachOf(Control, X, Y);
  if (!Reached(reach, "click")) return;
  const TWindowPoint at = PointOf(reach);
  const THand hand(at.Window);
  const Qt::KeyboardModifiers modifiers = QtModifiersOf(Shift);
  MoveTo(at, modifiers);
  QPointer<QWidget> window(at.Window);
  Press(at, QtButtonOf(Button), modifiers);
  // A handler of the press may have freed the window; the button comes up all the same.
  if (window.isNull()) {
    gHeldButtons &= ~Qt::MouseButtons(QtButtonOf(Button));
  } else {
    Release(at, QtButtonOf(Button), modifiers);
  }
  gClock += kPastDoubleClick;
}

void DoubleClickAt(TControl* Control, Integer X, Integer Y, TShiftState Shift) {
  const TReach reach = ReachOf(Control, X, Y);
  if (!Reached(reach, "double click")) return;
  const TWindowPoint at = PointOf(reach);
  const THand hand(at.Window);
  const Qt::KeyboardModifiers modifiers = QtModifiersOf(Shift);
  MoveTo(at, modifiers);
  QPointer<QWidget> window(at.Window);
  // The window system turns the second press into the double click; the two come well inside its interval.
  for (int i = 0; i < 2 && !window.isNull(); ++i) {
    Press(at, Qt::LeftButton, modifiers);
    if (window.isNull()) break;
    Release(at, Qt::LeftButton, modifiers);
  }
  gHeldButtons &= ~Qt::MouseButtons(Qt::LeftButton);
  gClock += kPastDoubleClick;
}

void DragThrough(const std::vector<TDragPoint>& Path, TMouseButton Button, TShiftState Shift) {
  if (Path.empty()) return;
  const TReach from = ReachOf(Path.front().Control, Path.front().At.X, Path.front().At.Y);
  if (!Reached(from, "drag")) return;
  const Qt::MouseButton button = QtButtonOf(Button);
  const Qt::KeyboardModifiers modifiers = QtModifiersOf(Shift);
  const TWindowPoint start = PointOf(from);
  const THand hand(start.Window);
  QPointer<QWidget> window(start.Window);
  MoveTo(start, modifiers);
  Press(start, button, modifiers);
  // While the button is held the window that had the press keeps the pointer: every move and the release
  // go to it, wherever on the screen they are.
  TWindowPoint at = start;
  for (size_t i = 1; i < Path.size() && !window.isNull(); ++i) {
    TControl* over = Path[i].Control;
    RequireShown(over);
    // A drag onto another control ends where that control is under the pointer; the pointer may leave the
    // control it pressed, and the window, on its way.
    if (i + 1 == Path.size() && over != Path.front().Control) {
      const TReach end = ReachOf(over, Path[i].At.X, Path[i].At.Y);
      if (!end.Fault.empty()) ADD_FAILURE() << "drag's end: " << end.Fault;
    }
    const QPoint global = over->Widget()->mapToGlobal(WidgetPointOf(over, Path[i].At.X, Path[i].At.Y));
    at.Global = global;
    at.Local = window->mapFromGlobal(global);
    DeliverMouse(at, QEvent::MouseMove, Qt::NoButton, modifiers);
    LetEventsRun();
  }
  if (window.isNull()) {
    gHeldButtons &= ~Qt::MouseButtons(button);
  } else {
    Release(at, button, modifiers);
  }
  gClock += kPastDoubleClick;
}

void MouseMoveOnto(TControl* Control) {
  // The pointer already on a visible point of the control (placed there by the caller) enters there.
  TReach reach = ReachOf(Control, -1, -1);
  if (reach.Fault.empty()) {
    const QPoint local = reach.Window->mapFromGlobal(QCursor::pos());
    QWidget* hit = reach.Window->childAt(local);
    if (VisibleRectOf(Control).contains(local) && ControlOf(hit != nullptr ? hit : reach.Window) == Control) {
      reach.Local = Point(local.x(), local.y());
      reach.Global = Point(QCursor::pos().x(), QCursor::pos().y());
    }
  }
  if (!Reached(reach, "pointer")) return;
  const TWindowPoint at = PointOf(reach);
  const THand hand(at.Window);
  MoveTo(at, Qt::NoModifier);
}

void MouseMoveOff(TControl* Control) {
  const TWindowPoint inside = PointOf(Control, -1, -1);
  const THand hand(inside.Window);
  const QRect own(OwnWidget(Control)->mapTo(inside.Window, QPoint(0, 0)), OwnWidget(Control)->size());
  TWindowPoint at = inside;
  // The pointer already placed in the window outside the control leaves it there.
  const QPoint placed = inside.Window->mapFromGlobal(QCursor::pos());
  if (inside.Window->rect().contains(placed) && !own.contains(placed)) {
    at.Local = placed;
    at.Global = QCursor::pos();
    MoveTo(at, Qt::NoModifier);
    return;
  }
  // The nearest corner of the window outside the control, else a point past the window's edge.
  const QRect window = inside.Window->rect();
  const QPoint candidates[] = {window.topLeft(), window.topRight(), window.bottomLeft(), window.bottomRight(),
                               QPoint(own.left() - 2, own.top() + own.height() / 2),
                               QPoint(own.right() + 2, own.top() + own.height() / 2),
                               QPoint(own.left() + own.width() / 2, own.top() - 2),
                               QPoint(own.left() + own.width() / 2, own.bottom() + 2)};
  bool found = false;
  for (const QPoint& p : candidates) {
    if (window.contains(p) && !own.contains(p)) {
      at.Local = p;
      found = true;
      break;
    }
  }
  if (found) {
    at.Global = inside.Window->mapToGlobal(at.Local);
    MoveTo(at, Qt::NoModifier);
    return;
  }
  // The pointer leaves the window, as the window system tells it.
  at.Local = QPoint(-20, -20);
  at.Global = inside.Window->mapToGlobal(at.Local);
  QCursor::setPos(at.Global);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(HandleOf(ScreenWindowOf(inside.Window)), &leave);
  LetEventsRun();
}

void WheelAt(TControl* Control, Integer X, Integer Y, Integer Notches, TShiftState Shift) {
  const TReach reach = ReachOf(Control, X, Y);
  if (!Reached(reach, "wheel")) return;
  const TWindowPoint at = PointOf(reach);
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

TControl* FocusedControl() {
  TControl* control = ControlOf(FocusedWidget());
  // A form's window hands its keys to the painted control the form has focused.
  if (auto* form = dynamic_cast<TCustomForm*>(control); form != nullptr && form->Widget() == FocusedWidget()) {
    TWinControl* active = form->ActiveControl();
    if (active != nullptr && active->Focused() && active->Widget()->focusPolicy() == Qt::NoFocus) return active;
  }
  return control;
}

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
