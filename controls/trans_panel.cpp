/*
 * Draws a panel in layers, from back to front: bevels, an optional background fill, an optional
 * shape, then the caption. Setters store their value and call Invalidate, so drawing happens later
 * in Paint, which hands over to PaintShape and PaintCaption; both read the stored state and share
 * one canvas whose brush, pen and font they change as they go. ShapeRect and FukidasiPoints are
 * pure geometry and need no window. Pointer confinement runs apart from painting: it changes the
 * single system-wide cursor clip, so earlier clips are saved in order to be put back.
 */
#include "controls/trans_panel.h"

#include <algorithm>
#include <cstdlib>

#include "platform/vcl/canvas.h"

namespace {
constexpr Integer kMinRoundSize = 1;
constexpr Integer kMaxRoundSize = 32;
// How far the text moves away from the balloon's pointer.
constexpr Integer kFukidasiShift = 4;
}  // namespace

TTransPanel::TTransPanel(TComponent* AOwner)
    : TCustomPanel(AOwner),
      FShapeBrush(std::make_unique<TBrush>()),
      FShapePen(std::make_unique<TPen>()),
      FCaptionLines(std::make_unique<TStringList>()) {
  // The background is never erased: where Paint draws nothing the parent shows.
  SetFillsBackground(false);
  // ShapeBrush() and ShapePen() hand out the live objects, so a caller can edit them without going
  // through a setter; these handlers make such edits repaint too.
  FShapeBrush->OnChange = [this](TObject* Sender) { StyleChanged(Sender); };
  FShapePen->OnChange = [this](TObject* Sender) { StyleChanged(Sender); };
  FCaptionLines->OnChange = [this](TObject*) { Invalidate(); };
  GetClipCursor(FClipAtCreation);
  // Gives SetMouseClip(false) a valid rectangle to restore even if MouseClipBack was off when the
  // confinement began.
  FClipBeforeClip = FClipAtCreation;
}

TTransPanel::~TTransPanel() {
  // The handlers capture this, so they are detached before the panel's members start to go.
  FCaptionLines->OnChange = nullptr;
  FShapeBrush->OnChange = nullptr;
  FShapePen->OnChange = nullptr;
  // Only the panel's own confinement ends with it: a clip someone else set stays.
  if (FMouseClip && !ComponentState().Contains(csDesigning)) {
    if (FMouseClipBack) {
      // This restores the clip from construction time, whereas SetMouseClip(false) restores the
      // one saved at the last switch-on.
      ClipCursor(&FClipAtCreation);
    } else {
      ClipCursor(nullptr);
    }
  }
}

void TTransPanel::StyleChanged(TObject*) { Invalidate(); }

void TTransPanel::SetMouseClip(bool Value) {
  // Saved only on the change from off to on, and before ClipCursor below: a repeated true would
  // otherwise save the panel's own rectangle as the one to go back to.
  if (!FMouseClip && Value && FMouseClipBack) GetClipCursor(FClipBeforeClip);
  FMouseClip = Value;
  // At design time the flag is stored but the designer's pointer stays free.
  if (ComponentState().Contains(csDesigning)) return;
  if (Value) {
    // ClipCursor takes screen coordinates. They are worked out at the time of the call, so passing
    // true again confines the pointer to the panel's current place.
    const TPoint origin = ClientToScreen(Point(0, 0));
    const TRect window = Bounds(origin.X, origin.Y, Width(), Height());
    ClipCursor(&window);
  } else if (FMouseClipBack) {
    ClipCursor(&FClipBeforeClip);
  } else {
    ClipCursor(nullptr);
  }
}

void TTransPanel::SetShape(TShapeType Value) {
  if (Value == FShape) return;
  FShape = Value;
  Invalidate();
}

void TTransPanel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
}

void TTransPanel::SetShapeTransparent(bool Value) {
  if (Value == FShapeTransparent) return;
  FShapeTransparent = Value;
  Invalidate();
}

void TTransPanel::SetShapeRoundSize(Integer Value) {
  // The lower bound also keeps the division in PaintShape away from zero.
  Value = std::clamp(Value, kMinRoundSize, kMaxRoundSize);
  if (Value == FShapeRoundSize) return;
  FShapeRoundSize = Value;
  Invalidate();
}

