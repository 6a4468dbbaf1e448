// The smaller extended controls: TBevel (a painted box, frame or line), TShape (a painted figure with its own
// pen and brush), TImage (a picture shown at its size, stretched, kept in proportion or centred, with a canvas
// onto a bitmap picture), TRadioGroup (a group box of radio buttons made from its Items), TScrollBox (a box
// whose children scroll when they reach past it) and TLabeledEdit (an edit with a label that follows it). Each
// owns what it paints with. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/item_strings.h"
#include "platform/vcl/label.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/std_ctrls.h"

class QScrollBar;

// ---- TBevel ----------------------------------------------------------------------------------------------
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
 public:
  // 50 x 50, a lowered box.
  explicit TBevel(TComponent* AOwner);
  AnsiString ClassName() const override { return "TBevel"; }
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle Value);

 protected:
  // Lowered: shadow above and left, highlight below and right; raised the other way round. A line is a
  // shadow line beside a highlight line; a frame is two boxes one pixel apart.
  void Paint() override;

 private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// ---- TShape ----------------------------------------------------------------------------------------------
enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
 public:
  // 65 x 65, a rectangle with a black pen and a white brush.
  explicit TShape(TComponent* AOwner);
  ~TShape() override;
  AnsiString ClassName() const override { return "TShape"; }
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType Value);
  // Changing the pen or the brush repaints.
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }

 protected:
  // The figure fills the control less half the pen width on each side; the square kinds take the shorter
  // side, centred; rounded corners are a quarter of the shorter side.
  void Paint() override;

 private:
  TShapeType FShape = stRectangle;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

// ---- TImage ----------------------------------------------------------------------------------------------
class TImage : public TGraphicControl {
 public:
  // 105 x 105, an empty picture shown at its own size at the top-left.
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  AnsiString ClassName() const override { return "TImage"; }

  // A change of the picture repaints (and with AutoSize resizes).
  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(const TPicture* Value) { FPicture->Assign(Value); }
  // A canvas onto the picture's bitmap: an empty picture becomes a bitmap of the image's size first; a
  // picture of another kind raises EInvalidOperation.
  TCanvas* Canvas();
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  // Scaled to fit (stretched or too big) with its aspect kept.
  bool Proportional() const { return FProportional; }
  void SetProportional(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // The image takes the picture's size.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // Where the picture is drawn, in client coordinates.
  TRect DestRect() const;

 protected:
  void Paint() override;

 private:
  void PictureChanged();

  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FProportional = false;
  bool FCenter = false;
  bool FTransparent = false;
  bool FAutoSize = false;
};

namespace vcl_msg {
inline constexpr const char* SImageCanvasNeedsBitmap =
    "Can only modify an image if it contains a bitmap";
}  // namespace vcl_msg

// ---- TRadioGroup -----------------------------------------------------------------------------------------
class TCustomRadioGroup : public TCustomGroupBox, public TItemStringsOwner {
 public:
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;
  AnsiString ClassName() const override { return "TCustomRadioGroup"; }

  // One radio button per item, laid out down Columns columns.
  TStrings* Items() const { return FItems.get(); }
  void SetItems(const TStrings* Value) { FItems->Assign(Value); }
  // -1 when none; setting it is clamped to -1..Count-1 and, when it changes, checks that button and fires
  // OnClick as a click of it does. When items go, an index past the last item becomes the last item's.
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer Value);
  Integer Columns() const { return FColumns; }
  // 1 to 16.
  void SetColumns(Integer Value);
  // REQUIRES: 0 <= Index < Items()->Count().
  TRadioButton* Buttons(Integer Index) const;

  void ItemInserted(Integer Index) override;
  void ItemDeleted(Integer Index) override;
  void ItemChanged(Integer Index) override;
  void ItemsCleared() override;
  void CMFontChanged() override;
  // A button of the group was checked (by the user or by ItemIndex).
  void ButtonClicked(TRadioButton* Button);

 protected:
  void Resize() override;

 private:
  void ItemsChanged();
  void ArrangeButtons();

  std::unique_ptr<TItemStrings> FItems;
  std::vector<TRadioButton*> FButtons;
  Integer FItemIndex = -1;
  Integer FColumns = 1;
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
 public:
  explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
  AnsiString ClassName() const override { return "TRadioGroup"; }
};

// ---- TScrollBox ------------------------------------------------------------------------------------------
class TScrollBox;

// One scroll bar of a scroll box. Range is the extent of the contents (the box's children, when the box
// scrolls by itself); the bar shows while Range exceeds what the box shows.
class TControlScrollBar {
 public:
  TControlScrollBar(TScrollBox* Box, bool Horizontal) : FBox(Box), FHorizontal(Horizontal) {}
  Integer Position() const { return FPosition; }
  // Clamped to 0..Range-shown; moves the children by the difference.
  void SetPosition(Integer Value);
  Integer Range() const { return FRange; }
  void SetRange(Integer Value);
  Integer Increment() const { return FIncrement; }
  void SetIncrement(Integer Value) { FIncrement = Value > 0 ? Value : 1; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // True while the bar is shown.
  bool IsScrollBarVisible() const;

 private:
  friend class TScrollBox;
  TScrollBox* FBox;
  bool FHorizontal;
  Integer FPosition = 0;
  Integer FRange = 0;
  Integer FIncrement = 8;
  bool FVisible = true;
};

class TScrollBox : public TWinControl {
 public:
  // 185 x 41, a sunken single border, scrolling by itself.
  explicit TScrollBox(TComponent* AOwner);
  ~TScrollBox() override;
  AnsiString ClassName() const override { return "TScrollBox"; }

  TControlScrollBar* HorzScrollBar() const { return FHorz.get(); }
  TControlScrollBar* VertScrollBar() const { return FVert.get(); }
  // The ranges follow the children's extent.
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // Moves every child by (DeltaX, DeltaY) pixels.
  void ScrollBy(Integer DeltaX, Integer DeltaY);
  // Scrolls so that Control (a child at any depth) is wholly in view, when it can.
  void ScrollInView(TControl* Control);

  // The part of the box its children show in (the box less the bars that show).
  Integer ShownWidth() const;
  Integer ShownHeight() const;

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  Integer BorderInset() const override { return FBorderStyle == bsSingle ? 2 : 0; }
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void Resize() override;
  bool PaintWidget() override;

 private:
  friend class TControlScrollBar;
  void UpdateBars();

  std::unique_ptr<TControlScrollBar> FHorz;
  std::unique_ptr<TControlScrollBar> FVert;
  std::unique_ptr<QObject> FSignals;
  QScrollBar* FHorzBar;  // children of the widget
  QScrollBar* FVertBar;
  bool FAutoScroll = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FUpdating = false;
};

// ---- TLabeledEdit ----------------------------------------------------------------------------------------
enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The label of a labelled edit: it stands on the edit's parent and goes with the edit.
class TBoundLabel : public TCustomLabel {
 public:
  explicit TBoundLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
  AnsiString ClassName() const override { return "TBoundLabel"; }
};

class TLabeledEdit : public TEdit {
 public:
  explicit TLabeledEdit(TComponent* AOwner);
  ~TLabeledEdit() override;
  AnsiString ClassName() const override { return "TLabeledEdit"; }

  TBoundLabel* EditLabel() const { return FEditLabel; }
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition Value);
  Integer LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(Integer Value);

  void SetParent(TWinControl* AParent) override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetVisible(bool Value) override;
  void SetEnabled(bool Value) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void PlaceLabel();

  TBoundLabel* FEditLabel;
  TLabelPosition FLabelPosition = lpAbove;
  Integer FLabelSpacing = 3;
};
