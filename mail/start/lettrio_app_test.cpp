// The entry routine as the main program runs it: for each command line the job it runs and the exit code,
// the setup offered while no account is registered, the main form staying open for one argument, and a
// second instance, in this process and as the staged program, ending at once while the first holds the mutex.
#include "mail/start/lettrio_app.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/sounds.h"
#include "mail/start/lettrio_test_fixture.h"
#include "mail/start/mail_main_form.h"
#include "mail/start/mail_start.h"
#include "platform/os/named_mutex.h"
#include "platform/os/process.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/test_harness.h"

namespace {

using Texts = std::vector<AnsiString>;

class LettrioMainTest : public LettrioTest {
 protected:
  LettrioMainTest() {
    MakeTables(kProgramDb, kDefaultTablePassword);
    Application->OnIdle = [this](TObject*, bool&) {
      // Reached only while the main form stays open: the user closes it.
      if (LettrioF == nullptr || !LettrioF->Showing()) return;
      stayedOpen = true;
      PressControl(LettrioF->CloseBtn);
    };
    MailJobOpeners().Pak = [this](const AnsiString& Kcode, const AnsiString& Day, const AnsiString& Days) {
      ran.push_back("pak " + Kcode + " " + Day + " " + Days);
      return jobSucceeds;
    };
    MailJobOpeners().Recv = [this] {
      ran.push_back("recv");
      return jobSucceeds;
    };
  }
  ~LettrioMainTest() override { Application->OnIdle = nullptr; }

  // The setup offer answers Trial (else "今、設定する") and the wizard Registered; both are noted in ran.
  void ScriptSetup(bool Trial, bool Registered) {
    InstallOpeners([this, Trial, Registered](TMailSetupOpeners& o) {
      o.SetupOrTrial = [this, Trial](const AnsiString& Title, const AnsiString& Message, Integer FontSize) {
        ran.push_back("offer " + Title + "|" + Message + "|" + IntToStr(FontSize));
        return Trial;
      };
      o.MailConfig = [this, Registered] {
        ran.push_back("wizard");
        // The wizard closing makes the main form active again, which must not start its work anew.
        Screen->SetActiveForm(nullptr);
        Screen->SetActiveForm(LettrioF);
        return Registered;
      };
    });
  }

  Texts ran;
  bool jobSucceeds = true;
  bool stayedOpen = false;
};

TEST_F(LettrioMainTest, EachCommandLineRunsItsJobAndEndsWithItsExitCode) {
  struct Case {
    Texts args;
    bool succeeds;
    Texts ran;
    int exitCode;
    bool malformedMessage;
    bool staysOpen;
  } cases[] = {
      {{"dpath", "0,C1,40202,7"}, true, {"pak C1 40202 7"}, kMailExitDone, false, false},
      {{"dpath", "0,C1,40202,7"}, false, {"pak C1 40202 7"}, kMailExitJobFailed, false, false},
      {{"dpath", "1,2,3,4"}, true, {"recv"}, kMailExitDone, false, false},
      {{"dpath", "1,2,3,4"}, false, {"recv"}, kMailExitJobFailed, false, false},
      {{"dpath", "0,C1,40202"}, true, {}, kMailExitMalformed, true, false},
      {{"dpath", "x,a,b,c"}, true, {}, kMailExitMalformed, false, false},
      {{}, true, {}, kMailExitDone, false, false},
      {{"dpath"}, true, {}, kMailExitDone, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? AnsiString("none") : c.args.back());
    Store("[Mail]\nNewSetMd=0\n");
    DialogService().Reset();
    if (c.malformedMessage) DialogService().AnswerNextMessage(mrOk);
    ran.clear();
    stayedOpen = false;
    jobSucceeds = c.succeeds;
    EXPECT_EQ(LettrioMain(c.args), c.exitCode);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(stayedOpen, c.staysOpen);
    EXPECT_EQ(DialogService().Requests().size(), c.malformedMessage ? 1u : 0u);
    if (c.malformedMessage) {
      EXPECT_EQ(DialogService().LastRequest().Text, "引数が異常です");
    }
    // Everything made for the run is gone, and the mutex is free for the next one.
    EXPECT_EQ(Application->ComponentCount(), 0);
    EXPECT_EQ(D_M1, nullptr);
    EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, false, kLettrioMutexName), 0u);
    EXPECT_EQ(IniReadStr("D_M1", "AppDBASEDir", ""), kProgramDb);
  }
}

