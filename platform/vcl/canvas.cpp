/*
 * Draws text, shapes and pictures on a Qt paint device through a QPainter that lives from
 * BeginPaint to EndPaint. Drawing methods return early without a painter, and wrap their work in
 * Changing and Changed so that listeners hear of it. The painter keeps its pen, brush and
 * composition mode from call to call, so each method sets what it needs from FPen, FBrush and
 * FFont before it draws. Coordinates are logical: the painter subtracts FWindowOrg, while FClip is
 * kept in device pixels. Thin lines are rasterised here pixel by pixel, so that inverting pen
 * modes touch no pixel twice.
 */
#include "platform/vcl/canvas.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/qt_text.h"

namespace {

QPainter::CompositionMode PenModeComposition(TPenMode mode) {
  switch (mode) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    // pmBlack and pmWhite also end here: they paint normally, and ApplyPen, ApplyBrush and Line
    // put in the black or white colour.
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// Dash patterns of a one-pixel pen, in pixels on and off.
std::vector<int> DashPattern(TPenStyle style) {
  // Entries alternate between on and off, starting with on, so each list has an even length: psDot
  // shows three pixels and skips three. An empty list means a solid line.
  switch (style) {
    case psDash: return {18, 6};
    case psDot: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// The pixels of the line from (x1, y1) towards (x2, y2), the last one left out.
std::vector<QPoint> LinePixels(int x1, int y1, int x2, int y2) {
  std::vector<QPoint> pts;
  // Bresenham's method with one error term for both directions. From (0, 0) to (3, 1): dx = 3, dy
  // = -1, err = 2, which gives (0, 0), (1, 0), (2, 1) and stops on reaching (3, 1). Equal ends
  // give no pixel at all.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    pts.emplace_back(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return pts;
}

// Right and Bottom lie one past the last pixel, so the differences are the width and height QRect
// expects; its own right() would be one less.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

TRect Normalized(TRect r) {
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  return r;
}

// "&x" becomes "x" with its position noted; "&&" becomes "&".
QString StripPrefix(const QString& text, int* underlined) {
  QString out;
  if (underlined) *underlined = -1;
  for (int i = 0; i < text.size(); ++i) {
    // Only the first marked character is underlined, though later markers are removed too. An
    // ampersand at the very end has nothing to mark and stays in the text.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
      if (text[i] != QLatin1Char('&') && underlined && *underlined < 0) *underlined = out.size();
    }
    out += text[i];
  }
  return out;
}

// Tests one UTF-16 unit, so characters stored as surrogate pairs do not count. Kana such as キ
// (U+30AD) fall in the first range, full-width forms such as ？ (U+FF1F) in the last.
bool IsCjk(QChar c) {
  const ushort u = c.unicode();
  return (u >= 0x2E80 && u < 0xA000) || (u >= 0xF900 && u < 0xFB00) || (u >= 0xFF00 && u < 0xFFF0);
}

int Advance(const QFontMetrics& fm, const QString& s) { return fm.horizontalAdvance(s); }

void DrawRun(QPainter* painter, int x, int baseline, const QString& s) { painter->drawText(QPoint(x, baseline), s); }

}  // namespace

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush) {}

TCanvas::~TCanvas() { EndPaint(); }

// Opens the canvas on Device, closing any earlier painter first. Device is not owned and must live
// until EndPaint; nullptr just leaves the canvas closed. On an image the clip and origin set
// before are taken over into the new painter.
void TCanvas::BeginPaint(QPaintDevice* Device) {
  EndPaint();
  if (Device == nullptr) return;
  FDevice = Device;
  // Only an image can be read back, so Pixels and CopyRect depend on this pointer; on a widget it
  // stays null.
  FImageDevice = Device->devType() == QInternal::Image ? static_cast<QImage*>(Device) : nullptr;
  if (Device->devType() == QInternal::Widget) {
    // A control paints afresh each time, as into a new device context: no clip nor origin of an earlier
    // paint (one at the size it had then) limits this one.
    FHasClip = false;
    FWindowOrg = Point(0, 0);
  }
  FPainter = new QPainter(Device);
  // Without smoothing each pixel is either fully painted or left alone. Blended edges would miss
  // the exact colour comparison by which DrawImage clears the transparent colour.
  FPainter->setRenderHint(QPainter::Antialiasing, false);
  FPainter->setRenderHint(QPainter::TextAntialiasing, false);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  FPainter->setTransform(QTransform::fromTranslate(-FWindowOrg.X, -FWindowOrg.Y));
  ApplyClip();
}

void TCanvas::EndPaint() {
  if (FPainter) {
    // The painter must end while its device still exists, so this has to run before the device is
    // destroyed.
    FPainter->end();
    delete FPainter;
    FPainter = nullptr;
  }
  FDevice = nullptr;
  FImageDevice = nullptr;
}

// Only tells whether a painter is open; it does not open one.
bool TCanvas::RequirePainter() { return FPainter != nullptr; }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Refresh() { Changed(); }

// Value is the logical point shown at the device's top-left: with (10, 5) a pixel drawn at (12, 5)
// lands on (2, 0). A clip already set stays where it is on the device, since FClip is not shifted.
void TCanvas::SetWindowOrg(const TPoint& Value) {
  FWindowOrg = Value;
  if (FPainter) FPainter->setTransform(QTransform::fromTranslate(-Value.X, -Value.Y));
}

void TCanvas::ApplyClip() {
  if (!FPainter) return;
  if (!FHasClip) {
    FPainter->setClipping(false);
    return;
  }
  // FClip is in device pixels, so the origin's shift is taken off while the clip is set and put
  // back afterwards; otherwise the origin would be subtracted twice.
  const QTransform t = FPainter->transform();
  FPainter->resetTransform();
  FPainter->setClipRect(ToQRect(FClip));
  FPainter->setTransform(t);
}

// The drawable area in logical coordinates: the device's bounds cut by the clip, then moved by the
// origin. Without a device the clip alone counts, and with neither the result is an empty
// rectangle.
TRect TCanvas::ClipRect() const {
  TRect device;
  if (FDevice) device = Rect(0, 0, FDevice->width(), FDevice->height());
  if (FHasClip) IntersectRect(device, FDevice ? device : FClip, FClip);
  if (!FDevice && !FHasClip) return TRect{};
  OffsetRect(device, FWindowOrg.X, FWindowOrg.Y);
  return device;
}

void TCanvas::SetClipRect(const TRect& Rect) {
  FClip = Normalized(Rect);
  // Converted once, with the origin of this moment: with an origin of (10, 0) a clip from 10 to 30
  // is stored as 0 to 20.
  OffsetRect(FClip, -FWindowOrg.X, -FWindowOrg.Y);
  FHasClip = true;
  ApplyClip();
}

void TCanvas::IntersectClipRect(const TRect& Rect) {
  TRect r = Normalized(Rect);
  OffsetRect(r, -FWindowOrg.X, -FWindowOrg.Y);
  if (FHasClip) {
    IntersectRect(FClip, FClip, r);
  } else {
    // Without an earlier clip there is nothing to cut, so the rectangle itself becomes the clip.
    FClip = r;
  }
  FHasClip = true;
  ApplyClip();
}

void TCanvas::ResetClipRect() {
  FHasClip = false;
  ApplyClip();
}

void TCanvas::ApplyPenMode(TPenMode Mode) { FPainter->setCompositionMode(PenModeComposition(Mode)); }

// The pen as Qt draws it for shapes; a one-pixel pen is cosmetic and dashed in pixels.
void TCanvas::ApplyPen(bool /*forFill*/) {
  if (FPen->Style() == psClear || FPen->Mode() == pmNop) {
    FPainter->setPen(Qt::NoPen);
    return;
  }
  QColor color = ColorToQColor(FPen->Color());
  if (FPen->Mode() == pmBlack) color = Qt::black;
  if (FPen->Mode() == pmWhite) color = Qt::white;
  QPen pen(color);
  // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
  pen.setWidth(FPen->Width() > 1 ? FPen->Width() : 0);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(FPen->Width() > 1 ? Qt::RoundCap : Qt::FlatCap);
  const std::vector<int> dashes = DashPattern(FPen->Style());
  // Dashes exist only for one-pixel pens; a wider pen draws solid whatever its style.
  if (!dashes.empty() && FPen->Width() <= 1) {
    QVector<qreal> pattern;
    for (int d : dashes) pattern << d;
    pen.setDashPattern(pattern);
  }
  FPainter->setPen(pen);
}

void TCanvas::ApplyBrush() {
  // Indexed by the TBrushStyle value, so the order must follow that enumeration.
  static const Qt::BrushStyle kStyles[] = {Qt::SolidPattern,  Qt::NoBrush,       Qt::HorPattern,
                                           Qt::VerPattern,    Qt::FDiagPattern,  Qt::BDiagPattern,
                                           Qt::CrossPattern,  Qt::DiagCrossPattern};
  const TBrushStyle style = FBrush->Style();
  if (style == bsClear || FBrush->Color() == clNone) {
    FPainter->setBrush(Qt::NoBrush);
    return;
  }
  QColor color = ColorToQColor(FBrush->Color());
  if (FPen->Mode() == pmBlack) color = Qt::black;
  if (FPen->Mode() == pmWhite) color = Qt::white;
  FPainter->setBrush(QBrush(color, kStyles[style]));
  // The gaps of a hatch pattern show what was there before.
  FPainter->setBackgroundMode(Qt::TransparentMode);
}

// ---- Text ------------------------------------------------------------------------------------------------

Integer TCanvas::TextWidth(const AnsiString& Text) const { return TextExtent(Text).cx; }

Integer TCanvas::TextHeight(const AnsiString& Text) const { return TextExtent(Text).cy; }

// The height comes from the font alone, so an empty text is still one line high, with a width of
// 0. An ampersand counts as a character here, unlike in DrawText.
TSize TCanvas::TextExtent(const AnsiString& Text) const {
  const QFontMetrics fm(FFont->ToQFont());
  return TSize{Advance(fm, ToQString(Text)), fm.ascent() + fm.descent()};
}

void TCanvas::DrawTextLine(int X, int Y, const AnsiString& Text, bool Prefix) {
  const QFont font = FFont->ToQFont();
  const QFontMetrics fm(font);
  QString s = ToQString(Text);
  int underlined = -1;
  if (Prefix) s = StripPrefix(s, &underlined);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->setFont(font);
  FPainter->setPen(ColorToQColor(FFont->Color()));
  // Y is the top of the line while Qt places text by its baseline, so the ascent is added.
  DrawRun(FPainter, X, Y + fm.ascent(), s);
  if (underlined >= 0) {
    // The index refers to the text without its markers, so the part before it measures exactly
    // what was drawn left of the character: for "(&Y)" it is 1, after the "(".
    const int x0 = X + Advance(fm, s.left(underlined));
    const int w = Advance(fm, s.mid(underlined, 1));
    FPainter->fillRect(QRect(x0, Y + fm.ascent() + fm.underlinePos(), w, 1), ColorToQColor(FFont->Color()));
  }
}

void TCanvas::TextOut(Integer X, Integer Y, const AnsiString& Text) {
  const TSize size = TextExtent(Text);
  // The trace runs before the check for a painter, so text is reported even when nothing can be
  // drawn.
  if (FTextTrace) FTextTrace(TDrawnText{Text, Bounds(X, Y, size.cx, size.cy), TRect{}});
  if (RequirePainter()) {
    Changing();
    if (FBrush->Style() == bsSolid && FBrush->Color() != clNone) {
      FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
      FPainter->fillRect(QRect(X, Y, size.cx, size.cy), ColorToQColor(FBrush->Color()));
    }
    DrawTextLine(X, Y, Text, false);
    Changed();
  }
  // The pen position moves to the end of the text with or without a painter, so a following
  // TextOut or LineTo can go on from there.
  FPenPos = Point(X + size.cx, Y);
}

void TCanvas::ExtTextOut(Integer X, Integer Y, Cardinal Options, const TRect* Rect, const AnsiString& Text) {
  if (FTextTrace) {
    const TSize size = TextExtent(Text);
    FTextTrace(TDrawnText{Text, Bounds(X, Y, size.cx, size.cy),
                          Rect != nullptr && (Options & ETO_CLIPPED) ? Normalized(*Rect) : TRect{}});
  }
  if (!RequirePainter()) return;
  Changing();
  // The clip to Rect holds for this call only; the restore brings back the canvas's own clip,
  // which FClip does not need to know about.
  FPainter->save();
  if (Rect && (Options & ETO_CLIPPED)) FPainter->setClipRect(ToQRect(Normalized(*Rect)), Qt::IntersectClip);
  // ETO_OPAQUE fills the whole rectangle, not just the text's cell, and does so whatever the brush
  // style. Without it a solid brush fills the cell behind the text.
  if (Rect && (Options & ETO_OPAQUE)) {
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    FPainter->fillRect(ToQRect(Normalized(*Rect)), ColorToQColor(FBrush->Color()));
  } else if (FBrush->Style() == bsSolid && FBrush->Color() != clNone) {
    const TSize size = TextExtent(Text);
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    FPainter->fillRect(QRect(X, Y, size.cx, size.cy), ColorToQColor(FBrush->Color()));
  }
  DrawTextLine(X, Y, Text, false);
  FPainter->restore();
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, Integer X, Integer Y, const AnsiString& Text) {
  // A hatched brush counts as opaque too and fills with its plain colour.
  const bool opaque = FBrush->Style() != bsClear && FBrush->Color() != clNone;
  ExtTextOut(X, Y, ETO_CLIPPED | (opaque ? ETO_OPAQUE : 0), &Rect, Text);
}

// Splits Text into lines, wraps and shortens them as Flags ask, then either measures or draws
// them. Rect changes only with DT_CALCRECT. The result is the height of the lines, or for a single
// line placed by DT_VCENTER or DT_BOTTOM the distance from Rect.Top to its lower edge.
Integer TCanvas::DrawText(const AnsiString& Text, TRect& Rect, Cardinal Flags) {
  const QFont font = FFont->ToQFont();
  const QFontMetrics fm(font);
  const int lineHeight = fm.ascent() + fm.descent() + ((Flags & DT_EXTERNALLEADING) ? fm.leading() : 0);
  const bool prefix = (Flags & DT_NOPREFIX) == 0;
  const bool single = (Flags & DT_SINGLELINE) != 0;
  const int boxWidth = Rect.Right - Rect.Left;

  // The raw lines: hard breaks unless single line, tabs expanded to stops of eight average characters.
  QString all = ToQString(Text);
  if (Flags & DT_EXPANDTABS) {
    QString expanded;
    for (QChar c : all) {
      if (c == QLatin1Char('\t')) {
        expanded += QString(8, QLatin1Char(' '));
      } else {
        expanded += c;
      }
    }
    all = expanded;
  }
  QStringList raw;
  if (single) {
    QString s = all;
    // A single line drops its line breaks without putting blanks in their place.
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    raw << s;
  } else {
    // The pair is replaced first; otherwise each "\r\n" would become two breaks and leave an empty
    // line between.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    raw = all.split(QLatin1Char('\n'));
  }
  // Measures what will be seen: with prefixes on, the markers take no room. Wrapping, shortening
  // and alignment all use this, so they agree with DrawTextLine.
  auto width = [&](const QString& s) { return Advance(fm, prefix ? StripPrefix(s, nullptr) : s); };

  // Word breaking: after a space or between two characters either of which is Japanese; a word wider than
  // the box stays whole unless the box is an edit control's.
  QStringList lines;
  for (const QString& line : raw) {
    if (!(Flags & DT_WORDBREAK) || single || width(line) <= boxWidth) {
      lines << line;
      continue;
    }
    QString rest = line;
    while (!rest.isEmpty()) {
      if (width(rest) <= boxWidth) {
        lines << rest;
        break;
      }
      int lastBreak = -1;  // characters that fit when cut there
      int fit = 0;
      // Finds the longest start of rest that fits and the last break inside it. If each character
      // were 10 wide, "ab cd" in a box of 35 would fit up to 3 characters and break there, giving
      // "ab " and "cd"; in a box of 25 it breaks before the blank, which is then dropped from the
      // next line.
      for (int i = 1; i <= rest.size(); ++i) {
        if (width(rest.left(i)) > boxWidth) break;
        fit = i;
        if (i < rest.size() &&
            (rest[i - 1] == QLatin1Char(' ') || IsCjk(rest[i - 1]) || IsCjk(rest[i]) || rest[i] == QLatin1Char(' ')))
          lastBreak = i;
      }
      int cut = lastBreak;
      if (cut <= 0) {
        if (Flags & DT_EDITCONTROL) {
          // At least one character is taken even when none fits, or the loop would never end.
          cut = std::max(1, fit);
        } else {
          // The word stays whole: up to the next place a break is allowed.
          cut = rest.size();
          // Starts at 1 or later, so each pass uses up at least one character here as well.
          for (int i = std::max(1, fit); i < rest.size(); ++i) {
            if (rest[i] == QLatin1Char(' ') || IsCjk(rest[i - 1]) || IsCjk(rest[i])) {
              cut = i;
              break;
            }
          }
        }
      }
      lines << rest.left(cut);
      rest = rest.mid(cut);
      while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
    }
  }
  // Splitting an empty text yields one empty line; clearing it makes the height 0 instead of one
  // line.
  if (Text.empty()) lines.clear();

  // Every line that is too wide is shortened, not just the last. If even the dots do not fit, the
  // dots alone remain.
  if (Flags & DT_END_ELLIPSIS) {
    for (QString& line : lines) {
      if (width(line) <= boxWidth) continue;
      const QString dots = QStringLiteral("...");
      QString cut = line;
      while (!cut.isEmpty() && width(cut + dots) > boxWidth) cut.chop(1);
      line = cut + dots;
    }
  }

  const int textHeight = lines.size() * lineHeight;
  int maxWidth = 0;
  for (const QString& line : lines) maxWidth = std::max(maxWidth, width(line));

  // Only Right and Bottom change. The width becomes that of the widest line, which can be less
  // than the box was, or more when a word could not be broken. Nothing is drawn, traced or
  // reported as a change.
  if (Flags & DT_CALCRECT) {
    Rect.Right = Rect.Left + maxWidth;
    Rect.Bottom = Rect.Top + textHeight;
    return textHeight;
  }

  int y = Rect.Top;
  if (single && (Flags & DT_VCENTER)) y = Rect.Top + (Rect.Bottom - Rect.Top - lineHeight) / 2;
  // Comes after the centring, so DT_BOTTOM wins when both flags are set.
  if (single && (Flags & DT_BOTTOM)) y = Rect.Bottom - lineHeight;
  const int result = (single && (Flags & (DT_VCENTER | DT_BOTTOM))) ? y - Rect.Top + textHeight : textHeight;
  // The measured height is returned even when no painter is open.
  if (lines.isEmpty() || !RequirePainter()) return result;

  Changing();
  FPainter->save();
  if (!(Flags & DT_NOCLIP)) FPainter->setClipRect(ToQRect(Normalized(Rect)), Qt::IntersectClip);
  for (const QString& line : lines) {
    const int w = width(line);
    int x = Rect.Left;
    if (Flags & DT_CENTER) x = Rect.Left + (boxWidth - w) / 2;
    // DT_RIGHT likewise wins over DT_CENTER.
    if (Flags & DT_RIGHT) x = Rect.Right - w;
    if (FBrush->Style() == bsSolid && FBrush->Color() != clNone) {
      FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
      FPainter->fillRect(QRect(x, y, w, lineHeight), ColorToQColor(FBrush->Color()));
    }
    if (FTextTrace) {
      FTextTrace(TDrawnText{FromQString(line), Bounds(x, y, w, lineHeight),
                            (Flags & DT_NOCLIP) ? TRect{} : Normalized(Rect)});
    }
    DrawTextLine(x, y, FromQString(line), prefix);
    y += lineHeight;
  }
  FPainter->restore();
  Changed();
  return result;
}

// ---- Shapes ----------------------------------------------------------------------------------------------

void TCanvas::FillRect(const TRect& Rect) {
  if (FBrush->Style() == bsClear || !RequirePainter()) return;
  Changing();
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Without an outline drawRect covers exactly the width and height given; a pen left over from an
  // earlier call would add a border.
  FPainter->setPen(Qt::NoPen);
  ApplyBrush();
  FPainter->drawRect(ToQRect(Normalized(Rect)));
  Changed();
}

// Draws a one-pixel frame in the brush's colour; the pen plays no part. The sides leave out the
// rows already drawn: a 10 x 5 rectangle gets two rows of 10 and two columns of 3.
void TCanvas::FrameRect(const TRect& Rect) {
  if (FBrush->Style() == bsClear || !RequirePainter()) return;
  const TRect r = Normalized(Rect);
  if (IsRectEmpty(r)) return;
  Changing();
  const QColor c = ColorToQColor(FBrush->Color());
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  FPainter->fillRect(QRect(r.Left, r.Top, w, 1), c);
  if (h > 1) FPainter->fillRect(QRect(r.Left, r.Bottom - 1, w, 1), c);
  if (h > 2) {
    FPainter->fillRect(QRect(r.Left, r.Top + 1, 1, h - 2), c);
    if (w > 1) FPainter->fillRect(QRect(r.Right - 1, r.Top + 1, 1, h - 2), c);
  }
  Changed();
}

// A one-pixel line with the pen's colour, style and mode, the end pixel left out.
void TCanvas::Line(int X1, int Y1, int X2, int Y2, bool Thin) {
  // Callers check the painter and report the change; this only draws. Thin forces the one-pixel
  // path for a wide pen, which Rectangle uses to build its frame from rings.
  if (FPen->Style() == psClear || FPen->Mode() == pmNop) return;
  if (FPen->Width() > 1 && !Thin) {
    ApplyPen(false);
    ApplyPenMode(FPen->Mode());
    FPainter->drawLine(X1, Y1, X2, Y2);
    return;
  }
  const std::vector<QPoint> pixels = LinePixels(X1, Y1, X2, Y2);
  const std::vector<int> dashes = DashPattern(FPen->Style());
  QPolygon shown;
  // dash is the current entry of the pattern, shown when even, and left the pixels still to go in
  // it. Both start anew with each call, so every segment of a Polyline and every side of a
  // Rectangle begins with a dash.
  size_t dash = 0;
  int left = dashes.empty() ? 0 : dashes[0];
  for (const QPoint& p : pixels) {
    if (dashes.empty() || dash % 2 == 0) shown << p;
    if (!dashes.empty() && --left == 0) {
      dash = (dash + 1) % dashes.size();
      left = dashes[dash];
    }
  }
  QColor color = ColorToQColor(FPen->Color());
  if (FPen->Mode() == pmBlack) color = Qt::black;
  if (FPen->Mode() == pmWhite) color = Qt::white;
  QPen pen(color);
  pen.setWidth(0);
  FPainter->setPen(pen);
  ApplyPenMode(FPen->Mode());
  FPainter->drawPoints(shown);
}

void TCanvas::MoveTo(Integer X, Integer Y) { FPenPos = Point(X, Y); }

void TCanvas::LineTo(Integer X, Integer Y) {
  if (RequirePainter()) {
    Changing();
    Line(FPenPos.X, FPenPos.Y, X, Y);
    Changed();
  }
  // The position moves even when nothing could be drawn, so a chain of LineTo calls keeps its
  // path.
  FPenPos = Point(X, Y);
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.size() < 2 || !RequirePainter()) return;
  Changing();
  // Each segment leaves out its end and the next one begins there, so a joint is drawn once with a
  // thin pen; the very last point stays undrawn.
  for (size_t i = 1; i < Points.size(); ++i) Line(Points[i - 1].X, Points[i - 1].Y, Points[i].X, Points[i].Y);
  Changed();
}

void TCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (!RequirePainter()) return;
  const TRect r = Normalized(Rect(X1, Y1, X2, Y2));
  if (IsRectEmpty(r)) return;
  Changing();
  const bool framed = FPen->Style() != psClear && FPen->Mode() != pmNop;
  // The frame lies wholly inside the rectangle, and its width is capped at half the smaller side,
  // rounded up: a pen of 10 on a side of 5 gives (5 + 1) / 2 = 3 rings, which cover everything.
  const int pw = framed ? std::min({FPen->Width(), (r.Right - r.Left + 1) / 2, (r.Bottom - r.Top + 1) / 2}) : 0;
  // Without a pen the fill is one pixel smaller to the right and below, as the frame it stands for.
  TRect inside = framed ? Rect(r.Left + pw, r.Top + pw, r.Right - pw, r.Bottom - pw)
                        : Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
  if (!IsRectEmpty(inside) && FBrush->Style() != bsClear) {
    FPainter->setPen(Qt::NoPen);
    ApplyBrush();
    ApplyPenMode(FPen->Mode());
    FPainter->drawRect(ToQRect(inside));
  }
  // Rings of one pixel, each pixel drawn once so that XOR modes invert it exactly once.
  for (int i = 0; i < pw; ++i) {
    const int l = r.Left + i, t = r.Top + i, rr = r.Right - 1 - i, b = r.Bottom - 1 - i;
    // The innermost ring can shrink to one row or column, where four sides would draw pixels
    // twice. One line covers it, extended by 1 because Line omits the end; a single pixel needs a
    // line of its own.
    if (l == rr || t == b) {
      Line(l, t, rr + (l == rr ? 0 : 1), b + (t == b ? 0 : 1), true);
      if (l == rr && t == b) Line(l, t, l + 1, t, true);
      continue;
    }
    // Each side starts at the corner the side before left out, so the four corners are drawn once
    // each.
    Line(l, t, rr, t, true);
    Line(rr, t, rr, b, true);
    Line(rr, b, l, b, true);
    Line(l, b, l, t, true);
  }
  Changed();
}

