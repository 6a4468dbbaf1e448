// What the program's grids pay for their row operations and for being filled, on a grid shown on a form:
// the data-entry grid's cut (Shift+Delete), paste, delete, copy, clear and inserts of rows, the row
// operations every string grid of the program offers, the platform grid's own row moves and deletes,
// filling every cell, and a row's height changed, scrolling and the cell under the pointer. The goals: any
// row operation on a grid of 10,000 rows under 50 ms, and 10,000 x 10 cells filled under 100 ms. Each
// benchmark takes the number of rows as its argument. (The data-aware grid has rows only for the records
// in its view, whatever the table's length.) `make bench` builds and runs it.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <memory>

#include "controls/grid_operations.h"
#include "controls/s_grid_ex.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

constexpr Integer kCols = 10;
constexpr Integer kBlockTop = 100;  // the first row of a block that is cut, copied, cleared or deleted
constexpr Integer kBlockRows = 300;

// A form of 1280 x 800 holding one grid of 1200 x 700 (about 28 rows on screen), shown.
class TBenchForm {
 public:
  TBenchForm() : FForm(std::make_unique<TForm>(nullptr)) {
    FForm->SetClientWidth(1280);
    FForm->SetClientHeight(800);
  }
  template <class TGrid>
  TGrid* Place(TGrid* Grid) {
    Grid->SetParent(FForm.get());
    Grid->SetBounds(10, 10, 1200, 700);
    FForm->Show();
    QApplication::processEvents();
    return Grid;
  }
  TForm* Form() const { return FForm.get(); }

 private:
  std::unique_ptr<TForm> FForm;
};

// Every cell of rows from 1 on gets a text of its own; row 0 holds the column captions.
void FillGrid(TStringGrid* Grid, Integer Rows, const char* Tag = "") {
  Grid->SetColCount(kCols);
  Grid->SetRowCount(Rows);
  for (Integer c = 0; c < kCols; ++c) Grid->SetCells(c, 0, Format("列%d", {c}));
  for (Integer r = 1; r < Rows; ++r) {
    for (Integer c = 0; c < kCols; ++c) Grid->SetCells(c, r, Format("%s%d-%d", {Tag, r, c}));
  }
}

// The program's data-entry grid, filled, in row selection with the block of 300 rows selected.
struct TEntryGrid {
  explicit TEntryGrid(Integer Rows) {
    Grid = Form.Place(new TSGridEx(Form.Form()));
    FillGrid(Grid, Rows);
    Grid->SetInputMode(0);
  }
  void SelectBlock() const { Grid->SetSelection(TGridRect{0, kBlockTop, kCols - 1, kBlockTop + kBlockRows - 1}); }

  TBenchForm Form;
  TSGridEx* Grid = nullptr;
};

void BM_FillCells(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  bool odd = false;
  for (auto _ : state) {
    // Every write changes its cell, as a fresh fill does.
    FillGrid(grid, rows, odd ? "b" : "a");
    odd = !odd;
  }
  benchmark::DoNotOptimize(grid->Cells(1, rows - 1));
}

