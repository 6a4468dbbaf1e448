/*
 * Drives a page control and a tab control through their own calls and through simulated mouse
 * presses, and checks the active index, what shows and which events fire. Both fixtures log
 * OnChanging and OnChange as text with the index at that moment, so comparing one list proves
 * order and timing together. The rule behind the tests is that a click asks OnChanging and then
 * reports through OnChange, while setting the page or index in code does neither.
 */
#include "platform/vcl/com_ctrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// Four pages on one page control, built anew for each test. AllowChange is the answer OnChanging
// gives, so a test sets it to false to refuse a switch. Sheets holds raw pointers: once a test
// deletes a page, its entry must not be used again.
class PagesTest : public testing::Test {
 protected:
  void SetUp() override {
    Pages = new TPageControl(&Form);
    Pages->SetParent(&Form);
    Pages->SetBounds(0, 0, 300, 200);
    for (const char* caption : {"体重", "BMI判定", "肥満", "妊娠・授乳"}) {
      auto* sheet = new TTabSheet(&Form);
      sheet->SetCaption(caption);
      sheet->SetPageControl(Pages);
      Sheets.push_back(sheet);
    }
    // Hooked up after the pages are added, so nothing done during the setup can reach the log.
    Pages->OnChanging = [this](TObject*, bool& Allow) {
      Log.push_back("changing " + std::to_string(Pages->ActivePageIndex()));
      Allow = AllowChange;
    };
    Pages->OnChange = [this](TObject*) { Log.push_back("change " + std::to_string(Pages->ActivePageIndex())); };
  }
  // A click on the centre of a tab, as the person gives it.
  void ClickTab(Integer TabIndex) {
    const TRect r = Pages->TabRect(TabIndex);
    // A fatal assertion leaves only this helper; the calling test goes on without the click. It
    // catches a tab that is not shown, whose rectangle is empty.
    ASSERT_FALSE(IsRectEmpty(r));
    PressControl(Pages, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  TForm Form{nullptr};
  TPageControl* Pages = nullptr;
  std::vector<TTabSheet*> Sheets;
  std::vector<std::string> Log;
  bool AllowChange = true;
};

TEST_F(PagesTest, TheFirstPageAddedIsActiveAndOnlyTheActivePageShows) {
  EXPECT_EQ(Pages->PageCount(), 4);
  EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
  EXPECT_EQ(Pages->ActivePageIndex(), 0);
  EXPECT_TRUE(Sheets[0]->Visible());
  EXPECT_FALSE(Sheets[1]->Visible());
  // The page fills the area under the tabs.
  EXPECT_EQ(Sheets[0]->BoundsRect(), Pages->DisplayRect());
  EXPECT_GT(Pages->DisplayRect().Top, 10);
}

TEST_F(PagesTest, AClickOnATabAsksOnChangingThenSwitchesAndFiresOnChange) {
  Form.Show();
  // The cases share one control, so each starts on the page the one before left. "refused" starts
  // on page 2 and stays there, which is why it logs "changing 2" and no change.
  const struct {
    const char* name;
    Integer tab;
    bool allow;
    Integer active;
    std::vector<std::string> log;
  } cases[] = {
      {"allowed", 2, true, 2, {"changing 0", "change 2"}},
      {"refused", 1, false, 2, {"changing 2"}},
      {"the active tab again", 2, true, 2, {}},
      {"back to the first", 0, true, 0, {"changing 2", "change 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log.clear();
    AllowChange = c.allow;
    ClickTab(c.tab);
    EXPECT_EQ(Pages->ActivePageIndex(), c.active);
    EXPECT_EQ(Log, c.log);
    EXPECT_TRUE(Pages->ActivePage()->Visible());
  }
}

TEST_F(PagesTest, SettingThePageInCodeFiresNoEventsButShowsAndHidesThePages) {
  std::vector<std::string> shown;
  for (TTabSheet* s : Sheets) {
    // s is captured by value because the loop variable is gone by the time a handler runs.
    s->OnShow = [&shown, s](TObject*) { shown.push_back("show " + s->Caption()); };
    s->OnHide = [&shown, s](TObject*) { shown.push_back("hide " + s->Caption()); };
  }
  Pages->SetActivePage(Sheets[3]);
  Pages->SetActivePageIndex(1);
  Pages->SetActivePageIndex(9);  // ignored
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
  // The old page hides before the new one shows, and index 9 adds no entry.
  EXPECT_EQ(shown, (std::vector<std::string>{"hide 体重", "show 妊娠・授乳", "hide 妊娠・授乳", "show BMI判定"}));
  EXPECT_FALSE(Sheets[3]->Visible());
  EXPECT_TRUE(Sheets[1]->Visible());
}

TEST_F(PagesTest, HiddenTabsKeepTheirPagesAndTheActivePageButLeaveTheTabIndexes) {
  // Only the requested page's tab shows, as the screens that explain one subject do.
  Pages->SetActivePage(Sheets[2]);
  for (TTabSheet* s : Sheets) s->SetTabVisible(s == Sheets[2]);
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  // Page indexes count all the pages, tab indexes only the tabs that show. With one tab left, page
  // 2 has tab index 0; showing the tab of page 0 again moves it to 1.
  EXPECT_EQ(Pages->ActivePageIndex(), 2);
  EXPECT_EQ(Pages->TabIndex(), 0);
  EXPECT_EQ(Sheets[2]->TabIndex(), 0);
  EXPECT_EQ(Sheets[0]->TabIndex(), -1);
  EXPECT_TRUE(IsRectEmpty(Pages->TabRect(1)));
  Sheets[0]->SetTabVisible(true);
  EXPECT_EQ(Sheets[2]->TabIndex(), 1);
  EXPECT_EQ(Pages->IndexOfTabAt(Pages->TabRect(0).Left + 2, Pages->TabRect(0).Top + 2), 0);
}

TEST_F(PagesTest, SelectNextPageSkipsHiddenTabsWrapsRoundAndAsksFirst) {
  // With tab 1 hidden the walk goes 0, 2, 3 and round to 0, and a step back from 0 lands on 3.
  Sheets[1]->SetTabVisible(false);
  Pages->SelectNextPage(true);
  EXPECT_EQ(Pages->ActivePageIndex(), 2);
  Pages->SelectNextPage(true);
  Pages->SelectNextPage(true);
  EXPECT_EQ(Pages->ActivePageIndex(), 0);
  Pages->SelectNextPage(false);
  EXPECT_EQ(Pages->ActivePageIndex(), 3);
  // Passing false lets pages with hidden tabs count too: 3 goes to 0, then to 1, whose tab is
  // still hidden.
  Pages->SelectNextPage(true, false);
  Pages->SelectNextPage(true, false);
  EXPECT_EQ(Pages->ActivePageIndex(), 1);
  AllowChange = false;
  Pages->SelectNextPage(true);
  EXPECT_EQ(Pages->ActivePageIndex(), 1);
  EXPECT_EQ(Log.back(), "changing 1");
  EXPECT_EQ(Pages->FindNextPage(Sheets[3], true, true), Sheets[0]);
}

TEST_F(PagesTest, FreeingTheActivePageActivatesTheNextAndPagesMoveWithTheirTabs) {
  Pages->SetActivePage(Sheets[3]);
  delete Sheets[3];
  EXPECT_EQ(Pages->PageCount(), 3);
  EXPECT_EQ(Pages->ActivePage(), Sheets[0]);  // the next one, wrapping round
  // The order becomes 2, 0, 1. Page 0 stays the active page, so it is its index that moves from 0
  // to 1.
  Sheets[2]->SetPageIndex(0);
  EXPECT_EQ(Pages->Pages(0), Sheets[2]);
  EXPECT_EQ(Pages->Pages(1), Sheets[0]);
  EXPECT_EQ(Pages->ActivePageIndex(), 1);
  EXPECT_THROW(Pages->Pages(3), EListError);
  // A sheet taken off its page control lives on with page index -1; the test deletes it at the
  // end.
  Sheets[1]->SetPageControl(nullptr);
  EXPECT_EQ(Pages->PageCount(), 2);
  EXPECT_EQ(Sheets[1]->PageIndex(), -1);
  delete Sheets[1];
}

TEST_F(PagesTest, ATabSheetStandsOnlyOnAPageControl) {
  auto* sheet = new TTabSheet(&Form);
  EXPECT_THROW(sheet->SetParent(&Form), EInvalidOperation);
  auto* other = new TPageControl(&Form);
  other->SetParent(&Form);
  // Changing the parent moves the page: Pages drops to three, and the other control, empty until
  // now, makes its first page the active one.
  Sheets[1]->SetParent(other);
  EXPECT_EQ(Pages->PageCount(), 3);
  EXPECT_EQ(other->ActivePage(), Sheets[1]);
  Pages->SetActivePage(Sheets[1]);  // a page of another control shows none
  EXPECT_EQ(Pages->ActivePage(), nullptr);
}

// The same log for a tab control, whose tabs are strings instead of sheets. It starts without
// tabs, so TabIndex starts at -1.
class TabsTest : public testing::Test {
 protected:
  void SetUp() override {
    Tabs = new TTabControl(&Form);
    Tabs->SetParent(&Form);
    Tabs->SetBounds(0, 0, 400, 120);
    Tabs->OnChanging = [this](TObject*, bool& Allow) {
      Log.push_back("changing " + std::to_string(Tabs->TabIndex()));
      Allow = AllowChange;
    };
    Tabs->OnChange = [this](TObject*) { Log.push_back("change " + std::to_string(Tabs->TabIndex())); };
  }
  TForm Form{nullptr};
  TTabControl* Tabs = nullptr;
  std::vector<std::string> Log;
  bool AllowChange = true;
};

TEST_F(TabsTest, TabIndexStaysInsideTheRowAsTabsChange) {
  // The steps run in order on one control, each from the index the last one left. Deleting tab 4
  // while it is chosen moves the choice to 3, the new last tab.
  const struct {
    const char* name;
    std::function<void()> change;
    Integer index;
  } steps[] = {
      {"empty", [] {}, -1},
      {"first tab is chosen", [&] { Tabs->Tabs()->Add("全"); }, 0},
      {"more tabs keep it", [&] { Tabs->Tabs()->SetCommaText("全,ｱ,ｶ,ｻ,ﾀ"); }, 0},
      {"set", [&] { Tabs->SetTabIndex(4); }, 4},
      {"out of range is ignored", [&] { Tabs->SetTabIndex(5); }, 4},
      {"the last tab goes", [&] { Tabs->Tabs()->Delete(4); }, 3},
      {"none", [&] { Tabs->SetTabIndex(-1); }, -1},
      {"cleared", [&] { Tabs->Tabs()->Clear(); }, -1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    EXPECT_EQ(Tabs->TabIndex(), s.index);
  }
  // The index also moved because tabs came and went, and even that fires no event when code is the
  // cause.
  EXPECT_TRUE(Log.empty());
}

TEST_F(TabsTest, AClickOnATabAsksAndChangesButCodeDoesNot) {
  Form.Show();
  Tabs->Tabs()->SetCommaText("全,ｱ,ｶ");
  const TRect r = Tabs->TabRect(2);
  PressControl(Tabs, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(Tabs->TabIndex(), 2);
  AllowChange = false;
  const TRect first = Tabs->TabRect(0);
  PressControl(Tabs, mbLeft, 0, first.Left + 3, first.Top + 3);
  EXPECT_EQ(Tabs->TabIndex(), 2);
  // The refused click ends the log with a question and no change after it.
  EXPECT_EQ(Log, (std::vector<std::string>{"changing 0", "change 2", "changing 2"}));
  EXPECT_EQ(Tabs->Tabs()->Strings(1), "ｱ");
}

TEST_F(TabsTest, OwnerDrawnTabsArePaintedByOnDrawTabForEachTabShown) {
  Tabs->Tabs()->SetCommaText("全,ｱ,ｶ");
  Tabs->SetTabIndex(1);
  Tabs->SetOwnerDraw(true);
  std::vector<std::string> drawn;
  Tabs->OnDrawTab = [&](TCustomTabControl* Control, Integer Index, const TRect& R, bool Active) {
    drawn.push_back(std::to_string(Index) + (Active ? "*" : ""));
    Control->Canvas()->Brush()->SetColor(clRed);
    Control->Canvas()->FillRect(R);
  };
  // Grabbing paints the control, and the handler must run once for each tab in that pass; a second
  // paint would add entries to drawn and fail the check below.
  const std::unique_ptr<TBitmap> grab(GrabControl(Tabs));
  EXPECT_EQ(drawn, (std::vector<std::string>{"0", "1*", "2"}));
  const TRect r = Tabs->TabRect(0);
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)), clRed);
}

TEST_F(TabsTest, AlignedChildrenShareTheAreaBelowTheTabs) {
  Tabs->Tabs()->SetCommaText("全,ｱ");
  auto* panel = new TPanel(&Form);
  panel->SetParent(Tabs);
  panel->SetAlign(alClient);
  EXPECT_EQ(panel->BoundsRect(), Tabs->DisplayRect());
  // The child must follow the moved tabs without another call. The last check proves that the tabs
  // did move, since the two areas could also agree if nothing had happened.
  Tabs->SetTabPosition(tpBottom);
  EXPECT_EQ(panel->BoundsRect(), Tabs->DisplayRect());
  EXPECT_LT(Tabs->DisplayRect().Top, Tabs->TabRect(0).Top);
}

}  // namespace
