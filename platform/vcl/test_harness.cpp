/*
 * Lets tests act on controls as a user would and report a step that cannot be done as a test
 * failure. Mouse actions are passed on with a control and a point, while keys and input-method
 * text go to whichever widget has the focus, after KeysReach has checked that this is the control
 * the test means. So a test has to show the form and set the focus before it types. File drops are
 * built here as Qt events, and grabbed pictures come from rendering the widget off screen.
 */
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

#include <gtest/gtest.h>

#include "platform/rtl/host_path.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/user_input.h"

namespace {

// The widget keys go to now belongs to Control (its own, an inner one, or one of a control inside it, such as
// a grid's editor); the test fails naming where the focus is when not.
bool KeysReach(TWinControl* Control, const char* What) {
  if (!Control->Widget()->isVisible()) {
    ADD_FAILURE() << What << ": " << PathOf(Control->Widget()) << " is not on a shown form";
    return false;
  }
  QWidget* focused = FocusedWidget();
  const TControl* owner = FocusedControl();
  const auto* inside = dynamic_cast<const TWinControl*>(Control);
  if (owner == nullptr || !(owner == Control || inside->ContainsControl(owner))) {
    ADD_FAILURE() << What << ": the keys go to " << PathOf(focused) << ", not to " << PathOf(Control->Widget())
                  << ", which does not have the focus";
  }
  // A focus in the wrong place has been reported by now, but the answer is still true, so the keys
  // go where the focus is. It is false here only when nothing has the focus.
  return focused != nullptr;
}

}  // namespace

// Root's own components are asked before the search goes down into each of them in turn, so a
// direct match wins over a deeper one. Root itself is not compared.
TComponent* FindByName(const TComponent* Root, const AnsiString& Name) {
  if (Root == nullptr) return nullptr;
  if (TComponent* found = Root->FindComponent(Name)) return found;
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    if (TComponent* found = FindByName(Root->Components(i), Name)) return found;
  }
  return nullptr;
}

void PressControl(TControl* Control, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  ClickAt(Control, X, Y, Button, Shift);
}

void DoubleClickControl(TControl* Control) { DoubleClickAt(Control); }

void ClickTab(TCustomTabControl* Tabs, Integer TabIndex) {
  const TRect r = Tabs->TabRect(TabIndex);
  // An empty rectangle has no middle to click, so the test fails here with the tab's number.
  if (IsRectEmpty(r)) {
    ADD_FAILURE() << "ClickTab: " << PathOf(Tabs->Widget()) << " shows no tab " << TabIndex;
    return;
  }
  ClickAt(Tabs, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void ClickTab(TTabSheet* Page) {
  // Checked before the call below, because a page without a page control has no tabs to pass on.
  if (Page->PageControl() == nullptr || Page->TabIndex() < 0) {
    ADD_FAILURE() << "ClickTab: " << Page->Name().c_str() << " shows no tab";
    return;
  }
  ClickTab(Page->PageControl(), Page->TabIndex());
}

void MouseEnterControl(TControl* Control) { MouseMoveOnto(Control); }

void MouseLeaveControl(TControl* Control) { MouseMoveOff(Control); }

// Control is not the receiver but the check: the key goes to the focused widget.
void SendKey(TWinControl* Control, Word Key, TShiftState Shift) {
  if (KeysReach(Control, "SendKey")) PressKey(Key, Shift);
}

// The caller owns the bitmap. A control without width or height gives an empty one, not null.
TBitmap* GrabControl(TControl* Control) {
  QWidget* widget = Control->Widget();
  auto* bitmap = new TBitmap;
  if (widget->width() <= 0 || widget->height() <= 0) return bitmap;
  QImage image(widget->size(), QImage::Format_RGB32);
  // Parts the widget does not paint would otherwise hold whatever was in the image's memory.
  image.fill(Qt::white);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  bitmap->SetImage(image);
  return bitmap;
}

bool SavePng(TControl* Control, const std::string& HostFileName) {
  const std::unique_ptr<TBitmap> bitmap(GrabControl(Control));
  const QString path = QString::fromStdString(HostFileName);
  // Saving does not create folders, so missing ones are made first; should that fail, save returns
  // false.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return bitmap->Image().save(path, "PNG");
}

void DragMouse(TControl* Control, const TPoint& From, const TPoint& To, TControl* Over) {
  // To counts from the corner of Over when one is given, otherwise from Control's.
  DragThrough({{Control, From}, {Over != nullptr ? Over : Control, To}});
}

void DragMouseAlong(TControl* Control, const std::vector<TPoint>& Path) {
  std::vector<TDragPoint> points;
  for (const TPoint& p : Path) points.push_back({Control, p});
  // A path of one point is doubled, so that the drag has both a start and an end.
  if (points.size() == 1) points.push_back(points.front());
  DragThrough(points);
}

bool DropFiles(TControl* Control, const std::vector<AnsiString>& Files, Integer X, Integer Y) {
  // Files land wherever the point is, over a child of the control too; only a point out of view takes none.
  const TReach reach = ReachOf(Control, X, Y);
  if (reach.Hit == nullptr) {
    ADD_FAILURE() << "DropFiles: " << reach.Fault;
    return false;
  }
  QWidget* target = reach.Hit;
  // Climbs from the widget under the point to the nearest one that takes drops, and gives up at
  // the window. Finding none is an answer of false, not a test failure.
  while (target != nullptr && !target->acceptDrops()) {
    target = target->isWindow() ? nullptr : target->parentWidget();
  }
  if (target == nullptr) return false;
  QMimeData data;
  QList<QUrl> urls;
  for (const AnsiString& file : Files) urls << QUrl::fromLocalFile(QString::fromStdString(HostPath(file)));
  data.setUrls(urls);
  // The point found is relative to the window, but drop events carry positions relative to the
  // widget that receives them.
  const QPointF local = target->mapFrom(reach.Window, QPointF(reach.Local.X, reach.Local.Y));
  // A file manager offers a copy or a move; the drop must never take the move.
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(local.toPoint(), actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A widget that refuses the enter event gets no drop, as in a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(local, actions, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

void CommitImeText(TWinControl* Control, const AnsiString& Text) {
  // A control that takes no input-method text (read-only, say) gets nothing from it.
  if (KeysReach(Control, "CommitImeText")) CommitText(Text);
}
