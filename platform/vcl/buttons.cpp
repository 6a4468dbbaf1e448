/*
 * Lays out, paints and runs the two buttons that carry a picture: TBitBtn, drawn over a Qt push
 * button, and TSpeedButton, a windowless control that keeps its own pressed state. Both paint
 * through DrawFace, which measures the caption, asks ButtonLayoutRects for the positions and draws
 * glyph and text, while GlyphImage picks the picture for the state out of a strip. Speed buttons
 * of one group have no common owner of their state: a button that changes calls
 * BroadcastButtonPressed, and each sibling adjusts itself in ButtonPressed. Mouse events move
 * FState, which Paint reads, and the click is sent last, once Down is settled.
 */
#include "platform/vcl/buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

// Places glyph and caption as one block along the layout's direction and centres each across it.
// Margin -1 centres the block, Spacing -1 works out the gap, and both at -1 split the free room in
// three. With 100 pixels of room, a glyph of 16 and a text of 30: Margin -1 and Spacing 4 give a
// margin of 25 and the text at 45; both at -1 give 54 / 3 = 18, so the text starts at 52.
void ButtonLayoutRects(const TRect& Client, const TPoint& GlyphSize, const TPoint& TextSize, TButtonLayout Layout,
                       Integer Margin, Integer Spacing, TPoint& GlyphPos, TRect& TextRect) {
  const Integer width = Client.Width();
  const Integer height = Client.Height();
  const bool across = Layout == blGlyphLeft || Layout == blGlyphRight;
  TPoint glyph;
  TPoint text;
  if (across) {
    // The + 1 puts an odd spare pixel before the item: 16 in 21 starts at 3 and leaves 2 after it.
    glyph.Y = (height - GlyphSize.Y + 1) / 2;
    text.Y = (height - TextSize.Y + 1) / 2;
  } else {
    glyph.X = (width - GlyphSize.X + 1) / 2;
    text.X = (width - TextSize.X + 1) / 2;
  }
  // Without a caption or a glyph there is nothing to space.
  if (TextSize.X == 0 || GlyphSize.X == 0) Spacing = 0;
  const Integer room = across ? width : height;
  const Integer glyphLength = across ? GlyphSize.X : GlyphSize.Y;
  const Integer textLength = across ? TextSize.X : TextSize.Y;
  if (Margin == -1) {
    if (Spacing == -1) {
      Margin = (room - glyphLength - textLength) / 3;
      Spacing = Margin;
    } else {
      // A lone glyph or caption also comes here, since its spacing, even -1, has been set to 0
      // above: 16 in 100 starts at 42.
      Margin = (room - (glyphLength + Spacing + textLength) + 1) / 2;
    }
  } else if (Spacing == -1) {
    // The caption is centred in what is left beyond the glyph: a margin of 10 in the example of
    // 100 gives (100 - 26 - 30) / 2 = 22.
    Spacing = (room - (Margin + glyphLength) - textLength) / 2;
  }
  // For the right and bottom layouts the margin counts from the far edge and the caption is placed
  // backwards from the glyph.
  switch (Layout) {
    case blGlyphLeft:
      glyph.X = Margin;
      text.X = glyph.X + GlyphSize.X + Spacing;
      break;
    case blGlyphRight:
      glyph.X = width - Margin - GlyphSize.X;
      text.X = glyph.X - Spacing - TextSize.X;
      break;
    case blGlyphTop:
      glyph.Y = Margin;
      text.Y = glyph.Y + GlyphSize.Y + Spacing;
      break;
    case blGlyphBottom:
      glyph.Y = height - Margin - GlyphSize.Y;
      text.Y = glyph.Y - Spacing - TextSize.Y;
      break;
  }
  // Everything so far was measured from 0, 0; the client's corner is added only here.
  GlyphPos = Point(glyph.X + Client.Left, glyph.Y + Client.Top);
  TextRect = Bounds(text.X + Client.Left, text.Y + Client.Top, TextSize.X, TextSize.Y);
}

