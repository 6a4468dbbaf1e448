// TDataCursor's index walk: the index pages a positioning read takes (under the change check of a page
// miss), the descents and the steps between leaves and entries, the range edges and visibility of an
// entry, and the walk through the filtered key list and its deferred form.

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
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

TDataCursor::TMissLockHold::TMissLockHold(TDataCursor& Cursor, bool Take)
    : FCursor(Cursor), FOuter(Take && Cursor.FDescentLockDepth < 0) {
  if (FOuter) FCursor.FDescentLockDepth = FCursor.Table->ReadLockDepth();
}

TDataCursor::TMissLockHold::~TMissLockHold() {
  if (!FOuter) return;
  const Integer depth = FCursor.FDescentLockDepth;
  FCursor.FDescentLockDepth = -1;
  // A restart made the navigation bracket keep the lock to its own end: the levels are its to give back.
  if (FCursor.FKeepsReadLock) return;
  for (Integer level = FCursor.Table->ReadLockDepth(); level > depth; --level) FCursor.Table->ReadUnlock();
}

bool TDataCursor::TMissLockHold::Took() const {
  return FOuter && FCursor.Table->ReadLockDepth() > FCursor.FDescentLockDepth;
}

void TDataCursor::PreparePositionPages() {
  const Integer slot = IsPhysicalOrder() ? kNoIndexSlot : ActiveIndex;
  if (CurrentPage == nullptr) CurrentPage = Table->NewPageBuffer(slot);
  if (!FSearchPage) FSearchPage.reset(Table->NewPageBuffer(slot));
}

bool TDataCursor::ReadIndexPage(Integer Number, TPage*& Page) {
  // An exclusive open or a read-only medium has no other writer (and a strict session's file skips the check:
  // its bracket holds the lock already).
  if (Exclusive || MediaReadOnly) {
    Table->GetIndexPage(nullptr, ActiveIndex, Page, Number);
    return true;
  }
  TPageMissCheck check(*Table);
  if (Table->GetIndexPage(&check, ActiveIndex, Page, Number)) {
    // Inside a descent the lock level stays until the descent ends: no writer can come between the check
    // and the pages read after it.
    if (FDescentLockDepth >= 0) check.Keep();
    return true;
  }
  // The table changed since this operation's pages were read: it starts again on the table as it is now,
  // under the lock, inside a navigation bracket, until the bracket ends.
  if (FReadDepth > 0 && !FKeepsReadLock) {
    check.Keep();
    FKeepsReadLock = true;
  }
  FRestart = true;
  return false;
}

bool TDataCursor::LeafCopyCurrent() {
  TBuffer* cached = Table->IndexFile->FindCached(CurrentPage->Number());
  if (cached == nullptr || static_cast<const TPage*>(cached)->Stamp() != CurrentPage->Stamp()) return false;
  Table->IndexFile->MarkUsed(cached);
  return true;
}

bool TDataCursor::HasPageEntry() const {
  return CurrentPage != nullptr && EntryIndex >= 1 && EntryIndex <= CurrentPage->GetEntryCount();
}

const Byte* TDataCursor::CurrentEntryKey() const { return CurrentPage->GetEntry(EntryIndex); }

