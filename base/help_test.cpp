/*
 * Runs the help calls against a real folder that holds a dummy help file, while a replaced
 * launcher records what would have been opened. The launcher, the program file name, the help file
 * name and HelpTopics outlive a single test, so the fixture sets up what it needs and empties them
 * all again afterwards.
 */
#include "base/help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "platform/os/html_help.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

class HelpTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(HostPath("C:\\HelpTest"));
    std::ofstream(HostPath("C:\\HelpTest\\TavHlp.chm")) << "chm";
    SetProgramFileName("C:\\HelpTest\\Tavelin.exe");
    SetHtmlHelpLauncher([this](const AnsiString&, const std::vector<AnsiString>& args) {
      // at(0) throws when there are no arguments, so a launch without a file name cannot pass
      // unnoticed.
      FOpened.push_back(args.at(0));
      return true;
    });
  }
  void TearDown() override {
    // The launcher holds a pointer to this fixture and has to go before the fixture does.
    SetHtmlHelpLauncher(nullptr);
    SetApplicationHelpFile("");
    SetProgramFileName("");
    HelpTopics.Clear();
    std::filesystem::remove_all(HostPath("C:\\HelpTest"));
  }
  std::vector<AnsiString> FOpened;
};

TEST_F(HelpTest, ContextHelpOpensTheHelpFileBesideTheProgram) {
  SetApplicationHelpFile("TavHlp.chm");
  ShowHelpContext(0, "24");
  ASSERT_EQ(1u, FOpened.size());
  EXPECT_EQ(HostPath("C:\\HelpTest\\TavHlp.chm"), Cp932ToUtf8(FOpened[0]));
}

TEST_F(HelpTest, ContextTextThatIsNoNumberIsAConversionError) {
  SetApplicationHelpFile("TavHlp.chm");
  EXPECT_THROW(ShowHelpContext(0, "ten"), EConvertError);
  EXPECT_TRUE(FOpened.empty());
}

TEST_F(HelpTest, WithoutAHelpFileNothingOpens) {
  ShowHelpContext(0, "10");
  // A name that is set but has no file on disk opens nothing either.
  SetApplicationHelpFile("C:\\HelpTest\\Missing.chm");
  ShowHelpContext(0, "10");
  EXPECT_TRUE(FOpened.empty());
}

TEST_F(HelpTest, TopicsAreFoundByTheStartOfTheirLine) {
  AnsiString context = "x";
  EXPECT_FALSE(FindHelpTopic("食事", context));
  EXPECT_EQ("", context);
  HelpTopics.Add("献立=70");
  HelpTopics.Add("食事=24");
  EXPECT_TRUE(FindHelpTopic("食事", context));
  EXPECT_EQ("24", context);
  EXPECT_EQ(Cp932ToUtf8("食事に、該当するHelpはありません　！"), Cp932ToUtf8(HelpNotFoundMessage("食事")));
}

}  // namespace
