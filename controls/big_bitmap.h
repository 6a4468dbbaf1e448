// TBigBitmap, a picture too large for one system bitmap, kept as a column of horizontal sections (platform
// bitmaps) of at most 8 MB of pixel rows each, and TBigBitmapCanvas, which draws on all sections at once in
// picture coordinates. Printing draws a screen bitmap through one onto the page. The big bitmap owns its
// sections, its canvas and the palette handle it hands out; it reads and writes BMP file images and the
// clipboard's CF_DIB blocks. Main thread only, as every picture.
//
// Sections: stride = ((Width * bits + 31) div 32) * 4; rows per section R = min(Height, 8388608 div stride);
// picture row r is row (r mod R) of section (r div R); the last section holds what remains.
#pragma once

#include <memory>
#include <vector>

#include "controls/dib_utils.h"
#include "platform/vcl/bitmap.h"

class EBigBitmapError : public Exception { using Exception::Exception; };

enum TBBPixelFormat { bb1bit, bb4bit, bb8bit, bb24bit };

using TBitmapArray = std::vector<std::unique_ptr<TBitmap>>;

inline constexpr Integer kMaxSectionBytes = 8388608;
inline constexpr Cardinal SRCCOPY = 0x00CC0020;

TPixelFormat BBPixelFormatToPixelFormat(TBBPixelFormat Format);
TBBPixelFormat PixelFormatToBBPixelFormat(TPixelFormat Format);

class TBigBitmap;

class TBigBitmapCanvas : public TPersistent {
 public:
  explicit TBigBitmapCanvas(TBigBitmap* Owner);
  ~TBigBitmapCanvas() override;
  TBigBitmapCanvas(const TBigBitmapCanvas&) = delete;
  TBigBitmapCanvas& operator=(const TBigBitmapCanvas&) = delete;
  AnsiString ClassName() const override { return "TBigBitmapCanvas"; }

  TFont* Font() const { return FFont.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  TPen* Pen() const { return FPen.get(); }
  Cardinal CopyMode() const { return FCopyMode; }
  void SetCopyMode(Cardinal Value) { FCopyMode = Value; }
  Cardinal TextFlags() const { return FTextFlags; }
  void SetTextFlags(Cardinal Value) { FTextFlags = Value; }

  // Draws Graphic with its top-left at picture point (X, Y); each section keeps what falls in its band.
  void DrawGraphic(Integer X, Integer Y, const TGraphic* Graphic);
  void MoveTo(Integer X, Integer Y);

  // Every section's canvas takes these tools, and its origin moves to the section's first picture row, so
  // that picture coordinates reach the right rows; RestoreOrigins puts the origins back to (0, 0).
  void PrepareSections();
  void RestoreOrigins();

 private:
  TBigBitmap* FOwner;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  Cardinal FCopyMode = SRCCOPY;
  Cardinal FTextFlags = 0;
};

class TBigBitmap : public TGraphic {
 public:
  // Empty, bb8bit.
  TBigBitmap();
  ~TBigBitmap() override;
  TBigBitmap(const TBigBitmap&) = delete;
  TBigBitmap& operator=(const TBigBitmap&) = delete;
  AnsiString ClassName() const override { return "TBigBitmap"; }

  // From another big bitmap a copy of its sections; from the clipboard its CF_DIB picture; from a platform
  // bitmap its BMP image; nullptr empties it. Anything else: EConvertError.
  void Assign(const TPersistent* Source) override;

  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  // Rebuild every section white (the old content is not kept).
  void SetWidth(Integer Value) override { SetBitmaps(Value, FHeight, FPixelFormat); }
  void SetHeight(Integer Value) override { SetBitmaps(FWidth, Value, FPixelFormat); }
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  TBBPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TBBPixelFormat Value) { SetBitmaps(FWidth, FHeight, Value); }
  // Negative sizes or rows wider than one section raise EBigBitmapError and leave the picture as it was.
  void SetBitmaps(Integer AWidth, Integer AHeight, TBBPixelFormat AFormat);

  const TBitmapArray& Sections() const { return FSections; }
  TBigBitmapCanvas* Canvas() const { return FCanvas.get(); }

  // The first section's colours as a palette the big bitmap owns (valid until its sections change); 0 with
  // no section or no colour table.
  HPALETTE Palette() const;
  // Every section takes the colours of Palette, which is then deleted: the big bitmap takes the handle.
  void SetPalette(HPALETTE Palette);

  static Integer GetPixelBits(TBBPixelFormat Format);
  // Picture row Row. Raises EBigBitmapError when empty or Row is outside 0..Height-1.
  Byte* GetScanline(Integer Row);

  // A BMP file image from the stream's position; any failure leaves the picture as it was.
  void LoadFromStream(TStream* Stream) override;
  // A bottom-up BMP file image with a 40-byte header; nothing for an empty picture.
  void SaveToStream(TStream* Stream) const override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) const override;
  TGraphic* NewGraphic() const override { return new TBigBitmap; }

  // CF_DIB only: a memory block holding a bitmap without its file header. The palette passed is not used
  // (the block carries its colours).
  void LoadFromClipboardFormat(Word AFormat, HGLOBAL AData, HPALETTE APalette);
  // AFormat CF_DIB, APalette 0; AData a new block the caller owns, or 0 for an empty picture. On failure
  // nothing is allocated and AData stays 0.
  void SaveToClipboardFormat(Word& AFormat, HGLOBAL& AData, HPALETTE& APalette) const;

 protected:
  // Into a platform bitmap through its BMP image; anything else: EConvertError.
  void AssignTo(TPersistent* Dest) const override;

 private:
  friend class TBigBitmapCanvas;
  void TakeSections(TBitmapArray Sections, Integer AWidth, Integer AHeight, TBBPixelFormat AFormat);
  void FreePalette() const;
  Integer RowsPerSection() const;
  void SignalChange() { Changed(); }

  TBitmapArray FSections;
  TBBPixelFormat FPixelFormat = bb8bit;
  Integer FWidth = 0;
  Integer FHeight = 0;
  mutable HPALETTE FPalette = 0;
  std::unique_ptr<TBigBitmapCanvas> FCanvas;
};

namespace bigbmp_msg {
inline constexpr const char* SLoadTooBig = "TBigBitmap.LoadFromStream: Too Big Width or Too Many Pixel Bits";
inline constexpr const char* SNegativeWidth = "TBigBitmap.SetBitmaps: Negative Width";
inline constexpr const char* SNegativeHeight = "TBigBitmap.SetBitmaps: Negative Height";
inline constexpr const char* SSetTooBig = "TBigBitmap.SetBitmaps: Too Big Width or Too Many Pixel Bits";
inline constexpr const char* SPixelBits = "TBigBitmap.GetPixelBits: Invalid Pixel Format";
inline constexpr const char* SToPixelFormat = "BBPixelFormatToPixelFormat: Invalid Pixel Format";
inline constexpr const char* SFromPixelFormat = "PixelFormatToBBPixelFormat: Invalid Pixel Format";
inline constexpr const char* SNoBitmaps = "TBigBitmap.GetScanline: No Bitomaps";
inline constexpr const char* SRowRange = "TBigBitmap.GetScanline: Index is out of Range";
inline constexpr const char* SAllocate = "Cannot Allocate Memory";
inline constexpr const char* SLock = "Cannnot Lock Memory for CLipboard";
inline constexpr const char* SClipboardFormat = "Invalid Clipbboard Data";
inline constexpr const char* SClipboardBlock = "Invalid Clipbboard data";
}  // namespace bigbmp_msg
