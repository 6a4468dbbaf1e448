// The schema of the ten tables of the program's database, as one table: every table's fields in the order
// that the record arrays number them (field 0 is always the autoincrement key), with their types, sizes and
// required flags, and every table's indexes. The data module, the generator of the shipped data folder and the
// mail program all create and check their tables from this one description. The tables are constant data;
// the routines touch only the tables they are handed. Main thread only (the components are).
#pragma once

#include <vector>

#include "platform/data/db_types.h"
#include "platform/rtl/sys_types.h"

class TROVADATable;

// One persistent field. Size is the number of characters (CP932 bytes) of a text field, 0 for every other
// type.
struct TSchemaField {
  const char* Name;
  TFieldType Type;
  Integer Size;
  bool Required;
};

// One index: the primary one (Name empty) over field 0, or a named secondary one over the fields Fields
// names, separated by ";".
struct TSchemaIndex {
  const char* Name;
  const char* Fields;
  bool Primary;
};

struct TTableSchema {
  const char* TableName;   // also the file name of the table, without extension
  const char* Component;   // the data module's table component
  const TSchemaField* Fields;
  Integer FieldCount;
  const TSchemaIndex* Indexes;
  Integer IndexCount;
};

// The ten tables, in the order in which the data module opens them.
enum TSchemaTableId {
  stRdata, stKdata, stKarada, stMsav, stSsav, stSsavSub, stTaijyuu, stMasCood, stMasSavData, stByou2
};
constexpr Integer kSchemaTableCount = 10;
extern const TTableSchema kSchemaTables[kSchemaTableCount];

// The index of the five per-client tables (the client code, equal codes in Id order, so that the last record
// of a client is the newest) and the index of the dish lines (day record Id, then row number).
extern const char* const kKcodeIndexName;
extern const char* const kSsavSubIndexName;

// The name of the file that holds a table's records ("K_Karada.dat"); a folder holding it holds the table.
AnsiString SchemaTableFile(const TTableSchema& Table);

// The schema of the table of that name (compared without regard to case), or nullptr.
const TTableSchema* FindTableSchema(const AnsiString& TableName);
const TTableSchema& TableSchema(TSchemaTableId Id);

// The field number of Name in Table (without regard to case), -1 when the table has no such field.
Integer SchemaFieldIndex(const TTableSchema& Table, const AnsiString& Name);

// Sets Target's field and index definitions from Schema and creates the table in Target's database,
// encrypted with Password when it is not empty. Raises the engine's error when the table cannot be made.
// REQUIRES: Target is closed and names its database and table.
void CreateSchemaTable(TROVADATable* Target, const TTableSchema& Schema, const AnsiString& Password);
// Creates all ten tables of the schema, empty, in the database (a database name or a folder).
void CreateSchemaTables(const AnsiString& DatabaseName, const AnsiString& Password);

// The differences between the open table Table and Schema, one text per difference (a missing, extra or
// misplaced field, a different type, size or required flag, a missing index); empty when they agree.
// REQUIRES: Table is open.
std::vector<AnsiString> SchemaDifferences(TROVADATable* Table, const TTableSchema& Schema);
