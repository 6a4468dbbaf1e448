/*
 * Keeps cell entries in the order they were added and resolves a cell to the first entry whose
 * column and row references both match, so an earlier entry wins over a later one. Add, Delete and
 * a Clear that finds entries call OnChange once the list is already updated.
 */
#include "controls/cell_control.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/vcl/grids.h"

bool CellRefMatches(Integer Ref, Integer Index, Integer Count) {
  // With a Count of 5, index 4 gives 4 - 5 - 1 = -2 and index 0 gives -6.
  return Ref == Index || Ref == -1 || Ref == Index - Count - 1;
}

void TCellControls::CheckIndex(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
}

TCellControlEntry TCellControls::GetEntry(Integer Index) const {
  CheckIndex(Index);
  return *FEntries[static_cast<size_t>(Index)];
}

Integer TCellControls::Add(Integer ACol, Integer ARow, TWinControl* Control, const AnsiString& Text) {
  auto entry = std::make_unique<TCellControlEntry>();
  entry->Col = ACol;
  entry->Row = ARow;
  entry->Control = Control;
  entry->Text = Text;
  FEntries.push_back(std::move(entry));
  Changed();
  return Count() - 1;
}

void TCellControls::Delete(Integer Index) {
  CheckIndex(Index);
  FEntries.erase(FEntries.begin() + Index);
  Changed();
}

void TCellControls::Clear() {
  if (FEntries.empty()) return;
  FEntries.clear();
  Changed();
}

void TCellControls::ForgetControl(const TComponent* Control) {
  for (auto& entry : FEntries) {
    // The entry stays and still matches in Find, so it goes on shadowing later entries for its
    // cells.
    if (static_cast<const TComponent*>(entry->Control) == Control) entry->Control = nullptr;
  }
}

Integer TCellControls::Find(Integer ACol, Integer ARow) const {
  if (FGrid == nullptr) return -1;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const TCellControlEntry& e = *FEntries[i];
    if (CellRefMatches(e.Col, ACol, FGrid->ColCount()) && CellRefMatches(e.Row, ARow, FGrid->RowCount())) {
      return static_cast<Integer>(i);
    }
  }
  return -1;
}

void TCellControls::Changed() {
  if (OnChange) OnChange(this);
}
