/*
 * Runs combo boxes and list boxes through changes made by the program, the keyboard and the mouse,
 * and compares the control's properties, the Qt widget beneath it and the events fired. Most tests
 * start from the same five items put in by Fill, so the indexes expected later refer to that
 * order. One table of item changes is run against both kinds of control, which must agree on where
 * the choice ends up. Tests that send keys or the mouse, or that grab the painted control, first
 * put it on a form and show it.
 */
#include "platform/vcl/std_lists.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/widget_test_util.h"

namespace {

// Clears first, so a second call on the same list gives five items again and not ten. The tests
// name items by place: 0 主食, 1 副菜, 2 主菜, 3 牛乳, 4 果物.
void Fill(TStrings* Items) {
  Items->Clear();
  for (const char* item : {"主食", "副菜", "主菜", "牛乳", "果物"}) Items->Add(item);
}

// ItemIndex 2 ("主菜") of five items, then one change of the items.
struct TItemsCase {
  const char* name;
  std::function<void(TStrings*)> change;
  // The index the choice must have after the change, or -1 when nothing is chosen any more.
  Integer expected;
};

// The choice belongs to the item, not to the row: an insert at 2 pushes 主菜 to 3, and deleting row
// 1 pulls it to 1. A move counts as losing it: after Move(2, 0) 主菜 is still in the list at 0, yet
// the expected index is -1.
const TItemsCase kItemsCases[] = {
    {"an item put in before it", [](TStrings* i) { i->Insert(0, "間食"); }, 3},
    {"an item put in at its place", [](TStrings* i) { i->Insert(2, "間食"); }, 3},
    {"an item put in after it", [](TStrings* i) { i->Insert(3, "間食"); }, 2},
    {"an item added at the end", [](TStrings* i) { i->Add("間食"); }, 2},
    {"an item taken out before it", [](TStrings* i) { i->Delete(1); }, 1},
    {"an item taken out after it", [](TStrings* i) { i->Delete(4); }, 2},
    {"the item itself taken out", [](TStrings* i) { i->Delete(2); }, -1},
    {"its text replaced", [](TStrings* i) { i->Put(2, "主菜２"); }, 2},
    {"the item moved away", [](TStrings* i) { i->Move(2, 0); }, -1},
    {"two others exchanged", [](TStrings* i) { i->Exchange(0, 1); }, 2},
    {"the items cleared", [](TStrings* i) { i->Clear(); }, -1},
};

TEST(ComboBox, ItemIndexFollowsItsItemWhenTheItemsChange) {
  for (const auto& c : kItemsCases) {
    SCOPED_TRACE(c.name);
    // A new control for each case, so that no case starts from the items or the choice another one
    // left.
    TComboBox combo(nullptr);
    combo.SetStyle(csDropDownList);
    Fill(combo.Items());
    combo.SetItemIndex(2);
    c.change(combo.Items());
    EXPECT_EQ(combo.ItemIndex(), c.expected);
    // The widget keeps an index of its own, so it is checked too; otherwise the property could be
    // right while the screen shows another item.
    EXPECT_EQ(static_cast<QComboBox*>(combo.Widget())->currentIndex(), c.expected);
    // Strings is read after the change, so in the replaced case the box must show 主菜２ and not the
    // text it had when the item was chosen.
    EXPECT_EQ(combo.Text(), c.expected >= 0 ? combo.Items()->Strings(c.expected) : AnsiString());
  }
}

TEST(ListBox, ItemIndexFollowsItsItemWhenTheItemsChange) {
  for (const auto& c : kItemsCases) {
    SCOPED_TRACE(c.name);
    TListBox list(nullptr);
    Fill(list.Items());
    list.SetItemIndex(2);
    c.change(list.Items());
    EXPECT_EQ(list.ItemIndex(), c.expected);
    const auto* widget = static_cast<QListWidget*>(list.Widget());
    EXPECT_EQ(widget->currentRow(), c.expected);
    // In a QListWidget the current row and the selected rows are separate states, so a right
    // currentRow does not prove that the highlight moved with it, or that it went away at -1.
    EXPECT_EQ(static_cast<Integer>(widget->selectedItems().size()), c.expected >= 0 ? 1 : 0);
    // Every row is compared, so an insert, move or exchange that reached the strings but not the
    // widget's rows shows up here.
    for (Integer i = 0; i < list.Items()->Count(); ++i) {
      EXPECT_EQ(FromQString(widget->item(i)->text()), list.Items()->Strings(i));
    }
  }
}

TEST(ComboBox, TextAndItemIndexAsEachStyleKeepsThem) {
  TComboBox list(nullptr);
  list.SetStyle(csDropDownList);
  Fill(list.Items());
  list.SetText("牛乳");
  EXPECT_EQ(list.ItemIndex(), 3);
  list.SetText("ない");  // no such item: the choice stays
  EXPECT_EQ(list.ItemIndex(), 3);
  EXPECT_EQ(list.Text(), "牛乳");
  // An index past the end is held to the last item, 99 becoming 4 of five items, and one below -1
  // becomes -1, which also empties the text.
  list.SetItemIndex(99);
  EXPECT_EQ(list.ItemIndex(), 4);
  list.SetItemIndex(-5);
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(list.Text(), "");

  // No style is set here, and in this default style the text is free: text that matches no item is
  // kept, and ItemIndex stays at 1 beside it.
  TComboBox edit(nullptr);
  Fill(edit.Items());
  edit.SetItemIndex(1);
  EXPECT_EQ(edit.Text(), "副菜");
  edit.SetText("自由な文");
  EXPECT_EQ(edit.ItemIndex(), 1);
  EXPECT_EQ(edit.Text(), "自由な文");
  // Emptying the list leaves the edit's text; choosing no item empties it.
  edit.Items()->Clear();
  EXPECT_EQ(edit.Text(), "自由な文");
  Fill(edit.Items());
  // Puts an item's text in the edit first, so that the -1 after it has something to empty.
  edit.SetItemIndex(0);
  edit.SetItemIndex(-1);
  EXPECT_EQ(edit.Text(), "");
}

// The two runs differ only in whether OnSelect is set. With it, a choice by key fires OnClick and
// then OnSelect, and OnChange stays silent; without it, OnChange comes in its place.
TEST(ComboBox, ChoosingByTheKeyboardFiresOnSelectOrElseOnChangeAndTheProgramFiresNothing) {
  for (bool withSelect : {true, false}) {
    SCOPED_TRACE(withSelect ? "with OnSelect" : "without OnSelect");
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csDropDownList);
    Fill(combo->Items());
    std::vector<std::string> events;
    combo->OnClick = [&](TObject*) { events.push_back("click " + combo->Text()); };
    combo->OnChange = [&](TObject*) { events.push_back("change " + combo->Text()); };
    if (withSelect) combo->OnSelect = [&](TObject*) { events.push_back("select " + combo->Text()); };
    // The handlers are already attached, so an event fired by the program's own choice would be
    // caught in the list.
    combo->SetItemIndex(0);
    EXPECT_TRUE(events.empty());
    form.Show();
    // SendKey types into whatever has the focus, so the box must be made active before the key is
    // sent.
    form.SetActiveControl(combo);
    SendKey(combo, VK_DOWN);
    EXPECT_EQ(form.ActiveControl(), combo);  // the arrow stays in the box
    EXPECT_EQ(combo->ItemIndex(), 1);
    const std::string second = withSelect ? "select 副菜" : "change 副菜";
    // The whole list is compared, which fixes both the order and the count. Each entry holds the
    // text read inside the handler, so the new choice has to be in place before the first event
    // fires.
    EXPECT_EQ(events, (std::vector<std::string>{"click 副菜", second}));
  }
}

