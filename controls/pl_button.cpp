/*
 * Paints and runs a panel that behaves as a push button, with two caption lines, a bitmap or icon,
 * an optional colour gradient and square or rounded frames. The caption and image parts point back
 * to the button and ask it to repaint when they change, until its destructor cuts those pointers.
 * Paint works from back to front: background, picture, captions, frame, focus mark; it also stores
 * the centred positions it computes. Mouse and key handlers change the pressed and hover state,
 * and the next Paint shows it. With FHasFocus off the control is a passive panel without press
 * shift, disabled look or focus mark.
 */
#include "controls/pl_button.h"

#include <vector>

#include "platform/rtl/mbcs.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/system_draw.h"

namespace {

constexpr TColor kRoundFrameColor = static_cast<TColor>(0x757575);
constexpr TColor kPressedInnerColor = static_cast<TColor>(0x808080);
constexpr TColor kRoundFocusColor = static_cast<TColor>(0x202020);

// Null gives false as well, so PictureChanged tests for null first; otherwise it would treat an
// emptied picture as one to refuse.
bool KeptGraphic(const TGraphic* Graphic) {
  return dynamic_cast<const TBitmap*>(Graphic) != nullptr || dynamic_cast<const TIcon*>(Graphic) != nullptr;
}

// The characters of a CP932 text, each one or two bytes.
std::vector<AnsiString> Characters(const AnsiString& Text) {
  std::vector<AnsiString> chars;
  for (size_t i = 0; i < Text.size();) {
    // A two-byte character stays whole: one such character followed by "A" is 3 bytes but 2
    // entries. PaintCaption counts its gaps from the entries, so cutting by bytes would break both
    // glyphs and spacing.
    const size_t len = CharLengthAt(Text, i);
    chars.push_back(Text.substr(i, len));
    i += len;
  }
  return chars;
}

}  // namespace

// ---- TplBtnCaption ---------------------------------------------------------------------------------------

void TplBtnCaption::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TplBtnCaption*>(Source);
  // Null and objects of another class both end up here and are left to the base class.
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  FCaption = other->FCaption;
  FAlignment = other->FAlignment;
  FLeft = other->FLeft;
  FRight = other->FRight;
  // An assigned caption counts as set by hand, even an empty one, so SetParent and SetName no
  // longer put the component name in its place.
  FGiven = true;
  Changed();
}

void TplBtnCaption::SetCaption(const AnsiString& Value) {
  // Set for an empty text too; this is how a button stays without a caption instead of getting its
  // name from SetParent.
  FGiven = true;
  FCaption = Value;
  Changed();
}

void TplBtnCaption::SetAlignment(TplBtnAlignment Value) {
  FAlignment = Value;
  Changed();
}

void TplBtnCaption::SetLeft(Integer Value) {
  FLeft = Value;
  Changed();
}

void TplBtnCaption::SetRight(Integer Value) {
  FRight = Value;
  Changed();
}

void TplBtnCaption::Changed() {
  if (FButton != nullptr) FButton->Repaint();
}

// ---- TplBtnImage -----------------------------------------------------------------------------------------

TplBtnImage::TplBtnImage(TplButton* Button) : FButton(Button), FPicture(std::make_unique<TPicture>()) {
  // Catches changes made directly on the picture, so a graphic loaded that way is also checked and
  // shown.
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

// Unhooked first, so that nothing the picture does while being destroyed calls back into this
// object.
TplBtnImage::~TplBtnImage() { FPicture->OnChange = nullptr; }

void TplBtnImage::PictureChanged() {
  // Emptying fires this once more, with nothing left to refuse.
  if (FPicture->Graphic() != nullptr && !KeptGraphic(FPicture->Graphic())) {
    FPicture->Assign(nullptr);
    return;
  }
  // PaintPicture sets the bitmap's transparency in the middle of Paint; a change reported from
  // there must not start another paint.
  if (FButton != nullptr && !FButton->FPainting) FButton->Repaint();
}

void TplBtnImage::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TplBtnImage*>(Source);
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The change event may already repaint here with the old position, so the repaint at the end is
  // still needed.
  if (other != this) FPicture->Assign(other->FPicture.get());
  // Copied field by field because SetLeft and SetTop would switch the centring off.
  FLeft = other->FLeft;
  FTop = other->FTop;
  FVisible = other->FVisible;
  FTransParent = other->FTransParent;
  FVertCenter = other->FVertCenter;
  FHorzCenter = other->FHorzCenter;
  if (FButton != nullptr) FButton->Repaint();
}

