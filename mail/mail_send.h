// The send form TMail_SendF ("メ－ル送信"): sends the prepared outgoing mail (CurMailSendD) through the current
// account, a request for guidance with the week package attached or a guidance reply to its requester, and
// shows its progress in eight numbered states. Every account is sent over TLS (port 465 implicit, any other
// port STARTTLS, required); subject, body and attachment name go out as 7-bit JIS. Main thread only; sending
// blocks the user-interface thread until the server has answered.
#pragma once

#include "mail/mail_accounts.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TButton;
class TEdit;
class TLabel;
class TMemo;
class TPanel;
class TShineSpeedButton;
class TSpeedButton;
class TStatusBar;
class TAnimate;

// The states SousinMesJ shows.
constexpr Integer kSendStateReady = 0;
constexpr Integer kSendStateSending = 1;
constexpr Integer kSendStateFailed = 2;
constexpr Integer kSendStateDone = 3;
constexpr Integer kSendStateNotDone = 4;
constexpr Integer kSendStateNotSent = 5;
constexpr Integer kSendStateChangeHint = 6;
constexpr Integer kSendStateSettingUp = 7;

// The texts of the outgoing mail as they go on the wire: 7-bit JIS. Error names the first character that
// cannot be sent (a user-defined character), and is empty when all went well.
struct TOutgoingTexts {
  AnsiString Subject;     // with the kind's tag, JIS
  AnsiString Body;        // JIS
  AnsiString FileName;    // the attachment's name without folder, JIS ("" without attachment)
  AnsiString Error;
};
// Subject (with the kind's tag), body and the attachment's bare name converted from Shift_JIS to JIS.
TOutgoingTexts MakeOutgoingTexts(Integer Kind, const AnsiString& Subject, const AnsiString& Body,
                                 const AnsiString& Attachment);

// True when the account's POP3 host holds "GMAIL" in any letter case.
bool IsGmailHost(const T_HostData& Host);

class TMail_SendF : public TForm {
 public:
  explicit TMail_SendF(TComponent* AOwner);
  ~TMail_SendF() override;
  AnsiString ClassName() const override { return "TMail_SendF"; }

  // Account panel (caption: the account's user name), read only.
  TPanel* HostPanel;
  TEdit* HostNameEdit;
  TEdit* SmtpHostEdit;
  TEdit* SmtpPortEdit;
  TEdit* HostUserEdit;
  TEdit* HostAddressEdit;
  // Recipient panel.
  TPanel* IraiPanel;
  TEdit* IraiCodeEdit;
  TEdit* IraiNameEdit;
  TEdit* IraiUserEdit;
  TEdit* IraiAddressEdit;
  TEdit* AttachEdit;  // read only
  TEdit* SubjectEdit;
  TMemo* BodyMemo;
  TPanel* CommentPanel;  // 120 pixels high while sending with an attachment, 66 otherwise
  TAnimate* CopyAnimate;
  TShineSpeedButton* SendBtn;  // caption, text colour and gradient colour by state
  TShineSpeedButton* BackBtn;  // "戻る"
  TButton* HostBtn;       // account list editor
  TButton* IraiBtn;       // "送信先"
  TButton* ConfigBtn;     // "設定"
  TButton* PrintBtn;      // screen copy
  TButton* HelpBtn;
  TSpeedButton* SoundBtn;
  TStatusBar* StatusBar1;

  void memBodySet(const AnsiString& Subject, const AnsiString& Body, const AnsiString& Attachment);
  void FormDispSet();
  void SendBtnClick(TObject* Sender);
  // Both send the mail over TLS; true when it was sent (state 3), false after "Exception:" and state 2.
  bool GMail_Send();
  bool ZMail_Send();
  void SousinMesJ(Integer State);

  Integer State() const { return FState; }
  bool SendStarted() const { return FStarted; }
  bool Sent() const { return FSent; }
  bool GmailFlag() const { return FGmail; }
  AnsiString ReadyText() const { return FReadyText; }

 private:
  void BackBtnEnter(TObject* Sender);
  void BackBtnLeave(TObject* Sender);
  void FormShowHandler(TObject* Sender);
  void FormCloseHandler(TObject* Sender);

  Integer FState = 0;
  bool FStarted = false;
  bool FSent = false;
  bool FGmail = false;
  AnsiString FReadyText;
};

// Shows the send form modally for CurMailSendD and releases it; true when the mail was sent.
bool MailSend_Call();
