// TIndexWalk: the index pages a positioning read takes (under the change check of a page miss), the descents
// and the steps between leaves and entries, the range edges and visibility of an entry, and the walk through
// the filtered key list and its deferred form, on the position of the cursor it belongs to.

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/index_walk.h"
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

// ---- Pages and entries ----

TIndexWalk::TMissLockHold::TMissLockHold(TIndexWalk& Walk, bool Take)
    : FWalk(Walk), FOuter(Take && Walk.FDescentLockDepth < 0) {
  if (FOuter) FWalk.FDescentLockDepth = FWalk.FCursor.Table->ReadLockDepth();
}

TIndexWalk::TMissLockHold::~TMissLockHold() {
  if (!FOuter) return;
  const Integer depth = FWalk.FDescentLockDepth;
  FWalk.FDescentLockDepth = -1;
  TDataCursor& cursor = FWalk.FCursor;
  // A restart made the navigation bracket keep the lock to its own end: the levels are its to give back.
  if (cursor.FKeepsReadLock) return;
  for (Integer level = cursor.Table->ReadLockDepth(); level > depth; --level) cursor.Table->ReadUnlock();
}

bool TIndexWalk::TMissLockHold::Took() const {
  return FOuter && FWalk.FCursor.Table->ReadLockDepth() > FWalk.FDescentLockDepth;
}

void TIndexWalk::PreparePositionPages() {
  const Integer slot = FCursor.IsPhysicalOrder() ? kNoIndexSlot : FCursor.ActiveIndex;
  if (FCursor.CurrentPage == nullptr) FCursor.CurrentPage = FCursor.Table->NewPageBuffer(slot);
  if (!FSearchPage) FSearchPage.reset(FCursor.Table->NewPageBuffer(slot));
}

bool TIndexWalk::ReadIndexPage(Integer Number, TPage*& Page) {
  // An exclusive open or a read-only medium has no other writer (and a strict session's file skips the check:
  // its bracket holds the lock already).
  if (FCursor.Exclusive || FCursor.MediaReadOnly) {
    FCursor.Table->GetIndexPage(nullptr, FCursor.ActiveIndex, Page, Number);
    return true;
  }
  TPageMissCheck check(*FCursor.Table);
  if (FCursor.Table->GetIndexPage(&check, FCursor.ActiveIndex, Page, Number)) {
    // Inside a descent the lock level stays until the descent ends: no writer can come between the check
    // and the pages read after it.
    if (FDescentLockDepth >= 0) check.Keep();
    return true;
  }
  // The table changed since this operation's pages were read: it starts again on the table as it is now,
  // under the lock, inside a navigation bracket, until the bracket ends.
  if (FCursor.FReadDepth > 0 && !FCursor.FKeepsReadLock) {
    check.Keep();
    FCursor.FKeepsReadLock = true;
  }
  FCursor.FRestart = true;
  return false;
}

bool TIndexWalk::LeafCopyCurrent() {
  TBuffer* cached = FCursor.Table->IndexFile->FindCached(FCursor.CurrentPage->Number());
  if (cached == nullptr || static_cast<const TPage*>(cached)->Stamp() != FCursor.CurrentPage->Stamp()) return false;
  FCursor.Table->IndexFile->MarkUsed(cached);
  return true;
}

