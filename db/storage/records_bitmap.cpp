#include "db/storage/records_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "db/storage/system_services.h"

namespace {

constexpr LongWord kAllOnes = 0xFFFFFFFFu;

// The set bits of a word, counted without a library call (the build targets processors without a popcount
// instruction).
Integer Ones(LongWord word) {
  word = word - ((word >> 1) & 0x55555555u);
  word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0Fu;
  return static_cast<Integer>((word * 0x01010101u) >> 24);
}

// The bit index (0..31) of the k-th set bit of word counted from the lowest (k >= 1, k <= Ones(word)).
Integer KthLowestBit(LongWord word, Integer k) {
  while (--k > 0) word &= word - 1;
  return __builtin_ctz(word);
}

// The same counted from the highest.
Integer KthHighestBit(LongWord word, Integer k) {
  while (--k > 0) word &= ~(1u << (31 - __builtin_clz(word)));
  return 31 - __builtin_clz(word);
}

// Whether the eight words from Words on are all clear: sparse bitmaps are passed over eight words a time.
bool EightClear(const LongWord* Words) {
  std::uint64_t w[4];
  std::memcpy(w, Words, sizeof w);
  return (w[0] | w[1] | w[2] | w[3]) == 0;
}

// The same for sixteen words.
// The most records a bitmap lists beside its bits: up to this share of Count, listing and sorting them costs
// less than passing over the words.
constexpr Integer kListShare = 512;
constexpr Integer kListMinimum = 32;

bool LineClear(const LongWord* Words) {
  std::uint64_t w[8];
  std::memcpy(w, Words, sizeof w);
  return ((w[0] | w[1]) | (w[2] | w[3]) | (w[4] | w[5]) | (w[6] | w[7])) == 0;
}

}  // namespace

TRecordsBitmap::~TRecordsBitmap() { ReleaseBlock(FBits); }

LongWord TRecordsBitmap::LastWordMask() const {
  return FPartialBits == 0 ? kAllOnes : (1u << FPartialBits) - 1;
}

