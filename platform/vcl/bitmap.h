// TGraphic, the base of every picture kind, and TBitmap, a picture of pixels in one of the pixel formats with
// scan lines laid out as in a Windows BMP file and a canvas of its own. A bitmap owns its pixels and its
// canvas; the scan lines and the painted image are two views of one picture, kept in step on demand (the
// pointer ScanLine gives is valid until the bitmap is painted on, resized or its image taken). Main thread.
//
// BMP file read and written (little-endian):
//   offset size  field
//   0      2     "BM"
//   2      4     file size
//   6      4     reserved (0)
//   10     4     offset of the pixel rows
//   14     4     header size: 12 (core: width, height as 16-bit; planes; bit count) or 40, 108, 124 (info)
//   18     4     width;  22 4 height (negative: rows top-down); 26 2 planes (1); 28 2 bit count 1/4/8/16/24/32
//   30     4     compression: 0 none, 1 RLE8, 2 RLE4, 3 bit fields;  34 4 image size (may be 0 when none)
//   38     8     pixels per metre x, y;  46 4 colours used (0 = 2^bits for 1/4/8);  50 4 colours important
//   54     -     with compression 3 and a 40-byte header: red, green, blue masks (3 x 4 bytes)
//   then         the colour table: 4 bytes B, G, R, 0 per entry (3 bytes B, G, R after a core header)
//   at offset    the rows, bottom row first unless the height is negative; each row padded to 4 bytes
//
// A row of ScanLine has ((Width * bits + 31) / 32) * 4 bytes: pf1bit 8 pixels a byte, leftmost in the high
// bit; pf4bit 2 a byte, left in the high nibble; pf8bit an index a byte; pf15bit 0RRRRRGG GGGBBBBB and
// pf16bit RRRRRGGG GGGBBBBB little-endian words; pf24bit B, G, R; pf32bit B, G, R, 0.
#pragma once

#include <memory>
#include <vector>

#include <QImage>

#include "platform/rtl/streams.h"
#include "platform/vcl/canvas.h"

class TGraphic : public TPersistent {
 public:
  AnsiString ClassName() const override { return "TGraphic"; }

  virtual Integer Width() const = 0;
  virtual void SetWidth(Integer Value) = 0;
  virtual Integer Height() const = 0;
  virtual void SetHeight(Integer Value) = 0;
  virtual bool Empty() const = 0;
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // Through a file stream; a file that cannot be opened raises EFOpenError, bad contents EInvalidGraphic.
  virtual void LoadFromFile(const AnsiString& FileName);
  virtual void SaveToFile(const AnsiString& FileName) const;
  // Reads from the stream's position; damaged or truncated data raise EInvalidGraphic and leave the graphic
  // as it was.
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) const = 0;

  // Paints the picture scaled into Rect of the canvas (TCanvas::Draw and StretchDraw come here).
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) const = 0;
  // A new, empty graphic of the same class (nullptr when the class cannot make one; a picture then keeps a
  // bitmap copy).
  virtual TGraphic* NewGraphic() const { return nullptr; }

  TNotifyEvent OnChange;

 protected:
  virtual void Changed();

 private:
  bool FTransparent = false;
  bool FModified = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;

class TBitmap : public TGraphic {
 public:
  // Empty (0 x 0), pfDevice (32 bits a pixel).
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  AnsiString ClassName() const override { return "TBitmap"; }

  // From another bitmap a copy; from any other graphic a picture of its size with the graphic drawn on a
  // white ground; nullptr empties the bitmap.
  void Assign(const TPersistent* Source) override;

  Integer Width() const override { return FWidth; }
  void SetWidth(Integer Value) override { SetSize(Value, FHeight); }
  Integer Height() const override { return FHeight; }
  void SetHeight(Integer Value) override { SetSize(FWidth, Value); }
  // Keeps the pixels that still fit at the top-left; new ones are white. Negative sizes raise
  // EInvalidGraphic.
  void SetSize(Integer AWidth, Integer AHeight);
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels (to the nearest colour of the colour table when it shrinks). pfCustom raises
  // EInvalidGraphic.
  void SetPixelFormat(TPixelFormat Value);
  // Bytes per row of ScanLine.
  Integer RowBytes() const;
  // The bytes of one row, top row 0, as laid out above. Row outside 0..Height-1 raises EInvalidGraphic.
  Byte* ScanLine(Integer Row);
  const Byte* ScanLine(Integer Row) const;

  // The colour table of pf1bit, pf4bit and pf8bit (at most 2, 16 and 256 entries; a new bitmap has the
  // full default table, a loaded one the entries its file holds); empty for the other formats.
  // Changing it recolours nothing: the indices stay and now name the new colours.
  std::vector<TColor> ColorTable() const { return FColorTable; }
  void SetColorTable(const std::vector<TColor>& Value);

  // The canvas painting on this bitmap, bound whenever something is drawn.
  TCanvas* Canvas() const;

  // tmAuto takes the colour of the bottom-left pixel; tmFixed the TransparentColor set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);

  // BMP as laid out above; SaveToStream writes a 40-byte info header, bottom-up rows and no compression.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) const override;
  TGraphic* NewGraphic() const override { return new TBitmap; }

  // The platform's own access: the pixels as an RGB32 image (grabs of forms, drawing, other picture kinds).
  // The non-const form may be painted on; the scan lines follow it.
  QImage& Image();
  const QImage& Image() const;
  // Takes the image's size and pixels; the pixel format becomes pf32bit, or pf24bit when PixelFormat is
  // already 24 bits.
  void SetImage(const QImage& Value);

 private:
  friend class TBitmapCanvas;
  enum class TFresh { Both, Image, Rows };
  void NeedImage() const;  // the image holds the picture
  void NeedRows() const;   // the rows hold the picture
  void ImageToRows() const;
  void RowsToImage() const;
  void EndCanvas() const;
  int BitsPerPixel() const;

  Integer FWidth = 0;
  Integer FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  std::vector<TColor> FColorTable;
  TTransparentMode FTransparentMode = tmAuto;
  TColor FTransparentColor = clDefault;
  mutable QImage FImage;                 // Format_RGB32, FWidth x FHeight
  mutable std::vector<Byte> FRows;       // RowBytes() * FHeight, top row first
  mutable TFresh FFresh = TFresh::Both;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// The canvas of a bitmap: binds itself to the bitmap's image before it paints.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
  AnsiString ClassName() const override { return "TBitmapCanvas"; }

 protected:
  bool RequirePainter() override;

 private:
  TBitmap* FBitmap;
};

// The default colour table of a pixel format (black and white; the 16 VGA colours; the 16 VGA colours, a
// 6 x 6 x 6 colour cube and 24 greys).
std::vector<TColor> DefaultColorTable(TPixelFormat Format);
