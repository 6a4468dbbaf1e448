/*
 * Implements the rectangle arithmetic, the colour conversions and the font, pen and brush that
 * painting code draws with. Each setter of a tool returns early when the value is unchanged,
 * otherwise stores it and calls OnChange, so a listener already sees the new state. Font sizes in
 * points are not stored: they are worked out from the pixel height and the resolution through one
 * rounding helper. ToQFont then turns the stored name and height into a Qt font, using
 * FontFamilyFor to choose the face.
 */
#include "platform/vcl/graphics.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>

#include "platform/vcl/qt_text.h"

// ---- Points and rectangles -------------------------------------------------------------------------------

bool IsRectEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

bool PtInRect(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The width grows by 2 * dx and the height by 2 * dy. Nothing stops a negative amount from
// crossing the edges: a width of 4 with dx = -3 ends with Right below Left, which IsRectEmpty
// reports as empty.
void InflateRect(TRect& R, Integer dx, Integer dy) {
  R.Left -= dx;
  R.Top -= dy;
  R.Right += dx;
  R.Bottom += dy;
}

void OffsetRect(TRect& R, Integer dx, Integer dy) {
  R.Left += dx;
  R.Right += dx;
  R.Top += dy;
  R.Bottom += dy;
}

// The result is built in a local first, so Dest may be the same object as A or B. Rectangles that
// only touch do not meet: 0..5 and 5..10 give Left = Right = 5, which is empty.
bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B) {
  TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  if (IsRectEmpty(r)) {
    Dest = TRect{};
    return false;
  }
  Dest = r;
  return true;
}

// Empty inputs are sorted out before taking minima and maxima, since an all-zero rectangle would
// otherwise stretch the result to the origin: zeros joined with (5, 5, 7, 7) give (5, 5, 7, 7).
// Two empty inputs give zeros and false.
bool UnionRect(TRect& Dest, const TRect& A, const TRect& B) {
  if (IsRectEmpty(A)) {
    Dest = IsRectEmpty(B) ? TRect{} : B;
  } else if (IsRectEmpty(B)) {
    Dest = A;
  } else {
    Dest = TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
  }
  return !IsRectEmpty(Dest);
}

// ---- Colours ---------------------------------------------------------------------------------------------

namespace {

// The classic Windows scheme, by system colour index.
constexpr TColor kSystemColors[] = {
    RGB(212, 208, 200),  // 0 scroll bar
    RGB(58, 110, 165),   // 1 desktop
    RGB(10, 36, 106),    // 2 active caption
    RGB(128, 128, 128),  // 3 inactive caption
    RGB(212, 208, 200),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(0, 0, 0),        // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(255, 255, 255),  // 9 caption text
    RGB(212, 208, 200),  // 10 active border
    RGB(212, 208, 200),  // 11 inactive border
    RGB(128, 128, 128),  // 12 application work space
    RGB(10, 36, 106),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(212, 208, 200),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(212, 208, 200),  // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(64, 64, 64),     // 21 3D dark shadow
    RGB(212, 208, 200),  // 22 3D light
    RGB(0, 0, 0),        // 23 info text
    RGB(255, 255, 225),  // 24 info background
    RGB(181, 181, 181),  // 25 (unused index)
    RGB(0, 0, 128),      // 26 hot light
    RGB(166, 202, 240),  // 27 gradient active caption
    RGB(192, 192, 192),  // 28 gradient inactive caption
    RGB(10, 36, 106),    // 29 menu highlight
    RGB(212, 208, 200),  // 30 menu bar
};

}  // namespace

TColor ColorToRGB(TColor Color) {
  // System colours have the top bit set and are therefore negative, while plain colours and the
  // two markers are not.
  if (Color >= 0) return Color;
  // The low byte is the table index: 0x8000000F gives 15, the button face. An index past the end
  // of the table, 31 or more, comes out black.
  const unsigned index = static_cast<unsigned>(Color) & 0xFFu;
  if (index < sizeof(kSystemColors) / sizeof(kSystemColors[0])) return kSystemColors[index];
  return clBlack;
}

