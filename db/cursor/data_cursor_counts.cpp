// TDataCursor: the position in the active index (or in physical record order), the descents and steps
// through the index pages, the public positioning operations, record numbers and counts, range bounds and
// the read-ahead counts the data file asks for.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/read_ahead.h"
#include "db/engine/engine_errors.h"
#include "db/storage/data_file.h"
#include "db/storage/index_file.h"
#include "db/storage/index_page.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Word kRequestSetToBegin = 190;
constexpr Word kRequestSetToEnd = 200;
constexpr Word kRequestSetToRecNo = 210;
constexpr Word kRequestSetToCursor = 220;
constexpr Word kRequestGetNextRecord = 250;
constexpr Word kRequestGetPriorRecord = 260;
constexpr Word kRequestSetToBookmark = 340;

// A descent that keeps restarting meets a damaged tree rather than a table changing under it; after this
// many restarts the operation gives up with the index error instead of looping for ever.
constexpr Integer kMaxRestarts = 64;

// Every positioning operation runs between these two; the bracket releases the read lock in every case. The
// two are the cursor's own calls, taken as they are (a step of a walk makes one bracket).
template <typename TBegin, typename TEnd>
class TNavigationRead {
 public:
  TNavigationRead(TBegin Begin, TEnd End) : FEnd(End), FExceptions(std::uncaught_exceptions()) { Begin(); }
  // The end of an operation that returned may still have work that can fail (taking in a change its reads
  // found); an operation left by an exception only gives its locks back.
  ~TNavigationRead() noexcept(false) { FEnd(std::uncaught_exceptions() == FExceptions); }
  TNavigationRead(const TNavigationRead&) = delete;
  TNavigationRead& operator=(const TNavigationRead&) = delete;

 private:
  TEnd FEnd;
  int FExceptions;
};

}  // namespace

#define NAVIGATION_READ()                                         \
  TNavigationRead navigation_read([this] { BeginNavigationRead(); }, \
                                  [this](bool Completed) { EndNavigationRead(Completed); })

// ---- Read brackets ----

// Positioning operations nest (a search that resynchronises, a move inside a range): only the outermost
// bracket checks for changes and holds the read lock.
void TDataCursor::BeginNavigationRead() {
  if (FReadDepth++ > 0) return;
  if (Exclusive || MediaReadOnly || Table == nullptr) return;
  FNavigationLockDepth = Table->ReadLockDepth();
  FHoldsReadLock = CheckForChanges();
}

void TDataCursor::EndNavigationRead(bool Completed) {
  if (FReadDepth == 1 && Completed && Table != nullptr) {
    // A page or record that the operation read from the file may have found the table changed by another
    // session: that check dropped the cached units and took the new headers, and the operation started again
    // on them, but its bounds, count and filters are still those the bracket began with. They follow the
    // table before the operation ends, as they would have at its start.
    try {
      RefreshIfChanged();
    } catch (...) {
      EndNavigationRead(false);
      throw;
    }
  }
  if (FReadDepth > 0) --FReadDepth;
  if (FReadDepth > 0) return;
  if (FKeepsReadLock) {
    FKeepsReadLock = false;
    if (Table != nullptr) {
      for (Integer level = Table->ReadLockDepth(); level > FNavigationLockDepth + (FHoldsReadLock ? 1 : 0); --level)
        Table->ReadUnlock();
    }
  }
  if (!FHoldsReadLock) return;
  FHoldsReadLock = false;
  EndRead();
}

void TDataCursor::ReleaseReadLockPeriodically(Integer& Visited, Integer Total) {
  if (!FHoldsReadLock && !FKeepsReadLock) {
    ++Visited;
    return;
  }
  const Integer every = std::max<Integer>(1, Total / std::max<Integer>(1, StorageEngine().Settings().TableMaxReadLockCount));
  if (++Visited % every != 0) return;
  // Other sessions get a chance to write between two stretches of a long scan.
  Table->ReadUnlock();
  Table->ReadLockAndCheck();
}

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

