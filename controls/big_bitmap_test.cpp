/*
 * Tests the big bitmap by building BMP files in memory, loading them and comparing what it saves
 * with the expected bytes, so one string comparison covers headers, colours and pixels at once.
 * Other tests size the picture so that it splits into two or three sections, then look at rows and
 * pixels on both sides of a boundary. Live palette and memory block counts, taken before and after
 * an operation, show who ends up owning a handle. The last test covers the stream that presents
 * two memory blocks as one.
 */
#include "controls/big_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "controls/bmp_test_util.h"
#include "controls/shifted_stream.h"
#include "platform/vcl/clipboard.h"

namespace {

// Also serves as a snapshot of the whole picture: tests compare two results to show that a failed
// call changed nothing. An empty picture gives an empty string.
std::string Save(const TBigBitmap& big) {
  TStringStream out;
  big.SaveToStream(&out);
  return out.DataString();
}

void LoadBytes(TBigBitmap& big, const std::string& bytes) {
  TStringStream in(bytes);
  big.LoadFromStream(&in);
}

// A bottom-up file as the big bitmap writes it: pixels per metre 0, the colour count stored.
TBmpFixture Plain(Word bits, Integer width, Integer height) {
  TBmpFixture f;
  f.BitCount = bits;
  f.Width = width;
  f.Height = height;
  const int colors = ColorCountOfBits(bits);
  f.ColorsUsed = static_cast<Cardinal>(colors);
  // Blue, green and red differ within nearly all entries, so swapped channels show up: entry 10 is
  // 10, 245, 5 and a zero reserved byte.
  for (int i = 0; i < colors; ++i) f.ColorBytes.insert(f.ColorBytes.end(), {Byte(i), Byte(255 - i), Byte(i / 2), 0});
  const Int64 stride = DIBStride(width, bits);
  // Seven is odd, so the values repeat only after 256 bytes (3, 10, 17, ...) and a shifted or
  // swapped row shows. The loop runs over the full stride, so the padding at the end of a row is
  // patterned too.
  for (Int64 i = 0; i < stride * height; ++i) f.Pixels.push_back(static_cast<Byte>(i * 7 + 3));
  return f;
}

// A 24-bit row of 4000 pixels takes 12000 bytes, and 8388608 div 12000 = 699 rows a section. That
// leaves 1500 - 2 * 699 = 102 rows for the third.
TEST(BigBitmapTest, WidePictureIsCutIntoSectionsOfAtMostEightMegabytes) {
  TBigBitmap big;
  big.SetPixelFormat(bb24bit);
  big.SetWidth(4000);
  big.SetHeight(1500);
  ASSERT_EQ(big.Sections().size(), 3u);
  EXPECT_EQ(big.Sections()[0]->Height(), 699);
  EXPECT_EQ(big.Sections()[1]->Height(), 699);
  EXPECT_EQ(big.Sections()[2]->Height(), 102);
  for (const auto& s : big.Sections()) {
    EXPECT_EQ(s->Width(), 4000);
    EXPECT_EQ(s->PixelFormat(), pf24bit);
    EXPECT_EQ(s->RowBytes(), 12000);
  }
  // Row 699 is the first row of the second section, row 1499 the last of the third.
  EXPECT_EQ(big.GetScanline(699), big.Sections()[1]->ScanLine(0));
  EXPECT_EQ(big.GetScanline(1499), big.Sections()[2]->ScanLine(101));
}

TEST(BigBitmapTest, SaveGivesBackTheFileItLoaded) {
  struct Case {
    Word bits;
    Integer width, height;
  };
  // No width here fills its stride: 13 bits, 28 bits and 5 bytes are padded to 4, 4 and 8 bytes,
  // and 9 bytes to 12. As the pattern reaches into the padding, equality also demands that unused
  // bits and bytes survive loading and saving.
  const Case cases[] = {{1, 13, 5}, {4, 7, 3}, {8, 5, 4}, {24, 3, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string file = Plain(c.bits, c.width, c.height).Build();
    TBigBitmap big;
    LoadBytes(big, file);
    EXPECT_EQ(big.Width(), c.width);
    EXPECT_EQ(big.Height(), c.height);
    EXPECT_EQ(TBigBitmap::GetPixelBits(big.PixelFormat()), c.bits);
    EXPECT_EQ(Save(big), file);
  }
}

TEST(BigBitmapTest, SeveralSectionsSaveByteIdentical) {
  // 24-bit rows of 9000 bytes: 932 rows a section, so 2000 rows make three sections.
  const TBmpFixture f = Plain(24, 3000, 2000);
  const std::string file = f.Build();
  TBigBitmap big;
  LoadBytes(big, file);
  ASSERT_EQ(big.Sections().size(), 3u);
  EXPECT_EQ(big.Sections()[2]->Height(), 2000 - 2 * 932);
  // Picture row 0 is the file's last row.
  EXPECT_EQ(0, std::memcmp(big.GetScanline(0), f.Pixels.data() + 1999 * 9000, 9000));
  EXPECT_TRUE(Save(big) == file);
}

TEST(BigBitmapTest, TopDownAndConvertedFilesSaveBottomUp) {
  TBmpFixture top = Plain(8, 4, 2);
  // A negative height marks a top-down file, whose first stored row is picture row 0. The picture
  // itself reports the height as 2.
  top.Height = -2;
  TBigBitmap big;
  LoadBytes(big, top.Build());
  EXPECT_EQ(big.Height(), 2);
  EXPECT_EQ(big.GetScanline(0)[0], top.Pixels[0]);
  TBmpFixture bottom = Plain(8, 4, 2);
  // The expected file holds the same two 4-byte rows in swapped order, because saving is bottom-up
  // whatever the source was.
  bottom.Pixels = {top.Pixels.begin() + 4, top.Pixels.end()};
  bottom.Pixels.insert(bottom.Pixels.end(), top.Pixels.begin(), top.Pixels.begin() + 4);
  EXPECT_EQ(Save(big), bottom.Build());

  TBmpFixture sixteen;
  sixteen.BitCount = 16;
  sixteen.Width = 1;
  sixteen.Height = 1;
  // Little-endian 0x7FFF sets all five bits of each colour, which must widen to 255 rather than
  // 248. The two zeros pad the row to 4 bytes.
  sixteen.Pixels = {0xFF, 0x7F, 0, 0};
  LoadBytes(big, sixteen.Build());
  EXPECT_EQ(big.PixelFormat(), bb24bit);
  EXPECT_EQ(big.GetScanline(0)[0], 255);
  EXPECT_EQ(big.GetScanline(0)[2], 255);

  TBmpFixture rle;
  rle.Compression = BI_RLE8;
  rle.Width = 3;
  rle.Height = 2;
  rle.ColorBytes = GreyTable(256, 1);
  // Run-length pairs: three pixels of 9, end of row, one pixel of 4, end of picture.
  rle.Pixels = {3, 9, 0, 0, 1, 4, 0, 1};
  LoadBytes(big, rle.Build());
  EXPECT_EQ(big.GetScanline(1)[2], 9);  // the file's first row is the bottom one
  EXPECT_EQ(big.GetScanline(0)[0], 4);
}

TEST(BigBitmapTest, FailedLoadLeavesThePicture) {
  TBigBitmap big;
  const std::string good = Plain(8, 4, 2).Build();
  LoadBytes(big, good);
  // Three kinds of damage: the last pixel byte missing, nothing after the signature, and enough
  // bytes for both headers but the wrong signature.
  const std::string damaged[] = {good.substr(0, good.size() - 1), "BM", std::string(60, 'B')};
  for (const std::string& bytes : damaged) {
    EXPECT_THROW(LoadBytes(big, bytes), EDIBUtilsError);
    EXPECT_EQ(Save(big), good);
  }
  TBmpFixture wide = Plain(24, 1, 1);
  // 2796203 * 3 = 8388609 bytes, padded to 8388612, just 4 above kMaxSectionBytes.
  wide.Width = 2796203;  // rows of 8388612 bytes
  // The pixels are supplied in full, so the load fails on the row size and not as a truncated
  // file, which would raise EDIBUtilsError.
  wide.Pixels.assign(8388612, 0);
  EXPECT_THROW(LoadBytes(big, wide.Build()), EBigBitmapError);
  EXPECT_EQ(Save(big), good);
}

TEST(BigBitmapTest, SizeAndFormatErrors) {
  TBigBitmap big;
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* message;
  };
  // The cases share one picture and run in order. The messages are compared whole, so a changed
  // text in bigbmp_msg has to change here too.
  const Case cases[] = {
      {"negative width", [&] { big.SetWidth(-1); }, "TBigBitmap.SetBitmaps: Negative Width"},
      {"negative height", [&] { big.SetHeight(-1); }, "TBigBitmap.SetBitmaps: Negative Height"},
      {"row too wide", [&] { big.SetBitmaps(8388609, 1, bb8bit); },
       "TBigBitmap.SetBitmaps: Too Big Width or Too Many Pixel Bits"},
      {"pixel bits", [&] { TBigBitmap::GetPixelBits(static_cast<TBBPixelFormat>(4)); },
       "TBigBitmap.GetPixelBits: Invalid Pixel Format"},
      {"to pixel format", [&] { BBPixelFormatToPixelFormat(static_cast<TBBPixelFormat>(7)); },
       "BBPixelFormatToPixelFormat: Invalid Pixel Format"},
      {"from pixel format", [&] { PixelFormatToBBPixelFormat(pf32bit); },
       "PixelFormatToBBPixelFormat: Invalid Pixel Format"},
      {"scan line of nothing", [&] { big.GetScanline(0); }, "TBigBitmap.GetScanline: No Bitomaps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.act();
      ADD_FAILURE() << "no error";
    } catch (const EBigBitmapError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Shows that the refused sizes left the picture as it was; the scan line case also relies on
    // it still being empty.
    EXPECT_TRUE(big.Empty());
  }
  big.SetBitmaps(3, 2, bb4bit);
  // The nearest rows outside the valid range 0..1 of a picture two rows high.
  for (Integer row : {-1, 2}) {
    try {
      big.GetScanline(row);
      ADD_FAILURE() << row;
    } catch (const EBigBitmapError& e) {
      EXPECT_EQ(e.Message(), "TBigBitmap.GetScanline: Index is out of Range");
    }
  }
}

TEST(BigBitmapTest, EmptyPictureDrawsAndSavesNothing) {
  TBigBitmap big;
  big.SetBitmaps(5, 5, bb24bit);
  // One zero dimension is enough to drop the sections, although the height stays 5.
  big.SetWidth(0);
  EXPECT_TRUE(big.Sections().empty());
  EXPECT_TRUE(big.Empty());
  EXPECT_EQ(Save(big), "");
  Word format = 0;
  // A nonzero start value, so that the 0 expected below proves the call wrote to it.
  HGLOBAL data = 77;
  HPALETTE palette = 5;
  big.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, CF_DIB);
  EXPECT_EQ(data, 0u);
  TBitmap target;
  target.SetSize(4, 4);
  target.Canvas()->Brush()->SetColor(clRed);
  target.Canvas()->FillRect(Rect(0, 0, 4, 4));
  big.Draw(target.Canvas(), Rect(0, 0, 4, 4));
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clRed);
}

