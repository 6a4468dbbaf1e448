/*
 * Runs the modal send form, from filling its fields to reporting how the send ended. MailSend_Call
 * loads the form from the global CurMailSendD, and FormDispSet fills the panels from the current
 * account and contact whenever the form is shown or an editor has changed them. A click on the
 * send button goes through SendMail, which converts the texts, sets up the SMTP client and hands
 * both to the transport. Progress is shown through ShowState, whose FState also decides whether a
 * click counts. Exceptions raised on the way end in one handler that turns them into a message and
 * the failed state.
 */
#include "mail/send/mail_send.h"

#include <memory>
#include <utility>

#include "services/form_print.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/shipped_glyphs.h"
#include "base/sounds.h"
#include "base/text_utils.h"
#include "controls/collapse_panel.h"
#include "controls/shine_speed_button.h"
#include "controls/win_place.h"
#include "mail/jis_code.h"
#include "mail/start/mail_config_opener.h"
#include "mail/mail_form_parts.h"
#include "mail/mail_memo.h"
#include "mail/mail_sounds.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/animate.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

namespace {

// One state of the form: status text, send button caption and text colour, sound, and where the pointer goes.
struct TSendStateLook {
  const char* Status;
  const char* Caption;  // nullptr: the ready text
  Integer Sound;
  TColor TextColor;
  Integer MouseTo;  // 0 nowhere, 1 beside the send button, 2 beside "戻る"
};

// Indexed directly by the kSendState constants, so the order of the rows must follow their
// numbers, and a new row also needs the range check in ShowState widened.
const TSendStateLook kLooks[8] = {
    {"本文を完成させ、送信ボタンをおします。", nullptr, 1, clGreen, 1},
    {"本文を送信中です。", "しばらくお待ち下さい。", 8, clBlack, 0},
    {"送信に失敗しました。元に戻ります。", "送信失敗", 0, clRed, 2},
    {"送信完了しました。", "元に戻ります。", 9, clBlack, 2},
    {"失敗しました。メ－ル情報の見直しが必要です。", "送信未完了", 5, clRed, 0},
    {"まだ送信していません。送信を中止します。", "送信未完了", 5, clGreen, 0},
    {"送信先変更は、送信先ボタンを押します。", "送信", 1, clBlack, 0},
    {"送信の為の、設定をしています。", "送信設定中", 1, clBlack, 0},
};
const char kSendingWithAttachment[] = "本文と添付ファイルを送信中です。";

// The send button's gradient colours (BGR): red 128, green 128, blue 255; failed red 255, green 128, blue
// 255; done red 255, green 236, blue 230.
constexpr TColor kGradientReady = static_cast<TColor>(0xFF8080);
constexpr TColor kGradientFailed = static_cast<TColor>(0xFF80FF);
constexpr TColor kGradientDone = static_cast<TColor>(0xE6ECFF);

// CopyAnimate starts 66 pixels down in the panel and is 50 high, so it ends at 116: a height of
// 120 uncovers it whole, and 66 cuts the panel off exactly at its top edge.
constexpr Integer kCommentHeightSending = 120;
constexpr Integer kCommentHeight = 66;

// A local static is built on first use, so a transport can be set before any form exists. An empty
// function stands for the default transport.
TMailTransport& Transport() {
  static TMailTransport transport;
  return transport;
}

// A setting of section "Mail" in whole numbers: its default when not set, and when below the least it may be.
Integer MailSetting(const char* Key, Integer Default, Integer Least) {
  // With a least value of 1, a stored 0 or -5 gives the default, not 1; with a least value of 0, a
  // stored 0 is kept.
  const Integer value = IniReadInt("Mail", Key, Default);
  return value >= Least ? value : Default;
}

void DefaultTransport(TSmtpClient& Client, const TMailMessage& Message) {
  Client.Send(Message.SenderAddress, {Message.Recipient}, BuildMailMessage(Message));
}

// The error for the first user-defined character of a text, "" without one.
AnsiString UserDefinedCharError(const char* Field, const AnsiString& Text) {
  // The position is that of the first byte of a two-byte character, so the message can show the
  // character itself and both its bytes: F0 followed by 40 appears as F040.
  const std::size_t at = FindSjisUserDefinedChar(Text);
  if (at == AnsiString::npos) return "";
  return Format("%sに外字（%s、コード %.2X%.2X）があります。外字は送信できません。",
                {AnsiString(Field), Text.substr(at, 2), Integer(Byte(Text[at])), Integer(Byte(Text[at + 1]))});
}

}  // namespace

