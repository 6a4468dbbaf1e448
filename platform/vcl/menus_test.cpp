/*
 * Exercises menu item state, shortcut text conversion, popup menus and the effect of a main menu
 * on form layout. Item trees are built through NewItem, and CheckMarks reads one level back as a
 * string, so a single comparison covers the changed item and its siblings. Many tests are
 * sequences in which a step starts from the state the previous one left, so steps cannot be moved
 * on their own. The popup tests share a fixture that sends a context-menu event to a panel's
 * widget and counts the resulting OnPopup calls.
 */
#include "platform/vcl/menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"

namespace {

// Owner and Parent are independent: tests about freeing pass a null Owner, so that only the menu
// tree or the test itself releases the item.
TMenuItem* NewItem(TComponent* Owner, TMenuItem* Parent, const AnsiString& Caption) {
  auto* item = new TMenuItem(Owner);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

// Gives one character per direct child in index order, so "-x-xx" means items 1, 3 and 4 are
// checked; submenus are not visited.
std::string CheckMarks(const TMenuItem* Parent) {
  std::string marks;
  for (Integer i = 0; i < Parent->Count(); ++i) marks += Parent->Items(i)->Checked() ? 'x' : '-';
  return marks;
}

TEST(MenuItem, CheckingARadioItemUnchecksOnlyTheRadioItemsOfItsGroup) {
  // Items 0-2: radio items of group 1; item 3: a radio item of group 2; item 4: a plain check item.
  const struct {
    const char* name;
    int item;
    bool checked;
    const char* expected;
  } steps[] = {
      {"first of group 1", 0, true, "x----"},
      {"second of group 1 takes the mark", 1, true, "-x---"},
      {"group 2 keeps its own", 3, true, "-x-x-"},
      {"a plain item is nobody's sibling", 4, true, "-x-xx"},
      {"unchecking touches nobody", 1, false, "---xx"},
      {"the third of group 1", 2, true, "--xxx"},
  };
  TMenuItem root(nullptr);
  for (int i = 0; i < 5; ++i) {
    TMenuItem* item = NewItem(&root, &root, "項目" + std::to_string(i));
    item->SetRadioItem(i < 4);
    // Plain item 4 shares group index 2 with radio item 3, so the fourth step shows that an equal
    // index alone clears nothing: checking 4 leaves 3 marked.
    item->SetGroupIndex(i < 3 ? 1 : 2);
  }
  // The marks accumulate over the table: item 3 is checked in the third step and is still marked
  // in the last expected string.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    root.Items(s.item)->SetChecked(s.checked);
    EXPECT_EQ(CheckMarks(&root), s.expected);
  }
}

TEST(MenuItem, ACheckedItemJoiningAGroupOrBecomingARadioItemTakesTheGroupsMark) {
  TMenuItem root(nullptr);
  TMenuItem* a = NewItem(&root, &root, "A");
  TMenuItem* b = NewItem(&root, &root, "B");
  TMenuItem* c = NewItem(&root, &root, "C");
  for (TMenuItem* item : {a, b, c}) item->SetRadioItem(true);
  a->SetChecked(true);
  // Leaving group 0 before being checked lets b take a mark without clearing the one on a.
  b->SetGroupIndex(5);
  b->SetChecked(true);
  EXPECT_EQ(CheckMarks(&root), "xx-");
  // The item that joins keeps its mark and the one already in the group loses it, so "xx-" becomes
  // "-x-".
  b->SetGroupIndex(0);
  EXPECT_EQ(CheckMarks(&root), "-x-");
  // As a plain item c can be checked beside b; turning it back into a radio item while checked is
  // what clears b.
  c->SetRadioItem(false);
  c->SetChecked(true);
  c->SetRadioItem(true);
  EXPECT_EQ(CheckMarks(&root), "--x");
}

TEST(MenuItem, ClickRunsOnClickOnlyWhenEnabledAndAutoCheckFlipsTheMarkFirst) {
  TMenuItem item(nullptr);
  std::vector<bool> seen;
  // The handler stores the mark it sees: false without AutoCheck, then true and false because the
  // flip comes before the call. The disabled click must add no fourth entry.
  item.OnClick = [&](TObject*) { seen.push_back(item.Checked()); };
  item.Click();
  item.SetAutoCheck(true);
  item.Click();
  item.Click();
  item.SetEnabled(false);
  item.Click();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST(MenuItem, AChoiceThroughTheWidgetRunsTheSameClick) {
  TMenuItem item(nullptr);
  int clicks = 0;
  item.OnClick = [&](TObject*) { ++clicks; };
  // This enters from the Qt side instead of through Click(), yet must reach OnClick; the second
  // trigger, on a disabled item, must not raise the count.
  item.Handle()->trigger();
  item.SetEnabled(false);
  item.Handle()->trigger();
  EXPECT_EQ(clicks, 1);
}

TEST(MenuItem, ItemsAreAddedInsertedRemovedAndFreedByIndex) {
  TMenuItem root(nullptr);
  TMenuItem* a = NewItem(nullptr, &root, "A");
  TMenuItem* c = NewItem(nullptr, &root, "C");
  auto* b = new TMenuItem(nullptr);
  b->SetCaption("B");
  // Inserting at 1 pushes C from index 1 to 2, which the MenuIndex check below relies on.
  root.Insert(1, b);
  ASSERT_EQ(root.Count(), 3);
  EXPECT_EQ(root.Items(1), b);
  EXPECT_EQ(b->Parent(), &root);
  EXPECT_EQ(c->MenuIndex(), 2);
  EXPECT_THROW(root.Add(b), EMenuError);       // already has a parent
  // The rejected item is owned by root, so it is still freed although Insert throws and never
  // takes it in.
  EXPECT_THROW(root.Insert(5, new TMenuItem(&root)), EMenuError);
  EXPECT_THROW(root.Items(3), EMenuError);
  // Remove only detaches. With no owner and no parent left, the item has to be deleted by the
  // test.
  root.Remove(a);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(root.IndexOf(a), -1);
  EXPECT_THROW(root.Remove(a), EMenuError);
  delete a;
  // The order is B, C at this point; moving C to the front makes it the one Delete(0) frees and
  // leaves B as the only item.
  c->SetMenuIndex(0);
  EXPECT_EQ(root.Items(0), c);
  root.Delete(0);  // frees C
  ASSERT_EQ(root.Count(), 1);
  EXPECT_EQ(root.Items(0), b);
}

TEST(MenuItem, FreeingAnItemFreesItsSubmenuAndLeavesItsParent) {
  TMenuItem root(nullptr);
  TMenuItem* edit = NewItem(nullptr, &root, "編集");
  TMenuItem* cut = NewItem(nullptr, edit, "切り取り");
  bool freed = false;
  // Records that a watched component was destroyed. Freed must be set before a notification
  // arrives, because the handler writes through it unchecked.
  struct TWatch : TComponent {
    using TComponent::TComponent;
    bool* Freed = nullptr;
    void Notification(TComponent* C, TOperation Op) override {
      TComponent::Notification(C, Op);
      if (Op == opRemove) *Freed = true;
    }
  } watch(nullptr);
  watch.Freed = &freed;
  // The watch is placed on the child while only the parent is deleted, so the flag proves that the
  // submenu went with it.
  cut->FreeNotification(&watch);
  delete edit;
  EXPECT_TRUE(freed);
  EXPECT_EQ(root.Count(), 0);
}

TEST(MenuItem, FindComparesCaptionsWithoutTheirAcceleratorMarks) {
  TMenuItem root(nullptr);
  NewItem(&root, &root, "新規作成(&N)");
  TMenuItem* open = NewItem(&root, &root, "開く(&O)...");
  // The mark is ignored on both sides: a search text with or without "&" finds the item, but the
  // letter and its parentheses still have to match.
  EXPECT_EQ(root.Find("開く(O)..."), open);
  EXPECT_EQ(root.Find("開く(&O)..."), open);
  EXPECT_EQ(root.Find("閉じる"), nullptr);
}

TEST(Shortcuts, TextsAndHotkeysRoundTrip) {
  const struct {
    TShortCut shortCut;
    const char* text;
  } cases[] = {
      {ShortCut('S', ssCtrl), "Ctrl+S"},
      {ShortCut(VK_F1, 0), "F1"},
      {ShortCut('A', ssShift | ssCtrl), "Shift+Ctrl+A"},
      {ShortCut(VK_DELETE, 0), "Del"},
      {ShortCut(VK_RETURN, ssAlt), "Alt+Enter"},
  };
  // Both directions are checked on the same row, so each text must use the exact modifier order
  // that ShortCutToText produces, such as Shift before Ctrl.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.shortCut);
  }
  // The key code sits in the low byte and the modifier above it: 'S' is 0x53 and Ctrl adds 0x4000.
  EXPECT_EQ(ShortCut('S', ssCtrl), 0x4053);
  EXPECT_EQ(TextToShortCut("ctrl+s"), 0x4053);
  // A modifier without a key is no shortcut.
  EXPECT_EQ(TextToShortCut("Ctrl+"), scNone);
  const struct {
    const char* caption;
    const char* stripped;
  } hotkeys[] = {
      {"開く(&O)...", "開く(O)..."},
      {"&&Save", "&Save"},
      {"ソ&フト", "ソフト"},  // ソ ends in 0x5C, which is no mark either
      {"末尾&", "末尾"},
  };
  // A doubled "&" leaves one literal "&", while a lone one at the end simply disappears.
  for (const auto& h : hotkeys) {
    SCOPED_TRACE(h.caption);
    EXPECT_EQ(StripHotkey(h.caption), h.stripped);
  }
}

TEST(Menu, IsShortCutRunsOnlyAnEnabledVisibleItemUnderEnabledParents) {
  TPopupMenu menu(nullptr);
  TMenuItem* file = NewItem(&menu, menu.Items(), "ファイル");
  TMenuItem* save = NewItem(&menu, file, "上書き保存(&S)");
  TMenuItem* open = NewItem(&menu, file, "開く(&O)");
  save->SetShortCut(ShortCut('S', ssCtrl));
  open->SetShortCut(ShortCut('O', ssCtrl));
  int saved = 0;
  save->OnClick = [&](TObject*) { ++saved; };
  // IsShortCut does more than look up: a match also runs the item's OnClick, which is why saved
  // ends at 1 after the one successful call.
  EXPECT_TRUE(menu.IsShortCut('S', ssCtrl));
  EXPECT_FALSE(menu.IsShortCut('S', 0));
  save->SetEnabled(false);
  EXPECT_FALSE(menu.IsShortCut('S', ssCtrl));
  save->SetEnabled(true);
  // Hiding the parent blocks save although save itself is enabled and visible again.
  file->SetVisible(false);
  EXPECT_FALSE(menu.IsShortCut('S', ssCtrl));
  EXPECT_EQ(saved, 1);
  // The lookup obeys the same rule, so open is not found while its parent is hidden.
  EXPECT_EQ(menu.FindItemByShortCut(ShortCut('O', ssCtrl)), nullptr);
}

// Form owns both the panel and the menu, so the raw pointers are never deleted here and stay valid
// until the fixture is destroyed.
class PopupTest : public testing::Test {
 protected:
  void SetUp() override {
    Panel = new TPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(20, 30, 100, 50);
    Menu = new TPopupMenu(&Form);
    Menu->OnPopup = [this](TObject*) { ++Popups; };
    Panel->SetPopupMenu(Menu);
  }
  void RightClick(int X, int Y) {
    // The event needs the same point twice, relative to the widget and in global coordinates.
    // sendEvent returns after delivery, so a test can check the result at once.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(X, Y), Panel->Widget()->mapToGlobal(QPoint(X, Y)));
    QApplication::sendEvent(Panel->Widget(), &event);
  }
  TForm Form{nullptr};
  TPanel* Panel = nullptr;
  TPopupMenu* Menu = nullptr;
  int Popups = 0;
};

TEST_F(PopupTest, ARightClickOpensTheControlsPopupMenuAtThePointer) {
  RightClick(5, 7);
  EXPECT_EQ(Popups, 1);
  EXPECT_EQ(Menu->PopupComponent(), Panel);
  EXPECT_EQ(Menu->PopupPoint(), Panel->ClientToScreen(Point(5, 7)));
}

TEST_F(PopupTest, NoMenuOpensWithoutAutoPopupOrWhenOnContextPopupHandledIt) {
  Menu->SetAutoPopup(false);
  RightClick(5, 7);
  EXPECT_EQ(Popups, 0);
  Menu->SetAutoPopup(true);
  // AutoPopup is on again here, so the handler alone is what stops the menu.
  Panel->OnContextPopup = [](TObject*, const TPoint&, bool& Handled) { Handled = true; };
  RightClick(5, 7);
  EXPECT_EQ(Popups, 0);
  // A direct Popup call opens the menu in spite of the handler and takes its point as screen
  // coordinates.
  Menu->Popup(20, 50);
  EXPECT_EQ(Popups, 1);
  EXPECT_EQ(Menu->PopupPoint(), Point(20, 50));
}

TEST(MainMenu, AlignedControlsStandBelowTheBarOfTheFormsMenu) {
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* body = new TPanel(&form);
  body->SetParent(&form);
  body->SetAlign(alClient);
  auto* menu = new TMainMenu(&form);
  NewItem(&form, menu->Items(), "ファイル(&F)");
  form.SetMenu(menu);
  // The height is read from the menu rather than written as a number, since it depends on the font
  // and style in use.
  const Integer bar = menu->BarHeight();
  ASSERT_GT(bar, 0);
  EXPECT_EQ(body->Top(), bar);
  // The form's client height of 200 includes the bar, so the aligned child gets only the rest.
  EXPECT_EQ(body->Height(), 200 - bar);
  EXPECT_EQ(menu->Form(), &form);
  form.SetMenu(nullptr);
  EXPECT_EQ(body->Top(), 0);
  // The menu is attached again so that its deletion, and not SetMenu(nullptr), is what must
  // restore the layout.
  form.SetMenu(menu);
  delete menu;  // the form lets go of a menu that goes first
  EXPECT_EQ(form.Menu(), nullptr);
  EXPECT_EQ(body->Top(), 0);
}

}  // namespace
