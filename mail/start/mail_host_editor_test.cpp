/*
 * Tests the row commands on a plain list, then the account frame alone, then the whole list editor
 * run modally. ShowHostListEditor blocks until the form closes, so each editor test first queues a
 * script with ActOnNextForm, which presses buttons and checks fields while the form is open; the
 * results on disk are checked after the call returns. Answers to messages and questions must
 * likewise be queued before the action that opens them.
 */
#include "mail/start/mail_host_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyle>

#include <functional>
#include <vector>

#include "mail/start/mail_config_fixture.h"
#include "mail/mail_lists.h"
#include "mail/start/mail_yes_no.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/tool_bar.h"
#include "platform/vcl/user_input.h"

namespace {

// Copies the list into a vector, so that one comparison covers both length and order.
std::vector<AnsiString> Lines(const TStrings& List) {
  std::vector<AnsiString> lines;
  for (Integer i = 0; i < List.Count(); ++i) lines.push_back(List.Strings(i));
  return lines;
}

TEST(MailListCommandTest, EachCommandOnAFiveLineListGivesItsResult) {
  using V = std::vector<AnsiString>;
  struct Case {
    const char* Name;
    std::function<void(TStrings*)> Run;
    V Expected;
  };
  // Most cases give grid rows, which start at 1, so row 3 is "c". Deleting rows 4 to 2 checks that
  // a reversed range works like 2 to 4 and leaves "a" and "e".
  const std::vector<Case> cases = {
      {"default from row 3", [](TStrings* l) { RunListCommand(kListCmdMakeDefault, l, 3, 3); },
       V{"c", "a", "b", "d", "e"}},
      {"clear all", [](TStrings* l) { RunListCommand(kListCmdClearAll, l, 2, 2); }, V{}},
      {"clear rows 2-3", [](TStrings* l) { RunListCommand(kListCmdClear, l, 2, 3); }, V{"a", "", "", "d", "e"}},
      {"insert before rows 2-3", [](TStrings* l) { RunListCommand(kListCmdInsert, l, 2, 3); },
       V{"a", "", "", "b", "c", "d", "e"}},
      {"delete rows 4 to 2", [](TStrings* l) { RunListCommand(kListCmdDelete, l, 4, 2); }, V{"a", "e"}},
      {"copy rows 1-2, paste at row 5",
       [](TStrings* l) {
         // Copy and paste share the program-wide clipboard, so one case does both and does not
         // depend on what another left there. Row 5 is "e", and the two copied lines go in before
         // it.
         RunListCommand(kListCmdCopy, l, 1, 2);
         RunListCommand(kListCmdPaste, l, 5, 5);
       },
       V{"a", "b", "c", "d", "a", "b", "e"}},
      {"delete past the end", [](TStrings* l) { RunListCommand(kListCmdDelete, l, 6, 9); },
       V{"a", "b", "c", "d", "e"}},
      {"line 7 put past the end", [](TStrings* l) { PutListLine(l, 6, "g"); },
       V{"a", "b", "c", "d", "e", "", "g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh list for each case, since the commands change it in place.
    TStringList list;
    for (const char* line : {"a", "b", "c", "d", "e"}) list.Add(line);
    c.Run(&list);
    EXPECT_EQ(Lines(list), c.Expected);
  }
}

using AccountFrameTest = MailSetupTest;

TEST_F(AccountFrameTest, TheFrameShowsAndGivesBackTheWholeAccountAndRestoresIt) {
  // The form is declared first, so the frame is destroyed while its parent still exists.
  TForm host(nullptr);
  TZHosuto1Fm frame(nullptr);
  frame.SetParent(&host);
  host.SetClientWidth(frame.Width());
  host.SetClientHeight(frame.Height());
  host.Show();
  // The password is the last field and takes the rest of the line, commas included: after the
  // eighth comma everything, "p,a,ss", belongs to it.
  const AnsiString line = "会社,smtp.x.jp,587,pop.x.jp,995,taro,t@x.jp,1,p,a,ss";
  T_HostData shown;
  frame.String2MLData(line, shown);
  EXPECT_EQ(frame.PasswordEdit->Text(), "p,a,ss");
  EXPECT_EQ(frame.PasswordEdit->PasswordChar(), '*');
  EXPECT_TRUE(frame.DeleteCheck->Checked());
  AnsiString back;
  frame.MLData2String(back);
  EXPECT_EQ(back, line);

  PressControl(frame.ClearPartBtn);
  EXPECT_EQ(frame.NameEdit->Text(), "");
  EXPECT_EQ(frame.PasswordEdit->Text(), "");
  EXPECT_FALSE(frame.DeleteCheck->Checked());
  EXPECT_EQ(frame.SmtpHostEdit->Text(), "smtp.x.jp");
  EXPECT_EQ(frame.PopPortEdit->Text(), "995");
  EXPECT_TRUE(frame.RestoreBtn->Visible());
  // A second clear, this time of the hosts too, must not replace the kept account: the restore
  // below has to bring back the full line.
  PressControl(frame.ClearAllBtn);
  EXPECT_EQ(frame.SmtpHostEdit->Text(), "");
  PressControl(frame.RestoreBtn);
  frame.MLData2String(back);
  EXPECT_EQ(back, line);
  EXPECT_FALSE(frame.RestoreBtn->Visible());
}

// A port typed key by key into either port edit shows whole, its first digit not scrolled away.
TEST_F(AccountFrameTest, APortEditShowsAFiveDigitPortWhole) {
  TForm host(nullptr);
  // The same font height as the editor form sets, so the text is measured at the size the editor
  // uses.
  host.Font()->SetHeight(-13);
  TZHosuto1Fm frame(nullptr);
  frame.SetParent(&host);
  host.SetClientWidth(frame.Width());
  host.SetClientHeight(frame.Height());
  host.Show();
  for (TEdit* edit : {frame.SmtpPortEdit, frame.PopPortEdit}) {
    SCOPED_TRACE(edit->Name());
    PressControl(edit);
    TypeText("45590");
    EXPECT_EQ(edit->Text(), "45590");
    // The room for text is known only to the Qt widget behind the edit.
    auto* line = qobject_cast<QLineEdit*>(edit->Widget());
    ASSERT_NE(line, nullptr);
    const QMargins margins = line->textMargins();
    const int frameWidth = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line);
    // QLineEdit keeps two pixels on each side of its text.
    const int room = line->width() - 2 * frameWidth - margins.left() - margins.right() - 4;
    // With a frame of 2 pixels and no text margins, an edit 58 wide would have 58 - 4 - 4 = 50
    // pixels left for the five digits.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), room);
  }
}

TEST_F(AccountFrameTest, TheCheckNamesTheFirstShortFieldOrTheFieldALineCannotKeep) {
  // Valid in every field, so a case that spoils one field can fail only on that one.
  const AnsiString good = "会社,smtp.x.jp,587,pop.x.jp,995,taro,t@x.jp,0,pass";
  struct Case {
    Integer Field;
    AnsiString Value, Message;
  } cases[] = {
      {kHostName, "N", "「名称」が必要です。"},
      {kHostSmtpHost, "", "「SMTPﾎｽﾄ」が必要です。"},
      {kHostSmtpPort, "5", "「Port」が必要です。"},  // a one-digit port is refused
      {kHostPopPort, "1", "「Port」が必要です。"},
      {kHostUserName, "t", "「ユーザー名」が必要です。"},
      {kHostAddress, "a", "「M・アドレス」が必要です。"},
      {kHostPassword, "p", "「パスワード」が必要です。"},
      {kHostName, "会,社", "「名称」に「,」や改行は使えません。"},
      {kHostUserName, "ta\r\nro", "「ユーザー名」に「,」や改行は使えません。"},
      {kHostPassword, "pa\nss", "「パスワード」に改行は使えません。"},
  };
  TZHosuto1Fm frame(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    T_HostData data = HostLineToRecord(good);
    data.Items[c.Field] = c.Value;
    frame.DataToDisp(data);
    // Queued first, because InpData_Check opens its message before it returns.
    DialogService().AnswerNextMessage(mrYes);
    EXPECT_FALSE(frame.InpData_Check());
    EXPECT_EQ(DialogService().LastRequest().Text, c.Message);
  }
  frame.DataToDisp(HostLineToRecord("会社,smtp.x.jp,587,pop.x.jp,995,taro,t@x.jp,0,p,w"));
  EXPECT_TRUE(frame.InpData_Check());  // a comma in the password is kept
}

using HostEditorTest = MailSetupTest;

TEST_F(HostEditorTest, TheListShowsTheSavedNamesAndDefaultFromRowThreeIsSavedFirstOnRegister) {
  SaveFiveHosts();
  // With the program-wide list emptied, the names shown can come only from the file. It also lets
  // the script see that loading and editing left HostList alone.
  HostList.Clear();
  DialogService().ActOnNextForm<TMail_HostMF>([](TMail_HostMF* f) {
    EXPECT_EQ(f->NameGrid->Cells(0, 0), "メ-ル名称");
    EXPECT_EQ(f->NameGrid->Cells(0, 3), "N3");
    EXPECT_EQ(f->NameCombo->Items()->Count(), 5);
    EXPECT_EQ(f->Frame1->NameEdit->Text(), "N1");
    EXPECT_EQ(f->Frame1->PasswordEdit->Text(), "pw1");
    // Selecting the row must by itself bring the third account into the frame.
    f->NameGrid->SetRow(3);
    EXPECT_EQ(f->Frame1->UserNameEdit->Text(), "u3");
    PressControl(f->CmdButtons[kListCmdMakeDefault]);
    EXPECT_EQ(f->NameGrid->Cells(0, 1), "N3");
    EXPECT_EQ(HostList.Count(), 0);  // only the working copy changed
    PressControl(f->RegBtn);
  });
  EXPECT_TRUE(ShowHostListEditor());
  const std::vector<AnsiString> saved = SavedHostLines();
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(HostLineToRecord(saved[0]).Items[kHostName], "N3");
  // Registering has to move the current account along with the new first line.
  EXPECT_EQ(CurHost.Items[kHostName], "N3");
  EXPECT_EQ(Sounds.Heard, (std::vector<AnsiString>{"clickerx.wav", "wOK.wav"}));  // sound 14, then 1
}

TEST_F(HostEditorTest, ClearAllAnsweredNoKeepsTheListAndCancelSavesNothing) {
  SaveFiveHosts();
  // The raw bytes are compared afterwards, so even a rewrite with equal accounts but another
  // layout would show.
  const std::string before = ReadRaw(MailHostFileName());
  DialogService().ActOnNextForm<TMail_HostMF>([](TMail_HostMF* f) {
    DialogService().AnswerNextMessage(mrNo);
    // The menu item is tried with NO and the tool button with YES, so both ways into the command
    // are covered.
    f->CmdItems[kListCmdClearAll]->Click();
    EXPECT_EQ(DialogService().LastRequest().Text, "新規作成しますか？");
    EXPECT_EQ(f->Work.Count(), 5);
    DialogService().AnswerNextMessage(mrYes);
    PressControl(f->CmdButtons[kListCmdClearAll]);
    EXPECT_EQ(f->Work.Count(), 0);
    EXPECT_FALSE(f->CmdButtons[kListCmdDelete]->Enabled());  // the row past the end has no commands
    // The list is now empty and differs from the start, yet this button closes without a question,
    // unlike closing by the frame.
    PressControl(f->CancelBtn);
  });
  EXPECT_FALSE(ShowHostListEditor());
  EXPECT_EQ(ReadRaw(MailHostFileName()), before);
  EXPECT_EQ(HostList.Count(), 5);
}

TEST_F(HostEditorTest, LeavingTheFrameKeepsTheEditedAccountAfterYesButRefusesACommaInTheName) {
  SaveFiveHosts();
  DialogService().ActOnNextForm<TMail_HostMF>([](TMail_HostMF* f) {
    f->NameGrid->SetRow(2);
    f->Frame1->NameEdit->SetFocus();
    f->Frame1->NameEdit->SetText("新しい名");
    // Queued before the focus moves, since the question opens during SetFocus on the grid.
    DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* q) {
      EXPECT_EQ(q->TitlePanel->Caption(), "新しい名");
      PressControl(q->OkBtn);
    });
    f->NameGrid->SetFocus();
    // Grid row 2 is line index 1.
    EXPECT_EQ(HostLineToRecord(f->Work.Strings(1)).Items[kHostName], "新しい名");
    EXPECT_EQ(f->NameGrid->Row(), 3);  // on to the next row

    f->Frame1->NameEdit->SetFocus();
    f->Frame1->NameEdit->SetText("悪,い");
    DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* q) { PressControl(q->OkBtn); });
    // Answers the message that refuses the comma, which follows the OK on the question.
    DialogService().AnswerNextMessage(mrYes);
    f->NameGrid->SetFocus();
    EXPECT_EQ(DialogService().LastRequest().Text, "「名称」に「,」や改行は使えません。");
    // The refused record must not have reached the list: row 3 keeps its old account.
    EXPECT_EQ(HostLineToRecord(f->Work.Strings(2)).Items[kHostName], "N3");

