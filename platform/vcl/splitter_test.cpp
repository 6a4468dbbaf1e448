/*
 * The tests send real Qt mouse events to the splitter's widget and check the sizes that result.
 * The fixture lays out a left panel, the bar and a client panel, and counts OnMoved calls; the
 * tests with left panels drag through its helper. The last test builds its own form for a bar
 * aligned to the top.
 */
#include "platform/vcl/splitter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"

namespace {

// A 400 x 200 form: a left panel 100 wide, the splitter (3 wide) beside it and a client panel.
class SplitterTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetClientWidth(400);
    Form.SetClientHeight(200);
    Side = new TPanel(&Form);
    Side->SetParent(&Form);
    Side->SetWidth(100);
    Side->SetAlign(alLeft);
    Bar = new TSplitter(&Form);
    Bar->SetParent(&Form);
    // A new splitter is aligned left already, so a Left of 100 is enough to stand it against the
    // panel's right edge.
    Bar->SetLeft(100);
    Bar->OnMoved = [this](TObject*) { ++Moved; };
    Body = new TPanel(&Form);
    Body->SetParent(&Form);
    Body->SetAlign(alClient);
  }
  // X is in the bar's own coordinates. sendEvent delivers the event before it returns, so the
  // result can be checked straight after.
  void Send(QEvent::Type Type, int X, Qt::MouseButtons Buttons) {
    const QPointF at(X, 50);
    QMouseEvent event(Type, at, Bar->Widget()->mapToGlobal(at), Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Bar->Widget(), &event);
  }
  // A press on the splitter, a move by DX with the button held, a release there.
  void Drag(int DX) {
    // X 1 is the middle of the 3 pixel bar. Only the distance from the press counts, so the panel
    // is asked to change by exactly DX.
    Send(QEvent::MouseButtonPress, 1, Qt::LeftButton);
    Send(QEvent::MouseMove, 1 + DX, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, 1 + DX, Qt::NoButton);
  }
  TForm Form{nullptr};
  TPanel* Side = nullptr;
  TSplitter* Bar = nullptr;
  TPanel* Body = nullptr;
  int Moved = 0;
};

TEST_F(SplitterTest, ANewSplitterStandsBesideTheLeftPanel) {
  EXPECT_EQ(Bar->BoundsRect(), Rect(100, 0, 103, 200));
  EXPECT_EQ(Body->Left(), 103);
  EXPECT_EQ(Bar->Cursor(), crHSplit);
}

TEST_F(SplitterTest, ADragResizesTheControlWithinMinSizeAndTheRoomLeft) {
  // Both -80 cases ask for 100 - 80 = 20, which is under the MinSize of 30: AutoSnap turns it into
  // 0, otherwise it becomes 30. The last case does send a move, but its size equals the old one,
  // so OnMoved stays silent.
  const struct {
    const char* name;
    int dx;
    bool autoSnap;
    Integer width;
    int moved;
  } cases[] = {
      {"wider", 50, true, 150, 1},
      {"narrower", -30, true, 70, 1},
      // The client part keeps MinSize: 400 - 3 - 30 = 367.
      {"as far as the room allows", 500, true, 367, 1},
      {"below MinSize snaps shut", -80, true, 0, 1},
      {"or stops at MinSize", -80, false, 30, 1},
      {"a click without a move", 0, true, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from 100 again, because the one before left the panel at another width.
    Side->SetWidth(100);
    Moved = 0;
    Bar->SetAutoSnap(c.autoSnap);
    Drag(c.dx);
    EXPECT_EQ(Side->Width(), c.width);
    EXPECT_EQ(Moved, c.moved);
    EXPECT_EQ(Bar->Left(), c.width);
  }
}

TEST_F(SplitterTest, OnCanResizeMayChangeOrRefuseTheNewSize) {
  Bar->OnCanResize = [](TObject*, Integer& NewSize, bool& Accept) {
    if (NewSize > 200) Accept = false;
    NewSize = NewSize / 10 * 10;
  };
  // 100 + 47 = 147, which the handler rounds down to 140.
  Drag(47);
  EXPECT_EQ(Side->Width(), 140);
  // 140 + 150 = 290 is over 200 and refused, so the release finds the size unchanged.
  Drag(150);
  EXPECT_EQ(Side->Width(), 140);
}

TEST_F(SplitterTest, ATopSplitterResizesTheControlAboveIt) {
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(300);
  auto* top = new TPanel(&form);
  top->SetParent(&form);
  top->SetHeight(80);
  top->SetAlign(alTop);
  auto* bar = new TSplitter(&form);
  bar->SetParent(&form);
  bar->SetTop(80);
  bar->SetAlign(alTop);
  // A new splitter is 3 wide and 100 high, so a flat bar needs its height set.
  bar->SetHeight(3);
  EXPECT_EQ(bar->BoundsRect(), Rect(0, 80, 300, 83));
  EXPECT_EQ(bar->Cursor(), crVSplit);
  const QPointF press(10, 1);
  const QPointF to(10, 21);
  QMouseEvent down(QEvent::MouseButtonPress, press, bar->Widget()->mapToGlobal(press), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, to, bar->Widget()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QMouseEvent up(QEvent::MouseButtonRelease, to, bar->Widget()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(bar->Widget(), &down);
  QApplication::sendEvent(bar->Widget(), &move);
  QApplication::sendEvent(bar->Widget(), &up);
  // The pointer went from Y 1 to Y 21, so the panel grows by 20 from 80.
  EXPECT_EQ(top->Height(), 100);
}

}  // namespace