TEST(BigBitmapTest, SetPaletteRecoloursEverySectionAndTakesTheHandle) {
  TBigBitmap big;
  big.SetBitmaps(4000, 2100, bb8bit);  // 2097 rows a section: two sections
  ASSERT_EQ(big.Sections().size(), 2u);
  // Counted before the palette is created, so the final comparison covers both the handle given
  // away and the one Palette() makes.
  const size_t before = LivePaletteCount();
  const HPALETTE p = CreatePalette({{255, 0, 0, 0}, {0, 0, 255, 0}});
  big.SetPalette(p);
  EXPECT_TRUE(GetPaletteEntries(p).empty());  // deleted by the big bitmap
  for (const auto& s : big.Sections()) EXPECT_EQ(s->ColorTable(), (std::vector<TColor>{clRed, clBlue}));
  const HPALETTE own = big.Palette();
  EXPECT_EQ(GetPaletteEntries(own).size(), 2u);
  // Changing the sections also releases the handle that Palette() returned, so own must not be
  // used after this line.
  big.SetWidth(0);
  EXPECT_EQ(big.Palette(), 0u);
  EXPECT_EQ(LivePaletteCount(), before);
}

TEST(BigBitmapTest, DrawStretchesEverySectionIntoItsBand) {
  // Two sections of 932 rows: the first black, the second white.
  TBigBitmap big;
  big.SetBitmaps(3000, 1864, bb24bit);
  ASSERT_EQ(big.Sections().size(), 2u);
  big.Sections()[0]->Canvas()->Brush()->SetColor(clBlack);
  big.Sections()[0]->Canvas()->FillRect(Rect(0, 0, 3000, 932));
  // Scaled to 24 rows, each 932-row section gets 12: rows 0 to 11 are black and 12 to 23 white.
  // The red backdrop would show through any gap at the seam.
  TBitmap target;
  target.SetSize(8, 24);
  target.Canvas()->Brush()->SetColor(clRed);
  target.Canvas()->FillRect(Rect(0, 0, 8, 24));
  big.Draw(target.Canvas(), Rect(0, 0, 8, 24));
  EXPECT_EQ(target.Canvas()->Pixels(0, 0), clBlack);
  EXPECT_EQ(target.Canvas()->Pixels(7, 11), clBlack);
  EXPECT_EQ(target.Canvas()->Pixels(0, 12), clWhite);
  EXPECT_EQ(target.Canvas()->Pixels(7, 23), clWhite);
}

