/*
 * Reads, shrinks and writes JPEG files. StorePictureFile is the main path: ReadJpegSize walks the
 * file's segments to check it and get its dimensions, then the byte size decides between a plain
 * copy, re-encoding and scaling. Re-encoding and scaling decode into a bitmap, encode it anew and
 * end in WriteJpeg, which turns failures into false. Errors are thus reported in two ways: a
 * malformed source raises an exception in ReadJpegSize, a failed write returns false.
 */
#include "controls/pbas_jpg.h"

#include <algorithm>

#include "base/folders.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/picture.h"

namespace {

// Writes the encoded bytes only once they all exist, so a failure leaves Target as it was.
bool WriteJpeg(const TJPEGImage& Jpeg, const AnsiString& Target) {
  TMemoryStream bytes;
  try {
    Jpeg.SaveToStream(&bytes);
    bytes.SaveToFile(Target);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace

AnsiString InvalidJpegMessage(const AnsiString& FileName) {
  return FileName + " " + "\r\n" + "不正な " + "JPG" + " ファイルです。";
}

// "A.JPG" passes, but ".jpeg" does not.
bool IsJpgFileName(const AnsiString& FileName) { return LowerCase(ExtractFileExt(FileName)) == ".jpg"; }

bool SaveImageAsJpeg(TImage* Image, const AnsiString& FileName, Integer Quality) {
  if (!IsJpgFileName(FileName)) return false;
  const TGraphic* graphic = Image->Picture()->Graphic();
  if (graphic == nullptr || graphic->Empty()) return false;
  TBitmap bitmap;
  // Going through a bitmap lets a graphic of another kind be encoded as well.
  bitmap.Assign(graphic);
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  if (Quality < 100) {
    jpeg.SetCompressionQuality(Quality);
    jpeg.Compress();
  }
  jpeg.SaveToFile(FileName);
  return true;
}

Integer JpegQualityForSize(Int64 Size) {
  // The division drops the remainder, so 60,999 bytes still count as 60 and get quality 90.
  const Int64 k = Size / 1000;
  if (k <= 40) return 100;
  if (k <= 60) return 90;
  if (k <= 100) return 70;
  if (k <= 200) return 60;
  if (k <= 400) return 50;
  if (k <= 600) return 45;
  if (k <= 1200) return 40;
  return 30;
}

Int64 ReadJpegSize(const AnsiString& FileName, Integer& Width, Integer& Height) {
  const Int64 size = FileSizeOf(FileName);
  TFileStream file(FileName, fmOpenRead | fmShareDenyNone);
  const Int64 total = file.Size();
  auto fail = [&]() { throw Exception(InvalidJpegMessage(FileName)); };
  auto word = [&]() -> Integer {
    Byte b[2];
    if (file.Read(b, 2) != 2) fail();
    // JPEG stores numbers high byte first: 0x01 0x2C is 300.
    return (b[0] << 8) | b[1];
  };
  auto remaining = [&]() { return total - file.Position(); };
  if (remaining() < 2 || word() != 0xFFD8) fail();
  for (;;) {
    if (remaining() < 2) fail();
    const Integer marker = word();
    // The markers C0 to CF start a frame header, except C4, C8 and CC, which carry no dimensions.
    if (marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC) {
      if (remaining() < 7) fail();
      // Skips the segment length (2 bytes) and the sample precision (1); height then comes before
      // width.
      file.Seek(Int64{3}, soCurrent);
      Height = word();
      Width = word();
      if (Width == 0 || Height == 0) fail();
      return size;
    }
    if (marker == 0xFFD9) fail();
    if (remaining() < 2) fail();
    const Integer length = word();
    // The length counts its own two bytes, so a value below 2 would move the position backwards.
    if (length < 2 || length - 2 > remaining()) fail();
    file.Seek(Int64{length - 2}, soCurrent);
    if (remaining() < 2) fail();
  }
}

bool ScaleJpegFile(const AnsiString& Source, const AnsiString& Target, Integer Width, Integer Height) {
  if (!FileExists(Source)) return false;
  TJPEGImage jpeg;
  jpeg.LoadFromFile(Source);
  // With Width -15 and a source 2000 wide this gives 15 * 2000 / 100 = 300; the 64-bit product
  // cannot overflow.
  const Int64 w = Width < 1 ? Int64{-Width} * jpeg.Width() / 100 : Width;
  const Int64 h = Height < 1 ? Int64{-Height} * jpeg.Height() / 100 : Height;
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  // A small percentage can come out as 0, so each side is at least one pixel.
  bitmap.SetSize(static_cast<Integer>(std::max<Int64>(w, 1)), static_cast<Integer>(std::max<Int64>(h, 1)));
  bitmap.Canvas()->StretchDraw(Rect(0, 0, bitmap.Width(), bitmap.Height()), &jpeg);
  TJPEGImage scaled;
  scaled.Assign(&bitmap);
  return WriteJpeg(scaled, Target);
}

bool SaveGdiPlusJpeg(const TBitmap* Bitmap, Integer Quality, const AnsiString& FileName) {
  if (Bitmap == nullptr || Bitmap->Empty() || Quality > 100) return false;
  TJPEGImage jpeg;
  jpeg.Assign(Bitmap);
  jpeg.SetCompressionQuality(Quality);
  try {
    jpeg.Compress();
  } catch (const Exception&) {
    return false;
  }
  return WriteJpeg(jpeg, FileName);
}

bool ReencodeJpegFile(const AnsiString& Source, const AnsiString& Target, Integer Quality) {
  TJPEGImage jpeg;
  TBitmap bitmap;
  try {
    jpeg.LoadFromFile(Source);
    // Assigning inside the try block also catches errors that appear only when the pixels are
    // decoded.
    bitmap.Assign(&jpeg);
  } catch (const Exception&) {
    return false;
  }
  return SaveGdiPlusJpeg(&bitmap, Quality, Target);
}

bool StorePictureFile(const AnsiString& Source, const AnsiString& Target) {
  Integer width = 0, height = 0;
  // Runs before the size is looked at, so a small file that is no JPEG raises too and is not
  // copied.
  const Int64 size = ReadJpegSize(Source, width, height);
  if (size < kStoreCopyBelow) return CopyFileIfExists(Source, Target);
  if (size <= kStoreReencodeUpTo) return ReencodeJpegFile(Source, Target, JpegQualityForSize(size));
  // Negative values ask ScaleJpegFile for percentages: a width of 3000 gives -13, and 13 % of 3000
  // is 390.
  const Integer w = static_cast<Integer>(-Round(300.0L / width * 130));
  const Integer h = static_cast<Integer>(-Round(250.0L / height * 130));
  return ScaleJpegFile(Source, Target, w, h);
}
