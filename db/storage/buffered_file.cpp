// One piece for TBufferedFile: the finding, reading, writing, freeing and spilling of units all keep the same
// cache lists, the index by unit number and the transaction's held size in step, and read best as one.
#include "db/storage/buffered_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "db/storage/base_file.h"
#include "db/storage/table_journal.h"
#include "platform/rtl/host_path.h"

namespace {

// The processor's cache line, the unit of a prefetch.
constexpr size_t kCacheLine = 64;
constexpr size_t kMostPrefetched = 16 * kCacheLine;

// Scratch areas of a disk read or write up to this size stay for the next one; larger ones are given back.
constexpr size_t kKeptScratchSize = 65536;

void ReleaseScratch(std::vector<Byte>& Scratch) {
  if (Scratch.capacity() > kKeptScratchSize) std::vector<Byte>().swap(Scratch);
}

// The modified list holds its buffers newest first, so that the units a walk changed in ascending order come
// out of it descending: such a list is put in order by turning it round, and one already in order is left,
// each in one pass, where a sort took a dozen comparisons a unit at every flush of a transaction's batch.
template <typename T, typename Less>
void PutInOrder(std::vector<T>& Items, Less Before) {
  if (std::is_sorted(Items.begin(), Items.end(), Before)) return;
  if (std::is_sorted(Items.rbegin(), Items.rend(), Before)) {
    std::reverse(Items.begin(), Items.end());
    return;
  }
  std::sort(Items.begin(), Items.end(), Before);
}

}  // namespace

// ---- TBufferIndex ----

namespace {

// The smallest table, and the largest that Clear keeps for the buffers cached next.
constexpr Integer kLeastIndexBits = 4;
constexpr Integer kKeptIndexBits = 10;

}  // namespace

void TBufferIndex::Rehash(Integer Bits) {
  std::vector<TSlot> old;
  old.swap(FSlots);
  FBits = Bits;
  FSlots.assign(size_t{1} << Bits, TSlot{});
  FMask = FSlots.size() - 1;
  for (const TSlot& slot : old) {
    if (slot.Buffer == nullptr) continue;
    size_t i = Home(slot.Number);
    while (FSlots[i].Buffer != nullptr) i = (i + 1) & FMask;
    FSlots[i] = slot;
  }
}

void TBufferIndex::Add(TBuffer* Buffer) {
  const Integer number = Buffer->Number();
  if (FSlots.empty()) Rehash(kLeastIndexBits);
  if (static_cast<size_t>(FSize + 1) * 2 > FSlots.size()) Rehash(FBits + 1);
  size_t i = Home(number);
  for (; FSlots[i].Buffer != nullptr; i = (i + 1) & FMask) {
    if (FSlots[i].Number == number) {
      FSlots[i].Buffer = Buffer;
      return;
    }
  }
  FSlots[i] = {number, Buffer};
  ++FSize;
}

bool TBufferIndex::Remove(TBuffer* Buffer) {
  const Integer number = Buffer->Number();
  if (FSize == 0 || number <= 0) return false;
  size_t hole = Home(number);
  for (;; hole = (hole + 1) & FMask) {
    if (FSlots[hole].Buffer == nullptr) return false;
    if (FSlots[hole].Number == number) break;
  }
  if (FSlots[hole].Buffer != Buffer) return false;
  // The pairs after the hole move back into it unless they stand where their probe from home reaches first.
  for (size_t j = (hole + 1) & FMask; FSlots[j].Buffer != nullptr; j = (j + 1) & FMask) {
    const size_t home = Home(FSlots[j].Number);
    const bool reachedBeforeHole = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (reachedBeforeHole) continue;
    FSlots[hole] = FSlots[j];
    hole = j;
  }
  FSlots[hole] = TSlot{};
  --FSize;
  return true;
}

void TBufferIndex::Clear() {
  if (FBits > kKeptIndexBits) {
    std::vector<TSlot>().swap(FSlots);
    FBits = 0;
    FMask = 0;
  } else {
    std::fill(FSlots.begin(), FSlots.end(), TSlot{});
  }
  FSize = 0;
}

// ---- TBufferedFile ----

TBufferedFile::TBufferedFile(TBufferTable* Table) : FTable(Table) {}

TBufferedFile::~TBufferedFile() {
  // The subclass is gone, so nothing can be written any more: whatever is left is dropped.
  FBuffers.ForEach([](TBuffer* buffer) { delete buffer; });
  for (TBuffer* buffer : FDetached) delete buffer;
  FBuffers.Clear();
  FDetached.clear();
  TEngineFile::Close();
}

AnsiString TBufferedFile::GetDatabaseName() const { return FTable->GetDatabaseName(); }

AnsiString TBufferedFile::GetTableDisplayName() const { return FTable->GetDisplayName(); }

