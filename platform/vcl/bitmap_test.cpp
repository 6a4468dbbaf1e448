/*
 * Checks TBitmap from outside through GoogleTest: the canvas, the raw bytes of ScanLine and the
 * BMP stream must describe one picture. Some tests paint on the canvas and read the rows, others
 * write the rows and read the canvas, so the hand-over between the two views is tried in both
 * directions. The loading tests build their files byte by byte with the helpers, which keeps them
 * independent of SaveToStream; the round trips then join writer and reader. Damaged files are
 * loaded over a bitmap that already holds a picture, to see that it survives.
 */
#include "platform/vcl/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes ints so that values above 0x7F can be listed without a cast, and appends them one at a
// time, so zero bytes inside the data are kept.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Little-endian: 78 gives 4E 00 00 00. A negative int passed in wraps modulo 2^32, so a height of
// -2 becomes FE FF FF FF, the two's complement form a top-down file holds.
std::string U32(uint32_t v) { return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
std::string U16(uint32_t v) { return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF)}); }

// A BMP file: file header, 40-byte info header, extra bytes (masks and colour table), then the rows.
std::string BmpFile(int width, int height, int bits, int compression, int colorsUsed, const std::string& extra,
                    const std::string& rows) {
  // The rows start right after the 14 + 40 header bytes and the extra bytes, so a table of four
  // colours puts them at 54 + 16 = 70.
  const uint32_t offset = 54 + static_cast<uint32_t>(extra.size());
  return "BM" + U32(offset + rows.size()) + U32(0) + U32(offset) + U32(40) + U32(width) + U32(height) + U16(1) +
         U16(bits) + U32(compression) + U32(rows.size()) + U32(0) + U32(0) + U32(colorsUsed) + U32(0) + extra + rows;
}

void Load(TBitmap& bmp, const std::string& file) {
  TStringStream s(file);
  bmp.LoadFromStream(&s);
}

std::string Save(const TBitmap& bmp) {
  TStringStream s;
  bmp.SaveToStream(&s);
  return s.DataString();
}

}  // namespace

