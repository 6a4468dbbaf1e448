/*
 * Runs the dialog routines from call to answer, with a scripted action standing in for the user.
 * An action is queued first, then the routine is called; its modal dialog runs the action, which
 * checks the controls and ends the dialog by a press, a key or a modal result. The tests share
 * process-wide state: the placement in the registry, the pointer position and the queue of
 * scripts. SetUp and TearDown bring these back to a known start. Sounds, pointer position, layout
 * and painted pixels are all checked from outside the form.
 */
#include "services/yes_or_no3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "services/dialog_test_util.h"
#include "base/heard_sounds.h"
#include "base/mouse_pointer.h"
#include "controls/pl_button.h"
#include "platform/jvcl/gradient.h"
#include "platform/os/registry.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/files.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/test_harness.h"

namespace {

constexpr const char* kQuest = "wquest.wav";  // sound 3, with every pointer move
constexpr const char* kOk = "wOK.wav";
// Heard in two roles: as the alert before AskOkNoAlert's dialog and as the answer sound for
// anything but OK.
constexpr const char* kBeep = "beep-24.wav";

// Halves the width with the same rounding as LayoutButtons, so a button of odd width gives back
// exactly the spacing it was placed on: 113 - 47 + 47 = 113.
Integer CentreX(const TControl* control) { return control->Left() + control->Width() / 2; }

class YesOrNo3Test : public testing::Test {
 protected:
  // Each dialog starts from its designed size: no placement kept from an earlier run.
  void SetUp() override {
    TRegistry registry;
    registry.DeleteKey("Software\\DeskApp\\Project1");
    // An arbitrary spot that the tests later expect the pointer to return to after the dialog has
    // moved it.
    SetMousePos(7, 9);
  }
  void TearDown() override {
    // A script still pending means that an expected dialog never opened. The reset keeps it from
    // running in the next test's dialog.
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
  }
  // The next dialog runs action, then closes with what action chose.
  static void OnDialog(std::function<void(TYesOrNo3F*)> action) {
    // Must be queued before the routine is called, since that call does not return until the
    // dialog has closed. For the same reason an action may capture the test's locals by reference.
    DialogService().ActOnNextForm<TYesOrNo3F>(action);
  }
};

TEST_F(YesOrNo3Test, EachRoutineFillsTheDialogSoundsItsAnswerAndPutsThePointerBack) {
  struct Case {
    const char* Name;
    std::function<bool()> Run;
    // What the routine plays before its dialog appears; empty for those that open silently.
    std::vector<AnsiString> SoundFirst;
    AnsiString Ok, No;
    bool NoShown, OkIsDefault;
    AnsiString Header, Caption;
    Integer Size;
  };
  const std::vector<Case> cases = {
      {"ShowYesOrNo3", [] { return ShowYesOrNo3("題", "一,二", 16, "はい", "いいえ", false, true, "注意"); }, {},
       "はい", "いいえ", true, false, "注意", "一\r\n二", 16},
      {"AskOkNoAlert", [] { return AskOkNoAlert("題", "消しますか", 12, "注意"); }, {kBeep}, "OK", "NO", true,
       false, "注意", "消しますか", 12},
      {"AskOkNoHeader", [] { return AskOkNoHeader("題", "a,b", 12, "注意"); }, {}, "OK", "NO", true, true, "注意",
       "a\r\nb", 12},
      {"AskContinueStop", [] { return AskContinueStop("題", "a", 13); }, {}, "続行", "中止", true, true, ".", "a",
       13},
      {"NoticeBox",
       [] {
         // NoticeBox returns nothing, so the case supplies the true that the shared check below
         // expects.
         NoticeBox("題", "済みました", 14, "閉じる", "");
         return true;
       },
       {"wArara.wav"}, "閉じる", "", false, true, ".", "済みました", 14},
      {"AskOkNo", [] { return AskOkNo("題", "a", 12); }, {}, "OK", "NO", true, true, ".", "a", 12},
      // A leading and a trailing comma give a blank first and last line.
      {"AskSaveSettings", [] { return AskSaveSettings("題"); }, {}, "OK", "NO", true, true, ".",
       "\r\n設 定 内 容 を\r\n  登録しますか？\r\n", 11},
      {"AskClearSettings", [] { return AskClearSettings("題"); }, {}, "続行", "中止", true, true, ".",
       "設 定 内 容 を\r\nクリア－します。\r\nよろしいですか？", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new recorder for each case, so that the counts start from zero.
    THeardSounds sounds;
    OnDialog([&c, &sounds](TYesOrNo3F* f) {
      // For AskOkNoAlert this is 1 + 2 = 3, for a routine without an opening sound 0 + 2 = 2.
      EXPECT_EQ(sounds.Heard.size(), c.SoundFirst.size() + 2);  // the panel, then the default button
      EXPECT_EQ(f->OkBtn->CaptionA()->Caption(), c.Ok);
      EXPECT_EQ(f->NoBtn->Visible(), c.NoShown);
      if (c.NoShown) {
        EXPECT_EQ(f->NoBtn->CaptionA()->Caption(), c.No);
      }
      EXPECT_EQ(f->YesGrdPnL->LabelCaption(), c.Header);
      EXPECT_EQ(f->CkPanel->Caption(), c.Caption);
      EXPECT_EQ(f->CkPanel->Font()->Size(), c.Size);
      EXPECT_TRUE(f->TaitolTx->Visible());
      EXPECT_EQ(f->TaitolTx->CaptionA()->Caption(), "題");
      // The window is titled as its title line, never by its name.
      EXPECT_EQ(f->Caption(), "題");
      EXPECT_TRUE(f->OkBtn->Gradation());
      // Where NO is the default the pointer must rest there, yet OK is pressed in every case, so
      // each one returns true and ends with the OK sound.
      EXPECT_EQ(Mouse->CursorPos(), Centre(c.OkIsDefault ? f->OkBtn : f->NoBtn));
      PressControl(f->OkBtn);
    });
    EXPECT_TRUE(c.Run());
    std::vector<AnsiString> expected = c.SoundFirst;
    // The full order is checked: opening sound if there is one, panel, default button, answer.
    expected.insert(expected.end(), {kQuest, kQuest, kOk});
    EXPECT_EQ(sounds.Heard, expected);
    EXPECT_EQ(Mouse->CursorPos(), Point(7, 9));
  }
}

// Covers the ways to answer other than pressing OK. The last case closes with a result that
// belongs to neither button and must still count as a refusal.
TEST_F(YesOrNo3Test, NoAnswersFalseWithTheBeepAndEnterOnTheBottomPanelAnswersOk) {
  struct Case {
    const char* Name;
    std::function<void(TYesOrNo3F*)> Act;
    bool Result;
    const char* Sound;
  };
  const std::vector<Case> cases = {
      {"NO pressed", [](TYesOrNo3F* f) { PressControl(f->NoBtn); }, false, kBeep},
      {"Enter on the panel", [](TYesOrNo3F* f) { SendKey(f->YesGrdPnL, VK_RETURN); }, true, kOk},
      {"closed otherwise", [](TYesOrNo3F* f) { f->SetModalResult(mrCancel); }, false, kBeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THeardSounds sounds;
    OnDialog(c.Act);
    EXPECT_EQ(AskOkNo("", "a", 12), c.Result);
    ASSERT_FALSE(sounds.Heard.empty());
    // Only the last sound is the answer; the ones before it come from the pointer moves.
    EXPECT_EQ(sounds.Heard.back(), c.Sound);
    EXPECT_EQ(Mouse->CursorPos(), Point(7, 9));
  }
}

TEST_F(YesOrNo3Test, AnEmptyTitleHidesTheTitleAndAnEmptyHeaderKeepsTheDot) {
  OnDialog([](TYesOrNo3F* f) {
    EXPECT_FALSE(f->TaitolTx->Visible());
    EXPECT_EQ(f->YesGrdPnL->LabelCaption(), ".");
    f->SetModalResult(mrOk);
  });
  EXPECT_TRUE(AskOkNoHeader("", "a", 12, ""));
}

TEST_F(YesOrNo3Test, OneButtonStandsCentredAndTwoStandNoLeftOfOkAlsoAfterAResize) {
  OnDialog([](TYesOrNo3F* f) {
    EXPECT_FALSE(f->NoBtn->Visible());
    EXPECT_EQ(CentreX(f->OkBtn), f->Width() / 2);
    // An odd step changes the parity of the width, so the rounding is tested as well: 340 grows to
    // 441, spacing becomes 220, and left 173 plus 47 gives 220 again.
    f->SetWidth(f->Width() + 101);
    EXPECT_EQ(CentreX(f->OkBtn), f->Width() / 2);
    f->SetModalResult(mrOk);
  });
  NoticeBox("題", "a", 12, "OK", "");

  OnDialog([](TYesOrNo3F* f) {
    // Growth 0 checks the layout made by ArmLayout before the dialog is shown, 160 the one made by
    // FormCanResize. A width of 340 grown to 500 gives spacing 166 and centres at 166 and 332.
    for (Integer grow : {0, 160}) {
      SCOPED_TRACE(grow);
      f->SetWidth(f->Width() + grow);
      const Integer spacing = f->Width() / 3;
      EXPECT_EQ(CentreX(f->NoBtn), spacing);
      EXPECT_EQ(CentreX(f->OkBtn), 2 * spacing);
      EXPECT_EQ(f->NoBtn->Top(), f->OkBtn->Top());
    }
    f->SetModalResult(mrOk);
  });
  AskOkNo("題", "a", 12);
}

// Both dialogs run inside one test because SetUp deletes the saved placement. The first one is
// saved on closing, and the second restores it in its constructor.
TEST_F(YesOrNo3Test, TheNextDialogOpensWhereTheLastOneWasLeftWithItsButtonsLaidOutForIt) {
  OnDialog([](TYesOrNo3F* f) {
    f->SetBounds(50, 60, 420, 300);
    f->SetModalResult(mrOk);
  });
  AskOkNo("題", "a", 12);
  OnDialog([](TYesOrNo3F* f) {
    // Rect takes right and bottom edges, not sizes: 50 + 420 = 470 and 60 + 300 = 360.
    EXPECT_EQ(f->BoundsRect(), Rect(50, 60, 470, 360));
    // The centre is 2 * 140 = 280, which holds only if the buttons are laid out after the
    // placement has been restored.
    EXPECT_EQ(CentreX(f->OkBtn), 2 * (420 / 3));
    f->SetModalResult(mrOk);
  });
  AskOkNo("題", "a", 12);
}

TEST_F(YesOrNo3Test, TheCaptionlessDialogIsMovedByItsTitle) {
  OnDialog([](TYesOrNo3F* f) {
    EXPECT_FALSE(f->CaptionBar());
    EXPECT_EQ(f->ClientWidth(), 340);
    EXPECT_EQ(f->ClientHeight(), 281);
    PressControl(f->TaitolTx);  // a press starts the move, its release ends it
    EXPECT_FALSE(f->MovingByCaption());
    EXPECT_EQ(f->ModalResult(), mrNone);  // the title is no button
    f->SetModalResult(mrOk);
  });
  AskOkNo("題", "a", 12);
}

TEST_F(YesOrNo3Test, AGrabShowsTheGradientBehindTheYellowMessage) {
  OnDialog([](TYesOrNo3F* f) {
    // The picture is written under the current directory and read back from there, so the pixels
    // checked are those of the saved file.
    ASSERT_TRUE(SavePng(f, "grabs/yes_or_no3.png"));
    TPicture png;
    png.LoadFromFile(IncludeTrailingPathDelimiter(GetCurrentDir()) + "grabs\\yes_or_no3.png");
    TBitmap grab;
    grab.Assign(png.Graphic());
    ASSERT_EQ(grab.Width(), f->ClientWidth());
    const TJvPanel* panel = f->CkPanel;
    // Turns panel coordinates into those of the grab, which covers the form's client area.
    auto at = [&grab, panel](Integer x, Integer y) { return grab.Canvas()->Pixels(panel->Left() + x, panel->Top() + y); };
    // Inside the panel's bevel the pyramid's outer ring has its start colour.
    EXPECT_EQ(at(3, panel->Height() / 2), static_cast<TColor>(16744448));
    EXPECT_EQ(at(panel->Width() - 4, 3), static_cast<TColor>(16744448));
    Integer yellow = 0;
    for (Integer y = 0; y < panel->Height(); ++y) {
      for (Integer x = 0; x < panel->Width(); ++x) {
        const TColor c = at(x, y);
        // Counts strong red and green with little blue, which takes in glyph edges that are
        // blended slightly with the background.
        if (GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80) ++yellow;
      }
    }
    EXPECT_GT(yellow, 100);  // the message's glyphs
    f->SetModalResult(mrOk);
  });
  AskOkNo("題", "確認します,よろしいですか", 14);
}

// The blank first and last lines of the settings question keep its two text lines in the middle.
TEST_F(YesOrNo3Test, TheSettingsQuestionStandsBetweenItsBlankLinesInTheMiddleOfThePanel) {
  OnDialog([](TYesOrNo3F* f) {
    std::unique_ptr<TBitmap> grab(GrabControl(f));
    const TJvPanel* panel = f->CkPanel;
    // Starting with the extremes crossed means that a panel without yellow pixels leaves bottom at
    // -1 and fails the ASSERT_GE below, rather than comparing meaningless margins.
    Integer top = panel->Height(), bottom = -1;
    for (Integer y = 0; y < panel->Height(); ++y) {
      for (Integer x = 0; x < panel->Width(); ++x) {
        const TColor c = grab->Canvas()->Pixels(panel->Left() + x, panel->Top() + y);
        if (GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    ASSERT_GE(bottom, top);
    // A negative font height gives the character height in pixels, hence the sign change. The
    // check compares the free rows above and below the text: with a panel of 100 rows and text
    // from 30 to 69, both are 30. Half a line of difference is allowed.
    const Integer line = -f->CkPanel->Font()->Height();
    // A painter that dropped the trailing empty line would push the text a whole line down.
    EXPECT_NEAR(top, panel->Height() - 1 - bottom, line / 2);
    f->SetModalResult(mrOk);
  });
  AskSaveSettings("題");
}

}  // namespace
