#include "mail/start/mail_contact_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "services/yes_or_no3.h"
#include "mail/start/mail_config_fixture.h"
#include "mail/start/mail_yes_no.h"
#include "platform/vcl/application.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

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
    PressControl(f->RegBtn);  // the panel's contact first replaces the selected line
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
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowContactBookEditor());
  EXPECT_EQ(IraiList.Strings(0), "山田,AB123,yamada,y@x.jp,先生");
}

// The program keeps its start-up confirmation dialog under the application for the whole run; the editor's own
// question beside it must still be asked, and a contact kept, every time the panel is left.
TEST_F(ContactEditorTest, TheSaveQuestionIsAskedEveryTimeBesideTheStartUpDialog) {
  std::unique_ptr<TYesOrNo3F> startup(new TYesOrNo3F(Application));
  int asked = 0;
  DialogService().ActOnNextForm<TMail_IraiMF>([&asked](TMail_IraiMF* f) {
    for (const char* memo : {"一回目", "二回目"}) {
      SCOPED_TRACE(memo);
      const Integer row = f->NameGrid->Row();
      f->MemoEdit->SetFocus();
      f->MemoEdit->SetText(memo);
      DialogService().ActOnNextForm<TYesOrNo3InMailF>([&asked](TYesOrNo3InMailF* q) {
        ++asked;
        PressControl(q->OkBtn);
      });
      f->NameGrid->SetFocus();
      EXPECT_EQ(ContactLineToRecord(f->Work.Strings(row - 1)).Items[kIraiMemo], memo);
    }
    PressControl(f->RegBtn);
  });
  EXPECT_TRUE(ShowContactBookEditor());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ContactLineToRecord(IraiList.Strings(0)).Items[kIraiMemo], "一回目");
  EXPECT_EQ(ContactLineToRecord(IraiList.Strings(1)).Items[kIraiMemo], "二回目");
}

}  // namespace
