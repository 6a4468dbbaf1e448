// The receive form TMail_RecvF ("メール受信"): fetches through the current account's POP3 server the mails
// that belong to the program (requests for guidance and guidance replies, known by their subject tags),
// stores each in a folder of its own under the program's "Mail" folder, unpacks an attached week package into
// the mail's "Temp" folder and shows the stored mails in a tree by month. A double click on a stored request
// opens the week viewer on its package; when the viewer ends with a reply, a guidance mail goes back to the
// requester. Every account is read over TLS (port 995 implicit, any other port STLS, required). A mail is
// deleted on the server only once it is stored and read back, and only when the account says so. Main thread
// only; receiving blocks the user-interface thread while the server answers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TButton;
class TCheckBox;
class TCollapsePanel;
class TEdit;
class TFileListBox;
class TPanel;
class TProgressBar;
class TRichEdit;
class TSpeedButton;
class TStatusBar;
class TTrView;
class TTreeNode;
class TWinPlace;

// What a POP3 session logs in with. CAFile: a PEM file of trusted CA certificates in place of the system's
// roots ("" for the system's roots).
struct TMailRecvLogin {
  AnsiString Host;
  Integer Port = 110;
  AnsiString UserName;  // with "recent:" in front where the account asks for it
  AnsiString Password;
  AnsiString CAFile;
  // The largest mail taken: "MaxMailMB" in section "Mail" (50 unless set), in bytes.
  Int64 MaxMailBytes = 50LL * 1024 * 1024;
  // How long an answer may bring no byte, and the least rate it must keep once it has run for the window:
  // "TimeoutSec", "MinBytesPerSec" and "RateWindowSec" in section "Mail" (60, 1024 and 30 unless set; a rate
  // or window of 0 turns the rate off).
  Integer TimeoutSeconds = 60;
  Integer MinBytesPerSecond = 1024;
  Integer RateWindowSeconds = 30;
};

// One POP3 session as the form uses it. Every failure throws an Exception whose message says why in one line;
// after a failure the session may be no longer connected.
class TMailRecvSession {
 public:
  virtual ~TMailRecvSession() = default;
  // Connects over TLS and logs in.
  virtual void Connect(const TMailRecvLogin& Login) = 0;
  virtual bool Connected() const = 0;
  virtual Integer MessageCount() = 0;
  // The numbers of the mails there are: by default 1 to MessageCount().
  virtual std::vector<Integer> MailNumbers();
  // The size of the whole mailbox in bytes.
  virtual Int64 MailboxSize() = 0;
  // The header lines of one mail as they came (CR LF line ends), without its body.
  virtual AnsiString Header(Integer Number) = 0;
  // The whole mail as it came; Progress gets the bytes read so far of this mail. A mail larger than the login's
  // MaxMailBytes fails with an EPop3Error of kind TooLarge and stays on the server; where it was cut while it
  // arrived, the session is no longer connected.
  virtual AnsiString Retrieve(Integer Number, const std::function<void(Int64 BytesRead)>& Progress) = 0;
  // Marks one mail for deletion; the server deletes it when the session ends with Disconnect.
  virtual void MarkDeleted(Integer Number) = 0;
  // Ends the session (QUIT); nothing happens when not connected.
  virtual void Disconnect() = 0;
};

// Who makes the sessions: by default the POP3 client over TLS. Tests may put their own in place; an empty one
// gives the default back.
using TMailRecvTransport = std::function<std::unique_ptr<TMailRecvSession>()>;
void SetMailRecvTransport(TMailRecvTransport Transport);
std::unique_ptr<TMailRecvSession> NewMailRecvSession();

// True when a subject (as it came, before any conversion) carries "tavelin~Irai" or "tavelin~Sido" in any
// letter case.
bool IsTavelinSubject(const AnsiString& Subject);
// True when it carries "tavelin~Sido" in any letter case: a guidance reply.
bool IsSidoSubject(const AnsiString& Subject);

// The mail-side viewer call the double click runs: the week viewer over a package's ".csv"; its result (10:
// the user chose to reply). Tests may put their own in place; an empty one gives the default back.
using TMailRecvViewer = std::function<Integer(const AnsiString& CsvPath)>;
void SetMailRecvViewer(TMailRecvViewer Viewer);

// The failures of one kind in a row after which a receive stops: the server is taken to fail the same way for
// the mails after them.
constexpr Integer kMaxFailuresInARow = 3;

class TMail_RecvF : public TForm {
 public:
  explicit TMail_RecvF(TComponent* AOwner);
  ~TMail_RecvF() override;
  AnsiString ClassName() const override { return "TMail_RecvF"; }

