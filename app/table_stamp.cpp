/*
 * Builds a table's stamp from its header values, either inside a read bracket or from what the
 * process already holds. Both routes pass Stampable first, which lets StampOf use Cursor->Table
 * without a null check.
 */
#include "app/table_stamp.h"

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"

namespace {

bool Stampable(TDataCursor* Cursor) {
  return Cursor != nullptr && Cursor->Table != nullptr && !Cursor->IsRemote() && !Cursor->Exclusive &&
         !Cursor->MediaReadOnly;
}

TTableStamp StampOf(TDataCursor* Cursor) {
  TTableStamp stamp;
  stamp.Known = true;
  stamp.Where = Cursor->Table->GetDatabaseName() + "\\" + Cursor->Table->TableName();
  stamp.Counter = Cursor->Table->GetDataUpdateCounter();
  stamp.Written = Cursor->Table->GetLastUpdated();
  return stamp;
}

}  // namespace

TTableStamp CurrentTableStamp(TDataCursor* Cursor) {
  // A default stamp has Known false and equals nothing, not even another unknown stamp, so
  // comparing with it reports a change.
  if (!Stampable(Cursor)) return TTableStamp();
  // The read bracket reads a header that another session moved, as every read of the cursor does.
  Cursor->BeginRead();
  const TTableStamp stamp = StampOf(Cursor);
  Cursor->EndRead();
  return stamp;
}

TTableStamp SeenTableStamp(TDataCursor* Cursor) {
  if (!Stampable(Cursor) || Cursor->Table->DataCounterMovedOnDisk()) return TTableStamp();
  return StampOf(Cursor);
}
