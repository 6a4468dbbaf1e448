// TDefDrawGrid, the string grid the smart grid and the calendar grid are made from: every cell is drawn
// from the grid's default drawing options (a host may change one cell's options in OnDrawDefCell, or draw
// the cell itself), columns titled with "ck" show check boxes, a totals row and column add up the numbers,
// widths and heights are read and set as string lists, and files dropped on it reach OnDropFiles with the
// cell under the drop point. The grid owns its options and its two size lists. Main thread only.
#pragma once

#include <memory>

#include "controls/grid_draw.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/grids.h"

class TGraphic;

class TDefDrawGrid : public TStringGrid {
 public:
  // DefaultDrawing off, ChekColor red, no totals. RectWidth is the options' initial ddoRectWidth;
  // ZeroTotalIsEmpty leaves a total of 0 empty; CheckRowNumbers writes the row number in check cells.
  TDefDrawGrid(TComponent* AOwner, Integer RectWidth, bool ZeroTotalIsEmpty, bool CheckRowNumbers);
  ~TDefDrawGrid() override;
  AnsiString ClassName() const override { return "TDefDrawGrid"; }

  TDefDrawOptions* DefDrawOptions() const { return FDefDrawOptions.get(); }
  void SetDefDrawOptions(const TDefDrawOptions* Value) { FDefDrawOptions->Assign(Value); }
  // The pen colour of check marks; stores only.
  TColor ChekColor() const { return FChekColor; }
  void SetChekColor(TColor Value) { FChekColor = Value; }
  // The column (row) that receives the row (column) sums, -1 for none. A value inside the fixed columns
  // (rows) is refused; a change recomputes the totals.
  Integer TotalCol() const { return FTotalCol; }
  void SetTotalCol(Integer Value);
  Integer TotalRow() const { return FTotalRow; }
  void SetTotalRow(Integer Value);
  // Reading gives one line per column (row) with its size; writing sets the count to the number of lines
  // and each size from its line (a line that is no number leaves its size).
  TStrings* ColWidthList();
  void SetColWidthList(const TStrings* Value);
  TStrings* RowHeightList();
  void SetRowHeightList(const TStrings* Value);
  // Row 0 (column 0) of the grid.
  TStrings* ColTitles() { return Rows(0); }
  void SetColTitles(const TStrings* Value) { Rows(0)->Assign(Value); }
  TStrings* RowTitles() { return Cols(0); }
  void SetRowTitles(const TStrings* Value) { Cols(0)->Assign(Value); }

  TDropFilesEvent OnDropFiles;
  TDrawDefCell OnDrawDefCell;

  // Repaints; the options' OnChange comes here.
  void StyleChanged(TObject* Sender);

  // The default drawing of a cell: the cell's brush and font, the filled area, the content (a check box,
  // the text, or what a grid adds), the bevel of a fixed cell and the focus rectangle.
  virtual void DrawDefCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                           TDrawOptions* DrawOptions);
  // Copies SourceRect of Source into ARect of the grid's canvas; the focus rectangle when focused.
  virtual void DrawCellImage(const TRect& ARect, TGridDrawState AState, TCanvas* Source, const TRect& SourceRect);
  // The row and column operations (grid_operations.h).
  virtual bool SetColStrings(Integer ACol, const TStrings* Strings);
  virtual bool SetRowStrings(Integer ARow, const TStrings* Strings);
  virtual bool AddCol();
  virtual bool AddRow();
  virtual bool InsertCol(Integer ACol);
  virtual bool InsertRow(Integer ARow);
  virtual bool RemoveCol(Integer ACol);
  virtual bool RemoveRow(Integer ARow);
  virtual bool MoveColData(Integer FromCol, Integer ToCol);
  virtual bool MoveRowData(Integer FromRow, Integer ToRow);
  virtual bool SwapCols(Integer Col1, Integer Col2);
  virtual bool SwapRows(Integer Row1, Integer Row2);
  virtual bool ClearAllCells();
  virtual bool ClearCellRange(Integer FromCol, Integer FromRow, Integer ToCol, Integer ToRow);
  virtual bool ClearDataCells();

  // The drawing helpers hosts call from their own drawing handlers.
  Cardinal DrawTextFlags(const TDrawOptions* Options) const { return ::DrawTextFlags(Options); }
  void DrawCellBevel(TCanvas* ACanvas, const TRect& ARect, const TBrush* LightBrush, const TBrush* ShadowBrush,
                     Integer Width, bool Reverse) const {
    ::DrawCellBevel(ACanvas, ARect, LightBrush, ShadowBrush, Width, Reverse);
  }
  void UpdateTotals();
  // A data row of a column whose row-0 text contains "ck".
  bool IsCheckCell(Integer ACol, Integer ARow) const;

 protected:
  // With DefaultDrawing the platform grid draws the cell; otherwise the cell's options are made from the
  // defaults, offered to OnDrawDefCell and, unless it cleared DefaultDraw, drawn by DrawDefCell.
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  // The text is stored, then the totals follow a text that is not blank.
  void SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) override;
  void FilesDropped(TStrings* Files, const TPoint& Point, bool InClient) override;

  // The part of the cell rectangle R that is filled, and the focus rectangle.
  virtual void CellAreas(const TRect& R, const TDrawOptions* DrawOptions, TRect& Fill, TRect& Focus) const = 0;
  // What the filled cell shows inside Content: a check box in a check cell (only while column 0 is wider
  // than a pixel), else the text by the options' flags.
  virtual void DrawCellContent(Integer ACol, Integer ARow, const TRect& Content, TGridDrawState AState,
                               TDrawOptions* DrawOptions);

 private:
  std::unique_ptr<TDefDrawOptions> FDefDrawOptions;
  TStringList FColWidthList;
  TStringList FRowHeightList;
  TColor FChekColor = clRed;
  Integer FTotalCol = -1;
  Integer FTotalRow = -1;
  bool FZeroTotalIsEmpty;
  bool FCheckRowNumbers;
};