void TplBtnImage::SetLeft(Integer Value) {
  FLeft = Value;
  // A position given by hand ends the centring; otherwise the next PaintPicture would overwrite
  // it.
  FHorzCenter = false;
  if (FButton != nullptr) FButton->Invalidate();
}

void TplBtnImage::SetTop(Integer Value) {
  FTop = Value;
  FVertCenter = false;
  if (FButton != nullptr) FButton->Invalidate();
}

void TplBtnImage::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  if (FButton != nullptr) FButton->Repaint();
}

void TplBtnImage::SetTransParent(bool Value) {
  if (Value == FTransParent) return;
  FTransParent = Value;
  if (FButton != nullptr) FButton->Repaint();
}

void TplBtnImage::SetVertCenter(bool Value) {
  FVertCenter = Value;
  // Switching off needs no repaint: FTop still holds the last centred value, so the picture stays
  // where it is.
  if (Value && FButton != nullptr) FButton->Repaint();
}

void TplBtnImage::SetHorzCenter(bool Value) {
  FHorzCenter = Value;
  if (Value && FButton != nullptr) FButton->Repaint();
}

// ---- TplButton -------------------------------------------------------------------------------------------

TplButton::TplButton(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetBounds(Left(), Top(), 75, 26);
  SetTabStop(true);
  SetTakesFocus(true);
  FCaptionA = std::make_unique<TplBtnCaption>(this);
  FCaptionB = std::make_unique<TplBtnCaption>(this);
  FImage = std::make_unique<TplBtnImage>(this);
}

// The flag cleared here is shared with a Click that may still be running, which reads it to learn
// that the button is gone.
TplButton::~TplButton() {
  // The parts outlive nothing of the button: they stop repainting it now.
  *FLive = false;
  FCaptionA->FButton = nullptr;
  FCaptionB->FButton = nullptr;
  FImage->FButton = nullptr;
}

void TplButton::SetParent(TWinControl* AParent) {
  TCustomPanel::SetParent(AParent);
  // The first real parent settles the default caption once; later moves to another parent leave it
  // alone.
  if (AParent == nullptr || FCaptionInitialised) return;
  FCaptionInitialised = true;
  if (!FCaptionA->FGiven) {
    // Written to the field directly, since SetCaption would set FGiven and the caption would stop
    // following the name.
    FCaptionA->FCaption = Name();
    FCaptionA->Changed();
  }
}

void TplButton::SetName(const AnsiString& NewName) {
  // Read before the base call replaces it; the caption follows a rename only while it still equals
  // the old name. Before the first parent nothing is needed, as SetParent takes the name then.
  const AnsiString oldName = Name();
  TCustomPanel::SetName(NewName);
  if (FCaptionInitialised && !FCaptionA->FGiven && FCaptionA->FCaption == oldName) {
    FCaptionA->FCaption = NewName;
    FCaptionA->Changed();
  }
}

void TplButton::Loaded() {
  TCustomPanel::Loaded();
  // The region depends on style, size and corner size together, so it is built when all of them
  // have been loaded.
  ApplyRegion();
}

bool TplButton::RoundStyle() const {
  return FButtonStyle == TplButtonStyle::bsRoundRect || FButtonStyle == TplButtonStyle::bsRoundRectNoFrame;
}

void TplButton::ApplyRegion() {
  if (RoundStyle()) {
    SetRoundRectRegion(Rect(0, 0, Width() + 1, Height() + 1), FRoundSize, FRoundSize);
  } else {
    // Without this, a change from a round to a square style would leave the corners cut off.
    ClearWindowRegion();
  }
}

// Added to both x and y of picture and captions, so the content moves down and right by one pixel
// during a press.
Integer TplButton::PressOffset() const { return FPressed && FHasFocus ? 1 : 0; }

void TplButton::SetButtonStyle(TplButtonStyle Value) {
  FButtonStyle = Value;
  ApplyRegion();
  Repaint();
}

void TplButton::SetGradation(bool Value) {
  FGradation = Value;
  // Switching the gradient off does not turn ParentColor on again.
  if (Value) SetParentColor(false);
  Repaint();
}

void TplButton::SetGradBeginColor(TColor Value) {
  FGradBeginColor = Value;
  Repaint();
}

