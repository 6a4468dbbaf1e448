// The preparation of CREATE TABLE, CREATE INDEX and ALTER TABLE: their parsed column and index definitions
// become the engine's field and index definitions (the records the table files keep), which the statement's
// execution hands to the cursor that makes or changes the table. ALTER TABLE merges its changes into the
// table's current definitions and tells whether the table must be restructured at all.
#pragma once

#include <vector>

#include "db/sql/sql_model.h"

// The field definition of a column definition as CREATE TABLE and ALTER TABLE ... ADD write it: number,
// name (60), description (100), type and subtype, the size for strings, bytes and varbytes only, the scale
// for BCD only, required, character case, minimum, maximum and default texts (100 each) and compression.
TFieldDescriptor ColumnFieldDefinition(const TCreateField& Column, SmallInt FieldNo);

// The number of the field an index column names among Fields (case ignored): the first match; RecordID -1,
// RecordHash -2. Any other name raises the expected-item error for "column name" at the column.
SmallInt IndexColumnFieldNumber(const TDataQuery& Query, const TCreateIndexField& Column,
                                const std::vector<TFieldDescriptor>& Fields);

// The index definition of an index clause: name, unique, case-insensitive, compression, no key statistics,
// the field count and, per column, its field number among Fields and its descending flag (a descending
// column sets the index's flag). More than 128 columns raise 11949.
TIndexDescriptor IndexDefinition(const TDataQuery& Query, const TCreateIndex& Index,
                                 const std::vector<TFieldDescriptor>& Fields);

// The text index of a TEXT INDEX clause: "Sys Text", full compression, no key statistics, its columns.
TIndexDescriptor TextIndexDefinition(const TDataQuery& Query, const TCreateIndex& Index,
                                     const std::vector<TFieldDescriptor>& Fields);

// Each builds the query's field and index definition tables (freeing earlier ones) and makes the target
// cursor (CreateResultCursor). CREATE INDEX and ALTER TABLE open it exclusively to read the table and close
// it again, also on failure. Errors are 11949 at the offending clause.
void PrepareCreateTable(TDataQuery& Query);
void PrepareCreateIndex(TDataQuery& Query);
void PrepareAlterTable(TDataQuery& Query);
