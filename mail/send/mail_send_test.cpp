#include "mail/send/mail_send.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <memory>
#include <vector>

#include "base/mouse_pointer.h"
#include "controls/collapse_panel.h"
#include "controls/shine_speed_button.h"
#include "mail/jis_code.h"
#include "mail/start/mail_config_fixture.h"
#include "mail/start/mail_config_opener.h"
#include "platform/vcl/animate.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/mailnet/testing/test_smtp_server.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

AnsiString Bytes(std::initializer_list<int> bytes) {
  AnsiString text;
  for (int b : bytes) text += char(b);
  return text;
}

bool SevenBit(const AnsiString& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

TEST(MailSendTextsTest, OutgoingTextsAreSevenBitJisOrNameTheUserDefinedCharacter) {
  struct Case {
    const char* name;
    AnsiString subject, body, attachment;
    AnsiString error;  // a part of the error, "" for none
  };
  const AnsiString takahashi = Bytes({0xFB, 0xFC, 0x8B, 0xB4, 0x97, 0x6C});  // 髙橋様, 髙 an IBM kanji
  const Case cases[] = {
      {"IBM kanji opening the subject", takahashi, "本文", "", ""},
      {"half-width kana alone", "ﾃｽﾄ", "ｱ", "", ""},
      {"NEC row 13", "①", "①", "C:\\w\\①_a.cab", ""},
      {"user-defined in the subject", Bytes({'a', 0xF0, 0x40}), "b", "", "件名に外字"},
      {"user-defined in the body after kana", "a", Bytes({0xB1, 0xF9, 0xFC}), "", "本文に外字"},
      {"user-defined in the file name", "a", "b", AnsiString("C:\\w\\") + Bytes({0xF5, 0x80}) + ".cab",
       "添付ファイル名に外字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TOutgoingTexts texts = MakeOutgoingTexts(kMailKindIrai, c.subject, c.body, c.attachment);
    if (c.error.empty()) {
      EXPECT_EQ(texts.Error, "");
      EXPECT_TRUE(SevenBit(texts.Subject) && SevenBit(texts.Body) && SevenBit(texts.FileName));
      EXPECT_EQ(texts.Subject, SjisToJis(MailSubject(kMailKindIrai, c.subject)));
      EXPECT_EQ(JisToSjis(texts.Body).empty(), c.body.empty());
    } else {
      EXPECT_NE(texts.Error.find(c.error), AnsiString::npos) << texts.Error;
    }
  }
  // The bare file name as it stands, "_" and all.
  EXPECT_EQ(MakeOutgoingTexts(kMailKindIrai, "a", "b", "C:\\w\\K001_2024.cab").FileName, "K001_2024.cab");
}

TEST(MailSendTextsTest, TheGmailFlagReadsThePopHostInAnyCase) {
  const struct {
    const char* pop;
    bool gmail;
  } cases[] = {{"pop.GMail.com", true}, {"pop.gmail.com", true}, {"pop.example.jp", false}, {"", false}};
  for (const auto& c : cases) {
    T_HostData host;
    host.Items[kHostPopHost] = c.pop;
    EXPECT_EQ(IsGmailHost(host), c.gmail) << c.pop;
  }
}

// The send form over an account and a contact, the mail handed to a stand-in that records it (or fails).
class MailSendTest : public MailSetupTest {
 protected:
  void SetUp() override {
    MailSetupTest::SetUp();
    FSavedOpeners = MailSetupOpeners();
    CurHost = HostLineToRecord("自宅,smtp.example.jp,2525,pop.example.jp,995,太郎,taro@example.jp,0,pw");
    CurIrai = ContactLineToRecord("山田先生,AB123,yamada,yamada@example.jp,");
    SetMailTransport([this](TSmtpClient& client, const TMailMessage& message) {
      Clients.push_back(client);
      Messages.push_back(message);
      if (!Failure.empty()) throw ESmtpError(TSmtpFailure::Connect, Failure);
    });
  }
  void TearDown() override {
    SetMailTransport(nullptr);
    SetMailSetupOpeners(FSavedOpeners);
    CurMailSendD = TMail_SendD{};
    MailSetupTest::TearDown();
  }

  // Runs the send form for CurMailSendD; Action drives it and ends with "戻る".
  bool RunForm(const std::function<void(TMail_SendF*)>& Action) {
    DialogService().ActOnNextForm<TMail_SendF>([&](TMail_SendF* f) {
      Action(f);
      PressControl(f->BackBtn);
    });
    return MailSend_Call();
  }

  std::vector<TSmtpClient> Clients;
  std::vector<TMailMessage> Messages;
  AnsiString Failure;

 private:
  TMailSetupOpeners FSavedOpeners;
};

TEST_F(MailSendTest, EachStateShowsItsTextCaptionColoursSoundAndPointer) {
  struct Case {
    Integer state;
    const char* status;
    const char* caption;  // "" for the ready text
    TColor text;
    TColor gradient;
    const char* sound;
    Integer comment;
    Integer remembered;
    int pointer;  // 0 stays, 1 beside the send button, 2 beside "戻る"
  };
  const Case cases[] = {
      {0, "本文を完成させ、送信ボタンをおします。", "", clGreen, 0xFF8080, "wOK.wav", 66, 0, 1},
      {1, "本文と添付ファイルを送信中です。", "しばらくお待ち下さい。", clBlack, 0xFF8080, "wSubStart.WAV", 120, 1, 0},
      {2, "送信に失敗しました。元に戻ります。", "送信失敗", clRed, 0xFF80FF, "wNO.wav", 66, 2, 2},
      {3, "送信完了しました。", "元に戻ります。", clBlack, 0xE6ECFF, "wSubStart.WAV", 66, 3, 2},
      {4, "失敗しました。メ－ル情報の見直しが必要です。", "送信未完了", clRed, 0xFF8080, "wclik.wav", 66, 4, 0},
      {5, "まだ送信していません。送信を中止します。", "送信未完了", clGreen, 0xFF8080, "wclik.wav", 66, 5, 0},
      {6, "送信先変更は、送信先ボタンを押します。", "送信", clBlack, 0xFF8080, "wOK.wav", 66, 5, 0},
      {7, "送信の為の、設定をしています。", "送信設定中", clBlack, 0xFF8080, "wOK.wav", 66, 7, 0},
  };
  SetIraiMail("鈴木花子", CurIrai.Items[kIraiAddress], "C:\\w\\K001.cab");
  RunForm([&](TMail_SendF* f) {
    EXPECT_EQ(f->ReadyText(), "自宅 ⇒ 山田先生　へ送信します。");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.state);
      SetMousePos(7, 9);
      Sounds.Heard.clear();
      f->SousinMesJ(c.state);
      EXPECT_EQ(f->StatusBar1->SimpleText(), c.status);
      EXPECT_EQ(f->SendBtn->Caption(), *c.caption ? AnsiString(c.caption) : f->ReadyText());
      EXPECT_EQ(f->SendBtn->Font()->Color(), c.text);
      EXPECT_EQ(f->SendBtn->Colors()->GradColor(), c.gradient);
      EXPECT_EQ(Sounds.Heard, std::vector<AnsiString>{c.sound});
      EXPECT_EQ(f->CommentPanel->Height(), c.comment);
      EXPECT_EQ(f->CopyAnimate->Active(), c.state == 1);
      EXPECT_EQ(f->State(), c.remembered);
      // Beside the send button is below it ("戻る" stands right of it), beside "戻る" right of it.
      const TPoint expected = c.pointer == 0   ? Point(7, 9)
                              : c.pointer == 1 ? f->SendBtn->ClientToScreen(Point(f->SendBtn->Width() / 2,
                                                                                  f->SendBtn->Height() + 10))
                                               : f->BackBtn->ClientToScreen(Point(f->BackBtn->Width() + 10,
                                                                                  f->BackBtn->Height() / 2));
      EXPECT_EQ(Mouse->CursorPos(), expected);
    }
    f->AttachEdit->SetText("");
    f->SousinMesJ(1);
    EXPECT_EQ(f->StatusBar1->SimpleText(), "本文を送信中です。");
    f->SousinMesJ(0);
  });
}