TOutgoingTexts MakeOutgoingTexts(Integer Kind, const AnsiString& Subject, const AnsiString& Body,
                                 const AnsiString& Attachment) {
  TOutgoingTexts texts;
  // The tagged subject is what gets checked and converted, so the check covers exactly the text
  // that goes out.
  const AnsiString subject = MailSubject(Kind, Subject);
  const AnsiString name = Attachment.empty() ? AnsiString() : ExtractFileName(Attachment);
  // Fields are checked in this order and the first hit wins: with such characters in both subject
  // and body, only the subject is reported. The pairs hold pointers to the locals above, which
  // outlive the loop.
  for (const auto& [field, text] : {std::pair<const char*, const AnsiString*>{"件名", &subject},
                                    {"本文", &Body}, {"添付ファイル名", &name}}) {
    texts.Error = UserDefinedCharError(field, *text);
    // Returning before the conversions leaves the three texts empty, so a caller must look at
    // Error first.
    if (!texts.Error.empty()) return texts;
  }
  texts.Subject = SjisToJis(subject);
  texts.Body = SjisToJis(Body);
  texts.FileName = SjisToJis(name);
  return texts;
}

bool IsGmailHost(const T_HostData& Host) {
  // The POP3 host is looked at, not the SMTP host: "pop.gmail.com" becomes "POP.GMAIL.COM" and
  // matches.
  return UpperCase(Host.Items[kHostPopHost]).find("GMAIL") != AnsiString::npos;
}

const char kCertificateNotVerified[] =
    "サーバの証明書を確かめられませんでした。自前のメールサーバの証明書であれば、それを発行した認証局の証明書"
    "（PEM）を Lettrio.INI の [Mail] CAFile= に指定してください。";

AnsiString SendFailureText(const Exception& Error) {
  // The cast finds the SMTP reason only while the exception keeps its real type, so callers must
  // catch by reference. Other exceptions, such as the one SendMail throws for a user-defined
  // character, get the plain "Exception:" prefix.
  const auto* smtp = dynamic_cast<const ESmtpError*>(&Error);
  if (smtp == nullptr) return "Exception:" + Error.Message();
  AnsiString why;
  switch (smtp->Reason()) {
    case TSmtpFailure::Certificate: why = kCertificateNotVerified; break;
    case TSmtpFailure::NoStartTls: why = "サーバが暗号化（STARTTLS）に応じないため、送信しませんでした。"; break;
    case TSmtpFailure::Tls: why = "TLS で接続できませんでした。"; break;
    case TSmtpFailure::Login: why = "ユーザ名かパスワードが違います。"; break;
    case TSmtpFailure::Refused: why = "サーバがメールを受け付けませんでした。"; break;
    case TSmtpFailure::Timeout: why = "サーバへの送信が遅すぎるため、やめました。"; break;
    case TSmtpFailure::Connect: why = "サーバに接続できませんでした。"; break;
    case TSmtpFailure::BadSettings: why = "アカウントの設定が使えません。"; break;
    case TSmtpFailure::Other: why = "送信できませんでした。"; break;
  }
  return why + "\n（" + Error.Message() + "）";
}

// The transport is shared by the whole program and stays in force for later forms until it is set
// again.
void SetMailTransport(TMailTransport Value) { Transport() = std::move(Value); }