TEST(BitmapScanLine, RowsFollowThePixelFormatLayout) {
  struct Case {
    TPixelFormat format;
    int rowBytes;     // for a width of 3
    std::string row;  // pixel 0 black, pixel 1 red, pixel 2 white
  };
  // The indices come from the default colour tables: black 0, red 9, white 15. In pf4bit the first
  // two pixels share the byte 0x09 and the third sits in the high nibble of 0xF0. In pf1bit only
  // pixel 2 is set, which is 0x80 >> 2 = 0x20. Row sizes round up to 4 bytes: 3 pixels of 16 bits
  // are 48 bits, so (48 + 31) / 32 * 4 = 8.
  const std::vector<Case> cases = {
      {pf1bit, 4, Bytes({0x20, 0, 0, 0})},  // red lies nearer black than white
      {pf4bit, 4, Bytes({0x09, 0xF0, 0, 0})},
      {pf8bit, 4, Bytes({0x00, 0x09, 0x0F, 0})},
      {pf15bit, 8, Bytes({0, 0, 0x00, 0x7C, 0xFF, 0x7F, 0, 0})},
      {pf16bit, 8, Bytes({0, 0, 0x00, 0xF8, 0xFF, 0xFF, 0, 0})},
      {pf24bit, 12, Bytes({0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0})},
      {pf32bit, 12, Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TBitmap bmp;
    bmp.SetPixelFormat(c.format);
    bmp.SetSize(3, 2);
    bmp.Canvas()->SetPixels(0, 0, clBlack);
    bmp.Canvas()->SetPixels(1, 0, clRed);
    bmp.Canvas()->SetPixels(2, 0, clWhite);
    // Stops the test on a mismatch, because the next check reads rowBytes bytes through the row
    // pointer.
    ASSERT_EQ(c.rowBytes, bmp.RowBytes());
    EXPECT_EQ(c.row, std::string(reinterpret_cast<const char*>(bmp.ScanLine(0)), c.rowBytes));
  }
}

TEST(BitmapScanLine, WrittenBytesShowOnTheCanvas) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(2, 2);
  // The pointer is good only until the bitmap is painted on, so the bytes are written before the
  // canvas is used and the rows are asked for again afterwards.
  Byte* row = bmp.ScanLine(1);
  row[3] = 0x10;  // pixel 1: B, G, R
  row[4] = 0x20;
  row[5] = 0x30;
  EXPECT_EQ(RGB(0x30, 0x20, 0x10), bmp.Canvas()->Pixels(1, 1));
  // Painting after the rows were written keeps them and adds to them.
  bmp.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(0x30, bmp.ScanLine(1)[5]);
  EXPECT_EQ(0xFF, bmp.ScanLine(0)[0]);
  EXPECT_THROW(bmp.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(bmp.ScanLine(-1), EInvalidGraphic);
}

TEST(BitmapSize, ResizeKeepsPixelsAndWhitensNewArea) {
  TBitmap bmp;
  bmp.SetSize(2, 2);
  bmp.Canvas()->SetPixels(1, 1, clRed);
  bmp.SetSize(4, 3);
  EXPECT_EQ(clRed, bmp.Canvas()->Pixels(1, 1));
  EXPECT_EQ(clWhite, bmp.Canvas()->Pixels(3, 2));
  // The refused call must leave the 4 x 3 size alone; a size with just one side zero is accepted
  // and counts as empty.
  EXPECT_THROW(bmp.SetSize(-1, 2), EInvalidGraphic);
  EXPECT_EQ(4, bmp.Width());
  bmp.SetSize(0, 3);
  EXPECT_TRUE(bmp.Empty());
}

TEST(BitmapAssign, CopyIsIndependentOfItsSource) {
  TBitmap a;
  a.SetPixelFormat(pf8bit);
  a.SetSize(2, 1);
  // Red and blue are both in the default pf8bit table, so they come back exactly and not as a
  // nearest match.
  a.Canvas()->SetPixels(0, 0, clRed);
  TBitmap b;
  b.Assign(&a);
  b.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(clRed, a.Canvas()->Pixels(0, 0));
  EXPECT_EQ(clBlue, b.Canvas()->Pixels(0, 0));
  EXPECT_EQ(pf8bit, b.PixelFormat());
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
}

TEST(BitmapFile, TwentyFourBitRoundTripWritesBottomUpRows) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(3, 2);
  bmp.Canvas()->SetPixels(0, 0, RGB(1, 2, 3));
  bmp.Canvas()->SetPixels(2, 1, RGB(4, 5, 6));
  const std::string file = Save(bmp);
  // 54 header bytes and two rows of 9 bytes padded to 12.
  ASSERT_EQ(78u, file.size());
  // The first 38 bytes run through the image size field; the resolution and colour counts after
  // them are left unchecked here.
  EXPECT_EQ("BM" + U32(78) + U32(0) + U32(54) + U32(40) + U32(3) + U32(2) + U16(1) + U16(24) + U32(0) + U32(24),
            file.substr(0, 38));
  // The bottom row comes first: its last pixel is (4, 5, 6) stored B, G, R.
  EXPECT_EQ(Bytes({6, 5, 4}), file.substr(54 + 6, 3));
  EXPECT_EQ(Bytes({3, 2, 1}), file.substr(54 + 12, 3));

  TBitmap back;
  Load(back, file);
  EXPECT_EQ(pf24bit, back.PixelFormat());
  EXPECT_EQ(3, back.Width());
  EXPECT_EQ(2, back.Height());
  EXPECT_EQ(RGB(1, 2, 3), back.Canvas()->Pixels(0, 0));
  EXPECT_EQ(RGB(4, 5, 6), back.Canvas()->Pixels(2, 1));
  // Saving the loaded bitmap again must give the same bytes, padding and header fields included.
  EXPECT_EQ(file, Save(back));
}