void TBufferedFile::Open() {
  if (IsOpen()) return;
  TEngineFile::Open();
}

void TBufferedFile::Close() {
  if (IsOpen()) {
    if ((FModifiedCount > 0 || !FSpill.Empty()) && WriteModifiedBuffers(false)) {
      WriteHeader(false);
      if (FTable->ForceBufferFlush()) FlushToDisk();
    }
  }
  FreeBuffers();
  TEngineFile::Close();
}

void TBufferedFile::Write(const void* Buffer, Integer Count) {
  if (FJournal != nullptr) {
    const Int64 at = Seek(kSeekCurrent, 0);
    FJournal->BeforeWrite(FJournalFileNo, at, Count);
    Seek(kSeekBegin, at);
  }
  TEngineFile::Write(Buffer, Count);
}

void TBufferedFile::SetJournal(TTableJournal* Journal, Integer FileNo) {
  FJournal = Journal;
  FJournalFileNo = FileNo;
}

void TBufferedFile::SaveModifiedForJournal(Integer HeaderSize) {
  if (FJournal == nullptr) return;
  const Int64 size = GetBufferSize();
  const Int64 dataOffset = GetDataOffset();
  // The modified buffers are listed in no order: their numbers are sorted to save runs of adjacent units.
  std::vector<Integer>& numbers = FSavedNumbers;
  numbers.clear();
  numbers.reserve(static_cast<size_t>(FModifiedCount));
  for (const TBuffer* buffer = FFirstModified; buffer != nullptr; buffer = buffer->FNextModified) {
    if (buffer->PinCount() == 0) numbers.push_back(buffer->Number());
  }
  FSpill.AppendHeld(numbers);
  if (numbers.empty()) return;
  PutInOrder(numbers, std::less<Integer>());
  // The header first: as it stood, it tells where the file ended, and nothing past that needs reading.
  FJournal->SaveHeader(FJournalFileNo, HeaderSize, [this](const Byte* Raw) { return FileEndByStoredHeader(Raw); });
  Integer first = 0;
  Integer last = -1;
  auto save = [&] {
    if (last >= first)
      FJournal->Save(FJournalFileNo, dataOffset + (first - 1) * size, static_cast<Integer>((last - first + 1) * size));
  };
  for (const Integer number : numbers) {
    if (number == last + 1) {
      last = number;
      continue;
    }
    save();
    first = last = number;
  }
  save();
}

void TBufferedFile::ModifySavedAgain() {
  for (const Integer number : FSavedNumbers) {
    TBuffer* buffer = FindCached(number);
    if (buffer != nullptr) {
      buffer->SetModified(true);
    } else {
      // A unit the flush wrote from the spill is held there again.
      FSpill.HoldAgain(number);
    }
  }
  FSavedNumbers.clear();
  if (IsOpen()) TouchHeader();
}

Integer TBufferedFile::GetReadAheadCount(TBufferCursor* /*Cursor*/, Integer /*Direction*/) { return 1; }

void TBufferedFile::InitCache() {
  FCapacity = std::max(GetMaxBufferCount(), 1);
  FMaxReadAhead = GetMaxReadAhead();
}

void TBufferedFile::Truncate() {
  FSpill.Reset();
  {
    TFileAccessGuard guard(*this);
    Seek(0, GetDataOffset());
    Write(nullptr, 0);
  }
  if (FTable->ForceBufferFlush()) FlushToDisk();
  FTable->MarkWritten();
}

Int64 TBufferedFile::GetFileEnd() {
  return GetDataOffset() + static_cast<Int64>(GetBufferCount()) * GetBufferSize();
}

Integer TBufferedFile::BufferCountForSettings(Integer SizeSetting, LongWord CountSetting, Integer DataSize) {
  Int64 n = DataSize != 0 ? static_cast<Int64>(SizeSetting) / (static_cast<Int64>(DataSize) + kBufferOverheadSize)
                          : static_cast<Int64>(CountSetting);
  n = std::min(n, static_cast<Int64>(CountSetting));
  return static_cast<Integer>(std::max<Int64>(n, 1));
}

// ---- Lists ----

TBuffer* TBufferedFile::FindCached(Integer Number) const { return FBuffers.Find(Number); }

TBuffer* TBufferedFile::PinCached(Integer Number) {
  FreeReleasedDetached();
  // An index operation comes back to the two pages it used last (a node and its leaf) more often than not.
  TBuffer* found = nullptr;
  if (FRecent[0] != nullptr && FRecent[0]->Number() == Number) {
    found = FRecent[0];
  } else if (FRecent[1] != nullptr && FRecent[1]->Number() == Number) {
    found = FRecent[1];
  } else {
    found = FindCached(Number);
  }
  if (found == nullptr) return nullptr;
  NoteUse(found);
  found->Pin();
  return found;
}

