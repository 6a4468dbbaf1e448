/*
 * Turns mouse, keyboard, action and group events into the look of a speed button and paints that
 * look. Event methods update FState, FDown, FMouseInside and FPressing and ask for a repaint;
 * Paint later derives colours, positions, glyph effect and frame from them. Down changes made by
 * this button go out through NotifyGroup, and those of other buttons come in through
 * ButtonPressed. Platform reports, mouse moves and the hover timer share one pair of enter and
 * leave methods. The mouse methods, Click and NotifyGroup copy FAlive before calling out and test
 * it afterwards, because a handler may delete the button.
 */
#include "controls/shine_speed_button.h"

#include <algorithm>

#include "platform/vcl/image_list.h"

namespace {

bool IsHotState(TShineButtonState State) { return State == sbsHotDown || State == sbsHot; }
bool IsDownState(TShineButtonState State) { return State == sbsHotDown || State == sbsDown; }

// A glyph as pixels: a copy taken to 32 bits, B, G, R and a cleared top byte in each pixel.
TGlyphPixels PixelsOf(const TBitmap* Bitmap) {
  TBitmap copy;
  copy.Assign(Bitmap);
  copy.SetPixelFormat(pf32bit);
  TGlyphPixels pixels(copy.Width(), copy.Height(), clBlack);
  for (Integer y = 0; y < copy.Height(); ++y) {
    const Byte* row = copy.ScanLine(y);
    for (Integer x = 0; x < copy.Width(); ++x) pixels.Set(x, y, RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]));
  }
  return pixels;
}

// A one-bit glyph in two colours: set bits in SetColour, clear bits in ClearColour.
TGlyphPixels PixelsOfMono(const TBitmap* Bitmap, TColor SetColour, TColor ClearColour) {
  TGlyphPixels pixels(Bitmap->Width(), Bitmap->Height(), ClearColour);
  for (Integer y = 0; y < Bitmap->Height(); ++y) {
    const Byte* row = Bitmap->ScanLine(y);
    for (Integer x = 0; x < Bitmap->Width(); ++x) {
      // The leftmost pixel is the highest bit of its byte: for x = 10 this tests byte 1 with 0x80
      // >> 2 = 0x20.
      if (row[x / 8] & (0x80 >> (x % 8))) pixels.Set(x, y, SetColour);
    }
  }
  return pixels;
}

// The reverse of PixelsOf. The format is set before the rows are written, because the offsets of 4
// * x hold only for 32-bit pixels.
void ToBitmap(const TGlyphPixels& Pixels, TBitmap* Bitmap) {
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetSize(Pixels.Width, Pixels.Height);
  for (Integer y = 0; y < Pixels.Height; ++y) {
    Byte* row = Bitmap->ScanLine(y);
    for (Integer x = 0; x < Pixels.Width; ++x) {
      const TColor c = Pixels.At(x, y);
      row[4 * x] = static_cast<Byte>(GetBValue(c));
      row[4 * x + 1] = static_cast<Byte>(GetGValue(c));
      row[4 * x + 2] = static_cast<Byte>(GetRValue(c));
      row[4 * x + 3] = 0;
    }
  }
}

// Draws Pixels at (X, Y) with the pixels of Key left out.
void DrawKeyed(TCanvas* Canvas, Integer X, Integer Y, const TGlyphPixels& Pixels, TColor Key) {
  TBitmap bitmap;
  ToBitmap(Pixels, &bitmap);
  bitmap.SetTransparentColor(Key);
  bitmap.SetTransparent(true);
  Canvas->Draw(X, Y, &bitmap);
}

// The top and left lines (Inset pixels in from the edges) in one colour, then the bottom and right ones.
void TopLeftLines(TCanvas* Canvas, Integer W, Integer H, Integer Inset, TColor Colour) {
  // LineTo leaves out its end point. With W = H = 25 and Inset 0 the lines run from (0, 24) up to
  // (0, 0) and right as far as (23, 0); the corner (24, 0) is left to BottomRightLines.
  Canvas->Pen()->SetColor(Colour);
  Canvas->MoveTo(Inset, H - 1 - Inset);
  Canvas->LineTo(Inset, Inset);
  Canvas->LineTo(W - 1 - Inset, Inset);
}