  // Account panel (caption: the account's user name), read only.
  TCollapsePanel* HostPanel;
  TEdit* HostNameEdit;
  TEdit* PopHostEdit;
  TEdit* PopPortEdit;
  TEdit* HostUserEdit;
  TEdit* HostAddressEdit;
  TCheckBox* DeleteChkBox;  // field 7 = "1", shown only
  TButton* HostBtn;
  TButton* ConfigBtn;       // "設定"
  // Gmail accounts only.
  TCheckBox* RecentChkBox;  // "recent:"
  TButton* GmailBtn;        // "Gmail": the web mail page
  // The tree of stored mails and its panel ("Panel4" sets its width).
  TPanel* Panel4;
  TTrView* TrView1;
  TButton* CollapseBtn;
  TButton* ExpandBtn;
  // The shown mail.
  TEdit* SubjectEdit;  // "メール題名"
  TEdit* SenderEdit;   // "送信者名"
  TEdit* DateEdit;     // "送信日時"
  TRichEdit* RichEdit1;
  TFileListBox* FileListBox1;  // the mail's "Temp" folder
  // Commands.
  TButton* RecvBtn;      // "受信"
  TButton* CountBtn;     // "未読のメ－ル"
  TButton* ReadBtn;      // "読出"
  TButton* DeleteBtn;    // deletes the selected mail or month from the disk
  TButton* DeleteAllBtn; // empties the Mail folder
  TCheckBox* RepChkBox;  // "重複"
  TButton* TraceBtn;     // "ｔｍ"
  TButton* PrintBtn;
  TButton* HelpBtn;
  TSpeedButton* SoundBtn;
  TStatusBar* StatusBar1;
  TProgressBar* ProgressBar1;

  // Receives the program's mails; true when the session went through (failures of single mails aside). A
  // mail that fails, for whatever reason and also for want of memory, stays on the server and the next one
  // follows (over a new connection where the failure ended the session); after kMaxFailuresInARow failures of
  // one kind in a row the receive stops there. Where mails were left on the server or attachments not saved,
  // a message says which and why (the stop too); a failed connection says why it failed. "受信" is shown again
  // in every case.
  bool ZMail_RecvMain();
  // Counts the program's mails waiting on the server (headers only); -1 when the connection failed.
  Integer ZMail_RecvCount();
  // Stores one mail as it came; true when its folder was written and read back whole.
  bool HeaderAndBodySaveToFile(const AnsiString& RawMail);
  // Unpacks a package attachment in its folder and keeps only its ".jpg" and ".csv" files.
  void TenpuKaitou(const AnsiString& Path);
  // Rebuilds the tree from the Mail folder.
  void MailAllRead(bool ClearFirst);
  void TrView1Change(TObject* Sender, TTreeNode* Node);
  void TrView1DblClick(TObject* Sender);
  void SidouMail_SendCall();
  void FormDispSet();

  bool TraceMode() const { return FTraceMode; }
  // The last mail folder HeaderAndBodySaveToFile wrote ("" after a failure).
  AnsiString LastStoredFolder() const { return FLastStored; }
  // Of the last receive: mails stored, and tagged mails left on the server because no folder name was free.
  Integer StoredCount() const { return FStoredCount; }
  Integer NoRoomCount() const { return FNoRoomCount; }
  // Tagged mails of the last receive that could not be fetched or stored, left on the server.
  Integer FailedCount() const { return FFailedCount; }
  // Tagged mails of the last receive larger than the bound of the settings, left on the server.
  Integer TooLargeCount() const { return FTooLargeCount; }
  // The status text (the status bar's first panel).
  AnsiString StatusText() const;
  // The selected mail, kept for the reply.
  AnsiString SenderName() const { return FSenderName; }
  AnsiString SenderAddress() const { return FSenderAddress; }
  AnsiString MailDate() const { return FMailDate; }
  AnsiString RequesterName() const { return FRequesterName; }

 private:
  void SetStatus(const AnsiString& Text);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  bool FTraceMode = false;
  AnsiString FLastStored;
  Integer FStoredCount = 0;
  Integer FNoRoomCount = 0;
  Integer FFailedCount = 0;
  Integer FTooLargeCount = 0;
  AnsiString FSenderName;
  AnsiString FSenderAddress;
  AnsiString FMailDate;
  AnsiString FRequesterName;
  TWinPlace* FWinPlace = nullptr;
};

// Shows the receive form modally and releases it; true.
bool MailRecv_Call();
