// TBlobFile: the BLOB file of a table (".blb"), a 512-byte header and fixed-size blocks numbered from 1; one
// value is a chain of blocks whose first block the record's BLOB field names. TBlock is one block in the
// file's cache, TBlobBuffer one value as a cursor holds it in memory. The file belongs to one table
// (TTableFileOwner), which gives it the block size and the cipher, and is used by that table's thread; the
// chains themselves are read, written and checked by the cursor.
//
// Header (little-endian; enciphered as one unit when the table is encrypted):
//
// | offset | size | item                                                                      |
// |--------|------|---------------------------------------------------------------------------|
// | 0-28   |      | update counter, format 6, signature digest, free-block head (table_header.h) |
// | 29     | 4    | next block number; 1 in an empty file                                     |
// | 33     | 1    | header-changed mark: 1 when written because it changed, 0 when forced     |
// | 34     | 478  | reserved, 0                                                               |
//
// Block n at 512 + (n - 1) x block size, enciphered as one unit (a tail of block size mod 8 bytes stays plain):
//
// | offset | size     | item                                                                  |
// |--------|----------|-----------------------------------------------------------------------|
// | 0      | 4        | previous block of the chain (0 in the first block)                    |
// | 4      | 4        | next block of the chain (0 in the last); in a free block the next free |
// | 8      | 2        | data bytes used in this block                                         |
// | 10     | 4        | BLOB stamp of the value, in the first block (0 in the others)         |
// | 14     | 4        | total size of the value, in the first block (0 in the others)         |
// | 18     | size-18  | data                                                                  |
#pragma once

#include <vector>

#include "db/storage/field_keys.h"
#include "db/storage/system_services.h"
#include "db/storage/table_header.h"

constexpr Integer kBlobHeaderChangedMark = 33;
constexpr Integer kBlockHeaderSize = 18;
constexpr Integer kBlockPrior = 0;
constexpr Integer kBlockNext = 4;
constexpr Integer kBlockUsed = 8;
constexpr Integer kBlockStamp = 10;
constexpr Integer kBlockBlobSize = 14;

constexpr Word kBlobBuffersCorruptCode = 8963;  // "BLOB block buffers corrupt in the table '%s'"
constexpr Word kInvalidBlobLengthCode = 10029;  // "Invalid BLOB length in the table '%s'"
constexpr Word kInvalidBlobBlockSizeCode = 9498;  // "Too many BLOB fields or invalid BLOB block size ..."

class TBlobFile;

// One block in the cache: the 18-byte block header in fields, and block size - 18 data bytes. Setters mark
// the block modified only when the value changes.
class TBlock : public TBuffer {
 public:
  explicit TBlock(TBlobFile* Owner);

  // Also copies the block header.
  void Assign(const TBuffer& Other) override;
  // Also zeroes the block header.
  void Clear(Integer IndexSlot) override;
  // Deciphers the raw block when the table is encrypted, then takes its header and data.
  void LoadFrom(const Byte* Raw) override;
  // Gives the header and data out, then enciphers the raw block when the table is encrypted.
  void SaveTo(Byte* Raw) override;

  Integer GetPriorBlock() const { return FPrior; }
  void SetPriorBlock(Integer Value);
  Integer GetNextBlock() const { return FNextBlock; }
  void SetNextBlock(Integer Value);
  Word GetUsedSize() const { return FUsed; }
  // REQUIRES: Value at most the block's data size.
  void SetUsedSize(Word Value);
  Integer GetBlobStamp() const { return FStamp; }
  void SetBlobStamp(Integer Value);
  Integer GetBlobSize() const { return FBlobSize; }
  void SetBlobSize(Integer Value);

  // Copies the used bytes from Offset on, at most Count, into Destination and returns how many it copied.
  // Offset + Count beyond the block's data size raises 10029.
  Integer ReadData(Integer Offset, Integer Count, void* Destination) const;
  // Copies Count bytes to Offset; the used size becomes Offset + Count. Offset + Count beyond the block's data
  // size raises 10029. Returns Count.
  Integer WriteData(Integer Offset, Integer Count, const void* Source);

