#include "db/sql/plan_read_hold.h"

#include <exception>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/sql/sql_model.h"
#include "db/storage/lock_file.h"

namespace {

// The hold of this thread's statement (a statement run inside another's plan takes none, but a hold may
// still be open around a statement's failure while another starts).
thread_local TPlanReadHold* tHold = nullptr;

bool Qualifies(const TDataQuery& Query) {
  return !Query.LiveResult && Query.SubQueryRole == kRoleMain && Query.WherePresent && Query.WhereExpression != nullptr &&
         Query.SourceTables.size() == 1 && Query.JoinsPresent == 0 && Query.SubQueries.empty() &&
         Query.SetQueries.empty() && Query.TargetTableName.empty() && !Query.SelectIdentity;
}

}  // namespace

TPlanReadHold::TPlanReadHold(const TDataQuery& Query) {
  if (!Qualifies(Query)) return;
  const TDataCursor* cursor = Query.SourceTables.front()->Cursor;
  if (cursor == nullptr || cursor->Table == nullptr || !cursor->IsOpen || cursor->IsRemote() || cursor->Exclusive ||
      cursor->MediaReadOnly) {
    return;
  }
  const TDataTableLocks* locks = cursor->Table->Locks;
  if (locks == nullptr || locks->Owner()->LockingDisabled()) return;
  // The change check is the one the refresh made: what it finds, the cursor's refresh takes in through the
  // table's change stamps.
  cursor->Table->ReadLockAndCheck();
  FTable = cursor->Table;
  FOuter = tHold;
  tHold = this;
}

TPlanReadHold::~TPlanReadHold() noexcept(false) {
  if (tHold == this) tHold = FOuter;
  if (std::uncaught_exceptions() > 0) {
    try {
      GiveBack();
    } catch (...) {
    }
    return;
  }
  GiveBack();
}

void TPlanReadHold::GiveBack() {
  if (FTable == nullptr) return;
  TDataTable* table = FTable;
  FTable = nullptr;
  table->ReadUnlock();
}

void TPlanReadHold::End() {
  if (tHold != nullptr) tHold->GiveBack();
}
