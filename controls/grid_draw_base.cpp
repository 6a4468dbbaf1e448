/*
 * Draws the cells of a string grid from a set of default options and keeps the totals in step with
 * edits. A cell passes from DrawCell, which fills fresh options and offers them to OnDrawDefCell,
 * to DrawDefCell, which selects the tools, fills the area, calls DrawCellContent and adds bevel
 * and focus. Derived grids shape this path through CellAreas and DrawCellContent. A change in the
 * default options comes back through StyleChanged as a repaint. Row and column operations, size
 * lists and totals are delegated to the Grid functions.
 */
#include "controls/grid_draw_base.h"

#include "controls/grid_operations.h"
#include "platform/rtl/strings.h"

TDefDrawGrid::TDefDrawGrid(TComponent* AOwner, Integer RectWidth, bool ZeroTotalIsEmpty, bool CheckRowNumbers)
    : TStringGrid(AOwner),
      FDefDrawOptions(std::make_unique<TDefDrawOptions>(RectWidth)),
      FZeroTotalIsEmpty(ZeroTotalIsEmpty),
      FCheckRowNumbers(CheckRowNumbers) {
  // Turned off so that DrawCell takes the path through the options; with it on, the platform grid
  // would draw and neither the defaults nor OnDrawDefCell would have a say.
  SetDefaultDrawing(false);
  FDefDrawOptions->OnChange = [this](TObject* Sender) { StyleChanged(Sender); };
  SetAcceptFiles(false);
}

// The options are destroyed after this body, and their callback would call Invalidate on a grid
// already being destroyed.
TDefDrawGrid::~TDefDrawGrid() { FDefDrawOptions->OnChange = nullptr; }

void TDefDrawGrid::SetTotalCol(Integer Value) {
  // Negative values pass, which is how totals are switched off. With one fixed column, 0 is
  // refused while -1 and 1 are accepted. There is no upper check here.
  if (Value >= 0 && Value < FixedCols()) return;
  if (Value == FTotalCol) return;
  FTotalCol = Value;
  UpdateTotals();
}

void TDefDrawGrid::SetTotalRow(Integer Value) {
  if (Value >= 0 && Value < FixedRows()) return;
  if (Value == FTotalRow) return;
  FTotalRow = Value;
  UpdateTotals();
}

// Refills the list on each call and returns the grid's own object, so the caller must not free it
// and a later call overwrites it. Edits to the list reach the grid only through SetColWidthList.
TStrings* TDefDrawGrid::ColWidthList() {
  GridColWidthsToList(this, &FColWidthList);
  return &FColWidthList;
}

void TDefDrawGrid::SetColWidthList(const TStrings* Value) { GridListToColWidths(this, Value); }

TStrings* TDefDrawGrid::RowHeightList() {
  GridRowHeightsToList(this, &FRowHeightList);
  return &FRowHeightList;
}

void TDefDrawGrid::SetRowHeightList(const TStrings* Value) { GridListToRowHeights(this, Value); }

void TDefDrawGrid::StyleChanged(TObject* /*Sender*/) { Invalidate(); }

void TDefDrawGrid::UpdateTotals() { GridUpdateTotals(this, FTotalCol, FTotalRow, FZeroTotalIsEmpty); }

bool TDefDrawGrid::IsCheckCell(Integer ACol, Integer ARow) const {
  // The title is read from row 0 however many fixed rows there are. The match is case-sensitive
  // and may fall anywhere in the title, so "Stock" makes a check column too.
  return ARow >= FixedRows() && Pos("ck", Cells(ACol, 0)) > 0;
}

void TDefDrawGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  if (DefaultDrawing()) {
    TStringGrid::DrawCell(ACol, ARow, ARect, AState);
    return;
  }
  // The options live only for this call, so a handler must not keep the pointer.
  auto options = std::make_unique<TDrawOptions>();
  options->Fill(FDefDrawOptions.get(), Cells(ACol, ARow), AState);
  bool defaultDraw = true;
  if (OnDrawDefCell) OnDrawDefCell(this, ACol, ARow, ARect, AState, defaultDraw, options.get());
  if (defaultDraw) DrawDefCell(ACol, ARow, ARect, AState, options.get());
}

