/*
 * Plays the user of the account setup wizard. Each form test queues a callback for the next form
 * of a class and then calls MailConfig_Call or ShowMailConfig; the callback runs while the form is
 * open, presses its buttons and closes it, and the test checks what is left behind. Answers to
 * questions and to the list editor must be queued before the step that opens them. The first test
 * drives TMailConfigState alone, without a form.
 */
#include "mail/start/mail_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mail/start/mail_config_fixture.h"
#include "mail/start/mail_config_opener.h"
#include "mail/start/mail_host_editor.h"
#include "mail/start/mail_yes_no.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(MailConfigStateTest, TheCourseAndPagesFollowTheStepsAndOnlyARepeatedCoursePastTheAccountPageAsks) {
  // The course before outlives a state object, as the end of this test shows, so one left by an
  // earlier test is wiped first.
  MailConfigCourseBefore = -1;
  TMailConfigState state;
  state.Activate(true);
  EXPECT_EQ(state.Page, kConfigPageCourse);
  EXPECT_FALSE(state.RegisterVisible);  // the first setup shows "登録" only at the end
  EXPECT_FALSE(state.AsksBeforeRefill(kCourseB));
  state.Choose(kCourseB);
  EXPECT_EQ(state.Page, kConfigPageAccount);
  EXPECT_EQ(state.Frame(), 2);
  EXPECT_TRUE(state.ChecksAccount());
  EXPECT_FALSE(state.AsksBeforeRefill(kCourseB));  // not yet past the account page
  state.Next();
  EXPECT_EQ(state.Page, kConfigPageService);
  EXPECT_FALSE(state.RegisterVisible);
  state.Next();
  EXPECT_TRUE(state.RegisterVisible);
  // Next ran twice since the account page, yet two Prev calls reach the course page before it: the
  // second Next only brought up the register button and added no page to step back over.
  state.Prev();
  state.Prev();
  EXPECT_EQ(state.Page, kConfigPageCourse);
  EXPECT_TRUE(state.AsksBeforeRefill(kCourseB));
  EXPECT_FALSE(state.AsksBeforeRefill(kCourseC));
  state.Choose(kCourseC);
  EXPECT_EQ(state.Frame(), 1);
  EXPECT_TRUE(state.Frame1Editable());
  EXPECT_FALSE(state.AsksBeforeRefill(kCourseB));  // C is the course before now

  // A new run of the wizard keeps the course before but not the flag; a done first setup shows "登録".
  state.Activate(false);
  EXPECT_EQ(state.Course, kCourseNone);
  EXPECT_TRUE(state.RegisterVisible);
  EXPECT_FALSE(state.AsksBeforeRefill(kCourseC));
  EXPECT_EQ(MailConfigCourseBefore, kCourseC);
  state.Choose(kCourseA);
  EXPECT_FALSE(state.ChecksAccount());
  EXPECT_FALSE(state.Frame1Editable());
}

using MailConfigTest = MailSetupTest;

// Fills the frame's own fields as a user would.
void TypeAccount(TZHosuto1Fm* Frame, const AnsiString& Name, const AnsiString& User, const AnsiString& Address,
                 const AnsiString& Password) {
  Frame->NameEdit->SetText(Name);
  Frame->UserNameEdit->SetText(User);
  Frame->AddressEdit->SetText(Address);
  Frame->PasswordEdit->SetText(Password);
}

// The next account list editor closes at once with "登録" or "中止".
void EndHostEditorWith(bool Register) {
  // Register is captured by value because the callback runs after this helper has returned, when
  // the editor opens.
  DialogService().ActOnNextForm<TMail_HostMF>([Register](TMail_HostMF* f) {
    PressControl(Register ? f->RegBtn : f->CancelBtn);
  });
}

