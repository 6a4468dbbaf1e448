/*
 * Plays the user for the mail program's boxes: a test first queues an answer or an action on the
 * next form, then makes the call, and then checks the recorded request, the form's controls or the
 * returned text. The queueing has to come first, because the call returns only after its box is
 * answered. The fixture resets the dialog service, the sound player and the online probe around
 * the tests, since these outlive a single test.
 */
#include "mail/mail_dialogs.h"

#include <gtest/gtest.h>

#include "mail/mail_sounds.h"
#include "mail/pselcbox_form.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sound.h"
#include "platform/vcl/test_harness.h"

namespace {

class MailDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    DialogService().Reset();
    // This player does nothing but return true, so a sound requested during a test is not heard.
    SetSoundPlayer([](const AnsiString&, bool) { return true; });
    // The order matters to the tests below: index 0 is 山田 and index 1 is 佐藤.
    list_.Add("山田");
    list_.Add("佐藤");
  }
  void TearDown() override {
    DialogService().Reset();
    SetSoundPlayer(nullptr);
    // Without this, the last lambda set would go on answering CheckOnline in later tests; an empty
    // probe gives the question back to the system.
    SetOnlineProbe(nullptr);
  }
  TStringList list_;
};

TEST_F(MailDialogTest, AskYesNoIsTrueOnlyForYes) {
  DialogService().AnswerNextMessage(mrYes);
  EXPECT_TRUE(AskYesNo("送信しますか？"));
  // The request is checked before the second question is asked, while it is still the last one.
  const TDialogRequest& asked = DialogService().LastRequest();
  EXPECT_EQ(asked.Text, "送信しますか？");
  EXPECT_EQ(asked.DlgType, mtInformation);
  EXPECT_EQ(asked.Buttons, (std::vector<TModalResult>{mrYes, mrNo}));
  DialogService().AnswerNextMessage(mrNo);
  EXPECT_FALSE(AskYesNo("送信しますか？"));
}

TEST_F(MailDialogTest, OfflineShowsTheNoticeAndAnswersFalse) {
  SetOnlineProbe([] { return true; });
  EXPECT_TRUE(CheckOnline());
  // This has to come before the offline half, which adds a request of its own.
  EXPECT_TRUE(DialogService().Requests().empty());
  SetOnlineProbe([] { return false; });
  // The notice has a Yes button only. CheckOnline is still false after mrYes, because the result
  // comes from the probe and not from the answer.
  DialogService().AnswerNextMessage(mrYes);
  EXPECT_FALSE(CheckOnline());
  EXPECT_EQ(DialogService().LastRequest().Text, "残念！、ﾌﾟﾛﾊﾞｲﾀﾞ-に接続してから試してみてね。");
  EXPECT_EQ(DialogService().LastRequest().Buttons, (std::vector<TModalResult>{mrYes}));
}

