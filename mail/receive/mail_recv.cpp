// One piece for the receive form: the POP3 session, the store of each mail, the tree of stored mails and the
// form's commands share the form's private state (its TImpl) and the run of a receive, which a cut would
// have to publish.
#include "mail/receive/mail_recv.h"

#include <algorithm>
#include <list>
#include <utility>

#include "base/folders.h"
#include "services/form_print.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/screen_services.h"
#include "base/shipped_glyphs.h"
#include "base/sounds.h"
#include "base/text_utils.h"
#include "controls/collapse_panel.h"
#include "controls/tr_view.h"
#include "controls/win_place.h"
#include "mail/jis_code.h"
#include "mail/start/lettrio_jobs.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_config_opener.h"
#include "mail/mail_files.h"
#include "mail/mail_form_parts.h"
#include "mail/receive/mail_recv_store.h"
#include "mail/send/mail_send.h"
#include "mail/mail_sounds.h"
#include "mail/mail_strings.h"
#include "mail/receive/mail_view.h"
#include "mail/start/mail_yes_no.h"
#include "platform/mailnet/pop3_client.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls_bars.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/file_list_box.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/rich_edit.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/trash.h"

namespace {

const char kRecvSection[] = "Mail_RecvF";
const char kConnectFailed[] = "接続に失敗しました． ";
const char kConnectFailedStatus[] = " 接続失敗";
const char kNoPackage[] = "必要なファイルが存在しません。";
const char kDefaultGmailPage[] = "https://mail.google.com/";

// The tree's images: a month, a request, a guidance reply; the state image marks an unknown sender.
constexpr Integer kMonthImage = 0;
constexpr Integer kRequestImage = 1;
constexpr Integer kReplyImage = 2;
constexpr Integer kUnknownSenderState = 0;

// A function-local static is built on first use, so the transport can be set even while other
// static objects are being initialised. Empty means that NewMailRecvSession makes a real POP3
// session.
TMailRecvTransport& RecvTransport() {
  static TMailRecvTransport transport;
  return transport;
}

// Empty means that a double click calls LettrioCkWeek_Call instead.
TMailRecvViewer& RecvViewer() {
  static TMailRecvViewer viewer;
  return viewer;
}

// Case is ignored and the tag may stand anywhere, so "Re: TAVELIN~IRAI" matches "tavelin~Irai".
bool HasSubjectTag(const AnsiString& Subject, const char* Tag) {
  return UpperCase(Subject).find(UpperCase(Tag)) != AnsiString::npos;
}

// The POP3 client over TLS behind the seam. The mails are those LIST names. A server that refuses TOP gives a
// mail's header with the whole mail (within the bound), which then serves the mail's RETR too.
class TPop3RecvSession : public TMailRecvSession {
 public:
  void Connect(const TMailRecvLogin& Login) override {
    FClient.Host = Login.Host;
    FClient.Port = Login.Port;
    FClient.UserName = Login.UserName;
    FClient.Password = Login.Password;
    FClient.CAFile = Login.CAFile;
    FClient.MaxMailBytes = Login.MaxMailBytes;
    FClient.TimeoutSeconds = Login.TimeoutSeconds;
    FClient.MinBytesPerSecond = Login.MinBytesPerSecond;
    FClient.RateWindowSeconds = Login.RateWindowSeconds;
    FClient.Connect();
    // The sizes are fetched once per connection; MailNumbers, MessageCount and MailboxSize work
    // from this list and send nothing to the server.
    FSizes = FClient.List();
  }
  bool Connected() const override { return FClient.Connected(); }
  Integer MessageCount() override { return static_cast<Integer>(MailNumbers().size()); }
  std::vector<Integer> MailNumbers() override {
    std::vector<Integer> numbers;
    // Entry i belongs to mail i + 1, and a negative size marks a number LIST did not name: sizes
    // 120, -1, 300 give the mails 1 and 3. A mail's position in the result is therefore not its
    // number.
    for (size_t i = 0; i < FSizes.size(); ++i)
      if (FSizes[i] >= 0) numbers.push_back(static_cast<Integer>(i + 1));
    return numbers;
  }
  Int64 MailboxSize() override {
    Int64 size = 0;
    // A negative entry adds 0, so the sizes 120, -1, 300 make 420.
    for (int64_t listed : FSizes) size += std::max<int64_t>(listed, 0);
    return size;
  }
  AnsiString Header(Integer Number) override {
    if (!FTopRefused) {
      try {
        return FClient.Top(Number, 0);
      } catch (const EPop3Error& e) {
        // Only a refusal by the server on a connection that still stands leads on to fetching the
        // whole mail. A timeout, a broken line or an unreadable answer goes to the caller.
        if (e.Kind() != TPop3Failure::Server || !FClient.Connected()) throw;
        // Remembered for the rest of the session, so later headers do not ask for TOP again.
        FTopRefused = true;
      }
    }
    // Emptied first, so that the text of the previous mail is not kept beside the one now
    // arriving.
    FWhole.clear();
    FWhole = FClient.Retr(Number);
    FWholeNumber = Number;
    const size_t end = FWhole.find("\r\n\r\n");
    // The four bytes of the separating blank line stay with the header; a mail without that
    // separator is given back whole.
    return end == AnsiString::npos ? FWhole : FWhole.substr(0, end + 4);
  }
  AnsiString Retrieve(Integer Number, const std::function<void(Int64)>& Progress) override {
    // The copy kept by Header is handed out once. Mail numbers start at 1, so setting the number
    // to 0 matches no mail, and a second request for the same mail goes to the server.
    if (FWholeNumber == Number) {
      FWholeNumber = 0;
      // Nothing is transferred here, so the progress jumps to the full size in one call.
      if (Progress) Progress(static_cast<Int64>(FWhole.size()));
      return std::move(FWhole);
    }
    return FClient.Retr(Number, [&Progress](int64_t read) {
      if (Progress) Progress(read);
    });
  }
  // DELE only marks the mail. By the POP3 protocol the server removes marked mails when the
  // session ends with QUIT, so a connection that breaks earlier leaves them on the server.
  void MarkDeleted(Integer Number) override { FClient.Dele(Number); }
  void Disconnect() override {
    if (FClient.Connected()) FClient.Quit();
  }

