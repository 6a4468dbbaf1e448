/*
 * Runs the panel on a form with the step pause at 0, so the animation costs no waiting time. The
 * fixture records each height the panel passes through and each sender of its OnClick, and the
 * tests compare these lists with the expected steps and clicks. One test uses a form of its own to
 * go through loading, where the state is set before the child control is added.
 */
#include "controls/collapse_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

class CollapsePanelTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 400);
    panel = new TCollapsePanel(form.get());
    panel->SetParent(form.get());
    panel->SetStepPause(0);
    memo = new TPanel(form.get());
    memo->SetParent(panel);
    memo->SetAlign(alClient);
    panel->OnResize = [this](TObject*) { heights.push_back(panel->Height()); };
    panel->OnClick = [this](TObject* Sender) { clicks.push_back(Sender); };
  }
  std::unique_ptr<TForm> form;
  TCollapsePanel* panel = nullptr;
  TPanel* memo = nullptr;
  std::vector<Integer> heights;
  std::vector<TObject*> clicks;
};

TEST_F(CollapsePanelTest, ANewPanelIsFourHeadersTallWithoutACaption) {
  // Naming a control normally copies the name into its caption; the panel has csSetCaption removed
  // from its style to prevent that.
  panel->SetName("MemoPanel");
  EXPECT_EQ(panel->Caption(), "");
  EXPECT_EQ(panel->HeaderButton()->Height(), 25);
  EXPECT_EQ(panel->Height(), 100);
  EXPECT_EQ(panel->LabelCaption(), "Label");
  EXPECT_EQ(panel->HeaderButton()->Caption(), "Label");
  EXPECT_EQ(panel->HeaderLabel()->Caption(), "－");
  EXPECT_EQ(panel->HeaderLabel()->Width(), 25);
  EXPECT_EQ(panel->Divide(), 6);
}

TEST_F(CollapsePanelTest, CollapsingStepsDownToTheHeaderAndExpandingBackNeverPassingTheTarget) {
  panel->SetHeight(257);
  panel->SetLabelCaption("指導用メモ");
  heights.clear();
  panel->SetCollapse(true);
  // A step is (257 - 25 + 2) / 6 = 39; the sixth would reach 23 and stops at 27.
  EXPECT_EQ(heights, (std::vector<Integer>{218, 179, 140, 101, 62, 27}));
  EXPECT_EQ(panel->Height(), 27);
  EXPECT_TRUE(panel->Collapse());
  EXPECT_FALSE(memo->Visible());
  EXPECT_TRUE(panel->HeaderButton()->Visible());
  EXPECT_EQ(panel->HeaderLabel()->Caption(), "＋");
  EXPECT_EQ(panel->HeaderButton()->Caption(), "指導用メモ");
  EXPECT_EQ(panel->ExpandHeight(), 257);
  heights.clear();
  panel->SetCollapse(false);
  // A step is (257 - 27) / 6 = 38, so six steps reach 255 and a seventh covers the last 2 pixels.
  EXPECT_EQ(heights, (std::vector<Integer>{65, 103, 141, 179, 217, 255, 257}));
  EXPECT_TRUE(memo->Visible());
  EXPECT_EQ(panel->HeaderLabel()->Caption(), "－");
  // SetCollapse passes the panel itself as the sender, unlike a click on the header.
  EXPECT_EQ(clicks, (std::vector<TObject*>{panel, panel}));
  panel->SetCollapse(false);
  EXPECT_EQ(clicks.size(), 2u) << "the state it has is no change";
}

TEST_F(CollapsePanelTest, TheHeaderAndItsSignToggleThePanel) {
  form->Show();
  PressControl(panel->HeaderButton());
  EXPECT_TRUE(panel->Collapse());
  PressControl(panel->HeaderLabel());
  EXPECT_FALSE(panel->Collapse());
  EXPECT_EQ(panel->Height(), 100);
  EXPECT_EQ(clicks, (std::vector<TObject*>{panel->HeaderButton(), panel->HeaderLabel()}));
  // No steps at all: the panel changes at once.
  panel->SetDivide(0);
  // With Divide at 0 the step calculation is skipped, and with it a division by zero.
  panel->SetCollapse(true);
  EXPECT_EQ(panel->Height(), 27);
}

TEST_F(CollapsePanelTest, APanelLoadedCollapsedOpensToItsStoredHeight) {
  TForm loaded(nullptr);
  auto* stored = new TCollapsePanel(&loaded);
  auto* inside = new TPanel(&loaded);
  loaded.BeginLoading();
  stored->SetParent(&loaded);
  stored->SetStepPause(0);
  // The form is still loading, so this stores the state and leaves the height and the sign for
  // later.
  stored->SetCollapse(true);
  inside->SetParent(stored);
  stored->SetPanelHeight(27, 257);
  loaded.EndLoading();
  EXPECT_EQ(stored->Height(), 27);
  EXPECT_FALSE(inside->Visible());
  EXPECT_EQ(stored->HeaderLabel()->Caption(), "＋");
  stored->SetCollapse(false);
  EXPECT_EQ(stored->Height(), 257);
  EXPECT_TRUE(inside->Visible());
}

}  // namespace
