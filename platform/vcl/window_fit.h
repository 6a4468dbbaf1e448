// How a top-level window is fitted to the desktop: its whole frame, title bar included, stays inside the
// screen's available area (the work area the task bar and docks leave). A window whose client area is larger
// than that area, but would fit it at no less than kLeastWindowScale of its size, shows its whole layout
// scaled down to fit (the layout, its input and its printing keep their own size); one that needs more
// shrinking keeps its layout at full size and shows scroll bars over the part that does not fit.
// The arithmetic is plain (FitWindow); the desktop's side (work areas, frame sizes) is read from the window
// system. Main thread only.
#pragma once

#include "platform/vcl/graphics.h"

class QWidget;

// The frame the window manager draws around a client area: the widths of its four sides.
struct TFrameMargins {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
};

// The least scale a window is shown at to fit its screen: text at 85 percent of its size still reads.
constexpr double kLeastWindowScale = 0.85;

// Where a window goes and how much of its client it shows.
struct TWindowFit {
  TRect Frame;          // the outer frame on the desktop
  TPoint View;          // the window's client size: at most the designed one plus the bars, or scaled
  bool HorzBar = false;  // a scroll bar along the bottom of the client area
  bool VertBar = false;  // one along its right edge
  double Scale = 1;      // below 1: the whole client shows at this scale, without bars
};

// The scale at which a client of Width x Height shows whole in a client of RoomWidth x RoomHeight: 1 when
// it fits, the largest that fits when that is no less than kLeastWindowScale, else 0 (it scrolls).
double FitScale(Integer Width, Integer Height, Integer RoomWidth, Integer RoomHeight);

// The window whose frame would stand at (Left, Top) with a client of ClientWidth x ClientHeight, brought
// inside WorkArea: moved in first, and where the frame is larger than the area, its client scaled down to
// fit (FitScale), else cut down to what fits, with a scroll bar of BarSize pixels for each direction that
// was cut.
TWindowFit FitWindow(const TRect& WorkArea, const TFrameMargins& Margins, Integer Left, Integer Top,
                     Integer ClientWidth, Integer ClientHeight, Integer BarSize);

// The rectangle (Left, Top) centred over Over (the caller's frame), kept inside WorkArea where it fits.
TPoint CentreOver(const TRect& Over, const TRect& WorkArea, Integer Width, Integer Height);

// The available area of the screen that holds Point (the primary screen when none does); empty without a
// screen.
TRect WorkAreaAt(const TPoint& Point);

// The frame the window manager gives Window now, once it has one; until then the last frame seen on a
// window of the same kind (Titled: with a title bar), or a guess.
TFrameMargins FrameMarginsOf(const QWidget* Window, bool Titled);
// True once the window manager has told the frame of Window (always true where windows have no frames).
bool FrameKnown(const QWidget* Window);

// False where there is no desktop to fit windows to (Qt's offscreen screen of the tests).
bool DesktopFitting();