 private:
  void CheckRange(Integer Offset, Integer Count) const;

  TBlobFile* FBlobFile;
  Integer FPrior = 0;
  Integer FNextBlock = 0;
  Word FUsed = 0;
  Integer FStamp = 0;
  Integer FBlobSize = 0;
};

class TBlobFile final : public TBufferedFile {
 public:
  // REQUIRES: Table outlives the file.
  explicit TBlobFile(TTableFileOwner* Table);
  ~TBlobFile() override;

  TTableFileOwner* Owner() const { return FOwner; }

  // Opens and validates: 9498 for a block size the table cannot have, 8961 for a file shorter than its
  // header, 12035/12036 for another format or signature.
  void Open() override;
  // Creates the file with an empty header (format 6, current signature, next block 1, modified).
  void CreateFile() override;

  TBuffer* NewBufferObject() override;
  [[noreturn]] void RaiseBuffersCorrupt() override;
  void CheckCanGrow() override;
  void AfterAppend() override;
  Integer GetMaxBufferCount() override;
  Integer GetMaxReadAhead() override { return 1; }
  Integer GetBufferSize() override;
  Integer GetBufferDataSize() override;
  Int64 GetDataOffset() override { return kTableHeaderSize; }
  Integer GetBufferCount() override { return GetNextBlockNumber() - 1; }
  Integer GetUpdateCounter() override { return HeaderInt32(FHeader.data(), kHeaderUpdateCounter); }
  Integer GetRecentScanDepth() override { return 4; }
  Integer GetCapacityStep() override { return 32; }
  Integer GetReadAheadCount(TBufferCursor* Cursor, Integer Direction) override;
  void ReadHeader() override;
  bool WriteHeader(bool Force) override;
  Int64 FileEndByStoredHeader(const Byte* Header) override;
  void TouchHeader() override;
  void Truncate() override;
  // 8961 unless the free head is 0 or a block of the file.
  void VerifyHeader() override;
  bool VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) override;
  bool ReadHeaderChanged() override;

  // The free head when not 0, else the next block number.
  Integer GetFreeBlockNumber() const;
  Integer GetFreeBlockHead() const;
  void SetFreeBlockHead(Integer Value);
  Integer GetNextBlockNumber() const;
  bool HeaderModified() const { return FHeaderModified; }
  void GetHeader(Byte* Header) const;
  // Takes the 512-byte header a server sent.
  void ReadRemoteHeader(const Byte* Header);

 private:
  TTableFileOwner* FOwner;
  std::vector<Byte> FHeader;
  bool FHeaderModified = false;
};

// Open modes of a BLOB buffer.
constexpr Byte kBlobOpenRead = 1;
constexpr Byte kBlobOpenWrite = 2;
constexpr Byte kBlobOpenWithRecord = 3;

// One BLOB value of one record as a cursor holds it. The cursor owns it and sets the items it keeps; the
// value bytes are the decompressed value.
class TBlobBuffer : public TSafeObject {
 public:
  explicit TBlobBuffer(TBufferCursor* Cursor);

  // Resizes the value, zero-filled when growing, and marks it modified when the size changes.
  void SetSize(Integer Size);
  Integer Size() const { return static_cast<Integer>(Data.size()); }
  void AddRef() { ++RefCount; }
  void Release() {
    if (RefCount > 0) --RefCount;
  }
  // The backup becomes an exact copy of the value.
  void SaveOriginal() { Original = Data; }
  // With the field's compression level above 0 and a value that is not empty, the value is replaced by its
  // compressed form, or by its decompressed form (15001 / 15002 on failure).
  void Compress();
  void Decompress();

  TBufferCursor* Cursor;
  const TFieldDescriptor* Field = nullptr;
  bool Modified = false;
  Integer BlobStamp = 0;
  Integer FirstBlock = 0;
  Integer RecordNumber = 0;
  Byte OpenMode = kBlobOpenRead;
  bool AutoRelease = false;
  LongWord ServerHandle = 0;
  Word RefCount = 0;
  std::vector<Byte> Data;
  std::vector<Byte> Original;
};