void TDefDrawGrid::DrawDefCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                               TDrawOptions* DrawOptions) {
  TCanvas* canvas = Canvas();
  // Comes before the measuring below, because TextWidth uses the font currently on the canvas.
  SelectCellTools(canvas, DrawOptions, AState, Options());
  if (DrawOptions->doTextFormat == tfAutoWidth) {
    const Integer width = canvas->TextWidth(DrawOptions->doText);
    // Columns only grow. With a width of 60 and a text of 70, 70 > 56 sets 74; on the next drawing
    // 70 > 70 fails and the resizing stops. This pass still draws in the old ARect.
    if (width > ColWidths(ACol) - 4) SetColWidths(ACol, width + 4);
  }
  // Taken from the options, not from AState, so a handler can add or remove the bevel by changing
  // doFixed.
  const bool bevel = DrawOptions->doFixed && Ctl3D();
  TRect r = ARect;
  if (bevel) {
    // DrawCellBevel paints its right and bottom bounds too. A cell ending at 20 exclusive becomes
    // 19, the last column that belongs to it.
    --r.Right;
    --r.Bottom;
  }
  TRect fill;
  TRect focus;
  CellAreas(r, DrawOptions, fill, focus);
  canvas->FillRect(fill);
  TRect content = fill;
  InflateRect(content, -2, -2);
  DrawCellContent(ACol, ARow, content, AState, DrawOptions);
  // Follows the content so that the content cannot paint over the edges. The focus rectangle comes
  // last, as it is drawn by inverting the pixels already there.
  if (bevel) {
    DrawCellBevel(canvas, fill, DrawOptions->doBevelHlBrush, DrawOptions->doBevelSBrush, DrawOptions->doBevelWidth,
                  DrawOptions->doBevelRL);
  }
  if ((AState & gdFocused) != 0) canvas->DrawFocusRect(focus);
}

void TDefDrawGrid::DrawCellContent(Integer ACol, Integer ARow, const TRect& Content, TGridDrawState /*AState*/,
                                   TDrawOptions* DrawOptions) {
  TCanvas* canvas = Canvas();
  if (IsCheckCell(ACol, ARow)) {
    // The test is on column 0, not on ACol. While that column is 1 pixel wide or less the check
    // cell stays empty, since the return below also keeps its raw text from being shown.
    if (ColWidths(0) > 1) DrawCheckCell(canvas, Content, DrawOptions->doText, FChekColor, FCheckRowNumbers ? ARow : -1);
    return;
  }
  TRect text = Content;
  canvas->DrawText(DrawOptions->doText, text, ::DrawTextFlags(DrawOptions));
}

void TDefDrawGrid::DrawCellImage(const TRect& ARect, TGridDrawState AState, TCanvas* Source,
                                 const TRect& SourceRect) {
  TCanvas* canvas = Canvas();
  // CopyRect works with the canvas's current copy mode, so a plain copy is set first.
  canvas->SetCopyMode(cmSrcCopy);
  canvas->CopyRect(ARect, Source, SourceRect);
  if ((AState & gdFocused) != 0) canvas->DrawFocusRect(ARect);
}

void TDefDrawGrid::SetEditText(Integer ACol, Integer ARow, const AnsiString& Value) {
  // The text has to be stored first, or the totals would be added up from the old one.
  TStringGrid::SetEditText(ACol, ARow, Value);
  if (!Trim(Value).empty()) UpdateTotals();
}

void TDefDrawGrid::FilesDropped(TStrings* Files, const TPoint& Point, bool InClient) {
  TStringGrid::FilesDropped(Files, Point, InClient);
  GridDropFiles(this, OnDropFiles, Files, Point, InClient);
}

// This and the following operations hand the grid and their arguments on unchanged and return the
// function's result. They check nothing themselves, so rules about valid indexes belong in the
// Grid functions; being virtual, they can be extended by a derived grid.
bool TDefDrawGrid::SetColStrings(Integer ACol, const TStrings* Strings) {
  return GridSetColStrings(this, ACol, Strings);
}
bool TDefDrawGrid::SetRowStrings(Integer ARow, const TStrings* Strings) {
  return GridSetRowStrings(this, ARow, Strings);
}
bool TDefDrawGrid::AddCol() { return GridAddCol(this); }
bool TDefDrawGrid::AddRow() { return GridAddRow(this); }
bool TDefDrawGrid::InsertCol(Integer ACol) { return GridInsertCol(this, ACol); }
bool TDefDrawGrid::InsertRow(Integer ARow) { return GridInsertRow(this, ARow); }
bool TDefDrawGrid::RemoveCol(Integer ACol) { return GridRemoveCol(this, ACol); }
bool TDefDrawGrid::RemoveRow(Integer ARow) { return GridRemoveRow(this, ARow); }
bool TDefDrawGrid::MoveColData(Integer FromCol, Integer ToCol) { return GridMoveColData(this, FromCol, ToCol); }
bool TDefDrawGrid::MoveRowData(Integer FromRow, Integer ToRow) { return GridMoveRowData(this, FromRow, ToRow); }
bool TDefDrawGrid::SwapCols(Integer Col1, Integer Col2) { return GridSwapCols(this, Col1, Col2); }
bool TDefDrawGrid::SwapRows(Integer Row1, Integer Row2) { return GridSwapRows(this, Row1, Row2); }
bool TDefDrawGrid::ClearAllCells() { return GridClearAllCells(this); }
bool TDefDrawGrid::ClearCellRange(Integer FromCol, Integer FromRow, Integer ToCol, Integer ToRow) {
  return GridClearCellRange(this, FromCol, FromRow, ToCol, ToRow);
}
bool TDefDrawGrid::ClearDataCells() { return GridClearDataCells(this); }
