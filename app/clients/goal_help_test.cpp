// The goal help window and the greeting window: the example dishes read from a full, a short and a missing
// "料理単位.txt", the example tab of a target row, the activity pick, the dish page on its tab with its
// section, and the greeting's start and abort.
#include "app/clients/goal_help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/folders.h"
#include "services/dfn_test_files.h"
#include "base/heard_sounds.h"
#include "controls/combo_grid.h"
#include "controls/pl_button.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/test_harness.h"

namespace {

// Line 0, then five groups of six lines and a closing line each.
std::vector<AnsiString> FullExampleLines() {
  const char* const groups[kDishExampleGroups] = {"主食", "副菜", "主菜", "乳製品", "果物"};
  std::vector<AnsiString> lines = {"料理の単位（数・料理例・量）"};
  for (Integer g = 0; g < kDishExampleGroups; ++g) {
    for (Integer r = 0; r < kDishExampleRows; ++r)
      lines.push_back(IntToStr(r + 1) + "つ," + groups[g] + IntToStr(r + 1) + "," + IntToStr(100 + r) + "g");
    lines.push_back(AnsiString("--- ") + groups[g] + " ここまで ---");
  }
  return lines;
}

TEST(DishExamples, FullShortAndEmptyTextsFillWhatTheyHave) {
  TStringList full;
  for (const AnsiString& line : FullExampleLines()) full.Add(line);
  const TDishExamples all = DishExamplesOfLines(full);
  EXPECT_EQ("1つ", all[0][0][0]);
  EXPECT_EQ("主食6", all[0][5][1]);
  EXPECT_EQ("副菜1", all[1][0][1]);  // the closing line of 主食 is skipped
  EXPECT_EQ("果物6", all[4][5][1]);
  EXPECT_EQ("105g", all[4][5][2]);

  // Stops inside 副菜, and a line with one field only.
  TStringList shortText;
  for (Integer i = 0; i < 10; ++i) shortText.Add(full[i]);
  shortText.Add("1つ");
  const TDishExamples part = DishExamplesOfLines(shortText);
  EXPECT_EQ("主食6", part[0][5][1]);
  EXPECT_EQ("副菜2", part[1][1][1]);
  EXPECT_EQ("1つ", part[1][2][0]);
  EXPECT_EQ("", part[1][2][1]);
  EXPECT_EQ("", part[1][3][0]);
  EXPECT_EQ("", part[4][0][0]);

  TStringList none;
  const TDishExamples empty = DishExamplesOfLines(none);
  EXPECT_EQ("", empty[0][0][0]);
}

TEST(DishExamples, TargetRowOpensTheTabOfItsEnergyOrTheNearest) {
  // Row 4 is 1400 + 200 * 4 = 2200 kcal, the same as tab 3 (1600 + 200 * 3). Rows 0 and 8 have no
  // tab of their own, and -1 and 12 show that a row outside the table is held to the first or last
  // tab.
  const struct {
    Integer Row, Tab;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {7, 6}, {8, 6}, {-1, 0}, {12, 6}};
  for (const auto& c : cases) EXPECT_EQ(c.Tab, ExampleTabOfTargetRow(c.Row)) << c.Row;
}

// Fixture for tests that open the windows. Opening is modal, so a test queues a script with
// ActOnNextForm first; the script acts on the window while it is up, and its press on a button or
// item ends the call.
class GoalHelpTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    DialogService().Reset();
    // The chapter names must equal the titles of the rich edits that load them. The two energy
    // chapters belong to tabs 2 and 4 of the dish page: 1600 + 200 * 2 = 2000 and 1600 + 200 * 4 =
    // 2400.
    WriteDfn("TavelinMes.Dfn", {"<chapter>体重測定", "朝に量ります。", "<chapter>ＢＭＩ", "体格の目安です。",
                                "<chapter>腹囲測定", "へその高さで。", "<chapter>メタボリック", "内臓脂肪型。",
                                "<chapter>2000a", "二千の献立。", "<chapter>2400a", "二千四百の献立。"});
  }
  void TearDown() override {
    // A script still queued here means that a window the test expected was not opened, which would
    // otherwise pass unnoticed.
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    DialogService().Reset();
    DfnFilesTest::TearDown();
  }
  static void ClickItem(TJvItemsPanel* Panel, Integer Index) {
    const TRect r = Panel->ItemRect(Index);
    PressControl(Panel, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The cells of one example grid, row by row, each row's fields joined by "|".
  static std::vector<AnsiString> GridRows(TComboGrid* Grid) {
    std::vector<AnsiString> rows;
    for (Integer r = 0; r < Grid->RowCount(); ++r)
      rows.push_back(Grid->Cells(0, r) + "|" + Grid->Cells(1, r) + "|" + Grid->Cells(2, r));
    return rows;
  }
  THeardSounds sounds;
};

TEST_F(GoalHelpTest, ActivityPageGivesThePickedLevelOrNone) {
  bool onlyFirstTab = false;
  AnsiString caption;
  // The form is freed by the time the opener returns, so what the test checks is copied out inside
  // the script.
  DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
    onlyFirstTab = f->Pages[0]->TabVisible() && !f->Pages[1]->TabVisible() && !f->Pages[4]->TabVisible();
    caption = f->DpLaberu->Caption();
    ClickItem(f->KyoudoPL, 2);
  });
  // Item 1 is preselected and item 2 clicked, so the returned 2 can only come from the click;
  // MokSubIdx keeps the 1 that was handed in.
  EXPECT_EQ(2, MokuhyouSubPage_Call(0, 3, 1));
  EXPECT_EQ(1, MokSubIdx);
  EXPECT_TRUE(onlyFirstTab);
  EXPECT_EQ("  身体活動レベル", caption);

  for (const char* button : {"FmCloseBtn", "plButton5"}) {
    DialogService().ActOnNextForm<TRy_MokuhyouSubF>(
        [button](TRy_MokuhyouSubF* f) { PressControl(Find<TControl>(f, button)); });
    EXPECT_EQ(-1, MokuhyouSub_Call(0)) << button;
  }
}

