// The main program's entry routine on an empty fixed drive: the first run copies the data folder beside the
// program there, opens the ten tables without a question, makes the data module and the five long-lived
// forms in order, greets once and then shows the menu; a second run does not greet. A second instance, in this
// process and as the staged program, ends at once while the first holds the mutex, and the staged program
// without any screen says how to run it and ends with an error.
#include "app/main/tavelin_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/clients/goal_help.h"
#include "app/data_module.h"
#include "app/main/main_menu.h"
#include "app/main/main_menu_test_fixture.h"
#include "app/schema.h"
#include "controls/shine_speed_button.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "db/components/table_component.h"
#include "platform/os/named_mutex.h"
#include "platform/os/process.h"
#include "platform/rtl/files.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/test_harness.h"

namespace {

using Texts = std::vector<AnsiString>;

const std::string kStagedTavelin = std::string(TAVELIN_STAGE_DIR) + "/Tavelin";

class TavelinMainTest : public TavelinProgramTest {
 protected:
  TavelinMainTest() {
    Application->OnIdle = [this](TObject*, bool&) {
      // Reached once the menu is up: what the run made is noted, and the user ends it.
      if (Ry_Menue1F == nullptr || !Ry_Menue1F->Showing()) return;
      ++menusShown;
      made.clear();
      for (int i = 0; i < Application->ComponentCount(); ++i) {
        made.push_back(Application->Components(i)->ClassName());
      }
      tablesOpen = 0;
      for (Integer t = 0; t < kSchemaTableCount; ++t) {
        if (D_M1->Table(static_cast<TSchemaTableId>(t))->Active()) ++tablesOpen;
      }
      taskBarHidden = TaskBarHidden();
      PressControl(Ry_Menue1F->SbEnd);
    };
  }
  ~TavelinMainTest() override { Application->OnIdle = nullptr; }

  static Texts FormsShown() {
    Texts forms;
    for (const TDialogRequest& r : DialogService().Requests()) forms.push_back(r.FormClass);
    return forms;
  }

  int menusShown = 0;
  Texts made;
  Integer tablesOpen = 0;
  bool taskBarHidden = false;
};

TEST_F(TavelinMainTest, TheFirstRunCopiesTheDataFolderOpensTheTablesAndGreetsOnce) {
  ASSERT_FALSE(DirectoryExists(kFixedData));
  DialogService().ActOnNextForm<TRy_KjinJpF>([](TRy_KjinJpF* f) {
    EXPECT_EQ(f->Redit->Color(), static_cast<TColor>(16515050));
    PressControl(f->NextBtn);
  });
  EXPECT_EQ(TavelinMain(), 0);
  EXPECT_EQ(menusShown, 1);
  EXPECT_EQ(FormsShown(), Texts{"TRy_KjinJpF"});
  EXPECT_EQ(made, (Texts{"TD_M1", "TRy_Menue1F", "TLSelKonF", "TRy_CkDayF", "THelpDfnF", "TRy_MokuhyouF"}));
  EXPECT_EQ(tablesOpen, kSchemaTableCount);
  EXPECT_TRUE(FileExists("C:\\Zimra\\ZimData\\DBSJ\\K_Karada.dat"));
  EXPECT_TRUE(FileExists("C:\\Zimra\\ZimData\\btext\\Tavelin.Dfn"));
  EXPECT_EQ(CurDbDir, "C:\\Zimra\\ZimData\\DBSJ");
  EXPECT_EQ(Application->Title(), "食事バランス");
  EXPECT_EQ(VersionText, "ver 1.10");
  EXPECT_EQ(Application->HelpFile(), ProgramFolder + "\\TavHlp.chm");
  // The offscreen screen is 800 pixels high: hidden while the menu was up, shown again at the end.
  EXPECT_TRUE(taskBarHidden);
  EXPECT_FALSE(TaskBarHidden());
  // Everything made for the run is gone, and the mutex is free for the next one.
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_EQ(D_M1, nullptr);
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, false, kTavelinMutexName), 0u);
  EXPECT_TRUE(IniReadBool(kMenuSection, "ApFirstIniF", false));

  // The next run goes straight to the menu.
  DialogService().Reset();
  EXPECT_EQ(TavelinMain(), 0);
  EXPECT_EQ(menusShown, 2);
  EXPECT_EQ(FormsShown(), Texts{});
  EXPECT_EQ(tablesOpen, kSchemaTableCount);
}