// Shift+Delete on a block of 300 rows: cut into the grid's row clipboard; the block is pasted back untimed.
void BM_EntryCutBlock(benchmark::State& state) {
  TEntryGrid g(static_cast<Integer>(state.range(0)));
  for (auto _ : state) {
    g.SelectBlock();
    g.Grid->RowOperation(1);
    state.PauseTiming();
    g.SelectBlock();
    g.Grid->RowOperation(3);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(g.Grid->Cells(1, kBlockTop));
}

// The cut block of 300 rows pasted back; the block is cut again untimed.
void BM_EntryPasteBlock(benchmark::State& state) {
  TEntryGrid g(static_cast<Integer>(state.range(0)));
  g.SelectBlock();
  g.Grid->RowOperation(1);
  for (auto _ : state) {
    g.SelectBlock();
    g.Grid->RowOperation(3);
    state.PauseTiming();
    g.SelectBlock();
    g.Grid->RowOperation(1);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(g.Grid->Cells(1, kBlockTop));
}

// A block of 300 rows deleted (kind 4); 300 rows are pasted back untimed.
void BM_EntryDeleteBlock(benchmark::State& state) {
  TEntryGrid g(static_cast<Integer>(state.range(0)));
  g.SelectBlock();
  g.Grid->RowOperation(2);
  for (auto _ : state) {
    g.SelectBlock();
    g.Grid->RowOperation(4);
    state.PauseTiming();
    g.SelectBlock();
    g.Grid->RowOperation(3);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(g.Grid->Cells(1, kBlockTop));
}

// Kinds 2 (copy) and 5 (clear) on the block of 300 rows; the clear puts the copied rows back untimed.
void BM_EntryCopyBlock(benchmark::State& state) {
  TEntryGrid g(static_cast<Integer>(state.range(0)));
  for (auto _ : state) {
    g.SelectBlock();
    g.Grid->RowOperation(2);
  }
  benchmark::DoNotOptimize(g.Grid->RowClipboard()->Count());
}

void BM_EntryClearBlock(benchmark::State& state) {
  const auto rows = static_cast<Integer>(state.range(0));
  TEntryGrid g(rows);
  for (auto _ : state) {
    g.SelectBlock();
    g.Grid->RowOperation(5);
    state.PauseTiming();
    for (Integer r = kBlockTop; r < kBlockTop + kBlockRows; ++r) {
      for (Integer c = 0; c < kCols; ++c) g.Grid->SetCells(c, r, "x");
    }
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(g.Grid->Cells(1, kBlockTop));
}

// Kinds 6 and 7: one and five empty rows inserted below the selection's top (near the top of the grid, so
// nearly every row moves); the grid is cut back to its rows untimed.
void EntryInsertRows(benchmark::State& state, Integer Kind, Integer Count) {
  const auto rows = static_cast<Integer>(state.range(0));
  TEntryGrid g(rows);
  for (auto _ : state) {
    g.Grid->SetSelection(TGridRect{0, 1, kCols - 1, 1});
    g.Grid->RowOperation(Kind);
    state.PauseTiming();
    g.Grid->SetSelection(TGridRect{0, 2, kCols - 1, 1 + Count});
    g.Grid->RowOperation(4);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(g.Grid->RowCount());
}
void BM_EntryInsertOneRow(benchmark::State& state) { EntryInsertRows(state, 6, 1); }
void BM_EntryInsertFiveRows(benchmark::State& state) { EntryInsertRows(state, 7, 5); }

// The single-row operations of the program's string grids, near the top of the grid.
void BM_GridInsertAndRemoveRow(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  FillGrid(grid, static_cast<Integer>(state.range(0)));
  for (auto _ : state) {
    GridInsertRow(grid, 1);
    GridRemoveRow(grid, 1);
  }
  benchmark::DoNotOptimize(grid->Cells(1, 1));
}

void BM_GridMoveRowData(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  FillGrid(grid, rows);
  bool down = true;
  for (auto _ : state) {
    GridMoveRowData(grid, down ? 1 : rows - 1, down ? rows - 1 : 1);
    down = !down;
  }
  benchmark::DoNotOptimize(grid->Cells(1, 1));
}

void BM_GridSwapRows(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  FillGrid(grid, rows);
  for (auto _ : state) GridSwapRows(grid, 1, rows - 1);
  benchmark::DoNotOptimize(grid->Cells(1, 1));
}

void BM_GridAddRow(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  FillGrid(grid, rows);
  for (auto _ : state) {
    GridAddRow(grid);
    state.PauseTiming();
    grid->SetRowCount(rows);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(grid->RowCount());
}

// The platform grid's own row move and delete (the heights go with the rows).
void BM_StringGridMoveRow(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  FillGrid(grid, rows);
  bool down = true;
  for (auto _ : state) {
    grid->MoveRow(down ? 1 : rows - 1, down ? rows - 1 : 1);
    down = !down;
  }
  benchmark::DoNotOptimize(grid->Cells(1, 1));
}

void BM_StringGridDeleteRow(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  FillGrid(grid, rows);
  for (auto _ : state) {
    grid->DeleteRow(1);
    state.PauseTiming();
    grid->SetRowCount(rows);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(grid->Cells(1, 1));
}

// One row's height changed near the top, then the view scrolled to the end and back, then the cell under
// a point low in the view: what a grid of many rows does between its writes.
void BM_StringGridHeightScrollAndPoint(benchmark::State& state) {
  TBenchForm form;
  auto* grid = form.Place(new TStringGrid(form.Form()));
  const auto rows = static_cast<Integer>(state.range(0));
  FillGrid(grid, rows);
  bool tall = false;
  Integer col = 0;
  Integer row = 0;
  for (auto _ : state) {
    grid->SetRowHeights(2, tall ? 40 : 24);
    tall = !tall;
    grid->SetTopRow(rows - 1);
    grid->MouseToCell(600, 650, col, row);
    grid->SetTopRow(1);
    grid->MouseToCell(600, 650, col, row);
  }
  benchmark::DoNotOptimize(row);
}

#define GRID_BENCH(name) BENCHMARK(name)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)
GRID_BENCH(BM_FillCells);
GRID_BENCH(BM_EntryCutBlock);
GRID_BENCH(BM_EntryPasteBlock);
GRID_BENCH(BM_EntryDeleteBlock);
GRID_BENCH(BM_EntryCopyBlock);
GRID_BENCH(BM_EntryClearBlock);
GRID_BENCH(BM_EntryInsertOneRow);
GRID_BENCH(BM_EntryInsertFiveRows);
GRID_BENCH(BM_GridInsertAndRemoveRow);
GRID_BENCH(BM_GridMoveRowData);
GRID_BENCH(BM_GridSwapRows);
GRID_BENCH(BM_GridAddRow);
GRID_BENCH(BM_StringGridMoveRow);
GRID_BENCH(BM_StringGridDeleteRow);
GRID_BENCH(BM_StringGridHeightScrollAndPoint);

}  // namespace

// The grids are widgets: an application without a screen of its own holds them.
int main(int argc, char** argv) {
  // The screenless platform's notes (a window it cannot raise) would bury the table.
  qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Message) {
    if (Type != QtDebugMsg && Type != QtInfoMsg && Type != QtWarningMsg) fprintf(stderr, "%s\n", qPrintable(Message));
  });
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