TEST_F(GoalHelpTest, BodyPagesLoadTheSectionsOfTheirTitles) {
  AnsiString weight, waist, metabo;
  DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
    weight = f->Red2->Text();
    waist = f->Red4->Text();
    PressControl(f->FmCloseBtn);
  });
  EXPECT_EQ(-1, MokuhyouSub_Call(1));
  DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
    metabo = f->Red5->Text();
    PressControl(f->FmCloseBtn);
  });
  MokuhyouSub_Call(2);
  EXPECT_NE(AnsiString::npos, weight.find("朝に量ります。"));
  EXPECT_NE(AnsiString::npos, waist.find("へその高さで。"));
  EXPECT_NE(AnsiString::npos, metabo.find("内臓脂肪型。"));
}

TEST_F(GoalHelpTest, DishPageShowsItsTabSectionAndTheExamplesOfAFullShortOrMissingFile) {
  const std::vector<AnsiString> full = FullExampleLines();
  struct Case {
    const char* Name;
    std::vector<AnsiString> Lines;  // empty: no file
    AnsiString FirstRowOf5;
    AnsiString LastRowOf1;
  };
  // The short text is the heading and three rows of 主食, so the last row of grid 1 and the first
  // row of grid 5 are blank. "||" is a row of three empty cells joined by the two bars.
  const std::vector<Case> cases = {
      {"full", full, "1つ|果物1|100g", "6つ|主食6|105g"},
      {"short", std::vector<AnsiString>(full.begin(), full.begin() + 4), "||", "||"},
      {"missing", {}, "||", "||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one text folder, so the file of the case before is removed; else "missing"
    // would still read the short text.
    std::filesystem::remove(HostPath(BTextFolder + "\\料理単位.txt"));
    if (!c.Lines.empty()) WriteDfn("料理単位.txt", c.Lines);
    // MokuhyouSub_Call takes no tab, so the wanted one goes in through the global: 4 opens the
    // fifth tab, "2400a".
    MokSubIdx = 4;
    Integer tab = -1;
    AnsiString title, text, secondRow;
    std::vector<AnsiString> fruit, staple;
    TColor fruitColour = 0;
    bool onlyExamples = false;
    DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
      tab = f->TabControl1->TabIndex();
      title = f->Red6->Title();
      text = f->Red6->Text();
      onlyExamples = f->Pages[4]->TabVisible() && !f->Pages[0]->TabVisible();
      fruit = GridRows(f->Cg[5]);
      staple = GridRows(f->Cg[1]);
      fruitColour = f->Cg[5]->Color();
      PressControl(f->FmCloseBtn);
    });
    EXPECT_EQ(-1, MokuhyouSub_Call(6));
    EXPECT_EQ(4, tab);
    EXPECT_EQ("2400a", title);
    EXPECT_NE(AnsiString::npos, text.find("二千四百の献立。"));
    EXPECT_TRUE(onlyExamples);
    EXPECT_EQ(static_cast<TColor>(0xFED8B6), fruitColour);
    ASSERT_EQ(6u, fruit.size());
    EXPECT_EQ(c.FirstRowOf5, fruit[0]);
    EXPECT_EQ(c.LastRowOf1, staple[5]);
    if (c.Lines.size() == 4) {
      // A short text fills the rows it has.
      EXPECT_EQ("3つ|主食3|102g", staple[2]);
      EXPECT_EQ("||", staple[3]);
    }
  }
}

