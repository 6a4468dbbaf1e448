// TCanvas, the drawing surface the screens paint on, over a QPainter. A canvas owns its Font, Pen and Brush;
// it paints on a device only between BeginPaint and EndPaint (a control's Paint, a bitmap's own canvas binds
// itself when needed) and measures text with no device at all. Coordinates follow the screens' rules: right
// and bottom edges are exclusive, LineTo leaves out its last pixel, a pen mode combines with the destination
// (XOR modes need an RGB32 or ARGB32 image device). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

class QImage;
class QPainter;
class QPaintDevice;
class TGraphic;

// DrawText flags.
inline constexpr Cardinal DT_TOP = 0x0000;
inline constexpr Cardinal DT_LEFT = 0x0000;
inline constexpr Cardinal DT_CENTER = 0x0001;
inline constexpr Cardinal DT_RIGHT = 0x0002;
inline constexpr Cardinal DT_VCENTER = 0x0004;
inline constexpr Cardinal DT_BOTTOM = 0x0008;
inline constexpr Cardinal DT_WORDBREAK = 0x0010;
inline constexpr Cardinal DT_SINGLELINE = 0x0020;
inline constexpr Cardinal DT_EXPANDTABS = 0x0040;
inline constexpr Cardinal DT_NOCLIP = 0x0100;
inline constexpr Cardinal DT_EXTERNALLEADING = 0x0200;
inline constexpr Cardinal DT_CALCRECT = 0x0400;
inline constexpr Cardinal DT_NOPREFIX = 0x0800;
inline constexpr Cardinal DT_EDITCONTROL = 0x2000;
inline constexpr Cardinal DT_PATH_ELLIPSIS = 0x4000;
inline constexpr Cardinal DT_END_ELLIPSIS = 0x8000;
inline constexpr Cardinal DT_WORD_ELLIPSIS = 0x40000;

// ExtTextOut options.
inline constexpr Cardinal ETO_OPAQUE = 0x0002;
inline constexpr Cardinal ETO_CLIPPED = 0x0004;

// CopyRect modes (raster operations of a source onto the destination).
using TCopyMode = Cardinal;
inline constexpr TCopyMode cmBlackness = 0x00000042;
inline constexpr TCopyMode cmDstInvert = 0x00550009;
inline constexpr TCopyMode cmMergePaint = 0x00BB0226;
inline constexpr TCopyMode cmNotSrcCopy = 0x00330008;
inline constexpr TCopyMode cmNotSrcErase = 0x001100A6;
inline constexpr TCopyMode cmSrcAnd = 0x008800C6;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;
inline constexpr TCopyMode cmSrcErase = 0x00440328;
inline constexpr TCopyMode cmSrcInvert = 0x00660046;
inline constexpr TCopyMode cmSrcPaint = 0x00EE0086;
inline constexpr TCopyMode cmWhiteness = 0x00FF0062;