void BottomRightLines(TCanvas* Canvas, Integer W, Integer H, Integer Inset, TColor Colour) {
  Canvas->Pen()->SetColor(Colour);
  Canvas->MoveTo(W - 1 - Inset, Inset);
  Canvas->LineTo(W - 1 - Inset, H - 1 - Inset);
  // The line ends one pixel past the left end, at Inset - 1, so that the pixel at Inset is drawn
  // too. This covers the bottom left corner that TopLeftLines began with, so the two must be
  // called in that order.
  Canvas->LineTo(Inset - 1, H - 1 - Inset);
}

}  // namespace

// ---- TShineBtnColors -------------------------------------------------------------------------------------

TShineBtnColors::TShineBtnColors(TShineSpeedButton* Owner, TColor AColor) : FOwner(Owner), FColor(AColor) {}

void TShineBtnColors::Assign(const TPersistent* Source) {
  const auto* from = dynamic_cast<const TShineBtnColors*>(Source);
  if (from == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The fields are copied directly rather than through the setters, so the button is invalidated
  // once and not seven times. FOwner stays as it is: a set keeps belonging to its own button.
  FHighlight = from->FHighlight;
  FShadow = from->FShadow;
  FDarkShadow = from->FDarkShadow;
  FGradColor = from->FGradColor;
  FGradVertical = from->FGradVertical;
  FGradation = from->FGradation;
  FColor = from->FColor;
  Changed();
}

// The same copy asked for from the source's side. It cannot go round in circles, since Assign
// finds a TShineBtnColors as its source and does not come back here.
void TShineBtnColors::AssignTo(TPersistent* Dest) const {
  if (auto* to = dynamic_cast<TShineBtnColors*>(Dest)) {
    to->Assign(this);
    return;
  }
  TPersistent::AssignTo(Dest);
}

// Reached from the setters and Assign but not from the constructor, so a button still building its
// sets is not invalidated through them.
void TShineBtnColors::Changed() {
  if (FOwner != nullptr) FOwner->Invalidate();
}

void TShineBtnColors::SetHighlight(TColor Value) {
  FHighlight = Value;
  Changed();
}

void TShineBtnColors::SetShadow(TColor Value) {
  FShadow = Value;
  Changed();
}

void TShineBtnColors::SetDarkShadow(TColor Value) {
  FDarkShadow = Value;
  Changed();
}

void TShineBtnColors::SetGradColor(TColor Value) {
  FGradColor = Value;
  Changed();
}

void TShineBtnColors::SetGradVertical(bool Value) {
  FGradVertical = Value;
  Changed();
}

void TShineBtnColors::SetGradation(bool Value) {
  FGradation = Value;
  Changed();
}

void TShineBtnColors::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}

// ---- The link to an action -------------------------------------------------------------------------------

// Beside the link every control has (caption, enabled, visible, hint, click): the glyph and Down.
class TShineSpeedButton::TShineActionLink : public TActionLink {
 public:
  explicit TShineActionLink(TShineSpeedButton* Button) : FButton(Button) {}
  void Changed() override {
    if (Action() != nullptr) FButton->ActionChange(Action());
  }

 private:
  TShineSpeedButton* FButton;
};

// ---- TShineSpeedButton -----------------------------------------------------------------------------------

TShineSpeedButton::TShineSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner),
      FColors(std::make_unique<TShineBtnColors>(this, clBtnFace)),
      FPressedColors(std::make_unique<TShineBtnColors>(this, clBtnHighlight)),
      FActiveColors(std::make_unique<TShineBtnColors>(this, clHighlightText)),
      FActiveFont(std::make_unique<TFont>()),
      FGlyph(std::make_unique<TBitmap>()),
      FHoverTimer(new TTimer(this)),
      FAlive(std::make_shared<bool>(true)) {
  // The click comes from MouseUp, after a grouped button's Down changed.
  SetControlStyle((ControlStyle() | csOpaque | csDoubleClicks) & ~static_cast<unsigned>(csClickEvents));
  SetBounds(Left(), Top(), 25, 25);
  SetParentFont(false);
  Font()->SetColor(clBtnText);
  FActiveFont->SetColor(clHighlight);
  FActiveFont->OnChange = [this](TObject*) { Invalidate(); };
  // Set before OnChange is attached, so this first setting does not run the handler.
  FGlyph->SetTransparentColor(clOlive);
  // FGlyphPixels is a decoded copy of the bitmap and must be renewed at each change, including one
  // made through Glyph() and not SetGlyph.
  FGlyph->OnChange = [this](TObject*) {
    PrepareGlyph();
    Invalidate();
  };
  FHoverTimer->SetEnabled(false);
  FHoverTimer->SetInterval(200);
  // The timer stays off until CMMouseEnter starts it. It is owned as a component of this button,
  // which is why a plain pointer to it is enough.
  FHoverTimer->OnTimer = [this](TObject*) { HoverTimerTick(); };
}

