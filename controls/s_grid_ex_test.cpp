#include "controls/s_grid_ex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/tree_view.h"
#include "platform/vcl/user_input.h"

namespace {

// The grid's sunken border around its cells, in a grab.

// Counts its own destruction, to see which cell objects a grid frees.
class TCountedObject : public TObject {
 public:
  explicit TCountedObject(int* Freed) : FFreed(Freed) {}
  ~TCountedObject() override { ++*FFreed; }

 private:
  int* FFreed;
};

std::string Column(TSGridEx* Grid, Integer ACol) {
  std::string s;
  for (Integer r = 0; r < Grid->RowCount(); ++r) {
    if (r > 0) s += ",";
    s += Grid->Cells(ACol, r);
  }
  return s;
}

// A 4-column grid of 6 rows (one fixed row, no fixed column) on a form: column 0 holds "r0" to "r5", the
// other columns a letter and the row ("b3" is column 1, row 3).
class SGridExTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(500);
    form->SetClientHeight(300);
    grid = new TSGridEx(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(10, 10, 300, 160);
    grid->SetScrollBars(ssNone);
    grid->SetFixedCols(0);
    grid->SetRowCount(6);
    for (Integer r = 0; r < 6; ++r) {
      grid->SetCells(0, r, "r" + std::to_string(r));
      for (Integer c = 1; c < 4; ++c) {
        grid->SetCells(c, r, std::string(1, static_cast<char>('a' + c)) + std::to_string(r));
      }
    }
    form->Show();
    form->SetActiveControl(grid);
  }
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }

  // Selects whole rows Top..Bottom in row selection.
  void SelectRows(Integer Top, Integer Bottom) {
    grid->SetInputMode(0);
    grid->SetSelection(TGridRect{0, Top, grid->ColCount() - 1, Bottom});
  }
  // Clicks cell (c, r) as a user would.
  void ClickCell(Integer c, Integer r) {
    const TRect rect = grid->CellRect(c, r);
    PressControl(grid, mbLeft, 0, rect.Left + 5, rect.Top + 5);
  }
  TColor PixelAt(TBitmap* Shot, Integer X, Integer Y) { return Shot->Canvas()->Pixels(X + kGrabFrameInset, Y + kGrabFrameInset); }

  std::unique_ptr<TForm> form;
  TSGridEx* grid = nullptr;
};

TEST_F(SGridExTest, ColumnItemsFollowColCountAndTheCollectionSetsIt) {
  EXPECT_EQ(TSGridEx(nullptr).GridColumns()->Count(), 4);
  grid->GridColumns()->Items(1)->SetCaption("kept");
  grid->SetColCount(6);
  EXPECT_EQ(grid->GridColumns()->Count(), 6);
  grid->SetColCount(3);
  ASSERT_EQ(grid->GridColumns()->Count(), 3);
  EXPECT_EQ(grid->GridColumns()->Items(1)->Caption(), "kept");
  // Items added to the collection widen the grid.
  grid->GridColumns()->Add();
  grid->GridColumns()->Add();
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->ColumnItem(5), nullptr);
  // A new column starts from the grid's colour and font; assigning copies all, fonts by value.
  grid->Font()->SetSize(14);
  TGridColumn* added = grid->GridColumns()->Add();
  EXPECT_EQ(added->Color(), grid->Color());
  EXPECT_EQ(added->Font()->Size(), 14);
  EXPECT_EQ(added->FixCellFont()->Size(), 14);
  added->SetDisplayMask("#,##0");
  added->SetDataType(dtInteger);
  grid->GridColumns()->Items(0)->Assign(added);
  added->Font()->SetSize(8);
  EXPECT_EQ(grid->GridColumns()->Items(0)->DisplayMask(), "#,##0");
  EXPECT_EQ(grid->GridColumns()->Items(0)->DataType(), dtInteger);
  EXPECT_EQ(grid->GridColumns()->Items(0)->Font()->Size(), 14);
}