void TRecordsBitmap::ClearBeyondCount() {
  const Integer allocatedWords = FBlockSize / 4;
  for (Integer i = FWordCount; i < allocatedWords; ++i) FBits[i] = 0;
  if (FWordCount > 0) FBits[FWordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::SetCount(Integer count) {
  if (count < 0) count = 0;
  if (count == FCount) return;
  const bool shrank = count < FCount;
  const Int64 rounded = (static_cast<Int64>(count) + 31) / 32 * 32;
  // The block grows first: when that fails the bitmap keeps its old count, never one larger than its block.
  ResizeBlock(count == 0 ? 0 : static_cast<Integer>(rounded / 32) * 4, FBits, FBlockSize, false);
  FCount = count;
  FPartialBits = count % 32;
  FRoundedCount = static_cast<Integer>(rounded);
  FWordCount = static_cast<Integer>(rounded / 32);
  if (count != 0 && shrank) ClearBeyondCount();
  // Records added are clear; records cut off may have been set.
  if (shrank) FSetCount = count == 0 ? 0 : kUnknownCount;
  if (count == 0) {
    FList.clear();
    FListed = true;
    FListSorted = true;
  } else if (shrank) {
    DropList();
  }
}

void TRecordsBitmap::ClearListedBits() {
  for (const Integer n : FList) {
    const Integer i = n - 1;
    FBits[i >> 5] &= ~(1u << (i & 31));
  }
}

void TRecordsBitmap::DropList() {
  FListed = false;
  if (!FList.empty()) std::vector<Integer>().swap(FList);
}

void TRecordsBitmap::SetBit(Integer n) {
  const Integer i = n - 1;
  LongWord& word = FBits[i >> 5];
  const LongWord bit = 1u << (i & 31);
  if ((word & bit) == 0) {
    if (FSetCount != kUnknownCount) ++FSetCount;
    if (FListed) {
      if (static_cast<Integer>(FList.size()) >= std::max(kListMinimum, FCount / kListShare)) {
        DropList();
      } else {
        FListSorted = FListSorted && (FList.empty() || FList.back() < n);
        FList.push_back(n);
      }
    }
  }
  word |= bit;
}

void TRecordsBitmap::ClearBit(Integer n) {
  const Integer i = n - 1;
  LongWord& word = FBits[i >> 5];
  const LongWord bit = 1u << (i & 31);
  if ((word & bit) != 0) {
    if (FSetCount != kUnknownCount) --FSetCount;
    if (FListed && FListSorted) {
      // The record leaves its sorted list, which goes on serving the searches.
      const auto at = std::lower_bound(FList.begin(), FList.end(), n);
      if (at != FList.end() && *at == n) {
        FList.erase(at);
      } else {
        DropList();
      }
    } else if (FListed) {
      DropList();
    }
  }
  word &= ~bit;
}

Integer TRecordsBitmap::CountSet() const {
  if (FSetCount == kUnknownCount) FSetCount = CountWords();
  return FSetCount;
}

Integer TRecordsBitmap::CountWords() const {
  Integer total = 0;
  for (Integer i = 0; i < FWordCount; ++i) {
    if ((i & 7) == 0 && i + 8 <= FWordCount && EightClear(FBits + i)) {
      i += 7;
      continue;
    }
    const LongWord word = FBits[i];
    if (word == 0) continue;
    total += word == kAllOnes ? 32 : Ones(word);
  }
  return total;
}

bool TRecordsBitmap::FindNext(Integer& n, Integer k) const {
  if (k < 1) return false;
  const Integer first = n < 0 ? 0 : n;  // the 0-based index of record n + 1
  if (first >= FCount) return false;
  if (FListed && FListSorted) {
    // The few set records are listed in order: no words need passing over.
    const auto at = std::upper_bound(FList.begin(), FList.end(), first);
    if (FList.end() - at < k) return false;
    n = *(at + (k - 1));
    return true;
  }
  Integer index = first >> 5;
  LongWord word = FBits[index] & (kAllOnes << (first & 31));
  if (k == 1) {
    // The next set record: no bits need counting.
    while (word == 0) {
      if (++index >= FWordCount) return false;
      word = FBits[index];
    }
    n = index * 32 + __builtin_ctz(word) + 1;
    return true;
  }
  for (;;) {
    if (word != 0) {
      const Integer ones = word == kAllOnes ? 32 : Ones(word);
      if (k <= ones) {
        n = index * 32 + KthLowestBit(word, k) + 1;
        return true;
      }
      k -= ones;
    }
    if (++index >= FWordCount) return false;
    word = FBits[index];
  }
}

void TRecordsBitmap::AppendSet(std::vector<Integer>& Numbers) const {
  if (FListed) {
    const size_t from = Numbers.size();
    Numbers.insert(Numbers.end(), FList.begin(), FList.end());
    if (!FListSorted) std::sort(Numbers.begin() + static_cast<std::ptrdiff_t>(from), Numbers.end());
    return;
  }
  // Sixteen words (one cache line) are looked at together: sparse bitmaps are passed over a line at a time.
  constexpr Integer kLineWords = 16;
  for (Integer index = 0; index < FWordCount; ++index) {
    if ((index & (kLineWords - 1)) == 0 && index + kLineWords <= FWordCount && LineClear(FBits + index)) {
      index += kLineWords - 1;
      continue;
    }
    for (LongWord word = FBits[index]; word != 0; word &= word - 1) {
      const Integer n = index * 32 + __builtin_ctz(word) + 1;
      if (n > FCount) return;
      Numbers.push_back(n);
    }
  }
}

bool TRecordsBitmap::FindPrior(Integer& n, Integer k) const {
  if (k < 1 || n <= 1) return false;
  const Integer last = std::min(n - 1, FCount);  // the record to look at first
  if (last < 1) return false;
  if (FListed && FListSorted) {
    const auto at = std::upper_bound(FList.begin(), FList.end(), last);
    if (at - FList.begin() < k) return false;
    n = *(at - k);
    return true;
  }
  const Integer bit = (last - 1) & 31;
  Integer index = (last - 1) >> 5;
  LongWord word = FBits[index] & (bit == 31 ? kAllOnes : (1u << (bit + 1)) - 1);
  for (;;) {
    if (word != 0) {
      const Integer ones = word == kAllOnes ? 32 : Ones(word);
      if (k <= ones) {
        n = index * 32 + KthHighestBit(word, k) + 1;
        return true;
      }
      k -= ones;
    }
    if (--index < 0) return false;
    word = FBits[index];
  }
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  if (&other != this && FListed && other.FWordCount >= FWordCount) {
    // Few records are set: each listed one keeps its bit where other has it, and the list stays.
    size_t kept = 0;
    for (const Integer n : FList) {
      const Integer i = n - 1;
      const LongWord bit = 1u << (i & 31);
      if ((other.FBits[i >> 5] & bit) != 0) {
        FList[kept++] = n;
      } else {
        FBits[i >> 5] &= ~bit;
      }
    }
    FList.resize(kept);
    FSetCount = static_cast<Integer>(kept);
    return;
  }
  const Integer shared = std::min(FWordCount, other.FWordCount);
  if (&other != this) {
    LongWord* __restrict to = FBits;
    const LongWord* __restrict from = other.FBits;
    for (Integer i = 0; i < shared; ++i) to[i] &= from[i];
    FSetCount = kUnknownCount;
    DropList();
  }
  if (shared < FWordCount) {
    for (Integer i = shared; i < FWordCount; ++i) FBits[i] = 0;
    FSetCount = kUnknownCount;
    DropList();
  }
  if (FWordCount > 0) FBits[FWordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  const Integer shared = std::min(FWordCount, other.FWordCount);
  if (&other != this) {
    LongWord* __restrict to = FBits;
    const LongWord* __restrict from = other.FBits;
    for (Integer i = 0; i < shared; ++i) to[i] |= from[i];
    FSetCount = kUnknownCount;
    DropList();
  }
  if (FWordCount > 0) FBits[FWordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::Invert() {
  for (Integer i = 0; i < FWordCount; ++i) FBits[i] = ~FBits[i];
  if (FWordCount > 0) FBits[FWordCount - 1] &= LastWordMask();
  if (FSetCount != kUnknownCount) FSetCount = FCount - FSetCount;
  if (FCount > 0) DropList();
}

void TRecordsBitmap::ClearAll() {
  if (FListed) {
    // The listed records are all the set ones: only their words are written.
    ClearListedBits();
  } else if (FSetCount != 0 && FWordCount > 0) {
    std::memset(FBits, 0, static_cast<size_t>(FWordCount) * 4);
  }
  FSetCount = 0;
  FList.clear();
  FListed = true;
  FListSorted = true;
}

void TRecordsBitmap::SetAll() {
  if (FSetCount != FCount && FWordCount > 0) {
    std::memset(FBits, 0xFF, static_cast<size_t>(FWordCount) * 4);
    FBits[FWordCount - 1] &= LastWordMask();
  }
  FSetCount = FCount;
  if (FCount > 0) DropList();
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  const bool fresh = FBlockSize == 0;
  if (fresh && other.FWordCount > 0) {
    // A bitmap without a block takes one of the words it copies, uncleared: the copy writes every byte.
    const Integer bytes = other.FWordCount * 4;
    void* block = std::malloc(static_cast<size_t>(bytes));
    if (block != nullptr) {
      FBits = static_cast<LongWord*>(block);
      FBlockSize = bytes;
    }
  }
  SetCount(other.FCount);
  if (!fresh && FListed && other.FListed) {
    // Both list their set records: the bits of the one list are cleared and those of the other set, the
    // words between them untouched (the block, cleared beyond the list, holds every word of the count now).
    ClearListedBits();
    for (const Integer n : other.FList) {
      const Integer i = n - 1;
      FBits[i >> 5] |= 1u << (i & 31);
    }
  } else {
    const Integer bytes = std::min(FBlockSize, other.FBlockSize);
    if (bytes > 0) std::memcpy(FBits, other.FBits, static_cast<size_t>(bytes));
  }
  FSetCount = other.FSetCount;
  FListed = other.FListed;
  FListSorted = other.FListSorted;
  if (FListed) {
    FList = other.FList;
  } else {
    DropList();
  }
}

void TRecordsBitmap::Swap(TRecordsBitmap& other) noexcept {
  std::swap(FBits, other.FBits);
  std::swap(FBlockSize, other.FBlockSize);
  std::swap(FCount, other.FCount);
  std::swap(FRoundedCount, other.FRoundedCount);
  std::swap(FPartialBits, other.FPartialBits);
  std::swap(FWordCount, other.FWordCount);
  std::swap(FSetCount, other.FSetCount);
  FList.swap(other.FList);
  std::swap(FListed, other.FListed);
  std::swap(FListSorted, other.FListSorted);
}
