#include "app/main/tavelin_app.h"

#include "app/body_metrics.h"
#include "app/clients/dish_cache.h"
#include "app/clients/dish_select.h"
#include "app/clients/goal_wizard.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/monthly_record.h"
#include "app/main/data_folder.h"
#include "app/main/main_menu.h"
#include "app/main/tavelin_seams.h"
#include "app/starter_fill.h"
#include "services/help_dfn.h"
#include "base/print_job.h"
#include "base/screen_services.h"
#include "db/remote/remote_session.h"
#include "platform/os/named_mutex.h"
#include "platform/rtl/format.h"
#include "platform/vcl/application.h"

const char kTavelinMutexName[] = "Tavelin_Mutex";

namespace {

// However the run ends: the forms and the data module go (each OnDestroy first), then the exit procedures,
// the last of which shows the task bar again.
struct TRunEnd {
  ~TRunEnd() {
    Application->DestroyForms();
    RunExitProcs();
  }
};

bool IsSet(const char* Value) { return Value != nullptr && *Value != '\0'; }

// The units that start with the program, and the seams the screens call through (app/main/tavelin_seams.h).
void InstallProgramServices() {
  StartPbasicUnit();
  InitPrinterUtils();
  AddExitProc(DonePrinterUtils);
  InstallTavelinSeams();
}

}  // namespace

int TavelinMain(const std::function<void()>& StartWindows) {
  TInstanceMutex mutex(kTavelinMutexName);
  if (!mutex.First()) return 0;
  if (StartWindows) StartWindows();
  TRunEnd end;
  // Added first, so that it runs last, on the normal end as on Halt.
  AddExitProc(ShowTaskBar);

  Application->Initialize();
  Application->SetTitle("Tavelin 2.0");
  ProgDesc = "「食事バランス」を整えるプログラム";
  HelpFileName = "TavHlp.chm";
  Application->SetHelpFile(HelpFileName);
  VersionText = Format("ver %S", {"1.10"});
  NoteScreenSize();
  Application->Initialize();
  Application->SetTitle("食事バランス");
  ProgDesc = "「食事バランス」を整えるプログラム";
  InstallProgramServices();
  ProgramDisplayName = Application->Title();
  PrepareDataFolder("ZimData", "DBSJ", 0);

  try {
    TD_M1* module = nullptr;
    Application->CreateForm(module);
  } catch (...) {
    Application->HandleException(Application);
    return 1;
  }
  TRy_Menue1F* menu = nullptr;
  Application->CreateForm(menu);
  Application->CreateForm(LSelKonF);
  Application->CreateForm(Ry_CkDayF);
  Application->CreateForm(HelpDfnF);
  Application->CreateForm(Ry_MokuhyouF);
  Application->Run();
  return 0;
}

std::string NoDisplayLine(const std::function<const char*(const char* Name)>& Variable) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (IsSet(Variable(name))) return "";
  }
  return "Tavelin needs a screen: start it on a desktop, or with QT_QPA_PLATFORM=offscreen to run it without "
         "one";
}
