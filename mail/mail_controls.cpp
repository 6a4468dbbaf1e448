/*
 * Paints a two-line push button and a string grid with check-box columns, and tests points against
 * a mark in a cell's corner. The button's setters here store a value and invalidate; Paint later
 * lays background, picture, captions and edge over one another in that order. For the grid,
 * DrawCell copies the shared draw options, lets OnDrawDefCell change the copy or take over, and
 * hands it to DrawDefCell, which passes check cells on to DrawCheckBox.
 */
#include "mail/mail_controls.h"

#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"

// ---- TplButtonInMail -------------------------------------------------------------------------------------

TplButtonInMail::TplButtonInMail(TComponent* AOwner) : TCustomControl(AOwner), FImage(new TPicture) {
  SetBounds(0, 0, 75, 26);
  SetColor(clBtnFace);
  SetTabStop(true);
  FImage->OnChange = [this](TObject*) { Invalidate(); };
}

TplButtonInMail::~TplButtonInMail() = default;

void TplButtonInMail::SetGradation(bool Value) {
  FGradation = Value;
  // Switching the gradient off again does not restore ParentColor, so the plain fill then uses the
  // button's own Color.
  if (Value) SetParentColor(false);
  Invalidate();
}

void TplButtonInMail::SetGradBeginColor(TColor Value) {
  FGradBeginColor = Value;
  Invalidate();
}

void TplButtonInMail::SetGradEndColor(TColor Value) {
  FGradEndColor = Value;
  Invalidate();
}

void TplButtonInMail::SetCaptionLineSpace(Integer Value) {
  FCaptionLineSpace = Value;
  Invalidate();
}

void TplButtonInMail::SetCaptionTop(Integer Value) {
  FCaptionTop = Value;
  // Paint ignores FCaptionTop while centring is on, so the flag must go for the new value to show.
  FCaptionVertCenter = false;
  Invalidate();
}

void TplButtonInMail::SetCaptionVertCenter(bool Value) {
  FCaptionVertCenter = Value;
  Invalidate();
}

void TplButtonInMail::Click() {
  if (TCustomForm* form = GetParentForm(this)) {
    // Set before the inherited Click fires OnClick, so a handler can still replace the form's
    // result. A button left at mrNone writes mrNone to the form too.
    if (form != static_cast<TControl*>(this)) form->SetModalResult(FModalResult);
  }
  TCustomControl::Click();
  Invalidate();
}

void TplButtonInMail::CMMouseEnter() {
  TCustomControl::CMMouseEnter();
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  if (OnMouseEnter) OnMouseEnter(this, KeyboardShiftState(), at.X, at.Y);
}

void TplButtonInMail::CMMouseLeave() {
  TCustomControl::CMMouseLeave();
  // The pointer has already left, so the point may lie outside the client area, with negative
  // coordinates for instance.
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  if (OnMouseLeave) OnMouseLeave(this, KeyboardShiftState(), at.X, at.Y);
}

bool TplButtonInMail::CMDialogKey(Word Key, TShiftState Shift) {
  const bool plain = (Shift & (ssShift | ssCtrl | ssAlt)) == 0;
  // Enter needs the focus, while Escape reaches a Cancel button wherever the focus is. With a
  // modifier held or the button disabled, the key goes on to the inherited handler.
  if (plain && ((Key == VK_RETURN && Focused()) || (Key == VK_ESCAPE && FCancel)) && Enabled()) {
    Click();
    return true;
  }
  return TCustomControl::CMDialogKey(Key, Shift);
}

