/*
 * Checks the class chooser on two levels: first the plain rules with literal input, then the whole
 * form as LBunrui4_Call runs it. As that call blocks until the form closes, each form test first
 * registers with DialogService what is to happen on the next form, then makes the call and
 * compares its return value. The fixture gives every test a program folder of its own with a
 * word-group file, and some tests replace or remove those files before the call. Clicks go through
 * the Qt widgets, so the handlers run as they do for a user.
 */
#include "app/clients/dish_classes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/clients/string_lines_test_util.h"
#include "app/clients/text_editor.h"
#include "base/folders.h"
#include "base/text_files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(DishClassRules, AGroupLineGivesItsNameAndWords) {
  struct Case {
    const char* Line;
    const char* Name;
    std::vector<AnsiString> Words;
  };
  // The rows cover blanks around name and words, "%" signs, skipped empty words, a second "=" and
  // groups that end up without words.
  const std::vector<Case> cases = {
      {"主材料=肉類,魚類,野菜", "主材料", {"肉類", "魚類", "野菜"}},
      {" 料理区分 = 主菜 , 副菜,%主食% ", "料理区分", {"主菜", "副菜", "主食"}},
      {"器=大皿,,中皿,", "器", {"大皿", "中皿"}},
      {"式=a=b", "式", {"a=b"}},
      // Without "=" the line is both name and words.
      {"肉,魚", "肉,魚", {"肉", "魚"}},
      {"空=", "空", {}},
      {"空= %,% ", "空", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const TWordGroup g = ParseWordGroupLine(c.Line);
    EXPECT_EQ(c.Name, g.Name);
    EXPECT_EQ(c.Words, g.Words);
  }
}

TEST(DishClassRules, TheButtonCaptionIsTheNameRightAlignedInEightCharacters) {
  // The name counts 6, two for each character, which leaves two blanks; the five characters of the
  // last case count 10 and get none.
  EXPECT_EQ("  主材料", GroupButtonCaption("主材料"));
  EXPECT_EQ("     abc", GroupButtonCaption("abc"));
  EXPECT_EQ("        ", GroupButtonCaption(""));
  EXPECT_EQ("料理の区分", GroupButtonCaption("料理の区分"));
}

TEST(DishClassRules, ColumnsFollowTheNumberOfWords) {
  // The pairs stand on both sides of each limit: 5 and 6, then 9 and 10. From 10 words on the
  // count itself is the result.
  const std::vector<std::pair<Integer, Integer>> cases = {{1, 5}, {4, 5}, {5, 5}, {6, 10}, {9, 10}, {10, 10}, {13, 13}};
  for (const auto& c : cases) EXPECT_EQ(c.second, GroupColumns(c.first)) << c.first << " words";
}

TEST(DishClassRules, SelectionsJoinInGroupOrderWithoutTheLeadingComma) {
  TStringList words;
  words.SetCommaText("a,b,c");
  EXPECT_EQ(",a,c", GroupSelectionText(&words, [](Integer i) { return i != 1; }));
  EXPECT_EQ("", GroupSelectionText(&words, [](Integer) { return false; }));
  // The empty selection in the middle must not leave a double comma.
  EXPECT_EQ("a,c,x", JoinGroupSelections({",a,c", "", ",x"}));
  EXPECT_EQ("", JoinGroupSelections({"", ""}));
  // The empty word after the last comma is kept by the split; the chooser copes with it because no
  // box has an empty word.
  EXPECT_EQ((std::vector<AnsiString>{"肉類", "主菜", ""}), ClassTextWords("肉類,主菜,"));
}

