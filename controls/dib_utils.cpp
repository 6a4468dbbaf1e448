/*
 * Reads bitmap files into a TSepDIB, which holds header, colours and pixel bits apart, and turns
 * the masked and run-length kinds into plain BI_RGB rows. The loader reduces the header kinds it
 * accepts to one 40-byte form, on which the converters and CreateDIBPalette rely. With
 * BI_BITFIELDS the colour area starts with three masks and the table follows them; otherwise the
 * table comes first. Loader and converters build their result in a local and move it out last, so
 * a thrown EDIBUtilsError leaves the target as it was, and a converter's Source and Dest may be
 * the same object.
 */
#include "controls/dib_utils.h"

#include <cstdlib>
#include <cstring>

#include "platform/rtl/format.h"

namespace {

// A picture that RLE data of a few bytes could otherwise make as large as its header claims.
constexpr Int64 kMaxDecodedBytes = Int64{256} << 20;

// Fills the buffer completely or throws. A count of 0, as for a picture without a colour table,
// returns before the stream or the buffer is touched.
void ReadExact(TStream* Stream, void* Buffer, Int64 Count) {
  if (Count <= 0) return;
  if (Count > 0x7FFFFFFF || Stream->Read(Buffer, static_cast<Integer>(Count)) != Count)
    throw EDIBUtilsError(dib_msg::SShortStream);
}

// A negative height marks rows stored from the top down. Widening comes first because the positive
// counterpart of the lowest 32-bit value does not fit in 32 bits.
Int64 AbsHeight(const TBitmapInfoHeader& h) { return std::llabs(static_cast<Int64>(h.biHeight)); }

Int64 PlainSize(const TBitmapInfoHeader& h) { return DIBStride(h.biWidth, h.biBitCount) * AbsHeight(h); }

// Must run before rows are read from Bits: it makes sure that rows of Stride bytes are there for
// the full height.
void CheckPlainBits(const TSepDIB& DIB, Int64 Stride) {
  if (DIB.Header.biWidth < 0) throw EDIBUtilsError(dib_msg::SBitmapSize);
  if (static_cast<Int64>(DIB.Bits.size()) < Stride * AbsHeight(DIB.Header)) throw EDIBUtilsError(dib_msg::SShortBits);
}

// Builds a 40-byte header from the short one's fields. Rgb must hold three bytes for each colour
// of the bit count; a count without a table, such as 24, reads nothing from it.
void ConvertCoreHeader(TSepDIB& DIB, Word Width, Word Height, Word Planes, Word BitCount, const Byte* Rgb) {
  TBitmapInfoHeader& h = DIB.Header;
  h = TBitmapInfoHeader();
  h.biSize = 40;
  h.biWidth = Width;
  h.biHeight = Height;
  h.biPlanes = Planes;
  h.biBitCount = BitCount;
  h.biCompression = BI_RGB;
  h.biSizeImage = 0;
  h.biXPelsPerMeter = 3780;
  h.biYPelsPerMeter = 3780;
  h.biClrUsed = static_cast<Cardinal>(ColorCountOfBits(BitCount));
  h.biClrImportant = 0;
  DIB.Colors.fill(0);
  for (Cardinal i = 0; i < h.biClrUsed; ++i) {
    // Table entries grow from three bytes to four; the fourth keeps the 0 from the fill.
    DIB.Colors[i * 4] = Rgb[i * 3];
    DIB.Colors[i * 4 + 1] = Rgb[i * 3 + 1];
    DIB.Colors[i * 4 + 2] = Rgb[i * 3 + 2];
  }
}

bool KnownInfoHeaderSize(Cardinal Size) {
  return Size == 40 || Size == 52 || Size == 56 || Size == 108 || Size == 124;
}

// Decoded RLE rows with the bound checks both decoders share.
struct TRleTarget {
  TDynamicByteArray Bits;
  Int64 Stride = 0;
  Int64 Width = 0;
  Int64 Height = 0;
};

// The size in the header is checked before memory is taken for it. The rows start as zeros, so
// pixels that the data skips with a delta or an early end come out as 0.
TRleTarget PrepareRle(const TSepDIB& Source, Int64 Bits) {
  if (Source.Header.biWidth < 0) throw EDIBUtilsError(dib_msg::SBitmapSize);
  TRleTarget t;
  t.Width = Source.Header.biWidth;
  t.Height = AbsHeight(Source.Header);
  t.Stride = DIBStride(t.Width, Bits);
  if (t.Stride * t.Height > kMaxDecodedBytes) throw EDIBUtilsError(dib_msg::SBitmapSize);
  t.Bits.assign(static_cast<size_t>(t.Stride * t.Height), 0);
  return t;
}

AnsiString BadRle(const char* Routine, int Number) { return Format("%s: Bad RLE Data %d", {Routine, Number}); }

// The header's height keeps its sign, so the rows stay in the order in which they were stored.
void FinishRle(const TSepDIB& Source, TSepDIB& Dest, TRleTarget& t) {
  TSepDIB out;
  out.Header = Source.Header;
  out.Colors = Source.Colors;
  out.Bits = std::move(t.Bits);
  out.Header.biCompression = BI_RGB;
  out.Header.biSizeImage = 0;
  Dest = std::move(out);
}

}  // namespace

