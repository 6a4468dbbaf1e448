/*
 * Steps a number with two painted half-buttons and mirrors it as text in an optional associate. A
 * left press runs from MouseDown through ButtonAt to ClickButton, which reads the associate's
 * text, works out the step, asks OnChanging and then stores and shows the result. Painting and hit
 * testing both take their geometry from ButtonRect, so they agree. FMin and FMax may stand in
 * either order, since they are sorted before each clamp. FAssociate is not owned; free
 * notifications clear it when that control goes.
 */
#include "platform/vcl/up_down.h"

#include <QWidget>

#include <algorithm>

#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/canvas.h"

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
  // A press steps at once; there is no click of the whole control.
  SetControlStyle(ControlStyle() & ~(csClickEvents | csDoubleClicks | csAcceptsControls));
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 17, 25);
}

TUpDown::~TUpDown() {
  if (FAssociate != nullptr) FAssociate->RemoveFreeNotification(this);
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::SetAssociate(TWinControl* Value) {
  // Setting the same associate again must do nothing, or each call would cut another button width
  // off it.
  if (Value == FAssociate || Value == this) return;
  if (FAssociate != nullptr) FAssociate->RemoveFreeNotification(this);
  FAssociate = Value;
  if (FAssociate == nullptr) return;
  FAssociate->FreeNotification(this);
  // The parent comes first, because the bounds set below are in the associate's parent's
  // coordinates.
  if (FAssociate->Parent() != nullptr) SetParent(FAssociate->Parent());
  // An edit 80 wide at left 50 with buttons 17 wide shrinks to 63, and the buttons go to 113. One
  // narrower than the buttons ends at 0, not below.
  const Integer width = std::max<Integer>(FAssociate->Width() - Width(), 0);
  FAssociate->SetWidth(width);
  SetBounds(FAssociate->Left() + width, FAssociate->Top(), Width(), FAssociate->Height());
  ShowPosition();
}

void TUpDown::SetMin(Integer Value) {
  FMin = Value;
  SetPosition(FPosition);
}

void TUpDown::SetMax(Integer Value) {
  FMax = Value;
  SetPosition(FPosition);
}

void TUpDown::SetPosition(Integer Value) {
  // std::clamp is undefined when its low bound exceeds its high one, hence the sorting.
  FPosition = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
  ShowPosition();
}

void TUpDown::SetOrientation(TUDOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Invalidate();
}

void TUpDown::ShowPosition() {
  if (FAssociate != nullptr) FAssociate->SetText(IntToStr(FPosition));
}

void TUpDown::ClickButton(TUDBtnType Button) {
  // A number typed into the associate is where the step starts (digit groups allowed).
  if (FAssociate != nullptr) {
    Integer typed = 0;
    if (TryStrToInt(StringReplace(Trim(FAssociate->Text()), ",", "", {rfReplaceAll}), typed)) {
      // Stored before OnChanging runs, so the handler already sees the typed number as Position.
      FPosition = std::clamp(typed, std::min(FMin, FMax), std::max(FMin, FMax));
    }
  }
  const Integer low = std::min(FMin, FMax);
  const Integer high = std::max(FMin, FMax);
  // Int64 keeps the negation and the sum below from overflowing near the ends of Integer.
  const Int64 step = Button == btNext ? FIncrement : -static_cast<Int64>(FIncrement);
  const Int64 wanted = FPosition + step;
  Integer next = static_cast<Integer>(std::clamp<Int64>(wanted, low, high));
  // Wrapping lands on the far end itself and carries no excess: in 0 to 100, 98 plus 5 goes to 0,
  // while 95 plus 5 stays at 100.
  if (FWrap && wanted > high) next = low;
  if (FWrap && wanted < low) next = high;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  FPosition = next;
  ShowPosition();
  if (OnClick) OnClick(this, Button);
}

TRect TUpDown::ButtonRect(TUDBtnType Button) const {
  const Integer w = ClientWidth();
  const Integer h = ClientHeight();
  if (FOrientation == udVertical) return Button == btNext ? Rect(0, 0, w, h / 2) : Rect(0, h / 2, w, h);
  return Button == btPrev ? Rect(0, 0, w / 2, h) : Rect(w / 2, 0, w, h);
}

TUDBtnType TUpDown::ButtonAt(Integer X, Integer Y) const {
  // Whatever lies outside the next button counts as previous, so no point is left without a
  // button.
  return PtInRect(ButtonRect(btNext), Point(X, Y)) ? btNext : btPrev;
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && Enabled()) ClickButton(ButtonAt(X, Y));
}

// Two raised buttons, each with a small solid triangle pointing its way.
void TUpDown::Paint() {
  TCanvas* canvas = Canvas();
  for (TUDBtnType button : {btNext, btPrev}) {
    TRect r = ButtonRect(button);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(r);
    TRect frame = r;
    canvas->Frame3D(frame, clBtnHighlight, clBtnShadow, 1);
    const Integer cx = (r.Left + r.Right) / 2;
    const Integer cy = (r.Top + r.Bottom) / 2;
    // The default 17 by 25 gives an upper button 12 high, so a is 12 / 4 = 3; tiny buttons still
    // get 2.
    const Integer a = std::max<Integer>(std::min(r.Width(), r.Height()) / 4, 2);
    std::vector<TPoint> arrow;
    if (FOrientation == udVertical) {
      const Integer dir = button == btNext ? -1 : 1;
      arrow = {Point(cx - a, cy - dir * a / 2), Point(cx + a, cy - dir * a / 2), Point(cx, cy + dir * a / 2)};
    } else {
      const Integer dir = button == btNext ? 1 : -1;
      arrow = {Point(cx - dir * a / 2, cy - a), Point(cx - dir * a / 2, cy + a), Point(cx + dir * a / 2, cy)};
    }
    const TColor ink = Enabled() ? clBtnText : clGrayText;
    canvas->Brush()->SetColor(ink);
    canvas->Pen()->SetColor(ink);
    canvas->Polygon(arrow);
  }
}
