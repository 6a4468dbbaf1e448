#include "mail/start/mail_contact_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "services/yes_or_no3.h"
#include "mail/start/mail_config_fixture.h"
#include "mail/start/mail_host_editor.h"
#include "mail/start/mail_yes_no.h"
#include "platform/vcl/application.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

class ContactEditorTest : public MailSetupTest {
 protected:
  void SetUp() override {
    MailSetupTest::SetUp();
    IraiList.Add("山田,AB123,yamada,y@x.jp,先生");
    IraiList.Add("佐藤,CD456,sato,s@x.jp,");
    ASSERT_TRUE(SaveContactBook(MailIraiFileName()));
  }
};

TEST_F(ContactEditorTest, ACodeTypedInLowerCaseIsStoredInUpperCaseAndASixthCharacterCannotBeTyped) {
  DialogService().ActOnNextForm<TMail_IraiMF>([](TMail_IraiMF* f) {
    EXPECT_EQ(f->Caption(), "連絡帳");
    EXPECT_EQ(f->NameGrid->Cells(0, 0), "連絡先名称");
    EXPECT_EQ(f->NameGrid->Cells(0, 2), "佐藤");
    f->NameGrid->SetRow(2);
    f->CodeEdit->SetFocus();
    f->CodeEdit->SetText("");
    for (const Word key : {Word('E'), Word('F'), Word('7'), Word('8'), Word('9'), Word('Z')}) SendKey(f->CodeEdit, key);
    EXPECT_EQ(f->CodeEdit->Text(), "EF789");
    f->CodeEdit->SetText("gh012");
    // The click takes the focus out of the edit area, which asks first, and the question takes the click;
    // left unstored there, the panel's contact still replaces the selected line on registering.
    DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* q) { PressControl(q->SecondBtn); });
    PressControl(f->RegBtn);
    PressControl(f->RegBtn);
  });
  EXPECT_TRUE(ShowContactBookEditor());
  EXPECT_EQ(IraiList.Strings(1), "佐藤,GH012,sato,s@x.jp,");
  EXPECT_EQ(CurIrai.Items[kIraiName], "山田");
  TStringList saved;
  LoadTextFile(&saved, MailIraiFileName(), false);
  EXPECT_EQ(saved.Strings(1), "佐藤,GH012,sato,s@x.jp,");
}

TEST_F(ContactEditorTest, AContactALineCannotKeepIsRefusedByNameAndNothingIsSaved) {
  const std::string before = ReadRaw(MailIraiFileName());
  struct Case {
    const char* Name;
    Integer Field;
    AnsiString Value, Message;
  } cases[] = {
      {"comma in the memo", kIraiMemo, "a,b", "「メモ」に「,」や改行は使えません。"},
      {"short code", kIraiCode, "AB1", "「本人コ－ド」は英数字5文字で入力して下さい。"},
      {"code not letters", kIraiCode, "AB-12", "「本人コ－ド」は英数字5文字で入力して下さい。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DialogService().ActOnNextForm<TMail_IraiMF>([&c](TMail_IraiMF* f) {
      TEdit* const edits[kIraiFieldCount] = {f->NameEdit, f->CodeEdit, f->UserNameEdit, f->AddressEdit, f->MemoEdit};
      edits[c.Field]->SetText(c.Value);
      DialogService().AnswerNextMessage(mrYes);
      PressControl(f->RegBtn);
      EXPECT_EQ(DialogService().LastRequest().Text, c.Message);
      EXPECT_EQ(f->ModalResult(), mrNone);
      PressControl(f->CancelBtn);
    });
    EXPECT_FALSE(ShowContactBookEditor());
    EXPECT_EQ(ReadRaw(MailIraiFileName()), before);
  }
}

TEST_F(ContactEditorTest, EnterInTheMemoKeepsTheContactWithoutAskingAndMovesOn) {
  DialogService().ActOnNextForm<TMail_IraiMF>([](TMail_IraiMF* f) {
    f->MemoEdit->SetFocus();
    f->MemoEdit->SetText("新しいメモ");
    SendKey(f->MemoEdit, VK_RETURN);
    EXPECT_EQ(f->Work.Strings(0), "山田,AB123,yamada,y@x.jp,新しいメモ");
    EXPECT_EQ(f->NameGrid->Row(), 2);
    EXPECT_EQ(f->NameEdit->Text(), "佐藤");
    EXPECT_TRUE(SavePng(f, "grabs/mail_contact_editor.png"));
    // The click takes the focus out of the edit area, which asks about keeping what it shows, and the
    // question takes the click.
    DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* q) { PressControl(q->SecondBtn); });
    PressControl(f->CancelBtn);
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowContactBookEditor());
  EXPECT_EQ(IraiList.Strings(0), "山田,AB123,yamada,y@x.jp,先生");
}