TShineSpeedButton::~TShineSpeedButton() {
  *FAlive = false;
  // These handlers capture this. The font and the bitmap go after this body has run, and the timer
  // later still with the component's children, so none of them may call back into a half destroyed
  // button.
  FGlyph->OnChange = nullptr;
  FActiveFont->OnChange = nullptr;
  FHoverTimer->OnTimer = nullptr;
}

// ---- Properties ----

void TShineSpeedButton::SetGroupIndex(Integer Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  NotifyGroup();
}

// Passed on to the group, whose members take the value over in ButtonPressed, so that the setting
// is shared.
void TShineSpeedButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  NotifyGroup();
}

void TShineSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0 || Value == FDown) return;
  // A button that is down cannot be raised from here unless AllowAllUp is on. When another member
  // goes down, ButtonPressed clears FDown directly and so gets past this test.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  NotifyGroup();
  // A disabled button keeps sbsDisabled as its state; only FDown changes.
  if (Enabled()) FState = RestingState();
  Invalidate();
}

// Down picks the pair of looks and the mouse picks one of the two: down with the mouse inside
// gives sbsHotDown, up with the mouse outside gives sbsUp.
TShineButtonState TShineSpeedButton::RestingState() const {
  if (FDown) return FMouseInside ? sbsHotDown : sbsDown;
  return FMouseInside ? sbsHot : sbsUp;
}

void TShineSpeedButton::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  Invalidate();
}

// The setters of the face repaint when the value changed.
#define SHINE_SETTER(Name, Type, Field) \
  void TShineSpeedButton::Set##Name(Type Value) { \
    if (Value == Field) return;                   \
    Field = Value;                                \
    Invalidate();                                 \
  }
SHINE_SETTER(Alignment, TAlignment, FAlignment)
SHINE_SETTER(AlMargin, Integer, FAlMargin)
SHINE_SETTER(FrameType, TFrameType, FFrameType)
SHINE_SETTER(Transparent, bool, FTransparent)
SHINE_SETTER(ActiveFrame, bool, FActiveFrame)
SHINE_SETTER(UpFrame, bool, FUpFrame)
SHINE_SETTER(DownFrame, bool, FDownFrame)
SHINE_SETTER(ActiveImage, TActiveImageType, FActiveImage)
SHINE_SETTER(UpImage, TDecorationImageType, FUpImage)
SHINE_SETTER(DownImage, TDecorationImageType, FDownImage)
SHINE_SETTER(DisabledImage, TDecorationImageType, FDisabledImage)
SHINE_SETTER(DisabledHighlight, TColor, FDisabledHighlight)
SHINE_SETTER(DisabledShadow, TColor, FDisabledShadow)
SHINE_SETTER(ActiveColorsEnabled, bool, FActiveColorsEnabled)
SHINE_SETTER(ShineColor, TColor, FShineColor)
SHINE_SETTER(Layout, TButtonLayout, FLayout)
SHINE_SETTER(Margin, Integer, FMargin)
SHINE_SETTER(Spacing, Integer, FSpacing)
#undef SHINE_SETTER

void TShineSpeedButton::SetFontHighlight(TColor Value) {
  FFontHighlight = Value;
  Invalidate();
}

void TShineSpeedButton::SetFontShadow(TColor Value) {
  FFontShadow = Value;
  Invalidate();
}