// Cuts one picture out of a strip of NumGlyphs equal cells lying side by side and makes its
// background transparent. The numeric value of State is the cell number, so the order of
// TButtonState is the order of the pictures in the strip. Returns a null image when there is
// nothing to show, which DrawFace takes as no glyph.
QImage GlyphImage(const TBitmap* Glyph, TNumGlyphs NumGlyphs, TButtonState State) {
  if (Glyph == nullptr || Glyph->Empty()) return QImage();
  const int cells = std::clamp<int>(NumGlyphs, 1, 4);
  const int cellWidth = Glyph->Width() / cells;
  // A strip with fewer pixels across than cells has no whole cell.
  if (cellWidth <= 0) return QImage();
  const int wanted = static_cast<int>(State);
  // A state the strip has no picture for falls back to the first one.
  const int cell = wanted < cells ? wanted : 0;
  // The conversion adds the alpha channel needed below; working on a copy leaves the program's
  // bitmap unchanged.
  QImage image = Glyph->Image().copy(cell * cellWidth, 0, cellWidth, Glyph->Height()).convertToFormat(QImage::Format_ARGB32);
  // The bottom-left pixel of the whole strip gives the background for every cell. Alpha is forced
  // to 255 here and in the comparison, so only the colour counts.
  const QRgb key = Glyph->Image().pixel(0, Glyph->Height() - 1) | 0xFF000000u;
  // Only a single picture is flattened to the shadow colour; a strip of several is shown with the
  // colours it has.
  const bool greyed = State == bsDisabled && cells <= 1;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((row[x] | 0xFF000000u) == key) {
        row[x] = 0;
      } else if (greyed) {
        row[x] = ColorToQColor(clBtnShadow).rgb();
      }
    }
  }
  return image;
}

namespace {

// The stock pictures of the kinds, drawn here: a tick, a cross, a question mark and the like on 18 x 18.
QImage KindImage(TBitBtnKind Kind) {
  QImage image(18, 18, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // A null image, unlike a transparent one, takes no room in the layout.
  if (Kind == bkCustom) return QImage();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  auto pen = [&](QColor colour, qreal width) {
    QPen result(colour, width);
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    p.setPen(result);
  };
  switch (Kind) {
    case bkOK:
    case bkYes:
    case bkAll: {
      pen(QColor(0, 128, 0), 2.6);
      p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(7, 13), QPointF(15, 4)}));
      if (Kind == bkAll) p.drawPolyline(QPolygonF({QPointF(1, 5), QPointF(4, 8)}));
      break;
    }
    case bkCancel:
    case bkNo:
    case bkAbort:
      pen(QColor(192, 0, 0), 2.6);
      p.drawLine(QPointF(4, 4), QPointF(14, 14));
      p.drawLine(QPointF(14, 4), QPointF(4, 14));
      if (Kind == bkAbort) p.drawEllipse(QPointF(9, 9), 7.5, 7.5);
      break;
    case bkHelp: {
      pen(QColor(0, 0, 160), 2.2);
      QPainterPath hook;
      hook.moveTo(5.5, 6);
      hook.cubicTo(5.5, 1.5, 12.5, 1.5, 12.5, 6);
      hook.cubicTo(12.5, 9, 9, 9, 9, 12);
      p.drawPath(hook);
      // With the round cap of the pen a point comes out as a round dot.
      p.drawPoint(QPointF(9, 15.5));
      break;
    }
    case bkClose:
      pen(QColor(96, 64, 0), 1.6);
      p.setBrush(QColor(220, 180, 100));
      p.drawRect(QRectF(4, 2, 10, 14));
      p.setBrush(QColor(96, 64, 0));
      p.drawEllipse(QPointF(11.5, 9.5), 1, 1);
      break;
    case bkRetry: {
      pen(QColor(0, 96, 160), 2.2);
      // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
      // starts at the top, where the arrow head is drawn, and ends at three o'clock.
      p.drawArc(QRectF(3, 3, 12, 12), 90 * 16, 270 * 16);
      p.drawPolyline(QPolygonF({QPointF(9, 0.5), QPointF(12, 3), QPointF(9, 5.5)}));
      break;
    }
    case bkIgnore:
      pen(QColor(128, 128, 0), 2.2);
      p.drawLine(QPointF(3, 9), QPointF(15, 9));
      p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(15, 9), QPointF(11, 13)}));
      break;
    default:
      break;
  }
  return image;
}

