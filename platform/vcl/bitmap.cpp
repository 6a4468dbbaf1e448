/*
 * Keeps a bitmap in two forms, a 32-bit QImage for painting and packed rows in the chosen pixel
 * format, and converts one to the other only when the stale one is needed. FFresh tells which is
 * current: NeedImage and NeedRows refresh their side, and whoever hands out write access marks
 * that side as the only valid one. A painter left open by the canvas must be closed with EndCanvas
 * before the image is read, copied or replaced. BMP files are read into the rows and written from
 * them; rows in memory run top-down, while saved files run bottom-up.
 */
#include "platform/vcl/bitmap.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <QPainter>

// ---- TGraphic --------------------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed();
}

// The modified mark is set before OnChange runs, so a handler already sees it.
void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const AnsiString& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const AnsiString& FileName) const {
  // The file is created before anything is written, so saving a bitmap without pixels leaves an
  // empty file.
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

// ---- Colour tables ---------------------------------------------------------------------------------------

namespace {

// The order matters: these are the indexes of the default 4-bit table and the first sixteen of the
// 8-bit one.
const TColor kVgaColors[16] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
                               clSilver, clRed,   clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};

// A TColor has red in its lowest byte and a QRgb has blue there, so the channels are moved one by
// one.
QRgb ToRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
TColor FromRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// pf15bit takes two bytes like pf16bit, with the top bit unused. A format not named here counts as
// 32 bits.
int BitsOf(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

bool Indexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

// Rows are padded to a multiple of four bytes, as BMP requires: 5 pixels of 24 bits are 120 bits,
// (120 + 31) / 32 = 4 words, so 16 bytes with one of padding.
int StrideOf(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Nearest entry of a colour table, remembered per colour.
class TNearest {
 public:
  explicit TNearest(const std::vector<TColor>& table) : FTable(table) {}
  int Index(QRgb c) {
    // The alpha byte is dropped so that one colour has one cache entry.
    c &= 0xFFFFFFu;
    auto it = FCache.find(c);
    if (it != FCache.end()) return it->second;
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < FTable.size(); ++i) {
      const long dr = qRed(c) - GetRValue(FTable[i]), dg = qGreen(c) - GetGValue(FTable[i]),
                 db = qBlue(c) - GetBValue(FTable[i]);
      const long d = dr * dr + dg * dg + db * db;
      // Strictly less, so the first of several equally near entries wins. With black and white, a
      // grey of 128 is 49152 from black and 48387 from white, and becomes white. An empty table
      // yields index 0.
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
        if (d == 0) break;
      }
    }
    FCache.emplace(c, best);
    return best;
  }

 private:
  // Held by reference: the table must outlive this object and stay unchanged, or remembered
  // answers would be wrong.
  const std::vector<TColor>& FTable;
  std::unordered_map<QRgb, int> FCache;
};

// The top bits are repeated at the bottom so that the range reaches both ends: 31 becomes 255,
// where a plain shift would stop at 248, and 16 becomes 128 | 4 = 132.
int Expand5(int v) { return (v << 3) | (v >> 2); }
int Expand6(int v) { return (v << 2) | (v >> 4); }

}  // namespace

std::vector<TColor> DefaultColorTable(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return {clBlack, clWhite};
    case pf4bit: return std::vector<TColor>(std::begin(kVgaColors), std::end(kVgaColors));
    case pf8bit: {
      std::vector<TColor> t(std::begin(kVgaColors), std::end(kVgaColors));
      // A cube of six levels per channel, 51 apart, follows the 16 fixed colours: 216 entries,
      // with (r, g, b) at index 16 + 36r + 6g + b.
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) t.push_back(RGB(r * 51, g * 51, b * 51));
      // Greys from 10 to 240 fill the last 24 places, since 16 + 216 + 24 = 256.
      for (int i = 1; i <= 24; ++i) t.push_back(RGB(i * 10, i * 10, i * 10));
      return t;
    }
    default: return {};
  }
}

// ---- TBitmap ---------------------------------------------------------------------------------------------

bool TBitmapCanvas::RequirePainter() {
  // Without pixels there is nothing to paint on, and the caller is told so by false.
  if (FBitmap->Empty()) return false;
  FBitmap->NeedImage();
  // Painting is about to change the image, so the rows are declared stale beforehand.
  FBitmap->FFresh = TBitmap::TFresh::Image;
  // Comes after NeedImage, which may replace the image. An open painter is kept, so a series of
  // drawing calls shares it until EndCanvas.
  if (DeviceImage() == nullptr) BeginPaint(&FBitmap->FImage);
  return true;
}