Integer TIndexWalk::ChooseEntry(const TPage& Page, TPageChoice Choice, const Byte* Key, Integer Length,
                                 Integer RecNo, Int64 Before, bool& Found) {
  const Integer count = Page.GetEntryCount();
  if (Choice == TPageChoice::First) return 1;
  if (Choice == TPageChoice::Last) return count;
  if (Choice == TPageChoice::RecNo) {
    // The entry whose span of keys holds logical number RecNo.
    Int64 passed = Before;
    for (Integer i = 1; i <= count; ++i) {
      passed += Page.GetEntryKeyCount(i);
      if (passed >= RecNo) return i;
    }
    return count;
  }
  // Binary search for the last entry not above the key (0 when all are above).
  Integer low = 1;
  Integer high = count;
  Integer last = 0;
  bool equal = false;
  while (low <= high) {
    const Integer mid = (low + high) / 2;
    const Integer c = FCursor.CompareKeys(Page.GetEntry(mid), Key, Length);
    if (c == 0) {
      last = mid;
      equal = true;
      break;
    }
    if (c < 0) {
      last = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  const bool leaf = Page.IsLeaf();
  if (leaf) Found = equal;
  if (equal) return last;
  switch (Choice) {
    case TPageChoice::NearestKey:
    case TPageChoice::LowerBound:
      if (leaf) return std::min(last + 1, count);
      return std::max(last, 1);
    default:
      return std::max(last, 1);
  }
}

bool TIndexWalk::Descend(TPageChoice Choice, const Byte* Key, Integer Length, Integer RecNo, Integer& Entry,
                          Integer& Logical, bool& Found) {
  Found = false;
  TMissLockHold hold(*this);
  Integer number = FCursor.Table->GetRootPage(FCursor.ActiveIndex);
  if (number == 0) return false;
  Int64 before = 0;
  for (Integer depth = 1;; ++depth) {
    if (depth > kMaxPathDepth) FCursor.RaiseCursorError(ROVADA_INDEXCORRUPT);
    TPage* page = nullptr;
    if (!ReadIndexPage(number, page)) return false;
    if (page->GetEntryCount() == 0 || (depth == 1 && page->GetPageType() != ptRootNode &&
                                       page->GetPageType() != ptRootLeaf)) {
      FCursor.Table->ReleaseIndexPage(page);
      FCursor.RaiseCursorError(ROVADA_INDEXCORRUPT);
    }
    const Integer e = ChooseEntry(*page, Choice, Key, Length, RecNo, before, Found);
    before += page->GetKeyCountBefore(e);
    if (page->IsLeaf()) {
      FSearchPage->Assign(*page);
      FCursor.Table->ReleaseIndexPage(page);
      FCursor.PathDepth = static_cast<Byte>(depth);
      Entry = e;
      Logical = static_cast<Integer>(before + 1);
      return true;
    }
    FCursor.PathPages[depth] = number;
    FCursor.PathEntries[depth] = e;
    number = page->GetEntryPointer(e);
    FCursor.Table->ReleaseIndexPage(page);
  }
}

void TIndexWalk::CommitSearch(Integer Entry, Integer Logical) {
  // The search page is scratch until the next descent: the two trade places instead of copying.
  FCursor.CurrentPage->Swap(*FSearchPage);
  FCursor.EntryIndex = Entry;
  FCursor.LogicalRecordNo = Logical;
  FCursor.PhysicalRecordNo = HasPageEntry() ? FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex) : 0;
}

bool TIndexWalk::StepToLeaf(bool Forward) {
  const Integer next = Forward ? FCursor.CurrentPage->GetNextPage() : FCursor.CurrentPage->GetPriorPage();
  if (next == 0) return false;
  TPage* page = nullptr;
  if (!ReadIndexPage(next, page)) return false;
  if (page->GetEntryCount() == 0) {
    FCursor.Table->ReleaseIndexPage(page);
    FCursor.FRestart = true;
    return false;
  }
  // The leaf that a read along read ahead of the walk was marked to stay till the walk came: now it has come,
  // and it stands as the walk's own read would have left it.
  if (FCursor.FAlongPage && FCursor.FAlongPage->Number() == next) FCursor.Table->IndexFile->MakeMostRecent(page);
  FCursor.CurrentPage->Assign(*page);
  FCursor.Table->ReleaseIndexPage(page);
  FCursor.EntryIndex = Forward ? 1 : FCursor.CurrentPage->GetEntryCount();
  return true;
}

bool TIndexWalk::StepForward() {
  if (FCursor.EntryIndex < FCursor.CurrentPage->GetEntryCount()) {
    ++FCursor.EntryIndex;
  } else if (!StepToLeaf(true)) {
    return false;
  }
  ++FCursor.LogicalRecordNo;
  FCursor.PhysicalRecordNo = FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex);
  return true;
}

bool TIndexWalk::StepBackward() {
  if (FCursor.EntryIndex > 1) {
    --FCursor.EntryIndex;
  } else if (!StepToLeaf(false)) {
    return false;
  }
  --FCursor.LogicalRecordNo;
  FCursor.PhysicalRecordNo = FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex);
  return true;
}

bool TIndexWalk::EntryAboveEnd() const {
  return FCursor.CompareKeys(CurrentEntryKey(), FCursor.RangeEndKey.data(), FCursor.KeySize) > 0;
}