void TplButton::SetGradEndColor(TColor Value) {
  FGradEndColor = Value;
  Repaint();
}

void TplButton::SetHasFocus(bool Value) {
  FHasFocus = Value;
  Repaint();
}

void TplButton::SetImage(const TplBtnImage* Value) {
  FImage->Assign(Value);
  Repaint();
}

void TplButton::SetCaptionA(const TplBtnCaption* Value) {
  FCaptionA->Assign(Value);
  Repaint();
}

void TplButton::SetCaptionB(const TplBtnCaption* Value) {
  FCaptionB->Assign(Value);
  Repaint();
}

void TplButton::SetCaptionLineSpace(Integer Value) {
  FCaptionLineSpace = Value;
  Repaint();
}

void TplButton::SetCaptionTop(Integer Value) {
  FCaptionTop = Value;
  // A top given by hand ends the centring, because Paint would replace FCaptionTop with its own
  // value.
  FCaptionVertCenter = false;
  Repaint();
}

void TplButton::SetCaptionVertCenter(bool Value) {
  FCaptionVertCenter = Value;
  // When centring goes off, FCaptionTop keeps the value Paint stored last and the captions do not
  // move.
  if (Value) Repaint();
}

void TplButton::SetFlatFrameType(TplBtnFrameType Value) {
  FFlatFrameType = Value;
  Repaint();
}

void TplButton::SetEntryGradation(bool On) {
  // During the hover look the gradient is off on purpose. The wish is kept for CMMouseLeave to
  // apply; set at once, it would spoil the look and be overwritten on leaving.
  if (FHovering) {
    FGradationBeforeHover = On;
  } else {
    SetGradation(On);
  }
}

void TplButton::MovePointerToCentre() { Mouse->SetCursorPos(ClientToScreen(Point(Width() / 2, Height() / 2))); }

// ---- Painting --------------------------------------------------------------------------------------------

void TplButton::Paint() {
  FPainting = true;
  // Clears the flag on each way out of Paint, exceptions included. Left set, it would stop changed
  // pictures from being repainted.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FPainting};
  TCanvas* canvas = Canvas();
  const TRect area = ClientRect();
  canvas->Brush()->SetStyle(bsSolid);
  if (FGradation) {
    PaintGradient(area);
  } else {
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(area);
  }
  PaintPicture();

  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(bsClear);
  // The first caption's height serves for both lines when they are stacked.
  const Integer h = canvas->TextHeight(FCaptionA->Caption());
  const bool hasA = !FCaptionA->Caption().empty();
  Integer y = FCaptionTop;
  if (FCaptionVertCenter) {
    // With a height of 26 and a text height of 12, a single line starts at (26 - 12) / 2 + 1 = 8.
    // Two lines with a line space of 2 start at (26 - 24 - 2) / 2 = 0, and the second follows at 0
    // + 12 + 2 = 14.
    y = FCaptionB->Caption().empty() ? (Height() - h) / 2 + 1 : (Height() - 2 * h - FCaptionLineSpace) / 2;
    FCaptionTop = y;
  }
  PaintCaption(*FCaptionA, y);
  // Without a first line the second takes its place and leaves no gap; when centring is on, it is
  // centred alone by its own height.
  Integer yB = FCaptionTop + (hasA ? h + FCaptionLineSpace : 0);
  if (FCaptionVertCenter) {
    if (hasA) {
      yB = y + h + FCaptionLineSpace;
    } else {
      yB = (Height() - canvas->TextHeight(FCaptionB->Caption())) / 2;
      FCaptionTop = yB;
    }
  }
  PaintCaption(*FCaptionB, yB);

  canvas->Brush()->SetStyle(bsClear);
  PaintFrame(area);
  if (FHasFocus && Screen->ActiveControl() == this) PaintFocusMark(area);
}

void TplButton::PaintGradient(const TRect& Area) {
  TCanvas* canvas = Canvas();
  // System colours are indexes, so they are resolved to RGB before their channels can be blended.
  const TColor begin = ColorToRGB(FGradBeginColor);
  const TColor end = ColorToRGB(FGradEndColor);
  const Integer height = Height();
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetMode(pmCopy);
  // A one-pixel-high button gets one line in the begin colour.
  auto channel = [height](int From, int To, Integer Y) {
    // Dividing by height - 1 lands the last row exactly on the end colour: at height 26, a channel
    // going from 0 to 250 gains 10 a row and reaches 250 in row 25. At height 1 the divisor would
    // be 0.
    return height > 1 ? From + Y * (To - From) / (height - 1) : From;
  };
  for (Integer y = 0; y < height; ++y) {
    canvas->Pen()->SetColor(RGB(channel(GetRValue(begin), GetRValue(end), y),
                                channel(GetGValue(begin), GetGValue(end), y),
                                channel(GetBValue(begin), GetBValue(end), y)));
    canvas->MoveTo(Area.Left, y);
    canvas->LineTo(Area.Right, y);
  }
}

