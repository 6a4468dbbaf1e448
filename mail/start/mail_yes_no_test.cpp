/*
 * Checks the two layout rules of the question dialogs with fixed numbers, then drives the real
 * dialogs through the routines that ask with them. A routine returns only once its dialog is
 * answered, so a test first hands DialogService a callback for the next form of the expected class
 * and then calls the routine. The callback inspects the live form and has to end it by a button, a
 * key or a modal result. The routine frees the form, so what is checked after its return is the
 * answer, the last sound and the pointer.
 */
#include "mail/start/mail_yes_no.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "mail/start/mail_config_fixture.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/test_harness.h"

namespace {

// Halving rounds down, so a button placed at centre minus Width / 2 gives its exact centre back
// even with an odd width: 75 wide at 113 gives 113 + 37 = 150.
Integer CentreX(const TControl* Control) { return Control->Left() + Control->Width() / 2; }

using MailYesNoTest = MailSetupTest;

// The height is 90 plus a third of the text's pixels: 3 lines x 16 / 3 = 16 gives 106. An empty
// message still gets the floor, 200 + 50 by 90.
TEST(MailYesNoRulesTest, TheBoxIsSizedByItsWidestLineAndLineCount) {
  struct Case {
    Integer Widest, Lines, Pixels, Width, Height;
  } cases[] = {
      {100, 1, 15, 250, 95},   // 170 is raised to 200
      {118, 2, 20, 251, 103},  // 200.6 rounds to 201; 40 / 3 rounds to 13
      {200, 3, 16, 390, 106},
      {0, 0, 15, 250, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Widest);
    const TYesNoBoxSize size = YesNoBoxSize(c.Widest, c.Lines, c.Pixels);
    EXPECT_EQ(size.Width, c.Width);
    EXPECT_EQ(size.Height, c.Height);
  }
}

TEST(MailYesNoRulesTest, ButtonsStandAtAHalfOrAtThirds) {
  Integer first = 0, second = 0;
  QuestionButtonCentres(300, 1, first, second);
  EXPECT_EQ(first, 150);
  QuestionButtonCentres(300, 2, first, second);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(second, 200);
}

TEST_F(MailYesNoTest, EachQuestionShowsItsCaptionsAndDefaultAndAnswersByTheButtonPressed) {
  struct Case {
    const char* Name;
    std::function<bool()> Ask;
    AnsiString Ok, Second, Message;
    bool OkIsDefault;
    Integer Size;
    bool Four;
  };
  // Commas in a message become line breaks, and empty fields at its ends stay as blank lines. The
  // first case makes the second button the default, so an ignored default flag would show.
  const std::vector<Case> cases = {
      {"AskInYesOrNo3", [] { return AskInYesOrNo3("題", "一,二", 14, true, false, "いいえ", "はい"); }, "はい",
       "いいえ", "一\r\n二", false, 14, false},
      {"AskContinueInMail", [] { return ShowContinueInMail("題", "a", 11); }, "続行", "中止", "a", true, 11, false},
      {"AskSaveSettingsInMail", [] { return AskSaveSettingsInMail("題"); }, "OK", "NO",
       "\r\n設 定 内 容 を\r\n  登録しますか？\r\n", true, 11, false},
      {"AskSetupOrTrial", [] { return ShowSetupOrTrial("題", "a,b", 18); }, "お試しを使う", "今、設定する",
       "a\r\nb", true, 18, true},
  };
  for (const Case& c : cases) {
    for (const bool pressOk : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (pressOk ? " OK" : " second"));
      // Emptied for each run, so that a sound from an earlier answer cannot meet the check that
      // this one was heard.
      Sounds.Heard.clear();
      // The reference to c holds because the callback runs inside c.Ask(), within the same pass of
      // the loop.
      auto check = [&c, pressOk](TYesOrNo3InMailF* f) {
        EXPECT_EQ(f->OkBtn->Caption(), c.Ok);
        EXPECT_EQ(f->SecondBtn->Caption(), c.Second);
        EXPECT_TRUE(f->SecondBtn->Visible());
        EXPECT_EQ(f->MessageLabel->Caption(), c.Message);
        EXPECT_EQ(f->MessageLabel->Font()->Size(), c.Size);
        EXPECT_EQ(f->TitlePanel->Caption(), "題");
        // The window is titled as its title line, never by its name.
        EXPECT_EQ(f->Caption(), "題");
        EXPECT_EQ(f->DefaultButton(), c.OkIsDefault ? f->OkBtn : f->SecondBtn);
        EXPECT_EQ(f->CornerWidth(), c.Four ? 80 : 40);
        EXPECT_EQ(f->CornerHeight(), c.Four ? 40 : 20);
        EXPECT_TRUE(f->HasWindowRegion());
        PressControl(pressOk ? f->OkBtn : f->SecondBtn);
      };
      // The callback is chosen by form class, so the twin needs a registration of its own; its
      // pointer then converts to the base class that the shared check takes.
      if (c.Four) {
        DialogService().ActOnNextForm<TYesOrNo4F>([check](TYesOrNo4F* f) { check(f); });
      } else {
        DialogService().ActOnNextForm<TYesOrNo3InMailF>(check);
      }
      EXPECT_EQ(c.Ask(), pressOk);
      ASSERT_FALSE(Sounds.Heard.empty());
      EXPECT_EQ(Sounds.Heard.back(), pressOk ? "wOK.wav" : "wNO.wav");
      // The dialog may move the pointer while it is open; the routine has to put it back before it
      // returns.
      EXPECT_EQ(Mouse->CursorPos(), Point(7, 9));
    }
  }
}

