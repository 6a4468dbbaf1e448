/*
 * Compares the CSV text of small grids byte for byte and follows an export from the file on disk
 * to the program launch. The launch goes to a function set with SetShellLauncher, which records
 * its arguments and answers success or failure as the test asks, so no spreadsheet starts.
 */
#include "base/grid_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/shell.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/grids.h"

namespace {

TEST(GridExportTest, EveryCellGoesOutRowZeroFirstAsUtf8WithAMark) {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.SetRowCount(3);
  // Laid out row by row, while SetCells takes the column first.
  const char* const cells[3][3] = {{"", "朝食", "昼食"}, {"主食", "1.5", "-2"}, {"メモ", "a,b", "言う\"ね\""}};
  for (Integer row = 0; row < 3; ++row) {
    for (Integer col = 0; col < 3; ++col) grid.SetCells(col, row, cells[row][col]);
  }
  EXPECT_EQ(GridToCsv(&grid), "\xEF\xBB\xBF" + Cp932ToUtf8(",朝食,昼食\r\n主食,1.5,-2\r\nメモ,\"a,b\",\"言う\"\"ね\"\"\"\r\n"));
}

TEST(GridExportTest, TextThatWouldStartAFormulaIsMarkedAsTextAndNumbersStayNumbers) {
  const struct {
    const char* Cell;
    const char* Out;
  } cases[] = {{"=1+2", "'=1+2"},     {"+81-3-1234", "'+81-3-1234"}, {"-", "'-"},       {"@SUM(A1)", "'@SUM(A1)"},
               {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},  {"-12.5", "-12.5"}, {"+3", "+3"},
               {" -4 ", "\" -4 \""},   {"a=b", "a=b"},             {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cell);
    TStringGrid grid(nullptr);
    grid.SetColCount(1);
    grid.SetRowCount(1);
    grid.SetCells(0, 0, c.Cell);
    // The apostrophe goes in before the quoting, so in the HYPERLINK case it stands inside the
    // quotes.
    EXPECT_EQ(GridToCsv(&grid), std::string("\xEF\xBB\xBF") + c.Out + "\r\n");
  }
}

TEST(GridExportTest, TheFileIsWrittenToTheTemporaryFolderAndOpenedOrTheFailureRaised) {
  const std::string temp = HostPath("C:\\GridExport\\tmp");
  std::filesystem::create_directories(temp);
  const char* before = std::getenv("TMPDIR");
  const bool hadTemp = before != nullptr;
  // The text is copied because the pointer from getenv may no longer hold the old value once
  // setenv has changed the variable.
  const std::string saved = hadTemp ? before : "";
  setenv("TMPDIR", temp.c_str(), 1);
  TStringGrid grid(nullptr);
  grid.SetColCount(2);
  grid.SetRowCount(1);
  grid.SetCells(1, 0, "栄養");
  std::vector<AnsiString> opened;
  bool opens = true;
  // Holds references to opened and opens, so it must be taken out before they go; changing opens
  // later changes its answer.
  SetShellLauncher([&](const AnsiString&, const std::vector<AnsiString>& args) {
    opened = args;
    return opens;
  });
  ExportGridToExcel(&grid);
  ASSERT_EQ(opened.size(), 1u);
  const std::string file = Cp932ToUtf8(opened[0]);
  EXPECT_EQ(std::filesystem::path(file).parent_path(), temp);
  EXPECT_EQ(std::filesystem::path(file).extension(), ".csv");
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), GridToCsv(&grid));
  std::filesystem::remove(file);
  // The file can be written as before; only the launch fails now, and that alone must raise.
  opens = false;
  EXPECT_THROW(ExportGridToExcel(&grid), Exception);
  SetShellLauncher(nullptr);
  if (hadTemp) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::filesystem::remove_all(HostPath("C:\\GridExport"));
}

}  // namespace
