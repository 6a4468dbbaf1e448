// The read locks a SELECT holds on its source tables while it makes its rows. Each table is read-locked with
// one change check before the first row and given back after the last, also when the statement fails, so that
// the records and index pages its walk reads from the files need no check of their own: while the lock is
// held no other session or process can write the table (their writers wait for the rows as they wait for any
// reader). A session inside a transaction, or holding the table's write lock, keeps writers out already and
// takes nothing more. Every hold of a thread is given back around a call-back into the caller (the progress of
// the rows), which may write the tables itself or have another session do so, and taken again with a check
// after it. A hold lasts no longer than a short span of the rows (kHoldSpan): between two rows past it the
// locks are given back and taken again, each with a check, so that a writer of another session or process
// waits for a few milliseconds of a long statement, never for all of it. The statement's thread owns its holds.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <vector>

class TDataCursor;
class TDataQuery;
class TDataTable;

// The table of Cursor when a read lock on it keeps another session's or process's writers out: an open local
// table, neither opened exclusively nor on a read-only medium, in a folder whose lock file takes locks; null
// otherwise.
TDataTable* LockableSourceTable(const TDataCursor* Cursor);

// Runs GiveBack from a destructor: what it raises goes on, unless an exception unwinds already.
template <typename TGiveBack>
void GiveBackFromDestructor(TGiveBack&& GiveBack) {
  if (std::uncaught_exceptions() > 0) {
    try {
      GiveBack();
    } catch (...) {
    }
    return;
  }
  GiveBack();
}

class TSourceReadLocks {
 public:
  // Read-locks every local source table of Query once (a table read twice, as in a self join, once); an
  // exclusive open or a read-only medium has no writer to keep out, and a folder whose locking is disabled
  // no lock to keep them out with. Nothing is locked for a walk over one record at most. What ReadLockAndCheck raises is raised,
  // with the tables locked before it given back.
  explicit TSourceReadLocks(const TDataQuery& Query);
  // Gives back what is still held; a failure to unlock is swallowed only while an exception unwinds.
  ~TSourceReadLocks() noexcept(false);
  TSourceReadLocks(const TSourceReadLocks&) = delete;
  TSourceReadLocks& operator=(const TSourceReadLocks&) = delete;

  // Runs Call with every hold of this thread given back, then takes them again, each with a change check
  // (a table changed meanwhile is seen by its cursors at their next operation).
  static void WithoutHolds(const std::function<void()>& Call);
  // Called between two rows: every hold of this thread that has lasted its span is given back and taken again
  // with a check, letting a waiting writer in.
  static void BetweenRows();

  // How long a hold may last before it lets writers in between two rows.
  static constexpr std::chrono::milliseconds kHoldSpan{10};

  // For tests: the span holds last, and a routine run each time the holds are let go, before they are taken
  // again (none: nothing run). SetSpan(kHoldSpan, {}) is the usual state.
  static void SetSpan(std::chrono::nanoseconds Span, std::function<void()> WhileLetGo);

 private:
  void ListTables(const TDataQuery& Query);
  void Take();
  void GiveBack();

  std::vector<TDataTable*> FTables;
  bool FHeld = false;
  std::chrono::steady_clock::time_point FTakenAt;
};
