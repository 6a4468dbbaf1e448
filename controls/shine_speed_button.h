// TShineSpeedButton, the program's painted tool button: a flat or framed face in one of three colour sets
// (TShineBtnColors), a glyph with an effect for each look (lit by ShineColor under the mouse), a caption in
// its own fonts, grouped down buttons that share the platform's speed-button groups, and an embossed
// disabled look. The button owns its colour sets, fonts, glyph and hover timer. Main thread only.
#pragma once

#include <memory>

#include "controls/shine_effects.h"
#include "platform/vcl/action_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/timer.h"

class TShineSpeedButton;

enum TFrameType { ftFlatFrame, ftNormalFrame, ftEnclosedFrame };

// The looks of the button, in the order the painting compares them.
enum TShineButtonState {
  sbsHotDown,  // the mouse is held down over the button, or a down button is under the mouse
  sbsDown,     // Down, the mouse elsewhere
  sbsHot,      // the mouse over an up button
  sbsUp,
  sbsDisabled
};

// One colour set of a button's face and frame. Every change repaints the button that owns the set.
class TShineBtnColors : public TPersistent {
 public:
  // Owner may be nullptr (a set on its own notifies nobody).
  TShineBtnColors(TShineSpeedButton* Owner, TColor AColor);
  AnsiString ClassName() const override { return "TShineBtnColors"; }
  // From another set: all seven values, then this set's button repaints.
  void Assign(const TPersistent* Source) override;

  TColor Highlight() const { return FHighlight; }
  void SetHighlight(TColor Value);
  TColor Shadow() const { return FShadow; }
  void SetShadow(TColor Value);
  TColor DarkShadow() const { return FDarkShadow; }
  void SetDarkShadow(TColor Value);
  // The face goes from Color to GradColor when Gradation is on: left to right, or top to bottom with
  // GradVertical.
  TColor GradColor() const { return FGradColor; }
  void SetGradColor(TColor Value);
  bool GradVertical() const { return FGradVertical; }
  void SetGradVertical(bool Value);
  bool Gradation() const { return FGradation; }
  void SetGradation(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  void Changed();

  TShineSpeedButton* FOwner;
  TColor FHighlight = clBtnHighlight;
  TColor FShadow = clBtnShadow;
  TColor FDarkShadow = clWindowFrame;
  TColor FGradColor = 0xFF0000;
  bool FGradVertical = false;
  bool FGradation = false;
  TColor FColor;
};

class TShineSpeedButton : public TGraphicControl, public TButtonGroupMember {
 public:
  // 25 x 25, up, no caption, in no group; the colour sets Colors clBtnFace, ActiveColors clHighlightText
  // and PressedColors clBtnHighlight; Font clBtnText and ActiveFont clHighlight, its own (not the parent's).
  explicit TShineSpeedButton(TComponent* AOwner);
  ~TShineSpeedButton() override;
  AnsiString ClassName() const override { return "TShineSpeedButton"; }

  // Buttons of one parent with the same non-zero index form a group in which at most one is down; the
  // platform's speed buttons of that parent and index belong to it as well.
  Integer GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value);
  // Only a grouped button goes down; without AllowAllUp a down button stays down until another of its
  // group goes down.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  // The caption's "&" marks its shortcut letter (Alt with the letter clicks the button).
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // The shortcut letter toggles Down before it clicks.
  bool AccelCharDown() const { return FAccelCharDown; }
  void SetAccelCharDown(bool Value) { FAccelCharDown = Value; }
  // The hot down look shows while OnClick runs.
  bool ClickDownHook() const { return FClickDownHook; }
  void SetClickDownHook(bool Value) { FClickDownHook = Value; }
  // Down follows the Checked of the linked action.
  bool ActionCheckedDown() const { return FActionCheckedDown; }
  void SetActionCheckedDown(bool Value) { FActionCheckedDown = Value; }

  // ---- Face ----
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // 0 or more widens the caption's rectangle (see ShineFaceLayout); -1 leaves it the caption's size.
  Integer AlMargin() const { return FAlMargin; }
  void SetAlMargin(Integer Value);
  TFrameType FrameType() const { return FFrameType; }
  void SetFrameType(TFrameType Value);
  // No background: the face is painted straight onto the parent.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Whether a frame shows in the hot states, in the up and disabled states and in the down state.
  bool ActiveFrame() const { return FActiveFrame; }
  void SetActiveFrame(bool Value);
  bool UpFrame() const { return FUpFrame; }
  void SetUpFrame(bool Value);
  bool DownFrame() const { return FDownFrame; }
  void SetDownFrame(bool Value);
  TActiveImageType ActiveImage() const { return FActiveImage; }
  void SetActiveImage(TActiveImageType Value);
  TDecorationImageType UpImage() const { return FUpImage; }
  void SetUpImage(TDecorationImageType Value);
  TDecorationImageType DownImage() const { return FDownImage; }
  void SetDownImage(TDecorationImageType Value);
  TDecorationImageType DisabledImage() const { return FDisabledImage; }
  void SetDisabledImage(TDecorationImageType Value);
  TColor DisabledHighlight() const { return FDisabledHighlight; }
  void SetDisabledHighlight(TColor Value);
  TColor DisabledShadow() const { return FDisabledShadow; }
  void SetDisabledShadow(TColor Value);
  // Up, disabled, and hot unless ActiveColorsEnabled; down, and hot down unless ActiveColorsEnabled; the
  // hot states when ActiveColorsEnabled is on. Setting a set copies it.
  TShineBtnColors* Colors() const { return FColors.get(); }
  void SetColors(const TShineBtnColors* Value) { FColors->Assign(Value); }
  TShineBtnColors* PressedColors() const { return FPressedColors.get(); }
  void SetPressedColors(const TShineBtnColors* Value) { FPressedColors->Assign(Value); }
  TShineBtnColors* ActiveColors() const { return FActiveColors.get(); }
  void SetActiveColors(const TShineBtnColors* Value) { FActiveColors->Assign(Value); }
  bool ActiveColorsEnabled() const { return FActiveColorsEnabled; }
  void SetActiveColorsEnabled(bool Value);
  // The light of ActiveImage.
  TColor ShineColor() const { return FShineColor; }
  void SetShineColor(TColor Value);
  // The caption font of the hot states (Font serves the others).
  TFont* ActiveFont() const { return FActiveFont.get(); }
  void SetActiveFont(const TFont* Value) { FActiveFont->Assign(Value); }
  // clNone, or the colour the caption is first drawn in one pixel up and left (down and right).
  TColor FontHighlight() const { return FFontHighlight; }
  void SetFontHighlight(TColor Value);
  TColor FontShadow() const { return FFontShadow; }
  void SetFontShadow(TColor Value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  // -1 centres glyph and caption together.
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer Value);
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  // Setting copies the picture; nullptr empties it.
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(const TBitmap* Value);

