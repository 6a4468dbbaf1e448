// One file for the control tree: the bridge from a widget's events, the layout by Align and Anchors and the
// focus and key rules lean on each other too closely to read apart.
#include "platform/vcl/controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/drag_manager.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

// Turns the events of a control's widgets into calls of TControl::WidgetEvent; an exception that escapes a
// handler goes to the default handler, so Qt's loop never sees it.
class TControlBridge : public QObject {
 public:
  explicit TControlBridge(TControl* Control) : FControl(Control), FAlive(Control->FAlive) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* widget = qobject_cast<QWidget*>(Watched);
    // A control freed from its own handler leaves its widgets (and this bridge) to go later; what they
    // still hear meanwhile is no longer the control's.
    if (widget == nullptr || !*FAlive) return false;
    TControl* control = FControl;
    const std::shared_ptr<bool> alive = FAlive;
    ++control->FDispatchDepth;
    bool used = false;
    try {
      used = control->WidgetEvent(widget, Event);
    } catch (...) {
      used = true;
      Application->HandleException(*alive ? control : nullptr);
    }
    // The handler may have freed the control (and this bridge with it): touch nothing then.
    if (*alive) --control->FDispatchDepth;
    return used;
  }

 private:
  TControl* FControl;
  std::shared_ptr<bool> FAlive;
};

