/*
 * Checks the message check's height formula, its default button, result and sounds, and how its
 * text becomes lines. The dialog exists only while ShowMesCheck or NoticeOk runs, so a test queues
 * a script with ActOnNextForm first and makes the call afterwards; the script inspects the form,
 * and the call then returns the result to compare.
 */
#include "services/mes_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/dialog_test_util.h"
#include "base/heard_sounds.h"
#include "controls/trans_panel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/static_text.h"
#include "platform/vcl/test_harness.h"

namespace {

class MesCheckTest : public testing::Test {
 protected:
  void TearDown() override {
    // Counted before Reset, so a queued script that no form took up fails the test.
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
  }
};

TEST_F(MesCheckTest, TheFormGrowsByOneFontLineAndFourPixelsForEachLine) {
  struct Case {
    Integer Lines, Size, Dpi, Height;
  };
  // At 14 points and 96 dpi the font is 14 * 96 / 72 = 18.7, rounded to 19 pixels; three lines
  // give 3 * (19 + 4) + 100 = 169.
  for (const Case& c : std::vector<Case>{{3, 14, 96, 169}, {1, 14, 96, 123}, {3, 10, 96, 151}, {2, 14, 120, 154}}) {
    SCOPED_TRACE(testing::Message() << c.Lines << " lines at " << c.Size << " pt, " << c.Dpi << " dpi");
    EXPECT_EQ(MesCheckHeight(c.Lines, c.Size, c.Dpi), c.Height);
  }
  // The 169 expected of the real form holds at 96 dpi alone.
  ASSERT_EQ(Screen->PixelsPerInch(), 96);
  DialogService().ActOnNextForm<TPMesCheckF>([](TPMesCheckF* f) {
    EXPECT_EQ(f->CkPanel->CaptionLines()->Count(), 3);
    EXPECT_EQ(f->CkPanel->Font()->Size(), 14);
    EXPECT_EQ(f->Height(), 169);
    EXPECT_EQ(f->ClientWidth(), 405);
    // The window is titled as its title line, never by its name.
    EXPECT_EQ(f->Caption(), "題");
  }, mrOk);
  ShowMesCheck("題", "一,二,三", "OK", "NO", true, true);
}

TEST_F(MesCheckTest, TheDefaultButtonTakesThePointerAndTheResultIsSounded) {
  struct Case {
    const char* Name;
    bool OkIsDefault, ShowNo;
    bool Press;  // true: OK, false: NO
    bool NoVisible;
    bool PointerOnOk;
    TModalResult Result;
    const char* Sound;
  };
  const std::vector<Case> cases = {
      {"OK the default, OK pressed", true, true, true, true, true, mrOk, "wOK.wav"},
      {"NO the default, NO pressed", false, true, false, true, false, mrAbort, "beep-24.wav"},
      {"OK alone", false, false, true, false, true, mrOk, "wOK.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THeardSounds sounds;
    DialogService().ActOnNextForm<TPMesCheckF>([&](TPMesCheckF* f) {
      EXPECT_EQ(f->NOBtn->Visible(), c.NoVisible);
      EXPECT_EQ(Mouse->CursorPos(), Centre(c.PointerOnOk ? f->OkBtn : f->NOBtn));
      EXPECT_EQ(f->ActiveControl(), c.PointerOnOk ? f->OkBtn : f->NOBtn);
      EXPECT_EQ(f->OkBtn->Caption(), "はい");
      PressControl(c.Press ? static_cast<TControl*>(f->OkBtn) : f->NOBtn);
    });
    EXPECT_EQ(ShowMesCheck("題", "a", "はい", "いいえ", c.OkIsDefault, c.ShowNo), c.Result);
    // The question sound comes first, when the form is shown, and the sound of the pressed button
    // follows.
    EXPECT_EQ(sounds.Heard, (std::vector<AnsiString>{"wquest.wav", c.Sound}));
  }
  // Alone, OK stands 60 px further right than beside NO.
  DialogService().ActOnNextForm<TPMesCheckF>([](TPMesCheckF* f) { EXPECT_EQ(f->OkBtn->Left(), 218 + 60); }, mrOk);
  EXPECT_TRUE(NoticeOk("", "済みました"));
}

TEST_F(MesCheckTest, EveryCommaFieldIsALineEmptyOnesIncludedAndAnEmptyTitleHides) {
  DialogService().ActOnNextForm<TPMesCheckF>([](TPMesCheckF* f) {
    EXPECT_FALSE(f->TaitolTx->Visible());
    // Three commas make four fields, the first and last empty; the blank inside the second does
    // not split it.
    EXPECT_EQ(f->CkPanel->CaptionLines()->Count(), 4);
    EXPECT_EQ(f->CkPanel->CaptionLines()->Strings(1), "設 定");
    EXPECT_EQ(f->CkPanel->CaptionLines()->Strings(3), "");
    EXPECT_EQ(f->Height(), MesCheckHeight(4, 14, 96));
  }, mrOk);
  EXPECT_TRUE(NoticeOk("", ",設 定,内容,"));
}

}  // namespace
