// TCtGrid, the light string grid of the program's bar charts and small entry tables: column and row titles
// as string lists, the cell controls, colours and Enter walk of its base, a check-mark cell kind, and the
// twelve row and column operations the program's string grids share. Its control follows the cell while
// the grid scrolls, resizes or loses the focus. The grid owns its registry, not the controls. Main thread.
#pragma once

#include "controls/cell_control_grid.h"
#include "controls/grid_draw.h"

class TCtGrid : public TCellControlGrid {
 public:
  // Striped in pale blue, editing on; the platform grid's counts and sizes.
  explicit TCtGrid(TComponent* AOwner);
  ~TCtGrid() override;
  AnsiString ClassName() const override { return "TCtGrid"; }

  // Kept with the grid; its drawing does not read them.
  TTextHPos ddoTextHPos() const { return FTextHPos; }
  void SetddoTextHPos(TTextHPos Value) { FTextHPos = Value; }
  TTextVPos ddoTextVPos() const { return FTextVPos; }
  void SetddoTextVPos(TTextVPos Value) { FTextVPos = Value; }
  TTextFormat ddoTextFormat() const { return FTextFormat; }
  void SetddoTextFormat(TTextFormat Value) { FTextFormat = Value; }

  // Row 0 (column 0) of the grid as a list: reading gives its strings, assigning copies a list into it.
  TStrings* ColTitles() { return Rows(0); }
  void SetColTitles(const TStrings* Value) { Rows(0)->Assign(Value); }
  TStrings* RowTitles() { return Cols(0); }
  void SetRowTitles(const TStrings* Value) { Cols(0)->Assign(Value); }
  // Title Index of row 0 becomes Text. REQUIRES: 0 <= Index < ColCount(), else EInvalidGridOperation.
  void SetByIndex(Integer Index, const AnsiString& Text);

  // The default text of the entry that matches the cell; empty when none does.
  AnsiString EntryTextAt(Integer ACol, Integer ARow) const { return TCellControlGrid::EntryTextAt(ACol, ARow); }

  // The operations of the program's string grids, with their guards and answers.
  virtual bool SetColStrings(Integer ACol, const TStrings* Strings);
  virtual bool SetRowStrings(Integer ARow, const TStrings* Strings);
  virtual bool AddCol();
  virtual bool AddRow();
  virtual bool InsertCol(Integer ACol);
  virtual bool InsertRow(Integer ARow);
  virtual bool RemoveCol(Integer ACol);
  virtual bool RemoveRow(Integer ARow);
  virtual bool MoveColData(Integer FromIndex, Integer ToIndex);
  virtual bool MoveRowData(Integer FromIndex, Integer ToIndex);
  virtual bool SwapCols(Integer Index1, Integer Index2);
  virtual bool SwapRows(Integer Index1, Integer Index2);

  // While a control is shown, Enter hands the cell over to it (a button is clicked, a check-mark cell moves
  // on to the next column) and the space bar presses it; otherwise Enter walks.
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void DoEnter() override;
  // Leaving for another control hides the shown one (its text goes back into the cell).
  void DoExit() override;

  // A check box stands for the check-mark cells: a cell holding "1" shows the mark in the box's font colour.
  static bool IsCheckMarkControl(const TWinControl* Control);

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  void SizeChanged(Integer OldColCount, Integer OldRowCount) override;
  void TopLeftChanged() override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;

 private:
  void ControlEnter(TWinControl* Control);

  TTextHPos FTextHPos = thpLeft;
  TTextVPos FTextVPos = tvpTop;
  TTextFormat FTextFormat = tfSingleLine;
  bool FSpacePressed = false;
};
