// The drawing tools of the visual layer: colours in the 0x00BBGGRR form with the named and system colours,
// points and rectangles with the exclusive right and bottom edges the screens count with, and the font, pen
// and brush a canvas draws with. A tool is owned by whoever made it (a canvas owns its own three); changing a
// tool fires its OnChange. Main thread only, as every class of this layer.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

// ---- Points and rectangles -------------------------------------------------------------------------------
// A rectangle covers the pixels Left..Right-1 and Top..Bottom-1: Rect(0, 0, 10, 10) is 10 x 10 pixels.
struct TPoint {
  Integer X = 0;
  Integer Y = 0;
  bool operator==(const TPoint& o) const { return X == o.X && Y == o.Y; }
  bool operator!=(const TPoint& o) const { return !(*this == o); }
};

struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  Integer Width() const { return Right - Left; }
  Integer Height() const { return Bottom - Top; }
  TPoint TopLeft() const { return TPoint{Left, Top}; }
  TPoint BottomRight() const { return TPoint{Right, Bottom}; }
  bool operator==(const TRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};

struct TSize {
  Integer cx = 0;
  Integer cy = 0;
};

inline TPoint Point(Integer X, Integer Y) { return TPoint{X, Y}; }
inline TRect Rect(Integer Left, Integer Top, Integer Right, Integer Bottom) { return TRect{Left, Top, Right, Bottom}; }
inline TRect Bounds(Integer Left, Integer Top, Integer Width, Integer Height) {
  return TRect{Left, Top, Left + Width, Top + Height};
}
// True when the rectangle covers no pixel (Right <= Left or Bottom <= Top).
bool IsRectEmpty(const TRect& R);
// True when P lies in the pixels R covers (Right and Bottom excluded).
bool PtInRect(const TRect& R, const TPoint& P);
// Moves the edges inwards by -dx and -dy (outwards for positive values).
void InflateRect(TRect& R, Integer dx, Integer dy);
void OffsetRect(TRect& R, Integer dx, Integer dy);
// The common part of A and B; false (and an empty Dest of zeros) when they do not meet.
bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B);
// The smallest rectangle holding both; an empty one counts as nothing.
bool UnionRect(TRect& Dest, const TRect& A, const TRect& B);

// ---- Colours ---------------------------------------------------------------------------------------------
// A colour is 0x00BBGGRR; 0x80000000 | n names system colour n; clNone and clDefault are markers, not colours.
using TColor = Integer;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHotLight = SystemColor(26);
inline constexpr TColor clGradientActiveCaption = SystemColor(27);
inline constexpr TColor clGradientInactiveCaption = SystemColor(28);
inline constexpr TColor clMenuHighlight = SystemColor(29);
inline constexpr TColor clMenuBar = SystemColor(30);

inline constexpr TColor RGB(int R, int G, int B) {
  return static_cast<TColor>((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}
inline constexpr int GetRValue(TColor C) { return C & 0xFF; }
inline constexpr int GetGValue(TColor C) { return (C >> 8) & 0xFF; }
inline constexpr int GetBValue(TColor C) { return (C >> 16) & 0xFF; }

// A system colour becomes its fixed value (the classic Windows scheme, so that painting is the same on every
// machine); any other value is returned as it is (clNone and clDefault included).
TColor ColorToRGB(TColor Color);
// clNone gives a fully transparent QColor; system colours are resolved first.
QColor ColorToQColor(TColor Color);
// The alpha channel is dropped.
TColor QColorToColor(const QColor& Color);

// ---- Errors ----------------------------------------------------------------------------------------------
// A picture whose bytes cannot be read (damaged, truncated or of an unknown kind).
class EInvalidGraphic : public Exception { using Exception::Exception; };
// An operation the graphic does not support in its state (such as a canvas on an icon).
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SInvalidImage = "Invalid image";
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidIcon = "Icon image is not valid";
inline constexpr const char* SJPEGError = "JPEG error #%d: %s";  // libjpeg message code, its text
inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";  // extension
inline constexpr const char* SInvalidPixelFormat = "Invalid pixel format";
inline constexpr const char* SScanLine = "Scan line index out of range";
inline constexpr const char* SImageIndexError = "Invalid ImageList Index";
inline constexpr const char* SInvalidImageSize = "Invalid image size";
}  // namespace vcl_msg

// ---- Font ------------------------------------------------------------------------------------------------
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// A set of TFontStyle bits: `fsBold | fsItalic`, empty = 0.
using TFontStyles = unsigned;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = Byte;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;
inline constexpr TFontCharset OEM_CHARSET = 255;

// Screen resolution the font sizes are counted in (points to pixels).
inline constexpr int kPixelsPerInch = 96;

class TFont : public TPersistent {
 public:
  // Starts as "ＭＳ Ｐゴシック", 9 points (Height -12), black, no style, default charset and pitch.
  TFont();
  AnsiString ClassName() const override { return "TFont"; }
  void Assign(const TPersistent* Source) override;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& Value);
  // Points at PixelsPerInch: Size = -Height * 72 / PixelsPerInch rounded, Height = -Size * PixelsPerInch / 72
  // rounded.
  Integer Size() const;
  void SetSize(Integer Value);
  // The resolution Height is counted in: 96 on the screen, the device's on a printer. Changing it keeps the
  // point size; assigning a font of another resolution takes its point size.
  Integer PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value);
  // Pixels: negative = character height without internal leading, positive = cell height.
  Integer Height() const { return FHeight; }
  void SetHeight(Integer Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);

  TNotifyEvent OnChange;

  // The Qt font: the family the name maps to, a pixel size, weight, italic, underline and strike-out.
  QFont ToQFont() const;

 protected:
  void Changed();

 private:
  AnsiString FName;
  Integer FHeight = -12;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  Integer FPixelsPerInch = kPixelsPerInch;
};

// The installed family that stands for a font name of the program ("ＭＳ ゴシック" -> "IPAGothic" and so on);
// an unknown name is passed through (CP932 converted) so that Qt's own fallback applies.
QString FontFamilyFor(const AnsiString& Name, TFontPitch Pitch);

// ---- Pen -------------------------------------------------------------------------------------------------
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The sixteen ways a pen or brush combines with what is already there (D = destination, P = pen).
enum TPenMode {
  pmBlack,        // 0
  pmWhite,        // 1
  pmNop,          // D
  pmNot,          // not D
  pmCopy,         // P
  pmNotCopy,      // not P
  pmMergePenNot,  // P or not D
  pmMaskPenNot,   // P and not D
  pmMergeNotPen,  // not P or D
  pmMaskNotPen,   // not P and D
  pmMerge,        // P or D
  pmNotMerge,     // not (P or D)
  pmMask,         // P and D
  pmNotMask,      // not (P and D)
  pmXor,          // P xor D
  pmNotXor        // not (P xor D)
};

class TPen : public TPersistent {
 public:
  AnsiString ClassName() const override { return "TPen"; }
  void Assign(const TPersistent* Source) override;

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  Integer Width() const { return FWidth; }
  // Widths below 1 draw as 1.
  void SetWidth(Integer Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);

  TNotifyEvent OnChange;

 private:
  void Changed();

  TColor FColor = clBlack;
  Integer FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

// ---- Brush -----------------------------------------------------------------------------------------------
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TPersistent {
 public:
  AnsiString ClassName() const override { return "TBrush"; }
  void Assign(const TPersistent* Source) override;

  TColor Color() const { return FColor; }
  // Setting a colour while the style is bsClear makes the brush solid again.
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

  TNotifyEvent OnChange;

 private:
  void Changed();

  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};
