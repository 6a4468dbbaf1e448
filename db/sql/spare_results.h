// The canned result tables a session keeps for its next statements. A statement done with a small result
// table of the session's private folder gives it back here, emptied and still open with its folder, instead
// of deleting its files; the next canned result of the same definition takes it instead of naming, creating
// and opening a table of its own. A session keeps at most kSpareResultTables; they go (and with them their
// files, which never left memory) when the session ends or its private folder changes. The session's thread
// uses them, as it uses the session's statements.
#pragma once

#include "platform/rtl/sys_types.h"

class TDataQuery;

constexpr size_t kSpareResultTables = 4;

// The definition of a result table as CreateResultTable makes it, in bytes: two results of the same shape
// have the same table.
struct TResultShape {
  AnsiString Bytes;
};

// Puts the spare result table of the shape in place of Query's result cursor, a cursor not yet named on the
// private folder's database: true when Query.ResultCursor is now that spare (emptied, its state as after a
// new open).
bool TakeSpareResultTable(TDataQuery& Query, const TResultShape& Shape);

// What the freshly made result table of Query is, to tell when it comes back whether a caller changed it.
void NoteSpareResultShape(TDataQuery& Query, const TResultShape& Shape);

// Gives Query's result cursor and its database reference to the session's spares when the table can serve
// another statement: true when they were taken (Query's pointers are then cleared).
bool KeepSpareResultTable(TDataQuery& Query);
