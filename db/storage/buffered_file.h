// TBufferedFile: a table file made of a fixed header area followed by equal-sized units numbered from 1,
// read and written through a cache of TBuffer objects. The cache finds a unit by number (a few most recent
// buffers first, then a table indexed by number), reads ahead consecutive units in one disk read, reuses the
// least recently used clean buffer once full, and keeps its modified buffers in a list of their own, which a
// flush sorts into runs of consecutive units written in one write each: a flush costs what it writes, not
// what the cache holds. Inside a transaction, whose modified buffers must wait for its commit, those used
// longest ago leave memory for a spill file beside the table once they reach the transaction's held size
// (TUnitSpill), and come back from there when read again or written at the commit: a transaction's memory
// stays bounded however many units it changes. The file owns its buffers; it belongs to one table, whose
// thread uses it, and reaches the table and the asking cursor only through TBufferTable and TBufferCursor.
// The cache takes no lock of its own: each seek with its read or write holds the shared file object's access
// lock.
//
// Unit n lies at GetDataOffset() + (n - 1) * GetBufferSize() and holds GetBufferSize() bytes on disk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/buffer.h"
#include "db/storage/engine_file.h"
#include "db/storage/unit_spill.h"
#include "platform/rtl/sys_types.h"

// The table as its buffered files see it.
class TTableJournal;

class TBufferTable {
 public:
  virtual ~TBufferTable() = default;
  // The names the file's error messages carry.
  virtual AnsiString GetDisplayName() const = 0;
  virtual AnsiString GetDatabaseName() const = 0;
  virtual bool InTransaction() const = 0;
  // Whether this table has written to its files since it was opened; MarkWritten records a write.
  virtual bool IsWritten() const = 0;
  virtual void MarkWritten() = 0;
  // The session's settings.
  virtual bool StrictChangeDetection() const = 0;
  virtual bool ForceBufferFlush() const = 0;
};

// The cursor a buffered read is made for.
class TBufferCursor {
 public:
  virtual ~TBufferCursor() = default;
  // Takes the table's read lock and compares the change counter; true when another session changed the table
  // (the table has then dropped its cached buffers and re-read its headers). The lock is released by the
  // cursor's read bracket.
  virtual bool CheckTableChanged() = 0;
  // How many units a read in Direction should fetch, at most Count.
  virtual Integer GetReadAheadCount(Integer Count, Integer Direction) = 0;
  virtual Integer GetBlobReadAheadCount(Integer Count) = 0;
  // Whether a unit that a read ahead brought besides the one asked for is one the cursor reads next: only
  // those take a buffer of the cache (the others were read only to bridge a gap between them).
  virtual bool KeepsUnit(Integer Number) {
    (void)Number;
    return true;
  }
  // One finding of a header check or repair, as a line of the cursor's maintenance log. A cursor without a
  // log (reads only) drops it.
  virtual void LogMaintenance(const AnsiString& Message) { (void)Message; }
};

// Directions of a buffered read.
constexpr Integer kReadNoDirection = 0;
constexpr Integer kReadForward = 1;
constexpr Integer kReadBackward = 2;

// What one buffer costs besides its data, as the cache limit counts it.
constexpr Integer kBufferOverheadSize = 64;

// What the modified buffers an exclusive open holds from one post to the next may take per table file, each
// buffer's overhead counted as in the cache limit (TDataTable::BeginHeldWrites).
constexpr Integer kHeldWriteSize = 4 * 1024 * 1024;

// What a transaction's modified buffers may take in memory per table file, each buffer's overhead counted as in
// the cache limit, before those used longest ago go to the file's spill (at least the cache limit).
constexpr Integer kTransactionHeldSize = 32 * 1024 * 1024;

constexpr Word kTableFullCode = 9479;  // "The table '%s' is full and cannot contain any more data"

// The cached buffers of a file by unit number: an open-addressing table of (number, buffer) pairs, kept at
// most half full, sized by the buffers cached rather than by the file (a small cache over a large file touches
// a few cache lines per lookup, and caching or dropping a buffer allocates nothing until the table grows).
class TBufferIndex {
 public:
  TBuffer* Find(Integer Number) const {
    if (FSize == 0 || Number <= 0) return nullptr;
    for (size_t i = Home(Number);; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (slot.Buffer == nullptr) return nullptr;
      if (slot.Number == Number) return slot.Buffer;
    }
  }
  // A buffer already in the index at that number is replaced.
  void Add(TBuffer* Buffer);
  // False when the buffer at its number is another one (or none).
  bool Remove(TBuffer* Buffer);
  Integer Size() const { return FSize; }
  // Calls Visit with every buffer, in no particular order. REQUIRES: Visit adds and removes nothing.
  template <typename TVisit>
  void ForEach(TVisit&& Visit) const {
    for (const TSlot& slot : FSlots) {
      if (slot.Buffer != nullptr) Visit(slot.Buffer);
    }
  }
  void Clear();

