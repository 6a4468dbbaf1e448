#include "platform/jvcl/caption_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// A left press at (X, Y) of the control, the pointer moved by (DX, DY) with the button held, and the release
// there, each at the place a real pointer would give it relative to where the control is at that moment.
void DragControl(TControl* Control, int X, int Y, int DX, int DY) {
  QWidget* widget = Control->Widget();
  auto send = [widget](QEvent::Type Type, QPoint Global, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    const QPointF local = widget->mapFromGlobal(Global);
    QMouseEvent event(Type, local, QPointF(Global), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  const QPoint start = widget->mapToGlobal(QPoint(X, Y));
  const QPoint end = start + QPoint(DX, DY);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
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