TEST_F(MailConfigTest, CoursesBAndCWriteAFirstLineThatReadsBackWholeWithACommaInThePassword) {
  // The first byte is shifted by 5 ("7" of the key is 55): the quote scrambles into ",".
  const AnsiString password = "'pa,ss";
  // The quote is code 39 and 39 + 5 = 44 is the comma, so this password puts a comma into the
  // stored line that separates nothing.
  ASSERT_EQ(ScramblePassword(password, kScramblePasswordWrite)[0], ',');
  struct Case {
    Integer Course;
    // The line in readable form. The password is the ninth and last field, so whatever follows the
    // eighth comma belongs to it: ",0,'pa,ss" gives back "'pa,ss".
    const char* Expected;
  } cases[] = {
      {kCourseB, "自宅,smtp.gmail.com,587,pop.gmail.com,995,taro,taro@x.jp,0,'pa,ss"},
      {kCourseC, "会社,smtp.y.jp,25,pop.y.jp,110,hanako,h@y.jp,1,'pa,ss"},
  };
  // Both passes use the same file. A new account goes in front of the older ones, so saved[0] is
  // the one just entered in either pass and two lines are left at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Course);
    DialogService().ActOnNextForm<TMail_ConfigF>([&c, &password](TMail_ConfigF* f) {
      EXPECT_EQ(f->PageControl1->ActivePage(), f->CourseSheet);
      EXPECT_FALSE(f->AccountSheet->TabVisible());
      EXPECT_FALSE(f->RegBtn->Visible());
      PressControl(c.Course == kCourseB ? f->BBtn : f->CBtn);
      EXPECT_EQ(f->PageControl1->ActivePage(), f->AccountSheet);
      if (c.Course == kCourseB) {
        EXPECT_TRUE(f->Frame2->Visible());
        EXPECT_FALSE(f->Frame2->SmtpHostEdit->Enabled());
        EXPECT_EQ(f->Frame2->NameEdit->Text(), "");
        TypeAccount(f->Frame2, "自宅", "taro", "taro@x.jp", password);
      } else {
        EXPECT_TRUE(f->Frame1->Visible());
        EXPECT_FALSE(f->Frame1->NameEdit->ReadOnly());
        TypeAccount(f->Frame1, "会社", "hanako", "h@y.jp", password);
        f->Frame1->SmtpHostEdit->SetText("SMTP.Y.JP");  // hosts are kept in lower case
        f->Frame1->SmtpPortEdit->SetText("25");
        f->Frame1->PopHostEdit->SetText("pop.y.jp");
        f->Frame1->PopPortEdit->SetText("110");
        f->Frame1->DeleteCheck->SetChecked(true);
      }
      PressControl(f->NextBtn);
      EXPECT_EQ(f->PageControl1->ActivePage(), f->ServiceSheet);
      EXPECT_FALSE(f->RegBtn->Visible());
      PressControl(f->NextBtn);
      // ASSERT returns from the callback only, not from the test; it keeps a hidden button from
      // being pressed.
      ASSERT_TRUE(f->RegBtn->Visible());
      PressControl(f->RegBtn);
    });
    EndHostEditorWith(true);  // the editor the wizard opens at the end
    EXPECT_TRUE(MailConfig_Call());
    const std::string raw = ReadRaw(MailHostFileName());
    const std::string firstRaw = raw.substr(0, raw.find("\r\n"));
    // Eight separators and the scrambled quote (the password's own comma is shifted away).
    EXPECT_EQ(std::count(firstRaw.begin(), firstRaw.end(), ','), 9);
    const std::vector<AnsiString> saved = SavedHostLines();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved[0], c.Expected);
    EXPECT_EQ(HostLineToRecord(saved[0]).Items[kHostPassword], password);
    EXPECT_EQ(HostRecordToLine(CurHost), c.Expected);
    EXPECT_TRUE(NewSetMd);  // the caller of the first setup decides
  }
  EXPECT_EQ(SavedHostLines().size(), 2u);
}

TEST_F(MailConfigTest, CancellingTheEditorAfterRegisterLeavesTheFileAndTheListAsTheyWere) {
  SaveFiveHosts();
  const std::string before = ReadRaw(MailHostFileName());
  // With the first setup done, RegBtn is visible from the start, so the callback can register
  // straight from the account page without Next.
  NewSetMd = false;
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    EXPECT_TRUE(f->RegBtn->Visible());  // the first setup is done
    EXPECT_EQ(f->Frame1->NameEdit->Text(), "N1");  // the current account
    PressControl(f->CBtn);
    TypeAccount(f->Frame1, "別", "beta", "b@z.jp", "secret");
    PressControl(f->RegBtn);
  });
  EndHostEditorWith(false);  // the editor the wizard opens at the end
  // RegBtn was pressed in the wizard, but the editor after it has the last word: its cancel makes
  // the result false, and the file, the list and CurHost keep their accounts.
  EXPECT_FALSE(ShowMailConfig());
  EXPECT_EQ(ReadRaw(MailHostFileName()), before);
  EXPECT_EQ(HostList.Count(), 5);
  EXPECT_EQ(CurHost.Items[kHostName], "N1");
  EXPECT_FALSE(NewSetMd);
}

// The other fields are filled in, so the user name "h" alone stops Next. It gets the message for a
// missing name although it is not empty, and the focus goes to its field.
TEST_F(MailConfigTest, AOneCharacterUserNameKeepsCourseCOnTheAccountPage) {
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    PressControl(f->CBtn);
    TypeAccount(f->Frame1, "会社", "h", "h@y.jp", "pw");
    f->Frame1->SmtpHostEdit->SetText("smtp.y.jp");
    f->Frame1->SmtpPortEdit->SetText("25");
    f->Frame1->PopHostEdit->SetText("pop.y.jp");
    f->Frame1->PopPortEdit->SetText("110");
    DialogService().AnswerNextMessage(mrYes);
    PressControl(f->NextBtn);
    EXPECT_EQ(DialogService().LastRequest().Text, "「ユーザー名」が必要です。");
    EXPECT_EQ(f->PageControl1->ActivePage(), f->AccountSheet);
    EXPECT_EQ(f->ActiveControl(), f->Frame1->UserNameEdit);
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowMailConfig());
  EXPECT_TRUE(ReadRaw(MailHostFileName()).empty());
}