 private:
  struct TSlot {
    Integer Number = 0;
    TBuffer* Buffer = nullptr;
  };
  // Fibonacci hashing of the number into the table's 2^FBits slots.
  size_t Home(Integer Number) const {
    return static_cast<size_t>((static_cast<std::uint32_t>(Number) * 2654435769u) >> (32 - FBits));
  }
  void Rehash(Integer Bits);

  std::vector<TSlot> FSlots;
  size_t FMask = 0;
  Integer FBits = 0;
  Integer FSize = 0;
};

class TBufferedFile : public TEngineFile {
 public:
  // REQUIRES: Table outlives the file.
  explicit TBufferedFile(TBufferTable* Table);
  // Drops what is still cached and closes. REQUIRES: a subclass closes in its own destructor, while the
  // cache can still write through it.
  ~TBufferedFile() override;

  TBufferTable* Table() const { return FTable; }

  AnsiString GetDisplayName() const override { return GetTableDisplayName(); }
  AnsiString GetDatabaseName() const override;
  AnsiString GetTableDisplayName() const;
  // Nothing when already open.
  void Open() override;
  // Writes the modified buffers (and then the header) first, raising when they cannot be written, so no
  // change is ever dropped by a close; then frees every buffer and closes. To discard changes, FreeBuffers
  // first (as a rollback does).
  void Close() override;
  // Writes at the current position; with a journal set, what the write overwrites is saved in it first.
  void Write(const void* Buffer, Integer Count) override;
  // The journal of the table's write units (null: none) and this file's number in it.
  void SetJournal(TTableJournal* Journal, Integer FileNo);
  TTableJournal* Journal() const { return FJournal; }
  // Saves in the journal (for TTableJournal::WriteSaved to write out) what writing the header of HeaderSize
  // bytes and the modified buffers would overwrite; nothing without a journal or modified buffers.
  void SaveModifiedForJournal(Integer HeaderSize);
  // The flush whose ranges SaveModifiedForJournal saved was undone in the file (its journal rolled back):
  // the units it was to write are modified again, and so is the header, so that the next flush writes them
  // all. REQUIRES: nothing evicted or freed the buffers since.
  void ModifySavedAgain();
  // Where the file ends by a header as it stands on disk (enciphered where the file enciphers it); -1 when
  // the header does not tell.
  virtual Int64 FileEndByStoredHeader(const Byte* Header) {
    (void)Header;
    return -1;
  }