TEST(ComboBox, TypingFiresOnChangeWithinMaxLengthBytesAndInTheCharCase) {
  TComboBox combo(nullptr);
  Fill(combo.Items());
  // The limit counts bytes: after AB, c makes 3 and あ, taking two, makes 5, so い no longer fits.
  // Counted in characters, all of ABCあい would have passed.
  combo.SetMaxLength(5);
  combo.SetCharCase(ecUpperCase);
  int changes = 0;
  combo.OnChange = [&](TObject*) { ++changes; };
  combo.SetText("ab");
  EXPECT_EQ(changes, 0);
  QLineEdit* edit = static_cast<QComboBox*>(combo.Widget())->lineEdit();
  ASSERT_NE(edit, nullptr);
  // Puts the cursor behind "ab", so that the committed text is appended to it.
  edit->setCursorPosition(2);
  Commit(edit, "cあい");
  EXPECT_EQ(combo.Text(), "ABCあ");
  // One commit of several characters is one change, and the SetText before it added none.
  EXPECT_EQ(changes, 1);
}

TEST(ComboBox, AnOwnerDrawnBoxPaintsItsChosenItemThroughOnDrawItem) {
  TForm form(nullptr);
  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  combo->SetBounds(0, 0, 120, 24);
  combo->SetStyle(csOwnerDrawFixed);
  Fill(combo->Items());
  combo->SetItemIndex(3);
  std::vector<Integer> drawn;
  // Overwritten at each call of the handler, so after the grab it belongs to the last item drawn,
  // as drawn.back() does.
  TOwnerDrawState faceState = 0;
  combo->OnDrawItem = [&](TWinControl* Control, Integer Index, const TRect& R, TOwnerDrawState State) {
    drawn.push_back(Index);
    faceState = State;
    TCanvas* canvas = static_cast<TComboBox*>(Control)->Canvas();
    canvas->Brush()->SetColor(clLime);
    canvas->FillRect(R);
  };
  form.Show();
  // The grab renders the widget into a bitmap, which calls the handler again; the bitmap is the
  // caller's to free.
  const std::unique_ptr<TBitmap> grab(GrabControl(combo));
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), 3);
  // This flag marks the drawing of the box's own face, as against a row of the dropped list.
  EXPECT_TRUE(faceState & odComboBoxEdit);
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor(30, 12)), clLime);
}

