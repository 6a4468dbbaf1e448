// TDataCursor's position: the empty position, the first and last records, moves by a number of records,
// FindKey, and the records of the position (the read of the current record, the records read along with
// it, the settling on a visible record).

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/index_walk_inline.h"
#include "db/cursor/page_miss_check.h"
#include "db/cursor/read_ahead.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"

// ---- Empty position, first, last, moves ----

void TDataCursor::SetEmpty() {
  LogicalRecordNo = 0;
  RangeFirst = 0;
  RangeLast = 0;
  FilteredCount = 0;
  BeginCrack = true;
  EndCrack = true;
  if (CurrentPage != nullptr) CurrentPage->Clear(IsPhysicalOrder() ? kNoIndexSlot : ActiveIndex);
  EntryIndex = 0;
  PhysicalRecordNo = 0;
  FilterKeyPosition = 0;
}

bool TDataCursor::MoveToFirstInIndex() {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  if (FWalk.UsingKeyList()) return FWalk.PositionOnListKey(0);
  if (FWalk.KeyListDeferred()) return FWalk.MoveToFirstVisible();
  const bool ok = RangeActive
                      ? FWalk.Descend(TPageChoice::LowerBound, RangeStartKey.data(), KeySize, 0, entry, logical, found)
                      : FWalk.Descend(TPageChoice::First, nullptr, 0, 0, entry, logical, found);
  if (!ok) return false;
  FWalk.CommitSearch(entry, logical);
  if (RangeActive && !FWalk.CheckRangeEdge(true)) return false;
  if (FilterActive && !FWalk.EntryVisible() && !FWalk.StepIn(true)) return false;
  return true;
}

bool TDataCursor::MoveToLastInIndex() {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  if (FWalk.KeyListDeferred()) FWalk.BuildDeferredKeyList(0);
  if (FWalk.UsingKeyList()) return FWalk.PositionOnListKey(static_cast<Integer>(FilteredKeyList.size()) - 1);
  const bool ok = RangeActive
                      ? FWalk.Descend(TPageChoice::UpperBound, RangeEndKey.data(), KeySize, 0, entry, logical, found)
                      : FWalk.Descend(TPageChoice::Last, nullptr, 0, 0, entry, logical, found);
  if (!ok) return false;
  FWalk.CommitSearch(entry, logical);
  if (RangeActive && !FWalk.CheckRangeEdge(false)) return false;
  if (FilterActive && !FWalk.EntryVisible() && !FWalk.StepIn(false)) return false;
  return true;
}

void TDataCursor::MoveToFirst() { MoveToEnd(true); }

void TDataCursor::MoveToLast() { MoveToEnd(false); }

void TDataCursor::MoveToEnd(bool First) {
  FWalk.PreparePositionPages();
  if (IsPhysicalOrder()) {
    BeginCrack = EndCrack = false;
    LogicalRecordNo = 0;
    if (GetTableRecordCount() == 0) return SetEmpty();
    const Integer nearest = NearestLiveRecord(First ? 1 : GetPhysicalCount(), First ? 1 : -1);
    if (nearest > 0) {
      PhysicalRecordNo = nearest;
      return;
    }
    Integer n = First ? 0 : VisibleRecords().Count() + 1;
    if (GetTableRecordCount() == 0 || !(First ? VisibleRecords().FindNext(n) : VisibleRecords().FindPrior(n))) {
      return SetEmpty();
    }
    PhysicalRecordNo = n;
    return;
  }
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (GetTableRecordCount() == 0) return SetEmpty();
    if (First ? MoveToFirstInIndex() : MoveToLastInIndex()) break;
    if (!FRestart) return SetEmpty();
  }
  BeginCrack = EndCrack = false;
}

