#include "db/storage/index_page.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "db/storage/engine_error.h"
#include "db/storage/index_file.h"

namespace {

constexpr Integer kMaxCompressCount = 254;

// Offsets in an entry in memory after its K key bytes: the pointer, then the key count on a node with
// statistics, or d and t on a compressed leaf.
constexpr Integer kPointerAt = 0;
constexpr Integer kCountAt = 4;
constexpr Integer kDAt = 4;
constexpr Integer kTAt = 5;

Integer GetInt32(const Byte* P) {
  return static_cast<Integer>(static_cast<LongWord>(P[0]) | (static_cast<LongWord>(P[1]) << 8) |
                              (static_cast<LongWord>(P[2]) << 16) | (static_cast<LongWord>(P[3]) << 24));
}

// The count of equal leading bytes of A and B, at most Limit; eight bytes are compared at a time, then four.
Integer CommonPrefix(const Byte* A, const Byte* B, Integer Limit) {
  Integer d = 0;
  for (; d + 8 <= Limit; d += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, A + d, 8);
    std::memcpy(&b, B + d, 8);
    // In little-endian order the first unequal byte holds the lowest set bit of the difference.
    if (a != b) return d + static_cast<Integer>(__builtin_ctzll(a ^ b) >> 3);
  }
  if (d + 4 <= Limit) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, A + d, 4);
    std::memcpy(&b, B + d, 4);
    if (a != b) return d + static_cast<Integer>(__builtin_ctz(a ^ b) >> 3);
    d += 4;
  }
  while (d < Limit && A[d] == B[d]) ++d;
  return d;
}

void PutInt32(Byte* P, Integer Value) {
  const LongWord v = static_cast<LongWord>(Value);
  P[0] = static_cast<Byte>(v);
  P[1] = static_cast<Byte>(v >> 8);
  P[2] = static_cast<Byte>(v >> 16);
  P[3] = static_cast<Byte>(v >> 24);
}

// The few bytes of a key part: short copies of any length, without the start-up cost of a block move.
inline void CopyKeyBytes(Byte* To, const Byte* From, Integer Count) {
  for (; Count >= 8; Count -= 8, To += 8, From += 8) std::memcpy(To, From, 8);
  if (Count >= 4) {
    std::memcpy(To, From, 4);
    To += 4;
    From += 4;
    Count -= 4;
  }
  for (; Count > 0; --Count) *To++ = *From++;
}

// Stamps of every page of the process (the pages of all tables and threads).
std::atomic<std::uint64_t> gLastStamp{0};

}  // namespace

// The entries set the page's size in memory: Clear makes room for them before any is inserted.
TPage::TPage(TBufferedFile* Owner) : TBuffer(Owner, 0) { Restamp(); }

