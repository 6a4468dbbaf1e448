/*
 * Draws a band centred on a splitter and makes it work as a collapse button. Presses and moves
 * store their position in FMousePos; MouseMove tests it against BandRect for the hot look, and
 * Click tests it again to choose between collapsing and restoring. The size to go back to lives in
 * FRestoreSize, filled at the first paint that finds a neighbour and replaced at each collapse.
 * The arrows are drawn from NewSize and MinSize, so a change of either needs a repaint to show.
 */
#include "controls/cute_splitter.h"

#include <vector>

#include "platform/vcl/canvas.h"

namespace {

constexpr TColor kNetscapeHot = 16763087;
constexpr TColor kNetscapeMark = 6303791;

// The colour of the arrows and marks.
TColor MarkColour(TCuteBandType Type, bool Hot) {
  switch (Type) {
    case cbtNormal: return Hot ? clHighlight : clBtnText;
    case cbtNetscape: return kNetscapeMark;
    case cbtJust: return clBtnShadow;
    case cbtOrangeLED: return Hot ? 4227327 : 419739;
    case cbtGreenLED: return Hot ? clLime : clGreen;
    case cbtBlueLED: return Hot ? clAqua : clNavy;
  }
  // Reached just for a value outside the enumeration.
  return clBtnText;
}

}  // namespace

TCuteSplitter::TCuteSplitter(TComponent* AOwner) : TSplitter(AOwner) {
  SetWidth(7);
  // Gives SetHot a cursor to return to from the start; Loaded takes it again, since loading
  // properties may have changed it.
  FSavedCursor = Cursor();
}

void TCuteSplitter::Loaded() {
  TSplitter::Loaded();
  FSavedCursor = Cursor();
}

void TCuteSplitter::SetBandType(TCuteBandType Value) {
  if (Value == FBandType) return;
  FBandType = Value;
  Invalidate();
}

void TCuteSplitter::SetBandVisible(bool Value) {
  if (Value == FBandVisible) return;
  FBandVisible = Value;
  Invalidate();
}

void TCuteSplitter::SetBandWidth(Word Value) {
  if (Value == FBandWidth) return;
  FBandWidth = Value;
  Invalidate();
}

// Computed from the current bounds on each call, so a resize needs no bookkeeping. A vertical
// splitter 200 high with a band of 118 gets top (200 - 118) / 2 = 41 and bottom 159. An odd
// remainder leaves its extra pixel after the band.
TRect TCuteSplitter::BandRect() const {
  const Integer w = Width();
  const Integer h = Height();
  if (Vertical()) {
    if (FBandWidth >= h) return Rect(0, 0, w, h);
    const Integer top = (h - FBandWidth) / 2;
    return Rect(0, top, w, top + FBandWidth);
  }
  if (FBandWidth >= w) return Rect(0, 0, w, h);
  const Integer left = (w - FBandWidth) / 2;
  return Rect(left, 0, left + FBandWidth, h);
}

void TCuteSplitter::SetHot(bool Value) {
  // MouseMove calls this for each move, so the early return spares repaints and cursor changes
  // while the pointer stays on the same side of the band's border.
  if (Value == FHot) return;
  FHot = Value;
  if (Value) {
    if (Cursor() != crArrow) {
      // Saved at the moment of entry, so a cursor set after construction is the one given back.
      FSavedCursor = Cursor();
      SetCursor(crArrow);
    }
  } else {
    SetCursor(FSavedCursor);
  }
  Invalidate();
}

void TCuteSplitter::DoMouseEnter(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseEnter) OnMouseEnter(this, Shift, X, Y);
}

void TCuteSplitter::DoMouseLeave(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseLeave) OnMouseLeave(this, Shift, X, Y);
}

void TCuteSplitter::CMMouseEnter() {
  TSplitter::CMMouseEnter();
  // The message brings no position, so the pointer's screen position is asked for and converted.
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  DoMouseEnter(KeyboardShiftState(), at.X, at.Y);
}

void TCuteSplitter::CMMouseLeave() {
  TSplitter::CMMouseLeave();
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  DoMouseLeave(KeyboardShiftState(), at.X, at.Y);
  // No further move arrives once the pointer is outside, so the hot look has to be cleared here.
  SetHot(false);
}

void TCuteSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Click receives no coordinates and relies on this position.
  FMousePos = Point(X, Y);
  TSplitter::MouseDown(Button, Shift, X, Y);
}

void TCuteSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  FMousePos = Point(X, Y);
  TSplitter::MouseMove(Shift, X, Y);
  if (FBandVisible) SetHot(PtInRect(BandRect(), FMousePos));
}

void TCuteSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TSplitter::MouseUp(Button, Shift, X, Y);
  // The arrows may have to turn round after a drag or a click on the band.
  Invalidate();
}

void TCuteSplitter::KeepShownSize() {
  // A kept size, 0 included, is left alone; with no neighbour found the next paint tries again.
  if (FRestoreSize >= 0) return;
  if (const TControl* neighbour = FindControl()) FRestoreSize = Vertical() ? neighbour->Width() : neighbour->Height();
}

// A click on the band decides the size the splitter gives its neighbour when the button is released.
void TCuteSplitter::Click() {
  TControl* neighbour = ResizeControl();
  if (FBandVisible && neighbour != nullptr && PtInRect(BandRect(), FMousePos)) {
    const Integer size = Vertical() ? neighbour->Width() : neighbour->Height();
    if (size != MinSize()) {
      // Must come before SetNewSize, which overwrites the value. With MinSize 30 and a neighbour
      // of 120, this click keeps 120 and asks for 30; the next one finds 30 and asks for 120.
      FRestoreSize = NewSize();
      // No control has a size of -1, so the old size cannot pass for the new one.
      SetOldSize(-1);
      SetNewSize(MinSize());
    } else if (FRestoreSize >= 0) {
      SetNewSize(FRestoreSize);
    }
  }
  TSplitter::Click();
}

