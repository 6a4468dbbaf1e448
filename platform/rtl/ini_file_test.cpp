/*
 * Runs TIniFile against real files and compares what it reads with the exact bytes on the disk.
 * The fixture keeps one file name, which Host turns into a host path and Win into a C: path, so a
 * test can plant bytes with Put, act through a TIniFile and inspect the outcome with Bytes. Put
 * may also run after the object exists, because the class must notice changes made behind its
 * back. Missing entries are read with a default that no stored value equals, so a fallback cannot
 * pass for a hit.
 */
#include "platform/rtl/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/rtl/string_list.h"

namespace {

// ZIMRA_DRIVE_C must be set before the tests run, to the host folder that the runtime maps as C:.
std::string DriveC() { return std::getenv("ZIMRA_DRIVE_C"); }

// Each test gets its own file on drive C:, written from the given bytes (or removed when there are none).
class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Test names are unique within the fixture, so no two tests share a file.
    FName = std::string("ini_") + info->name() + ".ini";
    // A file left by an earlier run would change the results, since nothing deletes it after a
    // test. With no such file the call simply fails, and that result is ignored.
    unlink(Host().c_str());
  }
  std::string Host() const { return DriveC() + "/" + FName; }
  AnsiString Win() const { return "C:\\" + FName; }
  // The temporary stream truncates the file and closes at the end of the statement, so the bytes
  // are in place for the next line. Binary mode keeps CR LF and bare LF exactly as given.
  void Put(const std::string& bytes) const { std::ofstream(Host(), std::ios::binary) << bytes; }
  // An absent file gives "" just as an empty one does, so a test that must tell them apart asks
  // access instead.
  std::string Bytes() const {
    std::ifstream in(Host(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string FName;
};

std::vector<AnsiString> ItemsOf(const TStrings& list) {
  std::vector<AnsiString> items;
  for (Integer i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

}  // namespace

TEST_F(IniFileTest, ReadsWithTrimmingQuotesCaseAndComments) {
  // Line ends are mixed on purpose. "top" precedes any section and so belongs to none, Mixed has
  // quotes that do not match, Lone has a single quote that forms no pair, and Eq shows that only
  // the first '=' separates key from value.
  Put("top=ignored\r\n"
      "; [General] in a comment\n"
      "[General]\r\n"
      "  Name = 表示 \r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Single='x'\n"
      "Mixed=\"x'\r\n"
      "Lone=\"\r\n"
      "Empty=\r\n"
      ";Hidden=1\r\n"
      "Eq=a=b\r\n"
      "[ Other ]\r\n"
      "Name=second\r\n");
  TIniFile ini(Win());
  struct Case {
    const char* section;
    const char* key;
    AnsiString expected;
  } cases[] = {
      {"General", "Name", "表示"},
      {"GENERAL", "name", "表示"},
      {"General", "Quoted", "  spaced  "},
      {"General", "Single", "x"},
      {"General", "Mixed", "\"x'"},
      {"General", "Lone", "\""},
      {"General", "Empty", ""},
      {"General", "Hidden", "default"},
      {"General", ";Hidden", "default"},
      {"General", "Eq", "a=b"},
      {"General", "top", "default"},
      {"Other", "name", "second"},
      {"Missing", "Name", "default"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.section) + "/" + k.key);
    EXPECT_EQ(ini.ReadString(k.section, k.key, "default"), k.expected);
  }
}

TEST_F(IniFileTest, Cp932SectionsAndKeysWithTrailBytesLikeBrackets) {
  // 評 is 0x95 0x5D and ゾ 0x83 0x5D: their trail byte is the code of ']'. ア (0x83 0x41) and ヂ (0x83 0x61)
  // differ only in a trail byte that looks like a letter case.
  Put("[評価ゾーン]\r\n能=ソ\r\nア=1\r\n[表]\r\n能=2\r\n");
  TIniFile ini(Win());
  // A search for the first ']' byte would end this section name inside 評, and the lookup would
  // miss.
  EXPECT_EQ(ini.ReadString("評価ゾーン", "能", ""), "ソ");
  EXPECT_EQ(ini.ReadString("表", "能", ""), "2");
  // Folding case byte by byte would turn 0x61 into 0x41, match ア and return "1".
  EXPECT_EQ(ini.ReadString("評価ゾーン", "ヂ", "none"), "none");
  TStringList sections;
  ini.ReadSections(&sections);
  EXPECT_EQ(ItemsOf(sections), (std::vector<AnsiString>{"評価ゾーン", "表"}));
  ini.WriteString("評価ゾーン", "新", "x");
  EXPECT_EQ(Bytes(), "[評価ゾーン]\r\n能=ソ\r\nア=1\r\n新=x\r\n[表]\r\n能=2\r\n");
}

TEST_F(IniFileTest, WritesInPlaceKeepingEverythingElse) {
  Put("; head\r\n"
      "[A]\r\n"
      "Key = old\r\n"
      "; note\r\n"
      "Other=1\r\n"
      "\r\n"
      "\r\n"
      "[B]\n"
      "x=1");
  TIniFile ini(Win());
  ini.WriteString("a", "KEY", "new");   // the key keeps its spelling
  ini.WriteString("A", "Added", "2");   // before the blank lines that end the section
  ini.WriteString("C", "k", "v");       // a new section at the end
  ini.WriteString("B", "x", "2");
  // The rewritten file ends each line with CR LF, including [B], which had a bare LF, and the last
  // line, which had no break. The changed Key line also loses the spaces around its '='.
  EXPECT_EQ(Bytes(),
            "; head\r\n"
            "[A]\r\n"
            "Key=new\r\n"
            "; note\r\n"
            "Other=1\r\n"
            "Added=2\r\n"
            "\r\n"
            "\r\n"
            "[B]\r\n"
            "x=2\r\n"
            "[C]\r\n"
            "k=v\r\n");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
  TIniFile ini(Win());
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("S"));
  ini.EraseSection("S");
  ini.DeleteKey("S", "k");
  EXPECT_NE(access(Host().c_str(), F_OK), 0);  // erasing nothing writes nothing
  ini.WriteString("S", "k", "v");
  EXPECT_EQ(Bytes(), "[S]\r\nk=v\r\n");
  EXPECT_EQ(ini.ReadString("s", "K", "d"), "v");
}

TEST_F(IniFileTest, WriteIntoAMissingFolderRaises) {
  TIniFile ini("C:\\ini no folder\\x.ini");
  try {
    ini.WriteString("S", "k", "v");
    // Without this, a write that raised nothing would let the test pass.
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to C:\\ini no folder\\x.ini");
  }
}

TEST_F(IniFileTest, TwoObjectsOnOneFileSeeEachOthersWrites) {
  TIniFile a(Win()), b(Win());
  a.WriteString("S", "k", "1");
  EXPECT_EQ(b.ReadString("S", "k", ""), "1");
  a.WriteString("S", "k", "2");  // same size, written at once after
  // Both states of the file are 10 bytes long, so b cannot detect the second write by size alone.
  EXPECT_EQ(b.ReadString("S", "k", ""), "2");
  b.WriteString("S", "j", "3");
  a.WriteString("S", "k", "4");  // a's write keeps b's key
  // k was changed in place and j was appended by b, hence this order.
  EXPECT_EQ(Bytes(), "[S]\r\nk=4\r\nj=3\r\n");
  Put("[S]\r\nk=5\r\n");         // another process
  EXPECT_EQ(a.ReadString("S", "k", ""), "5");
  // The outside rewrite dropped j, so a must discard the lines it held rather than merge them.
  EXPECT_EQ(a.ReadString("S", "j", "gone"), "gone");
}

TEST_F(IniFileTest, IntegersInDecimalAndHexOtherwiseTheDefault) {
  Put("[N]\r\n");
  TIniFile ini(Win());
  // Hexadecimal text may fill all 32 bits, so 0xFFFFFFFF reads as -1, while decimal 2147483648 is
  // one past the maximum and gives the default 99. The lowest Integer is spelled as a subtraction
  // because 2147483648 does not fit a 32-bit literal.
  struct Case {
    const char* text;
    Integer expected;
  } cases[] = {
      {"42", 42},           {" -5 ", -5},         {"+7", 7},           {"0x1F", 31},
      {"0X10", 16},         {"$ff", 255},         {"0xFFFFFFFF", -1},  {"-0x10", -16},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"2147483648", 99},   {"0x100000000", 99},  {"12a", 99},         {"1.5", 99},
      {"0x", 99},           {"", 99},             {"x10", 16},         {"- 1", 99},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // Going through the file means that " -5 " is trimmed as a value before it is converted.
    ini.WriteString("N", "v", k.text);
    EXPECT_EQ(ini.ReadInteger("N", "v", 99), k.expected);
  }
  EXPECT_EQ(ini.ReadInteger("N", "missing", 7), 7);
  ini.WriteInteger("N", "w", -12);
  EXPECT_EQ(ini.ReadString("N", "w", ""), "-12");
}

