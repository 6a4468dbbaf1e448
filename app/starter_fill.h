// Puts the starter rows into a master table made from the schema: the data module calls it on first start for
// a folder without tables, and the generator of the shipped data folder calls it for the tables it makes.
// Main thread only (the components are).
#pragma once

#include "app/schema.h"

class TROVADATable;

// Appends the starter rows of Schema's table to the open Table, one record per row; a table without starter
// rows is left as it is. A field name of the starter rows that the schema lacks, or a text longer than its
// field, throws std::runtime_error naming the table, the field and the text: nothing is cut or dropped in
// silence. Matches the data module's starter-data filler.
// REQUIRES: Table is open on a table made from Schema.
void FillStarterTable(TROVADATable* Table, const TTableSchema& Schema);
