#include "platform/vcl/grids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// A press at one client point, a move to another and the release there, as a mouse drag gives them.
void DragOnControl(TControl* Control, TPoint From, TPoint To, TShiftState Shift = 0) {
  QWidget* widget = Control->Widget();
  const int inset = (widget->width() - Control->ClientWidth()) / 2;
  const QPointF a(From.X + inset, From.Y + inset);
  const QPointF b(To.X + inset, To.Y + inset);
  const Qt::KeyboardModifiers mods = (Shift & ssShift) ? Qt::ShiftModifier : Qt::NoModifier;
  QMouseEvent press(QEvent::MouseButtonPress, a, widget->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(widget, &press);
  QMouseEvent move(QEvent::MouseMove, b, widget->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, mods);
  QApplication::sendEvent(widget, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, b, widget->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, mods);
  QApplication::sendEvent(widget, &release);
}

// 10 columns x 20 rows of 64 x 24 with one fixed row and column, no scroll bars: the client area of the
// 320 x 120 grid inside its 2-pixel border is 316 x 116, so columns 1-3 and rows 1-3 show whole.
class StringGridTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    grid = new TStringGrid(form.get());
    grid->SetParent(form.get());
    grid->SetScrollBars(ssNone);
    grid->SetColCount(10);
    grid->SetRowCount(20);
    grid->OnClick = [this](TObject*) { ++clicks; };
    form->Show();
    form->SetActiveControl(grid);
  }
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }

  std::unique_ptr<TForm> form;
  TStringGrid* grid = nullptr;
  int clicks = 0;
};

