/*
 * Checks which HtmlHelp calls reach the viewer, with what arguments and with what result. The
 * fixture creates a real help file, because HtmlHelp tests for one on disk, and installs a
 * launcher that notes each call in FLaunches and answers with FLauncherSucceeds. The viewer and
 * launcher are process-wide settings, so each test sets them up and puts them back.
 */
#include "platform/os/html_help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

struct HelpLaunch {
  AnsiString Program;
  std::vector<AnsiString> Args;
};

// Every test gets a help file on drive C and a launcher that records instead of starting a viewer.
class HtmlHelpTest : public testing::Test {
 protected:
  void SetUp() override {
    FHelpHost = HostPath(kHelpFile);
    std::filesystem::create_directories(std::filesystem::path(FHelpHost).parent_path());
    std::ofstream(FHelpHost) << "help";
    SetHtmlHelpViewer("xdg-open");
    SetHtmlHelpLauncher([this](const AnsiString& program, const std::vector<AnsiString>& args) {
      FLaunches.push_back({program, args});
      return FLauncherSucceeds;
    });
  }
  void TearDown() override {
    // The recording launcher holds this fixture's address, so it must be gone before the fixture
    // is destroyed.
    SetHtmlHelpLauncher(nullptr);
    SetHtmlHelpViewer("xdg-open");
    std::filesystem::remove(FHelpHost);
  }

  static constexpr const char* kHelpFile = "C:\\Zimra\\Help\\TavHlp.chm";
  std::string FHelpHost;
  std::vector<HelpLaunch> FLaunches;
  // The recording launcher's answer; false plays a viewer that fails to start.
  bool FLauncherSucceeds = true;
};

TEST_F(HtmlHelpTest, ShowCommandsHandTheHelpFileToTheViewerAsOneArgument) {
  struct Case {
    const char* Name;
    AnsiString File;
    Cardinal Command;
  };
  const Case cases[] = {
      {"context number", kHelpFile, HH_HELP_CONTEXT},
      {"topic", kHelpFile, HH_DISPLAY_TOPIC},
      {"topic inside the file", AnsiString(kHelpFile) + "::/menu.htm", HH_DISPLAY_TOPIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one fixture, so the count below must start from zero for each.
    FLaunches.clear();
    EXPECT_EQ(kHtmlHelpViewerShown, HtmlHelp(0, c.File, c.Command, 24));
    ASSERT_EQ(1u, FLaunches.size());
    EXPECT_EQ("xdg-open", FLaunches[0].Program);
    ASSERT_EQ(1u, FLaunches[0].Args.size());
    // The argument arrives in CP932 and is compared as UTF-8 with the host path; for the third
    // case this also shows that "::/menu.htm" was cut off.
    EXPECT_EQ(FHelpHost, Cp932ToUtf8(FLaunches[0].Args[0]));
  }
}

TEST_F(HtmlHelpTest, NothingToShowIsANoOpReturningZero) {
  struct Case {
    const char* Name;
    AnsiString File;
    Cardinal Command;
    AnsiString Viewer;
  };
  // Each row stops at a different check in HtmlHelp; the last names a valid file and command, so
  // only the empty viewer can stop it.
  const Case cases[] = {
      {"close all", kHelpFile, HH_CLOSE_ALL, "xdg-open"},
      {"unknown command", kHelpFile, 0x7F, "xdg-open"},
      {"missing help file", "C:\\Zimra\\Help\\None.chm", HH_HELP_CONTEXT, "xdg-open"},
      {"empty file name", "", HH_HELP_CONTEXT, "xdg-open"},
      {"help turned off", kHelpFile, HH_HELP_CONTEXT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FLaunches.clear();
    SetHtmlHelpViewer(c.Viewer);
    EXPECT_EQ(0, HtmlHelp(0, c.File, c.Command, 10));
    // A zero result alone could also come from a launcher that failed, so the record must show
    // that none was called.
    EXPECT_TRUE(FLaunches.empty());
  }
}

TEST_F(HtmlHelpTest, ViewerThatDoesNotStartReturnsZero) {
  FLauncherSucceeds = false;
  EXPECT_EQ(0, HtmlHelp(0, kHelpFile, HH_HELP_CONTEXT, 10));
  // One recorded launch shows that the zero came from the launcher's answer and not from an
  // earlier check.
  EXPECT_EQ(1u, FLaunches.size());
}

TEST_F(HtmlHelpTest, DefaultLauncherWithoutAnInstalledViewerReturnsZero) {
  // An empty function makes HtmlHelp fall back to StartDetachedProcess. The help file exists, so
  // the call gets as far as starting the program.
  SetHtmlHelpLauncher(nullptr);
  SetHtmlHelpViewer("Z:\\nonexistent\\help-viewer");
  EXPECT_EQ(0, HtmlHelp(0, kHelpFile, HH_HELP_CONTEXT, 10));
}

}  // namespace
