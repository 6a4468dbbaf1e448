/*
 * Moves pictures between files, images and bitmaps, and rebuilds bitmaps one pixel at a time.
 * Shrinking decodes a JPEG, derives new dimensions from its file size and JpegSizeTable, and
 * passes through ResizeBitmap to RemapBitmap before encoding again. RemapBitmap asks a mapping for
 * the source position of each target pixel and moves the raw value with ReadPixel and WritePixel,
 * so no colour is converted on the way. JpegSizeTable is the one piece of shared state, and it is
 * read at each shrink.
 */
#include "mail/mail_pictures.h"

#include <cmath>
#include <memory>

#include "mail/mail_files.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/picture.h"

TJpegSizeTable JpegSizeTable;

namespace {

int BitsPerPixel(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    // Takes in pfDevice as well as pf32bit, so a device bitmap is read and written as four bytes a
    // pixel.
    default: return 32;
  }
}

// Pixel X of a row as a value of Bits bits (an index, a 16-bit word, or B | G << 8 | R << 16 [| 0 << 24]).
Cardinal ReadPixel(const Byte* Row, Integer X, int Bits) {
  switch (Bits) {
    // The leftmost pixel sits in the highest bit: for 0x80, X = 0 shifts by 7 and gives 1, and X =
    // 1 gives 0.
    case 1: return (Row[X / 8] >> (7 - X % 8)) & 1u;
    case 4: return (X % 2 == 0) ? (Row[X / 2] >> 4) : (Row[X / 2] & 0x0Fu);
    case 8: return Row[X];
    case 16: return Row[2 * X] | (Row[2 * X + 1] << 8);
    case 24: return Row[3 * X] | (Row[3 * X + 1] << 8) | (static_cast<Cardinal>(Row[3 * X + 2]) << 16);
    default:
      // The bytes promote to signed int, so the top one is cast first; shifted by 24 as an int, a
      // value from 0x80 up would not fit.
      return Row[4 * X] | (Row[4 * X + 1] << 8) | (static_cast<Cardinal>(Row[4 * X + 2]) << 16) |
             (static_cast<Cardinal>(Row[4 * X + 3]) << 24);
  }
}

// The counterpart of ReadPixel with the same bit and byte order. Below 8 bits, neighbours share a
// byte, so only the pixel's own bits are replaced.
void WritePixel(Byte* Row, Integer X, int Bits, Cardinal Value) {
  switch (Bits) {
    case 1: {
      const Byte mask = static_cast<Byte>(0x80u >> (X % 8));
      Row[X / 8] = static_cast<Byte>((Value & 1u) ? (Row[X / 8] | mask) : (Row[X / 8] & ~mask));
      break;
    }
    case 4:
      if (X % 2 == 0) {
        Row[X / 2] = static_cast<Byte>((Row[X / 2] & 0x0Fu) | ((Value & 0x0Fu) << 4));
      } else {
        Row[X / 2] = static_cast<Byte>((Row[X / 2] & 0xF0u) | (Value & 0x0Fu));
      }
      break;
    case 8: Row[X] = static_cast<Byte>(Value); break;
    case 16:
      Row[2 * X] = static_cast<Byte>(Value);
      Row[2 * X + 1] = static_cast<Byte>(Value >> 8);
      break;
    case 24:
      Row[3 * X] = static_cast<Byte>(Value);
      Row[3 * X + 1] = static_cast<Byte>(Value >> 8);
      Row[3 * X + 2] = static_cast<Byte>(Value >> 16);
      break;
    default:
      Row[4 * X] = static_cast<Byte>(Value);
      Row[4 * X + 1] = static_cast<Byte>(Value >> 8);
      Row[4 * X + 2] = static_cast<Byte>(Value >> 16);
      Row[4 * X + 3] = static_cast<Byte>(Value >> 24);
      break;
  }
}

// The fill colour (0x00BBGGRR) as a pixel value of that many bits.
Cardinal FillValue(TColor Color, int Bits) {
  const Cardinal c = static_cast<Cardinal>(Color);
  switch (Bits) {
    case 1: return c & 1u;
    case 4: return c & 0x0Fu;
    case 8: return c & 0xFFu;
    case 16: return c & 0xFFFFu;
    default: {
      const Cardinal red = c & 0xFFu, green = (c >> 8) & 0xFFu, blue = (c >> 16) & 0xFFu;
      // TColor has red in its low byte while the rows store blue first, so the two change places:
      // 0x0000FF becomes 0xFF0000, written as 00 00 FF.
      return blue | (green << 8) | (red << 16);
    }
  }
}

bool IsGraphicPresent(const TPicture* Picture) {
  return Picture->Graphic() != nullptr && !Picture->Graphic()->Empty();
}

}  // namespace

