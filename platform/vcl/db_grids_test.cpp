// The data-aware grid over a small in-memory table: what it shows, how it follows the current record both
// ways, editing a cell into its field, its columns and its keys.
#include "platform/vcl/db_grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/memory_dataset_test_util.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// Five people A..E (Id, Code, Name, Qty) under a grid of the default 120 pixels: the title row (24 + 1)
// leaves 116 - 25 = 91 pixels, room for three data rows of 24 + 1.
class DBGridTest : public testing::Test {
 protected:
  // The table is filled and put on its first record before the grid is attached, so tests start
  // with A current, data row 0 selected and the window showing A/B/C. The form is shown with the
  // grid as its active control before a test sends keys or opens the editor.
  void SetUp() override {
    People.Columns = {{"Id", ftAutoInc, 0, false},
                      {"Code", ftString, 10, true},
                      {"Name", ftString, 20, false},
                      {"Qty", ftInteger, 0, false}};
    People.Open();
    const char* names[] = {"Ann", "Bob", "Cho", "Dan", "Eve"};
    for (int i = 0; i < 5; ++i) {
      // The empty first value leaves Id to the auto-increment field. For i = 2 the record is Code
      // "C", Name "Cho", Qty 30.
      People.AppendRecord({Variant(), Variant(AnsiString(1, static_cast<char>('A' + i))), Variant(names[i]),
                           Variant((i + 1) * 10)});
    }
    People.First();
    Source.SetDataSet(&People);
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(500);
    form->SetClientHeight(300);
    grid = new TDBGrid(form.get());
    grid->SetName("DBGrid1");
    grid->SetParent(form.get());
    grid->SetDataSource(&Source);
    form->Show();
    form->SetActiveControl(grid);
  }
  // Destroying the form takes the grid it owns with it, while Source and People still exist. The
  // dialog service outlives the fixture, so answers and requests left by one test are cleared
  // before the next.
  void TearDown() override {
    form.reset();
    DialogService().Reset();
  }

  // The shown column of a field name (-1 when none).
  Integer ShownOf(const AnsiString& name) const {
    // Walks the shown columns and maps each to its place in Columns, because hidden columns keep a
    // place there but have no shown index. With Code hidden, Qty is item 3 but shown column 2.
    for (Integer c = 0; c < grid->ShownColumnCount(); ++c) {
      if (grid->Columns()->Items(grid->ShownColumn(c))->FieldName() == name) return c;
    }
    return -1;
  }
  // The texts of one shown column down the data rows, joined by "/".
  AnsiString ColumnTexts(const AnsiString& name) const {
    AnsiString texts;
    // Reads just the rows in the window, so the result tells how far the grid has scrolled: three
    // codes out of five records. Without data rows it is empty. The field must have a shown
    // column, or -1 goes to CellText.
    for (Integer r = 0; r < grid->DataRowCount(); ++r) texts += (r > 0 ? "/" : "") + grid->CellText(ShownOf(name), r);
    return texts;
  }
  // Asks the dataset, not the grid, so a test can compare where the dataset stands with what the
  // grid shows.
  AnsiString Code() const { return People.FieldByName("Code")->AsString(); }
  AnsiString StoredName(size_t row) const {
    // Cell 2 is Name, the third of the table's columns. This reads the stored row itself, past the
    // field and its edit buffer, so a change not yet posted does not show. The row counts from the
    // table's start, however the grid is scrolled.
    return AnsiString(reinterpret_cast<const char*>(People.Rows()[row].Cells[2].Bytes.data()));
  }
  // Puts the editor on the field's column of the current row and types Text into it.
  void TypeInto(const AnsiString& field, const AnsiString& text) {
    // The column is chosen first because the editor opens on the current one. The text is left
    // pending: nothing here leaves the cell or posts. A failed ASSERT ends this helper alone, and
    // the calling test runs on.
    grid->SetSelectedField(People.FieldByName(field));
    grid->ShowEditor();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    ASSERT_TRUE(grid->InplaceEditor()->Visible());
    grid->InplaceEditor()->SetText(text);
  }