void TBufferedFile::AddCached(TBuffer* Buffer) {
  FBuffers.Add(Buffer);
  Buffer->FCached = true;
  if (Buffer->Modified()) LinkModified(Buffer);
}

void TBufferedFile::RemoveCached(TBuffer* Buffer) {
  if (!FBuffers.Remove(Buffer)) return;
  if (Buffer->Modified()) UnlinkModified(Buffer);
  Buffer->FCached = false;
  ForgetRecent(Buffer);
}

void TBufferedFile::ModifiedChanged(TBuffer* Buffer) {
  if (Buffer->Modified()) {
    LinkModified(Buffer);
  } else {
    UnlinkModified(Buffer);
    // Written or taken back, the buffer may be reused again: it rejoins the recency list as the most recent.
    Unlink(Buffer);
    LinkMostRecent(Buffer);
  }
}

// A modified buffer cannot be reused before it is written, so it leaves the recency list meanwhile: the search
// for a buffer to reuse passes over none of them, however many a transaction holds.
void TBufferedFile::LinkModified(TBuffer* Buffer) {
  Unlink(Buffer);
  Buffer->FPriorModified = nullptr;
  Buffer->FNextModified = FFirstModified;
  if (FFirstModified != nullptr) FFirstModified->FPriorModified = Buffer;
  FFirstModified = Buffer;
  ++FModifiedCount;
}

void TBufferedFile::UnlinkModified(TBuffer* Buffer) {
  if (Buffer->FPriorModified != nullptr) {
    Buffer->FPriorModified->FNextModified = Buffer->FNextModified;
  } else {
    FFirstModified = Buffer->FNextModified;
  }
  if (Buffer->FNextModified != nullptr) Buffer->FNextModified->FPriorModified = Buffer->FPriorModified;
  Buffer->FNextModified = nullptr;
  Buffer->FPriorModified = nullptr;
  --FModifiedCount;
}

void TBufferedFile::LinkMostRecent(TBuffer* Buffer) {
  Buffer->FUsed = false;
  Buffer->FPrior = nullptr;
  Buffer->FNext = FMostRecent;
  if (FMostRecent != nullptr) FMostRecent->FPrior = Buffer;
  FMostRecent = Buffer;
  if (FLeastRecent == nullptr) FLeastRecent = Buffer;
}

void TBufferedFile::Unlink(TBuffer* Buffer) {
  if (Buffer->FPrior != nullptr) Buffer->FPrior->FNext = Buffer->FNext;
  else if (FMostRecent == Buffer) FMostRecent = Buffer->FNext;
  if (Buffer->FNext != nullptr) Buffer->FNext->FPrior = Buffer->FPrior;
  else if (FLeastRecent == Buffer) FLeastRecent = Buffer->FPrior;
  Buffer->FNext = nullptr;
  Buffer->FPrior = nullptr;
}

void TBufferedFile::PrefetchCached(const Integer* Numbers, size_t Count) const {
  constexpr size_t kBatch = 64;
  TBuffer* found[kBatch];
  for (size_t from = 0; from < Count; from += kBatch) {
    const size_t n = std::min(kBatch, Count - from);
    // The lookups are independent of each other: their misses overlap.
    for (size_t i = 0; i < n; ++i) {
      found[i] = FBuffers.Find(Numbers[from + i]);
      if (found[i] != nullptr) __builtin_prefetch(found[i]);
    }
    for (size_t i = 0; i < n; ++i) {
      const TBuffer* b = found[i];
      if (b == nullptr) continue;
      // A unit's data may straddle cache lines: its lines are asked for, up to a bound for large units.
      const Byte* data = b->Data();
      const size_t size = std::min(static_cast<size_t>(b->DataSize()), kMostPrefetched);
      for (size_t at = 0; at < size; at += kCacheLine) __builtin_prefetch(data + at);
    }
  }
}

void TBufferedFile::MoveToMostRecent(TBuffer* Buffer) {
  Buffer->FUsed = false;
  if (FMostRecent == Buffer) return;
  Unlink(Buffer);
  LinkMostRecent(Buffer);
}

void TBufferedFile::NoteUse(TBuffer* Buffer) {
  // Relinking would write into the buffers on both sides, which lie anywhere in memory: the buffer is only
  // marked, and the search for a buffer to reuse moves it to the most recent end when it meets it.
  if (Buffer != FMostRecent) Buffer->FUsed = true;
  Buffer->FLastUse = ++FUseClock;
  if (FRecent[0] == Buffer) return;
  size_t at = 0;
  while (at + 1 < kRecentSlots && FRecent[at] != Buffer) ++at;
  for (; at > 0; --at) FRecent[at] = FRecent[at - 1];
  FRecent[0] = Buffer;
}

