/*
 * Checks that picture files load into the graphic class their extension names, and that a refused
 * load leaves the old graphic in place. Helpers build sample files in memory; the tests write them
 * to disk for TPicture or hand them as streams to the raster classes. Results are judged by class
 * name, size and single pixels. Other tests cover GIF frames and timing, copies, change notices
 * and byte-for-byte saving.
 */
#include "platform/vcl/picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <vector>

#include "platform/vcl/gif_test_util.h"
#include "platform/vcl/jpeg_image.h"

namespace {

// A 2 x 1 GIF: red, then black, from a two-colour table (LZW codes clear, 0, 1, end at three bits).
const std::string kGif2x1("GIF89a\x02\x00\x01\x00\x80\x00\x00"
                          "\xFF\x00\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x02\x00\x01\x00\x00"
                          "\x02\x02\x44\x0A\x00;",
                          6 + 7 + 6 + 10 + 6);

// Qt itself encodes the sample, so the input does not depend on the classes under test.
std::string QtEncoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// 3 x 2: (0, 0) blue, (1, 0) fully transparent, the rest green.
QImage SmallArgb() {
  // The format needs an alpha channel, or the transparent pixel would be lost; qRgb gives the blue
  // one full alpha.
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(QColor(0, 255, 0));
  img.setPixel(0, 0, qRgb(0, 0, 255));
  img.setPixel(1, 0, qRgba(0, 0, 0, 0));
  return img;
}

std::string BmpBytes() {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(3, 2);
  bmp.Canvas()->Brush()->SetColor(clLime);
  bmp.Canvas()->FillRect(Rect(0, 0, 3, 2));
  bmp.Canvas()->SetPixels(0, 0, clBlue);
  TStringStream s;
  bmp.SaveToStream(&s);
  return s.DataString();
}

std::string JpegBytes() {
  TBitmap bmp;
  bmp.SetSize(16, 8);
  bmp.Canvas()->Brush()->SetColor(clBlue);
  bmp.Canvas()->FillRect(Rect(0, 0, 16, 8));
  TJPEGImage jpg;
  jpg.Assign(&bmp);
  TStringStream s;
  jpg.SaveToStream(&s);
  return s.DataString();
}

// An empty string still creates the file, so a test can tell an empty picture file from a missing
// one.
void WriteFile(const AnsiString& name, const std::string& bytes) {
  TFileStream f(name, fmCreate);
  if (!bytes.empty()) f.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

// Draws the graphic over a red ground and reads one pixel back, so a transparent pixel comes out
// red. That is why the PNG case expects clRed at (1, 0), where the alpha is 0.
TColor PixelOf(TGraphic* g, int x, int y) {
  TBitmap bmp;
  bmp.SetSize(g->Width(), g->Height());
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(Rect(0, 0, g->Width(), g->Height()));
  bmp.Canvas()->Draw(0, 0, g);
  return bmp.Canvas()->Pixels(x, y);
}

}  // namespace

TEST(Picture, LoadFromFileChoosesTheKindByExtension) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* className;
    int width, height;
    TPoint at;
    TColor color;  // drawn over red
  };
  const std::vector<Case> cases = {
      {"C:\\pic_a.bmp", BmpBytes(), "TBitmap", 3, 2, Point(0, 0), clBlue},
      {"C:\\pic_b.JPG", JpegBytes(), "TJPEGImage", 16, 8, Point(8, 4), clNone},
      {"C:\\pic_c.jpeg", JpegBytes(), "TJPEGImage", 16, 8, Point(8, 4), clNone},
      {"C:\\pic_d.gif", kGif2x1, "TGIFImage", 2, 1, Point(1, 0), clBlack},
      {"C:\\pic_e.Png", QtEncoded(SmallArgb(), "png"), "TPngImage", 3, 2, Point(1, 0), clRed},
      {"C:\\pic_f.ico", QtEncoded(SmallArgb(), "ico"), "TIcon", 3, 2, Point(0, 0), clBlue},
      // 表 ends in the byte 0x5C: the name must not be cut there as at a folder separator.
      {"C:\\料理表.jpg", JpegBytes(), "TJPEGImage", 16, 8, Point(8, 4), clNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file, c.bytes);
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&](TObject*) { ++changes; };
    pic.LoadFromFile(c.file);
    ASSERT_NE(nullptr, pic.Graphic());
    EXPECT_EQ(c.className, pic.Graphic()->ClassName());
    EXPECT_EQ(c.width, pic.Width());
    EXPECT_EQ(c.height, pic.Height());
    EXPECT_GE(changes, 1);
    const TColor got = PixelOf(pic.Graphic(), c.at.X, c.at.Y);
    if (c.color == clNone) {
      // JPEG: blue within the codec's rounding.
      EXPECT_LE(GetRValue(got), 8);
      EXPECT_GE(GetBValue(got), 247);
    } else {
      EXPECT_EQ(c.color, got);
    }
  }
}

TEST(Picture, GifKeepsItsBytesAndDecodesItsColourTable) {
  TGIFImage gif;
  TStringStream s(kGif2x1);
  gif.LoadFromStream(&s);
  EXPECT_EQ(1, gif.FrameCount());
  EXPECT_EQ(qRgb(255, 0, 0), gif.Image().pixel(0, 0));
  EXPECT_EQ(qRgb(0, 0, 0), gif.Image().pixel(1, 0));
  EXPECT_EQ(kGif2x1.size(), gif.Data().size());
}