TBitmap::TBitmap() = default;

// The painter must be closed while the image it paints on still exists.
TBitmap::~TBitmap() { EndCanvas(); }

// Made on first use and owned by the bitmap. The const_cast lets a const bitmap offer its canvas
// too.
TCanvas* TBitmap::Canvas() const {
  if (!FCanvas) const_cast<TBitmap*>(this)->FCanvas.reset(new TBitmapCanvas(const_cast<TBitmap*>(this)));
  return FCanvas.get();
}

void TBitmap::EndCanvas() const {
  if (FCanvas) FCanvas->EndPaint();
}

int TBitmap::BitsPerPixel() const { return BitsOf(FPixelFormat); }

Integer TBitmap::RowBytes() const { return StrideOf(FWidth, BitsPerPixel()); }

void TBitmap::NeedImage() const {
  if (FFresh == TFresh::Rows) {
    RowsToImage();
    FFresh = TFresh::Both;
  }
}

void TBitmap::NeedRows() const {
  if (FFresh == TFresh::Image) {
    // Painting has to be finished before the pixels are read.
    EndCanvas();
    ImageToRows();
    FFresh = TFresh::Both;
  }
}

void TBitmap::ImageToRows() const {
  const int stride = RowBytes();
  // Filled with zeros, which clears the padding and lets the 1-bit and 4-bit cases set their bits
  // with OR.
  FRows.assign(static_cast<size_t>(stride) * FHeight, 0);
  TNearest nearest(FColorTable);
  for (int y = 0; y < FHeight; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(FImage.constScanLine(y));
    Byte* row = FRows.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < FWidth; ++x) {
      const QRgb c = src[x];
      switch (FPixelFormat) {
        case pf1bit:
          // The leftmost pixel is the highest bit: x = 10 lands in byte 1 under 0x80 >> 2 = 0x20.
          if (nearest.Index(c)) row[x >> 3] |= static_cast<Byte>(0x80 >> (x & 7));
          break;
        case pf4bit:
          // Even x takes the high half of the byte and odd x the low half, so pixels 4 and 5 share
          // byte 2.
          row[x >> 1] |= static_cast<Byte>(nearest.Index(c) << ((x & 1) ? 0 : 4));
          break;
        case pf8bit: row[x] = static_cast<Byte>(nearest.Index(c)); break;
        case pf15bit: {
          // Five bits per channel with red on top: pure red is 31 << 10 = 0x7C00, stored low byte
          // first.
          const int w = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
          row[2 * x] = static_cast<Byte>(w);
          row[2 * x + 1] = static_cast<Byte>(w >> 8);
          break;
        }
        case pf16bit: {
          // Green has six bits here, so it loses only two and pure green becomes 0x07E0.
          const int w = ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3);
          row[2 * x] = static_cast<Byte>(w);
          row[2 * x + 1] = static_cast<Byte>(w >> 8);
          break;
        }
        case pf24bit:
          row[3 * x] = static_cast<Byte>(qBlue(c));
          row[3 * x + 1] = static_cast<Byte>(qGreen(c));
          row[3 * x + 2] = static_cast<Byte>(qRed(c));
          break;
        default:
          row[4 * x] = static_cast<Byte>(qBlue(c));
          row[4 * x + 1] = static_cast<Byte>(qGreen(c));
          row[4 * x + 2] = static_cast<Byte>(qRed(c));
          row[4 * x + 3] = 0;
          break;
      }
    }
  }
}