void TCanvas::RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3) {
  if (!RequirePainter()) return;
  const TRect r = Normalized(Rect(X1, Y1, X2, Y2));
  Changing();
  ApplyPen(false);
  ApplyBrush();
  ApplyPenMode(FPen->Mode());
  // Qt centres a wide pen on the outline, so the box moves in by half the pen to keep the stroke
  // inside. The further 1 taken off is the pixel the outline itself adds: with a thin pen a width
  // of 20 gives a box of 19 and covers pixels 0 to 19.
  const int inset = FPen->Width() > 1 ? FPen->Width() / 2 : 0;
  const QRectF box(r.Left + inset, r.Top + inset, r.Right - r.Left - 1 - 2 * inset, r.Bottom - r.Top - 1 - 2 * inset);
  // X3 and Y3 are the full width and height of the corner ellipse; Qt wants its radii.
  FPainter->drawRoundedRect(box, X3 / 2.0, Y3 / 2.0);
  Changed();
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (!RequirePainter()) return;
  const TRect r = Normalized(Rect(X1, Y1, X2, Y2));
  if (IsRectEmpty(r)) return;
  Changing();
  ApplyPen(false);
  ApplyBrush();
  ApplyPenMode(FPen->Mode());
  const int inset = FPen->Width() > 1 ? FPen->Width() / 2 : 0;
  FPainter->drawEllipse(
      QRect(r.Left + inset, r.Top + inset, r.Right - r.Left - 1 - 2 * inset, r.Bottom - r.Top - 1 - 2 * inset));
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.size() < 2 || !RequirePainter()) return;
  Changing();
  QPolygon poly;
  for (const TPoint& p : Points) poly << QPoint(p.X, p.Y);
  ApplyPen(false);
  ApplyBrush();
  ApplyPenMode(FPen->Mode());
  FPainter->drawPolygon(poly, Qt::OddEvenFill);
  Changed();
}

