// TplButton, the program's panel push button: a vertical gradient (or plain colour), an optional picture and
// two caption lines with their own alignment, framed by its ButtonStyle (raised, flat, frameless, or a window
// with round corners). It takes the focus, is clicked by Enter while focused and by Escape as a cancel
// button, hands its ModalResult to its form, and shows a one-pixel press offset. The button owns its two
// captions and its image; each of them keeps a pointer to the button and repaints it. Main thread only.
#pragma once

#include <memory>

#include "base/entry_look_button.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"

// Scoped: taCenter and its neighbours would meet the platform's TAlignment otherwise.
enum class TplBtnAlignment { taCenter, taLeft, taRight, taEven };
enum class TplButtonStyle { bsNormal, bsFlat, bsFlatNoFrame, bsRoundRect, bsRoundRectNoFrame };
enum class TplBtnFrameType { bffFlat, bffEtched, bffBump };

class TplButton;

// One caption line of a button.
class TplBtnCaption : public TPersistent {
 public:
  explicit TplBtnCaption(TplButton* Button) : FButton(Button) {}
  AnsiString ClassName() const override { return "TplBtnCaption"; }
  // From another caption: the four values, then the button repaints.
  void Assign(const TPersistent* Source) override;

  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value);
  TplBtnAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TplBtnAlignment Value);
  // The left margin of taLeft and taEven, the right one of taRight and taEven.
  Integer Left() const { return FLeft; }
  void SetLeft(Integer Value);
  Integer Right() const { return FRight; }
  void SetRight(Integer Value);

 private:
  friend class TplButton;
  void Changed();

  TplButton* FButton;
  AnsiString FCaption;
  TplBtnAlignment FAlignment = TplBtnAlignment::taCenter;
  Integer FLeft = 0;
  Integer FRight = 0;
  bool FGiven = false;  // set by the program (not taken from the button's name)
};

// The picture of a button and where it stands. Only a bitmap or an icon is kept: any other kind of graphic
// given to Picture leaves it empty.
class TplBtnImage : public TPersistent {
 public:
  explicit TplBtnImage(TplButton* Button);
  ~TplBtnImage() override;
  AnsiString ClassName() const override { return "TplBtnImage"; }
  // From another image: the picture's content, the position and the flags.
  void Assign(const TPersistent* Source) override;

  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(const TPicture* Value) { FPicture->Assign(Value); }
  // x of the picture; a negative value counts from the right edge (button width + value). Setting it
  // switches HorzCenter off.
  Integer Left() const { return FLeft; }
  void SetLeft(Integer Value);
  // Setting it switches VertCenter off.
  Integer Top() const { return FTop; }
  void SetTop(Integer Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Handed to a bitmap as its transparency before it is drawn.
  bool TransParent() const { return FTransParent; }
  void SetTransParent(bool Value);
  // Top (Left) follows (button height (width) - picture height (width)) div 2 at every paint.
  bool VertCenter() const { return FVertCenter; }
  void SetVertCenter(bool Value);
  bool HorzCenter() const { return FHorzCenter; }
  void SetHorzCenter(bool Value);

 private:
  friend class TplButton;
  void PictureChanged();

  TplButton* FButton;
  std::unique_ptr<TPicture> FPicture;
  Integer FLeft = 10;
  Integer FTop = 0;
  bool FVisible = true;
  bool FTransParent = false;
  bool FVertCenter = true;
  bool FHorzCenter = false;
};

class TplButton : public TCustomPanel, public TEntryLookButton {
 public:
  // 75 x 26, colour clBtnFace, a tab stop, gradient on from white to 0xC0C0C0, bsNormal.
  explicit TplButton(TComponent* AOwner);
  ~TplButton() override;
  AnsiString ClassName() const override { return "TplButton"; }

  // The first parent the button gets shows its Name as CaptionA, until the program gives CaptionA a text;
  // a new name is followed while the caption is still the name.
  void SetParent(TWinControl* AParent) override;
  void SetName(const AnsiString& NewName) override;