void TBufferedFile::ForgetRecent(const TBuffer* Buffer) {
  static_assert(kRecentSlots == 4, "the look below takes the four entries at once");
  // A buffer taken over for another unit is mostly none of the recent ones: one test of the four first.
  if ((FRecent[0] != Buffer) & (FRecent[1] != Buffer) & (FRecent[2] != Buffer) & (FRecent[3] != Buffer)) return;
  for (size_t i = 0; i < kRecentSlots; ++i) {
    if (FRecent[i] != Buffer) continue;
    for (size_t j = i; j + 1 < kRecentSlots; ++j) FRecent[j] = FRecent[j + 1];
    FRecent[kRecentSlots - 1] = nullptr;
    return;
  }
}

void TBufferedFile::ReuseFirst(TBuffer* Buffer) {
  if (Buffer == nullptr || !Buffer->FCached || Buffer->Modified() || Buffer->PinCount() != 0) return;
  Buffer->FUsed = false;
  if (FLeastRecent == Buffer) return;
  Unlink(Buffer);
  Buffer->FNext = nullptr;
  Buffer->FPrior = FLeastRecent;
  if (FLeastRecent != nullptr) FLeastRecent->FNext = Buffer;
  FLeastRecent = Buffer;
  if (FMostRecent == nullptr) FMostRecent = Buffer;
}

void TBufferedFile::MakeMostRecent(TBuffer* Buffer) {
  if (Buffer == nullptr || !Buffer->FCached || Buffer->Modified()) return;
  MoveToMostRecent(Buffer);
}

TBuffer* TBufferedFile::LeastRecent() const {
  for (TBuffer* b = FLeastRecent; b != nullptr; b = b->FPrior) {
    if (!b->FUsed) return b;
  }
  return FLeastRecent;
}

TBuffer* TBufferedFile::FindFreeBuffer() {
  // Inside a transaction the cache may hold nothing but modified buffers: then there is none to look for.
  if (FModifiedCount >= FBuffers.Size()) return nullptr;
  for (TBuffer* b = FLeastRecent; b != nullptr;) {
    TBuffer* prior = b->FPrior;
    if (b->FUsed) {
      // Used since it joined the list: it goes to the most recent end, and is met again last.
      MoveToMostRecent(b);
    } else if (!b->Modified() && b->PinCount() == 0) {
      return b;
    }
    b = prior;
  }
  return nullptr;
}

TBuffer* TBufferedFile::NewBuffer(Integer Number, Integer IndexSlot) {
  TBuffer* buffer = nullptr;
  if (FBuffers.Size() >= FCapacity) {
    buffer = FindFreeBuffer();
    // Between the posts of an exclusive open the modified buffers below their bound stay: a read grows the
    // cache as a post does.
    if (buffer == nullptr && !FHoldWrites && !FTable->InTransaction() && FModifiedCount >= FHeldLimit) {
      WriteModifiedBuffers(true);
      buffer = FindFreeBuffer();
    }
    // A transaction's modified buffers past its held size go to the spill: the new buffer takes the room they
    // leave, and the cache does not grow.
    const bool spilled = buffer == nullptr && FTable->InTransaction() &&
                         FModifiedCount >= HeldWriteLimit(FTransactionHeldSize) && SpillModified();
    if (buffer != nullptr) {
      RemoveCached(buffer);
      MoveToMostRecent(buffer);
      buffer->SetSize(GetBufferDataSize());
      buffer->Clear(IndexSlot);
      buffer->SetNumber(Number);
      return buffer;
    }
    // Every buffer is pinned, or modified inside a transaction: the cache grows.
    if (!spilled) FCapacity += std::max(GetCapacityStep(), 1);
  }
  buffer = NewBufferObject();
  buffer->Clear(IndexSlot);
  buffer->SetNumber(Number);
  LinkMostRecent(buffer);
  return buffer;
}

// ---- Reading ----