// Kind 0 arc, 1 pie, 2 chord. Angles are taken along the rays through the points, as on an ellipse squeezed
// from a circle, which is how Qt measures them.
void TCanvas::ArcShape(int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  if (!RequirePainter()) return;
  const TRect r = Normalized(Rect(X1, Y1, X2, Y2));
  if (IsRectEmpty(r)) return;
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  const double rx = std::max(0.5, (r.Right - r.Left) / 2.0), ry = std::max(0.5, (r.Bottom - r.Top) / 2.0);
  const double kDeg = 180.0 / 3.14159265358979323846;
  // Dividing by the half axes turns the ellipse into a circle, and the minus sign turns the
  // downward Y axis into Qt's counterclockwise angles. In a box of 100 x 100 the point (100, 50)
  // is at 0 degrees and (50, 0) at 90.
  const double a1 = std::atan2(-(Y3 - cy) / ry, (X3 - cx) / rx) * kDeg;
  const double a2 = std::atan2(-(Y4 - cy) / ry, (X4 - cx) / rx) * kDeg;
  double span = a2 - a1;
  // The arc runs counterclockwise from the first point to the second: from 90 to 0 degrees gives
  // -90 + 360 = 270. Two points on the same ray give the whole ellipse.
  if (span <= 0) span += 360.0;
  Changing();
  ApplyPen(false);
  ApplyBrush();
  ApplyPenMode(FPen->Mode());
  const QRectF box(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1);
  // Qt takes angles in sixteenths of a degree, so 90 degrees become 1440.
  const int start = static_cast<int>(std::lround(a1 * 16)), length = static_cast<int>(std::lround(span * 16));
  if (Kind == 0) {
    FPainter->drawArc(box, start, length);
  } else if (Kind == 1) {
    FPainter->drawPie(box, start, length);
  } else {
    FPainter->drawChord(box, start, length);
  }
  Changed();
}

