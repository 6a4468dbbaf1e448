/*
 * Drives radio and check groups on a form and compares their item index, button states, layout,
 * events and painted pixels with expected values. The fixture builds a shown form around one group
 * and records OnChange and OnClick in a single list, so a test can check how often they fire and
 * in what order. Its tests call Make first, because the group pointer is null until then. Loading,
 * refused clicks and painting use plain tests with a form of their own, since they need another
 * order of building or another group class. Text sizes in the expected positions are measured with
 * the group's own font.
 */
#include "controls/panel_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// A shown form with a group of the kind T holding the given items, counting OnChange and OnClick.
template <class T>
class GroupFixture : public testing::Test {
 protected:
  // The items are added before the handlers are attached, so filling the group leaves no entries
  // in events_. The form is shown last, with the group complete, which gives the mouse presses of
  // ClickButton a visible target.
  void Make(const std::vector<AnsiString>& Items) {
    form_.reset(new TForm(nullptr));
    form_->SetBounds(30, 30, 400, 300);
    group_ = new T(form_.get());
    group_->SetParent(form_.get());
    group_->SetBounds(10, 10, 180, 100);
    for (const AnsiString& item : Items) group_->Items()->Add(item);
    group_->OnChange = [this](TObject*) { events_.push_back("change"); };
    group_->OnClick = [this](TObject*) { events_.push_back("click"); };
    form_->Show();
  }
  int Changes() const { return static_cast<int>(std::count(events_.begin(), events_.end(), "change")); }
  // Reads the state from the buttons and not from ItemIndex, so a test that checks both notices
  // when the two drift apart.
  std::vector<bool> Checks() const {
    std::vector<bool> checks;
    for (Integer i = 0; i < group_->Count(); ++i) checks.push_back(group_->ButtonList()->GetButtonChecked(i));
    return checks;
  }
  TWinControl* Button(Integer Index) const { return group_->ButtonList()->Button(Index); }
  // A click on the button's mark.
  void ClickButton(Integer Index) { PressControl(Button(Index), mbLeft, 0, 6, Button(Index)->Height() / 2); }

  // The form owns the group, so group_ is a plain pointer that is valid only as long as this form
  // lives.
  std::unique_ptr<TForm> form_;
  T* group_ = nullptr;
  std::vector<std::string> events_;
};

using RadioGroupTest = GroupFixture<TPanelRadioGroup>;
using CheckGroupTest = GroupFixture<TPanelCheckGroup>;

// Values outside 1..16 are moved to the nearer bound (0 and -3 give 1, 20 gives 16), while 5 lies
// inside and stays.
TEST_F(RadioGroupTest, ColumnsStayWithinOneToSixteen) {
  Make({"a"});
  for (const auto& [given, kept] : std::vector<std::pair<Integer, Integer>>{{0, 1}, {-3, 1}, {20, 16}, {5, 5}}) {
    SCOPED_TRACE(given);
    group_->SetColumns(given);
    EXPECT_EQ(group_->Columns(), kept);
  }
}

