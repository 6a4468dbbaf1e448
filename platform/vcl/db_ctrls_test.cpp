// The navigator and the data-aware edit over a small in-memory table: enabled buttons at the ends and while
// editing, what a button does and in which order the events come, and an edit writing its field back.
#include "platform/vcl/db_ctrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/memory_dataset_test_util.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// Five rows, Ann 10 to Eve 50, shown through one data source by a navigator and an edit on Name.
// The plain edit gives focus somewhere to go, so leaving the data-aware one can be tested.
class DBControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    People.Columns = {{"Id", ftAutoInc, 0, false}, {"Name", ftString, 20, false}, {"Qty", ftInteger, 0, false}};
    People.Open();
    const char* names[] = {"Ann", "Bob", "Cho", "Dan", "Eve"};
    for (int i = 0; i < 5; ++i) People.AppendRecord({Variant(), Variant(names[i]), Variant((i + 1) * 10)});
    // Appending moves the position, so the table is put back on Ann, where the tests expect to
    // start.
    People.First();
    Source.SetDataSet(&People);
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(200);
    navigator = new TDBNavigator(form.get());
    navigator->SetParent(form.get());
    navigator->SetDataSource(&Source);
    edit = new TDBEdit(form.get());
    edit->SetParent(form.get());
    edit->SetTop(40);
    edit->SetDataSource(&Source);
    edit->SetDataField("Name");
    other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetTop(80);
    form->Show();
  }
  void TearDown() override {
    // The form goes first, taking the controls and their links with it while the source and table
    // they refer to still exist. The dialog service is then reset so that a prepared answer is not
    // carried into another test.
    form.reset();
    DialogService().Reset();
  }

  // The enabled buttons in the order First Prior Next Last Insert Delete Edit Post Cancel Refresh.
  AnsiString Enabled() const {
    AnsiString states;
    for (Integer i = 0; i < kNavButtonCount; ++i) {
      states += navigator->Buttons(static_cast<TNavigateBtn>(i))->Enabled() ? '1' : '0';
    }
    return states;
  }
  AnsiString Name() const { return People.FieldByName("Name")->AsString(); }
  AnsiString StoredName(size_t row) const {
    // Reads the stored bytes of column 1, Name, up to the terminating zero. This bypasses the
    // field, so a value that is set but not posted does not show here, unlike in Name().
    return AnsiString(reinterpret_cast<const char*>(People.Rows()[row].Cells[1].Bytes.data()));
  }

  TMemoryDataSet People;
  TDataSource Source{nullptr};
  std::unique_ptr<TForm> form;
  TDBNavigator* navigator = nullptr;
  TDBEdit* edit = nullptr;
  TEdit* other = nullptr;
};