void TplButton::PaintPicture() {
  TplBtnImage& image = *FImage;
  TGraphic* graphic = image.Picture()->Graphic();
  if (!image.Visible() || graphic == nullptr || graphic->Empty() || !KeptGraphic(graphic)) return;
  // The centred position goes into the fields themselves, so it survives when centring is switched
  // off later.
  if (image.FVertCenter) image.FTop = (Height() - graphic->Height()) / 2;
  if (image.FHorzCenter) image.FLeft = (Width() - graphic->Width()) / 2;
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) bitmap->SetTransparent(image.FTransParent);
  const Integer p = PressOffset();
  // A negative FLeft counts from the right edge: -20 on a button 75 wide draws at x = 55. FTop has
  // no such meaning.
  const Integer x = (image.FLeft < 0 ? Width() + image.FLeft : image.FLeft) + p;
  const Integer y = image.FTop + p;
  // A passive panel keeps its normal look when disabled; PaintCaption follows the same rule.
  if (!Enabled() && FHasFocus) {
    DrawGraphicDisabled(Canvas(), x, y, graphic);
  } else {
    Canvas()->Draw(x, y, graphic);
  }
}

void TplButton::PaintCaption(const TplBtnCaption& Line, Integer Y) {
  const AnsiString& text = Line.Caption();
  if (text.empty()) return;
  TCanvas* canvas = Canvas();
  const std::vector<AnsiString> chars = Characters(text);
  TplBtnAlignment alignment = Line.Alignment();
  // A single character has no gap to share the room between, and the division by gaps below would
  // be by zero.
  if (alignment == TplBtnAlignment::taEven && chars.size() == 1) alignment = TplBtnAlignment::taCenter;
  const Integer p = PressOffset();
  const bool embossed = !Enabled() && FHasFocus;
  const TColor fontColor = canvas->Font()->Color();
  // The disabled look is two passes: a highlight one pixel down and right, then the shadow colour
  // over it. The font colour is put back each time, because the next character or line starts from
  // it.
  auto out = [&](Integer X, Integer Yt, const AnsiString& Text) {
    if (embossed) {
      canvas->Font()->SetColor(clBtnHighlight);
      canvas->TextOut(X + 1, Yt + 1, Text);
      canvas->Font()->SetColor(clBtnShadow);
      canvas->TextOut(X, Yt, Text);
      canvas->Font()->SetColor(fontColor);
    } else {
      canvas->TextOut(X, Yt, Text);
    }
  };
  const Integer width = Width();
  const Integer textWidth = canvas->TextWidth(text);
  switch (alignment) {
    case TplBtnAlignment::taLeft:
      out(Line.Left() + 2 + p, Y + p, text);
      break;
    case TplBtnAlignment::taRight:
      out(width - Line.Right() - 2 - textWidth + p, Y + p, text);
      break;
    case TplBtnAlignment::taCenter:
      // Centring uses the full width; the Left and Right margins play no part.
      out(width / 2 - textWidth / 2 + p, Y + p, text);
      break;
    case TplBtnAlignment::taEven: {
      // The free room is shared out between the characters; what does not divide goes one pixel a gap.
      const Integer room = width - Line.Left() - Line.Right() - 4;
      const Integer gaps = static_cast<Integer>(chars.size()) - 1;
      // Width 75 without margins leaves a room of 71. Four characters of 12 take 48, so 23 pixels
      // go into 3 gaps: 7 each, rest 2. The characters start at 2, 22, 42 and 61, and the last
      // ends at 73, two pixels before the edge.
      const Integer gap = (room - textWidth) / gaps;
      Integer rest = (room - textWidth) % gaps;
      Integer x = Line.Left() + 2;
      for (const AnsiString& ch : chars) {
        out(x + p, Y + p, ch);
        x += canvas->TextWidth(ch) + gap;
        // The rest is negative when the text is wider than the room, as C++ division rounds toward
        // zero: -4 over 3 gaps gives a gap of -1 and a rest of -1. The characters then overlap
        // evenly instead of running past the edge.
        if (rest > 0) {
          ++x;
          --rest;
        } else if (rest < 0) {
          --x;
          ++rest;
        }
      }
      break;
    }
  }
}