bool TBufferedFile::GetBuffer(TBufferCursor* Cursor, Integer IndexSlot, TBuffer*& Buffer, Integer Direction,
                              bool ReadAhead, Integer Number) {
  Buffer = nullptr;
  if (!FDetached.empty()) FreeReleasedDetached();
  if (Number <= 0) RaiseBuffersCorrupt();

  if (Number == GetBufferCount() + 1) {
    CheckCanGrow();
    if (FindCached(Number) != nullptr) RaiseBuffersCorrupt();
    TBuffer* buffer = NewBuffer(Number, IndexSlot);
    AddCached(buffer);
    AfterAppend();
    NoteUse(buffer);
    buffer->Pin();
    Buffer = buffer;
    return true;
  }

  // The unit used last first: a record write takes the slot of the record the walk has just read.
  TBuffer* found = FRecent[0] != nullptr && FRecent[0]->Number() == Number ? FRecent[0] : nullptr;
  const size_t depth =
      found != nullptr ? 0 : std::min(static_cast<size_t>(std::max(GetRecentScanDepth(), 0)), kRecentSlots);
  for (size_t i = 0; i < depth && FRecent[i] != nullptr; ++i) {
    if (FRecent[i]->Number() == Number) {
      found = FRecent[i];
      break;
    }
  }
  if (found == nullptr) found = FindCached(Number);
  if (found != nullptr) {
    NoteUse(found);
    found->Pin();
    Buffer = found;
    return true;
  }

  if (Cursor != nullptr && !FTable->StrictChangeDetection() && Cursor->CheckTableChanged()) return false;
  // A unit the transaction spilled is its own version: it comes from the spill, not the file, and alone.
  if (FSpill.Holds(Number)) {
    found = TakeSpilled(Number, IndexSlot);
    NoteUse(found);
    found->Pin();
    Buffer = found;
    return true;
  }
  Integer count = 1;
  if (ReadAhead && Direction != kReadNoDirection) {
    count = std::min(GetReadAheadCount(Cursor, Direction), GetBufferCount() - Number + 1);
    // A backward window never reaches below unit 1.
    if (Direction == kReadBackward) count = std::min(count, Number);
    // Inside a transaction the modified buffers stay: a window wider than the unmodified room, or than the step
    // the full cache grows by, would push its own first units out again before the cursor reaches them.
    const Integer room = FCapacity - FModifiedCount;
    count = std::min(count, std::max(room, std::max(GetCapacityStep(), 1)));
    count = std::max(count, 1);
  }
  ReadBuffers(Number, count, Direction, IndexSlot, count > 1 ? Cursor : nullptr);

  found = FindCached(Number);
  if (found == nullptr) RaiseBuffersCorrupt();
  NoteUse(found);
  found->Pin();
  Buffer = found;
  return true;
}

void TBufferedFile::DropBuffer(TBuffer* Buffer) {
  RemoveCached(Buffer);
  Unlink(Buffer);
  delete Buffer;
}

void TBufferedFile::ReadBuffers(Integer Number, Integer Count, Integer Direction, Integer IndexSlot,
                                TBufferCursor* Cursor) {
  const Integer size = GetBufferSize();
  // A header whose unit size is 0 (a damaged record length) holds no units to read.
  if (size <= 0) RaiseBuffersCorrupt();
  const Integer first = Direction == kReadBackward ? Number - Count + 1 : Number;
  const Int64 offset = GetDataOffset() + static_cast<Int64>(first - 1) * size;
  const Integer windowSize = Count * size;
  struct TWindowRelease {
    TBufferedFile* File;
    ~TWindowRelease() {
      File->FReadWindowOffset = 0;
      File->FReadWindowSize = 0;
      ReleaseScratch(File->FReadBuffer);
    }
  } release{this};

  // The read fills the window: only the units it read are taken from it.
  if (FReadBuffer.size() < static_cast<size_t>(windowSize)) FReadBuffer.resize(static_cast<size_t>(windowSize));
  FReadWindowOffset = offset;
  FReadWindowSize = windowSize;
  const bool allowShort = (Exclusive || FTable->InTransaction()) && FTable->IsWritten();
  Integer done = 0;
  {
    TFileAccessGuard guard(*this);
    done = ReadAt(offset, FReadBuffer.data(), windowSize, true);
  }
  const Integer units = done / size;
  // A unit appended by a write that has not reached the file yet lives only in the cache: a window that runs
  // into such units ends short with nothing lost. Any other short read means the file lost units.
  if (done < windowSize && !allowShort) {
    for (Integer m = first + units; m < first + Count; ++m) {
      if (FindCached(m) == nullptr && !FSpill.Holds(m)) RaiseFileError(kReadErrorCode);
    }
  }
  if (units <= 0) return;
  const Integer last = first + units - 1;

  // Unit Number comes last, so that filling the cache never pushes it out again.
  auto put = [&](Integer m) {
    // The file's bytes of a unit the transaction spilled are those before it: the unit stays in the spill.
    if (FSpill.Holds(m)) return;
    const Byte* raw = FReadBuffer.data() + static_cast<size_t>(m - first) * size;
    TBuffer* buffer = FindCached(m);
    if (buffer == nullptr) {
      // A unit the read only passed over takes no buffer (one cached already is refreshed as any): a walk
      // over records far apart would otherwise fill the cache with the records between them and push out
      // those it reads next.
      if (m != Number && Cursor != nullptr && !Cursor->KeepsUnit(m)) return;
      buffer = NewBuffer(m, IndexSlot);
      AddCached(buffer);
      try {
        buffer->LoadFrom(raw);
      } catch (...) {
        // A unit that could not be taken in must not stay cached as if it had been.
        DropBuffer(buffer);
        throw;
      }
    } else if (!buffer->Modified() && buffer->PinCount() == 0) {
      buffer->LoadFrom(raw);
    }
  };
  if (Direction == kReadBackward) {
    for (Integer m = first; m <= std::min(last, Number); ++m) put(m);
  } else {
    for (Integer m = last; m >= Number; --m) put(m);
  }
}