QColor ColorToQColor(TColor Color) {
  // Both markers must be caught before ColorToRGB, which returns them unchanged: the low bytes of
  // clNone would read as opaque white and those of clDefault as black.
  if (Color == clNone) return QColor(0, 0, 0, 0);
  if (Color == clDefault) Color = clWindow;
  const TColor c = ColorToRGB(Color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToColor(const QColor& Color) { return RGB(Color.red(), Color.green(), Color.blue()); }

// ---- Font ------------------------------------------------------------------------------------------------

namespace {

// Computes a * b / c with halves rounded away from zero, for positive c. The product is 64-bit so
// that it cannot overflow, and a negative one is negated first so that both signs round alike: 8 *
// 96 / 72 is 10.67 and gives 11, and -8 gives -11.
int MulDivRound(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : -((-p + half) / c));
}

}  // namespace

TFont::TFont() : FName("ＭＳ Ｐゴシック") {}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::Assign(const TPersistent* Source) {
  if (const auto* f = dynamic_cast<const TFont*>(Source)) {
    FName = f->FName;
    // The receiver keeps its own resolution and OnChange. When the resolutions differ the height
    // is recomputed through the point size: -12 at 96 is 9 points, which becomes -75 at 600. A
    // positive cell height stays positive, because Size is then negative.
    FHeight = f->FPixelsPerInch == FPixelsPerInch ? f->FHeight : -MulDivRound(f->Size(), FPixelsPerInch, 72);
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::SetName(const AnsiString& Value) {
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

// Several heights can share one size, so SetSize(Size()) may move the height: at 96, -14 reads as
// 11 points, and 11 points sets -15.
Integer TFont::Size() const { return -MulDivRound(FHeight, 72, FPixelsPerInch); }

void TFont::SetSize(Integer Value) { SetHeight(-MulDivRound(Value, FPixelsPerInch, 72)); }

void TFont::SetPixelsPerInch(Integer Value) {
  if (Value <= 0 || Value == FPixelsPerInch) return;
  // The size has to be read before FPixelsPerInch changes, as Size divides by it; afterwards the
  // old height would be taken at the new resolution.
  const Integer size = Size();
  FPixelsPerInch = Value;
  SetHeight(-MulDivRound(size, FPixelsPerInch, 72));
}

void TFont::SetHeight(Integer Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  // Unknown bits are dropped before the comparison, so they neither get stored nor fire OnChange.
  Value &= (fsBold | fsItalic | fsUnderline | fsStrikeOut);
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

QString FontFamilyFor(const AnsiString& Name, TFontPitch Pitch) {
  struct Mapping {
    const char* name;
    const char* family;
  };
  // The program's Windows fonts and the installed faces of the same design (fixed or proportional).
  static const Mapping kMappings[] = {
      {"ＭＳ ゴシック", "IPAGothic"},   {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},    {"MS Gothic", "IPAGothic"},       {"MS PGothic", "IPAPGothic"},
      {"MS Mincho", "IPAMincho"},       {"MS PMincho", "IPAPMincho"},     {"MS UI Gothic", "IPAPGothic"},
      {"ＭＳ ＵＩ Ｇｏｔｈｉｃ", "IPAPGothic"}, {"MS Sans Serif", "DejaVu Sans"}, {"Tahoma", "DejaVu Sans"},
      {"Arial", "DejaVu Sans"},         {"Courier New", "DejaVu Sans Mono"}, {"System", "IPAPGothic"},
  };
  for (const Mapping& m : kMappings) {
    if (Name == m.name) return QString::fromLatin1(m.family);
  }
  // Pitch matters only here, for an empty name or "Default"; a name in the table or an unknown one
  // decides the family by itself.
  if (Name.empty() || Name == "Default") return QString::fromLatin1(Pitch == fpFixed ? "IPAGothic" : "IPAPGothic");
  return ToQString(Name);
}

QFont TFont::ToQFont() const {
  QFont f(FontFamilyFor(FName, FPitch));
  // Japanese glyphs the mapped face lacks come from the IPA faces rather than whatever Qt would pick.
  f.setFamilies({FontFamilyFor(FName, FPitch), QString::fromLatin1("IPAPGothic")});
  int pixels = FHeight < 0 ? -FHeight : FHeight;
  if (FHeight > 0) {
    // A positive height is the whole cell (ascent + descent); the em is a little smaller.
    QFont probe = f;
    // The face is measured at 100 pixels to learn the ratio of cell to em. If ascent plus descent
    // come to 120 there, a height of 24 gives an em of 24 * 100 / 120 = 20 pixels.
    probe.setPixelSize(100);
    QFontMetrics fm(probe);
    const int cell = std::max(1, fm.ascent() + fm.descent());
    pixels = std::max(1, MulDivRound(FHeight, 100, cell));
  }
  // Qt needs a pixel size above zero, so a height of 0 becomes 1.
  f.setPixelSize(std::max(1, pixels));
  f.setBold((FStyle & fsBold) != 0);
  f.setItalic((FStyle & fsItalic) != 0);
  f.setUnderline((FStyle & fsUnderline) != 0);
  f.setStrikeOut((FStyle & fsStrikeOut) != 0);
  if (FPitch == fpFixed) f.setFixedPitch(true);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setKerning(false);
  return f;
}

// ---- Pen and brush ---------------------------------------------------------------------------------------

void TPen::Changed() {
  if (OnChange) OnChange(this);
}

void TPen::Assign(const TPersistent* Source) {
  if (const auto* p = dynamic_cast<const TPen*>(Source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TPen::SetWidth(Integer Value) {
  // Clamping comes before the comparison, so setting 0 on a pen of width 1 changes nothing and
  // fires nothing.
  if (Value < 1) Value = 1;
  if (Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  Changed();
}

void TBrush::Changed() {
  if (OnChange) OnChange(this);
}

void TBrush::Assign(const TPersistent* Source) {
  if (const auto* b = dynamic_cast<const TBrush*>(Source)) {
    // Colour and style are copied as fields, so a clear brush stays clear in the copy; going
    // through SetColor would make it solid.
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
  // A clear brush goes on even when the colour is the same, because it still has to turn solid. To
  // end up clear, set the style after the colour.
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}
