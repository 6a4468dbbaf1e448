/*
 * Checks ShellExecute and IsAddress without starting a program. The fixture writes a real document
 * and installs a launcher that records each call and answers with FStarts, so a test can compare
 * what would have been started and can play a failed start. Opener and launcher are process-wide,
 * so TearDown puts them back for the tests that follow.
 */
#include "platform/os/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

struct Launch {
  AnsiString Program;
  std::vector<AnsiString> Args;
};

class ShellExecuteTest : public testing::Test {
 protected:
  void SetUp() override {
    FDocumentHost = HostPath(kDocument);
    std::filesystem::create_directories(std::filesystem::path(FDocumentHost).parent_path());
    std::ofstream(FDocumentHost) << "a,b\r\n";
    // The lambda holds this, so it must be out of the global before the fixture is destroyed;
    // TearDown sees to that.
    SetShellLauncher([this](const AnsiString& program, const std::vector<AnsiString>& args) {
      FLaunches.push_back({program, args});
      return FStarts;
    });
  }
  void TearDown() override {
    SetShellLauncher(nullptr);
    SetShellOpener("xdg-open");
    std::filesystem::remove(FDocumentHost);
  }

  // The last character before the dot has 0x5C, the backslash, as its second CP932 byte, so a path
  // split byte by byte would break here.
  static constexpr const char* kDocument = "C:\\Zimra\\Shell\\表.csv";
  std::string FDocumentHost;
  std::vector<Launch> FLaunches;
  bool FStarts = true;
};

TEST_F(ShellExecuteTest, AnAddressGoesToTheOpenerAsItStandsAndAFileAsItsHostPath) {
  const AnsiString mail = "mailto:a@b.jp?subject=%E3%81%82&body=x%26y";
  EXPECT_GT(ShellExecute(0, "open", mail, "", "", SW_SHOWNORMAL), 32u);
  EXPECT_GT(ShellExecute(0, "", kDocument, "", "", SW_SHOWNORMAL), 32u);
  ASSERT_EQ(FLaunches.size(), 2u);
  EXPECT_EQ(FLaunches[0].Program, "xdg-open");
  EXPECT_EQ(FLaunches[0].Args, std::vector<AnsiString>{mail});
  EXPECT_EQ(FLaunches[1].Args, std::vector<AnsiString>{Utf8ToCp932(FDocumentHost)});
}

TEST_F(ShellExecuteTest, NothingStartsForAMissingFileAnUnknownVerbOrNoOpener) {
  EXPECT_EQ(ShellExecute(0, "open", "C:\\Zimra\\Shell\\none.csv", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_EQ(ShellExecute(0, "open", "", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_EQ(ShellExecute(0, "print", kDocument, "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
  SetShellOpener("");
  EXPECT_EQ(ShellExecute(0, "open", kDocument, "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
  // Checked before FStarts turns false, because the last call does reach the launcher and is
  // recorded.
  EXPECT_TRUE(FLaunches.empty());
  SetShellOpener("xdg-open");
  FStarts = false;
  EXPECT_EQ(ShellExecute(0, "open", kDocument, "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
}

TEST(ShellAddressTest, ASchemeOfTwoOrMoreLettersMakesAnAddressADriveLetterAPath) {
  EXPECT_TRUE(IsAddress("http://example.jp/"));
  EXPECT_TRUE(IsAddress("mailto:a@b.jp"));
  EXPECT_TRUE(IsAddress("svn+ssh://h/x"));
  EXPECT_FALSE(IsAddress("C:\\Zimra\\a.csv"));
  EXPECT_FALSE(IsAddress("a.csv"));
  EXPECT_FALSE(IsAddress("1http://x"));
  EXPECT_FALSE(IsAddress("ht tp://x"));
}

}  // namespace