// What remains inside the frame: a client area of 75 by 26 leaves 71 by 22 for the normal and flat
// styles, 73 by 24 for the framed round one, and all of it for the frameless ones.
TRect TplButton::CaptionRoom() const {
  Integer frame = 0;
  switch (FButtonStyle) {
    case TplButtonStyle::bsNormal:
    case TplButtonStyle::bsFlat: frame = 2; break;
    case TplButtonStyle::bsRoundRect: frame = 1; break;
    case TplButtonStyle::bsFlatNoFrame:
    case TplButtonStyle::bsRoundRectNoFrame: break;
  }
  TRect room = ClientRect();
  InflateRect(room, -frame, -frame);
  return room;
}

void TplButton::PaintFrame(const TRect& Area) {
  TCanvas* canvas = Canvas();
  switch (FButtonStyle) {
    case TplButtonStyle::bsNormal:
      // Only this style has a pressed frame, two nested one-pixel rectangles. The others show a
      // press just by the shift from PressOffset.
      if (!FPressed) {
        DrawEdge(canvas, Area, EDGE_RAISED, BF_RECT);
      } else {
        TRect inner = Area;
        canvas->Brush()->SetColor(clBtnShadow);
        canvas->FrameRect(inner);
        InflateRect(inner, -1, -1);
        canvas->Brush()->SetColor(kPressedInnerColor);
        canvas->FrameRect(inner);
        canvas->Brush()->SetStyle(bsClear);
      }
      break;
    case TplButtonStyle::bsFlat:
      switch (FFlatFrameType) {
        case TplBtnFrameType::bffFlat: DrawEdge(canvas, Area, EDGE_BUMP, BF_RECT | BF_FLAT); break;
        case TplBtnFrameType::bffEtched: DrawEdge(canvas, Area, EDGE_ETCHED, BF_RECT); break;
        case TplBtnFrameType::bffBump: DrawEdge(canvas, Area, EDGE_BUMP, BF_RECT); break;
      }
      break;
    case TplButtonStyle::bsRoundRect:
      canvas->Pen()->SetStyle(psSolid);
      canvas->Pen()->SetWidth(1);
      canvas->Pen()->SetColor(kRoundFrameColor);
      canvas->Brush()->SetStyle(bsClear);
      canvas->RoundRect(0, 0, Width(), Height(), FRoundSize, FRoundSize);
      break;
    case TplButtonStyle::bsFlatNoFrame:
    case TplButtonStyle::bsRoundRectNoFrame:
      break;
  }
}

void TplButton::PaintFocusMark(const TRect& Area) {
  TCanvas* canvas = Canvas();
  if (RoundStyle()) {
    canvas->Pen()->SetStyle(psDot);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetColor(kRoundFocusColor);
    canvas->Brush()->SetStyle(bsClear);
    canvas->RoundRect(2, 2, Width() - 2, Height() - 2, 8, 8);
    // Puts the pen back to solid so that the dotted style does not stay on the canvas.
    canvas->Pen()->SetStyle(psSolid);
    return;
  }
  TRect mark = Area;
  InflateRect(mark, -3, -3);
  // The bump and etched frames move the right and bottom edge of the mark by one pixel, outward
  // and inward.
  if (FButtonStyle == TplButtonStyle::bsFlat && FFlatFrameType == TplBtnFrameType::bffBump) {
    ++mark.Right;
    ++mark.Bottom;
  } else if (FButtonStyle == TplButtonStyle::bsFlat && FFlatFrameType == TplBtnFrameType::bffEtched) {
    --mark.Right;
    --mark.Bottom;
  }
  // Harmless to the captions, which are already drawn; the next Paint sets the canvas font anew.
  canvas->Font()->SetColor(clWhite);
  canvas->DrawFocusRect(mark);
}

void TplButton::Resize() {
  TCustomPanel::Resize();
  // The region has a fixed size, so a button that grew would stay clipped to its old outline.
  // Square styles have no region to adjust.
  if (RoundStyle()) ApplyRegion();
  Repaint();
}

// ---- Mouse, keys and focus -------------------------------------------------------------------------------