TEST_F(DBControlsTest, NavigatorButtonsFollowPositionAndState) {
  struct Case {
    const char* what;
    std::function<void()> step;
    const char* enabled;
  };
  // The steps build on one another and must keep their order. In "0011111001" the first two zeros
  // are First and Prior at the top of the table, and the later two are Post and Cancel outside an
  // edit.
  const std::vector<Case> cases = {
      {"first record", [] {}, "0011111001"},
      {"inside", [&] { People.Next(); }, "1111111001"},
      {"editing", [&] { People.Edit(); }, "1111110111"},
      {"cancelled", [&] { People.Cancel(); }, "1111111001"},
      {"last record", [&] { People.Last(); }, "1100111001"},
      // A new record stands between others: neither end is reached.
      {"inserting", [&] { People.Insert(); }, "1111110111"},
      {"insert given up", [&] { People.Cancel(); }, "1111111001"},
      {"read-only table", [&] { People.ReadOnlyTable = true; People.Prior(); }, "1111000001"},
      {"disabled navigator", [&] { navigator->SetEnabled(false); }, "0000000000"},
      {"enabled again", [&] { navigator->SetEnabled(true); }, "1111000001"},
      {"closed", [&] { People.Close(); }, "0000000000"},
      {"no source", [&] { People.ReadOnlyTable = false; People.Open(); navigator->SetDataSource(nullptr); },
       "0000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.step();
    EXPECT_EQ(Enabled(), c.enabled);
  }
}

TEST_F(DBControlsTest, NavigatorOverAnEmptyTableOffersOnlyInsertEditAndRefresh) {
  TMemoryDataSet empty;
  empty.Columns = {{"Name", ftString, 20, false}};
  empty.Open();
  Source.SetDataSet(&empty);
  // With no record both ends are reached at once, which turns off the four moves, and there is
  // nothing to delete. Insert, Edit and Refresh remain.
  EXPECT_EQ(Enabled(), "0000101001");
}

TEST_F(DBControlsTest, ButtonActionComesBetweenBeforeActionAndOnClick) {
  std::vector<AnsiString> log;
  // Logging the current name with the button number shows on which side of the action an event
  // falls: 2 is nbNext, and the name turns from Ann to Bob between the two entries.
  navigator->BeforeAction = [&](TObject*, TNavigateBtn b) { log.push_back("before " + std::to_string(b) + " " + Name()); };
  navigator->OnClick = [&](TObject*, TNavigateBtn b) { log.push_back("click " + std::to_string(b) + " " + Name()); };
  navigator->BtnClick(nbNext);
  EXPECT_EQ(log, (std::vector<AnsiString>{"before 2 Ann", "click 2 Bob"}));
  struct Case {
    TNavigateBtn button;
    const char* name;
    TDataSetState state;
  };
  // Continues from Bob, each press starting where the last one ended. Insert shows a blank name
  // until Cancel returns to Ann.
  const std::vector<Case> cases = {
      {nbLast, "Eve", dsBrowse},  {nbPrior, "Dan", dsBrowse}, {nbFirst, "Ann", dsBrowse},
      {nbEdit, "Ann", dsEdit},    {nbCancel, "Ann", dsBrowse}, {nbInsert, "", dsInsert},
      {nbCancel, "Ann", dsBrowse}, {nbRefresh, "Ann", dsBrowse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.button));
    navigator->BtnClick(c.button);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(People.State(), c.state);
  }
  // The button itself goes the same road.
  log.clear();
  navigator->Buttons(nbNext)->Click();
  EXPECT_EQ(log, (std::vector<AnsiString>{"before 2 Ann", "click 2 Bob"}));
}

TEST_F(DBControlsTest, AnAbortedOrFailedActionGetsNoClick) {
  int clicks = 0;
  navigator->OnClick = [&](TObject*, TNavigateBtn) { ++clicks; };
  // An exception from BeforeAction leaves BtnClick before the dataset is touched, so the record is
  // still Ann.
  navigator->BeforeAction = [](TObject*, TNavigateBtn) { Abort(); };
  EXPECT_THROW(navigator->BtnClick(nbNext), EAbort);
  EXPECT_EQ(Name(), "Ann");
  navigator->BeforeAction = nullptr;
  // Here the dataset's own action raises, after BeforeAction has been removed. The count stays at
  // zero over both failures.
  People.FailNextEdit = "locked";
  EXPECT_THROW(navigator->BtnClick(nbEdit), EDatabaseError);
  EXPECT_EQ(clicks, 0);
}

TEST_F(DBControlsTest, DeleteAsksFirstUnlessConfirmDeleteIsOff) {
  // The answer is queued before the press because the question is asked inside BtnClick. Cancel
  // keeps five rows, OK leaves four with Bob current, and the last delete asks nothing and leaves
  // three.
  DialogService().AnswerNextMessage(mrCancel);
  navigator->BtnClick(nbDelete);
  EXPECT_EQ(People.Rows().size(), 5u);
  EXPECT_EQ(DialogService().LastRequest().Text, vcl_msg::SDeleteRecordQuestion);
  DialogService().AnswerNextMessage(mrOk);
  navigator->BtnClick(nbDelete);
  EXPECT_EQ(People.Rows().size(), 4u);
  EXPECT_EQ(Name(), "Bob");
  navigator->SetConfirmDelete(false);
  navigator->BtnClick(nbDelete);  // unattended: a question here would raise
  EXPECT_EQ(People.Rows().size(), 3u);
}

