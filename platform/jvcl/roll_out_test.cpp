/*
 * Checks the roll-out by its effect on its surroundings: a panel aligned under it, a panel filling
 * it, and the pixels of its bar. The fixture makes it 150 high with the default bar of 20, and the
 * tests roll it by call and by click, then compare heights and positions. Further tests set sizes
 * while it is rolled up and free the image list it draws from.
 */
#include "platform/jvcl/roll_out.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

class RollOutTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetBounds(0, 0, 300, 400);
    RollOut = new TJvRollOut(&Form);
    RollOut->SetParent(&Form);
    RollOut->SetAlign(alTop);
    RollOut->SetHeight(150);
    RollOut->SetCaption("      バランスチェック");
    Below = new TPanel(&Form);
    Below->SetParent(&Form);
    // Controls aligned to the top are stacked by their Top, so 300 places this one under the
    // roll-out.
    Below->SetTop(300);
    Below->SetAlign(alTop);
    Inside = new TPanel(&Form);
    Inside->SetParent(RollOut);
    Inside->SetAlign(alClient);
  }
  TForm Form{nullptr};
  TJvRollOut* RollOut = nullptr;
  TPanel* Below = nullptr;
  TPanel* Inside = nullptr;
};

TEST_F(RollOutTest, ItCollapsesToTheButtonHeightAndExpandsBackToItsHeight) {
  EXPECT_EQ(Inside->BoundsRect(), Rect(0, 20, 300, 150));
  RollOut->Collapse();
  EXPECT_TRUE(RollOut->Collapsed());
  EXPECT_EQ(RollOut->Height(), RollOut->ButtonHeight());
  EXPECT_EQ(RollOut->ExpandedHeight(), 150);
  EXPECT_EQ(Below->Top(), 20);  // what stands under it moves up
  // The bar takes all 20 pixels of the height, which leaves the client-aligned panel none.
  EXPECT_EQ(Inside->Height(), 0);
  RollOut->Expand();
  EXPECT_FALSE(RollOut->Collapsed());
  EXPECT_EQ(RollOut->Height(), 150);
  EXPECT_EQ(Below->Top(), 150);
  EXPECT_EQ(Inside->BoundsRect(), Rect(0, 20, 300, 150));
  // Setting the state it has changes nothing.
  RollOut->Expand();
  EXPECT_EQ(RollOut->Height(), 150);
}

TEST_F(RollOutTest, AClickOnTheBarRollsItAndAClickBelowDoesNot) {
  Form.Show();
  PressControl(RollOut, mbLeft, 0, 100, 10);
  EXPECT_TRUE(RollOut->Collapsed());
  EXPECT_EQ(RollOut->Height(), 20);
  PressControl(RollOut, mbLeft, 0, 100, 10);
  EXPECT_FALSE(RollOut->Collapsed());
  // Filling the area, Inside would cover the point clicked next; moved away, it leaves 100, 60 to
  // the roll-out itself.
  Inside->SetAlign(alNone);
  Inside->SetBounds(0, 100, 10, 10);
  PressControl(RollOut, mbLeft, 0, 100, 60);
  // On the bar, but with the right button, which must not roll it.
  PressControl(RollOut, mbRight, 0, 100, 10);
  EXPECT_FALSE(RollOut->Collapsed());
}

TEST_F(RollOutTest, AHeightOrBarSetWhileRolledUpIsKeptForLater) {
  RollOut->Collapse();
  // A height restored from the settings while collapsed is the height it expands to.
  RollOut->SetHeight(190);
  EXPECT_EQ(RollOut->Height(), 20);
  RollOut->SetButtonHeight(22);
  EXPECT_EQ(RollOut->Height(), 22);
  RollOut->SetButtonHeight(3);
  EXPECT_EQ(RollOut->Height(), 3);
  RollOut->Expand();
  // The 190 asked for while rolled up has outlived both changes of the bar's height.
  EXPECT_EQ(RollOut->Height(), 190);
  EXPECT_EQ(Inside->BoundsRect(), Rect(0, 3, 300, 190));
  RollOut->SetButtonHeight(-5);
  // Negative heights are raised to 0.
  EXPECT_EQ(RollOut->ButtonHeight(), 0);
}

TEST_F(RollOutTest, TheBarShowsItsPictureAndForgetsAFreedList) {
  // Created without an owner, so the test can free it while the roll-out still refers to it.
  auto* images = new TImageList(nullptr);
  TBitmap picture;
  picture.SetSize(16, 16);
  picture.Canvas()->Brush()->SetColor(clLime);
  picture.Canvas()->FillRect(Rect(0, 0, 16, 16));
  images->Add(&picture, nullptr);
  RollOut->SetImages(images);
  RollOut->SetImageIndex(0);
  const std::unique_ptr<TBitmap> grab(GrabControl(RollOut));
  // The picture covers columns 4 to 19 and rows 2 to 17 of the bar, so 12, 10 lies near its
  // middle.
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor(TJvRollOut::kCaptionMargin + 8, 10)), clLime);
  delete images;
  EXPECT_EQ(RollOut->Images(), nullptr);
  // Painting again shows that the freed list is no longer drawn from.
  const std::unique_ptr<TBitmap> again(GrabControl(RollOut));
  EXPECT_NE(QColorToColor(again->Image().pixelColor(TJvRollOut::kCaptionMargin + 8, 10)), clLime);
}

}  // namespace