TEST_F(MailYesNoTest, EnterOnTheButtonPanelAnswersOk) {
  // The key goes to the panel and not to the OK button, so the answer has to come from the panel's
  // own key handling.
  DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* f) { SendKey(f->ButtonPanel, VK_RETURN); });
  EXPECT_TRUE(AskInYesOrNo3("題", "a", 11, true, true, "NO", "OK"));
}

TEST_F(MailYesNoTest, OneButtonStandsInTheMiddleAndTwoAtThirdsAfterEveryResize) {
  DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* f) {
    EXPECT_FALSE(f->SecondBtn->Visible());
    EXPECT_EQ(f->DefaultButton(), f->OkBtn);  // the only button, though the second was asked for
    EXPECT_EQ(CentreX(f->OkBtn), f->ClientWidth() / 2);
    EXPECT_FALSE(f->TitlePanel->Visible());
    f->SetModalResult(mrOk);
  });
  EXPECT_TRUE(AskInYesOrNo3("", "a", 11, false, false, "", "OK"));

  DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* f) {
    // The pass with 0 checks the layout as first shown, the pass with 150 the layout after a
    // resize.
    for (const Integer grow : {0, 150}) {
      SCOPED_TRACE(grow);
      f->SetWidth(f->Width() + grow);
      EXPECT_EQ(CentreX(f->SecondBtn), f->ClientWidth() / 3);
      // Multiplied before dividing, so this is not always twice the first centre: a client width
      // of 500 gives 166 and 333.
      EXPECT_EQ(CentreX(f->OkBtn), 2 * f->ClientWidth() / 3);
    }
    f->SetModalResult(mrOk);
  });
  AskInYesOrNo3("題", "a", 11, true, true, "NO", "OK");
}

TEST_F(MailYesNoTest, ADoubleClickOnTheTitleSwitchesBetweenNoBorderAndASizeableToolBorder) {
  DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* f) {
    EXPECT_EQ(f->BorderStyle(), bsNone);
    DoubleClickControl(f->TitlePanel);
    EXPECT_EQ(f->BorderStyle(), bsSizeToolWin);
    // A window region clips the frame as well, so it has to go while the window has a sizeable
    // border and come back with bsNone.
    EXPECT_FALSE(f->HasWindowRegion());
    DoubleClickControl(f->TitlePanel);
    EXPECT_EQ(f->BorderStyle(), bsNone);
    EXPECT_TRUE(f->HasWindowRegion());
    f->SetModalResult(mrOk);
  });
  AskInYesOrNo3("題", "a", 11, true, true, "NO", "OK");
}

