/*
 * Checks the bitmap reader and the pixel conversions on pictures small enough to work out by hand.
 * Loader tests build a file image with TBmpFixture and read it through a string stream, while
 * conversion tests fill a TSepDIB directly and so reach the converters without the loader's checks
 * in between. Tables of named cases pair an input with its exact result or message, so a changed
 * error text must be changed here too. Only the palette test touches process-wide state, and it
 * compares the live count before and after.
 */
#include "controls/dib_utils.h"

#include <gtest/gtest.h>

#include "controls/bmp_test_util.h"

namespace {

// The stream lives only for this call, so the returned record has to own its pixels; a load error
// passes through to the caller.
TSepDIB Load(const std::string& bytes) {
  TStringStream stream(bytes);
  TSepDIB dib;
  LoadDIBFromStream(dib, &stream);
  return dib;
}

// Only EDIBUtilsError is turned into text. An exception of another type escapes and fails the
// test, and a load that succeeds gives a text that equals no expected message.
std::string ErrorOf(const std::string& bytes) {
  try {
    Load(bytes);
  } catch (const EDIBUtilsError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Fills only the fields the RLE decoders are tested on; biSizeImage stays 0 and the colour area
// stays zero. Nothing is checked here, so a test can pair a bit count with the wrong compression
// or cut the data short.
TSepDIB Rle(Word bits, Cardinal compression, Integer width, Integer height, std::vector<Byte> data) {
  TSepDIB dib;
  dib.Header.biWidth = width;
  dib.Header.biHeight = height;
  dib.Header.biBitCount = bits;
  dib.Header.biCompression = compression;
  dib.Bits = std::move(data);
  return dib;
}

// Each case spoils one thing in a file that is otherwise whole, so the message shows which check
// stopped it. The cut lengths are chosen by structure: 10 bytes end inside the 14-byte file
// header, 30 inside the info header, and 14 + 40 + 500 inside the 1024-byte colour table.
TEST(DIBUtilsTest, DamagedOrForeignFilesRaiseTheirError) {
  TBmpFixture good;
  good.ColorBytes = GreyTable(256, 1);
  good.Pixels.assign(8, 0);
  const std::string ok = good.Build();
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Works on a copy of the good fixture, so one case's damage does not carry over into the next.
  auto with = [&](auto change) {
    TBmpFixture f = good;
    change(f);
    return f.Build();
  };
  std::string notBm = ok;
  notBm[0] = 'X';
  const Case cases[] = {
      {"not BM", notBm, "LoadDIBFromStream: File type is invalid"},
      {"header size 64", with([](TBmpFixture& f) { f.HeaderSize = 64; }),
       "LoadDIBFromStream: Invalid Bitmap Header Size"},
      {"header size 20", with([](TBmpFixture& f) { f.HeaderSize = 20; }),
       "LoadDIBFromStream: Invalid Bitmap Header Size"},
      {"core 16 bits", with([](TBmpFixture& f) { f.HeaderSize = 12; f.BitCount = 16; f.ColorBytes.clear(); }),
       "TBigBitmap.LoadFromStream: Invalid BitCount"},
      {"info 2 bits", with([](TBmpFixture& f) { f.BitCount = 2; }), "LoadDIBFromStream: Invalid BitCout"},
      {"file header cut", ok.substr(0, 10), "LoadDIBFromStream: Unexpected End of Stream"},
      {"info header cut", ok.substr(0, 30), "LoadDIBFromStream: Unexpected End of Stream"},
      {"colour table cut", ok.substr(0, 14 + 40 + 500), "LoadDIBFromStream: Unexpected End of Stream"},
      {"pixels cut", ok.substr(0, ok.size() - 3), "LoadDIBFromStream: Unexpected End of Stream"},
      {"file size past the stream", with([](TBmpFixture& f) { f.FileSize = 0x7FFFFFF0; }),
       "LoadDIBFromStream: Unexpected End of Stream"},
      {"offset past the file size", with([](TBmpFixture& f) { f.DataOffset = 5000; }),
       "LoadDIBFromStream: Invalid Data Offset"},
      {"fewer pixels than rows", with([](TBmpFixture& f) { f.Pixels.assign(7, 0); }),
       "LoadDIBFromStream: Too Few Pixel Data"},
      {"huge height, few pixels", with([](TBmpFixture& f) { f.Height = 0x7FFFFFFF; }),
       "LoadDIBFromStream: Too Few Pixel Data"},
      {"negative width", with([](TBmpFixture& f) { f.Width = -2; }), "LoadDIBFromStream: Invalid Bitmap Size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.bytes), c.message);
  }
}

// A 12-byte core header has no resolution or colours-used fields and stores three bytes per
// colour, so the loader must supply those fields and widen each entry to four bytes.
TEST(DIBUtilsTest, CoreHeaderBecomesInfoHeaderForEveryBitCount) {
  for (Word bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    TBmpFixture f;
    f.HeaderSize = 12;
    f.BitCount = bits;
    f.Width = 3;
    f.Height = 2;
    const int colors = ColorCountOfBits(bits);
    // Byte() wraps at 256, which keeps neighbouring components different: entry 255 is 255, 0, 1.
    // The check on the last entry below relies on the same wrap.
    for (int i = 0; i < colors; ++i) f.ColorBytes.insert(f.ColorBytes.end(), {Byte(i), Byte(i + 1), Byte(i + 2)});
    // Three pixels take 4 bytes a row at 1, 4 and 8 bits and 12 bytes at 24 bits, so the padding
    // is part of the expected Bits.
    f.Pixels.assign(static_cast<size_t>(DIBStride(3, bits) * 2), 0x11);
    const TSepDIB dib = Load(f.Build());
    EXPECT_EQ(dib.Header.biSize, 40u);
    EXPECT_EQ(dib.Header.biWidth, 3);
    EXPECT_EQ(dib.Header.biHeight, 2);
    EXPECT_EQ(dib.Header.biBitCount, bits);
    EXPECT_EQ(dib.Header.biXPelsPerMeter, 3780);
    EXPECT_EQ(dib.Header.biYPelsPerMeter, 3780);
    EXPECT_EQ(dib.Header.biClrUsed, static_cast<Cardinal>(colors));
    EXPECT_EQ(dib.Bits, f.Pixels);
    if (colors > 0) {
      const int last = colors - 1;
      EXPECT_EQ(dib.Colors[last * 4], Byte(last));
      EXPECT_EQ(dib.Colors[last * 4 + 2], Byte(last + 2));
      EXPECT_EQ(dib.Colors[last * 4 + 3], 0);
    }
  }
}

TEST(DIBUtilsTest, ColourAreaFollowsHeaderAndCompression) {
  // 300 colours: 1024 bytes are read and the count is cut to 256; the pixels come from the data offset.
  TBmpFixture many;
  many.ColorsUsed = 300;
  // The table in the file is 300 * 4 = 1200 bytes, so 176 bytes lie between the end of the 1024
  // bytes read and the first pixel. Reading straight on would take colours for pixels.
  many.ColorBytes = GreyTable(300, 1);
  many.Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  TSepDIB dib = Load(many.Build());
  EXPECT_EQ(dib.Header.biClrUsed, 256u);
  EXPECT_EQ(dib.Colors[255 * 4], 255);
  EXPECT_EQ(dib.Bits, many.Pixels);

  // Bit fields after a 40-byte header, and inside a 108-byte one.
  TBmpFixture fields;
  fields.BitCount = 16;
  fields.Compression = BI_BITFIELDS;
  fields.Masks = {0xF800, 0x07E0, 0x001F};
  fields.Pixels.assign(8, 0);
  for (Cardinal size : {40u, 108u}) {
    SCOPED_TRACE(size);
    fields.HeaderSize = size;
    dib = Load(fields.Build());
    // The longer header is cut down to the 40-byte form as well, so later code has one layout to
    // deal with.
    EXPECT_EQ(dib.Header.biSize, 40u);
    // Masks are kept little-endian, four bytes each: 0xF800 is stored as 00 F8 at offset 0, the
    // low byte of 0x07E0 is at 4 and that of 0x001F at 8.
    EXPECT_EQ(dib.Colors[0], 0x00);
    EXPECT_EQ(dib.Colors[1], 0xF8);
    EXPECT_EQ(dib.Colors[4], 0xE0);
    EXPECT_EQ(dib.Colors[8], 0x1F);
  }
}

// Only the last pixel of the second row is set, so a wrong stride, row count or pixel step puts
// the colour somewhere else and the checks miss it.
TEST(DIBUtilsTest, BitFieldsBecomeTwentyFourBitRows) {
  struct Case {
    const char* name;
    Word bits;
    Cardinal compression;
    std::vector<Cardinal> masks;
    Cardinal pixel;
    Byte b, g, r;
  };
  // The mid blue case pins the scaling: 16 of 31 is 16 * 255 / 31 = 131.6, expected as 131, where
  // a bare shift by 3 would give 128. The two 32-bit cases use the same pixel with red and blue
  // masks swapped, so the output bytes swap too.
  const Case cases[] = {
      {"555 white", 16, BI_RGB, {}, 0x7FFF, 255, 255, 255},
      {"555 red", 16, BI_RGB, {}, 0x7C00, 0, 0, 255},
      {"555 mid blue", 16, BI_RGB, {}, 0x0010, 131, 0, 0},
      {"565 green", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0, 255, 0},
      {"32 default", 32, BI_RGB, {}, 0x00102030, 0x30, 0x20, 0x10},
      {"32 fields", 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00102030, 0x10, 0x20, 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSepDIB src;
    src.Header.biWidth = 3;
    // Negative means top-down: the converter must count two rows from it and still hand the sign
    // on unchanged.
    src.Header.biHeight = -2;
    src.Header.biBitCount = c.bits;
    src.Header.biCompression = c.compression;
    for (size_t i = 0; i < c.masks.size(); ++i)
      for (int k = 0; k < 4; ++k) src.Colors[i * 4 + k] = static_cast<Byte>(c.masks[i] >> (8 * k));
    src.Colors[12] = 0xAB;  // first colour entry after the masks
    // Three 16-bit pixels are 6 bytes, padded to 8; three 32-bit pixels are 12 and need no
    // padding.
    const int srcStride = c.bits == 16 ? 8 : 12;
    src.Bits.assign(static_cast<size_t>(srcStride * 2), 0);
    // The last pixel of the second row.
    const int bytes = c.bits / 8;
    for (int k = 0; k < bytes; ++k) src.Bits[srcStride + 2 * bytes + k] = static_cast<Byte>(c.pixel >> (8 * k));
    TSepDIB dst;
    ConvertBitFieldsTo24Bit(src, dst);
    EXPECT_EQ(dst.Header.biBitCount, 24);
    EXPECT_EQ(dst.Header.biCompression, BI_RGB);
    EXPECT_EQ(dst.Header.biHeight, -2);
    ASSERT_EQ(dst.Bits.size(), 24u);  // rows of (9 + 3) div 4 * 4 bytes
    // The third pixel starts at byte 6 of the second 12-byte row, and 24-bit pixels are stored
    // blue, green, red.
    EXPECT_EQ(dst.Bits[12 + 6], c.b);
    EXPECT_EQ(dst.Bits[12 + 7], c.g);
    EXPECT_EQ(dst.Bits[12 + 8], c.r);
    EXPECT_EQ(dst.Bits[0], 0);
    if (c.compression == BI_BITFIELDS) {
      // With compression 0 the result has no masks, so its colour table must move from offset 12
      // down to 0.
      EXPECT_EQ(dst.Colors[0], 0xAB);
    }
  }
}

TEST(DIBUtilsTest, BitFieldsRefuseZeroMasksAndShortPixels) {
  TSepDIB src;
  src.Header.biWidth = 2;
  src.Header.biHeight = 2;
  src.Header.biBitCount = 16;
  src.Header.biCompression = BI_BITFIELDS;
  // Two 16-bit pixels make a 4-byte row, so 8 bytes are exactly enough and the zero masks are the
  // only fault in the first call.
  src.Bits.assign(8, 0);
  TSepDIB dst;
  try {
    ConvertBitFieldsTo24Bit(src, dst);
    FAIL();
  } catch (const EDIBUtilsError& e) {
    EXPECT_EQ(e.Message(), "TBigBitmap.LoadFromStream: Invalid Masks");
  }
  // Without bit fields the zero colour area is no longer read as masks, which leaves the 7 bytes,
  // one too few, as the reason to raise.
  src.Header.biCompression = BI_RGB;
  src.Bits.resize(7);
  EXPECT_THROW(ConvertBitFieldsTo24Bit(src, dst), EDIBUtilsError);
}

TEST(DIBUtilsTest, MaskShiftBringsTheMaskIntoTheTopByte) {
  // The shift is the highest set bit less 7. For 0x7C00 that is 14 - 7 = 7, for 0x001F it is 4 - 7
  // = -3, which makes 0xF8, and a single low bit goes left by 7 to reach 128.
  const std::pair<Cardinal, Integer> cases[] = {
      {0x7C00, 7}, {0x03E0, 2}, {0x001F, -3}, {0xFF0000, 16}, {0x1, -7}, {0x80, 0}, {0xFFFFFFFF, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(MaskShift(c.first), c.second);
  }
}

TEST(DIBUtilsTest, Rle8DecodesEveryCode) {
  // An end of bitmap leaves the rest of the picture zero.
  TSepDIB dst;
  // The pair 3, 9 after the end code must be ignored; decoding it would add nines to the picture.
  Convert8BitRLETo8BitRGB(Rle(8, BI_RLE8, 4, 3, {2, 7, 0, 1, 3, 9}), dst);
  EXPECT_EQ(dst.Bits, (std::vector<Byte>{7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // 4 x 3: a run, end of line, an odd absolute run (padded), a delta one row down, a run, end of bitmap.
  const TSepDIB full = Rle(8, BI_RLE8, 4, 3, {2, 7, 0, 0, 0, 3, 9, 8, 7, 0, 0, 2, 0, 1, 1, 5, 0, 1});
  Convert8BitRLETo8BitRGB(full, dst);
  EXPECT_EQ(dst.Bits, (std::vector<Byte>{7, 7, 0, 0, 9, 8, 7, 0, 0, 0, 0, 5}));
  EXPECT_EQ(dst.Header.biCompression, BI_RGB);
  EXPECT_EQ(dst.Header.biBitCount, 8);
}

TEST(DIBUtilsTest, Rle4DecodesEveryCode) {
  // 3 x 2 (rounded to 4 wide): a run of 3 alternating nibbles, end of line, an absolute run of 3, end.
  const TSepDIB src = Rle(4, BI_RLE4, 3, 2, {3, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1});
  TSepDIB dst;
  Convert4BitRLETo4BitRGB(src, dst);
  EXPECT_EQ(dst.Bits, (std::vector<Byte>{0x12, 0x10, 0, 0, 0xAB, 0xC0, 0, 0}));
  // The delta moves to column 3 of row 1, an odd column, so the pixel F taken from the high nibble
  // of 0xF0 lands in the low nibble of byte 5.
  const TSepDIB delta = Rle(4, BI_RLE4, 4, 2, {0, 2, 3, 1, 1, 0xF0, 0, 1});
  Convert4BitRLETo4BitRGB(delta, dst);
  EXPECT_EQ(dst.Bits, (std::vector<Byte>{0, 0, 0, 0, 0, 0x0F, 0, 0}));
}

// The digit in a message names the check: 1 to 4 are line end, delta, absolute run and run at 8
// bits, 5 to 8 the same at 4 bits.
TEST(DIBUtilsTest, RleFaultsStopWithTheirMessage) {
  struct Case {
    const char* name;
    Word bits;
    Cardinal compression;
    std::vector<Byte> data;
    const char* message;
  };
  // Two line ends in a 2-row picture are accepted and leave the position below the last row; only
  // a third, or pixels written there, raises. The absolute runs that are too wide carry all their
  // bytes and padding, so the width check must fire and not the end of data.
  const Case cases[] = {
      {"8 eol past last row", 8, BI_RLE8, {0, 0, 0, 0, 0, 0}, "Convert8BitRLETo8BitRGB: Bad RLE Data 1"},
      {"8 delta past width", 8, BI_RLE8, {0, 2, 5, 0}, "Convert8BitRLETo8BitRGB: Bad RLE Data 2"},
      {"8 delta past height", 8, BI_RLE8, {0, 2, 0, 3}, "Convert8BitRLETo8BitRGB: Bad RLE Data 2"},
      {"8 absolute past width", 8, BI_RLE8, {0, 5, 1, 2, 3, 4, 5, 0}, "Convert8BitRLETo8BitRGB: Bad RLE Data 3"},
      {"8 absolute after last row", 8, BI_RLE8, {0, 2, 0, 2, 0, 3, 1, 2, 3, 0},
       "Convert8BitRLETo8BitRGB: Bad RLE Data 3"},
      {"8 run past width", 8, BI_RLE8, {5, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 4"},
      {"8 run after last row", 8, BI_RLE8, {0, 0, 0, 0, 1, 1}, "Convert8BitRLETo8BitRGB: Bad RLE Data 4"},
      {"8 no end code", 8, BI_RLE8, {2, 1}, "Convert8BitRLETo8BitRGB: Unexpected End of RLE Data"},
      {"8 cut absolute run", 8, BI_RLE8, {0, 3, 1, 2}, "Convert8BitRLETo8BitRGB: Unexpected End of RLE Data"},
      {"8 cut delta", 8, BI_RLE8, {0, 2, 1}, "Convert8BitRLETo8BitRGB: Unexpected End of RLE Data"},
      {"8 odd byte", 8, BI_RLE8, {1}, "Convert8BitRLETo8BitRGB: Unexpected End of RLE Data"},
      {"8 wrong pair", 4, BI_RLE8, {0, 1}, "Convert8BitRLETo8BitRGB: Invalid Bitcount & Compression Combination"},
      {"4 eol past last row", 4, BI_RLE4, {0, 0, 0, 0, 0, 0}, "Convert4BitRLETo4BitRGB: Bad RLE Data 5"},
      {"4 delta past width", 4, BI_RLE4, {0, 2, 5, 0}, "Convert4BitRLETo4BitRGB: Bad RLE Data 6"},
      {"4 absolute past width", 4, BI_RLE4, {0, 5, 0x12, 0x34, 0x50, 0}, "Convert4BitRLETo4BitRGB: Bad RLE Data 7"},
      {"4 run past width", 4, BI_RLE4, {5, 0x11}, "Convert4BitRLETo4BitRGB: Bad RLE Data 8"},
      {"4 run after last row", 4, BI_RLE4, {0, 0, 0, 0, 1, 1}, "Convert4BitRLETo4BitRGB: Bad RLE Data 8"},
      {"4 no end code", 4, BI_RLE4, {2, 0x11}, "Convert4BitRLETo4BitRGB: Unexpected End of RLE Data"},
      {"4 cut absolute run", 4, BI_RLE4, {0, 3, 0x12}, "Convert4BitRLETo4BitRGB: Unexpected End of RLE Data"},
      {"4 wrong pair", 8, BI_RLE4, {0, 1}, "Convert4BitRLETo4BitRGB: Invalid Bitcount & Compression Combination"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 4 x 2 pictures.
    const TSepDIB src = Rle(c.bits, c.compression, 4, 2, c.data);
    TSepDIB dst;
    try {
      // The decoder is picked by compression, not bit count, so the wrong pairs reach the routine
      // that has to refuse them.
      if (c.compression == BI_RLE8)
        Convert8BitRLETo8BitRGB(src, dst);
      else
        Convert4BitRLETo4BitRGB(src, dst);
      // Does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EDIBUtilsError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The decoded rows would need 60000 * 60000 = 3.6 billion bytes, more than a signed 32-bit integer
// holds. RLE data may rightly be much shorter than its picture, so the size has to be refused on
// the header alone.
TEST(DIBUtilsTest, RleRefusesAPictureFarLargerThanAnyScreen) {
  // Four bytes claiming 60000 x 60000 pixels.
  const TSepDIB src = Rle(8, BI_RLE8, 60000, 60000, {0, 1});
  TSepDIB dst;
  EXPECT_THROW(Convert8BitRLETo8BitRGB(src, dst), EDIBUtilsError);
}

// Colours-used is 0 here, so the two entries come from the bit count of 1. The table holds blue
// first and the palette entry red first, hence 10, 20, 30 turns into 30, 20, 10.
TEST(DIBUtilsTest, PaletteTakesTheTableColours) {
  TSepDIB dib;
  dib.Header.biBitCount = 1;
  dib.Colors[0] = 10;  // blue
  dib.Colors[1] = 20;
  dib.Colors[2] = 30;  // red
  dib.Colors[4] = 0xFF;
  // Counted relative to this value, as palettes of other tests may be alive in the same process.
  const size_t before = LivePaletteCount();
  const HPALETTE p = CreateDIBPalette(dib);
  const std::vector<TPaletteEntry> entries = GetPaletteEntries(p);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (TPaletteEntry{30, 20, 10, 0}));
  EXPECT_EQ(entries[1], (TPaletteEntry{0, 0, 0xFF, 0}));
  EXPECT_TRUE(DeletePalette(p));
  EXPECT_EQ(LivePaletteCount(), before);
  dib.Header.biBitCount = 24;
  // At 24 bits there is no colour table, so no handle is made and nothing needs deleting.
  EXPECT_EQ(CreateDIBPalette(dib), 0u);
}

}  // namespace