// ---- Writing and freeing ----

bool TBufferedFile::WriteModifiedBuffers(bool TolerantPinned) {
  ListWritableModified(TolerantPinned);
  const bool listed = WriteListed();
  const bool spilled = WriteSpilled();
  return listed || spilled;
}

bool TBufferedFile::ListWritableModified(bool TolerantPinned) {
  FWriteList.clear();
  const Integer size = GetBufferSize();
  const Int64 dataOffset = GetDataOffset();
  for (TBuffer* buffer = FFirstModified; buffer != nullptr; buffer = buffer->FNextModified) {
    if (buffer->PinCount() > 0) {
      if (!TolerantPinned) RaiseBuffersCorrupt();
      continue;
    }
    const Int64 start = dataOffset + static_cast<Int64>(buffer->Number() - 1) * size;
    if (FReadWindowSize > 0 && start >= FReadWindowOffset && start + size <= FReadWindowOffset + FReadWindowSize)
      continue;
    FWriteList.push_back(buffer);
  }
  return !FWriteList.empty();
}

bool TBufferedFile::WriteListed() {
  const Integer size = GetBufferSize();
  const Int64 dataOffset = GetDataOffset();
  PutInOrder(FWriteList, [](const TBuffer* a, const TBuffer* b) { return a->Number() < b->Number(); });
  if (FWriteList.empty()) return false;

  struct TWriteRelease {
    TBufferedFile* File;
    ~TWriteRelease() {
      ReleaseScratch(File->FWriteBuffer);
      File->FWriteList.clear();
    }
  } release{this};
  size_t i = 0;
  while (i < FWriteList.size()) {
    size_t j = i;
    while (j + 1 < FWriteList.size() && FWriteList[j + 1]->Number() == FWriteList[j]->Number() + 1) ++j;
    WriteRun(i, j - i + 1, size, dataOffset);
    i = j + 1;
  }
  return true;
}

void TBufferedFile::WriteRun(size_t First, size_t Count, Integer Size, Int64 DataOffset) {
  // A long run goes out in pieces through a scratch area small enough to be kept: a transaction's appends
  // would otherwise need an area as large as all of them, zeroed and given back on every commit.
  const size_t perPiece = std::max<size_t>(kKeptScratchSize / static_cast<size_t>(Size), 1);
  size_t done = 0;
  try {
    while (done < Count) {
      const size_t n = std::min(perPiece, Count - done);
      const size_t bytes = PackListed(First + done, n, Size);
      TFileAccessGuard guard(*this);
      Seek(0, DataOffset + static_cast<Int64>(FWriteList[First + done]->Number() - 1) * Size);
      Write(FWriteBuffer.data(), static_cast<Integer>(bytes));
      done += n;
    }
  } catch (...) {
    // The units did not all reach the file: they stay modified, so no later pass takes them for clean.
    for (size_t k = 0; k < Count; ++k) FWriteList[First + k]->SetModified(true);
    if (done > 0) FTable->MarkWritten();
    throw;
  }
  FTable->MarkWritten();
}

size_t TBufferedFile::PackListed(size_t First, size_t Count, Integer Size) {
  const size_t bytes = Count * static_cast<size_t>(Size);
  if (FWriteBuffer.size() < bytes) FWriteBuffer.resize(bytes);
  for (size_t k = 0; k < Count; ++k) {
    TBuffer* buffer = FWriteList[First + k];
    Byte* raw = FWriteBuffer.data() + k * static_cast<size_t>(Size);
    // An index page fills its page; other units are laid on zeros, as they stood in a new file.
    if (!buffer->SavesWholeUnit()) std::memset(raw, 0, static_cast<size_t>(Size));
    buffer->SaveTo(raw);
  }
  return bytes;
}

void TBufferedFile::FreeBuffers() {
  FBuffers.ForEach([this](TBuffer* buffer) {
    buffer->FNext = nullptr;
    buffer->FPrior = nullptr;
    buffer->FCached = false;
    buffer->FNextModified = nullptr;
    buffer->FPriorModified = nullptr;
    // A holder still points at a pinned buffer; it is freed once released.
    if (buffer->PinCount() > 0) {
      FDetached.push_back(buffer);
    } else {
      delete buffer;
    }
  });
  FBuffers.Clear();
  FFirstModified = nullptr;
  FModifiedCount = 0;
  FMostRecent = nullptr;
  FLeastRecent = nullptr;
  std::fill(std::begin(FRecent), std::end(FRecent), nullptr);
  FreeReleasedDetached();
  FSpill.Reset();
}