// A person who fills in the edit area of an empty list and presses "登録" is asked whether to keep it as the focus
// leaves the edit area: one OK keeps the record, saves the list and closes the editor (the question must not
// swallow the press).
TEST_F(ContactEditorTest, TheFirstRecordTypedIsSavedByOneRegisterAnsweredOk) {
  const auto type = [](TEdit* edit, const char* text) {
    ClickAt(edit);
    PressKey('A', ssCtrl);
    ASSERT_TRUE(CommitText(text));
  };
  const auto registerAnsweredOk = [](TMailListEditorF* f) {
    Integer asked = 0;
    DialogService().ActOnNextForm<TYesOrNo3InMailF>([&asked](TYesOrNo3InMailF* q) {
      ++asked;
      ClickAt(q->OkBtn);
    });
    ClickAt(f->RegBtn);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f->ModalResult(), mrOk);
  };

  IraiList.Clear();
  ASSERT_TRUE(SaveContactBook(MailIraiFileName()));
  DialogService().ActOnNextForm<TMail_IraiMF>([&](TMail_IraiMF* f) {
    type(f->NameEdit, "山田先生");
    type(f->CodeEdit, "AB123");
    type(f->UserNameEdit, "yamada");
    type(f->AddressEdit, "yamada@example.jp");
    registerAnsweredOk(f);
  });
  EXPECT_TRUE(ShowContactBookEditor());
  TStringList saved;
  LoadTextFile(&saved, MailIraiFileName(), false);
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_EQ(saved.Strings(0), "山田先生,AB123,yamada,yamada@example.jp,");
  EXPECT_EQ(CurIrai.Items[kIraiAddress], "yamada@example.jp");

  // The account list editor shares the road.
  HostList.Clear();
  ASSERT_TRUE(SaveHostList(MailHostFileName()));
  DialogService().ActOnNextForm<TMail_HostMF>([&](TMail_HostMF* f) {
    type(f->Frame1->NameEdit, "自宅");
    type(f->Frame1->SmtpHostEdit, "smtp.example.jp");
    type(f->Frame1->SmtpPortEdit, "587");
    type(f->Frame1->PopHostEdit, "pop.example.jp");
    type(f->Frame1->PopPortEdit, "995");
    type(f->Frame1->AddressEdit, "taro@example.jp");
    type(f->Frame1->PasswordEdit, "secret");
    registerAnsweredOk(f);
  });
  EXPECT_TRUE(ShowHostListEditor());
  EXPECT_EQ(SavedHostLines(),
            std::vector<AnsiString>{"自宅,smtp.example.jp,587,pop.example.jp,995,,taro@example.jp,0,secret"});
}

// The program keeps its start-up confirmation dialog "YesOrNo3F" under the application for the whole run; each
// editor's own save question beside it must still be asked and answered every time a person changes the edit
// area and clicks the next line of the list, and its OK keeps the change at once.
TEST_F(ContactEditorTest, TheEditorsSaveQuestionIsAskedEveryTimeBesideTheStartUpDialog) {
  SaveFiveHosts();
  std::unique_ptr<TYesOrNo3F> startup(new TYesOrNo3F(Application));
  int asked = 0;
  const auto changeTwice = [&asked](auto* f, TEdit* edit, AnsiString (*field)(const AnsiString&)) {
    for (const char* text : {"一回目", "二回目"}) {
      SCOPED_TRACE(text);
      const Integer row = f->ShownRow();
      ClickAt(edit);
      PressKey('A', ssCtrl);
      ASSERT_TRUE(CommitText(text));
      DialogService().ActOnNextForm<TYesOrNo3InMailF>([&asked](TYesOrNo3InMailF* q) {
        ++asked;
        ClickAt(q->OkBtn);
      });
      const TRect next = f->NameGrid->CellRect(0, row + 1);
      ClickAt(f->NameGrid, (next.Left + next.Right) / 2, (next.Top + next.Bottom) / 2);
      EXPECT_EQ(field(f->Work.Strings(row - 1)), text);
      EXPECT_EQ(f->ShownRow(), row + 1);
    }
    ClickAt(f->RegBtn);
  };
  DialogService().ActOnNextForm<TMail_IraiMF>([&](TMail_IraiMF* f) {
    changeTwice(f, f->MemoEdit, [](const AnsiString& line) { return ContactLineToRecord(line).Items[kIraiMemo]; });
  });
  EXPECT_TRUE(ShowContactBookEditor());
  DialogService().ActOnNextForm<TMail_HostMF>([&](TMail_HostMF* f) {
    changeTwice(f, f->Frame1->NameEdit, [](const AnsiString& line) { return HostLineToRecord(line).Items[kHostName]; });
  });
  EXPECT_TRUE(ShowHostListEditor());
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(ContactLineToRecord(IraiList.Strings(0)).Items[kIraiMemo], "一回目");
  EXPECT_EQ(ContactLineToRecord(IraiList.Strings(1)).Items[kIraiMemo], "二回目");
  const std::vector<AnsiString> hosts = SavedHostLines();
  ASSERT_EQ(hosts.size(), 5u);
  EXPECT_EQ(HostLineToRecord(hosts[0]).Items[kHostName], "一回目");
  EXPECT_EQ(HostLineToRecord(hosts[1]).Items[kHostName], "二回目");
}

}  // namespace
