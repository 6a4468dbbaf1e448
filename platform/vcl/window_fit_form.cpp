// The form on the desktop: where a top-level form opens (PlaceOnScreen), the frame it takes, its fit to the
// screen's work area (FitToDesktop, by window_fit.h's arithmetic) with the scaled view or the scroll bars that
// follow, scrolling a control into view, and what the form does when the window manager moves, sizes or
// frames its window. The rest of the form is in forms.cpp.
#include "platform/vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/drag_manager.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/scaled_view.h"
#include "platform/vcl/window_fit.h"
#include "platform/vcl/window_front.h"

void TCustomForm::PlaceOnScreen() {
  if (Parent() != nullptr) return;
  const TCustomForm* over = nullptr;
  switch (FPosition) {
    case poMainFormCenter: over = Application->MainForm(); break;
    case poOwnerFormCenter: over = dynamic_cast<const TCustomForm*>(Owner()); break;
    case poScreenCenter:
    case poDesktopCenter: break;
    default:
      // A form the program never placed, still at the origin it was made at, opens over the window that
      // opens it (the active form), or in the middle of the screen when there is none.
      if (FLeft != 0 || FTop != 0) return;
      over = Screen->ActiveForm();
      if (over != nullptr && !over->Showing()) over = nullptr;
      break;
  }
  if (over == this) over = nullptr;
  const TRect frame = FrameRect();
  TRect area = DesktopFitting() ? WorkAreaAt(Point(0, 0)) : Rect(0, 0, Screen->Width(), Screen->Height());
  TRect target = area;
  if (over != nullptr) {
    target = over->FrameRect();
    if (DesktopFitting()) area = WorkAreaAt(Point(target.Left + target.Width() / 2, target.Top + target.Height() / 2));
  }
  const TPoint p = CentreOver(target, area, frame.Width(), frame.Height());
  SetBounds(p.X, p.Y, Width(), Height());
}

TRect TCustomForm::FrameRect() const {
  if (!DesktopFitting() || Parent() != nullptr) return BoundsRect();
  if (FVisible && Widget()->isVisible() && FrameKnown(Widget())) {
    const QRect f = Widget()->frameGeometry();
    return Rect(f.left(), f.top(), f.left() + f.width(), f.top() + f.height());
  }
  const TFrameMargins m = FrameMarginsOf(Widget(), FBorderStyle != bsNone && FCaptionBar);
  const Integer width = FVisible && FView.X > 0 ? FView.X : Width();
  const Integer height = FVisible && FView.Y > 0 ? FView.Y : Height();
  return Bounds(Left(), Top(), width + m.Left + m.Right, height + m.Top + m.Bottom);
}

namespace {

Integer ScrollBarSize(const QWidget* Widget) {
  return Widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Widget);
}

// Which bars a client of Width x Height needs in a window client of View.
void BarsFor(Integer Width, Integer Height, const QSize& View, Integer Bar, bool& Horz, bool& Vert) {
  Horz = false;
  Vert = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (Height > View.height() - (Horz ? Bar : 0)) Vert = true;
    if (Width > View.width() - (Vert ? Bar : 0)) Horz = true;
  }
}

}  // namespace

void TCustomForm::FitToDesktop() {
  if (FWindowState != wsNormal) {
    ApplyScale(1);
    Widget()->resize(Width(), Height());
    Widget()->move(Left(), Top());
    return;
  }
  const TFrameMargins m = FrameMarginsOf(Widget(), FBorderStyle != bsNone && FCaptionBar);
  const TRect area = WorkAreaAt(Point(Left() + Width() / 2, Top() + Height() / 2));
  if (IsRectEmpty(area)) return;
  const TWindowFit fit = FitWindow(area, m, Left(), Top(), Width(), Height(), ScrollBarSize(Widget()));
  FLeft = fit.Frame.Left;
  FTop = fit.Frame.Top;
  FView = fit.View;
  if (!FFitPending) {
    FFitTries = 0;
    FFitPolls = 0;
  }
  FFitInside = false;
  FFitPending = true;
  ScheduleFitCheck();
  FRestoredBounds = BoundsRect();
  const bool fixed = FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin;
  FFitting = true;
  if (fixed) {
    Widget()->setMinimumSize(0, 0);
    Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (Widget()->isVisible()) {
    // A shown window is placed by its client area: the window system counts a move from the frame only
    // once it knows the frame, and the first moves after showing may come before that.
    Widget()->setGeometry(fit.Frame.Left + m.Left, fit.Frame.Top + m.Top, fit.View.X, fit.View.Y);
  } else {
    Widget()->resize(fit.View.X, fit.View.Y);
    Widget()->move(fit.Frame.Left, fit.Frame.Top);
  }
  if (fixed) Widget()->setFixedSize(fit.View.X, fit.View.Y);
  FFitting = false;
  ApplyScale(fit.Scale);
  ApplyScrollBars();
}

QWidget* TCustomForm::ClientWidget() const { return FScaled ? FScaled->Content() : Widget(); }

void TCustomForm::ApplyScale(double Scale) {
  const bool scaled = Scale < 1 && Parent() == nullptr;
  if (!scaled && !FScaled) return;
  QWidget* from = nullptr;
  QWidget* to = nullptr;
  if (scaled && !FScaled) {
    FScaled = std::make_unique<TScaledView>(Widget());
    WatchWidget(FScaled->Content());
    from = Widget();
    to = FScaled->Content();
  } else if (!scaled) {
    from = FScaled->Content();
    to = Widget();
  }
  if (from != nullptr) {
    // Every widget the window holds (the controls', the menu bar) moves, save the view and the bars.
    QWidget* focused = QApplication::focusWidget();
    const bool focusInside = focused != nullptr && (focused == from || from->isAncestorOf(focused));
    std::vector<std::pair<QWidget*, bool>> moving;
    for (QObject* child : from->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w == nullptr || w->isWindow() || w == FHorzBar || w == FVertBar) continue;
      if (FScaled && w == FScaled->View()) continue;
      moving.emplace_back(w, !w->isHidden());
    }
    for (const auto& [w, shown] : moving) {
      w->setParent(to);
      if (shown) w->show();
    }
    FScroll = Point(0, 0);
    if (focusInside) focused->setFocus(Qt::OtherFocusReason);
  }
  if (!scaled) {
    UnwatchWidget(FScaled->Content());
    FScaled.reset();
    FScale = 1;
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->ApplyGeometry();
    return;
  }
  FScale = Scale;
  FScaled->Show(Widget(), Width(), Height(), Scale);
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->ApplyGeometry();
  if (from != nullptr && Widget()->isActiveWindow()) FScaled->View()->setFocus(Qt::OtherFocusReason);
}