void TplButtonInMail::Paint() {
  TCanvas* canvas = Canvas();
  const TRect area = ClientRect();
  const Integer height = area.Height();
  canvas->Brush()->SetStyle(bsSolid);
  if (FGradation) {
    // System colours are resolved first, because their raw values hold no red, green and blue
    // bytes to split.
    const TColor begin = ColorToRGB(FGradBeginColor);
    const TColor end = ColorToRGB(FGradEndColor);
    auto part = [](TColor c, int shift) { return static_cast<Integer>((c >> shift) & 0xFF); };
    for (Integer y = 0; y < height; ++y) {
      Integer channel[3];
      for (int i = 0; i < 3; ++i) {
        const Integer from = part(begin, 8 * i);
        const Integer to = part(end, 8 * i);
        // Multiplying before dividing keeps the steps fine: from 255 to 192 over 26 rows, row 10
        // gets 255 + 10 * -63 / 25 = 230 and row 25 exactly 192. A height of 1 would divide by
        // zero, hence the test.
        channel[i] = height > 1 ? from + y * (to - from) / (height - 1) : from;
      }
      canvas->Pen()->SetColor(static_cast<TColor>(channel[0] | (channel[1] << 8) | (channel[2] << 16)));
      canvas->MoveTo(0, y);
      canvas->LineTo(area.Width(), y);
    }
  } else {
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(area);
  }
  const TGraphic* picture = FImage->Graphic();
  if (picture != nullptr && !picture->Empty() &&
      (dynamic_cast<const TBitmap*>(picture) != nullptr || dynamic_cast<const TIcon*>(picture) != nullptr)) {
    canvas->Draw(ImageLeft, (height - picture->Height()) / 2, picture);
  }
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(bsClear);
  const Integer h = canvas->TextHeight(FCaptionA.Caption.empty() ? AnsiString("A") : FCaptionA.Caption);
  Integer y = FCaptionTop;
  if (FCaptionVertCenter) {
    // With height 26, h 10 and line space 4, a lone first line starts at (26 - 10) / 2 + 1 = 9;
    // two lines start at (26 - 20 - 4) / 2 = 1, which puts the second at 15.
    y = FCaptionB.Caption.empty() ? (height - h) / 2 + 1 : (height - 2 * h - FCaptionLineSpace) / 2;
  }
  FCaptionAY = y;
  PaintCaption(FCaptionA, y);
  if (!FCaptionA.Caption.empty()) {
    FCaptionBY = y + h + FCaptionLineSpace;
  } else {
    FCaptionBY = FCaptionVertCenter ? (height - canvas->TextHeight(FCaptionB.Caption)) / 2 : FCaptionTop;
  }
  PaintCaption(FCaptionB, FCaptionBY);
  TRect edge = area;
  canvas->Frame3D(edge, clBtnHighlight, clBtnShadow, 1);
}

void TplButtonInMail::PaintCaption(const TplBtnCaptionInMail& Line, Integer Y) {
  if (Line.Caption.empty()) return;
  TCanvas* canvas = Canvas();
  const Integer width = canvas->TextWidth(Line.Caption);
  Integer x = (Width() - width) / 2;
  if (Line.Alignment == taLeftJustify) x = Line.Left + 2;
  if (Line.Alignment == taRightJustify) x = Width() - Line.Right - 2 - width;
  if (!Enabled()) {
    canvas->Font()->SetColor(clBtnHighlight);
    canvas->TextOut(x + 1, Y + 1, Line.Caption);
    canvas->Font()->SetColor(clBtnShadow);
  }
  canvas->TextOut(x, Y, Line.Caption);
  canvas->Font()->SetColor(Font()->Color());
}

// ---- TMailDrawOptions ------------------------------------------------------------------------------------

TMailDrawOptions::TMailDrawOptions()
    : doFont(new TFont), doFixedFont(new TFont), doFocusedFont(new TFont), doSelectedFont(new TFont) {
  doFont->SetColor(clWindowText);
  doFixedFont->SetColor(clBtnText);
  doFocusedFont->SetColor(clHighlightText);
  doSelectedFont->SetColor(clInfoText);
}

// The default constructor runs first because operator= assigns into the four fonts and needs them
// to exist.
TMailDrawOptions::TMailDrawOptions(const TMailDrawOptions& Other) : TMailDrawOptions() { *this = Other; }

TMailDrawOptions& TMailDrawOptions::operator=(const TMailDrawOptions& Other) {
  if (this == &Other) return *this;
  doText = Other.doText;
  doBrush = Other.doBrush;
  doFixedBrush = Other.doFixedBrush;
  doFocusedBrush = Other.doFocusedBrush;
  doSelectedBrush = Other.doSelectedBrush;
  // Assign copies the font's contents, so each options object keeps its own fonts and a change to
  // a copy leaves the source alone.
  doFont->Assign(Other.doFont.get());
  doFixedFont->Assign(Other.doFixedFont.get());
  doFocusedFont->Assign(Other.doFocusedFont.get());
  doSelectedFont->Assign(Other.doSelectedFont.get());
  doAutoWidth = Other.doAutoWidth;
  do3D = Other.do3D;
  return *this;
}

// ---- TSmartGridInMail ------------------------------------------------------------------------------------

TSmartGridInMail::TSmartGridInMail(TComponent* AOwner) : TStringGrid(AOwner) { SetDefaultDrawing(false); }

