/*
 * Checks the gradient first as plain numbers from GradientBands and then as pixels of a real
 * TGradBox on a form. The sizes are chosen so that bands overrun the box, fit it or fall short.
 * The box test runs as one sequence, where each count and pixel depends on the setters called
 * before it.
 */
#include "controls/grad_box.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(GradBox, BandsAreRoundedFromTheExtentAndTheRestTakesTheEndColour) {
  const TColor quarter = RGB(191, 191, 191);  // 255 + round(-255 / 4)
  const TColor half = RGB(127, 127, 127);     // 255 + round(-127.5), rounded to even
  const TColor threeQuarters = RGB(64, 64, 64);
  // The count is steps + 2, plus one when a remainder is filled. For 522 pixels and 128 steps,
  // round(522 / 129) = 4, so 130 bands end at 520 and a 131st takes 2 pixels.
  const struct {
    const char* name;
    Integer steps, extent;
    size_t count;
    Integer size;
    TGradBand last;
  } cases[] = {
      {"100 pixels, 129 steps: 130 bands of 1, the last 30 outside", 128, 100, 130, 1, {129, 1, clBlack}},
      {"100 pixels, 4 steps: 5 bands of 25, the last outside", 3, 100, 5, 25, {100, 25, clBlack}},
      {"557 pixels: 130 bands of 4, then rows 520 to 557", 128, 557, 131, 4, {520, 37, clBlack}},
      {"522 pixels: the two rows past the bands are filled too", 128, 522, 131, 4, {520, 2, clBlack}},
      {"one step over two pixels", 0, 2, 2, 2, {2, 2, clBlack}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TGradBand> bands = GradientBands(clWhite, clBlack, c.steps, c.extent);
    ASSERT_EQ(bands.size(), c.count);
    EXPECT_EQ(bands.front().Start, 0);
    EXPECT_EQ(bands.front().Size, c.size);
    EXPECT_EQ(bands.front().Colour, clWhite);
    EXPECT_EQ(bands.back().Start, c.last.Start);
    EXPECT_EQ(bands.back().Size, c.last.Size);
    EXPECT_EQ(bands.back().Colour, c.last.Colour);
  }
  const std::vector<TGradBand> five = GradientBands(clWhite, clBlack, 3, 100);
  EXPECT_EQ(five[1].Colour, quarter);
  EXPECT_EQ(five[2].Colour, half);
  EXPECT_EQ(five[3].Colour, threeQuarters);
  EXPECT_TRUE(GradientBands(clWhite, clBlack, 3, 0).empty());
  // A system colour counts as its RGB value.
  EXPECT_EQ(GradientBands(clBtnFace, clBtnFace, 1, 10).front().Colour, ColorToRGB(clBtnFace));
}

TEST(GradBox, TheBoxPaintsItsBandsAndTellsOfChanges) {
  TForm form(nullptr);
  // Owned by the form, which frees it; the test must not delete it.
  auto* box = new TGradBox(&form);
  box->SetParent(&form);
  EXPECT_EQ(box->Width(), 128);
  EXPECT_EQ(box->Height(), 128);
  EXPECT_EQ(box->GradStep(), 128);
  int changes = 0;
  box->OnChange = [&](TObject*) { ++changes; };
  // Resizing is not counted as a change: the 3 expected below come from the three setters alone.
  box->SetBounds(0, 0, 40, 100);
  box->SetGradStep(3);
  box->SetStartColor(clWhite);
  box->SetEndColor(clBlack);
  EXPECT_EQ(changes, 3) << "even a colour it already had";
  box->SetDirection(gdVertical);
  EXPECT_EQ(changes, 3) << "the same direction is no change";
  const std::unique_ptr<TBitmap> grab(GrabControl(box));
  // Four steps over 100 pixels give bands of 25: row 30 is in band 1 and row 99 in band 3. The
  // black band starts at 100, outside the box, so the last visible row is still grey.
  EXPECT_EQ(grab->Canvas()->Pixels(20, 0), clWhite);
  EXPECT_EQ(grab->Canvas()->Pixels(20, 30), RGB(191, 191, 191));
  EXPECT_EQ(grab->Canvas()->Pixels(20, 99), RGB(64, 64, 64));
  box->SetDirection(gdHorizontal);
  EXPECT_EQ(changes, 4);
  box->SetStartColor(clNavy);
  const std::unique_ptr<TBitmap> across(GrabControl(box));
  EXPECT_EQ(across->Canvas()->Pixels(0, 50), clNavy);
  // Navy has blue 128, so band 3 of 4 steps is 128 - 96 = 32.
  EXPECT_EQ(across->Canvas()->Pixels(39, 50), RGB(0, 0, 32)) << "bands of 10 pixels: the fourth of five";
}

}  // namespace
