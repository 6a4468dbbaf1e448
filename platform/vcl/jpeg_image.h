// TJPEGImage, a JPEG picture kept as its compressed bytes and, when drawn or assigned to a bitmap, as
// decoded pixels (a pf24bit TBitmap it owns). Assigning a bitmap makes it uncompressed until it is saved or
// Compress is called; the bytes are then encoded at CompressionQuality. Main thread, as every picture.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/bitmap.h"

enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
// Decoding at a fraction of the full size.
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum TJPEGPixelFormat { jf24Bit, jf8Bit };
// 1 (smallest file) to 100 (best picture).
using TJPEGQualityRange = Integer;

inline constexpr TJPEGQualityRange kJPEGDefaultQuality = 90;

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;
  AnsiString ClassName() const override { return "TJPEGImage"; }

  // From another JPEG image its bytes and settings; from a bitmap its pixels (compressed later); nullptr
  // empties it.
  void Assign(const TPersistent* Source) override;

  // The size of the decoded picture (at Scale).
  Integer Width() const override;
  Integer Height() const override;
  // A JPEG image cannot be resized: EInvalidGraphicOperation.
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;
  bool Empty() const override;

  TJPEGQualityRange CompressionQuality() const { return FQuality; }
  // Values outside 1..100 are brought to the nearer end.
  void SetCompressionQuality(TJPEGQualityRange Value);
  // Decoded (and, from a bitmap, encoded) in shades of grey.
  bool Grayscale() const { return FGrayscale; }
  void SetGrayscale(bool Value);
  bool ProgressiveEncoding() const { return FProgressive; }
  void SetProgressiveEncoding(bool Value) { FProgressive = Value; }
  TJPEGPerformance Performance() const { return FPerformance; }
  void SetPerformance(TJPEGPerformance Value);
  TJPEGScale Scale() const { return FScale; }
  void SetScale(TJPEGScale Value);
  TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat Value) { FPixelFormat = Value; }
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool Value) { FSmoothing = Value; }

  // Encodes the pixels now at CompressionQuality (nothing to do when the bytes are current).
  void Compress();
  // Makes sure there are bytes (encoding the pixels if needed) / pixels (decoding the bytes if needed).
  void JPEGNeeded() const;
  void DIBNeeded() const;

  // The whole rest of the stream is the JPEG; it is decoded at once, so that damaged or truncated data
  // raise EInvalidGraphic here and leave the image as it was.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) const override;
  TGraphic* NewGraphic() const override { return new TJPEGImage; }

 protected:
  // Decodes into a TBitmap destination.
  void AssignTo(TPersistent* Dest) const override;

 private:
  void FreeBitmap() const;

  mutable std::vector<Byte> FData;        // the compressed bytes; empty when only pixels exist
  mutable std::unique_ptr<TBitmap> FBitmap;  // decoded pixels, or the pixels assigned
  TJPEGQualityRange FQuality = kJPEGDefaultQuality;
  bool FGrayscale = false;
  bool FProgressive = false;
  TJPEGPerformance FPerformance = jpBestQuality;
  TJPEGScale FScale = jsFullSize;
  TJPEGPixelFormat FPixelFormat = jf24Bit;
  bool FSmoothing = true;
};