    // Enter in the delete box keeps the account without asking, also on the row past the end.
    f->NameGrid->SetRow(6);
    // Row 6 lies past the five saved lines, so storing this account has to append it.
    f->Frame1->DataToDisp(HostLineToRecord("N6,smtp.y.jp,25,pop.y.jp,110,u6,a6@y.jp,1,pw6"));
    f->Frame1->DeleteCheck->SetFocus();
    SendKey(f->Frame1->DeleteCheck, VK_RETURN);
    EXPECT_EQ(f->Work.Count(), 6);
    EXPECT_EQ(f->Work.Strings(5), "N6,smtp.y.jp,25,pop.y.jp,110,u6,a6@y.jp,1,pw6");
    // The click takes the focus out of the edit area, which asks first, and the question takes the click.
    DialogService().ActOnNextForm<TYesOrNo3InMailF>([](TYesOrNo3InMailF* q) { PressControl(q->SecondBtn); });
    PressControl(f->RegBtn);
    // The first press was used up by the question, answered NO, so only this one registers. The
    // blank row 7 shown by then is not stored, which is why six accounts are saved.
    PressControl(f->RegBtn);
  });
  EXPECT_TRUE(ShowHostListEditor());
  EXPECT_EQ(SavedHostLines().size(), 6u);
}

