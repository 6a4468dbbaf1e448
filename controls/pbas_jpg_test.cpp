/*
 * Exercises the JPEG routines on real files in one scratch folder: reading a size from the
 * headers, choosing a quality by file size, storing, scaling and saving photos, and loading them
 * into an image control. Handmade marker segments feed the header reader; the rest mostly gets
 * pictures from JpegBytes, padded by PadJpeg where the byte count decides the outcome. The fixture
 * creates the folder but does not empty it, so a test that needs a target to be absent deletes it
 * first if another test may have written it.
 */
#include "controls/pbas_jpg.h"

#include <gtest/gtest.h>

#include "base/folders.h"
#include "controls/jpeg_test_util.h"
#include "platform/rtl/files.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/picture.h"

namespace {

class PbasJpgTest : public ::testing::Test {
 protected:
  void SetUp() override { ForceFolder("C:\\PicTest"); }
  AnsiString Path(const char* name) { return AnsiString("C:\\PicTest\\") + name; }
  // Turns a refusal into its message, so that a file wrongly accepted shows up as a string
  // mismatch next to the name of the case.
  std::string ErrorOf(const std::string& bytes) {
    WriteBytes(Path("t.jpg"), bytes);
    Integer w = -1, h = -1;
    try {
      ReadJpegSize(Path("t.jpg"), w, h);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no error)";
  }
};

// SOI, then the segments given, each as marker and payload.
std::string Segments(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string s = "\xFF\xD8";
  for (const auto& p : parts) {
    s.push_back('\xFF');
    s.push_back(static_cast<char>(p.first));
    // The length counts its own two bytes but not the marker: the payload "abc" gives 5, written
    // as 00 05, high byte first.
    const size_t len = p.second.size() + 2;
    s.push_back(static_cast<char>(len >> 8));
    s.push_back(static_cast<char>(len & 0xFF));
    s += p.second;
  }
  return s;
}

// A frame header payload: precision 8, height, width, one component.
std::string Frame(int height, int width) {
  std::string f = "\x08";
  f.push_back(static_cast<char>(height >> 8));
  f.push_back(static_cast<char>(height & 0xFF));
  f.push_back(static_cast<char>(width >> 8));
  f.push_back(static_cast<char>(width & 0xFF));
  // The explicit length keeps the final zero byte, at which a bare literal would end; the payload
  // is 9 bytes with it.
  f += std::string("\x01\x01\x11\x00", 4);
  return f;
}

TEST(JpegQualityTest, LargerFilesGetLowerQuality) {
  // Most steps are pinned from both sides, such as 40999 and 41000, so a limit moved by one byte
  // fails. The step from 45 to 40 is only bracketed, between 600000 and 601000.
  const std::pair<Int64, Integer> cases[] = {{0, 100},      {40999, 100},   {41000, 90},    {60999, 90},
                                             {61000, 70},   {100999, 70},   {101000, 60},   {200999, 60},
                                             {201000, 50},  {400999, 50},   {401000, 45},   {600000, 45},
                                             {601000, 40},  {1200999, 40},  {1201000, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(JpegQualityForSize(c.first), c.second);
  }
}

TEST_F(PbasJpgTest, SizeComesFromTheFirstFrameHeader) {
  // The frame that counts is a progressive one (C2). The C4 table before it has a marker in the
  // same range as the frame markers; taken for a frame, its 02 bytes would give 514 by 514. The 1
  // by 1 frame at the end shows that the first one wins.
  const std::string file =
      Segments({{0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)}, {0xDB, std::string(65, '\x01')},
                {0xC4, std::string(20, '\x02')}, {0xC2, Frame(480, 640)}, {0xC0, Frame(1, 1)}});
  WriteBytes(Path("t.jpg"), file);
  Integer w = 0, h = 0;
  // The return value is the file's length in bytes; the picture size comes back through the two
  // references.
  EXPECT_EQ(ReadJpegSize(Path("t.jpg"), w, h), static_cast<Int64>(file.size()));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // A real encoder's file.
  WriteBytes(Path("r.jpg"), JpegBytes(37, 23));
  ReadJpegSize(Path("r.jpg"), w, h);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 23);
}