// Nothing more is needed here, because the bitmap's OnChange decodes the new picture and repaints.
void TShineSpeedButton::SetGlyph(const TBitmap* Value) { FGlyph->Assign(Value); }

// A one-bit glyph is not decoded in advance: its two colours come from clWindow and the font when
// it is painted, and a stored copy would keep the old colours after the font changed.
void TShineSpeedButton::PrepareGlyph() {
  FMonoGlyph = !FGlyph->Empty() && FGlyph->PixelFormat() == pf1bit;
  FGlyphPixels = FGlyph->Empty() || FMonoGlyph ? TGlyphPixels() : PixelsOf(FGlyph.get());
}

// ---- Groups ----

// The group hears of this button through a stand-in platform speed button of the same index, AllowAllUp
// and Down, so that the platform's own speed buttons of the parent take part.
void TShineSpeedButton::NotifyGroup() {
  if (FGroupIndex == 0 || Parent() == nullptr) return;
  TSpeedButton notifier(nullptr);
  notifier.SetGroupIndex(FGroupIndex);
  notifier.SetAllowAllUp(true);
  notifier.SetDown(FDown);
  notifier.SetAllowAllUp(FAllowAllUp);
  TSpeedButton* const outer = FNotifier;
  FNotifier = &notifier;
  // The copy on the stack keeps the flag itself in existence after the button is gone, so the test
  // below reads valid memory and FNotifier is written only in a live button.
  const std::shared_ptr<bool> alive = FAlive;
  BroadcastButtonPressed(Parent(), FGroupIndex, &notifier);
  if (*alive) FNotifier = outer;
}

void TShineSpeedButton::ButtonPressed(Integer AGroupIndex, TSpeedButton* Sender) {
  // The broadcast also comes back to the button that sent it. Without the test for FNotifier a
  // button that has just gone down would see a down sender and raise itself again.
  if (AGroupIndex != FGroupIndex || Sender == nullptr || Sender == FNotifier) return;
  if (Sender->Down() && FDown) {
    // FDown is cleared without SetDown, so AllowAllUp does not stop it and no answering broadcast
    // is sent round the group.
    FDown = false;
    if (Enabled()) FState = RestingState();
    Invalidate();
  }
  FAllowAllUp = Sender->AllowAllUp();
}

// ---- Actions ----

TBasicAction* TShineSpeedButton::Action() const { return ControlAction(this); }

// Two links serve the action: the control's general one, and this class's own one for the glyph
// and Down. The second is made on first use and afterwards only pointed at the new action.
void TShineSpeedButton::SetAction(TBasicAction* Value) {
  SetControlAction(this, Value);
  if (Value == nullptr) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TShineActionLink>(this);
  FActionLink->SetAction(Value);
}

void TShineSpeedButton::ActionChange(TBasicAction* Sender) {
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (action == nullptr) return;
  const TActionList* list = action->ActionList();
  const TImageList* images = list != nullptr ? list->Images() : nullptr;
  // The picture is taken only while the glyph is empty. Once it has been taken the glyph is no
  // longer empty, so a later change of the action's ImageIndex does not replace it.
  if (FGlyph->Empty() && images != nullptr && action->ImageIndex() >= 0 && action->ImageIndex() < images->Count()) {
    TBitmap picture;
    picture.SetSize(images->Width(), images->Height());
    // Clear parts of the image show this fill, which gives the glyph a background colour for
    // PaintGlyph to leave out.
    picture.Canvas()->Brush()->SetColor(clFuchsia);
    picture.Canvas()->FillRect(Rect(0, 0, images->Width(), images->Height()));
    images->Draw(picture.Canvas(), 0, 0, action->ImageIndex());
    SetGlyph(&picture);
  }
  // SetDown keeps its own rules here: in a button without a group Checked has no effect, and
  // without AllowAllUp an unchecked action does not raise it.
  if (FActionCheckedDown) SetDown(action->Checked());
}

// ---- Mouse and keys ----

void TShineSpeedButton::MouseEnter(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseEnter) OnMouseEnter(this, Shift, X, Y);
}

void TShineSpeedButton::MouseLeave(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseLeave) OnMouseLeave(this, Shift, X, Y);
}

