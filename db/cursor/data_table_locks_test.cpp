/*
 * Checks how two sessions sharing one table compete for its record, table, semaphore and
 * transaction locks. The fixture opens the same table through two directories, and a test usually
 * lets one side hold a lock while the other tries for it, then compares the error code, the lock
 * flags and the number of waits. Lock state lives in two places, the bitmaps and flags of each
 * table object and the locks in the file, and the tests check that both agree after unlocks,
 * commits and rollbacks. LockRecord does not ask whether a record exists, so most tests lock
 * numbers in an empty table.
 */
#include <gtest/gtest.h>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/engine_errors.h"
#include "db/storage/lock_file.h"

namespace {

using cursor_test::CursorTest;

using cursor_test::EngineErrorCode;
using cursor_test::KeyIndex;

// One table opened by two sessions, as two processes would share it; waits between lock tries are counted,
// not slept.
class TableLockTest : public CursorTest {
 protected:
  TableLockTest() {
    Previous = SetLockWaitRoutine([this](Integer) { ++Waits; });
    TTableDefinition d;
    TFieldDescriptor number = cursor_test::Field(1, "Number", 6);
    ComputeFieldPhysicalSize(number);
    d.FieldDefinitions = {number};
    d.IndexDescriptors = {KeyIndex("", {-1}, 5, true)};
    d.IndexPageSize = 1024;
    {
      // The exclusive creator lives in its own block, so that it is gone before the two sessions
      // open the table shared.
      TDataTable creator(FolderDatabase, "Orders", "");
      creator.Exclusive = true;
      creator.CreateTable(d);
    }
    Other = Engine.CreateSession();
    OtherDb = Other->OpenDataDirectory("Shop2", Folder);
    Mine = dynamic_cast<TDataTable*>(FolderDatabase->OpenTable("Orders", "", false));
    Theirs = dynamic_cast<TDataTable*>(OtherDb->OpenTable("Orders", "", false));
  }
  // The wait routine outlives the fixture and its lambda captures this object, so the earlier
  // routine has to be put back here, also after a test that installed its own.
  ~TableLockTest() override { SetLockWaitRoutine(Previous); }

  TLockWaitRoutine Previous;
  Integer Waits = 0;
  TDataSession* Other = nullptr;
  TDataDirectory* OtherDb = nullptr;
  TDataTable* Mine = nullptr;
  TDataTable* Theirs = nullptr;
};

// Both cases are refused before the lock file is tried, which is why no wait is counted.
TEST_F(TableLockTest, RecordZeroOrARecordAlreadyHeldFailsAtOnce) {
  EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Mine->LockRecord(0); }));
  Mine->LockRecord(5);
  EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Mine->LockRecord(5); }));
  EXPECT_EQ(0, Waits);
}

TEST_F(TableLockTest, RecordHeldByAnotherSessionFailsAfterTheRetries) {
  Theirs->LockRecord(3);
  Session->SetLockRetryCount(4);
  EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Mine->LockRecord(3); }));
  // The count is raised after each failed try and compared before waiting: with 4 retries there
  // are five tries and four waits, and the fifth failure raises.
  EXPECT_EQ(4, Waits);
  EXPECT_FALSE(Mine->IsRecordLocked(3));
  EXPECT_EQ(0, Mine->Locks->Flags & kReadLockHeld) << "a failed lock leaves no read lock of its own behind";
  Theirs->UnlockRecord(3);
  Mine->LockRecord(3);
  EXPECT_TRUE(Mine->IsRecordLocked(3));
}

TEST_F(TableLockTest, ReadLockIsGivenBackWhileWaitingForARecord) {
  Theirs->LockRecord(3);
  Session->SetLockRetryCount(2);
  Mine->ReadLockAndCheck();
  // Starts as true so that the test also fails when the wait routine is never called.
  bool readLockHeldDuringWait = true;
  SetLockWaitRoutine([&](Integer) { readLockHeldDuringWait = (Mine->Locks->Flags & kReadLockHeld) != 0; });
  EngineErrorCode([&] { Mine->LockRecord(3); });
  EXPECT_FALSE(readLockHeldDuringWait) << "the holder of the record could not write meanwhile";
  EXPECT_NE(0, Mine->Locks->Flags & kReadLockHeld) << "the caller's read bracket gets its lock back";
  Mine->ReadUnlock();
}

// Without strict detection LockRecord opens a read bracket of its own and leaves it open on
// success, for the caller to close. Each case takes a new record number because the one before is
// still locked.
TEST_F(TableLockTest, StrictChangeDetectionTakesNoReadLockBeforeTheFirstTry) {
  struct Case {
    bool strict;
    bool readLockAfter;
  } cases[] = {{true, false}, {false, true}};
  Integer n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strict);
    Session->SetStrictChangeDetection(c.strict);
    Mine->LockRecord(n++);
    EXPECT_EQ(c.readLockAfter, (Mine->Locks->Flags & kReadLockHeld) != 0);
    while (Mine->ReadLockDepth() > 0) Mine->ReadUnlock();
  }
}