TEST(ComboBox, ItemsPutInLeaveTheEditsTextAsItWas) {
  TForm form(nullptr);
  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  // A QComboBox left to itself makes its first item current when items go into an empty box. Here
  // the text must stay empty and the index -1.
  combo->Items()->SetCommaText("x,y");
  EXPECT_EQ(combo->Text(), "");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetText("typed");
  combo->Items()->Insert(0, "w");
  EXPECT_EQ(combo->Text(), "typed");
}

TEST(ComboBox, DroppingDownFiresOnDropDownAndClosingOnCloseUp) {
  TForm form(nullptr);
  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  Fill(combo->Items());
  combo->SetDropDownCount(3);
  std::vector<std::string> events;
  combo->OnDropDown = [&](TObject*) { events.push_back("down"); };
  combo->OnCloseUp = [&](TObject*) { events.push_back("up"); };
  form.Show();
  // Unlike a choice made by the program, opening and closing by the program does fire its events.
  combo->SetDroppedDown(true);
  EXPECT_TRUE(combo->DroppedDown());
  combo->SetDroppedDown(false);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(static_cast<QComboBox*>(combo->Widget())->maxVisibleItems(), 3);
}

TEST(ListBox, TheKeyboardMovesTheChoiceAndFiresOnClickTheProgramDoesNot) {
  TForm form(nullptr);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  Fill(list->Items());
  std::vector<Integer> clicks;
  list->OnClick = [&](TObject*) { clicks.push_back(list->ItemIndex()); };
  // Made with OnClick already attached: clicks must later hold only 2 and 3, the rows the two keys
  // reached, and no 1 from this call.
  list->SetItemIndex(1);
  form.Show();
  form.SetActiveControl(list);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(clicks, (std::vector<Integer>{2, 3}));
  EXPECT_TRUE(list->Selected(3));
  EXPECT_FALSE(list->Selected(1));
  // With five items, 5 is the first index out of range, and asking for it throws rather than
  // answering false.
  EXPECT_THROW(list->Selected(5), EListError);
}

