/*
 * Presses the arrows of a TUpDown on a shown form through simulated mouse input, then checks
 * Position, the associate's text and bounds, and the order of events. Each test starts from the
 * fixture's new form and control, so limits and handlers set in one do not reach the next. Setters
 * are called directly, which lets the tests tell a user's press, which fires events, from a
 * program's change, which does not.
 */
#include "platform/vcl/up_down.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

class UpDownTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    updown = new TUpDown(form.get());
    updown->SetParent(form.get());
    // A height of 26 splits at 13, so the y of 4 used by Press falls in the upper button and 21 in
    // the lower.
    updown->SetBounds(10, 10, 17, 26);
    form->Show();
  }
  void TearDown() override {
    // The form owns the control and frees it here, so updown must not be deleted or used
    // afterwards.
    form.reset();
    DialogService().Reset();
  }
  // A press on the upper (next) or lower (previous) arrow, as the mouse gives it.
  void Press(TUDBtnType Button) { PressControl(updown, mbLeft, 0, 8, Button == btNext ? 4 : 21); }

  std::unique_ptr<TForm> form;
  TUpDown* updown = nullptr;
};

TEST_F(UpDownTest, ArrowsStepByIncrementAndStopOrWrapAtTheEnds) {
  const struct {
    Integer min, max, position, increment;
    bool wrap;
    TUDBtnType button;
    Integer expected;
  } cases[] = {
      {0, 100, 50, 1, false, btNext, 51},  {0, 100, 50, 1, false, btPrev, 49},
      {0, 100, 50, 5, false, btNext, 55},  {0, 100, 98, 5, false, btNext, 100},
      {0, 100, 100, 1, false, btNext, 100}, {0, 100, 0, 1, false, btPrev, 0},
      {0, 100, 100, 1, true, btNext, 0},   {0, 100, 0, 1, true, btPrev, 100},
      {30, 150, 30, 1, true, btPrev, 150}, {-10, 10, -9, 3, false, btPrev, -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + (c.button == btNext ? " up" : " down"));
    // One control serves all rows, so the limits go in before the position: the last row's -9
    // would become 30 under the range of 30 to 150 left by the row before.
    updown->SetMin(c.min);
    updown->SetMax(c.max);
    updown->SetPosition(c.position);
    updown->SetIncrement(c.increment);
    updown->SetWrap(c.wrap);
    Press(c.button);
    EXPECT_EQ(updown->Position(), c.expected);
  }
}

TEST_F(UpDownTest, OnChangingMayRefuseAndOnClickNamesTheButtonEvenAtAnEnd) {
  std::vector<std::string> log;
  bool allow = true;
  updown->OnChanging = [&](TObject*, bool& AllowChange) {
    // Position is still the old value here, which is why the first press logs 99 and then "next
    // 100".
    log.push_back("changing " + std::to_string(updown->Position()));
    AllowChange = allow;
  };
  updown->OnClick = [&](TObject* Sender, TUDBtnType Button) {
    EXPECT_EQ(Sender, updown);
    log.push_back(std::string(Button == btNext ? "next " : "prev ") + std::to_string(updown->Position()));
  };
  updown->SetPosition(99);
  Press(btNext);
  Press(btNext);  // at Max: the button still reports
  // A refused press logs its "changing" entry but no "prev" one.
  allow = false;
  Press(btPrev);
  EXPECT_EQ(updown->Position(), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"changing 99", "next 100", "changing 100", "next 100", "changing 100"}));
  // The program's own setting fires nothing and stays within the range.
  log.clear();
  updown->SetPosition(500);
  EXPECT_EQ(updown->Position(), 100);
  updown->SetMax(60);
  EXPECT_EQ(updown->Position(), 60);
  EXPECT_TRUE(log.empty());
}

TEST_F(UpDownTest, TheAssociateShowsThePositionAndItsTypedNumberIsWhereTheStepStarts) {
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(50, 40, 80, 22);
  updown->SetMin(30);
  updown->SetMax(150);
  updown->SetPosition(60);
  updown->SetAssociate(edit);
  // The buttons sit at the edit's right edge, taking their width from it.
  EXPECT_EQ(edit->Width(), 80 - 17);
  // Height comes from the edit too: 22 instead of 26, so the halves now meet at 11 and Press still
  // hits both.
  EXPECT_EQ(updown->BoundsRect(), Rect(50 + 63, 40, 50 + 80, 62));
  EXPECT_EQ(edit->Text(), "60");
  Press(btNext);
  EXPECT_EQ(edit->Text(), "61");
  // The comma is dropped wherever it stands, so this reads as 120 and steps to 119, whatever
  // Position was before.
  edit->SetText("1,20");
  Press(btPrev);
  EXPECT_EQ(updown->Position(), 119);
  EXPECT_EQ(edit->Text(), "119");
  edit->SetText("999");  // beyond Max: taken as Max
  Press(btPrev);
  EXPECT_EQ(edit->Text(), "149");
  edit->SetText("abc");  // no number: the position stands
  Press(btNext);
  EXPECT_EQ(edit->Text(), "150");
  // An associate that goes is let go of.
  delete edit;
  EXPECT_EQ(updown->Associate(), nullptr);
  // With the associate gone the step starts from the stored 150, and no text is read or written.
  Press(btPrev);
  EXPECT_EQ(updown->Position(), 149);
}

TEST_F(UpDownTest, AHorizontalOneStepsNextOnItsRightHalf) {
  updown->SetOrientation(udHorizontal);
  updown->SetBounds(10, 10, 34, 17);
  updown->SetPosition(5);
  // Press will not do here: its x of 8 lies left of the split at 17, so both of its points would
  // miss the next button.
  PressControl(updown, mbLeft, 0, 28, 8);
  EXPECT_EQ(updown->Position(), 6);
  PressControl(updown, mbLeft, 0, 4, 8);
  PressControl(updown, mbLeft, 0, 4, 8);
  EXPECT_EQ(updown->Position(), 4);
}

}  // namespace