TEST_F(StringGridTest, CellRectAndMouseToCellFollowWidthsLinesAndScrolling) {
  // Each cell is 64 wide and 24 high with a line of 1 after it: column c starts at 65 c, row r at 25 r.
  EXPECT_EQ(grid->CellRect(1, 1), Rect(65, 25, 129, 49));
  EXPECT_EQ(grid->CellRect(0, 0), Rect(0, 0, 64, 24));
  // Column 4 starts at 260 and is cut by the view's edge at 316.
  EXPECT_EQ(grid->CellRect(4, 1), Rect(260, 25, 316, 49));
  EXPECT_EQ(grid->CellRect(6, 1), TRect{});
  EXPECT_EQ(grid->VisibleColCount(), 3);
  EXPECT_EQ(grid->VisibleRowCount(), 3);

  struct Case { Integer X, Y, Col, Row; };
  const Case cases[] = {{70, 30, 1, 1}, {64, 30, -1, -1}, {0, 0, 0, 0}, {200, 110, 3, 4}, {-1, 5, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    Integer col = 0;
    Integer row = 0;
    grid->MouseToCell(c.X, c.Y, col, row);
    EXPECT_EQ(col, c.Col);
    EXPECT_EQ(row, c.Row);
  }

  grid->SetLeftCol(3);
  EXPECT_EQ(grid->CellRect(3, 1), Rect(65, 25, 129, 49));
  EXPECT_EQ(grid->CellRect(1, 1), TRect{});
  // Fixed cells stay where they are.
  EXPECT_EQ(grid->CellRect(0, 1), Rect(0, 25, 64, 49));
}

TEST_F(StringGridTest, KeysMoveTheCurrentCellAndScrollAsTheVclDoes) {
  struct Case {
    const char* Name;
    Integer StartCol, StartRow;
    Word Key;
    TShiftState Shift;
    Integer Col, Row, TopRow, LeftCol;
  };
  // Rows: 91 pixels under the fixed row hold 3 whole rows; the last top row that still shows row 19 whole
  // is 17. Columns: 251 pixels hold 3 whole columns; column 9 shows whole with left column 7.
  const Case cases[] = {
      {"down", 1, 1, VK_DOWN, 0, 1, 2, 1, 1},
      {"up stops at the fixed row", 1, 1, VK_UP, 0, 1, 1, 1, 1},
      {"right", 1, 1, VK_RIGHT, 0, 2, 1, 1, 1},
      {"left stops at the fixed column", 1, 1, VK_LEFT, 0, 1, 1, 1, 1},
      {"end goes to the last column", 1, 1, VK_END, 0, 9, 1, 1, 7},
      {"home goes to the first data column", 5, 3, VK_HOME, 0, 1, 3, 1, 1},
      {"ctrl home goes to the first data cell", 5, 3, VK_HOME, ssCtrl, 1, 1, 1, 1},
      {"ctrl end goes to the last cell", 1, 1, VK_END, ssCtrl, 9, 19, 17, 7},
      // A page is the whole rows on screen but one: 2 rows.
      {"page down", 1, 1, VK_NEXT, 0, 1, 3, 3, 1},
      {"page up", 1, 10, VK_PRIOR, 0, 1, 8, 6, 1},
      {"down below the view scrolls one row", 1, 3, VK_DOWN, 0, 1, 4, 2, 1},
      {"ctrl down scrolls without moving", 1, 3, VK_DOWN, ssCtrl, 1, 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    grid->SetTopRow(1);
    grid->SetLeftCol(1);
    grid->SetCol(c.StartCol);
    grid->SetRow(c.StartRow);
    clicks = 0;
    SendKey(grid, c.Key, c.Shift);
    EXPECT_EQ(grid->Col(), c.Col);
    EXPECT_EQ(grid->Row(), c.Row);
    EXPECT_EQ(grid->TopRow(), c.TopRow);
    EXPECT_EQ(grid->LeftCol(), c.LeftCol);
    const bool moved = c.Col != c.StartCol || c.Row != c.StartRow;
    EXPECT_EQ(clicks, moved ? 1 : 0);
  }
}

TEST_F(StringGridTest, TabWalksTheRowsOnlyWithGoTabsAndSkipsColumnsWithoutTabStops) {
  SendKey(grid, VK_TAB);
  // Without goTabs the grid leaves Tab to the form.
  EXPECT_EQ(grid->Col(), 1);

  grid->SetOptions(grid->Options() | goTabs);
  grid->SetTabStops(2, false);
  SendKey(grid, VK_TAB);
  EXPECT_EQ(grid->Col(), 3);
  grid->SetCol(9);
  SendKey(grid, VK_TAB);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 2);
  SendKey(grid, VK_TAB, ssShift);
  EXPECT_EQ(grid->Col(), 9);
  EXPECT_EQ(grid->Row(), 1);
  // Shift chose the direction only: the selection is the one cell.
  EXPECT_EQ(grid->Selection(), (TGridRect{9, 1, 9, 1}));
}

TEST_F(StringGridTest, SelectionExtendsWithShiftAndCoversRowsWithRowSelect) {
  SendKey(grid, VK_DOWN, ssShift);
  SendKey(grid, VK_RIGHT, ssShift);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));

  // Without goRangeSelect Shift moves only the one cell.
  grid->SetOptions(grid->Options() & ~goRangeSelect);
  SendKey(grid, VK_DOWN, ssShift);
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 4, 2, 4}));

  grid->SetOptions(grid->Options() | goRowSelect);
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 5, 9, 5}));
}

TEST_F(StringGridTest, SelectCellRefusalKeepsTheCurrentCell) {
  grid->OnSelectCell = [](TObject*, Integer, Integer ARow, bool& CanSelect) { CanSelect = ARow != 2; };
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_THROW(grid->SetRow(20), EInvalidGridOperation);
  EXPECT_EQ(grid->Row(), 1);
}