TEST_F(IniFileTest, BoolsAreIntegers) {
  Put("[B]\r\none=1\r\nzero=0\r\ntwo=2\r\nword=true\r\n");
  TIniFile ini(Win());
  // Each numeric key is read with the opposite default, so the result can only come from the file.
  EXPECT_TRUE(ini.ReadBool("B", "one", false));
  EXPECT_FALSE(ini.ReadBool("B", "zero", true));
  EXPECT_TRUE(ini.ReadBool("B", "two", false));
  EXPECT_FALSE(ini.ReadBool("B", "word", false));  // not a number: the default
  EXPECT_TRUE(ini.ReadBool("B", "word", true));
  ini.WriteBool("B", "zero", true);
  ini.WriteBool("B", "one", false);
  EXPECT_EQ(ini.ReadString("B", "zero", ""), "1");
  EXPECT_EQ(ini.ReadString("B", "one", ""), "0");
}

TEST_F(IniFileTest, SectionListsEraseAndDelete) {
  // [A] and [a] are the same section name, and x and X the same key, so this file holds a
  // duplicate of each kind.
  Put("[A]\r\nx=1\r\nY = \"2\"\r\nX=dup\r\n\r\n[Empty]\r\n[b]\r\nz=3\r\n[a]\r\nlater=4\r\n");
  TIniFile ini(Win());
  TStringList list;
  list.Add("stale");
  ini.ReadSection("a", &list);
  // Only the first [A] is listed, so "later" is absent, and the repeated X is dropped in favour of
  // the first spelling. "stale" is gone because the list is cleared first.
  EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"x", "Y"}));
  ini.ReadSectionValues("A", &list);
  // The first of the duplicate lines supplies the value, and Y shows its value without spaces or
  // quotes.
  EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"x=1", "Y=2"}));
  ini.ReadSections(&list);
  EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"A", "Empty", "b"}));
  EXPECT_TRUE(ini.SectionExists("B"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys
  EXPECT_TRUE(ini.ValueExists("A", "y"));
  EXPECT_FALSE(ini.ValueExists("A", "z"));

  ini.DeleteKey("A", "X");  // both lines of the key
  EXPECT_EQ(ini.ReadString("A", "x", "gone"), "gone");
  ini.EraseSection("A");    // every [A], with its lines
  // Both [A] and [a] are gone, together with the blank line and later=4 that belonged to them.
  EXPECT_EQ(Bytes(), "[Empty]\r\n[b]\r\nz=3\r\n");
}

TEST_F(IniFileTest, LongValuesAndLineBreaksInValues) {
  TIniFile ini(Win());
  // Long enough to show that a value is not cut to a small fixed buffer.
  const AnsiString big(5000, 'v');
  ini.WriteString("S", "big", big);
  EXPECT_EQ(ini.ReadString("S", "big", ""), big);
  // Written as it stands, this value would add a section header and a key of its own to the file.
  ini.WriteString("S", "k", "one\r\n[Injected]\r\nx=1");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "one");
  EXPECT_FALSE(ini.SectionExists("Injected"));
}