TEST_F(PbasJpgTest, FilesThatAreNoJpegAreRefused) {
  const std::string frame = Segments({{0xC0, Frame(10, 10)}});
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The inputs break the walk over the segments at different places. The frame file of 15 bytes
  // cut by 6 ends right after the height, so the width is missing. The segment cut at 7 bytes
  // declares 5 but has only 3 of them. A declared length of 0 is less than the length field itself
  // takes.
  const Case cases[] = {
      {"empty", ""},
      {"no start marker", "GIF89a"},
      {"end at once", "\xFF\xD8\xFF\xD9"},
      {"segment past the end", Segments({{0xE0, "abc"}}).substr(0, 7)},
      {"nothing after a segment", Segments({{0xE0, "abcd"}})},
      {"segment length 0", std::string("\xFF\xD8\xFF\xE0\x00\x00\xFF\xC0", 8) + Frame(1, 1)},
      {"frame cut", frame.substr(0, frame.size() - 6)},
      {"zero width", Segments({{0xC0, Frame(10, 0)}})},
      {"zero height", Segments({{0xC0, Frame(0, 10)}})},
      {"marker alone", "\xFF\xD8\xFF"},
  };
  // The text is the same whatever is wrong with the file; only the path in front varies.
  const std::string expected = std::string(Path("t.jpg")) + " \r\n不正な JPG ファイルです。";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.bytes), expected);
  }
}