// 0 means that the depth has no implied colour table.
Integer ColorCountOfBits(Integer BitCount) {
  switch (BitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes.
Int64 DIBStride(Int64 Width, Int64 BitCount) { return ((Width * BitCount + 31) / 32) * 4; }

const Byte* DIBColorTable(const TSepDIB& DIB) {
  return DIB.Colors.data() + (DIB.Header.biCompression == BI_BITFIELDS ? 12 : 0);
}

// Finds the shift that brings the mask's top bit to bit 7: positive means right, negative left.
// 0x7C00 gives 7 (0xF8 after shifting) and 0x001F gives -3 (0xF8 again). A zero mask passes both
// loops and gives 0.
Integer MaskShift(Cardinal Mask) {
  Integer shift = 0;
  Int64 m = Mask;
  while (m > 255) {
    m >>= 1;
    ++shift;
  }
  while (m != 0 && m < 128) {
    m <<= 1;
    --shift;
  }
  return shift;
}

void LoadDIBFromStream(TSepDIB& DIB, TStream* Stream) {
  // Offsets in the file header count from here, so a bitmap may also stand in the middle of a
  // longer stream.
  const Int64 start = Stream->Position();
  const Int64 streamSize = Stream->Size();
  Byte fileHeader[14];
  ReadExact(Stream, fileHeader, 14);
  if (DIBReadWord(fileHeader) != 0x4D42) throw EDIBUtilsError(dib_msg::SFileType);
  const Int64 fileSize = DIBReadCardinal(fileHeader + 2);
  const Int64 dataOffset = DIBReadCardinal(fileHeader + 10);

  TSepDIB dib;
  Byte sizeBytes[4];
  ReadExact(Stream, sizeBytes, 4);
  const Cardinal headerSize = DIBReadCardinal(sizeBytes);
  TBitmapInfoHeader& h = dib.Header;
  if (headerSize < 40) {
    if (headerSize != 12) throw EDIBUtilsError(dib_msg::SHeaderSize);
    Byte core[8];
    ReadExact(Stream, core, 8);
    const Word bitCount = DIBReadWord(core + 6);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
      throw EDIBUtilsError(dib_msg::SCoreBitCount);
    // Empty for 24 bits, where the read below then does nothing.
    std::vector<Byte> rgb(static_cast<size_t>(ColorCountOfBits(bitCount)) * 3);
    ReadExact(Stream, rgb.data(), static_cast<Int64>(rgb.size()));
    ConvertCoreHeader(dib, DIBReadWord(core), DIBReadWord(core + 2), DIBReadWord(core + 4), bitCount, rgb.data());
  } else {
    if (!KnownInfoHeaderSize(headerSize)) throw EDIBUtilsError(dib_msg::SHeaderSize);
    std::vector<Byte> rest(headerSize - 4);
    ReadExact(Stream, rest.data(), static_cast<Int64>(rest.size()));
    const Byte* p = rest.data() - 4;  // offsets below count from the header's start
    h.biSize = headerSize;
    h.biWidth = static_cast<Integer>(DIBReadCardinal(p + 4));
    h.biHeight = static_cast<Integer>(DIBReadCardinal(p + 8));
    h.biPlanes = DIBReadWord(p + 12);
    h.biBitCount = DIBReadWord(p + 14);
    h.biCompression = DIBReadCardinal(p + 16);
    h.biSizeImage = DIBReadCardinal(p + 20);
    h.biXPelsPerMeter = static_cast<Integer>(DIBReadCardinal(p + 24));
    h.biYPelsPerMeter = static_cast<Integer>(DIBReadCardinal(p + 28));
    h.biClrUsed = DIBReadCardinal(p + 32);
    h.biClrImportant = DIBReadCardinal(p + 36);
    switch (h.biBitCount) {
      case 1: case 4: case 8: case 16: case 24: case 32: break;
      default: throw EDIBUtilsError(dib_msg::SInfoBitCount);
    }
    // A stored 0 stands for the full table of the depth, 256 entries for 8 bits; above 8 bits it
    // stays 0.
    if (h.biClrUsed == 0) h.biClrUsed = static_cast<Cardinal>(ColorCountOfBits(h.biBitCount));
    // At most 256 entries are read, however many the header claims, which keeps the read inside
    // Colors. The seek to the pixel data passes over the rest.
    const Int64 tableBytes = h.biClrUsed > 256 ? 1024 : Int64{h.biClrUsed} * 4;
    // After a 40-byte header the masks follow in the stream, just before the table; longer headers
    // carry them inside, at offset 40. Both ways end with the masks in the first 12 bytes and the
    // table behind them, where DIBColorTable looks.
    if (h.biCompression == BI_BITFIELDS && headerSize == 40) {
      ReadExact(Stream, dib.Colors.data(), 12 + tableBytes);
    } else if (h.biCompression == BI_BITFIELDS) {
      std::memcpy(dib.Colors.data(), p + 40, 12);
      ReadExact(Stream, dib.Colors.data() + 12, tableBytes);
    } else {
      ReadExact(Stream, dib.Colors.data(), tableBytes);
    }
    if (h.biClrUsed > 256) h.biClrUsed = 256;
    // Just the fields of the 40-byte form were kept, so the size has to say so.
    h.biSize = 40;
  }
  if (h.biWidth < 0) throw EDIBUtilsError(dib_msg::SBitmapSize);

  // Keeps the subtraction that sizes Bits from going below zero.
  if (dataOffset > fileSize) throw EDIBUtilsError(dib_msg::SDataOffset);
  // Checked before Bits is sized, so a file size beyond the end of the stream takes no memory.
  if (start + fileSize > streamSize) throw EDIBUtilsError(dib_msg::SShortStream);
  if (Stream->Seek(start + dataOffset, soBeginning) != start + dataOffset) throw EDIBUtilsError(dib_msg::SShortStream);
  dib.Bits.resize(static_cast<size_t>(fileSize - dataOffset));
  ReadExact(Stream, dib.Bits.data(), static_cast<Int64>(dib.Bits.size()));
  // The length of run-length data does not follow from width and height; DecodeRle watches for its
  // end instead.
  if (h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4 &&
      static_cast<Int64>(dib.Bits.size()) < PlainSize(h))
    throw EDIBUtilsError(dib_msg::SShortBits);
  DIB = std::move(dib);
}

// Takes 16- or 32-bit pixels. Each channel is cut out by its mask, shifted to the top of a byte
// and scaled so that the full mask becomes 255.
void ConvertBitFieldsTo24Bit(const TSepDIB& Source, TSepDIB& Dest) {
  const TBitmapInfoHeader& h = Source.Header;
  const bool sixteen = h.biBitCount == 16;
  Cardinal masks[3];
  if (h.biCompression == BI_RGB) {
    masks[0] = sixteen ? 0x7C00 : 0xFF0000;
    masks[1] = sixteen ? 0x03E0 : 0x00FF00;
    masks[2] = sixteen ? 0x001F : 0x0000FF;
  } else {
    for (int i = 0; i < 3; ++i) masks[i] = DIBReadCardinal(Source.Colors.data() + i * 4);
  }
  Integer shifts[3];
  Int64 shifted[3];
  for (int i = 0; i < 3; ++i) {
    // A zero mask would lead to a division by zero in the scaling below.
    if (masks[i] == 0) throw EDIBUtilsError(dib_msg::SMasks);
    shifts[i] = MaskShift(masks[i]);
    // The largest value the channel can have after its shift. For mask 0x7C00 it is 248, so a red
    // of 16 out of 31 becomes 128 after the shift and 128 * 255 / 248 = 131.
    shifted[i] = shifts[i] >= 0 ? (Int64{masks[i]} >> shifts[i]) : (Int64{masks[i]} << -shifts[i]);
  }
  const Int64 width = h.biWidth;
  const Int64 rows = AbsHeight(h);
  const Int64 srcStride = sixteen ? (2 * width + 3) / 4 * 4 : 4 * width;
  CheckPlainBits(Source, srcStride);
  const Int64 dstStride = (3 * width + 3) / 4 * 4;

  TSepDIB out;
  out.Header = h;
  out.Colors = Source.Colors;
  out.Bits.assign(static_cast<size_t>(dstStride * rows), 0);
  for (Int64 y = 0; y < rows; ++y) {
    const Byte* src = Source.Bits.data() + y * srcStride;
    Byte* dst = out.Bits.data() + y * dstStride;
    for (Int64 x = 0; x < width; ++x) {
      const Cardinal w = sixteen ? DIBReadWord(src + 2 * x) : DIBReadCardinal(src + 4 * x);
      for (int i = 0; i < 3; ++i) {
        const Int64 part = Int64{w & masks[i]};
        const Int64 value = shifts[i] >= 0 ? (part >> shifts[i]) : (part << -shifts[i]);
        // The masks run red, green, blue, while a 24-bit pixel stores blue first.
        dst[3 * x + 2 - i] = static_cast<Byte>(value * 255 / shifted[i]);
      }
    }
  }
  if (h.biCompression == BI_BITFIELDS) {
    // Without BI_BITFIELDS the table is looked for at the start, so it moves down over the masks.
    // The two ranges overlap, hence memmove.
    std::memmove(out.Colors.data(), out.Colors.data() + 12, 1024);
  }
  out.Header.biCompression = BI_RGB;
  out.Header.biBitCount = 24;
  out.Header.biSizeImage = 0;
  Dest = std::move(out);
}

namespace {

// The codes both RLE kinds share. Bad-data messages are numbered from FirstMessage: end of line past the
// last row, a delta past the picture, an absolute run, an encoded run out of bounds.
struct TRleKind {
  const char* Routine;
  // There are four messages per kind, so RLE8 starting at 1 uses 1 to 4 and RLE4 starting at 5
  // uses 5 to 8.
  int FirstMessage;
  Int64 Bits;
  const char* EndMessage;
};

// Run(offset of the row, x, count, value) and Absolute(offset, x, count, data) write the pixels; the bounds
// and the input's end are checked before either is called.
template <class TRun, class TAbsolute>
void DecodeRle(const TSepDIB& Source, TSepDIB& Dest, const TRleKind& Kind, TRun Run, TAbsolute Absolute) {
  TRleTarget t = PrepareRle(Source, Kind.Bits);
  // RLE4 runs come in pairs of pixels: the width counts in whole bytes.
  const Int64 width = Kind.Bits == 4 ? (t.Width + 1) / 2 * 2 : t.Width;
  const TDynamicByteArray& in = Source.Bits;
  const size_t n = in.size();
  size_t i = 0;
  Int64 x = 0, y = 0;
  auto need = [&](size_t count) {
    // The index advances only over bytes already asked for here, so n - i cannot wrap below zero.
    if (n - i < count) throw EDIBUtilsError(Kind.EndMessage);
  };
  auto bad = [&](int step) { return EDIBUtilsError(BadRle(Kind.Routine, Kind.FirstMessage + step)); };
  for (;;) {
    need(2);
    const Byte count = in[i], value = in[i + 1];
    i += 2;
    if (count != 0) {
      // For RLE4 an odd width of 5 counts as 6. The extra pixel still lies inside the padded row,
      // so the write stays in bounds.
      if (x + count > width || y >= t.Height) throw bad(3);
      Run(t.Bits.data() + y * t.Stride, x, count, value);
      x += count;
    } else if (value == 0) {
      x = 0;
      // Standing just below the last row is allowed, since an end of line may follow it; the
      // branches that write pixels refuse that row themselves.
      if (++y > t.Height) throw bad(0);
    } else if (value == 1) {
      // The end code is the one regular way out; data that stops without it fails in need.
      break;
    } else if (value == 2) {
      need(2);
      x += in[i];
      y += in[i + 1];
      i += 2;
      // Deltas are unsigned, so x and y can only pass the upper bounds. Nothing is written here,
      // and a position right on the border is accepted.
      if (x > width || y > t.Height) throw bad(1);
    } else {
      if (x + value > width || y >= t.Height) throw bad(2);
      const size_t bytes = Kind.Bits == 4 ? (value + 1) / 2 : value;
      // Absolute runs are padded to an even number of bytes: 5 pixels take 3 bytes in RLE4 and 5
      // in RLE8, padded to 4 and 6.
      const size_t padded = bytes + (bytes & 1);
      need(padded);
      Absolute(t.Bits.data() + y * t.Stride, x, value, in.data() + i);
      i += padded;
      x += value;
    }
  }
  FinishRle(Source, Dest, t);
}

void PutNibble(Byte* Row, Int64 X, Byte Nibble) {
  Byte& b = Row[X / 2];
  // The even pixel of a pair sits in the high four bits; the other half of the byte is kept.
  b = X % 2 == 0 ? static_cast<Byte>((b & 0x0F) | (Nibble << 4)) : static_cast<Byte>((b & 0xF0) | Nibble);
}

}  // namespace

void Convert8BitRLETo8BitRGB(const TSepDIB& Source, TSepDIB& Dest) {
  if (Source.Header.biBitCount != 8 || Source.Header.biCompression != BI_RLE8)
    throw EDIBUtilsError(dib_msg::SRle8Combination);
  DecodeRle(
      Source, Dest, TRleKind{"Convert8BitRLETo8BitRGB", 1, 8, dib_msg::SRle8End},
      [](Byte* row, Int64 x, int count, Byte value) { std::memset(row + x, value, static_cast<size_t>(count)); },
      [](Byte* row, Int64 x, int count, const Byte* data) { std::memcpy(row + x, data, static_cast<size_t>(count)); });
}

void Convert4BitRLETo4BitRGB(const TSepDIB& Source, TSepDIB& Dest) {
  if (Source.Header.biBitCount != 4 || Source.Header.biCompression != BI_RLE4)
    throw EDIBUtilsError(dib_msg::SRle4Combination);
  DecodeRle(
      Source, Dest, TRleKind{"Convert4BitRLETo4BitRGB", 5, 4, dib_msg::SRle4End},
      [](Byte* row, Int64 x, int count, Byte value) {
        // The halves alternate from the start of the run and not by column: value 0x3A with count
        // 3 writes 3, A, 3 even from an odd x.
        for (int k = 0; k < count; ++k)
          PutNibble(row, x + k, static_cast<Byte>(k % 2 == 0 ? value >> 4 : value & 0x0F));
      },
      [](Byte* row, Int64 x, int count, const Byte* data) {
        for (int k = 0; k < count; ++k) {
          const Byte b = data[k / 2];
          PutNibble(row, x + k, static_cast<Byte>(k % 2 == 0 ? b >> 4 : b & 0x0F));
        }
      });
}

// Works with the table in either place, through DIBColorTable. A depth without a table and with no
// stored count gives a palette of no entries.
HPALETTE CreateDIBPalette(const TSepDIB& DIB) {
  Cardinal count = DIB.Header.biClrUsed;
  if (count == 0) count = static_cast<Cardinal>(ColorCountOfBits(DIB.Header.biBitCount));
  // The colour area holds 256 entries at most, so a larger count in the header must not drive the
  // loop.
  if (count > 256) count = 256;
  const Byte* table = DIBColorTable(DIB);
  std::vector<TPaletteEntry> entries(count);
  for (Cardinal i = 0; i < count; ++i) {
    entries[i].peBlue = table[i * 4];
    entries[i].peGreen = table[i * 4 + 1];
    entries[i].peRed = table[i * 4 + 2];
    entries[i].peFlags = 0;
  }
  return CreatePalette(entries);
}
