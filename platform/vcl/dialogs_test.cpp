/*
 * Checks what the dialog service records and answers when boxes and modal forms are opened with
 * nobody at the screen. A typical test queues an answer or a form script first, then makes the
 * call that would open the box or form, and reads back the result and the recorded request. The
 * service is one object shared by the whole process, so the fixture empties it after its tests.
 * The last test has no fixture and runs its box in a child process, because the failure it
 * provokes ends the process.
 */
#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

class DialogsTest : public testing::Test {
 protected:
  // Without this, an answer left over from one test would be given to the first box of the next.
  void TearDown() override { DialogService().Reset(); }
};

// A row is answered with its last button, which keeps the scripted result inside the set. In the
// abort, retry, ignore row there is no OK or Yes, so Retry is the default, and no Cancel, No or
// OK, so Escape answers mrNone.
TEST_F(DialogsTest, MessageDlgCaptionsButtonsDefaultAndEscapeFollowTheTypeAndSet) {
  const struct {
    const char* name;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* caption;
    std::vector<TModalResult> results;
    std::vector<AnsiString> captions;
    TModalResult defaultButton;
    TModalResult cancelButton;
  } cases[] = {
      {"yes no", mtConfirmation, mbYes | mbNo, "確認", {mrYes, mrNo}, {"はい(&Y)", "いいえ(&N)"}, mrYes, mrNo},
      {"ok cancel", mtWarning, mbOKCancel, "警告", {mrOk, mrCancel}, {"OK", "キャンセル"}, mrOk, mrCancel},
      {"yes alone", mtInformation, mbYes, "情報", {mrYes}, {"はい(&Y)"}, mrYes, mrNone},
      {"abort retry ignore", mtError, mbAbortRetryIgnore, "エラー", {mrAbort, mrRetry, mrIgnore},
       {"中止(&A)", "再試行(&R)", "無視(&I)"}, mrRetry, mrNone},
      // The set's order, not the order written, places the buttons; help gives no result.
      {"order and help", mtCustom, mbCancel | mbHelp | mbYes, "platform_vcl_tests", {mrYes, mrCancel},
       {"はい(&Y)", "キャンセル"}, mrYes, mrCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogService().AnswerNextMessage(c.results.back());
    EXPECT_EQ(MessageDlg("よろしいですか？", c.type, c.buttons, 0), c.results.back());
    const TDialogRequest& box = DialogService().LastRequest();
    EXPECT_EQ(box.Kind, dkMessage);
    EXPECT_EQ(box.Caption, c.caption);
    EXPECT_EQ(box.Text, "よろしいですか？");
    EXPECT_EQ(box.DlgType, c.type);
    EXPECT_EQ(box.Buttons, c.results);
    EXPECT_EQ(box.ButtonCaptions, c.captions);
    EXPECT_EQ(box.DefaultButton, c.defaultButton);
    EXPECT_EQ(box.CancelButton, c.cancelButton);
    EXPECT_EQ(box.Result, c.results.back());
  }
}

TEST_F(DialogsTest, ShowMessageIsCaptionedByTheApplicationTitleWithOneOkButton) {
  DialogService().AnswerNextMessage(mrOk);
  ShowMessage("引数が異常です");
  const TDialogRequest& box = DialogService().LastRequest();
  EXPECT_EQ(box.Caption, Application->Title());
  EXPECT_EQ(box.Text, "引数が異常です");
  EXPECT_EQ(box.Buttons, std::vector<TModalResult>{mrOk});
}

TEST_F(DialogsTest, AnswersAreTakenInOrderAndMustBeAButtonOfTheBox) {
  DialogService().AnswerNextMessage(mrNo);
  DialogService().AnswerNextMessage(mrYes);
  EXPECT_EQ(MessageDlg("一", mtConfirmation, mbYes | mbNo, 0), mrNo);
  EXPECT_EQ(MessageDlg("二", mtConfirmation, mbYes | mbNo, 0), mrYes);
  // mrCancel is not among Yes and No, so the call raises instead of returning it. The box is
  // recorded all the same, which makes three requests.
  DialogService().AnswerNextMessage(mrCancel);
  EXPECT_THROW(MessageDlg("三", mtConfirmation, mbYes | mbNo, 0), EUnscriptedDialog);
  ASSERT_EQ(DialogService().Requests().size(), 3u);
  EXPECT_EQ(DialogService().Requests()[0].Text, "一");
  EXPECT_EQ(DialogService().Requests()[0].Result, mrNo);
}

TEST_F(DialogsTest, ABoxNobodyAnsweredFailsInsteadOfWaitingAndIsStillRecorded) {
  // Checked first because an attended service would show the box and wait for a person.
  ASSERT_TRUE(DialogService().Unattended());
  EXPECT_THROW(ShowMessage("誰も答えない"), EUnscriptedDialog);
  EXPECT_EQ(DialogService().LastRequest().Text, "誰も答えない");
  EXPECT_EQ(DialogService().LastRequest().Result, mrNone);
}

TEST_F(DialogsTest, ResetForgetsRequestsAndUnusedScripts) {
  DialogService().AnswerNextMessage(mrOk);
  // A null action is allowed: the script then only supplies the result.
  DialogService().ActOnNextForm<TForm>(nullptr, mrOk);
  DialogService().Reset();
  EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
  EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
  EXPECT_TRUE(DialogService().Requests().empty());
  EXPECT_THROW(DialogService().LastRequest(), EUnscriptedDialog);
}

TEST_F(DialogsTest, FormScriptsAreTakenInOrderByExactClass) {
  struct TFirst : TForm {
    using TForm::TForm;
  };
  struct TSecond : TForm {
    using TForm::TForm;
  };
  std::vector<std::string> acted;
  DialogService().ActOnNextForm<TFirst>([&](TFirst*) { acted.push_back("first"); }, mrOk);
  DialogService().ActOnNextForm<TSecond>([&](TSecond* f) {
    acted.push_back("second");
    f->SetModalResult(mrNo);
  });
  TFirst first(nullptr);
  TSecond second(nullptr);
  TForm plain(nullptr);
  EXPECT_EQ(first.ShowModal(), mrOk);
  EXPECT_THROW(plain.ShowModal(), EUnscriptedDialog);  // the next script is for TSecond, not TForm
  // The failed call left the TSecond script in the queue, so this form still gets it. mrNo comes
  // from the action, as no result was queued with it.
  EXPECT_EQ(second.ShowModal(), mrNo);
  EXPECT_EQ(acted, (std::vector<std::string>{"first", "second"}));
}

TEST(DialogsDeathTest, ABoxNobodyAnsweredInsideAnEventHandlerEndsTheTestLoudly) {
  // In this style the child process runs the test binary afresh up to this statement, instead of
  // continuing from a fork of the running program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Inside a handler the error cannot reach the test: the default handler must not swallow it quietly.
  EXPECT_DEATH(
      {
        TForm form(nullptr);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->OnClick = [](TObject*) { ShowMessage("誰も答えない"); };
        form.Show();
        PressControl(panel);
      },
      "unexpected message box");
}

}  // namespace