TEST_F(StringGridTest, EditorFollowsKeysAndEscapeGivesTheOldTextBack) {
  grid->SetOptions(grid->Options() | goEditing);
  grid->SetCells(1, 1, "abc");
  std::vector<std::string> stored;
  grid->OnSetEditText = [&](TObject*, Integer ACol, Integer ARow, const AnsiString& Value) {
    stored.push_back(std::to_string(ACol) + "," + std::to_string(ARow) + "=" + Value);
  };

  SendKey(grid, VK_F1 + 1);  // F2
  ASSERT_TRUE(grid->EditorMode());
  TInplaceEdit* editor = grid->InplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Text(), "abc");
  EXPECT_EQ(editor->SelLength(), 3);
  EXPECT_EQ(form->ActiveControl(), editor);
  EXPECT_EQ(editor->BoundsRect(), grid->CellRect(1, 1));

  // The whole text was selected: the key replaces it, and the cell follows at once.
  SendKey(editor, 'X');
  EXPECT_EQ(editor->Text(), "x");
  EXPECT_EQ(grid->Cells(1, 1), "x");
  SendKey(editor, VK_ESCAPE);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "abc");
  EXPECT_EQ(form->ActiveControl(), grid);

  // A character typed on the grid opens the editor with it; Enter closes it and keeps the text.
  SendKey(grid, 'Q');
  EXPECT_TRUE(grid->EditorMode());
  SendKey(editor, '7');
  SendKey(editor, VK_RETURN);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "q7");

  // The down arrow in the editor stores the text and moves on; the editor closes.
  SendKey(grid, VK_RETURN);
  EXPECT_TRUE(grid->EditorMode());
  SendKey(editor, VK_BACK);
  SendKey(editor, VK_DOWN);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "");

  EXPECT_EQ(stored.front(), "1,1=x");
  EXPECT_EQ(stored.back(), "1,1=");
}

TEST_F(StringGridTest, EditorKeepsCp932TextAndItsByteLimit) {
  // A grid whose cells take at most 5 bytes: two double-byte characters and one more byte.
  class TLimitedGrid : public TStringGrid {
   public:
    using TStringGrid::TStringGrid;
   protected:
    Integer GetEditLimit() override { return 5; }
  };
  auto* limited = new TLimitedGrid(form.get());
  limited->SetParent(form.get());
  limited->SetOptions(limited->Options() | goEditing);
  form->SetActiveControl(limited);
  limited->SetCells(1, 1, "表示");
  limited->ShowEditor();
  TInplaceEdit* editor = limited->InplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Text(), "表示");
  editor->SetSelStart(4);
  SendKey(editor, 'A');
  EXPECT_EQ(limited->Cells(1, 1), "表示a");
  // A sixth byte is refused.
  SendKey(editor, 'B');
  EXPECT_EQ(limited->Cells(1, 1), "表示a");
  // A text set from outside is cut to the limit without halving a character.
  editor->SetText("漢字表");
  EXPECT_EQ(limited->Cells(1, 1), "漢字");
}

TEST_F(StringGridTest, AlwaysShownEditorMovesWithTheCellAndLeavesAtTheEndsOfItsText) {
  grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
  grid->SetCells(1, 1, "ab");
  grid->SetCells(2, 1, "cd");
  grid->SetCol(1);
  TInplaceEdit* editor = grid->InplaceEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->Visible());
  EXPECT_EQ(editor->Text(), "ab");

  // The caret inside the text keeps the arrow in the editor.
  editor->SetSelStart(1);
  SendKey(editor, VK_RIGHT);
  EXPECT_EQ(grid->Col(), 1);
  // At the end it goes on to the next cell, whose text the editor shows.
  editor->SetSelStart(2);
  SendKey(editor, VK_RIGHT);
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_TRUE(editor->Visible());
  EXPECT_EQ(editor->Text(), "cd");
  // Enter does not close an editor that is always shown.
  SendKey(editor, VK_RETURN);
  EXPECT_TRUE(grid->EditorMode());
}

