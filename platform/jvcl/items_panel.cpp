/*
 * Lays out equal items along one axis and turns a press and release on the same item into a click.
 * ItemHeight is the base of the geometry: ItemRect, which Paint uses, and ItemAtPos, which the
 * mouse methods use, both derive from it, so drawing and hit testing agree. FPressedItem carries
 * the pressed index from MouseDown to MouseUp and is -1 in between clicks.
 */
#include "platform/jvcl/items_panel.h"

#include "platform/vcl/canvas.h"

TJvItemsPanel::TJvItemsPanel(TComponent* AOwner) : TCustomControl(AOwner), FItems(std::make_unique<TStringList>()) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetColor(clBtnFace);
  FItems->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 185, 41);
}

TJvItemsPanel::~TJvItemsPanel() = default;

TStrings* TJvItemsPanel::Items() const { return FItems.get(); }

void TJvItemsPanel::SetItems(const TStrings* Value) { FItems->Assign(Value); }

void TJvItemsPanel::SetOrientation(TJvItemsOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Invalidate();
}

Integer TJvItemsPanel::ItemHeight() const {
  const Integer count = FItems->Count();
  const Integer along = FOrientation == ioHorizontal ? Width() : Height();
  // 245 pixels and 4 items give 241 / 4 = 60, leaving the last 5 pixels to no item. The max stops
  // a panel of no length from giving a negative size.
  return count > 0 ? std::max<Integer>((along - count) / count, 0) : 0;
}

TRect TJvItemsPanel::ItemRect(Integer Index) const {
  if (Index < 0 || Index >= FItems->Count()) return TRect();
  const Integer h = ItemHeight();
  if (FOrientation == ioHorizontal) return Rect(Index * h, 0, (Index + 1) * h, ClientHeight());
  return Rect(0, Index * h, ClientWidth(), (Index + 1) * h);
}

Integer TJvItemsPanel::ItemAtPos(const TPoint& P) const {
  const Integer h = ItemHeight();
  // Testing h first also guards the division below, for a panel without items or too small for
  // them.
  if (h <= 0 || P.X < 0 || P.X >= ClientWidth() || P.Y < 0 || P.Y >= ClientHeight()) return -1;
  const Integer index = (FOrientation == ioHorizontal ? P.X : P.Y) / h;
  // The strip left over after the last item yields an index equal to the count or beyond.
  return index < FItems->Count() ? index : -1;
}

void TJvItemsPanel::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) FPressedItem = ItemAtPos(Point(X, Y));
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TJvItemsPanel::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    const Integer pressed = FPressedItem;
    // Cleared before the handler runs, so no stale press outlives this release; letting go over
    // another item fires nothing.
    FPressedItem = -1;
    if (pressed >= 0 && ItemAtPos(Point(X, Y)) == pressed && OnItemClick) OnItemClick(this, pressed);
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TJvItemsPanel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  canvas->SetFont(Font());
  for (Integer i = 0; i < FItems->Count(); ++i) {
    TRect r = ItemRect(i);
    if (r.Height() <= 0) break;
    TRect face = r;
    // Frame3D shrinks face by the width of the bevel, so the text is centred inside it.
    canvas->Frame3D(face, clBtnHighlight, clBtnShadow, 1);
    canvas->Brush()->SetStyle(bsClear);
    canvas->DrawText(FItems->Strings(i), face, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
  }
}