void TDataCursor::MoveBy(Integer N) {
  if (N == 0) return;
  FWalk.PreparePositionPages();
  const bool forward = N > 0;
  if (IsPhysicalOrder()) {
    Integer n = PhysicalRecordNo;
    // The first steps before the live records are gathered read the records on the way (and at the far end);
    // a longer walk gathers them, which costs less than reading each record twice.
    const bool probe = (N == 1 || N == -1) && FLiveProbeSteps < kLiveProbeSteps;
    if (probe) ++FLiveProbeSteps;
    const Integer next = probe ? NearestLiveRecord(n + N, N) : -1;
    const Integer edge = next == 0 ? NearestLiveRecord(forward ? GetPhysicalCount() : 1, -N) : -1;
    if (next > 0) {
      PhysicalRecordNo = next;
      BeginCrack = EndCrack = false;
      return;
    }
    if (next == 0 && edge >= 0) {
      if (edge > 0) PhysicalRecordNo = edge;
      EndCrack = forward;
      BeginCrack = !forward;
      return;
    }
    if (GetTableRecordCount() > 0 && (forward ? VisibleRecords().FindNext(n, N) : VisibleRecords().FindPrior(n, -N))) {
      PhysicalRecordNo = n;
      BeginCrack = EndCrack = false;
    } else {
      // Past the end the cursor stands on the last visible record (past the beginning on the first), in the
      // crack of that side, as in an index.
      Integer edge = forward ? VisibleRecords().Count() + 1 : 0;
      if (GetTableRecordCount() > 0 && (forward ? VisibleRecords().FindPrior(edge) : VisibleRecords().FindNext(edge)))
        PhysicalRecordNo = edge;
      EndCrack = forward;
      BeginCrack = !forward;
    }
    return;
  }
  // A restart goes back to the position the move began from, by its key. When another session changed or
  // deleted the record there meanwhile, the search lands on the first visible entry after that key, which
  // is a step forward already (and the end when there is none). True when that made the whole move.
  // Only the key's bytes and those a comparison reads past them (zero, as in a key built anew) are set: a
  // step clears no more than that.
  std::array<Byte, kMaxKeyLength> from;
  const bool fromKnown = FWalk.HasPageEntry();
  if (fromKnown) {
    const size_t size = static_cast<size_t>(KeySize);
    const size_t compared = static_cast<size_t>(std::min<Integer>(kMaxKeyLength, std::max<Integer>(KeySize, FKeyComparison.KeySize())));
    std::memcpy(from.data(), FWalk.CurrentEntryKey(), size);
    if (compared > size) std::memset(from.data() + size, 0, compared - size);
  }
  Integer steps = forward ? N : -N;
  const auto restart = [&]() -> bool {
    steps = forward ? N : -N;
    if (!fromKnown) {
      ResyncByKey();
      return false;
    }
    if (FindKey(from.data(), true, false) || !forward || !FWalk.HasPageEntry()) return false;
    if (EndCrack) return true;
    if (--steps > 0) return false;
    BeginCrack = EndCrack = false;
    return true;
  };
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (GetTableRecordCount() == 0) return SetEmpty();
    if (FWalk.KeyListDeferred()) {
      // Back from the first visible entry stays on it, where the list's first key would; every other move
      // takes the list.
      if (!forward && FWalk.OnFirstVisible()) {
        if (FWalk.PositionOnFirstVisible()) {
          BeginCrack = true;
          EndCrack = false;
          return;
        }
        if (FRestart) continue;
        return SetEmpty();
      }
      FWalk.BuildDeferredKeyList(N);
    }
    if (FWalk.UsingKeyList()) {
      const Integer last = static_cast<Integer>(FilteredKeyList.size()) - 1;
      const Integer wanted = FilterKeyPosition + N;
      const Integer target = std::max<Integer>(0, std::min(last, wanted));
      if (FWalk.PositionOnListKey(target)) {
        BeginCrack = wanted < 0;
        EndCrack = wanted > last;
        return;
      }
      if (FRestart) continue;
      return SetEmpty();
    }
    if (CurrentPage == nullptr || CurrentPage->Number() == 0) return SetEmpty();
    // A step moves on the cursor's copy of its leaf while the cache holds that page as the copy has it;
    // otherwise it re-reads the leaf, which a write may have changed since the cursor took it.
    bool empty = false;
    if (FWalk.LeafCopyCurrent()) {
      empty = CurrentPage->GetEntryCount() == 0 || !CurrentPage->IsLeaf();
    } else {
      TPage* page = nullptr;
      if (!FWalk.ReadIndexPage(CurrentPage->Number(), page)) {
        if (restart()) return;
        continue;
      }
      empty = page->GetEntryCount() == 0 || !page->IsLeaf();
      // A copy whose stamp is still the cached page's holds the page as it is. A leaf that changed may no
      // longer hold the position's entry where the copy has it: the move starts again from its key.
      bool moved = false;
      if (!empty && CurrentPage->Stamp() != page->Stamp()) {
        moved = FWalk.HasPageEntry() && (EntryIndex > page->GetEntryCount() ||
                                   page->GetEntryPointer(EntryIndex) != CurrentPage->GetEntryPointer(EntryIndex) ||
                                   CompareKeys(page->GetEntry(EntryIndex), FWalk.CurrentEntryKey(), KeySize) != 0);
        if (!moved) CurrentPage->Assign(*page);
      }
      Table->ReleaseIndexPage(page);
      if (moved) {
        if (restart()) return;
        continue;
      }
    }
    if (empty) {
      if (restart()) return;
      continue;
    }
    EntryIndex = std::max<Integer>(1, std::min<Integer>(EntryIndex, CurrentPage->GetEntryCount()));
    bool failed = false;
    for (Integer i = 0; i < steps && !failed; ++i) failed = !FWalk.StepIn(forward);
    if (failed && FRestart) {
      if (restart()) return;
      continue;
    }
    if (!failed) {
      BeginCrack = EndCrack = false;
      return;
    }
    // Back to the last valid entry, standing in the crack of that side.
    if (FWalk.StepMoved() && !FWalk.StepIn(!forward)) {
      if (FRestart) {
        if (restart()) return;
        continue;
      }
      return SetEmpty();
    }
    EndCrack = forward;
    BeginCrack = !forward;
    return;
  }
}