TEST_F(MailSendTest, ScreenshotsShowTheSendButtonInEachStatesColour) {
  SetIraiMail("鈴木花子", CurIrai.Items[kIraiAddress], "");
  RunForm([&](TMail_SendF* f) {
    const struct {
      Integer state;
      TColor gradient;
      const char* file;
    } cases[] = {{0, 0xFF8080, "grabs/mail_send_ready.png"},
                 {2, 0xFF80FF, "grabs/mail_send_failed.png"},
                 {3, 0xE6ECFF, "grabs/mail_send_done.png"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      f->SousinMesJ(c.state);
      EXPECT_TRUE(SavePng(f, c.file));
      std::unique_ptr<TBitmap> grab(GrabControl(f->SendBtn));
      // The face runs from white on the left to the state's colour on the right.
      const TColor right = grab->Canvas()->Pixels(grab->Width() - 4, 4);
      auto near = [](TColor a, TColor b) {
        for (int shift : {0, 8, 16}) {
          const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
          if (d > 12 || d < -12) return false;
        }
        return true;
      };
      EXPECT_TRUE(near(right, c.gradient)) << std::hex << right;
      EXPECT_TRUE(near(grab->Canvas()->Pixels(3, 4), clWhite)) << std::hex << grab->Canvas()->Pixels(3, 4);
    }
  });
}

TEST_F(MailSendTest, ARequestGoesOnceOverTlsToTheContactWithItsAttachmentAsItIs) {
  IniWriteStr("Mail", "CAFile", "C:\\certs\\ca.pem");
  SetIraiMail("鈴木花子", "old@example.jp", "C:\\w\\K001_2024.cab");
  const AnsiString body = IraiMailBody("鈴木花子") + "\r\n ";
  EXPECT_TRUE(RunForm([&](TMail_SendF* f) {
    EXPECT_FALSE(f->GmailFlag());
    EXPECT_EQ(f->IraiAddressEdit->Text(), "yamada@example.jp");
    EXPECT_EQ(f->AttachEdit->Text(), "C:\\w\\K001_2024.cab");
    PressControl(f->SendBtn);
    EXPECT_EQ(f->State(), kSendStateDone);
    EXPECT_TRUE(f->Sent());
    PressControl(f->SendBtn);  // nothing after state 3
    EXPECT_EQ(f->State(), kSendStateDone);
  }));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Clients[0].Host, "smtp.example.jp");
  EXPECT_EQ(Clients[0].Port, 2525);
  EXPECT_EQ(Clients[0].UserName, "太郎");
  EXPECT_EQ(Clients[0].Password, "pw");
  EXPECT_EQ(Clients[0].CAFile, "C:\\certs\\ca.pem");
  const TMailMessage& m = Messages[0];
  EXPECT_EQ(m.SenderAddress, "taro@example.jp");
  EXPECT_EQ(JisToSjis(m.SenderName), "太郎");
  EXPECT_EQ(m.Recipient, "yamada@example.jp");
  EXPECT_EQ(JisToSjis(m.Subject), "[tavelin~Irai]   IRAI -  ( 鈴木花子  ) ");
  EXPECT_EQ(JisToSjis(m.Body), body);
  EXPECT_EQ(m.AttachmentPath, "C:\\w\\K001_2024.cab");
  EXPECT_EQ(m.AttachmentName, "K001_2024.cab");
  EXPECT_EQ(CurMailSendD.Address, "yamada@example.jp");
}

