/*
 * The constructor sets two TSpeedButton properties; the base class does the rest.
 */
#include "platform/jvcl/transparent_button.h"

TJvTransparentButton::TJvTransparentButton(TComponent* AOwner) : TSpeedButton(AOwner) {
  SetFlat(true);
  SetTransparent(true);
}
