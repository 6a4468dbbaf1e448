/*
 * Checks both outcomes of a lookup by name, with a counting launcher in place of the real viewer
 * and scripted answers for message boxes.
 */
#include "base/help_by_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "base/help.h"
#include "platform/os/html_help.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/dialogs.h"

namespace {

class HelpByNameTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(HostPath("C:\\HelpName"));
    std::ofstream(HostPath("C:\\HelpName\\TavHlp.chm")) << "chm";
    SetProgramFileName("C:\\HelpName\\Tavelin.exe");
    SetApplicationHelpFile("TavHlp.chm");
    // Counts the launches and reports success, so no viewer starts.
    SetHtmlHelpLauncher([this](const AnsiString&, const std::vector<AnsiString>&) {
      ++FOpened;
      return true;
    });
  }
  // The launcher, help file, program name and topic list are program-wide, so they are reset here
  // to keep one test from affecting the next.
  void TearDown() override {
    SetHtmlHelpLauncher(nullptr);
    SetApplicationHelpFile("");
    SetProgramFileName("");
    HelpTopics.Clear();
    DialogService().Reset();
    std::filesystem::remove_all(HostPath("C:\\HelpName"));
  }
  int FOpened = 0;
};

TEST_F(HelpByNameTest, ANameWithoutATopicSaysSoInAMessageBox) {
  // The answer is queued before the call, because the box opens inside it.
  DialogService().AnswerNextMessage(mrOk);
  ShowHelpByName(0, "1001");
  EXPECT_EQ(DialogService().LastRequest().Text, "1001に、該当するHelpはありません　！");
  EXPECT_EQ(FOpened, 0);
}

TEST_F(HelpByNameTest, ANamedTopicOpensTheHelpWithoutABox) {
  // The separator is skipped, leaving "24" as the context number.
  HelpTopics.Add("1001=24");
  ShowHelpByName(0, "1001");
  EXPECT_EQ(FOpened, 1);
  EXPECT_TRUE(DialogService().Requests().empty());
}

}  // namespace