TEST_F(MailSendTest, AGuidanceReplyGoesToItsRequesterWithoutAttachment) {
  CurHost.Items[kHostPopHost] = "pop.GMail.com";
  SidoMemoLines.Clear();
  SidoMemoLines.Add("野菜を増やしましょう。");
  SetSidoMail(CurHost.Items[kHostName], "鈴木花子", "hanako@example.jp");
  EXPECT_TRUE(RunForm([&](TMail_SendF* f) {
    EXPECT_TRUE(f->GmailFlag());
    EXPECT_EQ(f->IraiNameEdit->Text(), "鈴木花子");
    EXPECT_EQ(f->IraiAddressEdit->Text(), "hanako@example.jp");
    EXPECT_EQ(f->ReadyText(), "自宅 ⇒ 鈴木花子　へ送信します。");
    PressControl(f->SendBtn);
  }));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Recipient, "hanako@example.jp");
  EXPECT_EQ(Messages[0].AttachmentPath, "");
  EXPECT_EQ(JisToSjis(Messages[0].Subject).substr(0, 15), "[tavelin~Sido] ");
  SidoMemoLines.Clear();
}

TEST_F(MailSendTest, AFailureShowsExceptionAndStateTwoAndCountsNothingAsSent) {
  const struct {
    const char* name;
    AnsiString failure;
    AnsiString body;
    AnsiString message;
    size_t handed;
    AnsiString attachment;  // a missing file, read by the real builder before any connection
  } cases[] = {
      {"server refuses", "SMTP: STARTTLS is not offered", "本文",
       "サーバに接続できませんでした。\n（SMTP: STARTTLS is not offered）", 1, ""},
      {"user-defined character", "", Bytes({'a', 0xF0, 0x40}), "Exception:本文に外字", 0, ""},
      {"missing attachment", "", "本文", "Exception:", 0, "C:\\MailSetup\\none.cab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Messages.clear();
    Failure = c.failure;
    SetIraiMail("鈴木花子", "", c.attachment);
    CurMailSendD.Body = c.body;
    if (!c.attachment.empty()) SetMailTransport(nullptr);
    EXPECT_FALSE(RunForm([&](TMail_SendF* f) {
      DialogService().AnswerNextMessage(mrOk);
      PressControl(f->SendBtn);
      EXPECT_EQ(f->State(), kSendStateFailed);
      EXPECT_EQ(f->StatusBar1->SimpleText(), "送信に失敗しました。元に戻ります。");
      EXPECT_FALSE(f->Sent());
      PressControl(f->SendBtn);  // a failed send is not retried in the same form
    }));
    EXPECT_EQ(Messages.size(), c.handed);
    const auto& requests = DialogService().Requests();
    ASSERT_FALSE(requests.empty());
    bool shown = false;
    for (const auto& r : requests) shown = shown || r.Text.find(c.message) == 0;
    EXPECT_TRUE(shown) << c.message;
    DialogService().Reset();
  }
}

// The time-out and the least rate of a send come from section "Mail" of the settings: "TimeoutSec",
// "MinBytesPerSec" and "RateWindowSec", the client's own where not set or set below what they may be.
TEST_F(MailSendTest, TheTimeOutAndTheLeastRateComeFromTheSettings) {
  const struct {
    const char* name;
    const char* timeout;  // nullptr: not set
    const char* rate;
    const char* window;
    Integer wantTimeout, wantRate, wantWindow;
  } cases[] = {
      {"not set", nullptr, nullptr, nullptr, 120, 1024, 30},
      {"set", "15", "500", "10", 15, 500, 10},
      {"rate off", "15", "0", "0", 15, 0, 0},
      {"below", "0", "-1", "-5", 120, 1024, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.timeout) IniWriteStr("Mail", "TimeoutSec", c.timeout);
    if (c.rate) IniWriteStr("Mail", "MinBytesPerSec", c.rate);
    if (c.window) IniWriteStr("Mail", "RateWindowSec", c.window);
    Clients.clear();
    SetIraiMail("鈴木花子", CurIrai.Items[kIraiAddress], "");
    EXPECT_TRUE(RunForm([&](TMail_SendF* f) { PressControl(f->SendBtn); }));
    ASSERT_EQ(Clients.size(), 1u);
    EXPECT_EQ(Clients[0].TimeoutSeconds, c.wantTimeout);
    EXPECT_EQ(Clients[0].MinBytesPerSecond, c.wantRate);
    EXPECT_EQ(Clients[0].RateWindowSeconds, c.wantWindow);
  }
}

TEST_F(MailSendTest, TheBackButtonsHoverStatesFollowWhatWasSent) {
  const struct {
    const char* name;
    AnsiString failure;
    bool press;
    Integer onto, off;
  } cases[] = {
      {"not started", "", false, kSendStateNotSent, kSendStateReady},
      {"started, not sent", "down", true, kSendStateNotDone, kSendStateNotDone},
      {"sent", "", true, kSendStateDone, kSendStateNotSent},  // 6 is remembered as 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Failure = c.failure;
    SetIraiMail("鈴木花子", "", "");
    RunForm([&](TMail_SendF* f) {
      if (!c.failure.empty()) DialogService().AnswerNextMessage(mrOk);
      if (c.press) PressControl(f->SendBtn);
      MouseEnterControl(f->BackBtn);
      EXPECT_EQ(f->State(), c.onto);
      MouseLeaveControl(f->BackBtn);
      EXPECT_EQ(f->State(), c.off);
    });
    DialogService().Reset();
  }
}

// The send can be started with the mouse: the pointer the form puts beside the send button is on no other
// control, and going over "戻る" and off it again shows its states without ever moving the pointer, so the
// pointer the user brings to the send button stays there for the press.
TEST_F(MailSendTest, ThePointerNeverTakesTheSendAwayFromThePersonsMouse) {
  SetIraiMail("鈴木花子", CurIrai.Items[kIraiAddress], "");
  EXPECT_TRUE(RunForm([&](TMail_SendF* f) {
    QCoreApplication::processEvents();
    const TPoint put = Mouse->CursorPos();
    const TPoint back = f->BackBtn->ClientToScreen(Point(0, 0));
    EXPECT_FALSE(put.X >= back.X && put.X < back.X + f->BackBtn->Width() && put.Y >= back.Y &&
                 put.Y < back.Y + f->BackBtn->Height())
        << "the pointer was put on 戻る";
    EXPECT_EQ(f->State(), kSendStateReady);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      const TPoint onBack = f->BackBtn->ClientToScreen(Point(20, 20));
      SetMousePos(onBack.X, onBack.Y);
      MouseEnterControl(f->BackBtn);
      EXPECT_EQ(f->State(), kSendStateNotSent);
      EXPECT_EQ(Mouse->CursorPos(), onBack);
      const TPoint onSend = f->SendBtn->ClientToScreen(Point(40, 20));
      SetMousePos(onSend.X, onSend.Y);
      MouseLeaveControl(f->BackBtn);
      QCoreApplication::processEvents();
      EXPECT_EQ(f->State(), kSendStateReady);
      EXPECT_EQ(Mouse->CursorPos(), onSend);
    }
    PressControl(f->SendBtn, mbLeft, 0, 40, 20);
    EXPECT_EQ(f->State(), kSendStateDone);
  }));
  EXPECT_EQ(Messages.size(), 1u);
}

