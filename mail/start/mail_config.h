// The mail setup wizard TMail_ConfigF ("各種設定"): three courses to a registered account (A the shared
// starter account, B the user's own Gmail account, C an account on another mail host) over three pages,
// the course choice, the account and what to set on the mail service's side. The wizard's rules are the
// plain state TMailConfigState; the form only wires them to its controls. The wizard is created and freed
// by MailConfig_Call (mail_config_opener.h); nothing is saved unless the account list editor it opens at
// the end is closed with "登録". Main thread only.
#pragma once

#include "mail/start/mail_accounts.h"
#include "platform/vcl/forms.h"

class TButton;
class TLabel;
class TPageControl;
class TPanel;
class TTabSheet;
class TWinPlace;
class TZHosuto1Fm;

constexpr Integer kCourseNone = 0;
constexpr Integer kCourseA = 1;  // the shared starter account
constexpr Integer kCourseB = 2;  // the user's own Gmail account
constexpr Integer kCourseC = 3;  // an account on another mail host

constexpr Integer kConfigPageCourse = 0;   // "新規作成"
constexpr Integer kConfigPageAccount = 1;  // "ｱｶｳﾝﾄ設定"
constexpr Integer kConfigPageService = 2;  // "メ-ルｿﾌﾄへの設定"

// The course chosen before, kept for the run (-1 before the first choice).
extern Integer MailConfigCourseBefore;

// Where the wizard stands.
struct TMailConfigState {
  Integer Course = kCourseNone;
  bool PastAccountPage = false;  // "次へ" has left the account page since the wizard was activated
  Integer Page = kConfigPageCourse;
  bool RegisterVisible = false;

  // Activation: no course, the course page, "登録" only once the first setup is done.
  void Activate(bool FirstSetup);
  // Choosing the course refills the frames without asking, unless the user has been past the account
  // page with the same course already.
  bool AsksBeforeRefill(Integer NewCourse) const;
  // The course is remembered (also as MailConfigCourseBefore) and the account page shows.
  void Choose(Integer NewCourse);
  // Courses B and C check their frame before "次へ" leaves the account page.
  bool ChecksAccount() const { return Course == kCourseB || Course == kCourseC; }
  // "次へ": from the account page (its check passed) to the service page, hiding "登録"; from the
  // service page it shows "登録".
  void Next();
  // "前へ": the page before.
  void Prev();
  // The frame the course shows and registers: 2 for course B, else 1.
  Integer Frame() const { return Course == kCourseB ? 2 : 1; }
  bool Frame1Editable() const { return Course == kCourseC; }
};

// Whether the installation provides a starter account (its name and SMTP host are set).
bool HasStarterHost(const T_HostData& Host);
// Course B's account before the user's own fields: the starter account's hosts and ports, or where it has
// none the Gmail servers of section "Mail" ("GmailSmtpHost", "GmailSmtpPort", "GmailPopHost",
// "GmailPopPort"); every other field empty.
T_HostData GmailCourseAccount(const T_HostData& Starter);

class TMail_ConfigF : public TForm {
 public:
  explicit TMail_ConfigF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TMail_ConfigF"; }

  TPanel* HeaderPanel;  // "送信・受信設定"
  TButton* HostListBtn;
  TButton* ContactBtn;  // "連絡帳"
  TButton* UserNameBtn;
  TButton* HelpBtn;
  TButton* PrintBtn;
  TPageControl* PageControl1;
  TTabSheet* CourseSheet;
  TTabSheet* AccountSheet;
  TTabSheet* ServiceSheet;
  TButton* ABtn;
  TButton* BBtn;
  TButton* CBtn;
  TButton* MailHelpBtn;  // topic "8"
  TPageControl* ExplainPages;  // one tab per course
  TTabSheet* ExplainTabs[3];
  TButton* AccountHelpBtn;   // topic "34"
  TButton* GmailHelpBtn;     // topic "36"
  TButton* SignUpBtn;        // the Gmail sign-up page
  TButton* GmailSettingsBtn;  // the Gmail settings page
  TZHosuto1Fm* Frame1;  // courses A and C
  TZHosuto1Fm* Frame2;  // course B, its hosts and ports fixed
  TPageControl* ServicePages;
  TTabSheet* ServiceTabs[3];
  TButton* ServiceHelpBtn;  // topic "38"
  TButton* PrevBtn;  // "前へ"
  TButton* NextBtn;  // "次へ"
  TButton* RegBtn;   // "登録"
  TButton* CancelBtn;  // "中止"
  TWinPlace* WinPlace1;

  TMailConfigState State;

  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void CourseBtnClick(Integer Course);
  void NextBtnClick(TObject* Sender);
  void PrevBtnClick(TObject* Sender);
  void RegBtnClick(TObject* Sender);

 private:
  void ShowState();
  void Refill(Integer Course);
  bool FActivated = false;
};

// Shows the wizard modally; true when it ended with a registered account.
bool ShowMailConfig();
// Installs the wizard, the editors and the question dialogs behind the openers of mail_config_opener.h.
void InstallMailSetupScreens();
