// The fixture of the start-up tests: the mail program in a folder of the test's own on drive C
// (C:\LettrioRun\Prog\Lettrio.exe, its settings file beside it), the ten tables made where a test wants
// them, the machine online, and the setup openers and job openers each test puts in place given back
// afterwards, with the program's folders, the data module's edition and the mail settings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "app/data_module.h"
#include "app/schema.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "db/components/component_test_fixture.h"
#include "mail/start/lettrio_jobs.h"
#include "mail/start/lettrio_seams.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_config_opener.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_program.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/dialogs.h"
#include "services/program_state_test_util.h"

class LettrioTest : public ComponentTest {
 protected:
  static constexpr const char* kRoot = "C:\\LettrioRun";
  static constexpr const char* kProgram = "C:\\LettrioRun\\Prog";
  static constexpr const char* kProgramDb = "C:\\LettrioRun\\Prog\\DBSJ";

  LettrioTest() : FOpeners(MailSetupOpeners()), FJobs(MailJobOpeners()) {
    RemoveRoot();
    ForceDirectories(kProgram);
    SetProgramFileName(AnsiString(kProgram) + "\\Lettrio.exe");
    ProgramFolder.clear();
    SetProgramFoldersInMail();
    DialogService().Reset();
    InstallLettrioSeams();
    SetOnlineProbe([] { return true; });
    CurDbDir.clear();
    NewSetMd = true;
  }
  ~LettrioTest() override {
    SetMailSetupOpeners(FOpeners);
    MailJobOpeners() = FJobs;
    SetDataModuleEdition({});
    SetOnlineProbe(nullptr);
    DialogService().Reset();
    HostList.Clear();
    IraiList.Clear();
    CurDbDir.clear();
    FreeEngine();
    RemoveRoot();
    SetProgramFileName("");
  }
  static void RemoveRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(kRoot), ignored);
  }

  // The setup screens and questions as Change leaves them.
  static void InstallOpeners(const std::function<void(TMailSetupOpeners&)>& Change) {
    TMailSetupOpeners openers = MailSetupOpeners();
    Change(openers);
    SetMailSetupOpeners(std::move(openers));
  }

  // The settings file holds these lines and nothing else.
  static void Store(const std::string& Lines) { std::ofstream(HostPath(ProgramIniFileName())) << Lines; }
  static AnsiString IniText() {
    std::ifstream in(HostPath(ProgramIniFileName()));
    std::stringstream text;
    text << in.rdbuf();
    return Utf8ToCp932(text.str());
  }

  // The ten tables of the schema, empty, encrypted with Password, in Folder (made); the engine freed after.
  static void MakeTables(const AnsiString& Folder, const AnsiString& Password) {
    ForceDirectories(Folder);
    Session()->SetActive(true);
    CreateSchemaTables(Folder, Password);
    FreeEngine();
  }

 private:
  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState FKeptState;
  TMailSetupOpeners FOpeners;
  TMailJobs FJobs;
};
