// The change stamp of a table: the update counter of its data file's header, which moves whenever a session
// of this process or of another one writes the table, with the time of that write. What the program keeps in memory of a table (the
// client codes, the saved days of the saved-records list) is as good as the stamp it was read at. Kept apart
// from the component code: the cursor's headers name the engine's own field type numbers as the data-access
// layer names its field types. Main thread only (the cursors are).
#pragma once

#include "platform/rtl/sys_types.h"

class TDataCursor;

struct TTableStamp {
  bool Known = false;  // false: the table cannot say (no cursor, a remote or an exclusive table)
  // The table's folder and name, its header's update counter and the time of its last header write: a table
  // made anew, or another folder's table of the same name, does not meet an old stamp by its counter alone.
  AnsiString Where;
  Integer Counter = 0;
  TDateTime Written = 0;

  bool operator==(const TTableStamp& Other) const {
    return Known && Other.Known && Counter == Other.Counter && Written == Other.Written && Where == Other.Where;
  }
  bool operator!=(const TTableStamp& Other) const { return !(*this == Other); }
};

// The stamp as the table's files hold it now: the header is read again under the table's read lock when
// another session moved it. REQUIRES: the cursor's dataset browses (no edit of its own is pending).
TTableStamp CurrentTableStamp(TDataCursor* Cursor);

// The stamp this process last saw, read without a lock and without moving the cursor; not known when the
// file's counter shows that another session wrote since. Safe while the dataset edits.
TTableStamp SeenTableStamp(TDataCursor* Cursor);
