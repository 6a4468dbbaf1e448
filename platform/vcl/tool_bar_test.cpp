/*
 * Checks the tool bar's layout, its rule for blank buttons, grouped check buttons and what a click
 * runs. The fixture puts an empty bar on a form 400 wide, enough for these tests' buttons to share
 * one row until a test narrows the bar. Most checks read state without showing the form; the click
 * test shows it, because its presses go through the window system.
 */
#include "platform/vcl/tool_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

class ToolBarTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetClientWidth(400);
    Form.SetClientHeight(300);
    Bar = new TToolBar(&Form);
    Bar->SetParent(&Form);
  }
  TToolButton* NewButton(TToolButtonStyle Style = tbsButton) {
    auto* button = new TToolButton(&Form);
    // The style comes before the parent, so that a separator gets its width of 8; the form owns
    // the button, while the bar is its parent and places it.
    button->SetStyle(Style);
    button->SetParent(Bar);
    return button;
  }
  TForm Form{nullptr};
  TToolBar* Bar = nullptr;
};

TEST_F(ToolBarTest, ButtonsAndOtherControlsStandInTheOrderTheyCameWrappingWhenTheBarIsNarrow) {
  TToolButton* a = NewButton();
  TToolButton* gap = NewButton(tbsSeparator);
  TToolButton* b = NewButton();
  auto* size = new TPanel(&Form);  // a spin edit in the screens; any control keeps its own size
  size->SetBounds(0, 0, 40, 18);
  size->SetParent(Bar);
  TToolButton* c = NewButton();
  EXPECT_EQ(a->BoundsRect(), Rect(0, 0, 23, 22));
  // The separator keeps its width of 8 but takes the height of the buttons, so the next one starts
  // at 31.
  EXPECT_EQ(gap->BoundsRect(), Rect(23, 0, 31, 22));
  EXPECT_EQ(b->BoundsRect(), Rect(31, 0, 54, 22));
  EXPECT_EQ(size->BoundsRect(), Rect(54, 2, 94, 20));  // centred in the row
  EXPECT_EQ(c->BoundsRect(), Rect(94, 0, 117, 22));
  EXPECT_EQ(Bar->ButtonCount(), 4);
  EXPECT_EQ(Bar->Buttons(3), c);
  // The panel counts in Index but not in Buttons, which is why the same button is 4 here and 3
  // above.
  EXPECT_EQ(c->Index(), 4);
  // A vertical bar one button wide holds one per row.
  Bar->SetAlign(alLeft);
  // The separator would end at 31, one pixel too far, so it takes a row too. The five controls
  // then stand in rows at 0, 22, 44, 66 and 88, the panel staying in its row although it is wider
  // than the bar.
  Bar->SetWidth(30);
  EXPECT_EQ(a->Top(), 0);
  EXPECT_EQ(b->Top(), 44);
  EXPECT_EQ(c->BoundsRect(), Rect(0, 88, 23, 110));
}

// A tool button's caption counts only where the bar shows captions, its picture only where the bar has it.
TEST_F(ToolBarTest, AToolButtonIsBlankWithoutAShownCaptionOrAPictureOfTheBar) {
  TToolButton* button = NewButton();
  button->SetCaption("印刷");
  EXPECT_TRUE(button->BlankButton());
  Bar->SetShowCaptions(true);
  EXPECT_FALSE(button->BlankButton());
  Bar->SetShowCaptions(false);
  auto* images = new TImageList(&Form);
  TBitmap picture;
  picture.SetSize(images->Width(), images->Height());
  images->Add(&picture, nullptr);
  Bar->SetImages(images);
  // The list holds one picture, so 0 is the only index that shows one.
  button->SetImageIndex(1);
  EXPECT_TRUE(button->BlankButton()) << "no picture of that index";
  button->SetImageIndex(0);
  EXPECT_FALSE(button->BlankButton());
  EXPECT_FALSE(NewButton(tbsSeparator)->BlankButton());
}

TEST_F(ToolBarTest, GroupedCheckButtonsLetOneOfTheirRunBeDown) {
  TToolButton* one = NewButton(tbsCheck);
  TToolButton* two = NewButton(tbsCheck);
  TToolButton* three = NewButton(tbsCheck);
  // The separator ends the run, so the button after it forms a group of its own.
  NewButton(tbsSeparator);
  TToolButton* apart = NewButton(tbsCheck);
  for (TToolButton* b : {one, two, three, apart}) b->SetGrouped(true);
  const struct {
    const char* name;
    TToolButton* clicked;
    const char* down;  // one, two, three, apart
  } steps[] = {
      {"first", one, "x---"},
      {"second takes it", two, "-x--"},
      {"clicking the down one keeps it", two, "-x--"},
      {"another run", apart, "-x-x"},
  };
  // The steps build on each other: each expected string includes what earlier clicks left down.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.clicked->Click();
    std::string down;
    for (TToolButton* b : {one, two, three, apart}) down += b->Down() ? 'x' : '-';
    EXPECT_EQ(down, s.down);
  }
  // AllowAllUp is read from the clicked button, so setting it on this one is enough to let its
  // click raise it.
  two->SetAllowAllUp(true);
  two->Click();
  EXPECT_FALSE(two->Down());
}

TEST_F(ToolBarTest, AClickRunsOnClickElseTheMenuItemAndSeparatorsAndDisabledButtonsDoNothing) {
  std::vector<std::string> log;
  TToolButton* plain = NewButton();
  plain->OnClick = [&](TObject*) { log.push_back("plain"); };
  auto* item = new TMenuItem(&Form);
  item->OnClick = [&](TObject*) { log.push_back("item"); };
  TToolButton* viaItem = NewButton();
  viaItem->SetMenuItem(item);
  TToolButton* gap = NewButton(tbsDivider);
  // A handler is set to show that a divider ignores a press even when it has something to run.
  gap->OnClick = [&](TObject*) { log.push_back("divider"); };
  Form.Show();
  PressControl(plain);
  PressControl(viaItem);
  PressControl(gap);
  plain->SetEnabled(false);
  // Click is called directly, so the button's own check of Enabled is tested and not the window
  // system's.
  plain->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"plain", "item"}));
}

}  // namespace