namespace {

// The widget the last mouse event went to: an enter the window system repeats while the pointer stayed on the
// control is no new enter, one after the pointer was seen elsewhere is, even when its leave went astray.
QPointer<QWidget> gLastMouseWidget;

std::unordered_map<const QWidget*, TControl*>& WidgetMap() {
  static std::unordered_map<const QWidget*, TControl*> map;
  return map;
}

Integer MulDiv(Integer Number, Integer Numerator, Integer Denominator) {
  if (Denominator == 0) return -1;
  const Int64 product = static_cast<Int64>(Number) * Numerator;
  const Int64 half = (Denominator > 0 ? Denominator : -Denominator) / 2;
  const bool negative = (product < 0) != (Denominator < 0);
  const Int64 magnitude = (product < 0 ? -product : product) + half;
  const Int64 quotient = magnitude / (Denominator > 0 ? Denominator : -Denominator);
  return static_cast<Integer>(negative ? -quotient : quotient);
}

TShiftState ShiftOfModifiers(Qt::KeyboardModifiers Modifiers) {
  TShiftState shift = 0;
  if (Modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (Modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (Modifiers & Qt::AltModifier) shift |= ssAlt;
  return shift;
}

TShiftState ShiftOfButtons(Qt::MouseButtons Buttons) {
  TShiftState shift = 0;
  if (Buttons & Qt::LeftButton) shift |= ssLeft;
  if (Buttons & Qt::RightButton) shift |= ssRight;
  if (Buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

bool ButtonOf(Qt::MouseButton Button, TMouseButton& Result) {
  switch (Button) {
    case Qt::LeftButton: Result = mbLeft; return true;
    case Qt::RightButton: Result = mbRight; return true;
    case Qt::MiddleButton: Result = mbMiddle; return true;
    default: return false;
  }
}

bool IsDialogKey(Word Key) {
  switch (Key) {
    case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      return true;
    default:
      return false;
  }
}

// A scroll area's own handling of its viewport's events (Qt keeps it protected; this names it).
class TScrollAreaAccess : public QAbstractScrollArea {
 public:
  using QAbstractScrollArea::viewportEvent;
};

// The scroll area (a list, a tree of rows, a text editor) whose viewport Widget is; nullptr when none.
QAbstractScrollArea* ScrollAreaOfViewport(QWidget* Widget) {
  auto* area = qobject_cast<QAbstractScrollArea*>(Widget->parentWidget());
  return area != nullptr && area->viewport() == Widget ? area : nullptr;
}

// The character a key event types, when it is one byte of CP932 (ASCII, control characters, half-width
// kana); '\0' otherwise.
char CharOf(const QKeyEvent* Event) {
  const QString text = Event->text();
  if (text.size() != 1) return '\0';
  const AnsiString bytes = FromQString(text);
  return bytes.size() == 1 ? bytes[0] : '\0';
}

}  // namespace

AnsiString GetShortHint(const AnsiString& Hint) {
  const Integer bar = AnsiPos("|", Hint);
  return bar == 0 ? Hint : Copy(Hint, 1, bar - 1);
}

AnsiString GetLongHint(const AnsiString& Hint) {
  const Integer bar = AnsiPos("|", Hint);
  return bar == 0 ? Hint : Copy(Hint, bar + 1, static_cast<Integer>(Hint.size()));
}

bool IsAccel(Word Key, const AnsiString& Caption) {
  for (size_t i = 0; i < Caption.size();) {
    const size_t len = CharLengthAt(Caption, i);
    if (len == 1 && Caption[i] == '&' && i + 1 < Caption.size()) {
      if (Caption[i + 1] == '&') {
        i += 2;
        continue;
      }
      const char c = Caption[i + 1];
      return CharLengthAt(Caption, i + 1) == 1 && std::toupper(static_cast<unsigned char>(c)) == Key;
    }
    i += len;
  }
  return false;
}

bool ShowsNoText(const AnsiString& Text) {
  for (size_t i = 0; i < Text.size();) {
    const size_t len = CharLengthAt(Text, i);
    const bool fullWidthSpace = len == 2 && Text.compare(i, 2, "　") == 0;
    if (!fullWidthSpace && (len != 1 || static_cast<unsigned char>(Text[i]) > ' ')) return false;
    i += len;
  }
  return true;
}

// ---- TControl ---------------------------------------------------------------------------------------------

std::function<void(TPopupMenu*, const TPoint&, TControl*)> TControl::PopupHook;

TControl::TControl(TComponent* AOwner) : TControl(AOwner, new QWidget) {}

TControl::TControl(TComponent* AOwner, QWidget* AWidget)
    : TComponent(AOwner), FAlive(std::make_shared<bool>(true)), FFont(std::make_unique<TFont>()) {
  FFont->OnChange = [this](TObject*) {
    if (!FFontFromParent) FParentFont = false;
    CMFontChanged();
  };
  AttachWidget(AWidget);
}

void TControl::AttachWidget(QWidget* AWidget) {
  FWidget = AWidget;
  FBridge = std::make_unique<TControlBridge>(this);
  FWidget->installEventFilter(FBridge.get());
  FWidget->setMouseTracking(true);
  FWidget->setAutoFillBackground(true);
  FWidget->hide();
  WidgetMap()[FWidget] = this;
  ApplyWidgetPalette();
}

TControl::~TControl() {
  *FAlive = false;
  if (FParent != nullptr) FParent->RemoveControl(this);
  for (auto it = WidgetMap().begin(); it != WidgetMap().end();) {
    it = it->second == this ? WidgetMap().erase(it) : std::next(it);
  }
  if (FDispatchDepth > 0) {
    // Freed from one of its own handlers: Qt is still inside the widget's event, so it goes afterwards.
    FWidget->removeEventFilter(FBridge.get());
    FWidget->hide();
    FWidget->deleteLater();
    FBridge.release()->deleteLater();
  } else {
    delete FWidget;
  }
  FWidget = nullptr;
}

TControl* TControl::FromWidget(const QWidget* Widget) {
  const auto it = WidgetMap().find(Widget);
  return it == WidgetMap().end() ? nullptr : it->second;
}

void TControl::WatchWidget(QWidget* Inner) {
  Inner->installEventFilter(FBridge.get());
  Inner->setMouseTracking(true);
  WidgetMap()[Inner] = this;
}

void TControl::UnwatchWidget(QWidget* Inner) {
  Inner->removeEventFilter(FBridge.get());
  const auto it = WidgetMap().find(Inner);
  if (it != WidgetMap().end() && it->second == this) WidgetMap().erase(it);
}

void TControl::SetName(const AnsiString& NewName) {
  const bool follow = (FControlStyle & csSetCaption) != 0 && Name() == FText;
  TComponent::SetName(NewName);
  if (follow) SetText(NewName);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation(vcl_msg::SControlParentSetToSelf);
  if (auto* self = dynamic_cast<TWinControl*>(this); self != nullptr && AParent != nullptr &&
                                                      self->ContainsControl(AParent)) {
    throw EInvalidOperation(vcl_msg::SControlParentSetToSelf);
  }
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (AParent != nullptr) AParent->InsertControl(this);
}

bool TControl::CheckNewSize(Integer& AWidth, Integer& AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (!CanResize(AWidth, AHeight)) return false;
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  return true;
}

void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  if (!CheckNewSize(AWidth, AHeight)) return;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  ApplyGeometry();
  if (resized) {
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
    Resize();
  }
  UpdateAnchorRules();
  RequestAlign();
}

void TControl::BoundsChangedByWindow(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (resized) {
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
    Resize();
  }
}

void TControl::ApplyGeometry() {
  const Integer inset = FParent != nullptr ? FParent->BorderInset() : 0;
  const TPoint scroll = FParent != nullptr ? FParent->ScrollOffset() : TPoint{0, 0};
  FWidget->setGeometry(FLeft + inset - scroll.X, FTop + inset - scroll.Y, FWidth, FHeight);
}

TRect TControl::ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
Integer TControl::ClientWidth() const { return std::max(FWidth - 2 * BorderInset(), 0); }
Integer TControl::ClientHeight() const { return std::max(FHeight - 2 * BorderInset(), 0); }
void TControl::SetClientWidth(Integer Value) { SetWidth(Value + 2 * BorderInset()); }
void TControl::SetClientHeight(Integer Value) { SetHeight(Value + 2 * BorderInset()); }

namespace {

// The form at the top of Control's parents when its window shows the layout scaled (nullptr otherwise): the
// screen's points of its controls come from the window system, which knows the scale.
const TCustomForm* ScaledFormOf(const TControl* Control) {
  const TControl* top = Control;
  while (top->Parent() != nullptr) top = top->Parent();
  const auto* form = dynamic_cast<const TCustomForm*>(top);
  return form != nullptr && form->ViewScale() < 1 ? form : nullptr;
}

}  // namespace

TPoint TControl::ClientOrigin() const {
  if (const TCustomForm* form = ScaledFormOf(this)) {
    QWidget* own = this == form ? form->ClientWidget() : FWidget;
    const QPoint at = own->mapToGlobal(QPoint(BorderInset(), BorderInset()));
    return Point(at.x(), at.y());
  }
  if (FParent == nullptr && FWidget->isWindow() && FWidget->isVisible()) {
    // A window's client area stands inside the frame the window manager puts at (Left, Top).
    const QPoint client = FWidget->geometry().topLeft();
    TPoint scroll{0, 0};
    if (const auto* self = dynamic_cast<const TWinControl*>(this)) scroll = self->ScrollOffset();
    return Point(client.x() - scroll.X, client.y() - scroll.Y);
  }
  TPoint origin = FParent != nullptr ? FParent->ClientOrigin() : Point(0, 0);
  origin.X += FLeft + BorderInset();
  origin.Y += FTop + BorderInset();
  return origin;
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
  if (const TCustomForm* form = ScaledFormOf(this)) {
    QWidget* own = this == form ? form->ClientWidget() : FWidget;
    const QPoint at = own->mapToGlobal(QPoint(P.X + BorderInset(), P.Y + BorderInset()));
    return Point(at.x(), at.y());
  }
  const TPoint origin = ClientOrigin();
  return Point(P.X + origin.X, P.Y + origin.Y);
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
  if (const TCustomForm* form = ScaledFormOf(this)) {
    QWidget* own = this == form ? form->ClientWidget() : FWidget;
    const QPointF at = own->mapFromGlobal(QPointF(P.X, P.Y));
    return Point(static_cast<Integer>(std::floor(at.x())) - BorderInset(),
                 static_cast<Integer>(std::floor(at.y())) - BorderInset());
  }
  const TPoint origin = ClientOrigin();
  return Point(P.X - origin.X, P.Y - origin.Y);
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  const TAlign old = FAlign;
  FAlign = Value;
  // An aligned control keeps the anchors of its side; going back to alNone restores the default.
  switch (Value) {
    case alTop: FAnchors = akLeft | akTop | akRight; break;
    case alBottom: FAnchors = akLeft | akRight | akBottom; break;
    case alLeft: FAnchors = akLeft | akTop | akBottom; break;
    case alRight: FAnchors = akTop | akRight | akBottom; break;
    case alClient: FAnchors = akLeft | akTop | akRight | akBottom; break;
    case alNone: if (old != alNone) FAnchors = akLeft | akTop; break;
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (Value == FAnchors) return;
  FAnchors = Value;
  UpdateAnchorRules();
}

// The rules anchored controls keep when the parent's client area changes size: with akLeft and akRight the
// distances to both edges (the width follows), with akRight alone the distance to the right edge, with
// neither the centre in proportion. The same holds vertically.
void TControl::UpdateAnchorRules() {
  if (FAnchorMove) return;
  if (FAnchors == (akLeft | akTop)) {
    FOriginalParentSize = Point(0, 0);
    return;
  }
  if (FAnchors & akRight) {
    FAnchorRules.X = (FAnchors & akLeft) ? FWidth : FLeft;
  } else {
    FAnchorRules.X = FLeft + FWidth / 2;
  }
  if (FAnchors & akBottom) {
    FAnchorRules.Y = (FAnchors & akTop) ? FHeight : FTop;
  } else {
    FAnchorRules.Y = FTop + FHeight / 2;
  }
  if (FParent != nullptr) FOriginalParentSize = Point(FParent->ClientWidth(), FParent->ClientHeight());
}

void TControl::RequestAlign() {
  if (FParent != nullptr) FParent->AlignControl(this);
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  ApplyVisibility();
  CMVisibleChanged();
  RequestAlign();
}

void TControl::ApplyVisibility() {
  // A widget without a parent would become a window of its own.
  if (FParent == nullptr) return;
  if (!FVisible) {
    // The window system would hand the focus of a widget it hides to the next one in its own order, and the
    // form would follow it there; the form decides where the focus goes (CMVisibleChanged), so the window
    // keeps it meanwhile.
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && (focused == FWidget || FWidget->isAncestorOf(focused))) FWidget->window()->setFocus();
  }
  FWidget->setVisible(FVisible);
}

bool TControl::Showing() const { return FVisible && FParent != nullptr && FParent->Showing(); }

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  FWidget->setEnabled(Value);
  CMEnabledChanged();
}

void TControl::SetColor(TColor Value) {
  if (Value == FColor) {
    FParentColor = false;
    return;
  }
  FColor = Value;
  FParentColor = false;
  CMColorChanged();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  if (Value && FParent != nullptr) CMParentColorChanged();
}

void TControl::SetFont(const TFont* Value) { FFont->Assign(Value); }

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (Value && FParent != nullptr) CMParentFontChanged();
}

void TControl::SetText(const AnsiString& Value) {
  if (Value == FText) return;
  FText = Value;
  CMTextChanged();
}

void TControl::SetHint(const AnsiString& Value) {
  FHint = Value;
  ApplyHint();
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
  ApplyHint();
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent != nullptr) FShowHint = FParent->ShowHint();
  ApplyHint();
}

