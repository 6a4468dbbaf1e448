// TJvTransparentButton: a button without a face of its own: its parent shows through, and a frame appears
// while the pointer is over it or it is pressed. A flat, transparent speed button; main thread only.
#pragma once

#include "platform/vcl/buttons.h"

class TJvTransparentButton : public TSpeedButton {
 public:
  // 23 x 22, flat and transparent.
  explicit TJvTransparentButton(TComponent* AOwner);
  AnsiString ClassName() const override { return "TJvTransparentButton"; }
};