bool TIndexWalk::EntryBelowStart() const {
  return FCursor.CompareKeys(CurrentEntryKey(), FCursor.RangeStartKey.data(), FCursor.KeySize) < 0;
}

bool TIndexWalk::EntryVisible() {
  const Integer n = FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex);
  const TRecordsBitmap& visible = FCursor.VisibleRecords();
  return n >= 1 && n <= visible.Count() && visible.GetBit(n);
}

bool TIndexWalk::StepToVisible(bool Forward, Integer LeafBudget) {
  FStepMoved = false;
  FWalkOverBudget = false;
  const TRecordsBitmap& visible = FCursor.VisibleRecords();
  const Integer limit = visible.Count();
  const auto shown = [&visible, limit](Integer n) { return n >= 1 && n <= limit && visible.GetBit(n); };
  // A walk past more leaves than the index cache holds would push out every page cached before it: the nodes
  // that each descent reads, and the first leaves, which the next walk from the same end meets first. Past its
  // first leaves (half the cache), a leaf that the walk read from the file is handed back once passed, to be
  // the first buffer reused: the rest of the walk takes the buffers of its own leaves.
  TIndexFile& pages = *FCursor.Table->IndexFile;
  const Integer kept = std::max<Integer>(1, pages.CacheCapacity() / 2);
  // The leaves the walk reads from the file come under one change check and read lock, as a descent's pages
  // do: a walk over many leaves that the cache does not hold took a lock call and a look for an abandoned
  // journal at each of them.
  TMissLockHold hold(*this);
  // The position's own leaf is the cursor's copy; the leaves after it are looked through where the cache
  // holds them, pinned, and only the one the walk stops on is copied.
  const Integer count = FCursor.CurrentPage->GetEntryCount();
  const Integer found = FCursor.CurrentPage->FindEntry(FCursor.EntryIndex + (Forward ? 1 : -1), Forward, shown);
  // The entries passed over are stepped as one: the position ends where the steps one by one would.
  const Integer to = found != 0 ? found : (Forward ? count : 1);
  if (count > 0 && (Forward ? to > FCursor.EntryIndex : to < FCursor.EntryIndex)) {
    FCursor.LogicalRecordNo += to - FCursor.EntryIndex;
    FCursor.EntryIndex = to;
    FCursor.PhysicalRecordNo = FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex);
    FStepMoved = true;
  }
  if (found != 0) return true;
  if (LeafBudget >= 0 && LeafBudget < 1) {
    FWalkOverBudget = true;
    return false;
  }
  struct THeld {
    TDataTable& Table;
    TPage* Page = nullptr;
    ~THeld() { Release(); }
    void Release() {
      if (Page != nullptr) Table.ReleaseIndexPage(Page);
      Page = nullptr;
    }
  } held{*FCursor.Table};
  // The logical number of the last entry passed (in the walk's direction).
  Integer logical = FCursor.LogicalRecordNo;
  const auto settle = [&](Integer Entry, Integer Logical) {
    FCursor.CurrentPage->Assign(*held.Page);
    held.Release();
    FCursor.EntryIndex = Entry;
    FCursor.LogicalRecordNo = Logical;
    FCursor.PhysicalRecordNo = FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex);
    FStepMoved = true;
  };
  Integer moved = 0;
  bool fromFile = false;
  for (Integer leaves = 1;;) {
    const TPage& leaf = held.Page != nullptr ? *held.Page : *FCursor.CurrentPage;
    const Integer number = leaf.Number();
    const Integer next = Forward ? leaf.GetNextPage() : leaf.GetPriorPage();
    if (next == 0) {
      // The index ends here: the position stands on its last entry in the walk's direction.
      if (held.Page != nullptr) settle(Forward ? held.Page->GetEntryCount() : 1, logical);
      return false;
    }
    const bool handBack = fromFile && moved > kept;
    fromFile = pages.FindCached(next) == nullptr;
    ++moved;
    held.Release();
    if (handBack) pages.ReuseFirst(pages.FindCached(number));
    TPage* page = nullptr;
    if (!ReadIndexPage(next, page)) return false;
    held.Page = page;
    const Integer entries = page->GetEntryCount();
    if (entries == 0) {
      FCursor.FRestart = true;
      return false;
    }
    // The leaf that a read along read ahead of the walk was marked to stay till the walk came: now it has
    // come, and it stands as the walk's own read would have left it.
    if (FCursor.FAlongPage && FCursor.FAlongPage->Number() == next) pages.MakeMostRecent(page);
    const Integer at = page->FindEntry(Forward ? 1 : entries, Forward, shown);
    if (at != 0) {
      settle(at, Forward ? logical + at : logical - (entries - at + 1));
      return true;
    }
    logical += Forward ? entries : -entries;
    if (LeafBudget >= 0 && ++leaves > LeafBudget) {
      FWalkOverBudget = true;
      settle(Forward ? entries : 1, logical);
      return false;
    }
  }
}