  TplButtonStyle ButtonStyle() const { return FButtonStyle; }
  // The round styles shape the window as a rectangle (0, 0, width + 1, height + 1) with corners of 10 x 10;
  // the other styles take that shape away.
  void SetButtonStyle(TplButtonStyle Value);
  // Escape clicks the button.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  // The gradient instead of the plain Color; switching it on switches ParentColor off.
  bool Gradation() const { return FGradation; }
  void SetGradation(bool Value);
  TColor GradBeginColor() const { return FGradBeginColor; }
  void SetGradBeginColor(TColor Value);
  TColor GradEndColor() const { return FGradEndColor; }
  void SetGradEndColor(TColor Value);
  // Off, the button is a passive panel: no focus, no press offset, no hover look, no dialog keys.
  bool HasFocus() const { return FHasFocus; }
  void SetHasFocus(bool Value);
  // Given to the parent form on every click (mrNone too).
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TplBtnImage* Image() const { return FImage.get(); }
  void SetImage(const TplBtnImage* Value);
  TplBtnCaption* CaptionA() const { return FCaptionA.get(); }
  void SetCaptionA(const TplBtnCaption* Value);
  TplBtnCaption* CaptionB() const { return FCaptionB.get(); }
  void SetCaptionB(const TplBtnCaption* Value);
  // Pixels between the two lines.
  Integer CaptionLineSpace() const { return FCaptionLineSpace; }
  void SetCaptionLineSpace(Integer Value);
  // The first line's y; setting it switches CaptionVertCenter off. While centred, each paint stores the y
  // it computed here.
  Integer CaptionTop() const { return FCaptionTop; }
  void SetCaptionTop(Integer Value);
  bool CaptionVertCenter() const { return FCaptionVertCenter; }
  void SetCaptionVertCenter(bool Value);
  TplBtnFrameType FlatFrameType() const { return FFlatFrameType; }
  void SetFlatFrameType(TplBtnFrameType Value);

  // True while the left button is held down on it.
  bool Pressed() const { return FPressed; }

  // The pointer entering and leaving, with the shift state and the pointer in client coordinates. (They
  // stand in for the plain control's events of these names.)
  TMouseMoveEvent OnMouseEnter;
  TMouseMoveEvent OnMouseLeave;

  // The entry look of a field: the gradient goes while the field has the focus. While the pointer is over
  // a flat or round button, the value is the one the button goes back to when the pointer leaves.
  void SetEntryGradation(bool On) override;
  void MovePointerToCentre() override;

  void Click() override;
  bool CMDialogKey(Word Key, TShiftState Shift) override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;
  bool BlankButton() const override;
  // Inside the frame its ButtonStyle draws: two pixels for the raised and flat frames, one for the round
  // one, none without a frame.
  TRect CaptionRoom() const override;
  void CMEnabledChanged() override;
  void CMParentColorChanged() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

 protected:
  void Loaded() override;
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // Fire OnMouseEnter and OnMouseLeave.
  virtual void MouseEnter(TShiftState Shift, Integer X, Integer Y);
  virtual void MouseLeave(TShiftState Shift, Integer X, Integer Y);

 private:
  friend class TplBtnCaption;
  friend class TplBtnImage;
  bool RoundStyle() const;
  void ApplyRegion();
  // 1 while pressed with HasFocus on, else 0.
  Integer PressOffset() const;
  void PaintGradient(const TRect& Area);
  void PaintPicture();
  void PaintCaption(const TplBtnCaption& Line, Integer Y);
  void PaintFrame(const TRect& Area);
  void PaintFocusMark(const TRect& Area);

  std::unique_ptr<TplBtnCaption> FCaptionA;
  std::unique_ptr<TplBtnCaption> FCaptionB;
  std::unique_ptr<TplBtnImage> FImage;
  bool FPressed = false;
  bool FCaptionInitialised = false;
  Integer FRoundSize = 10;
  TplButtonStyle FButtonStyle = TplButtonStyle::bsNormal;
  bool FCancel = false;
  bool FGradation = true;
  TColor FGradBeginColor = static_cast<TColor>(0xFFFFFF);
  TColor FGradEndColor = static_cast<TColor>(0xC0C0C0);
  bool FHasFocus = true;
  TModalResult FModalResult = mrNone;
  Integer FCaptionLineSpace = 4;
  Integer FCaptionTop = 0;
  bool FCaptionVertCenter = true;
  TplBtnFrameType FFlatFrameType = TplBtnFrameType::bffFlat;
  // The hover look of flat and round buttons: the Gradation to give back when the pointer leaves.
  bool FHovering = false;
  bool FGradationBeforeHover = true;
  bool FPainting = false;
  // False once the button is gone, for the code after a handler that may free it.
  std::shared_ptr<bool> FLive = std::make_shared<bool>(true);
};