void TBitmap::RowsToImage() const {
  // The image is replaced next, and a painter must not stay open on the old one.
  EndCanvas();
  FImage = QImage(std::max(FWidth, 0), std::max(FHeight, 0), QImage::Format_RGB32);
  const int stride = RowBytes();
  auto entry = [&](int i) {
    // A table may be shorter than the format allows, from a file or SetColorTable; an index beyond
    // it shows black.
    return i < static_cast<int>(FColorTable.size()) ? ToRgb(FColorTable[i]) : qRgb(0, 0, 0);
  };
  for (int y = 0; y < FHeight; ++y) {
    auto* dst = reinterpret_cast<QRgb*>(FImage.scanLine(y));
    const Byte* row = FRows.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < FWidth; ++x) {
      switch (FPixelFormat) {
        // The reverse of the packing in ImageToRows: x = 10 reads bit 5 of byte 1.
        case pf1bit: dst[x] = entry((row[x >> 3] >> (7 - (x & 7))) & 1); break;
        case pf4bit: dst[x] = entry((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)); break;
        case pf8bit: dst[x] = entry(row[x]); break;
        case pf15bit: {
          const int w = row[2 * x] | (row[2 * x + 1] << 8);
          dst[x] = qRgb(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31));
          break;
        }
        case pf16bit: {
          const int w = row[2 * x] | (row[2 * x + 1] << 8);
          dst[x] = qRgb(Expand5((w >> 11) & 31), Expand6((w >> 5) & 63), Expand5(w & 31));
          break;
        }
        case pf24bit: dst[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: dst[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
    }
  }
}

void TBitmap::SetSize(Integer AWidth, Integer AHeight) {
  if (AWidth < 0 || AHeight < 0) throw EInvalidGraphic(vcl_msg::SInvalidImageSize);
  if (AWidth == FWidth && AHeight == FHeight) return;
  // Must happen while FWidth and FHeight still describe the rows, since they determine how the
  // rows are read.
  NeedImage();
  EndCanvas();
  QImage image(AWidth, AHeight, QImage::Format_RGB32);
  // Area gained by growing is white.
  image.fill(Qt::white);
  if (!FImage.isNull() && AWidth > 0 && AHeight > 0) {
    // The overlap stays at the top left: going from 10 x 10 to 4 x 20 keeps the left four pixels
    // of ten rows. Rows are copied singly because the two images differ in line length.
    const int w = std::min(AWidth, FWidth), h = std::min(AHeight, FHeight);
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), FImage.constScanLine(y), static_cast<size_t>(w) * 4);
  }
  FImage = image;
  FWidth = AWidth;
  FHeight = AHeight;
  FFresh = TFresh::Image;
  if (Indexed(FPixelFormat) && FColorTable.empty()) FColorTable = DefaultColorTable(FPixelFormat);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfCustom) throw EInvalidGraphic(vcl_msg::SInvalidPixelFormat);
  if (Value == FPixelFormat) return;
  // The rows can only be decoded under the old format and table, so this comes before either
  // changes.
  NeedImage();
  EndCanvas();
  FPixelFormat = Value;
  FColorTable = DefaultColorTable(Value);
  // Going to fewer colours changes the picture: the image takes what the rows can hold.
  ImageToRows();
  // The image still has the full colours. Calling it stale makes the next NeedImage rebuild it
  // from the reduced rows.
  FFresh = TFresh::Rows;
  Changed();
}

void TBitmap::SetColorTable(const std::vector<TColor>& Value) {
  if (!Indexed(FPixelFormat)) return;
  // The indexes must be fixed under the old table first; the new table then recolours the picture
  // without touching them.
  NeedRows();
  FColorTable = Value;
  // Cuts the table to what an index can reach, 16 entries for 4 bits. A shorter table is not
  // filled up.
  FColorTable.resize(std::min<size_t>(FColorTable.size(), size_t{1} << BitsPerPixel()));
  FFresh = TFresh::Rows;
  Changed();
}

// Row 0 is the top one. The caller may write through the pointer, so the image is marked stale at
// once. After painting on the canvas or taking the writable Image, ask again: the rows are then
// rebuilt and earlier pointers no longer count.
Byte* TBitmap::ScanLine(Integer Row) {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphic(vcl_msg::SScanLine);
  NeedRows();
  FFresh = TFresh::Rows;
  return FRows.data() + static_cast<size_t>(Row) * RowBytes();
}

// Read access leaves the image valid, so reading rows costs no later conversion back.
const Byte* TBitmap::ScanLine(Integer Row) const {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphic(vcl_msg::SScanLine);
  NeedRows();
  return FRows.data() + static_cast<size_t>(Row) * RowBytes();
}

QImage& TBitmap::Image() {
  NeedImage();
  // A painter left open on the image would go on writing into copies taken from it.
  EndCanvas();
  // The caller may change the image through the reference, so the rows no longer count as current.
  FFresh = TFresh::Image;
  return FImage;
}

const QImage& TBitmap::Image() const {
  NeedImage();
  EndCanvas();
  return FImage;
}

