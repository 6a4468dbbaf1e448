/*
 * Takes the database's name and transaction state once, then branches on the statement kind; a
 * state that does not fit raises through the query's owner before the database is asked to change
 * anything.
 */
#include "db/sql/transaction_statements.h"

#include <vector>

#include "db/sql/query_execution.h"
#include "db/storage/data_directory.h"

bool IsTransactionStatement(Byte Kind) {
  return Kind == kStatementStartTransaction || Kind == kStatementRollback || Kind == kStatementCommit;
}

void ExecuteTransactionStatement(TDataQuery& Query) {
  TDataDirectory* database = Query.GetDatabase();
  if (database == nullptr) Query.Owner->RaiseExecutionError("The statement has no database");
  const AnsiString name = database->GetDisplayName();
  const bool active = database->TransactionActive();
  switch (Query.StatementKind) {
    case kStatementStartTransaction: {
      if (active) Query.Owner->RaiseExecutionError("Transaction already in progress for " + name + " database");
      // A transaction makes other sessions' writes to its tables wait.
      CheckWriteRight(Query, database);
      std::vector<AnsiString> tables;
      // Without a table list the vector stays empty and is passed on like that; otherwise the
      // names go over in the order they were written.
      if (Query.TransactionTables) {
        for (Integer i = 0; i < Query.TransactionTables->Count(); ++i) {
          tables.push_back(Query.TransactionTables->Strings(i));
        }
      }
      database->StartTransaction(true, tables);
      break;
    }
    case kStatementRollback:
      if (!active) Query.Owner->RaiseExecutionError("No transaction in progress for " + name + " database");
      database->RollbackTransaction(true);
      break;
    // Stands for COMMIT. It relies on the caller having checked the kind, since a kind not named
    // above would commit too.
    default:
      if (!active) Query.Owner->RaiseExecutionError("No transaction in progress for " + name + " database");
      database->CommitTransaction(Query.CommitFlush != 0, true, true);
      break;
  }
  Query.RowsAffected = 0;
}