// While another control holds the mouse (a press that began elsewhere) the window system reports no
// entering, so only the button's own conditions are looked at here.
void TShineSpeedButton::CMMouseEnter() {
  const std::shared_ptr<bool> alive = FAlive;
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  if (!FEnterReported) {
    // Set before the event is fired, so that an enter arriving from inside the handler is not
    // reported twice. The event also comes for a disabled button; the hot look below does not.
    FEnterReported = true;
    MouseEnter(KeyboardShiftState(), at.X, at.Y);
  }
  if (!*alive || FMouseInside || !Enabled() || DragMode() == dmAutomatic) return;
  FMouseInside = true;
  if (FState == sbsUp) FState = sbsHot;
  if (FState == sbsDown) FState = sbsHotDown;
  Invalidate();
  FHoverTimer->SetEnabled(true);
}

bool TShineSpeedButton::BlankButton() const { return ShowsNoText(Caption()) && FGlyph->Empty(); }

TRect TShineSpeedButton::CaptionRoom() const {
  // With the default normal frame a 25 x 25 button leaves the rectangle from 2 to 23 both ways, 21
  // x 21 pixels.
  const Integer frame = !FUpFrame ? 0 : FFrameType == ftFlatFrame ? 1 : 2;
  TRect room = ClientRect();
  InflateRect(room, -frame, -frame);
  return room;
}

void TShineSpeedButton::CMMouseLeave() {
  const std::shared_ptr<bool> alive = FAlive;
  const TPoint at = ScreenToClient(Mouse->CursorPos());
  if (FEnterReported) {
    FEnterReported = false;
    MouseLeave(KeyboardShiftState(), at.X, at.Y);
  }
  // During a press the hot state is kept although the pointer has left. MouseUp clears FPressing
  // and then calls CheckHover, which completes the leave.
  if (!*alive || !FMouseInside || !Enabled() || FPressing) return;
  FHoverTimer->SetEnabled(false);
  FMouseInside = false;
  if (FState == sbsHot) FState = sbsUp;
  if (FState == sbsHotDown) FState = sbsDown;
  Invalidate();
}

// The timer switches itself off once there is no hover to watch. If the pointer has gone without a
// report, CMMouseLeave does the usual work and stops it.
void TShineSpeedButton::HoverTimerTick() {
  if (!FMouseInside || !Enabled() || FPressing) {
    FHoverTimer->SetEnabled(false);
    return;
  }
  if (!PtInRect(ClientRect(), ScreenToClient(Mouse->CursorPos()))) CMMouseLeave();
}

// May be called again and again with the same answer: the flags in the enter and leave methods
// make repeated calls do nothing.
void TShineSpeedButton::CheckHover(Integer X, Integer Y) {
  if (PtInRect(ClientRect(), Point(X, Y))) {
    CMMouseEnter();
  } else {
    CMMouseLeave();
  }
}

void TShineSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const std::shared_ptr<bool> alive = FAlive;
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!*alive || Button != mbLeft || !Enabled()) return;
  if (!FDown) {
    FState = sbsHotDown;
    Invalidate();
  }
  FPressing = true;
  // The second press of a double click arrives here with ssDouble. The base method is named
  // outright because this class's own DblClick is empty, so the event fires from this one place.
  if ((Shift & ssDouble) && IsDownState(FState)) TGraphicControl::DblClick();
}

void TShineSpeedButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  const std::shared_ptr<bool> alive = FAlive;
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!*alive) return;
  if (FPressing) {
    const bool inside = X > 0 && Y > 0 && X < Width() && Y < Height();
    // While the button is pressed the look follows the pointer: pressed over the button, back to
    // the look of Down when dragged off it. The comparison below avoids a repaint for each move.
    const TShineButtonState state = inside ? sbsHotDown : FDown ? sbsDown : sbsUp;
    if (state != FState) {
      FState = state;
      Invalidate();
    }
  } else if (!FMouseInside) {
    // Catches a pointer already over the button when no enter took effect, for example because the
    // button was disabled at that time.
    CheckHover(X, Y);
  }
}

void TShineSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const std::shared_ptr<bool> alive = FAlive;
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  // A release counts only after a press that began on this button and was not dropped since; Paint
  // drops it when the button is disabled.
  if (!*alive || !FPressing || Button != mbLeft) return;
  const bool inside = X >= 0 && X < Width() && Y >= 0 && Y < Height();
  if (FGroupIndex == 0) {
    FDown = false;
    FState = sbsUp;
    // Entering again below brings the hot look back while the pointer stays on the button.
    FMouseInside = false;
    if (inside) Invalidate();
  } else if (inside) {
    // Down changes before Click runs, so OnClick reads the new value. SetDown may refuse the
    // change, which is why the state below is taken from FDown again.
    SetDown(!FDown);
    if (*alive && Enabled()) {
      FState = FDown ? sbsHotDown : sbsHot;
      Invalidate();
    }
  } else {
    // Released outside, Down stays as it was. The hot look set here lasts only until CheckHover
    // below, which turns it into the plain one if the mouse counted as inside.
    FState = FDown ? sbsHotDown : sbsHot;
    Invalidate();
  }
  if (!*alive) return;
  // Must come before Click and CheckHover, because CMMouseLeave ignores a leave as long as
  // FPressing is set.
  FPressing = false;
  if (inside) Click();
  if (*alive) CheckHover(X, Y);
}

void TShineSpeedButton::Click() {
  if (!FClickDownHook) {
    TGraphicControl::Click();
    return;
  }
  const std::shared_ptr<bool> alive = FAlive;
  const TShineButtonState before = FState;
  FState = sbsHotDown;
  // Repaint paints at once. Invalidate would wait for the message loop, which does not run until
  // OnClick returns, and the pressed look would not be seen.
  Repaint();
  TGraphicControl::Click();
  if (!*alive) return;
  FState = before;
  Invalidate();
}

bool TShineSpeedButton::CMDialogChar(Word Key) {
  // False leaves the key to others. True means it was used, even if the click has deleted the
  // button.
  if (!FShowAccelChar || !IsAccel(Key, Caption()) || !Enabled() || !Visible() || Parent() == nullptr ||
      !Parent()->Showing()) {
    return false;
  }
  const std::shared_ptr<bool> alive = FAlive;
  if (FAccelCharDown) SetDown(!FDown);
  if (*alive) Click();
  return true;
}

void TShineSpeedButton::CMEnabledChanged() {
  // Down is lost both when the button is disabled and when it is enabled again, and the group is
  // not told.
  FDown = false;
  FState = Enabled() ? sbsUp : sbsDisabled;
  TGraphicControl::CMEnabledChanged();
}

// ---- Painting ----

TShineBtnColors* TShineSpeedButton::ColorsOf(TShineButtonState State) const {
  switch (State) {
    case sbsHot: return FActiveColorsEnabled ? FActiveColors.get() : FColors.get();
    case sbsHotDown: return FActiveColorsEnabled ? FActiveColors.get() : FPressedColors.get();
    case sbsDown: return FPressedColors.get();
    default: return FColors.get();
  }
}

// Straight onto the control when transparent; otherwise on a picture of the control's size, drawn at once.
void TShineSpeedButton::Paint() {
  TShineButtonState state = FState;
  if (!Enabled()) {
    state = sbsDisabled;
    // A press under way when the button is disabled is given up, so the later release does not
    // click.
    FPressing = false;
  }
  if (FTransparent) {
    PaintFace(Canvas(), state);
    return;
  }
  // A picture without area cannot be drawn on, and there would be nothing to show.
  if (Width() <= 0 || Height() <= 0) return;
  TBitmap face;
  face.SetPixelFormat(pf32bit);
  face.SetSize(Width(), Height());
  PaintFace(face.Canvas(), state);
  Canvas()->Draw(0, 0, &face);
}

