#include "platform/jvcl/jv_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// The runs of rows of the grab that hold a pixel of Colour, as (first, last) pairs.
std::vector<std::pair<int, int>> RowsWith(const QImage& Image, QRgb Colour) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < Image.height(); ++y) {
    bool hit = false;
    for (int x = 0; x < Image.width() && !hit; ++x) hit = (Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF);
    if (!hit) continue;
    if (!runs.empty() && runs.back().second == y - 1) {
      runs.back().second = y;
    } else {
      runs.emplace_back(y, y);
    }
  }
  return runs;
}

class JvPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetBounds(0, 0, 300, 200);
    Form.SetColor(clRed);
    Panel = new TJvPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(20, 20, 200, 120);
    Panel->SetBevelOuter(bvNone);
    Panel->SetColor(clWhite);
    Panel->Font()->SetColor(clBlack);
    Panel->Font()->SetSize(12);
  }
  QImage Grab() {
    const std::unique_ptr<TBitmap> grab(GrabControl(Panel));
    return grab->Image();
  }
  TForm Form{nullptr};
  TJvPanel* Panel = nullptr;
};

TEST_F(JvPanelTest, AMultiLineCaptionShowsEachLineAsABlockCentredInTheHeight) {
  Panel->SetCaption("朝食\r\n昼食\r\n夕食");
  Panel->SetMultiLine(true);
  const auto three = RowsWith(Grab(), qRgb(0, 0, 0));
  ASSERT_EQ(three.size(), 3u);
  // The block has as much room above as below it, give or take a line's spacing.
  EXPECT_NEAR(three.front().first, 120 - 1 - three.back().second, 6);
  // Without MultiLine the breaks are dropped: one line.
  Panel->SetMultiLine(false);
  EXPECT_EQ(RowsWith(Grab(), qRgb(0, 0, 0)).size(), 1u);
  // A line wider than the panel is broken between words.
  Panel->SetMultiLine(true);
  Panel->SetCaption("ここでは主食副菜主菜乳製品果物の役割とバランスの必要性を解説しています");
  EXPECT_GT(RowsWith(Grab(), qRgb(0, 0, 0)).size(), 1u);
}

TEST_F(JvPanelTest, ATransparentPanelShowsWhatStandsBehindIt) {
  Panel->SetCaption("");
  const std::unique_ptr<TBitmap> opaque(GrabControl(&Form));
  EXPECT_EQ(QColorToColor(opaque->Image().pixelColor(120, 80)), clWhite);
  Panel->SetTransparent(true);
  const std::unique_ptr<TBitmap> clear(GrabControl(&Form));
  EXPECT_EQ(QColorToColor(clear->Image().pixelColor(120, 80)), clRed);
  EXPECT_TRUE(Panel->Transparent());
}

}  // namespace