void TControl::ApplyHint() {
  FWidget->setToolTip(FShowHint ? ToQString(GetShortHint(FHint)) : QString());
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    for (TControl* child : self->FControls) {
      if (child->FParentShowHint) {
        child->FShowHint = FShowHint;
        child->ApplyHint();
      }
    }
  }
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  if (Value == crDefault && FParent == nullptr && Screen->HasOwnCursor(crDefault)) {
    // A window of the program shows the program's own default pointer.
    FWidget->setCursor(Screen->Cursors(crDefault));
  } else if (Value == crDefault) {
    FWidget->unsetCursor();
  } else {
    FWidget->setCursor(Screen->Cursors(Value));
  }
}

void TControl::Invalidate() { FWidget->update(); }

void TControl::InvalidateRect(const TRect& Rect) {
  const Integer inset = BorderInset();
  const Integer left = std::min(Rect.Left, Rect.Right);
  const Integer top = std::min(Rect.Top, Rect.Bottom);
  FWidget->update(QRect(left + inset, top + inset, std::abs(Rect.Width()), std::abs(Rect.Height())));
}

void TControl::Update() {
  if (FWidget->isVisible()) FWidget->repaint();
}

void TControl::Repaint() {
  if (FWidget->isVisible()) FWidget->repaint();
}

