/*
 * Checks the item geometry in both directions and the clicks that depend on it. The fixture makes
 * a column of four items, 160 x 245, and its handler collects the reported indexes in Clicked, so
 * a test can compare the whole sequence and see that ignored presses added nothing.
 */
#include "platform/jvcl/items_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

class ItemsPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetClientHeight(260);
    Panel = new TJvItemsPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(0, 0, 160, 245);
    Panel->Items()->SetCommaText("a,b,c,d");
    Panel->OnItemClick = [this](TObject*, Integer Index) { Clicked.push_back(Index); };
  }
  TForm Form{nullptr};
  TJvItemsPanel* Panel = nullptr;
  std::vector<Integer> Clicked;
};

TEST_F(ItemsPanelTest, ItemsShareTheHeightEquallyFromTheTop) {
  EXPECT_EQ(Panel->ItemHeight(), 60);  // (245 - 4) div 4
  EXPECT_EQ(Panel->ItemRect(2), Rect(0, 120, 160, 180));
  EXPECT_EQ(Panel->ItemRect(4), TRect());
  const struct {
    TPoint at;
    // Rows 59 and 239 are the last of items 0 and 3; row 240 is still on the panel but past the
    // four items of 60.
    Integer item;
  } cases[] = {{Point(80, 0), 0}, {Point(80, 59), 0}, {Point(80, 150), 2}, {Point(80, 239), 3},
               {Point(80, 240), -1}, {Point(-1, 10), -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.Y);
    EXPECT_EQ(Panel->ItemAtPos(c.at), c.item);
  }
  Panel->Items()->Clear();
  EXPECT_EQ(Panel->ItemHeight(), 0);
  EXPECT_EQ(Panel->ItemAtPos(Point(10, 10)), -1);
}

TEST_F(ItemsPanelTest, ARowOfItemsSharesTheWidthFromTheLeft) {
  Panel->SetOrientation(ioHorizontal);
  // A width of 222 for six items gives (222 - 6) / 6 = 36.
  Panel->SetBounds(0, 0, 6 * 36 + 6, 28);
  Panel->Items()->SetCommaText("1,1.5,2,3,1/2,1/3");
  EXPECT_EQ(Panel->ItemHeight(), 36);
  EXPECT_EQ(Panel->ItemRect(4), Rect(144, 0, 180, 28));
  EXPECT_EQ(Panel->ItemAtPos(Point(150, 14)), 4);
  // 28 equals the height, one row past the last.
  EXPECT_EQ(Panel->ItemAtPos(Point(150, 28)), -1);
  Form.Show();
  PressControl(Panel, mbLeft, 0, 150, 14);
  EXPECT_EQ(Clicked, (std::vector<Integer>{4}));
}

TEST_F(ItemsPanelTest, AClickOnAnItemReportsItsIndex) {
  // Where the pointer guidance puts the pointer for item 2 of 4: 150 pixels below the top.
  Form.Show();
  PressControl(Panel, mbLeft, 0, 80, 150);
  PressControl(Panel, mbLeft, 0, 80, 10);
  // 242 / 60 = 4, which is the item count, so nothing is pressed; the right press that follows
  // lies on item 1 but is not a left click.
  PressControl(Panel, mbLeft, 0, 80, 242);  // below the last item
  PressControl(Panel, mbRight, 0, 80, 70);
  EXPECT_EQ(Clicked, (std::vector<Integer>{2, 0}));
}

}  // namespace
