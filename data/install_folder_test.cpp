// The program folder on drive C across builds: the first install copies the staged folder whole; a later one
// brings the newer program and the changed shipped files and keeps what a person wrote there (settings, mail
// accounts, contact book, the database, a shipped text changed there), as `make run` runs it.
#include "data/install_folder.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class InstallFolderTest : public ::testing::Test {
 protected:
  InstallFolderTest() {
    fs::remove_all(Root);
    // The staged folder as the build makes it.
    Put(Stage / "Tavelin", "program 1");
    Put(Stage / "Lettrio", "mail program 1");
    Put(Stage / "Tavelin.INI", "[D_M1]\r\nAppDBASEDunit=C:\\Zimra\\ZimData\\DBSJ\r\n");
    Put(Stage / "DBSJ" / "Kdata.dat", "shipped clients");
    Put(Stage / "DBSJ" / "Rdata.dat", "shipped dishes");
    Put(Stage / "btext" / "Tavelin.Dfn", "<chapter>ご挨拶\r\n");
    Put(Stage / "btext" / "Memo.txt", "shipped memo");
    Put(Stage / "bdata" / "0011001.jpg", "rice picture");
    fs::create_directories(Stage / "ScrJpg");
  }
  ~InstallFolderTest() override { fs::remove_all(Root); }

  static void Put(const fs::path& File, const std::string& Bytes) {
    fs::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
  }
  static std::string Get(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A staged file made again by a later build: another content, a later time.
  static void Rebuild(const fs::path& File, const std::string& Bytes) {
    Put(File, Bytes);
    fs::last_write_time(File, fs::file_time_type::clock::now() + std::chrono::seconds(10));
  }
  static bool Has(const std::vector<std::string>& List, const std::string& Name) {
    return std::find(List.begin(), List.end(), Name) != List.end();
  }

  const fs::path Root = fs::path(TAVELIN_TEST_SANDBOX) / ("install-" + std::to_string(getpid()));
  const fs::path Stage = Root / "build" / "stage" / "ZimData";
  const fs::path Target = Root / "drive_c" / "Zimra" / "ZimData";
};

TEST_F(InstallFolderTest, ALaterBuildBringsNewerShippedFilesAndKeepsWhatAPersonWrote) {
  const TInstallReport first = InstallProgramFolder(Stage.string(), Target.string());
  EXPECT_EQ(8u, first.Copied.size());
  EXPECT_EQ("program 1", Get(Target / "Tavelin"));
  EXPECT_EQ("shipped clients", Get(Target / "DBSJ" / "Kdata.dat"));
  EXPECT_TRUE(fs::is_directory(Target / "ScrJpg"));

  // What the programs and a person write in the folder.
  Put(Target / "Tavelin.INI", "[Ry_Menue1F]\r\nSoundOnFlg=0\r\n");
  Put(Target / "Lettrio.INI", "[TMainF]\r\nTop=10\r\n");
  Put(Target / "MailHost.txt", "host,smtp.example.jp,587\r\n");
  Put(Target / "MailIrai.txt", "山田,0001\r\n");
  Put(Target / "DBSJ" / "Kdata.dat", "clients of the practice");
  fs::remove(Target / "DBSJ" / "Rdata.dat");
  Put(Target / "btext" / "Memo.txt", "the practice's memo");
  Put(Target / "bdata" / "own.jpg", "a photo of the practice");
  // The next build: a newer program, changed texts and pictures, a new text, other default settings.
  Rebuild(Stage / "Tavelin", "program 2");
  Rebuild(Stage / "btext" / "Tavelin.Dfn", "<chapter>ご挨拶\r\n<chapter>初めてのご利用\r\n");
  Rebuild(Stage / "btext" / "Memo.txt", "shipped memo 2");
  Rebuild(Stage / "bdata" / "0011001.jpg", "rice picture 2");
  Rebuild(Stage / "btext" / "New.txt", "a new text");
  Rebuild(Stage / "Tavelin.INI", "[D_M1]\r\nAppDBASEDunit=D:\\other\r\n");
  Rebuild(Stage / "DBSJ" / "Kdata.dat", "shipped clients 2");

  const TInstallReport second = InstallProgramFolder(Stage.string(), Target.string());
  EXPECT_EQ("program 2", Get(Target / "Tavelin"));
  EXPECT_EQ("mail program 1", Get(Target / "Lettrio"));
  EXPECT_EQ("<chapter>ご挨拶\r\n<chapter>初めてのご利用\r\n", Get(Target / "btext" / "Tavelin.Dfn"));
  EXPECT_EQ("rice picture 2", Get(Target / "bdata" / "0011001.jpg"));
  EXPECT_EQ("a new text", Get(Target / "btext" / "New.txt"));
  EXPECT_TRUE(Has(second.Updated, "btext/Tavelin.Dfn"));
  EXPECT_TRUE(Has(second.Copied, "btext/New.txt"));
  // Kept: the settings, the mail files, the database (a table gone from it stays gone: the program makes
  // it), the changed memo and the person's own picture.
  EXPECT_EQ("[Ry_Menue1F]\r\nSoundOnFlg=0\r\n", Get(Target / "Tavelin.INI"));
  EXPECT_EQ("[TMainF]\r\nTop=10\r\n", Get(Target / "Lettrio.INI"));
  EXPECT_EQ("host,smtp.example.jp,587\r\n", Get(Target / "MailHost.txt"));
  EXPECT_EQ("山田,0001\r\n", Get(Target / "MailIrai.txt"));
  EXPECT_EQ("clients of the practice", Get(Target / "DBSJ" / "Kdata.dat"));
  EXPECT_FALSE(fs::exists(Target / "DBSJ" / "Rdata.dat"));
  EXPECT_EQ("the practice's memo", Get(Target / "btext" / "Memo.txt"));
  EXPECT_TRUE(Has(second.Kept, "btext/Memo.txt"));
  EXPECT_EQ("a photo of the practice", Get(Target / "bdata" / "own.jpg"));

  // A third run with nothing new changes nothing, and the memo stays kept.
  const TInstallReport third = InstallProgramFolder(Stage.string(), Target.string());
  EXPECT_TRUE(third.Copied.empty());
  EXPECT_TRUE(third.Updated.empty());
  EXPECT_EQ("the practice's memo", Get(Target / "btext" / "Memo.txt"));
}