 private:
  TPop3Client FClient;
  std::vector<int64_t> FSizes;
  bool FTopRefused = false;
  // The last mail fetched whole for its header.
  AnsiString FWhole;
  Integer FWholeNumber = 0;
};

TCheckBox* RecvCheckBox(TComponent* Owner, TWinControl* Parent, const char* Name, const AnsiString& Caption,
                       Integer Left, Integer Top, Integer Width) {
  auto* box = new TCheckBox(Owner);
  box->SetName(Name);
  box->SetParent(Parent);
  box->SetCaption(Caption);
  box->SetBounds(Left, Top, Width, 22);
  return box;
}

// A small picture: a folder, a letter, a letter with a return arrow, a question mark.
void FillTreeImages(TImageList* Images, TImageList* StateImages) {
  for (TImageList* list : {Images, StateImages}) {
    list->SetWidth(16);
    list->SetHeight(16);
  }
  // Kinds 0 to 2 go into Images in this order, so their indexes equal kMonthImage, kRequestImage
  // and kReplyImage. Kind 3 goes alone into StateImages, where its index is 0,
  // kUnknownSenderState. A new picture must keep these positions.
  for (Integer kind = 0; kind < 4; ++kind) {
    TBitmap picture;
    picture.SetSize(16, 16);
    TCanvas* c = picture.Canvas();
    // White is the colour AddMasked turns transparent at the end, so the ground around each
    // picture vanishes.
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 16, 16));
    c->Pen()->SetColor(clBlack);
    switch (kind) {
      case kMonthImage:
        c->Brush()->SetColor(static_cast<TColor>(0x40C0F0));
        c->Rectangle(1, 4, 15, 14);
        c->Rectangle(1, 2, 7, 5);
        break;
      case kRequestImage:
        c->Brush()->SetColor(static_cast<TColor>(0xF0E0C0));
        c->Rectangle(1, 3, 15, 13);
        c->Polygon({Point(1, 3), Point(8, 9), Point(15, 3)});
        break;
      case kReplyImage:
        c->Brush()->SetColor(static_cast<TColor>(0xC0F0C0));
        c->Rectangle(1, 3, 15, 13);
        c->Polygon({Point(1, 3), Point(8, 9), Point(15, 3)});
        c->Pen()->SetColor(clRed);
        c->Pen()->SetWidth(2);
        c->MoveTo(13, 12);
        c->LineTo(5, 12);
        c->Polygon({Point(3, 12), Point(7, 9), Point(7, 15)});
        break;
      default:
        c->Brush()->SetColor(static_cast<TColor>(0x4040FF));
        c->Pen()->SetColor(static_cast<TColor>(0x4040FF));
        c->Ellipse(1, 1, 15, 15);
        c->Font()->SetColor(clWhite);
        c->Font()->SetSize(8);
        c->TextOut(5, 1, "?");
        break;
    }
    (kind == 3 ? StateImages : Images)->AddMasked(&picture, clWhite);
  }
}

// The mail's date as the form shows it: "yyyy年mm月dd日 hh時nn分"; "" without a usable Date.
AnsiString ShownDate(const TMailDate& Date) {
  if (!Date.Valid) return "";
  // The precisions pad with zeros: 5 March 2024, 9:07 becomes "2024年03月05日 09時07分".
  return Format("%.4d年%.2d月%.2d日 %.2d時%.2d分", {Integer(Date.Year), Integer(Date.Month), Integer(Date.Day),
                                                      Integer(Date.Hour), Integer(Date.Minute)});
}

bool IsKnownSender(const AnsiString& Address) {
  // Without this test a mail with no address would count as known as soon as one contact has no
  // address either.
  if (Address.empty()) return false;
  for (Integer i = 0; i < IraiList.Count(); ++i) {
    // Each contact line is split anew on every call, so a change to IraiList takes effect at once.
    if (SameText(ContactLineToRecord(IraiList[i]).Items[kIraiAddress], Address)) return true;
  }
  return false;
}

AnsiString MailFolderName() { return ProgramFolder + "\\Mail"; }

// Takes a stored mail's folder (or a month's, or the whole Mail folder) away into the desktop's trash, from where
// the user can put it back. Where there is no trash for it, it is deleted for good only when the user says so.
// True when it is gone.
bool RemoveToTrash(const AnsiString& Folder, const AnsiString& Title) {
  if (MoveToTrash(Folder)) return true;
  if (!AskYesNoBox(",ごみ箱に移せません。,完全に削除しますか？（元に戻せません）,", Title, false, 11)) return false;
  return DeleteFolderTree(Folder);
}

Integer ClampToInteger(Int64 Value) {
  // The progress bar counts in 32 bits while sizes have 64: a mailbox of 3 GB becomes 0x7FFFFFFF,
  // a negative value 0.
  return static_cast<Integer>(std::clamp<Int64>(Value, 0, 0x7FFFFFFF));
}

}  // namespace

// The default for sessions whose numbers have no gaps: 1 up to MessageCount(). A session whose
// MessageCount counts MailNumbers, as TPop3RecvSession does, must override this method too, or the
// two would call each other without end.
std::vector<Integer> TMailRecvSession::MailNumbers() {
  std::vector<Integer> numbers;
  for (Integer number = 1; number <= MessageCount(); ++number) numbers.push_back(number);
  return numbers;
}

void SetMailRecvTransport(TMailRecvTransport Value) { RecvTransport() = std::move(Value); }
void SetMailRecvViewer(TMailRecvViewer Value) { RecvViewer() = std::move(Value); }

std::unique_ptr<TMailRecvSession> NewMailRecvSession() {
  // A transport that is set supplies every session, including the new ones made after a broken
  // connection.
  if (RecvTransport()) return RecvTransport()();
  return std::make_unique<TPop3RecvSession>();
}

bool IsTavelinSubject(const AnsiString& Subject) {
  return HasSubjectTag(Subject, "tavelin~Irai") || HasSubjectTag(Subject, "tavelin~Sido");
}
// Each subject that passes here passes IsTavelinSubject as well; MailAllRead uses the difference
// to choose between the request and the reply picture.
bool IsSidoSubject(const AnsiString& Subject) { return HasSubjectTag(Subject, "tavelin~Sido"); }

// What a tree node stands for: a month folder or a stored mail's "HeaderAndBody".
struct TMail_RecvF::TImpl {
  // A list, because tree nodes keep pointers to its elements: adding to a std::list never moves
  // the existing ones, as growing a vector would. It may be cleared only once the nodes are gone.
  std::list<AnsiString> NodePaths;
  TImageList* Images = nullptr;
  TImageList* StateImages = nullptr;
  TLabel* PortLabel = nullptr;
  TLabel* MctLabel = nullptr;
  // The bar's position when the fetch of the current mail began; the progress callback adds the
  // bytes read to it.
  Integer ProgressBase = 0;
  // Set when a mail is selected and read by SidouMail_SendCall before a reply.
  bool UnknownSender = false;

  // The cast is unchecked, so each node must have been added with a pointer from Keep.
  static const AnsiString& PathOf(const TTreeNode* Node) { return *static_cast<const AnsiString*>(Node->Data()); }
  void* Keep(const AnsiString& Path) {
    NodePaths.push_back(Path);
    return &NodePaths.back();
  }
};

