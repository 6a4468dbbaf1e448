// The screens attached to the desktop, as the window system reports them now. Main thread.
#pragma once

#include <vector>

#include "platform/vcl/graphics.h"

// The bounds of every screen in desktop coordinates, the primary screen first; empty without a Qt
// application or a screen.
std::vector<TRect> MonitorRects();