TEST(BigBitmapTest, DrawGraphicReachesRowsInEverySection) {
  TBigBitmap big;
  big.SetBitmaps(3000, 1000, bb24bit);  // 932 rows a section: two sections
  ASSERT_EQ(big.Sections().size(), 2u);
  TBitmap dot;
  dot.SetSize(2, 2);
  dot.Canvas()->Brush()->SetColor(clBlue);
  dot.Canvas()->FillRect(Rect(0, 0, 2, 2));
  // The dot covers picture rows 931 and 932, which are the last row of section 0 and row 0 of
  // section 1. Row 1 of section 1 must stay white, or the band was offset wrongly.
  big.Canvas()->DrawGraphic(10, 931, &dot);  // across the first boundary
  EXPECT_EQ(big.Sections()[0]->Canvas()->Pixels(10, 931), clBlue);
  EXPECT_EQ(big.Sections()[1]->Canvas()->Pixels(11, 0), clBlue);
  EXPECT_EQ(big.Sections()[1]->Canvas()->Pixels(11, 1), clWhite);
  // If the origin stayed shifted, later drawing straight onto a section's canvas would land on the
  // wrong rows.
  EXPECT_EQ(big.Sections()[1]->Canvas()->WindowOrg(), Point(0, 0));
  // Printing's road: a screen bitmap drawn in and taken out again.
  TBitmap back;
  back.Assign(&big);
  EXPECT_EQ(back.Width(), 3000);
  EXPECT_EQ(back.Canvas()->Pixels(10, 932), clBlue);
}

