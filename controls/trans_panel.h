// TTransPanel: a container panel that can be transparent over its parent (its background is never erased,
// and with Transparent on it is not filled either), draws a shape behind its caption (rectangle, square,
// rounded ones, ellipse, circle or a speech balloon), can show several caption lines, and can keep the
// mouse pointer inside itself. The panel owns its shape brush and pen and its caption lines. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/vcl/panel.h"

// The side the balloon's pointer sticks out of.
enum TFukidasiType { ftLeft, ftRight, ftTop, ftBottom };

class TTransPanel : public TCustomPanel {
 public:
  // Inside the class: the platform's shape control has a TShapeType of its own.
  enum TShapeType { stNone, stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle, stFukidasi };

  // 185 x 41, clBtnFace, caption centred, raised outer bevel, no shape, opaque. It keeps the pointer clip in
  // force now, to give it back when it goes.
  explicit TTransPanel(TComponent* AOwner);
  // Gives back the pointer clip while the panel holds the pointer (see SetMouseClip).
  ~TTransPanel() override;
  AnsiString ClassName() const override { return "TTransPanel"; }

  // On, the pointer is kept inside the panel's window on the screen. Off, it goes back to the clip in
  // force when it was last switched on with MouseClipBack set, or is freed without MouseClipBack.
  bool MouseClip() const { return FMouseClip; }
  void SetMouseClip(bool Value);
  bool MouseClipBack() const { return FMouseClipBack; }
  void SetMouseClipBack(bool Value) { FMouseClipBack = Value; }

  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType Value);
  // The shape's fill and outline; setting copies, a change repaints.
  TBrush* ShapeBrush() const { return FShapeBrush.get(); }
  void SetShapeBrush(const TBrush* Value) { FShapeBrush->Assign(Value); }
  TPen* ShapePen() const { return FShapePen.get(); }
  void SetShapePen(const TPen* Value) { FShapePen->Assign(Value); }
  // The parent shows through the panel's background.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Off, the shape is first filled solid with Color, then with ShapeBrush.
  bool ShapeTransparent() const { return FShapeTransparent; }
  void SetShapeTransparent(bool Value);
  // 1..32: the corners of rounded shapes are the shape's shorter side divided by this.
  Integer ShapeRoundSize() const { return FShapeRoundSize; }
  void SetShapeRoundSize(Integer Value);
  // The offset of the balloon's pointer along its side: 0 when negative; along the top or bottom a value
  // past the width becomes width - 9.
  Integer FukidasiPosition() const { return FFukidasiPosition; }
  void SetFukidasiPosition(Integer Value);
  TFukidasiType FukidasiType() const { return FFukidasiType; }
  void SetFukidasiType(TFukidasiType Value);
  // Lines shown instead of Caption when there are any; a single empty line given is dropped.
  TStrings* CaptionLines() const { return FCaptionLines.get(); }
  void SetCaptionLines(const TStrings* Value);

  // The pointer left the panel (not onto a control inside it), with the shift state and the pointer in
  // client coordinates. (It stands in for the plain control's event of this name.)
  TMouseMoveEvent OnMouseLeave;

  // The change notification of ShapeBrush and ShapePen.
  void StyleChanged(TObject* Sender);
  void CMMouseLeave() override;
  // A transparent panel that moves paints again over what now lies under it.
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  // The rectangle a shape is drawn in on a panel of Width x Height with a pen PenWidth wide: inset by half
  // the pen, and for squares and the circle the centred square of the shorter side.
  static TRect ShapeRect(TShapeType Shape, Integer Width, Integer Height, Integer PenWidth);
  // The seven points of the balloon over the whole panel, the pointer's tip first.
  static std::vector<TPoint> FukidasiPoints(TFukidasiType Type, Integer Width, Integer Height, Integer Position);

 protected:
  void Paint() override;

 private:
  void PaintShape();
  void PaintCaption(TRect TextRect);

  bool FMouseClip = false;
  bool FMouseClipBack = false;
  TRect FClipAtCreation;
  TRect FClipBeforeClip;
  TShapeType FShape = stNone;
  std::unique_ptr<TBrush> FShapeBrush;
  std::unique_ptr<TPen> FShapePen;
  bool FTransparent = false;
  bool FShapeTransparent = false;
  Integer FShapeRoundSize = 4;
  Integer FFukidasiPosition = 0;
  TFukidasiType FFukidasiType = ftLeft;
  std::unique_ptr<TStringList> FCaptionLines;
};
