// The cursor calls of the dataset filters, searches, key buffers and ranges, in types both vocabularies
// share: the engine's field-type constants and the platform's field-type enumeration cannot meet in one
// translation unit, so those dataset sources reach TDataCursor only through these functions. Main thread only.
#pragma once

#include <functional>

#include "platform/rtl/sys_types.h"

class TDataCursor;
class TFilter;

using TViewFilterCallback = std::function<bool(void*, Integer, const Byte*, Integer)>;

// ---- Filters ----
// A new inactive expression filter (10051 for a text that is not a boolean filter expression, 9482 for a
// 65th filter); the text is only ever parsed.
TFilter* ViewAddExpressionFilter(TDataCursor* Cursor, TObject* Owner, const AnsiString& Text, bool NoPartialCompare,
                                 bool CaseInsensitive);
// A new inactive callback filter placed after the expression filters.
TFilter* ViewAddCallbackFilter(TDataCursor* Cursor, TObject* Owner, const TViewFilterCallback& Callback);
void ViewDropFilter(TDataCursor* Cursor, TFilter* Filter);
void ViewActivateFilter(TDataCursor* Cursor, TFilter* Filter);
void ViewDeactivateFilter(TDataCursor* Cursor, TFilter* Filter);

// ---- Navigation and search ----
void ViewSetToBegin(TDataCursor* Cursor);
void ViewSetToEnd(TDataCursor* Cursor);
Word ViewGetNext(TDataCursor* Cursor);
Word ViewGetPrior(TDataCursor* Cursor);
// The table field number behind a cursor field name; false when there is none.
bool ViewOriginFieldNo(TDataCursor* Cursor, const AnsiString& Name, SmallInt& FieldNo);
bool ViewLocate(TDataCursor* Cursor, Integer FieldCount, const SmallInt* FieldNumbers, Byte* Record,
                Word PartialLength, bool CaseInsensitive);

// ---- Records, keys and ranges ----
void ViewClearRecord(TDataCursor* Cursor, Byte* Record);
// The name of the table field of that number; empty when there is none.
AnsiString ViewTableFieldName(TDataCursor* Cursor, Integer FieldNo);
// Start or End null: that side of the range stays open. Counts of 0 cover every key field.
void ViewSetRange(TDataCursor* Cursor, const Byte* StartRecord, Integer StartCount, const Byte* EndRecord,
                  Integer EndCount);
// Searches the active index for the key of Record over its first FieldCount fields (0: all of them). Exact:
// true when the cursor now stands on a record of that key. Nearest: the first record at or after the key.
bool ViewFindKey(TDataCursor* Cursor, const Byte* Record, Integer FieldCount, bool Nearest);
// The same, the record the cursor stands on then copied to Result (the cursor's record size); Checked tells
// whether the search read it under its own change check, so that it is as current as reading it anew.
bool ViewFindKey(TDataCursor* Cursor, const Byte* Record, Integer FieldCount, bool Nearest, Byte* Result,
                 bool& Checked);
// Bytes of the cursor's record as a search or a read of the current record copies them.
Integer ViewRecordSize(TDataCursor* Cursor);
// A range no record lies in.
void ViewSetEmptyRange(TDataCursor* Cursor);
bool ViewRangeActive(TDataCursor* Cursor);
void ViewResetRange(TDataCursor* Cursor);
