#include "base/cursors.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/folders.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

namespace {

const TCursor kProgramIndexes[] = {crSQLWait, crDrag, 5, 6, 7, 8, crDefault, crArrow};

// A 32 x 32 pointer file with its hot spot at (3, 4), as a pointer editor writes one: the directory, one
// entry, then the picture as a bottom-up 32-bit bitmap of twice the height with its AND mask.
std::string CursorFileBytes() {
  std::string b;
  auto word = [&b](int v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>((v >> 8) & 0xFF); };
  auto dword = [&](int v) { word(v & 0xFFFF); word((v >> 16) & 0xFFFF); };
  const int pixels = 32 * 32 * 4, mask = 32 * 4;
  word(0); word(2); word(1);                                     // reserved, cursor, one picture
  b += '\x20'; b += '\x20'; b += '\0'; b += '\0';                // 32 x 32, no palette
  word(3); word(4); dword(40 + pixels + mask); dword(6 + 16);    // hot spot, size, offset
  dword(40); dword(32); dword(64); word(1); word(32);            // header: 32 x (2 * 32), 32 bits
  dword(0); dword(pixels + mask); dword(0); dword(0); dword(0); dword(0);
  b += std::string(pixels, '\x7F');
  b += std::string(mask, '\0');
  return b;
}

// The program in C:\CurTest\Prog, so its pointer files lie in C:\CurTest\ZimData\Systm.
class CursorsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(HostPath("C:\\CurTest"));
    std::filesystem::create_directories(HostPath("C:\\CurTest\\Prog"));
    std::filesystem::create_directories(HostPath("C:\\CurTest\\tmp"));
    setenv("TMPDIR", HostPath("C:\\CurTest\\tmp").c_str(), 1);
    SetProgramFileName("C:\\CurTest\\Prog\\Tavelin.exe");
    SetProgramFolders();
    ASSERT_EQ(SystmFolder, "C:\\CurTest\\ZimData\\Systm");
    std::filesystem::create_directories(HostPath(SystmFolder));
  }
  void TearDown() override {
    for (TCursor index : kProgramIndexes) Screen->ResetCursors(index);
    SetProgramFileName("");
    ProgramFolder.clear();
    std::filesystem::remove_all(HostPath("C:\\CurTest"));
  }
  void WriteCursor(const AnsiString& name) {
    std::ofstream(HostPath(SystmFolder + "\\" + name), std::ios::binary) << CursorFileBytes();
  }
};

TEST_F(CursorsTest, ProgramCursorsFillTheirIndexesAndTheKindChoosesTheArrowFile) {
  const char* const arrows[] = {"3dRed.cur", "3dGreen.cur", "Std1.cur", "StdB.cur",
                                "StdR.cur",  "StdP.cur",    "StdG.cur", "NinJin.cur"};
  for (const char* name : {"hakari.cur", "nigiru.cur", "hmove.cur", "hnwse.cur", "pen_m.cur", "Ninjin.cur"})
    WriteCursor(name);
  for (Integer kind = 0; kind <= 9; ++kind) {
    SCOPED_TRACE(kind);
    // Only the file the kind names is there (every one for the kinds without an arrow), so an arrow is
    // loaded exactly when the kind takes the right file.
    for (const char* name : arrows) std::filesystem::remove(HostPath(SystmFolder + "\\" + name));
    if (kind >= 1 && kind <= 8) {
      WriteCursor(arrows[kind - 1]);
    } else {
      for (const char* name : arrows) WriteCursor(name);
    }
    LoadProgramCursors(kind);
    for (TCursor index : {crSQLWait, crDrag, 5, 6, 7, 8}) EXPECT_TRUE(Screen->HasOwnCursor(index)) << index;
    const bool arrow = kind >= 1 && kind <= 8;
    EXPECT_EQ(Screen->HasOwnCursor(crDefault), arrow);
    EXPECT_EQ(Screen->HasOwnCursor(crArrow), arrow);
    RestoreSystemCursors();
  }
}

TEST_F(CursorsTest, AMissingOrUnreadableFileKeepsThePointerTheIndexHad) {
  WriteCursor("hmove.cur");
  ASSERT_TRUE(LoadCursorFile(5, "hmove.cur"));
  EXPECT_FALSE(LoadCursorFile(5, "missing.cur"));
  std::ofstream(HostPath(SystmFolder + "\\broken.cur")) << "not a pointer";
  EXPECT_FALSE(LoadCursorFile(6, "broken.cur"));
  EXPECT_TRUE(Screen->HasOwnCursor(5));
  EXPECT_FALSE(Screen->HasOwnCursor(6));
}

TEST_F(CursorsTest, RestoringGivesBackOnlyTheArrowAndLeavesTheOtherPointers) {
  for (const char* name : {"hakari.cur", "nigiru.cur", "hmove.cur", "hnwse.cur", "pen_m.cur", "Ninjin.cur",
                           "StdR.cur"})
    WriteCursor(name);
  LoadProgramCursors(5);
  ASSERT_TRUE(Screen->HasOwnCursor(crDefault));
  RestoreSystemCursors();
  EXPECT_FALSE(Screen->HasOwnCursor(crDefault));
  EXPECT_FALSE(Screen->HasOwnCursor(crArrow));
  EXPECT_TRUE(Screen->HasOwnCursor(crSQLWait));
  EXPECT_TRUE(Screen->HasOwnCursor(8));
}

}  // namespace