  // The look the button has now (a disabled button paints as sbsDisabled whatever this says).
  TShineButtonState State() const { return FState; }

  // The linked action: caption, enabled, visible, hint and click as any control's; an empty glyph takes
  // the action's picture, and with ActionCheckedDown Down follows Checked. nullptr ends the link.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);

  // The pointer entered or left the button (Shift the keys and mouse buttons held, X and Y the pointer in
  // client coordinates).
  TMouseMoveEvent OnMouseEnter;
  TMouseMoveEvent OnMouseLeave;

  void Click() override;
  // A double click counts only in the down looks; it comes with the second press.
  void DblClick() override {}
  void ButtonPressed(Integer AGroupIndex, TSpeedButton* Sender) override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;
  bool BlankButton() const override;
  // Inside the frame it shows when up: one pixel for the flat frame, two for the others, none without one.
  TRect CaptionRoom() const override;
  void CMEnabledChanged() override;
  bool CMDialogChar(Word Key) override;

  // The hover timer (every 200 ms while the mouse is inside) catches a leave the window system did not
  // report; tests tick it by hand.
  TTimer* HoverTimer() const { return FHoverTimer; }

 protected:
  virtual void MouseEnter(TShiftState Shift, Integer X, Integer Y);
  virtual void MouseLeave(TShiftState Shift, Integer X, Integer Y);
  virtual void ActionChange(TBasicAction* Sender);
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Paint() override;

 private:
  class TShineActionLink;
  friend class TShineBtnColors;

  void NotifyGroup();
  // Enter or leave by where the pointer is now (X, Y in client coordinates).
  void CheckHover(Integer X, Integer Y);
  void HoverTimerTick();
  void PrepareGlyph();
  TShineBtnColors* ColorsOf(TShineButtonState State) const;
  void PaintFace(TCanvas* Canvas, TShineButtonState State);
  void PaintBackground(TCanvas* Canvas, const TShineBtnColors* Set);
  void PaintGlyph(TCanvas* Canvas, TShineButtonState State, const TPoint& At);
  void PaintCaption(TCanvas* Canvas, TShineButtonState State, TRect TextRect);
  void PaintFrame(TCanvas* Canvas, TShineButtonState State);
  // The state that stands for Down and the mouse now.
  TShineButtonState RestingState() const;

  std::unique_ptr<TShineBtnColors> FColors;
  std::unique_ptr<TShineBtnColors> FPressedColors;
  std::unique_ptr<TShineBtnColors> FActiveColors;
  std::unique_ptr<TFont> FActiveFont;
  std::unique_ptr<TBitmap> FGlyph;
  TGlyphPixels FGlyphPixels;  // the glyph as 32-bit pixels; a one-bit glyph is turned at paint time
  bool FMonoGlyph = false;
  TTimer* FHoverTimer;
  std::unique_ptr<TShineActionLink> FActionLink;
  std::shared_ptr<bool> FAlive;
  TSpeedButton* FNotifier = nullptr;  // the stand-in this button is telling its group through

  TShineButtonState FState = sbsUp;
  bool FPressing = false;
  bool FMouseInside = false;
  // OnMouseEnter has fired and OnMouseLeave not since: the window system's enter and the moves that find
  // the pointer over the button tell of one coming in.
  bool FEnterReported = false;
  Integer FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FShowAccelChar = true;
  bool FAccelCharDown = false;
  bool FClickDownHook = false;
  bool FActionCheckedDown = false;
  TAlignment FAlignment = taCenter;
  Integer FAlMargin = -1;
  TFrameType FFrameType = ftNormalFrame;
  bool FTransparent = false;
  bool FActiveFrame = true;
  bool FUpFrame = true;
  bool FDownFrame = true;
  TActiveImageType FActiveImage = aiFrameLight;
  TDecorationImageType FUpImage = diDefault;
  TDecorationImageType FDownImage = diDefault;
  TDecorationImageType FDisabledImage = diDefault;
  TColor FDisabledHighlight = clBtnHighlight;
  TColor FDisabledShadow = clBtnShadow;
  bool FActiveColorsEnabled = false;
  TColor FShineColor = 0x00FFFF;
  TColor FFontHighlight = clNone;
  TColor FFontShadow = clNone;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FMargin = -1;
  Integer FSpacing = 4;
};