// Closed by its frame with a change typed into the frame or made to the list, the editor asks its question
// (the shown account's name as title): OK keeps the frame's account and registers the list as "登録" does,
// NO saves nothing, as "中止". Unchanged, it closes without a question.
TEST_F(HostEditorTest, ClosingByTheFrameWithAChangeAsksAndOkRegistersIt) {
  const struct {
    const char* Name;
    const char* Typed;  // appended to the first account's name; nullptr: nothing typed
    bool Delete;        // the second account deleted
    bool Ok;
    std::vector<AnsiString> Names;  // the saved list's names afterwards
  } cases[] = {
      {"typed, OK", "x", false, true, {"N1x", "N2", "N3", "N4", "N5"}},
      {"typed, NO", "y", false, false, {"N1", "N2", "N3", "N4", "N5"}},
      {"row deleted, OK", nullptr, true, true, {"N1", "N3", "N4", "N5"}},
      {"nothing changed", nullptr, false, false, {"N1", "N2", "N3", "N4", "N5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the same five accounts, because the OK cases overwrite the file.
    SaveFiveHosts();
    int asked = 0;
    DialogService().ActOnNextForm<TMail_HostMF>([&](TMail_HostMF* f) {
      if (c.Delete) {
        // Rows are 20 pixels high, so y = 20 * 2 + 10 = 50 falls inside row 2, below the title and
        // row 1.
        ClickAt(f->NameGrid, 20, 20 * 2 + 10);
        ASSERT_EQ(f->ShownRow(), 2);
        PressControl(f->CmdButtons[kListCmdDelete]);
        // Back to row 1, so the question's title is the first account's name in this case too.
        ClickAt(f->NameGrid, 20, 20 + 10);
      }
      if (c.Typed != nullptr) {
        ClickAt(f->Frame1->NameEdit);
        PressKey(VK_END);
        TypeText(c.Typed);
      }
      // Read now and captured by value, because the question's script runs after this one has
      // ended.
      const AnsiString title = f->Frame1->NameEdit->Text();
      // The question shows once the frame's close was asked for, after this script.
      DialogService().ActOnNextForm<TYesOrNo3InMailF>([&asked, &c, title](TYesOrNo3InMailF* q) {
        ++asked;
        EXPECT_EQ(q->TitlePanel->Caption(), title);
        ClickAt(c.Ok ? q->OkBtn : q->SecondBtn);
      });
      // Closes the window as its frame would, without either button, so the close query has to
      // decide.
      f->Widget()->close();
    });
    EXPECT_EQ(c.Ok, ShowHostListEditor());
    EXPECT_EQ(c.Typed != nullptr || c.Delete ? 1 : 0, asked);
    // When no question came, its queued script is still waiting; dropping it keeps it from acting
    // in the next case.
    if (asked == 0) DialogService().Reset();
    std::vector<AnsiString> names;
    for (const AnsiString& line : SavedHostLines()) names.push_back(HostLineToRecord(line).Items[kHostName]);
    EXPECT_EQ(c.Names, names);
  }
}

TEST_F(HostEditorTest, AGrabShowsTheNamesAndTheMaskedPassword) {
  SaveFiveHosts();
  DialogService().ActOnNextForm<TMail_HostMF>([](TMail_HostMF* f) {
    EXPECT_TRUE(SavePng(f, "grabs/mail_host_editor.png"));
    // Nothing was edited, so this closes without a question although it bypasses the cancel
    // button.
    f->SetModalResult(mrCancel);
  });
  ShowHostListEditor();
}

}  // namespace
