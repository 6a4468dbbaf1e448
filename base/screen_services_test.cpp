/*
 * Tests the desktop services with the outside world replaced or kept small. The opener and the
 * network probe are swapped for recording functions, while RunAndWait starts real child processes
 * whose exit codes and files tell what they received. The fatal exit ends its process, so it runs
 * in a second copy of the test program, and the parent reads the files that copy leaves behind.
 */
#include "base/screen_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "platform/os/network.h"
#include "platform/os/shell.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timer.h"

namespace {

// Environment variable that hands the child its output folder; its absence tells the child test
// that it was not started by its parent.
constexpr const char* kFatalExitVariable = "TAVELIN_FATAL_EXIT_DIR";

std::string ReadFile(const std::string& hostPath) {
  // Binary mode keeps the bytes as written, so the CR LF in the box text can be compared exactly.
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The desktop's opener and the network state as the test sets them; what was opened is recorded.
class ShellServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The launcher and the probe capture the fixture, so TearDown must take them out before the
    // fixture is destroyed.
    SetShellLauncher([this](const AnsiString& program, const std::vector<AnsiString>& args) {
      EXPECT_EQ(program, "xdg-open");
      Opened.insert(Opened.end(), args.begin(), args.end());
      return true;
    });
    SetInternetConnectionProbe([this] { return Online; });
  }
  void TearDown() override {
    SetShellLauncher(nullptr);
    SetInternetConnectionProbe(nullptr);
    DefaultWebPage.clear();
    SupportMailAddress.clear();
    // An answer still pending would mean that a test expected a message box that did not appear.
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
  }
  bool Online = true;
  std::vector<AnsiString> Opened;
};

TEST_F(ShellServicesTest, AWebPageOpensOnlineOnlyAndAnEmptyAddressTakesTheDefaultPage) {
  OpenWebPage("https://example.jp/tavelin");
  DefaultWebPage = "https://search.example.jp/";
  OpenWebPage("");
  EXPECT_EQ(Opened, (std::vector<AnsiString>{"https://example.jp/tavelin", "https://search.example.jp/"}));
  Online = false;
  // The answer is queued before the call, because the box is shown and answered inside
  // OpenWebPage.
  DialogService().AnswerNextMessage(mrYes);
  OpenWebPage("https://example.jp/tavelin");
  EXPECT_EQ(Opened.size(), 2u);
  const TDialogRequest& box = DialogService().LastRequest();
  EXPECT_EQ(box.Text, "残念！、ﾌﾟﾛﾊﾞｲﾀﾞ-に接続してから試してみてね。");
  EXPECT_EQ(box.DlgType, mtInformation);
  EXPECT_EQ(box.Buttons, std::vector<TModalResult>{mrYes});
}

TEST_F(ShellServicesTest, AMailLinkKeepsAmpersandsQuestionMarksHashesAndLineBreaksAsText) {
  EXPECT_EQ(MailToAddress("info@example.jp", "あ & b?", "1\r\n#2&to=x@y.jp"),
            "mailto:info@example.jp?subject=%E3%81%82%20%26%20b%3F&body=1%0D%0A%232%26to%3Dx%40y.jp");
  // An address cannot add header fields of its own: its "?" and "=" become %3F and %3D, so "cc"
  // stays part of the address.
  EXPECT_EQ(MailToAddress("a b@example.jp?cc=c@d", "", ""), "mailto:a%20b@example.jp%3Fcc%3Dc@d?subject=&body=");
  SupportMailAddress = "support@example.jp";
  MailToContact("質問", "本文");
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], MailToAddress("support@example.jp", "質問", "本文"));
}

TEST(RunAndWaitTest, AMissingProgramGivesMinusOneAtOnceAndAChildItsExitCode) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAndWait("Z:\\nonexistent\\Lettrio.exe dpath 1,a,2,3", 1), -1);
  // A failed start returns before the wait loop, so it takes less time than one wait slice of 100
  // ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // The quotes make "exit 7" one argument. Split in two, sh would run a bare "exit" and end with
  // 0.
  EXPECT_EQ(RunAndWait("sh -c \"exit 7\"", 1), 7);
  // Quotes group the words of an argument, and nothing in it reaches a shell.
  EXPECT_EQ(RunAndWait("sh -c \"exit $0\" \"3; exit 9\"", 1), 2);
}

TEST(RunAndWaitTest, AProgramInAFolderWithBlanksGetsEachArgumentWhole) {
  const AnsiString folder = "C:\\Run And Wait\\Prog Dir";
  const std::string host = HostPath(folder);
  std::filesystem::create_directories(host);
  {
    // The inner block closes the script before it is started; a file still open for writing may be
    // refused for execution. The script writes each argument in brackets, so a split or joined
    // argument shows in args.txt.
    std::ofstream script(host + "/echo args");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\nexit 4\n";
  }
  std::filesystem::permissions(host + "/echo args", std::filesystem::perms::owner_all);
  EXPECT_EQ(RunAndWait(folder + "\\echo args", {"dpath", "1,2,3,4", "a \"b\" c"}, 1), 4);
  // The inner quotes and blanks of the third argument must arrive unchanged, as one bracketed
  // item.
  EXPECT_EQ(ReadFile(host + "/args.txt"), "[dpath][1,2,3,4][a \"b\" c]");
  EXPECT_EQ(RunAndWait(folder + "\\missing", {"dpath"}, 1), -1);
  std::filesystem::remove_all(HostPath("C:\\Run And Wait"));
}

