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
#include "platform/vcl/window_fit.h"
#include "platform/vcl/window_front.h"

// The view a form shows its whole layout through while its window is a little too small for it (see
// window_fit.h): the form's controls live in a content widget of the layout's size, which a graphics view
// filling the window shows scaled down. The window system maps input through the view, so the controls hear
// it in their own coordinates, and the content paints at its own size when the form's picture is taken.
class TScaledView {
 public:
  explicit TScaledView(QWidget* Window) : FContent(new QWidget), FView(new QGraphicsView(Window)) {
    FContent->setObjectName("ScaledContent");
    FView->setObjectName("ScaledView");
    FView->setFrameShape(QFrame::NoFrame);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    FView->setScene(&FScene);
    FProxy = FScene.addWidget(FContent);
  }
  ~TScaledView() {
    delete FView;
    // The scene deletes the proxy, and the proxy the content.
  }
  TScaledView(const TScaledView&) = delete;
  TScaledView& operator=(const TScaledView&) = delete;

  QWidget* Content() const { return FContent; }
  QGraphicsView* View() const { return FView; }
  // The layout of Width x Height shown at Scale in a view of the window's client size.
  void Show(const QWidget* Window, Integer Width, Integer Height, double Scale) {
    FContent->setPalette(Window->palette());
    FContent->setAutoFillBackground(true);
    FContent->setFont(Window->font());
    FContent->resize(Width, Height);
    FProxy->setGeometry(QRectF(0, 0, Width, Height));
    FScene.setSceneRect(0, 0, Width, Height);
    FView->setBackgroundBrush(Window->palette().window());
    FView->setTransform(QTransform::fromScale(Scale, Scale));
    FView->setGeometry(0, 0, Window->width(), Window->height());
    FView->show();
    FView->lower();
  }

 private:
  QGraphicsScene FScene;
  QWidget* FContent;
  QGraphicsView* FView;
  QGraphicsProxyWidget* FProxy = nullptr;
};

// Follows the pointer for MoveByCaption where the window system does not move the window itself: every
// move with the left button held shifts the form by the pointer's way from the press, the release ends it.
class TMoveByCaption : public QObject {
 public:
  explicit TMoveByCaption(TCustomForm* Form) : FForm(Form) {}
  ~TMoveByCaption() override { Stop(); }

  void Start(const QPoint& Global) {
    FStart = Global;
    FOrigin = Point(FForm->Left(), FForm->Top());
    if (!FActive) qApp->installEventFilter(this);
    FActive = true;
  }
  void Stop() {
    if (FActive) qApp->removeEventFilter(this);
    FActive = false;
  }
  bool Active() const { return FActive; }

  bool eventFilter(QObject*, QEvent* Event) override {
    const QEvent::Type type = Event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(Event);
    if (type == QEvent::MouseButtonRelease) {
      if (mouse->button() != Qt::LeftButton) return false;
      Stop();
      return true;
    }
    if (!(mouse->buttons() & Qt::LeftButton)) {
      Stop();
      return false;
    }
    const QPoint way = mouse->globalPosition().toPoint() - FStart;
    try {
      FForm->SetBounds(FOrigin.X + way.x(), FOrigin.Y + way.y(), FForm->Width(), FForm->Height());
    } catch (...) {
      Stop();
      Application->HandleException(FForm);
    }
    return true;
  }

 private:
  TCustomForm* FForm;
  QPoint FStart;
  TPoint FOrigin;
  bool FActive = false;
};

namespace {

// Forms released and not yet freed; a form freed some other way first leaves the set in its destructor.
std::set<TCustomForm*>& ReleasedForms() {
  static std::set<TCustomForm*> forms;
  return forms;
}

bool OffscreenPlatform() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

}  // namespace

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {
  FVisible = false;
  Widget()->setAttribute(Qt::WA_QuitOnClose, false);
  SetControlStyle(ControlStyle() | csSetCaption);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  Screen->AddForm(this);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu != nullptr) FMenu->ShowOn(nullptr);
  if (Value != nullptr && Value->FForm != nullptr) Value->FForm->SetMenu(nullptr);
  FMenu = Value;
  if (FMenu != nullptr) FMenu->ShowOn(this);
  Realign();
}