  // Members are destroyed in reverse order, so the dataset declared first outlasts the source that
  // points at it, and both outlast the form.
  TMemoryDataSet People;
  TDataSource Source{nullptr};
  std::unique_ptr<TForm> form;
  // Owned by the form; not to be deleted here or used after the form is reset.
  TDBGrid* grid = nullptr;
};

// No columns were given, so the grid makes one per field in table order, and shown column 3 is
// Qty.
TEST_F(DBGridTest, ShowsTitlesAndTheRecordsOfItsVisibleRows) {
  ASSERT_EQ(grid->ShownColumnCount(), 4);
  EXPECT_EQ(grid->TitleText(0), "Id");
  EXPECT_EQ(grid->TitleText(3), "Qty");
  EXPECT_EQ(grid->DataRowCount(), 3);
  EXPECT_EQ(ColumnTexts("Code"), "A/B/C");
  EXPECT_EQ(ColumnTexts("Qty"), "10/20/30");
  // Indicator column and title row are the fixed cells; one grid row per shown record.
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->Indicator(0), giCurrent);
  EXPECT_EQ(grid->Indicator(1), giNone);
  // Record A is data row 0, which stands below the one title row at grid row 1.
  EXPECT_EQ(grid->Row(), 1);
}

// The cases share one dataset and each starts where the one before it stopped, so their order
// matters.
TEST_F(DBGridTest, FollowsTheDatasetWhenItScrolls) {
  struct Case {
    const char* what;
    std::function<void()> move;
    const char* codes;
    Integer activeRow;
  };
  // The current record goes A, B, D, E, D, A. The window shifts no further than needed: from B,
  // MoveBy(2) reaches D, one past C, so A/B/C becomes B/C/D with D on data row 2. Going back from
  // E to D stays inside C/D/E and scrolls nothing.
  const std::vector<Case> cases = {
      {"next inside the window", [&] { People.Next(); }, "A/B/C", 1},
      {"past the last shown row scrolls", [&] { People.MoveBy(2); }, "B/C/D", 2},
      {"last", [&] { People.Last(); }, "C/D/E", 2},
      {"back up inside the window", [&] { People.Prior(); }, "C/D/E", 1},
      {"first scrolls back", [&] { People.First(); }, "A/B/C", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.move();
    EXPECT_EQ(ColumnTexts("Code"), c.codes);
    EXPECT_EQ(grid->ActiveDataRow(), c.activeRow);
    EXPECT_EQ(grid->Row(), grid->FixedRows() + c.activeRow);
    EXPECT_EQ(grid->Indicator(c.activeRow), giCurrent);
  }
}

TEST_F(DBGridTest, MovingTheGridRowMovesTheDataset) {
  // Grid row 3 is data row 2 below the title, the third record.
  grid->SetRow(3);
  EXPECT_EQ(Code(), "C");
  // Down on the last shown row: the dataset moves on and the window scrolls under the grid's row.
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(Code(), "D");
  EXPECT_EQ(ColumnTexts("Code"), "B/C/D");
  EXPECT_EQ(grid->Row(), 3);
  // From D on row 3 the first two presses reach C and B inside the window. The third needs A,
  // which lies above it, so the window scrolls back and the grid stays on row 1.
  SendKey(grid, VK_UP);
  SendKey(grid, VK_UP);
  SendKey(grid, VK_UP);
  EXPECT_EQ(Code(), "A");
  EXPECT_EQ(grid->Row(), 1);
  SendKey(grid, VK_END, ssCtrl);
  EXPECT_EQ(Code(), "E");
  // A page is the three shown data rows: from E, the fifth record, back to B, the second.
  SendKey(grid, VK_PRIOR);
  EXPECT_EQ(Code(), "B");
}

TEST_F(DBGridTest, DownOnTheLastRecordAppendsOnceAndUpGivesTheUntouchedRecordUp) {
  People.Last();
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(People.State(), dsInsert);
  EXPECT_EQ(grid->Indicator(grid->ActiveDataRow()), giInsert);
  // The new record is still untouched, so a second Down must not post it and start another.
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(People.State(), dsInsert);
  SendKey(grid, VK_UP);
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(People.Rows().size(), 5u);
  EXPECT_EQ(Code(), "E");
  // Inserted before D: up lands on C, the record shown above the new one.
  People.Prior();
  SendKey(grid, VK_INSERT);
  EXPECT_EQ(People.State(), dsInsert);
  SendKey(grid, VK_UP);
  EXPECT_EQ(People.Rows().size(), 5u);
  EXPECT_EQ(Code(), "C");
}

// Typing puts the dataset into edit state and the cell shows the new text, while the stored row
// keeps the old one until the record is posted.
TEST_F(DBGridTest, ATypedCellShowsAtOnceAndIsPostedWhenTheRowIsLeft) {
  TypeInto("Name", "Zed");
  EXPECT_EQ(People.State(), dsEdit);
  EXPECT_EQ(grid->CellText(ShownOf("Name"), 0), "Zed");
  EXPECT_EQ(grid->Indicator(0), giEdit);
  EXPECT_EQ(StoredName(0), "Ann");
  // The text must be written and posted before the dataset moves. In the other order "Zed" would
  // land in Bob's record.
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(StoredName(0), "Zed");
  EXPECT_EQ(Code(), "B");
  EXPECT_EQ(ColumnTexts("Name"), "Zed/Bob/Cho");
  // The next record was not touched by the editor's text on the way.
  EXPECT_EQ(StoredName(1), "Bob");
}

TEST_F(DBGridTest, ATypedCellIsWrittenWhenTheColumnIsLeftAndByPost) {
  TypeInto("Name", "Zed");
  // Leaving the column writes the text into its field but does not post: the record stays in edit
  // state.
  grid->SetSelectedField(People.FieldByName("Qty"));
  EXPECT_EQ(People.FieldByName("Name")->AsString(), "Zed");
  EXPECT_EQ(People.State(), dsEdit);
  grid->ShowEditor();
  grid->InplaceEditor()->SetText("77");
  // Post is called on the dataset, not through the grid, with the editor still open. The typed 77
  // has to reach Qty as part of posting or it would be lost.
  People.Post();
  EXPECT_EQ(People.FieldByName("Qty")->AsInteger(), 77);
  EXPECT_EQ(StoredName(0), "Zed");
}

TEST_F(DBGridTest, ATextTheFieldRefusesKeepsTheRecordAndTheText) {
  TypeInto("Qty", "abc");
  Word down = VK_DOWN;
  // Down has to write the text first, and "abc" is no integer. The exception leaves KeyDown before
  // the dataset moves, so A stays current and in edit state.
  EXPECT_THROW(grid->KeyDown(down, 0), EConvertError);
  EXPECT_EQ(Code(), "A");
  EXPECT_EQ(People.State(), dsEdit);
  EXPECT_EQ(grid->CellText(ShownOf("Qty"), 0), "abc");
  // Escape with the editor closed gives the whole edit up.
  grid->HideEditor();
  SendKey(grid, VK_ESCAPE);
  EXPECT_EQ(People.State(), dsBrowse);
  EXPECT_EQ(grid->CellText(ShownOf("Qty"), 0), "10");
}

// Any one of the four locks is enough to keep the editor shut, and trying to open it must not put
// the dataset into edit state.
TEST_F(DBGridTest, ReadOnlyGridColumnOrFieldOpensNoEditor) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
  };
  const std::vector<Case> cases = {
      {"grid", [&] { grid->SetReadOnly(true); }},
      {"column", [&] { grid->Columns()->Items(2)->SetReadOnly(true); }},
      {"field", [&] { People.FieldByName("Name")->SetReadOnly(true); }},
      {"no dgEditing", [&] { grid->SetOptions(grid->Options() & ~dgEditing); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    grid->SetSelectedField(People.FieldByName("Name"));
    grid->ShowEditor();
    // Both outcomes count as closed: an editor that was never made and one that exists but is
    // hidden.
    EXPECT_TRUE(grid->InplaceEditor() == nullptr || !grid->InplaceEditor()->Visible());
    EXPECT_EQ(People.State(), dsBrowse);
    // All four locks are lifted whichever was set, so the next case tests its own lock alone.
    grid->SetReadOnly(false);
    grid->Columns()->Items(2)->SetReadOnly(false);
    People.FieldByName("Name")->SetReadOnly(false);
    grid->SetOptions(kDefaultDBGridOptions);
  }
  // A read-only grid also starts no new record, neither by Insert nor by Down past the last one.
  grid->SetReadOnly(true);
  SendKey(grid, VK_INSERT);
  People.Last();
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(People.State(), dsBrowse);
}

TEST_F(DBGridTest, CtrlDeleteAsksFirstAndDeletesOnlyOnOk) {
  People.Next();
  // The answer is lined up before the key is sent, because the question is asked and answered
  // while the key is being handled.
  DialogService().AnswerNextMessage(mrCancel);
  SendKey(grid, VK_DELETE, ssCtrl);
  EXPECT_EQ(People.Rows().size(), 5u);
  EXPECT_EQ(DialogService().LastRequest().Text, vcl_msg::SDeleteRecordQuestion);
  DialogService().AnswerNextMessage(mrOk);
  SendKey(grid, VK_DELETE, ssCtrl);
  EXPECT_EQ(People.Rows().size(), 4u);
  // B was current and is gone. D moves up to fill the third data row.
  EXPECT_EQ(ColumnTexts("Code"), "A/C/D");
}

TEST_F(DBGridTest, ProgramColumnsStayAsGivenAcrossReopening) {
  // Adding the first own column switches the state to customized and drops the default ones, so
  // this column becomes item 0.
  TColumn* name = grid->Columns()->Add();
  EXPECT_EQ(grid->Columns()->State(), csCustomized);
  name->SetFieldName("Name");
  name->Title()->SetCaption("名前");
  // A hidden column counts in Count but not in ShownColumnCount, hence 4 and 3 below.
  TColumn* hidden = grid->Columns()->Add();
  hidden->SetFieldName("Qty");
  hidden->SetVisible(false);
  // A column whose field does not exist is kept: its title falls back to the field name and its
  // cells are empty.
  TColumn* missing = grid->Columns()->Add();
  missing->SetFieldName("Nothing");
  // The label is set on the field. The Code column gets no caption of its own, so its title comes
  // from there.
  People.FieldByName("Code")->SetDisplayLabel("コード");
  grid->Columns()->Add()->SetFieldName("Code");
  // The four default columns went when the first own column came.
  ASSERT_EQ(grid->Columns()->Count(), 4);
  ASSERT_EQ(grid->ShownColumnCount(), 3);
  EXPECT_EQ(grid->TitleText(0), "名前");
  EXPECT_EQ(grid->TitleText(1), "Nothing");
  EXPECT_EQ(grid->TitleText(2), "コード");
  EXPECT_EQ(grid->CellText(0, 1), "Bob");
  EXPECT_EQ(grid->CellText(1, 1), "");
  EXPECT_EQ(grid->FieldCount(), 3);
  // Closing takes the records away but not the program's columns, which find their fields again by
  // name on reopening.
  People.Close();
  EXPECT_EQ(grid->DataRowCount(), 0);
  People.Open();
  EXPECT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->CellText(0, 0), "Ann");
  // Back to the grid's own columns, one per field (the reopened table made its fields anew, without the
  // label given to the old one).
  grid->Columns()->SetState(csDefault);
  EXPECT_EQ(grid->ShownColumnCount(), 4);
  EXPECT_EQ(grid->TitleText(1), "Code");
}

