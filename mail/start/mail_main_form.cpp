/*
 * Builds the main window in code and runs the program's start from its events. The constructor
 * makes the controls, sets the handlers and ends in FormCreate, which loads the settings that
 * FormDestroy later stores. The first activation offers the setup while NewSetMd is set, then acts
 * on MailProgramArgs. FExitCode carries the outcome out of the form, so it is set before Close in
 * each branch that has a result to report.
 */
#include "mail/start/mail_main_form.h"

#include "base/folders.h"
#include "base/help.h"
#include "base/ini_settings.h"
#include "base/shipped_glyphs.h"
#include "base/sounds.h"
#include "mail/start/lettrio_jobs.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_config_opener.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_program.h"
#include "mail/mail_sounds.h"
#include "mail/start/mail_start.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_ctrls.h"

std::vector<AnsiString> MailProgramArgs;
TLettrioF* LettrioF = nullptr;

namespace {

const char* const kFormSection = "LettrioF";
const char* const kSoundKey = "SoundOnFlg";

}  // namespace

TLettrioF::TLettrioF(TComponent* AOwner) : TForm(AOwner) {
  SetName("LettrioF");
  SetCaption("食事バランス（送受信）");
  SetBorderStyle(bsSingle);
  SetPosition(poScreenCenter);
  SetClientWidth(320);
  SetClientHeight(168);

  auto button = [this](const char* Name, const char* Caption, Integer Left, Integer Top, Integer Width,
                       Integer Height, TNotifyEvent Click) {
    auto* b = new TButton(this);
    b->SetName(Name);
    b->SetParent(this);
    b->SetBounds(Left, Top, Width, Height);
    b->SetCaption(Caption);
    b->OnClick = std::move(Click);
    return b;
  };

  TitleLbl = new TLabel(this);
  TitleLbl->SetName("TitleLbl");
  TitleLbl->SetParent(this);
  TitleLbl->SetBounds(16, 12, 250, 24);
  TitleLbl->Font()->SetSize(14);
  TitleLbl->SetCaption("食事バランス（送受信）");

  SoundBtn = new TSpeedButton(this);
  SoundBtn->SetName("SoundBtn");
  SoundBtn->SetParent(this);
  SoundBtn->SetBounds(280, 12, 24, 24);
  LoadSoundSwitchGlyph(SoundBtn);
  SoundBtn->SetHint("音の入・切");
  SoundBtn->OnClick = [this](TObject*) { ToggleSoundSwitch(SoundBtn); };

  RecvBtn = button("RecvBtn", "受信", 16, 48, 136, 48, [](TObject*) {
    // The openers are looked up at the click, not when the form is built. An empty std::function
    // would throw when called, hence the test.
    const TMailJobs& jobs = MailJobOpeners();
    if (jobs.Recv) jobs.Recv();
  });
  RecvBtn->Font()->SetSize(14);
  ConfigBtn = button("ConfigBtn", "設定", 168, 48, 136, 48, [](TObject*) { MailConfig_Call(); });
  ConfigBtn->Font()->SetSize(14);
  IraiBtn = button("IraiBtn", "連絡", 16, 112, 64, 40, [](TObject*) { MailIraiM_Call(); });
  HostBtn = button("HostBtn", "送信", 88, 112, 64, 40, [](TObject*) { MailHostM_Call(); });
  HelpBtn = button("HelpBtn", "?", 168, 112, 40, 40,
                   [](TObject*) { ShowHelpContext(0, "2"); });
  CloseBtn = button("CloseBtn", "終了", 216, 112, 88, 40, [this](TObject*) { Close(); });

  // The handlers and LettrioF are set before DoCreate, because DoCreate fires OnCreate and
  // FormCreate's work may look for the form through the global.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  LettrioF = this;
  DoCreate();
}

TLettrioF::~TLettrioF() {
  // Runs FormDestroy while the form's own members still exist; the base destructor would be too
  // late. The global is cleared only if no other form has taken it over.
  DoDestroy();
  if (LettrioF == this) LettrioF = nullptr;
}

void TLettrioF::FormCreate(TObject*) {
  // Must precede the use of ProgramFolder in the help file's path.
  EnsureProgramFolders();
  SoundSwitch = IniReadBool(kFormSection, kSoundKey, true);
  SetApplicationHelpFile(ProgramFolder + "\\MyMailHelpPj.chm");
  Application->SetHelpFile(ApplicationHelpFile());
  MailCabinetExt = ".cab";
  LoadMailSettings();
  // Copied after the load and before FormActivate can clear NewSetMd, so it keeps the value the
  // flag had at start.
  MailRecvRecentDefault = NewSetMd;
}

void TLettrioF::FormActivate(TObject*) {
  if (FStarted) return;
  // Set before the first dialog: its closing activates the form again while this call is still
  // running.
  FStarted = true;
  ShowSoundSwitch(SoundBtn);
  CheckOnline();
  if (NewSetMd &&
      !AskSetupOrTrial("メ－ルホストの設定", "送受信の為,メ－ルの設定が必要です。,お試しで続行もできます。", 18)) {
    // Reached when the trial was not chosen. A cancelled setup ends the program with its own code
    // and leaves NewSetMd set, as choosing the trial does.
    if (!MailConfig_Call()) {
      FExitCode = kMailExitSetupDeclined;
      Close();
      return;
    }
    NewSetMd = false;
  }
  PlaySoundNoInMail(10);
  switch (MailStartAction(MailProgramArgs)) {
    case msaCommand:
      FExitCode = MailComd_Call();
      Close();
      break;
    case msaClose:
      Close();
      break;
    case msaStayOpen:
      break;
  }
}

int TLettrioF::MailComd_Call() {
  // The leading :: picks the free function, which this method's name would otherwise hide. Without
  // a second argument the command is empty.
  const int code = ::MailComd_Call(MailProgramArgs.size() > 1 ? MailProgramArgs[1] : AnsiString(), MailJobOpeners());
  ShowSoundSwitch(SoundBtn);
  return code;
}

void TLettrioF::FormDestroy(TObject*) {
  PlaySoundNoInMail(4);
  IniWriteBool(kFormSection, kSoundKey, SoundSwitch);
  SaveMailSettings();
}