void TCustomForm::AdjustClientRect(TRect& Rect) const {
  TWinControl::AdjustClientRect(Rect);
  if (FMenu == nullptr) return;
  Rect.Top += FMenu->PlaceBar(ClientWidth());
}

TCustomForm::~TCustomForm() {
  FMoveFilter.reset();
  // The controls' widgets go back to the window before the scaled view (and its content) goes.
  ApplyScale(1);
  try {
    DoDestroy();
  } catch (...) {
    Application->HandleException(this);
  }
  ReleasedForms().erase(this);
  // The bar is a child of the form's window, which goes before the menu does.
  if (FMenu != nullptr) {
    FMenu->ShowOn(nullptr);
    FMenu = nullptr;
  }
  if (Application->FMainForm == this) Application->FMainForm = nullptr;
  FVisible = false;
  Widget()->hide();
  Screen->RemoveForm(this);
}

void TCustomForm::DoCreate() {
  if (FCreated) return;
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
  if (!Active() && !FBlocked) Screen->SetActiveForm(this);
}

void TCustomForm::SetVisible(bool Value) {
  if (Value == FVisible) return;
  if (Value) {
    ShowWindow();
  } else {
    HideWindow();
  }
}

bool TCustomForm::Showing() const { return FVisible; }

// OnShow before the window appears, OnResize once on the first show, then the form becomes active.
void TCustomForm::ShowWindow() {
  // Until the window first paints on the desktop, the focus it gives scrolls nothing that shows already.
  FOpening = DesktopFitting() && Parent() == nullptr;
  DoCreate();
  FVisible = true;
  PlaceOnScreen();
  DoShow();
  if (!FVisible) return;
  ApplyWindowFlags();
  if (DesktopFitting()) {
    // The frame is a guess until the window manager has framed the window; the first move or resize it
    // reports fits the window again with the real one.
    FFitPending = false;
    FitToDesktop();
  } else {
    Widget()->setGeometry(Left(), Top(), Width(), Height());
  }
  switch (FWindowState) {
    case wsMinimized: Widget()->showMinimized(); break;
    case wsMaximized: Widget()->showMaximized(); break;
    default: Widget()->show(); break;
  }
  if (!FShownOnce) {
    FShownOnce = true;
    Resize();
  }
  if (!FBlocked) Screen->SetActiveForm(this);
}

void TCustomForm::HideWindow() {
  FVisible = false;
  DoHide();
  Widget()->hide();
  Screen->FormHidden(this);
}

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

void TCustomForm::ApplyGeometry() {
  if (Parent() != nullptr) {
    TWinControl::ApplyGeometry();
    return;
  }
  if (DesktopFitting()) {
    if (FVisible && !FFitting) {
      FitToDesktop();
    } else if (!FVisible) {
      Widget()->resize(Width(), Height());
      Widget()->move(Left(), Top());
    }
    return;
  }
  Widget()->setGeometry(Left(), Top(), Width(), Height());
}