struct TKindInfo {
  TModalResult Result;
  const char* Caption;  // empty: the caption of the result's button
};

// Help and Close carry mrNone; a Close button acts through TBitBtn::Click instead of a modal
// result.
TKindInfo KindInfo(TBitBtnKind Kind) {
  switch (Kind) {
    case bkOK: return {mrOk, ""};
    case bkCancel: return {mrCancel, ""};
    case bkHelp: return {mrNone, "ヘルプ(&H)"};
    case bkYes: return {mrYes, ""};
    case bkNo: return {mrNo, ""};
    case bkClose: return {mrNone, "閉じる(&C)"};
    case bkAbort: return {mrAbort, ""};
    case bkRetry: return {mrRetry, ""};
    case bkIgnore: return {mrIgnore, ""};
    case bkAll: return {mrAll, ""};
    default: return {mrNone, ""};
  }
}

// Draws the glyph and the caption of a button face into Client by the layout; Offset moves both (a
// pressed face). The caption's "&" marks its shortcut letter.
void DrawFace(TCanvas* Canvas, const TRect& Client, const QImage& Glyph, const AnsiString& Caption,
              TButtonLayout Layout, Integer Margin, Integer Spacing, Integer Offset, bool Enabled) {
  TRect measure = Rect(0, 0, Client.Width(), 0);
  TPoint textSize;
  if (!Caption.empty()) {
    // DT_CALCRECT only measures: it sets the rectangle to the size of the text and draws nothing.
    Canvas->DrawText(Caption, measure, DT_CALCRECT | DT_SINGLELINE);
    textSize = Point(measure.Width(), measure.Height());
  }
  const TPoint glyphSize = Glyph.isNull() ? Point(0, 0) : Point(Glyph.width(), Glyph.height());
  TPoint glyphPos;
  TRect textRect;
  ButtonLayoutRects(Client, glyphSize, textSize, Layout, Margin, Spacing, glyphPos, textRect);
  OffsetRect(textRect, Offset, Offset);
  if (!Glyph.isNull()) {
    Canvas->DrawImage(Bounds(glyphPos.X + Offset, glyphPos.Y + Offset, glyphSize.X, glyphSize.Y), Glyph);
  }
  if (Caption.empty()) return;
  // A clear brush keeps the text from painting a box over the face behind it.
  Canvas->Brush()->SetStyle(bsClear);
  // A disabled caption is drawn twice, a highlight copy one pixel down and right and then the
  // shadow colour in place, which looks engraved. The canvas font keeps the last colour, so
  // callers set the font before each call.
  if (!Enabled) {
    OffsetRect(textRect, 1, 1);
    Canvas->Font()->SetColor(clBtnHighlight);
    Canvas->DrawText(Caption, textRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    OffsetRect(textRect, -1, -1);
    Canvas->Font()->SetColor(clBtnShadow);
  }
  Canvas->DrawText(Caption, textRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// Guesses the number of pictures from square cells: 64 x 16 gives 4, while 80 x 16 would be 5 and
// gives 1. A width that is no multiple of the height leaves the number as it was. SetGlyph runs
// this, so a number set by hand has to be set after the glyph.
void TakeNumGlyphs(const TBitmap* Glyph, TNumGlyphs& NumGlyphs) {
  if (Glyph == nullptr || Glyph->Height() <= 0 || Glyph->Width() % Glyph->Height() != 0) return;
  const Integer cells = Glyph->Width() / Glyph->Height();
  NumGlyphs = cells >= 1 && cells <= 4 ? cells : 1;
}

}  // namespace

// ---- TBitBtn ---------------------------------------------------------------------------------------------

TBitBtn::TBitBtn(TComponent* AOwner)
    : TButton(AOwner), FGlyph(std::make_unique<TBitmap>()), FFaceCanvas(std::make_unique<TCanvas>()) {
  // Painting on the glyph in place also counts as a change, and Kind() then answers bkCustom.
  FGlyph->OnChange = [this](TObject*) {
    FModifiedGlyph = true;
    Invalidate();
  };
}

// The handler captures this, so it is taken off before the members are destroyed.
TBitBtn::~TBitBtn() { FGlyph->OnChange = nullptr; }

// Reports the stored kind only while default, cancel, modal result and glyph still agree with it.
// A bkOK button whose Cancel is switched on reads bkCustom, and bkOK again once it is switched
// off. The caption is not compared. Click and PaintWidget use FKind itself, so they keep to the
// stored kind.
TBitBtnKind TBitBtn::Kind() const {
  if (FKind == bkCustom) return bkCustom;
  const bool defaultKind = FKind == bkOK || FKind == bkYes;
  const bool cancelKind = FKind == bkCancel || FKind == bkNo;
  if (defaultKind != Default() || cancelKind != Cancel() || ModalResult() != KindInfo(FKind).Result ||
      FModifiedGlyph) {
    return bkCustom;
  }
  return FKind;
}

// Applies the caption, result and default or cancel role of a stock kind; bkCustom changes nothing
// but the stored kind.
void TBitBtn::SetKind(TBitBtnKind Value) {
  FKind = Value;
  if (Value == bkCustom) return;
  const TKindInfo info = KindInfo(Value);
  SetCaption(info.Caption[0] != '\0' ? AnsiString(info.Caption) : ButtonCaption(info.Result));
  SetModalResult(info.Result);
  SetDefault(Value == bkOK || Value == bkYes);
  SetCancel(Value == bkCancel || Value == bkNo);
  // With the handler off, emptying the glyph does not count as a change by the program. The empty
  // glyph is what makes PaintWidget draw the stock picture, and the flag cleared afterwards lets
  // Kind() report the new value.
  FGlyph->OnChange = nullptr;
  FGlyph->Assign(nullptr);
  FGlyph->OnChange = [this](TObject*) {
    FModifiedGlyph = true;
    Invalidate();
  };
  FModifiedGlyph = false;
  Invalidate();
}

void TBitBtn::SetGlyph(const TBitmap* Value) {
  FGlyph->Assign(Value);
  FModifiedGlyph = true;
  TakeNumGlyphs(FGlyph.get(), FNumGlyphs);
  Invalidate();
}

void TBitBtn::SetNumGlyphs(TNumGlyphs Value) {
  FNumGlyphs = std::clamp<TNumGlyphs>(Value, 1, 4);
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TBitBtn::SetMargin(Integer Value) {
  // Values below -1 become -1, the centred margin of ButtonLayoutRects.
  FMargin = std::max<Integer>(Value, -1);
  Invalidate();
}

void TBitBtn::SetSpacing(Integer Value) {
  FSpacing = Value;
  Invalidate();
}

// A Close button on a form closes it and skips TButton::Click; without a parent form it clicks
// like any other button.
void TBitBtn::Click() {
  if (FKind == bkClose) {
    if (TCustomForm* form = GetParentForm(this)) {
      form->Close();
      return;
    }
  }
  TButton::Click();
}

// The push button's bevel and focus frame by the style, then the glyph and caption by the layout.
bool TBitBtn::PaintWidget() {
  auto* button = static_cast<QPushButton*>(Widget());
  const bool pressed = button->isDown();
  {
    // The block ends this painter before FFaceCanvas begins on the same widget, as Qt allows one
    // active painter per widget. The option gets no text or icon, so the style draws only the
    // button itself.
    QStylePainter painter(button);
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (Default()) option.features |= QStyleOptionButton::DefaultButton;
    if (pressed) option.state |= QStyle::State_Sunken;
    else option.state |= QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButton, option);
  }
  QImage glyph;
  if (!FGlyph->Empty()) {
    // Disabled wins over pressed when the picture is chosen.
    glyph = GlyphImage(FGlyph.get(), FNumGlyphs, !Enabled() ? bsDisabled : pressed ? bsDown : bsUp);
  } else if (FKind != bkCustom) {
    glyph = KindImage(FKind);
  }
  FFaceCanvas->BeginPaint(button);
  // EndPaint must run even when drawing throws, or the canvas would stay bound to the widget.
  try {
    FFaceCanvas->SetFont(Font());
    TRect client = ClientRect();
    InflateRect(client, -2, -2);
    DrawFace(FFaceCanvas.get(), client, glyph, Caption(), FLayout, FMargin, FSpacing, pressed ? 1 : 0, Enabled());
  } catch (...) {
    FFaceCanvas->EndPaint();
    throw;
  }
  FFaceCanvas->EndPaint();
  return true;
}

// ---- TSpeedButton ----------------------------------------------------------------------------------------

void BroadcastButtonPressed(TWinControl* Parent, Integer GroupIndex, TSpeedButton* Sender) {
  // Reaches direct children of Parent only, so buttons on different parents form separate groups
  // even with equal indices. The sender is called too and ignores itself.
  if (Parent == nullptr) return;
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    if (auto* member = dynamic_cast<TButtonGroupMember*>(Parent->Controls(i))) {
      member->ButtonPressed(GroupIndex, Sender);
    }
  }
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  // The click comes from MouseUp, after the group's Down has changed.
  SetControlStyle(ControlStyle() & ~csClickEvents);
  SetBounds(Left(), Top(), 23, 22);
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
}

TSpeedButton::~TSpeedButton() { FGlyph->OnChange = nullptr; }

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex != 0 && Parent() != nullptr) BroadcastButtonPressed(Parent(), FGroupIndex, this);
}

