/*
 * Makes a panel act as a button by changing its outer bevel on mouse, focus and key events and
 * calling Click for keys. Handlers run by the base class or by Click may free the button, so
 * methods that touch it afterwards first copy the shared FAlive flag and test it.
 */
#include "controls/cute_button.h"


TCuteButton::TCuteButton(TComponent* AOwner) : TCustomPanel(AOwner), FAlive(std::make_shared<bool>(true)) {
  SetControlStyle(ControlStyle() & ~static_cast<unsigned>(csAcceptsControls));
  SetBevelOuter(bvNone);
  SetBevelInner(bvRaised);
  SetBounds(Left(), Top(), 75, 25);
  SetTabStop(true);
}

TCuteButton::~TCuteButton() { *FAlive = false; }

void TCuteButton::SetFlat(bool Value) {
  FFlat = Value;
  SetBevelInner(Value ? bvNone : bvRaised);
}

void TCuteButton::CMMouseEnter() {
  // The local copy keeps the flag readable even after the button is gone; the destructor sets it
  // to false.
  const std::shared_ptr<bool> alive = FAlive;
  TCustomPanel::CMMouseEnter();
  // Coming in with the left mouse button held shows the pressed look at once.
  if (*alive) SetBevelOuter((KeyboardShiftState() & ssLeft) ? bvLowered : bvRaised);
}

bool TCuteButton::BlankButton() const { return ShowsNoText(Caption()); }

void TCuteButton::CMMouseLeave() {
  const std::shared_ptr<bool> alive = FAlive;
  TCustomPanel::CMMouseLeave();
  if (*alive) SetBevelOuter(bvNone);
}

void TCuteButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) SetBevelOuter(bvLowered);
  TCustomPanel::MouseDown(Button, Shift, X, Y);
}

// The window system lets the mouse go with the release by itself.
void TCuteButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) SetBevelOuter(bvNone);
  TCustomPanel::MouseUp(Button, Shift, X, Y);
}

void TCuteButton::DoEnter() {
  SetBevelOuter(bvRaised);
  TCustomPanel::DoEnter();
}

void TCuteButton::DoExit() {
  const std::shared_ptr<bool> alive = FAlive;
  TCustomPanel::DoExit();
  if (*alive) SetBevelOuter(bvNone);
}

void TCuteButton::KeyDown(Word& Key, TShiftState Shift) {
  const std::shared_ptr<bool> alive = FAlive;
  TCustomPanel::KeyDown(Key, Shift);
  // Key is tested after the base call, so a key handler that sets it to 0 prevents the click.
  if (!*alive || (Key != VK_SPACE && Key != VK_RETURN) || !Enabled()) return;
  SetBevelOuter(bvLowered);
  Click();
  if (*alive) SetBevelOuter(bvRaised);
}

bool TCuteButton::CMDialogChar(Word Key) {
  // The shortcut counts only while the button is enabled and its parent is showing; otherwise
  // false reports the key as unused.
  if (!IsAccel(Key, Caption()) || !Enabled() || Parent() == nullptr || !Parent()->Showing()) return false;
  Click();
  return true;
}
