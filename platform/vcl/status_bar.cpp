/*
 * Keeps a bar's panels and paints them, or one simple text in their place. A change to a panel
 * goes through Changed to TStatusPanels::Update, which invalidates the bar; the next Paint asks
 * PanelRect for each panel's place again, so no layout is stored. PanelRect and PanelText both
 * look at FSimplePanel first, so callers see what the bar currently shows. Paint works from the
 * back forward: ground, panels, then the size grip over the last panel's corner.
 */
#include "platform/vcl/status_bar.h"

#include <algorithm>

#include "platform/vcl/canvas.h"

// ---- TStatusPanel ----------------------------------------------------------------------------------------

void TStatusPanel::Assign(const TPersistent* Source) {
  const auto* panel = dynamic_cast<const TStatusPanel*>(Source);
  if (panel == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  // The fields are copied directly rather than through the setters, so the bar is told once and
  // not once per property.
  FText = panel->FText;
  FWidth = panel->FWidth;
  FAlignment = panel->FAlignment;
  FBevel = panel->FBevel;
  FStyle = panel->FStyle;
  Changed(false);
}

void TStatusPanel::SetText(const AnsiString& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed(false);
}

void TStatusPanel::SetWidth(Integer Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  if (Value == FBevel) return;
  FBevel = Value;
  Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed(false);
}

// ---- TStatusPanels ---------------------------------------------------------------------------------------

TStatusPanels::TStatusPanels(TStatusBar* StatusBar)
    : TCollection(ItemClassOf<TStatusPanel>()), FStatusBar(StatusBar) {}

// The item is ignored: a new width moves the panels after it, so the whole bar is repainted
// whichever panel changed.
void TStatusPanels::Update(TCollectionItem*) { FStatusBar->Invalidate(); }

// ---- TStatusBar ------------------------------------------------------------------------------------------

TStatusBar::TStatusBar(TComponent* AOwner)
    : TCustomControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool Value) {
  if (Value == FSimplePanel) return;
  FSimplePanel = Value;
  Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& Value) {
  if (Value == FSimpleText) return;
  FSimpleText = Value;
  Invalidate();
}

void TStatusBar::SetSizeGrip(bool Value) {
  FSizeGrip = Value;
  Invalidate();
}

TRect TStatusBar::PanelRect(Integer Index) const {
  const Integer height = ClientHeight();
  if (FSimplePanel) return Index == 0 ? Rect(0, 2, ClientWidth(), height) : TRect{};
  if (Index < 0 || Index >= FPanels->Count()) return TRect{};
  Integer left = 0;
  // Widths 500, 100 and 80 in a bar 800 wide put panel 1 at 500 to 598 and panel 2 at 600 to 798,
  // its own 80 being ignored.
  for (Integer i = 0; i < Index; ++i) left += FPanels->Items(i)->Width();
  // Panels stand two pixels apart, the first at the left edge.
  const Integer right = Index == FPanels->Count() - 1 ? ClientWidth() : left + FPanels->Items(Index)->Width();
  // The max covers a last panel that starts beyond the bar: with the same widths in a bar 550
  // wide, left is 600 and right - 2 is 548, so the face becomes empty at 600 instead of inverted.
  return Rect(left, 2, std::max(right - 2, left), height);
}

AnsiString TStatusBar::PanelText(Integer Index) const {
  if (FSimplePanel) return Index == 0 ? FSimpleText : AnsiString();
  if (Index < 0 || Index >= FPanels->Count()) return AnsiString();
  return FPanels->Items(Index)->Text();
}

void TStatusBar::PaintPanel(const TRect& R, const AnsiString& Text, TAlignment Alignment, TStatusPanelBevel Bevel) {
  TCanvas* canvas = Canvas();
  TRect rect = R;
  if (Bevel != pbNone) {
    const TColor top = Bevel == pbLowered ? clBtnShadow : clBtnHighlight;
    const TColor bottom = Bevel == pbLowered ? clBtnHighlight : clBtnShadow;
    // Frame3D also shrinks rect by the bevel's one pixel, which keeps the text off the edges.
    canvas->Frame3D(rect, top, bottom, 1);
  }
  canvas->Brush()->SetStyle(bsClear);
  InflateRect(rect, -1, 0);
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next character.
  Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (Alignment == taCenter) flags |= DT_CENTER;
  if (Alignment == taRightJustify) flags |= DT_RIGHT;
  canvas->DrawText(Text, rect, flags);
  // Put back so that whatever draws next on this canvas, such as an OnDrawPanel handler for the
  // following panel, finds a solid brush.
  canvas->Brush()->SetStyle(bsSolid);
}

void TStatusBar::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  canvas->SetFont(Font());
  if (FSimplePanel) {
    PaintPanel(PanelRect(0), FSimpleText, taLeftJustify, pbNone);
  } else {
    for (Integer i = 0; i < FPanels->Count(); ++i) {
      TStatusPanel* panel = FPanels->Items(i);
      const TRect rect = PanelRect(i);
      if (panel->Style() == psOwnerDraw) {
        // The handler gets the face inside the bevel: a panel at (200, 2, 798, 19) hands over
        // (201, 3, 797, 18). The panel's own text isn't drawn, even when no handler is set.
        TRect inner = rect;
        if (panel->Bevel() != pbNone) {
          const TColor top = panel->Bevel() == pbLowered ? clBtnShadow : clBtnHighlight;
          const TColor bottom = panel->Bevel() == pbLowered ? clBtnHighlight : clBtnShadow;
          canvas->Frame3D(inner, top, bottom, 1);
        }
        if (OnDrawPanel) OnDrawPanel(this, panel, inner);
        continue;
      }
      PaintPanel(rect, panel->Text(), panel->Alignment(), panel->Bevel());
    }
  }
  if (FSizeGrip) {
    // Three diagonal pairs of lines in the bottom-right corner.
    const Integer w = ClientWidth();
    const Integer h = ClientHeight();
    for (Integer i = 0; i < 3; ++i) {
      // In a bar of 800 x 19 the first pair has d = 4: the highlight runs from (796, 18) to (799,
      // 15) and the shadow one pixel further in, from (797, 18) to (799, 16). The next pairs use 8
      // and 12.
      const Integer d = 4 + i * 4;
      canvas->Pen()->SetColor(clBtnHighlight);
      canvas->MoveTo(w - d, h - 1);
      canvas->LineTo(w - 1, h - d);
      canvas->Pen()->SetColor(clBtnShadow);
      canvas->MoveTo(w - d + 1, h - 1);
      canvas->LineTo(w - 1, h - d + 1);
    }
  }
}