void TBufferedFile::FreeReleasedDetached() {
  if (FDetached.empty()) return;
  auto keep = std::partition(FDetached.begin(), FDetached.end(), [](const TBuffer* b) { return b->PinCount() > 0; });
  for (auto it = keep; it != FDetached.end(); ++it) delete *it;
  FDetached.erase(keep, FDetached.end());
}

Integer TBufferedFile::HeldWriteLimit(Integer Size) {
  return std::max(BufferCountForSettings(Size, std::numeric_limits<LongWord>::max(), GetBufferDataSize()),
                  std::max(GetMaxBufferCount(), 1));
}

void TBufferedFile::MakeRoomForHeldWrites(Integer HeldLimit) {
  const Integer limit = std::max(GetMaxBufferCount(), 1);
  const Integer held = std::max(HeldLimit, limit);
  FHeldLimit = held;
  if (FModifiedCount >= held) {
    // The buffers the writes use again and again (the roots and inner pages of the indexes, the last records)
    // stay modified and reach the file once; those used longest ago are written, which the next writes to the
    // cache then find clean to reuse. Only a quarter of the bound is made clean: a post reads few units it
    // does not hold, and a pass that wrote half of it would write every time some of the buffers each post
    // comes back to (an index's inner pages, the leaf of its last key), to modify them again at once.
    if (ListWritableModified(true)) {
      const size_t keep = static_cast<size_t>(held - std::max(held / 4, 1));
      if (FWriteList.size() > keep) {
        const auto older = [](const TBuffer* a, const TBuffer* b) {
          return static_cast<std::int32_t>(a->FLastUse - b->FLastUse) < 0;
        };
        const auto cut = FWriteList.end() - static_cast<std::ptrdiff_t>(keep);
        std::nth_element(FWriteList.begin(), cut, FWriteList.end(), older);
        FWriteList.erase(cut, FWriteList.end());
        WriteListed();
      } else {
        FWriteList.clear();
      }
    }
  }
  // The clean buffers keep to the limit; the modified ones held above it leave a quarter of it clean.
  const Integer kept = std::max(limit, FModifiedCount + std::max(limit / 4, 1));
  if (FCapacity > kept) TrimBuffersTo(kept);
}

void TBufferedFile::TrimBuffers() { TrimBuffersTo(std::max(GetMaxBufferCount(), 1)); }

void TBufferedFile::TrimBuffersTo(Integer Count) {
  while (FBuffers.Size() > Count) {
    TBuffer* buffer = FindFreeBuffer();
    if (buffer == nullptr) {
      WriteModifiedBuffers(true);
      buffer = FindFreeBuffer();
      if (buffer == nullptr) break;
    }
    DropBuffer(buffer);
  }
  FCapacity = std::max(FBuffers.Size(), Count);
  // Trimmed once every file of the commit is written, which no flush can be undone after: the units the spill
  // wrote are forgotten, and its file gives its bytes back.
  if (FSpill.Empty()) FSpill.Reset();
}

// ---- Copies past the cache ----

void TBufferedFile::CopyUnits(Integer First, Integer Count, Byte* To) {
  const Integer size = GetBufferSize();
  const Integer dataSize = GetBufferDataSize();
  if (size <= 0 || dataSize <= 0) RaiseBuffersCorrupt();
  if (First < 1 || Count < 0 || Count > GetBufferCount() - First + 1) RaiseBuffersCorrupt();
  if (Count == 0) return;
  const Integer windowSize = Count * size;
  std::vector<Byte> raw(static_cast<size_t>(windowSize));
  Integer done = 0;
  {
    TFileAccessGuard guard(*this);
    done = ReadAt(GetDataOffset() + static_cast<Int64>(First - 1) * size, raw.data(), windowSize, true);
  }
  const Integer units = std::max<Integer>(done, 0) / size;
  // A unit goes through a buffer of the file's own kind, which takes its bytes as a read into the cache does.
  std::unique_ptr<TBuffer> scratch;
  for (Integer i = 0; i < Count; ++i) {
    const TBuffer* unit = FindCached(First + i);
    if (unit == nullptr) {
      // A unit the transaction spilled comes from the spill. A unit appended by a write that has not reached
      // the file yet lives only in the cache or the spill: any other unit past the end of what was read means
      // the file lost units.
      Byte* from = raw.data() + static_cast<size_t>(i) * static_cast<size_t>(size);
      if (FSpill.Holds(First + i)) {
        if (!FSpill.Get(First + i, 1, size, from)) RaiseFileError(kReadErrorCode);
      } else if (i >= units) {
        RaiseFileError(kReadErrorCode);
      }
      if (!scratch) scratch.reset(NewBufferObject());
      scratch->LoadFrom(from);
      unit = scratch.get();
    }
    Byte* to = To + static_cast<size_t>(i) * static_cast<size_t>(dataSize);
    const size_t copied = static_cast<size_t>(std::min(unit->DataSize(), dataSize));
    std::memcpy(to, unit->Data(), copied);
    std::memset(to + copied, 0, static_cast<size_t>(dataSize) - copied);
  }
}