// ---- FindKey ----

bool TDataCursor::KeyNotAfterFirstEntry(const Byte* Key) {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  if (!FWalk.Descend(TPageChoice::First, nullptr, 0, 0, entry, logical, found)) return false;
  return CompareKeys(FWalk.SearchPage()->GetEntry(entry), Key, KeySize) >= 0;
}

bool TDataCursor::FindKey(const Byte* Key, bool Nearest, bool RestoreCracks) {
  FWalk.PreparePositionPages();
  bool result = false;
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (GetTableRecordCount() == 0) {
      SetEmpty();
      return false;
    }
    const bool hadBegin = BeginCrack;
    const bool hadEnd = EndCrack;
    if (FWalk.KeyListDeferred() && !FFirstVisibleKnown && KeyNotAfterFirstEntry(Key)) {
      // The first key of the list not below Key is its first: the walk to it is all the search needs.
      if (!FWalk.MoveToFirstVisible()) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
    }
    const bool toFirst = FWalk.KeyListDeferred() && FFirstVisibleKnown && CompareKeyEntry(FFirstVisible, Key) >= 0;
    if (FWalk.KeyListDeferred() && !toFirst) FWalk.BuildDeferredKeyList(0);
    if (toFirst) {
      result = CompareKeyEntry(FFirstVisible, Key) == 0;
      if (!result && !Nearest) return false;
      if (!FWalk.PositionOnFirstVisible()) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
      BeginCrack = false;
      EndCrack = false;
    } else if (FWalk.UsingKeyList()) {
      // Binary search of the sorted list for the first key not below Key.
      Integer low = 0;
      Integer high = static_cast<Integer>(FilteredKeyList.size());
      while (low < high) {
        const Integer mid = (low + high) / 2;
        if (CompareKeyEntry(*FilteredKeyList[static_cast<size_t>(mid)], Key) < 0) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      const Integer size = static_cast<Integer>(FilteredKeyList.size());
      result = low < size && CompareKeyEntry(*FilteredKeyList[static_cast<size_t>(low)], Key) == 0;
      if (!result && !Nearest) return false;
      const bool past = low >= size;
      if (!FWalk.PositionOnListKey(past ? size - 1 : low)) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
      BeginCrack = false;
      EndCrack = past;
    } else if (RangeActive && CompareKeys(Key, RangeStartKey.data(), KeySize) < 0) {
      MoveToFirst();
      result = false;
    } else if (RangeActive && CompareKeys(Key, RangeEndKey.data(), KeySize) > 0) {
      MoveToLast();
      result = false;
    } else {
      Integer entry = 0;
      Integer logical = 0;
      bool found = false;
      if (!FWalk.Descend(Nearest ? TPageChoice::NearestKey : TPageChoice::Key, Key, KeySize, 0, entry, logical,
                         found)) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
      const Integer n = FWalk.SearchPage()->GetEntryPointer(entry);
      const bool visible = !FilterActive || (n >= 1 && n <= VisibleRecords().Count() && VisibleRecords().GetBit(n));
      result = found && visible;
      if (!result && !Nearest) return false;
      FWalk.CommitSearch(entry, logical);
      BeginCrack = EndCrack = false;
      if (!result) {
        const bool below = CompareKeys(FWalk.CurrentEntryKey(), Key, KeySize) < 0;
        const bool outside = RangeActive && (FWalk.EntryAboveEnd() || FWalk.EntryBelowStart());
        if (below || !visible || outside) {
          if (!FWalk.StepIn(true)) {
            if (FRestart) continue;
            if (FWalk.StepMoved() && !FWalk.StepIn(false)) {
              if (FRestart) continue;
              SetEmpty();
              return false;
            }
            EndCrack = true;
          }
        }
      }
    }
    if (RestoreCracks) {
      if (hadBegin) {
        MoveBy(-1);
        if (!BeginCrack) MoveBy(1);
      } else {
        BeginCrack = false;
      }
      if (hadEnd) {
        MoveBy(1);
        if (!EndCrack) MoveBy(-1);
      } else {
        EndCrack = false;
      }
    }
    return result;
  }
}

