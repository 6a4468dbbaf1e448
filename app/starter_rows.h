// The starter rows of the master tables (dishes, target presets, system codes), built into the program from
// the text files in data/tables so that a database folder without tables can be filled on first start. The
// client tables have no starter rows. Every text is CP932. The tables are parsed once, on first use; the
// returned references stay valid for the whole run and may be read from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/sys_types.h"

// The starter rows of one table. Fields names the table fields the rows fill, in the order of each row's
// texts; fields not named (the key `Id` among them) start empty. An empty text is an empty field.
struct TStarterTable {
  std::vector<AnsiString> Fields;
  std::vector<std::vector<AnsiString>> Rows;

  // The position of a field in Fields (names compare without regard to ASCII case), -1 when not named.
  int FieldIndex(const AnsiString& fieldName) const;
  // The text of a field in a row; empty for a field not named. REQUIRES: row < Rows.size().
  AnsiString Value(size_t row, const AnsiString& fieldName) const;
};

// The names of the tables that have starter rows: "Rdata", "MasSavData", "MasCood".
const std::vector<AnsiString>& StarterTableNames();

// The starter rows of a table (the name compares without regard to ASCII case); an empty table (no fields,
// no rows) for a table without starter rows.
const TStarterTable& StarterRows(const AnsiString& tableName);

// The starter text of a table as it is built in (the generated source defines it), nullptr for another
// name. Lines opening with "#" are notes; the first other line names the fields; each further line is a row;
// texts are separated by TAB.
const char* StarterTableText(const char* tableName);

// Parses a starter text as StarterTableText describes it. A row with more texts than there are fields throws
// std::runtime_error naming the line; a row with fewer leaves the rest empty.
TStarterTable ParseStarterTable(const AnsiString& text);
