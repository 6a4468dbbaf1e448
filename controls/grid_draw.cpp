/*
 * Keeps the look of grid cells in two stages and paints from it. TDefDrawOptions holds a grid's
 * lasting defaults and reports changes, its own or those of an owned brush or font, through a
 * single OnChange. TDrawOptions::Fill copies these defaults for one cell, so the copy can be
 * altered without touching them. The free functions turn such a copy into DrawText flags and
 * canvas tools, or paint bevels, check boxes and ticks straight from their arguments. Several of
 * them leave the canvas brush or pen changed, so a caller must select its tools again before it
 * draws on.
 */
#include "controls/grid_draw.h"

#include "platform/rtl/format.h"
#include "platform/vcl/controls.h"

// ---- TDefDrawOptions -------------------------------------------------------------------------------------

TDefDrawOptions::TDefDrawOptions(Integer ARectWidth) : FRectWidth(ARectWidth) {
  // The order follows the kDdo constants less one: kDdoFocused is 3, so its brush is entry 2,
  // clHighlight. The four fonts use the first four of the same indexes.
  const TColor brushColors[6] = {clWindow, clBtnFace, clHighlight, clInfoBk, clBtnHighlight, clBtnShadow};
  const TColor fontColors[4] = {clWindowText, clBtnText, clHighlightText, clInfoText};
  for (int i = 0; i < 6; ++i) {
    FBrushes[i] = std::make_unique<TBrush>();
    FBrushes[i]->SetColor(brushColors[i]);
    // Hooked after the start colour is set. The callback holds a bare this pointer, which the
    // destructor has to unhook.
    FBrushes[i]->OnChange = [this](TObject*) { Changed(); };
  }
  for (int i = 0; i < 4; ++i) {
    FFonts[i] = std::make_unique<TFont>();
    FFonts[i]->SetColor(fontColors[i]);
    FFonts[i]->OnChange = [this](TObject*) { Changed(); };
  }
}

// The brushes and fonts are destroyed after this body has run. Clearing their callbacks first
// keeps a late notification from calling Changed on an object that is being torn down.
TDefDrawOptions::~TDefDrawOptions() {
  for (auto& brush : FBrushes) brush->OnChange = nullptr;
  for (auto& font : FFonts) font->OnChange = nullptr;
}

// A null source, or one of another class, fails the cast and is left to TPersistent. Otherwise the
// contents are copied into the brushes and fonts already owned, so pointers handed out by Brush
// and Font stay valid and the callbacks stay hooked.
void TDefDrawOptions::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TDefDrawOptions*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  FTextHPos = source->FTextHPos;
  FTextVPos = source->FTextVPos;
  FTextFormat = source->FTextFormat;
  FBevelWidth = source->FBevelWidth;
  FRectWidth = source->FRectWidth;
  FBevelRL = source->FBevelRL;
  for (int i = 0; i < 6; ++i) FBrushes[i]->Assign(source->FBrushes[i].get());
  for (int i = 0; i < 4; ++i) FFonts[i]->Assign(source->FFonts[i].get());
  // Needed even though the brushes and fonts report for themselves: the plain fields above were
  // written directly, without their setters. One Assign may therefore fire OnChange more than
  // once.
  Changed();
}

void TDefDrawOptions::Changed() {
  if (OnChange) OnChange(this);
}

// An equal value returns before Changed, so setting the same placement again causes no
// notification. The other value setters keep the same rule.
void TDefDrawOptions::SetddoTextHPos(TTextHPos Value) {
  if (Value == FTextHPos) return;
  FTextHPos = Value;
  Changed();
}

void TDefDrawOptions::SetddoTextVPos(TTextVPos Value) {
  if (Value == FTextVPos) return;
  FTextVPos = Value;
  Changed();
}

void TDefDrawOptions::SetddoTextFormat(TTextFormat Value) {
  if (Value == FTextFormat) return;
  FTextFormat = Value;
  Changed();
}

// Indexes are 1-based and the array 0-based: 6 reads entry 5, while 0 and 7 give nullptr.
TBrush* TDefDrawOptions::Brush(int Index) const {
  return Index >= 1 && Index <= 6 ? FBrushes[Index - 1].get() : nullptr;
}

// Makes no call to Changed, because the owned brush's own OnChange reports the new contents. Value
// stays the caller's.
void TDefDrawOptions::SetBrush(int Index, const TBrush* Value) {
  TBrush* brush = Brush(Index);
  if (brush == nullptr || Value == nullptr) return;
  brush->Assign(Value);
}

TFont* TDefDrawOptions::Font(int Index) const {
  return Index >= 1 && Index <= 4 ? FFonts[Index - 1].get() : nullptr;
}

void TDefDrawOptions::SetFont(int Index, const TFont* Value) {
  TFont* font = Font(Index);
  if (font == nullptr || Value == nullptr) return;
  font->Assign(Value);
}