void TCuteSplitter::Paint() {
  TSplitter::Paint();
  KeepShownSize();
  if (FBandVisible) PaintBand();
}

// Works inwards on b: edge lines, a 3D frame, the fill, then the arrows, each of which cuts 10
// pixels off its end. The grip gets what is left, so the order of the steps fixes its place.
void TCuteSplitter::PaintBand() {
  TCanvas* canvas = Canvas();
  TRect b = BandRect();
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(clBtnShadow);
  canvas->MoveTo(b.Left, b.Bottom);
  canvas->LineTo(b.Left, b.Top);
  canvas->LineTo(b.Right, b.Top);
  b.Left += 1;
  b.Top += 1;
  canvas->Frame3D(b, clBtnHighlight, clBtnShadow, 1);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FBandType == cbtNetscape && FHot ? kNetscapeHot : Color());
  canvas->FillRect(b);

  const TColor mark = MarkColour(FBandType, FHot);
  canvas->Pen()->SetColor(mark);
  canvas->Brush()->SetColor(mark);
  const bool collapsed = NewSize() == MinSize();
  const auto triangle = [&](const std::vector<TPoint>& Points) { canvas->Polygon(Points); };
  if (!Vertical()) {
    // True makes the arrows point down, false up. An open top-aligned splitter points up, the way
    // it will collapse; a collapsed one points down. Bottom alignment is the reverse.
    const bool towardsEdge = (Align() == alTop) == collapsed;
    if (FBandWidth > 13) {
      if (towardsEdge) {
        triangle({Point(b.Left + 4, b.Top + 1), Point(b.Left + 6, b.Top + 3), Point(b.Left + 8, b.Top + 1)});
      } else {
        triangle({Point(b.Left + 4, b.Top + 2), Point(b.Left + 6, b.Top), Point(b.Left + 8, b.Top + 2)});
      }
      b.Left += 10;
    }
    if (FBandWidth > 24) {
      if (towardsEdge) {
        // Right is exclusive, so offsets 5 to 9 mirror 4 to 8 at the left end: four clear pixels
        // outside the arrow and one inside.
        triangle({Point(b.Right - 5, b.Top + 1), Point(b.Right - 7, b.Top + 3), Point(b.Right - 9, b.Top + 1)});
      } else {
        triangle({Point(b.Right - 5, b.Top + 2), Point(b.Right - 7, b.Top), Point(b.Right - 9, b.Top + 2)});
      }
      b.Right -= 10;
    }
  } else {
    // The same choice turned sideways: true points right, as for a collapsed left-aligned
    // splitter, false points left.
    const bool towardsEdge = (Align() == alLeft) == collapsed;
    if (FBandWidth > 13) {
      if (towardsEdge) {
        triangle({Point(b.Left + 1, b.Top + 4), Point(b.Left + 3, b.Top + 6), Point(b.Left + 1, b.Top + 8)});
      } else {
        triangle({Point(b.Left + 2, b.Top + 4), Point(b.Left, b.Top + 6), Point(b.Left + 2, b.Top + 8)});
      }
      b.Top += 10;
    }
    if (FBandWidth > 24) {
      if (towardsEdge) {
        triangle({Point(b.Left + 1, b.Bottom - 5), Point(b.Left + 3, b.Bottom - 7), Point(b.Left + 1, b.Bottom - 9)});
      } else {
        triangle({Point(b.Left + 2, b.Bottom - 5), Point(b.Left, b.Bottom - 7), Point(b.Left + 2, b.Bottom - 9)});
      }
      b.Bottom -= 10;
    }
  }

  // The grip: marks every 3 pixels along the band, 3 and 4 pixels across the bar.
  const Integer start = Vertical() ? b.Top : b.Left;
  const Integer end = Vertical() ? b.Bottom : b.Right;
  const Integer length = end - start;
  // Three pixels stay free at either end, so a length of 6 or less has no room for a grip.
  if (length - 6 <= 0) return;
  const auto at = [&](Integer Along, Integer Across) { return Vertical() ? Point(Across, Along) : Point(Along, Across); };
  // This look has two continuous lines, light above dark, in place of separate marks.
  if (FBandType == cbtNormal) {
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(at(start + 3, 3).X, at(start + 3, 3).Y);
    canvas->LineTo(at(end - 3, 3).X, at(end - 3, 3).Y);
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(at(start + 3, 4).X, at(start + 3, 4).Y);
    canvas->LineTo(at(end - 3, 4).X, at(end - 3, 4).Y);
    return;
  }
  // For a grip from 153 to 248 the length is 95, which gives 89 / 3 + 1 = 30 marks, the first at
  // 156 and the last at 243.
  const Integer marks = (length - 6) / 3 + 1;
  for (Integer k = 0; k < marks; ++k) {
    const Integer p = start + 3 + 3 * k;
    switch (FBandType) {
      case cbtNetscape:
      case cbtJust: {
        const TPoint light = at(p, 3);
        const TPoint dark = at(p + 1, 4);
        canvas->SetPixels(light.X, light.Y, FBandType == cbtNetscape ? clWhite : clBtnHighlight);
        canvas->SetPixels(dark.X, dark.Y, FBandType == cbtNetscape ? kNetscapeMark : clBtnShadow);
        break;
      }
      default: {
        const TPoint corner = at(p, 3);
        // The brush still holds the mark colour set before the arrows; a brush change in between
        // would recolour these squares.
        canvas->FillRect(Rect(corner.X, corner.Y, corner.X + 2, corner.Y + 2));
        break;
      }
    }
  }
}