TEST_F(DBGridTest, DefaultColumnsFollowTheDatasetAndInvisibleFields) {
  People.Close();
  EXPECT_EQ(grid->ShownColumnCount(), 0);
  EXPECT_EQ(grid->SelectedField(), nullptr);
  People.Open();
  // Set after reopening, since opening makes the fields anew and an earlier setting would go with
  // the old ones. The rebuild then leaves Id out and Code becomes the first shown column.
  People.FieldByName("Id")->SetVisible(false);
  grid->Columns()->RebuildColumns();
  ASSERT_EQ(grid->ShownColumnCount(), 3);
  EXPECT_EQ(grid->TitleText(0), "Code");
}

TEST_F(DBGridTest, ColumnWidthsGoBothWaysBetweenColumnsAndGrid) {
  // The indicator is grid column 0, so while nothing is hidden, item n stands at grid column n +
  // 1.
  grid->Columns()->Items(1)->SetWidth(90);
  EXPECT_EQ(grid->ColWidths(2), 90);
  grid->SetColWidths(3, 55);
  EXPECT_EQ(grid->Columns()->Items(2)->Width(), 55);
  // A hidden column keeps its width and takes no grid column.
  grid->Columns()->Items(0)->SetVisible(false);
  // With Id hidden, Code moves from grid column 2 to 1 and brings its width of 90 along.
  EXPECT_EQ(grid->ColWidths(1), 90);
  EXPECT_EQ(grid->ColCount(), 4);
}