TEST(RunAndWaitTest, TheProgramsTimersGoOnWhileItWaits) {
  const std::string flag = HostPath("C:\\RunAndWait\\go.flag");
  std::filesystem::create_directories(std::filesystem::path(flag).parent_path());
  // A flag left by an earlier run would let the child finish without the timer.
  std::filesystem::remove(flag);
  // The child ends with 5 once a timer of this program has made the flag (or gives up with 99).
  TTimer timer(nullptr);
  timer.SetInterval(10);
  // The timer can fire only while RunAndWait handles messages, so the child's exit code 5 proves
  // that the wait does not block the program.
  timer.OnTimer = [&](TObject*) { std::ofstream(flag) << "go"; };
  // The child gives up after 1000 rounds of 0.01 s, about ten seconds, so a blocked timer fails
  // the test instead of hanging it.
  const AnsiString command = Utf8ToCp932("sh -c \"i=0; while [ ! -f '" + flag +
                                         "' ]; do i=$((i+1)); [ $i -gt 1000 ] && exit 99; sleep 0.01; done; exit 5\"");
  EXPECT_EQ(RunAndWait(command, 1), 5);
  std::filesystem::remove(flag);
}

TEST(ScreenServicesTest, WindowsVersionsAreNumberedAndThisSystemIsNoneOfThem) {
  const struct {
    Integer Major, Minor, No;
  } cases[] = {{5, 0, 2}, {5, 1, 3}, {5, 2, 4}, {6, 0, 6}, {6, 1, 7}, {6, 2, 0}, {6, 3, 0}, {10, 0, 0}, {4, 0, 0},
               {4, 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Major << "." << c.Minor);
    EXPECT_EQ(WindowsVersionNoOf(c.Major, c.Minor), c.No);
  }
  EXPECT_EQ(WindowsVersionNo(), 0);
}

TEST(ScreenServicesTest, StartUpSetsTheFlagTheDateFormatAndTheListsAndTheExitTakesThemAway) {
  const AnsiString savedFormat = ShortDateFormat;
  // A different format is set first, so that "2024/03/05" below can come only from
  // StartPbasicUnit.
  ShortDateFormat = "dd.mm.yyyy";
  StartPbasicUnit();
  EXPECT_EQ(SmallScreenFlag, Screen->Height() < 850);
  EXPECT_EQ(IsSmallScreen(), SmallScreenFlag);
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "2024/03/05");
  // An assertion that stops the test, because the next lines use ReplyLines.
  ASSERT_TRUE(ReplyLines && ScratchLines1 && ScratchLines2);
  ReplyLines->Add("reply");
  ProgramDisplayName = "Tavelin";
  // Runs the procedure StartPbasicUnit registered, so the test covers the registration as well as
  // EndPbasicUnit itself.
  RunExitProcs();
  EXPECT_FALSE(ReplyLines || ScratchLines1 || ScratchLines2);
  EXPECT_EQ(ProgramDisplayName, "");
  EXPECT_EQ(LineBreakText, "\r\n");
  ShortDateFormat = savedFormat;
}

TEST(ScreenServicesTest, FatalExitShowsItsTextAndEndsThroughTheNormalEndWithCodeOne) {
  const std::string dir = HostPath("C:\\FatalExit");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The child gets the folder through the environment variable and reports through three files in
  // it, since its own expectations could not be checked after Halt.
  const pid_t child = StartChildTest("ScreenServicesChild.EndsThroughFatalExitMessage", kFatalExitVariable, dir);
  ASSERT_NE(child, 0);
  EXPECT_EQ(WaitForChildTest(child), 1);
  // The child ended without returning from its main, so its own test folders are left to this process.
  std::filesystem::remove_all(std::string(TAVELIN_TEST_SANDBOX) + "/run-" + std::to_string(child));
  EXPECT_EQ(ReadFile(dir + "/destroyed"), "form");
  EXPECT_EQ(ReadFile(dir + "/exit"), "after the form");
  EXPECT_EQ(ReadFile(dir + "/box"),
            Cp932ToUtf8("「食事バランス」-＾＾\r\nこのプログラムは何か悪い事をしたので強制終了します"));
  std::filesystem::remove_all(dir);
}

// The second process of the test above.
TEST(ScreenServicesChild, EndsThroughFatalExitMessage) {
  const char* given = std::getenv(kFatalExitVariable);
  if (given == nullptr) GTEST_SKIP() << "only run by the fatal exit test";
  const std::string dir = given;
  ProgramDisplayName = "食事バランス";
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->OnDestroy = [dir](TObject*) { std::ofstream(dir + "/destroyed") << "form"; };
  // The exit procedure looks for the file that the form's OnDestroy writes. If it ran before the
  // form was destroyed, it would write "too early" and the parent's comparison would fail.
  AddExitProc([dir] {
    std::ofstream(dir + "/exit") << (std::filesystem::exists(dir + "/destroyed") ? "after the form" : "too early");
    std::ofstream(dir + "/box") << Cp932ToUtf8(DialogService().LastRequest().Text);
  });
  // Queued beforehand, as nothing after FatalExitMessage runs.
  DialogService().AnswerNextMessage(mrOk);
  FatalExitMessage();
}

}  // namespace