// A key typed on the grid, or an input method's text committed to it, goes into the editor it opens, also
// when a handler of that key opened the editor first (a screen that shows its entry on the first key).
TEST_F(StringGridTest, TheKeyOrCommitThatOpensTheEditorGoesIntoIt) {
  const struct {
    const char* Name;
    bool OpenOnKeyDown;
    bool Commit;
    const char* Input;
  } kCases[] = {
      {"typed", false, false, "62.4"},
      {"typed, the editor opened by the key's handler", true, false, "62.4"},
      {"committed", false, true, "６２．４"},
      {"committed, the editor opened by the handler of the input method's key", true, true, "６２．４"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    // A grid of its own for each case, its current cell elsewhere: the click moves it.
    auto* sheet = new TStringGrid(form.get());
    sheet->SetParent(form.get());
    sheet->SetOptions(sheet->Options() | goEditing);
    sheet->SetCells(2, 2, "50.0");
    Word firstKey = 0;
    sheet->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
      if (firstKey == 0) firstKey = Key;
      if (c.OpenOnKeyDown) sheet->SetOptions(sheet->Options() | goAlwaysShowEditor);
    };
    const TRect cell = sheet->CellRect(2, 2);
    ClickAt(sheet, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    ASSERT_EQ(2, sheet->Col());
    ASSERT_EQ(2, sheet->Row());
    ASSERT_EQ(sheet, FocusedControl());
    if (c.Commit) {
      EXPECT_TRUE(CommitText(c.Input));
    } else {
      TypeText(c.Input);
    }
    EXPECT_EQ(c.Input, sheet->Cells(2, 2));
    EXPECT_EQ(c.Commit ? VK_PROCESSKEY : Word('6'), firstKey);
    ASSERT_NE(nullptr, sheet->InplaceEditor());
    EXPECT_EQ(sheet->InplaceEditor(), FocusedControl());
    delete sheet;
  }
}

// A double click whose handler sends the focus elsewhere (a screen opening its entry): the press that
// carries it does not take the focus back.
TEST_F(StringGridTest, ADoubleClickLeavesTheFocusWhereItsHandlerPutIt) {
  auto* entry = new TEdit(form.get());
  entry->SetParent(form.get());
  entry->SetBounds(0, 200, 100, 24);
  grid->OnDblClick = [&](TObject*) { form->SetActiveControl(entry); };
  const TRect cell = grid->CellRect(2, 2);
  DoubleClickAt(grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  EXPECT_EQ(2, grid->Row());
  EXPECT_EQ(entry, form->ActiveControl());
  EXPECT_EQ(entry, FocusedControl());
}

TEST_F(StringGridTest, MouseSelectsEditsSizesAndMovesColumns) {
  PressControl(grid, mbLeft, 0, 140, 60);  // column 2, row 2
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(clicks, 1);
  PressControl(grid, mbLeft, ssShift, 200, 85);  // column 3, row 3
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 2, 3, 3}));
  DragOnControl(grid, Point(70, 30), Point(140, 85));
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 3}));
  EXPECT_EQ(grid->Col(), 1);

  // With goEditing a press on the current cell opens the editor.
  grid->SetOptions(grid->Options() | goEditing);
  PressControl(grid, mbLeft, 0, 70, 30);
  EXPECT_TRUE(grid->EditorMode());
  PressControl(grid, mbLeft, 0, 140, 30);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Col(), 2);

  // Sizing: the line after column 1 lies at x = 129; dragged from the fixed row to x = 150 the column is
  // 150 - 65 = 85 wide.
  grid->SetOptions(grid->Options() | goColSizing);
  DragOnControl(grid, Point(129, 10), Point(150, 10));
  EXPECT_EQ(grid->ColWidths(1), 85);

  // Moving: the title of column 1 dropped on column 3 moves its cells there.
  grid->SetOptions((grid->Options() & ~goColSizing) | goColMoving);
  grid->SetColWidths(1, 64);
  for (Integer c = 1; c <= 3; ++c) grid->SetCells(c, 5, AnsiString(1, static_cast<char>('a' + c - 1)));
  std::vector<std::pair<Integer, Integer>> moves;
  grid->OnColumnMoved = [&](TObject*, Integer From, Integer To) { moves.emplace_back(From, To); };
  DragOnControl(grid, Point(90, 10), Point(220, 10));
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], std::make_pair(1, 3));
  EXPECT_EQ(grid->Cells(1, 5), "b");
  EXPECT_EQ(grid->Cells(2, 5), "c");
  EXPECT_EQ(grid->Cells(3, 5), "a");
}