TEST(BigBitmapTest, AssignCopiesSectionsAndBitmaps) {
  TBigBitmap source;
  LoadBytes(source, Plain(4, 9, 3).Build());
  TBigBitmap copy;
  copy.Assign(&source);
  EXPECT_EQ(Save(copy), Save(source));
  // The byte was 16 * 7 + 3 = 0x73, since picture row 0 is the file's third 8-byte row, so writing
  // 0x55 is a real change.
  source.GetScanline(0)[0] = 0x55;
  EXPECT_NE(Save(copy), Save(source));  // the copy has sections of its own

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(3, 2);
  bitmap.Canvas()->SetPixels(2, 1, clLime);
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.PixelFormat(), bb24bit);
  // Pixels are stored blue, green, red, so the green byte of pixel 2 is at 2 * 3 + 1 = 7.
  EXPECT_EQ(copy.GetScanline(1)[7], 0xFF);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  TFont font;
  // A font is refused in both directions: as a source by Assign, and as a target by AssignTo.
  EXPECT_THROW(copy.Assign(&font), EConvertError);
  EXPECT_THROW(font.Assign(&source), EConvertError);
}

TEST(BigBitmapTest, ClipboardBlockRoundTrip) {
  TBigBitmap big;
  const std::string file = Plain(8, 5, 3).Build();
  LoadBytes(big, file);
  const size_t blocks = LiveGlobalCount();
  Word format = 0;
  HGLOBAL data = 0;
  HPALETTE palette = 0;
  big.SaveToClipboardFormat(format, data, palette);
  ASSERT_NE(data, 0u);
  // Info header, 256 colours of 4 bytes and three rows of 5 pixels padded to 8 bytes: 1088 bytes,
  // the file without its 14-byte file header.
  EXPECT_EQ(GlobalSize(data), static_cast<size_t>(40 + 4 * 256 + 8 * 3));
  TBigBitmap back;
  back.LoadFromClipboardFormat(CF_DIB, data, 0);
  EXPECT_EQ(Save(back), file);
  // Loading only reads the block; it still belongs to the caller, who frees it.
  GlobalFree(data);
  EXPECT_EQ(LiveGlobalCount(), blocks);
}