bool TIndexWalk::StepIn(bool Forward) {
  if (FCursor.FilterActive && !FCursor.RangeActive) return StepToVisible(Forward, -1);
  FStepMoved = false;
  for (;;) {
    if (!(Forward ? StepForward() : StepBackward())) return false;
    FStepMoved = true;
    if (FCursor.RangeActive && (Forward ? EntryAboveEnd() : EntryBelowStart())) return false;
    if (!FCursor.FilterActive || EntryVisible()) return true;
  }
}

bool TIndexWalk::CheckRangeEdge(bool Forward) {
  if (Forward) {
    if (EntryBelowStart()) {
      // The lower bound fell on the last entry of a leaf whose keys all lie below the start.
      if (FCursor.EntryIndex < FCursor.CurrentPage->GetEntryCount() || !StepForward()) return false;
      if (EntryBelowStart()) return false;
    }
    return !EntryAboveEnd();
  }
  if (EntryAboveEnd()) {
    if (FCursor.EntryIndex > 1 || !StepBackward()) return false;
    if (EntryAboveEnd()) return false;
  }
  return !EntryBelowStart();
}

// ---- The filtered key list ----

bool TIndexWalk::PositionOnListKey(Integer ListPosition) {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  const Byte* key = FCursor.FilteredKeyList[static_cast<size_t>(ListPosition)]->Key.data();
  // The list's keys mostly lie close together in the index: a key strictly inside the position's leaf, while
  // the cache holds that leaf as the cursor's copy has it, is found there as the descent would find it (its
  // neighbours differ from it, so it is the index's only entry of that key), without the descent.
  const Integer entries = HasPageEntry() && FCursor.CurrentPage->IsLeaf() ? FCursor.CurrentPage->GetEntryCount() : 0;
  if (entries >= 3 && FCursor.CompareKeys(FCursor.CurrentPage->GetEntry(1), key, FCursor.KeySize) < 0 &&
      FCursor.CompareKeys(FCursor.CurrentPage->GetEntry(entries), key, FCursor.KeySize) > 0 && LeafCopyCurrent()) {
    bool same = false;
    const Integer at = ChooseEntry(*FCursor.CurrentPage, TPageChoice::Exact, key, FCursor.KeySize, 0, 0, same);
    if (same && at > 1 && at < entries &&
        FCursor.CompareKeys(FCursor.CurrentPage->GetEntry(at - 1), key, FCursor.KeySize) != 0 &&
        FCursor.CompareKeys(FCursor.CurrentPage->GetEntry(at + 1), key, FCursor.KeySize) != 0) {
      FCursor.LogicalRecordNo += at - FCursor.EntryIndex;
      FCursor.EntryIndex = at;
      FCursor.PhysicalRecordNo = FCursor.CurrentPage->GetEntryPointer(FCursor.EntryIndex);
      FCursor.FilterKeyPosition = ListPosition;
      return true;
    }
  }
  if (!Descend(TPageChoice::Exact, key, FCursor.KeySize, 0, entry, logical, found)) return false;
  if (!found) {
    // The list no longer matches the index; navigation goes on over the index itself.
    FCursor.FreeFilteredKeyList();
    FCursor.FRestart = true;
    return false;
  }
  CommitSearch(entry, logical);
  FCursor.FilterKeyPosition = ListPosition;
  return true;
}