void TBitmap::SetImage(const QImage& Value) {
  EndCanvas();
  // The 32-bit format without alpha is what the row conversions expect when they read whole
  // pixels.
  FImage = Value.convertToFormat(QImage::Format_RGB32);
  FWidth = FImage.width();
  FHeight = FImage.height();
  // A 24-bit bitmap stays so; any other format becomes 32-bit, since the new picture's colours
  // need not fit a table. The old rows are left stale and rebuilt when asked for.
  if (FPixelFormat != pf24bit) FPixelFormat = pf32bit;
  FColorTable.clear();
  FFresh = TFresh::Image;
  Changed();
}

// In automatic mode the bottom left pixel decides, so the answer can change whenever the picture
// does.
TColor TBitmap::TransparentColor() const {
  if (FTransparentMode == tmFixed) return FTransparentColor;
  if (Empty()) return clDefault;
  NeedImage();
  return FromRgb(FImage.pixel(0, FHeight - 1));
}

void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  // clDefault is the request to go back to the automatic choice.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  FTransparentMode = Value;
  if (Value == tmAuto) FTransparentColor = clDefault;
  Changed();
}

void TBitmap::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    EndCanvas();
    FImage = QImage();
    FRows.clear();
    // Only the picture goes; pixel format, colour table and transparency settings stay.
    FWidth = FHeight = 0;
    FFresh = TFresh::Both;
    Changed();
    return;
  }
  if (const auto* b = dynamic_cast<const TBitmap*>(Source)) {
    if (b == this) return;
    EndCanvas();
    // The source may have a painter open too, and it must be finished before its pixels are
    // copied.
    b->EndCanvas();
    FWidth = b->FWidth;
    FHeight = b->FHeight;
    FPixelFormat = b->FPixelFormat;
    FColorTable = b->FColorTable;
    // A deep copy, so later painting on either bitmap leaves the other alone.
    FImage = b->FImage.copy();
    FRows = b->FRows;
    FFresh = b->FFresh;
    FTransparentMode = b->FTransparentMode;
    FTransparentColor = b->FTransparentColor;
    // Comes after the other fields because a difference here fires OnChange by itself, and the
    // handler should see the new picture.
    TGraphic::SetTransparent(b->Transparent());
    Changed();
    return;
  }
  if (const auto* g = dynamic_cast<const TGraphic*>(Source)) {
    // Any other picture kind is drawn onto a white bitmap of its size.
    EndCanvas();
    FImage = QImage();
    FRows.clear();
    // Set to zero first so that SetSize starts from a white image; otherwise it would keep the old
    // pixels, or return at once for an equal size.
    FWidth = FHeight = 0;
    FFresh = TFresh::Both;
    SetSize(g->Width(), g->Height());
    if (!Empty()) g->Draw(Canvas(), Rect(0, 0, FWidth, FHeight));
    EndCanvas();
    // SetSize has already reported a change, but before the drawing; this one reports the finished
    // picture.
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) const {
  if (Empty() || ACanvas == nullptr) return;
  NeedImage();
  const TColor key = Transparent() ? TransparentColor() : clNone;
  // Drawing onto its own canvas must read the picture as it was before.
  if (ACanvas == FCanvas.get()) {
    const QImage copy = FImage.copy();
    ACanvas->DrawImage(Rect, copy, Transparent(), key);
  } else {
    ACanvas->DrawImage(Rect, FImage, Transparent(), key);
  }
}

// ---- BMP files -------------------------------------------------------------------------------------------

namespace {

// Little-endian reads over the bytes of a file, every one checked against its end.
class TBmpBytes {
 public:
  explicit TBmpBytes(const std::vector<Byte>& bytes) : FBytes(bytes) {}
  size_t Size() const { return FBytes.size(); }
  // Compares by subtraction, because offset + count could wrap around: with 100 bytes, offset 90
  // and count 20, 20 > 10 fails.
  bool Has(size_t offset, size_t count) const { return offset <= FBytes.size() && count <= FBytes.size() - offset; }
  void Need(size_t offset, size_t count) const {
    if (!Has(offset, count)) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
  }
  uint32_t U16(size_t o) const {
    Need(o, 2);
    return FBytes[o] | (FBytes[o + 1] << 8);
  }
  uint32_t U32(size_t o) const {
    Need(o, 4);
    // The top byte is made unsigned before the shift, which could otherwise reach the sign bit.
    return FBytes[o] | (FBytes[o + 1] << 8) | (FBytes[o + 2] << 16) | (static_cast<uint32_t>(FBytes[o + 3]) << 24);
  }
  int32_t S32(size_t o) const { return static_cast<int32_t>(U32(o)); }
  // Unchecked, unlike the other reads: call Need for the whole range first.
  const Byte* At(size_t o) const { return FBytes.data() + o; }
  Byte operator[](size_t o) const {
    Need(o, 1);
    return FBytes[o];
  }

