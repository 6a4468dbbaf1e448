#include "base/check_lists.h"

#include <gtest/gtest.h>

#include "platform/vcl/check_lst.h"
#include "platform/vcl/forms.h"

namespace {

class CheckListsTest : public testing::Test {
 protected:
  void SetUp() override {
    List = new TCheckListBox(&Form);
    List->SetParent(&Form);
    // 表 and ソ end in the byte of "\", 能 too; "abc" and "ABC" differ only in case.
    for (const char* item : {"高血圧", "表示", "ソフト", "abc", "ABC", "機能"}) List->Items()->Add(item);
  }
  std::string Checked() const {
    std::string marks;
    for (Integer i = 0; i < List->Items()->Count(); ++i) marks += List->Checked(i) ? 'x' : '.';
    return marks;
  }
  TForm Form{nullptr};
  TCheckListBox* List = nullptr;
};

TEST_F(CheckListsTest, CheckedItemsAreWrittenEachWithACommaAndReadBack) {
  List->SetChecked(1, true);
  List->SetChecked(4, true);
  List->SetChecked(5, true);
  const AnsiString text = CheckedItemsText(List);
  EXPECT_EQ(text, "表示,ABC,機能,");
  UncheckAll(List);
  EXPECT_EQ(Checked(), "......");
  EXPECT_EQ(CheckedItemsText(List), "");
  CheckItemsFromText(List, text);
  EXPECT_EQ(Checked(), ".x..xx");
}

TEST_F(CheckListsTest, ReadingChecksExactlyTheNamedItems) {
  const struct {
    const char* Text;
    const char* Marks;
  } cases[] = {
      {"abc", "...x.."},            // case counts
      {"高血圧,ソフト", "x.x..."},  // no final comma
      {"ソ,表", "......"},          // parts of items name nothing
      {",,", "......"},
      {"", "......"},
      {"糖尿病,高血圧,", "x....."},  // an unknown item is passed over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    List->SetChecked(3, true);
    List->SetChecked(5, true);  // earlier checks go first
    CheckItemsFromText(List, c.Text);
    EXPECT_EQ(Checked(), c.Marks);
  }
}

TEST_F(CheckListsTest, AnEmptyItemIsNotCheckedByTheFinalComma) {
  List->Items()->Add("");
  CheckItemsFromText(List, "高血圧,");
  EXPECT_EQ(Checked(), "x......");
}

TEST_F(CheckListsTest, AMissingListIsLeftAlone) {
  EXPECT_EQ(CheckedItemsText(nullptr), "");
  CheckItemsFromText(nullptr, "a,");
  UncheckAll(nullptr);
}

}  // namespace
