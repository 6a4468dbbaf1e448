// The draw grid's events and the string grid's cells: texts and objects per cell, and the column and row
// views over them as string lists.
#include <algorithm>

#include "platform/vcl/canvas.h"
#include "platform/vcl/grids.h"

// ---- TDrawGrid -------------------------------------------------------------------------------------------

void TDrawGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TDrawGrid::SelectCell(Integer ACol, Integer ARow) {
  // Starts as true, so a grid without a handler, or a handler that leaves the flag alone, accepts
  // the cell.
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

AnsiString TDrawGrid::GetEditText(Integer ACol, Integer ARow) {
  AnsiString value;
  // The handler fills the value in place; without one the editor starts empty.
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TDrawGrid::SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

AnsiString TDrawGrid::GetEditMask(Integer ACol, Integer ARow) {
  AnsiString value;
  if (OnGetEditMask) OnGetEditMask(this, ACol, ARow, value);
  return value;
}

void TDrawGrid::TopLeftChanged() {
  // The base class reacts to the scroll before the handler runs, so the handler finds the grid up
  // to date.
  TCustomGrid::TopLeftChanged();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TDrawGrid::ColumnMoved(Integer FromIndex, Integer ToIndex) {
  if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TDrawGrid::RowMoved(Integer FromIndex, Integer ToIndex) {
  if (OnRowMoved) OnRowMoved(this, FromIndex, ToIndex);
}

// ---- The column and row views ----------------------------------------------------------------------------

class TStringGrid::TGridStrings : public TStrings {
 public:
  // A view holds no texts, only the grid, its index and its direction. Reads and writes go
  // straight to the cells, so it cannot get out of step with them.
  TGridStrings(TStringGrid* Grid, Integer Index, bool IsColumn) : FGrid(Grid), FIndex(Index), FColumn(IsColumn) {}

  // Follows the grid's present size: the column view of a grid with 20 rows has 20 items, and
  // changes with RowCount.
  Integer Count() const override { return FColumn ? FGrid->RowCount() : FGrid->ColCount(); }
  AnsiString Strings(Integer index) const override {
    CheckIndex(index);
    // In a column view FIndex is the column and the item number the row; in a row view the two
    // swap places.
    return FColumn ? FGrid->Cells(FIndex, index) : FGrid->Cells(index, FIndex);
  }
  void Put(Integer index, const AnsiString& s) override {
    CheckIndex(index);
    if (FColumn) {
      FGrid->SetCells(FIndex, index, s);
    } else {
      FGrid->SetCells(index, FIndex, s);
    }
  }
  TObject* Objects(Integer index) const override {
    CheckIndex(index);
    return FColumn ? FGrid->Objects(FIndex, index) : FGrid->Objects(index, FIndex);
  }
  void PutObject(Integer index, TObject* object) override {
    CheckIndex(index);
    if (FColumn) {
      FGrid->SetObjects(FIndex, index, object);
    } else {
      FGrid->SetObjects(index, FIndex, object);
    }
  }
  Integer Add(const AnsiString& s) override { return AddObject(s, nullptr); }
  Integer AddObject(const AnsiString& s, TObject* object) override {
    for (Integer i = 0; i < Count(); ++i) {
      // Takes the first cell with neither text nor object, as a view cannot grow. With "a", "b",
      // "c" in cells 0 to 2 the next text goes into 3. When no cell is free, nothing is stored and
      // the result is -1.
      if (Strings(i).empty() && Objects(i) == nullptr) {
        Put(i, s);
        PutObject(i, object);
        return i;
      }
    }
    return -1;
  }
  // A view's length is fixed by the grid, so items can be neither inserted nor deleted; both calls
  // throw.
  void Insert(Integer, const AnsiString&) override { throw EInvalidGridOperation(vcl_msg::SInvalidStringGridOp); }
  void Delete(Integer) override { throw EInvalidGridOperation(vcl_msg::SInvalidStringGridOp); }
  void Clear() override {
    // Blanks the cells but leaves their number as it is.
    for (Integer i = 0; i < Count(); ++i) {
      Put(i, "");
      PutObject(i, nullptr);
    }
  }
  void Assign(const TStrings* source) override {
    // Assigning a view to itself has nothing to copy. A null source counts as an empty list and
    // blanks the view.
    if (source == this) return;
    const Integer n = source != nullptr ? source->Count() : 0;
    for (Integer i = 0; i < Count(); ++i) {
      // A shorter source blanks the rest and a longer one is cut off: three texts assigned to a
      // row of 10 fill cells 0 to 2 and empty 3 to 9.
      Put(i, i < n ? source->Strings(i) : AnsiString());
      PutObject(i, i < n ? source->Objects(i) : nullptr);
    }
  }

 private:
  void CheckIndex(Integer index) const {
    // Stricter than the grid's own Cells, which also accepts positions beyond the present counts.
    if (index < 0 || index >= Count()) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  }

  TStringGrid* FGrid;
  Integer FIndex;
  bool FColumn;
};

// ---- TStringGrid -----------------------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}

TStringGrid::~TStringGrid() = default;

const TStringGrid::TCellData* TStringGrid::Find(Integer ACol, Integer ARow) const {
  // Negative indexes are refused before the casts below, which would turn them into huge sizes.
  if (ACol < 0 || ARow < 0) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  // Rows are stored only as far as they were written, each with its own length. A cell beyond that
  // gives null, which the readers turn into an empty text or a null object.
  if (static_cast<size_t>(ARow) >= FCells.size()) return nullptr;
  const auto& row = FCells[static_cast<size_t>(ARow)];
  if (static_cast<size_t>(ACol) >= row.size()) return nullptr;
  return &row[static_cast<size_t>(ACol)];
}

TStringGrid::TCellData& TStringGrid::Ensure(Integer ACol, Integer ARow) {
  if (ACol < 0 || ARow < 0) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  // Storage grows to the cell that is written, regardless of the grid's counts. Text outside a
  // shrunken grid is therefore kept and shows again when the count grows back.
  if (static_cast<size_t>(ARow) >= FCells.size()) FCells.resize(static_cast<size_t>(ARow) + 1);
  auto& row = FCells[static_cast<size_t>(ARow)];
  if (static_cast<size_t>(ACol) >= row.size()) row.resize(static_cast<size_t>(ACol) + 1);
  return row[static_cast<size_t>(ACol)];
}

AnsiString TStringGrid::Cells(Integer ACol, Integer ARow) const {
  const TCellData* cell = Find(ACol, ARow);
  return cell != nullptr ? cell->Text : AnsiString();
}

void TStringGrid::SetCells(Integer ACol, Integer ARow, const AnsiString& Value) {
  TCellData& cell = Ensure(ACol, ARow);
  // Writing the same text again neither repaints the cell nor reloads an open editor, which would
  // select all its text.
  if (cell.Text == Value) return;
  cell.Text = Value;
  CellChanged(ACol, ARow);
}

TObject* TStringGrid::Objects(Integer ACol, Integer ARow) const {
  const TCellData* cell = Find(ACol, ARow);
  return cell != nullptr ? cell->Object : nullptr;
}

// Only the pointer is replaced; the object held before is not freed. There is no repaint, since
// the default drawing shows only the text.
void TStringGrid::SetObjects(Integer ACol, Integer ARow, TObject* Value) { Ensure(ACol, ARow).Object = Value; }

void TStringGrid::CellChanged(Integer ACol, Integer ARow) {
  InvalidateCell(ACol, ARow);
  // A cell the open editor shows, written from outside the editor: the editor shows the new text.
  if (FEditUpdate == 0 && ACol == Col() && ARow == Row()) InvalidateEditor();
}

TStrings* TStringGrid::Cols(Integer Index) {
  if (Index < 0) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  auto& slot = FCols[Index];
  // Built on first use and kept by the grid, so repeated calls return the same view and callers
  // must not delete it. The upper end is not checked here; items are checked on access.
  if (!slot) slot = std::make_unique<TGridStrings>(this, Index, true);
  return slot.get();
}

TStrings* TStringGrid::Rows(Integer Index) {
  if (Index < 0) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  auto& slot = FRows[Index];
  if (!slot) slot = std::make_unique<TGridStrings>(this, Index, false);
  return slot.get();
}

void TStringGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  // The text is drawn before the handler runs, so a handler can paint over it. With DefaultDrawing
  // off, the handler draws the whole contents.
  if (DefaultDrawing()) Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

AnsiString TStringGrid::GetEditText(Integer ACol, Integer ARow) {
  // The handler receives the cell's own text and may change what the editor shows. The inherited
  // version would start it from an empty text.
  AnsiString value = Cells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TStringGrid::SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) {
  // A counter rather than a flag, so a nested store does not end the outer one's protection early.
  // It is taken back on an exception too; otherwise the editor would stop following outside
  // changes.
  ++FEditUpdate;
  try {
    SetCells(ACol, ARow, Value);
  } catch (...) {
    --FEditUpdate;
    throw;
  }
  --FEditUpdate;
  // Runs after the counter is back, so a handler that corrects the cell has its text shown in the
  // open editor.
  TDrawGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::ColumnMoved(Integer FromIndex, Integer ToIndex) {
  // Short rows are first widened to reach both indexes, since the iterators below must lie inside
  // the row: a move from 1 to 3 needs 4 cells.
  const size_t width = static_cast<size_t>(std::max(FromIndex, ToIndex)) + 1;
  for (auto& row : FCells) {
    if (row.size() < width) row.resize(width);
    const auto from = row.begin() + FromIndex;
    const auto to = row.begin() + ToIndex;
    if (FromIndex < ToIndex) {
      // Moving 1 to 3 turns a, b, c in those cells into b, c, a. The other branch does the
      // reverse: moving 3 to 1 gives c, a, b. Texts and objects travel together.
      std::rotate(from, from + 1, to + 1);
    } else {
      std::rotate(to, from, from + 1);
    }
  }
  // The event follows the shift, so its handler reads the cells in their new order.
  TDrawGrid::ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::RowMoved(Integer FromIndex, Integer ToIndex) {
  const size_t height = static_cast<size_t>(std::max(FromIndex, ToIndex)) + 1;
  // Rows never written are added empty, so that both ends of the move exist.
  if (FCells.size() < height) FCells.resize(height);
  const auto from = FCells.begin() + FromIndex;
  const auto to = FCells.begin() + ToIndex;
  if (FromIndex < ToIndex) {
    // Whole rows rotate here, so rows of different lengths need no widening, unlike in
    // ColumnMoved.
    std::rotate(from, from + 1, to + 1);
  } else {
    std::rotate(to, from, from + 1);
  }
  TDrawGrid::RowMoved(FromIndex, ToIndex);
}