TMail_RecvF::TMail_RecvF(TComponent* AOwner) : TForm(AOwner), FImpl(std::make_unique<TImpl>()) {
  SetName("Mail_RecvF");
  SetCaption("メール受信");
  SetBounds(0, 0, 900, 660);
  SetPosition(poScreenCenter);

  HostPanel = new TCollapsePanel(this);
  HostPanel->SetName("HostPanel");
  HostPanel->SetParent(this);
  HostPanel->SetBounds(8, 8, 420, 172);
  HostPanel->SetDivide(0);
  HostPanel->SetPanelHeight(172, 172);
  HostNameEdit = MailFormEdit(this, HostPanel, "HostNameEdit", "名称", 8, 28, 300, true);
  PopHostEdit = MailFormEdit(this, HostPanel, "PopHostEdit", "POP3ﾎｽﾄ", 8, 56, 200, true);
  PopPortEdit = MailFormEdit(this, HostPanel, "PopPortEdit", "Port", 290, 56, 50, true);
  PopPortEdit->SetLeft(340);
  HostUserEdit = MailFormEdit(this, HostPanel, "HostUserEdit", "ユーザー名", 8, 84, 300, true);
  HostAddressEdit = MailFormEdit(this, HostPanel, "HostAddressEdit", "M・アドレス", 8, 112, 300, true);
  DeleteChkBox = RecvCheckBox(this, HostPanel, "DeleteChkBox", "受信後サーバから削除", 86, 140, 200);
  // Disabled: it shows the account's setting, which FormDispSet copies from CurHost, and cannot be
  // changed here.
  DeleteChkBox->SetEnabled(false);
  // Outside the account panel, which shows all its controls when it opens: these two are for Gmail only.
  RecentChkBox = RecvCheckBox(this, this, "RecentChkBox", "recent:", 692, 140, 80);
  RecentChkBox->SetHint("ｇｍａｉｌは、POP有効の設定で\n最後に読んだメ－ルの次から読みます。\n"
                        "「recent:」は、この機能を外し\n30日間遡って読みます。");
  RecentChkBox->SetShowHint(true);
  GmailBtn = MailFormButton(this, this, "GmailBtn", "Gmail", 776, 136, 112);
  GmailBtn->OnClick = [](TObject*) { OpenWebPage(IniReadStr("Mail", "GmailPage", kDefaultGmailPage)); };

  RecvBtn = MailFormButton(this, this, "RecvBtn", "受信", 440, 8, 200, 56);
  RecvBtn->OnClick = [this](TObject*) { ZMail_RecvMain(); };
  CountBtn = MailFormButton(this, this, "CountBtn", "未読のメ－ル", 648, 8, 120);
  CountBtn->OnClick = [this](TObject*) { ZMail_RecvCount(); };
  ReadBtn = MailFormButton(this, this, "ReadBtn", "読出", 648, 40, 120);
  ReadBtn->OnClick = [this](TObject*) { MailAllRead(true); };
  RepChkBox = RecvCheckBox(this, this, "RepChkBox", "重複", 776, 12, 80);
  TraceBtn = MailFormButton(this, this, "TraceBtn", "ｔｍ", 776, 40, 48);
  TraceBtn->OnClick = [this](TObject*) {
    FTraceMode = !FTraceMode;
    TraceBtn->SetCaption(FTraceMode ? "ｔｍ＊" : "ｔｍ");
  };
  FImpl->PortLabel = new TLabel(this);
  FImpl->PortLabel->SetName("PortLabel");
  FImpl->PortLabel->SetParent(this);
  FImpl->PortLabel->SetBounds(440, 72, 100, 18);
  FImpl->PortLabel->SetCaption("");
  FImpl->MctLabel = new TLabel(this);
  FImpl->MctLabel->SetName("MctLabel");
  FImpl->MctLabel->SetParent(this);
  FImpl->MctLabel->SetBounds(548, 72, 100, 18);
  FImpl->MctLabel->SetCaption("");
  ConfigBtn = MailFormButton(this, this, "ConfigBtn", "設定", 440, 100, 100);
  ConfigBtn->OnClick = [this](TObject*) {
    MailConfig_Call();
    // The dialog may have changed the current account, so the fields are filled again from
    // CurHost.
    FormDispSet();
  };
  HostBtn = MailFormButton(this, this, "HostBtn", "アカウント", 548, 100, 100);
  HostBtn->OnClick = [this](TObject*) {
    MailHostM_Call();
    FormDispSet();
  };
  DeleteBtn = MailFormButton(this, this, "DeleteBtn", "メール削除", 656, 100, 112);
  DeleteBtn->OnClick = [this](TObject*) {
    TTreeNode* node = TrView1->Selected();
    if (node == nullptr) return;
    if (!AskYesNoBox("ファイル削除", "メ-ルを削除します。", true, 11)) return;
    const AnsiString& path = TImpl::PathOf(node);
    // A month node holds the path of its folder, a mail node that of the stored file, whose folder
    // is what must go. The nodes are removed only after the folder is gone, so a refused deletion
    // leaves the tree matching the disk.
    if (RemoveToTrash(node->Level() == 0 ? path : ExtractFileDir(path), "メ-ルを削除します。")) {
      TrView1->MoveSelectedNodes(kMoveDelete);
    }
  };
  DeleteAllBtn = MailFormButton(this, this, "DeleteAllBtn", "全メール削除", 776, 100, 112);
  DeleteAllBtn->OnClick = [this](TObject*) {
    const char title[] = "ﾒ-ﾙ･ﾃﾞﾚｸﾄﾘ下の全ﾌｧｲﾙを削除します。";
    if (!AskYesNoBox("ﾒ-ﾙ･ﾃﾞﾚｸﾄﾘ削除", title, true, 11)) return;
    RemoveToTrash(MailFolderName(), title);
    // The Mail folder itself was moved away, so it is made again; the tree is then reread from
    // disk and shows whatever is really left.
    ForceDirectories(MailFolderName());
    MailAllRead(true);
  };
  PrintBtn = MailFormButton(this, this, "PrintBtn", "画面コピー", 440, 136, 100);
  PrintBtn->OnClick = [this](TObject*) { PrintFormLast(this); };
  HelpBtn = MailFormButton(this, this, "HelpBtn", "ヘルプ", 548, 136, 100);
  HelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "22"); };
  SoundBtn = new TSpeedButton(this);
  SoundBtn->SetName("SoundBtn");
  SoundBtn->SetParent(this);
  SoundBtn->SetBounds(656, 136, 28, 28);
  LoadSoundSwitchGlyph(SoundBtn);
  SoundBtn->OnClick = [this](TObject*) { ToggleSoundSwitch(SoundBtn); };

  Panel4 = new TPanel(this);
  Panel4->SetName("Panel4");
  Panel4->SetParent(this);
  Panel4->SetCaption("");
  // The width comes from the last closing of the form, 200 when none was saved; OnClose writes it
  // under the same key.
  Panel4->SetBounds(8, 212, IniReadInt(kRecvSection, "Panel4", 200), 400);
  CollapseBtn = MailFormButton(this, Panel4, "CollapseBtn", "－", 4, 4, 40, 24);
  CollapseBtn->OnClick = [this](TObject*) { TrView1->CollapseAllNodes(); };
  ExpandBtn = MailFormButton(this, Panel4, "ExpandBtn", "＋", 48, 4, 40, 24);
  ExpandBtn->OnClick = [this](TObject*) { TrView1->ExpandAllNodes(); };
  TrView1 = new TTrView(this);
  TrView1->SetName("TrView1");
  TrView1->SetParent(Panel4);
  TrView1->SetBounds(2, 32, Panel4->Width() - 4, Panel4->Height() - 34);
  TrView1->SetReadOnly(true);
  FImpl->Images = new TImageList(this);
  FImpl->StateImages = new TImageList(this);
  FillTreeImages(FImpl->Images, FImpl->StateImages);
  TrView1->SetImages(FImpl->Images);
  TrView1->SetStateImages(FImpl->StateImages);
  TrView1->OnChange = [this](TObject* s, TTreeNode* n) { TrView1Change(s, n); };
  TrView1->OnDblClick = [this](TObject* s) { TrView1DblClick(s); };

  // The right-hand column starts 8 px beside the tree panel: with the default width of 200, right
  // is 8 + 200 + 8 = 216 and width is 900 - 216 - 16 = 668.
  const Integer right = Panel4->Left() + Panel4->Width() + 8;
  const Integer width = 900 - right - 16;
  SubjectEdit = MailFormEdit(this, this, "SubjectEdit", "メール題名", right, 212, width - 88, true);
  SenderEdit = MailFormEdit(this, this, "SenderEdit", "送信者名", right, 240, width - 88, true);
  DateEdit = MailFormEdit(this, this, "DateEdit", "送信日時", right, 268, 220, true);
  RichEdit1 = new TRichEdit(this);
  RichEdit1->SetName("RichEdit1");
  RichEdit1->SetParent(this);
  RichEdit1->SetBounds(right, 298, width, IniReadInt(kRecvSection, "RichEdit1", 150));
  RichEdit1->SetReadOnly(true);
  RichEdit1->SetPlainText(true);
  FileListBox1 = new TFileListBox(this);
  FileListBox1->SetName("FileListBox1");
  FileListBox1->SetParent(this);
  // The list fills the rest down to y = 612, the bottom edge of Panel4: with the default height of
  // 150 it starts at 298 + 150 + 6 = 454 and is 612 - 448 - 6 = 158 high. A tall text pane still
  // leaves it 60.
  FileListBox1->SetBounds(right, RichEdit1->Top() + RichEdit1->Height() + 6, width,
                          std::max<Integer>(60, 612 - RichEdit1->Top() - RichEdit1->Height() - 6));

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->Panels()->Add()->SetWidth(260);
  StatusBar1->Panels()->Add()->SetWidth(100);
  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->SetName("ProgressBar1");
  ProgressBar1->SetParent(StatusBar1);
  const Integer first = StatusBar1->Panels()->Items(0)->Width();
  // The bar sits inside the status bar, starting 10 px after the first panel, so the status text
  // stays readable during a receive.
  ProgressBar1->SetBounds(first + 10, 2, StatusBar1->Width() - first - 50, StatusBar1->Height() - 3);
  ProgressBar1->SetVisible(false);

  FWinPlace = new TWinPlace(this);
  FWinPlace->SetName("WinPlace1");
  FWinPlace->SetKeyName("Software\\Lettrio\\Dialogs");
  FWinPlace->RestorePlacement();
  RepChkBox->SetChecked(IniReadBool(kRecvSection, "RepChkBox", false));
  FTraceMode = false;

  OnShow = [this](TObject*) {
    // The folder must exist before the file list is pointed at it and before the tree is read.
    ForceDirectories(MailFolderName());
    SaveDirMail = MailFolderName();
    FileListBox1->SetDirectory(MailFolderName());
    ShowSoundSwitch(SoundBtn);
    FormDispSet();
    HostPanel->SetCollapse(true);
    MailAllRead(true);
  };
  OnActivate = [this](TObject*) {
    MoveMouseToControlInMail(RecvBtn, 1, 3);
    // Only sets the tick: without the default, a tick the user made stays.
    if (MailRecvRecentDefault) RecentChkBox->SetChecked(true);
  };
  OnClose = [this](TObject*, TCloseAction&) {
    FWinPlace->SavePlacement();
    IniWriteInt(kRecvSection, "Panel4", Panel4->Width());
    IniWriteInt(kRecvSection, "RichEdit1", RichEdit1->Height());
    IniWriteBool(kRecvSection, "RepChkBox", RepChkBox->Checked());
  };
}

