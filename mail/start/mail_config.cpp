/*
 * Runs a modal wizard that collects one mail account and hands it, on top of a copy of HostList,
 * to the account list editor. The course, next and previous handlers change the wizard's plain
 * state and then call ShowState, which carries it over to the pages, tabs, frames and buttons.
 * Account data comes from CurHost, StarterHost or the settings, is shown in Frame1 or Frame2, and
 * is read when the user registers. During static initialisation the unit also installs its screens
 * behind the openers, through which other units can reach them.
 */
#include "mail/start/mail_config.h"

#include <memory>

#include "base/folders.h"
#include "services/form_print.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/text_split.h"
#include "controls/win_place.h"
#include "mail/start/mail_config_opener.h"
#include "mail/start/mail_contact_editor.h"
#include "mail/mail_files.h"
#include "mail/mail_form_parts.h"
#include "mail/start/mail_host_editor.h"
#include "mail/mail_sounds.h"
#include "mail/start/mail_yes_no.h"
#include "platform/vcl/application.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

// No course has the value -1, not even kCourseNone (0), so the first choice of a run cannot pass
// for a repeat. Choose writes it and Activate leaves it alone, so it outlives a single wizard,
// while PastAccountPage starts over with each one.
Integer MailConfigCourseBefore = -1;

namespace {

const char kMailSection[] = "Mail";

// What the user reads on the pages; the logic does not depend on them.
const char* const kExplainTexts[3] = {
    "お試し用の共用アカウントです。,他の人も読んだり削除したりできます。,設定は変更できません。",
    "ご自分の Gmail アカウントを使います。,名称・ユーザー名・アドレス・パスワードだけを入力します。,"
    "Gmail で POP と SMTP を有効にして下さい。",
    "POP3 と SMTP が使えるメ－ルサ－ビスの,SMTPﾎｽﾄ・POPﾎｽﾄ名とポ－ト番号を入力します。",
};
// The index is the course less kCourseA, as in kExplainTexts, so the order must follow the course
// constants. The ASCII commas are separators for CommaToLines, not text to be read.
const char* const kServiceTexts[3] = {
    "お試し用アカウントは、,そのまま使えます。",
    "Gmail の設定で、,POP を有効にし、SMTP の利用を許可して下さい。",
    "ご利用のメ－ルサ－ビスで、,POP3 と SMTP の利用を許可して下さい。",
};

// The label belongs to Owner, which frees it, while Parent only displays it; callers may therefore
// drop the returned pointer, as the constructor does.
TLabel* NewText(TComponent* Owner, TWinControl* Parent, const AnsiString& Text, Integer Left, Integer Top,
                Integer Width, Integer Height) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetWordWrap(true);
  label->SetCaption(Text);
  label->SetBounds(Left, Top, Width, Height);
  return label;
}

TTabSheet* NewSheet(TComponent* Owner, TPageControl* Pages, const char* Name, const AnsiString& Caption) {
  auto* sheet = new TTabSheet(Owner);
  sheet->SetName(Name);
  sheet->SetPageControl(Pages);
  sheet->SetCaption(Caption);
  return sheet;
}

}  // namespace

// ---- Course state ----------------------------------------------------------------------------------------
void TMailConfigState::Activate(bool FirstSetup) {
  Course = kCourseNone;
  PastAccountPage = false;
  Page = kConfigPageCourse;
  // After the first setup "登録" is there from the course page on. With no course chosen Frame() is
  // 1, so pressing it then registers what Frame1 shows, which FormShow filled from CurHost.
  RegisterVisible = !FirstSetup;
}

// Example: B is chosen, "次へ" leaves the account page and "前へ" leads back to the course page.
// Choosing B again compares 2 with 2 and asks; choosing C compares 3 with 2 and refills at once.
bool TMailConfigState::AsksBeforeRefill(Integer NewCourse) const {
  return PastAccountPage && NewCourse == MailConfigCourseBefore;
}

// AsksBeforeRefill must be consulted before this call: once MailConfigCourseBefore is overwritten,
// its comparison holds for whatever course was just chosen.
void TMailConfigState::Choose(Integer NewCourse) {
  Course = NewCourse;
  MailConfigCourseBefore = NewCourse;
  Page = kConfigPageAccount;
}

