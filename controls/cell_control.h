// The registry of cell controls a grid lays over its cells: each entry names a column and a row (or every
// column, or one counted from the end) and the window control of the host form that stands in for the cell
// editor there, with a default text. The registry owns its entries, not the controls (they belong to the
// form), and tells its grid after every change. Main thread only, as the grid.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/vcl/controls.h"

class TStringGrid;

// One entry as handed out by GetEntry.
struct TCellControlEntry {
  Integer Col = 0;
  Integer Row = 0;
  TWinControl* Control = nullptr;
  AnsiString Text;
};
using TCtrlGridCtrl = TCellControlEntry;
using TCtGridCtrl = TCellControlEntry;

// A column (row) reference matches index i of Count when it equals i, when it is -1 (every one), or when it
// equals i - Count - 1 (-2 the last, -3 the one before it).
bool CellRefMatches(Integer Ref, Integer Index, Integer Count);

class TCellControls : public TPersistent {
 public:
  explicit TCellControls(TStringGrid* AGrid) : FGrid(AGrid) {}
  ~TCellControls() override = default;
  AnsiString ClassName() const override { return "TCellControls"; }

  TStringGrid* Grid() const { return FGrid; }
  Integer Count() const { return static_cast<Integer>(FEntries.size()); }
  // REQUIRES: 0 <= Index < Count(); EListError otherwise.
  TCellControlEntry GetEntry(Integer Index) const;
  // Registers Control for the cells the references match, with the text an empty cell starts from; the
  // new entry's index. An entry without a control keeps its cells free of one.
  Integer Add(Integer ACol, Integer ARow, TWinControl* Control, const AnsiString& Text);
  // REQUIRES: 0 <= Index < Count(); EListError otherwise.
  void Delete(Integer Index);
  void Clear();
  // A control being freed leaves every entry it stood in without one (no change is reported).
  void ForgetControl(const TComponent* Control);
  // The first entry whose references both match the cell of the grid's counts; -1 when none does.
  Integer Find(Integer ACol, Integer ARow) const;

  // Fired after each change of the entries; the grid points it at its current cell.
  TNotifyEvent OnChange;

 private:
  void CheckIndex(Integer Index) const;
  void Changed();

  TStringGrid* FGrid;
  std::vector<std::unique_ptr<TCellControlEntry>> FEntries;
};
using TCtrlGridCtrls = TCellControls;
using TCtGridCtrls = TCellControls;