void TShineSpeedButton::PaintFace(TCanvas* Canvas, TShineButtonState State) {
  if (!FTransparent && Width() > 0 && Height() > 0) PaintBackground(Canvas, ColorsOf(State));

  const TFont* font = IsHotState(State) ? FActiveFont.get() : Font();
  Canvas->SetFont(font);
  TPoint textSize;
  if (!Caption().empty()) {
    TRect measure = Rect(0, 0, 0, 0);
    // DT_CALCRECT measures without drawing. The prefix flag must match the one in PaintCaption, or
    // an "&" that is not shown would count towards the width.
    Canvas->DrawText(Caption(), measure, DT_CALCRECT | (FShowAccelChar ? 0 : DT_NOPREFIX));
    textSize = Point(measure.Width(), measure.Height());
  }
  const TPoint glyphSize = FGlyph->Empty() ? Point(0, 0) : Point(FGlyph->Width(), FGlyph->Height());
  TShineFaceLayout layout =
      ShineFaceLayout(Width(), Height(), glyphSize, textSize, FLayout, FMargin, FSpacing, FAlMargin);
  // Glyph and caption move one pixel right and down together, which makes the face look pushed in;
  // the frame stays in place.
  if (IsDownState(State)) {
    layout.GlyphPos.X += 1;
    layout.GlyphPos.Y += 1;
    OffsetRect(layout.TextRect, 1, 1);
  }
  PaintGlyph(Canvas, State, layout.GlyphPos);
  PaintCaption(Canvas, State, layout.TextRect);
  // The frame comes last so that a large glyph or a long caption cannot cover it.
  PaintFrame(Canvas, State);
}

void TShineSpeedButton::PaintBackground(TCanvas* Canvas, const TShineBtnColors* Set) {
  // System colours such as clBtnFace are only codes. They are turned into real red, green and blue
  // values before the gradient is worked out between them.
  const TColor start = ColorToRGB(Set->Color());
  Canvas->Brush()->SetStyle(bsSolid);
  if (!Set->Gradation()) {
    Canvas->Brush()->SetColor(start);
    Canvas->FillRect(ClientRect());
    return;
  }
  const TColor end = ColorToRGB(Set->GradColor());
  // One line of one pixel for each step: a face 25 wide with a left to right gradient is painted
  // as 25 columns, i from 0 to 24.
  const Integer n = Set->GradVertical() ? Height() : Width();
  for (Integer i = 0; i < n; ++i) {
    Canvas->Brush()->SetColor(GradientLineColor(start, end, i, n));
    Canvas->FillRect(Set->GradVertical() ? Rect(0, i, Width(), i + 1) : Rect(i, 0, i + 1, Height()));
  }
}

void TShineSpeedButton::PaintGlyph(TCanvas* Canvas, TShineButtonState State, const TPoint& At) {
  if (FGlyph->Empty()) return;
  const TGlyphPixels glyph =
      FMonoGlyph ? PixelsOfMono(FGlyph.get(), ColorToRGB(clWindow), ColorToRGB(Font()->Color())) : FGlyphPixels;
  if (glyph.Empty()) return;
  // Taken before an effect is applied, since the effect may change the pixels it is read from.
  const TColor background = glyph.Background();
  // Only diDefault is embossed; with another DisabledImage a disabled glyph goes through the
  // switch below.
  if (State == sbsDisabled && FDisabledImage == diDefault) {
    // Embossed: the edges of the shape in DisabledHighlight one pixel down and right, then in DisabledShadow.
    const std::vector<bool> mask = DisabledEdgeMask(glyph);
    const auto edges = [&](TColor Colour) {
      // Flipping the lowest bit gives a key that differs from Colour whatever Colour is, so the
      // marks themselves are not left out: 0xFFFFFF has the key 0xFFFFFE, 0x808080 has 0x808081.
      const TColor key = Colour ^ 1;
      TGlyphPixels marks(glyph.Width, glyph.Height, key);
      for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i]) marks.Pixels[i] = Colour;
      }
      return marks;
    };
    const TColor light = ColorToRGB(FDisabledHighlight);
    const TColor dark = ColorToRGB(FDisabledShadow);
    // The light copy goes first, so the dark one lies on top where they overlap and the light
    // shows only along the lower right edges.
    DrawKeyed(Canvas, At.X + 1, At.Y + 1, edges(light), light ^ 1);
    DrawKeyed(Canvas, At.X, At.Y, edges(dark), dark ^ 1);
    return;
  }
  TGlyphPixels shown;
  switch (State) {
    case sbsHot:
    case sbsHotDown:
      shown = ApplyActiveImage(glyph, FActiveImage, ColorToRGB(FShineColor));
      break;
    case sbsDown:
      shown = ApplyDecorationImage(glyph, FDownImage, ColorToRGB(FColors->Color()));
      break;
    case sbsDisabled:
      shown = ApplyDecorationImage(glyph, FDisabledImage, ColorToRGB(FColors->Color()));
      break;
    default:
      shown = ApplyDecorationImage(glyph, FUpImage, ColorToRGB(FColors->Color()));
      break;
  }
  // The glyph's own background is the transparent colour, even where a glow has covered that corner.
  DrawKeyed(Canvas, At.X, At.Y, shown, background);
}

