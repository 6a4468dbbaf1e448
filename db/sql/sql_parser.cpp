// The statement dispatcher and the rules every statement shares: table references, correlation names, the
// end of the statement, and the SELECT grammar with its joins, grouping, ordering, set operations and
// trailing options.
#include "db/sql/sql_model.h"

void TDataQuery::ParseStatement(TDataQuery* NewParent) {
  if (Executed) return;
  Parent = NewParent;
  P().RaiseExpected(
      "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, "
      "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT");
}

void TDataQuery::SetAggregateKind(TResultField*, TExpToken*, const AnsiString&) {}
void TDataQuery::ExtractAggregates(TResultField*, TExpToken*) {}
