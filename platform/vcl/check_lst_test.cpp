/*
 * Runs TCheckListBox on its real Qt widget, so a QApplication must exist first. States are set
 * through the list's own methods, which stay silent, while a user's click is imitated on the Qt
 * item beneath, which reaches the list through itemChanged. The last test shows a form and
 * measures where the items land.
 */
#include "platform/vcl/check_lst.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"

namespace {

// What Qt does when the user clicks an item's box: it turns the box it shows.
void ClickBox(TCheckListBox* List, int Row) {
  // Changing the Qt item directly leaves the list's kept state behind the shown box. The list's
  // handler sees the difference, works out the next state from the kept one and overwrites the
  // box. So a click on an unchecked box that shows checked here may still end up grayed.
  QListWidgetItem* item = static_cast<QListWidget*>(List->Widget())->item(Row);
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// A grayed item counts as false, because Checked holds for cbChecked alone.
std::vector<bool> CheckedOf(const TCheckListBox& List) {
  std::vector<bool> result;
  for (Integer i = 0; i < List.Items()->Count(); ++i) result.push_back(List.Checked(i));
  return result;
}

TEST(CheckListBox, CheckedGoesWithItsItemWhenTheItemsChange) {
  const struct {
    const char* name;
    std::function<void(TStrings*)> change;
    std::vector<bool> expected;
  } cases[] = {
      {"an item put in at the top", [](TStrings* i) { i->Insert(0, "血栓"); }, {false, false, true, false, true}},
      {"the first item taken out", [](TStrings* i) { i->Delete(0); }, {true, false, true}},
      {"a checked item taken out", [](TStrings* i) { i->Delete(1); }, {false, false, true}},
      {"a checked item's text replaced", [](TStrings* i) { i->Put(1, "２型糖尿病"); }, {false, true, false, true}},
      {"an item added", [](TStrings* i) { i->Add("痛風"); }, {false, true, false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCheckListBox list(nullptr);
    for (const char* s : {"高血圧", "糖尿病", "動脈硬化", "腎不全"}) list.Items()->Add(s);
    // Each case starts from {false, true, false, true}. An insert at 0 moves the checks from rows
    // 1 and 3 to 2 and 4; deleting row 1 takes its check away and moves the other to 2.
    list.SetChecked(1, true);
    list.SetChecked(3, true);
    c.change(list.Items());
    EXPECT_EQ(CheckedOf(list), c.expected);
  }
}

TEST(CheckListBox, AClickTurnsTheBoxInThePlatformsOrderAndFiresOnClickCheck) {
  for (bool allowGrayed : {false, true}) {
    SCOPED_TRACE(allowGrayed ? "three states" : "two states");
    TCheckListBox list(nullptr);
    for (const char* s : {"高血圧", "糖尿病"}) list.Items()->Add(s);
    list.SetAllowGrayed(allowGrayed);
    std::vector<TCheckBoxState> seen;
    // The state is read inside the event, so this also shows that it turned before the event
    // fired.
    list.OnClickCheck = [&](TObject*) { seen.push_back(list.State(1)); };
    list.SetChecked(0, true);  // the program's change fires nothing
    for (int i = 0; i < 3; ++i) ClickBox(&list, 1);
    const std::vector<TCheckBoxState> expected =
        allowGrayed ? std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}
                    : std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbChecked};
    // Exactly three entries: neither SetChecked above nor the list's own correction of the box
    // added one.
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(list.Checked(0));
  }
}

TEST(CheckListBox, IndexedPropertiesRefuseAnIndexOutsideTheItems) {
  TCheckListBox list(nullptr);
  list.Items()->Add("高血圧");
  // With one item, index 1 equals the count and is the first one refused.
  EXPECT_THROW(list.Checked(1), EListError);
  EXPECT_THROW(list.SetChecked(-1, true), EListError);
  list.SetItemEnabled(0, false);
  EXPECT_FALSE(list.ItemEnabled(0));
  // With AllowDisabled false the disabled item is passed over; the default in the next call
  // reaches it.
  list.CheckAll(cbChecked, true, false);
  EXPECT_FALSE(list.Checked(0));
  list.CheckAll(cbChecked);
  EXPECT_TRUE(list.Checked(0));
}

// A list of columns in a strip one item high, as a row of word choices: the items that fit the columns show
// whole, without a scroll bar over them; only more items than columns scroll sideways.
TEST(CheckListBox, ColumnsInAStripOneItemHighShowTheirItemsWholeUnlessTheyAreMore) {
  const struct {
    int words;
    int columns;
    bool scrolls;
  } cases[] = {{4, 5, false}, {5, 5, false}, {12, 12, false}, {8, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.words) + " words in " + std::to_string(c.columns) + " columns");
    TForm form(nullptr);
    form.SetClientWidth(660);
    form.SetClientHeight(100);
    auto* row = new TPanel(&form);
    row->SetParent(&form);
    row->SetAlign(alTop);
    row->SetHeight(26);
    auto* list = new TCheckListBox(&form);
    list->SetParent(row);
    list->SetAlign(alClient);
    list->SetColumns(5);
    for (int i = 0; i < c.words; ++i) list->Items()->Add("語" + std::to_string(i));
    // The column count changes after the items are in, so the layout has to follow a later change
    // too.
    list->SetColumns(c.columns);
    form.Show();
    // Lets pending layout events run, so that the scroll bars and item rectangles read below are
    // settled.
    QApplication::processEvents();
    auto* view = static_cast<QListWidget*>(list->Widget());
    EXPECT_EQ(view->horizontalScrollBar()->isVisible(), c.scrolls);
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    // Items beyond the last column lie outside the view, so the bounds below do not apply to them.
    if (c.scrolls) continue;
    for (int i = 0; i < c.words; ++i) {
      SCOPED_TRACE(i);
      const TRect item = list->ItemRect(i);
      EXPECT_GE(item.Top, 0);
      EXPECT_LE(item.Bottom, list->ClientHeight());
      EXPECT_LE(item.Right, list->ClientWidth());
    }
  }
}

}  // namespace