// Builds all controls with the form as owner, which frees them in the VCL manner; hence the
// destructor has nothing to do. Account and recipient data are not read here but when the form is
// shown.
TMail_SendF::TMail_SendF(TComponent* AOwner) : TForm(AOwner) {
  SetName("Mail_SendF");
  SetCaption("メ－ル送信");
  SetBounds(0, 0, 660, 640);
  SetPosition(poScreenCenter);

  HostPanel = new TCollapsePanel(this);
  HostPanel->SetName("HostPanel");
  HostPanel->SetParent(this);
  HostPanel->SetBounds(8, 8, 400, 150);
  HostPanel->SetDivide(0);
  HostPanel->SetPanelHeight(150, 150);
  HostNameEdit = MailFormEdit(this, HostPanel, "HostNameEdit", "名称", 8, 28, 280, true);
  SmtpHostEdit = MailFormEdit(this, HostPanel, "SmtpHostEdit", "SMTPﾎｽﾄ", 8, 56, 200, true);
  SmtpPortEdit = MailFormEdit(this, HostPanel, "SmtpPortEdit", "Port", 300, 56, 50, true);
  SmtpPortEdit->SetLeft(340);
  HostUserEdit = MailFormEdit(this, HostPanel, "HostUserEdit", "ユーザー名", 8, 84, 280, true);
  HostAddressEdit = MailFormEdit(this, HostPanel, "HostAddressEdit", "M・アドレス", 8, 112, 280, true);

  IraiPanel = new TPanel(this);
  IraiPanel->SetName("IraiPanel");
  IraiPanel->SetParent(this);
  IraiPanel->SetCaption("");
  IraiPanel->SetBounds(8, 164, 400, 122);
  IraiCodeEdit = MailFormEdit(this, IraiPanel, "IraiCodeEdit", "個人コード", 8, 4, 100, true);
  IraiNameEdit = MailFormEdit(this, IraiPanel, "IraiNameEdit", "送信先", 8, 32, 280, true);
  IraiUserEdit = MailFormEdit(this, IraiPanel, "IraiUserEdit", "ユーザー名", 8, 60, 280, true);
  IraiAddressEdit = MailFormEdit(this, IraiPanel, "IraiAddressEdit", "M・アドレス", 8, 88, 280, true);

  AttachEdit = MailFormEdit(this, this, "AttachEdit", "添付ファイル", 8, 294, 540, true);
  // False leaves the subject open to editing, unlike the display fields above. SendMail reads
  // subject and body back from the controls, so the user's changes go out.
  SubjectEdit = MailFormEdit(this, this, "SubjectEdit", "件名", 8, 324, 540, false);
  BodyMemo = new TMemo(this);
  BodyMemo->SetName("BodyMemo");
  BodyMemo->SetParent(this);
  BodyMemo->SetBounds(8, 354, 636, 150);

  CommentPanel = new TPanel(this);
  CommentPanel->SetName("CommentPanel");
  CommentPanel->SetParent(this);
  CommentPanel->SetCaption("");
  CommentPanel->SetBounds(416, 8, 228, kCommentHeight);
  CopyAnimate = new TAnimate(this);
  CopyAnimate->SetName("CopyAnimate");
  CopyAnimate->SetParent(CommentPanel);
  CopyAnimate->SetBounds(70, 66, 80, 50);
  CopyAnimate->SetCommonAVI(aviCopyFiles);

  SendBtn = new TShineSpeedButton(this);
  SendBtn->SetName("SendBtn");
  SendBtn->SetParent(this);
  SendBtn->SetBounds(8, 512, 500, 48);
  SendBtn->Colors()->SetGradation(true);
  SendBtn->Colors()->SetColor(clWhite);
  SendBtn->OnClick = [this](TObject* s) { SendBtnClick(s); };

  BackBtn = new TShineSpeedButton(this);
  BackBtn->SetName("BackBtn");
  BackBtn->SetParent(this);
  BackBtn->SetCaption("戻る");
  BackBtn->SetBounds(516, 512, 128, 48);
  BackBtn->OnClick = [this](TObject*) { Close(); };
  BackBtn->OnMouseEnter = [this](TObject* s, TShiftState, Integer, Integer) { BackBtnEnter(s); };
  BackBtn->OnMouseLeave = [this](TObject* s, TShiftState, Integer, Integer) { BackBtnLeave(s); };

  HostBtn = MailFormButton(this, this, "HostBtn", "アカウント", 416, 140, 110);
  HostBtn->OnClick = [this](TObject*) {
    // Only an editor that returns true leads to a refresh; after a false return the form,
    // including its state, stays as it was.
    if (MailHostM_Call()) AfterEditor();
  };
  IraiBtn = MailFormButton(this, this, "IraiBtn", "送信先", 534, 140, 110);
  IraiBtn->OnClick = [this](TObject*) {
    if (MailIraiM_Call()) AfterEditor();
  };
  ConfigBtn = MailFormButton(this, this, "ConfigBtn", "設定", 416, 174, 110);
  // The setup refreshes the panels whatever its outcome, but goes straight to FormDispSet, so the
  // body is not made afresh as it is in AfterEditor.
  ConfigBtn->OnClick = [this](TObject*) {
    MailConfig_Call();
    FormDispSet();
  };
  PrintBtn = MailFormButton(this, this, "PrintBtn", "画面コピー", 534, 174, 110);
  PrintBtn->OnClick = [this](TObject*) { PrintFormLast(this); };
  HelpBtn = MailFormButton(this, this, "HelpBtn", "ヘルプ", 416, 208, 110);
  HelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "18"); };
  SoundBtn = new TSpeedButton(this);
  SoundBtn->SetName("SoundBtn");
  SoundBtn->SetParent(this);
  SoundBtn->SetBounds(534, 208, 28, 28);
  LoadSoundSwitchGlyph(SoundBtn);
  SoundBtn->OnClick = [this](TObject*) { ToggleSoundSwitch(SoundBtn); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetSimplePanel(true);

  FWinPlace = new TWinPlace(this);
  FWinPlace->SetName("WinPlace1");
  // The key name has to be in place before RestorePlacement looks there, and restoring follows
  // SetBounds so that a stored placement wins over the default one.
  FWinPlace->SetKeyName("Software\\Lettrio\\Dialogs");
  FWinPlace->RestorePlacement();
  FStarted = false;
  FSent = false;

  OnShow = [this](TObject* s) { FormShowHandler(s); };
  OnClose = [this](TObject*, TCloseAction&) {
    FWinPlace->SavePlacement();
    SaveMailSettings();
  };
}