void TCustomForm::ApplyScrollBars() {
  const Integer bar = ScrollBarSize(Widget());
  const QSize view = Widget()->size();
  bool horz = false;
  bool vert = false;
  if (FScaled) FScaled->Show(Widget(), Width(), Height(), FScale);
  if (DesktopFitting() && Parent() == nullptr && !FScaled) BarsFor(Width(), Height(), view, bar, horz, vert);
  const Integer viewWidth = view.width() - (vert ? bar : 0);
  const Integer viewHeight = view.height() - (horz ? bar : 0);
  auto place = [this](QScrollBar*& Bar, Qt::Orientation Orientation, bool Needed, Integer Range, Integer Page,
                      const QRect& Where) {
    if (!Needed) {
      if (Bar != nullptr) Bar->hide();
      return;
    }
    if (Bar == nullptr) {
      Bar = new QScrollBar(Orientation, Widget());
      QObject::connect(Bar, &QScrollBar::valueChanged, Widget(), [this, Orientation](int Value) {
        if (Orientation == Qt::Horizontal) {
          SetScroll(Value, FScroll.Y);
        } else {
          SetScroll(FScroll.X, Value);
        }
      });
    }
    Bar->blockSignals(true);
    Bar->setRange(0, std::max<Integer>(Range, 0));
    Bar->setPageStep(std::max<Integer>(Page, 1));
    Bar->setSingleStep(20);
    Bar->blockSignals(false);
    Bar->setGeometry(Where);
    Bar->show();
    Bar->raise();
  };
  place(FHorzBar, Qt::Horizontal, horz, Width() - viewWidth, viewWidth, QRect(0, viewHeight, viewWidth, bar));
  place(FVertBar, Qt::Vertical, vert, Height() - viewHeight, viewHeight, QRect(viewWidth, 0, bar, viewHeight));
  SetScroll(horz ? FScroll.X : 0, vert ? FScroll.Y : 0);
}

void TCustomForm::SetScroll(Integer X, Integer Y) {
  const QSize view = Widget()->size();
  const Integer bar = ScrollBarSize(Widget());
  const bool horz = FHorzBar != nullptr && !FHorzBar->isHidden();
  const bool vert = FVertBar != nullptr && !FVertBar->isHidden();
  X = std::max<Integer>(std::min<Integer>(X, Width() - (view.width() - (vert ? bar : 0))), 0);
  Y = std::max<Integer>(std::min<Integer>(Y, Height() - (view.height() - (horz ? bar : 0))), 0);
  if (horz) {
    FHorzBar->blockSignals(true);
    FHorzBar->setValue(X);
    FHorzBar->blockSignals(false);
  }
  if (vert) {
    FVertBar->blockSignals(true);
    FVertBar->setValue(Y);
    FVertBar->blockSignals(false);
  }
  if (X == FScroll.X && Y == FScroll.Y) return;
  FScroll = Point(X, Y);
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->ApplyGeometry();
}

TRect TCustomForm::VisibleClientRect() const {
  if (!DesktopFitting() || Parent() != nullptr || !FVisible || FScaled) return ClientRect();
  const QSize view = Widget()->size();
  const Integer bar = ScrollBarSize(Widget());
  const Integer width = view.width() - (FVertBar != nullptr && !FVertBar->isHidden() ? bar : 0);
  const Integer height = view.height() - (FHorzBar != nullptr && !FHorzBar->isHidden() ? bar : 0);
  return Bounds(FScroll.X, FScroll.Y, std::min(width, Width()), std::min(height, Height()));
}