TEST_F(DBGridTest, SelectedFieldAndIndexNameTheCurrentColumn) {
  grid->SetSelectedField(People.FieldByName("Qty"));
  // SelectedIndex counts in Columns, so Qty is 3; Col also counts the indicator and gives 4.
  EXPECT_EQ(grid->SelectedIndex(), 3);
  EXPECT_EQ(grid->Col(), 4);
  grid->Columns()->Items(1)->SetVisible(false);
  grid->SetSelectedIndex(1);  // hidden: nothing changes
  EXPECT_EQ(grid->SelectedField(), People.FieldByName("Qty"));
  int entered = 0;
  // Attached after the earlier moves, so the count covers just the move to Id.
  grid->OnColEnter = [&](TObject*) { ++entered; };
  grid->SetSelectedIndex(0);
  EXPECT_EQ(grid->SelectedField(), People.FieldByName("Id"));
  EXPECT_EQ(entered, 1);
}

TEST_F(DBGridTest, OptionsSwitchTheIndicatorAndTitles) {
  grid->SetOptions(kDefaultDBGridOptions & ~(dgIndicator | dgTitles));
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->FixedRows(), 0);
  EXPECT_EQ(grid->ColCount(), 4);
  // Without the title row one more record fits: 116 / 25.
  EXPECT_EQ(grid->DataRowCount(), 4);
  EXPECT_EQ(grid->RowCount(), 4);
  People.Next();
  // Without a title row, grid rows and data rows have the same numbers: B is row 1, where it would
  // otherwise be row 2.
  EXPECT_EQ(grid->Row(), 1);
}

