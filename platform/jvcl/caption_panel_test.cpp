#include "platform/jvcl/caption_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// A left press at (X, Y) of the control, the pointer moved by (DX, DY) with the button held, and the release
// there, through the window system (the control moving under the pointer meanwhile).
void DragControl(TControl* Control, int X, int Y, int DX, int DY) {
  DragMouse(Control, Point(X, Y), Point(X + DX, Y + DY));
}

TPoint Centre(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

class CaptionPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetBounds(0, 0, 500, 400);
    Panel = new TJvCaptionPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(50, 60, 200, 150);
    Panel->SetCaption("献立");
    Panel->SetButtons(capClose | capMin);
    Panel->OnButtonClick = [this](TObject*, TJvCapBtnStyle Button) {
      Clicks.push_back(Button);
      VisibleInHandler = Panel->Visible();
    };
  }
  TForm Form{nullptr};
  TJvCaptionPanel* Panel = nullptr;
  std::vector<TJvCapBtnStyle> Clicks;
  bool VisibleInHandler = false;
};

TEST_F(CaptionPanelTest, DraggingTheCaptionBarMovesThePanelAndDraggingItsBodyDoesNot) {
  Form.Show();
  DragControl(Panel, 40, 10, 30, 25);
  EXPECT_EQ(Panel->BoundsRect(), Bounds(80, 85, 200, 150));
  DragControl(Panel, 40, 100, 30, 25);
  EXPECT_EQ(Panel->BoundsRect(), Bounds(80, 85, 200, 150));
  // A button is no handle to move by.
  const TPoint close = Centre(Panel->ButtonRect(capClose));
  DragControl(Panel, close.X, close.Y, -20, 0);
  EXPECT_EQ(Panel->Left(), 80);
}

TEST_F(CaptionPanelTest, TheCloseButtonReportsAndHidesTheMinimiseButtonOnlyReports) {
  Form.Show();
  const TPoint min = Centre(Panel->ButtonRect(capMin));
  PressControl(Panel, mbLeft, 0, min.X, min.Y);
  ASSERT_EQ(Clicks.size(), 1u);
  EXPECT_EQ(Clicks[0], capMin);
  EXPECT_TRUE(Panel->Visible());
  const TPoint close = Centre(Panel->ButtonRect(capClose));
  PressControl(Panel, mbLeft, 0, close.X, close.Y);
  ASSERT_EQ(Clicks.size(), 2u);
  EXPECT_EQ(Clicks[1], capClose);
  EXPECT_TRUE(VisibleInHandler);
  EXPECT_FALSE(Panel->Visible());
  // Without the minimise button the bar has none there.
  Panel->SetButtons(capClose);
  EXPECT_EQ(Panel->ButtonRect(capMin), TRect());
  EXPECT_EQ(Panel->ButtonRect(capClose).Right, 200 - TJvCaptionPanel::kBorder - 2);
}

TEST_F(CaptionPanelTest, AlignedChildrenShareThePartUnderTheBar) {
  auto* memo = new TJvCaptionPanel(&Form);
  memo->SetParent(Panel);
  memo->SetAlign(alClient);
  const Integer top = TJvCaptionPanel::kBorder + TJvCaptionPanel::kCaptionHeight;
  EXPECT_EQ(memo->BoundsRect(), Rect(1, top, 199, 149));
}

}  // namespace
