// TArrowLIne, a painted control that draws a line, an elbow or a box between two opposite corners of
// itself, with arrow heads at one or both ends. It owns its pen. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

enum TLIneStart { lsLeftTop, lsLeftBottom, lsRightBottom, lsRightTop };
enum TArrowStyle { lsNone, lssingle, lsdouble };
// Diagonal, vertical, horizontal, or a box outline in place of the line.
enum TtateYoko { lsNone0, lsTate, lsYoko, lsBox };

// The three corners of an arrow head at (X2, Y2) for a line coming from (X1, Y1): an equilateral triangle
// in the circle of radius Radius around the end, one corner pointing along the line.
std::vector<TPoint> ArrowHead(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer Radius);

class TArrowLIne : public TGraphicControl {
 public:
  // 50 x 50, a one-pixel pen, from the top-left corner with a head at the end, ArrowWidth 6.
  explicit TArrowLIne(TComponent* AOwner);
  ~TArrowLIne() override;
  AnsiString ClassName() const override { return "TArrowLIne"; }

  // Line and head colour and width; setting copies the pen.
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value) { FPen->Assign(Value); }
  // The corner the line starts at; it ends at the opposite one.
  TLIneStart StartPos() const { return FStartPos; }
  void SetStartPos(TLIneStart Value);
  TArrowStyle ArrowStyle() const { return FArrowStyle; }
  void SetArrowStyle(TArrowStyle Value);
  TtateYoko tateYoko() const { return FTateYoko; }
  void SettateYoko(TtateYoko Value);
  // Not 0: an elbow whose vertical leg stands PX pixels right of the start.
  Integer PX() const { return FPX; }
  void SetPX(Integer Value);
  // The radius of a head.
  Integer ArrowWidth() const { return FArrowWidth; }
  void SetArrowWidth(Integer Value);

  // The line's ends in the parent's coordinates, kept in step with the bounds (painting does not use them).
  Integer X1() const { return FX1; }
  void SetX1(Integer Value) { FX1 = Value; }
  Integer Y1() const { return FY1; }
  void SetY1(Integer Value) { FY1 = Value; }
  Integer X2() const { return FX2; }
  void SetX2(Integer Value) { FX2 = Value; }
  Integer Y2() const { return FY2; }
  void SetY2(Integer Value) { FY2 = Value; }

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

 protected:
  void Paint() override;

 private:
  void DrawHead(Integer FromX, Integer FromY, Integer X, Integer Y);

  std::unique_ptr<TPen> FPen;
  TLIneStart FStartPos = lsLeftTop;
  TArrowStyle FArrowStyle = lssingle;
  TtateYoko FTateYoko = lsNone0;
  Integer FPX = 0;
  Integer FArrowWidth = 6;
  Integer FX1 = 0;
  Integer FY1 = 0;
  Integer FX2 = 0;
  Integer FY2 = 0;
};