void TplButton::CMMouseEnter() {
  TCustomPanel::CMMouseEnter();
  const TShiftState shift = KeyboardShiftState();
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  if (FHasFocus && FButtonStyle != TplButtonStyle::bsNormal) {
    // Saved only on the first entry. A second one without a leave between would save the gradient
    // as already off, and it would never come back.
    if (!FHovering) {
      FHovering = true;
      FGradationBeforeHover = FGradation;
    }
    SetGradation(false);
  }
  MouseEnter(shift, at.X, at.Y);
}

// A passive panel (HasFocus off) is no button.
bool TplButton::BlankButton() const {
  const TGraphic* graphic = FImage->Picture()->Graphic();
  // A picture that is hidden or has no content counts as none.
  const bool picture = FImage->Visible() && graphic != nullptr && !graphic->Empty();
  return FHasFocus && !picture && ShowsNoText(FCaptionA->Caption()) && ShowsNoText(FCaptionB->Caption());
}

void TplButton::CMMouseLeave() {
  TCustomPanel::CMMouseLeave();
  const TShiftState shift = KeyboardShiftState();
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  // The hover look ends with the Gradation the button had before it.
  if (FHovering) {
    FHovering = false;
    SetGradation(FGradationBeforeHover);
  }
  MouseLeave(shift, at.X, at.Y);
}

void TplButton::MouseEnter(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseEnter) OnMouseEnter(this, Shift, X, Y);
  if (FPressed) Repaint();
}

void TplButton::MouseLeave(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseLeave) OnMouseLeave(this, Shift, X, Y);
  // Leaving ends the press. Coming back with the mouse button still held does not press again,
  // since that takes a new MouseDown.
  FPressed = false;
  Repaint();
}

void TplButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    // CanFocus is asked first because focusing a disabled or hidden control raises an exception.
    if (FHasFocus && CanFocus()) SetFocus();
    FPressed = true;
    Repaint();
  }
  TCustomPanel::MouseDown(Button, Shift, X, Y);
}

void TplButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    // Released before the base class runs, so its handlers already find the button up.
    FPressed = false;
    Repaint();
  }
  TCustomPanel::MouseUp(Button, Shift, X, Y);
}

bool TplButton::CMDialogKey(Word Key, TShiftState Shift) {
  const bool plain = (Shift & (ssShift | ssCtrl | ssAlt)) == 0;
  // Enter works only on the button that has the focus, while Escape reaches the FCancel button
  // wherever the focus is.
  const bool hit = (Key == VK_RETURN && Screen->ActiveControl() == this) || (Key == VK_ESCAPE && FCancel);
  // A disabled or hidden button takes no key.
  if (hit && plain && FHasFocus && CanFocus()) {
    Click();
    return true;
  }
  return TCustomPanel::CMDialogKey(Key, Shift);
}

void TplButton::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_RETURN && Enabled()) {
    // An Enter no dialog key took (Shift+Enter, say) clicks without a modal result.
    Key = 0;
    TCustomPanel::Click();
    return;
  }
  TCustomPanel::KeyDown(Key, Shift);
}

void TplButton::KeyUp(Word& Key, TShiftState Shift) {
  if (Key == VK_RETURN) {
    FPressed = false;
    Repaint();
  }
  TCustomPanel::KeyUp(Key, Shift);
}

void TplButton::DoEnter() {
  // With FHasFocus off the base method is skipped too, so no enter event fires; DoExit matches
  // this.
  if (!FHasFocus) return;
  TCustomPanel::DoEnter();
  Repaint();
}

void TplButton::DoExit() {
  if (!FHasFocus) return;
  TCustomPanel::DoExit();
  Repaint();
}

void TplButton::Click() {
  FPressed = false;
  // Set before the handler runs, so the handler can still change it, for instance to 0 to keep a
  // modal form open.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  // The handler may destroy this button. The local copy keeps the flag alive beyond it, and the
  // member must not be touched until the flag says the button still exists.
  const std::shared_ptr<bool> live = FLive;
  TCustomPanel::Click();
  if (*live) Repaint();
}

void TplButton::CMEnabledChanged() {
  TCustomPanel::CMEnabledChanged();
  Repaint();
}

void TplButton::CMParentColorChanged() {
  TCustomPanel::CMParentColorChanged();
  // A button with a colour of its own looks the same after the parent's colour changes.
  if (ParentColor()) Repaint();
}
