// The fixture of the setup screens' tests: a program folder of its own on drive C with no settings file,
// empty program-wide accounts and contacts, no starter account, the first setup pending, every dialog
// scripted (an unused script fails the test), the sounds heard into a list and no window placement kept
// from an earlier dialog.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/folders.h"
#include "base/heard_sounds.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/settings_file_fixture.h"
#include "base/text_files.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_config.h"
#include "mail/start/password_scramble.h"
#include "platform/os/registry.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/dialogs.h"
#include "services/program_state_test_util.h"

class MailSetupTest : public SettingsFileTest {
 protected:
  MailSetupTest() : SettingsFileTest("C:\\MailSetup") {}
  void SetUp() override {
    SettingsFileTest::SetUp();
    ProgramFolder = "C:\\MailSetup";
    // The trace files go to the text folder: this test's, never one an earlier test left or the drive's root.
    BTextFolder = ForceFolder(ProgramFolder + "\\btext");
    SetPasswordScrambleKey("");
    HostList.Clear();
    IraiList.Clear();
    CurHost = T_HostData{};
    CurIrai = TIRI_Data{};
    StarterHost = T_HostData{};
    NewSetMd = true;
    MailConfigCourseBefore = -1;
    TRegistry registry;
    registry.DeleteKey("Software\\Lettrio\\Dialogs");
    DialogService().Reset();
    SetMousePos(7, 9);
  }
  void TearDown() override {
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
    SettingsFileTest::TearDown();
  }

  static std::string ReadRaw(const AnsiString& Path) {
    std::ifstream in(HostPath(Path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The saved account list read back, passwords unscrambled.
  static std::vector<AnsiString> SavedHostLines() {
    TStringList raw;
    LoadTextFile(&raw, MailHostFileName(), false);
    std::vector<AnsiString> lines;
    for (Integer i = 0; i < raw.Count(); ++i) {
      if (!raw.Strings(i).empty()) lines.push_back(ScrambleHostLine(raw.Strings(i), kScramblePasswordRead));
    }
    return lines;
  }
  // Five accounts "N1".."N5" with users "u1".."u5", saved and loaded as the program has them.
  static void SaveFiveHosts() {
    HostList.Clear();
    for (int i = 1; i <= 5; ++i) {
      const std::string n = std::to_string(i);
      HostList.Add("N" + n + ",smtp.x.jp,587,pop.x.jp,995,u" + n + ",a" + n + "@x.jp,0,pw" + n);
    }
    ASSERT_TRUE(SaveHostList(MailHostFileName()));
  }

  THeardSounds Sounds;

 private:
  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState FKeptState;
};
