// TRecordsBitmap marks physical record numbers of a table: tables and filters keep one to know which records
// pass. The bitmap owns its block of words; it has no lock of its own, so its owner (a table or a filter)
// serialises every use.
//
// Layout of Bits: 32-bit words; record n (1-based) is bit (n - 1) mod 32 of word (n - 1) div 32, bit 0
// being the least significant. Every bit beyond Count is clear. The block grows by reallocation and never
// shrinks while Count is above 0, so a table's bitmaps do not move each time the table grows.
//
// The number of set records is kept while the bitmap changes bit by bit or as a whole (cleared, filled,
// copied, inverted), so that counting it after a filter marked its records reads no words; the word-wise
// combinations leave it to be counted once when it is next asked for. A bitmap cleared and then set record
// by record (as from an index) also lists its few set records, so that listing them reads no words either;
// any other change, or more records than a small share of Count, drops that list for good.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

class TRecordsBitmap : public TObject {
 public:
  TRecordsBitmap() = default;
  ~TRecordsBitmap() override;
  TRecordsBitmap(const TRecordsBitmap&) = delete;
  TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

  const LongWord* Bits() const { return FBits; }
  Integer BlockSize() const { return FBlockSize; }
  Integer Count() const { return FCount; }
  Integer RoundedCount() const { return FRoundedCount; }
  Integer PartialBits() const { return FPartialBits; }
  Integer WordCount() const { return FWordCount; }

  // Grows or shrinks the bitmap to count records (a negative count counts 0); new records are clear,
  // records beyond a smaller count are cleared, the others keep their bits. A count of 0 frees the block.
  void SetCount(Integer count);

  // REQUIRES: 1 <= n <= Count for all three. GetBit is inline: a filtered walk tests every index entry it passes.
  bool GetBit(Integer n) const {
    const Integer i = n - 1;
    return (FBits[i >> 5] >> (i & 31) & 1u) != 0;
  }
  void SetBit(Integer n);
  void ClearBit(Integer n);

  // The number of set records, counted over the words only when a combination made it unknown.
  Integer CountSet() const;
  // Whether every record is known to be set, without counting.
  bool AllSet() const { return FSetCount == FCount; }
  // The k-th set record after n (from n + 1 up to Count): true with n set to it, else false and n unchanged.
  bool FindNext(Integer& n, Integer k = 1) const;
  // Appends the set records to Numbers in ascending order, as FindNext from 0 would find them one by one.
  void AppendSet(std::vector<Integer>& Numbers) const;
  // The k-th set record before n (from n - 1 down to 1): true with n set to it, else false and n unchanged.
  bool FindPrior(Integer& n, Integer k = 1) const;

  // Word by word with a bitmap of the same Count; where the counts differ only the shorter one's words are
  // combined (AndWith clears the rest), and the bits beyond Count stay clear.
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  void Invert();
  void ClearAll();
  void SetAll();
  // Takes other's Count and bits.
  void Assign(const TRecordsBitmap& other);
  // Exchanges the two bitmaps whole: counts, bits and lists.
  void Swap(TRecordsBitmap& other) noexcept;
  // The few set records are listed beside the bits (AppendSet copies the list); clearing a bit ends it.
  bool Listing() const { return FListed; }

 private:
  // The bits in use of the last word, all when it is full.
  LongWord LastWordMask() const;
  void ClearBeyondCount();
  Integer CountWords() const;
  void DropList();
  // Clears the bits of the listed records. REQUIRES: FListed.
  void ClearListedBits();

  static constexpr Integer kUnknownCount = -1;

  LongWord* FBits = nullptr;
  Integer FBlockSize = 0;
  Integer FCount = 0;
  Integer FRoundedCount = 0;
  Integer FPartialBits = 0;
  Integer FWordCount = 0;
  // The number of set records, or kUnknownCount; counting fills it in.
  mutable Integer FSetCount = 0;
  // The set records in the order they were set, while FListed; FListSorted while that order ascends.
  std::vector<Integer> FList;
  bool FListed = true;
  bool FListSorted = true;
};
