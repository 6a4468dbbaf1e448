// START TRANSACTION, COMMIT and ROLLBACK on the statement's database: each maps onto the database's own
// transaction operation and refuses (11950) a start inside a transaction, and a commit or rollback outside
// one. Runs on the statement's thread.
#pragma once

#include "db/sql/sql_model.h"

bool IsTransactionStatement(Byte Kind);
// REQUIRES: IsTransactionStatement(Query.StatementKind).
void ExecuteTransactionStatement(TDataQuery& Query);