void TCustomForm::ScrollInView(const TControl* Control) {
  if (!DesktopFitting() || Control == nullptr || Control == this || GetParentForm(Control) != this) return;
  TPoint at = Point(0, 0);
  for (const TControl* c = Control; c != this && c != nullptr; c = c->Parent()) {
    at.X += c->Left() + (c->Parent() != nullptr ? c->Parent()->BorderInset() : 0);
    at.Y += c->Top() + (c->Parent() != nullptr ? c->Parent()->BorderInset() : 0);
  }
  const TRect shown = VisibleClientRect();
  Integer x = FScroll.X;
  Integer y = FScroll.Y;
  // A control larger than the view in a direction cannot show whole there: where a part of it shows
  // already, the view stays as it is, so that the focus (at the opening too) hides nothing else.
  const bool wide = Control->Width() > shown.Width();
  const bool tall = Control->Height() > shown.Height();
  const bool showsAcross = at.X < shown.Right && at.X + Control->Width() > shown.Left;
  const bool showsDown = at.Y < shown.Bottom && at.Y + Control->Height() > shown.Top;
  // A window opens at the top-left corner of its layout, unless the control it gives the focus is out of
  // view from there.
  if (FOpening && showsAcross && showsDown) return;
  if (!(wide && showsAcross)) {
    if (at.X + Control->Width() > shown.Right) x += at.X + Control->Width() - shown.Right;
    if (at.X < x) x = at.X;
  }
  if (!(tall && showsDown)) {
    if (at.Y + Control->Height() > shown.Bottom) y += at.Y + Control->Height() - shown.Bottom;
    if (at.Y < y) y = at.Y;
  }
  SetScroll(x, y);
}

// The window manager moved or sized the window: Left and Top follow its frame, the layout its client (never
// below the size the program gave the form, so a smaller window scrolls). After the first show the window is
// fitted once more, now that its real frame is known.
void TCustomForm::WindowMovedOrResized() {
  QPoint frame = Widget()->pos();
  if (!FrameKnown(Widget())) {
    const TFrameMargins m = FrameMarginsOf(Widget(), FBorderStyle != bsNone && FCaptionBar);
    frame = Widget()->geometry().topLeft() - QPoint(m.Left, m.Top);
  }
  const QSize view = Widget()->size();
  const Integer bar = ScrollBarSize(Widget());
  bool horz = false;
  bool vert = false;
  // A window a little smaller than the layout shows it whole, scaled to the window.
  const double scale = FWindowState == wsNormal ? FitScale(FLayoutFloor.X, FLayoutFloor.Y, view.width(), view.height())
                                                : 1;
  const bool scaled = scale > 0 && scale < 1;
  if (!scaled) BarsFor(FLayoutFloor.X, FLayoutFloor.Y, view, bar, horz, vert);
  const Integer width = scaled ? FLayoutFloor.X : std::max<Integer>(view.width() - (vert ? bar : 0), FLayoutFloor.X);
  const Integer height =
      scaled ? FLayoutFloor.Y : std::max<Integer>(view.height() - (horz ? bar : 0), FLayoutFloor.Y);
  if (FView.X > 0) FView = Point(view.width(), view.height());
  if (frame.x() != Left() || frame.y() != Top() || width != Width() || height != Height()) {
    BoundsChangedByWindow(frame.x(), frame.y(), width, height);
  }
  ApplyScale(scaled ? scale : 1);
  const Qt::WindowStates states = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
  if (FWindowState == wsNormal && !(Widget()->windowState() & states)) FRestoredBounds = BoundsRect();
  ApplyScrollBars();
  CheckPendingFit();
}

// The window manager may tell the frame without an event of the window's: until the frame stood inside the
// area, it is looked at every few milliseconds too (for two seconds at most).
void TCustomForm::ScheduleFitCheck() {
  if (FFitCheckScheduled) return;
  FFitCheckScheduled = true;
  QTimer::singleShot(40, Widget(), [this]() {
    FFitCheckScheduled = false;
    if (!FFitPending || !FVisible) return;
    CheckPendingFit();
    if (FFitPending && ++FFitPolls < 50) ScheduleFitCheck();
  });
}

// Until the window manager has shown the frame where the program put it, each event of the window checks it
// (the frame may become known without a move); once the frame stood inside, the person's own moves are left
// alone.
void TCustomForm::CheckPendingFit() {
  if (FFitPending && FrameKnown(Widget()) && !FFitting) {
    const TRect now = FrameRect();
    const TRect area = WorkAreaAt(Point(now.Left + now.Width() / 2, now.Top + now.Height() / 2));
      if (now.Left < area.Left || now.Top < area.Top || now.Right > area.Right || now.Bottom > area.Bottom) {
      FFitInside = false;
      if (++FFitTries <= 3) FitToDesktop();
    } else if (!FFitInside) {
      // The window manager may still move or size a window it has just framed: the fit is done once the
      // frame has stood inside for a quarter of a second.
      FFitInside = true;
      FFitInsideSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - FFitInsideSince >= std::chrono::milliseconds(250)) {
      FFitPending = false;
    }
  }
}
