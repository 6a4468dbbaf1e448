/*
 * Tests the list editing in two ways: through a real grid with a selected range, one case for each
 * operation code, and by calling the range functions with indexes that reach outside the list.
 */
#include "mail/mail_lists.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/forms.h"

namespace {

// Empty items show as nothing between commas, as in "a,,,d,e". An empty list and a list of one
// empty item both give "", so a test that must tell them apart looks at Count.
AnsiString Joined(const TStrings& List) {
  AnsiString text;
  for (Integer i = 0; i < List.Count(); ++i) text += (i ? "," : "") + List.Strings(i);
  return text;
}

// Rows 3 down to 2 selected (the anchor below the current row): items 1 and 2 of a, b, c, d, e.
TEST(EditListByGridSelection, EachOperationWorksOnTheSelectedRowsLessOne) {
  ListClipboardInMail.Clear();
  ListClipboardInMail.Add("x");
  ListClipboardInMail.Add("y");
  struct Case {
    const char* Name;
    Integer Operation;
    const char* List;
    const char* Clipboard;
  } cases[] = {
      {"2 empties", 2, "a,,,d,e", "x,y"},
      {"3 inserts empty items", 3, "a,,,b,c,d,e", "x,y"},
      {"4 deletes", 4, "a,d,e", "x,y"},
      {"5 copies", 5, "a,b,c,d,e", "b,c"},
      {"6 pastes in order", 6, "a,x,y,b,c,d,e", "x,y"},
      {"other operations change nothing", 7, "a,b,c,d,e", "x,y"},
  };
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* grid = new TStringGrid(form.get());
  grid->SetParent(form.get());
  grid->SetRowCount(8);
  // This option lets a selection span more than one row.
  grid->SetOptions(grid->Options() | goRangeSelect);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringList list;
    list.SetCommaText("a,b,c,d,e");
    TStringList clipboard;
    // The program-wide clipboard is saved here and put back after each case; otherwise the copy
    // case would leave b,c for the paste case, which expects x,y.
    clipboard.Assign(&ListClipboardInMail);
    grid->SetSelection(TGridRect{1, 3, 1, 2});
    EXPECT_FALSE(EditListByGridSelection(c.Operation, &list, grid));
    EXPECT_EQ(Joined(list), c.List);
    EXPECT_EQ(Joined(ListClipboardInMail), c.Clipboard);
    ListClipboardInMail.Assign(&clipboard);
  }
}

TEST(ListRanges, IndexesOutsideTheListAreSkipped) {
  TStringList list;
  list.SetCommaText("a,b,c");
  // Of the indexes 2 to 6 only 2 exists, and of -3 to 0 below only 0, so each call changes one
  // item.
  ClearListRange(&list, 2, 6);
  EXPECT_EQ(Joined(list), "a,b,");
  DeleteListRange(&list, -3, 0);
  EXPECT_EQ(Joined(list), "b,");
  TStringList clipboard;
  CopyListRange(&list, 1, 9, &clipboard);
  // The copied item is empty, so the joined text could not show that it arrived.
  EXPECT_EQ(clipboard.Count(), 1);
  // Positions 5 and -1 are outside 0 to 2, so both calls must leave the two items as they are.
  InsertEmptyListItems(&list, 5, 2);
  PasteListRange(&list, -1, &clipboard);
  EXPECT_EQ(Joined(list), "b,");
  PasteListRange(&list, 2, &clipboard);  // at the end appends
  EXPECT_EQ(list.Count(), 3);
}

}  // namespace