TEST(Picture, GifFramesComeWithTheirTimesAndTheLoopTheFileAsksFor) {
  const struct {
    const char* name;
    int loops;
    bool looping;
    Integer loopCount;
  } cases[] = {{"for ever", 0, true, 0}, {"three times", 3, true, 3}, {"no extension", -1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    // Frame times are in hundredths of a second: 20 gives 200 ms and 5 gives 50 ms, while 0 falls
    // under the 20 ms limit and becomes 100 ms.
    TStringStream s(AnimatedGif({{20, false}, {5, true}, {0, false}}, c.loops));
    gif.LoadFromStream(&s);
    ASSERT_EQ(gif.FrameCount(), 3);
    EXPECT_EQ(gif.Frame(0).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(gif.Frame(1).pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(gif.Frame(1).pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(gif.FrameDelay(0), 200);
    EXPECT_EQ(gif.FrameDelay(1), 50);
    EXPECT_EQ(gif.FrameDelay(2), 100);  // no time of its own
    EXPECT_EQ(gif.Looping(), c.looping);
    // LoopCount is 0 both for endless repetition and without a loop extension, so only Looping
    // tells these two apart.
    EXPECT_EQ(gif.LoopCount(), c.loopCount);
  }
  // A new load reads the new frames; a copy has them too; a picture set from an image is one frame.
  TGIFImage gif;
  TStringStream first(AnimatedGif({{10, false}, {10, true}}, 0));
  gif.LoadFromStream(&first);
  EXPECT_EQ(gif.FrameCount(), 2);
  TStringStream still(kGif2x1);
  // The FrameCount call above has already read two frames, so this load also proves that frames
  // kept from the old file are dropped.
  gif.LoadFromStream(&still);
  EXPECT_EQ(gif.FrameCount(), 1);
  EXPECT_FALSE(gif.Looping());
  TGIFImage copy;
  TStringStream second(AnimatedGif({{10, false}, {10, true}}, 0));
  gif.LoadFromStream(&second);
  // No frame of gif was asked for since its last load, so the copy cannot rely on frames that were
  // already decoded.
  copy.Assign(&gif);
  EXPECT_EQ(copy.FrameCount(), 2);
  copy.SetImage(SmallArgb());
  EXPECT_EQ(copy.FrameCount(), 1);
  EXPECT_EQ(copy.Frame(0).pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(TGIFImage().FrameCount(), 0);
}

TEST(Picture, BadFilesAreRefusedAndThePictureKept) {
  const std::string png = QtEncoded(SmallArgb(), "png");
  struct Case {
    const char* file;
    std::string bytes;
  };
  // The kind comes from the extension alone: BMP bytes named .png are refused, not recognised as a
  // bitmap. The cut GIF keeps 20 bytes: 6 + 7 + 6 for header, screen and colours, plus the comma
  // that opens the image.
  const std::vector<Case> cases = {
      {"C:\\bad_a.png", png.substr(0, png.size() / 2)},
      {"C:\\bad_b.png", "not a picture at all"},
      {"C:\\bad_c.png", BmpBytes()},
      {"C:\\bad_d.gif", kGif2x1.substr(0, 20)},
      {"C:\\bad_e.gif", ""},
      {"C:\\bad_f.ico", "\x00\x00\x01\x00\x05\x00"},
      {"C:\\bad_g.bmp", "BM"},
      {"C:\\bad_h.jpg", "\xFF\xD8\xFF\xD9"},
      {"C:\\bad_i.txt", "plain"},
      {"C:\\bad_j", "no extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file, c.bytes);
    TPicture pic;
    // The picture holds a 7 x 5 bitmap first, so a failed load that emptied or replaced it would
    // show in the width or class name.
    pic.Bitmap()->SetSize(7, 5);
    EXPECT_THROW(pic.LoadFromFile(c.file), EInvalidGraphic);
    EXPECT_EQ(7, pic.Width());
    EXPECT_EQ("TBitmap", pic.Graphic()->ClassName());
  }
  TPicture pic;
  try {
    pic.LoadFromFile("C:\\bad_i.txt");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ("Unknown picture file extension (.txt)", e.Message());
  }
  EXPECT_THROW(pic.LoadFromFile("C:\\no_such_file.png"), EFOpenError);
}

TEST(Picture, BitmapReplacesOtherKindsAndAssignCopies) {
  WriteFile("C:\\pic_x.jpg", JpegBytes());
  TPicture pic;
  pic.LoadFromFile("C:\\pic_x.jpg");
  TPicture copy;
  copy.Assign(&pic);
  ASSERT_NE(pic.Graphic(), copy.Graphic());
  EXPECT_EQ("TJPEGImage", copy.Graphic()->ClassName());
  EXPECT_EQ(16, copy.Width());

  TBitmap* bmp = pic.Bitmap();
  EXPECT_TRUE(bmp->Empty());
  EXPECT_EQ("TJPEGImage", copy.Graphic()->ClassName());
  int changes = 0;
  // Set after Bitmap() has replaced the JPEG, so the count of 1 belongs to SetSize on the graphic
  // alone.
  pic.OnChange = [&](TObject*) { ++changes; };
  bmp->SetSize(4, 4);
  EXPECT_EQ(1, changes);
  copy.Assign(nullptr);
  EXPECT_EQ(nullptr, copy.Graphic());
  EXPECT_EQ(0, copy.Width());
}

// Encoding the image afresh could give other bytes for the same pixels, so equality shows that the
// loaded bytes were written out.
TEST(Picture, PngSavedAgainIsTheSameFile) {
  const std::string png = QtEncoded(SmallArgb(), "png");
  TPngImage img;
  TStringStream in(png);
  img.LoadFromStream(&in);
  TStringStream out;
  img.SaveToStream(&out);
  EXPECT_EQ(png, out.DataString());
}