TEST_F(PbasJpgTest, StoreShrinksByFileSize) {
  const std::string small = JpegBytes(64, 48);
  const std::string big = JpegBytes(2600, 2000);
  // The padding below brings this picture up to 600001 bytes, so it has to start out smaller.
  ASSERT_LT(big.size(), 600001u);
  struct Case {
    const char* name;
    std::string source;
    int quant;        // first quantisation value of the stored file; 0: the bytes are the source's
    Integer w, h;
  };
  // The quantisation value reveals the quality used. The standard table starts with 16; quality 90
  // scales it by 20 percent to 3, quality 45 by 111 percent to 18. With -1 only the smaller file
  // and the new size are checked: 2600 becomes 390 (15 percent) and 2000 becomes 320 (16 percent).
  const Case cases[] = {
      {"59999 copied", PadJpeg(small, 59999), 0, 64, 48},
      {"60000 at 90", PadJpeg(small, 60000), 3, 64, 48},
      {"600000 at 45", PadJpeg(small, 600000), 18, 64, 48},
      {"600001 scaled", PadJpeg(big, 600001), -1, 390, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("src.jpg"), c.source);
    // Without this, the file of the previous case could pass for the result of a store that wrote
    // nothing.
    DeleteFile(Path("dst.jpg"));
    EXPECT_TRUE(StorePictureFile(Path("src.jpg"), Path("dst.jpg")));
    const std::string stored = ReadBytes(Path("dst.jpg"));
    if (c.quant == 0) {
      EXPECT_TRUE(stored == c.source);
    } else {
      EXPECT_LT(stored.size(), c.source.size());
      if (c.quant > 0) {
        EXPECT_EQ(FirstQuantValue(stored), c.quant);
      }
    }
    Integer w = 0, h = 0;
    ReadJpegSize(Path("dst.jpg"), w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST_F(PbasJpgTest, StoreFailuresLeaveNoTarget) {
  // The two sources cover both ways of storing: 70000 bytes are compressed again, the small file
  // is copied as it is.
  WriteBytes(Path("src.jpg"), PadJpeg(JpegBytes(16, 16), 70000));
  WriteBytes(Path("small.jpg"), JpegBytes(16, 16));
  for (const char* source : {"src.jpg", "small.jpg"}) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(StorePictureFile(Path(source), "C:\\PicTest\\missing\\dst.jpg"));
    EXPECT_FALSE(FileExists("C:\\PicTest\\missing\\dst.jpg"));
  }
  WriteBytes(Path("text.jpg"), "just some text");
  DeleteFile(Path("dst.jpg"));
  // A source that is no JPEG raises, while an unwritable target returns false, so a caller has to
  // deal with both.
  EXPECT_THROW(StorePictureFile(Path("text.jpg"), Path("dst.jpg")), Exception);
  EXPECT_FALSE(FileExists(Path("dst.jpg")));
}

TEST_F(PbasJpgTest, ScaledPhotoFillsItsLastRowAndColumn) {
  WriteBytes(Path("blue.jpg"), JpegBytes(40, 40, clBlue, 100));
  // The 10 is taken as pixels, while -50 yields half of the 40 source rows, hence 20.
  ASSERT_TRUE(ScaleJpegFile(Path("blue.jpg"), Path("s.jpg"), 10, -50));
  TJPEGImage jpeg;
  jpeg.LoadFromFile(Path("s.jpg"));
  ASSERT_EQ(jpeg.Width(), 10);
  ASSERT_EQ(jpeg.Height(), 20);
  TBitmap decoded;
  decoded.Assign(&jpeg);
  // The last column and row of the 10 by 20 result. JPEG is lossy, so the colour is held to limits
  // instead of an exact value.
  const TColor corner = decoded.Canvas()->Pixels(9, 19);
  EXPECT_GT(GetBValue(corner), 200);
  EXPECT_LT(GetRValue(corner), 60);
  EXPECT_FALSE(ScaleJpegFile(Path("none.jpg"), Path("s2.jpg"), 10, 10));
  EXPECT_FALSE(FileExists(Path("s2.jpg")));
}

TEST_F(PbasJpgTest, SaveImageWritesOnlyJpgNamesAndPictures) {
  TImage image(nullptr);
  EXPECT_FALSE(SaveImageAsJpeg(&image, Path("empty.jpg"), 40));
  EXPECT_FALSE(FileExists(Path("empty.jpg")));
  // From here the image has a picture, so the refusal of "pic.jpeg" can only come from its name.
  image.Picture()->Bitmap()->SetSize(20, 10);
  EXPECT_FALSE(SaveImageAsJpeg(&image, Path("pic.jpeg"), 40));
  EXPECT_FALSE(FileExists(Path("pic.jpeg")));
  ASSERT_TRUE(SaveImageAsJpeg(&image, Path("PIC.JPG"), 40));
  const std::string saved = ReadBytes(Path("PIC.JPG"));
  EXPECT_EQ(FirstQuantValue(saved), 20);  // quality 40
  // 101 is one past the top of the quality scale, and no file may be left behind.
  EXPECT_FALSE(SaveGdiPlusJpeg(image.Picture()->Bitmap(), 101, Path("q.jpg")));
  EXPECT_FALSE(FileExists(Path("q.jpg")));
}

TEST_F(PbasJpgTest, LoadPictureFileEmptiesOnBadOrMissingFiles) {
  TImage image(nullptr);
  WriteBytes(Path("good.jpg"), JpegBytes(8, 6));
  WriteBytes(Path("bad.jpg"), "not a picture at all");
  WriteBytes(Path("zero.jpg"), "");
  EXPECT_TRUE(LoadPictureFile(&image, Path("good.jpg"), false));
  EXPECT_EQ(image.Picture()->Width(), 8);
  // The flag matters only for a file that is missing or has no bytes. A file with bytes that
  // cannot be decoded empties the control even when the flag is false, as bad.jpg shows below.
  EXPECT_FALSE(LoadPictureFile(&image, Path("none.jpg"), false));
  EXPECT_EQ(image.Picture()->Width(), 8);  // kept
  EXPECT_FALSE(LoadPictureFile(&image, Path("zero.jpg"), true));
  EXPECT_EQ(image.Picture()->Graphic(), nullptr);
  // Loaded again so that the empty picture after bad.jpg is the work of that load and not left
  // over from zero.jpg.
  LoadPictureFile(&image, Path("good.jpg"), false);
  EXPECT_FALSE(LoadPictureFile(&image, Path("bad.jpg"), false));
  EXPECT_EQ(image.Picture()->Graphic(), nullptr);
}

TEST(JpegNameTest, OnlyTheJpgExtensionCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"a.jpg", true}, {"C:\\写真\\A.JPG", true}, {"a.jpeg", false}, {"a.jpg.bak", false}, {"jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(IsJpgFileName(c.first), c.second);
  }
}

}  // namespace
