/*
 * Starts the program in a fixed order with two early exits, leaving the undoing to stack objects
 * whose destructors run in reverse order.
 */
#include "mail/start/lettrio_app.h"

#include "app/data_module.h"
#include "services/yes_or_no3.h"
#include "mail/start/mail_data_module.h"
#include "mail/start/mail_main_form.h"
#include "mail/mail_program.h"
#include "mail/start/mail_start.h"
#include "platform/os/named_mutex.h"
#include "platform/vcl/application.h"

const char kLettrioMutexName[] = "Lettrio_Mutex";
const char kLettrioTitle[] = "食事バランス（送受信）";

namespace {

// Frees the forms and the data module and gives the data module back its own edition, however the run ends.
struct TRunEnd {
  ~TRunEnd() {
    Application->DestroyForms();
    SetDataModuleEdition({});
  }
};

}  // namespace

int LettrioMain(const std::vector<AnsiString>& Args, const std::function<void()>& StartWindows) {
  TInstanceMutex mutex(kLettrioMutexName);
  if (!mutex.First()) return kMailExitDone;
  if (StartWindows) StartWindows();
  Application->Initialize();
  Application->SetTitle(kLettrioTitle);
  SetProgramFoldersInMail();
  FirstRunDatabaseCopy();

  // Declared after the mutex, so its destructor frees the forms and data module while the mutex is
  // still held; declared before the edition is set, so a throw from there on also resets it.
  TRunEnd end;
  MailProgramArgs = Args;
  UseMailDataModule(Args);
  // Only a failure to create the data module becomes an exit code; exceptions from the later steps
  // pass to the caller.
  try {
    TD_M1* module = nullptr;
    Application->CreateForm(module);
  } catch (...) {
    Application->HandleException(Application);
    return kMailExitJobFailed;
  }
  TLettrioF* form = nullptr;
  Application->CreateForm(form);
  TYesOrNo3F* question = nullptr;
  Application->CreateForm(question);
  Application->Run();
  // The exit code is read before the destructor of end frees the form.
  return form->ExitCode();
}