TEST_F(TableLockTest, RecordUnlockedInsideATransactionStaysLockedUntilItEnds) {
  // No retries: a lock held elsewhere fails on the first try, without waiting.
  Other->SetLockRetryCount(0);
  Mine->LockRecord(4);
  Mine->ReadUnlock();  // the end of the locking operation's read bracket
  FolderDatabase->StartTransaction(false, {"Orders"});
  // Inside a transaction the unlock only moves the record from LockedRecords to KeptRecordLocks;
  // the lock in the file is not touched.
  Mine->UnlockRecord(4);
  EXPECT_TRUE(Mine->IsRecordLockKept(4));
  EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Theirs->LockRecord(4); }));
  // This commit also goes through the kept locks, but the table is still in its transaction then,
  // so UnlockRecord just marks each one as kept again.
  FolderDatabase->CommitTransaction(false, false, false);
  EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Theirs->LockRecord(4); }))
      << "a commit that does not end the transaction keeps the lock";
  FolderDatabase->CommitTransaction(false, true, false);
  EXPECT_FALSE(Mine->IsRecordLockKept(4));
  Theirs->LockRecord(4);
  EXPECT_TRUE(Theirs->IsRecordLocked(4));
}

TEST_F(TableLockTest, TheEndOfATransactionGivesBackEveryRunOfKeptRecordLocks) {
  Other->SetLockRetryCount(0);
  // The numbers form the runs 1 to 5, 7 alone, and 9 to 10: runs of several records are given back
  // in one call, the single record by UnlockRecord.
  const std::vector<Integer> locked = {1, 2, 3, 4, 5, 7, 9, 10};
  FolderDatabase->StartTransaction(false, {"Orders"});
  for (Integer n : locked) {
    Mine->LockRecord(n);
    Mine->UnlockRecord(n);
  }
  for (Integer n : locked) EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Theirs->LockRecord(n); })) << n;
  FolderDatabase->CommitTransaction(false, true, false);
  for (Integer n = 1; n <= 10; ++n) {
    EXPECT_FALSE(Mine->IsRecordLockKept(n)) << n;
    Theirs->LockRecord(n);
    EXPECT_TRUE(Theirs->IsRecordLocked(n)) << n;
  }
}

TEST_F(TableLockTest, AKeptRecordLockTheFileNoLongerHoldsFailsTheEndOfTheTransactionAtThatRecord) {
  Other->SetLockRetryCount(0);
  FolderDatabase->StartTransaction(false, {"Orders"});
  for (Integer n : {1, 2, 3}) {
    Mine->LockRecord(n);
    Mine->UnlockRecord(n);
  }
  // Takes the lock away in the file while the bitmap still shows it as kept. The run 1 to 3 is
  // then refused as a whole and gone through singly: 1 is released, 2 raises, and 3 is never
  // reached.
  ASSERT_TRUE(Mine->DataFile->UnlockRecord(2));
  EXPECT_EQ(ROVADA_UNLOCKFAILED, EngineErrorCode([&] { FolderDatabase->CommitTransaction(false, true, false); }));
  Theirs->LockRecord(1);
  EXPECT_TRUE(Theirs->IsRecordLocked(1)) << "the records before it are given back";
  EXPECT_TRUE(Mine->IsRecordLockKept(3));
}

TEST_F(TableLockTest, RollbackReleasesTheKeptRecordLocks) {
  Other->SetLockRetryCount(0);
  FolderDatabase->StartTransaction(false, {"Orders"});
  Mine->LockRecord(2);
  Mine->UnlockRecord(2);
  FolderDatabase->RollbackTransaction(false);
  Theirs->LockRecord(2);
  EXPECT_TRUE(Theirs->IsRecordLocked(2));
}

TEST_F(TableLockTest, ATransactionsAppendsStayLockedUntilItEndsAndLeaveNoLockBehindThem) {
  Other->SetLockRetryCount(0);
  TDataCursor c(FolderDatabase);
  c.SetTableName("Orders");
  c.OpenCursor();
  std::vector<Byte> record(static_cast<size_t>(c.RecordSize));
  constexpr Integer kAppended = 300;
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    const Integer first = Mine->GetDataBufferCount() + 1;
    FolderDatabase->StartTransaction(false, {"Orders"});
    for (Integer i = 0; i < kAppended; ++i) {
      c.InitRecord(record.data());
      c.AppendRecord(record.data(), false, false, false, false, true);
    }
    // Appends lock ahead in doubling runs: the first covers first to first + 64, the second first
    // + 65 to first + 193, the third first + 194 to first + 450. The numbers picked lie on both
    // sides of the first boundary, inside the third run and at the last append. The unused rest of
    // the third run must be released as well.
    for (const Integer n : {first, first + 1, first + 64, first + 65, first + 200, first + kAppended - 1}) {
      EXPECT_EQ(ROVADA_RECLOCKFAILED, EngineErrorCode([&] { Theirs->LockRecord(n); })) << n;
    }
    if (commit) {
      FolderDatabase->CommitTransaction(false, true, false);
    } else {
      FolderDatabase->RollbackTransaction(false);
    }
    // Every number up to well past the appends is free again, for the other session and for this one.
    for (Integer n = first; n < first + 4 * kAppended; ++n) {
      ASSERT_EQ(0, EngineErrorCode([&] { Theirs->LockRecord(n); })) << n;
      Theirs->UnlockRecord(n);
    }
    EXPECT_EQ(0, Mine->LockedRecords->CountSet() + Mine->KeptRecordLocks->CountSet());
    // This number was in the unused part of the last run. Had the range been remembered after the
    // end, the lock would be taken as already held without asking the file.
    Mine->LockRecord(first + kAppended);
    Mine->UnlockRecord(first + kAppended);
    // The ends of the locking operations' read brackets.
    for (TDataTable* t : {Mine, Theirs}) {
      while (t->ReadLockDepth() > 0) t->ReadUnlock();
    }
  }
  // The rollback round comes first and leaves no records, so only the committed 300 count.
  EXPECT_EQ(kAppended, c.GetTableRecordCount());
  c.CloseCursor(false);
}

