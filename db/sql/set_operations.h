// UNION, INTERSECT and EXCEPT: the rows of each set-operation member, already in the member's own result,
// merged into the main query's canned result one member after the other in text order. Equal rows are
// found by their record hash through a temporary "Merge" index on the result table; INTERSECT marks the
// rows it keeps in the table's last (hidden) column. Runs on the statement's thread after the main rows
// are generated.
#pragma once

#include "db/sql/sql_model.h"

// REQUIRES: the main query's rows generated and every member executed. 11950 when a member's value does not
// convert to the main column's type; the rows merged so far stay.
void MergeSetOperations(TDataQuery& Query);

// The "Merge" index on RecordHash (unique for UNION, INTERSECT and EXCEPT without ALL), made active.
void CreateMergeIndex(TDataQuery& Query, Byte Operation);
// Drops the "Merge" index when it exists; the result is left on its primary index.
void DropMergeIndex(TDataQuery& Query);

// Writes the BLOB of FromRow's field FromField as ToRow's field ToField (opened for writing).
void CopyResultBlob(TDataCursor& From, Word FromField, Byte* FromRow, TDataCursor& To, Word ToField, Byte* ToRow);