void TIndexWalk::BuildDeferredKeyList(Integer Steps) {
  std::array<Byte, kMaxKeyLength> key{};
  const bool onEntry = HasPageEntry();
  if (onEntry) std::memcpy(key.data(), CurrentEntryKey(), static_cast<size_t>(FCursor.KeySize));
  FCursor.BuildFilteredKeyList();
  FCursor.FilterKeyPosition = 0;
  if (!onEntry || FCursor.FilteredKeyList.empty()) return;
  Integer position = 0;
  const bool listed = FCursor.FindFilteredKey(key.data(), position);
  // An entry the list lacks lies between two of its keys: a step forward from it reaches the later one.
  FCursor.FilterKeyPosition = !listed && Steps > 0 ? position - 1 : position;
}

bool TIndexWalk::PositionOnFirstVisible() {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  if (!Descend(TPageChoice::Exact, FCursor.FFirstVisible.Key.data(), FCursor.KeySize, 0, entry, logical, found))
    return false;
  if (!found) {
    // As for a key of the list: the table no longer holds it, and navigation goes on over the index itself.
    FCursor.FreeFilteredKeyList();
    FCursor.FRestart = true;
    return false;
  }
  CommitSearch(entry, logical);
  FCursor.FilterKeyPosition = 0;
  return true;
}

bool TIndexWalk::OnFirstVisible() const {
  return FCursor.FFirstVisibleKnown && HasPageEntry() &&
         std::memcmp(CurrentEntryKey(), FCursor.FFirstVisible.Key.data(), static_cast<size_t>(FCursor.KeySize)) == 0;
}

void TIndexWalk::ReadRecordUnderWalkCheck() {
  // The walk read a page from the file under the change check, whose lock level it holds still: the record it
  // stopped on, which the position shows next, is read now under that check instead of making one of its own,
  // and shows what the table held then, beside the leaf. Inside a transaction no read makes a check.
  if (FCursor.Table->InTransaction() || !FCursor.Table->HoldsLockAgainstWriters() || FCursor.HasActiveCallbackFilter())
    return;
  const Integer n = FCursor.PhysicalRecordNo;
  if (n < 1 || n > FCursor.GetPhysicalCount()) return;
  TDataFile& data = *FCursor.Table->DataFile;
  if (TBuffer* cached = data.FindCached(n)) {
    data.MarkUsed(cached);
    return;
  }
  try {
    TRecord* record = nullptr;
    if (!FCursor.Table->GetRecord(nullptr, n, record, kReadNoDirection, false)) return;
    data.MarkUsed(record);
    FCursor.Table->ReleaseRecord(record);
  } catch (const Exception&) {
    // The record that cannot be read fails the read that shows it, with its own check.
  }
}

bool TIndexWalk::MoveToFirstVisible() {
  if (FCursor.FFirstVisibleKnown) return PositionOnFirstVisible();
  // The list costs a record read for each visible record, a walk a page read for each leaf before the first
  // one: spread evenly over an index whose leaves are half full, the filtered records leave about this many
  // leaves before the first. A walk that goes on twice as far ends in the list all the same.
  const Integer perLeaf =
      std::max<Integer>(1, (FCursor.Table->GetIndexPageSize() - kPageHeaderSize) / (FCursor.KeySize + 4) / 2);
  const double leaves = static_cast<double>(FCursor.GetTableRecordCount()) / perLeaf / (FCursor.FilteredCount + 1.0);
  const Integer budget = std::max<Integer>(4, 2 * FCursor.FilteredCount);
  bool walked = false;
  if (leaves <= FCursor.FilteredCount) {
    // One change check and read lock for the walk's page misses, as for a descent.
    TMissLockHold hold(*this);
    Integer entry = 0;
    Integer logical = 0;
    bool found = false;
    if (!Descend(TPageChoice::First, nullptr, 0, 0, entry, logical, found)) return false;
    CommitSearch(entry, logical);
    walked = EntryVisible() || StepToVisible(true, budget);
    if (!walked && !FWalkOverBudget) return false;
    if (walked && hold.Took()) ReadRecordUnderWalkCheck();
  }
  if (!walked) {
    BuildDeferredKeyList(0);
    return FCursor.MoveToFirstInIndex();
  }
  FCursor.FFirstVisible.Owner = &FCursor.FKeyComparison;
  FCursor.FFirstVisible.Key.fill(0);
  std::memcpy(FCursor.FFirstVisible.Key.data(), CurrentEntryKey(), static_cast<size_t>(FCursor.KeySize));
  FCursor.FFirstVisibleKnown = true;
  FCursor.FilterKeyPosition = 0;
  return true;
}