TMail_RecvF::~TMail_RecvF() = default;

// Copies the current account into the read-only fields. Nothing updates them by itself, so it has
// to be called after each change of CurHost, as the buttons for settings and accounts do.
void TMail_RecvF::FormDispSet() {
  HostPanel->SetLabelCaption(CurHost.Items[kHostUserName]);
  HostNameEdit->SetText(CurHost.Items[kHostName]);
  PopHostEdit->SetText(CurHost.Items[kHostPopHost]);
  PopPortEdit->SetText(CurHost.Items[kHostPopPort]);
  HostUserEdit->SetText(CurHost.Items[kHostUserName]);
  HostAddressEdit->SetText(CurHost.Items[kHostAddress]);
  DeleteChkBox->SetChecked(CurHost.Items[kHostDeleteOnServer] == "1");
  const bool gmail = IsGmailHost(CurHost);
  GmailBtn->SetVisible(gmail);
  RecentChkBox->SetVisible(gmail);
}

namespace {

// The bound of a mail's size in megabytes: "MaxMailMB" in section "Mail", 50 when not set or not above 0.
Integer MaxMailMegabytes() {
  const Integer megabytes = IniReadInt("Mail", "MaxMailMB", 50);
  return megabytes > 0 ? megabytes : 50;
}

// A setting of section "Mail" in whole numbers: its default when not set, and when below the least it may be.
Integer MailSetting(const char* Key, Integer Default, Integer Least) {
  const Integer value = IniReadInt("Mail", Key, Default);
  // A value below the least gives the default, not the least: 0 for "TimeoutSec", whose least is
  // 1, counts as not set.
  return value >= Least ? value : Default;
}

// The login of the current account; "recent:" only for a Gmail account with the box ticked.
TMailRecvLogin CurrentLogin(bool Recent) {
  TMailRecvLogin login;
  login.Host = CurHost.Items[kHostPopHost];
  login.Port = StrToIntLoose(CurHost.Items[kHostPopPort]);
  login.UserName = CurHost.Items[kHostUserName];
  // Gmail reads the "recent:" prefix from the user name itself, so no other part of the login
  // changes.
  if (Recent && IsGmailHost(CurHost)) login.UserName = "recent:" + login.UserName;
  login.Password = CurHost.Items[kHostPassword];
  login.CAFile = IniReadStr("Mail", "CAFile", "");
  // The LL factors make the product 64 bits wide: 50 gives 52,428,800 bytes, while 2048 would
  // already overflow 32 bits.
  login.MaxMailBytes = MaxMailMegabytes() * 1024LL * 1024LL;
  // The values a fresh TMailRecvLogin starts with serve as the defaults here. The timeout must be
  // at least 1, but the two rate settings accept 0.
  login.TimeoutSeconds = MailSetting("TimeoutSec", login.TimeoutSeconds, 1);
  login.MinBytesPerSecond = MailSetting("MinBytesPerSec", login.MinBytesPerSecond, 0);
  login.RateWindowSeconds = MailSetting("RateWindowSec", login.RateWindowSeconds, 0);
  return login;
}

// Why a mail stayed on the server.
enum class TLeftWhy {
  TooLarge,    // larger than the bound of the settings
  NoRoom,      // no free folder name for it
  Unreadable,  // it came but could not be read or stored
  Slow,        // the server sent too slowly, or not at all
  Broken,      // the connection broke
  Refused,     // the server refused the command (-ERR)
  Garbled,     // the server's answer could not be read
  NoMemory,
  Other,
};

struct TLeftMail {
  Integer Number = 0;
  AnsiString Subject;  // Shift_JIS, "" when its header did not come
  TLeftWhy Why = TLeftWhy::Other;
  AnsiString Detail;  // the technical reason, "" for none
};

// A fetch's failure as a reason of the list, with its technical text.
TLeftMail LeftFor(const std::exception& Error) {
  TLeftMail left;
  left.Detail = Error.what();
  left.Why = TLeftWhy::Other;
  if (dynamic_cast<const std::bad_alloc*>(&Error) != nullptr) {
    left.Why = TLeftWhy::NoMemory;
    // The library's text for running out of memory would add nothing to the reason, so it is
    // dropped.
    left.Detail.clear();
  } else if (const auto* pop3 = dynamic_cast<const EPop3Error*>(&Error)) {
    switch (pop3->Kind()) {
      case TPop3Failure::TooLarge: left.Why = TLeftWhy::TooLarge; break;
      case TPop3Failure::Timeout: left.Why = TLeftWhy::Slow; break;
      case TPop3Failure::Connect: left.Why = TLeftWhy::Broken; break;
      case TPop3Failure::Server: left.Why = TLeftWhy::Refused; break;
      case TPop3Failure::Protocol: left.Why = TLeftWhy::Garbled; break;
      // Kinds without a case of their own keep Other, with the technical text as the only hint.
      default: break;
    }
  }
  return left;
}

AnsiString LeftWhyText(TLeftWhy Why) {
  switch (Why) {
    // The bound is read from the settings again when the text is made, so the message names the
    // value now in force.
    case TLeftWhy::TooLarge: return Format("%d MBを超えるため", {MaxMailMegabytes()});
    case TLeftWhy::NoRoom: return "保存先に空いている名前がないため";
    case TLeftWhy::Unreadable: return "メールを読めないため";
    case TLeftWhy::Slow: return "サーバからの受信が遅すぎるため";
    case TLeftWhy::Broken: return "接続が切れたため";
    case TLeftWhy::Refused: return "サーバが断ったため";
    case TLeftWhy::Garbled: return "サーバの応答を読めないため";
    case TLeftWhy::NoMemory: return "メモリが足りないため";
    case TLeftWhy::Other: break;
  }
  return "受信できなかったため";
}

AnsiString RefusedWhyText(TRefusedWhy Why) {
  switch (Why) {
    case TRefusedWhy::NoFileName: return "ファイル名に使えない名前のため";
    case TRefusedWhy::NoRoom: return "同じ名前が多すぎるか名前が長すぎるため";
    case TRefusedWhy::OverBound: return "展開すると大きすぎるため";
  }
  return "";
}

AnsiString WithDetail(const AnsiString& Text, const AnsiString& Detail) {
  return Detail.empty() ? Text : Text + "（" + Detail + "）";
}

// Why a connection failed, in the program's words and beside them the technical reason.
AnsiString ConnectFailureText(const std::exception& Error) {
  AnsiString why;
  if (const auto* pop3 = dynamic_cast<const EPop3Error*>(&Error)) {
    switch (pop3->Kind()) {
      case TPop3Failure::Certificate:
        why = kCertificateNotVerified;
        break;
      case TPop3Failure::Tls: why = "TLS で接続できませんでした。"; break;
      case TPop3Failure::Login: why = "ユーザ名かパスワードが違います。"; break;
      case TPop3Failure::Timeout: why = "サーバの応答が遅すぎます。"; break;
      case TPop3Failure::Connect: why = "サーバに接続できませんでした。"; break;
      default: why = "サーバの応答を読めませんでした。"; break;
    }
  } else if (dynamic_cast<const std::bad_alloc*>(&Error) != nullptr) {
    return "メモリが足りません。";
  }
  // For an exception of another type, why stays empty and the message is just the technical text
  // in brackets.
  return why + "（" + AnsiString(Error.what()) + "）";
}

// The most lines of one list a receive's message shows.
constexpr size_t kMaxListedLines = 20;

// A list of the receive's message under its title, a line each (the first kMaxListedLines, and how many more
// there are); "" for an empty list.
AnsiString ListedLines(const AnsiString& Title, const std::vector<AnsiString>& Lines) {
  if (Lines.empty()) return "";
  AnsiString text = Title + "\n";
  for (size_t i = 0; i < Lines.size() && i < kMaxListedLines; ++i) text += Lines[i] + "\n";
  // With 23 lines, 20 are shown and the closing line says 3 more. Each line ends in a line break,
  // the last one too; the caller cuts off the final break.
  if (Lines.size() > kMaxListedLines) {
    text += Format("　ほか %d 件\n", {static_cast<Integer>(Lines.size() - kMaxListedLines)});
  }
  return text;
}

// The failures of the fetches one after the other: a run of kMaxFailuresInARow of one kind stops them. Mails
// too large are refused before they are fetched and break no run.
class TFailureRun {
 public:
  void Succeeded() { FCount = 0; }
  // True when this failure makes the run long enough to stop.
  bool Failed(TLeftWhy Why) {
    // Neither lengthens nor resets the run, so failures on both sides of an oversized mail still
    // count as consecutive.
    if (Why == TLeftWhy::TooLarge) return false;
    // Slow, Slow, Broken gives the counts 1, 2, 1, because another reason starts a new run. Only a
    // server that keeps failing in the same way reaches the limit.
    FCount = FCount > 0 && FWhy == Why ? FCount + 1 : 1;
    FWhy = Why;
    return FCount >= kMaxFailuresInARow;
  }

