/*
 * Drives the choice menu through its modal call and checks the index returned, the items shown,
 * the flag changes and the clean-up after a failure. Each test first leaves a script with the
 * dialog service, then calls the opener; the script runs on the form while it is shown and presses
 * a control to end it. The script therefore has to be registered before every call.
 */
#include "app/clients/yes_select.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/clients/client_select.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/test_harness.h"

namespace {

// Presses the middle of the item's rectangle, so the click passes through the panel's own hit test
// and not straight to the handler.
void ClickItem(TYesSelF* f, Integer Index) {
  const TRect r = f->SeLMenue->ItemRect(Index);
  PressControl(f->SeLMenue, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

class YesSelectTest : public ::testing::Test {
 protected:
  // Reset on both sides of a test, so that a script left unused by one cannot act on a form of the
  // next.
  YesSelectTest() { DialogService().Reset(); }
  ~YesSelectTest() override { DialogService().Reset(); }
};

TEST_F(YesSelectTest, AClickedItemGivesItsIndexAndTheWayBackGivesMinusOne) {
  struct Case {
    const char* Name;
    std::function<void(TYesSelF*)> Act;
    Integer Result;
  };
  const std::vector<Case> cases = {
      {"second item", [](TYesSelF* f) { ClickItem(f, 1); }, 1},
      {"third item", [](TYesSelF* f) { ClickItem(f, 2); }, 2},
      {"戻る", [](TYesSelF* f) { PressControl(f->RetBtn); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DialogService().ActOnNextForm<TYesSelF>([&](TYesSelF* f) {
      EXPECT_EQ("題", f->TaitolTx->CaptionA()->Caption());
      EXPECT_EQ(3, f->SeLMenue->Items()->Count());
      EXPECT_EQ("b c", f->SeLMenue->Items()->Strings(1));
      EXPECT_TRUE(f->HasWindowRegion());
      EXPECT_TRUE(f->HelpBtn->Visible());
      c.Act(f);
    });
    EXPECT_EQ(c.Result, YesSel_Call("題", "a,\"b c\",d", 12, 5, 0));
  }
  // Help number 0 is the boundary at which the button disappears; the loop above covers a number
  // over 0.
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
    EXPECT_FALSE(f->HelpBtn->Visible());
    PressControl(f->RetBtn);
  });
  EXPECT_EQ(-1, YesSel_Call("題", "a,b", 12, 0, 0));
}

TEST_F(YesSelectTest, TheMenuAddsTheWayBackAndContinueWhenOffered) {
  for (const bool flag : {false, true}) {
    DialogService().ActOnNextForm<TYesSelF>([&](TYesSelF* f) {
      EXPECT_EQ(flag ? "a,継続,メニュ－へ戻る" : "a,メニュ－へ戻る", f->SeLMenue->Items()->CommaText());
      ClickItem(f, 0);
    });
    // The added entries stand behind the caller's items, so the first item keeps index 0 with and
    // without Continue.
    EXPECT_EQ(0, YesSelMenu_Call("題", "a", flag, 0));
  }
}

TEST_F(YesSelectTest, TheClientChoiceGivesItsResultAndClearsTheNewGoalFlagUnlessContinued) {
  struct Case {
    const char* Name;
    bool Flag;
    Integer Item;  // -1: the way back
    Integer Result;
    bool FlagKept;
  };
  // Item 2 appears twice with different results, 4 without the flag and 9 with it, because "継続"
  // pushes the way back from index 2 to 3.
  const std::vector<Case> cases = {
      {"new client", false, 0, 1, false},
      {"back without the flag", false, 2, 4, false},
      {"continue", true, 2, 9, true},
      {"back with the flag", true, 3, 4, false},
      {"closed", true, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set again for each case, since the case before may have cleared it and a cleared flag would
    // prove nothing.
    NewMokuhyouFlg = true;
    DialogService().ActOnNextForm<TYesSelF>([&](TYesSelF* f) {
      EXPECT_EQ(c.Flag ? 4 : 3, f->SeLMenue->Items()->Count());
      if (c.Item < 0) {
        PressControl(f->RetBtn);
      } else {
        ClickItem(f, c.Item);
      }
    });
    EXPECT_EQ(c.Result, SeleKokyakuChoice_Call(c.Flag));
    EXPECT_EQ(c.FlagKept, NewMokuhyouFlg);
  }
}

TEST_F(YesSelectTest, AFailingMenuIsFreedAndPutsThePointerBack) {
  Mouse->SetCursorPos(Point(7, 9));
  // Counted before the call, so that a form left behind by the exception would show as one more.
  const int forms = Screen->FormCount();
  // A script that leaves the menu open makes the modal call fail after the menu moved the pointer.
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF*) { EXPECT_FALSE(Point(7, 9) == Mouse->CursorPos()); });
  EXPECT_THROW(YesSel_Call("題", "a,b", 12, 0, 1), EUnscriptedDialog);
  EXPECT_EQ(Point(7, 9), Mouse->CursorPos());
  EXPECT_EQ(forms, Screen->FormCount());
}

}  // namespace