TEST(BigBitmapTest, AssignFromTheClipboardTakesItsPicture) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(6, 4);
  bitmap.Canvas()->SetPixels(5, 3, clBlue);
  Clipboard()->Assign(&bitmap);
  // Counted after the clipboard is filled, so only blocks left behind by the big bitmap's own
  // Assign would change the number.
  const size_t blocks = LiveGlobalCount();
  TBigBitmap big;
  big.Assign(Clipboard());
  EXPECT_EQ(big.Width(), 6);
  EXPECT_EQ(big.Height(), 4);
  EXPECT_EQ(big.PixelFormat(), bb24bit);
  const Byte* row = big.GetScanline(3);
  // Pixel 5 starts at byte 15 with its blue value; byte 17 is its red.
  EXPECT_EQ(row[15], 0xFF);
  EXPECT_EQ(row[17], 0x00);
  EXPECT_EQ(LiveGlobalCount(), blocks);
}

TEST(BigBitmapTest, ClipboardBlockErrors) {
  // Copies the bytes into a new global block, which has to be locked to get at its memory. The
  // caller frees it.
  auto block = [](const std::string& bytes) {
    const HGLOBAL h = GlobalAlloc(GHND, bytes.size());
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
  };
  const std::string dib = Plain(8, 2, 2).Build().substr(14);
  std::string twoBits = dib;
  // Offset 14 of the info header is the bit count, and 2 is not a depth the loader accepts.
  twoBits[14] = 2;
  std::string shortInfo = dib.substr(0, 20);
  struct Case {
    const char* name;
    Word format;
    std::string bytes;
    const char* message;
  };
  // Two messages differ only in the case of their last word: "Data" for a format or depth that is
  // not accepted, "data" for a block too short for its header.
  const Case cases[] = {
      {"wrong format", CF_BITMAP, dib, "Invalid Clipbboard Data"},
      {"eleven bytes", CF_DIB, dib.substr(0, 11), "Invalid Clipbboard data"},
      {"info header cut", CF_DIB, shortInfo, "Invalid Clipbboard data"},
      {"unknown depth", CF_DIB, twoBits, "Invalid Clipbboard Data"},
  };
  TBigBitmap big;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HGLOBAL h = block(c.bytes);
    try {
      big.LoadFromClipboardFormat(c.format, h, 0);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    GlobalFree(h);
  }
  // A colour count that points the data past the block is a damaged picture.
  std::string manyColours = dib;
  // Bytes 32 to 35 hold the colour count. 256 becomes 0x007F017F, over 8 million entries, while
  // the whole block has 1072 bytes.
  manyColours[32] = 0x7F;
  manyColours[34] = 0x7F;
  const HGLOBAL h = block(manyColours);
  EXPECT_THROW(big.LoadFromClipboardFormat(CF_DIB, h, 0), EDIBUtilsError);
  GlobalFree(h);
}

