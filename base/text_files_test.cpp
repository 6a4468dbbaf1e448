/*
 * Writes small files byte by byte into a scratch folder, runs the loaders and savers on them, and
 * compares lists, memo text and the bytes written back. Targets often start with old content,
 * which tells a load that replaces lines from one that adds to them or leaves them alone. Message
 * boxes are answered through DialogService, and TearDown checks that no prepared answer is left
 * over.
 */
#include "base/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"

namespace {

// Files of CP932 bytes in a folder of drive C that each test starts without.
class TextFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Removed before it is created as well as in TearDown, so files left by a run that broke off
    // cannot reach this one.
    std::filesystem::remove_all(HostPath(kFolder));
    std::filesystem::create_directories(HostPath(kFolder));
  }
  void TearDown() override {
    std::filesystem::remove_all(HostPath(kFolder));
    // An answer still pending means that a box the test prepared for was not shown.
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
  }
  static AnsiString Path(const char* name) { return AnsiString(kFolder) + "\\" + name; }
  static void Write(const char* name, const std::string& bytes) {
    // Binary mode keeps the "\r\n" in the test data as written. The stream is a temporary, so the
    // file is closed when the statement ends and can be read at once.
    std::ofstream(HostPath(Path(name)), std::ios::binary) << bytes;
  }
  static std::string Read(const char* name) {
    std::ifstream in(HostPath(Path(name)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static constexpr const char* kFolder = "C:\\Zimra\\TextFiles";
};

TEST_F(TextFilesTest, ATextFileLoadsItsLinesWithAnUncountedEndMarker) {
  Write("three.txt", "一\r\n二\r\n三\r\n");
  TStringList list;
  list.Add("old");
  // The result is 3 although the list then holds 4 lines.
  EXPECT_EQ(LoadTextFile(&list, Path("three.txt"), true), 3);
  EXPECT_EQ(list.CommaText(), "一,二,三,END");
  EXPECT_EQ(LoadTextFile(&list, Path("three.txt"), false), 3);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(LoadTextFile(&list, Path("none.txt"), true), 0);
  // Still the three lines of the load before: a missing file neither clears the list nor adds
  // "END".
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(TextFilesTest, ASavedFileIsPlainOrNumberedAndAFailureIsToldInABox) {
  TStringList list;
  list.SetCommaText("献立,b");
  EXPECT_TRUE(SaveTextFile(&list, Path("plain.txt"), false));
  EXPECT_EQ(Read("plain.txt"), "献立\r\nb\r\n");
  EXPECT_TRUE(SaveTextFile(&list, Path("numbered.txt"), true));
  EXPECT_EQ(Read("numbered.txt"), "    0,献立\r\n    1,b\r\n");
  DialogService().AnswerNextMessage(mrOk);
  // The folder in this path does not exist, so the file cannot be created.
  const AnsiString bad = AnsiString(kFolder) + "\\no folder\\x.txt";
  EXPECT_FALSE(SaveTextFile(&list, bad, false));
  EXPECT_EQ(DialogService().LastRequest().Text, "File access error (" + bad + ")");
  EXPECT_EQ(DialogService().LastRequest().DlgType, mtWarning);
}

TEST_F(TextFilesTest, ATrimmedListDropsBlankLinesAtTheEndButKeepsTheFirst) {
  Write("tail.txt", "first\r\n\r\nmiddle\r\n  \r\n\r\n");
  Write("blank.txt", "  \r\n\r\n");
  TStringList list;
  EXPECT_TRUE(LoadTrimmedList(&list, Path("tail.txt")));
  // The empty second line is kept, as it stands before "middle"; the two blank lines after it are
  // gone.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], "middle");
  EXPECT_TRUE(LoadTrimmedList(&list, Path("blank.txt")));
  // Both lines are blank, but trimming stops at one.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(LoadTrimmedList(&list, Path("none.txt")));
  AnsiString first = "old";
  FirstLineOfFile(&list, Path("tail.txt"), first);
  EXPECT_EQ(first, "first");
  FirstLineOfFile(&list, Path("none.txt"), first);
  EXPECT_EQ(first, "");
}

TEST_F(TextFilesTest, AGroupedFileGivesTheGroupNamesThenOneLinePerRun) {
  // Lines holds the expected list joined by "|": "A,B|a1,a2|b1" stands for the names and two runs.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Lines;
  } cases[] = {
      {"two groups", "heading\r\n*A\r\na1\r\n\r\na2\r\n*B\r\nb1\r\n", "A,B|a1,a2|b1"},
      {"a run before the first group", "heading\r\nfree\r\n*主食,x\r\nご飯\r\n", "主食|free|ご飯"},
      {"empty runs add nothing", "heading\r\n*A\r\n  \r\n*B\r\n", "A,B"},
      {"an empty heading", "\r\n*A\r\na1\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Write("grouped.txt", c.Bytes);
    TStringList list;
    // Must be gone in each case, also for the empty heading, where nothing takes its place.
    list.Add("old");
    LoadGroupedListFile(&list, Path("grouped.txt"));
    AnsiString joined;
    for (Integer i = 0; i < list.Count(); ++i) joined += (i == 0 ? "" : "|") + list[i];
    EXPECT_EQ(joined, c.Lines);
  }
  TStringList list;
  LoadGroupedListFile(&list, Path("none.txt"));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(TextFilesTest, AGroupNameKeepsAtMostAHundredBytesAndNoHalfCharacter) {
  // 99 bytes and a two-byte character make 101. A cut at 100 would fall between its halves, so the
  // whole character must go.
  Write("long.txt", "heading\r\n*" + std::string(99, 'x') + "表,z\r\n");
  TStringList list;
  LoadGroupedListFile(&list, Path("long.txt"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], std::string(99, 'x'));
}

TEST_F(TextFilesTest, AMemoLoadsAndSavesItsLinesAndMissingFilesChangeNothing) {
  TForm form(nullptr);
  TMemo memo(&form);
  memo.SetParent(&form);
  memo.SetText("keep");
  Write("memo.txt", "一行目\r\n二行目\r\n");
  EXPECT_EQ(LoadMemoFromFile(&memo, ""), 0);
  EXPECT_EQ(LoadMemoFromFile(&memo, Path("none.txt")), 0);
  // Checked after both the empty name and the missing file.
  EXPECT_EQ(memo.Text(), "keep");
  EXPECT_EQ(LoadMemoFromFile(&memo, Path("memo.txt")), 2);
  EXPECT_EQ(memo.Lines()->Strings(1), "二行目");
  memo.Lines()->Add("三");
  SaveMemoToFile(&memo, Path("saved.txt"));
  EXPECT_EQ(Read("saved.txt"), "一行目\r\n二行目\r\n三\r\n");
  // There is no file to look at; the call just has to return without an error.
  SaveMemoToFile(&memo, "");
}

TEST_F(TextFilesTest, TheCaretGivesItsLineAndColumnAndALineGoesInBeforeIt) {
  TForm form(nullptr);
  TMemo memo(&form);
  memo.SetParent(&form);
  memo.SetText("あい\r\nabc\r\nxyz");
  memo.SetSelStart(9);  // "あい" and the break are 6 bytes: column 3 of line 1
  // The selection runs from 9 to 12, so column 3 shows that its start counts and not its end.
  memo.SetSelLength(3);
  Integer column = -1;
  Integer line = -1;
  MemoCaretPos(&memo, column, line);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 3);
  MemoInsertAtCaret(&memo, "new");
  // The new line goes in before "abc" as a whole, although the caret stood at the end of that
  // line.
  EXPECT_EQ(memo.Text(), "あい\r\nnew\r\nabc\r\nxyz");
  memo.SetText("one\r\n");
  memo.SetSelStart(5);  // past the last line
  MemoInsertAtCaret(&memo, "two");
  EXPECT_EQ(memo.Lines()->Count(), 2);
  EXPECT_EQ(memo.Lines()->Strings(1), "two");
  SetMemoMargins(&memo, 6, 4);
  EXPECT_EQ(memo.LeftMargin(), 6);
  EXPECT_EQ(memo.RightMargin(), 4);
}

}  // namespace