// Five items in two columns need three rows, and the items run down a column before the next one
// starts: items 0 to 2 stand at the left, 3 and 4 at the right. The column width is the inner
// width 174 - 14 = 160, less 10, divided by 2, which is 75, so the second column starts at 14 + 75
// = 89.
TEST_F(RadioGroupTest, FiveItemsInTwoColumnsFillTheFirstColumnFirst) {
  Make({"1", "2", "3", "4", "5"});
  group_->SetColumns(2);
  ASSERT_EQ(group_->Count(), 5);
  // Inside the one-pixel raised bevel (and one more), the left edge at 8 and the frame's 4 pixels; the
  // caption's line height below the top.
  TBitmap measure;
  measure.Canvas()->SetFont(group_->Font());
  const Integer tm = measure.Canvas()->TextHeight("0");
  const Integer top = 2 + 4 + tm;
  const Integer height = 98 - 4 - top;
  const Integer rowHeight = height / 3;
  // Whole-number row heights can leave a few pixels over, and half of them go above the first row.
  // With a line height of 14, top is 20 and height 74; three rows of 24 leave 2 pixels, so the
  // first button starts at 21.
  const Integer first = top + (height - rowHeight * 3) / 2;
  const struct {
    Integer Left, Top;
  } want[] = {{14, first}, {14, first + rowHeight}, {14, first + 2 * rowHeight}, {89, first}, {89, first + rowHeight}};
  for (Integer i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Button(i)->Left(), want[i].Left);
    EXPECT_EQ(Button(i)->Top(), want[i].Top);
    EXPECT_EQ(Button(i)->Width(), 75);
    EXPECT_EQ(Button(i)->Height(), rowHeight);
    EXPECT_TRUE(Button(i)->Visible());
    EXPECT_EQ(Button(i)->Caption(), AnsiString(1, static_cast<char>('1' + i)));
  }
  // Nothing stands in the last cell of the second column; a new size lays the buttons out again.
  group_->SetWidth(220);
  // The width sum is written out for the new size: 220 less 30 pixels of margins is 190, half of
  // it 95, so the second column now starts at 109. No call but SetWidth comes before the check, so
  // the resize itself has to trigger the layout.
  EXPECT_EQ(Button(3)->Left(), 14 + (220 - 8 - 2 - 2 - 8 - 10) / 2);
}

// The caption costs the buttons room on one side only: a line height at the top, a line height at
// the left when it runs upwards, or its full text width at the left when it stands across. The gap
// after it depends on the frame as well, so framed and bare groups are both tried. The 10 pixels
// taken off the button width are the same in each case; "top, framed" gives 174 - 14 - 10 = 150.
TEST_F(RadioGroupTest, TheCaptionTakesItsRoomFromTheTopOrTheLeft) {
  Make({"a"});
  group_->SetCaption("Kind");
  TBitmap measure;
  measure.Canvas()->SetFont(group_->Font());
  const Integer tm = measure.Canvas()->TextHeight("0");
  const Integer w = measure.Canvas()->TextWidth("Kind");
  // Inside the bevel the room is (10, 2)-(178, 98); the frame takes 4 more on each side.
  const struct {
    const char* Name;
    TCaptionPos Pos;
    bool Frame;
    Integer Left, Top, Right;
  } cases[] = {
      {"top, framed", cpTopLeft, true, 14, 6 + tm, 174},
      {"top, bare", cpTopRight, false, 10, 2 + tm + 2, 178},
      {"left upwards, framed", cpLeftMiddle, true, 14 + tm, 6, 174},
      {"left upwards, bare", cpLeftBottom, false, 10 + tm + 2, 2, 178},
      {"left across, framed", cpLeftCenter, true, 14 + w + 2, 6, 174},
      {"left across, bare", cpLeftCenter, false, 10 + w + 6, 2, 178},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    group_->SetCaptionPos(c.Pos);
    group_->SetDrawGroupFrame(c.Frame);
    EXPECT_EQ(Button(0)->Left(), c.Left);
    EXPECT_EQ(Button(0)->Top(), c.Top);
    EXPECT_EQ(Button(0)->Width(), c.Right - c.Left - 10);
  }
  // Beside a caption across, a new caption moves the button.
  group_->SetCaption("Kinds of meal");
  // This relies on the last row of the table having left the group at cpLeftCenter without a
  // frame, hence the offsets 10 and 6 of that row. Only in this position does the left edge follow
  // the text width, so a caption change must lay out again.
  EXPECT_EQ(Button(0)->Left(), 10 + measure.Canvas()->TextWidth("Kinds of meal") + 6);
}