namespace {

// The change check of a positioning read's page miss: a level of the table read lock, taken before the page
// is read from disk and given back after it unless the cursor keeps it.
class TPageMissCheck final : public TBufferCursor {
 public:
  explicit TPageMissCheck(TDataTable& Table) : FTable(Table), FDepth(Table.ReadLockDepth()) {}
  ~TPageMissCheck() override { GiveBack(); }
  TPageMissCheck(const TPageMissCheck&) = delete;
  TPageMissCheck& operator=(const TPageMissCheck&) = delete;
  bool CheckTableChanged() override { return FTable.ReadLockAndCheck(); }
  Integer GetReadAheadCount(Integer /*Count*/, Integer /*Direction*/) override { return 1; }
  Integer GetBlobReadAheadCount(Integer /*Count*/) override { return 1; }
  // The levels taken here stay held: their holder gives them back.
  void Keep() { FDepth = FTable.ReadLockDepth(); }
  void GiveBack() {
    for (Integer level = FTable.ReadLockDepth(); level > FDepth; --level) FTable.ReadUnlock();
  }

 private:
  TDataTable& FTable;
  Integer FDepth;
};

}  // namespace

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
  if (UsingKeyList()) return PositionOnListKey(0);
  if (KeyListDeferred()) return MoveToFirstVisible();
  const bool ok = RangeActive
                      ? Descend(TPageChoice::LowerBound, RangeStartKey.data(), KeySize, 0, entry, logical, found)
                      : Descend(TPageChoice::First, nullptr, 0, 0, entry, logical, found);
  if (!ok) return false;
  CommitSearch(entry, logical);
  if (RangeActive && !CheckRangeEdge(true)) return false;
  if (FilterActive && !EntryVisible() && !StepIn(true)) return false;
  return true;
}

bool TDataCursor::MoveToLastInIndex() {
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  if (KeyListDeferred()) BuildDeferredKeyList(0);
  if (UsingKeyList()) return PositionOnListKey(static_cast<Integer>(FilteredKeyList.size()) - 1);
  const bool ok = RangeActive
                      ? Descend(TPageChoice::UpperBound, RangeEndKey.data(), KeySize, 0, entry, logical, found)
                      : Descend(TPageChoice::Last, nullptr, 0, 0, entry, logical, found);
  if (!ok) return false;
  CommitSearch(entry, logical);
  if (RangeActive && !CheckRangeEdge(false)) return false;
  if (FilterActive && !EntryVisible() && !StepIn(false)) return false;
  return true;
}

void TDataCursor::MoveToFirst() { MoveToEnd(true); }

void TDataCursor::MoveToLast() { MoveToEnd(false); }