TEST(BitmapFile, EightBitRoundTripKeepsColourTableAndIndices) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf8bit);
  bmp.SetSize(3, 2);
  // The table is set before the indices are written; 0 to 3 are then valid entries of these four
  // colours.
  bmp.SetColorTable({RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90), RGB(100, 110, 120)});
  // The length is given because the literal begins with a zero byte, which would end it as a C
  // string.
  std::memcpy(bmp.ScanLine(0), "\x00\x01\x02", 3);
  std::memcpy(bmp.ScanLine(1), "\x03\x02\x01", 3);
  const std::string file = Save(bmp);
  // 54 + 4 colours of 4 bytes + two rows of 4 bytes.
  ASSERT_EQ(78u, file.size());
  EXPECT_EQ(U32(70), file.substr(10, 4));
  EXPECT_EQ(U16(8), file.substr(28, 2));
  EXPECT_EQ(U32(4), file.substr(46, 4));
  EXPECT_EQ(Bytes({30, 20, 10, 0}), file.substr(54, 4));
  EXPECT_EQ(Bytes({3, 2, 1}), file.substr(70, 3));

  TBitmap back;
  Load(back, file);
  EXPECT_EQ(pf8bit, back.PixelFormat());
  EXPECT_EQ(bmp.ColorTable(), back.ColorTable());
  EXPECT_EQ(Bytes({0, 1, 2}), std::string(reinterpret_cast<const char*>(back.ScanLine(0)), 3));
  EXPECT_EQ(RGB(100, 110, 120), back.Canvas()->Pixels(0, 1));
}