 private:
  const std::vector<Byte>& FBytes;
};

int MaskShift(uint32_t mask) {
  int s = 0;
  // The test for zero ends the loop for an empty mask. For 0x07E0 the shift is 5 and MaskBits then
  // counts 6.
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int MaskBits(uint32_t mask) {
  mask >>= MaskShift(mask);
  int n = 0;
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// One channel of a bit-field pixel widened to 8 bits.
int Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int bits = MaskBits(mask);
  uint32_t v = (pixel & mask) >> MaskShift(mask);
  if (bits >= 8) return static_cast<int>(v >> (bits - 8));
  int out = 0, filled = 0;
  // Repeats the value until eight bits are filled, then drops the excess: 5-bit 16 gives 16 * 32 +
  // 16 = 528 after ten bits, and 528 >> 2 = 132, the same as Expand5. A mask that is not zero has
  // at least one bit, so the loop ends.
  while (filled < 8) {
    out = (out << bits) | static_cast<int>(v);
    filled += bits;
  }
  return out >> (filled - 8);
}

// Expands RLE8 (bits 8) or RLE4 (bits 4) data into rows bottom-up, as stored.
std::vector<Byte> DecodeRle(const TBmpBytes& b, size_t offset, size_t end, int width, int height, int bits) {
  const int stride = StrideOf(width, bits);
  // Pixels the data skips keep index 0.
  std::vector<Byte> rows(static_cast<size_t>(stride) * height, 0);
  auto put = [&](int x, int y, int index) {
    // A run past the end of a row is an error; it does not wrap to the next row.
    if (x < 0 || x >= width || y < 0 || y >= height) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
    Byte* row = rows.data() + static_cast<size_t>(y) * stride;
    if (bits == 8) {
      row[x] = static_cast<Byte>(index);
    } else {
      row[x >> 1] |= static_cast<Byte>((index & 0x0F) << ((x & 1) ? 0 : 4));
    }
  };
  int x = 0, y = 0;
  size_t p = offset;
  while (true) {
    // The loop ends only at the end code or here, so data that stops early is refused.
    if (p + 2 > end) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
    const int count = b[p], value = b[p + 1];
    p += 2;
    if (count > 0) {
      // In RLE4 the two halves of the value alternate: count 5 with value 0x1A gives 1, A, 1, A,
      // 1.
      for (int i = 0; i < count; ++i) put(x++, y, bits == 8 ? value : ((i & 1) ? value & 0x0F : value >> 4));
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (p + 2 > end) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
      // A jump may leave the picture; put refuses it only if a pixel is then written there.
      x += b[p];
      y += b[p + 1];
      p += 2;
    } else {
      const int n = value;
      // Literal pixels, two to a byte in RLE4: five pixels take three bytes.
      const size_t bytes = bits == 8 ? static_cast<size_t>(n) : static_cast<size_t>(n + 1) / 2;
      if (p + bytes > end) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
      for (int i = 0; i < n; ++i) {
        const int v = bits == 8 ? b[p + i] : ((i & 1) ? b[p + i / 2] & 0x0F : b[p + i / 2] >> 4);
        put(x++, y, v);
      }
      // Literal runs are padded to an even length, so three bytes advance four.
      p += (bytes + 1) & ~size_t{1};
    }
  }
  return rows;
}

void PutU16(std::vector<Byte>& out, uint32_t v) {
  out.push_back(static_cast<Byte>(v));
  out.push_back(static_cast<Byte>(v >> 8));
}

void PutU32(std::vector<Byte>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

}  // namespace

void TBitmap::LoadFromStream(TStream* Stream) {
  // The file header tells how many bytes belong to the picture; a stream holding only a BMP may say less.
  Byte head[14];
  if (Stream->Read(head, 14) != 14 || head[0] != 'B' || head[1] != 'M') throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
  const uint32_t fileSize = head[2] | (head[3] << 8) | (head[4] << 16) | (static_cast<uint32_t>(head[5]) << 24);
  const Int64 available = Stream->Size() - Stream->Position();
  Int64 wanted = available;
  // A plausible size limits the read to this picture and leaves whatever follows it in the stream.
  // Otherwise everything up to the end is taken.
  if (fileSize > 14 + 12 && static_cast<Int64>(fileSize) - 14 <= available) wanted = fileSize - 14;
  // Keeps the length within what the Integer cast of the read below can hold.
  if (wanted > (Int64{1} << 31) - 64) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
  // The file header is kept in front so that offsets in the file are also indexes into the vector.
  std::vector<Byte> bytes(head, head + 14);
  bytes.resize(14 + static_cast<size_t>(wanted));
  if (wanted > 0 && Stream->Read(bytes.data() + 14, static_cast<Integer>(wanted)) != wanted)
    throw EInvalidGraphic(vcl_msg::SInvalidBitmap);

  const TBmpBytes b(bytes);
  const uint32_t dataOffset = b.U32(10);
  const uint32_t headerSize = b.U32(14);
  int32_t width, height;
  uint32_t bits, compression = 0, colorsUsed = 0;
  size_t tableAt, entrySize;
  uint32_t masks[3] = {0, 0, 0};
  // The short, older header: 16-bit sizes and colour entries of three bytes instead of four.
  if (headerSize == 12) {
    width = static_cast<int32_t>(b.U16(18));
    height = static_cast<int16_t>(b.U16(20));
    bits = b.U16(24);
    tableAt = 26;
    entrySize = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    width = b.S32(18);
    height = b.S32(22);
    bits = b.U16(28);
    compression = b.U32(30);
    colorsUsed = b.U32(46);
    tableAt = 14 + headerSize;
    entrySize = 4;
    if (compression == 3) {
      // Both branches give byte 54. After a 40-byte header the masks stand between header and
      // colour table, so the table moves by 12; longer headers contain them.
      const size_t maskAt = headerSize == 40 ? tableAt : 54;
      for (int i = 0; i < 3; ++i) masks[i] = b.U32(maskAt + 4 * i);
      if (headerSize == 40) tableAt += 12;
    }
  } else {
    throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
  }
  // A negative height marks rows stored from the top; only uncompressed files may have it.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  // The size is checked before anything is allocated for it.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      static_cast<Int64>(width) * height > (Int64{1} << 28))
    throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
  const bool bitsOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  const bool compressionOk = compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                             (compression == 3 && (bits == 16 || bits == 32));
  if (!bitsOk || !compressionOk || (compression != 0 && topDown)) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);

  std::vector<TColor> table;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    // Zero means a full table, and a larger count is cut to it, so 4 bits give at most 16 entries.
    const uint32_t count = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    b.Need(tableAt, count * entrySize);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t e = tableAt + i * entrySize;
      table.push_back(RGB(b[e + 2], b[e + 1], b[e]));
    }
  }

  const int stride = StrideOf(width, static_cast<int>(bits));
  // An offset of zero is read as pixels directly after the colour table.
  const size_t pixelsAt = dataOffset != 0 ? dataOffset : tableAt + table.size() * entrySize;
  std::vector<Byte> stored;  // rows as the file orders them
  if (compression == 1 || compression == 2) {
    if (pixelsAt >= b.Size()) throw EInvalidGraphic(vcl_msg::SInvalidBitmap);
    // The length of compressed data is not known beforehand, so the decoder gets the end of the
    // bytes as its limit.
    stored = DecodeRle(b, pixelsAt, b.Size(), width, height, static_cast<int>(bits));
  } else {
    const size_t need = static_cast<size_t>(stride) * height;
    b.Need(pixelsAt, need);
    stored.assign(b.At(pixelsAt), b.At(pixelsAt) + need);
  }

  // The pixel format the file's rows are kept in, and rows converted where the layout differs.
  TPixelFormat format;
  switch (bits) {
    case 1: format = pf1bit; break;
    case 4: format = pf4bit; break;
    case 8: format = pf8bit; break;
    // Without masks, 16-bit pixels are 5-5-5; only the masks checked below can make them 5-6-5.
    case 16: format = pf15bit; break;
    case 24: format = pf24bit; break;
    default: format = pf32bit; break;
  }
  if (compression == 3) {
    const bool is555 = masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    const bool is565 = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
    const bool isRgb32 = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    if (bits == 16 && is565) format = pf16bit;
    if (!(bits == 16 && (is555 || is565)) && !(bits == 32 && isRgb32)) {
      // Unusual masks: widen every pixel to 24 bits.
      const int outStride = StrideOf(width, 24);
      std::vector<Byte> wide(static_cast<size_t>(outStride) * height, 0);
      for (int y = 0; y < height; ++y) {
        const Byte* in = stored.data() + static_cast<size_t>(y) * stride;
        Byte* out = wide.data() + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x) {
          const uint32_t px = bits == 16 ? (in[2 * x] | (in[2 * x + 1] << 8))
                                         : (in[4 * x] | (in[4 * x + 1] << 8) | (in[4 * x + 2] << 16) |
                                            (static_cast<uint32_t>(in[4 * x + 3]) << 24));
          // Masks are listed red, green, blue, while the row wants blue first.
          out[3 * x] = static_cast<Byte>(Channel(px, masks[2]));
          out[3 * x + 1] = static_cast<Byte>(Channel(px, masks[1]));
          out[3 * x + 2] = static_cast<Byte>(Channel(px, masks[0]));
        }
      }
      stored.swap(wide);
      format = pf24bit;
    }
  }
  // Computed afresh, since widening to 24 bits changes the row length.
  const int keptStride = StrideOf(width, BitsOf(format));
  std::vector<Byte> rows(static_cast<size_t>(keptStride) * height);
  for (int y = 0; y < height; ++y) {
    // Bottom-up files (and every RLE file) store the last row first.
    const int src = topDown ? y : height - 1 - y;
    std::memcpy(rows.data() + static_cast<size_t>(y) * keptStride, stored.data() + static_cast<size_t>(src) * keptStride,
                static_cast<size_t>(keptStride));
  }

  // The format checks are behind us, so a refused file leaves the present picture untouched.
  EndCanvas();
  FWidth = width;
  FHeight = height;
  FPixelFormat = format;
  FColorTable = table;
  FRows.swap(rows);
  FImage = QImage();
  // The old image was dropped; the next NeedImage builds a new one from these rows.
  FFresh = TFresh::Rows;
  Changed();
}

