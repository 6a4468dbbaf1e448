// The query component's side of the SQL engine's statement object: preparing one statement of a script,
// what kind of statement it is for the query's events, and running it with the query's parameters and
// call-backs. Kept apart so that the components' headers need none of the engine's.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataCursor;
class TDataDirectory;
class TQueryStatement;

struct TStatementDeleter {
  void operator()(TQueryStatement* Statement) const;
};

// What a statement means to the events of its query.
enum class TStatementRole { Data, Alter, Optimize, Export, Import, Verify, Repair, Upgrade, CreateIndex,
                            StartTransaction, EndTransaction, Other };

// The call-backs of one run; the empty ones are not attached (and not wanted from a server).
struct TStatementCalls {
  std::function<void(Word Percent, bool& Abort)> QueryProgress;
  std::function<void(Word Percent)> Progress;
  std::function<void(const AnsiString& Step, Word Percent)> MaintenanceProgress;
  std::function<void(const AnsiString& Text)> Log;
  std::function<void(Byte Cause, const AnsiString& Context, bool& Continue, bool& StopAsking)> DataLost;
};

// What one run gave; filled also when the statement failed.
struct TStatementRun {
  TDataCursor* Result = nullptr;
  Integer RowsAffected = 0;
  double ExecutionTime = 0;
  AnsiString Plan;
};

// A statement prepared on Database; Line and Column are where Text starts in the whole script. What the
// engine raises passes on and nothing is left behind.
TQueryStatement* PrepareQueryStatement(TDataDirectory* Database, bool RequestLive, Integer MaxRowCount,
                                       const AnsiString& Text, Integer Line, Integer Column);
void SetStatementMaxRowCount(TQueryStatement& Statement, Integer Count);
TStatementRole StatementRole(const TQueryStatement& Statement);
bool StatementIsSelect(const TQueryStatement& Statement);
bool StatementIsLive(const TQueryStatement& Statement);
const AnsiString& StatementText(const TQueryStatement& Statement);
// Runs the statement with Count parameters in the buffers of the parameter collection (768-byte descriptors,
// the value buffer, the BLOB copies by handle); the call-backs are detached again whatever happens.
void RunQueryStatement(TQueryStatement& Statement, Integer Count, const std::vector<Byte>& Descriptors,
                       const std::vector<Byte>& Values,
                       const std::function<const AnsiString*(LongWord Handle)>& Blobs, bool PlanWanted,
                       const TStatementCalls& Calls, TStatementRun& Run);