TEST(BigBitmapTest, FailedClipboardAllocationHandsOutNothing) {
  TBigBitmap big;
  big.SetBitmaps(100, 100, bb24bit);
  const size_t blocks = LiveGlobalCount();
  const size_t limit = GlobalAllocLimit();
  // The picture needs 40 + 300 * 100 = 30040 bytes, so this limit makes the allocation fail.
  SetGlobalAllocLimit(1000);
  Word format = 0;
  HGLOBAL data = 0;
  HPALETTE palette = 0;
  try {
    big.SaveToClipboardFormat(format, data, palette);
    ADD_FAILURE() << "no error";
  } catch (const EBigBitmapError& e) {
    EXPECT_EQ(e.Message(), "Cannot Allocate Memory");
  }
  // The limit outlives this test's objects, so it is put back for the tests that follow.
  SetGlobalAllocLimit(limit);
  EXPECT_EQ(data, 0u);
  EXPECT_EQ(LiveGlobalCount(), blocks);
}

TEST(ShiftedMemoryStreamTest, ReadsAndWritesBothBlocksAsOne) {
  char head[3] = {'a', 'b', 'c'};
  char body[4] = {'1', '2', '3', '4'};
  TShiftedMemoryStream s(head, 3, body, 4);
  EXPECT_EQ(s.Size(), 7);
  char buf[10] = {};
  struct Case {
    Int64 seek;
    TSeekOrigin origin;
    Integer count;
    Integer got;
    const char* text;
  };
  // Reads cross the join, stop at the end, and return 0 at the end, before the start or for a
  // negative count.
  const Case cases[] = {
      {0, soBeginning, 10, 7, "abc1234"}, {2, soBeginning, 3, 3, "c12"}, {-2, soEnd, 5, 2, "34"},
      {7, soBeginning, 1, 0, ""},         {-1, soBeginning, 1, 0, ""},  {1, soBeginning, -1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    s.Seek(c.seek, c.origin);
    // Zeroing the ten bytes terminates the text, as at most seven are read.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(s.Read(buf, c.count), c.got);
    EXPECT_EQ(std::string(buf), c.text);
  }
  EXPECT_EQ(s.Seek(Int64{100}, soBeginning), 100);  // not limited
  s.Seek(Int64{2}, soBeginning);
  // Starting at 2, X fills the last byte of head and YZ go to the front of body.
  EXPECT_EQ(s.Write("XYZ", 3), 3);
  EXPECT_EQ(std::string(head, 3), "abX");
  EXPECT_EQ(std::string(body, 4), "YZ34");
  EXPECT_EQ(s.Position(), 5);
  s.Seek(Int64{5}, soBeginning);
  // Only two bytes remain after position 5, so PQ is written and RS is dropped; the return value
  // tells the caller.
  EXPECT_EQ(s.Write("PQRS", 4), 2);  // never grows
  EXPECT_EQ(std::string(body, 4), "YZPQ");
}

}  // namespace