TMail_SendF::~TMail_SendF() = default;

// Call this before the form is shown: FormDispSet then appends to the body and remembers the
// result as the untouched text.
void TMail_SendF::memBodySet(const AnsiString& Subject, const AnsiString& Body, const AnsiString& Attachment) {
  SubjectEdit->SetText(Subject);
  BodyMemo->SetText(Body);
  AttachEdit->SetText(Attachment);
}

void TMail_SendF::FormShowHandler(TObject*) {
  ShowSoundSwitch(SoundBtn);
  HostPanel->SetCollapse(true);
  FormDispSet();
}

// Besides filling the panels this changes shared data and returns the form to the ready state.
// After a send attempt it is the form's own way back to ready, so a failed mail can be tried again
// once an editor or the setup has been used.
void TMail_SendF::FormDispSet() {
  HostPanel->SetLabelCaption(CurHost.Items[kHostUserName]);
  HostNameEdit->SetText(CurHost.Items[kHostName]);
  SmtpHostEdit->SetText(CurHost.Items[kHostSmtpHost]);
  SmtpPortEdit->SetText(CurHost.Items[kHostSmtpPort]);
  HostUserEdit->SetText(CurHost.Items[kHostUserName]);
  HostAddressEdit->SetText(CurHost.Items[kHostAddress]);
  AnsiString recipientName;
  if (CurMailSendD.Kind == kMailKindSido) {
    // A reply goes back to whoever asked for it.
    IraiCodeEdit->SetText("");
    recipientName = CurMailSendD.UserName;
  } else {
    // The contact is copied into CurMailSendD so that RecipientAddress can read one place for both
    // kinds of mail. Skipping this would send a request to an earlier address.
    CurMailSendD.UserName = CurIrai.Items[kIraiUserName];
    CurMailSendD.Address = CurIrai.Items[kIraiAddress];
    IraiCodeEdit->SetText(CurIrai.Items[kIraiCode]);
    recipientName = CurIrai.Items[kIraiName];
  }
  IraiNameEdit->SetText(recipientName);
  IraiUserEdit->SetText(CurMailSendD.UserName);
  IraiAddressEdit->SetText(CurMailSendD.Address);
  // Must be set before the ready state is shown below, since that state has no caption of its own
  // and takes this text.
  FReadyText = Format("%s ⇒ %s　へ送信します。", {CurHost.Items[kHostName], recipientName});
  AppendMemoLine(BodyMemo);
  // Taken after AppendMemoLine, because the appended line would otherwise look like an edit by the
  // user in AfterEditor.
  FFilledBody = BodyMemo->Text();
  FGmail = IsGmailHost(CurHost);
  SousinMesJ(kSendStateReady);
}