// Each row puts the group into a start state, makes one SetButtonChecked call and states the
// outcome. Checking goes by the new choice, so an invalid index with true clears the selection,
// while unchecking acts only on a button that is checked, so an invalid index with false does
// nothing.
TEST_F(RadioGroupTest, SettingButtonsFollowsTheStateTable) {
  Make({"a", "b", "c"});
  const struct {
    const char* Name;
    Integer Start;
    Integer Index;
    bool Value;
    Integer WantIndex;
    std::vector<bool> WantChecks;
    int WantChanges;
  } cases[] = {
      {"another item", 0, 2, true, 2, {false, false, true}, 1},
      {"the chosen item again", 1, 1, true, 1, {false, true, false}, 0},
      {"a choice from none", -1, 0, true, 0, {true, false, false}, 1},
      {"an invalid item chooses none", 1, -1, true, -1, {false, false, false}, 1},
      {"unchecking the chosen item", 2, 2, false, -1, {false, false, false}, 1},
      {"unchecking an unchecked item", 2, 0, false, 2, {false, false, true}, 0},
      {"unchecking an invalid item", 2, 7, false, 2, {false, false, true}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    group_->SetItemIndex(c.Start);
    // SetItemIndex above may fire OnChange itself, depending on what the previous row left chosen;
    // clearing here leaves only the events of the call under test.
    events_.clear();
    group_->SetButtonChecked(c.Index, c.Value);
    EXPECT_EQ(group_->ItemIndex(), c.WantIndex);
    EXPECT_EQ(Checks(), c.WantChecks);
    EXPECT_EQ(Changes(), c.WantChanges);
    // With the number of changes already confirmed, an equal total proves that setting a button
    // from the program does not fire the group's OnClick.
    EXPECT_EQ(events_.size(), static_cast<size_t>(c.WantChanges));  // and no click of the group
  }
}

// Both ends are clamped: 10 becomes 2, the last of three items, and -5 becomes -1, which means no
// choice. OnChange follows the clamped result, so setting -1 again while nothing is chosen stays
// silent.
TEST_F(RadioGroupTest, ItemIndexIsKeptWithinTheItems) {
  Make({"a", "b", "c"});
  group_->SetItemIndex(10);
  EXPECT_EQ(group_->ItemIndex(), 2);
  EXPECT_EQ(Changes(), 1);
  group_->SetItemIndex(-5);
  EXPECT_EQ(group_->ItemIndex(), -1);
  EXPECT_EQ(Checks(), std::vector<bool>({false, false, false}));
  EXPECT_EQ(Changes(), 2);
  group_->SetItemIndex(-1);
  EXPECT_EQ(Changes(), 2);
}

TEST_F(RadioGroupTest, ShrinkingTheItemsBelowTheChoiceChoosesTheLastItem) {
  Make({"a", "b", "c"});
  group_->SetItemIndex(2);
  events_.clear();
  group_->Items()->Delete(2);
  EXPECT_EQ(group_->Count(), 2);
  EXPECT_EQ(group_->ItemIndex(), 1);
  EXPECT_EQ(Changes(), 1);
  EXPECT_EQ(Checks(), std::vector<bool>({false, true}));
  group_->Items()->Clear();
  EXPECT_EQ(group_->Count(), 0);
  EXPECT_EQ(group_->ItemIndex(), -1);
  EXPECT_EQ(Changes(), 2);
}

TEST_F(RadioGroupTest, ExchangingLinesTakesTheChoiceAlong) {
  Make({"a", "b", "c"});
  group_->SetItemIndex(0);
  group_->Items()->Exchange(0, 1);
  EXPECT_EQ(group_->ItemIndex(), 1);
  EXPECT_EQ(Button(0)->Caption(), "b");
  EXPECT_EQ(Button(1)->Caption(), "a");
  EXPECT_EQ(Checks(), std::vector<bool>({false, true, false}));
  group_->Items()->Exchange(2, 1);
  EXPECT_EQ(group_->ItemIndex(), 2);
  group_->Items()->Exchange(0, 1);
  EXPECT_EQ(group_->ItemIndex(), 2);
}

// The index and the buttons are already up to date when the events are compared, and OnChange must
// come before OnClick. A second click on the chosen radio button adds neither event, so the list
// still holds the first two.
TEST_F(RadioGroupTest, ClickingAButtonChoosesItThenChangesThenClicks) {
  Make({"a", "b", "c"});
  group_->SetItemIndex(0);
  events_.clear();
  ClickButton(2);
  EXPECT_EQ(group_->ItemIndex(), 2);
  EXPECT_EQ(Checks(), std::vector<bool>({false, false, true}));
  EXPECT_EQ(events_, std::vector<std::string>({"change", "click"}));
  // The chosen button clicked again changes nothing.
  ClickButton(2);
  EXPECT_EQ(events_.size(), 2u);
}

// A button added while the group is disabled must start disabled too, and later follow the group
// when it is enabled again. This covers both the pass to existing buttons and the state given to
// new ones.
TEST_F(RadioGroupTest, EnabledGoesOverToTheButtons) {
  Make({"a", "b"});
  group_->SetEnabled(false);
  EXPECT_FALSE(Button(0)->Enabled());
  EXPECT_FALSE(Button(1)->Enabled());
  group_->Items()->Add("c");
  EXPECT_FALSE(Button(2)->Enabled());
  group_->SetEnabled(true);
  EXPECT_TRUE(Button(2)->Enabled());
}

// The index is set before the items exist, as a stored form may do. Clamping at that moment would
// lose it, since with no buttons each value would become -1. So it is kept as given, even 5, and
// is brought into range only when loading ends: with three items 5 becomes 2.
TEST(PanelGroupLoading, TheStoredChoiceIsRestoredWithoutAClick) {
  const struct {
    const char* Name;
    Integer Stored;
    Integer Want;
  } cases[] = {
      {"a choice among the items", 1, 1},
      {"a choice past the items names the last", 5, 2},
      {"no choice", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm form(nullptr);
    form.BeginLoading();
    // The group is created after the form's BeginLoading, and this order is what makes it load
    // together with its owner.
    auto* group = new TPanelRadioGroup(&form);
    group->SetParent(&form);
    int events = 0;
    group->OnChange = [&](TObject*) { ++events; };
    group->OnClick = [&](TObject*) { ++events; };
    group->SetItemIndex(c.Stored);
    group->Items()->Add("a");
    group->Items()->Add("b");
    group->Items()->Add("c");
    // No buttons are made while loading, although the three lines are already stored; they appear
    // at EndLoading.
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(group->ItemIndex(), c.Stored);
    form.EndLoading();
    EXPECT_EQ(group->Count(), 3);
    EXPECT_EQ(group->ItemIndex(), c.Want);
    for (Integer i = 0; i < 3; ++i) EXPECT_EQ(group->ButtonList()->GetButtonChecked(i), i == c.Want);
    // Restoring the choice checks a button, but neither OnChange nor OnClick may run for it.
    EXPECT_EQ(events, 0);
  }
}

// Reading and writing treat a bad index differently: Checked answers false, SetChecked raises
// EListError and does so before OnChange can fire.
TEST_F(CheckGroupTest, CheckedReadsAndSetsWithTheListsIndexRule) {
  Make({"1", "2", "3"});
  EXPECT_FALSE(group_->Checked(7));
  EXPECT_FALSE(group_->Checked(-1));
  EXPECT_THROW(group_->SetChecked(7, true), EListError);
  EXPECT_EQ(Changes(), 0);
  group_->SetChecked(1, true);
  EXPECT_TRUE(group_->Checked(1));
  EXPECT_EQ(group_->ItemIndex(), 1);
  // Every setting fires OnChange, also one that changes nothing; unchecking keeps the item index.
  group_->SetChecked(1, true);
  group_->SetChecked(2, false);
  EXPECT_EQ(group_->ItemIndex(), 1);
  // The three changes are checking box 1, checking it again and unchecking box 2, which was not
  // checked. A radio group would have stayed silent for the last two.
  EXPECT_EQ(Changes(), 3);
  EXPECT_EQ(events_.size(), 3u);  // no click of the group
}

// The second click unchecks the box, yet the item index stays at 2, because it names the box last
// clicked and not one that is checked. Both clicks fire the pair of events, which makes four.
TEST_F(CheckGroupTest, ClickingABoxSetsTheItemIndexThenChangesThenClicks) {
  Make({"1", "2", "3"});
  ClickButton(2);
  EXPECT_TRUE(group_->Checked(2));
  EXPECT_EQ(group_->ItemIndex(), 2);
  EXPECT_EQ(events_, std::vector<std::string>({"change", "click"}));
  ClickButton(2);
  EXPECT_FALSE(group_->Checked(2));
  EXPECT_EQ(group_->ItemIndex(), 2);
  EXPECT_EQ(events_.size(), 4u);
}

// The check travels with its line from position 0 to 2, and the caption "3" comes to position 0 in
// return.
TEST_F(CheckGroupTest, ExchangingLinesSwapsTheChecks) {
  Make({"1", "2", "3"});
  group_->SetChecked(0, true);
  group_->Items()->Exchange(0, 2);
  EXPECT_EQ(Checks(), std::vector<bool>({false, false, true}));
  EXPECT_EQ(Button(0)->Caption(), "3");
}

// A group whose user may change nothing.
class TFixedRadioGroup : public TPanelRadioGroup {
 public:
  using TPanelRadioGroup::TPanelRadioGroup;
  bool UserMayChange() const override { return false; }
};
class TFixedCheckGroup : public TPanelCheckGroup {
 public:
  using TPanelCheckGroup::TPanelCheckGroup;
  bool UserMayChange() const override { return false; }
};

// A refusal must undo what the click did to the buttons: the radio group shows item 0 again and
// the box stays unchecked.
TEST(PanelGroupUserMayChange, ARefusedClickLeavesTheGroupAsItWas) {
  TForm form(nullptr);
  auto* radio = new TFixedRadioGroup(&form);
  radio->SetParent(&form);
  radio->Items()->Add("a");
  radio->Items()->Add("b");
  auto* check = new TFixedCheckGroup(&form);
  check->SetParent(&form);
  // The second group is moved below the first, so that neither covers the buttons the test
  // presses.
  check->SetTop(radio->Height() + 10);
  check->Items()->Add("a");
  int changes = 0;
  radio->OnChange = [&](TObject*) { ++changes; };
  check->OnChange = [&](TObject*) { ++changes; };
  // Setting the index from the program is not subject to UserMayChange. It succeeds and accounts
  // for the single change counted at the end.
  radio->SetItemIndex(0);
  form.Show();
  for (TWinControl* button : {radio->ButtonList()->Button(1), check->ButtonList()->Button(0)}) {
    PressControl(button, mbLeft, 0, 6, button->Height() / 2);
  }
  EXPECT_EQ(radio->ItemIndex(), 0);
  EXPECT_TRUE(radio->ButtonList()->GetButtonChecked(0));
  EXPECT_FALSE(radio->ButtonList()->GetButtonChecked(1));
  EXPECT_FALSE(check->Checked(0));
  EXPECT_EQ(changes, 1);  // only the program's choice
}

// Finds the smallest rectangle around the non-white pixels and requires it to lie inside the
// expected text cell. Bevel and frame are off, there are no items and the background is white, so
// the caption is the only thing that leaves ink. For the middle position with a text width of 40,
// the cell runs from y = 30 to 70.
TEST(PanelGroupPaint, TheCaptionStandsWhereCaptionPosSays) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* group = new TPanelRadioGroup(&form);
  group->SetParent(&form);
  group->SetBounds(0, 0, 180, 100);
  group->SetBevelOuter(bvNone);
  group->SetDrawGroupFrame(false);
  group->SetColor(clWhite);
  group->Font()->SetColor(clBlack);
  group->SetCaption("Wide");
  form.Show();
  TBitmap measure;
  measure.Canvas()->SetFont(group->Font());
  const Integer w = measure.Canvas()->TextWidth("Wide");
  const Integer tm = measure.Canvas()->TextHeight("0");
  const struct {
    const char* Name;
    TCaptionPos Pos;
    TRect Cell;  // where the caption's text cell stands
  } cases[] = {
      {"top left", cpTopLeft, Rect(8, 0, 8 + w, tm)},
      {"top centre", cpTopCenter, Rect((180 - w) / 2, 0, (180 - w) / 2 + w, tm)},
      {"top right", cpTopRight, Rect(180 - w - 8, 0, 180 - 8, tm)},
      {"left, from the top", cpLeftTop, Rect(1, 8, 1 + tm, 8 + w)},
      {"left, in the middle", cpLeftMiddle, Rect(1, (w + 100) / 2 - w, 1 + tm, (w + 100) / 2)},
      {"left, from the bottom", cpLeftBottom, Rect(1, 92 - w, 1 + tm, 92)},
      {"left, across", cpLeftCenter, Rect(2, (100 - tm) / 2, 2 + w, (100 - tm) / 2 + tm)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    group->SetCaptionPos(c.Pos);
    std::unique_ptr<TBitmap> grab(GrabControl(group));
    // The rectangle starts inside out, so the first inked pixel sets all four sides. If nothing is
    // painted, Right stays below Left and the ASSERT_GT after the loops stops the test.
    TRect ink{1000, 1000, -1, -1};
    for (Integer y = 0; y < 100; ++y) {
      for (Integer x = 0; x < 180; ++x) {
        if (grab->Canvas()->Pixels(x, y) == clWhite) continue;
        // Right and Bottom are exclusive, as in the cells compared below, hence the + 1.
        ink = Rect(std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1),
                   std::max(ink.Bottom, y + 1));
      }
    }
    ASSERT_GT(ink.Right, ink.Left);
    EXPECT_GE(ink.Left, c.Cell.Left);
    EXPECT_GE(ink.Top, c.Cell.Top);
    EXPECT_LE(ink.Right, c.Cell.Right);
    EXPECT_LE(ink.Bottom, c.Cell.Bottom);
    // The ink fills most of the cell's long side.
    const bool upwards = c.Pos >= cpLeftTop && c.Pos <= cpLeftBottom;
    // Lying inside the cell alone would also accept a caption that is cut off or turned the wrong
    // way. Text running upwards is measured by its height, other text by its width; at a width of
    // 40 the ink must exceed 30 pixels.
    EXPECT_GT(upwards ? ink.Height() : ink.Width(), w * 3 / 4);
  }
}

// The etched look comes from a shadow line with a highlight line one pixel further right or down,
// at the top and left as well as at the bottom. The empty caption leaves the top line unbroken at
// x = 90, where it is probed. With a line height of 13, h is 6: shadow at y = 6, highlight at 7
// and plain face colour at 5.
TEST(PanelGroupPaint, TheGroupFrameIsEtchedBelowHalfTheCaptionLine) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* group = new TPanelCheckGroup(&form);
  group->SetParent(&form);
  group->SetBounds(0, 0, 180, 100);
  group->SetCaption("");
  form.Show();
  TBitmap measure;
  measure.Canvas()->SetFont(group->Font());
  const Integer h = measure.Canvas()->TextHeight("0") / 2;
  std::unique_ptr<TBitmap> grab(GrabControl(group));
  TCanvas* canvas = grab->Canvas();
  // The raised bevel on the edge, then one pixel more: the frame starts at (2, h) and ends at (177, 97).
  EXPECT_EQ(canvas->Pixels(0, 50), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixels(179, 50), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixels(2, 50), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixels(3, 50), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixels(90, h), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixels(90, h + 1), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixels(90, 96), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixels(90, 97), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixels(90, h - 1), ColorToRGB(clBtnFace));
}

}  // namespace