TEST_F(DBGridTest, ClicksOnTitlesAndCellsNameTheirColumn) {
  std::vector<AnsiString> clicks;
  grid->OnTitleClick = [&](TColumn* c) { clicks.push_back("title " + c->FieldName()); };
  // The handler reads the dataset's current code, so "cell Code B" shows that the click had moved
  // the dataset before the event came.
  grid->OnCellClick = [&](TColumn* c) { clicks.push_back("cell " + c->FieldName() + " " + Code()); };
  // Grid column 3 is Name, after the indicator, Id and Code, and row 0 is the title. The cell at
  // column 2, row 2 below is Code of the second record.
  const TRect title = grid->CellRect(3, 0);
  PressControl(grid, mbLeft, 0, title.Left + 5, title.Top + 5);
  const TRect cell = grid->CellRect(2, 2);
  PressControl(grid, mbLeft, 0, cell.Left + 5, cell.Top + 5);
  EXPECT_EQ(clicks, (std::vector<AnsiString>{"title Name", "cell Code B"}));
}

TEST_F(DBGridTest, DrawingAColumnCellReadsTheRecordOfThatRow) {
  std::vector<AnsiString> drawn;
  // While a row is drawn the dataset stands on that row's record, so the column's field gives its
  // value. Keeping one column leaves one entry per data row.
  grid->OnDrawColumnCell = [&](TObject*, const TRect&, Integer, TColumn* column, TGridDrawState) {
    if (column->FieldName() == "Code") drawn.push_back(column->Field()->AsString());
  };
  // Moves off the first record so that a grid that failed to return to the current one after
  // drawing would be noticed.
  People.Next();
  std::unique_ptr<TBitmap> picture(GrabControl(grid));
  EXPECT_EQ(drawn, (std::vector<AnsiString>{"A", "B", "C"}));
  // Drawing put the current record back.
  EXPECT_EQ(Code(), "B");
}