TEST_F(LettrioMainTest, TheSetupIsOfferedUntilAnAccountIsRegistered) {
  const AnsiString offer =
      "offer メ－ルホストの設定|送受信の為,メ－ルの設定が必要です。,お試しで続行もできます。|18";
  struct Case {
    bool trial, registered;
    Texts ran;
    int exitCode;
    bool newSetMdAfter;
  } cases[] = {
      {true, false, {offer, "recv"}, kMailExitDone, true},
      {false, true, {offer, "wizard", "recv"}, kMailExitDone, false},
      {false, false, {offer, "wizard"}, kMailExitSetupDeclined, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    Store("");
    ran.clear();
    ScriptSetup(c.trial, c.registered);
    EXPECT_EQ(LettrioMain({"dpath", "1,2,3,4"}), c.exitCode);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(IniReadBool("Mail", "NewSetMd", true), c.newSetMdAfter);
    // Receiving starts with "recent:" ticked while the setup was pending at start.
    EXPECT_TRUE(MailRecvRecentDefault);
  }
  // Once registered, nothing is offered.
  Store("[Mail]\nNewSetMd=0\n");
  ran.clear();
  EXPECT_EQ(LettrioMain({"dpath", "1,2,3,4"}), kMailExitDone);
  EXPECT_EQ(ran, Texts{"recv"});
  EXPECT_FALSE(MailRecvRecentDefault);
}

TEST_F(LettrioMainTest, AFolderWithoutTheTablesShowsTheEngineErrorAndEndsAsFailed) {
  std::filesystem::remove_all(HostPath(kProgramDb));
  ForceDirectories(kProgramDb);
  Store("[Mail]\nNewSetMd=0\n");
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_EQ(LettrioMain({"dpath", "1,2,3,4"}), kMailExitJobFailed);
  EXPECT_TRUE(ran.empty());
  ASSERT_EQ(DialogService().Requests().size(), 1u);
  EXPECT_NE(DialogService().LastRequest().Text.find("Rdata"), AnsiString::npos) << Cp932ToUtf8(DialogService().LastRequest().Text);
  // Nothing was made in the folder, and a module that never connected remembers no folder.
  EXPECT_FALSE(std::filesystem::exists(HostPath(AnsiString(kProgramDb) + "\\Rdata.dat")));
  EXPECT_EQ(IniReadStr("D_M1", "AppDBASEDir", ""), "");
  EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST_F(LettrioMainTest, ASecondInstanceEndsAtOnceWhileTheFirstHoldsTheMutex) {
  Store("[Mail]\nNewSetMd=0\n");
  const THandle first = CreateMutex(false, kLettrioMutexName);
  ASSERT_NE(first, 0u);
  bool windows = false;
  EXPECT_EQ(LettrioMain({"dpath", "0,C1,40202,7"}, [&] { windows = true; }), kMailExitDone);
  EXPECT_FALSE(windows);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_EQ(IniReadStr("D_M1", "AppDBASEDir", ""), "");

  // The staged program: were it not to end at once, it would wait for an answer to the setup offer.
  const THandle process = StartProcess(WinPath(TAVELIN_STAGED_LETTRIO), {"dpath", "0,C1,40202,7"});
  ASSERT_NE(process, 0u);
  const DWORD waited = WaitForSingleObject(process, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process, 99);
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  DWORD exitCode = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(process, exitCode));
  EXPECT_EQ(exitCode, static_cast<DWORD>(kMailExitDone));
  CloseHandle(process);
  CloseHandle(first);
}

TEST_F(LettrioMainTest, TheMainFormShowsItsButtons) {
  Store("[Mail]\nNewSetMd=0\n[LettrioF]\nSoundOnFlg=0\n");
  std::unique_ptr<TLettrioF> form(new TLettrioF(nullptr));
  MailProgramArgs = {"dpath"};  // opened by a person: the form stays open
  form->Show();
  EXPECT_FALSE(SoundSwitch);
  const Texts captions = {form->RecvBtn->Caption(), form->ConfigBtn->Caption(), form->IraiBtn->Caption(),
                          form->HostBtn->Caption(), form->CloseBtn->Caption()};
  EXPECT_EQ(captions, (Texts{"受信", "設定", "連絡", "送信", "終了"}));
  EXPECT_EQ(MailCabinetExt, ".cab");
  // The buttons open their screens through the openers.
  InstallOpeners([this](TMailSetupOpeners& o) {
    o.MailConfig = [this] { return ran.push_back("wizard"), true; };
    o.MailHostM = [this] { return ran.push_back("hosts"), true; };
    o.MailIraiM = [this] { return ran.push_back("contacts"), true; };
  });
  for (TControl* button : std::vector<TControl*>{form->RecvBtn, form->ConfigBtn, form->IraiBtn, form->HostBtn}) {
    PressControl(button);
  }
  EXPECT_EQ(ran, (Texts{"recv", "wizard", "contacts", "hosts"}));
  PressControl(form->SoundBtn);
  EXPECT_TRUE(SoundSwitch);
  // Kept beside the test folders for a look at the layout.
  ASSERT_TRUE(SavePng(form.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/lettrio_main.png"));
  form.reset();
  MailProgramArgs.clear();
  EXPECT_TRUE(IniReadBool("LettrioF", "SoundOnFlg", false));
}

}  // namespace