bool TSmartGridInMail::IsCheckCell(Integer ACol, Integer ARow) const {
  return ARow >= FixedRows() && ColWidths(0) > 1 && Pos("ck", Cells(ACol, 0)) > 0;
}

void TSmartGridInMail::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  TMailDrawOptions options(FDefDrawOptions);
  options.doText = Cells(ACol, ARow);
  // Set before the event, so a handler can still clear the bevel of a fixed cell.
  if (AState & gdFixed) options.do3D = true;
  bool defaultDraw = true;
  if (OnDrawDefCell) OnDrawDefCell(this, ACol, ARow, ARect, AState, defaultDraw, options);
  if (defaultDraw) DrawDefCell(ACol, ARow, ARect, AState, options);
}

void TSmartGridInMail::DrawDefCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                   TMailDrawOptions& DrawOptions) {
  TCanvas* canvas = Canvas();
  if (IsCheckCell(ACol, ARow)) {
    // Reads the options' text, which a handler may have replaced, not the grid's cell. Anything
    // but exactly "1" leaves the box unticked.
    DrawCheckBox(ARect, DrawOptions.doText == "1");
    return;
  }
  TColor brush = DrawOptions.doBrush;
  const TFont* font = DrawOptions.doFont.get();
  // Fixed wins over selected. A focused selected cell without goDrawFocusSelected matches no inner
  // branch and keeps the normal brush and font.
  if (AState & gdFixed) {
    brush = DrawOptions.doFixedBrush;
    font = DrawOptions.doFixedFont.get();
  } else if (AState & gdSelected) {
    if (!(AState & gdFocused)) {
      brush = DrawOptions.doSelectedBrush;
      font = DrawOptions.doSelectedFont.get();
    } else if (Options() & goDrawFocusSelected) {
      brush = DrawOptions.doFocusedBrush;
      font = DrawOptions.doFocusedFont.get();
    }
  }
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(brush);
  canvas->SetFont(font);
  canvas->FillRect(ARect);
  if (DrawOptions.doAutoWidth) {
    // The column only grows, so repeated paints settle at the widest text drawn: a 60 px text
    // takes a 40 px column to 64. ARect keeps the old width during this call.
    const Integer wanted = canvas->TextWidth(DrawOptions.doText) + 4;
    if (wanted > ColWidths(ACol)) SetColWidths(ACol, wanted);
  }
  canvas->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, DrawOptions.doText);
  if (DrawOptions.do3D) {
    TRect edge = ARect;
    canvas->Frame3D(edge, clBtnHighlight, clBtnShadow, 1);
  }
}

void TSmartGridInMail::DrawCheckBox(const TRect& ARect, bool Checked) {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(ARect);
  // Minus 6 centres the 13 px box: in a cell from 0 to 40 the middle is 20 and the box covers
  // pixels 14 to 26.
  const Integer left = (ARect.Left + ARect.Right) / 2 - 6;
  const Integer top = (ARect.Top + ARect.Bottom) / 2 - 6;
  canvas->Brush()->SetColor(clWindow);
  canvas->Pen()->SetColor(clBlack);
  canvas->Pen()->SetWidth(1);
  canvas->Rectangle(left, top, left + 13, top + 13);
  if (Checked) {
    canvas->Pen()->SetColor(FChekColor);
    canvas->Pen()->SetWidth(2);
    canvas->MoveTo(left + 3, top + 6);
    canvas->LineTo(left + 5, top + 9);
    canvas->LineTo(left + 10, top + 3);
    canvas->Pen()->SetWidth(1);
  }
}

// ---- Corner mark -----------------------------------------------------------------------------------------

TRect CellCornerMarkRectInMail(const TCustomGrid* Grid, Integer ACol, Integer ARow) {
  const TRect cell = Grid->CellRect(ACol, ARow);
  return Rect(cell.Right - 14, cell.Top + 4, cell.Right - 4, cell.Top + 14);
}

bool PointInCellMarkInMail(const TCustomGrid* Grid, Integer ACol, Integer ARow, const TPoint& Point) {
  // Without this test an all-zero cell rectangle would still yield a 10 px mark, at x -14 to -4,
  // that points could hit.
  if (Grid->CellRect(ACol, ARow).Width() <= 0) return false;  // not on screen
  const TRect mark = CellCornerMarkRectInMail(Grid, ACol, ARow);
  return Point.X >= mark.Left && Point.X <= mark.Right && Point.Y >= mark.Top && Point.Y <= mark.Bottom;
}