void TControl::BringToFront() {
  if (FParent == nullptr) {
    FWidget->raise();
    return;
  }
  auto& list = FParent->FControls;
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  FParent->Restack();
}

void TControl::SendToBack() {
  if (FParent == nullptr) {
    FWidget->lower();
    return;
  }
  auto& list = FParent->FControls;
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(list.begin(), this);
  FParent->Restack();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::DoContextPopup(const TPoint& MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
  if (Handled || FPopupMenu == nullptr || !PopupHook) return;
  const TPoint at = MousePos.X == -1 && MousePos.Y == -1 ? ClientToScreen(Point(0, 0)) : ClientToScreen(MousePos);
  PopupHook(FPopupMenu, at, this);
  Handled = true;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

bool TControl::CanResize(Integer& NewWidth, Integer& NewHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, resize);
  return resize;
}

void TControl::ApplyWidgetPalette() {
  QPalette palette = FWidget->palette();
  const QColor back = ColorToQColor(FColor);
  const QColor text = ColorToQColor(FFont->Color());
  palette.setColor(QPalette::Window, back);
  palette.setColor(QPalette::Base, back);
  palette.setColor(QPalette::Button, back);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::ButtonText, text);
  FWidget->setPalette(palette);
  FWidget->setFont(FFont->ToQFont());
}

void TControl::CMMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::CMEnabledChanged() { Invalidate(); }
void TControl::CMVisibleChanged() {}
void TControl::CMTextChanged() { Invalidate(); }

void TControl::CMFontChanged() {
  ApplyWidgetPalette();
  Invalidate();
}

void TControl::CMColorChanged() {
  ApplyWidgetPalette();
  Invalidate();
}

void TControl::CMParentFontChanged() {
  if (!FParentFont || FParent == nullptr) return;
  FFontFromParent = true;
  try {
    FFont->Assign(FParent->Font());
  } catch (...) {
    FFontFromParent = false;
    throw;
  }
  FFontFromParent = false;
}

void TControl::CMParentColorChanged() {
  if (!FParentColor || FParent == nullptr) return;
  if (FColor != FParent->Color()) {
    FColor = FParent->Color();
    CMColorChanged();
  }
}

bool TControl::CMDialogKey(Word, TShiftState) { return false; }

bool TControl::CMDialogChar(Word) { return false; }

bool TControl::WidgetKeyEvent(QWidget*, QKeyEvent*, bool) { return false; }

namespace {

// Where the point P of Watched (the control's widget or an inner one of it, or the content a scaled form
// shows its layout in, whose corner is the form's client corner) lies in the control's widget Own.
QPoint OwnPoint(const QWidget* Own, const QWidget* Watched, const QPoint& P) {
  if (Watched == Own) return P;
  if (Own->isAncestorOf(Watched)) return Watched->mapTo(Own, P);
  return Watched->mapTo(Watched->window(), P);
}

}  // namespace

bool TControl::WidgetEvent(QWidget* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return DispatchMouse(Watched, Event);
    case QEvent::Enter: {
      if (!FWidget->isEnabled()) return false;
      // The pointer comes in once until it leaves, however often the window system says so (a window that
      // appears under it, an inner widget of the control).
      if (FMouseIn && (gLastMouseWidget.isNull() || gLastMouseWidget == FWidget ||
                       FWidget->isAncestorOf(gLastMouseWidget))) {
        return false;
      }
      FMouseIn = true;
      AnsiString hint;
      for (const TControl* c = this; c != nullptr && hint.empty(); c = c->FParent) hint = c->FHint;
      Application->SetHint(GetLongHint(hint));
      CMMouseEnter();
      return false;
    }
    case QEvent::Leave: {
      if (!FWidget->isEnabled() || !FMouseIn) return false;
      if (Watched != FWidget && FWidget->underMouse()) return false;  // from an inner widget to the control
      FMouseIn = false;
      AnsiString hint;
      for (const TControl* c = FParent; c != nullptr && hint.empty(); c = c->FParent) hint = c->FHint;
      Application->SetHint(GetLongHint(hint));
      CMMouseLeave();
      return false;
    }
    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(Event);
      const QPoint at = OwnPoint(FWidget, Watched, menu->pos());
      const TPoint pos = menu->reason() == QContextMenuEvent::Keyboard
                             ? Point(-1, -1)
                             : Point(at.x() - BorderInset(), at.y() - BorderInset());
      bool handled = false;
      DoContextPopup(pos, handled);
      return handled;
    }
    case QEvent::Paint:
      return Watched == FWidget && PaintWidget();
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return WidgetKeyEvent(Watched, static_cast<QKeyEvent*>(Event), Event->type() == QEvent::KeyPress);
    default:
      return false;
  }
}