 private:
  TLeftWhy FWhy = TLeftWhy::Other;
  Integer FCount = 0;
};

// Shows "受信" again and hides the progress bar on every way out of a receive.
class TRecvButtonKeeper {
 public:
  TRecvButtonKeeper(TButton* Button, TProgressBar* Progress) : FButton(Button), FProgress(Progress) {
    // While the button is hidden, a second receive cannot be started with it.
    FButton->SetVisible(false);
  }
  ~TRecvButtonKeeper() {
    FProgress->SetVisible(false);
    FButton->SetVisible(true);
  }
  // A copy would show the button again when it is destroyed, while the receive is still running.
  TRecvButtonKeeper(const TRecvButtonKeeper&) = delete;
  TRecvButtonKeeper& operator=(const TRecvButtonKeeper&) = delete;

 private:
  TButton* FButton;
  TProgressBar* FProgress;
};

// The subject of a mail's header lines as they came, "" when the header cannot be read.
AnsiString HeaderSubject(const AnsiString& Header) {
  TParsedMail mail;
  return ParseMailHeader(Header, mail) ? mail.Subject : AnsiString();
}

// The subject in Shift_JIS, "" when the header cannot be read.
AnsiString HeaderSubjectSjis(const AnsiString& Header) {
  TParsedMail mail;
  return ParseMailHeader(Header, mail) ? StoredSubjectSjis(mail) : AnsiString();
}

}  // namespace