TEST_F(InstallFolderTest, AFolderTheProgramCopiedItselfKeepsItsTextsAndGetsTheNewerProgramOnly) {
  // Made by a program's first start before there was an install list: nothing says which texts are still
  // the shipped ones, so only the programs, which nobody writes, are replaced, and only by newer ones.
  Put(Target / "Tavelin", "old program");
  Put(Target / "Lettrio", "newer mail program");
  fs::last_write_time(Target / "Lettrio", fs::file_time_type::clock::now() + std::chrono::hours(1));
  Put(Target / "btext" / "Tavelin.Dfn", "an older definition file");
  Put(Target / "DBSJ" / "Kdata.dat", "clients of the practice");
  Rebuild(Stage / "Tavelin", "program 2");

  const TInstallReport report = InstallProgramFolder(Stage.string(), Target.string());
  EXPECT_EQ("program 2", Get(Target / "Tavelin"));
  EXPECT_EQ("newer mail program", Get(Target / "Lettrio"));
  EXPECT_EQ("an older definition file", Get(Target / "btext" / "Tavelin.Dfn"));
  EXPECT_TRUE(Has(report.Kept, "btext/Tavelin.Dfn"));
  EXPECT_EQ("clients of the practice", Get(Target / "DBSJ" / "Kdata.dat"));
  EXPECT_FALSE(fs::exists(Target / "DBSJ" / "Rdata.dat"));
  EXPECT_EQ("shipped memo", Get(Target / "btext" / "Memo.txt"));
  EXPECT_TRUE(fs::exists(Target / "Tavelin.INI"));
}

// The step as `make run` runs it: the tool on the build's staged folder, printing the folder on drive C.
TEST_F(InstallFolderTest, TheToolInstallsIntoDriveCAndNamesTheFolder) {
  const std::string command = std::string(TAVELIN_INSTALL_TOOL) + " '" + Stage.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[4096] = {};
  const bool printed = fgets(line, sizeof line, pipe) != nullptr;
  ASSERT_EQ(0, pclose(pipe));
  ASSERT_TRUE(printed);
  std::string folder = line;
  if (!folder.empty() && folder.back() == '\n') folder.pop_back();
  EXPECT_EQ(fs::path(getenv("ZIMRA_DRIVE_C")) / "Zimra" / "ZimData", fs::path(folder));
  EXPECT_EQ("program 1", Get(fs::path(folder) / "Tavelin"));
  fs::remove_all(fs::path(getenv("ZIMRA_DRIVE_C")) / "Zimra");
}

}  // namespace
