/*
 * Exercises the picture routines on real files on drive C and on small bitmaps whose bytes can be
 * worked out by hand. Pattern makes the picture material and WriteJpeg turns it into a source
 * file. The file tests compare what is read back afterwards, while the bitmap tests compare raw
 * row bytes, so they also pin down the bit and byte order within a row.
 */
#include "mail/mail_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mail/mail_files.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/jpeg_image.h"

namespace {

// A 24-bit picture of a busy pattern, so that its JPEG has a size worth shrinking.
std::unique_ptr<TBitmap> Pattern(Integer Width, Integer Height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(Width, Height);
  unsigned seed = 12345;
  for (Integer y = 0; y < Height; ++y) {
    Byte* row = bitmap->ScanLine(y);
    for (Integer i = 0; i < Width * 3; ++i) {
      // A linear congruential step from a fixed seed: the unsigned arithmetic wraps by definition,
      // so every run draws the same bytes. Noise of this kind compresses badly, which keeps the
      // JPEG large.
      seed = seed * 1103515245u + 12345u;
      // Takes bits 16 to 23, since the lowest bits of such a generator repeat after short cycles.
      row[i] = static_cast<Byte>(seed >> 16);
    }
  }
  return bitmap;
}

void WriteJpeg(const TBitmap* Bitmap, const AnsiString& File, Integer Quality) {
  TJPEGImage jpeg;
  jpeg.Assign(Bitmap);
  jpeg.SetCompressionQuality(Quality);
  jpeg.SaveToFile(File);
}

TEST(LoadPictureFile, LoadsWhatIsThereAndClearsWhatCannotBeShown) {
  Pattern(8, 8)->SaveToFile("C:\\pic_ok.bmp");
  TStringList junk;
  junk.Add("no picture");
  junk.SaveToFile("C:\\pic_junk.bmp");
  // Clear is the ClearIfMissing argument, Loaded the expected answer and EmptyAfter whether the
  // graphic is gone afterwards. The last two rows differ only in that flag, and the damaged file
  // empties the picture even without it.
  struct Case {
    const char* Name;
    AnsiString File;
    bool Clear;
    bool Loaded;
    bool EmptyAfter;
  } cases[] = {
      {"picture", "C:\\pic_ok.bmp", false, true, false},
      {"damaged file empties the picture", "C:\\pic_junk.bmp", false, false, true},
      {"missing file, clear flag", "C:\\pic_none.bmp", true, false, true},
      {"missing file keeps the picture", "C:\\pic_none.bmp", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage image(nullptr);
    // The image starts with a picture, otherwise kept and emptied could not be told apart.
    image.Picture()->Assign(Pattern(4, 4).get());
    EXPECT_EQ(LoadPictureFile(&image, c.File, c.Clear), c.Loaded);
    EXPECT_EQ(image.Picture()->Graphic() == nullptr, c.EmptyAfter);
  }
}

TEST(SavePictureAsJpeg, WritesOnlyJpgNames) {
  TImage image(nullptr);
  image.Picture()->Assign(Pattern(16, 8).get());
  // The capital extension shows that letter case does not matter.
  EXPECT_TRUE(SavePictureAsJpeg(&image, "C:\\saved.JPG", 50));
  TJPEGImage back;
  back.LoadFromFile("C:\\saved.JPG");
  EXPECT_EQ(back.Width(), 16);
  EXPECT_EQ(back.Height(), 8);
  EXPECT_FALSE(SavePictureAsJpeg(&image, "C:\\saved.png", 50));
  EXPECT_FALSE(FileExists("C:\\saved.png"));
  TImage empty(nullptr);
  EXPECT_FALSE(SavePictureAsJpeg(&empty, "C:\\empty.jpg", 50));
  EXPECT_FALSE(FileExists("C:\\empty.jpg"));
}

TEST(ShrinkJpegFile, ScalesBySizeOnlyWhenTheFileIsOverTheLimit) {
  WriteJpeg(Pattern(200, 100).get(), "C:\\big.jpg", 100);
  const Int64 size = FileSizeInMail("C:\\big.jpg");
  // 32000 is 0.8 * 400 * 100, the size aimed at; only a larger file gives a factor below 1.
  ASSERT_GT(size, 32000);  // so that 400 from the table shrinks it
  // The table is shared by the whole program, so the entry is chosen here rather than taken as
  // found.
  JpegSizeTable.Index = 3;
  ASSERT_EQ(JpegSizeTable.Current(), 400);
  const double factor = std::sqrt(0.8 * 400 * 100 / static_cast<double>(size));

  // A limit one byte below the file size is the smallest excess that triggers scaling.
  ShrinkJpegFile("C:\\big.jpg", "C:\\small.jpg", size - 1);
  TJPEGImage small;
  small.LoadFromFile("C:\\small.jpg");
  EXPECT_EQ(small.Width(), static_cast<Integer>(std::lround(200 * factor)));
  EXPECT_EQ(small.Height(), static_cast<Integer>(std::lround(100 * factor)));

  // A file exactly at the limit is not over it, so the dimensions stay, though the target is still
  // written.
  ShrinkJpegFile("C:\\big.jpg", "C:\\same.jpg", size);
  TJPEGImage same;
  same.LoadFromFile("C:\\same.jpg");
  EXPECT_EQ(same.Width(), 200);
  EXPECT_EQ(same.Height(), 100);
}

TEST(ShrinkJpegFile, MissingSourceFailsAndWritesNothing) {
  // The source is loaded before anything is written, so the failure leaves no target behind.
  EXPECT_ANY_THROW(ShrinkJpegFile("C:\\no_photo.jpg", "C:\\out_photo.jpg", 10));
  EXPECT_FALSE(FileExists("C:\\out_photo.jpg"));
}

TEST(JpegSizeTable, IndexOutsideTheTableTakesTheNearerEnd) {
  TJpegSizeTable table;
  table.Index = -2;
  EXPECT_EQ(table.Current(), 900);
  table.Index = 40;
  EXPECT_EQ(table.Current(), 200);
}

// Target x0 lies outside the source (fill), x1 and x2 take source pixels 0 and 1.
TEST(RemapBitmap, CopiesPixelsInEveryFormatAndFillsOutside) {
  // Each row holds two source pixels and the three expected after the shift by one. For 1 bit, the
  // source 0x80 is the pixels 1, 0; with fill 1 in front they become 1, 1, 0, which is 0xC0. For 4
  // bits, fill C before A and 5 gives 0xCA, 0x50.
  struct Case {
    const char* Name;
    TPixelFormat Format;
    std::vector<Byte> Source;  // the first row
    TColor Fill;
    std::vector<Byte> Expected;
  } cases[] = {
      {"1 bit", pf1bit, {0x80}, 0x000001, {0xC0}},
      {"4 bits", pf4bit, {0xA5}, 0x00000C, {0xCA, 0x50}},
      {"8 bits", pf8bit, {7, 9}, 0x000042, {0x42, 7, 9}},
      {"16 bits", pf16bit, {0x34, 0x12, 0xCD, 0xAB}, 0x005678, {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}},
      {"24 bits", pf24bit, {1, 2, 3, 4, 5, 6}, clRed, {0, 0, 0xFF, 1, 2, 3, 4, 5, 6}},
      {"32 bits", pf32bit, {1, 2, 3, 0, 4, 5, 6, 0}, 0x112233, {0x11, 0x22, 0x33, 0, 1, 2, 3, 0, 4, 5, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap source;
    source.SetPixelFormat(c.Format);
    source.SetSize(2, 1);
    std::copy(c.Source.begin(), c.Source.end(), source.ScanLine(0));
    std::unique_ptr<TBitmap> target(
        RemapBitmap(&source, 3, 1, [](Integer x, Integer y) { return Point(x - 1, y); }, c.Fill));
    EXPECT_EQ(target->PixelFormat(), c.Format);
    ASSERT_EQ(target->Width(), 3);
    const Byte* row = target->ScanLine(0);
    // Compares only the bytes that hold pixels, as a row may be padded behind them.
    EXPECT_EQ(std::vector<Byte>(row, row + c.Expected.size()), c.Expected);
  }
}

TEST(RemapBitmap, KeepsTheSourceColourTable) {
  TBitmap source;
  source.SetPixelFormat(pf8bit);
  const std::vector<TColor> table{clRed, clYellow, clBlack};
  source.SetColorTable(table);
  source.SetSize(1, 1);
  // The source has a single pixel, so the table has to come from the bitmap and not from the
  // colours in use.
  std::unique_ptr<TBitmap> target(ResizeBitmap(&source, 2, 2));
  EXPECT_EQ(target->ColorTable(), table);
}

TEST(ResizeBitmap, TakesTheNearestSourcePixelBothWays) {
  TBitmap source;
  source.SetPixelFormat(pf8bit);
  source.SetSize(4, 4);
  for (Integer y = 0; y < 4; ++y) {
    // Tens give the row and units the column, so each expected value names the source pixel it
    // came from.
    for (Integer x = 0; x < 4; ++x) source.ScanLine(y)[x] = static_cast<Byte>(10 * y + x);
  }
  std::unique_ptr<TBitmap> half(ResizeBitmap(&source, 2, 2));
  EXPECT_EQ(half->ScanLine(0)[0], 0);
  EXPECT_EQ(half->ScanLine(0)[1], 2);
  EXPECT_EQ(half->ScanLine(1)[0], 20);
  EXPECT_EQ(half->ScanLine(1)[1], 22);
  // Doubles the width and cuts the height at once: x * 4 / 8 takes each column twice, and the only
  // row is source row 0.
  std::unique_ptr<TBitmap> wide(ResizeBitmap(&source, 8, 1));
  const std::vector<Byte> expected{0, 0, 1, 1, 2, 2, 3, 3};
  EXPECT_EQ(std::vector<Byte>(wide->ScanLine(0), wide->ScanLine(0) + 8), expected);
}

}  // namespace
