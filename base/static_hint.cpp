#include "base/static_hint.h"

#include "platform/vcl/controls.h"

namespace {

// The pointer onto the control's centre, in screen coordinates.
void MovePointerToCentre(const TControl* control) {
  Mouse->SetCursorPos(control->ClientToScreen(Point(control->Width() / 2, control->Height() / 2)));
}

}  // namespace

void ShowStaticHint(TControl* staticText, bool visible, bool highlight, bool moveMouse, bool /*clipMouse*/) {
  if (staticText == nullptr) return;
  staticText->SetVisible(visible);
  TFont* font = staticText->Font();
  if (highlight) {
    font->SetStyle(fsBold);
    staticText->SetColor(kHintHighlightColor);
    if (moveMouse) MovePointerToCentre(staticText);
  } else {
    font->SetStyle(0);
    staticText->SetColor(kHintPlainColor);
  }
}