// Presses, releases, moves and the wheel in client coordinates. A left press released inside the control
// fires Click before OnMouseUp; a second press fires DblClick and then OnMouseDown with ssDouble. The widget
// handles the event after the control, and it goes no further: a parent never hears its child's mouse. The
// viewport of an item view or editor is the exception to the order: the view handles the event first (it
// chooses the row under the press, places the caret), as the window's own handling came before the
// program's events, so that OnMouseDown and OnClick find the row chosen.
bool TControl::DispatchMouse(QWidget* Watched, QEvent* Event) {
  // A disabled control hears nothing; Qt hands the event to the parent.
  if (!FWidget->isEnabled()) return false;
  gLastMouseWidget = Watched;
  const std::shared_ptr<bool> alive = FAlive;
  QAbstractScrollArea* area =
      Watched != FWidget && Event->type() != QEvent::Wheel ? ScrollAreaOfViewport(Watched) : nullptr;
  if (area != nullptr) {
    const auto viewportEvent = &TScrollAreaAccess::viewportEvent;
    (area->*viewportEvent)(Event);
    if (!*alive) return true;
  }
  if (Event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(Event);
    const QPoint at = OwnPoint(FWidget, Watched, wheel->position().toPoint());
    const TShiftState shift = ShiftOfModifiers(wheel->modifiers()) | ShiftOfButtons(wheel->buttons());
    if (DoMouseWheel(shift, wheel->angleDelta().y(), Point(at.x() - BorderInset(), at.y() - BorderInset()))) {
      return true;
    }
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(Event);
  TDragManager::Instance().NoteMouse(mouse->globalPosition().toPoint());
  const QPoint at = OwnPoint(FWidget, Watched, mouse->position().toPoint());
  const Integer x = at.x() - BorderInset();
  const Integer y = at.y() - BorderInset();
  const TShiftState shift = ShiftOfModifiers(mouse->modifiers()) | ShiftOfButtons(mouse->buttons());
  TMouseButton button = mbLeft;
  switch (Event->type()) {
    case QEvent::MouseButtonDblClick:
      if (!ButtonOf(mouse->button(), button)) return false;
      if (FControlStyle & csDoubleClicks) {
        if (button == mbLeft) DblClick();
        if (*alive) MouseDown(button, shift | ssDouble, x, y);
        break;
      }
      [[fallthrough]];
    case QEvent::MouseButtonPress:
      if (!ButtonOf(mouse->button(), button)) return false;
      if (button == mbLeft && (FControlStyle & csClickEvents)) FClicked = true;
      MouseDown(button, shift, x, y);
      if (*alive && button == mbLeft && FDragMode == dmAutomatic && !TDragManager::Instance().Active()) {
        BeginAutoDrag();
      }
      break;
    case QEvent::MouseButtonRelease:
      if (!ButtonOf(mouse->button(), button)) return false;
      if (button == mbLeft && FClicked) {
        FClicked = false;
        if (PtInRect(ClientRect(), Point(x, y))) Click();
      }
      if (*alive) MouseUp(button, shift, x, y);
      break;
    default:
      MouseMove(shift, x, y);
      break;
  }
  if (!*alive) return true;
  if (area == nullptr) static_cast<QObject*>(Watched)->event(Event);
  Event->accept();
  return true;
}

// ---- TWinControl -----------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TWinControl(AOwner, new QWidget) {}

TWinControl::TWinControl(TComponent* AOwner, QWidget* AWidget) : TControl(AOwner, AWidget) {
  SetControlStyle(ControlStyle() | csAcceptsControls);
}

TWinControl::~TWinControl() {
  // Its form lets go of it while it is still a windowed control (the parent's RemoveControl, later, sees only
  // a plain control): a freed control that had the focus leaves the form pointing at nothing.
  if (FParent != nullptr && !FParent->FTearingDown) {
    if (TCustomForm* form = GetParentForm(this); form != nullptr && form != this) form->DefocusControl(this, true);
  }
  FTearingDown = true;
  while (!FControls.empty()) delete FControls.back();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) {
    throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  }
  return FControls[static_cast<size_t>(Index)];
}

bool TWinControl::ContainsControl(const TControl* Control) const {
  for (const TControl* c = Control; c != nullptr; c = c->Parent()) {
    if (c == this) return true;
  }
  return false;
}

void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  AControl->FParent = this;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    FTabList.push_back(win);
    if (win->FWantedTabOrder >= 0) win->SetTabOrder(win->FWantedTabOrder);
  }
  AControl->FWidget->setParent(ChildHost());
  AControl->ApplyGeometry();
  AControl->ApplyVisibility();
  Restack();
  AControl->CMParentFontChanged();
  AControl->CMParentColorChanged();
  if (AControl->FParentShowHint) {
    AControl->FShowHint = ShowHint();
    AControl->ApplyHint();
  }
  AControl->UpdateAnchorRules();
  AlignControl(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  const auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  if (!FTearingDown) {
    if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
      if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(win, true);
    }
  }
  FControls.erase(it);
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
  AControl->FParent = nullptr;
  // Hidden with the focus inside, the widget would hand it on to the next one of its window behind the
  // form's back (and into controls being freed): the focus leaves it first and goes nowhere.
  if (QWidget* focused = QApplication::focusWidget();
      focused != nullptr && (focused == AControl->FWidget || AControl->FWidget->isAncestorOf(focused))) {
    focused->clearFocus();
  }
  AControl->FWidget->hide();
  AControl->FWidget->setParent(nullptr);
  if (!FTearingDown) AlignControl(AControl);
}

void TWinControl::Restack() {
  // Painted controls stand below windowed ones, each group in list order.
  for (TControl* c : FControls) {
    if (dynamic_cast<TWinControl*>(c) == nullptr) c->FWidget->raise();
  }
  for (TControl* c : FControls) {
    if (dynamic_cast<TWinControl*>(c) != nullptr) c->FWidget->raise();
  }
}

Integer TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->FTabList;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

void TWinControl::SetTabOrder(Integer Value) {
  FWantedTabOrder = Value;
  if (Parent() == nullptr) return;
  auto& list = Parent()->FTabList;
  const Integer current = TabOrder();
  if (current < 0) return;
  const Integer last = static_cast<Integer>(list.size()) - 1;
  const Integer target = std::clamp(Value, 0, last);
  if (target == current) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + target, this);
}