Integer TDataCursor::ChooseEntry(const TPage& Page, TPageChoice Choice, const Byte* Key, Integer Length,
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
    const Integer c = CompareKeys(Page.GetEntry(mid), Key, Length);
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

bool TDataCursor::Descend(TPageChoice Choice, const Byte* Key, Integer Length, Integer RecNo, Integer& Entry,
                          Integer& Logical, bool& Found) {
  Found = false;
  TMissLockHold hold(*this);
  Integer number = Table->GetRootPage(ActiveIndex);
  if (number == 0) return false;
  Int64 before = 0;
  for (Integer depth = 1;; ++depth) {
    if (depth > kMaxPathDepth) RaiseCursorError(ROVADA_INDEXCORRUPT);
    TPage* page = nullptr;
    if (!ReadIndexPage(number, page)) return false;
    if (page->GetEntryCount() == 0 || (depth == 1 && page->GetPageType() != ptRootNode &&
                                       page->GetPageType() != ptRootLeaf)) {
      Table->ReleaseIndexPage(page);
      RaiseCursorError(ROVADA_INDEXCORRUPT);
    }
    const Integer e = ChooseEntry(*page, Choice, Key, Length, RecNo, before, Found);
    before += page->GetKeyCountBefore(e);
    if (page->IsLeaf()) {
      FSearchPage->Assign(*page);
      Table->ReleaseIndexPage(page);
      PathDepth = static_cast<Byte>(depth);
      Entry = e;
      Logical = static_cast<Integer>(before + 1);
      return true;
    }
    PathPages[depth] = number;
    PathEntries[depth] = e;
    number = page->GetEntryPointer(e);
    Table->ReleaseIndexPage(page);
  }
}

void TDataCursor::CommitSearch(Integer Entry, Integer Logical) {
  // The search page is scratch until the next descent: the two trade places instead of copying.
  CurrentPage->Swap(*FSearchPage);
  EntryIndex = Entry;
  LogicalRecordNo = Logical;
  PhysicalRecordNo = HasPageEntry() ? CurrentPage->GetEntryPointer(EntryIndex) : 0;
}

bool TDataCursor::StepToLeaf(bool Forward) {
  const Integer next = Forward ? CurrentPage->GetNextPage() : CurrentPage->GetPriorPage();
  if (next == 0) return false;
  TPage* page = nullptr;
  if (!ReadIndexPage(next, page)) return false;
  if (page->GetEntryCount() == 0) {
    Table->ReleaseIndexPage(page);
    FRestart = true;
    return false;
  }
  // The leaf that a read along read ahead of the walk was marked to stay till the walk came: now it has come,
  // and it stands as the walk's own read would have left it.
  if (FAlongPage && FAlongPage->Number() == next) Table->IndexFile->MakeMostRecent(page);
  CurrentPage->Assign(*page);
  Table->ReleaseIndexPage(page);
  EntryIndex = Forward ? 1 : CurrentPage->GetEntryCount();
  return true;
}

bool TDataCursor::StepForward() {
  if (EntryIndex < CurrentPage->GetEntryCount()) {
    ++EntryIndex;
  } else if (!StepToLeaf(true)) {
    return false;
  }
  ++LogicalRecordNo;
  PhysicalRecordNo = CurrentPage->GetEntryPointer(EntryIndex);
  return true;
}

bool TDataCursor::StepBackward() {
  if (EntryIndex > 1) {
    --EntryIndex;
  } else if (!StepToLeaf(false)) {
    return false;
  }
  --LogicalRecordNo;
  PhysicalRecordNo = CurrentPage->GetEntryPointer(EntryIndex);
  return true;
}

bool TDataCursor::EntryAboveEnd() const { return CompareKeys(CurrentEntryKey(), RangeEndKey.data(), KeySize) > 0; }

bool TDataCursor::EntryBelowStart() const {
  return CompareKeys(CurrentEntryKey(), RangeStartKey.data(), KeySize) < 0;
}

bool TDataCursor::EntryVisible() {
  const Integer n = CurrentPage->GetEntryPointer(EntryIndex);
  const TRecordsBitmap& visible = VisibleRecords();
  return n >= 1 && n <= visible.Count() && visible.GetBit(n);
}

bool TDataCursor::StepToVisible(bool Forward, Integer LeafBudget) {
  FStepMoved = false;
  FWalkOverBudget = false;
  const TRecordsBitmap& visible = VisibleRecords();
  const Integer limit = visible.Count();
  const auto shown = [&visible, limit](Integer n) { return n >= 1 && n <= limit && visible.GetBit(n); };
  // A walk past more leaves than the index cache holds would push out every page cached before it: the nodes
  // that each descent reads, and the first leaves, which the next walk from the same end meets first. Past its
  // first leaves (half the cache), a leaf that the walk read from the file is handed back once passed, to be
  // the first buffer reused: the rest of the walk takes the buffers of its own leaves.
  TIndexFile& pages = *Table->IndexFile;
  const Integer kept = std::max<Integer>(1, pages.CacheCapacity() / 2);
  // The leaves the walk reads from the file come under one change check and read lock, as a descent's pages
  // do: a walk over many leaves that the cache does not hold took a lock call and a look for an abandoned
  // journal at each of them.
  TMissLockHold hold(*this);
  // The position's own leaf is the cursor's copy; the leaves after it are looked through where the cache
  // holds them, pinned, and only the one the walk stops on is copied.
  const Integer count = CurrentPage->GetEntryCount();
  const Integer found = CurrentPage->FindEntry(EntryIndex + (Forward ? 1 : -1), Forward, shown);
  // The entries passed over are stepped as one: the position ends where the steps one by one would.
  const Integer to = found != 0 ? found : (Forward ? count : 1);
  if (count > 0 && (Forward ? to > EntryIndex : to < EntryIndex)) {
    LogicalRecordNo += to - EntryIndex;
    EntryIndex = to;
    PhysicalRecordNo = CurrentPage->GetEntryPointer(EntryIndex);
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
  } held{*Table};
  // The logical number of the last entry passed (in the walk's direction).
  Integer logical = LogicalRecordNo;
  const auto settle = [&](Integer Entry, Integer Logical) {
    CurrentPage->Assign(*held.Page);
    held.Release();
    EntryIndex = Entry;
    LogicalRecordNo = Logical;
    PhysicalRecordNo = CurrentPage->GetEntryPointer(EntryIndex);
    FStepMoved = true;
  };
  Integer moved = 0;
  bool fromFile = false;
  for (Integer leaves = 1;;) {
    const TPage& leaf = held.Page != nullptr ? *held.Page : *CurrentPage;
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
      FRestart = true;
      return false;
    }
    // The leaf that a read along read ahead of the walk was marked to stay till the walk came: now it has
    // come, and it stands as the walk's own read would have left it.
    if (FAlongPage && FAlongPage->Number() == next) pages.MakeMostRecent(page);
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

bool TDataCursor::StepIn(bool Forward) {
  if (FilterActive && !RangeActive) return StepToVisible(Forward, -1);
  FStepMoved = false;
  for (;;) {
    if (!(Forward ? StepForward() : StepBackward())) return false;
    FStepMoved = true;
    if (RangeActive && (Forward ? EntryAboveEnd() : EntryBelowStart())) return false;
    if (!FilterActive || EntryVisible()) return true;
  }
}

bool TDataCursor::CheckRangeEdge(bool Forward) {
  if (Forward) {
    if (EntryBelowStart()) {
      // The lower bound fell on the last entry of a leaf whose keys all lie below the start.
      if (EntryIndex < CurrentPage->GetEntryCount() || !StepForward()) return false;
      if (EntryBelowStart()) return false;
    }
    return !EntryAboveEnd();
  }
  if (EntryAboveEnd()) {
    if (EntryIndex > 1 || !StepBackward()) return false;
    if (EntryAboveEnd()) return false;
  }
  return !EntryBelowStart();
}

// ---- The filtered key list ----

bool TDataCursor::UsingKeyList() const {
  return !IsPhysicalOrder() && !FilteredKeyList.empty() && FilterKeyIndex == ActiveIndex;
}

bool TDataCursor::PositionOnListKey(Integer ListPosition) {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  const Byte* key = FilteredKeyList[static_cast<size_t>(ListPosition)]->Key.data();
  // The list's keys mostly lie close together in the index: a key strictly inside the position's leaf, while
  // the cache holds that leaf as the cursor's copy has it, is found there as the descent would find it (its
  // neighbours differ from it, so it is the index's only entry of that key), without the descent.
  const Integer entries = HasPageEntry() && CurrentPage->IsLeaf() ? CurrentPage->GetEntryCount() : 0;
  if (entries >= 3 && CompareKeys(CurrentPage->GetEntry(1), key, KeySize) < 0 &&
      CompareKeys(CurrentPage->GetEntry(entries), key, KeySize) > 0 && LeafCopyCurrent()) {
    bool same = false;
    const Integer at = ChooseEntry(*CurrentPage, TPageChoice::Exact, key, KeySize, 0, 0, same);
    if (same && at > 1 && at < entries && CompareKeys(CurrentPage->GetEntry(at - 1), key, KeySize) != 0 &&
        CompareKeys(CurrentPage->GetEntry(at + 1), key, KeySize) != 0) {
      LogicalRecordNo += at - EntryIndex;
      EntryIndex = at;
      PhysicalRecordNo = CurrentPage->GetEntryPointer(EntryIndex);
      FilterKeyPosition = ListPosition;
      return true;
    }
  }
  if (!Descend(TPageChoice::Exact, key, KeySize, 0, entry, logical, found)) return false;
  if (!found) {
    // The list no longer matches the index; navigation goes on over the index itself.
    FreeFilteredKeyList();
    FRestart = true;
    return false;
  }
  CommitSearch(entry, logical);
  FilterKeyPosition = ListPosition;
  return true;
}

bool TDataCursor::KeyListDeferred() const {
  return FKeyListDeferred && FilterActive && !RangeActive && !IsPhysicalOrder() && FilterKeyIndex == ActiveIndex;
}

void TDataCursor::BuildDeferredKeyList(Integer Steps) {
  std::array<Byte, kMaxKeyLength> key{};
  const bool onEntry = HasPageEntry();
  if (onEntry) std::memcpy(key.data(), CurrentEntryKey(), static_cast<size_t>(KeySize));
  BuildFilteredKeyList();
  FilterKeyPosition = 0;
  if (!onEntry || FilteredKeyList.empty()) return;
  Integer position = 0;
  const bool listed = FindFilteredKey(key.data(), position);
  // An entry the list lacks lies between two of its keys: a step forward from it reaches the later one.
  FilterKeyPosition = !listed && Steps > 0 ? position - 1 : position;
}

bool TDataCursor::PositionOnFirstVisible() {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  if (!Descend(TPageChoice::Exact, FFirstVisible.Key.data(), KeySize, 0, entry, logical, found)) return false;
  if (!found) {
    // As for a key of the list: the table no longer holds it, and navigation goes on over the index itself.
    FreeFilteredKeyList();
    FRestart = true;
    return false;
  }
  CommitSearch(entry, logical);
  FilterKeyPosition = 0;
  return true;
}

bool TDataCursor::OnFirstVisible() const {
  return FFirstVisibleKnown && HasPageEntry() &&
         std::memcmp(CurrentEntryKey(), FFirstVisible.Key.data(), static_cast<size_t>(KeySize)) == 0;
}

void TDataCursor::ReadRecordUnderWalkCheck() {
  // The walk read a page from the file under the change check, whose lock level it holds still: the record it
  // stopped on, which the position shows next, is read now under that check instead of making one of its own,
  // and shows what the table held then, beside the leaf. Inside a transaction no read makes a check.
  if (Table->InTransaction() || !Table->HoldsLockAgainstWriters() || HasActiveCallbackFilter()) return;
  const Integer n = PhysicalRecordNo;
  if (n < 1 || n > GetPhysicalCount()) return;
  TDataFile& data = *Table->DataFile;
  if (TBuffer* cached = data.FindCached(n)) {
    data.MarkUsed(cached);
    return;
  }
  try {
    TRecord* record = nullptr;
    if (!Table->GetRecord(nullptr, n, record, kReadNoDirection, false)) return;
    data.MarkUsed(record);
    Table->ReleaseRecord(record);
  } catch (const Exception&) {
    // The record that cannot be read fails the read that shows it, with its own check.
  }
}

bool TDataCursor::MoveToFirstVisible() {
  if (FFirstVisibleKnown) return PositionOnFirstVisible();
  // The list costs a record read for each visible record, a walk a page read for each leaf before the first
  // one: spread evenly over an index whose leaves are half full, the filtered records leave about this many
  // leaves before the first. A walk that goes on twice as far ends in the list all the same.
  const Integer perLeaf = std::max<Integer>(1, (Table->GetIndexPageSize() - kPageHeaderSize) / (KeySize + 4) / 2);
  const double leaves = static_cast<double>(GetTableRecordCount()) / perLeaf / (FilteredCount + 1.0);
  const Integer budget = std::max<Integer>(4, 2 * FilteredCount);
  bool walked = false;
  if (leaves <= FilteredCount) {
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
    return MoveToFirstInIndex();
  }
  FFirstVisible.Owner = &FKeyComparison;
  FFirstVisible.Key.fill(0);
  std::memcpy(FFirstVisible.Key.data(), CurrentEntryKey(), static_cast<size_t>(KeySize));
  FFirstVisibleKnown = true;
  FilterKeyPosition = 0;
  return true;
}