// A program folder of the test's own with the word-group file (and the reference file when given) in SData.
class DishClassChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests do not meet in one folder.
    Folder = std::string("C:\\DishClassTest_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an interrupted earlier run may have left behind.
    std::filesystem::remove_all(HostPath(Folder));
    std::filesystem::create_directories(HostPath(Folder + "\\SData"));
    // The program file name comes before SetProgramFolders, so that ProgramFolder points into the
    // test folder. No such program file is created.
    SetProgramFileName(Folder + "\\Tavelin.exe");
    SetProgramFolders();
    DialogService().Reset();
    // "主菜" stands in the second and the third group on purpose: several cases depend on a word
    // that is checked in two places.
    WriteData("献立分類.txt", {"主材料=肉類,魚類,野菜,卵", "料理区分 = 主菜, 副菜, 汁物", "器=大皿,中皿,小皿,主菜"});
  }
  void TearDown() override {
    DialogService().Reset();
    SetProgramFileName("");
    std::filesystem::remove_all(HostPath(Folder));
  }
  void WriteData(const AnsiString& Name, const std::vector<AnsiString>& Lines) {
    // Binary mode keeps the "\r\n" written below from being translated, and trunc lets a test
    // replace the file made in SetUp.
    std::ofstream out(HostPath(Folder + "\\SData\\" + Name), std::ios::binary | std::ios::trunc);
    for (const AnsiString& line : Lines) out << line << "\r\n";
  }
  std::vector<AnsiString> ReadData(const AnsiString& Name) {
    TStringList lines;
    // Reads with the same routine the chooser uses, so the comparison is by lines and not by
    // bytes.
    LoadTextFile(&lines, Folder + "\\SData\\" + Name, false);
    return Lines(&lines);
  }
  // What the person does to a word's box.
  static void ClickWord(TLBunrui4F* f, size_t Group, const AnsiString& Word) {
    TCheckListBox* list = f->Groups().at(Group)->CkLBox;
    const Integer row = list->Items()->IndexOf(Word);
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_GE(row, 0) << Word;
    QListWidgetItem* item = static_cast<QListWidget*>(list->Widget())->item(row);
    // Changing the item of the Qt list toggles the box and reports it like a click, so SelText and
    // Edit1 follow. The same call therefore also unchecks a word.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  // The checked words of every group, "|" between groups.
  static AnsiString Checks(const TLBunrui4F* f) {
    // The result for three groups with nothing checked in the last one reads "魚類|副菜|", so an empty
    // group still shows by its separator.
    AnsiString s;
    for (const TPckListBoxFm* g : f->Groups()) {
      if (g != f->Groups().front()) s += "|";
      AnsiString words;
      for (Integer i = 0; i < g->CkLBox->Items()->Count(); ++i) {
        if (g->CkLBox->Checked(i)) words += (words.empty() ? "" : ",") + g->CkLBox->Items()->Strings(i);
      }
      s += words;
    }
    return s;
  }
  AnsiString Folder;
};

TEST_F(DishClassChooserTest, TheGroupsOfTheFileStandInFileOrderWithTheirWords) {
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    EXPECT_EQ(" 料理名= ご飯", f->Caption());
    ASSERT_EQ(3u, f->Groups().size());
    EXPECT_EQ("PCkGpH1", f->Groups()[0]->Name());
    EXPECT_EQ("  主材料", f->Groups()[0]->SpBtn1->Caption());
    EXPECT_EQ("料理区分", f->Groups()[1]->SpBtn1->Caption());
    EXPECT_EQ((std::vector<AnsiString>{"主菜", "副菜", "汁物"}), Lines(f->Groups()[1]->CkLBox->Items()));
    // File order from the top down, though made from the last one up.
    EXPECT_LT(f->Groups()[0]->Top(), f->Groups()[1]->Top());
    EXPECT_LT(f->Groups()[1]->Top(), f->Groups()[2]->Top());
    EXPECT_FALSE(f->TPckListBoxFm1->Visible());
    // One header row, then the template's height for each group and one more.
    EXPECT_EQ(f->plButton1->Height() + f->TPckListBoxFm1->Height() * 4 + 10, f->Height());
  }, mrAbort);
  // The form is closed with mrAbort, so the text passed in comes back.
  EXPECT_EQ("", LBunrui4_Call("ご飯", ""));
}

