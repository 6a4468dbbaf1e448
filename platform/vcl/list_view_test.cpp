/*
 * Drives a TListView on a form and checks both sides of it: the item objects through their own
 * methods, and the QTreeWidget beneath through Cell and the header. The fixture builds a
 * three-column report view and logs each selection event as the caption with + for a gain or - for
 * a loss. Tests clear the log before the step whose events they compare.
 */
#include "platform/vcl/list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/qt_text.h"

namespace {

class ListViewTest : public testing::Test {
 protected:
  void SetUp() override {
    View = new TListView(&Form);
    View->SetParent(&Form);
    View->SetBounds(0, 0, 400, 300);
    // The report style is needed for Cell to find sub-items, as the other styles give the tree a
    // single column.
    View->SetViewStyle(vsReport);
    for (const char* title : {"料理名", "主食", "副菜"}) View->Columns()->Add()->SetCaption(title);
    View->Columns()->Items(0)->SetWidth(220);
    View->OnSelectItem = [this](TObject*, TListItem* Item, bool Selected) {
      Log.push_back(Item->Caption() + (Selected ? "+" : "-"));
    };
  }
  // The caption is set after the item is added, so in a sorted view this call may move the item;
  // the pointer stays good for adding the sub-items.
  TListItem* AddDish(const AnsiString& Name, const AnsiString& Shushoku, const AnsiString& Fukusai) {
    TListItem* item = View->Items()->Add();
    item->SetCaption(Name);
    item->SubItems()->Add(Shushoku);
    item->SubItems()->Add(Fukusai);
    return item;
  }
  // Reads the text from the tree, so a change that reached only the item object would fail the
  // test.
  AnsiString Cell(int Row, int Column) const {
    return FromQString(static_cast<QTreeWidget*>(View->Widget())->topLevelItem(Row)->text(Column));
  }
  TForm Form{nullptr};
  TListView* View = nullptr;
  std::vector<AnsiString> Log;
};

TEST_F(ListViewTest, ReportRowsShowTheCaptionAndTheSubItemsInTheirColumns) {
  AddDish("ご飯", "1.5", "0");
  TListItem* soup = AddDish("味噌汁", "0", "1");
  EXPECT_EQ(Cell(0, 0), "ご飯");
  EXPECT_EQ(Cell(0, 1), "1.5");
  EXPECT_EQ(Cell(1, 2), "1");
  soup->SubItems()->Put(1, "0.5");
  EXPECT_EQ(Cell(1, 2), "0.5");
  int tag = 7;
  soup->SetData(&tag);
  EXPECT_EQ(View->Items()->Item(1)->Data(), &tag);
  EXPECT_EQ(static_cast<QTreeWidget*>(View->Widget())->header()->sectionSize(0), 220);
}

// The steps build on each other: each starts from the selection the one before left, so their
// order matters.
TEST_F(ListViewTest, EverySelectionChangeReportsTheLossBeforeTheGain) {
  AddDish("ご飯", "1", "0");
  AddDish("味噌汁", "0", "1");
  AddDish("焼き魚", "0", "0");
  const struct {
    const char* name;
    std::function<void()> change;
    Integer index;
    std::vector<AnsiString> log;
  } steps[] = {
      {"first", [&] { View->SetItemIndex(0); }, 0, {"ご飯+"}},
      {"another", [&] { View->Items()->Item(2)->SetSelected(true); }, 2, {"ご飯-", "焼き魚+"}},
      {"the same again", [&] { View->SetSelected(View->Items()->Item(2)); }, 2, {}},
      {"none", [&] { View->SetItemIndex(-1); }, -1, {"焼き魚-"}},
      {"by the item", [&] { View->Items()->Item(1)->SetSelected(true); }, 1, {"味噌汁+"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    Log.clear();
    s.change();
    EXPECT_EQ(View->ItemIndex(), s.index);
    EXPECT_EQ(Log, s.log);
    EXPECT_EQ(View->SelCount(), s.index < 0 ? 0 : 1);
  }
}

// The deleted item has left the list by the time selections are compared, so its loss is not
// logged.
TEST_F(ListViewTest, DeletingTheSelectedItemLeavesNoSelectionWithoutAnEvent) {
  AddDish("ご飯", "1", "0");
  AddDish("味噌汁", "0", "1");
  View->SetItemIndex(1);
  Log.clear();
  View->Items()->Delete(1);
  EXPECT_EQ(View->ItemIndex(), -1);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(View->Items()->Count(), 1);
  EXPECT_THROW(View->Items()->Item(1), EListError);
  View->Items()->Clear();
  EXPECT_EQ(View->Items()->Count(), 0);
  EXPECT_EQ(View->Selected(), nullptr);
}

TEST_F(ListViewTest, ASortedViewKeepsItsItemsInCaptionOrder) {
  View->SetSortType(stText);
  // "A" is added after "b" but sorts before it, so the final order Abc shows that setting a
  // caption moves the item.
  for (const char* name : {"b", "A", "c"}) AddDish(name, "0", "0");
  auto order = [&] {
    std::string text;
    for (Integer i = 0; i < View->Items()->Count(); ++i) text += View->Items()->Item(i)->Caption();
    return text;
  };
  EXPECT_EQ(order(), "Abc");
  EXPECT_EQ(Cell(0, 0), "A");
  // Renaming the first item to "d" sends it to the end, and its index has to follow.
  View->Items()->Item(0)->SetCaption("d");
  EXPECT_EQ(order(), "bcd");
  EXPECT_EQ(View->Items()->Item(2)->Index(), 2);
}

TEST_F(ListViewTest, ItemsAreFoundByTheirPlaceOnTheScreen) {
  // Thirty rows are meant to overfill the 300-pixel view, so that there is something to scroll.
  for (int i = 0; i < 30; ++i) AddDish("料理" + std::to_string(i), "0", "0");
  TListItem* item = View->Items()->Item(3);
  const TRect r = item->DisplayRect(drBounds);
  // The rectangle from DisplayRect is fed back to GetItemAt, so both must use the same
  // coordinates, header included.
  EXPECT_EQ(View->GetItemAt(r.Left + 5, (r.Top + r.Bottom) / 2), item);
  EXPECT_EQ(View->TopItem(), View->Items()->Item(0));
  EXPECT_GT(View->VisibleRowCount(), 3);
  // Five row heights in pixels put item 5 exactly at the top.
  View->Scroll(0, r.Height() * 5);
  EXPECT_EQ(View->TopItem(), View->Items()->Item(5));
  View->Items()->Item(29)->MakeVisible(false);
  const TRect last = View->Items()->Item(29)->DisplayRect(drBounds);
  EXPECT_GE(last.Top, 0);
  EXPECT_LE(last.Bottom, View->Height());
}

TEST_F(ListViewTest, PicturesComeFromSmallImagesAndColumnWidthsFollowTheHeader) {
  auto* images = new TImageList(&Form);
  TBitmap strip;
  strip.SetSize(32, 16);
  images->Add(&strip, nullptr);
  View->SetSmallImages(images);
  TListItem* item = AddDish("ご飯", "1", "0");
  // The test counts on the 32-pixel strip being cut into pictures so that index 1 exists and index
  // 5 does not.
  item->SetImageIndex(1);
  auto* tree = static_cast<QTreeWidget*>(View->Widget());
  EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
  item->SetImageIndex(5);
  EXPECT_TRUE(tree->topLevelItem(0)->icon(0).isNull());
  // Resizing the section directly stands for a person dragging the header, and the column must
  // take the new width.
  tree->header()->resizeSection(1, 77);
  EXPECT_EQ(View->Columns()->Items(1)->Width(), 77);
  // Freeing the list while the view still uses it must reset the view's pointer.
  delete images;
  EXPECT_EQ(View->SmallImages(), nullptr);
}

}  // namespace
