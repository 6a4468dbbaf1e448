/*
 * Checks the settings functions on a real INI file. Tests that put text in with Store settle what
 * the readers make of missing, broken or oversized values. Tests that write through the Ini
 * functions look at the stored text as well as the value read back, so a change of the stored form
 * is noticed even if reader and writer still agree with each other.
 */
#include "base/ini_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "base/settings_file_fixture.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

// A settings file of the test's own beside a program on drive C.
class IniSettingsTest : public SettingsFileTest {
 protected:
  IniSettingsTest() : SettingsFileTest("C:\\IniTest") {}
};

TEST_F(IniSettingsTest, TheFileIsTheProgramNameWithIni) {
  EXPECT_EQ("C:\\IniTest\\Tavelin.INI", ProgramIniFileName());
  // Nothing is in place until the first write, so the file's existence shows that the write went
  // to the name checked above.
  IniWriteInt("F", "K", 3);
  EXPECT_TRUE(std::filesystem::exists(HostPath("C:\\IniTest\\Tavelin.INI")));
}

TEST_F(IniSettingsTest, OnlyMissingOrUnreadableValuesGiveTheDefault) {
  // Text and Empty are present but hold no integer; Big fits 32 bits but not 16.
  Store("[F]\nZero=0\nText=abc\nSeven=7\nEmpty=\nNeg=-4\nBig=70000\n");
  struct Case {
    const char* Key;
    Integer Default;
    Integer Value;
  };
  // Zero and Missing are each asked with two defaults: the result must stay 0 for the one and
  // follow the default for the other.
  const Case cases[] = {
      {"Zero", 10, 0}, {"Zero", -1, 0},   {"Missing", -1, -1}, {"Missing", 10, 10},
      {"Text", 5, 5},  {"Empty", 5, 5},   {"Seven", 1, 7},     {"Neg", 0, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Key << " default " << c.Default);
    EXPECT_EQ(c.Value, IniReadInt("F", c.Key, c.Default));
  }
  EXPECT_EQ(0, IniReadColor("F", "Zero"));  // black stays black
  EXPECT_EQ(0xFFFFFF, IniReadColor("F", "Missing"));
  EXPECT_EQ(-4, IniReadShort("F", "Neg", 9));
  // 70000 is a readable integer, so it is the 16-bit range check that gives the default here.
  EXPECT_EQ(9, IniReadShort("F", "Big", 9));
  EXPECT_FALSE(IniReadBool("F", "Zero", true));
  EXPECT_TRUE(IniReadBool("F", "Seven", false));
  // Unreadable text gives the caller's default, true here, and does not count as false.
  EXPECT_TRUE(IniReadBool("F", "Text", true));
  EXPECT_FALSE(IniReadBool("F", "Missing", false));
}

TEST_F(IniSettingsTest, StoredEmptyTextStaysEmptyExceptWhereEmptyMeansUnset) {
  Store("[D_M1]\nAppDBASEDir=\nName=abc\n");
  EXPECT_EQ("", IniReadStr("D_M1", "AppDBASEDir", "C:\\def"));
  EXPECT_EQ("C:\\def", IniReadStr("D_M1", "Missing", "C:\\def"));
  EXPECT_EQ("abc", IniReadStr("D_M1", "Name", "x"));
  // The same stored empty text as in the first check: the plain reader returns it, this one takes
  // the default.
  EXPECT_EQ("C:\\def", IniReadStrNonEmpty("D_M1", "AppDBASEDir", "C:\\def"));
  EXPECT_EQ("abc", IniReadStrNonEmpty("D_M1", "Name", "x"));
}

TEST_F(IniSettingsTest, ValuesReadBackAsWritten) {
  IniWriteBool("F", "B", true);
  IniWriteInt("F", "I", -12);
  IniWriteShort("F", "S", 300);
  IniWriteStr("F", "T", "朝食");
  // 0 is stored because it differs from the colour default 0xFFFFFF, so a lost write would be
  // seen.
  IniWriteColor("F", "C", 0);
  EXPECT_TRUE(IniReadBool("F", "B", false));
  EXPECT_EQ(-12, IniReadInt("F", "I", 0));
  EXPECT_EQ(300, IniReadShort("F", "S", 0));
  EXPECT_EQ("朝食", IniReadStr("F", "T", ""));
  EXPECT_EQ(0, IniReadColor("F", "C"));
  // The boolean is stored as the number 1, which the integer reader behind IniReadBool can parse.
  EXPECT_EQ("1", IniReadStr("F", "B", ""));
}