bool TWinControl::CanFocus() const {
  const TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return false;
  for (const TControl* c = this; c != form; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

bool TWinControl::Focused() const {
  const TCustomForm* form = GetParentForm(this);
  return form != nullptr && form->ActiveControl() == this && form->Active();
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr) throw EInvalidOperation(Format(vcl_msg::SParentRequired, {Name()}));
  form->FocusControl(this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const Integer count = static_cast<Integer>(list.size());
  const auto found = std::find(list.begin(), list.end(), CurControl);
  Integer start = found == list.end() ? (GoForward ? count - 1 : 0) : static_cast<Integer>(found - list.begin());
  Integer i = start;
  do {
    if (GoForward) {
      i = i + 1 == count ? 0 : i + 1;
    } else {
      i = i == 0 ? count - 1 : i - 1;
    }
    TWinControl* c = list[static_cast<size_t>(i)];
    if (c->CanFocus() && (!CheckTabStop || c->TabStop()) && (!CheckParent || c->Parent() == this)) return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
  if (next != nullptr) next->SetFocus();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FAlignPending) {
    FAlignPending = false;
    Realign();
  }
}

void TWinControl::AlignControl(TControl* AControl) {
  if (FTearingDown || FAligning) return;
  if (FAlignLevel > 0) {
    FAlignPending = true;
    return;
  }
  FAligning = true;
  try {
    TRect rect = ClientRect();
    AlignControls(AControl, rect);
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AdjustClientRect(TRect&) const {}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  AdjustClientRect(Rect);
  // True when C1 goes before C2 in the layout of one side.
  auto before = [](const TControl* c1, const TControl* c2, TAlign align) {
    switch (align) {
      case alTop: return c1->Top() < c2->Top();
      case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
      case alLeft: return c1->Left() < c2->Left();
      case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
      default: return false;
    }
  };
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    if (AControl != nullptr && AControl->Parent() == this && AControl->Align() == align && AControl->Visible()) {
      list.push_back(AControl);
    }
    for (TControl* c : FControls) {
      if (c == AControl || c->Align() != align || !c->Visible()) continue;
      size_t j = 0;
      while (j < list.size() && !before(c, list[j], align)) ++j;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), c);
    }
    for (TControl* c : list) {
      Integer left = Rect.Left;
      Integer top = Rect.Top;
      Integer width = Rect.Right - Rect.Left;
      Integer height = Rect.Bottom - Rect.Top;
      switch (align) {
        case alTop: height = c->Height(); Rect.Top += height; break;
        case alBottom: height = c->Height(); Rect.Bottom -= height; top = Rect.Bottom; break;
        case alLeft: width = c->Width(); Rect.Left += width; break;
        case alRight: width = c->Width(); Rect.Right -= width; left = Rect.Right; break;
        default: break;
      }
      c->SetBounds(left, top, width, height);
      // A control that kept another size (refused or clamped) takes the room it really has.
      switch (align) {
        case alTop: Rect.Top -= height - c->Height(); break;
        case alBottom: Rect.Bottom += height - c->Height(); break;
        case alLeft: Rect.Left -= width - c->Width(); break;
        case alRight: Rect.Right += width - c->Width(); break;
        default: break;
      }
    }
  }
  // Anchored controls, hidden ones too, follow the new size of the client area.
  const Integer parentWidth = ClientWidth();
  const Integer parentHeight = ClientHeight();
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (c->Align() != alNone || c->Anchors() == (akLeft | akTop)) continue;
    Integer left = c->Left();
    Integer top = c->Top();
    Integer width = c->Width();
    Integer height = c->Height();
    const TPoint original = c->FOriginalParentSize;
    const TPoint rules = c->FAnchorRules;
    const TAnchors anchors = c->Anchors();
    if (original.X != 0) {
      if (anchors & akRight) {
        if (anchors & akLeft) {
          width = parentWidth - (original.X - rules.X);
        } else {
          left = parentWidth - (original.X - rules.X);
        }
      } else if (!(anchors & akLeft)) {
        left = MulDiv(rules.X, parentWidth, original.X) - width / 2;
      }
    }
    if (original.Y != 0) {
      if (anchors & akBottom) {
        if (anchors & akTop) {
          height = parentHeight - (original.Y - rules.Y);
        } else {
          top = parentHeight - (original.Y - rules.Y);
        }
      } else if (!(anchors & akTop)) {
        top = MulDiv(rules.Y, parentHeight, original.Y) - height / 2;
      }
    }
    c->FAnchorMove = true;
    try {
      c->SetBounds(left, top, width, height);
    } catch (...) {
      c->FAnchorMove = false;
      throw;
    }
    c->FAnchorMove = false;
  }
}

void TWinControl::NotifyChildren(bool Font) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (Font) {
      c->CMParentFontChanged();
    } else {
      c->CMParentColorChanged();
    }
  }
}

void TWinControl::CMFontChanged() {
  TControl::CMFontChanged();
  NotifyChildren(true);
}

void TWinControl::CMColorChanged() {
  TControl::CMColorChanged();
  NotifyChildren(false);
}

void TWinControl::CMVisibleChanged() {
  TControl::CMVisibleChanged();
  if (Visible() || Parent() == nullptr) return;
  if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
}

void TWinControl::CMEnabledChanged() {
  TControl::CMEnabledChanged();
  if (Enabled() || Parent() == nullptr) return;
  if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
}