TEST_F(DBControlsTest, VisibleButtonsShareTheWidth) {
  navigator->SetVisibleButtons(NavBtn(nbInsert) | NavBtn(nbDelete) | NavBtn(nbEdit) | NavBtn(nbPost) |
                               NavBtn(nbCancel) | NavBtn(nbRefresh));
  EXPECT_FALSE(navigator->Buttons(nbFirst)->Visible());
  // 241 pixels over six buttons: 40 each, the one left over to the first.
  EXPECT_EQ(navigator->Buttons(nbInsert)->Left(), 0);
  EXPECT_EQ(navigator->Buttons(nbInsert)->Width(), 41);
  EXPECT_EQ(navigator->Buttons(nbDelete)->Left(), 41);
  // Five buttons stand before this one: 41 + 4 * 40 = 201, and its 40 pixels end exactly at 241.
  EXPECT_EQ(navigator->Buttons(nbRefresh)->Left(), 201);
  EXPECT_EQ(navigator->Buttons(nbRefresh)->Width(), 40);
}

TEST_F(DBControlsTest, EditShowsTheFieldAndChangesWithTheRecord) {
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(edit->Text(), "Ann");
  People.Next();
  EXPECT_EQ(edit->Text(), "Bob");
  // Loading Bob raises OnChange once, yet the state stays dsBrowse because a load is not taken for
  // typing.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(People.State(), dsBrowse);
  edit->SetDataField("Qty");
  EXPECT_EQ(edit->Text(), "20");
  // An unknown name is no error: the lookup gives no field and the edit goes blank.
  edit->SetDataField("Nothing");
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(edit->Field(), nullptr);
}

TEST_F(DBControlsTest, EditWritesItsTextBackOnPostOnExitAndWhenTheRecordMoves) {
  struct Case {
    const char* what;
    std::function<void()> finish;
  };
  // Three ways for pending text to reach the table. Leaving the edit writes only the field, so
  // that case still has to post; moving on posts by itself.
  const std::vector<Case> cases = {
      {"post", [&] { People.Post(); }},
      {"leaving the edit, then post", [&] {
         form->SetActiveControl(other);
         EXPECT_EQ(Name(), "Zed");
         People.Post();
       }},
      {"moving on", [&] { People.Next(); People.Prior(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    People.First();
    People.Edit();
    // The case before left Zed in the first row, so the name is put back; otherwise a write that
    // did nothing would still pass.
    People.FieldByName("Name")->SetAsString("Ann");
    People.Post();
    form->SetActiveControl(edit);
    edit->SetText("Zed");
    EXPECT_EQ(People.State(), dsEdit);
    // Typing has opened the edit, but the text waits in the control until the dataset asks for it
    // or focus leaves.
    EXPECT_EQ(Name(), "Ann");
    c.finish();
    EXPECT_EQ(People.State(), dsBrowse);
    EXPECT_EQ(StoredName(0), "Zed");
    EXPECT_EQ(edit->Text(), "Zed");
  }
}

TEST_F(DBControlsTest, ReadOnlyEditOrFieldNeverStartsAnEdit) {
  edit->SetReadOnly(true);
  // SetText takes the same path as typing. The link cannot be modified, so no edit starts and the
  // field's text is loaded again.
  edit->SetText("Zed");
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(edit->Text(), "Ann");
  edit->SetReadOnly(false);
  People.FieldByName("Name")->SetReadOnly(true);
  edit->SetText("Zed");
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(edit->Text(), "Ann");
}

TEST_F(DBControlsTest, EscapeGivesTheTypedTextUpAndARefusedTextStays) {
  form->SetActiveControl(edit);
  edit->SetText("Zed");
  char escape = 0x1B;
  edit->KeyPress(escape);
  EXPECT_EQ(edit->Text(), "Ann");
  // Escape left the dataset in edit with nothing pending, so this post succeeds and stores the old
  // name.
  People.Post();
  EXPECT_EQ(StoredName(0), "Ann");
  edit->SetDataField("Qty");
  edit->SetText("abc");
  // The field cannot convert the text and raises during the post. The record stays in edit and the
  // text stays in the control, ready to be corrected.
  EXPECT_THROW(People.Post(), EConvertError);
  EXPECT_EQ(People.State(), dsEdit);
  EXPECT_EQ(edit->Text(), "abc");
}

}  // namespace