// The first panel also carries the result of the last step: MailAllRead overwrites it, and
// ZMail_RecvMain reads it back to append its counters.
void TMail_RecvF::SetStatus(const AnsiString& Text) { StatusBar1->Panels()->Items(0)->SetText(Text); }
AnsiString TMail_RecvF::StatusText() const { return StatusBar1->Panels()->Items(0)->Text(); }

// Clears the form, fetches and stores the tagged mails over one or more connections, then rebuilds
// the tree and reports. Trouble with a single mail is collected in left and does not end the
// receive. The result is false when an exception escapes the loop over the mails, such as a failed
// first connection; true does not mean that every mail came.
bool TMail_RecvF::ZMail_RecvMain() {
  SubjectEdit->SetText("");
  SenderEdit->SetText("");
  DateEdit->SetText("");
  TrView1->ClearNodes();
  // The paths go after the nodes, which point into them.
  FImpl->NodePaths.clear();
  RichEdit1->Clear();
  SetStatus("");
  FStoredCount = 0;
  FNoRoomCount = 0;
  FFailedCount = 0;
  FTooLargeCount = 0;

  // Built once, so a new connection in the middle of the receive uses the same account and limits.
  const TMailRecvLogin login = CurrentLogin(RecentChkBox->Checked());
  if (FTraceMode) TraceStart(Name());
  AnsiString failure;  // why the connection failed
  std::vector<TLeftMail> left;
  AnsiString stopped;  // why the receive stopped before the last mail
  std::vector<AnsiString> refused;  // the attachments not saved, a line each
  {
    // Lives in its own block, so the button is back and the bar hidden before the message boxes
    // below appear.
    const TRecvButtonKeeper keeper(RecvBtn, ProgressBar1);
    try {
      std::unique_ptr<TMailRecvSession> session = NewMailRecvSession();
      session->Connect(login);
      const std::vector<Integer> numbers = session->MailNumbers();
      const Integer count = static_cast<Integer>(numbers.size());
      FImpl->PortLabel->SetCaption(Format(" port=%d ", {login.Port}));
      FImpl->MctLabel->SetCaption(Format(" Mct =%d ", {count}));
      if (FTraceMode) {
        TraceLine(Format("POP3.Prot=%d", {login.Port}));
        TraceLine(Format("AMsgCoun=%d", {count}));
      }
      SetStatus("POP受信メール数 " + IntToStr(count));
      if (count > 0) {
        ProgressBar1->SetPosition(0);
        // The maximum is the sum of the listed sizes, and at least 1 so that the bar has a range.
        ProgressBar1->SetMax(std::max<Integer>(1, ClampToInteger(session->MailboxSize())));
        ProgressBar1->SetVisible(true);
        const bool deleteOnServer = CurHost.Items[kHostDeleteOnServer] == "1";
        const AnsiString mailFolder = MailFolderName();
        ForceDirectories(mailFolder);
        TFailureRun run;
        // Runs over positions, since the mail numbers may have gaps; the position also tells
        // whether another mail follows.
        for (size_t at = 0; at < numbers.size(); ++at) {
          const Integer number = numbers[at];
          AnsiString subject;
          try {
            const AnsiString header = session->Header(number);
            // Mails without the tag are left alone: they are neither stored, nor deleted, nor
            // listed in the report.
            if (!IsTavelinSubject(HeaderSubject(header))) {
              // A header that arrived shows that the server answers, so it ends a run of failures
              // as a whole mail does.
              run.Succeeded();
              continue;
            }
            // Set only after the header came; when Header fails, the report line shows the number
            // without a title.
            subject = HeaderSubjectSjis(header);
            // The bar goes on from where the last mail left it: with a base of 1000 and 500 bytes
            // read it stands at 1500.
            FImpl->ProgressBase = ProgressBar1->Position();
            AnsiString raw = session->Retrieve(number, [this](Int64 read) {
              ProgressBar1->SetPosition(FImpl->ProgressBase + ClampToInteger(read));
            });
            // The run is about fetching, so a mail that arrived ends it even when storing then
            // reports a full folder or an unreadable mail.
            run.Succeeded();
            const TStoreResult stored =
                StoreReceivedMail(raw, mailFolder, RepChkBox->Checked(), Now(), login.MaxMailBytes);
            raw.clear();
            // clear() alone keeps the capacity; this asks for the memory to be given back before
            // the result is worked through, as a mail may be many megabytes.
            raw.shrink_to_fit();
            // A lack of free folder names has its own counter and wording; every other outcome
            // except Stored counts as failed. Both paths leave with continue, before the deletion
            // below.
            if (stored.Outcome == TStoreOutcome::NoRoom) {
              ++FNoRoomCount;
              left.push_back({number, subject, TLeftWhy::NoRoom, ""});
              continue;
            }
            if (stored.Outcome != TStoreOutcome::Stored) {
              ++FFailedCount;
              left.push_back({number, subject, TLeftWhy::Unreadable, stored.Error});
              if (FTraceMode) TraceLine(Format("Mail %d: %s", {number, stored.Error}));
              continue;
            }
            ++FStoredCount;
            FLastStored = stored.Folder;
            for (const TRefusedPart& part : stored.Refused) {
              refused.push_back("　「" + subject + "」の " + part.Name + "：" + RefusedWhyText(part.Why));
            }
            // Must stay after the checks of the outcome: a mail is marked for deletion only when
            // its copy is on disk.
            if (deleteOnServer) session->MarkDeleted(number);
          } catch (const std::exception& e) {
            // One mail that cannot be fetched, is too large or takes more memory than there is stays on the
            // server; the next one follows, over a new connection where this one broke off, unless the same
            // failure came too often in a row.
            TLeftMail mail = LeftFor(e);
            mail.Number = number;
            mail.Subject = subject;
            // The conditional yields one of the two counters itself, which is then incremented.
            ++(mail.Why == TLeftWhy::TooLarge ? FTooLargeCount : FFailedCount);
            left.push_back(mail);
            if (FTraceMode) TraceLine(Format("Mail %d: %s", {number, AnsiString(e.what())}));
            if (run.Failed(mail.Why)) {
              stopped = Format("同じ理由で %d 通続けて受信できなかったため、残りのメールは受信せずにサーバに残しました（",
                               {kMaxFailuresInARow}) +
                        LeftWhyText(mail.Why) + "）。";
              break;
            }
            // After the last mail no new connection is worth making.
            if (!session->Connected() && at + 1 < numbers.size()) {
              // The new session starts afresh, so a POP3 session tries TOP again. The loop keeps
              // the mail numbers of the first session; by the protocol a session that ended
              // without QUIT has removed nothing.
              session = NewMailRecvSession();
              try {
                session->Connect(login);
              } catch (const std::exception& again) {
                // Giving up here is not a failure of the whole receive: the mails stored so far
                // are still shown, and the reason goes into the report.
                stopped = "接続し直せなかったため、残りのメールは受信せずにサーバに残しました。" +
                          ConnectFailureText(again);
                break;
              }
            }
          }
        }
      }
      // Also reached after a break, so QUIT is still sent on a standing connection and the marked
      // mails are removed. After a failed reconnection the POP3 session is not connected and sends
      // nothing.
      session->Disconnect();
    } catch (const std::exception& e) {
      failure = ConnectFailureText(e);
      if (FTraceMode) TraceLine(e.what());
    }
  }
  if (!failure.empty()) {
    ShowMessage(kConnectFailed + AnsiString("\n") + failure);
    SetStatus(kConnectFailedStatus);
    if (FTraceMode) TraceSave(Name());
    return false;
  }
  // The fields were cleared at the start, so only the tree is rebuilt here.
  MailAllRead(false);
  // MailAllRead has just replaced the status with the number of stored mails; the counters of this
  // receive are appended to that text.
  AnsiString status = StatusText();
  if (FNoRoomCount > 0) status += Format("  保存先が満杯でサーバに残したメール %d 件", {FNoRoomCount});
  if (FFailedCount > 0) status += Format("  読めずにサーバに残したメール %d 件", {FFailedCount});
  if (FTooLargeCount > 0) {
    status += Format("  %d MBを超えるためサーバに残したメール %d 件", {MaxMailMegabytes(), FTooLargeCount});
  }
  SetStatus(status);
  std::vector<AnsiString> leftLines;
  // For an unreadable mail the detail from storing replaces the general reason; the others show
  // the reason with the detail in brackets.
  for (const TLeftMail& mail : left) {
    leftLines.push_back(Format("　%d 通目", {mail.Number}) +
                        (mail.Subject.empty() ? AnsiString() : "「" + mail.Subject + "」") + "：" +
                        (mail.Why == TLeftWhy::Unreadable && !mail.Detail.empty()
                             ? mail.Detail
                             : WithDetail(LeftWhyText(mail.Why), mail.Detail)));
  }
  AnsiString report = ListedLines("サーバに残したメール：", leftLines);
  if (!stopped.empty()) report += stopped + "\n";
  report += ListedLines("保存しなかった添付ファイル：", refused);
  // Each part of the report ends in a line break, so exactly one character is cut off.
  if (!report.empty()) ShowMessage(report.substr(0, report.size() - 1));
  return true;
}