TEST_F(DishClassChooserTest, WordsCheckedReachTheResultAndKeepTheDishsPresetWords) {
  struct Case {
    const char* Name;
    const char* Preset;
    std::function<void(TLBunrui4F*)> Act;
    const char* Checks;
    const char* Result;
  };
  // Checks lists the marks after Act, and Result is what the call returns. They differ where the
  // form is cancelled, or where a preset text is confirmed without a click and so comes back as it
  // was given.
  const std::vector<Case> cases = {
      {"one word in the first group, one in the second", "",
       [](TLBunrui4F* f) {
         ClickWord(f, 0, "魚類");
         ClickWord(f, 1, "副菜");
         PressControl(f->RetOkBtn);
       },
       "魚類|副菜|", "魚類,副菜"},
      {"preset words checked wherever they stand", "肉類,主菜,大皿",
       [](TLBunrui4F* f) { PressControl(f->RetOkBtn); }, "肉類|主菜|大皿,主菜", "肉類,主菜,大皿"},
      {"a word added to the preset ones", "肉類,主菜,大皿",
       [](TLBunrui4F* f) {
         // One click rebuilds the text from all groups. "主菜" is checked in two of them and so
         // appears twice in the result, although the preset had it once.
         ClickWord(f, 1, "汁物");
         PressControl(f->RetOkBtn);
       },
       "肉類|主菜,汁物|大皿,主菜", "肉類,主菜,汁物,大皿,主菜"},
      {"a preset word unchecked", "肉類,主菜",
       [](TLBunrui4F* f) {
         // The word was checked by the preset, so this click takes it out; both marks of "主菜"
         // remain and give "主菜,主菜".
         ClickWord(f, 0, "肉類");
         PressControl(f->RetOkBtn);
       },
       "|主菜|主菜", "主菜,主菜"},
      {"a group's clear button", "肉類,副菜,小皿",
       [](TLBunrui4F* f) {
         // Only the second group is emptied; the marks of the others must survive the rebuilding
         // of the text.
         PressControl(f->Groups()[1]->SpBtn1);
         PressControl(f->RetOkBtn);
       },
       "肉類||小皿", "肉類,小皿"},
      {"all clear keeps the window open", "肉類,副菜",
       [](TLBunrui4F* f) {
         PressControl(f->TextClearBtn);
         // The text is empty while the form stays open, so the next click starts a new selection.
         EXPECT_EQ("", f->Edit1->Text());
         ClickWord(f, 2, "中皿");
         PressControl(f->RetOkBtn);
       },
       "||中皿", "中皿"},
      {"clear closes with an empty class", "肉類,副菜", [](TLBunrui4F* f) { PressControl(f->ClearBtn); }, "||",
       ""},
      {"stopping hands back the class as it was", "肉類,副菜",
       [](TLBunrui4F* f) {
         // The mark is set and still shows in Checks, yet the result is the preset because the
         // form does not close with OK.
         ClickWord(f, 0, "卵");
         PressControl(f->RetAboutBtn);
       },
       "肉類,卵|副菜|", "肉類,副菜"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DialogService().ActOnNextForm<TLBunrui4F>([&](TLBunrui4F* f) {
      EXPECT_EQ(c.Preset, f->Edit1->Text());
      c.Act(f);
      // Still inside the modal call, so the marks can be read although Act has already pressed a
      // closing button.
      EXPECT_EQ(c.Checks, Checks(f));
    });
    EXPECT_EQ(c.Result, LBunrui4_Call("料理", c.Preset));
  }
}

TEST_F(DishClassChooserTest, WithoutTheDataFolderTheChooserHasNoGroupsAndWritesNothing) {
  std::filesystem::remove_all(HostPath(Folder + "\\SData"));
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    EXPECT_TRUE(f->Groups().empty());
    PressControl(f->RetOkBtn);
  });
  // With no groups there is no box for "肉類", but the text in Edit1 was not rebuilt and comes back
  // whole.
  EXPECT_EQ("肉類", LBunrui4_Call("料理", "肉類"));
  for (const TDialogRequest& r : DialogService().Requests()) EXPECT_NE(dkMessage, r.Kind) << r.Text;
  // Neither opening nor closing the form may bring the folder back, so the reference list is not
  // written either.
  EXPECT_FALSE(std::filesystem::exists(HostPath(Folder + "\\SData")));
}

TEST_F(DishClassChooserTest, OnlyTheFirstSixteenLinesBecomeGroups) {
  std::vector<AnsiString> lines;
  // Two lines more than kMaxWordGroups, so the last caption shows that the surplus falls off the
  // end of the file.
  for (int i = 1; i <= 18; ++i) lines.push_back("群" + std::to_string(i) + "=語" + std::to_string(i));
  WriteData("献立分類.txt", lines);
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    ASSERT_EQ(static_cast<size_t>(kMaxWordGroups), f->Groups().size());
    EXPECT_EQ("    群16", f->Groups().back()->SpBtn1->Caption());
  }, mrAbort);
  LBunrui4_Call("料理", "");
  // A missing file gives no groups instead of an error.
  EXPECT_TRUE(LoadWordGroupLines(Folder + "\\SData\\none.txt").empty());
}