TEST_F(TableLockTest, UnlockOfARecordNotLockedFails) {
  EXPECT_EQ(ROVADA_UNLOCKFAILED, EngineErrorCode([&] { Mine->UnlockRecord(9); }));
  EXPECT_EQ(ROVADA_UNLOCKFAILED, EngineErrorCode([&] { Mine->UnlockTable(); }));
}

TEST_F(TableLockTest, TableLockIsRefusedWhileRecordsAreLockedOrTheTableIsLocked) {
  Mine->LockRecord(1);
  EXPECT_EQ(ROVADA_LOCKED, EngineErrorCode([&] { Mine->LockTable(); }));
  Mine->UnlockRecord(1);
  Mine->LockTable();
  EXPECT_EQ(ROVADA_LOCKED, EngineErrorCode([&] { Mine->LockTable(); }));
  Other->SetLockRetryCount(1);
  EXPECT_EQ(ROVADA_LOCKED, EngineErrorCode([&] { Theirs->LockTable(); }));
  // The result tells whether the table was found changed, not whether a lock was taken; under a
  // table lock LockRecord returns before it marks anything.
  EXPECT_FALSE(Mine->LockRecord(7)) << "a locked table needs no record locks";
  Mine->UnlockTable();
  Theirs->LockTable();
  EXPECT_TRUE(Theirs->TableLocked);
}

TEST_F(TableLockTest, SemaphoresOutsideTheirNumbersOrHeldElsewhereGiveFalse) {
  const Integer max = StorageEngine().Limits().MaxSemaphores;
  for (Integer n : {0, -1, max + 1}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(Mine->LockSemaphore(n));
    EXPECT_FALSE(Mine->UnlockSemaphore(n));
  }
  EXPECT_TRUE(Mine->LockSemaphore(max));
  Other->SetLockRetryCount(2);
  // Unlike record and table locks, a semaphore that stays held gives false instead of raising,
  // here after three tries and two waits.
  EXPECT_FALSE(Theirs->LockSemaphore(max));
  EXPECT_EQ(2, Waits);
  EXPECT_TRUE(Mine->UnlockSemaphore(max));
  EXPECT_TRUE(Theirs->LockSemaphore(max));
}

// The inner call finds the lock held and only raises the depth to 2; the file lock goes when the
// depth is back at 0.
TEST_F(TableLockTest, InnerReadBracketKeepsTheCallersReadLock) {
  Mine->ReadLockAndCheck();
  Mine->ReadLockAndCheck();
  Mine->ReadUnlock();
  EXPECT_NE(0, Mine->Locks->Flags & kReadLockHeld);
  Mine->ReadUnlock();
  EXPECT_EQ(0, Mine->Locks->Flags & kReadLockHeld);
}

TEST_F(TableLockTest, WriteBracketGivesBackOnlyTheTransactionByteItTook) {
  FolderDatabase->StartTransaction(false, {"Orders"});
  ASSERT_NE(0, Mine->Locks->Flags & kTransLockHeld);
  // In a transaction the write lock is asked for without the transaction byte, and WriteUnlock
  // passes on what was taken, so the byte stays until the rollback.
  Mine->WriteLockAndCheck();
  Mine->WriteUnlock();
  EXPECT_NE(0, Mine->Locks->Flags & kTransLockHeld) << "the transaction still needs its lock";
  FolderDatabase->RollbackTransaction(false);
  EXPECT_EQ(0, Mine->Locks->Flags & kTransLockHeld);
}

TEST_F(TableLockTest, RestrictedTransactionDoesNotStartWithoutItsTransactionLock) {
  FolderDatabase->StartTransaction(false, {"Orders"});
  EXPECT_NE(0, EngineErrorCode([&] { OtherDb->StartTransaction(false, {"Orders"}); }));
  // The failing lock raises before the table marks itself as in a transaction.
  EXPECT_FALSE(Theirs->InTransaction());
  FolderDatabase->RollbackTransaction(false);
}

}  // namespace