TEST_F(TavelinMainTest, ASecondInstanceEndsAtOnceWhileTheFirstHoldsTheMutex) {
  {
    const THandle first = CreateMutex(false, kTavelinMutexName);
    ASSERT_NE(first, 0u);
    bool windows = false;
    EXPECT_EQ(TavelinMain([&] { windows = true; }), 0);
    EXPECT_FALSE(windows);
    EXPECT_EQ(menusShown, 0);
    EXPECT_EQ(Application->ComponentCount(), 0);
    EXPECT_FALSE(DirectoryExists(kFixedData));
    CloseHandle(first);
  }

  // The staged program as the first instance, its database already on the fixed drive: it greets and waits
  // for a person, holding the mutex.
  std::filesystem::create_directories(HostPath("C:\\Zimra\\ZimData"));
  std::filesystem::copy(std::string(TAVELIN_STAGE_DIR) + "/DBSJ", HostPath("C:\\Zimra\\ZimData\\DBSJ"),
                        std::filesystem::copy_options::recursive);
  const THandle first = StartProcess(WinPath(kStagedTavelin), {});
  ASSERT_NE(first, 0u);
  // Each handle found is closed: one left open would hold the name in this process after the test.
  THandle held = 0;
  for (int i = 0; i < 400 && (held = OpenMutex(MUTEX_ALL_ACCESS, false, kTavelinMutexName)) == 0; ++i) {
    if (WaitForSingleObject(first, 50) == WAIT_OBJECT_0) break;
  }
  EXPECT_NE(held, 0u);
  if (held != 0) CloseHandle(held);

  const THandle second = StartProcess(WinPath(kStagedTavelin), {});
  ASSERT_NE(second, 0u);
  const DWORD waited = WaitForSingleObject(second, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(second, 99);
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  DWORD exitCode = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(second, exitCode));
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(second);

  EXPECT_TRUE(GetExitCodeProcess(first, exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE) << "the first instance left its message loop";
  TerminateProcess(first, 9);
  // Gone before the next test: until it has ended it holds the mutex, and the next run in this process would
  // take itself for a second instance.
  EXPECT_EQ(WaitForSingleObject(first, 20000), WAIT_OBJECT_0);
  CloseHandle(first);
}

TEST(TavelinDisplayTest, WithoutAnyScreenTheProgramSaysHowToRunItAndFails) {
  const struct {
    std::map<std::string, std::string> Env;
    bool Runs;
  } cases[] = {
      {{}, false},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Env.empty() ? std::string("none") : c.Env.begin()->first);
    const std::string line = NoDisplayLine([&](const char* name) -> const char* {
      const auto it = c.Env.find(name);
      return it == c.Env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(line.empty(), c.Runs) << line;
    if (!c.Runs) {
      EXPECT_NE(line.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
    }
  }

  // The staged program started with none of the three.
  const std::string errors = std::string(TAVELIN_TEST_SANDBOX) + "/no_display.txt";
  const THandle process =
      StartProcess("sh", {"-c", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$0\" 2> \"$1\"",
                          AnsiString(kStagedTavelin), AnsiString(errors)});
  ASSERT_NE(process, 0u);
  const DWORD waited = WaitForSingleObject(process, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process, 99);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, exitCode));
  EXPECT_EQ(exitCode, 2u);
  CloseHandle(process);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), NoDisplayLine([](const char*) { return nullptr; }) + "\n");
}

}  // namespace
