/*
 * Checks how a component that chains itself into an edit's commit handler behaves as it is
 * attached, moved to another edit, or freed. The tests attach it, commit text and look at the
 * readings it reported, at the commits the edit's own handler received, or at whether a handler is
 * left in the control. A handler meant to lie under the component is set before SetControl,
 * because that call saves the one it finds.
 */
#include "controls/compo_string.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/os/reading.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

// A shown form with a name edit watched by a composition reader, and the readings it reports.
class CompoStringTest : public testing::Test {
 protected:
  void SetUp() override {
    form_.reset(new TForm(nullptr));
    edit_ = new TEdit(form_.get());
    edit_->SetParent(form_.get());
    compo_ = new TCompoString(form_.get());
    compo_->OnCompositionStr = [this](TObject* Sender, const AnsiString& Value) {
      EXPECT_EQ(Sender, compo_);
      readings_.push_back(Value);
    };
    form_->Show();
  }
  void TearDown() override { SetReadingDictionaryFolder(""); }

  std::unique_ptr<TForm> form_;
  TEdit* edit_ = nullptr;
  TCompoString* compo_ = nullptr;
  std::vector<AnsiString> readings_;
};

TEST_F(CompoStringTest, EachConfirmedTextGivesItsReadingInHalfWidthKatakanaOnce) {
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no reading dictionary on this machine";
  compo_->SetControl(edit_);
  CommitImeText(edit_, "山田");
  EXPECT_EQ(readings_, std::vector<AnsiString>({"ﾔﾏﾀﾞ"}));
  EXPECT_EQ(edit_->Text(), "山田");
  // Keys typed without the input method report nothing.
  SendKey(edit_, 'A');
  EXPECT_EQ(readings_.size(), 1u);
}

TEST_F(CompoStringTest, NoReadingNoEventAndTheCommitStillGoesOn) {
  // With no dictionary to read from, the reading comes back empty: the component's handler skips
  // its event but still calls the handler it replaced.
  SetReadingDictionaryFolder("/nonexistent/dictionary");
  std::vector<AnsiString> commits;
  edit_->OnImeCommit = [&](TObject*, const AnsiString& Text) { commits.push_back(Text); };
  compo_->SetControl(edit_);
  CommitImeText(edit_, "山田");
  EXPECT_TRUE(readings_.empty());
  EXPECT_EQ(commits, std::vector<AnsiString>({"山田"}));
  EXPECT_EQ(edit_->Text(), "山田");
}

TEST_F(CompoStringTest, LettingGoGivesTheControlItsOwnHandlerBack) {
  int commits = 0;
  edit_->OnImeCommit = [&](TObject*, const AnsiString&) { ++commits; };
  compo_->SetControl(edit_);
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  // Moving on first puts the saved handler back into edit_, then hooks the other edit.
  compo_->SetControl(other);
  EXPECT_EQ(compo_->Control(), other);
  ASSERT_TRUE(edit_->OnImeCommit);
  CommitImeText(edit_, "川");
  EXPECT_EQ(commits, 1);
  compo_->SetControl(nullptr);
  // This edit had no handler before it was watched, so an empty one is put back.
  EXPECT_FALSE(other->OnImeCommit);
}

TEST_F(CompoStringTest, TheEditGoingFirstLeavesTheComponentWithoutAControl) {
  compo_->SetControl(edit_);
  delete edit_;
  edit_ = nullptr;
  EXPECT_EQ(compo_->Control(), nullptr);
  // It watches another control as before, and goes without touching the freed one.
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  compo_->SetControl(other);
  EXPECT_TRUE(other->OnImeCommit);
  delete compo_;
  EXPECT_FALSE(other->OnImeCommit);
}

TEST_F(CompoStringTest, AHandlerChainedInAfterItKeepsWorkingWhenTheComponentGoes) {
  SetReadingDictionaryFolder("/nonexistent/dictionary");
  int mine = 0;
  compo_->SetControl(edit_);
  // The copy shares its hook with the component, so it can still be called after the component is
  // deleted: it finds no owner and reports nothing. Unhook leaves the lambda in place, since the
  // control's handler is then no longer the component's own.
  const TImeCommitEvent under = edit_->OnImeCommit;
  edit_->OnImeCommit = [&, under](TObject* Sender, const AnsiString& Text) {
    ++mine;
    under(Sender, Text);
  };
  delete compo_;
  compo_ = nullptr;
  CommitImeText(edit_, "川");
  EXPECT_EQ(mine, 1);
  EXPECT_TRUE(readings_.empty());
}

}  // namespace
