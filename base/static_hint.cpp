/*
 * Switches a static text between its highlighted and plain look, and takes or frees the pointer
 * along with it.
 */
#include "base/static_hint.h"

#include "base/mouse_pointer.h"
#include "platform/vcl/controls.h"

void ShowStaticHint(TControl* staticText, bool visible, bool highlight, bool moveMouse, bool clipMouse) {
  if (staticText == nullptr) return;
  staticText->SetVisible(visible);
  TFont* font = staticText->Font();
  if (highlight) {
    font->SetStyle(fsBold);
    staticText->SetColor(kHintHighlightColor);
    if (moveMouse) MoveMouseToCentre(staticText);
    if (clipMouse) ClipMouseToControl(staticText);
  } else {
    font->SetStyle(0);
    staticText->SetColor(kHintPlainColor);
    // Done whatever moveMouse and clipMouse say, so a clip from an earlier highlight ends here.
    ReleaseMouseClip();
  }
}