// The service page takes a press of its own: Page stays at 2 and only "登録" appears. On the course
// page the call changes nothing.
void TMailConfigState::Next() {
  if (Page == kConfigPageAccount) {
    PastAccountPage = true;
    RegisterVisible = false;
    Page = kConfigPageService;
  } else if (Page == kConfigPageService) {
    RegisterVisible = true;
  }
}

void TMailConfigState::Prev() {
  // Stopping at 0 keeps Page a valid index into the page array of ShowState. RegisterVisible is
  // left as it is, so "登録" once revealed on the service page stays visible on the way back.
  if (Page > kConfigPageCourse) --Page;
}

bool HasStarterHost(const T_HostData& Host) {
  return !Host.Items[kHostName].empty() && !Host.Items[kHostSmtpHost].empty();
}

T_HostData GmailCourseAccount(const T_HostData& Starter) {
  T_HostData account;
  // The SMTP host alone decides the source of all four fields, so hosts and ports of the starter
  // account are never mixed with those from the settings. A starter port that is empty is copied
  // as empty.
  if (!Starter.Items[kHostSmtpHost].empty()) {
    for (const Integer field : {kHostSmtpHost, kHostSmtpPort, kHostPopHost, kHostPopPort}) {
      account.Items[field] = Starter.Items[field];
    }
  } else {
    account.Items[kHostSmtpHost] = IniReadStr(kMailSection, "GmailSmtpHost", "smtp.gmail.com");
    account.Items[kHostSmtpPort] = IniReadStr(kMailSection, "GmailSmtpPort", "587");
    account.Items[kHostPopHost] = IniReadStr(kMailSection, "GmailPopHost", "pop.gmail.com");
    account.Items[kHostPopPort] = IniReadStr(kMailSection, "GmailPopPort", "995");
  }
  // Set whichever source was used, so this field holds "0" rather than an empty string when the
  // account reaches Frame2.
  account.Items[kHostDeleteOnServer] = "0";
  return account;
}

