// TPage: one cached page of an index file. It keeps the page header in fields and its entries with every key
// whole: a node's and an uncompressed leaf's entries lie in memory as on disk (a page read or written is one
// block copy), a compressed leaf's are packed with the index's leaf compression when the page is written and
// expanded when it is read. The page takes its index's settings (key length, unique flag,
// compression, key statistics) from the descriptor of the index slot it was cleared for. Owned by its
// TIndexFile's cache; used by the thread of that file's table.
//
// A page on disk (page size bytes), enciphered as a whole when the table is encrypted:
//
// | offset | size | field                                                                       |
// |--------|------|-----------------------------------------------------------------------------|
// | 0      | 1    | type: 0 root node, 1 node, 2 leaf, 3 root that is a leaf, 4 raw page        |
// | 1      | 2    | entry count, unsigned 16-bit                                                |
// | 3      | 4    | previous page on the same level (0 none)                                    |
// | 7      | 4    | next page on the same level (0 none)                                        |
// | 11     | 2    | stored size of the entries of a compressed leaf page (0 otherwise)          |
// | 13     |      | entries back to back; the rest of the page is zero                          |
//
// Entries with key length K:
//
// | page                 | entry                                                                  |
// |----------------------|------------------------------------------------------------------------|
// | node (0, 1)          | K key bytes, 4-byte child page, 4-byte key count unless no statistics  |
// | leaf, compression 0  | K key bytes, 4-byte record number                                      |
// | leaf, compression 1  | d, key bytes d .. K-1, record number                                   |
// | leaf, compression 2  | t, key without its t cut zero bytes, record number                     |
// | leaf, compression 3  | d, t, key bytes d .. without the t cut zero bytes, record number       |
// | raw (4)              | the page's data bytes as they are                                      |
//
// d counts the leading bytes equal to the previous entry's key (0 for the first entry), t the zero bytes cut
// from the end of the key; each is at most 254. In a non-unique index the last 4 key bytes are never cut:
// the cut zeros are the t bytes just before them.
//
// In memory each entry holds K key bytes and its 4-byte pointer (child page or record number), then on a node
// with statistics its 4-byte key count (K + 8 bytes), on a compressed leaf its d and t (K + 6 bytes); other
// entries take K + 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db/storage/buffer.h"
#include "platform/rtl/sys_types.h"

class TIndexFile;

constexpr Integer kPageHeaderSize = 13;

constexpr Byte ptRootNode = 0;
constexpr Byte ptNode = 1;
constexpr Byte ptLeaf = 2;
constexpr Byte ptRootLeaf = 3;
constexpr Byte ptRaw = 4;

constexpr Word kIndexBuffersCorruptCode = 8965;  // "Index page buffers corrupt in the table '%s'"

class TPage : public TBuffer {
 public:
  // REQUIRES: Owner is the TIndexFile whose cache holds the page.
  explicit TPage(TBufferedFile* Owner);

  // Also copies the header and the index settings.
  void Assign(const TBuffer& Other) override;
  // The same for a page known to be one (no type test).
  void Assign(const TPage& Other);
  // Exchanges everything with Other, as two Assigns through a third page would. REQUIRES: neither page is in
  // a cache.
  void Swap(TPage& Other);
  // Zeroes the header and the entries and takes the settings of the index slot (128 and 255: no index, all
  // settings 0).
  void Clear(Integer IndexSlot) override;
  // Deciphers, takes the header and expands the entries; 8965 for a page that does not hold what its header
  // says (a d, a t or a d + t above the key length, entries that run past the page, an unknown type).
  void LoadFrom(const Byte* Raw) override;
  // Writes the header and the packed entries, then enciphers. The d and t of every leaf entry are taken
  // afresh from its key and its predecessor's, so the page read back holds exactly the keys written; 8965
  // when the packed entries do not fit the page.
  void SaveTo(Byte* Raw) override;
  bool SavesWholeUnit() const override { return true; }