bool TWinControl::CMDialogKey(Word Key, TShiftState Shift) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (c->CMDialogKey(Key, Shift)) return true;
  }
  return false;
}

bool TWinControl::CMDialogChar(Word Key) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (c->CMDialogChar(Key)) return true;
  }
  return false;
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::WantsKey(Word, TShiftState) const { return false; }

// A key goes first to the form as a dialog key (unless the control takes it; a dialog key used there types
// nothing), then to the form's OnKeyDown when KeyPreview is on, then to the control's; the character it types
// goes the same way through KeyPress even when OnKeyDown consumed the key, as the original message loop
// translated keys before handling them. What is left goes on to the widget.
bool TWinControl::WidgetKeyEvent(QWidget* Watched, QKeyEvent* Event, bool Press) {
  // Whatever happens here, the key goes no further up than this control.
  Event->accept();
  const std::shared_ptr<bool> alive = FAlive;
  Word key = VirtualKeyOf(Event);
  const TShiftState shift = ShiftStateOf(Event);
  TCustomForm* form = GetParentForm(this);
  const bool preview = form != nullptr && form != this && form->KeyPreview();
  if (!Press) {
    if (key != 0) {
      if (preview) form->KeyUp(key, shift);
      if (key != 0 && *alive) KeyUp(key, shift);
    }
    if (key == 0 || !*alive) return true;
    static_cast<QObject*>(Watched)->event(Event);
    Event->accept();
    return true;
  }
  if (key != 0) {
    if (IsDialogKey(key) && !WantsKey(key, shift) && form != nullptr && form->CMDialogKey(key, shift)) {
      return true;
    }
    // Alt with a letter or digit is a shortcut of a control of the form when one takes it.
    const bool accelKey = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    if (accelKey && (shift & ssAlt) && !(shift & ssCtrl) && form != nullptr && form->CMDialogChar(key)) {
      return true;
    }
    if (!*alive) return true;
    if (!*alive) return true;
    if (preview) form->KeyDown(key, shift);
    if (!*alive) return true;
    if (key != 0) KeyDown(key, shift);
    if (!*alive) return true;
    if (key == VK_F1 && (shift & (ssShift | ssCtrl | ssAlt)) == 0) {
      for (const TControl* c = this; c != nullptr; c = c->Parent()) {
        if (c->HelpContext() != 0) {
          Application->HelpContext(c->HelpContext());
          break;
        }
      }
      return true;
    }
  }
  const bool keyLeft = key != 0 || VirtualKeyOf(Event) == 0;
  const char typed = CharOf(Event);
  char ch = typed;
  if (ch != '\0') {
    if (preview) form->KeyPress(ch);
    if (!*alive) return true;
    if (ch != '\0') KeyPress(ch);
    if (!*alive) return true;
  }
  if (ch != typed && ch != '\0') {
    QKeyEvent changed(Event->type(), Event->key(), Event->modifiers(), ToQString(AnsiString(1, ch)));
    static_cast<QObject*>(Watched)->event(&changed);
  } else if (ch != '\0' || (keyLeft && typed == '\0')) {
    static_cast<QObject*>(Watched)->event(Event);
  }
  Event->accept();
  return true;
}

bool TWinControl::WidgetEvent(QWidget* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return FileDropEvent(Watched, Event);
    case QEvent::InputMethod:
      return ImeCommitEvent(Watched, Event);
    default:
      break;
  }
  if (Event->type() == QEvent::FocusIn && Watched == Widget()) {
    // The window system moved the focus here (a click, a tab of its own): the form follows.
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr && form != this && form->FFocusedControl != this && form->Active()) {
      form->FActiveControl = this;
      form->SetFocusedControl(this);
    }
    return false;
  }
  return TControl::WidgetEvent(Watched, Event);
}