TEST_F(IniSettingsTest, BoundsKeepAWindowLeftOfTheFirstScreen) {
  struct Case {
    const char* Name;
    AnsiString Stored;  // "" for none
    TBoundsRect Bounds;
  };
  const Case cases[] = {
      {"left 0 keeps its place", "0,50,400,300", {0, 50, 400, 300}},
      {"negative left", "-1200,10,640,480", {-1200, 10, 640, 480}},
      {"two fields", "10,20", {10, 20, 0, 0}},
      {"unreadable field", "10,x,30,40", {10, 0, 30, 40}},
      {"nothing stored", "", {80, 80, 300, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // In the case with nothing stored the section exists and only the key is missing.
    Store(c.Stored.empty() ? "[F]\n" : "[F]\nWin=" + c.Stored + "\n");
    // Right and Bottom are compared with the stored third and fourth numbers directly, as they
    // hold width and height and not the far corner.
    const TBoundsRect r = IniReadBounds("F", "Win");
    EXPECT_EQ(c.Bounds.Left, r.Left);
    EXPECT_EQ(c.Bounds.Top, r.Top);
    EXPECT_EQ(c.Bounds.Right, r.Right);
    EXPECT_EQ(c.Bounds.Bottom, r.Bottom);
  }
  // An empty section name gives the default bounds whatever the file holds.
  EXPECT_EQ(80, IniReadBounds("", "Win").Left);
  IniWriteBounds("F", "W2", 5, 6, 7, 8);
  EXPECT_EQ("5,6,7,8", IniReadStr("F", "W2", ""));
}

TEST_F(IniSettingsTest, ColumnWidthsWithOrWithoutTheFinalComma) {
  struct Case {
    const char* Name;
    const char* Stored;
    Integer Columns;
    std::vector<Integer> Widths;
  };
  // The column count is above the number of stored widths in some cases and below it in another,
  // so both ends of the reading loop are reached.
  const Case cases[] = {
      {"final comma", "40,60,", 3, {40, 60}},
      {"no final comma keeps the last width", "40,60", 3, {40, 60}},
      {"more widths than columns", "40,60,80,", 2, {40, 60}},
      {"nothing stored", nullptr, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // nullptr leaves the file text empty, and the result must be an empty vector, not three zeros.
    Store(c.Stored ? std::string("[Form_Grid]\nGdCmWidth=") + c.Stored + "\n" : "");
    EXPECT_EQ(c.Widths, IniReadColWidths("Form", "Grid", c.Columns));
  }
  IniWriteColWidths("Form", "G2", {10, 20, 30});
  EXPECT_EQ("10,20,30,", IniReadStr("Form_G2", "GdCmWidth", ""));
  // Five columns are asked for and three widths are stored: the result is not padded to five.
  EXPECT_EQ((std::vector<Integer>{10, 20, 30}), IniReadColWidths("Form", "G2", 5));
}

TEST_F(IniSettingsTest, CommaTextListsUnderTheirOwnSection) {
  TStringList list;
  // The blank matters: comma text separates entries at blanks too, so without the quotes checked
  // below this entry would come back as two.
  list.Add("朝 食");
  list.Add("b");
  IniWriteCommaText("Form", "Hist", &list);
  EXPECT_EQ("\"朝 食\",b", IniReadStr("Form_Hist", "CommaText", ""));
  TStringList back;
  back.SetCommaText(IniReadCommaText("Form", "Hist"));
  EXPECT_TRUE(back.Equals(&list));
  // A list that was never written reads as "", the same as an empty one.
  EXPECT_EQ("", IniReadCommaText("Form", "None"));
}

}  // namespace