void TPage::Restamp() { FStamp = gLastStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

TIndexFile* TPage::IndexFile() const { return static_cast<TIndexFile*>(Owner()); }

Integer TPage::PageDataSize() const { return IndexFile()->GetBufferSize() - kPageHeaderSize; }

void TPage::RaiseCorrupt() const {
  const TIndexFile* file = IndexFile();
  RaiseEngineError(kIndexBuffersCorruptCode, "", file->GetTableDisplayName(), file->GetDatabaseName());
}

void TPage::Assign(const TBuffer& Other) {
  if (const TPage* other = dynamic_cast<const TPage*>(&Other)) {
    Assign(*other);
  } else {
    TBuffer::Assign(Other);
    Restamp();
  }
}

void TPage::Assign(const TPage& Other) {
  SetSize(Other.DataSize());
  FPageType = Other.FPageType;
  FEntryCount = Other.FEntryCount;
  FPriorPage = Other.FPriorPage;
  FNextPage = Other.FNextPage;
  FCompressedSize = Other.FCompressedSize;
  FKeyLength = Other.FKeyLength;
  FUnique = Other.FUnique;
  FCompression = Other.FCompression;
  FNoKeyStatistics = Other.FNoKeyStatistics;
  TBuffer::Assign(Other);
  FStamp = Other.FStamp;
}

void TPage::Swap(TPage& Other) {
  SwapData(Other);
  std::swap(FPageType, Other.FPageType);
  std::swap(FEntryCount, Other.FEntryCount);
  std::swap(FPriorPage, Other.FPriorPage);
  std::swap(FNextPage, Other.FNextPage);
  std::swap(FCompressedSize, Other.FCompressedSize);
  std::swap(FKeyLength, Other.FKeyLength);
  std::swap(FUnique, Other.FUnique);
  std::swap(FCompression, Other.FCompression);
  std::swap(FNoKeyStatistics, Other.FNoKeyStatistics);
  std::swap(FStamp, Other.FStamp);
}

void TPage::Clear(Integer IndexSlot) {
  FPageType = 0;
  FEntryCount = 0;
  FPriorPage = 0;
  FNextPage = 0;
  FCompressedSize = 0;
  FKeyLength = 0;
  FUnique = false;
  FCompression = 0;
  FNoKeyStatistics = false;
  if (IndexSlot >= 0 && IndexSlot < kIndexSlotCount) {
    const TIndexDescriptor& d = IndexFile()->GetIndexDescriptor(IndexSlot);
    FKeyLength = d.KeyLength();
    FUnique = d.Unique();
    FCompression = d.Compression();
    FNoKeyStatistics = d.NoKeyStatistics();
  }
  SetSize(0);
  // In memory an entry takes more room than on disk: room for a full page's entries at once, rather than
  // growing step by step as they are inserted. The page type is set after the clear, so the room is that of
  // a leaf, which holds more entries than a node. A compressed leaf holds more entries than its key length
  // alone allows (at least 5 bytes each on disk): room for twice as many, where such pages end up anyway.
  if (FKeyLength > 0) {
    Integer entries = PageDataSize() / (FKeyLength + 4);
    if (FCompression != 0) entries = std::min(2 * entries, PageDataSize() / 5);
    ReserveSize((entries + 1) * (FKeyLength + 8));
  }
  TBuffer::Clear(IndexSlot);
  Restamp();
}

// ---- Header ----

Integer TPage::EntrySizeOf(Byte Type) const {
  const bool node = Type == ptRootNode || Type == ptNode;
  const bool leaf = Type == ptLeaf || Type == ptRootLeaf;
  if (node && !FNoKeyStatistics) return FKeyLength + 8;
  if (leaf && FCompression != kCompressNone) return FKeyLength + 6;
  return FKeyLength + 4;
}

void TPage::SetPageType(Byte Value) {
  if (FPageType == Value) return;
  const Integer from = EntrySize();
  const Integer to = EntrySizeOf(Value);
  if (from != to && FEntryCount > 0 && FPageType != ptRaw && Value != ptRaw) {
    // A node's entries turned into a leaf's or back: each keeps its key and pointer, the rest starts at zero.
    std::vector<Byte> entries(Data(), Data() + static_cast<size_t>(FEntryCount) * static_cast<size_t>(from));
    SetSize(0);
    SetSize(FEntryCount * to);
    for (Integer i = 0; i < FEntryCount; ++i) {
      std::memcpy(Data() + static_cast<size_t>(i) * static_cast<size_t>(to),
                  entries.data() + static_cast<size_t>(i) * static_cast<size_t>(from),
                  static_cast<size_t>(FKeyLength + 4));
    }
  }
  FPageType = Value;
  MarkChanged();
}

void TPage::SetEntryCount(Word Value) {
  if (FEntryCount == Value && DataSize() == Value * EntrySize()) return;
  FEntryCount = Value;
  SetSize(Value * EntrySize());
  MarkChanged();
}

void TPage::SetPriorPage(Integer Value) {
  if (FPriorPage == Value) return;
  FPriorPage = Value;
  MarkChanged();
}

void TPage::SetNextPage(Integer Value) {
  if (FNextPage == Value) return;
  FNextPage = Value;
  MarkChanged();
}

// ---- Entries ----

void TPage::SetEntryPointer(Integer I, Integer Value) {
  Byte* at = GetEntry(I) + FKeyLength + kPointerAt;
  if (GetInt32(at) == Value) return;
  PutInt32(at, Value);
  MarkChanged();
}

void TPage::InsertEntry(const Byte* Key, Integer& P) {
  if (P < 0 || P > FEntryCount || FEntryCount == 0xFFFF) RaiseCorrupt();
  const size_t size = static_cast<size_t>(EntrySize());
  const Word count = FEntryCount;
  SetEntryCount(static_cast<Word>(count + 1));
  Byte* at = Data() + static_cast<size_t>(P) * size;
  std::memmove(at + size, at, static_cast<size_t>(count - P) * size);
  std::memset(at, 0, size);
  if (FKeyLength > 0) std::memcpy(at, Key, static_cast<size_t>(FKeyLength));
  ++P;
  MarkChanged();
}

void TPage::InsertEntry(const Byte* Key, Integer& P, Integer Pointer, Integer KeyCount) {
  if (P < 0 || P > FEntryCount || FEntryCount == 0xFFFF) RaiseCorrupt();
  const size_t size = static_cast<size_t>(EntrySize());
  const Word count = FEntryCount;
  FEntryCount = static_cast<Word>(count + 1);
  // The bytes the data gains are the last entry's: written by the move below, or by the new entry itself.
  ResizeForOverwrite(FEntryCount * static_cast<Integer>(size));
  Byte* at = Data() + static_cast<size_t>(P) * size;
  std::memmove(at + size, at, static_cast<size_t>(count - P) * size);
  std::memset(at, 0, size);
  if (FKeyLength > 0) std::memcpy(at, Key, static_cast<size_t>(FKeyLength));
  PutInt32(at + FKeyLength + kPointerAt, Pointer);
  if (HasKeyCounts()) PutInt32(at + FKeyLength + kCountAt, KeyCount);
  ++P;
  if (IsCompressedLeaf()) {
    FCompressedSize += StoreCompression(P > 1 ? at - size : nullptr, at);
    const bool chained = FCompression == kCompressDuplicates || FCompression == kCompressBoth;
    if (chained && P < FEntryCount) {
      // The next entry follows the new one now.
      Byte* next = at + size;
      FCompressedSize -= StoredSizeFor(next[FKeyLength + kDAt], next[FKeyLength + kTAt]);
      FCompressedSize += StoreCompression(at, next);
    }
  } else {
    FCompressedSize = 0;
  }
  MarkChanged();
}

void TPage::SetEntryKey(Integer I, const Byte* Key) {
  Byte* at = GetEntry(I);
  if (FKeyLength == 0 || std::memcmp(at, Key, static_cast<size_t>(FKeyLength)) == 0) return;
  std::memcpy(at, Key, static_cast<size_t>(FKeyLength));
  MarkChanged();
}

void TPage::DeleteEntry(Integer& P) {
  if (P < 1 || P > FEntryCount) RaiseCorrupt();
  const size_t size = static_cast<size_t>(EntrySize());
  Byte* at = Data() + static_cast<size_t>(P - 1) * size;
  std::memmove(at, at + size, static_cast<size_t>(FEntryCount - P) * size);
  SetEntryCount(static_cast<Word>(FEntryCount - 1));
  if (P > FEntryCount) P = FEntryCount;
  MarkChanged();
}

void TPage::AppendEntriesFrom(const TPage& From, Integer First) {
  const Integer last = From.FEntryCount;
  if (&From == this || First < 1 || First > last + 1) RaiseCorrupt();
  const Integer moved = last - First + 1;
  if (moved == 0) return;
  const size_t size = static_cast<size_t>(EntrySize());
  if (static_cast<size_t>(From.EntrySize()) != size || From.FKeyLength != FKeyLength ||
      FEntryCount + moved > 0xFFFF)
    RaiseCorrupt();
  const Integer before = FEntryCount;
  FEntryCount = static_cast<Word>(before + moved);
  // Every byte the data gains is copied below.
  ResizeForOverwrite(FEntryCount * static_cast<Integer>(size));
  Byte* to = Data() + static_cast<size_t>(before) * size;
  std::memcpy(to, From.Data() + static_cast<size_t>(First - 1) * size, static_cast<size_t>(moved) * size);
  if (IsCompressedLeaf()) {
    const Byte* prior = before > 0 ? to - size : nullptr;
    for (Integer i = 0; i < moved; ++i, prior = to, to += size) FCompressedSize += StoreCompression(prior, to);
  } else {
    FCompressedSize = 0;
  }
  MarkChanged();
}

void TPage::ResetSize() {
  SetSize(PageDataSize());
  Restamp();
}

Byte TPage::GetEntryDuplicates(Integer I) const {
  const Byte* entry = GetEntry(I);
  return IsCompressedLeaf() ? entry[FKeyLength + kDAt] : 0;
}

Byte TPage::GetEntryTrailing(Integer I) const {
  const Byte* entry = GetEntry(I);
  return IsCompressedLeaf() ? entry[FKeyLength + kTAt] : 0;
}

// ---- Key statistics ----

Integer TPage::GetEntryKeyCount(Integer I) const {
  if (IsLeaf()) return 1;
  if (!HasKeyCounts()) return 0;
  return GetInt32(GetEntry(I) + FKeyLength + kCountAt);
}

void TPage::SetEntryKeyCount(Integer I, Integer Value) {
  // Only a node with statistics keeps the counts; elsewhere they are 1 (a leaf entry) or 0.
  if (!HasKeyCounts()) {
    GetEntry(I);
    return;
  }
  Byte* at = GetEntry(I) + FKeyLength + kCountAt;
  if (GetInt32(at) == Value) return;
  PutInt32(at, Value);
  MarkChanged();
}

void TPage::IncEntryKeyCount(Integer I) {
  if (IsNode() && !FNoKeyStatistics) SetEntryKeyCount(I, GetEntryKeyCount(I) + 1);
}

void TPage::DecEntryKeyCount(Integer I) {
  if (IsNode() && !FNoKeyStatistics) SetEntryKeyCount(I, GetEntryKeyCount(I) - 1);
}

Int64 TPage::GetKeyCount() const { return GetKeyCountBefore(FEntryCount + 1); }

Int64 TPage::GetKeyCountBefore(Integer I) const {
  const Integer last = std::min<Integer>(I - 1, FEntryCount);
  if (last <= 0) return 0;
  // Every descent sums the entries before its way down on each page: a leaf's entries are one key each,
  // and a node's counts are read in one pass over the entries.
  if (IsLeaf()) return last;
  if (!HasKeyCounts()) return 0;
  Int64 total = 0;
  const size_t size = static_cast<size_t>(EntrySize());
  const Byte* count = Data() + FKeyLength + kCountAt;
  for (Integer j = 1; j <= last; ++j, count += size) total += GetInt32(count);
  return total;
}

// ---- Compression ----

Integer TPage::TrailingZeros(Integer I, Integer Limit) const {
  const Byte* key = GetEntry(I);
  // A non-unique key ends in the 4 bytes that make it unique; zeros are counted before them.
  const Integer end = FUnique ? FKeyLength : FKeyLength - kUniqueSuffixSize;
  Limit = std::min({Limit, end, kMaxCompressCount});
  Integer t = 0;
  while (t < Limit && key[end - 1 - t] == 0) ++t;
  return t;
}

void TPage::SetDT(Integer I, Integer D, Integer T) {
  // Entries other than a compressed leaf's keep no d and t (both are 0 there).
  if (!IsCompressedLeaf()) return;
  Byte* at = GetEntry(I) + FKeyLength;
  at[kDAt] = static_cast<Byte>(D);
  at[kTAt] = static_cast<Byte>(T);
}

void TPage::CompressionOf(const Byte* Prior, const Byte* Entry, Integer& D, Integer& T) const {
  // d: the leading bytes equal to the previous key's; t: the zero bytes before the end (before the 4 unique
  // bytes of a non-unique key), within what d leaves where both are cut.
  const bool duplicates = FCompression == kCompressDuplicates || FCompression == kCompressBoth;
  const bool trailing = FCompression == kCompressTrailing || FCompression == kCompressBoth;
  const bool shortKey = !FUnique && FKeyLength < kUniqueSuffixSize + 1;
  Integer d = 0;
  Integer t = 0;
  if (duplicates && Prior != nullptr) d = CommonPrefix(Prior, Entry, std::min(FKeyLength, kMaxCompressCount));
  if (trailing && !shortKey) {
    const Integer end = FUnique ? FKeyLength : FKeyLength - kUniqueSuffixSize;
    const Integer room = FCompression == kCompressBoth ? end - d : FKeyLength;
    const Integer limit = std::min({room, end, kMaxCompressCount});
    while (t < limit && Entry[end - 1 - t] == 0) ++t;
  }
  D = d;
  T = t;
}

void TPage::ComputeCompression(Integer I) {
  Integer d = 0;
  Integer t = 0;
  CompressionOf(I > 1 ? GetEntry(I - 1) : nullptr, GetEntry(I), d, t);
  SetDT(I, d, t);
}

Integer TPage::StoreCompression(const Byte* Prior, Byte* Entry) const {
  Integer d = 0;
  Integer t = 0;
  CompressionOf(Prior, Entry, d, t);
  Entry[FKeyLength + kDAt] = static_cast<Byte>(d);
  Entry[FKeyLength + kTAt] = static_cast<Byte>(t);
  return StoredSizeFor(d, t);
}

Integer TPage::StoredSizeFor(Integer D, Integer T) const {
  switch (FCompression) {
    case kCompressDuplicates: return FKeyLength - D + 5;
    case kCompressTrailing: return FKeyLength - T + 5;
    case kCompressBoth: return FKeyLength - D - T + 6;
    default: return FKeyLength + 4;
  }
}

Integer TPage::StoredEntrySize(Integer I) const {
  if (IsNode()) return FKeyLength + (FNoKeyStatistics ? 4 : 8);
  const Byte* at = GetEntry(I) + FKeyLength;
  if (!IsCompressedLeaf()) return FKeyLength + 4;
  return StoredSizeFor(at[kDAt], at[kTAt]);
}

void TPage::UpdateEntryCompression(Integer I, bool Inserted) {
  if (!IsCompressedLeaf()) {
    FCompressedSize = 0;
    return;
  }
  const bool chained = FCompression == kCompressDuplicates || FCompression == kCompressBoth;
  if (Inserted) {
    ComputeCompression(I);
    FCompressedSize += StoredEntrySize(I);
    if (chained && I < FEntryCount) {
      FCompressedSize -= StoredEntrySize(I + 1);
      ComputeCompression(I + 1);
      FCompressedSize += StoredEntrySize(I + 1);
    }
  } else {
    FCompressedSize -= StoredEntrySize(I);
    if (chained && I < FEntryCount) {
      FCompressedSize -= StoredEntrySize(I + 1);
      // The successor will follow entry I - 1 once entry I is gone.
      Integer d = 0;
      if (I > 1) {
        const Byte* a = GetEntry(I - 1);
        const Byte* b = GetEntry(I + 1);
        const Integer limit = std::min(FKeyLength, kMaxCompressCount);
        while (d < limit && a[d] == b[d]) ++d;
      }
      Integer t = 0;
      if (FCompression == kCompressBoth && (FUnique || FKeyLength >= kUniqueSuffixSize + 1))
        t = TrailingZeros(I + 1, FUnique ? FKeyLength - d : FKeyLength - d - kUniqueSuffixSize);
      SetDT(I + 1, d, std::max(t, 0));
      FCompressedSize += StoredEntrySize(I + 1);
    }
  }
  MarkChanged();
}

void TPage::RecalcCompressedSize() {
  Integer total = 0;
  if (IsCompressedLeaf()) {
    const size_t size = static_cast<size_t>(EntrySize());
    const Byte* at = Data() + FKeyLength;
    for (Integer i = 1; i <= FEntryCount; ++i, at += size) total += StoredSizeFor(at[kDAt], at[kTAt]);
  }
  if (total != FCompressedSize) {
    FCompressedSize = total;
    MarkChanged();
  }
}

// ---- Capacity ----

Integer TPage::GetMaxEntries() const {
  const Integer per = IsNode() && !FNoKeyStatistics ? FKeyLength + 8 : FKeyLength + 4;
  return PageDataSize() / per;
}

bool TPage::IsFull() const {
  if (IsCompressedLeaf()) return FCompressedSize > PageDataSize();
  return FEntryCount > GetMaxEntries();
}

// ---- On-disk form ----

void TPage::LoadFrom(const Byte* Raw) {
  Restamp();
  TIndexFile* file = IndexFile();
  const Integer pageSize = file->GetBufferSize();
  // An enciphered page is deciphered in a copy; a plain one is read where it lies.
  std::vector<Byte> deciphered;
  const Byte* p = Raw;
  if (file->Owner()->IsEncrypted()) {
    deciphered.assign(Raw, Raw + pageSize);
    file->DecryptUnit(deciphered.data(), pageSize);
    p = deciphered.data();
  }
  const Byte type = p[0];
  const Word count = static_cast<Word>(p[1] | (p[2] << 8));
  if (type > ptRaw) RaiseCorrupt();
  FPageType = type;
  FPriorPage = GetInt32(p + 3);
  FNextPage = GetInt32(p + 7);
  FCompressedSize = 0;
  if (type == ptRaw) {
    FEntryCount = count;
    SetSize(pageSize - kPageHeaderSize);
    std::memcpy(Data(), p + kPageHeaderSize, static_cast<size_t>(pageSize - kPageHeaderSize));
    SetModified(false);
    return;
  }
  const Integer K = FKeyLength;
  const Integer end = pageSize;
  const Integer size = EntrySize();
  if (K > kMaxKeyLength) RaiseCorrupt();
  if (!IsCompressedLeaf()) {
    // A node or an uncompressed leaf lies in memory as on disk: its entries are taken as one block.
    if (static_cast<Int64>(count) * size > end - kPageHeaderSize) RaiseCorrupt();
    FEntryCount = count;
    ResizeForOverwrite(count * size);
    if (count > 0) std::memcpy(Data(), p + kPageHeaderSize, static_cast<size_t>(count * size));
    SetModified(false);
    return;
  }
  Integer at = kPageHeaderSize;
  // Every entry takes at least its pointer and, uncompressed, its whole key: a count or key length the page
  // cannot hold is damage, refused before room is made for the entries.
  const bool packed = FCompression <= kCompressBoth;
  const Integer leastEntry = packed ? 5 : K + 4;
  if (static_cast<Int64>(count) * leastEntry > end - kPageHeaderSize) RaiseCorrupt();
  const bool readD = FCompression == kCompressDuplicates || FCompression == kCompressBoth;
  const bool readT = FCompression == kCompressTrailing || FCompression == kCompressBoth;
  // Every byte of every entry is written below (the cut zeros as zeros).
  FEntryCount = count;
  ResizeForOverwrite(count * size);
  try {
    Byte* entry = Data();
    for (Integer i = 1; i <= count; ++i, entry += size) {
      Integer d = 0;
      Integer t = 0;
      if (readD) {
        if (at >= end) RaiseCorrupt();
        d = p[at++];
      }
      if (readT) {
        if (at >= end) RaiseCorrupt();
        t = p[at++];
      }
      if (d + t > K || (i == 1 && d > 0)) RaiseCorrupt();
      // Where the cut zeros lie: at the end, or before the 4 unique bytes of a non-unique key.
      Integer cutEnd = K;
      if (t > 0 && !FUnique) {
        if (d + t > K - kUniqueSuffixSize) RaiseCorrupt();
        cutEnd = K - kUniqueSuffixSize;
      }
      const Integer cutStart = cutEnd - t;
      if (at + (K - d - t) + 4 > end) RaiseCorrupt();
      if (d > 0) CopyKeyBytes(entry, entry - size, d);
      CopyKeyBytes(entry + d, p + at, cutStart - d);
      at += cutStart - d;
      if (t > 0) std::memset(entry + cutStart, 0, static_cast<size_t>(t));
      CopyKeyBytes(entry + cutEnd, p + at, K - cutEnd);
      at += K - cutEnd;
      std::memcpy(entry + K + kPointerAt, p + at, 4);
      at += 4;
      entry[K + kDAt] = static_cast<Byte>(d);
      entry[K + kTAt] = static_cast<Byte>(t);
    }
  } catch (...) {
    // A page that could not be taken in holds no entries rather than half of them.
    FEntryCount = 0;
    SetSize(0);
    throw;
  }
  if (IsCompressedLeaf()) FCompressedSize = at - kPageHeaderSize;
  SetModified(false);
}

void TPage::SaveTo(Byte* Raw) {
  TIndexFile* file = IndexFile();
  const Integer pageSize = file->GetBufferSize();
  // The header, the entries, and zeros after them: every byte of the unit is written once.
  std::memset(Raw, 0, static_cast<size_t>(kPageHeaderSize));
  Integer end = kPageHeaderSize;
  Raw[0] = FPageType;
  Raw[1] = static_cast<Byte>(FEntryCount & 0xFF);
  Raw[2] = static_cast<Byte>(FEntryCount >> 8);
  PutInt32(Raw + 3, FPriorPage);
  PutInt32(Raw + 7, FNextPage);
  if (FPageType == ptRaw) {
    const Integer size = std::min(DataSize(), pageSize - kPageHeaderSize);
    if (size > 0) {
      std::memcpy(Raw + kPageHeaderSize, Data(), static_cast<size_t>(size));
      end += size;
    }
  } else if (!IsCompressedLeaf()) {
    // Entries in memory as on disk.
    const Integer size = FEntryCount * EntrySize();
    if (size > pageSize - kPageHeaderSize) RaiseCorrupt();
    if (size > 0) std::memcpy(Raw + kPageHeaderSize, Data(), static_cast<size_t>(size));
    end += std::max(size, 0);
    FCompressedSize = 0;
  } else {
    // A compressed leaf, in one pass over its entries as they lie in memory: what ComputeCompression and
    // StoredEntrySize give each entry, taken here from the entry and the one before it.
    const Integer K = FKeyLength;
    const size_t stride = static_cast<size_t>(EntrySize());
    const bool duplicates = FCompression == kCompressDuplicates || FCompression == kCompressBoth;
    const bool trailing = FCompression == kCompressTrailing || FCompression == kCompressBoth;
    const bool writeD = duplicates;
    const bool writeT = trailing;
    const bool shortKey = !FUnique && K < kUniqueSuffixSize + 1;
    const Integer prefixLimit = std::min(K, kMaxCompressCount);
    const Integer zerosEnd = FUnique ? K : K - kUniqueSuffixSize;
    const Integer fixed = (writeD ? 1 : 0) + (writeT ? 1 : 0) + 4;
    Byte* entry = Data();
    const Byte* prior = nullptr;
    Integer at = kPageHeaderSize;
    for (Integer i = 1; i <= FEntryCount; ++i, prior = entry, entry += stride) {
      Integer d = 0;
      Integer t = 0;
      if (duplicates && prior != nullptr) d = CommonPrefix(prior, entry, prefixLimit);
      if (trailing && !shortKey) {
        const Integer room = FCompression == kCompressBoth ? zerosEnd - d : K;
        const Integer limit = std::min({room, zerosEnd, kMaxCompressCount});
        while (t < limit && entry[zerosEnd - 1 - t] == 0) ++t;
      }
      entry[K + kDAt] = static_cast<Byte>(d);
      entry[K + kTAt] = static_cast<Byte>(t);
      // A compression this page does not know stores the key whole, as StoredEntrySize counts it.
      if (!duplicates && !trailing) d = t = 0;
      const Integer size = fixed + K - d - t;
      if (at + size > pageSize) RaiseCorrupt();
      if (writeD) Raw[at++] = static_cast<Byte>(d);
      if (writeT) Raw[at++] = static_cast<Byte>(t);
      const Integer cutEnd = t > 0 && !FUnique ? K - kUniqueSuffixSize : K;
      const Integer cutStart = cutEnd - t;
      std::memcpy(Raw + at, entry + d, static_cast<size_t>(cutStart - d));
      at += cutStart - d;
      std::memcpy(Raw + at, entry + cutEnd, static_cast<size_t>(K - cutEnd));
      at += K - cutEnd;
      std::memcpy(Raw + at, entry + K + kPointerAt, 4);
      at += 4;
    }
    FCompressedSize = at - kPageHeaderSize;
    Raw[11] = static_cast<Byte>(FCompressedSize & 0xFF);
    Raw[12] = static_cast<Byte>(FCompressedSize >> 8);
    end = at;
  }
  std::memset(Raw + end, 0, static_cast<size_t>(pageSize - end));
  file->EncryptUnit(Raw, pageSize);
  SetModified(false);
}
