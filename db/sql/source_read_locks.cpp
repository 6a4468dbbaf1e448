#include "db/sql/source_read_locks.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/sql/sql_model.h"
#include "db/storage/lock_file.h"

namespace {

// The holds of this thread's statements, innermost last.
thread_local std::vector<TSourceReadLocks*> tHolds;
// Rows since a hold of this thread last looked at the clock.
thread_local unsigned tRowsSinceLook = 0;
// Rows between two looks at the clock: a look costs a little, a row far more.
constexpr unsigned kRowsALook = 16;
std::chrono::nanoseconds gSpan = TSourceReadLocks::kHoldSpan;
std::function<void()> gWhileLetGo;

}  // namespace

TDataTable* LockableSourceTable(const TDataCursor* Cursor) {
  if (Cursor == nullptr || Cursor->Table == nullptr || !Cursor->IsOpen || Cursor->IsRemote() || Cursor->Exclusive ||
      Cursor->MediaReadOnly) {
    return nullptr;
  }
  // Without locks in the folder's lock file (the memory database, a lock file that could only be read) a hold
  // would keep no writer out: each read from the file checks for itself as before.
  const TDataTableLocks* locks = Cursor->Table->Locks;
  if (locks == nullptr || locks->Owner()->LockingDisabled()) return nullptr;
  return Cursor->Table;
}

TSourceReadLocks::TSourceReadLocks(const TDataQuery& Query) {
  // A walk over one record at most reads it from the file once, with that read's own check: a lock taken
  // for it would be one check more (a keyed SELECT whose record its plan has read already).
  Int64 records = 0;
  for (const TSourceTable* source : Query.SourceTables) {
    TDataCursor* cursor = source->Cursor;
    if (cursor != nullptr && cursor->IsOpen) records += cursor->GetRecordCount();
  }
  if (records > 1) ListTables(Query);
  Take();
  tHolds.push_back(this);
  tRowsSinceLook = 0;
}

void TSourceReadLocks::ListTables(const TDataQuery& Query) {
  for (const TSourceTable* source : Query.SourceTables) {
    TDataTable* table = LockableSourceTable(source->Cursor);
    if (table != nullptr && std::find(FTables.begin(), FTables.end(), table) == FTables.end()) FTables.push_back(table);
  }
}

TSourceReadLocks::~TSourceReadLocks() noexcept(false) {
  tHolds.erase(std::find(tHolds.begin(), tHolds.end(), this));
  GiveBackFromDestructor([this] { GiveBack(); });
}

void TSourceReadLocks::Take() {
  if (FHeld) return;
  size_t taken = 0;
  try {
    for (; taken < FTables.size(); ++taken) FTables[taken]->ReadLockAndCheck();
  } catch (...) {
    // ReadLockAndCheck gives back its own level when it fails.
    while (taken > 0) {
      try {
        FTables[--taken]->ReadUnlock();
      } catch (...) {
      }
    }
    throw;
  }
  FHeld = true;
  FTakenAt = std::chrono::steady_clock::now();
}

void TSourceReadLocks::GiveBack() {
  if (!FHeld) return;
  FHeld = false;
  std::exception_ptr failure;
  for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
    try {
      (*it)->ReadUnlock();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TSourceReadLocks::WithoutHolds(const std::function<void()>& Call) {
  const std::vector<TSourceReadLocks*> holds = tHolds;
  for (auto it = holds.rbegin(); it != holds.rend(); ++it) (*it)->GiveBack();
  // A call-back that raises ends the statement: its holds stay given back.
  Call();
  for (TSourceReadLocks* hold : holds) hold->Take();
}

void TSourceReadLocks::BetweenRows() {
  if (tHolds.empty() || ++tRowsSinceLook < kRowsALook) return;
  tRowsSinceLook = 0;
  const auto now = std::chrono::steady_clock::now();
  for (auto it = tHolds.rbegin(); it != tHolds.rend(); ++it) {
    TSourceReadLocks* hold = *it;
    if (!hold->FHeld || hold->FTables.empty() || now - hold->FTakenAt < gSpan) continue;
    hold->GiveBack();
    if (gWhileLetGo) gWhileLetGo();
    hold->Take();
  }
}

void TSourceReadLocks::SetSpan(std::chrono::nanoseconds Span, std::function<void()> WhileLetGo) {
  gSpan = Span;
  gWhileLetGo = std::move(WhileLetGo);
}