void TMail_SendF::AfterEditor() {
  // The comparison has to come before FormDispSet, which overwrites FFilledBody. One changed
  // character is enough to keep the user's body; replies are never remade.
  if (CurMailSendD.Kind == kMailKindIrai && BodyMemo->Text() == FFilledBody) {
    BodyMemo->SetText(IraiMailBody(CurMailSendD.ClientName));
  }
  FormDispSet();
}

AnsiString TMail_SendF::RecipientAddress() const { return CurMailSendD.Address; }

void TMail_SendF::SousinMesJ(Integer State) { ShowState(State, true); }

void TMail_SendF::ShowState(Integer State, bool MovePointer) {
  // Guards the index into kLooks; an unknown number changes nothing, not even FState.
  if (State < 0 || State > 7) return;
  // Stopped for every state and started again below only for sending, so leaving that state by any
  // path ends the animation.
  CopyAnimate->Stop();
  const TSendStateLook& look = kLooks[State];
  const bool withAttachment = !AttachEdit->Text().empty();
  StatusBar1->SetSimpleText(State == kSendStateSending && withAttachment ? kSendingWithAttachment : look.Status);
  SendBtn->SetCaption(look.Caption ? AnsiString(look.Caption) : FReadyText);
  SendBtn->Font()->SetColor(look.TextColor);
  SendBtn->Colors()->SetGradColor(State == kSendStateFailed ? kGradientFailed
                                  : State == kSendStateDone ? kGradientDone
                                                            : kGradientReady);
  SendBtn->Invalidate();
  // The animation shows in the part of the panel that opens while sending, and is hidden with it.
  CommentPanel->SetHeight(State == kSendStateSending ? kCommentHeightSending : kCommentHeight);
  CopyAnimate->SetVisible(State == kSendStateSending);
  if (State == kSendStateSending) CopyAnimate->SetActive(true);
  // The sound is used on every path: either played directly or passed to the call that moves the
  // pointer.
  if (!MovePointer) {
    PlaySoundNoInMail(look.Sound);
  } else if (look.MouseTo == 1) {
    MoveMouseToControlInMail(SendBtn, look.Sound, 3);
  } else if (look.MouseTo == 2) {
    MoveMouseToControlInMail(BackBtn, look.Sound, 3);
  } else {
    PlaySoundNoInMail(look.Sound);
  }
  // The change hint is recorded as not sent, so State() does not report 6, and a click on the send
  // button stays without effect although its caption invites one.
  FState = State == kSendStateChangeHint ? kSendStateNotSent : State;
}

void TMail_SendF::SendBtnClick(TObject*) {
  // Anything but ready swallows the click, which prevents a second send while one is running or
  // after one has finished.
  if (FState != kSendStateReady) return;
  FStarted = true;
  SousinMesJ(kSendStateSettingUp);
  if (FGmail) {
    GMail_Send();
  } else {
    ZMail_Send();
  }
}

