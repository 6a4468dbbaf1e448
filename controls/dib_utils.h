// Windows bitmap files read into a record whose parts stay apart (TSepDIB): the info header, the masks and
// colour table, and the pixel bytes as the file holds them; and the conversions that turn 16/32-bit and
// RLE-compressed pixels into plain rows. Every length the file gives is checked against the stream and the
// rows it must hold, so a damaged file raises EDIBUtilsError and never reads past its data. The routines keep
// no state; CreateDIBPalette makes a palette handle and so belongs to the main thread.
//
// The colour area of a TSepDIB (1040 bytes):
//   compression 3 (bit fields):  0 red mask, 4 green mask, 8 blue mask, 12.. colour table (4 bytes each)
//   any other compression:       0.. colour table (B, G, R, 0 per entry)
//   the last four bytes are spare.
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "controls/gdi_objects.h"

class EDIBUtilsError : public Exception { using Exception::Exception; };

using TDynamicByteArray = std::vector<Byte>;

inline constexpr Cardinal BI_RGB = 0;
inline constexpr Cardinal BI_RLE8 = 1;
inline constexpr Cardinal BI_RLE4 = 2;
inline constexpr Cardinal BI_BITFIELDS = 3;

// The 40-byte info header, field by field as stored.
struct TBitmapInfoHeader {
  Cardinal biSize = 40;
  Integer biWidth = 0;
  Integer biHeight = 0;  // negative: rows top-down
  Word biPlanes = 1;
  Word biBitCount = 0;
  Cardinal biCompression = BI_RGB;
  Cardinal biSizeImage = 0;
  Integer biXPelsPerMeter = 0;
  Integer biYPelsPerMeter = 0;
  Cardinal biClrUsed = 0;
  Cardinal biClrImportant = 0;
};

inline constexpr int kDIBColorAreaSize = 12 + 256 * 4 + 4;

struct TSepDIB {
  TDynamicByteArray Bits;
  TBitmapInfoHeader Header;
  std::array<Byte, kDIBColorAreaSize> Colors{};
};

// The little-endian words of the file headers.
inline Word DIBReadWord(const Byte* p) { return static_cast<Word>(p[0] | (p[1] << 8)); }
inline Cardinal DIBReadCardinal(const Byte* p) {
  return static_cast<Cardinal>(p[0]) | (static_cast<Cardinal>(p[1]) << 8) | (static_cast<Cardinal>(p[2]) << 16) |
         (static_cast<Cardinal>(p[3]) << 24);
}

// 2, 16, 256 for 1, 4, 8 bits; 0 for any other count.
Integer ColorCountOfBits(Integer BitCount);
// ((Width * BitCount + 31) div 32) * 4, counted wide enough for any header.
Int64 DIBStride(Int64 Width, Int64 BitCount);
// The colour table of a DIB: after the three masks when its compression is bit fields.
const Byte* DIBColorTable(const TSepDIB& DIB);
// Shifts that bring Mask into 128..255: positive to the right, negative to the left. REQUIRES: Mask != 0.
Integer MaskShift(Cardinal Mask);

// Reads one BMP file image that starts at the stream's position.
void LoadDIBFromStream(TSepDIB& DIB, TStream* Stream);
// Dest = Source with its 16- or 32-bit pixels as 24-bit rows (compression 0).
void ConvertBitFieldsTo24Bit(const TSepDIB& Source, TSepDIB& Dest);
// Dest = Source with its RLE data decoded into plain rows (compression 0).
void Convert4BitRLETo4BitRGB(const TSepDIB& Source, TSepDIB& Dest);
void Convert8BitRLETo8BitRGB(const TSepDIB& Source, TSepDIB& Dest);
// A new palette of the DIB's colours (ColorCountOfBits entries when Colours-used is 0); 0 when it has none.
// The caller owns it.
HPALETTE CreateDIBPalette(const TSepDIB& DIB);

namespace dib_msg {
inline constexpr const char* SFileType = "LoadDIBFromStream: File type is invalid";
inline constexpr const char* SHeaderSize = "LoadDIBFromStream: Invalid Bitmap Header Size";
inline constexpr const char* SCoreBitCount = "TBigBitmap.LoadFromStream: Invalid BitCount";
inline constexpr const char* SInfoBitCount = "LoadDIBFromStream: Invalid BitCout";
inline constexpr const char* SMasks = "TBigBitmap.LoadFromStream: Invalid Masks";
inline constexpr const char* SShortStream = "LoadDIBFromStream: Unexpected End of Stream";
inline constexpr const char* SDataOffset = "LoadDIBFromStream: Invalid Data Offset";
inline constexpr const char* SBitmapSize = "LoadDIBFromStream: Invalid Bitmap Size";
inline constexpr const char* SShortBits = "LoadDIBFromStream: Too Few Pixel Data";
inline constexpr const char* SRle8Combination = "Convert8BitRLETo8BitRGB: Invalid Bitcount & Compression Combination";
inline constexpr const char* SRle4Combination = "Convert4BitRLETo4BitRGB: Invalid Bitcount & Compression Combination";
inline constexpr const char* SRle8End = "Convert8BitRLETo8BitRGB: Unexpected End of RLE Data";
inline constexpr const char* SRle4End = "Convert4BitRLETo4BitRGB: Unexpected End of RLE Data";
}  // namespace dib_msg