// ---- The wizard ------------------------------------------------------------------------------------------
TMail_ConfigF::TMail_ConfigF(TComponent* AOwner) : TForm(AOwner) {
  EnsureProgramFolders();
  SetName("Mail_ConfigF");
  SetCaption("各種設定");
  SetClientWidth(640);
  SetClientHeight(480);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  HeaderPanel = new TPanel(this);
  HeaderPanel->SetName("HeaderPanel");
  HeaderPanel->SetParent(this);
  HeaderPanel->SetAlign(alTop);
  HeaderPanel->SetHeight(40);
  HeaderPanel->SetCaption("送信・受信設定");
  HeaderPanel->Font()->SetStyle(fsBold);
  HeaderPanel->Font()->SetHeight(-18);
  HostListBtn = MailFormButton(this, HeaderPanel, "HostListBtn", "ﾒ-ﾙﾎｽﾄ", 8, 6, 70);
  ContactBtn = MailFormButton(this, HeaderPanel, "ContactBtn", "連絡帳", 82, 6, 70);
  UserNameBtn = MailFormButton(this, HeaderPanel, "UserNameBtn", "U", 480, 6, 28);
  PrintBtn = MailFormButton(this, HeaderPanel, "PrintBtn", "画面ｺﾋﾟ-", 512, 6, 80);
  HelpBtn = MailFormButton(this, HeaderPanel, "HelpBtn", "?", 600, 6, 30);
  HostListBtn->OnClick = [this](TObject*) {
    // A true answer means the list was registered, which may have changed the current account, so
    // Frame1 is loaded again. After a cancel the frame keeps what the user has typed.
    if (MailHostM_Call()) Frame1->DataToDisp(CurHost);
  };
  ContactBtn->OnClick = [](TObject*) { MailIraiM_Call(); };
  UserNameBtn->OnClick = [this](TObject*) { HeaderPanel->SetCaption("送信・受信設定  " + GetWindowsUserName()); };
  PrintBtn->OnClick = [this](TObject*) { PrintFormImage(this, poLandscape); };
  HelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "40"); };

  auto* bottom = new TPanel(this);
  bottom->SetName("StepPanel");
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(46);
  bottom->SetCaption("");
  PrevBtn = MailFormButton(this, bottom, "PrevBtn", "前へ", 220, 8, 90, 30);
  NextBtn = MailFormButton(this, bottom, "NextBtn", "次へ", 320, 8, 90, 30);
  RegBtn = MailFormButton(this, bottom, "RegBtn", "登録", 430, 8, 90, 30);
  CancelBtn = MailFormButton(this, bottom, "CancelBtn", "中止", 540, 8, 90, 30);
  PrevBtn->OnClick = [this](TObject* s) { PrevBtnClick(s); };
  NextBtn->OnClick = [this](TObject* s) { NextBtnClick(s); };
  RegBtn->OnClick = [this](TObject* s) { RegBtnClick(s); };
  CancelBtn->OnClick = [this](TObject*) { SetModalResult(mrNo); };
  for (TButton* step : {PrevBtn, NextBtn}) {
    // Any key other than Tab works as a click; Tab is let through so that the focus can still move
    // on. Key is zeroed before Click so that the button does not handle the same key press a
    // second time.
    step->OnKeyDown = [step](TObject*, Word& Key, TShiftState) {
      if (Key == VK_TAB) return;
      Key = 0;
      step->Click();
    };
  }

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  CourseSheet = NewSheet(this, PageControl1, "CourseSheet", "新規作成");
  AccountSheet = NewSheet(this, PageControl1, "AccountSheet", "ｱｶｳﾝﾄ設定");
  ServiceSheet = NewSheet(this, PageControl1, "ServiceSheet", "メ-ルｿﾌﾄへの設定");

  // The course page.
  const char* const courseTexts[3] = {"A  お試し用の共用アカウントを使う", "B  ご自分の Gmail アカウントを使う",
                                      "C  その他のメ－ルホストを使う"};
  // Pointers to the members let one loop create the buttons and still fill ABtn, BBtn and CBtn.
  // The loop relies on consecutive course constants: i = 2 gives kCourseA + 2 = 3, which is
  // kCourseC.
  TButton** courseButtons[3] = {&ABtn, &BBtn, &CBtn};
  const char* const courseNames[3] = {"ABtn", "BBtn", "CBtn"};
  const char* const courseCaptions[3] = {"A", "B", "C"};
  for (Integer i = 0; i < 3; ++i) {
    TButton* button = MailFormButton(this, CourseSheet, courseNames[i], courseCaptions[i], 40, 40 + i * 70, 60, 48);
    const Integer course = kCourseA + i;
    button->OnClick = [this, course](TObject*) { CourseBtnClick(course); };
    *courseButtons[i] = button;
    NewText(this, CourseSheet, courseTexts[i], 120, 54 + i * 70, 400, 24);
  }
  MailHelpBtn = MailFormButton(this, CourseSheet, "MailHelpBtn", "電子メ－ルについて", 40, 260, 160);
  MailHelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "8"); };

  // The account page: the course's explanation on the left, its frame on the right.
  ExplainPages = new TPageControl(this);
  ExplainPages->SetName("ExplainPages");
  ExplainPages->SetParent(AccountSheet);
  ExplainPages->SetBounds(4, 4, 250, 360);
  Frame1 = new TZHosuto1Fm(this);
  Frame1->SetName("Frame1");
  Frame1->SetParent(AccountSheet);
  Frame1->SetLeft(262);
  Frame1->SetTop(4);
  Frame2 = new TZHosuto1Fm(this);
  Frame2->SetName("Frame2");
  Frame2->SetParent(AccountSheet);
  Frame2->SetLeft(262);
  Frame2->SetTop(4);
  // For course B these four values come from GmailCourseAccount through Refill; the user only adds
  // the remaining fields.
  for (TEdit* fixed : {Frame2->SmtpHostEdit, Frame2->SmtpPortEdit, Frame2->PopHostEdit, Frame2->PopPortEdit}) {
    fixed->SetEnabled(false);
  }
  Frame2->ClearAllBtn->SetEnabled(false);
  for (TZHosuto1Fm* frame : {Frame1, Frame2}) {
    frame->OnPasswordReturn = [this](TObject*) {
      // SetFocus raises an exception on a control that is hidden or disabled, hence the CanFocus
      // test here and before the other focus changes.
      if (NextBtn->CanFocus()) NextBtn->SetFocus();
    };
  }
  const char* const explainNames[3] = {"ExplainA", "ExplainB", "ExplainC"};
  const char* const serviceNames[3] = {"ServiceA", "ServiceB", "ServiceC"};
  for (Integer i = 0; i < 3; ++i) {
    ExplainTabs[i] = NewSheet(this, ExplainPages, explainNames[i], courseCaptions[i]);
    NewText(this, ExplainTabs[i], CommaToLines(kExplainTexts[i]), 8, 8, 230, 200);
  }
  AccountHelpBtn = MailFormButton(this, ExplainTabs[0], "AccountHelpBtn", "アカウントについて", 8, 220, 150);
  AccountHelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "34"); };
  GmailHelpBtn = MailFormButton(this, ExplainTabs[1], "GmailHelpBtn", "Gmail アカウントの取得", 8, 220, 170);
  GmailHelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "36"); };
  SignUpBtn = MailFormButton(this, ExplainTabs[1], "SignUpBtn", "Gmail に登録する", 8, 254, 170);
  SignUpBtn->OnClick = [this](TObject*) {
    OpenWebPage(IniReadStr(kMailSection, "GmailSignUpPage", "https://accounts.google.com/signup"));
    if (Frame2->NameEdit->CanFocus()) Frame2->NameEdit->SetFocus();
  };
  GmailSettingsBtn = MailFormButton(this, ExplainTabs[1], "GmailSettingsBtn", "Gmail の設定を開く", 8, 288, 170);
  GmailSettingsBtn->OnClick = [this](TObject*) {
    OpenWebPage(IniReadStr(kMailSection, "GmailSettingsPage", "https://mail.google.com/mail/#settings/fwdandpop"));
    if (NextBtn->CanFocus()) NextBtn->SetFocus();
  };

  // The service page.
  ServicePages = new TPageControl(this);
  ServicePages->SetName("ServicePages");
  ServicePages->SetParent(ServiceSheet);
  ServicePages->SetBounds(4, 4, 620, 360);
  for (Integer i = 0; i < 3; ++i) {
    ServiceTabs[i] = NewSheet(this, ServicePages, serviceNames[i], courseCaptions[i]);
    NewText(this, ServiceTabs[i], CommaToLines(kServiceTexts[i]), 16, 16, 560, 120);
  }
  ServiceHelpBtn = MailFormButton(this, ServiceTabs[1], "ServiceHelpBtn", "Gmail の POP・SMTP 設定", 16, 150, 200);
  ServiceHelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "38"); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName("Software\\Lettrio\\Dialogs");
  // Comes after the client size has been set, so that a placement kept from an earlier run is not
  // overwritten by the default 640 by 480.
  WinPlace1->RestorePlacement();

  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
}