TEST_F(SGridExTest, RowOperationsOnTheSelectedRows) {
  struct Case {
    const char* Name;
    std::vector<Integer> Kinds;
    Integer Top, Bottom;
    const char* Column0;
    const char* Column1;
    Integer Clipboard = -1;  // entries in the row clipboard after, when checked
    Integer Current = -1;    // the current row after, when checked
    Integer RowsBefore = 6;  // fewer hides the last rows, their cells kept
  };
  const Case cases[] = {
      {"cut", {1}, 3, 5, "r0,r1,r2", "b0,b1,b2"},
      {"cut then paste keeps the block's order", {1, 3}, 2, 3, "r0,r1,r2,r3,r4,r5", "b0,b1,b2,b3,b4,b5"},
      {"copy then paste above", {2, 3}, 4, 5, "r0,r1,r2,r3,r4,r5,r4,r5", "b0,b1,b2,b3,b4,b5,b4,b5"},
      {"delete", {4}, 1, 2, "r0,r3,r4,r5", "b0,b3,b4,b5"},
      {"clear keeps the rows", {5}, 2, 3, "r0,r1,,,r4,r5", "b0,b1,,,b4,b5"},
      {"insert one below", {6}, 2, 2, "r0,r1,r2,,r3,r4,r5", "b0,b1,b2,,b3,b4,b5"},
      {"insert five below", {7}, 1, 1, "r0,r1,,,,,,r2,r3,r4,r5", "b0,b1,,,,,,b2,b3,b4,b5"},
      {"insert below the last row", {6}, 5, 5, "r0,r1,r2,r3,r4,r5,", "b0,b1,b2,b3,b4,b5,"},
      // Whole blocks at the edges of the grid.
      {"cut to the end", {1}, 2, 5, "r0,r1", "b0,b1", 4, 1},
      // A selection reaching into the title row cuts or deletes the data rows only; the last data row stays,
      // emptied.
      {"cut every row, the fixed one too: the title and an empty row stay", {1}, 0, 5, "r0,", "b0,", 5, 1},
      {"delete every row: the title and an empty row stay", {4}, 0, 5, "r0,", "b0,", -1, 1},
      {"cut every data row, then paste them back", {1, 3}, 1, 5, "r0,r1,r2,r3,r4,r5,", "b0,b1,b2,b3,b4,b5,", 5},
      {"cut, then paste twice", {1, 3, 3}, 2, 4, "r0,r1,r2,r3,r4,r2,r3,r4,r5", "b0,b1,b2,b3,b4,b2,b3,b4,b5", 3, 2},
      {"copy the last rows, paste them at the top", {2, 3}, 4, 5, "r0,r1,r2,r3,r4,r5,r4,r5", "b0,b1,b2,b3,b4,b5,b4,b5", 2},
      {"insert five below the last row: a row the count had hidden goes below them", {7}, 3, 3,
       "r0,r1,r2,r3,,,,,r4", "b0,b1,b2,b3,,,,,b4", -1, 4, 4},
      {"insert five below the last row", {7}, 5, 5, "r0,r1,r2,r3,r4,r5,,,,,", "b0,b1,b2,b3,b4,b5,,,,,", -1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    grid->SetRowCount(c.RowsBefore);
    SelectRows(c.Top, c.Bottom);
    for (Integer kind : c.Kinds) grid->RowOperation(kind);
    EXPECT_EQ(Column(grid, 0), c.Column0);
    EXPECT_EQ(Column(grid, 1), c.Column1);
    if (c.Clipboard >= 0) {
      EXPECT_EQ(grid->RowClipboard()->Count(), c.Clipboard);
    }
    if (c.Current >= 0) {
      EXPECT_EQ(grid->Row(), c.Current);
    }
    TearDown();
  }
}

TEST_F(SGridExTest, ShiftDeleteCutsAndShiftInsertClearsTheSelectedRows) {
  SelectRows(3, 5);
  SendKey(grid, VK_DELETE, ssShift);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(Column(grid, 0), "r0,r1,r2");
  ASSERT_EQ(grid->RowClipboard()->Count(), 3);
  EXPECT_EQ(grid->RowClipboard()->Strings(0), "r3\r\nb3\r\nc3\r\nd3\r\n");

  SelectRows(1, 2);
  SendKey(grid, VK_INSERT, ssShift);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(Column(grid, 0), "r0,,");
  EXPECT_EQ(Column(grid, 3), "d0,,");
}

// Rows cut with Shift+Delete or copied, a cell of them holding line breaks, then pasted: every cell comes
// back into its own column, the line breaks inside it.
TEST_F(SGridExTest, RowsWithLineBreaksInACellPasteBackCellForCell) {
  for (const Integer kind : {1, 2}) {
    SCOPED_TRACE(kind == 1 ? "cut" : "copy");
    SetUp();
    grid->SetCells(1, 2, "b2\r\nsecond line");
    grid->SetCells(2, 3, "c3\nlast");
    SelectRows(2, 3);
    if (kind == 1) {
      grid->SetFocus();
      PressKey(VK_DELETE, ssShift);
      ASSERT_EQ(Column(grid, 0), "r0,r1,r4,r5");
    } else {
      grid->RowOperation(2);
    }
    SelectRows(1, 1);
    grid->RowOperation(3);
    EXPECT_EQ(grid->Cells(0, 1), "r2");
    EXPECT_EQ(grid->Cells(1, 1), "b2\r\nsecond line");
    EXPECT_EQ(grid->Cells(2, 1), "c2");
    EXPECT_EQ(grid->Cells(3, 1), "d2");
    EXPECT_EQ(grid->Cells(0, 2), "r3");
    EXPECT_EQ(grid->Cells(2, 2), "c3\nlast");
    EXPECT_EQ(grid->Cells(3, 2), "d3");
    TearDown();
  }
}

// The only data row cut with Shift+Delete: the title row stays a title row, and an empty data row stays under
// it; the row's texts are in the clipboard and paste back.
TEST_F(SGridExTest, CuttingTheOnlyDataRowKeepsTheTitleRowAndAnEmptyRow) {
  grid->SetRowCount(2);
  SelectRows(1, 1);
  grid->SetFocus();
  PressKey(VK_DELETE, ssShift);
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(Column(grid, 0), "r0,");
  EXPECT_EQ(Column(grid, 3), "d0,");
  ASSERT_EQ(grid->RowClipboard()->Count(), 1);
  SelectRows(1, 1);
  grid->RowOperation(3);
  EXPECT_EQ(Column(grid, 0), "r0,r1,");
  EXPECT_EQ(grid->FixedRows(), 1);
}

TEST_F(SGridExTest, InsertAndDeleteRowGuardsAndFreedObjects) {
  EXPECT_FALSE(grid->InsertRowAt(-1));
  EXPECT_FALSE(grid->InsertRowAt(6));
  EXPECT_FALSE(grid->DeleteRowAt(6));
  EXPECT_EQ(grid->RowCount(), 6);
  int freed = 0;
  grid->SetObjects(1, 2, new TCountedObject(&freed));
  auto* below = new TCountedObject(&freed);
  grid->SetObjects(1, 3, below);
  ASSERT_TRUE(grid->DeleteRowAt(2));
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(grid->Objects(1, 2), below);
  EXPECT_EQ(Column(grid, 0), "r0,r1,r3,r4,r5");
  ASSERT_TRUE(grid->InsertRowAt(0));
  EXPECT_EQ(Column(grid, 0), ",r0,r1,r3,r4,r5");
  EXPECT_EQ(grid->Objects(1, 3), below);
  delete below;

  TSGridEx single(nullptr);
  single.SetFixedRows(0);
  single.SetRowCount(1);
  single.SetCells(0, 0, "only");
  EXPECT_FALSE(single.DeleteRowAt(0));
  EXPECT_EQ(single.RowCount(), 1);
  EXPECT_EQ(single.Cells(0, 0), "only");
}

// A block deleted frees the objects of every row in it; the objects below move up with their rows, and down
// again with the rows inserted above them.
TEST_F(SGridExTest, ABlockOfRowsFreesItsObjectsAndTheOthersMoveWithTheirRows) {
  int freed = 0;
  grid->SetObjects(1, 2, new TCountedObject(&freed));
  grid->SetObjects(3, 3, new TCountedObject(&freed));
  auto* below = new TCountedObject(&freed);
  grid->SetObjects(2, 4, below);
  SelectRows(2, 3);
  grid->RowOperation(4);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(Column(grid, 0), "r0,r1,r4,r5");
  EXPECT_EQ(grid->Objects(2, 2), below);
  EXPECT_EQ(grid->Objects(1, 2), nullptr);
  EXPECT_EQ(grid->Objects(3, 3), nullptr);
  SelectRows(1, 1);
  grid->RowOperation(7);
  EXPECT_EQ(grid->Objects(2, 7), below);
  EXPECT_EQ(grid->Objects(2, 2), nullptr);
  delete below;
}

TEST_F(SGridExTest, EnterWalksDownOrRightAndWrapsToTheFirstDataCell) {
  struct Case {
    const char* Name;
    TGridHoukou Houkou;
    Integer Col, Row;
    bool ReadOnlyColumn;
    Integer ToCol, ToRow;
  };
  const Case cases[] = {
      {"down", gsDown, 1, 2, false, 1, 3},
      {"down from the last row to the next column", gsDown, 1, 5, false, 2, 1},
      {"down from the last cell to the first", gsDown, 3, 5, false, 0, 1},
      {"right", gsRight, 1, 2, false, 2, 2},
      {"right from the last column to the next row", gsRight, 3, 2, false, 0, 3},
      {"right from the last cell to the first", gsRight, 3, 5, false, 0, 1},
      {"a column that cannot be edited is left to the right", gsDown, 1, 2, true, 2, 2},
      {"and from the last column to the next row", gsDown, 3, 5, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    grid->SetGridHoukou(c.Houkou);
    for (Integer col = 0; col < 4; ++col) grid->GridColumns()->Items(col)->SetCanEdit(!c.ReadOnlyColumn);
    grid->SetCol(c.Col);
    grid->SetRow(c.Row);
    SendKey(grid, VK_RETURN);
    EXPECT_EQ(grid->Col(), c.ToCol);
    EXPECT_EQ(grid->Row(), c.ToRow);
  }
}

TEST_F(SGridExTest, EnterInTheEditorWalksAndTheEditorOpensOnTheNewCell) {
  grid->SetInputMode(2);
  grid->SetCol(1);
  grid->SetRow(1);
  ASSERT_NE(grid->InplaceEditor(), nullptr);
  ASSERT_TRUE(grid->InplaceEditor()->Visible());
  SendKey(grid->InplaceEditor(), 'X');
  SendKey(grid->InplaceEditor(), VK_RETURN);
  EXPECT_EQ(grid->Cells(1, 1), "x");
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_TRUE(grid->InplaceEditor()->Visible());
  EXPECT_EQ(grid->InplaceEditor()->Text(), "b2");
}

TEST_F(SGridExTest, InputModesSetTheirOptionsAndKeysSwitchBetweenThem) {
  grid->SetCol(2);
  grid->SetRow(2);
  grid->SetInputMode(0);
  EXPECT_EQ(grid->Options() & (goRowSelect | goRangeSelect | goEditing | goAlwaysShowEditor),
            goRowSelect | goRangeSelect);
  EXPECT_FALSE(grid->EditorMode());
  // Typing in row selection starts editing, and the key is the first character of the new text.
  SendKey(grid, 'K');
  EXPECT_EQ(grid->InputMode(), 2);
  EXPECT_EQ(grid->Options() & (goRowSelect | goRangeSelect | goEditing | goAlwaysShowEditor),
            goEditing | goAlwaysShowEditor);
  ASSERT_TRUE(grid->InplaceEditor()->Visible());
  EXPECT_EQ(grid->Cells(0, 2), "k");
  // An arrow leaves editing for range selection, Shift+arrow for row selection.
  SendKey(grid->InplaceEditor(), VK_DOWN);
  EXPECT_EQ(grid->InputMode(), 1);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(grid->Options() & (goRowSelect | goRangeSelect | goEditing), goRangeSelect);
  // Arrows without the editor change no mode.
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(grid->InputMode(), 1);
  grid->SetInputMode(2);
  SendKey(grid->InplaceEditor(), VK_UP, ssShift);
  EXPECT_EQ(grid->InputMode(), 0);
  EXPECT_TRUE(grid->Options() & goRowSelect);
}

TEST_F(SGridExTest, TheEditorTakesTheColumnsSettingsAndMultiLineKeys) {
  TGridColumn* column = grid->GridColumns()->Items(1);
  column->SetImeMode(imHira);
  column->SetMultiLine(true);
  column->Font()->SetSize(15);
  grid->SetCol(1);
  grid->SetRow(2);
  grid->SetInputMode(2);
  auto* editor = dynamic_cast<TInplaceEditEx*>(grid->InplaceEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->ImeMode(), imHira);
  EXPECT_EQ(editor->AppliedImeMode(), imHira);
  EXPECT_TRUE(editor->MultiLine());
  EXPECT_EQ(editor->Font()->Size(), 15);
  EXPECT_EQ(editor->Color(), grid->CellForcusColor());
  // Plain arrows stay inside a multi-line text; with Ctrl they move the grid as plain arrows would.
  SendKey(editor, VK_DOWN);
  EXPECT_EQ(grid->Row(), 2);
  SendKey(editor, VK_DOWN, ssCtrl);
  EXPECT_EQ(grid->Row(), 3);
  grid->SetInputMode(2);
  ASSERT_TRUE(editor->Visible());
  SendKey(editor, VK_RETURN, ssCtrl);
  EXPECT_FALSE(editor->Visible());
  // A column without those settings: the editor is single-line and the down arrow leaves the cell.
  grid->SetCol(2);
  grid->SetInputMode(2);
  EXPECT_FALSE(editor->MultiLine());
  EXPECT_EQ(editor->ImeMode(), imDisable);
  SendKey(editor, VK_DOWN);
  EXPECT_EQ(grid->Row(), 4);
}

TEST_F(SGridExTest, RangeSelectionOverSeveralColumnsFallsBackToOneCell) {
  grid->SetInputMode(0);
  grid->SetRow(3);
  grid->SetInputMode(1);
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));
}