void TCustomForm::ApplyWindowFlags() {
  Qt::WindowFlags flags = Qt::Window;
  const bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  switch (FBorderStyle) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  if (FBorderStyle != bsNone) {
    // Without the title hint the window keeps its frame but shows no caption bar (nor its buttons).
    flags |= Qt::CustomizeWindowHint;
  }
  if (FBorderStyle != bsNone && FCaptionBar) {
    // Every title bar keeps the window manager's close button: a form without its system menu still closes
    // from the frame (through OnCloseQuery and OnClose, as its own buttons close it). A window without a
    // title bar asks the window manager for nothing, which leaves it every function, closing included.
    flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (FBorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint;
    const bool boxes = FBorderStyle == bsSingle || FBorderStyle == bsSizeable;
    if (boxes && (FBorderIcons & biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
    if (boxes && (FBorderIcons & biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
    if (FBorderIcons & biHelp) flags |= Qt::WindowContextHelpButtonHint;
  }
  if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  Widget()->setWindowFlags(flags);
  if (sizeable) {
    Widget()->setMinimumSize(0, 0);
    Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    const QSize view = DesktopFitting() && FView.X > 0 ? QSize(FView.X, FView.Y) : QSize(Width(), Height());
    Widget()->setFixedSize(view);
  }
}

void TCustomForm::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  const bool fixed = FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin;
  const bool fitting = DesktopFitting() && Parent() == nullptr;
  if (fixed && FVisible && !fitting) {
    Widget()->setMinimumSize(0, 0);
    Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  FLayoutFloor = Point(std::max<Integer>(AWidth, 0), std::max<Integer>(AHeight, 0));
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (fixed && FVisible && !fitting) Widget()->setFixedSize(Width(), Height());
  // A hidden form's bounds are the ones it shows in the normal state, whatever state it will show in.
  if (FWindowState == wsNormal || !FVisible) FRestoredBounds = BoundsRect();
}

TRect TCustomForm::RestoredBounds() const { return FWindowState == wsNormal ? BoundsRect() : FRestoredBounds; }

void TCustomForm::SetRestoredBounds(const TRect& Value) {
  FRestoredBounds = Value;
  if (FWindowState == wsNormal || !FVisible) SetBoundsRect(Value);
}

void TCustomForm::SetCaptionBar(bool Value) {
  if (Value == FCaptionBar) return;
  FCaptionBar = Value;
  if (FVisible) {
    ApplyWindowFlags();
    Widget()->show();
  }
}

void TCustomForm::MoveByCaption() {
  QWindow* window = Widget()->windowHandle();
  if (FVisible && window != nullptr && window->startSystemMove()) return;
  if (!FMoveFilter) FMoveFilter = std::make_unique<TMoveByCaption>(this);
  FMoveFilter->Start(TDragManager::Instance().LastMouse());
}

bool TCustomForm::MovingByCaption() const { return FMoveFilter && FMoveFilter->Active(); }

void TCustomForm::Print() {
  const std::unique_ptr<TBitmap> image(GetFormImage());
  TPrinter* printer = Printer();
  printer->BeginDoc();
  try {
    const Int64 width = image->Width();
    const Int64 height = image->Height();
    Int64 printWidth = width;
    Int64 printHeight = height;
    if (FPrintScale == poProportional) {
      printWidth = width * printer->DeviceCaps(LOGPIXELSX) / Screen->PixelsPerInch();
      printHeight = height * printer->DeviceCaps(LOGPIXELSY) / Screen->PixelsPerInch();
    } else if (FPrintScale == poPrintToFit && width > 0 && height > 0) {
      const Int64 pageWidth = printer->PageWidth();
      const Int64 pageHeight = printer->PageHeight();
      // The full page height, unless the picture then runs past the page's width.
      if (width * pageHeight <= pageWidth * height) {
        printHeight = pageHeight;
        printWidth = width * pageHeight / height;
      } else {
        printWidth = pageWidth;
        printHeight = height * pageWidth / width;
      }
    }
    if (width > 0 && height > 0) {
      printer->Canvas()->StretchDraw(
          Rect(0, 0, static_cast<Integer>(printWidth), static_cast<Integer>(printHeight)), image.get());
    }
    printer->EndDoc();
  } catch (...) {
    if (printer->Printing()) printer->Abort();
    throw;
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  FBorderStyle = Value;
  if (FVisible) {
    ApplyWindowFlags();
    Widget()->show();
  }
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  FBorderIcons = Value;
  if (FVisible) {
    ApplyWindowFlags();
    Widget()->show();
  }
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  FFormStyle = Value;
  if (FVisible) {
    ApplyWindowFlags();
    Widget()->show();
  }
}

void TCustomForm::SetWindowState(TWindowState Value) {
  const TWindowState old = FWindowState;
  FWindowState = Value;
  if (!FVisible) return;
  switch (Value) {
    case wsMinimized: Widget()->showMinimized(); break;
    case wsMaximized: Widget()->showMaximized(); break;
    default:
      Widget()->showNormal();
      if (old != wsNormal) SetBoundsRect(FRestoredBounds);
      break;
  }
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || !Enabled() || FModal) throw EInvalidOperation(vcl_msg::SCannotShowModal);
  TDialogService::TFormScript script;
  const bool scripted = DialogService().TakeFormScript(this, script);
  // Every form showing now stays behind this one until it closes.
  std::vector<TCustomForm*> blocked;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* form = Screen->Forms(i);
    if (form != this && form->FVisible && !form->FBlocked) {
      form->FBlocked = true;
      blocked.push_back(form);
    }
  }
  FModal = true;
  Widget()->setWindowModality(Qt::ApplicationModal);
  auto restore = [this, &blocked]() {
    for (TCustomForm* form : blocked) form->FBlocked = false;
    if (FVisible) {
      HideWindow();  // the form that was active before becomes active again
    } else if (Screen->ActiveForm() == nullptr) {
      Screen->FormHidden(this);
    }
    FModal = false;
    Widget()->setWindowModality(Qt::NonModal);
  };
  TModalResult result = mrNone;
  try {
    FModalResult = mrNone;
    ShowWindow();
    if (scripted) {
      if (script.Action) script.Action(this);
      if (FModalResult == mrNone) FModalResult = script.Result;
      if (FModalResult != mrNone) CloseModal();
      DialogService().RecordForm(this, FModalResult);
      if (FModalResult == mrNone) {
        throw EUnscriptedDialog("modal form " + ClassName() + " did not close after its script");
      }
    } else {
      for (;;) {
        Application->HandleMessage();
        if (Application->Terminated()) {
          FModalResult = mrCancel;
        } else if (FModalResult != mrNone) {
          CloseModal();
        }
        if (FModalResult != mrNone) break;
      }
      DialogService().RecordForm(this, FModalResult);
    }
    result = FModalResult;
    if (Active()) {
      Screen->FActiveForm = nullptr;
      Deactivate();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) {
    FModalResult = mrNone;
  } else if (action == caFree) {
    Release();
  }
}

void TCustomForm::Close() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::Release() {
  if (!ReleasedForms().insert(this).second) return;
  QMetaObject::invokeMethod(
      qApp,
      [form = this]() {
        if (ReleasedForms().erase(form) == 0) return;
        try {
          form->DoDestroy();
        } catch (...) {
          Application->HandleException(form);
        }
        delete form;
      },
      Qt::QueuedConnection);
}

bool TCustomForm::Active() const { return Screen->ActiveForm() == this; }

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Activated() {
  if (FActiveControl != nullptr && !FActiveControl->CanFocus()) FActiveControl = nullptr;
  if (FActiveControl == nullptr) FActiveControl = FindNextControl(nullptr, true, true, false);
  Activate();
  if (!Active()) return;
  Widget()->activateWindow();
  SetFocusedControl(FActiveControl != nullptr ? FActiveControl : this);
}

void TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (FFocusedControl == nullptr) FFocusedControl = this;
  const TWinControl* before = FFocusedControl;
  // An exit or enter handler may move the focus itself; that move has then done the whole work, and this one
  // stops where it was.
  while (FFocusedControl != nullptr && !FFocusedControl->ContainsControl(Control)) {
    TWinControl* leaving = FFocusedControl;
    TWinControl* outer = FFocusedControl->Parent();
    FFocusedControl = outer;
    leaving->DoExit();
    if (FFocusedControl != outer) return;
  }
  if (FFocusedControl == nullptr) return;
  while (FFocusedControl != Control) {
    TWinControl* entering = Control;
    while (entering->Parent() != FFocusedControl) entering = entering->Parent();
    FFocusedControl = entering;
    entering->DoEnter();
    if (FFocusedControl != entering) return;
  }
  if (Control != this && Control->Widget()->focusPolicy() != Qt::NoFocus) {
    Control->Widget()->setFocus(Qt::OtherFocusReason);
  } else if (Control != this && Widget()->isVisible()) {
    // A control whose window takes no focus of its own (a painted one) hears the keys through the form's
    // window, which hands them on; the control that had them before has them no more.
    ClientWidget()->setFocus(Qt::OtherFocusReason);
  }
  // The focus coming back to the control that had it (the window activated again) moves no view.
  if (Control != this && Control != before) ScrollInView(Control);
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  if (Removing && FFocusedControl != nullptr && Control->ContainsControl(FFocusedControl)) {
    FFocusedControl = Control->Parent();
  }
  if (FActiveControl == nullptr || !Control->ContainsControl(FActiveControl)) return;
  if (Removing) {
    // The control is going: no events for it.
    FActiveControl = nullptr;
  } else {
    SetActiveControl(nullptr);
  }
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  if (Control != nullptr && (Control == this || GetParentForm(Control) != this || !Control->CanFocus())) {
    throw EInvalidOperation(vcl_msg::SCannotFocus);
  }
  FActiveControl = Control;
  if (Active()) SetFocusedControl(Control != nullptr ? Control : this);
}

void TCustomForm::FocusControl(TWinControl* Control) {
  const bool wasActive = Active();
  SetActiveControl(Control);
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus() {
  if (Active()) return;
  if (!FVisible || !Enabled()) throw EInvalidOperation(vcl_msg::SCannotFocus);
  Screen->SetActiveForm(this);
}

bool TCustomForm::CanFocus() const { return FVisible && Enabled(); }

bool TCustomForm::CMDialogKey(Word Key, TShiftState Shift) {
  if (!(Shift & ssAlt)) {
    if (Key == VK_TAB && !(Shift & ssCtrl)) {
      SelectNext(FActiveControl, !(Shift & ssShift), true);
      return true;
    }
    if (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN) {
      if (FActiveControl == nullptr) return false;
      FActiveControl->Parent()->SelectNext(FActiveControl, Key == VK_RIGHT || Key == VK_DOWN, false);
      return true;
    }
  }
  return TWinControl::CMDialogKey(Key, Shift);
}

void TCustomForm::CMTextChanged() {
  Widget()->setWindowTitle(ToQString(Caption()));
  TWinControl::CMTextChanged();
}

bool TCustomForm::PaintWidget() {
  if (!OnPaint) return false;
  FCanvas->BeginPaint(ClientWidget());
  try {
    FCanvas->SetFont(Font());
    FCanvas->Brush()->SetColor(Color());
    OnPaint(this);
  } catch (...) {
    FCanvas->EndPaint();
    throw;
  }
  FCanvas->EndPaint();
  return true;
}

TBitmap* TCustomForm::GetFormImage() {
  // The whole layout at the form's own size, whatever part of it and at whatever scale the window shows.
  QImage image(std::max(ClientWidth(), 1), std::max(ClientHeight(), 1), QImage::Format_RGB32);
  image.fill(ColorToQColor(Color()));
  if (FScaled) {
    FScaled->Content()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  } else if (FScroll.X == 0 && FScroll.Y == 0 && Widget()->width() >= ClientWidth() &&
             Widget()->height() >= ClientHeight()) {
    Widget()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  } else {
    // A window that scrolls shows a part: its background, then each control where the layout has it.
    Widget()->render(&image, QPoint(-FScroll.X, -FScroll.Y), QRegion(), QWidget::DrawWindowBackground);
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (!c->Widget()->isVisible()) continue;
      c->Widget()->render(&image, QPoint(c->Left(), c->Top()), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
  auto* bitmap = new TBitmap;
  bitmap->SetImage(ClientWidth() > 0 && ClientHeight() > 0 ? image : QImage());
  return bitmap;
}

// What the window system does to the window: the user closes, moves, resizes or activates it.
bool TCustomForm::WidgetEvent(QWidget* Watched, QEvent* Event) {
  // The program's first window on the screen comes to the front.
  if (Watched == Widget() && Event->type() == QEvent::Paint && Parent() == nullptr) {
    NoteFormOnScreen(this);
    FOpening = false;
  }
  if (Watched == Widget() && FFitPending && FVisible && Parent() == nullptr && DesktopFitting()) CheckPendingFit();
  if (FScaled && Watched == FScaled->Content()) {
    // The content of the scaled view is the form's client: it paints as the form, and the keys it has
    // while a painted control is focused are that control's.
    switch (Event->type()) {
      case QEvent::Paint:
        return PaintWidget();
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (FFocusedControl != nullptr && FFocusedControl != this && FFocusedControl->Widget() != nullptr &&
            FFocusedControl->Widget()->focusPolicy() == Qt::NoFocus) {
          return FFocusedControl->WidgetKeyEvent(FFocusedControl->Widget(), static_cast<QKeyEvent*>(Event),
                                                 Event->type() == QEvent::KeyPress);
        }
        return false;
      default:
        return TWinControl::WidgetEvent(Watched, Event);
    }
  }
  if (Watched == Widget()) {
    switch (Event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // The keys the window has while a painted control is focused are that control's.
        if (FFocusedControl != nullptr && FFocusedControl != this && FFocusedControl->Widget() != nullptr &&
            FFocusedControl->Widget()->focusPolicy() == Qt::NoFocus) {
          return FFocusedControl->WidgetKeyEvent(FFocusedControl->Widget(), static_cast<QKeyEvent*>(Event),
                                                 Event->type() == QEvent::KeyPress);
        }
        break;
      case QEvent::Close:
        Event->ignore();
        Close();
        return true;
      case QEvent::Resize:
      case QEvent::Move: {
        if (!Event->spontaneous() || !FVisible) break;
        if (DesktopFitting() && Parent() == nullptr) {
          WindowMovedOrResized();
          break;
        }
        const QRect r = Widget()->geometry();
        if (r.x() != Left() || r.y() != Top() || r.width() != Width() || r.height() != Height()) {
          BoundsChangedByWindow(r.x(), r.y(), r.width(), r.height());
        }
        const Qt::WindowStates states = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
        if (FWindowState == wsNormal && !(Widget()->windowState() & states)) FRestoredBounds = BoundsRect();
        break;
      }
      case QEvent::WindowStateChange: {
        const TWindowState old = FWindowState;
        if (Widget()->windowState() & Qt::WindowMinimized) {
          FWindowState = wsMinimized;
        } else if (Widget()->windowState() & Qt::WindowMaximized) {
          FWindowState = wsMaximized;
        } else {
          FWindowState = wsNormal;
        }
        if (old == wsNormal && FWindowState != wsNormal) {
          // The window system may have sized the window before it told of the new state.
          const QRect normal = Widget()->normalGeometry();
          if (normal.isValid()) {
            FRestoredBounds = Rect(normal.left(), normal.top(), normal.left() + normal.width(),
                                   normal.top() + normal.height());
          }
        } else if (old != wsNormal && FWindowState == wsNormal && FVisible) {
          SetBoundsRect(FRestoredBounds);
        }
        break;
      }
      case QEvent::Wheel:
        // A turn of the wheel that no control took scrolls a window too small for its form.
        if (FVertBar != nullptr && !FVertBar->isHidden()) {
          QCoreApplication::sendEvent(FVertBar, Event);
          return true;
        }
        break;
      case QEvent::WindowActivate:
        // Offscreen nobody switches windows: activation there only echoes our own Show, late.
        if (!OffscreenPlatform() && FVisible && !FBlocked) Screen->SetActiveForm(this);
        break;
      default:
        break;
    }
  }
  return TWinControl::WidgetEvent(Watched, Event);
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

// ---- TCustomFrame ----------------------------------------------------------------------------------------

TCustomFrame::TCustomFrame(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 320, 240); }