void TMail_ConfigF::FormShow(TObject*) { Frame1->DataToDisp(CurHost); }

// Only the first activation starts the wizard over: it becomes active again each time one of its questions
// or editors closes.
void TMail_ConfigF::FormActivate(TObject*) {
  if (FActivated) return;
  FActivated = true;
  State.Activate(NewSetMd);
  ShowState();
  // Has to follow ShowState, which brings up the course page holding these buttons. The pointer
  // goes to A in the first setup and to B later.
  MoveMouseToControlInMail(NewSetMd ? ABtn : BBtn, 3, 3);
}

// Pages, tabs and buttons as the state says.
void TMail_ConfigF::ShowState() {
  TTabSheet* const pages[3] = {CourseSheet, AccountSheet, ServiceSheet};
  for (Integer i = 0; i < 3; ++i) pages[i]->SetTabVisible(i == State.Page);
  PageControl1->SetActivePage(pages[State.Page]);
  // With no course this is 0 - 1 = -1, which matches no index: both loops hide all course tabs,
  // and the test below keeps -1 from being used as an array index.
  const Integer tab = State.Course - kCourseA;
  for (Integer i = 0; i < 3; ++i) {
    ExplainTabs[i]->SetTabVisible(i == tab);
    ServiceTabs[i]->SetTabVisible(i == tab);
  }
  if (tab >= 0) {
    ExplainPages->SetActivePage(ExplainTabs[tab]);
    ServicePages->SetActivePage(ServiceTabs[tab]);
  }
  Frame1->SetVisible(State.Frame() == 1);
  Frame2->SetVisible(State.Frame() == 2);
  Frame1->SetEditable(State.Frame1Editable());
  RegBtn->SetVisible(State.RegisterVisible);
  PrevBtn->SetEnabled(State.Page != kConfigPageCourse);
  NextBtn->SetEnabled(State.Page != kConfigPageCourse);
}