TEST_F(DBGridTest, NumberColumnsStandRightUnlessTheColumnSaysOtherwise) {
  grid->SetWidth(480);  // every column in sight
  TColumn* qty = grid->Columns()->Items(grid->ShownColumn(ShownOf("Qty")));
  TColumn* name = grid->Columns()->Items(grid->ShownColumn(ShownOf("Name")));
  EXPECT_EQ(People.FieldByName("Qty")->Alignment(), taRightJustify);
  EXPECT_EQ(qty->Alignment(), taRightJustify);
  EXPECT_EQ(name->Alignment(), taLeftJustify);
  // Where the ink of the first record's quantity lies in its cell.
  auto inkSide = [&]() {
    std::unique_ptr<TBitmap> picture(GrabControl(grid));
    const TRect cell = grid->CellRect(ShownOf("Qty") + grid->FixedCols(), 1);
    // CellRect counts from the client area while the picture includes the border. Half the
    // difference in width is the border on one side.
    const Integer inset = (grid->Width() - grid->ClientWidth()) / 2;
    // The limits start crossed, so the first dark pixel sets both. If no ink is found, both gaps
    // equal the cell's width and the strict comparisons below fail.
    Integer left = cell.Right, right = cell.Left;
    // The outermost pixels are skipped so that grid lines are not taken for ink.
    for (Integer x = cell.Left + 1; x < cell.Right - 1; ++x) {
      for (Integer y = cell.Top + 1; y < cell.Bottom - 1; ++y) {
        if (qGray(picture->Image().pixel(x + inset, y + inset)) < 100) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    // The free space left and right of the ink: the larger left gap means the text stands right.
    return std::make_pair(left - cell.Left, cell.Right - right);
  };
  const auto right = inkSide();
  EXPECT_GT(right.first, right.second) << right.first << " " << right.second;
  qty->SetAlignment(taLeftJustify);
  EXPECT_EQ(qty->Alignment(), taLeftJustify);
  const auto left = inkSide();
  EXPECT_LT(left.first, left.second) << left.first << " " << left.second;
  // Drops the column's own alignment, so the field's right alignment applies again.
  qty->RestoreDefaults();
  EXPECT_EQ(qty->Alignment(), taRightJustify);
}

TEST_F(DBGridTest, AnEmptyTableAndALostSourceShowNoRecords) {
  TMemoryDataSet empty;
  empty.Columns = {{"Name", ftString, 20, false}};
  empty.Open();
  Source.SetDataSet(&empty);
  EXPECT_EQ(grid->DataRowCount(), 0);
  // The title row and one blank row: the grid keeps a row below the fixed one even without
  // records.
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->TitleText(0), "Name");
  Source.SetDataSet(&People);
  EXPECT_EQ(grid->DataRowCount(), 3);
  auto other = std::make_unique<TDataSource>(nullptr);
  other->SetDataSet(&People);
  grid->SetDataSource(other.get());
  // The source is destroyed while the grid still uses it. The grid has to let go of it and show no
  // records rather than keep the old pointer.
  other.reset();
  EXPECT_EQ(grid->DataRowCount(), 0);
  EXPECT_EQ(grid->DataSource(), nullptr);
}

}  // namespace
