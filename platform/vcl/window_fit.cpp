/*
 * Works out where a top-level window goes and how much of its client shows, then supplies the
 * desktop facts that needs. FitWindow takes the frame margins off the work area, asks FitScale
 * whether shrinking is enough, and otherwise sets scroll bars before moving the frame inside.
 * WorkAreaAt and FrameMarginsOf read the window system; the latter also updates the margins
 * remembered for windows whose frame is not known yet.
 */
#include "platform/vcl/window_fit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

double FitScale(Integer Width, Integer Height, Integer RoomWidth, Integer RoomHeight) {
  if (Width <= RoomWidth && Height <= RoomHeight) return 1;
  // Tested after the fit, so an empty client in a real room gives 1, and the divisions below never
  // see a zero.
  if (Width <= 0 || Height <= 0 || RoomWidth <= 0 || RoomHeight <= 0) return 0;
  const double scale = std::min(static_cast<double>(RoomWidth) / Width, static_cast<double>(RoomHeight) / Height);
  // Kept to a thousandth below the exact quotient, so that the scaled client never passes the room.
  const double kept = std::floor(scale * 1000) / 1000;
  return kept >= kLeastWindowScale ? kept : 0;
}

TWindowFit FitWindow(const TRect& WorkArea, const TFrameMargins& Margins, Integer Left, Integer Top,
                     Integer ClientWidth, Integer ClientHeight, Integer BarSize) {
  const Integer maxWidth = std::max<Integer>(WorkArea.Width() - Margins.Left - Margins.Right, 1);
  const Integer maxHeight = std::max<Integer>(WorkArea.Height() - Margins.Top - Margins.Bottom, 1);
  TWindowFit fit;
  const double scale = FitScale(ClientWidth, ClientHeight, maxWidth, maxHeight);
  if (scale > 0 && scale < 1) {
    fit.Scale = scale;
    // Rounded up so no edge pixel is lost: 1000 x 832 in a 1278 x 740 room has scale 0.889 and
    // height 739.6, shown as 740. The cap keeps the rounding inside the room.
    fit.View.X = std::min<Integer>(static_cast<Integer>(std::ceil(ClientWidth * scale)), maxWidth);
    fit.View.Y = std::min<Integer>(static_cast<Integer>(std::ceil(ClientHeight * scale)), maxHeight);
  } else {
    // A bar in one direction takes room from the other, which may then need its own bar.
    for (int pass = 0; pass < 2; ++pass) {
      // With a room of 1278 x 740 and a 15-pixel bar, a 1600 x 730 client gets only the horizontal
      // bar at first; the second pass finds 745 over 740 and adds the vertical one.
      if (ClientHeight + (fit.HorzBar ? BarSize : 0) > maxHeight) fit.VertBar = true;
      if (ClientWidth + (fit.VertBar ? BarSize : 0) > maxWidth) fit.HorzBar = true;
    }
    fit.View.X = std::min(ClientWidth + (fit.VertBar ? BarSize : 0), maxWidth);
    fit.View.Y = std::min(ClientHeight + (fit.HorzBar ? BarSize : 0), maxHeight);
  }
  const Integer frameWidth = fit.View.X + Margins.Left + Margins.Right;
  const Integer frameHeight = fit.View.Y + Margins.Top + Margins.Bottom;
  // The outer max wins, so a frame larger than the area keeps its left and top edges inside.
  const Integer left = std::max(std::min(Left, WorkArea.Right - frameWidth), WorkArea.Left);
  const Integer top = std::max(std::min(Top, WorkArea.Bottom - frameHeight), WorkArea.Top);
  fit.Frame = Bounds(left, top, frameWidth, frameHeight);
  return fit;
}

TPoint CentreOver(const TRect& Over, const TRect& WorkArea, Integer Width, Integer Height) {
  Integer x = Over.Left + (Over.Width() - Width) / 2;
  Integer y = Over.Top + (Over.Height() - Height) / 2;
  // An empty area, as WorkAreaAt gives without a screen, sets no limits; clamping to it would
  // ignore the centring.
  if (!IsRectEmpty(WorkArea)) {
    x = std::max(std::min(x, WorkArea.Right - Width), WorkArea.Left);
    y = std::max(std::min(y, WorkArea.Bottom - Height), WorkArea.Top);
  }
  return Point(x, y);
}

TRect WorkAreaAt(const TPoint& P) {
  if (QGuiApplication::instance() == nullptr) return TRect{};
  const QScreen* screen = QGuiApplication::screenAt(QPoint(P.X, P.Y));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return TRect{};
  const QRect a = screen->availableGeometry();
  // Built from the widths because QRect::right() is one pixel short of the exclusive edge used
  // here.
  return Rect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
}

namespace {

// The frames last seen, with and without a title bar. The first guess is a common title bar and a thin
// border; the first window shown corrects it.
TFrameMargins& LastMargins(bool Titled) {
  static TFrameMargins titled{4, 28, 4, 4};
  static TFrameMargins untitled{4, 4, 4, 4};
  return Titled ? titled : untitled;
}

}  // namespace

bool FrameKnown(const QWidget* Window) {
  if (!DesktopFitting()) return true;
  const QWindow* window = Window->windowHandle();
  if (window == nullptr || !Window->isVisible() || !window->isExposed()) return false;
  // A frameless window has null margins for good, so the test below would never report it known.
  if (Window->windowFlags() & Qt::FramelessWindowHint) return true;
  return !window->frameMargins().isNull();
}

TFrameMargins FrameMarginsOf(const QWidget* Window, bool Titled) {
  if (!DesktopFitting()) return TFrameMargins{};
  const bool frameless = (Window->windowFlags() & Qt::FramelessWindowHint) != 0;
  if (frameless) return TFrameMargins{};
  const QWindow* window = Window->windowHandle();
  if (window != nullptr && Window->isVisible()) {
    const QMargins m = window->frameMargins();
    // Null margins count as not told yet and must not overwrite the remembered ones.
    if (!m.isNull()) {
      TFrameMargins known{m.left(), m.top(), m.right(), m.bottom()};
      LastMargins(Titled) = known;
      return known;
    }
  }
  return LastMargins(Titled);
}

bool DesktopFitting() {
  return QGuiApplication::instance() != nullptr && QGuiApplication::platformName() != QLatin1String("offscreen");
}
