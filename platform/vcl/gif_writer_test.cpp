/*
 * Three of the tests write a GIF to memory, read it into a fresh TGIFImage and compare pixels,
 * times and looping there, so the object that was written is not what gets checked. Frame supplies
 * small two-colour bitmaps, and Saved and Loaded form the two halves of the trip. The colour
 * reduction test calls EncodeGif directly, while the others go through TGIFImage. The last test
 * checks that refused frames leave the earlier picture in place.
 */
#include "platform/vcl/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/picture.h"

namespace {

// A bitmap of w x h in Fill with one pixel of Mark at (1, 0).
std::unique_ptr<TBitmap> Frame(Integer w, Integer h, TColor fill, TColor mark) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(w, h);
  bmp->Canvas()->Brush()->SetColor(fill);
  bmp->Canvas()->FillRect(Rect(0, 0, w, h));
  bmp->Canvas()->SetPixels(1, 0, mark);
  return bmp;
}

std::string Saved(const TGIFImage& gif) {
  TStringStream s;
  gif.SaveToStream(&s);
  return s.DataString();
}

TGIFImage Loaded(const std::string& bytes) {
  TGIFImage gif;
  TStringStream s(bytes);
  gif.LoadFromStream(&s);
  return gif;
}

TEST(GifWriter, AnAnimationWrittenReadsBackWithItsFramesTimesAndLoop) {
  const struct {
    Integer loops;
    bool looping;
  } cases[] = {{0, true}, {3, true}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    auto a = Frame(4, 3, clRed, clBlue);
    auto b = Frame(4, 3, clYellow, clLime);
    TGIFImage gif;
    // SetFrames gets bare pointers; a and b keep ownership and live until the end of this pass.
    // Both delays are multiples of 10 ms, so they survive being stored in hundredths of a second.
    gif.SetFrames({a.get(), b.get()}, {200, 50}, c.loops);
    const TGIFImage back = Loaded(Saved(gif));
    ASSERT_EQ(back.FrameCount(), 2);
    EXPECT_EQ(back.Frame(0).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(back.Frame(0).pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(back.Frame(1).pixel(2, 2), qRgb(255, 255, 0));
    EXPECT_EQ(back.Frame(1).pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(back.FrameDelay(0), 200);
    EXPECT_EQ(back.FrameDelay(1), 50);
    EXPECT_EQ(back.Looping(), c.looping);
    // Without a loop extension the count reads back as 0, the same number that means for ever, so
    // only Looping tells -1 and 0 apart.
    EXPECT_EQ(back.LoopCount(), c.looping ? c.loops : 0);
  }
}

// Saving a picture set from an image used to give PNG bytes under a .gif name.
TEST(GifWriter, APictureSetFromAnImageIsSavedAsGifWithItsTransparency) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgb(0, 128, 0));
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));
  TGIFImage gif;
  gif.SetImage(image);
  const std::string bytes = Saved(gif);
  ASSERT_EQ(bytes.substr(0, 6), "GIF89a");
  const TGIFImage back = Loaded(bytes);
  EXPECT_EQ(qAlpha(back.Image().pixel(0, 0)), 0);
  EXPECT_EQ(back.Image().pixel(2, 1), qRgb(0, 128, 0));
}

TEST(GifWriter, MoreColoursThanAPaletteHoldsComeBackNearTheirOwn) {
  QImage image(32, 16, QImage::Format_ARGB32);
  // Each (x, y) gives a different red and green pair, so the 32 x 16 picture has 512 colours,
  // above the 255 that are kept exactly.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) image.setPixel(x, y, qRgb(x * 8, y * 16, (x * y) % 256));
  const std::vector<Byte> bytes = EncodeGif({image}, {0}, -1);
  const TGIFImage back = Loaded(std::string(bytes.begin(), bytes.end()));
  for (int y = 0; y < 16; y += 5)
    for (int x = 0; x < 32; x += 7) {
      const QRgb want = image.pixel(x, y), have = back.Image().pixel(x, y);
      // The bounds are half a step of the colour cube: six even levels lie 51 apart, giving 25.5
      // at worst for red and blue, and seven lie 42.5 apart, giving 21.25 for green.
      EXPECT_LE(std::abs(qRed(want) - qRed(have)), 26) << x << "," << y;
      EXPECT_LE(std::abs(qGreen(want) - qGreen(have)), 22) << x << "," << y;
      EXPECT_LE(std::abs(qBlue(want) - qBlue(have)), 26) << x << "," << y;
    }
}

TEST(GifWriter, FramesThatCannotMakeAFileAreRefusedAndThePictureKept) {
  auto small = Frame(2, 2, clRed, clBlue);
  auto large = Frame(3, 2, clRed, clBlue);
  TGIFImage gif;
  gif.SetFrames({small.get()}, {100}, 0);
  EXPECT_THROW(gif.SetFrames({small.get(), large.get()}, {100, 100}, 0), EInvalidGraphic);
  EXPECT_THROW(gif.SetFrames({}, {}, 0), EInvalidGraphic);
  // A width of 2 and a single frame show that neither failed call replaced the stored picture.
  EXPECT_EQ(gif.Width(), 2);
  EXPECT_EQ(gif.FrameCount(), 1);
}

}  // namespace
