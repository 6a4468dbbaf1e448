/*
 * Checks the command dispatch with recording jobs and a scripted dialog service, and the folder
 * rules on real directories reached through HostPath. The command tests compare three things for
 * each command line: the exit code, the job that ran and the number of messages shown. The folder
 * tests point the global ProgramFolder and ParentFolder at a scratch tree, which the fixture
 * removes again along with the first-run target.
 */
#include "mail/start/mail_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/dialogs.h"

namespace {

TEST(MailCommandTest, EachCommandLineRunsItsJobAndEndsWithItsCode) {
  struct Case {
    AnsiString command;
    bool job_succeeds;
    AnsiString ran;
    int exit_code;
    bool malformed_message;
  } cases[] = {
      {"0,C1,40202,7", true, "pak C1 40202 7", kMailExitDone, false},
      {"0,C1,40202,7", false, "pak C1 40202 7", kMailExitJobFailed, false},
      {"1,2,3,4", true, "recv", kMailExitDone, false},
      {"1,2,3,4", false, "recv", kMailExitJobFailed, false},
      {"0,C1,40202", true, "", kMailExitMalformed, true},
      {"0,C1,40202,", true, "", kMailExitMalformed, true},
      {"x,a,b,c", true, "", kMailExitMalformed, false},
      {"2,a,b,c", true, "", kMailExitMalformed, false},
      {"0,C1,40202,7" + AnsiString(400, ','), true, "", kMailExitMalformed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 20));
    DialogService().Reset();
    // The answer is queued before the call, because the message is shown while the command runs.
    if (c.malformed_message) DialogService().AnswerNextMessage(mrOk);
    AnsiString ran;
    TMailJobs jobs;
    jobs.Pak = [&](const AnsiString& kcode, const AnsiString& day, const AnsiString& days) {
      ran = "pak " + kcode + " " + day + " " + days;
      return c.job_succeeds;
    };
    jobs.Recv = [&] {
      ran = "recv";
      return c.job_succeeds;
    };
    EXPECT_EQ(MailComd_Call(c.command, jobs), c.exit_code);
    // An empty text here proves that neither job was started.
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(DialogService().Requests().size(), c.malformed_message ? 1u : 0u);
    if (c.malformed_message) {
      EXPECT_EQ(DialogService().LastRequest().Text, "引数が異常です");
    }
  }
  DialogService().Reset();
  // With no jobs set, a valid command must report a failed job instead of calling an empty
  // function.
  EXPECT_EQ(MailComd_Call("0,C1,40202,7", TMailJobs{}), kMailExitJobFailed);
}

TEST(MailCommandTest, TheNumberOfArgumentsDecidesWhetherTheFormRunsACommand) {
  EXPECT_EQ(MailStartAction({}), msaClose);
  EXPECT_EQ(MailStartAction({"dpath"}), msaStayOpen);
  EXPECT_EQ(MailStartAction({"dpath", "0,C1,40202,7"}), msaCommand);
}

class MailFolderTest : public SettingsFileTest {
 protected:
  MailFolderTest() : SettingsFileTest("C:\\MailStart\\Prog") {}
  // The globals are saved before they are replaced, so that TearDown can give later tests the
  // values they had.
  void SetUp() override {
    SettingsFileTest::SetUp();
    FSavedProgram = ProgramFolder;
    FSavedParent = ParentFolder;
    ProgramFolder = "C:\\MailStart\\Prog";
    ParentFolder = "C:\\MailStart\\";
  }
  void TearDown() override {
    ProgramFolder = FSavedProgram;
    ParentFolder = FSavedParent;
    std::filesystem::remove_all(HostPath("C:\\MailStart"));
    // A target folder left behind would make the next first-run copy refuse its work.
    std::filesystem::remove_all(HostPath(kFirstRunDatabaseFolder));
    SettingsFileTest::TearDown();
  }
  static void MakeFolder(const AnsiString& folder) { std::filesystem::create_directories(HostPath(folder)); }

 private:
  AnsiString FSavedProgram;
  AnsiString FSavedParent;
};

// The eight rows are the full set of combinations of the three flags, so each precedence between
// two sources is covered.
TEST_F(MailFolderTest, StoredFolderWinsOverTheParentsAndTheArgumentsFolder) {
  struct Case {
    bool stored, parent_dbsj, argument;
    AnsiString folder;
  } cases[] = {
      {false, false, false, "C:\\MailStart\\Prog\\DBSJ"}, {false, true, false, "C:\\MailStart\\DBSJ"},
      {false, false, true, "C:\\MailStart\\Arg"},         {false, true, true, "C:\\MailStart\\Arg"},
      {true, false, false, "D:\\Stored"},                 {true, true, true, "D:\\Stored"},
      {true, true, false, "D:\\Stored"},                  {true, false, true, "D:\\Stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + (c.stored ? " stored" : "") + (c.parent_dbsj ? " parent" : "") +
                 (c.argument ? " argument" : ""));
    std::filesystem::remove_all(HostPath("C:\\MailStart\\DBSJ"));
    if (c.parent_dbsj) MakeFolder("C:\\MailStart\\DBSJ");
    // Made for every row, so the argument alone decides whether this folder is used. "dpath" names
    // no existing folder and is passed over.
    MakeFolder("C:\\MailStart\\Arg");
    // The key is present but empty in the unstored rows, which must count as no stored folder.
    Store(c.stored ? "[D_M1]\nAppDBASEDir=D:\\Stored\n" : "[D_M1]\nAppDBASEDir=\n");
    const AnsiString first = c.argument ? "C:\\MailStart\\Arg" : "dpath";
    EXPECT_EQ(ResolveMailDatabaseFolder({first, "0,C1,40202,7"}), c.folder);
  }
  // A folder as the only argument is no command line of Tavelin's and changes nothing.
  Store("");
  std::filesystem::remove_all(HostPath("C:\\MailStart\\DBSJ"));
  EXPECT_EQ(ResolveMailDatabaseFolder({"C:\\MailStart\\Arg"}), "C:\\MailStart\\Prog\\DBSJ");
}

TEST_F(MailFolderTest, FirstRunCopiesTheDatabaseOnlyWhenTheTargetIsMissing) {
  EXPECT_FALSE(FirstRunDatabaseCopy());  // no source
  MakeFolder("C:\\MailStart\\DBSJ");
  std::ofstream(HostPath("C:\\MailStart\\DBSJ\\Kdata.dat")) << "new";
  EXPECT_TRUE(FirstRunDatabaseCopy());
  EXPECT_TRUE(std::filesystem::exists(HostPath(AnsiString(kFirstRunDatabaseFolder) + "\\Kdata.dat")));

  // Removing the file but keeping its folder shows that the folder's existence alone blocks a
  // second copy: the file must not come back.
  std::filesystem::remove(HostPath(AnsiString(kFirstRunDatabaseFolder) + "\\Kdata.dat"));
  EXPECT_FALSE(FirstRunDatabaseCopy());
  EXPECT_FALSE(std::filesystem::exists(HostPath(AnsiString(kFirstRunDatabaseFolder) + "\\Kdata.dat")));
}

}  // namespace
