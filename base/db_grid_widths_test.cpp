/*
 * Saves the column widths of a data grid to the settings file and loads them back from
 * hand-written contents. The fixture gives the program a file name in a folder of its own, which
 * the settings file name is asked for after, and removes the folder at the end. The test first
 * checks the stored text, then loads each table row into freshly reset columns.
 */
#include "base/ini_controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/forms.h"

namespace {

class DBGridWidthsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(HostPath("C:\\IniDbGrid"));
    SetProgramFileName("C:\\IniDbGrid\\Tavelin.exe");
    std::filesystem::remove(HostPath(ProgramIniFileName()));
  }
  void TearDown() override {
    SetProgramFileName("");
    std::filesystem::remove_all(HostPath("C:\\IniDbGrid"));
  }
  // Opening the stream truncates the file, so each case sees only its own lines.
  void Store(const std::string& lines) { std::ofstream(HostPath(ProgramIniFileName())) << lines; }
  TForm Form{nullptr};
};

// The widths a load leaves on three columns of 10, 20 and 30 pixels.
struct TWidthCase {
  const char* Stored;  // nullptr: nothing stored
  Integer Widths[3];
};
const TWidthCase kWidthCases[] = {
    {"40,50", {40, 50, 30}},         // without the final comma the last width is kept
    {"40,50,", {40, 50, 30}},
    {"40,50,60,70,", {40, 50, 60}},  // more widths than columns
    {"", {10, 20, 30}},
    {nullptr, {10, 20, 30}},
};

TEST_F(DBGridWidthsTest, DataGridWidthsAreStoredEachWithACommaAndLoadedUpToTheColumns) {
  TDBGrid grid(&Form);
  grid.SetName("DBGrid1");
  for (const char* field : {"Rcode", "Rname", "Kcal"}) grid.Columns()->Add()->SetFieldName(field);
  auto reset = [&grid] {
    // Gives 10, 20 and 30, so a column the load did not touch is recognised by its width.
    for (Integer col = 0; col < 3; ++col) grid.Columns()->Items(col)->SetWidth(10 * (col + 1));
  };
  reset();
  SaveDBGridColWidths("TRyouriF", &grid);
  // The section joins the given name and the grid's name with "_".
  EXPECT_EQ(IniReadStr("TRyouriF_DBGrid1", "GdCmWidth", ""), "10,20,30,");
  for (const TWidthCase& c : kWidthCases) {
    SCOPED_TRACE(c.Stored != nullptr ? c.Stored : "missing");
    Store(c.Stored != nullptr ? std::string("[TRyouriF_DBGrid1]\nGdCmWidth=") + c.Stored + "\n" : "");
    // Without this, widths loaded by the previous case would pass for kept ones.
    reset();
    LoadDBGridColWidths("TRyouriF", &grid);
    for (Integer col = 0; col < 3; ++col) EXPECT_EQ(grid.Columns()->Items(col)->Width(), c.Widths[col]) << col;
  }
}

}  // namespace