void TCanvas::Arc(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  ArcShape(0, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Pie(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  ArcShape(1, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Chord(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  ArcShape(2, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

// ---- Pictures --------------------------------------------------------------------------------------------

void TCanvas::Draw(Integer X, Integer Y, const TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  // The graphic draws itself onto this canvas, here at its natural size.
  Graphic->Draw(this, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Graphic->Draw(this, Rect);
}

void TCanvas::DrawImage(const TRect& Rect, const QImage& Image, bool Transparent, TColor TransparentColor) {
  if (Image.isNull() || Rect.Right == Rect.Left || Rect.Bottom == Rect.Top || !RequirePainter()) return;
  Changing();
  QImage source = Image;
  // A rectangle given with its sides swapped asks for a mirrored picture; the position is put in
  // order only when drawing.
  if (Rect.Right < Rect.Left || Rect.Bottom < Rect.Top)
    source = source.mirrored(Rect.Right < Rect.Left, Rect.Bottom < Rect.Top);
  if (Transparent && TransparentColor != clNone) {
    // The loop below treats each pixel as a 32-bit QRgb, which this format guarantees. The
    // caller's image is unharmed: QImage makes its own copy once scanLine is asked for writing.
    source = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ColorToQColor(TransparentColor).rgb() & 0xFFFFFFu;
    for (int y = 0; y < source.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
      for (int x = 0; x < source.width(); ++x) {
        // The comparison ignores alpha and must match exactly; a hit becomes fully transparent, so
        // what lies beneath shows through.
        if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
      }
    }
  }
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->drawImage(ToQRect(Normalized(Rect)), source);
  Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect) {
  // Source must be open on an image, since a widget cannot be read. This holds even for the modes
  // that use no source pixel.
  if (Source == nullptr || !Source->RequirePainter() || Source->FImageDevice == nullptr) return;
  const TRect s = Normalized(SourceRect);
  // The copy reads the image directly, without the painter, so the source's origin has to be taken
  // off by hand.
  QRect from = ToQRect(s).translated(-Source->FWindowOrg.X, -Source->FWindowOrg.Y);
  // A copy, so that a canvas copying onto itself reads what was there before.
  QImage part = Source->FImageDevice->copy(from);
  // Swapped sides on both source and destination cancel out; only one of the two mirrors the
  // picture.
  const bool mirrorX = (SourceRect.Right < SourceRect.Left) != (Dest.Right < Dest.Left);
  const bool mirrorY = (SourceRect.Bottom < SourceRect.Top) != (Dest.Bottom < Dest.Top);
  if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
  if (!RequirePainter()) return;
  Changing();
  const QRect to = ToQRect(Normalized(Dest));
  QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
  switch (FCopyMode) {
    // These three depend on the destination area alone and finish here; for cmDstInvert the fill
    // colour has no effect.
    case cmBlackness: FPainter->setCompositionMode(QPainter::CompositionMode_Source); FPainter->fillRect(to, Qt::black); Changed(); return;
    case cmWhiteness: FPainter->setCompositionMode(QPainter::CompositionMode_Source); FPainter->fillRect(to, Qt::white); Changed(); return;
    case cmDstInvert: FPainter->setCompositionMode(QPainter::RasterOp_NotDestination); FPainter->fillRect(to, Qt::black); Changed(); return;
    case cmSrcInvert: mode = QPainter::RasterOp_SourceXorDestination; break;
    case cmSrcAnd: mode = QPainter::RasterOp_SourceAndDestination; break;
    case cmSrcPaint: mode = QPainter::RasterOp_SourceOrDestination; break;
    case cmNotSrcCopy: mode = QPainter::RasterOp_NotSource; break;
    case cmSrcErase: mode = QPainter::RasterOp_SourceAndNotDestination; break;
    case cmNotSrcErase: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case cmMergePaint: mode = QPainter::RasterOp_NotSourceOrDestination; break;
    default: break;
  }
  FPainter->setCompositionMode(mode);
  // RGB32 carries no alpha, so the mode combines plain colours. Sizes may differ, in which case
  // the picture is stretched to the destination.
  FPainter->drawImage(to, part.convertToFormat(QImage::Format_RGB32));
  Changed();
}

// ---- Frames and pixels -----------------------------------------------------------------------------------

void TCanvas::DrawFocusRect(const TRect& Rect) {
  const TRect r = Normalized(Rect);
  if (IsRectEmpty(r) || !RequirePainter()) return;
  Changing();
  QPolygon dots;
  auto add = [&](int x, int y) {
    // Whether a pixel belongs depends on its coordinates alone, so a second call with the same
    // rectangle hits the same pixels.
    if (((x + y) & 1) == 0) dots << QPoint(x, y);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    add(x, r.Top);
    // For a rectangle one pixel high the bottom row is the top row; adding its points again would
    // invert them back.
    if (r.Bottom - 1 > r.Top) add(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    add(r.Left, y);
    if (r.Right - 1 > r.Left) add(r.Right - 1, y);
  }
  QPen pen(Qt::black);
  pen.setWidth(0);
  FPainter->setPen(pen);
  // Inverting makes the frame its own eraser: drawn twice, it is gone.
  FPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
  FPainter->drawPoints(dots);
  Changed();
}

void TCanvas::Frame3D(TRect& Rect, TColor TopColor, TColor BottomColor, Integer Width) {
  if (RequirePainter()) {
    Changing();
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor top = ColorToQColor(TopColor), bottom = ColorToQColor(BottomColor);
    for (int i = 0; i < Width; ++i) {
      const int l = Rect.Left + i, t = Rect.Top + i, r = Rect.Right - 1 - i, b = Rect.Bottom - 1 - i;
      // Rings that no longer fit are skipped, however large Width is.
      if (r < l || b < t) break;
      // Top colour: the top row but its last pixel, the left column but its last pixel; the bottom colour
      // takes the right column and the bottom row whole.
      if (r > l) FPainter->fillRect(QRect(l, t, r - l, 1), top);
      if (b > t) FPainter->fillRect(QRect(l, t, 1, b - t), top);
      FPainter->fillRect(QRect(r, t, 1, b - t + 1), bottom);
      FPainter->fillRect(QRect(l, b, r - l + 1, 1), bottom);
    }
    Changed();
  }
  // Rect shrinks by the full Width even without a painter, so a caller gets the same inner room
  // whether or not it draws.
  InflateRect(Rect, -Width, -Width);
}

TColor TCanvas::Pixels(Integer X, Integer Y) {
  if (!RequirePainter() || FImageDevice == nullptr) return clNone;
  // Turned into device pixels, in which both the image and FClip are measured. A point outside
  // either reads as clNone, as does any point of a canvas not on an image.
  const int x = X - FWindowOrg.X, y = Y - FWindowOrg.Y;
  if (x < 0 || y < 0 || x >= FImageDevice->width() || y >= FImageDevice->height()) return clNone;
  if (FHasClip && !PtInRect(FClip, Point(x, y))) return clNone;
  return QColorToColor(QColor(FImageDevice->pixel(x, y)));
}

void TCanvas::SetPixels(Integer X, Integer Y, TColor Value) {
  if (!RequirePainter()) return;
  Changing();
  // Replaces the pixel instead of blending over it, and fills a 1 x 1 rectangle so that the
  // painter's pen is left alone.
  FPainter->setCompositionMode(QPainter::CompositionMode_Source);
  FPainter->fillRect(QRect(X, Y, 1, 1), ColorToQColor(Value));
  Changed();
}
