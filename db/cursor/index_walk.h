// TIndexWalk: the walk of a local cursor through its active index, behind TDataCursor's positioning
// operations: the index pages a positioning read takes (a page miss read under the table's change check),
// the descents from the root to a leaf, the steps between entries and leaves (within a range, onto visible
// records with a filter), and the walk through the filtered key list and its deferred form. The position it
// moves is the cursor's own (CurrentPage, EntryIndex, the logical and physical record numbers), as are the
// range keys, the visible records and the key list; the walk keeps the descent's scratch page and what one
// step tells the next. One per cursor, used by the cursor's thread.
#pragma once

#include <memory>

#include "platform/rtl/sys_types.h"

class TDataCursor;
class TPage;

class TIndexWalk {
 public:
  explicit TIndexWalk(TDataCursor& Cursor) : FCursor(Cursor) {}
  TIndexWalk(const TIndexWalk&) = delete;
  TIndexWalk& operator=(const TIndexWalk&) = delete;

  // ---- Index pages ----
  // The position page and the search page, for the active index or physical order.
  void PreparePositionPages();
  // An index page for a positioning read. A page that is not cached is read under the table read lock after
  // the change check, so that the pages of one operation all stem from the table as its cached headers
  // describe it, however other sessions write beside it; false, with the cursor's restart flag, when the
  // table had changed (its cache is dropped then, and inside a navigation bracket the lock stays held to the
  // bracket's end, so that the operation's next try cannot be disturbed again).
  bool ReadIndexPage(Integer Number, TPage*& Page);
  // Whether the cache holds the leaf that CurrentPage copies with the copy's stamp: the copy is then the page
  // as it is, and a step moves on it without taking the cached page (a page that is not cached, or that
  // changed, is read again by ReadIndexPage). The cached page is marked used, as taking it would.
  bool LeafCopyCurrent();
  // Keeps the read-lock levels that page misses take for their change checks until it ends; a hold inside
  // another leaves them to the outer one.
  class TMissLockHold {
   public:
    // A hold not taken (Take false) leaves the lock to each miss's own check.
    explicit TMissLockHold(TIndexWalk& Walk, bool Take = true);
    ~TMissLockHold();
    TMissLockHold(const TMissLockHold&) = delete;
    TMissLockHold& operator=(const TMissLockHold&) = delete;
    // A page miss took the lock since the hold began, and it is held still.
    bool Took() const;

   private:
    TIndexWalk& FWalk;
    const bool FOuter;
  };

  // ---- Entries and descents ----
  bool HasPageEntry() const;
  const Byte* CurrentEntryKey() const;
  enum class TPageChoice { First, Last, Key, NearestKey, LowerBound, UpperBound, Exact, RecNo };
  // One descent of the active index into the search page; false for an empty index or a restart.
  bool Descend(TPageChoice Choice, const Byte* Key, Integer Length, Integer RecNo, Integer& Entry,
               Integer& Logical, bool& Found);
  Integer ChooseEntry(const TPage& Page, TPageChoice Choice, const Byte* Key, Integer Length, Integer RecNo,
                      Int64 Before, bool& Found);
  // The position onto the search page's Entry, logical number Logical.
  void CommitSearch(Integer Entry, Integer Logical);
  // The search page, scratch until the next descent (nullptr before the first PreparePositionPages).
  TPage* SearchPage() const { return FSearchPage.get(); }

  // ---- Steps ----
  // Moves onto the first (Forward) or last entry of the next or prior leaf; false at the end of the chain, or
  // with the restart flag set when that leaf is empty (a concurrent merge emptied it).
  bool StepToLeaf(bool Forward);
  bool StepForward();
  bool StepBackward();
  // The step of the cursor's state: in range with a range, visible with a filter. StepMoved tells whether
  // the last one moved the position.
  bool StepIn(bool Forward);
  bool StepMoved() const { return FStepMoved; }
  bool CheckRangeEdge(bool Forward);
  bool EntryVisible();
  bool EntryAboveEnd() const;
  bool EntryBelowStart() const;
  // StepIn without a range, a leaf's entries tested against the visible records in one pass; LeafBudget
  // (negative: none) bounds the leaves it moves to, WalkOverBudget telling that it stopped for it.
  bool StepToVisible(bool Forward, Integer LeafBudget);
  bool WalkOverBudget() const { return FWalkOverBudget; }

  // ---- The filtered key list ----
  bool UsingKeyList() const;
  // Positions on the index entry of a key of the filtered key list; false when it is gone (list freed).
  bool PositionOnListKey(Integer ListPosition);
  // The key list is deferred for the active index.
  bool KeyListDeferred() const;
  // Builds a deferred list, its position (FilterKeyPosition) the current entry's when Steps more steps
  // (negative: backward) from it are to reach the entries the index walk would reach.
  void BuildDeferredKeyList(Integer Steps);
  // With the list deferred: onto the first visible entry, through its kept key or by walking the index from
  // its first entry (the list is built instead when the walk would cost more than it, or grows too long).
  bool MoveToFirstVisible();
  // Onto the kept first visible key's entry; false when it is gone (the deferral ends, the restart flag set).
  bool PositionOnFirstVisible();
  bool OnFirstVisible() const;

 private:
  // Caches the record of the entry that MoveToFirstVisible's walk stopped on, under the walk's own check.
  void ReadRecordUnderWalkCheck();

  TDataCursor& FCursor;
  std::shared_ptr<TPage> FSearchPage;  // shared_ptr: TPage is incomplete here
  bool FStepMoved = false;
  bool FWalkOverBudget = false;
  // While a descent (or a search around it) runs, the read-lock level that its first page miss took for the
  // change check stays held, so that what is read after it stems from that one check: the table's read-lock
  // depth before it began, -1 outside one.
  Integer FDescentLockDepth = -1;
};
