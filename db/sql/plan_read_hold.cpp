#include "db/sql/plan_read_hold.h"

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/sql/source_read_locks.h"
#include "db/sql/sql_model.h"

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
  TDataTable* table = LockableSourceTable(Query.SourceTables.front()->Cursor);
  if (table == nullptr) return;
  // The change check is the one the refresh made: what it finds, the cursor's refresh takes in through the
  // table's change stamps.
  table->ReadLockAndCheck();
  FTable = table;
  FOuter = tHold;
  tHold = this;
}

TPlanReadHold::~TPlanReadHold() noexcept(false) {
  if (tHold == this) tHold = FOuter;
  GiveBackFromDestructor([this] { GiveBack(); });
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
