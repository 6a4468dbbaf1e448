#include "platform/vcl/test_harness.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "platform/rtl/host_path.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/qt_text.h"

namespace {

Qt::MouseButton QtButton(TMouseButton Button) {
  switch (Button) {
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
  }
}

Qt::KeyboardModifiers QtModifiers(TShiftState Shift) {
  Qt::KeyboardModifiers modifiers;
  if (Shift & ssShift) modifiers |= Qt::ShiftModifier;
  if (Shift & ssCtrl) modifiers |= Qt::ControlModifier;
  if (Shift & ssAlt) modifiers |= Qt::AltModifier;
  return modifiers;
}

QPointF WidgetPoint(TControl* Control, Integer X, Integer Y) {
  const Integer inset = Control->Widget()->width() - Control->ClientWidth();
  if (X == -1 && Y == -1) {
    X = Control->ClientWidth() / 2;
    Y = Control->ClientHeight() / 2;
  }
  return QPointF(X + inset / 2, Y + inset / 2);
}

void SendMouse(TControl* Control, QEvent::Type Type, const QPointF& At, Qt::MouseButton Button,
               Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers) {
  QWidget* widget = Control->Widget();
  QMouseEvent event(Type, At, widget->mapToGlobal(At), Button, Buttons, Modifiers);
  QApplication::sendEvent(widget, &event);
}

// The text a key types, as the keyboard would give it.
QString KeyText(Word Key, TShiftState Shift) {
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

TComponent* FindByName(const TComponent* Root, const AnsiString& Name) {
  if (Root == nullptr) return nullptr;
  if (TComponent* found = Root->FindComponent(Name)) return found;
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    if (TComponent* found = FindByName(Root->Components(i), Name)) return found;
  }
  return nullptr;
}

void PressControl(TControl* Control, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const QPointF at = WidgetPoint(Control, X, Y);
  const Qt::MouseButton button = QtButton(Button);
  const Qt::KeyboardModifiers modifiers = QtModifiers(Shift);
  QWidget* widget = Control->Widget();
  QPointer<QWidget> guard(widget);
  SendMouse(Control, QEvent::MouseButtonPress, at, button, button, modifiers);
  // A handler may have freed the control with its press.
  if (guard.isNull() || TControl::FromWidget(widget) != Control) return;
  SendMouse(Control, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

void DoubleClickControl(TControl* Control) {
  const QPointF at = WidgetPoint(Control, -1, -1);
  QWidget* widget = Control->Widget();
  QPointer<QWidget> guard(widget);
  auto live = [&]() { return !guard.isNull() && TControl::FromWidget(widget) == Control; };
  SendMouse(Control, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  if (!live()) return;
  SendMouse(Control, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  if (!live()) return;
  SendMouse(Control, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  if (!live()) return;
  SendMouse(Control, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

void MouseEnterControl(TControl* Control) {
  QWidget* widget = Control->Widget();
  const QPointF at = WidgetPoint(Control, -1, -1);
  QEnterEvent event(at, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
}

void MouseLeaveControl(TControl* Control) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(Control->Widget(), &event);
}

void SendKey(TWinControl* Control, Word Key, TShiftState Shift) {
  QWidget* widget = Control->Widget();
  QPointer<QWidget> guard(widget);
  const int qtKey = QtKeyOf(Key);
  const QString text = KeyText(Key, Shift);
  QKeyEvent press(QEvent::KeyPress, qtKey, QtModifiers(Shift), text);
  QApplication::sendEvent(widget, &press);
  if (guard.isNull() || TControl::FromWidget(widget) != Control) return;
  QKeyEvent release(QEvent::KeyRelease, qtKey, QtModifiers(Shift), text);
  QApplication::sendEvent(widget, &release);
}

TBitmap* GrabControl(TControl* Control) {
  QWidget* widget = Control->Widget();
  auto* bitmap = new TBitmap;
  if (widget->width() <= 0 || widget->height() <= 0) return bitmap;
  QImage image(widget->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  bitmap->SetImage(image);
  return bitmap;
}

bool SavePng(TControl* Control, const std::string& HostFileName) {
  const std::unique_ptr<TBitmap> bitmap(GrabControl(Control));
  const QString path = QString::fromStdString(HostFileName);
  QDir().mkpath(QFileInfo(path).absolutePath());
  return bitmap->Image().save(path, "PNG");
}

namespace {

// A press at the first screen point, a move with the button held to each further one, the release at the
// last, all sent to Control's widget.
void DragThrough(TControl* Control, const std::vector<QPoint>& Globals) {
  QWidget* widget = Control->Widget();
  QPointer<QWidget> guard(widget);
  auto live = [&]() { return !guard.isNull() && TControl::FromWidget(widget) == Control; };
  // Each event's local point is taken when it is sent: a handler may have moved the control meanwhile.
  auto send = [&](QEvent::Type Type, const QPoint& Global, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    const QPointF local = widget->mapFromGlobal(QPointF(Global));
    QMouseEvent event(Type, local, QPointF(Global), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, Globals.front(), Qt::LeftButton, Qt::LeftButton);
  for (size_t i = 1; i < Globals.size(); ++i) {
    if (!live()) return;
    send(QEvent::MouseMove, Globals[i], Qt::NoButton, Qt::LeftButton);
  }
  if (!live()) return;
  send(QEvent::MouseButtonRelease, Globals.back(), Qt::LeftButton, Qt::NoButton);
}

}  // namespace

void DragMouse(TControl* Control, const TPoint& From, const TPoint& To, TControl* Over) {
  TControl* over = Over != nullptr ? Over : Control;
  const QPoint from = Control->Widget()->mapToGlobal(WidgetPoint(Control, From.X, From.Y).toPoint());
  const QPoint to = over->Widget()->mapToGlobal(WidgetPoint(over, To.X, To.Y).toPoint());
  DragThrough(Control, {from, to});
}

void DragMouseAlong(TControl* Control, const std::vector<TPoint>& Path) {
  if (Path.empty()) return;
  std::vector<QPoint> globals;
  for (const TPoint& p : Path) {
    globals.push_back(Control->Widget()->mapToGlobal(WidgetPoint(Control, p.X, p.Y).toPoint()));
  }
  if (globals.size() == 1) globals.push_back(globals.front());
  DragThrough(Control, globals);
}

bool DropFiles(TControl* Control, const std::vector<AnsiString>& Files, Integer X, Integer Y) {
  QWidget* top = Control->Widget();
  const QPoint at = WidgetPoint(Control, X, Y).toPoint();
  QWidget* hit = top->childAt(at);
  QWidget* target = hit != nullptr ? hit : top;
  while (target != nullptr && !target->acceptDrops()) {
    target = target->isWindow() ? nullptr : target->parentWidget();
  }
  if (target == nullptr) return false;
  QMimeData data;
  QList<QUrl> urls;
  for (const AnsiString& file : Files) urls << QUrl::fromLocalFile(QString::fromStdString(HostPath(file)));
  data.setUrls(urls);
  const QPointF local = target->mapFromGlobal(top->mapToGlobal(QPointF(at)));
  // A file manager offers a copy or a move; the drop must never take the move.
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(local.toPoint(), actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(local, actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

void CommitImeText(TWinControl* Control, const AnsiString& Text) {
  QWidget* widget = Control->Widget();
  if (widget->focusProxy() != nullptr) widget = widget->focusProxy();
  QInputMethodEvent event;
  event.setCommitString(ToQString(Text));
  QApplication::sendEvent(widget, &event);
}