// A line of text as a canvas drew it, in logical coordinates: its text cell (the advance of the line by the
// font's height) and the rectangle it was clipped to (empty when none was given).
struct TDrawnText {
  AnsiString Text;
  TRect Cell;
  TRect Clip;
};
using TTextTrace = std::function<void(const TDrawnText&)>;

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  AnsiString ClassName() const override { return "TCanvas"; }

  // Binds the canvas to a device until EndPaint; the tools and the pen position stay as they were.
  // REQUIRES: Device is live until EndPaint; no other painter is active on it.
  void BeginPaint(QPaintDevice* Device);
  void EndPaint();
  // True while the canvas can paint (bound, or able to bind itself).
  bool HandleAllocated() const { return FPainter != nullptr; }

  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(const TPoint& Value) { FPenPos = Value; }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
  // Logical (X, Y) lands on device pixel (X - WindowOrg.X, Y - WindowOrg.Y).
  TPoint WindowOrg() const { return FWindowOrg; }
  void SetWindowOrg(const TPoint& Value);

  // Text: at (X, Y) the top-left of the text cell; with a solid brush the cell is filled with its colour.
  // TextOut moves the pen to the end of the text.
  void TextOut(Integer X, Integer Y, const AnsiString& Text);
  // The text at (X, Y) clipped to Rect; Rect is filled first unless the brush is clear.
  void TextRect(const TRect& Rect, Integer X, Integer Y, const AnsiString& Text);
  void ExtTextOut(Integer X, Integer Y, Cardinal Options, const TRect* Rect, const AnsiString& Text);
  Integer TextWidth(const AnsiString& Text) const;
  Integer TextHeight(const AnsiString& Text) const;
  TSize TextExtent(const AnsiString& Text) const;
  // Formats Text into Rect by the DT_ flags and returns the height of the text drawn. With DT_CALCRECT
  // nothing is drawn: Rect's right and bottom are set to what the text needs (the width of the longest line;
  // with DT_WORDBREAK the width is kept and the lines broken to it). "&" marks a shortcut (drawn underlined,
  // "&&" is one "&") unless DT_NOPREFIX.
  Integer DrawText(const AnsiString& Text, TRect& Rect, Cardinal Flags);

  // Shapes: the pen draws the outline, the brush fills the inside (unless clear).
  void FillRect(const TRect& Rect);
  // A one-pixel frame inside Rect in the brush colour.
  void FrameRect(const TRect& Rect);
  // The frame lies inside (X1, Y1)-(X2, Y2): its outer pixels are X1..X2-1, Y1..Y2-1.
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Rectangle(const TRect& Rect) { Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  void RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3);
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Ellipse(const TRect& Rect) { Ellipse(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  void Polygon(const std::vector<TPoint>& Points);
  void Polyline(const std::vector<TPoint>& Points);
  void MoveTo(Integer X, Integer Y);
  // From PenPos to (X, Y), that last pixel left out; PenPos becomes (X, Y).
  void LineTo(Integer X, Integer Y);
  // The part of the ellipse in (X1, Y1)-(X2, Y2) from the ray through (X3, Y3) counter-clockwise to the ray
  // through (X4, Y4). Pie closes it to the centre and fills it; Chord closes it with a straight line.
  void Arc(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4);
  void Pie(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4);
  void Chord(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4);

  // Graphics: Draw at its own size with (X, Y) as top-left, StretchDraw scaled into Rect.
  void Draw(Integer X, Integer Y, const TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, const TGraphic* Graphic);
  // Source's pixels in SourceRect scaled into Dest, combined by CopyMode.
  // REQUIRES: Source paints on an image (a bitmap's canvas or one bound to a QImage).
  void CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect);
  // Draws an image (already in device pixels) scaled into Rect; the path every graphic draws through.
  void DrawImage(const TRect& Rect, const QImage& Image, bool Transparent = false, TColor TransparentColor = clNone);

  // The dotted frame of a focused item; drawn by inverting, so drawing it again erases it.
  void DrawFocusRect(const TRect& Rect);
  // Width frames of one pixel: top and left in TopColor, bottom and right in BottomColor. Rect comes back
  // shrunk by Width on every side.
  void Frame3D(TRect& Rect, TColor TopColor, TColor BottomColor, Integer Width);

  // A pixel: reading gives clNone outside the image or when the device is not an image.
  TColor Pixels(Integer X, Integer Y);
  void SetPixels(Integer X, Integer Y, TColor Value);

  // The area painting reaches, in logical coordinates (the device's size when no clip is set, an empty
  // rectangle when unbound).
  TRect ClipRect() const;
  // Painting keeps to Rect (intersected with any clip already set) until ResetClipRect.
  void IntersectClipRect(const TRect& Rect);
  void SetClipRect(const TRect& Rect);
  void ResetClipRect();

  // Flushes pending paint and fires OnChange; screens call it after painting outside Paint.
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // The image being painted on when the device is one, else nullptr (flushes nothing).
  QImage* DeviceImage() const { return FImageDevice; }

  // While set, every line of text the canvas paints is told to Trace first (what a grid's cell shows is
  // measured this way).
  void SetTextTrace(TTextTrace Trace) { FTextTrace = std::move(Trace); }
  const TTextTrace& TextTrace() const { return FTextTrace; }

 protected:
  // Called before every drawing operation; a canvas that binds itself (a bitmap's) begins painting here.
  // Returns false when there is nothing to paint on.
  virtual bool RequirePainter();
  void Changing();
  void Changed();

 private:
  void ApplyPen(bool forFill);
  void ApplyBrush();
  void ApplyPenMode(TPenMode Mode);
  void ApplyClip();
  void DrawTextLine(int X, int Y, const AnsiString& Text, bool Prefix);
  // Thin: one pixel wide whatever the pen's width.
  void Line(int X1, int Y1, int X2, int Y2, bool Thin = false);
  void ArcShape(int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);

  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  TPoint FPenPos;
  TPoint FWindowOrg;
  TCopyMode FCopyMode = cmSrcCopy;
  QPainter* FPainter = nullptr;
  QPaintDevice* FDevice = nullptr;
  QImage* FImageDevice = nullptr;
  bool FHasClip = false;
  TRect FClip;  // device coordinates
  TTextTrace FTextTrace;
};

// The free forms the screens call with a canvas.
inline Integer DrawText(TCanvas* Canvas, const AnsiString& Text, TRect& Rect, Cardinal Flags) {
  return Canvas->DrawText(Text, Rect, Flags);
}
inline void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, Integer Width) {
  Canvas->Frame3D(Rect, TopColor, BottomColor, Width);
}