// ---- Records of the position ----

bool TDataCursor::RecordVisible(Integer Physical, const Byte* Record) {
  // Standing on the record's entry of the active index, the entry holds the key the record gave it.
  const bool onEntry = RangeActive && !IsPhysicalOrder() && FWalk.HasPageEntry() &&
                       CurrentPage->GetEntryPointer(EntryIndex) == Physical;
  return RecordPassesFilters(Physical, Record, onEntry ? FWalk.CurrentEntryKey() : nullptr);
}

void TDataCursor::LoadCurrentRecord(Integer Direction, bool Walk) {
  TRecord* current = RecordBuffers[rbCurrent];
  Integer n = 0;
  if (IsPhysicalOrder()) {
    n = (BeginCrack && EndCrack) ? 0 : PhysicalRecordNo;
  } else if (FWalk.HasPageEntry()) {
    n = CurrentPage->GetEntryPointer(EntryIndex);
    PhysicalRecordNo = n;
    // An index entry naming a record the data file does not hold is a damaged table: its record cannot be
    // read, as a read past the end of the file cannot, and is never shown as an empty one.
    if (n < 1 || n > GetPhysicalCount()) RaiseCursorError(ROVADA_READERR);
  }
  // The computed fields of a result's cursor follow the record it now holds (or the cleared one).
  const auto clear = [this, current] {
    std::memset(current->Data(), 0, static_cast<size_t>(current->DataSize()));
    EvaluateComputedFields(current->Data());
  };
  if (n < 1 || n > GetPhysicalCount()) {
    clear();
    return;
  }
  // A clean record the cache holds is copied from its buffer: a read of it would neither check nor read
  // anything, and taking and giving back the buffer would only count a use, which the mark stands for.
  if (TBuffer* cached = Table->DataFile->FindCached(n); cached != nullptr && !cached->Modified()) {
    Table->DataFile->MarkUsed(cached);
    const Integer size = std::min(cached->DataSize(), current->DataSize());
    std::memcpy(current->Data(), cached->Data(), static_cast<size_t>(size));
    std::memcpy(current->Data() + kRecordNextFree, &n, 4);
    EvaluateComputedFields(current->Data());
    return;
  }
  TRecord* record = nullptr;
  const bool readAhead = Direction == kReadForward || Direction == kReadBackward;
  TPositionReads reads(*this);
  // The change check of a miss takes a level of the read lock unless the operation holds it; it is given back
  // when the record is read. A change it finds is taken in at the end of the operation's bracket.
  struct TLockLevels {
    TDataCursor& Cursor;
    Integer Depth;
    ~TLockLevels() { Cursor.GiveBackReadLocks(Depth); }
  } levels{*this, Table->ReadLockDepth()};
  bool unchanged = true;
  if (!Table->GetRecord(&reads, n, record, Direction, readAhead)) {
    unchanged = false;
    if (FWalk.HasPageEntry()) n = CurrentPage->GetEntryPointer(EntryIndex);
    if (!Table->GetRecord(&reads, n, record, Direction, readAhead)) {
      clear();
      return;
    }
  }
  const Integer size = std::min(record->DataSize(), current->DataSize());
  std::memcpy(current->Data(), record->Data(), static_cast<size_t>(size));
  Table->ReleaseRecord(record);
  // In memory the link bytes hold the record's own physical number.
  std::memcpy(current->Data() + kRecordNextFree, &n, 4);
  EvaluateComputedFields(current->Data());
  // A walk's read from the file found the table as the cursor's pages have it, and the lock of that check
  // is held still: the records that the walk reaches next come with it. A read that found a change reads
  // nothing more: the leaf and the visible records the position stands on are those of before the change.
  // Inside a transaction no read makes a check, and none is shared.
  if (Walk && unchanged && reads.Missed() && (IsPhysicalOrder() || (FWalk.HasPageEntry() && !FWalk.UsingKeyList())) &&
      Table->HoldsLockAgainstWriters() && !Table->InTransaction() && !HasActiveCallbackFilter())
    ReadAlong(reads, Direction);
}