// Joining a group broadcasts at once: if this button is down, a sibling that is down there pops
// up.
void TSpeedButton::SetGroupIndex(Integer Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  UpdateExclusive();
}

// Without a group a button cannot stay down, so true is turned into false.
void TSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // The value differs from FDown here, so a button that is down is being released; that is refused
  // unless the whole group may be up. It then goes up only when a sibling goes down.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  if (Value) UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  UpdateExclusive();
}

// The sender wins: when both are down, this button goes up. The fields are set directly because
// SetDown would refuse the release while AllowAllUp is false. AllowAllUp is copied from the sender
// without another broadcast, which keeps it equal across the group.
void TSpeedButton::ButtonPressed(Integer AGroupIndex, TSpeedButton* Sender) {
  if (AGroupIndex != FGroupIndex || Sender == this || Sender == nullptr) return;
  if (Sender->Down() && FDown) {
    FDown = false;
    FState = bsUp;
    Invalidate();
  }
  FAllowAllUp = Sender->AllowAllUp();
}

void TSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TSpeedButton::SetGlyph(const TBitmap* Value) {
  FGlyph->Assign(Value);
  TakeNumGlyphs(FGlyph.get(), FNumGlyphs);
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs Value) {
  FNumGlyphs = std::clamp<TNumGlyphs>(Value, 1, 4);
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TSpeedButton::SetMargin(Integer Value) {
  FMargin = std::max<Integer>(Value, -1);
  Invalidate();
}

void TSpeedButton::SetSpacing(Integer Value) {
  FSpacing = Value;
  Invalidate();
}

void TSpeedButton::DblClick() {
  if (FDown) TGraphicControl::DblClick();
}

void TSpeedButton::CMMouseEnter() {
  TGraphicControl::CMMouseEnter();
  // Only the flat frame depends on the mouse, so other buttons are not repainted.
  if (!FMouseInControl && Enabled()) {
    FMouseInControl = true;
    if (FFlat) Invalidate();
  }
}

void TSpeedButton::CMMouseLeave() {
  TGraphicControl::CMMouseLeave();
  if (FMouseInControl) {
    FMouseInControl = false;
    if (FFlat) Invalidate();
  }
}

// A stock kind without a glyph of the program's shows its own picture.
bool TBitBtn::BlankButton() const { return TButton::BlankButton() && FGlyph->Empty() && FKind == bkCustom; }

bool TSpeedButton::BlankButton() const { return ShowsNoText(Caption()) && FGlyph->Empty(); }

// Leaves out the frame Paint draws, one line when flat and two otherwise: a client area of 23 x 22
// gives 21 x 20 or 19 x 18.
TRect TSpeedButton::CaptionRoom() const {
  TRect room = ClientRect();
  const Integer bevel = FFlat ? 1 : 2;
  InflateRect(room, -bevel, -bevel);
  return room;
}

void TSpeedButton::CMEnabledChanged() {
  // Enabling works the state out from FDown, so a button that was held down comes back held down.
  FState = Enabled() ? (FDown ? bsExclusive : bsUp) : bsDisabled;
  if (!Enabled()) FMouseInControl = false;
  TGraphicControl::CMEnabledChanged();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  // A button already down keeps its held look on the press, but the drag still starts so that
  // MouseUp can toggle it.
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // Dragged outside, the button shows the state it would rest in; back inside, it looks pressed
  // again. FDown does not change until the release.
  TButtonState state = FDown ? bsExclusive : bsUp;
  if (X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight()) state = bsDown;
  if (state != FState) {
    FState = state;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging || Button != mbLeft) return;
  FDragging = false;
  const bool doClick = X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (doClick) {
    // SetDown may refuse, as when the one button down in a group is clicked again. FState is
    // therefore taken from FDown afterwards, which also clears a bsDown left by MouseMove.
    SetDown(!FDown);
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  // Comes last, so a click handler sees the new Down and the drag already ended.
  if (doClick) Click();
}

void TSpeedButton::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  const TButtonState state = !Enabled() ? bsDisabled : FState;
  const bool pushed = state == bsDown || state == bsExclusive;
  // A flat transparent button leaves its ground unpainted, so what lies behind shows through.
  if (!(FFlat && FTransparent)) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
  }
  if (state == bsExclusive && !FFlat) {
    // A button held down shows a checked face of highlight and face colour.
    for (Integer y = 2; y < rect.Bottom - 2; ++y) {
      // Even rows start at 2 and odd ones at 3, and steps of 2 then give the checker pattern
      // inside the two-pixel bevel.
      for (Integer x = 2 + (y % 2); x < rect.Right - 2; x += 2) canvas->SetPixels(x, y, clBtnHighlight);
    }
  }
  // A copy, since Frame3D shrinks the rectangle it is given: a second call draws inside the first,
  // while rect keeps the full size for the layout below.
  TRect frame = rect;
  if (FFlat) {
    if (pushed) {
      canvas->Frame3D(frame, clBtnShadow, clBtnHighlight, 1);
    } else if (FMouseInControl && Enabled()) {
      canvas->Frame3D(frame, clBtnHighlight, clBtnShadow, 1);
    }
  } else if (pushed) {
    canvas->Frame3D(frame, cl3DDkShadow, clBtnHighlight, 1);
    canvas->Frame3D(frame, clBtnShadow, cl3DLight, 1);
  } else {
    canvas->Frame3D(frame, clBtnHighlight, cl3DDkShadow, 1);
    canvas->Frame3D(frame, cl3DLight, clBtnShadow, 1);
  }
  // Set on each paint, because DrawFace recolours the canvas font for a disabled caption.
  canvas->SetFont(Font());
  TRect client = rect;
  InflateRect(client, -1, -1);
  DrawFace(canvas, client, GlyphImage(FGlyph.get(), FNumGlyphs, state), Caption(), FLayout, FMargin, FSpacing,
           pushed ? 1 : 0, Enabled());
}