void TTransPanel::SetFukidasiPosition(Integer Value) {
  if (Value == FFukidasiPosition) return;
  if (Value < 0) Value = 0;
  // On a panel 185 wide, 200 becomes 176, which puts the far end of the pointer's base at 176 + 8
  // = 184, the last column.
  if ((FFukidasiType == ftTop || FFukidasiType == ftBottom) && Value > Width()) Value = Width() - 9;
  FFukidasiPosition = Value;
  if (FShape == stFukidasi) Invalidate();
}

void TTransPanel::SetFukidasiType(TFukidasiType Value) {
  if (Value == FFukidasiType) return;
  FFukidasiType = Value;
  if (FShape == stFukidasi) Invalidate();
}

void TTransPanel::SetCaptionLines(const TStrings* Value) {
  FCaptionLines->Assign(Value);
  // With the lone empty line gone the count is zero, and PaintCaption falls back to Caption.
  if (FCaptionLines->Count() == 1 && FCaptionLines->Strings(0).empty()) FCaptionLines->Delete(0);
  Invalidate();
}

void TTransPanel::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // The comparison has to come before the inherited call, which changes Left and Top.
  if (FTransparent && (ALeft != Left() || ATop != Top())) Invalidate();
  TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TTransPanel::CMMouseLeave() {
  TCustomPanel::CMMouseLeave();
  if (ComponentState().Contains(csDesigning)) return;
  const TShiftState shift = KeyboardShiftState();
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  // Moving onto a control inside the panel is no leaving.
  const bool outside = at.X < 0 || at.X >= Width() || at.Y < 0 || at.Y >= Height();
  if (outside && OnMouseLeave) OnMouseLeave(this, shift, at.X, at.Y);
}

TRect TTransPanel::ShapeRect(TShapeType Shape, Integer Width, Integer Height, Integer PenWidth) {
  // For 185 x 41 and a pen 3 wide, the start is 1, 1 and the size 183 x 39, giving 1, 1, 184, 40.
  // A circle takes s = 39 and moves right by (183 - 39) / 2 = 72, giving 73, 1, 112, 40. Width 0
  // is handled apart because the + 1 would make the box larger than the panel.
  Integer x = PenWidth / 2;
  Integer y = PenWidth / 2;
  Integer w = PenWidth == 0 ? Width : Width - PenWidth + 1;
  Integer h = PenWidth == 0 ? Height : Height - PenWidth + 1;
  if (Shape == stSquare || Shape == stRoundSquare || Shape == stCircle) {
    const Integer s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  return Rect(x, y, x + w, y + h);
}

std::vector<TPoint> TTransPanel::FukidasiPoints(TFukidasiType Type, Integer Width, Integer Height,
                                                Integer Position) {
  const Integer w = Width, h = Height, p = Position;
  // The body gives up 8 pixels on the pointer's side. For ftTop with p = 20 the tip is at 24, 0
  // and its base runs from 20 to 28 at y = 8. Polygon joins the last point to the first, which
  // closes the pointer's other edge.
  switch (Type) {
    case ftLeft:
      return {{0, p + 4}, {8, p + 8}, {8, h - 1}, {w - 1, h - 1}, {w - 1, 0}, {8, 0}, {8, p}};
    case ftRight:
      return {{w - 1, p + 4}, {w - 8, p + 8}, {w - 8, h - 1}, {0, h - 1}, {0, 0}, {w - 8, 0}, {w - 8, p}};
    case ftTop:
      return {{p + 4, 0}, {p + 8, 8}, {w - 1, 8}, {w - 1, h - 1}, {0, h - 1}, {0, 8}, {p, 8}};
    case ftBottom:
      return {{p + 4, h - 1}, {p + 8, h - 8}, {w - 1, h - 8}, {w - 1, 0}, {0, 0}, {0, h - 8}, {p, h - 8}};
  }
  return {};
}

void TTransPanel::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = PaintBevels();
  if (!FTransparent) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(r);
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  // Measured after the font is set, since the height depends on it. The text rectangle is one line
  // high and centred: with r from 0 to 41 and h = 13 it runs from 14 to 27.
  const Integer h = canvas->TextHeight("W");
  TRect text = r;
  text.Top = (r.Top + r.Bottom - h) / 2;
  text.Bottom = text.Top + h;
  if (FShape != stNone) PaintShape();
  PaintCaption(text);
}