  // --- Header ---
  Byte GetPageType() const { return FPageType; }
  // A change between node and leaf keeps each entry's key and pointer.
  void SetPageType(Byte Value);
  Word GetEntryCount() const { return FEntryCount; }
  // Resizes the entries to Count entries; new entries are zero.
  void SetEntryCount(Word Value);
  Integer GetPriorPage() const { return FPriorPage; }
  void SetPriorPage(Integer Value);
  Integer GetNextPage() const { return FNextPage; }
  void SetNextPage(Integer Value);
  Integer GetCompressedSize() const { return FCompressedSize; }
  bool IsNode() const { return FPageType == ptRootNode || FPageType == ptNode; }
  bool IsLeaf() const { return FPageType == ptLeaf || FPageType == ptRootLeaf; }

  // --- Index settings ---
  Integer KeyLength() const { return FKeyLength; }
  bool Unique() const { return FUnique; }
  Byte Compression() const { return FCompression; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  // The bytes of an entry in memory (see above).
  Integer EntrySize() const {
    if (FPageType == ptRootNode || FPageType == ptNode) return FNoKeyStatistics ? FKeyLength + 4 : FKeyLength + 8;
    if ((FPageType == ptLeaf || FPageType == ptRootLeaf) && FCompression != 0) return FKeyLength + 6;
    return FKeyLength + 4;
  }
  // The key counts lie in the entries (a node with statistics).
  bool HasKeyCounts() const { return IsNode() && !FNoKeyStatistics; }

  // --- Entries, 1-based ---
  // The key bytes of entry I (the pointer, count, d and t follow them).
  Byte* GetEntry(Integer I) {
    if (I < 1 || I > FEntryCount) RaiseCorrupt();
    return Data() + static_cast<size_t>(I - 1) * static_cast<size_t>(EntrySize());
  }
  const Byte* GetEntry(Integer I) const {
    if (I < 1 || I > FEntryCount) RaiseCorrupt();
    return Data() + static_cast<size_t>(I - 1) * static_cast<size_t>(EntrySize());
  }
  // 0 for an empty page.
  Integer GetEntryPointer(Integer I) const {
    if (FEntryCount == 0) return 0;
    const Byte* at = GetEntry(I) + FKeyLength;
    return static_cast<Integer>(static_cast<LongWord>(at[0]) | (static_cast<LongWord>(at[1]) << 8) |
                                (static_cast<LongWord>(at[2]) << 16) | (static_cast<LongWord>(at[3]) << 24));
  }
  // The first entry from From on towards the last (Forward) or the first whose pointer Wanted accepts, or 0
  // when none does (and for From outside 1 .. entry count): one pass over the entries where they lie.
  template <typename TWanted>
  Integer FindEntry(Integer From, bool Forward, TWanted Wanted) const {
    const Integer count = FEntryCount;
    if (From < 1 || From > count) return 0;
    const std::ptrdiff_t size = EntrySize();
    const Byte* at = Data() + static_cast<std::ptrdiff_t>(From - 1) * size + FKeyLength;
    const std::ptrdiff_t step = Forward ? size : -size;
    const Integer end = Forward ? count + 1 : 0;
    for (Integer i = From; i != end; i += Forward ? 1 : -1, at += step) {
      const Integer pointer = static_cast<Integer>(static_cast<LongWord>(at[0]) | (static_cast<LongWord>(at[1]) << 8) |
                                                   (static_cast<LongWord>(at[2]) << 16) |
                                                   (static_cast<LongWord>(at[3]) << 24));
      if (Wanted(pointer)) return i;
    }
    return 0;
  }
  void SetEntryPointer(Integer I, Integer Value);
  // Inserts Key (K bytes) as entry P + 1, later entries moving up; pointer and count 0; P becomes P + 1.
  void InsertEntry(const Byte* Key, Integer& P);
  // The same with the entry's pointer and, on a node with statistics, its key count, the compression updated
  // as UpdateEntryCompression(P + 1, true) does: what those calls give in turn, in one pass.
  void InsertEntry(const Byte* Key, Integer& P, Integer Pointer, Integer KeyCount);
  void SetEntryKey(Integer I, const Byte* Key);
  // Removes entry P, later entries moving down; P is clamped to the new count.
  void DeleteEntry(Integer& P);
  // Appends entries First .. the last of From after this page's entries, as inserting each at the end with its
  // pointer and key count and updating its compression would: one block copy, then each leaf entry's d and t
  // taken against its new predecessor and its stored size added. From keeps its entries. REQUIRES: From is
  // another page of the same index whose entries have this page's size.
  void AppendEntriesFrom(const TPage& From, Integer First);
  // The data back to page size - 13 bytes (raw pages).
  void ResetSize();
  Byte GetEntryDuplicates(Integer I) const;
  Byte GetEntryTrailing(Integer I) const;

  // --- Key statistics: counts are kept on node pages with statistics; a leaf entry counts 1 ---
  Integer GetEntryKeyCount(Integer I) const;
  void SetEntryKeyCount(Integer I, Integer Value);
  void IncEntryKeyCount(Integer I);
  void DecEntryKeyCount(Integer I);
  // The keys below all entries, and below entries 1 .. I - 1.
  Int64 GetKeyCount() const;
  Int64 GetKeyCountBefore(Integer I) const;

  // --- Compression of leaf pages ---
  // Inserted: entry I was just inserted: its d and t are computed and its stored size added, and its
  // successor's d (and t) recomputed against it. Not inserted: entry I is about to be removed: its stored
  // size goes, and its successor is recomputed against entry I - 1. Nothing but a zero stored size on pages
  // that are not compressed leaves.
  void UpdateEntryCompression(Integer I, bool Inserted);
  // The stored size as the sum over the entries of their packed sizes.
  void RecalcCompressedSize();
  // The packed size of entry I by its d and t.
  Integer StoredEntrySize(Integer I) const;
  bool IsCompressedLeaf() const { return IsLeaf() && FCompression != 0; }

  // --- Capacity ---
  // (page size - 13) / (K + 8) on node pages with statistics, / (K + 4) otherwise.
  Integer GetMaxEntries() const;
  // Node and uncompressed leaf pages: more entries than GetMaxEntries; compressed leaves: a stored size
  // above the page data size.
  bool IsFull() const;

  TIndexFile* IndexFile() const;

  // Two pages of the same stamp hold the same header and entries: a page takes a stamp no page had before
  // whenever it is cleared, read from its file or changed, and Assign passes the stamp on with the content. A
  // copy of a cached page whose stamp is still the cached page's is therefore the page as it is.
  std::uint64_t Stamp() const { return FStamp; }

 private:
  void MarkChanged() {
    Restamp();
    SetModified(true);
  }
  void Restamp();
  Integer PageDataSize() const;
  Integer EntrySizeOf(Byte Type) const;
  // d and t of entry I by the rules of the compression, against entry I - 1.
  void ComputeCompression(Integer I);
  // d and t of the key at Entry after the key at Prior (null for a page's first entry).
  void CompressionOf(const Byte* Prior, const Byte* Entry, Integer& D, Integer& T) const;
  // The packed size of an entry of d and t by the page's compression.
  Integer StoredSizeFor(Integer D, Integer T) const;
  // Gives Entry its compression against Prior (null for a page's first entry) in its d and t bytes, and
  // answers the size it is stored in.
  Integer StoreCompression(const Byte* Prior, Byte* Entry) const;
  Integer TrailingZeros(Integer I, Integer Limit) const;
  void SetDT(Integer I, Integer D, Integer T);
  [[noreturn]] void RaiseCorrupt() const;

  Byte FPageType = 0;
  Word FEntryCount = 0;
  Integer FPriorPage = 0;
  Integer FNextPage = 0;
  Integer FCompressedSize = 0;
  Integer FKeyLength = 0;
  bool FUnique = false;
  Byte FCompression = 0;
  bool FNoKeyStatistics = false;
  std::uint64_t FStamp = 0;
};