void TDataCursor::ReadAlong(TPositionReads& Reads, Integer Direction) {
  // Each run of consecutive records that the walk reaches next would otherwise take a change check of its own
  // when the walk gets there (a read lock taken and given back, the look for an abandoned journal, the data
  // header read): a range of a client's month, whose days lie apart in the data file, made one for every day,
  // and a filtered walk over records that lie apart one for every record. Read now, the runs come under the
  // one check that the position's read made, as the records a run reads along always did; the walk finds them
  // cached and shows what the table held at that check, beside the index pages it held then, and a change
  // made meanwhile is found at the next miss, as ever. In index order the runs are those that the next
  // entries of the walk name (up to the range's end), in record order those of the next visible records. At
  // the end of the position's leaf the walk's next leaf is read too, under the same check, and the runs go on
  // in it: the walk steps into that leaf from the cache, and a run that the leaf boundary divides is read in
  // one piece. The records read stay within half the data cache (one read ahead's bound) and are marked used,
  // so that none is pushed out before the walk reaches it; at most kMostRunsAlong runs are read, so that a
  // walk that stops soon has not paid for many.
  constexpr Integer kMostRunsAlong = 16;
  const bool forward = Direction != kReadBackward;
  const bool physicalOrder = IsPhysicalOrder();
  const Integer physical = GetPhysicalCount();
  TDataFile& data = *Table->DataFile;
  const TRecordsBitmap* visible = FilterActive || physicalOrder ? &VisibleRecords() : nullptr;
  Integer room = data.MaxReadAhead();
  // The read-ahead counts run from the position: it moves to each run read (into the next leaf too), and
  // back at the end.
  struct TRestore {
    TDataCursor& Cursor;
    TPage* Page;
    Integer Entry;
    Integer Physical;
    ~TRestore() {
      Cursor.CurrentPage = Page;
      Cursor.EntryIndex = Entry;
      Cursor.PhysicalRecordNo = Physical;
      Cursor.FLeafAhead = nullptr;
    }
  } restore{*this, CurrentPage, EntryIndex, PhysicalRecordNo};
  const TPage* leaf = CurrentPage;
  Integer count = physicalOrder ? 0 : leaf->GetEntryCount();
  bool nextLeafRead = false;
  // The walk's next leaf after the position's, read under the check that the lock held stands for; false
  // when there is none or it cannot be used (the step that reaches it reports why).
  const auto readNextLeaf = [&]() -> bool {
    if (nextLeafRead) return FLeafAhead != nullptr;
    nextLeafRead = true;
    const Integer number = forward ? leaf->GetNextPage() : leaf->GetPriorPage();
    if (number == 0) return false;
    TPageMissCheck check(*Table);
    TPage* page = nullptr;
    if (!Table->GetIndexPage(Exclusive || MediaReadOnly ? nullptr : &check, ActiveIndex, page, number)) return false;
    const bool usable = page->IsLeaf() && page->GetEntryCount() > 0;
    if (usable) {
      if (!FAlongPage) FAlongPage.reset(Table->NewPageBuffer(ActiveIndex));
      FAlongPage->Assign(*page);
      Table->IndexFile->MarkUsed(page);
    }
    Table->ReleaseIndexPage(page);
    // The leaf the walk stands on stays the most recent page: the walk's uses of it mark it no more than
    // without the read ahead, and once passed it goes in its turn.
    Table->IndexFile->MakeMostRecent(Table->IndexFile->FindCached(leaf->Number()));
    if (!usable) return false;
    FLeafAhead = FAlongPage.get();
    return true;
  };
  Integer i = EntryIndex;
  Integer n = PhysicalRecordNo;
  // The next record of the walk into n (in index order its entry into i); false at the end of what it reads.
  const auto next = [&]() -> bool {
    if (physicalOrder) return forward ? visible->FindNext(n) : visible->FindPrior(n);
    for (;;) {
      i += forward ? 1 : -1;
      if (i < 1 || i > count) {
        // Past the position's leaf the walk goes on in the next one, once.
        if (leaf != restore.Page || room <= 0 || !readNextLeaf()) return false;
        leaf = FLeafAhead;
        FLeafAhead = nullptr;
        CurrentPage = FAlongPage.get();
        count = leaf->GetEntryCount();
        i = forward ? 1 : count;
      }
      const Byte* key = leaf->GetEntry(i);
      if (RangeActive && (forward ? CompareKeys(key, RangeEndKey.data(), KeySize) > 0
                                  : CompareKeys(key, RangeStartKey.data(), KeySize) < 0))
        return false;
      n = leaf->GetEntryPointer(i);
      // A filter's walk passes over the records it hides.
      if (visible == nullptr || (n >= 1 && n <= visible->Count() && visible->GetBit(n))) return true;
    }
  };
  // A run that reaches the end of the position's leaf goes on in the next leaf: that leaf is read first, so
  // that the read-ahead counts take the run in one piece.
  const auto runReachesLeafEnd = [&]() -> bool {
    if (physicalOrder || leaf != restore.Page) return false;
    const Integer end = forward ? count : 1;
    const Integer step = forward ? 1 : -1;
    return (end - i) * step < room && leaf->GetEntryPointer(end) == n + (end - i);
  };
  Integer runs = 0;
  try {
    while (room > 0 && runs < kMostRunsAlong && next()) {
      // An entry naming no record of the file is the walk's to report when it gets there.
      if (n < 1 || n > physical) break;
      if (TBuffer* cached = data.FindCached(n)) {
        data.MarkUsed(cached);
        --room;
        continue;
      }
      if (runReachesLeafEnd()) readNextLeaf();
      EntryIndex = i;
      PhysicalRecordNo = n;
      // A run that ends before one read's bound but not within the room is left whole to the check of the
      // step that reaches it, rather than read in two pieces.
      if (runs > 0) {
        const Integer run = physicalOrder ? CountConsecutiveRecords(data.MaxReadAhead(), Direction)
                                          : CountConsecutiveEntries(data.MaxReadAhead(), Direction);
        if (run > room && run < data.MaxReadAhead()) break;
      }
      Reads.LimitReadAhead(room);
      TRecord* record = nullptr;
      if (!Table->GetRecord(&Reads, n, record, Direction, true)) break;
      data.MarkUsed(record);
      Table->ReleaseRecord(record);
      ++runs;
      // The run's records are cached now: the loop counts them as it passes them.
      --room;
    }
  } catch (const Exception&) {
    // Nothing was asked for yet: the record or leaf that could not be read fails the step that reaches it.
  }
}