void TDataCursor::MoveToEnd(bool First) {
  PreparePositionPages();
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
  PreparePositionPages();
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
  const bool fromKnown = HasPageEntry();
  if (fromKnown) {
    const size_t size = static_cast<size_t>(KeySize);
    const size_t compared = static_cast<size_t>(std::min<Integer>(kMaxKeyLength, std::max<Integer>(KeySize, FKeyComparison.KeySize())));
    std::memcpy(from.data(), CurrentEntryKey(), size);
    if (compared > size) std::memset(from.data() + size, 0, compared - size);
  }
  Integer steps = forward ? N : -N;
  const auto restart = [&]() -> bool {
    steps = forward ? N : -N;
    if (!fromKnown) {
      ResyncByKey();
      return false;
    }
    if (FindKey(from.data(), true, false) || !forward || !HasPageEntry()) return false;
    if (EndCrack) return true;
    if (--steps > 0) return false;
    BeginCrack = EndCrack = false;
    return true;
  };
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (GetTableRecordCount() == 0) return SetEmpty();
    if (KeyListDeferred()) {
      // Back from the first visible entry stays on it, where the list's first key would; every other move
      // takes the list.
      if (!forward && OnFirstVisible()) {
        if (PositionOnFirstVisible()) {
          BeginCrack = true;
          EndCrack = false;
          return;
        }
        if (FRestart) continue;
        return SetEmpty();
      }
      BuildDeferredKeyList(N);
    }
    if (UsingKeyList()) {
      const Integer last = static_cast<Integer>(FilteredKeyList.size()) - 1;
      const Integer wanted = FilterKeyPosition + N;
      const Integer target = std::max<Integer>(0, std::min(last, wanted));
      if (PositionOnListKey(target)) {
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
    if (LeafCopyCurrent()) {
      empty = CurrentPage->GetEntryCount() == 0 || !CurrentPage->IsLeaf();
    } else {
      TPage* page = nullptr;
      if (!ReadIndexPage(CurrentPage->Number(), page)) {
        if (restart()) return;
        continue;
      }
      empty = page->GetEntryCount() == 0 || !page->IsLeaf();
      // A copy whose stamp is still the cached page's holds the page as it is. A leaf that changed may no
      // longer hold the position's entry where the copy has it: the move starts again from its key.
      bool moved = false;
      if (!empty && CurrentPage->Stamp() != page->Stamp()) {
        moved = HasPageEntry() && (EntryIndex > page->GetEntryCount() ||
                                   page->GetEntryPointer(EntryIndex) != CurrentPage->GetEntryPointer(EntryIndex) ||
                                   CompareKeys(page->GetEntry(EntryIndex), CurrentEntryKey(), KeySize) != 0);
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
    for (Integer i = 0; i < steps && !failed; ++i) failed = !StepIn(forward);
    if (failed && FRestart) {
      if (restart()) return;
      continue;
    }
    if (!failed) {
      BeginCrack = EndCrack = false;
      return;
    }
    // Back to the last valid entry, standing in the crack of that side.
    if (FStepMoved && !StepIn(!forward)) {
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
  if (!Descend(TPageChoice::First, nullptr, 0, 0, entry, logical, found)) return false;
  return CompareKeys(FSearchPage->GetEntry(entry), Key, KeySize) >= 0;
}

bool TDataCursor::FindKey(const Byte* Key, bool Nearest, bool RestoreCracks) {
  PreparePositionPages();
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
    if (KeyListDeferred() && !FFirstVisibleKnown && KeyNotAfterFirstEntry(Key)) {
      // The first key of the list not below Key is its first: the walk to it is all the search needs.
      if (!MoveToFirstVisible()) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
    }
    const bool toFirst = KeyListDeferred() && FFirstVisibleKnown && CompareKeyEntry(FFirstVisible, Key) >= 0;
    if (KeyListDeferred() && !toFirst) BuildDeferredKeyList(0);
    if (toFirst) {
      result = CompareKeyEntry(FFirstVisible, Key) == 0;
      if (!result && !Nearest) return false;
      if (!PositionOnFirstVisible()) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
      BeginCrack = false;
      EndCrack = false;
    } else if (UsingKeyList()) {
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
      if (!PositionOnListKey(past ? size - 1 : low)) {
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
      if (!Descend(Nearest ? TPageChoice::NearestKey : TPageChoice::Key, Key, KeySize, 0, entry, logical, found)) {
        if (FRestart) continue;
        SetEmpty();
        return false;
      }
      const Integer n = FSearchPage->GetEntryPointer(entry);
      const bool visible = !FilterActive || (n >= 1 && n <= VisibleRecords().Count() && VisibleRecords().GetBit(n));
      result = found && visible;
      if (!result && !Nearest) return false;
      CommitSearch(entry, logical);
      BeginCrack = EndCrack = false;
      if (!result) {
        const bool below = CompareKeys(CurrentEntryKey(), Key, KeySize) < 0;
        const bool outside = RangeActive && (EntryAboveEnd() || EntryBelowStart());
        if (below || !visible || outside) {
          if (!StepIn(true)) {
            if (FRestart) continue;
            if (FStepMoved && !StepIn(false)) {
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
  const bool onEntry = RangeActive && !IsPhysicalOrder() && HasPageEntry() &&
                       CurrentPage->GetEntryPointer(EntryIndex) == Physical;
  return RecordPassesFilters(Physical, Record, onEntry ? CurrentEntryKey() : nullptr);
}

void TDataCursor::LoadCurrentRecord(Integer Direction, bool Walk) {
  TRecord* current = RecordBuffers[rbCurrent];
  Integer n = 0;
  if (IsPhysicalOrder()) {
    n = (BeginCrack && EndCrack) ? 0 : PhysicalRecordNo;
  } else if (HasPageEntry()) {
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
    if (HasPageEntry()) n = CurrentPage->GetEntryPointer(EntryIndex);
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
  if (Walk && unchanged && reads.Missed() && (IsPhysicalOrder() || (HasPageEntry() && !UsingKeyList())) &&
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
  if (!RangeActive || FilterActive || IsPhysicalOrder() || UsingKeyList()) return;
  if (!Table->HoldsLockAgainstWriters() || Table->InTransaction() || HasActiveCallbackFilter()) return;
  // The range's first leaf, as the bounds just read it, in the search page: the position stays where the
  // range landed.
  Integer entry = 0;
  Integer logical = 0;
  bool found = false;
  FRestart = false;
  if (!Descend(TPageChoice::LowerBound, RangeStartKey.data(), KeySize, 0, entry, logical, found)) {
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
  CurrentPage = FSearchPage.get();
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

// ---- Public positioning ----

void TDataCursor::SetToBegin() {
  if (IsRemote()) return RemoteRequest(kRequestSetToBegin, {}, [this] { ReadPosition(); });
  NAVIGATION_READ();
  MoveToFirst();
  // The first record of a range is where a walk of it begins.
  LoadCurrentRecord(kReadForward, RangeActive);
  SettleOnVisibleRecord(kReadForward);
  MoveBy(-1);
  LoadCurrentRecord(kReadBackward);
  SettleOnVisibleRecord(kReadBackward);
  if (!(BeginCrack && EndCrack)) {
    BeginCrack = true;
    EndCrack = false;
  }
}

void TDataCursor::SetToEnd() {
  if (IsRemote()) return RemoteRequest(kRequestSetToEnd, {}, [this] { ReadPosition(); });
  NAVIGATION_READ();
  MoveToLast();
  LoadCurrentRecord(kReadBackward, RangeActive);
  SettleOnVisibleRecord(kReadBackward);
  MoveBy(1);
  LoadCurrentRecord(kReadForward);
  SettleOnVisibleRecord(kReadForward);
  if (!(BeginCrack && EndCrack)) {
    EndCrack = true;
    BeginCrack = false;
  }
}

Word TDataCursor::GetNextRecord(Byte* Buffer) { return StepToRecord(true, Buffer); }

Word TDataCursor::GetPriorRecord(Byte* Buffer) { return StepToRecord(false, Buffer); }

// One step forward or backward, from the crack at the far side onto the first or last record; at the end the
// buffer is cleared and the end is reported.
Word TDataCursor::StepToRecord(bool Forward, Byte* Buffer) {
  if (IsRemote()) {
    // The server answers with up to RecordBlockSize steps; they are taken one a call, and only a cursor that
    // holds none of the same direction asks again, from the position of the last one it took.
    const Word code = Forward ? kRequestGetNextRecord : kRequestGetPriorRecord;
    if (GetLastRequestCode() != code || GetBlockRemaining() <= 0) {
      RemoteRequest(
          code,
          [this] {
            WriteRequestPosition();
            WriteRequestInteger(std::max<Integer>(RecordBlockSize, 1));
          },
          [this] { LoadRecordBlock(); });
    }
    Word result = ROVADA_NONE;
    if (ReadBlockItem(&result, 2) != 2) RaiseEngineError(ROVADA_UNCOMPRESS);
    std::vector<Byte> scratch;
    Byte* record = Buffer;
    if (record == nullptr) {
      scratch.resize(RecordSize);
      record = scratch.data();
    }
    if (ReadBlockItem(record, RecordSize) != RecordSize) RaiseEngineError(ROVADA_UNCOMPRESS);
    ReadBlockPosition();
    // The step that found no record is the block's last.
    if (result != ROVADA_NONE) RecordBlock.ReadPosition = RecordBlock.Length;
    return result;
  }
  // The step is every walk's, record by record: its bracket is written out rather than taken from
  // NAVIGATION_READ, whose guard asks the runtime for the exceptions in flight at both ends.
  BeginNavigationRead();
  Word result = ROVADA_NONE;
  try {
    const Integer direction = Forward ? kReadForward : kReadBackward;
    {
      // A step into a leaf read from the file reads its record under that page's check (with a filter the
      // way to a visible record may be long: each miss on it then checks for itself).
      TMissLockHold hold(*this, !FilterActive);
      if (Forward ? BeginCrack : EndCrack) {
        if (Forward) {
          MoveToFirst();
        } else {
          MoveToLast();
        }
      } else {
        MoveBy(Forward ? 1 : -1);
      }
      LoadCurrentRecord(direction, true);
    }
    SettleOnVisibleRecord(direction);
    if (Forward ? EndCrack : BeginCrack) {
      if (Buffer != nullptr) std::memset(Buffer, 0, RecordSize);
      result = Forward ? ROVADA_EOF : ROVADA_BOF;
    } else if (Buffer != nullptr) {
      std::memcpy(Buffer, RecordBuffers[rbCurrent]->Data(), RecordSize);
    }
  } catch (...) {
    EndNavigationRead(false);
    throw;
  }
  EndNavigationRead(true);
  return result;
}

bool TDataCursor::PositionOnRecNo(Integer N) {
  if (IsPhysicalOrder()) {
    Integer n = 0;
    if (N >= 1 && VisibleRecords().FindNext(n, N)) {
      PhysicalRecordNo = n;
      BeginCrack = EndCrack = false;
    } else {
      EndCrack = true;
      BeginCrack = false;
    }
    return true;
  }
  if (KeyListDeferred()) BuildDeferredKeyList(0);
  if (UsingKeyList()) {
    const Integer size = static_cast<Integer>(FilteredKeyList.size());
    if (N < 1) {
      if (!PositionOnListKey(0)) return false;
      BeginCrack = true;
    } else if (N > size) {
      if (!PositionOnListKey(size - 1)) return false;
      EndCrack = true;
    } else {
      if (!PositionOnListKey(N - 1)) return false;
      BeginCrack = EndCrack = false;
    }
    return true;
  }
  if (!MoveToFirstInIndex()) return false;
  const Integer first = LogicalRecordNo;
  if (!MoveToLastInIndex()) return false;
  const Integer last = LogicalRecordNo;
  const Integer logical = RangeFirst + N - 1;
  if (logical < first) {
    if (!MoveToFirstInIndex()) return false;
    BeginCrack = true;
    EndCrack = false;
    return true;
  }
  if (logical > last) {
    EndCrack = true;
    BeginCrack = false;
    return true;
  }
  Integer entry = 0;
  Integer found_logical = 0;
  bool found = false;
  if (!Descend(TPageChoice::RecNo, nullptr, 0, logical, entry, found_logical, found)) return false;
  CommitSearch(entry, found_logical);
  BeginCrack = EndCrack = false;
  if (FilterActive && !EntryVisible() && !StepIn(true)) {
    if (FRestart) return false;
    if (FStepMoved && !StepIn(false)) return false;
    EndCrack = true;
  }
  return true;
}

bool TDataCursor::SetToRecNo(Integer N) {
  if (IsRemote()) {
    RemoteRequest(kRequestSetToRecNo, [&] { WriteRequestInteger(N); }, [this] { ReadPosition(); });
    return true;
  }
  NAVIGATION_READ();
  PreparePositionPages();
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (GetTableRecordCount() == 0) {
      SetEmpty();
      break;
    }
    if (PositionOnRecNo(N)) break;
    if (!FRestart) {
      SetEmpty();
      break;
    }
  }
  LoadCurrentRecord(kReadForward);
  SettleOnVisibleRecord(kReadForward);
  return !BeginCrack && !EndCrack && GetRecNo() == N;
}

Integer TDataCursor::NearestLiveRecord(Integer N, Integer Step) {
  if (FLiveRecordsGathered || !ShowsLiveRecords() || IsRemote()) return -1;
  // A few free records are stepped over one by one; a longer run of them is worth the whole set.
  constexpr Integer kProbes = 32;
  const Integer count = GetPhysicalCount();
  for (Integer probes = 0; N >= 1 && N <= count; N += Step) {
    if (++probes > kProbes) return -1;
    TRecord* record = nullptr;
    if (!Table->GetRecord(nullptr, N, record, kReadNoDirection, false)) continue;
    const bool live = record->GetStatus() != kRecordStatusFree;
    Table->ReleaseRecord(record);
    if (live) return N;
  }
  return 0;
}

void TDataCursor::ResyncPhysical() {
  Integer n = PhysicalRecordNo;
  const Integer count = GetPhysicalCount();
  if (GetTableRecordCount() == 0 || count == 0) return SetEmpty();
  n = std::max<Integer>(1, std::min(n, count));
  // The record itself or, in physical order before the live records are gathered, the next or prior live one
  // close by.
  Integer nearest = NearestLiveRecord(n, 1);
  if (nearest == 0) nearest = NearestLiveRecord(n, -1);
  if (nearest > 0) {
    PhysicalRecordNo = nearest;
    return;
  }
  if (n <= VisibleRecords().Count() && VisibleRecords().GetBit(n)) {
    PhysicalRecordNo = n;
    return;
  }
  Integer next = n;
  if (VisibleRecords().FindNext(next)) {
    PhysicalRecordNo = next;
    return;
  }
  Integer prior = n;
  if (VisibleRecords().FindPrior(prior)) {
    PhysicalRecordNo = prior;
    return;
  }
  SetEmpty();
}

bool TDataCursor::SetToBookmark(const Byte* Bookmark, bool KeepCracks, bool AlreadyReading) {
  if (IsRemote()) {
    bool result = false;
    RemoteRequest(
        kRequestSetToBookmark,
        [&] {
          WriteRequestItem(Bookmark, KeySize);
          WriteRequestBool(KeepCracks);
          WriteRequestBool(AlreadyReading);
        },
        [&] {
          result = ReadReplyBool();
          ReadPosition();
        });
    return result;
  }
  if (!AlreadyReading) BeginNavigationRead();
  ++FReadDepth;  // the end of the bracket below pairs with this, whoever began the read
  TNavigationRead bracket([] {}, [this](bool Completed) { EndNavigationRead(Completed); });
  PreparePositionPages();
  if (IsPhysicalOrder()) {
    Integer n = 0;
    std::memcpy(&n, Bookmark, 4);
    if (n != 0) {
      PhysicalRecordNo = std::max<Integer>(1, n);
      BeginCrack = EndCrack = false;
      ResyncPhysical();
    }
  } else {
    FindKey(Bookmark, true, KeepCracks);
  }
  LoadCurrentRecord(kReadForward);
  SettleOnVisibleRecord(kReadForward);
  if (!AlreadyReading) EndNavigationRead();
  if (KeepCracks) return true;
  if (BeginCrack && EndCrack) return false;
  std::array<Byte, kMaxKeyLength> now{};
  GetBookmark(now.data());
  return CompareBookmarks(now.data(), Bookmark) == 0;
}

void TDataCursor::SetToCursor(TDataCursor* Other) {
  if (IsRemote()) {
    RemoteRequest(
        kRequestSetToCursor,
        [&] {
          WriteRequestPosition();
          WriteRequestInteger(static_cast<Integer>(Other->RemoteHandle));
          WriteRequestItem(Other->PositionKey.data(), Other->KeySize);
          WriteRequestBool(Other->BeginCrack);
          WriteRequestBool(Other->EndCrack);
        },
        [this] { ReadPosition(); });
    return;
  }
  NAVIGATION_READ();
  std::array<Byte, kMaxKeyLength> key{};
  if (IsPhysicalOrder()) {
    PhysicalRecordNo = Other->GetPhysicalRecordNo();
    ResyncPhysical();
    LoadCurrentRecord(kReadNoDirection);
    SettleOnVisibleRecord(kReadNoDirection);
    if (PhysicalRecordNo != Other->GetPhysicalRecordNo() || (BeginCrack && EndCrack)) {
      RaiseCursorError(ROVADA_RECNOTFOUND);
    }
    return;
  }
  const Byte* record = Other->RecordBuffers[rbCurrent]->Data();
  BuildKey(record, key.data());
  const bool found = FindKey(key.data(), false, false);
  LoadCurrentRecord(kReadNoDirection);
  SettleOnVisibleRecord(kReadNoDirection);
  if (!found || (BeginCrack && EndCrack) || !CurrentKeyMatches(key.data(), KeySize)) {
    RaiseCursorError(ROVADA_RECNOTFOUND);
  }
}

void TDataCursor::ResyncByKey() {
  if (!HasPageEntry()) return;
  std::array<Byte, kMaxKeyLength> key{};
  std::memcpy(key.data(), CurrentEntryKey(), KeySize);
  FindKey(key.data(), true, false);
}

void TDataCursor::Resync() {
  PreparePositionPages();
  if (IsPhysicalOrder()) {
    LogicalRecordNo = 0;
    ResyncPhysical();
  } else {
    std::array<Byte, kMaxKeyLength> key{};
    BuildKey(RecordBuffers[rbCurrent]->Data(), key.data());
    FindKey(key.data(), true, true);
  }
  LoadCurrentRecord(kReadNoDirection);
  SettleOnVisibleRecord(kReadNoDirection);
}

bool TDataCursor::ResyncOnAppended(const TKeyPlace& Place, Integer RecordNo) {
  if (IsRemote() || IsPhysicalOrder() || RangeActive || FilterActive || UsingKeyList()) return false;
  if (Place.Page <= 0 || Place.Entry <= 0 || Place.Logical <= 0) return false;
  PreparePositionPages();
  // The write still holds the table: the page, just written, is read without a change check.
  TPage* page = nullptr;
  Table->GetIndexPage(nullptr, ActiveIndex, page, Place.Page);
  if (page == nullptr) return false;
  const bool holds = page->IsLeaf() && Place.Entry <= page->GetEntryCount() &&
                     page->GetEntryPointer(Place.Entry) == RecordNo;
  if (holds) CurrentPage->Assign(*page);
  Table->ReleaseIndexPage(page);
  if (!holds) return false;
  EntryIndex = Place.Entry;
  LogicalRecordNo = Place.Logical;
  PhysicalRecordNo = RecordNo;
  BeginCrack = EndCrack = false;
  LoadCurrentRecord(kReadNoDirection);
  SettleOnVisibleRecord(kReadNoDirection);
  return true;
}

// ---- Numbers and counts ----

Integer TDataCursor::GetPhysicalCount() { return Table != nullptr ? Table->GetDataBufferCount() : 0; }

Integer TDataCursor::GetTableRecordCount() {
  if (IsRemote()) return RemoteRecordCount;
  return Table != nullptr ? Table->GetRecordCount() : 0;
}

Integer TDataCursor::GetRecNo() {
  // A remote cursor's number is the server's, counted within its range already.
  if (IsRemote()) return IsPhysicalOrder() ? 0 : LogicalRecordNo;
  if (IsPhysicalOrder()) return 0;
  if (LogicalRecordNo > 0 && GetRecordCount() != 0) return LogicalRecordNo - RangeFirst + 1;
  return 0;
}

Integer TDataCursor::GetPhysicalRecordNo() {
  if (IsRemote()) return PhysicalRecordNo;
  if (GetTableRecordCount() == 0) return 0;
  if (IsPhysicalOrder()) return PhysicalRecordNo;
  return HasPageEntry() ? CurrentPage->GetEntryPointer(EntryIndex) : 0;
}

Integer TDataCursor::GetRecordCount() {
  if (IsRemote()) return RemoteRecordCount;
  if (FilterActive) return FilteredCount;
  if (RangeFirst == 0 || RangeLast == 0) return 0;
  return RangeLast - RangeFirst + 1;
}

// ---- Range bounds ----

void TDataCursor::ComputeRangeBounds() {
  PreparePositionPages();
  if (IsPhysicalOrder() || !RangeActive || FilterActive) {
    RangeFirst = 1;
    RangeLast = GetTableRecordCount();
    if (RangeLast == 0) RangeFirst = 0;
    return;
  }
  for (Integer restarts = 0;; ++restarts) {
    if (restarts > kMaxRestarts) RaiseCursorError(ROVADA_INDEXCORRUPT);
    FRestart = false;
    if (CompareKeys(RangeStartKey.data(), RangeEndKey.data(), KeySize) > 0) {
      RangeFirst = RangeLast = 0;
      return;
    }
    // Both bound descents run on the search page, leaving the position alone.
    auto bound = [&](bool Start, Integer& Result) -> bool {
      Integer entry = 0;
      Integer logical = 0;
      bool found = false;
      const Byte* key = Start ? RangeStartKey.data() : RangeEndKey.data();
      if (!Descend(Start ? TPageChoice::LowerBound : TPageChoice::UpperBound, key, KeySize, 0, entry, logical,
                   found)) {
        Result = 0;
        return !FRestart;
      }
      const Integer c = CompareKeys(FSearchPage->GetEntry(entry), key, KeySize);
      Result = logical;
      if (Start && c < 0) {
        const Integer next = FSearchPage->GetNextPage();
        Result = 0;
        if (next != 0) {
          TPage* page = nullptr;
          if (!ReadIndexPage(next, page)) return false;
          if (page->GetEntryCount() > 0 && CompareKeys(page->GetEntry(1), key, KeySize) >= 0) Result = logical + 1;
          Table->ReleaseIndexPage(page);
        }
      } else if (!Start && c > 0) {
        const Integer prior = FSearchPage->GetPriorPage();
        Result = 0;
        if (prior != 0) {
          TPage* page = nullptr;
          if (!ReadIndexPage(prior, page)) return false;
          const Integer count = page->GetEntryCount();
          if (count > 0 && CompareKeys(page->GetEntry(count), key, KeySize) <= 0) Result = logical - 1;
          Table->ReleaseIndexPage(page);
        }
      }
      return true;
    };
    // Both descents, and the neighbour leaf a bound may look at, are read under the change check of their first
    // page miss: no writer comes between the two bounds, and the later misses need no check of their own.
    TMissLockHold hold(*this);
    Integer first = 0;
    Integer last = 0;
    if (!bound(true, first) || !bound(false, last)) continue;
    if (first == 0 || last == 0 || first > last) first = last = 0;
    RangeFirst = first;
    RangeLast = last;
    return;
  }
}

void TDataCursor::UpdateNavigationFilterFlag() {
  bool active = IsPhysicalOrder();
  for (const TFilter* f : Filters) active = active || f->Active;
  FilterActive = active;
  if (!active) FLiveRecordsGathered = false;
}

void TDataCursor::RebuildVisibleRecords() {
  // Without an active filter the visible records are the live ones: physical order walks this set.
  CountFilteredRecords();
}

void TDataCursor::RecountBounds() {
  ComputeRangeBounds();
  if (!FilterActive) return;
  bool anyActive = false;
  for (const TFilter* f : Filters) anyActive = anyActive || f->Active;
  if (!anyActive) RebuildVisibleRecords();
}

void TDataCursor::RefreshBounds() {
  RecountBounds();
  bool anyActive = false;
  for (const TFilter* f : Filters) anyActive = anyActive || f->Active;
  if (!anyActive) return;
  // The filters' sets hold the records that passed under the range and the table as they were when they were
  // evaluated: a new range, no range or another writer's records need every active filter evaluated again
  // before the visible records are counted.
  EvaluateFilters();
  CountFilteredRecords();
  DeferFilteredKeyList();
}

// The write has already brought the filters' sets, and the live records where they are gathered, up to date
// for its one record: a cursor that writes in physical order does not scan the table again after each write.
void TDataCursor::RefreshBoundsAfterWrite() {
  if (IsRemote() || !ShowsLiveRecords()) return RecountBounds();
  ComputeRangeBounds();
  if (!FLiveRecordsGathered || FLiveRecordCount != GetTableRecordCount() ||
      FilterResult->Count() != GetPhysicalCount()) {
    FLiveRecordsGathered = false;
    FilteredCount = GetTableRecordCount();
  }
}

void TDataCursor::RefreshBoundsAfterDelete() { RefreshBoundsAfterWrite(); }

// ---- Read-ahead ----

Integer TDataCursor::CountConsecutiveEntries(Integer Count, Integer Direction) {
  if (!HasPageEntry()) return 1;
  Integer result = 1;
  Integer expected = CurrentPage->GetEntryPointer(EntryIndex);
  const Integer step = Direction == kReadBackward ? -1 : 1;
  const TPage* page = CurrentPage;
  Integer i = EntryIndex + step;
  for (;; i += step) {
    if (i < 1 || i > page->GetEntryCount()) {
      // The walk's next leaf, read ahead with the records, goes on with the run.
      if (page != CurrentPage || FLeafAhead == nullptr) break;
      page = FLeafAhead;
      i = step > 0 ? 1 : page->GetEntryCount();
    }
    if (result >= Count) break;
    expected += step;
    if (page->GetEntryPointer(i) != expected) break;
    ++result;
  }
  return result;
}

Integer TDataCursor::CountConsecutiveRecords(Integer Count, Integer Direction) {
  return CountVisibleRun(VisibleRecords(), PhysicalRecordNo, Count, Direction);
}

Integer TDataCursor::GetReadAheadCount(Integer Count, Integer Direction) {
  const Integer result = std::max<Integer>(1, IsPhysicalOrder() ? CountConsecutiveRecords(Count, Direction)
                                                                  : CountConsecutiveEntries(Count, Direction));
  ++ProgressCount;
  ProgressTotal += result;
  return std::min(result, std::max<Integer>(1, Count));
}

Integer TDataCursor::GetBlobReadAheadCount(Integer Count) const { return std::min(Count, BlobReadFlag); }

Integer TDataCursor::BlobBlocksNeeded(Integer Total, Integer Offset) {
  if (Total == 0 || Offset >= Total) return 1;
  const Integer perBlock = Table->GetBlobBlockSize() - 18;
  return (Total - Offset + perBlock - 1) / perBlock;
}