void TDefDrawOptions::SetddoBevelWidth(TBevelWidth Value) {
  if (Value == FBevelWidth) return;
  FBevelWidth = Value;
  Changed();
}

void TDefDrawOptions::SetddoRectWidth(Integer Value) {
  if (Value == FRectWidth) return;
  FRectWidth = Value;
  Changed();
}

void TDefDrawOptions::SetddoBevelRL(bool Value) {
  if (Value == FBevelRL) return;
  FBevelRL = Value;
  Changed();
}

// ---- TDrawOptions ----------------------------------------------------------------------------------------

TDrawOptions::TDrawOptions()
    : doBrush(new TBrush),
      doFixedBrush(new TBrush),
      doFocusedBrush(new TBrush),
      doSelectedBrush(new TBrush),
      doBevelHlBrush(new TBrush),
      doBevelSBrush(new TBrush),
      doFont(new TFont),
      doFixedFont(new TFont),
      doFocusedFont(new TFont),
      doSelectedFont(new TFont) {}

// Deletes whatever the ten pointers hold at this moment. A drawing handler should therefore change
// the objects in place; a pointer replaced by a borrowed brush or font would have that object
// deleted here.
TDrawOptions::~TDrawOptions() {
  delete doBrush;
  delete doFixedBrush;
  delete doFocusedBrush;
  delete doSelectedBrush;
  delete doBevelHlBrush;
  delete doBevelSBrush;
  delete doFont;
  delete doFixedFont;
  delete doFocusedFont;
  delete doSelectedFont;
}

// Overwrites every field, so one object can be filled again for another cell. Defaults must not be
// null. Of State only the gdFixed bit is used; focus and selection are judged later by
// SelectCellTools.
void TDrawOptions::Fill(const TDefDrawOptions* Defaults, const AnsiString& Text, TGridDrawState State) {
  doText = Text;
  doTextHPos = Defaults->ddoTextHPos();
  doTextVPos = Defaults->ddoTextVPos();
  doTextFormat = Defaults->ddoTextFormat();
  doBrush->Assign(Defaults->ddoBrush());
  doFixedBrush->Assign(Defaults->ddoFixedBrush());
  doFocusedBrush->Assign(Defaults->ddoFocusedBrush());
  doSelectedBrush->Assign(Defaults->ddoSelectedBrush());
  doFixed = (State & gdFixed) != 0;
  doBevelHlBrush->Assign(Defaults->ddoBevelHlBrush());
  doBevelSBrush->Assign(Defaults->ddoBevelSBrush());
  doBevelWidth = Defaults->ddoBevelWidth();
  doRectWidth = Defaults->ddoRectWidth();
  doBevelRL = Defaults->ddoBevelRL();
  doFont->Assign(Defaults->ddoFont());
  doFixedFont->Assign(Defaults->ddoFixedFont());
  doFocusedFont->Assign(Defaults->ddoFocusedFont());
  doSelectedFont->Assign(Defaults->ddoSelectedFont());
}

// ---- Drawing routines ------------------------------------------------------------------------------------

Cardinal DrawTextFlags(const TDrawOptions* Options) {
  Cardinal flags = 0;
  if (Options->doTextHPos == thpCenter) flags |= DT_CENTER;
  if (Options->doTextHPos == thpRight) flags |= DT_RIGHT;
  // DrawText honours vertical centring and bottom alignment only for single-line text, hence the
  // added DT_SINGLELINE. Left, top, tfSingleLine and tfAutoWidth add no flag of their own.
  if (Options->doTextVPos == tvpCenter) flags |= DT_VCENTER | DT_SINGLELINE;
  if (Options->doTextVPos == tvpBottom) flags |= DT_BOTTOM | DT_SINGLELINE;
  if (Options->doTextFormat == tfWordBreak) flags |= DT_WORDBREAK;
  return flags;
}

void SelectCellTools(TCanvas* Canvas, const TDrawOptions* DrawOptions, TGridDrawState State,
                     TGridOptions Options) {
  const TBrush* brush = DrawOptions->doBrush;
  const TFont* font = DrawOptions->doFont;
  if ((State & gdFixed) != 0) {
    brush = DrawOptions->doFixedBrush;
    font = DrawOptions->doFixedFont;
  } else if ((State & gdFocused) != 0 && (Options & goDrawFocusSelected) != 0) {
    brush = DrawOptions->doFocusedBrush;
    font = DrawOptions->doFocusedFont;
  } else if ((State & gdSelected) != 0) {
    brush = DrawOptions->doSelectedBrush;
    font = DrawOptions->doSelectedFont;
  }
  Canvas->SetBrush(brush);
  Canvas->SetFont(font);
}