TEST_F(MailDialogTest, ChooseFromEmptyListSaysThereIsNothing) {
  TStringList empty;
  // Starting from "old" shows that the text is emptied even though no dialog opens.
  AnsiString text = "old";
  DialogService().AnswerNextMessage(mrYes);
  ChooseFromList("宛先", "", &empty, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(DialogService().LastRequest().Text, "宛先が、有りません・");
}

TEST_F(MailDialogTest, ChooseFromListGivesTheChosenTextOrEmptyOnCancel) {
  AnsiString prompt;
  // The lambda runs while the form is open. It copies the caption into prompt so that it can be
  // compared after the call, when the form is no longer at hand.
  DialogService().ActOnNextForm<TPselCboxF>(
      [&](TPselCboxF* form) {
        prompt = form->Label1->Caption();
        EXPECT_EQ(form->ComboBox1->Items()->Count(), 2);
        EXPECT_FALSE(form->AutoAccept);
        form->ComboBox1->SetItemIndex(1);
      },
      mrYes);
  AnsiString text;
  ChooseFromList("宛先", "", &list_, text);
  EXPECT_EQ(text, "佐藤");
  EXPECT_EQ(prompt, "宛先を選択します");

  // An item is selected before the cancel, and text still holds 佐藤 from the first choice. The
  // empty result therefore shows that the answer decides, and that ChooseFromList drops the
  // earlier text.
  DialogService().ActOnNextForm<TPselCboxF>([](TPselCboxF* form) { form->ComboBox1->SetItemIndex(0); },
                                            mrCancel);
  ChooseFromList("宛先", "", &list_, text);
  EXPECT_EQ(text, "");
}

TEST_F(MailDialogTest, ChoiceDialogIsBuiltAsTheProgramExpects) {
  DialogService().ActOnNextForm<TPselCboxF>(
      [](TPselCboxF* form) {
        EXPECT_EQ(form->Name(), "PselCboxF");
        EXPECT_EQ(form->Height(), 150);
        EXPECT_EQ(form->Label1->Caption(), "名前は？");
        EXPECT_EQ(form->Label1->Font()->Size(), 11);
        EXPECT_EQ(form->ComboBox1->Text(), "佐藤");
        EXPECT_EQ(form->ComboBox1->DropDownCount(), 20);
        EXPECT_EQ(form->ComboBox1->ImeMode(), imHira);
        EXPECT_EQ(form->OkBtn->Caption(), "はい");
        EXPECT_EQ(form->OkBtn->ModalResult(), mrYes);
        EXPECT_TRUE(form->OkBtn->Default());
        EXPECT_EQ(form->NoBtn->Caption(), "いいえ");
        EXPECT_EQ(form->NoBtn->ModalResult(), mrCancel);
      },
      mrCancel);
  // Unlike ChooseFromList, ShowChoiceDialog leaves its text as it was on a cancel, even though the
  // combo box was opened with 佐藤.
  AnsiString text = "kept";
  EXPECT_FALSE(ShowChoiceDialog(text, "名前は？", "佐藤", false, 300, &list_));
  EXPECT_EQ(text, "kept");
}

TEST_F(MailDialogTest, AutoAcceptClosesWithYesOnAChoiceOrEnter) {
  struct Case {
    const char* Name;
    bool ByEnter;
  } cases[] = {{"choice", false}, {"enter", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // No modal answer is passed here, unlike in the other tests: the form has to close itself with
    // Yes, or the call below would not return true.
    DialogService().ActOnNextForm<TPselCboxF>([&](TPselCboxF* form) {
      form->ComboBox1->SetItemIndex(0);
      if (c.ByEnter) {
        SendKey(form->ComboBox1, VK_RETURN);
      } else {
        // The handler is called directly after the index is set, as if the user had picked the
        // item.
        form->ComboBox1Select(form->ComboBox1);
      }
    });
    AnsiString text;
    EXPECT_TRUE(ShowChoiceDialog(text, "名前は？", "", true, 300, &list_));
    EXPECT_EQ(text, "山田");
  }
}

TEST_F(MailDialogTest, WithoutAutoAcceptAChoiceCarriesThePointerToOk) {
  DialogService().ActOnNextForm<TPselCboxF>(
      [](TPselCboxF* form) {
        form->ComboBox1->SetItemIndex(1);
        form->ComboBox1Select(form->ComboBox1);
        // mrNone means the choice did not close the form. The Yes comes from the answer queued
        // with this action.
        EXPECT_EQ(form->ModalResult(), mrNone);
        const TRect ok = form->OkBtn->BoundsRect();
        // The expected point is the centre of the button, turned from the button's own coordinates
        // into screen coordinates as the cursor position is.
        EXPECT_EQ(Mouse->CursorPos(), form->OkBtn->ClientToScreen(Point(ok.Width() / 2, ok.Height() / 2)));
      },
      mrYes);
  AnsiString text;
  EXPECT_TRUE(ShowChoiceDialog(text, "名前は？", "", false, 300, &list_));
  EXPECT_EQ(text, "佐藤");
}

TEST_F(MailDialogTest, ActivationPointsAtOkWhenThereIsATextElseDropsTheListDown) {
  DialogService().ActOnNextForm<TPselCboxF>(
      [](TPselCboxF* form) {
        EXPECT_FALSE(form->ComboBox1->DroppedDown());
        EXPECT_EQ(Mouse->CursorPos(), form->OkBtn->ClientToScreen(Point(form->OkBtn->Width() / 2,
                                                                           form->OkBtn->Height() / 2)));
      },
      mrCancel);
  AnsiString text;
  // The two halves differ in the initial text alone: 山田 here, "" in the second call.
  ShowChoiceDialog(text, "名前は？", "山田", false, 300, &list_);

  DialogService().ActOnNextForm<TPselCboxF>(
      [](TPselCboxF* form) {
        EXPECT_TRUE(form->ComboBox1->DroppedDown());
        form->ComboBox1->SetDroppedDown(false);
      },
      mrCancel);
  ShowChoiceDialog(text, "名前は？", "", false, 300, &list_);
}

}  // namespace