// Every account takes the TLS road: a mail in clear would give away the login and the client's data.
bool TMail_SendF::GMail_Send() { return SendMail(); }
// Both roads lead to the same SendMail, so FGmail makes no difference to how the mail is sent.
bool TMail_SendF::ZMail_Send() { return SendMail(); }

bool TMail_SendF::SendMail() {
  // Text checks, setup and transport share one try block, so each failure derived from Exception
  // ends in the same message and state 2. Other exception types pass through.
  try {
    const TOutgoingTexts texts =
        MakeOutgoingTexts(CurMailSendD.Kind, SubjectEdit->Text(), BodyMemo->Text(), AttachEdit->Text());
    // Thrown before the client is created, so a text that cannot be sent never causes a
    // connection.
    if (!texts.Error.empty()) throw Exception(texts.Error);
    TSmtpClient client;
    client.Host = CurHost.Items[kHostSmtpHost];
    client.Port = StrToIntLoose(CurHost.Items[kHostSmtpPort]);
    client.UserName = CurHost.Items[kHostUserName];
    client.Password = CurHost.Items[kHostPassword];
    client.CAFile = IniReadStr("Mail", "CAFile", "");
    // The client's own preset values serve as defaults. The timeout must be at least 1, while the
    // two rate settings also accept 0.
    client.TimeoutSeconds = MailSetting("TimeoutSec", client.TimeoutSeconds, 1);
    client.MinBytesPerSecond = MailSetting("MinBytesPerSec", client.MinBytesPerSecond, 0);
    client.RateWindowSeconds = MailSetting("RateWindowSec", client.RateWindowSeconds, 0);
    TMailMessage message;
    message.SenderName = SjisToJis(CurHost.Items[kHostUserName]);
    message.SenderAddress = CurHost.Items[kHostAddress];
    message.Recipient = RecipientAddress();
    message.Subject = texts.Subject;
    message.Body = texts.Body;
    // The path stays as the form holds it, while the name beside it is the JIS form meant for the
    // mail.
    message.AttachmentPath = AttachEdit->Text();
    message.AttachmentName = texts.FileName;
    SousinMesJ(kSendStateSending);
    // The transport blocks this thread, so without an immediate repaint the status and button
    // would keep their old look until the send is over.
    StatusBar1->Repaint();
    SendBtn->Repaint();
    if (Transport()) {
      Transport()(client, message);
    } else {
      DefaultTransport(client, message);
    }
  } catch (const Exception& e) {
    // The message comes first, so the failed look and its pointer move appear only after the user
    // has closed it.
    ShowMessage(SendFailureText(e));
    SousinMesJ(kSendStateFailed);
    return false;
  }
  // Never reset, so Sent() remains true for the life of the form once one send has succeeded.
  FSent = true;
  SousinMesJ(kSendStateDone);
  return true;
}

// The pointer over "戻る" is the user's: the states it shows never move it (moving it off the button would
// leave the button again, and back onto it, in a loop that no press could break).
void TMail_SendF::BackBtnEnter(TObject*) {
  // FSent is tested first because FStarted is also true after a success. Before any click this
  // shows state 5, after a failed attempt 4, after a success 3.
  ShowState(FSent ? kSendStateDone : FStarted ? kSendStateNotDone : kSendStateNotSent, false);
}

void TMail_SendF::BackBtnLeave(TObject*) {
  // Only a form without any attempt goes back to ready here; after a failure state 4 stays, and
  // after a success the change hint appears.
  ShowState(FSent ? kSendStateChangeHint : FStarted ? kSendStateNotDone : kSendStateReady, false);
}

bool MailSend_Call() {
  std::unique_ptr<TMail_SendF> form(new TMail_SendF(Application));
  // The kind is published and the fields are filled before ShowModal, which returns only when the
  // form closes. The result is read while the unique_ptr still holds the form.
  CurMailKind = CurMailSendD.Kind;
  form->memBodySet(CurMailSendD.Subject, CurMailSendD.Body, CurMailSendD.Attachment);
  form->ShowModal();
  return form->Sent();
}
