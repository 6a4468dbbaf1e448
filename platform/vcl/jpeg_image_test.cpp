/*
 * Sends a small painted bitmap through TJPEGImage and checks what comes back. MakePhoto paints the
 * picture, SaveJpeg and LoadJpeg carry the compressed bytes through string streams, and
 * MeanDifference10 measures the loss. The tests cover quality, grey and scaled decoding, the
 * limits of the settings, and loads that must fail without changing the image.
 */
#include "platform/vcl/jpeg_image.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A 32 x 32 picture with smooth shading and a sharp edge, the kind of content JPEG is made for.
void MakePhoto(TBitmap& bmp) {
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(32, 32);
  // The left half shades from RGB(0, 0, 128) to RGB(120, 248, 128) at (15, 31); the right half is
  // one flat red, so the sharp edge lies at x = 16.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) bmp.Canvas()->SetPixels(x, y, x < 16 ? RGB(x * 8, y * 8, 128) : RGB(200, 40, 40));
}

std::string SaveJpeg(TJPEGImage& jpg) {
  TStringStream s;
  jpg.SaveToStream(&s);
  return s.DataString();
}

void LoadJpeg(TJPEGImage& jpg, const std::string& data) {
  TStringStream s(data);
  jpg.LoadFromStream(&s);
}

// The mean difference over every channel of every pixel, times ten (edges lose colour detail to chroma
// subsampling, so a single worst pixel says little).
int MeanDifference10(TBitmap& a, TBitmap& b) {
  long sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TColor p = a.Canvas()->Pixels(x, y), q = b.Canvas()->Pixels(x, y);
      sum += std::abs(GetRValue(p) - GetRValue(q)) + std::abs(GetGValue(p) - GetGValue(q)) +
             std::abs(GetBValue(p) - GetBValue(q));
    }
  // 32 x 32 pixels have 3072 channel values, so a sum of 12288 gives 122880 / 3072 = 40, a mean of
  // 4.0 levels.
  return static_cast<int>(sum * 10 / (3L * a.Width() * a.Height()));
}

}  // namespace

TEST(JpegImage, QualityChangesFileSizeAndPixelsStayClose) {
  TBitmap photo;
  MakePhoto(photo);
  std::string high, low;
  {
    TJPEGImage jpg;
    jpg.Assign(&photo);
    jpg.SetCompressionQuality(95);
    high = SaveJpeg(jpg);
    jpg.SetCompressionQuality(10);
    // The first save has already encoded the pixels at 95, so a new encoding at 10 is asked for
    // before the second save.
    jpg.Compress();
    low = SaveJpeg(jpg);
  }
  // Stops the test here on a short result, since the substr calls below need at least two bytes.
  ASSERT_GT(high.size(), 4u);
  EXPECT_EQ("\xFF\xD8", high.substr(0, 2));
  EXPECT_EQ("\xFF\xD9", high.substr(high.size() - 2));
  EXPECT_LT(low.size(), high.size());

  struct Case {
    const char* name;
    const std::string* data;
    int tolerance;
  };
  for (const Case& c : {Case{"quality 95", &high, 40}, Case{"quality 10", &low, 200}}) {
    SCOPED_TRACE(c.name);
    TJPEGImage back;
    LoadJpeg(back, *c.data);
    EXPECT_EQ(32, back.Width());
    EXPECT_EQ(32, back.Height());
    TBitmap pixels;
    pixels.Assign(&back);
    EXPECT_LE(MeanDifference10(photo, pixels), c.tolerance);
  }
  // The high quality copy is closer than the low one.
  TJPEGImage h, l;
  LoadJpeg(h, high);
  LoadJpeg(l, low);
  TBitmap hb, lb;
  hb.Assign(&h);
  lb.Assign(&l);
  EXPECT_LT(MeanDifference10(photo, hb), MeanDifference10(photo, lb));
}

TEST(JpegImage, GrayscaleAndScaleShapeTheDecodedPicture) {
  TBitmap photo;
  MakePhoto(photo);
  TJPEGImage jpg;
  jpg.Assign(&photo);
  const std::string data = SaveJpeg(jpg);

  TJPEGImage grey;
  // Set before loading, because the load already decodes.
  grey.SetGrayscale(true);
  LoadJpeg(grey, data);
  TBitmap gb;
  gb.Assign(&grey);
  // (20, 5) lies in the half painted RGB(200, 40, 40), so equal channels can only come from the
  // grey decoding.
  const TColor p = gb.Canvas()->Pixels(20, 5);
  EXPECT_EQ(GetRValue(p), GetGValue(p));
  EXPECT_EQ(GetGValue(p), GetBValue(p));

  TJPEGImage half;
  half.SetScale(jsHalf);
  LoadJpeg(half, data);
  EXPECT_EQ(16, half.Width());
  EXPECT_EQ(16, half.Height());
}

TEST(JpegImage, QualityIsKeptInRangeAndSizeCannotBeSet) {
  TJPEGImage jpg;
  EXPECT_EQ(90, jpg.CompressionQuality());
  jpg.SetCompressionQuality(0);
  EXPECT_EQ(1, jpg.CompressionQuality());
  jpg.SetCompressionQuality(150);
  EXPECT_EQ(100, jpg.CompressionQuality());
  EXPECT_THROW(jpg.SetWidth(10), EInvalidGraphicOperation);
  EXPECT_TRUE(jpg.Empty());
}

TEST(JpegImage, DamagedDataIsRefusedAndTheImageKept) {
  TBitmap photo;
  MakePhoto(photo);
  TJPEGImage source;
  source.Assign(&photo);
  const std::string good = SaveJpeg(source);
  struct Case {
    const char* name;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not a JPEG", "GIF89a and some more bytes"},
      {"start and end markers only", "\xFF\xD8\xFF\xD9"},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"header only", good.substr(0, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJPEGImage jpg;
    // A good picture goes in first, so that the failed load has something to spoil; its size and
    // its exact bytes are compared afterwards.
    LoadJpeg(jpg, good);
    EXPECT_THROW(LoadJpeg(jpg, c.data), EInvalidGraphic);
    EXPECT_EQ(32, jpg.Width());
    EXPECT_EQ(good, SaveJpeg(jpg));
  }
}