void TDataCursor::ReadAlongFromRangeStart() {
  if (!RangeActive || FilterActive || IsPhysicalOrder() || FWalk.UsingKeyList()) return;
  if (!Table->HoldsLockAgainstWriters() || Table->InTransaction() || HasActiveCallbackFilter()) return;
  // The range's first leaf, as the bounds just read it, in the search page: the position stays where the
  // range landed.
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  FRestart = false;
  if (!FWalk.Descend(TPageChoice::LowerBound, RangeStartKey.data(), KeySize, 0, entry, logical, found)) {
    FRestart = false;
    return;
  }
  struct TRestore {
    TDataCursor& Cursor;
    TPage* Page;
    Integer Entry;
    ~TRestore() {
      Cursor.CurrentPage = Page;
      Cursor.EntryIndex = Entry;
    }
  } restore{*this, CurrentPage, EntryIndex};
  CurrentPage = FWalk.SearchPage();
  // From the entry before the range's first, whose record the walk's start reads for its crack.
  EntryIndex = std::max<Integer>(entry - 2, 0);
  TPositionReads reads(*this);
  ReadAlong(reads, kReadForward);
}

void TDataCursor::LoadPhysicalRecord(Integer N) {
  if (N < 1 || N > GetPhysicalCount()) {
    TRecord* current = RecordBuffers[rbCurrent];
    std::memset(current->Data(), 0, static_cast<size_t>(current->DataSize()));
    return;
  }
  PhysicalRecordNo = N;
  BeginCrack = EndCrack = false;
  const Byte saved = ActiveIndex;
  ActiveIndex = kPhysicalOrderIndex;
  LoadCurrentRecord(kReadForward);
  ActiveIndex = saved;
}

