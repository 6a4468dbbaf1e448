// The drawn pictures the programs ship: every starter dish names a picture, which shows its name on a plate
// whose rim holds the colours of its groups (a set meal those of its dishes, a drink the string's colour) and
// loads as the JPEG the screens read; the menu's glyphs keep their transparent background at the bottom left
// and the sound switch's waves in the cell the switch hides when the sound is off.
#include "data/dish_pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/starter_rows.h"
#include "data/guide_pictures.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/jpeg_image.h"

namespace {

const AnsiString kFolder = "C:\\dish_pictures";

// Whether two colours are alike within what the JPEG encoding moves them.
bool Near(TColor a, TColor b, int tolerance = 28) {
  const auto x = static_cast<unsigned>(ColorToRGB(a)), y = static_cast<unsigned>(ColorToRGB(b));
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(static_cast<int>((x >> shift) & 0xFF) - static_cast<int>((y >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<TBitmap> LoadJpeg(const AnsiString& File) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(File);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(&jpeg);
  return bitmap;
}

// The dark pixels of the name in the middle of the plate.
int TextPixels(TBitmap* Picture) {
  int dark = 0;
  for (Integer y = 40; y < 80; ++y) {
    for (Integer x = 40; x < 120; ++x) {
      const auto c = static_cast<unsigned>(ColorToRGB(Picture->Canvas()->Pixels(x, y)));
      if ((c & 0xFF) < 0x90 && ((c >> 8) & 0xFF) < 0x90 && ((c >> 16) & 0xFF) < 0x90) ++dark;
    }
  }
  return dark;
}

TEST(DishPicturesTest, EveryStarterDishShowsItsNameOnAPlateInItsGroupsColours) {
  const std::vector<TDishPicture> pictures = StarterDishPictures();
  ASSERT_EQ(StarterRows("Rdata").Rows.size(), pictures.size()) << "a starter dish without a picture";
  std::set<AnsiString> names;
  for (const TDishPicture& p : pictures) {
    EXPECT_TRUE(names.insert(p.FileName).second) << Cp932ToUtf8(p.FileName);
    EXPECT_LE(p.FileName.size(), 20u) << "longer than the picture field";
  }
  auto find = [&](const char* name) {
    for (const TDishPicture& p : pictures) {
      if (p.Name == name) return p;
    }
    ADD_FAILURE() << "no picture of " << Cp932ToUtf8(name);
    return TDishPicture{};
  };
  const struct {
    const char* Name;
    std::vector<TColor> Colors;
  } cases[] = {
      {"ご飯（中盛り）", {kTopGroupColors[0]}},
      {"ミックスサンドイッチ", {kTopGroupColors[0], kTopGroupColors[1], kTopGroupColors[2]}},
      {"牛乳（コップ1杯）", {kTopGroupColors[3]}},
      {"ビール（中びん1本）", {}},
      // Toast, fried egg, salad, milk and a banana: all five groups.
      {"朝定食（洋）", {kTopGroupColors[0], kTopGroupColors[1], kTopGroupColors[2], kTopGroupColors[3],
                      kTopGroupColors[4]}},
  };
  DrawDishPictures(kFolder);
  // The pictures side by side, for a person to look at.
  TBitmap sheet;
  sheet.SetSize(kDishPictureWidth * 5, kDishPictureHeight);
  Integer left = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp932ToUtf8(c.Name));
    const TDishPicture picture = find(c.Name);
    EXPECT_EQ(c.Colors, picture.Colors);
    const std::unique_ptr<TBitmap> drawn = LoadJpeg(kFolder + "\\" + picture.FileName);
    ASSERT_EQ(kDishPictureWidth, drawn->Width());
    ASSERT_EQ(kDishPictureHeight, drawn->Height());
    const std::vector<TColor> rim = c.Colors.empty() ? std::vector<TColor>{kDishTreatColor} : c.Colors;
    for (size_t i = 0; i < rim.size(); ++i) {
      const TPoint at = DishRimPoint(static_cast<Integer>(i), static_cast<Integer>(rim.size()));
      EXPECT_TRUE(Near(rim[i], drawn->Canvas()->Pixels(at.X, at.Y))) << "sector " << i;
    }
    EXPECT_GT(TextPixels(drawn.get()), 40) << "no name on the plate";
    sheet.Canvas()->Draw(left, 0, drawn.get());
    left += kDishPictureWidth;
  }
  std::filesystem::create_directories(std::string(TAVELIN_TEST_SANDBOX) + "/grabs");
  sheet.Image().save(QString::fromStdString(std::string(TAVELIN_TEST_SANDBOX) + "/grabs/dish_pictures.png"));
  // Every picture loads.
  for (const TDishPicture& p : pictures) {
    SCOPED_TRACE(Cp932ToUtf8(p.FileName));
    EXPECT_GT(TextPixels(LoadJpeg(kFolder + "\\" + p.FileName).get()), 40);
  }
}

TEST(DishPicturesTest, TheMenuGlyphsAreTransparentAroundAndTheSoundWavesSitInTheSecondCell) {
  DrawMenuGlyphs(kFolder);
  for (const char* name : {kMenuRecvGlyph, kMenuGreetGlyph, kMenuSoundGlyph}) {
    SCOPED_TRACE(name);
    TBitmap glyph;
    glyph.LoadFromFile(kFolder + "\\" + name);
    ASSERT_FALSE(glyph.Empty());
    EXPECT_EQ(ColorToRGB(kMenuGlyphBackground), ColorToRGB(glyph.Canvas()->Pixels(0, glyph.Height() - 1)));
    int drawn = 0;
    for (Integer y = 0; y < glyph.Height(); ++y) {
      for (Integer x = 0; x < glyph.Width(); ++x) drawn += glyph.Canvas()->Pixels(x, y) != kMenuGlyphBackground;
    }
    EXPECT_GT(drawn, glyph.Width() * glyph.Height() / 8);
  }
  // Four cells of 16: the first shows the speaker alone (the sound off), the second the waves only.
  TBitmap sound;
  sound.LoadFromFile(kFolder + "\\" + kMenuSoundGlyph);
  ASSERT_EQ(64, sound.Width());
  ASSERT_EQ(16, sound.Height());
  auto drawnIn = [&](Integer from, Integer to) {
    int n = 0;
    for (Integer y = 0; y < 16; ++y) {
      for (Integer x = from; x < to; ++x) n += sound.Canvas()->Pixels(x, y) != kMenuGlyphBackground;
    }
    return n;
  };
  EXPECT_GT(drawnIn(0, 16), 30);
  EXPECT_GT(drawnIn(16, 32), 10);
  EXPECT_EQ(0, drawnIn(13, 16)) << "the waves reach into the speaker's cell";
}

}  // namespace
