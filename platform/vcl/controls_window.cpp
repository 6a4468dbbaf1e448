// What a windowed control has of the window system besides its events: the shape of its window, the texts
// an input method commits into it, and the rectangle the pointer is kept in.
#include <QApplication>
#include <QInputMethodEvent>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

// ---- Window shape ----------------------------------------------------------------------------------------

void TWinControl::SetRoundRectRegion(const TRect& Rect, Integer CornerWidth, Integer CornerHeight) {
  // The corner sizes are the full width and height of the corner ellipse, while Qt takes radii, so
  // 20 becomes 10.
  QPainterPath path;
  path.addRoundedRect(QRectF(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), CornerWidth / 2.0,
                      CornerHeight / 2.0);
  Widget()->setMask(QRegion(path.toFillPolygon().toPolygon()));
  FHasRegion = true;
  Invalidate();
}

void TWinControl::ClearWindowRegion() {
  if (!FHasRegion) return;
  Widget()->clearMask();
  FHasRegion = false;
  Invalidate();
}

bool TWinControl::PtInWindowRegion(const TPoint& P) const {
  // With a shape set, a point in a cut-off corner counts as outside although it lies within the
  // bounds.
  if (FHasRegion) return Widget()->mask().contains(QPoint(P.X, P.Y));
  return PtInRect(Rect(0, 0, Width(), Height()), P);
}

// ---- Input method ----------------------------------------------------------------------------------------

bool TWinControl::ImeCommitEvent(QWidget* Watched, QEvent* Event) {
  auto* ime = static_cast<QInputMethodEvent*>(Event);
  // The key handlers called below may free this control. The copied pointer keeps the flag
  // readable afterwards, and once it is false no member may be touched.
  const std::shared_ptr<bool> alive = FAlive;
  if (!ime->commitString().isEmpty() || !ime->preeditString().isEmpty()) {
    QWidget* window = Watched->window();
    QWidget* focused = window->focusWidget();
    Word key = VK_PROCESSKEY;
    TCustomForm* form = GetParentForm(this);
    // A form with key preview sees the key first, and if it sets the key to 0 the control's own
    // KeyDown is skipped.
    if (form != nullptr && form != this && form->KeyPreview()) form->KeyDown(key, 0);
    if (!*alive) return true;
    if (key != 0) KeyDown(key, 0);
    if (!*alive) return true;
    QWidget* now = window->focusWidget();
    // A handler moved the focus, so the same event goes to the newly focused widget and the text
    // lands there.
    if (now != nullptr && now != focused && now->testAttribute(Qt::WA_InputMethodEnabled)) {
      QApplication::sendEvent(now, Event);
      return true;
    }
  }
  if (!OnImeCommit || ime->commitString().isEmpty()) return false;
  const AnsiString committed = FromQString(ime->commitString());
  const AnsiString before = Text();
  // The event is delivered here so that the text can be compared before and after. Returning true
  // then tells the caller that it is already handled.
  static_cast<QObject*>(Watched)->event(Event);
  if (*alive && Text() != before) OnImeCommit(this, committed);
  return true;
}

// ---- Pointer clip ----------------------------------------------------------------------------------------

namespace {
// Empty means that no clip is set, and GetClipCursor() then reports the whole screen.
std::optional<TRect> gClipRect;

TRect ScreenRect() { return Rect(0, 0, Screen->Width(), Screen->Height()); }
}  // namespace

bool ClipCursor(const TRect* R) {
  if (R == nullptr) {
    gClipRect.reset();
    return true;
  }
  const TRect screen = ScreenRect();
  TRect kept = Rect(std::max(R->Left, screen.Left), std::max(R->Top, screen.Top), std::min(R->Right, screen.Right),
                    std::min(R->Bottom, screen.Bottom));
  // A rectangle wholly off the screen would come out inverted. On a screen 1920 wide, 2000 to 2100
  // gives Left 2000 and Right 1920; raising Right to 2000 makes the width 0.
  if (kept.Right < kept.Left) kept.Right = kept.Left;
  if (kept.Bottom < kept.Top) kept.Bottom = kept.Top;
  gClipRect = kept;
  return true;
}

bool GetClipCursor(TRect& R) {
  R = gClipRect ? *gClipRect : ScreenRect();
  return true;
}

Cardinal GetDoubleClickTime() { return static_cast<Cardinal>(QApplication::doubleClickInterval()); }