// ---- The spill of a transaction's modified units ----

bool TBufferedFile::SpillModified() {
  if (KeptInMemory()) return false;
  const std::string host = HostPath(FileName);
  const size_t slash = host.rfind('/');
  if (!FSpill.Ready(slash == std::string::npos ? std::string(".") : host.substr(0, slash))) return false;
  if (!ListWritableModified(true)) return false;
  struct TListRelease {
    TBufferedFile* File;
    ~TListRelease() {
      ReleaseScratch(File->FWriteBuffer);
      File->FWriteList.clear();
    }
  } release{this};
  // Those used longest ago go, as many as a quarter of the held size: the pages every change comes back to (an
  // index's root and inner pages, the leaf of its last key) stay.
  const Integer held = HeldWriteLimit(FTransactionHeldSize);
  const size_t wanted = static_cast<size_t>(std::max(held / 4, 1));
  if (FWriteList.size() > wanted) {
    const auto older = [](const TBuffer* a, const TBuffer* b) {
      return static_cast<std::int32_t>(a->FLastUse - b->FLastUse) < 0;
    };
    std::nth_element(FWriteList.begin(), FWriteList.begin() + static_cast<std::ptrdiff_t>(wanted), FWriteList.end(),
                     older);
    FWriteList.resize(wanted);
  }
  PutInOrder(FWriteList, [](const TBuffer* a, const TBuffer* b) { return a->Number() < b->Number(); });

  const Integer size = GetBufferSize();
  const size_t perPiece = std::max<size_t>(kKeptScratchSize / static_cast<size_t>(size), 1);
  size_t spilled = 0;
  while (spilled < FWriteList.size()) {
    size_t n = 1;
    while (spilled + n < FWriteList.size() && n < perPiece &&
           FWriteList[spilled + n]->Number() == FWriteList[spilled + n - 1]->Number() + 1)
      ++n;
    PackListed(spilled, n, size);
    if (!FSpill.Put(FWriteList[spilled]->Number(), static_cast<Integer>(n), size, FWriteBuffer.data())) {
      // A full disk: these units stay in memory, modified, as the rest; the cache grows instead.
      for (size_t k = 0; k < n; ++k) FWriteList[spilled + k]->SetModified(true);
      break;
    }
    spilled += n;
  }
  for (size_t k = 0; k < spilled; ++k) DropBuffer(FWriteList[k]);
  return spilled > 0;
}

TBuffer* TBufferedFile::TakeSpilled(Integer Number, Integer IndexSlot) {
  const Integer size = GetBufferSize();
  if (size <= 0) RaiseBuffersCorrupt();
  // Read before a buffer is taken, so that a failed read changes nothing (making room for the buffer may spill
  // other units, never this one).
  std::vector<Byte> raw(static_cast<size_t>(size));
  if (!FSpill.Get(Number, 1, size, raw.data())) RaiseFileError(kReadErrorCode);
  TBuffer* buffer = NewBuffer(Number, IndexSlot);
  AddCached(buffer);
  try {
    buffer->LoadFrom(raw.data());
  } catch (...) {
    DropBuffer(buffer);
    throw;
  }
  FSpill.Take(Number);
  buffer->SetModified(true);
  return buffer;
}

bool TBufferedFile::WriteSpilled() {
  if (FSpill.Empty()) {
    FSpill.MarkWritten();
    return false;
  }
  const Integer size = GetBufferSize();
  const Int64 dataOffset = GetDataOffset();
  const Integer perPiece = std::max<Integer>(static_cast<Integer>(kKeptScratchSize) / size, 1);
  struct TWriteRelease {
    TBufferedFile* File;
    ~TWriteRelease() { ReleaseScratch(File->FWriteBuffer); }
  } release{this};
  bool wrote = false;
  try {
    // A unit lies in the spill where it goes in the file: each piece of a run is one read and one write.
    FSpill.ForEachRun([&](Integer First, Integer Count) {
      for (Integer done = 0; done < Count;) {
        const Integer n = std::min(perPiece, Count - done);
        const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(size);
        if (FWriteBuffer.size() < bytes) FWriteBuffer.resize(bytes);
        if (!FSpill.Get(First + done, n, size, FWriteBuffer.data())) RaiseFileError(kReadErrorCode);
        TFileAccessGuard guard(*this);
        Seek(0, dataOffset + static_cast<Int64>(First + done - 1) * size);
        Write(FWriteBuffer.data(), static_cast<Integer>(bytes));
        wrote = true;
        done += n;
      }
    });
  } catch (...) {
    // The spill still holds every unit, for the next pass to write again.
    if (wrote) FTable->MarkWritten();
    throw;
  }
  FSpill.MarkWritten();
  FTable->MarkWritten();
  return true;
}
