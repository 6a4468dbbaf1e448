// The send form TMail_SendF ("メ－ル送信"): sends the prepared outgoing mail (CurMailSendD) through the current
// account, a request for guidance with the week package attached or a guidance reply to its requester, and
// shows its progress in eight numbered states. Every account is sent over TLS (port 465 implicit, any other
// port STARTTLS, required; the CA file of "CAFile" in section "Mail" in place of the system's roots when set);
// subject, body and attachment name go out as 7-bit JIS, and a user-defined character stops the send. Main
// thread only; sending blocks the user-interface thread until the server has answered.
#pragma once

#include <functional>

#include "mail/start/mail_accounts.h"
#include "platform/mailnet/mime_message.h"
#include "platform/mailnet/smtp_client.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TAnimate;
class TButton;
class TCollapsePanel;
class TEdit;
class TMemo;
class TPanel;
class TShineSpeedButton;
class TSpeedButton;
class TStatusBar;
class TWinPlace;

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
  AnsiString Subject;   // with the kind's tag, JIS
  AnsiString Body;      // JIS
  AnsiString FileName;  // the attachment's name without folder, JIS ("" without attachment)
  AnsiString Error;
};
// Subject (with the kind's tag), body and the attachment's bare name converted from Shift_JIS to JIS.
TOutgoingTexts MakeOutgoingTexts(Integer Kind, const AnsiString& Subject, const AnsiString& Body,
                                 const AnsiString& Attachment);

// True when the account's POP3 host holds "GMAIL" in any letter case.
bool IsGmailHost(const T_HostData& Host);

// What the program says of a mail server's certificate it could not verify, with how a practice whose mail
// server has a certificate of its own CA makes the program trust it.
extern const char kCertificateNotVerified[];

// Why a send failed, in the program's words beside the technical reason.
AnsiString SendFailureText(const Exception& Error);

// Who hands the mail to the server: by default the message is built and the client sends it. Tests may put
// their own in place; an empty one gives the default back. Throwing an Exception fails the send.
using TMailTransport = std::function<void(TSmtpClient& Client, const TMailMessage& Message)>;
void SetMailTransport(TMailTransport Transport);

class TMail_SendF : public TForm {
 public:
  explicit TMail_SendF(TComponent* AOwner);
  ~TMail_SendF() override;
  AnsiString ClassName() const override { return "TMail_SendF"; }

  // Account panel (caption: the account's user name), read only.
  TCollapsePanel* HostPanel;
  TEdit* HostNameEdit;
  TEdit* SmtpHostEdit;
  TEdit* SmtpPortEdit;
  TEdit* HostUserEdit;
  TEdit* HostAddressEdit;
  // Recipient panel: the contact of a request, the requester of a guidance reply.
  TPanel* IraiPanel;
  TEdit* IraiCodeEdit;
  TEdit* IraiNameEdit;
  TEdit* IraiUserEdit;
  TEdit* IraiAddressEdit;
  TEdit* AttachEdit;  // read only
  TEdit* SubjectEdit;
  TMemo* BodyMemo;
  TPanel* CommentPanel;  // 120 pixels high while sending, 66 otherwise
  TAnimate* CopyAnimate;
  TShineSpeedButton* SendBtn;  // caption, text colour and gradient colour by state
  TShineSpeedButton* BackBtn;  // "戻る"
  TButton* HostBtn;            // the account list editor
  TButton* IraiBtn;            // "送信先": the contact book editor
  TButton* ConfigBtn;          // "設定": the setup wizard
  TButton* PrintBtn;           // screen copy
  TButton* HelpBtn;
  TSpeedButton* SoundBtn;
  TStatusBar* StatusBar1;

  void memBodySet(const AnsiString& Subject, const AnsiString& Body, const AnsiString& Attachment);
  void FormDispSet();
  void SendBtnClick(TObject* Sender);
  // Both send the mail over TLS; true when it was sent (state 3), false after "Exception:" and state 2.
  bool GMail_Send();
  bool ZMail_Send();
  // Shows a state; the states that say so bring the pointer beside the send button or "戻る" (onto no other
  // control).
  void SousinMesJ(Integer State);

  Integer State() const { return FState; }
  bool SendStarted() const { return FStarted; }
  bool Sent() const { return FSent; }
  bool GmailFlag() const { return FGmail; }
  AnsiString ReadyText() const { return FReadyText; }

 private:
  // SousinMesJ, with the pointer left where it is unless MovePointer.
  void ShowState(Integer State, bool MovePointer);
  void BackBtnEnter(TObject* Sender);
  void BackBtnLeave(TObject* Sender);
  void FormShowHandler(TObject* Sender);
  // After an editor closed with "登録": an untouched request body is made afresh for the new account or
  // contact, then the panels are filled again.
  void AfterEditor();
  bool SendMail();
  // The recipient of the mail: the current contact for a request, the requester for a reply.
  AnsiString RecipientAddress() const;

  Integer FState = 0;
  bool FStarted = false;
  bool FSent = false;
  bool FGmail = false;
  AnsiString FReadyText;
  AnsiString FFilledBody;  // the body as the form last filled it
  TWinPlace* FWinPlace = nullptr;
};

// Shows the send form modally for CurMailSendD and releases it; true when the mail was sent. A request goes
// to the current contact, a guidance reply to the requester it was prepared for.
bool MailSend_Call();