TEST_F(MailYesNoTest, TheYesNoBoxTakesTheSizeOfItsMessageAndAnswersOkOrNo) {
  for (const bool pressOk : {true, false}) {
    SCOPED_TRACE(pressOk);
    DialogService().ActOnNextForm<TYesNoF>([pressOk](TYesNoF* f) {
      EXPECT_EQ(f->TitleLabel->Caption(), "クリア－しますか");
      // TextWidth measures in the canvas's current font, so the label's font has to be assigned
      // before the widths are taken.
      f->Canvas()->Font()->Assign(f->MessageLabel->Font());
      const Integer widest = std::max(f->Canvas()->TextWidth("短い"), f->Canvas()->TextWidth("ずっと長い方の行です"));
      // VCL gives a negative Height for a font sized in points, while the rule wants a positive
      // pixel count.
      const TYesNoBoxSize size = YesNoBoxSize(widest, 2, std::abs(f->MessageLabel->Font()->Height()));
      EXPECT_EQ(f->ClientWidth(), size.Width);
      // At least as high as the rule says, and high enough for both lines above the buttons.
      EXPECT_GE(f->ClientHeight(), size.Height);
      EXPECT_GE(f->MessageLabel->Height(), 2 * f->Canvas()->TextHeight("0"));
      EXPECT_LE(f->MessageLabel->Top() + f->MessageLabel->Height(), f->OkBtn->Top());
      EXPECT_GT(size.Width, 250);  // the long line, not the floor, decides
      EXPECT_TRUE(f->HasWindowRegion());
      EXPECT_EQ(Mouse->CursorPos(), f->OkBtn->ClientToScreen(Point(f->OkBtn->Width() + 10, f->OkBtn->Height() / 2)));
      PressControl(pressOk ? f->OkBtn : f->NoBtn);
    });
    EXPECT_EQ(AskYesNoBox("短い,ずっと長い方の行です", "クリア－しますか", true, 11), pressOk);
    EXPECT_EQ(Sounds.Heard.back(), pressOk ? "wOK.wav" : "wNO.wav");
  }
}

// The rows of Bitmap between Top and Bottom, over the columns Left to Right, that hold a pixel darker than
// half grey: the ink of the text drawn there.
std::vector<Integer> InkRows(TBitmap* Bitmap, Integer Left, Integer Right, Integer Top, Integer Bottom) {
  std::vector<Integer> rows;
  for (Integer y = Top; y < Bottom; ++y) {
    for (Integer x = Left; x < Right; ++x) {
      const TColor c = ColorToRGB(Bitmap->Canvas()->Pixels(x, y));
      // The sum of the channels is compared with 384, so pale smoothed edges do not count: 100,
      // 100, 100 is ink, 200, 200, 200 is not.
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) {
        rows.push_back(y);
        // One dark pixel settles the row; going on would list the same row again for each further
        // one.
        break;
      }
    }
  }
  return rows;
}

// The title stands whole inside the box, below its top edge: as many rows of its letters show as the same
// title drawn where nothing cuts it.
TEST_F(MailYesNoTest, TheYesNoBoxTitleShowsWholeBelowTheTopEdge) {
  DialogService().ActOnNextForm<TYesNoF>([](TYesNoF* f) {
    std::unique_ptr<TBitmap> grab(GrabControl(f));
    const TLabel* title = f->TitleLabel;
    const std::vector<Integer> shown = InkRows(grab.get(), title->Left(), title->Left() + title->Width(), 0,
                                               f->MessageLabel->Top());
    ASSERT_FALSE(shown.empty()) << "no title";
    EXPECT_GE(shown.front(), 2) << "the title's letters run up to the box's top edge";
    TBitmap free;
    free.SetSize(200, 80);
    free.Canvas()->Brush()->SetColor(clWhite);
    free.Canvas()->FillRect(Rect(0, 0, 200, 80));
    free.Canvas()->SetFont(title->Font());
    free.Canvas()->TextOut(10, 20, title->Caption());
    const std::vector<Integer> whole = InkRows(&free, 0, 200, 0, 80);
    ASSERT_FALSE(whole.empty());
    // Spans are compared and not positions, since the two drawings start at different heights:
    // rows 5 to 16 and 25 to 36 both span 11.
    EXPECT_EQ(whole.back() - whole.front(), shown.back() - shown.front()) << "rows of the title are cut off";
    PressControl(f->OkBtn);
  });
  EXPECT_TRUE(AskYesNoBox(",連絡先に登録されていない送信者です。,stranger@example.jp,へ返信しますか？,", "返信", true, 11));
}

}  // namespace
