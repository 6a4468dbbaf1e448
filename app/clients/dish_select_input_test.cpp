// The dish selection's class tree and name box under a person's hands, every input through the window
// system: a leaf of the class tree double-clicked narrows the dishes to its class, a name part committed by
// the input method narrows them further, and a click on the one dish left chooses it for "OK".
#include "app/clients/dish_select.h"

#include <gtest/gtest.h>

#include "app/clients/class_tree.h"
#include "app/clients/dish_cache_test_fixture.h"
#include "controls/shine_speed_button.h"
#include "controls/tr_view.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/tree_view.h"
#include "platform/vcl/user_input.h"

namespace {

TPoint MiddleOfRect(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

class DishSelectInputTest : public StarterDishesTest {
 protected:
  DishSelectInputTest() {
    TStringList tree;
    for (const char* line : {"料理区分", "\t主食", "\t主菜", "\t副菜"}) tree.Add(line);
    tree.SaveToFile(BTextFolder + "\\料理分類.tvt");
    LSelKonTreeLoaded = false;
  }
  ~DishSelectInputTest() override {
    delete LSelKonF;
    LSelKonF = nullptr;
  }
  static TTreeNode* NodeOf(TTrView* Tree, const AnsiString& Text) {
    for (Integer i = 0; i < Tree->Items()->Count(); ++i) {
      if (Tree->Items()->Item(i)->Text() == Text) return Tree->Items()->Item(i);
    }
    return nullptr;
  }
  static Integer RowOfName(TListView* List, const AnsiString& Name) {
    for (Integer i = 0; i < List->Items()->Count(); ++i) {
      if (List->Items()->Item(i)->Caption() == Name) return i;
    }
    return -1;
  }
};

TEST_F(DishSelectInputTest, ALeafDoubleClickedAndANamePartCommittedNarrowTheDishesAndAClickChoosesOne) {
  DialogService().ActOnNextForm<TLSelKonF>([](TLSelKonF* f) {
    const Integer all = f->Lv3->Items()->Count();
    TTreeNode* staple = NodeOf(f->KonTv, "主食");
    ASSERT_NE(nullptr, staple);
    staple->MakeVisible();
    const TPoint leaf = MiddleOfRect(staple->DisplayRect(true));
    DoubleClickAt(f->KonTv, leaf.X, leaf.Y);
    EXPECT_EQ("主食,", f->CBoxBunrui->Text());
    const Integer staples = f->Lv3->Items()->Count();
    EXPECT_LT(staples, all);
    EXPECT_GE(RowOfName(f->Lv3, "ご飯（中盛り）"), 0);
    // The name box takes the reading's part from the input method.
    ClickAt(f->RNameCBox);
    ASSERT_TRUE(CommitText("中盛り"));
    ASSERT_EQ(1, f->Lv3->Items()->Count());
    const TPoint dish = MiddleOfRect(f->Lv2->Items()->Item(0)->DisplayRect(drBounds));
    ClickAt(f->Lv2, dish.X, dish.Y);
    EXPECT_EQ(0, f->Lv2->ItemIndex());
    EXPECT_EQ("ご飯（中盛り）", ChosenRyouri.Rname);
    ClickAt(f->BtnOK);
  });
  EXPECT_EQ(1, LSelKon_Call("-", "", false));
  EXPECT_EQ("0011002", ChosenRyouri.Rcode);
}

}  // namespace