TEST(ListBox, AClickOnAnItemChoosesItBeforeOnClick) {
  TForm form(nullptr);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  Fill(list->Items());
  form.Show();
  // A value that ItemIndex does not take, so a handler that never ran can be told from one that
  // saw no choice (-1).
  Integer seen = -2;
  list->OnClick = [&](TObject*) { seen = list->ItemIndex(); };
  const TRect r = list->ItemRect(2);
  QWidget* viewport = static_cast<QListWidget*>(list->Widget())->viewport();
  // ItemRect counts from the control's corner, but the mouse events go to the viewport, which a
  // frame can shift, so the point is converted first.
  const QPoint at = viewport->mapFrom(list->Widget(), QPoint(r.Left + 5, r.Top + r.Height() / 2));
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(list->ItemAtPos(Point(r.Left + 5, r.Top + 1), true), 2);
  // Near the bottom edge, below the last row: asked for existing items only, the answer is -1,
  // otherwise it is the item count, 5.
  EXPECT_EQ(list->ItemAtPos(Point(5, list->Height() - 3), true), -1);
  EXPECT_EQ(list->ItemAtPos(Point(5, list->Height() - 3), false), 5);
}

TEST(ListBox, MultiSelectKeepsEachItemsChoiceAndSortedPutsItemsInOrder) {
  TListBox list(nullptr);
  list.SetMultiSelect(true);
  Fill(list.Items());
  list.SetSelected(1, true);
  list.SetSelected(3, true);
  EXPECT_EQ(list.SelCount(), 2);
  list.Items()->Insert(0, "間食");
  // The insert at 0 shifts the choices from 1 and 3 to 2 and 4. Row 3 now holds 主菜, which was
  // never chosen, so choices kept by row number would fail here.
  EXPECT_TRUE(list.Selected(2));
  EXPECT_TRUE(list.Selected(4));
  EXPECT_FALSE(list.Selected(3));
  list.ClearSelection();
  EXPECT_EQ(list.SelCount(), 0);

  TListBox sorted(nullptr);
  // Set while the list is empty, so each Add has to find the place of its item by itself.
  sorted.SetSorted(true);
  for (const char* s : {"cherry", "Apple", "banana"}) sorted.Items()->Add(s);
  EXPECT_EQ(sorted.Items()->CommaText(), "Apple,banana,cherry");
}

TEST(ListBox, TopIndexScrollsTheFirstItemShown) {
  TForm form(nullptr);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->SetHeight(60);
  // Far more rows than a height of 60 can show, so enough of them follow row 12 for it to scroll
  // to the top.
  for (int i = 0; i < 30; ++i) list->Items()->Add("行" + std::to_string(i));
  form.Show();
  EXPECT_EQ(list->TopIndex(), 0);
  list->SetTopIndex(12);
  EXPECT_EQ(list->TopIndex(), 12);
}

TEST(ListBox, AnOwnerDrawnListPaintsEachRowItemHeightHigh) {
  TForm form(nullptr);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 100, 100);
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(20);
  Fill(list->Items());
  list->SetItemIndex(1);
  std::vector<std::pair<Integer, TRect>> rows;
  std::vector<TOwnerDrawState> states;
  list->OnDrawItem = [&](TWinControl*, Integer Index, const TRect& R, TOwnerDrawState State) {
    rows.push_back({Index, R});
    states.push_back(State);
    // Only row 1 is red, so the pixel read at the end tells its row from the ones around it.
    list->Canvas()->Brush()->SetColor(Index == 1 ? clRed : clWhite);
    list->Canvas()->FillRect(R);
  };
  form.Show();
  const std::unique_ptr<TBitmap> grab(GrabControl(list));
  // Stops the test before rows[0] and rows[1] are read from a list too short for them.
  ASSERT_GE(rows.size(), 4u);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(rows[1].second.Top - rows[0].second.Top, 20);
  EXPECT_EQ(rows[1].second.Height(), 20);
  // Row 1 (the chosen one) is red on the screen.
  const TRect r = list->ItemRect(1);
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor(r.Left + 10, r.Top + 10)), clRed);
}

}  // namespace