  // --- What each table file defines ---
  virtual TBuffer* NewBufferObject() = 0;
  // The file kind's "buffers corrupt" engine error.
  [[noreturn]] virtual void RaiseBuffersCorrupt() = 0;
  // Raises 9479 when the file may not grow by a unit.
  virtual void CheckCanGrow() = 0;
  // The header's next unit number has moved on by one (and the header is modified).
  virtual void AfterAppend() = 0;
  virtual Integer GetMaxBufferCount() = 0;
  virtual Integer GetMaxReadAhead() = 0;
  // Bytes of a unit on disk, and in memory.
  virtual Integer GetBufferSize() = 0;
  virtual Integer GetBufferDataSize() = 0;
  virtual Int64 GetDataOffset() = 0;
  // Units in the file by its header.
  virtual Integer GetBufferCount() = 0;
  virtual Integer GetUpdateCounter() = 0;
  virtual Integer GetRecentScanDepth() = 0;
  virtual Integer GetCapacityStep() = 0;
  // 1 unless the file reads ahead for its cursors. Cursor may be null.
  virtual Integer GetReadAheadCount(TBufferCursor* Cursor, Integer Direction);
  // The cache limit and the read-ahead limit from the two above.
  virtual void InitCache();
  virtual void ReadHeader() = 0;
  // Writes the header when forced or modified; whether it wrote.
  virtual bool WriteHeader(bool Force) = 0;
  virtual void TouchHeader() = 0;
  // Cuts the file at the data offset (flushed under ForceBufferFlush) and marks the table written; the table
  // files then reset their headers.
  virtual void Truncate();
  virtual void VerifyHeader() = 0;
  virtual bool VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) = 0;
  // Re-reads the header; true when its update counter moved.
  virtual bool ReadHeaderChanged() = 0;

  // --- The cache ---
  // Buffer := unit Number pinned once (release it with ReleaseBuffer). Number GetBufferCount() + 1 appends an
  // empty unit without reading. False, with no buffer, only when a miss found the table changed by another
  // session: the caller's positions are stale and it starts its operation again. Direction and ReadAhead ask
  // for consecutive units to be read with this one. Cursor may be null (no change check).
  bool GetBuffer(TBufferCursor* Cursor, Integer IndexSlot, TBuffer*& Buffer, Integer Direction, bool ReadAhead,
                 Integer Number);
  // Writes the modified buffers that are not pinned; a pinned modified one is corrupt unless TolerantPinned.
  // True when anything was written. A failed write leaves its buffers modified.
  bool WriteModifiedBuffers(bool TolerantPinned);
  // While writes are held the cache grows rather than write a modified buffer to make room (as inside a
  // transaction), so that nothing reaches the file until they are let through again.
  void SetHoldWrites(bool Value) { FHoldWrites = Value; }
  // Before writes are held: when the modified buffers reach HeldLimit (at least the cache limit), those used
  // longest ago are written now until a quarter of HeldLimit (at least one buffer) is left clean (raising when
  // they cannot be, with the cache as it was), and a cache that grew while writes were held shrinks back to its
  // limit, or to the modified buffers and a quarter of the limit clean beside them.
  // Until the next call, a full cache of modified buffers below HeldLimit grows rather than write them.
  void MakeRoomForHeldWrites(Integer HeldLimit = 0);
  // How many modified buffers Size bytes hold between posts, counted as the cache limit counts them; at least
  // the cache limit.
  Integer HeldWriteLimit(Integer Size);
  // Drops every cached buffer, modified or not. A buffer still pinned leaves the cache at once but lives on
  // until its holder releases it.
  void FreeBuffers();
  // Shrinks the cache back to GetMaxBufferCount (after a transaction grew it).
  void TrimBuffers();
  // Shrinks the cache to Count buffers, writing modified ones only when no clean one is left to drop.
  void TrimBuffersTo(Integer Count);
  Int64 GetFileEnd();

  // The cache limit rule of the three table files: SizeSetting / (DataSize + kBufferOverheadSize) buffers
  // (CountSetting when DataSize is 0), at most CountSetting and at least 1.
  static Integer BufferCountForSettings(Integer SizeSetting, LongWord CountSetting, Integer DataSize);

  // The held size of a transaction's modified buffers, kTransactionHeldSize unless set.
  void SetTransactionHeldSize(Integer Bytes) { FTransactionHeldSize = Bytes; }
  // The modified units a transaction's spill holds, out of memory.
  Integer SpilledCount() const { return FSpill.Count(); }

  Integer CachedCount() const { return FBuffers.Size(); }
  // The modified buffers in memory (those spilled not counted).
  Integer ModifiedCount() const { return FModifiedCount; }
  Integer CacheCapacity() const { return FCapacity; }
  Integer MaxReadAhead() const { return FMaxReadAhead; }
  // The buffer used last, and the one a full cache would reuse first if it is not pinned (the recency list
  // holds the clean buffers only).
  TBuffer* MostRecent() const { return FRecent[0]; }
  TBuffer* LeastRecent() const;
  // The cached buffer of unit Number, or null; neither pins nor counts as a use.
  TBuffer* FindCached(Integer Number) const;
  // The cached buffer of unit Number pinned once and counted as a use, as GetBuffer gives a unit the cache
  // holds; null, with nothing pinned, when it does not hold it.
  TBuffer* PinCached(Integer Number);
  // Marks a cached buffer used without pinning it or counting a use (the most recent one too, which a read
  // leaves unmarked): units read ahead of a walk stay then as long as those it used, instead of being the
  // first to go once the search for a buffer to reuse has moved every used one to the most recent end.
  void MarkUsed(TBuffer* Buffer) { Buffer->FUsed = true; }
  // A cached buffer that is neither pinned nor modified becomes the first that a full cache reuses, unmarked:
  // a walk that reads more units than the cache holds hands back those it has passed, instead of pushing out
  // the ones read before it (which the next walk meets first). Nothing for any other buffer.
  void ReuseFirst(TBuffer* Buffer);
  // A cached buffer that is not modified becomes the most recent one, unmarked, as a read from the file
  // leaves the unit it reads: a walk that reads its next unit ahead keeps the one it stands on most recent, so
  // that its uses there mark nothing, and takes the unit read ahead as its own read once it reaches it.
  // Marks left on the units a walk has passed would give each of them a second stay over the units cached
  // before the walk. Nothing for a modified buffer, or one the cache does not hold.
  void MakeMostRecent(TBuffer* Buffer);
  // Asks the processor to fetch what reading the cached units of Numbers touches (each buffer and its
  // data), so that many scattered reads wait for memory together rather than one after another. Changes
  // nothing.
  void PrefetchCached(const Integer* Numbers, size_t Count) const;
  // Units First.. First + Count - 1 as GetBuffer would give them, GetBufferDataSize() bytes each into To, but
  // none taken into the cache: a cached unit from its buffer, the others from one read of the file. For a
  // scan that reads the file once, whose units would only push out those the cache holds. REQUIRES: the
  // units lie in the file (First >= 1, First + Count - 1 <= GetBufferCount()); the caller holds the table's
  // read lock and has made its change check.
  void CopyUnits(Integer First, Integer Count, Byte* To);

 private:
  friend class TBuffer;
  // A cached buffer's Modified flag changed: it joins or leaves the modified list.
  void ModifiedChanged(TBuffer* Buffer);
  void LinkModified(TBuffer* Buffer);
  void UnlinkModified(TBuffer* Buffer);
  void AddCached(TBuffer* Buffer);
  void RemoveCached(TBuffer* Buffer);
  void LinkMostRecent(TBuffer* Buffer);
  void Unlink(TBuffer* Buffer);
  void MoveToMostRecent(TBuffer* Buffer);
  // A use of a cached buffer: it becomes the most recent one without the list being relinked.
  void NoteUse(TBuffer* Buffer);
  void ForgetRecent(const TBuffer* Buffer);
  TBuffer* FindFreeBuffer();
  // A buffer for unit Number at the most recent end, cleared, not yet in the sorted list.
  TBuffer* NewBuffer(Integer Number, Integer IndexSlot);
  // Takes Buffer out of the cache and its lists and frees it.
  void DropBuffer(TBuffer* Buffer);
  // Reads Count units from Number in Direction into the cache; of the units besides Number, only those the
  // cursor keeps (all without one).
  void ReadBuffers(Integer Number, Integer Count, Integer Direction, Integer IndexSlot, TBufferCursor* Cursor);
  // Inside a transaction whose modified buffers reach its held size: writes those used longest ago (a quarter
  // of the held size, none pinned or in the read window) into the spill and frees them. False, with every
  // buffer as it was, when the spill cannot be made or written.
  bool SpillModified();
  // Unit Number from the spill into the cache, modified, as a read from the file gives a unit. REQUIRES: the
  // spill holds it.
  TBuffer* TakeSpilled(Integer Number, Integer IndexSlot);
  // Writes the units the spill holds into the file, in runs; true when there were any.
  bool WriteSpilled();
  // The modified buffers a write pass may write into FWriteList (unpinned, outside the read window); false
  // for a pinned one unless TolerantPinned.
  bool ListWritableModified(bool TolerantPinned);
  // Writes FWriteList in runs of consecutive units; true when anything was written.
  bool WriteListed();
  void WriteRun(size_t First, size_t Count, Integer Size, Int64 DataOffset);
  // FWriteList's Count units from First as the file holds them, in FWriteBuffer one after another, Size bytes
  // each: the bytes they take.
  size_t PackListed(size_t First, size_t Count, Integer Size);
  void FreeReleasedDetached();

  TBufferTable* FTable;
  std::vector<Byte> FReadBuffer;
  Integer FReadWindowSize = 0;
  Int64 FReadWindowOffset = 0;
  std::vector<Byte> FWriteBuffer;
  TBuffer* FMostRecent = nullptr;
  TBuffer* FLeastRecent = nullptr;
  // The buffers used last, the most recent first (null past the last): a read of one of them finds it here.
  static constexpr size_t kRecentSlots = 4;
  TBuffer* FRecent[kRecentSlots] = {};
  TBufferIndex FBuffers;                           // every cached buffer by Number
  TBuffer* FFirstModified = nullptr;               // the cached buffers that are modified, in no order
  Integer FModifiedCount = 0;
  LongWord FUseClock = 0;  // counts the uses of cached buffers
  Integer FCapacity = 1;  // the cache limit
  std::vector<TBuffer*> FWriteList;
  Integer FMaxReadAhead = 1;
  std::vector<TBuffer*> FDetached;  // dropped while pinned
  TTableJournal* FJournal = nullptr;
  Integer FJournalFileNo = 0;
  bool FHoldWrites = false;
  // The bound of the last MakeRoomForHeldWrites: below it a full cache outside a post grows rather than write.
  Integer FHeldLimit = 0;
  // The units the last SaveModifiedForJournal saved, ascending.
  std::vector<Integer> FSavedNumbers;
  TUnitSpill FSpill;
  Integer FTransactionHeldSize = kTransactionHeldSize;
};