TEST_F(IniFileTest, TypedValuesUseTheRuntimeConversionsAndBadTextGivesTheDefault) {
  // The texts suit the runtime's settings of '.' for decimals and year/month/day for dates. "2,5"
  // and month 13 do not convert.
  Put("[T]\r\nf=2.5\r\nbadf=2,5\r\nd=2024/03/05\r\nbadd=2024/13/05\r\nt=6:30:00\r\ndt=2024/03/05 12:00:00\r\n");
  TIniFile ini(Win());
  EXPECT_EQ(ini.ReadFloat("T", "f", -1), 2.5);
  EXPECT_EQ(ini.ReadFloat("T", "badf", -1), -1);
  EXPECT_EQ(ini.ReadFloat("T", "missing", -1), -1);
  // 2024-03-05 is day 45356 after 1899-12-30.
  EXPECT_EQ(ini.ReadDate("T", "d", 0), 45356);
  EXPECT_EQ(ini.ReadDate("T", "badd", 1), 1);
  // 6:30 is 6.5 hours out of 24. The fraction has no exact binary form, hence the tolerant
  // comparison.
  EXPECT_DOUBLE_EQ(ini.ReadTime("T", "t", 0), 6.5 / 24);
  EXPECT_DOUBLE_EQ(ini.ReadDateTime("T", "dt", 0), 45356.5);
  // "2.5" is a valid number but not a date and time, so the default comes back.
  EXPECT_EQ(ini.ReadDateTime("T", "f", 7), 7);

  ini.WriteFloat("T", "f", 0.125);
  ini.WriteDate("T", "d", 45357);
  ini.WriteTime("T", "t", 0.75);
  // 45357 is one day after 2024/03/05 and .25 of a day is 6:00, written below without a leading
  // zero on the hour.
  ini.WriteDateTime("T", "dt", 45357.25);
  EXPECT_EQ(ini.ReadString("T", "f", ""), "0.125");
  EXPECT_EQ(ini.ReadString("T", "d", ""), "2024/03/06");
  EXPECT_EQ(ini.ReadString("T", "t", ""), "18:00:00");
  EXPECT_EQ(ini.ReadString("T", "dt", ""), "2024/03/06 6:00:00");
}