TCustomForm* GetParentForm(const TControl* Control) {
  const TControl* c = Control;
  while (c != nullptr && c->Parent() != nullptr) c = c->Parent();
  return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

// ---- Self-painting controls ------------------------------------------------------------------------------

namespace {

TTextCutObserver& TextCutObserverSlot() {
  static TTextCutObserver observer;
  return observer;
}

}  // namespace

void SetTextCutObserver(TTextCutObserver Observer) { TextCutObserverSlot() = std::move(Observer); }

const TTextCutObserver& TextCutObserver() { return TextCutObserverSlot(); }

TTextTrace TextCutTrace(const TControl* Control, const TRect& Room, bool ChildrenCover) {
  return [Control, Room, ChildrenCover](const TDrawnText& Line) {
    const bool blank = Line.Text.find_first_not_of(" \t") == AnsiString::npos;
    if (blank || !TextCutObserverSlot()) return;
    TRect room = Room;
    if (!IsRectEmpty(Line.Clip) && !IntersectRect(room, Room, Line.Clip)) room = TRect{};
    // A line may lose a pixel of its leading at the bottom; its glyphs stay whole.
    auto holds = [&Line](const TRect& R) {
      return Line.Cell.Left >= R.Left && Line.Cell.Top >= R.Top && Line.Cell.Right <= R.Right &&
             Line.Cell.Bottom - 1 <= R.Bottom;
    };
    if (!holds(room)) {
      TextCutObserverSlot()(Control, Line.Text, Line.Cell, room);
      return;
    }
    const auto* parent = dynamic_cast<const TWinControl*>(Control);
    if (!ChildrenCover || parent == nullptr) return;
    // A child over a part of the line hides the rest of it; one over the whole line shows in its place.
    TRect cell = Line.Cell;
    --cell.Bottom;
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
      const TControl* child = parent->Controls(i);
      if (!child->Visible()) continue;
      const TRect bounds = child->BoundsRect();
      TRect common;
      if (!IntersectRect(common, cell, bounds) || common == cell) continue;
      TextCutObserverSlot()(Control, Line.Text, Line.Cell, bounds);
      return;
    }
  };
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {
  // It paints on its parent's ground unless Paint fills it.
  Widget()->setAutoFillBackground(false);
  Widget()->setFocusPolicy(Qt::NoFocus);
}

TGraphicControl::~TGraphicControl() = default;

bool TGraphicControl::PaintWidget() {
  FCanvas->BeginPaint(Widget());
  FCanvas->SetTextTrace(TextCutObserver() ? TextCutTrace(this, CaptionRoom(), true) : TTextTrace{});
  try {
    FCanvas->SetFont(Font());
    FCanvas->Brush()->SetColor(Color());
    Paint();
  } catch (...) {
    FCanvas->SetTextTrace(nullptr);
    FCanvas->EndPaint();
    throw;
  }
  FCanvas->SetTextTrace(nullptr);
  FCanvas->EndPaint();
  return true;
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::SetFillsBackground(bool Value) { Widget()->setAutoFillBackground(Value); }

void TCustomControl::SetTakesFocus(bool Value) { Widget()->setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus); }

bool TCustomControl::PaintWidget() {
  const Integer inset = BorderInset();
  if (inset > 0) {
    // The sunken frame around the client area, as a window border of two pixels draws it.
    QPainter painter(Widget());
    const int w = Width();
    const int h = Height();
    const QColor dark = ColorToQColor(clBtnShadow);
    const QColor darker = ColorToQColor(cl3DDkShadow);
    const QColor light = ColorToQColor(clBtnHighlight);
    const QColor face = ColorToQColor(cl3DLight);
    painter.setPen(dark);
    painter.drawLine(0, 0, w - 2, 0);
    painter.drawLine(0, 0, 0, h - 2);
    painter.setPen(light);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.setPen(darker);
    painter.drawLine(1, 1, w - 3, 1);
    painter.drawLine(1, 1, 1, h - 3);
    painter.setPen(face);
    painter.drawLine(w - 2, 1, w - 2, h - 2);
    painter.drawLine(1, h - 2, w - 2, h - 2);
  }
  FCanvas->BeginPaint(Widget());
  try {
    if (inset > 0) {
      FCanvas->SetWindowOrg(Point(-inset, -inset));
      FCanvas->IntersectClipRect(ClientRect());
    }
    FCanvas->SetTextTrace(TextCutObserver() ? TextCutTrace(this, CaptionRoom(), true) : TTextTrace{});
    FCanvas->SetFont(Font());
    FCanvas->Brush()->SetColor(Color());
    Paint();
  } catch (...) {
    FCanvas->SetTextTrace(nullptr);
    FCanvas->EndPaint();
    throw;
  }
  FCanvas->SetTextTrace(nullptr);
  FCanvas->EndPaint();
  return true;
}

// ---- Mouse -----------------------------------------------------------------------------------------------

namespace {
TMouse gMouse;
}
TMouse* Mouse = &gMouse;

TPoint TMouse::CursorPos() const {
  const QPoint p = QCursor::pos();
  return Point(p.x(), p.y());
}

void TMouse::SetCursorPos(const TPoint& Value) { QCursor::setPos(Value.X, Value.Y); }

// ---- Keys ------------------------------------------------------------------------------------------------

namespace {
struct TKeyPair {
  int Qt;
  Word Vk;
};
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},       {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},  {Qt::Key_Semicolon, 0xBA},     {Qt::Key_Equal, 0xBB},
    {Qt::Key_Comma, 0xBC},        {Qt::Key_Minus, 0xBD},         {Qt::Key_Period, 0xBE},
    {Qt::Key_Slash, 0xBF},        {Qt::Key_QuoteLeft, 0xC0},     {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},    {Qt::Key_BracketRight, 0xDD},  {Qt::Key_Apostrophe, 0xDE},
};
}  // namespace

Word VirtualKeyOf(const QKeyEvent* Event) {
  const int key = Event->key();
  const bool keypad = (Event->modifiers() & Qt::KeypadModifier) != 0;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    return static_cast<Word>(keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0));
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<Word>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<Word>(VK_F1 + (key - Qt::Key_F1));
  if (keypad) {
    switch (key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  for (const TKeyPair& pair : kKeys) {
    if (pair.Qt == key) return pair.Vk;
  }
  return 0;
}

TShiftState ShiftStateOf(const QKeyEvent* Event) { return ShiftOfModifiers(Event->modifiers()); }

TShiftState KeyboardShiftState() {
  return ShiftOfModifiers(QGuiApplication::queryKeyboardModifiers()) |
         ShiftOfButtons(QGuiApplication::mouseButtons());
}

int QtKeyOf(Word Key) {
  if (Key >= '0' && Key <= '9') return Qt::Key_0 + (Key - '0');
  if (Key >= 'A' && Key <= 'Z') return Qt::Key_A + (Key - 'A');
  if (Key >= VK_F1 && Key <= VK_F12) return Qt::Key_F1 + (Key - VK_F1);
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9) return Qt::Key_0 + (Key - VK_NUMPAD0);
  for (const TKeyPair& pair : kKeys) {
    if (pair.Vk == Key) return pair.Qt;
  }
  return 0;
}