void TBitmap::SaveToStream(TStream* Stream) const {
  if (Empty()) return;
  NeedRows();
  const int bits = BitsPerPixel();
  const int stride = RowBytes();
  // 5-6-5 must be saved with its masks, because plain 16-bit data is read back as 5-5-5.
  const bool fields = FPixelFormat == pf16bit;
  const uint32_t tableBytes = static_cast<uint32_t>(FColorTable.size()) * 4;
  // Where the pixels begin: 14 + 40 + 256 * 4 = 1078 for a full 8-bit table, 66 for a 16-bit
  // bitmap without one.
  const uint32_t offset = 14 + 40 + (fields ? 12 : 0) + tableBytes;
  const uint32_t imageSize = static_cast<uint32_t>(stride) * FHeight;
  std::vector<Byte> out;
  out.reserve(offset);
  out.push_back('B');
  out.push_back('M');
  // The total size, by which LoadFromStream finds the end of the picture in a longer stream.
  PutU32(out, offset + imageSize);
  PutU32(out, 0);
  PutU32(out, offset);
  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(FWidth));
  PutU32(out, static_cast<uint32_t>(FHeight));
  PutU16(out, 1);
  PutU16(out, static_cast<uint32_t>(bits));
  PutU32(out, fields ? 3 : 0);
  PutU32(out, imageSize);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(FColorTable.size()));
  PutU32(out, 0);
  if (fields) {
    PutU32(out, 0xF800);
    PutU32(out, 0x07E0);
    PutU32(out, 0x001F);
  }
  for (TColor c : FColorTable) {
    out.push_back(static_cast<Byte>(GetBValue(c)));
    out.push_back(static_cast<Byte>(GetGValue(c)));
    out.push_back(static_cast<Byte>(GetRValue(c)));
    out.push_back(0);
  }
  Stream->WriteBuffer(out.data(), static_cast<Integer>(out.size()));
  // The positive height written above promises bottom-up rows, so the last row goes out first. The
  // rows already have the file's padding and need no conversion.
  for (int y = FHeight - 1; y >= 0; --y)
    Stream->WriteBuffer(FRows.data() + static_cast<size_t>(y) * stride, stride);
}