// Counts the tagged mails by their headers, storing and deleting nothing. -1 stands for a failed
// connection, so 0 is a real answer. A server that refuses TOP has to send each mail whole for
// this.
Integer TMail_RecvF::ZMail_RecvCount() {
  // The count ignores the "recent:" box, so it can differ from what a receive with the tick would
  // find.
  const TMailRecvLogin login = CurrentLogin(false);
  Integer tagged = 0;
  AnsiString stopped;
  try {
    std::unique_ptr<TMailRecvSession> session = NewMailRecvSession();
    session->Connect(login);
    const std::vector<Integer> numbers = session->MailNumbers();
    TFailureRun run;
    for (size_t at = 0; at < numbers.size(); ++at) {
      try {
        if (IsTavelinSubject(HeaderSubject(session->Header(numbers[at])))) ++tagged;
        run.Succeeded();
      } catch (const std::exception& e) {
        // A header that cannot be read is not counted; the same failure too often in a row ends the count.
        const TLeftWhy why = LeftFor(e).Why;
        if (run.Failed(why)) {
          stopped = " 数え切れませんでした（" + LeftWhyText(why) + "）";
          break;
        }
        if (!session->Connected() && at + 1 < numbers.size()) {
          session = NewMailRecvSession();
          // Unlike in ZMail_RecvMain, a failure here is not caught inside the loop: it reaches the
          // outer handler, and the count so far is given up for -1.
          session->Connect(login);
        }
      }
    }
    session->Disconnect();
  } catch (const std::exception& e) {
    ShowMessage(kConnectFailed + AnsiString("\n") + ConnectFailureText(e));
    SetStatus(kConnectFailedStatus);
    return -1;
  }
  CountBtn->SetCaption(Format(" NewM=%d ", {tagged}));
  // A count cut short is still shown on the button and returned; the status tells that it is
  // incomplete.
  if (!stopped.empty()) SetStatus(stopped);
  return tagged;
}

bool TMail_RecvF::HeaderAndBodySaveToFile(const AnsiString& RawMail) {
  const TStoreResult stored = StoreReceivedMail(RawMail, MailFolderName(), RepChkBox->Checked(), Now(),
                                                MaxMailMegabytes() * 1024LL * 1024LL);
  // Emptied when nothing was stored, so it does not keep the folder of an earlier mail.
  FLastStored = stored.Outcome == TStoreOutcome::Stored ? stored.Folder : AnsiString();
  return stored.Outcome == TStoreOutcome::Stored;
}

void TMail_RecvF::TenpuKaitou(const AnsiString& Path) {
  // The bound for unpacked data is derived from the same megabyte setting that limits a mail.
  Int64 remaining = MailUnpackBound(MaxMailMegabytes() * 1024LL * 1024LL);
  UnpackPackageAttachment(Path, remaining);
}

