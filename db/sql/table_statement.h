// The table and index statements (CREATE, ALTER, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE,
// DROP and RENAME TABLE, CREATE and DROP INDEX), each one table operation of the target cursor that the
// preparation made, with the statement's options, IF EXISTS and IF NOT EXISTS honoured and the operation's
// call-backs forwarded to the statement's.
#pragma once

#include "db/sql/sql_model.h"

// Whether the kind is one of the statements above.
bool IsTableStatement(Byte Kind);

// Runs the query's table or index statement; the rows affected are the former record count (EMPTY) or the
// operation's count (OPTIMIZE, EXPORT, IMPORT). The cursor's errors pass unchanged; a cursor the statement
// opened is closed again, also on failure.
void ExecuteTableStatement(TDataQuery& Query);

// CREATE and DROP INDEX change the table's files at once, which no rollback undoes: on a table that takes
// part in an active transaction of its database (any table of an unrestricted one) they are refused with
// 11013 before the table is opened, so that the refused statement leaves the table outside the transaction
// and unlocked. Remote databases leave the check to the server.
void CheckIndexChangeAllowed(TDataCursor* Cursor);

// The file EXPORT and IMPORT TABLE read or write. Outside a server session the name as written; inside one
// only a plain file name is taken, resolved inside the database's folder: a drive, a folder part, ".", ".."
// or a database without a folder raise 11950.
AnsiString TransferFileName(const TDataQuery& Query, TDataDirectory* Database);