// The window system's side of a pointer the program moves: it reports the pointer where it now is, as an X
// server reports a move after a warp, so that the control under it is entered and the one it left is left;
// again while handlers move it on. A pointer that never comes to rest is a fault of its own.
void ReportPointer(TForm* Form) {
  for (int i = 0; i < 10; ++i) {
    const TPoint at = Form->ScreenToClient(Mouse->CursorPos());
    MouseMoveTo(Form, at.X, at.Y);
    if (Form->ScreenToClient(Mouse->CursorPos()) == at) return;
  }
  ADD_FAILURE() << "the program moves the pointer on and on";
}

// A person's hand bringing the pointer to a point of a control, and what the program then does with it.
void HandTo(TForm* Form, TControl* Control, Integer X = -1, Integer Y = -1) {
  MouseMoveTo(Control, X, Y);
  ReportPointer(Form);
}

// The control under the pointer, as the window system would hand it a press.
AnsiString NameUnderPointer(TForm* Form) {
  const TPoint at = Form->ScreenToClient(Mouse->CursorPos());
  TControl* under = ControlUnder(Form, at.X, at.Y);
  return under != nullptr ? under->Name() : AnsiString("none");
}

// A person sends with the mouse, through the window system: from where the form put the pointer (on no other
// control), over 戻る and off it again to the send button, where the pointer stays for the click; then a click on
// 戻る closes the form. Each click goes where the pointer stands, wherever the program moved it.
TEST_F(MailSendTest, APersonsClickOnTheSendButtonSendsAndOneOnBackCloses) {
  SetIraiMail("鈴木花子", CurIrai.Items[kIraiAddress], "");
  bool closed = false;
  DialogService().ActOnNextForm<TMail_SendF>([&closed](TMail_SendF* f) {
    ReportPointer(f);
    EXPECT_TRUE(NameUnderPointer(f) == f->Name() || NameUnderPointer(f) == f->SendBtn->Name()) << NameUnderPointer(f);
    HandTo(f, f->BackBtn);
    EXPECT_EQ(f->State(), kSendStateNotSent);
    HandTo(f, f->SendBtn);
    EXPECT_EQ(f->State(), kSendStateReady);
    EXPECT_EQ(NameUnderPointer(f), f->SendBtn->Name());
    const TPoint press = f->SendBtn->ScreenToClient(Mouse->CursorPos());
    ClickAt(f->SendBtn, press.X, press.Y);
    EXPECT_EQ(f->State(), kSendStateDone);
    EXPECT_TRUE(f->Sent());
    ReportPointer(f);
    EXPECT_TRUE(NameUnderPointer(f) == f->Name() || NameUnderPointer(f) == f->BackBtn->Name()) << NameUnderPointer(f);
    HandTo(f, f->BackBtn);
    const TPoint back = f->BackBtn->ScreenToClient(Mouse->CursorPos());
    ClickAt(f->BackBtn, back.X, back.Y);
    closed = f->ModalResult() != mrNone;
  });
  EXPECT_TRUE(MailSend_Call());
  EXPECT_TRUE(closed);
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(MailSendTest, OnlyAnUntouchedRequestBodyIsRenewedAfterTheEditors) {
  TMailSetupOpeners openers = MailSetupOpeners();
  openers.MailIraiM = [] {
    CurIrai = ContactLineToRecord("佐藤先生,CD456,sato,sato@example.jp,");
    return true;
  };
  openers.MailHostM = [] {
    CurHost = HostLineToRecord("職場,smtp.w.jp,587,pop.w.jp,995,次郎,jiro@w.jp,0,pw2");
    CurIrai = ContactLineToRecord("佐藤先生,CD456,sato,sato@example.jp,");
    return true;
  };
  SetMailSetupOpeners(openers);
  const struct {
    const char* name;
    bool hostEditor;
    Integer kind;
    bool edit;
    bool renewed;
  } cases[] = {{"request untouched", false, kMailKindIrai, false, true},
               {"request edited", false, kMailKindIrai, true, false},
               {"reply", false, kMailKindSido, false, false},
               {"request untouched, account editor", true, kMailKindIrai, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurHost = HostLineToRecord("自宅,smtp.example.jp,2525,pop.example.jp,995,太郎,taro@example.jp,0,pw");
    CurIrai = ContactLineToRecord("山田先生,AB123,yamada,yamada@example.jp,");
    if (c.kind == kMailKindIrai) {
      SetIraiMail("鈴木花子", "", "C:\\w\\K001.cab");
    } else {
      SetSidoMail("自宅", "鈴木花子", "hanako@example.jp");
    }
    RunForm([&](TMail_SendF* f) {
      if (c.edit) f->BodyMemo->SetText("私の文章");
      const AnsiString before = f->BodyMemo->Text();
      PressControl(c.hostEditor ? f->HostBtn : f->IraiBtn);
      EXPECT_EQ(f->BodyMemo->Text().find(" 佐藤先生 様") == 0, c.renewed) << f->BodyMemo->Text();
      if (c.hostEditor) {
        EXPECT_NE(f->BodyMemo->Text().find("jiro@w.jp"), AnsiString::npos);
        EXPECT_EQ(f->SmtpHostEdit->Text(), "smtp.w.jp");
      }
      if (!c.renewed) {
        EXPECT_EQ(f->BodyMemo->Text().substr(0, before.size()), before);
      }
      EXPECT_EQ(f->IraiAddressEdit->Text(), c.kind == kMailKindIrai ? "sato@example.jp" : "hanako@example.jp");
      EXPECT_EQ(f->State(), kSendStateReady);
    });
  }
}

// The same form against a real SMTP server on loopback: the default transport, the test CA named in the
// settings file.
class MailSendServerTest : public MailSendTest {
 protected:
  void SetUp() override {
    MailSendTest::SetUp();
    SetMailTransport(nullptr);
  }
  void UseServer(const TTestSmtpServer& server) {
    CurHost = HostLineToRecord("自宅,localhost," + std::to_string(server.Port()) +
                               ",pop.example.jp,995,tester,tester@example.jp,0,secret-pass");
    IniWriteStr("Mail", "CAFile", server.CAFile());
  }
};

TEST_F(MailSendServerTest, ARequestArrivesOnceWithItsPackage) {
  TTestSmtpServer server;
  server.Start();
  UseServer(server);
  const std::string package = std::string("MSCF\0\0\0\0", 8) + std::string(3000, '\x5A');
  std::ofstream(HostPath("C:\\MailSetup\\K0001_週.cab"), std::ios::binary) << package;
  SetIraiMail("鈴木花子", "", "C:\\MailSetup\\K0001_週.cab");
  EXPECT_TRUE(RunForm([&](TMail_SendF* f) {
    PressControl(f->SendBtn);
    EXPECT_EQ(f->State(), kSendStateDone);
    PressControl(f->SendBtn);
  }));
  const std::vector<TReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  const TReceivedMail& mail = mails[0];
  EXPECT_EQ(mail.Recipients, std::vector<std::string>{"yamada@example.jp"});
  EXPECT_NE(mail.Subject.find("[tavelin~Irai]"), std::string::npos) << mail.Subject;
  EXPECT_NE(mail.Subject.find(Cp932ToUtf8("鈴木花子")), std::string::npos) << mail.Subject;
  EXPECT_NE(mail.Body.find(Cp932ToUtf8("山田先生 様")), std::string::npos) << mail.Body;
  EXPECT_EQ(mail.AttachmentName, Cp932ToUtf8("K0001_週.cab"));
  EXPECT_EQ(mail.Attachment, package);
  for (unsigned char c : mail.Raw) ASSERT_LT(c, 0x80);
}

// ASCII after Japanese goes out as ASCII (ESC "(B"), so another reader takes a backslash and a tilde for
// themselves and not for the yen and overline of JIS-Roman; every line ends in ASCII.
TEST_F(MailSendServerTest, AsciiAfterKanjiReachesAnotherReaderAsAscii) {
  TTestSmtpServer server;
  server.Start();
  UseServer(server);
  SetIraiMail("鈴木花子", "", "");
  CurMailSendD.Body = "表 C:\\data ~/x\r\n記録 a~b\\c";
  EXPECT_TRUE(RunForm([&](TMail_SendF* f) { PressControl(f->SendBtn); }));
  const std::vector<TReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Body.substr(0, mails[0].Body.rfind("\r\n")),
            Cp932ToUtf8("表 C:\\data ~/x\r\n記録 a~b\\c")) << mails[0].Body;
  EXPECT_NE(mails[0].Subject.find(Cp932ToUtf8("( 鈴木花子  )")), std::string::npos) << mails[0].Subject;
}

TEST_F(MailSendServerTest, AServerWithoutStartTlsOrWithAnotherHostsCertificateGetsNoLoginAndNoMail) {
  const struct {
    const char* name;
    TTestSmtpTls tls;
    const char* certificateHost;
    AnsiString says;  // how the message begins, beside the technical reason
  } cases[] = {{"no STARTTLS", TTestSmtpTls::NoStartTls, "localhost",
                "サーバが暗号化（STARTTLS）に応じないため、送信しませんでした。\n（SMTP: "},
               {"certificate for another host", TTestSmtpTls::StartTlsRequired, "mail.other.example",
                "サーバの証明書を確かめられませんでした。自前のメールサーバの証明書であれば、それを発行した認証局の証明書"
                "（PEM）を Lettrio.INI の [Mail] CAFile= に指定してください。\n（SMTP: the certificate of localhost:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTestSmtpServer server;
    TTestSmtpOptions options;
    options.Tls = c.tls;
    options.CertificateHost = c.certificateHost;
    server.Start(options);
    UseServer(server);
    // The form leaves the contact book's first contact current when it closes: each case sends to its own.
    CurIrai = ContactLineToRecord("山田先生,AB123,yamada,yamada@example.jp,");
    SetIraiMail("鈴木花子", "", "");
    EXPECT_FALSE(RunForm([&](TMail_SendF* f) {
      DialogService().AnswerNextMessage(mrOk);
      PressControl(f->SendBtn);
      EXPECT_EQ(f->State(), kSendStateFailed);
    }));
    ASSERT_FALSE(DialogService().Requests().empty());
    const AnsiString text = DialogService().Requests().front().Text;
    EXPECT_EQ(text.substr(0, c.says.size()), c.says) << text;
    EXPECT_TRUE(server.Mails().empty());
    for (const std::string& command : server.Commands()) EXPECT_EQ(command.find("AUTH"), std::string::npos);
    DialogService().Reset();
  }
}

}  // namespace
