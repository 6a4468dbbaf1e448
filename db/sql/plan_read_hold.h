// The read lock that a SELECT's execution takes for the refresh of its source table and keeps for the
// estimate that places its WHERE conditions: one lock and one change check for the two, where each took its
// own (a read lock taken and given back, the data header read, the look for a dead writer's journal). The
// lock is given back once the estimate is made, before the filter is evaluated (a long evaluation gives its
// lock back every hundredth of its records, which a level held around it would defeat), unless the index
// answers the condition whole with one record: that evaluation reads one key and one record, and the record
// is read under the same check. It is given back before the rows are made at the latest (their own holds,
// TSourceReadLocks, let writers in between their spans).
#pragma once

#include <vector>

class TDataQuery;
class TDataTable;

class TPlanReadHold {
 public:
  // Takes the lock, with its change check, for a canned SELECT of one local table with a WHERE clause and
  // nothing run inside its plan (sub-queries, set members, INTO targets, joins); for any other statement,
  // for an exclusive open, a read-only medium, a folder without locking or a remote table, it takes nothing
  // and the refresh and the estimate check on their own as before.
  explicit TPlanReadHold(const TDataQuery& Query);
  ~TPlanReadHold() noexcept(false);
  TPlanReadHold(const TPlanReadHold&) = delete;
  TPlanReadHold& operator=(const TPlanReadHold&) = delete;

  // Gives back the hold of this thread's statement, if one is held: called once its estimate is made (but for
  // a condition of one record), and before its rows are made.
  static void End();

 private:
  void GiveBack();

  TDataTable* FTable = nullptr;
  TPlanReadHold* FOuter = nullptr;
};
