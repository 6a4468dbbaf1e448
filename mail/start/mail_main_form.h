// TLettrioF, the mail program's main form: it loads the mail settings when it is made, and once it shows it
// offers the first setup and runs the command of the program's arguments, after which it closes and so ends
// the program. Started with one argument it stays open with its buttons: receive, setup, the contact book,
// the account list, close, help and the sound switch. It writes the sound switch and the mail settings when
// it goes. Main thread only.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TButton;
class TLabel;
class TSpeedButton;

// The program's arguments without the program name, as the main form and the data module read them. The
// entry routine sets them before the forms are made.
extern std::vector<AnsiString> MailProgramArgs;

class TLettrioF : public TForm {
 public:
  explicit TLettrioF(TComponent* AOwner);
  ~TLettrioF() override;
  AnsiString ClassName() const override { return "TLettrioF"; }

  TLabel* TitleLbl;
  TButton* RecvBtn;     // "受信": MailRecv_Call
  TButton* ConfigBtn;   // "設定": the setup wizard
  TButton* IraiBtn;     // "連絡": the contact book editor
  TButton* HostBtn;     // the small "送信": the account list editor
  TButton* CloseBtn;    // "終了"
  TButton* HelpBtn;     // help topic "2"
  TSpeedButton* SoundBtn;  // the sound switch

  // The process's exit code as the form's work left it (kMailExit..., mail_start.h).
  int ExitCode() const { return FExitCode; }

  void FormCreate(TObject* Sender);
  // Runs its work the first time only: a modal screen closing makes the form active again.
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // Splits the second argument and runs its job; the exit code.
  int MailComd_Call();

 private:
  bool FStarted = false;
  int FExitCode = 0;
};

extern TLettrioF* LettrioF;