TEST(BitmapFile, ReadsTheOtherLayoutsWindowsWrites) {
  const std::string table2 = Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  struct Case {
    const char* name;
    std::string file;
    TPixelFormat format;
    std::vector<std::pair<TPoint, TColor>> pixels;
  };
  // In the RLE8 case 4 1 is a run, 0 0 ends the row, 0 3 announces three literal indices followed
  // by one byte that pads them to an even count, and 0 1 ends the picture. In the core header case
  // the table has 16 entries of 3 bytes, so the rows begin at 26 + 48 = 74, and the row byte 0x10
  // means entry 1 (red), then entry 0 (black).
  const std::vector<Case> cases = {
      {"top-down 24 bit", BmpFile(1, -2, 24, 0, 0, "", Bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0})), pf24bit,
       {{Point(0, 0), clRed}, {Point(0, 1), clBlue}}},
      {"1 bit, high bit leftmost", BmpFile(3, 1, 1, 0, 2, table2, Bytes({0xA0, 0, 0, 0})), pf1bit,
       {{Point(0, 0), clWhite}, {Point(1, 0), clBlack}, {Point(2, 0), clWhite}}},
      {"core header 4 bit",
       "BM" + U32(26 + 48 + 4) + U32(0) + U32(26 + 48) + U32(12) + U16(2) + U16(1) + U16(1) + U16(4) +
           Bytes({0, 0, 0}) + Bytes({0, 0, 0xFF}) + std::string(14 * 3, '\0') + Bytes({0x10, 0, 0, 0}),
       pf4bit, {{Point(0, 0), clRed}, {Point(1, 0), clBlack}}},
      // Bottom row: a run of four 1s; top row: literal 0 1 2, then a run of one 3.
      {"RLE8", BmpFile(4, 2, 8, 1, 4, Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}),
                       Bytes({4, 1, 0, 0, 0, 3, 0, 1, 2, 0, 1, 3, 0, 1})),
       pf8bit,
       {{Point(0, 1), clRed}, {Point(3, 1), clRed}, {Point(0, 0), clBlack}, {Point(2, 0), clLime},
        {Point(3, 0), clBlue}}},
      {"16 bit 5-6-5 fields", BmpFile(1, 1, 16, 3, 0, U32(0xF800) + U32(0x07E0) + U32(0x001F), Bytes({0xE0, 0x07, 0, 0})),
       pf16bit, {{Point(0, 0), clLime}}},
      {"16 bit plain is 5-5-5", BmpFile(1, 1, 16, 0, 0, "", Bytes({0x1F, 0x00, 0, 0})), pf15bit,
       {{Point(0, 0), clBlue}}},
      {"32 bit", BmpFile(1, 1, 32, 0, 0, "", Bytes({0x11, 0x22, 0x33, 0})), pf32bit,
       {{Point(0, 0), RGB(0x33, 0x22, 0x11)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bmp;
    ASSERT_NO_THROW(Load(bmp, c.file));
    EXPECT_EQ(c.format, bmp.PixelFormat());
    for (const auto& p : c.pixels) {
      SCOPED_TRACE(testing::Message() << "(" << p.first.X << ", " << p.first.Y << ")");
      EXPECT_EQ(p.second, bmp.Canvas()->Pixels(p.first.X, p.first.Y));
    }
  }
}

TEST(BitmapFile, DamagedFilesAreRefusedAndLeaveTheBitmapAsItWas) {
  // Two rows of 2 x 3 bytes, each padded to 8, make the 16 row bytes; the cut and altered cases
  // start from this valid file.
  const std::string good = BmpFile(2, 2, 24, 0, 0, "", std::string(16, '\0'));
  struct Case {
    const char* name;
    std::string file;
  };
  // The huge case asks for 180000 * 60000 bytes of rows, more than 32 bits can count, with 16
  // present. In the last case zero colours used means 256 entries, or 1024 bytes, where only 10
  // follow.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not BM", "XY" + good.substr(2)},
      {"header cut", good.substr(0, 30)},
      {"rows cut", good.substr(0, good.size() - 5)},
      {"width zero", BmpFile(0, 2, 24, 0, 0, "", std::string(16, '\0'))},
      {"height zero", BmpFile(2, 0, 24, 0, 0, "", "")},
      {"bit count 7", BmpFile(2, 2, 7, 0, 0, "", std::string(16, '\0'))},
      {"unknown header size", good.substr(0, 14) + U32(20) + good.substr(18)},
      {"RLE8 run past the width", BmpFile(2, 1, 8, 1, 2, std::string(8, '\0'), Bytes({5, 1, 0, 1}))},
      {"RLE8 without end", BmpFile(2, 1, 8, 1, 2, std::string(8, '\0'), Bytes({2, 1}))},
      {"huge size, little data", BmpFile(60000, 60000, 24, 0, 0, "", std::string(16, '\0'))},
      {"colour table cut", BmpFile(1, 1, 8, 0, 0, std::string(10, '\0'), "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The size 5 x 4 occurs in none of the files, so a header taken over before the failure would
    // show in the checks below.
    TBitmap bmp;
    bmp.SetSize(5, 4);
    bmp.Canvas()->SetPixels(0, 0, clRed);
    EXPECT_THROW(Load(bmp, c.file), EInvalidGraphic);
    EXPECT_EQ(5, bmp.Width());
    EXPECT_EQ(4, bmp.Height());
    EXPECT_EQ(clRed, bmp.Canvas()->Pixels(0, 0));
  }
}

TEST(BitmapFile, FileRoundTripThroughItsWindowsName) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(4, 3);
  // The bottom-right pixel sits in the row stored first, so rows loaded in the wrong order would
  // leave white here.
  bmp.Canvas()->SetPixels(3, 2, clFuchsia);
  bmp.SaveToFile("C:\\gfx_round.bmp");
  TBitmap back;
  back.LoadFromFile("C:\\gfx_round.bmp");
  EXPECT_EQ(clFuchsia, back.Canvas()->Pixels(3, 2));
  EXPECT_THROW(back.LoadFromFile("C:\\gfx_missing.bmp"), EFOpenError);
}