TEST_F(MailConfigTest, EnterMovesToTheNextFieldAndFromThePasswordToNext) {
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    PressControl(f->CBtn);
    EXPECT_EQ(f->ActiveControl(), f->Frame1->NameEdit);
    SendKey(f->Frame1->NameEdit, VK_RETURN);
    EXPECT_EQ(f->ActiveControl(), f->Frame1->SmtpHostEdit);
    // Jumps over the fields between, since two steps matter here: from one field to the next
    // inside the frame, and from the last field out of the frame to NextBtn.
    f->Frame1->PasswordEdit->SetFocus();
    SendKey(f->Frame1->PasswordEdit, VK_RETURN);
    EXPECT_EQ(f->ActiveControl(), f->NextBtn);
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowMailConfig());
}

// StarterHost decides the outcome. While it is empty, course A shows a message and the wizard
// stays on the course page; once it is filled, its account appears locked in Frame1 and is saved
// field for field.
TEST_F(MailConfigTest, CourseASaysThatNoTrialAccountIsSetUpAndUsesTheStarterAccountWhenThereIsOne) {
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    DialogService().AnswerNextMessage(mrYes);
    PressControl(f->ABtn);
    EXPECT_EQ(DialogService().LastRequest().Text,
              "お試し用のアカウントは設定されていません。B か C のコ－スで設定して下さい。");
    EXPECT_EQ(f->PageControl1->ActivePage(), f->CourseSheet);
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowMailConfig());

  StarterHost = HostLineToRecord("お試し,smtp.t.jp,587,pop.t.jp,995,trial,t@t.jp,0,tp");
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    PressControl(f->ABtn);
    EXPECT_TRUE(f->Frame1->NameEdit->ReadOnly());
    EXPECT_EQ(f->Frame1->UserNameEdit->Text(), "trial");
    PressControl(f->NextBtn);  // no check for the starter account
    PressControl(f->NextBtn);
    PressControl(f->RegBtn);
  });
  EndHostEditorWith(true);  // the editor the wizard opens at the end
  EXPECT_TRUE(ShowMailConfig());
  EXPECT_EQ(SavedHostLines(), (std::vector<AnsiString>{"お試し,smtp.t.jp,587,pop.t.jp,995,trial,t@t.jp,0,tp"}));
}

TEST_F(MailConfigTest, ChoosingCourseBAgainClearsTheFrameOnlyAfterOk) {
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    PressControl(f->BBtn);
    TypeAccount(f->Frame2, "自宅", "taro", "taro@x.jp", "pw1234");
    // One Next takes the wizard past the account page, without which course B would not ask. The
    // two Prev presses then return over the account page to the course buttons.
    PressControl(f->NextBtn);
    PressControl(f->PrevBtn);
    PressControl(f->PrevBtn);
    // The refusal has to come first: it expects "自宅" to be still there, and the OK of the second
    // pass wipes it. The hosts survive both, as course B fills them in itself.
    for (const bool clear : {false, true}) {
      SCOPED_TRACE(clear);
      DialogService().ActOnNextForm<TYesNoF>([clear](TYesNoF* q) {
        EXPECT_EQ(q->TitleLabel->Caption(), "クリア－しますか");
        PressControl(clear ? q->OkBtn : q->NoBtn);
      });
      PressControl(f->BBtn);
      EXPECT_EQ(f->Frame2->NameEdit->Text(), clear ? "" : "自宅");
      EXPECT_EQ(f->Frame2->SmtpHostEdit->Text(), "smtp.gmail.com");
      PressControl(f->PrevBtn);
    }
    // Planted in the frame that course B does not use, so that an empty field after CBtn proves
    // the clearing.
    f->Frame1->NameEdit->SetText("前の");
    PressControl(f->CBtn);  // another course clears without asking
    EXPECT_EQ(f->Frame1->NameEdit->Text(), "");
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowMailConfig());
}

TEST_F(MailConfigTest, AGrabOfTheAccountPageShowsTheMaskedPassword) {
  DialogService().ActOnNextForm<TMail_ConfigF>([](TMail_ConfigF* f) {
    PressControl(f->BBtn);
    TypeAccount(f->Frame2, "自宅", "taro", "taro@x.jp", "pw1234");
    // The grab needs the open form, so it is taken inside the callback, after a password has been
    // typed for the mask to cover.
    EXPECT_TRUE(SavePng(f, "grabs/mail_config.png"));
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowMailConfig());
}

}  // namespace