void TDataCursor::SettleOnVisibleRecord(Integer Direction) {
  const Byte* record = RecordBuffers[rbCurrent]->Data();
  const bool backward = Direction == kReadBackward;
  auto skip = [&](bool Forward) {
    // The record left the filtered set: a deferred list's first key may have been its own.
    FFirstVisibleKnown = false;
    if (FilterActive && !FilteredKeyList.empty()) {
      // The record left the filtered set: drop its key from the list.
      std::array<Byte, kMaxKeyLength> key{};
      BuildKey(record, key.data());
      auto at = std::lower_bound(FilteredKeyList.begin(), FilteredKeyList.end(), key.data(),
                                 [](const TKeyListEntry* e, const Byte* k) { return CompareKeyEntry(*e, k) < 0; });
      if (at != FilteredKeyList.end() && CompareKeyEntry(**at, key.data()) == 0) {
        delete *at;
        FilteredKeyList.erase(at);
      }
    }
    MoveBy(Forward ? 1 : -1);
    LoadCurrentRecord(Forward ? kReadForward : kReadBackward);
  };
  if (BeginCrack && EndCrack) return;
  const bool firstForward = !backward;
  bool& firstCrack = firstForward ? EndCrack : BeginCrack;
  while (!firstCrack) {
    if (RecordVisible(PhysicalRecordNo, record)) return;
    skip(firstForward);
  }
  bool& otherCrack = firstForward ? BeginCrack : EndCrack;
  otherCrack = false;
  while (!otherCrack) {
    if (RecordVisible(PhysicalRecordNo, record)) {
      (firstForward ? EndCrack : BeginCrack) = true;
      (firstForward ? BeginCrack : EndCrack) = false;
      return;
    }
    skip(!firstForward);
  }
  BeginCrack = EndCrack = true;
}