TEST_F(SGridExTest, IntegerColumnsTakeSignsAndDigitsOnly) {
  grid->GridColumns()->Items(1)->SetDataType(dtInteger);
  grid->SetCol(1);
  grid->SetRow(1);
  grid->SetCells(1, 1, "");
  // The editor opens with the first character typed; refused ones are dropped on the way.
  struct Case {
    char Key;
    const char* Stored;
  };
  // A lone minus sign is stored as minus zero.
  const Case cases[] = {{'a', ""}, {'.', ""}, {',', ""}, {'1', "1"}, {'-', "-0"}, {'+', "+"}, {' ', " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.Key));
    grid->HideEditor();
    grid->SetCells(1, 1, "");
    char key = c.Key;
    grid->KeyPress(key);
    EXPECT_EQ(grid->Cells(1, 1), c.Stored);
  }
  // Other columns store it as typed.
  grid->HideEditor();
  grid->SetCol(2);
  grid->SetCells(2, 1, "");
  char other = '-';
  grid->KeyPress(other);
  grid->HideEditor();
  EXPECT_EQ(grid->Cells(2, 1), "-");
  // Letters typed through the keyboard into an open editor are refused as well.
  grid->SetCol(1);
  grid->SetInputMode(2);
  grid->InplaceEditor()->SetText("12");
  SendKey(grid->InplaceEditor(), 'Q');
  SendKey(grid->InplaceEditor(), '3');
  EXPECT_EQ(grid->Cells(1, 1), "123");
}

TEST(FormatDisplayTextTest, NumbersByFormatFloatOtherTextsByTheEditMask) {
  struct Case {
    const char* Text;
    const char* Mask;
    const char* Shown;
  };
  const Case cases[] = {
      {"1234", "#,##0", "1,234"},
      {"-1234.5", "#,##0.0", "-1,234.5"},
      {"1.2.3", "#,##0", "1.2.3"},
      {"312345678", "000-0000-0000", "003-1234-5678"},
      {"abc", ">LLL;0;_", "ABC"},
      {"T0312345", "L000-0000;0;_", "T031-2345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatDisplayText(c.Text, c.Mask), c.Shown);
  }
  const Case masks[] = {
      {"0312345", "000-0000;0;_", "031-2345"},
      {"031", "000-0000;0;_", "031-____"},
      {"031-2345", "000-0000;1;_", "031-2345"},
      {"ab", "LL\\-LL;0;*", "ab-**"},
      {"AbC", "<LL>L;0;_", "abC"},
      {"食事", "CC;0;_", "食事"},
  };
  for (const Case& c : masks) {
    SCOPED_TRACE(c.Mask);
    EXPECT_EQ(FormatMaskText(c.Mask, c.Text), c.Shown);
  }
}

TEST_F(SGridExTest, PaintedCellsShowColumnColoursStripesAndMasks) {
  grid->SetCol(3);
  grid->SetRow(5);
  grid->SetInputMode(1);
  TGridColumn* second = grid->GridColumns()->Items(1);
  second->SetColor(clAqua);
  TGridColumn* third = grid->GridColumns()->Items(2);
  third->SetDisplayMask("0001");
  const char* runs[] = {"A", "A", "B", "B", "B"};
  for (Integer r = 1; r <= 5; ++r) grid->SetCells(2, r, runs[r - 1]);
  // A cell shows text when some pixel of its middle band is darker than the background.
  auto hasText = [&](TBitmap* shot, Integer c, Integer r) {
    const TRect rect = grid->CellRect(c, r);
    for (Integer x = rect.Left + 2; x < rect.Right - 2; ++x) {
      for (Integer y = rect.Top + 4; y < rect.Bottom - 4; ++y) {
        if (PixelAt(shot, x, y) == clBlack) return true;
      }
    }
    return false;
  };
  {
    std::unique_ptr<TBitmap> shot(GrabControl(grid));
    EXPECT_EQ(PixelAt(shot.get(), grid->CellRect(0, 2).Left + 1, grid->CellRect(0, 2).Top + 1), TColor{15138815});
    EXPECT_EQ(PixelAt(shot.get(), grid->CellRect(1, 2).Left + 1, grid->CellRect(1, 2).Top + 1), clAqua);
    const bool shown[] = {true, false, true, false, false};
    for (Integer r = 1; r <= 5; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(hasText(shot.get(), 2, r), shown[r - 1]);
    }
  }
  EXPECT_EQ(grid->Cells(2, 2), "A");
  grid->SetGridStyle(gsStriped);
  grid->SetStripeColor(clYellow);
  std::unique_ptr<TBitmap> shot(GrabControl(grid));
  EXPECT_EQ(PixelAt(shot.get(), grid->CellRect(1, 2).Left + 1, grid->CellRect(1, 2).Top + 1), clYellow);
  EXPECT_EQ(PixelAt(shot.get(), grid->CellRect(1, 3).Left + 1, grid->CellRect(1, 3).Top + 1),
            ColorToRGB(grid->Color()));
  // The current cell is selected too: it takes the selection colour.
  EXPECT_EQ(PixelAt(shot.get(), grid->CellRect(3, 5).Left + 1, grid->CellRect(3, 5).Top + 1),
            TColor{kDefaultCellSelectColor});
}

TEST_F(SGridExTest, CheckBoxCellsShowTheirStateAndFixedCellsTheCaption) {
  TGridColumn* column = grid->GridColumns()->Items(1);
  column->SetInplKind(ikCheckBox);
  column->SetCaption("済");
  grid->SetCells(1, 0, " ");
  grid->SetCells(1, 1, "1");
  grid->SetCells(1, 2, "0");
  grid->SetCells(1, 3, "x");
  std::unique_ptr<TBitmap> shot(GrabControl(grid));
  // The inside of the 13-pixel box in the middle of the cell, within its two frame lines.
  auto inside = [&](Integer r, TColor Wanted) {
    const TRect rect = grid->CellRect(1, r);
    const Integer x0 = rect.Left + (rect.Width() - 13) / 2 + 2;
    const Integer y0 = rect.Top + (rect.Height() - 13) / 2 + 2;
    int n = 0;
    for (Integer x = x0; x < x0 + 9; ++x) {
      for (Integer y = y0; y < y0 + 9; ++y) n += PixelAt(shot.get(), x, y) == ColorToRGB(Wanted);
    }
    return n;
  };
  EXPECT_GT(inside(1, clWindowText), 10);
  EXPECT_GT(inside(1, clWindow), 20);
  EXPECT_EQ(inside(2, clBtnFace), 81);
  EXPECT_EQ(inside(3, clBtnFace), 81);
  // The pushed box has a sunken frame, the greyed one a flat grey frame.
  auto frameTop = [&](Integer r) {
    const TRect rect = grid->CellRect(1, r);
    const Integer side = 13;
    return PixelAt(shot.get(), rect.Left + (rect.Width() - side) / 2 + side - 1,
                   rect.Top + (rect.Height() - side) / 2 + side - 1);
  };
  EXPECT_EQ(frameTop(2), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(frameTop(3), ColorToRGB(clBtnShadow));
  const TRect title = grid->CellRect(1, 0);
  bool caption = false;
  for (Integer x = title.Left; x < title.Right && !caption; ++x) {
    for (Integer y = title.Top; y < title.Bottom && !caption; ++y) caption = PixelAt(shot.get(), x, y) == clBlack;
  }
  EXPECT_TRUE(caption);
}

TEST_F(SGridExTest, EllipsisButtonClickedInRangeSelection) {
  grid->GridColumns()->Items(2)->SetInplKind(ikELip);
  std::vector<std::string> clicks;
  grid->OnEllipsisBtnClick = [&](TObject*, Integer c, Integer r) {
    clicks.push_back(std::to_string(c) + "," + std::to_string(r));
  };
  grid->SetInputMode(1);
  const TRect cell = grid->CellRect(2, 3);
  PressControl(grid, mbLeft, 0, cell.Right - 5, cell.Top + 8);
  PressControl(grid, mbLeft, 0, cell.Left + 5, cell.Top + 8);
  // The second press opened the cell's editor over it; in range selection the button of the row below
  // answers no press either.
  grid->SetInputMode(2);
  const TRect below = grid->CellRect(2, 4);
  PressControl(grid, mbLeft, 0, below.Right - 5, below.Top + 8);
  EXPECT_EQ(clicks, std::vector<std::string>{"2,3"});
}

// ---- Cell controls -----------------------------------------------------------------------------------

TEST(CellControlRegistryTest, ReferencesMatchByIndexEveryOneOrFromTheEnd) {
  struct Case {
    Integer Ref, Index, Count;
    bool Matches;
  };
  const Case cases[] = {{2, 2, 5, true}, {2, 3, 5, false}, {-1, 0, 5, true}, {-1, 4, 5, true},
                        {-2, 4, 5, true}, {-2, 3, 5, false}, {-3, 3, 5, true}, {-6, 0, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Ref) + " " + std::to_string(c.Index));
    EXPECT_EQ(CellRefMatches(c.Ref, c.Index, c.Count), c.Matches);
  }
}

TEST_F(SGridExTest, RegistryFindsTheFirstMatchingEntry) {
  TEdit* lastRow = new TEdit(form.get());
  TEdit* column2 = new TEdit(form.get());
  grid->CellControls()->Add(-1, -2, lastRow, "");
  grid->CellControls()->Add(2, -1, column2, "def");
  EXPECT_EQ(grid->CellControls()->Count(), 2);
  EXPECT_EQ(grid->CellControlAt(0, 5), lastRow);
  EXPECT_EQ(grid->CellControlAt(2, 5), lastRow);
  EXPECT_EQ(grid->CellControlAt(2, 1), column2);
  EXPECT_EQ(grid->CellControlAt(1, 1), nullptr);
  EXPECT_EQ(grid->FindCellControl(3, 4), -1);
  EXPECT_EQ(grid->CellControls()->GetEntry(1).Text, "def");
  EXPECT_THROW(grid->CellControls()->GetEntry(2), EListError);
  // A control freed by its form leaves the registry's cells without one.
  delete column2;
  EXPECT_EQ(grid->CellControlAt(2, 1), nullptr);
  grid->CellControls()->Clear();
  EXPECT_EQ(grid->CellControls()->Count(), 0);
}

TEST_F(SGridExTest, ACellControlTakesTheWholeTextInAndBackOut) {
  TEdit* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->Hide();
  grid->CellControls()->Add(2, -1, edit, "");
  std::vector<std::string> events;
  grid->OnControlShow = [&](TObject*, TWinControl* Ctrl, const AnsiString& Text) {
    events.push_back("show " + Text + (Ctrl == edit ? "" : "?"));
  };
  grid->OnControlHide = [&](TObject*, Integer c, Integer r, TWinControl*, AnsiString& Text) {
    events.push_back("hide " + std::to_string(c) + "," + std::to_string(r));
    if (Text == "change me") Text = "changed";
  };
  ClickCell(2, 3);
  ASSERT_EQ(grid->ShownControl(), edit);
  EXPECT_TRUE(edit->Visible());
  const TRect rect = grid->CellRect(2, 3);
  EXPECT_EQ(edit->Left(), grid->Left() + rect.Left + 1);
  EXPECT_EQ(edit->Top(), grid->Top() + rect.Top + 1);
  EXPECT_EQ(edit->Width(), rect.Width() + 2);
  EXPECT_EQ(edit->Text(), "c3");
  // The in-place editor stays away while the control is up.
  EXPECT_TRUE(grid->InplaceEditor() == nullptr || !grid->InplaceEditor()->Visible());
  const std::string longText(600, 'z');
  edit->SetText(longText);
  ClickCell(1, 3);
  EXPECT_FALSE(edit->Visible());
  EXPECT_EQ(grid->ShownControl(), nullptr);
  EXPECT_EQ(grid->Cells(2, 3), longText);
  ClickCell(2, 1);
  edit->SetText("change me");
  ClickCell(1, 1);
  EXPECT_EQ(grid->Cells(2, 1), "changed");
  EXPECT_EQ(events, (std::vector<std::string>{"show c3", "hide 2,3", "show c1", "hide 2,1"}));
  // Without editing or with ShowControls off no control comes up.
  grid->SetShowControls(false);
  ClickCell(2, 2);
  EXPECT_EQ(grid->ShownControl(), nullptr);
  grid->SetShowControls(true);
  EXPECT_EQ(grid->ShownControl(), edit);
  grid->SetInputMode(1);
  ClickCell(2, 4);
  EXPECT_EQ(grid->ShownControl(), nullptr);
}

TEST_F(SGridExTest, ComboBoxControlsChooseTheCellsItem) {
  TComboBox* combo = new TComboBox(form.get());
  combo->SetParent(form.get());
  combo->Items()->Add("c1");
  combo->Items()->Add("c2");
  grid->CellControls()->Add(2, -1, combo, "");
  struct Case {
    const char* Cell;
    Integer Index;
    const char* Text;
  };
  const Case cases[] = {{"c2", 1, "c2"}, {"", -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Cell);
    // Leaving the cell takes the combo box's text back first.
    ClickCell(1, 4);
    grid->SetCells(2, 4, c.Cell);
    ClickCell(2, 4);
    ASSERT_EQ(grid->ShownControl(), combo);
    EXPECT_EQ(combo->ItemIndex(), c.Index);
    EXPECT_EQ(combo->Text(), c.Text);
  }
  combo->SetItemIndex(0);
  ClickCell(1, 4);
  EXPECT_EQ(grid->Cells(2, 4), "c1");
}

TEST_F(SGridExTest, ATreeViewControlStaysUpAndKeepsItsText) {
  TTreeView* tree = new TTreeView(form.get());
  tree->SetParent(form.get());
  tree->Hide();
  grid->CellControls()->Add(2, 2, tree, "");
  ClickCell(2, 2);
  ASSERT_EQ(grid->ShownControl(), tree);
  ClickCell(1, 2);
  EXPECT_TRUE(tree->Visible());
  EXPECT_EQ(grid->Cells(2, 2), "c2");
}

TEST_F(SGridExTest, APaintedButtonIsClickedByAPressAndReleaseOnItsCell) {
  TButton* button = new TButton(form.get());
  button->SetParent(form.get());
  button->Hide();
  button->SetCaption("...");
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  grid->CellControls()->Add(3, -1, button, "");
  // The press that makes the cell current holds the button already.
  ClickCell(3, 2);
  ASSERT_EQ(grid->ShownControl(), button);
  EXPECT_FALSE(button->Visible());
  EXPECT_EQ(clicks, 1);
  ClickCell(3, 2);
  EXPECT_EQ(clicks, 2);
  // Dragged off the cell before the release, the press does not click.
  const TRect from = grid->CellRect(3, 2);
  const TRect to = grid->CellRect(3, 4);
  grid->SetInputMode(2);
  DragMouse(grid, TPoint{from.Left + 5, from.Top + 5}, TPoint{to.Left + 5, to.Top + 5});
  EXPECT_EQ(clicks, 2);
}

TEST_F(SGridExTest, CheckBoxControlsAreClickedBySpace) {
  grid->GridColumns()->Items(1)->SetInplKind(ikCheckBox);
  TCheckBox* box = new TCheckBox(form.get());
  box->SetParent(form.get());
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  grid->CellControls()->Add(1, -1, box, "");
  ClickCell(1, 2);
  ASSERT_EQ(grid->ShownControl(), box);
  form->SetActiveControl(grid);
  SendKey(grid, VK_SPACE);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(grid->InplaceEditor() != nullptr && grid->InplaceEditor()->Visible(), false);
}

}  // namespace
