// Buttons with pictures: TBitBtn, a push button with a glyph and the stock kinds (OK, キャンセル, ...), and
// TSpeedButton, a painted tool button that can stay down, alone or as one of a group of its parent in which
// at most one is down. A glyph bitmap holds NumGlyphs pictures side by side (up, disabled, pressed, down);
// the colour of its bottom-left pixel is transparent. Each button owns its glyph. Main thread only.
#pragma once

#include <memory>

#include <QImage>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/std_ctrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
using TNumGlyphs = Integer;  // 1 to 4

// Where the glyph's top-left and the caption's rectangle go in Client for a glyph and a caption of those
// sizes (0 x 0 when absent). Margin -1 centres the block of glyph, Spacing and caption (Spacing -1 as well:
// the free room is shared in three equal parts around and between them); otherwise the block stands Margin
// from the edge the glyph is on. The other direction is centred.
void ButtonLayoutRects(const TRect& Client, const TPoint& GlyphSize, const TPoint& TextSize, TButtonLayout Layout,
                       Integer Margin, Integer Spacing, TPoint& GlyphPos, TRect& TextRect);

// The picture of one state taken from a glyph bitmap of NumGlyphs cells, its transparent colour made clear;
// a state the bitmap has no cell for takes the up picture (the disabled one greyed). Null for an empty glyph.
QImage GlyphImage(const TBitmap* Glyph, TNumGlyphs NumGlyphs, TButtonState State);

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;
  AnsiString ClassName() const override { return "TBitBtn"; }

  // A stock kind sets the caption, ModalResult, Default (bkOK, bkYes) or Cancel (bkCancel, bkNo) and shows
  // its own picture; it reads back as bkCustom once those (or the glyph) were changed since. A bkClose
  // button closes its form instead of firing OnClick.
  TBitBtnKind Kind() const;
  void SetKind(TBitBtnKind Value);
  TBitmap* Glyph() const { return FGlyph.get(); }
  // Copies Value (nullptr empties the glyph); a glyph as wide as a whole number (up to 4) of its height
  // sets NumGlyphs to that number.
  void SetGlyph(const TBitmap* Value);
  TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer Value);
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer Value);

  void Click() override;
  bool BlankButton() const override;

 protected:
  bool PaintWidget() override;

 private:
  std::unique_ptr<TBitmap> FGlyph;
  TBitBtnKind FKind = bkCustom;
  bool FModifiedGlyph = false;
  TNumGlyphs FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FMargin = -1;
  Integer FSpacing = 4;
  std::unique_ptr<TCanvas> FFaceCanvas;
};

class TSpeedButton;

// A control that takes part in the speed-button groups of its parent: it hears every button of a group
// that goes down (or changes its group or AllowAllUp).
class TButtonGroupMember {
 public:
  virtual ~TButtonGroupMember() = default;
  virtual void ButtonPressed(Integer GroupIndex, TSpeedButton* Sender) = 0;
};

// Tells every member among Parent's controls that Sender of GroupIndex changed.
void BroadcastButtonPressed(TWinControl* Parent, Integer GroupIndex, TSpeedButton* Sender);

class TSpeedButton : public TGraphicControl, public TButtonGroupMember {
 public:
  // 23 x 22, up, in no group.
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;
  AnsiString ClassName() const override { return "TSpeedButton"; }

  // Buttons of one parent with the same non-zero index form a group in which at most one is down.
  Integer GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value);
  // Only a grouped button goes down. Without AllowAllUp a down button stays down until another of its
  // group goes down (setting Down false does nothing then); a click of a down button leaves it down.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  // Shared by the whole group: setting it on one sets it on all.
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  // No frame until the pointer is over the button (or it is down).
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  // A flat button shows its parent through the face.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(const TBitmap* Value);
  TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer Value);
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  TButtonState State() const { return FState; }

  // A double click counts only on a down button.
  void DblClick() override;
  void ButtonPressed(Integer AGroupIndex, TSpeedButton* Sender) override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;
  void CMEnabledChanged() override;
  bool BlankButton() const override;
  // Inside its bevel: two pixels, one when flat.
  TRect CaptionRoom() const override;

 protected:
  // A left press released inside: OnMouseUp, then a grouped button toggles Down, then OnClick.
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Paint() override;

 private:
  void UpdateExclusive();

  std::unique_ptr<TBitmap> FGlyph;
  Integer FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FFlat = false;
  bool FTransparent = true;
  TNumGlyphs FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FMargin = -1;
  Integer FSpacing = 4;
  TButtonState FState = bsUp;
  bool FDragging = false;
  bool FMouseInControl = false;
};