Integer TJpegSizeTable::Current() const {
  // Has to come first, since front() and back() need at least one entry.
  if (Values.empty()) return 0;
  if (Index < 0) return Values.front();
  if (Index >= static_cast<Integer>(Values.size())) return Values.back();
  return Values[static_cast<size_t>(Index)];
}

bool LoadPictureFile(TImage* Image, const AnsiString& FileName, bool ClearIfMissing) {
  if (!FileExists(FileName)) {
    if (ClearIfMissing) Image->Picture()->Assign(nullptr);
    return false;
  }
  try {
    Image->Picture()->LoadFromFile(FileName);
  } catch (const EInvalidGraphic&) {
    Image->Picture()->Assign(nullptr);
  }
  return IsGraphicPresent(Image->Picture());
}

bool SavePictureAsJpeg(TImage* Image, const AnsiString& FileName, Integer Quality) {
  // The extension is tested before the picture, so another file type is refused without any
  // encoding.
  if (LowerCase(ExtractFileExt(FileName)) != ".jpg") return false;
  if (!IsGraphicPresent(Image->Picture())) return false;
  TBitmap pixels;
  pixels.Assign(Image->Picture()->Graphic());
  TJPEGImage jpeg;
  jpeg.Assign(&pixels);
  // Set before Compress so that this quality applies to the encoding.
  jpeg.SetCompressionQuality(Quality);
  jpeg.Compress();
  jpeg.SaveToFile(FileName);
  return true;
}

void ShrinkJpegFile(const AnsiString& Source, const AnsiString& Target, Int64 SizeLimit) {
  TJPEGImage source;
  source.LoadFromFile(Source);
  const Int64 size = FileSizeInMail(Source);
  Integer width = source.Width();
  Integer height = source.Height();
  if (size > SizeLimit && size > 0) {
    // File size grows roughly with the pixel count, the product of both sides, hence the root.
    // With Current() 400 the aim is 32000 bytes; a file of 128000 gives 0.5, and 200 x 100 becomes
    // 100 x 50.
    const double factor = std::sqrt(0.8 * JpegSizeTable.Current() * 100.0 / static_cast<double>(size));
    width = static_cast<Integer>(Round(width * factor));
    height = static_cast<Integer>(Round(height * factor));
    // A picture rounded away to nothing could not be written as a JPEG at all.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
  TBitmap pixels;
  pixels.Assign(&source);
  std::unique_ptr<TBitmap> resized(ResizeBitmap(&pixels, width, height));
  TJPEGImage target;
  target.Assign(resized.get());
  target.SaveToFile(Target);
}

TBitmap* RemapBitmap(const TBitmap* Bitmap, Integer Width, Integer Height, const TPixelMapping& Mapping,
                     TColor FillColor) {
  // Held by a smart pointer until the end, so an exception from the mapping or the bitmap does not
  // leak it.
  auto result = std::make_unique<TBitmap>();
  const TPixelFormat format = Bitmap->PixelFormat();
  if (format != pfDevice) result->SetPixelFormat(format);
  if (!Bitmap->ColorTable().empty()) result->SetColorTable(Bitmap->ColorTable());
  result->SetSize(Width < 0 ? 0 : Width, Height < 0 ? 0 : Height);
  const int bits = BitsPerPixel(format);
  const Cardinal fill = FillValue(FillColor, bits);
  for (Integer y = 0; y < result->Height(); ++y) {
    Byte* row = result->ScanLine(y);
    for (Integer x = 0; x < result->Width(); ++x) {
      const TPoint from = Mapping(x, y);
      // Tested before the source is touched, because a mapping may name any position, negative
      // ones included.
      const bool inside = from.X >= 0 && from.Y >= 0 && from.X < Bitmap->Width() && from.Y < Bitmap->Height();
      WritePixel(row, x, bits, inside ? ReadPixel(Bitmap->ScanLine(from.Y), from.X, bits) : fill);
    }
  }
  return result.release();
}

TBitmap* ResizeBitmap(const TBitmap* Bitmap, Integer Width, Integer Height) {
  const Integer sourceWidth = Bitmap->Width();
  const Integer sourceHeight = Bitmap->Height();
  return RemapBitmap(
      Bitmap, Width, Height,
      [=](Integer x, Integer y) {
        // The product is formed in 64 bits so that large sizes do not overflow. Shrinking 4
        // columns to 2 sends x = 1 to 1 * 4 / 2 = 2. A Width or Height of 0 never reaches the
        // division, as there is then no pixel to map.
        return Point(static_cast<Integer>(static_cast<Int64>(x) * sourceWidth / Width),
                     static_cast<Integer>(static_cast<Int64>(y) * sourceHeight / Height));
      },
      0);
}
