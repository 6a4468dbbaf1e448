// The fixture of the main program's tests: a program folder of the test's own on drive C whose path holds
// blanks ("C:\Tav Prog\ZimData\Tavelin.exe"), filled with the staged data folder's contents but for the
// executables (the tables, texts, sounds and settings files), no data folder on the fixed drive, and the
// program's folders, openers and dialog scripts given back afterwards, with the long-lived forms that the
// menu's screens made for themselves gone as they go at the program's end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main/main_menu.h"
#include "app/main/tavelin_seams.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/screen_services.h"
#include "db/components/component_test_fixture.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "services/program_state_test_util.h"

class TavelinProgramTest : public ComponentTest {
 protected:
  static constexpr const char* kProgRoot = "C:\\Tav Prog";
  static constexpr const char* kProgram = "C:\\Tav Prog\\ZimData";
  static constexpr const char* kFixedData = "C:\\Zimra";

  TavelinProgramTest() : FOpeners(MenuOpeners()) {
    RemoveFolders();
    namespace fs = std::filesystem;
    const fs::path program(HostPath(kProgram));
    fs::create_directories(program);
    for (const fs::directory_entry& entry : fs::directory_iterator(TAVELIN_STAGE_DIR)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory()) {
        fs::copy(entry.path(), program / name, fs::copy_options::recursive);
      } else if (entry.path().extension() == ".INI") {
        fs::copy(entry.path(), program / name);
      }
    }
    SetProgramFileName(AnsiString(kProgram) + "\\Tavelin.exe");
    ProgramFolder.clear();
    DialogService().Reset();
    InstallTavelinSeams();
  }
  ~TavelinProgramTest() override {
    Application->DestroyForms();
    MenuOpeners() = FOpeners;
    DialogService().Reset();
    ShowTaskBar();
    FreeEngine();
    RemoveFolders();
    SetProgramFileName("");
  }
  static void RemoveFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(kProgRoot), ignored);
    std::filesystem::remove_all(HostPath(kFixedData), ignored);
  }
  // The program's settings file gets these lines after what it holds.
  static void AddSettings(const std::string& Lines) {
    std::ofstream(HostPath(ProgramIniFileName()), std::ios::app) << Lines;
  }
  // The database of the program folder, named in the settings, so the data module opens it without asking.
  static void UseProgramDatabase() {
    IniWriteStr("D_M1", "AppDBASEDunit", AnsiString(kProgram) + "\\DBSJ");
  }

 private:
  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState FKeptState;
  TMenuOpeners FOpeners;
};