// Courses A and C share Frame1, so a switch between them has to replace its contents, or C would
// start with the starter account's data. An empty T_HostData blanks the frame for C.
void TMail_ConfigF::Refill(Integer Course) {
  if (Course == kCourseA) {
    Frame1->DataToDisp(StarterHost);
  } else if (Course == kCourseB) {
    Frame2->DataToDisp(GmailCourseAccount(StarterHost));
  } else {
    Frame1->DataToDisp(T_HostData{});
  }
}

void TMail_ConfigF::CourseBtnClick(Integer Course) {
  // Returns before the state is touched, so the wizard stays on the course page and the remembered
  // course does not change.
  if (Course == kCourseA && !HasStarterHost(StarterHost)) {
    InfoMessage("お試し用のアカウントは設定されていません。B か C のコ－スで設定して下さい。");
    return;
  }
  // Refilling without a question is the normal case, since || skips the box when AsksBeforeRefill
  // is false. Answering no keeps the frame's contents but still moves on to the account page.
  if (!State.AsksBeforeRefill(Course) || AskYesNoBox("変更されています。", "クリア－しますか", true, 11)) {
    Refill(Course);
  }
  State.Choose(Course);
  ShowState();
  // Only after ShowState is Frame1 visible and editable, so the focus cannot be set any earlier.
  if (Course == kCourseC && Frame1->NameEdit->CanFocus()) Frame1->NameEdit->SetFocus();
}

void TMail_ConfigF::NextBtnClick(TObject*) {
  // A failed check leaves State as it was and the account page showing. Course A skips the check
  // because its account is not typed in by the user.
  if (State.Page == kConfigPageAccount && State.ChecksAccount()) {
    TZHosuto1Fm* frame = State.Frame() == 2 ? Frame2 : Frame1;
    if (!frame->InpData_Check()) return;
  }
  State.Next();
  ShowState();
}

void TMail_ConfigF::PrevBtnClick(TObject*) {
  State.Prev();
  ShowState();
}

// The account goes on top of a copy of the account list, which the account list editor shows; only its
// "登録" saves the list, so that a cancel leaves the saved list and the current account as they were.
void TMail_ConfigF::RegBtnClick(TObject*) {
  T_HostData account;
  // Course A registers StarterHost itself and not the text shown in Frame1; the other courses read
  // their frame back.
  if (State.Course == kCourseA) {
    account = StarterHost;
  } else {
    (State.Frame() == 2 ? Frame2 : Frame1)->DispToData(account);
  }
  TStringList lines;
  lines.Assign(&HostList);
  PutHostFirst(&lines, account);
  // Setting the modal result closes the wizard in either case; a cancel in the editor does not
  // lead back to the pages but ends the wizard as not registered.
  SetModalResult(ShowHostListEditor(&lines) ? mrOk : mrNo);
}

bool ShowMailConfig() {
  // Application is the owner, yet the unique_ptr deletes the form on return, and a destroyed
  // component removes itself from its owner. The placement must be saved before that, and it is
  // saved whether or not the user registered.
  std::unique_ptr<TMail_ConfigF> form(new TMail_ConfigF(Application));
  const bool registered = form->ShowModal() == mrOk;
  form->WinPlace1->SavePlacement();
  return registered;
}

void InstallMailSetupScreens() {
  TMailSetupOpeners openers;
  openers.MailConfig = [] { return ShowMailConfig(); };
  // The lambda settles on the call without a list, while RegBtnClick passes its own list to the
  // same editor.
  openers.MailHostM = [] { return ShowHostListEditor(); };
  openers.MailIraiM = [] { return ShowContactBookEditor(); };
  openers.SetupOrTrial = ShowSetupOrTrial;
  openers.ContinueInMail = ShowContinueInMail;
  SetMailSetupOpeners(std::move(openers));
}

namespace {

// A program that links the wizard gets it behind the openers from the start.
const bool kInstalled = (InstallMailSetupScreens(), true);

}  // namespace