void DrawCellBevel(TCanvas* Canvas, const TRect& R, const TBrush* LightBrush, const TBrush* ShadowBrush,
                   Integer Width, bool Reverse) {
  if (Width <= 0) return;
  if (Reverse) std::swap(LightBrush, ShadowBrush);
  TRect inner = R;
  // The polygon outline paints its end points too, so the inset is Width - 1. With R from 0 to 19
  // and Width 3, inner runs from 2 to 17 and the left side covers columns 0, 1 and 2. Column 19 is
  // painted as well, which means the bevel reaches R.Right and R.Bottom themselves.
  InflateRect(inner, -(Width - 1), -(Width - 1));
  // Both colours are read before the canvas brush is changed, so the result holds even if one of
  // the two is the canvas's own brush.
  const TColor light = LightBrush->Color();
  const TColor shadow = ShadowBrush->Color();
  Canvas->Brush()->SetColor(light);
  Canvas->Pen()->SetColor(light);
  Canvas->Polygon({Point(R.Left, R.Top), Point(R.Right, R.Top), Point(inner.Right, inner.Top),
                   Point(inner.Left, inner.Top), Point(inner.Left, inner.Bottom), Point(R.Left, R.Bottom)});
  Canvas->Brush()->SetColor(shadow);
  Canvas->Pen()->SetColor(shadow);
  // Drawn second, so the two corners shared with the first polygon, top right and bottom left, end
  // up in this colour.
  Canvas->Polygon({Point(R.Right, R.Bottom), Point(R.Left, R.Bottom), Point(inner.Left, inner.Bottom),
                   Point(inner.Right, inner.Bottom), Point(inner.Right, inner.Top), Point(R.Right, R.Top)});
}

TRect DrawCheckBoxFrame(TCanvas* Canvas, const TRect& R, TColor BoxColor) {
  TRect rect = R;
  Canvas->Brush()->SetColor(clBtnFace);
  Canvas->FillRect(rect);
  // Frame3D shrinks the rectangle it is given by the frame width, so the second frame lies inside
  // the first and the centre below is taken from what remains.
  Canvas->Frame3D(rect, clBtnHighlight, clBtnShadow, 1);
  Canvas->Frame3D(rect, clBtnShadow, clBtnHighlight, 1);
  const Integer cx = rect.Left + rect.Width() / 2;
  const Integer cy = rect.Top + rect.Height() / 2;
  // Six pixels before the centre, the centre itself and six after it make 13, as the right and
  // bottom bounds are exclusive. In a 60 by 60 cell the centre is 30 and the box spans 24 to 37;
  // its two frames then shrink it to 26 to 35. The size is fixed and is not fitted to a smaller R.
  TRect box = Rect(cx - 6, cy - 6, cx + 7, cy + 7);
  Canvas->Brush()->SetColor(BoxColor);
  Canvas->FillRect(box);
  Canvas->Frame3D(box, clBtnShadow, clBtnHighlight, 1);
  Canvas->Frame3D(box, clWindowFrame, clBtnFace, 1);
  return box;
}

void DrawCheckCell(TCanvas* Canvas, const TRect& R, const AnsiString& Text, TColor CheckColor,
                   Integer RowNumber) {
  TRect box = DrawCheckBoxFrame(Canvas, R, clWindow);
  if (RowNumber >= 0) {
    TRect top = R;
    // A generous height, so that the cell's own height does not cut the number off.
    top.Bottom = top.Top + 200;
    const TBrushStyle style = Canvas->Brush()->Style();
    // A clear brush lets the digits stand on the button face without a background block. The old
    // style is put back afterwards.
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->DrawText(Format("%d", {RowNumber}), top, DT_CENTER);
    Canvas->Brush()->SetStyle(style);
  }
  // Only the exact text "1" ticks the box; "11" or an empty text leaves it blank.
  if (Text == "1") {
    InflateRect(box, -1, -1);
    Canvas->Pen()->SetWidth(2);
    Canvas->Pen()->SetColor(CheckColor);
    // For the 60 by 60 cell the box is now 27 to 34, and the stroke runs from (28, 29) down to
    // (29, 33) and up to (34, 28).
    Canvas->MoveTo(box.Left + 1, box.Top + 2);
    Canvas->LineTo(box.Left + 2, box.Bottom - 1);
    Canvas->LineTo(box.Right, box.Top + 1);
    // A width of 2 would otherwise carry over to the next lines drawn on this canvas.
    Canvas->Pen()->SetWidth(1);
  }
}

void DrawCheckMark(TControl* /*Control*/, TCanvas* Canvas, const TRect& R) {
  const Integer cx = R.Left + (R.Right - R.Left) / 2;
  const Integer cy = R.Top + (R.Bottom - R.Top) / 2;
  // The mark spans x0 to x0 + 7 and y0 to y0 + 6. For a 20 by 20 cell the centre is (10, 10) and
  // both origins are 6, giving columns 6 to 13 and rows 6 to 12.
  const Integer x0 = cx - 4;
  const Integer y0 = cy - 4;
  Canvas->Polygon({Point(x0, y0 + 2), Point(x0 + 2, y0 + 4), Point(x0 + 6, y0), Point(x0 + 7, y0 + 1),
                   Point(x0 + 2, y0 + 6), Point(x0, y0 + 4)});
}
