/*
 * Checks the bar's docking, panel geometry, simple mode and painting on an 800-pixel-wide form.
 * Geometry and texts are read straight from PanelRect and PanelText; alignment and owner drawing
 * only show once GrabControl has made the bar paint.
 */
#include "platform/vcl/status_bar.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

class StatusBarTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetClientWidth(800);
    Form.SetClientHeight(300);
    // The form owns the bar, so the fixture keeps a plain pointer and never deletes it. The form
    // has its client size before the bar gets its parent.
    Bar = new TStatusBar(&Form);
    Bar->SetParent(&Form);
  }
  TForm Form{nullptr};
  TStatusBar* Bar = nullptr;
};

TEST_F(StatusBarTest, ANewBarSitsAtTheBottomOfItsForm) {
  EXPECT_EQ(Bar->Align(), alBottom);
  // The top is the form's 300 less the bar's 19, which is 281.
  EXPECT_EQ(Bar->BoundsRect(), Rect(0, 281, 800, 300));
}

TEST_F(StatusBarTest, PanelsLieSideBySideAndTheLastReachesTheRightEdge) {
  for (Integer width : {500, 100, 80}) Bar->Panels()->Add()->SetWidth(width);
  const struct {
    Integer index;
    TRect rect;  // two pixels between panels, two below the bar's top edge
  } cases[] = {
      {0, Rect(0, 2, 498, 19)},
      {1, Rect(500, 2, 598, 19)},
      {2, Rect(600, 2, 798, 19)},  // 80 wide by its Width, to the edge as the last
      {3, TRect{}},
      {-1, TRect{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Bar->PanelRect(c.index), c.rect);
  }
  // A simple bar has one face over the full 800 pixels, without the two-pixel gap at the right,
  // and index 1 is empty although three panels still exist.
  Bar->SetSimplePanel(true);
  EXPECT_EQ(Bar->PanelRect(0), Rect(0, 2, 800, 19));
  EXPECT_TRUE(IsRectEmpty(Bar->PanelRect(1)));
}

TEST_F(StatusBarTest, TheSimpleTextReplacesThePanelsWhileSimplePanelIsOn) {
  Bar->Panels()->Add()->SetText("料理を選択し、ダブルクリック！");
  Bar->SetSimpleText("読込中");
  EXPECT_EQ(Bar->PanelText(0), "料理を選択し、ダブルクリック！");
  Bar->SetSimplePanel(true);
  EXPECT_EQ(Bar->PanelText(0), "読込中");
  // Simple mode hides the panels without removing them.
  EXPECT_EQ(Bar->Panels()->Count(), 1);
  EXPECT_EQ(Bar->PanelText(1), "");
}

TEST_F(StatusBarTest, APanelsTextIsPaintedWhereItsAlignmentPutsIt) {
  Bar->SetSizeGrip(false);
  Bar->Panels()->Add()->SetWidth(300);
  Bar->Panels()->Add();  // so that the first ends at its width
  TStatusPanel* panel = Bar->Panels()->Items(0);
  panel->SetText("ファイル名");
  auto darkIn = [](const TBitmap& grab, int from, int to) {
    int dark = 0;
    // On a bar 19 high this reads rows 4 to 16, which leaves out the bevel's lines at rows 2 and
    // 18.
    for (int y = 4; y < grab.Height() - 2; ++y) {
      for (int x = from; x < to; ++x) dark += qGray(grab.Image().pixel(x, y)) < 100 ? 1 : 0;
    }
    return dark;
  };
  const struct {
    TAlignment alignment;
    bool left;
    bool middle;
    bool right;
  } cases[] = {{taLeftJustify, true, false, false}, {taCenter, false, true, false}, {taRightJustify, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    panel->SetAlignment(c.alignment);
    const std::unique_ptr<TBitmap> grab(GrabControl(Bar));
    // The first panel's face spans 0 to 298; the bevel and the text margin take two pixels at each
    // side, leaving 2 to 296. The three ranges lie in the left, middle and right of that, with
    // gaps between them so that a short text falls in just one.
    EXPECT_EQ(darkIn(*grab, 2, 90) > 0, c.left);
    EXPECT_EQ(darkIn(*grab, 110, 190) > 0, c.middle);
    EXPECT_EQ(darkIn(*grab, 210, 296) > 0, c.right);
  }
}

TEST_F(StatusBarTest, AControlPlacedInAPanelStandsInItAndOwnerDrawnPanelsAskTheBar) {
  Bar->Panels()->Add()->SetWidth(200);
  TStatusPanel* drawn = Bar->Panels()->Add();
  drawn->SetStyle(psOwnerDraw);
  auto* inner = new TPanel(&Form);
  inner->SetParent(Bar);
  // PanelRect gives client coordinates of the bar, so they fit a child of the bar unchanged; a
  // child of the form would need the bar's own position added.
  inner->SetBoundsRect(Bar->PanelRect(1));
  EXPECT_EQ(inner->Parent(), Bar);
  EXPECT_EQ(inner->Left(), 200);
  TStatusPanel* asked = nullptr;
  TRect where;
  Bar->OnDrawPanel = [&](TStatusBar*, TStatusPanel* Panel, const TRect& R) {
    asked = Panel;
    where = R;
  };
  // The grab runs Paint, which calls the handler, so asked and where are filled before the checks
  // below.
  const std::unique_ptr<TBitmap> grab(GrabControl(Bar));
  EXPECT_EQ(asked, drawn);
  EXPECT_EQ(where, Rect(201, 3, 797, 18));  // inside the one-pixel bevel
}

}  // namespace