TEST_F(DishClassChooserTest, AnEmptyWordPartLeavesTheListEmptyAndTheColumnsAsTheyWere) {
  // The frame stands alone here, without owner or chooser, so only its own FmInit is at work.
  TPckListBoxFm frame(nullptr);
  frame.FmInit("群=a,b,c,d,e,f");
  EXPECT_EQ(10, frame.CkLBox->Columns());
  // Six words had set 10 columns. The second line has none, so the words go and the caption
  // changes while the 10 stays.
  frame.FmInit("空=");
  EXPECT_EQ(0, frame.CkLBox->Items()->Count());
  EXPECT_EQ(10, frame.CkLBox->Columns());
  EXPECT_EQ("      空", frame.SpBtn1->Caption());
}

// The reference row is hidden in this layout; the person reaches it once it is shown.
TEST_F(DishClassChooserTest, AReferenceChosenSetsTheClassAndTheListIsEditedAndKept) {
  WriteData("分類参照.txt", {"肉類,主菜,大皿", "魚類,副菜,小皿"});
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    f->plButton2->SetVisible(true);
    EXPECT_EQ((std::vector<AnsiString>{"肉類,主菜,大皿", "魚類,副菜,小皿"}), Lines(f->KonCmpbox->Items()));
    auto* box = static_cast<QComboBox*>(f->KonCmpbox->Widget());
    box->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, so setCurrentIndex alone would not
    // reach OnSelect.
    emit box->activated(1);
    EXPECT_EQ("魚類,副菜,小皿", f->Edit1->Text());
    EXPECT_EQ("魚類|副菜|小皿", Checks(f));
    EXPECT_EQ("", f->KonCmpbox->Text());
    // The three clicks switch "副菜" off, "汁物" on and "小皿" off, which leaves "魚類,汁物".
    ClickWord(f, 1, "副菜");
    ClickWord(f, 1, "汁物");
    ClickWord(f, 2, "小皿");
    EXPECT_EQ("魚類,汁物", f->Edit1->Text());
    PressControl(f->KonCmpboxPlsBtn);
    EXPECT_EQ("魚類,汁物", f->KonCmpbox->Items()->Strings(0));
    PressControl(f->KonCmpboxEdBtn);
    // The press on the edit button returns only after the editor has closed, so the edited lines
    // are already in the box.
    EXPECT_EQ((std::vector<AnsiString>{"魚類,汁物", "魚類,副菜,小皿", "野菜,汁物"}), Lines(f->KonCmpbox->Items()));
    PressControl(f->RetOkBtn);
  });
  // Registered before the call too, since the editor opens from within the chooser's own action.
  DialogService().ActOnNextForm<TPFEditF>([](TPFEditF* e) {
    EXPECT_EQ((std::vector<AnsiString>{"魚類,汁物", "肉類,主菜,大皿", "魚類,副菜,小皿"}), Lines(e->Memo1->Lines()));
    // The text just added took row 0, so row 1 is now "肉類,主菜,大皿".
    e->Memo1->Lines()->Delete(1);
    e->Memo1->Lines()->Add("野菜,汁物");
    PressControl(e->OkBtn);
  });
  EXPECT_EQ("魚類,汁物", LBunrui4_Call("料理", ""));
  // The file is written as the form is destroyed, which happens before LBunrui4_Call returns.
  EXPECT_EQ((std::vector<AnsiString>{"魚類,汁物", "魚類,副菜,小皿", "野菜,汁物"}), ReadData("分類参照.txt"));
}

// SetUp writes no reference file, so the lines built into the chooser stay in the box. They are
// saved although the form is closed with mrAbort.
TEST_F(DishClassChooserTest, WithoutTheReferenceFileTheSevenReadyTextsStandAndAreWrittenOut) {
  DialogService().ActOnNextForm<TLBunrui4F>([](TLBunrui4F* f) {
    EXPECT_EQ(7, f->KonCmpbox->Items()->Count());
    // An empty class is not added (the reference row, hidden in this layout, shown to reach its button).
    f->plButton2->SetVisible(true);
    PressControl(f->KonCmpboxPlsBtn);
    EXPECT_EQ(7, f->KonCmpbox->Items()->Count());
  }, mrAbort);
  LBunrui4_Call("料理", "");
  const std::vector<AnsiString> saved = ReadData("分類参照.txt");
  // Stops the test before front and back are used on a list that could be empty.
  ASSERT_EQ(7u, saved.size());
  EXPECT_EQ("肉類,主菜,大皿", saved.front());
  EXPECT_EQ("野菜,副菜,小皿", saved.back());
}

}  // namespace