void TTransPanel::PaintShape() {
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetWidth(FShapePen->Width());
  canvas->Pen()->SetStyle(FShapePen->Style());
  canvas->Pen()->SetColor(FShapePen->Color());
  const TRect box = ShapeRect(FShape, Width(), Height(), FShapePen->Width());
  // A larger round size means tighter corners: a shorter side of 41 gives 41 / 4 = 10 for size 4,
  // and 1 for size 32.
  const Integer corner = std::min(box.Width(), box.Height()) / FShapeRoundSize;
  auto draw = [&]() {
    switch (FShape) {
      case stRectangle:
      case stSquare: canvas->Rectangle(box); break;
      case stRoundRect:
      case stRoundSquare: canvas->RoundRect(box.Left, box.Top, box.Right, box.Bottom, corner, corner); break;
      case stEllipse:
      case stCircle: canvas->Ellipse(box); break;
      case stFukidasi: canvas->Polygon(FukidasiPoints(FFukidasiType, Width(), Height(), FFukidasiPosition)); break;
      case stNone: break;
    }
  };
  // The solid pass lies under the second one, so the gaps of a hatched ShapeBrush, or the whole
  // inside with a clear one, show Color rather than what is behind the shape.
  if (!FShapeTransparent) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    draw();
  }
  canvas->Brush()->SetColor(FShapeBrush->Color());
  // Style is set after color because in the VCL assigning a color turns a clear brush solid.
  canvas->Brush()->SetStyle(FShapeBrush->Style());
  draw();
  canvas->Brush()->SetStyle(bsClear);
}

void TTransPanel::PaintCaption(TRect TextRect) {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsClear);
  Integer dx = 0, dy = 0;
  if (FShape == stFukidasi) {
    switch (FFukidasiType) {
      case ftTop: dy = kFukidasiShift; break;
      case ftBottom: dy = -kFukidasiShift; break;
      case ftLeft: dx = kFukidasiShift; break;
      case ftRight: dx = -kFukidasiShift; break;
    }
  }
  if (FCaptionLines->Count() == 0) {
    OffsetRect(TextRect, dx, dy);
    // Left alignment adds no flag, as DT_LEFT is zero. The vertical place comes from the one-line
    // rectangle Paint worked out.
    Cardinal flags = DT_VCENTER | DT_EXPANDTABS;
    if (Alignment() == taRightJustify) flags |= DT_RIGHT;
    if (Alignment() == taCenter) flags |= DT_CENTER;
    canvas->DrawText(Caption(), TextRect, flags);
    return;
  }
  // Every byte counts as half the font's height in width, so a double-byte character counts a whole height.
  const Integer lineHeight = std::abs(Font()->Height());
  const Integer count = FCaptionLines->Count();
  // Three lines of 12 on a height of 41 start at (41 - 36) / 2 = 2. A block taller than the panel
  // starts at 0, so its first lines stay visible and the last ones are cut off.
  const Integer top = std::max<Integer>(0, (Height() - count * lineHeight) / 2);
  const Integer margin = FShape != stNone ? FShapePen->Width() + 1 : BorderWidth() + 1;
  for (Integer k = 0; k < count; ++k) {
    const AnsiString line = FCaptionLines->Strings(k);
    const Integer length = static_cast<Integer>(line.size());
    Integer x = margin;
    // The width is estimated from bytes, not measured: 10 bytes at line height 12 count as 60
    // pixels, so on a width of 185 the line starts at 62, or at 123 when right-aligned with a
    // margin of 2.
    if (Alignment() == taCenter) x = (Width() - (lineHeight / 2) * length) / 2;
    if (Alignment() == taRightJustify) x = Width() - (lineHeight / 2) * length - margin;
    canvas->TextOut(x + dx, k * lineHeight + top + dy, line);
  }
}