TEST_F(GoalHelpTest, ChangingTheTabLoadsItsSectionAndATabBeyondTheLastSelectsNone) {
  MokSubIdx = 9;
  // Both start with values the window must not give here, so the checks show that the script
  // really read them.
  Integer tabBeyond = 0;
  AnsiString titleBeyond = "x", textAfterChange;
  DialogService().ActOnNextForm<TRy_MokuhyouSubF>([&](TRy_MokuhyouSubF* f) {
    tabBeyond = f->TabControl1->TabIndex();
    titleBeyond = f->Red6->Title();
    f->TabControl1->SetTabIndex(2);
    // Setting the index from code does not raise OnChange, so the test raises it as a user's click
    // would.
    f->TabControl1->OnChange(f->TabControl1);
    textAfterChange = f->Red6->Text();
    PressControl(f->FmCloseBtn);
  });
  MokuhyouSub_Call(6);
  EXPECT_EQ(-1, tabBeyond);
  EXPECT_EQ("", titleBeyond);
  EXPECT_NE(AnsiString::npos, textAfterChange.find("二千の献立。"));
}

TEST_F(GoalHelpTest, GreetingStartsOnlyWithTheStartButton) {
  WriteDfn("Tavelin.Dfn", {"<chapter>初めてのご利用", "ようこそ。"});
  struct Case {
    const char* Name;
    const char* Button;  // nullptr: the window's close box
    bool Started;
  };
  const Case cases[] = {{"start", "NextBtn", true},
                        {"abort", "AbortBtn", false},
                        {"back", "FmCloseBtn", false},
                        {"close box", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AnsiString caption, text;
    bool abortShown = false;
    DialogService().ActOnNextForm<TRy_KjinJpF>([&](TRy_KjinJpF* f) {
      caption = f->plButton1->CaptionA()->Caption();
      text = f->Redit->Text();
      abortShown = f->AbortBtn->Visible();
      if (c.Button != nullptr) {
        PressControl(Find<TControl>(f, c.Button));
      } else {
        // Closing the window without a button leaves Result at its initial 3, which the opener
        // reports as not started.
        f->Close();
      }
    });
    EXPECT_EQ(c.Started, KjinJp_Call("Tavelin.Dfn", "初めてのご利用", "ﾌﾟﾛｸﾞﾗﾑ　流れ図", false, true, 0xFFF4FF));
    EXPECT_EQ("ﾌﾟﾛｸﾞﾗﾑ　流れ図", caption);
    EXPECT_NE(AnsiString::npos, text.find("ようこそ。"));
    EXPECT_TRUE(abortShown);
  }
  // The loop ran with the abort flag set; this run clears it to see the button hidden while the
  // start button still works.
  DialogService().ActOnNextForm<TRy_KjinJpF>([](TRy_KjinJpF* f) {
    EXPECT_FALSE(f->AbortBtn->Visible());
    PressControl(f->NextBtn);
  });
  EXPECT_TRUE(KjinJp_Call("Tavelin.Dfn", "初めてのご利用", "", false, false, 0xFFF4FF));
}

}  // namespace
