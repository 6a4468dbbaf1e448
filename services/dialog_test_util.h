// Where a click on a control of a dialog lands: its centre in screen coordinates.
#pragma once

#include "platform/vcl/controls.h"

inline TPoint Centre(const TControl* Control) {
  return Control->ClientToScreen(Point(Control->Width() / 2, Control->Height() / 2));
}
