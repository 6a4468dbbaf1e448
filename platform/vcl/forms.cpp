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

// ---- TCustomFrame ----------------------------------------------------------------------------------------

TCustomFrame::TCustomFrame(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 320, 240); }