// Rebuilds the tree from the disk, which is the only record of stored mails: one level of month
// folders, below them one folder for each mail. It ends by selecting the last mail, writing the
// count into the status and, in trace mode, saving the trace that a receive started.
void TMail_RecvF::MailAllRead(bool ClearFirst) {
  if (ClearFirst) {
    SubjectEdit->SetText("");
    SenderEdit->SetText("");
    DateEdit->SetText("");
    RichEdit1->Clear();
  }
  // The nodes always go: the tree is built afresh from the folders.
  TrView1->ClearNodes();
  // Only after the nodes are gone, as they hold pointers into this list.
  FImpl->NodePaths.clear();
  if (FTraceMode) TraceLine("MailAllRead");
  const AnsiString mailFolder = MailFolderName();
  TStringList months;
  ListSubfolders(mailFolder, &months);
  if (FTraceMode) TraceLine(Format("SubDirList.Count=%d", {months.Count()}));
  Integer count = 0;
  TTreeNode* last = nullptr;
  for (Integer m = 0; m < months.Count(); ++m) {
    const AnsiString monthPath = mailFolder + "\\" + months[m];
    TStringList mails;
    ListSubfolders(monthPath, &mails);
    TTreeNode* root = nullptr;
    for (Integer i = 0; i < mails.Count(); ++i) {
      const AnsiString file = monthPath + "\\" + mails[i] + "\\" + kStoredMailFile;
      TStoredMail mail;
      // A folder without a readable mail gets no node and is not counted.
      if (!ReadStoredMail(file, mail)) continue;
      // The month's node is made with its first readable mail, so a month without one does not
      // appear.
      if (root == nullptr) {
        root = TrView1->Items()->AddObject(nullptr, months[m], FImpl->Keep(monthPath));
        root->SetImageIndex(kMonthImage);
        root->SetSelectedIndex(kMonthImage);
      }
      const AnsiString subject = StoredSubjectSjis(mail.Header);
      // The part after "(" in the subject is joined with four characters of the folder name, from
      // the fourth on: "ご依頼(山田花子)" in a folder "0123456789" gives "( 山田花子)/3456". A subject
      // without "(" is taken whole.
      const AnsiString text =
          Format("( %s/%s", {TextAfterKey(subject, "("), mails[i].substr(3, 4)});
      TTreeNode* node = TrView1->Items()->AddChildObject(root, text, FImpl->Keep(file));
      const Integer image = IsSidoSubject(mail.Header.Subject) ? kReplyImage : kRequestImage;
      node->SetImageIndex(image);
      node->SetSelectedIndex(image);
      // Nodes of known senders get no state image, so the mark itself is the warning.
      if (!IsKnownSender(mail.Header.SenderAddress)) node->SetStateIndex(kUnknownSenderState);
      last = node;
      ++count;
    }
  }
  if (last != nullptr) TrView1->SetSelected(last);
  SetStatus(Format("  %d 件", {count}));
  if (FTraceMode) TraceSave(Name());
  TrView1->ExpandAllNodes();
}

void TMail_RecvF::TrView1Change(TObject*, TTreeNode* Node) {
  // Month nodes have no mail to show, so the fields keep the mail shown before.
  if (Node == nullptr || Node->HasChildren() || Node->Level() == 0) return;
  const AnsiString file = TImpl::PathOf(Node);
  TStoredMail mail;
  if (!ReadStoredMail(file, mail)) return;
  const AnsiString subject = StoredSubjectSjis(mail.Header);
  AnsiString shown = subject;
  const std::size_t open = subject.find('[');
  if (open != AnsiString::npos && subject.find(']', open) != AnsiString::npos) {
    // "[abc] 依頼" becomes " 依頼" and then, without the character at the tag's place, "依頼".
    // CharLengthAt makes that one whole character, so a double-byte space goes with both its
    // bytes.
    shown = DeleteBetweenMarkers("[", "]", subject);
    // The one character after the tag goes with it.
    if (open < shown.size()) shown.erase(open, CharLengthAt(shown, open));
  }
  SubjectEdit->SetText(shown);
  // The sender's name and address and the requester's name are kept in the form because
  // SidouMail_SendCall builds the reply from them; the reply therefore concerns the mail last
  // shown.
  FSenderName = StoredSenderNameSjis(mail.Header);
  FSenderAddress = mail.Header.SenderAddress;
  SenderEdit->SetText(FSenderName + " <" + FSenderAddress + ">");
  FMailDate = ShownDate(mail.Header.Date);
  DateEdit->SetText(FMailDate);
  // Taken from the full subject, not the shortened one. Without a pair of brackets in order, the
  // whole subject serves as the name.
  FRequesterName = TextBetweenMarkers("(", ")", subject);
  FImpl->UnknownSender = !IsKnownSender(FSenderAddress);
  RichEdit1->SetText(mail.HasBody ? mail.Text : AnsiString());
  FileListBox1->SetDirectory(ExtractFileDir(file) + "\\" + kStoredTempFolder);
}

void TMail_RecvF::TrView1DblClick(TObject*) {
  TTreeNode* node = TrView1->Selected();
  if (node == nullptr || node->Level() == 0) return;
  // The dialogs opened from here may carry the pointer to their own buttons, so its place is kept
  // and restored at the end.
  const TPoint mouse = Mouse->CursorPos();
  TStringList files;
  ListFilesRecursive(ExtractFileDir(TImpl::PathOf(node)), ".csv", &files);
  // Exactly one .csv below the mail's folder is accepted; with none or several it would be unclear
  // what to open, so the message appears instead.
  if (files.Count() == 1 && FileExists(files[0])) {
    const Integer result = RecvViewer() ? RecvViewer()(files[0]) : LettrioCkWeek_Call(files[0]);
    // 10 is the one result that leads on to a reply; with any other the user just returns to the
    // form.
    if (result == 10) SidouMail_SendCall();
  } else {
    ShowMessage(kNoPackage);
  }
  Mouse->SetCursorPos(mouse);
}

void TMail_RecvF::SidouMail_SendCall() {
  // Only an unknown sender needs a confirmation. Declining returns before CurIrai and the reply
  // data are touched.
  if (FImpl->UnknownSender &&
      !AskYesNoBox(Format(",連絡先に登録されていない送信者です。,%s,へ返信しますか？,", {FSenderAddress}),
                   "返信先の確認", false, 11)) {
    return;
  }
  CurIrai.Items[kIraiName] = FRequesterName;
  // The name and the reply data are program-wide, so they must be set before MailSend_Call opens
  // the send job.
  SetSidoMail(CurHost.Items[kHostName], FSenderName, FSenderAddress);
  MailSend_Call();
}

// Runs the receive form for one visit and frees it on return. The result is true whatever happened
// in the form.
bool MailRecv_Call() {
  std::unique_ptr<TMail_RecvF> form(new TMail_RecvF(Application));
  form->ShowModal();
  return true;
}

namespace {

// The job openers know this job from the start.
const bool kRecvOpenerSet = [] {
  MailJobOpeners().Recv = [] { return MailRecv_Call(); };
  return true;
}();

}  // namespace
