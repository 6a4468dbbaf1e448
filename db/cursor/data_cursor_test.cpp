/*
 * Checks how a cursor derives its table name and display name from a given path, using cursors
 * made by the fixture.
 */
#include "db/cursor/data_cursor.h"

#include <gtest/gtest.h>

#include "db/cursor/cursor_test_support.h"

namespace {

using cursor_test::CursorTest;

TEST_F(CursorTest, TableNameKeepsOnlyTheFileNameWithoutFolderOrDataExtension) {
  // In code page 932, 表, ソ and 能 each end in byte 0x5C, the backslash, so a bytewise folder search
  // would split them.
  struct Case {
    AnsiString given;
    AnsiString expected;
  } cases[] = {
      {"C:\\Data\\Orders.dat", "Orders"},
      {"Orders.DAT", "Orders"},
      {"  Orders  ", "Orders"},
      {"Orders.txt", "Orders.txt"},
      {"C:\\Data\\表ソ能.dat", "表ソ能"},
      {AnsiString(70, 'x'), AnsiString(60, 'x')},
  };
  // One cursor serves all cases, so each name must fully replace the last.
  TDataCursor* cursor = NewCursor("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    cursor->SetTableName(c.given);
    EXPECT_EQ(c.expected, cursor->TableName());
  }
}

TEST_F(CursorTest, DisplayNameFallsBackToTheTableName) {
  TDataCursor* cursor = NewCursor("Orders");
  EXPECT_EQ("Orders", cursor->GetDisplayName());
  // An explicit display name replaces the fallback and also loses its folder and .dat.
  cursor->SetDisplayName("C:\\x\\注文.dat");
  EXPECT_EQ("注文", cursor->GetDisplayName());
}

}  // namespace
