// TDataCursor: the public positioning operations (begin, end, steps, record numbers, bookmarks, another
// cursor's record, resynchronisation) and the read brackets they run in. The index walk behind them is
// TIndexWalk (index_walk.h: pages, entries, descents, the filtered key list), the position is in
// data_cursor_position.cpp, ranges' bounds in data_cursor_ranges.cpp and counts and read-ahead in
// data_cursor_counts.cpp.

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/index_walk_inline.h"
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
      TMissLockHold hold(FWalk, !FilterActive);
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
  if (FWalk.KeyListDeferred()) FWalk.BuildDeferredKeyList(0);
  if (FWalk.UsingKeyList()) {
    const Integer size = static_cast<Integer>(FilteredKeyList.size());
    if (N < 1) {
      if (!FWalk.PositionOnListKey(0)) return false;
      BeginCrack = true;
    } else if (N > size) {
      if (!FWalk.PositionOnListKey(size - 1)) return false;
      EndCrack = true;
    } else {
      if (!FWalk.PositionOnListKey(N - 1)) return false;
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
  if (!FWalk.Descend(TPageChoice::RecNo, nullptr, 0, logical, entry, found_logical, found)) return false;
  FWalk.CommitSearch(entry, found_logical);
  BeginCrack = EndCrack = false;
  if (FilterActive && !FWalk.EntryVisible() && !FWalk.StepIn(true)) {
    if (FRestart) return false;
    if (FWalk.StepMoved() && !FWalk.StepIn(false)) return false;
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
  FWalk.PreparePositionPages();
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
  FWalk.PreparePositionPages();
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
  if (!FWalk.HasPageEntry()) return;
  std::array<Byte, kMaxKeyLength> key{};
  std::memcpy(key.data(), FWalk.CurrentEntryKey(), KeySize);
  FindKey(key.data(), true, false);
}

void TDataCursor::Resync() {
  FWalk.PreparePositionPages();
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
  if (IsRemote() || IsPhysicalOrder() || RangeActive || FilterActive || FWalk.UsingKeyList()) return false;
  if (Place.Page <= 0 || Place.Entry <= 0 || Place.Logical <= 0) return false;
  FWalk.PreparePositionPages();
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
