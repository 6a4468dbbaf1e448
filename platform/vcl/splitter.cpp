/*
 * The code turns a mouse drag into a new size for the control beside the bar. A left press finds
 * that control and works out the largest size it may take, each move computes a size and offers it
 * to OnCanResize, and the release applies the last accepted one. FControl is set only during a
 * drag and marks it as running. FNewSize and FOldSize decide whether there is anything to apply.
 */
#include "platform/vcl/splitter.h"

#include <algorithm>

#include "platform/vcl/canvas.h"

namespace {
bool Vertical(TAlign Align) { return Align == alLeft || Align == alRight; }
}  // namespace

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() & ~static_cast<unsigned>(csDoubleClicks));
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  SetCursor(crHSplit);
}

void TSplitter::SetBeveled(bool Value) {
  FBeveled = Value;
  Invalidate();
}

void TSplitter::Resize() {
  // Only a split pointer follows the side; one the program chose stays.
  if (Cursor() == crHSplit || Cursor() == crVSplit) {
    const TCursor wanted = Vertical(Align()) ? crHSplit : crVSplit;
    if (Cursor() != wanted) SetCursor(wanted);
  }
  TGraphicControl::Resize();
}

// Probes the point one pixel outside the bar's top left corner, on the aligned side. A left bar at
// 100 looks at X 99; a right one looks at Left + Width, the first column past it.
TControl* TSplitter::FindControl() const {
  if (Parent() == nullptr) return nullptr;
  TPoint p = Point(Left(), Top());
  switch (Align()) {
    case alLeft: --p.X; break;
    case alRight: p.X += Width(); break;
    case alTop: --p.Y; break;
    case alBottom: p.Y += Height(); break;
    default: return nullptr;
  }
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == this || !c->Visible() || !c->Enabled()) continue;
    TRect r = c->BoundsRect();
    // A closed control still counts at its edge.
    const bool before = Align() == alLeft || Align() == alTop;
    // A control snapped shut covers no pixel. With the control at 0 and the bar at 0 the probe is
    // at X -1, so the local rectangle is widened to reach it; otherwise a closed control could not
    // be dragged open again.
    if (r.Width() == 0) {
      if (before) --r.Left; else ++r.Right;
    }
    if (r.Height() == 0) {
      if (before) --r.Top; else ++r.Bottom;
    }
    if (PtInRect(r, p)) return c;
  }
  return nullptr;
}

Integer TSplitter::ControlSize(const TControl* Control) const {
  return Vertical(Align()) ? Control->Width() : Control->Height();
}

// X and Y are relative to the bar, which moves with the control under rsUpdate, so the shift is
// added to the control's present size and not to its size at the press. Pressed at X 1 and moved
// to 51, a left control of 100 becomes 150.
void TSplitter::CalcSplitSize(Integer X, Integer Y, Integer& NewSize) const {
  const Integer s = Vertical(Align()) ? X - FDownPos.X : Y - FDownPos.Y;
  switch (Align()) {
    case alLeft: case alTop: NewSize = ControlSize(FControl) + s; break;
    default: NewSize = ControlSize(FControl) - s; break;
  }
  // std::clamp needs its upper limit at or above the lower one, and FMaxSize is negative when the
  // parent is too small.
  NewSize = std::clamp(NewSize, 0, std::max(FMaxSize, 0));
}

bool TSplitter::DoCanResize(Integer& NewSize) {
  bool accept = true;
  if (OnCanResize) OnCanResize(this, NewSize, accept);
  // Runs after the handler, so a size the handler chose is held to MinSize too.
  if (accept && NewSize <= FMinSize) NewSize = FAutoSnap ? 0 : FMinSize;
  return accept;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FControl = FindControl();
  FDownPos = Point(X, Y);
  if (FControl == nullptr) return;
  // The control may grow until the other controls of its axis leave MinSize for the client part.
  const bool vertical = Vertical(Align());
  FMaxSize = (vertical ? Parent()->ClientWidth() : Parent()->ClientHeight()) - FMinSize;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (!c->Visible()) continue;
    if (vertical && (c->Align() == alLeft || c->Align() == alRight)) FMaxSize -= c->Width();
    if (!vertical && (c->Align() == alTop || c->Align() == alBottom)) FMaxSize -= c->Height();
  }
  // The loop also took off the control itself, so its size is put back. With 400 of room, MinSize
  // 30, a control of 100 and this bar of 3: 400 - 30 - 100 - 3 + 100 = 367.
  FMaxSize += ControlSize(FControl);
  FOldSize = ControlSize(FControl);
  FNewSize = FOldSize;
}

void TSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (FControl == nullptr || !(Shift & ssLeft)) return;
  Integer size = 0;
  CalcSplitSize(X, Y, size);
  // A refused size leaves FNewSize at the last accepted one, which the release then applies.
  if (DoCanResize(size)) {
    FNewSize = size;
    if (FResizeStyle == rsUpdate) UpdateControlSize();
  }
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FControl != nullptr && Button == mbLeft) {
    UpdateControlSize();
    FControl = nullptr;
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSplitter::UpdateControlSize() {
  if (FControl == nullptr || FNewSize == FOldSize) return;
  switch (Align()) {
    case alLeft: case alRight: FControl->SetWidth(FNewSize); break;
    case alTop: case alBottom: FControl->SetHeight(FNewSize); break;
    default: break;
  }
  // Under rsUpdate this makes the release find nothing new, so OnMoved does not fire again for the
  // same size.
  FOldSize = FNewSize;
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  TCanvas* canvas = Canvas();
  const TRect r = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  if (!FBeveled) return;
  if (Vertical(Align())) {
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(0, 0);
    canvas->LineTo(0, r.Bottom);
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(r.Right - 1, 0);
    canvas->LineTo(r.Right - 1, r.Bottom);
  } else {
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(0, 0);
    canvas->LineTo(r.Right, 0);
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(0, r.Bottom - 1);
    canvas->LineTo(r.Right, r.Bottom - 1);
  }
}