TEST_F(StringGridTest, CellsKeepTheirTextWhenCountsShrinkAndTheViewsWriteThrough) {
  grid->SetCells(3, 15, "kept");
  grid->SetRowCount(5);
  EXPECT_EQ(grid->Cells(3, 15), "kept");
  EXPECT_EQ(grid->Row(), 1);
  grid->SetRowCount(20);
  EXPECT_EQ(grid->Cells(3, 15), "kept");
  EXPECT_THROW(grid->Cells(-1, 0), EInvalidGridOperation);

  TStringList list;
  list.SetCommaText("a,b,c");
  grid->SetCells(4, 0, "old");
  grid->SetRows(0, &list);
  TStrings* row0 = grid->Rows(0);
  EXPECT_EQ(row0->Count(), 10);
  EXPECT_EQ(grid->Cells(0, 0), "a");
  EXPECT_EQ(grid->Cells(2, 0), "c");
  EXPECT_EQ(grid->Cells(4, 0), "");
  EXPECT_EQ(row0->Add("d"), 3);
  EXPECT_EQ(grid->Cells(3, 0), "d");
  EXPECT_THROW(row0->Insert(0, "x"), EInvalidGridOperation);
  EXPECT_THROW(row0->Delete(0), EInvalidGridOperation);
  grid->Cols(2)->Put(7, "col");
  EXPECT_EQ(grid->Cells(2, 7), "col");
  EXPECT_EQ(grid->Cols(2)->Count(), 20);
}

TEST_F(StringGridTest, CountsKeepFixedCellsBelowThemAndScrollingInRange) {
  try {
    grid->SetFixedCols(10);
    FAIL() << "no error";
  } catch (const EInvalidGridOperation& e) {
    EXPECT_STREQ(e.what(), "Fixed column count must be less than column count");
  }
  grid->SetColCount(1);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->Col(), 0);
  grid->SetColCount(10);

  int changes = 0;
  grid->OnTopLeftChanged = [&](TObject*) { ++changes; };
  grid->SetTopRow(50);
  EXPECT_EQ(grid->TopRow(), 17);
  EXPECT_EQ(changes, 1);
  grid->SetTopRow(0);
  EXPECT_EQ(grid->TopRow(), 1);
}

// Writes down every cell it is asked to draw.
class TRecordingGrid : public TDrawGrid {
 public:
  using TDrawGrid::TDrawGrid;
  std::vector<std::string> Calls;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override {
    Calls.push_back(std::to_string(ACol) + "," + std::to_string(ARow) + " " + std::to_string(ARect.Left) +
                    "," + std::to_string(ARect.Top) + "," + std::to_string(ARect.Right) + "," +
                    std::to_string(ARect.Bottom) + " " + std::to_string(AState));
    TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
  }
};

TEST_F(StringGridTest, PaintingHandsEveryVisibleCellItsRectangleAndState) {
  auto* drawn = new TRecordingGrid(form.get());
  drawn->SetParent(form.get());
  drawn->SetColCount(3);
  drawn->SetRowCount(2);
  drawn->SetDefaultColWidth(20);
  drawn->SetOptions(drawn->Options() | goDrawFocusSelected);
  form->SetActiveControl(drawn);
  const std::unique_ptr<TBitmap> image(GrabControl(drawn));
  const std::vector<std::string> expected = {
      "0,0 0,0,20,24 4", "1,0 21,0,41,24 4", "2,0 42,0,62,24 4", "0,1 0,25,20,49 4",
      "1,1 21,25,41,49 3", "2,1 42,25,62,49 0"};
  EXPECT_EQ(drawn->Calls, expected);
  // In the grab the client area starts 2 pixels in: the fixed cell in the fixed colour, the current cell
  // highlighted (goDrawFocusSelected), the line after column 0 black, the one after column 1 silver.
  TCanvas* pixels = image->Canvas();
  EXPECT_EQ(pixels->Pixels(2 + 10, 2 + 30), ColorToRGB(clBtnFace));
  EXPECT_EQ(pixels->Pixels(2 + 30, 2 + 40), ColorToRGB(clHighlight));
  EXPECT_EQ(pixels->Pixels(2 + 50, 2 + 40), ColorToRGB(clWindow));
  EXPECT_EQ(pixels->Pixels(2 + 20, 2 + 30), clBlack);
  EXPECT_EQ(pixels->Pixels(2 + 41, 2 + 30), clSilver);
}

}  // namespace