void TShineSpeedButton::PaintCaption(TCanvas* Canvas, TShineButtonState State, TRect TextRect) {
  if (Caption().empty()) return;
  Cardinal flags = FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  // A solid brush would fill the boxes behind the letters and cover the face, and also the shadow
  // copies drawn first.
  Canvas->Brush()->SetStyle(bsClear);
  TFont* font = Canvas->Font();
  // Read before the first draw, because draw changes the colour of this same font.
  const TColor colour = font->Color();
  const auto draw = [&](TColor Colour, Integer Dx, Integer Dy) {
    // A fresh copy for each call keeps the offsets from adding up.
    TRect r = TextRect;
    OffsetRect(r, Dx, Dy);
    font->SetColor(Colour);
    Canvas->DrawText(Caption(), r, flags);
  };
  if (State == sbsDisabled) {
    draw(FDisabledHighlight, 1, 1);
    draw(FDisabledShadow, 0, 0);
    return;
  }
  // The offset copies go under the caption, which is drawn last in its own colour.
  if (FFontShadow != clNone) draw(FFontShadow, 1, 1);
  if (FFontHighlight != clNone) draw(FFontHighlight, -1, -1);
  draw(colour, 0, 0);
}

void TShineSpeedButton::PaintFrame(TCanvas* Canvas, TShineButtonState State) {
  const bool down = IsDownState(State);
  bool framed = false;
  switch (State) {
    case sbsHotDown: case sbsHot: framed = FActiveFrame; break;
    case sbsDown: framed = FDownFrame; break;
    default: framed = FUpFrame; break;
  }
  if (!framed) return;
  const TShineBtnColors* set = ColorsOf(State);
  const TColor highlight = set->Highlight();
  const TColor shadow = set->Shadow();
  const Integer w = Width();
  const Integer h = Height();
  // The pen is set up in full, since a transparent button paints on the control's own canvas,
  // where other settings may remain.
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetMode(pmCopy);
  switch (FFrameType) {
    case ftFlatFrame:
      // Exchanging light and shadow is what makes the same two lines look raised or sunken.
      TopLeftLines(Canvas, w, h, 0, down ? shadow : highlight);
      BottomRightLines(Canvas, w, h, 0, down ? highlight : shadow);
      break;
    case ftNormalFrame:
      if (down) {
        // Pressed, the double line is at the top left and the bottom right has one light line;
        // raised, it is the other way round.
        TopLeftLines(Canvas, w, h, 0, set->DarkShadow());
        TopLeftLines(Canvas, w, h, 1, shadow);
        BottomRightLines(Canvas, w, h, 0, highlight);
      } else {
        TopLeftLines(Canvas, w, h, 0, highlight);
        BottomRightLines(Canvas, w, h, 0, set->DarkShadow());
        BottomRightLines(Canvas, w, h, 1, shadow);
      }
      break;
    case ftEnclosedFrame: {
      // Drawn one pixel in, because the outermost ring belongs to the outline below.
      TopLeftLines(Canvas, w, h, 1, down ? shadow : highlight);
      BottomRightLines(Canvas, w, h, 1, down ? highlight : shadow);
      // The outline comes from Colors even in the down look, where the lines inside it come from
      // PressedColors; only a hot look with ActiveColorsEnabled changes it.
      const TShineBtnColors* outline = IsHotState(State) && FActiveColorsEnabled ? FActiveColors.get() : FColors.get();
      Canvas->Brush()->SetStyle(bsSolid);
      // FrameRect draws its one pixel border with the brush, not with the pen used for the lines.
      Canvas->Brush()->SetColor(outline->DarkShadow());
      Canvas->FrameRect(Rect(0, 0, w, h));
      break;
    }
  }
}
