/*
 * Maps the blocks of a table's BLOB file between their stored form and cached objects, and keeps
 * the file header that counts those blocks and heads the free list. A block is deciphered and
 * split into header fields and data on loading, and joined and enciphered again on saving. The
 * header stays in memory in plain form: changes there set a modified flag, and WriteHeader later
 * stores an enciphered copy. Open checks block size and header before the cache is set up, since
 * block numbers and file positions are derived from both. Value buffers are separate, holding
 * whole values that are compressed or expanded in memory.
 */
#include "db/storage/blob_file.h"

#include <algorithm>
#include <cstring>

#include "db/storage/engine_error.h"
#include "db/storage/storage_engine.h"

namespace {

// The used-byte count is 16-bit, so no block holds more data than that.
constexpr Integer kMaxBlockDataSize = 65535;

}  // namespace

// ---- TBlock ----

TBlock::TBlock(TBlobFile* Owner) : TBuffer(Owner), FBlobFile(Owner) {}

void TBlock::Assign(const TBuffer& Other) {
  TBuffer::Assign(Other);
  // A source that is a plain TBuffer has no block header to give, so this block's own header
  // fields then stay as they were.
  if (const auto* block = dynamic_cast<const TBlock*>(&Other)) {
    FPrior = block->FPrior;
    FNextBlock = block->FNextBlock;
    FUsed = block->FUsed;
    FStamp = block->FStamp;
    FBlobSize = block->FBlobSize;
  }
}

void TBlock::Clear(Integer IndexSlot) {
  TBuffer::Clear(IndexSlot);
  FPrior = 0;
  FNextBlock = 0;
  FUsed = 0;
  FStamp = 0;
  FBlobSize = 0;
}

void TBlock::LoadFrom(const Byte* Raw) {
  const Integer size = FBlobFile->GetBufferSize();
  // Deciphering works in place, so it runs on a private copy and the caller's raw bytes stay
  // unchanged.
  std::vector<Byte> block(Raw, Raw + size);
  if (FBlobFile->Owner()->IsEncrypted()) FBlobFile->Owner()->DecryptBuffer(block.data(), size);
  FPrior = HeaderInt32(block.data(), kBlockPrior);
  FNextBlock = HeaderInt32(block.data(), kBlockNext);
  FUsed = HeaderWord(block.data(), kBlockUsed);
  FStamp = HeaderInt32(block.data(), kBlockStamp);
  FBlobSize = HeaderInt32(block.data(), kBlockBlobSize);
  TBuffer::LoadFrom(block.data() + kBlockHeaderSize);
}

void TBlock::SaveTo(Byte* Raw) {
  SetHeaderInt32(Raw, kBlockPrior, FPrior);
  SetHeaderInt32(Raw, kBlockNext, FNextBlock);
  SetHeaderWord(Raw, kBlockUsed, FUsed);
  SetHeaderInt32(Raw, kBlockStamp, FStamp);
  SetHeaderInt32(Raw, kBlockBlobSize, FBlobSize);
  TBuffer::SaveTo(Raw + kBlockHeaderSize);
  // Enciphering comes last because header and data form one unit; afterwards Raw no longer holds
  // readable fields.
  if (FBlobFile->Owner()->IsEncrypted()) FBlobFile->Owner()->EncryptBuffer(Raw, FBlobFile->GetBufferSize());
}

void TBlock::SetPriorBlock(Integer Value) {
  if (FPrior == Value) return;
  FPrior = Value;
  SetModified(true);
}

void TBlock::SetNextBlock(Integer Value) {
  if (FNextBlock == Value) return;
  FNextBlock = Value;
  SetModified(true);
}

void TBlock::SetUsedSize(Word Value) {
  if (FUsed == Value) return;
  FUsed = Value;
  SetModified(true);
}

void TBlock::SetBlobStamp(Integer Value) {
  if (FStamp == Value) return;
  FStamp = Value;
  SetModified(true);
}

void TBlock::SetBlobSize(Integer Value) {
  if (FBlobSize == Value) return;
  FBlobSize = Value;
  SetModified(true);
}

void TBlock::CheckRange(Integer Offset, Integer Count) const {
  // The sum is taken in 64 bits, so an Offset near the Integer maximum cannot wrap to a negative
  // number and pass. The limit is the block's capacity, not its used size.
  if (Offset < 0 || Count < 0 || static_cast<Int64>(Offset) + Count > DataSize()) {
    FBlobFile->RaiseFileError(kInvalidBlobLengthCode);
  }
}

Integer TBlock::ReadData(Integer Offset, Integer Count, void* Destination) const {
  CheckRange(Offset, Count);
  // A used count read from a damaged block may claim more than the block holds.
  const Integer used = std::min<Integer>(FUsed, DataSize());
  // Reading past the used bytes is not an error but gives a short count. With 100 bytes used,
  // Offset 80 and Count 50 copy 20 bytes, and Offset 120 copies none.
  const Integer copied = std::max(0, std::min(Count, used - Offset));
  if (copied > 0) std::memcpy(Destination, Data() + Offset, static_cast<size_t>(copied));
  return copied;
}

Integer TBlock::WriteData(Integer Offset, Integer Count, const void* Source) {
  CheckRange(Offset, Count);
  if (Count > 0) std::memcpy(Data() + Offset, Source, static_cast<size_t>(Count));
  // The used size is set, not raised to a maximum: writing 10 bytes at offset 0 of a block with
  // 200 used leaves 10 used. A block filled in pieces must therefore be written in ascending
  // order. The cast to Word relies on Open refusing block sizes with more than 65535 data bytes.
  FUsed = static_cast<Word>(Offset + Count);
  SetModified(true);
  return Count;
}

// ---- TBlobFile ----

TBlobFile::TBlobFile(TTableFileOwner* Table)
    : TBufferedFile(Table), FOwner(Table), FHeader(kTableHeaderSize, 0) {}

TBlobFile::~TBlobFile() {
  try {
    // Closing here, while the object is still a TBlobFile, lets virtual calls made during the
    // close reach this class's overrides; from the base destructor they no longer would.
    Close();
  } catch (...) {
    // A destructor cannot report: what could not be written is dropped with the cache below.
  }
}

void TBlobFile::Open() {
  TBufferedFile::Open();
  std::fill(FHeader.begin(), FHeader.end(), 0);
  try {
    const Integer blockSize = FOwner->GetBlobBlockSize();
    // At least one data byte must remain after the 18-byte block header, and the data must fit the
    // 16-bit used count, so sizes 19 to 65553 pass.
    if (blockSize <= kBlockHeaderSize || blockSize - kBlockHeaderSize > kMaxBlockDataSize) {
      RaiseFileError(kInvalidBlobBlockSizeCode);
    }
    if (GetSize() < kTableHeaderSize) RaiseFileError(kHeaderCorruptCode);
    ReadHeader();
    CheckTableHeaderFormat(FHeader.data(), *this);
  } catch (...) {
    // A failed open leaves no half-accepted header behind: it is zeroed and the file closed before
    // the error goes on to the caller.
    std::fill(FHeader.begin(), FHeader.end(), 0);
    TBufferedFile::Close();
    throw;
  }
  InitCache();
}

void TBlobFile::CreateFile() {
  TBufferedFile::CreateFile();
  InitTableHeader(FHeader.data());
  FHeaderModified = true;
}

TBuffer* TBlobFile::NewBufferObject() { return new TBlock(this); }

void TBlobFile::RaiseBuffersCorrupt() { RaiseFileError(kBlobBuffersCorruptCode); }

void TBlobFile::CheckCanGrow() {
  if (GetFileEnd() > StorageEngine().Limits().MaxFileSize) RaiseFileError(kTableFullCode);
}

void TBlobFile::AfterAppend() {
  // The appended block takes the current next number, so raising it by one also raises the block
  // count and the computed file end.
  SetHeaderInt32(FHeader.data(), kHeaderNextUnit, GetNextBlockNumber() + 1);
  FHeaderModified = true;
}

Integer TBlobFile::GetMaxBufferCount() {
  const TStorageSettings& s = StorageEngine().Settings();
  return BufferCountForSettings(s.MaxTableBlobBufferSize, s.MaxTableBlobBufferCount, GetBufferDataSize());
}

Integer TBlobFile::GetBufferSize() { return FOwner->GetBlobBlockSize(); }

Integer TBlobFile::GetBufferDataSize() { return std::max(FOwner->GetBlobBlockSize() - kBlockHeaderSize, 0); }


Integer TBlobFile::GetReadAheadCount(TBufferCursor* Cursor, Integer /*Direction*/) {
  if (Cursor == nullptr) return 1;
  return std::max(std::min(Cursor->GetBlobReadAheadCount(MaxReadAhead()), MaxReadAhead()), 1);
}

void TBlobFile::ReadHeader() {
  {
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    Read(FHeader.data(), kTableHeaderSize);
  }
  // The stored header is enciphered as a whole, so no field can be read before this step. Unsaved
  // header changes in memory have already been overwritten by the read.
  if (FOwner->IsEncrypted()) FOwner->DecryptBuffer(FHeader.data(), kTableHeaderSize);
  FHeaderModified = false;
}

bool TBlobFile::WriteHeader(bool Force) {
  if (!Force && !FHeaderModified) return false;
  // The counter rises on forced writes too, which is what lets ReadHeaderChanged notice them. It
  // is raised in FHeader itself, before the copy is taken, so memory and file agree.
  SetHeaderInt32(FHeader.data(), kHeaderUpdateCounter, GetUpdateCounter() + 1);
  FHeader[kBlobHeaderChangedMark] = FHeaderModified ? 1 : 0;
  // A copy is enciphered because FHeader must stay plain for the getters.
  std::vector<Byte> image(FHeader);
  if (FOwner->IsEncrypted()) FOwner->EncryptBuffer(image.data(), kTableHeaderSize);
  {
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    Write(image.data(), kTableHeaderSize);
  }
  FOwner->MarkWritten();
  // Cleared only after the write has returned, so a write that throws leaves the header marked for
  // another attempt.
  FHeaderModified = false;
  return true;
}

// Works out the file end from a header as stored, without touching FHeader. With 1024-byte blocks
// and next number 4, three blocks exist and the end is 512 + 3 * 1024 = 3584. A next number below
// 1 cannot be valid and gives -1.
Int64 TBlobFile::FileEndByStoredHeader(const Byte* Header) {
  std::vector<Byte> plain(Header, Header + kTableHeaderSize);
  if (FOwner->IsEncrypted()) FOwner->DecryptBuffer(plain.data(), kTableHeaderSize);
  const Integer next = HeaderInt32(plain.data(), kHeaderNextUnit);
  if (next < 1) return -1;
  return kTableHeaderSize + static_cast<Int64>(next - 1) * GetBufferSize();
}

// Changes only the header in memory. A later WriteHeader raises the counter once more: from 7,
// this call makes it 8 and the write stores 9.
void TBlobFile::TouchHeader() {
  SetHeaderInt32(FHeader.data(), kHeaderUpdateCounter, GetUpdateCounter() + 1);
  FHeaderModified = true;
  FOwner->MarkWritten();
}

void TBlobFile::Truncate() {
  // Blocks cached from beyond the cut must never be written back over the emptied file.
  FreeBuffers();
  TBufferedFile::Truncate();
  FHeader[kHeaderFormat] = kTableFormatVersion;
  SetHeaderInt32(FHeader.data(), kHeaderUpdateCounter, 0);
  SetHeaderInt32(FHeader.data(), kHeaderNextUnit, 1);
  SetHeaderInt32(FHeader.data(), kHeaderFreeHead, 0);
  FHeaderModified = true;
}

void TBlobFile::VerifyHeader() {
  const Integer head = GetFreeBlockHead();
  // Valid heads run from 0, meaning no free block, to the block count: with next number 4 that is
  // 0 to 3.
  if (head < 0 || head > GetBufferCount()) RaiseFileError(kHeaderCorruptCode);
  // A file shorter than the blocks its header counts has lost blocks, and would put the next new one far past
  // its end.
  if (GetBufferCount() < 0 || GetSize() < GetFileEnd()) RaiseFileError(kHeaderCorruptCode);
}

bool TBlobFile::VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) {
  bool sound = true;
  auto report = [&](const AnsiString& message) {
    sound = false;
    if (Cursor != nullptr) Cursor->LogMaintenance(VerifyOnly ? message : message + ", error fixed");
  };
  const Int64 blockSize = GetBufferSize();
  const Int64 size = GetSize();
  // Counts complete blocks only. With 1024-byte blocks, a 3012-byte file has 2500 bytes after the
  // header: 2 whole blocks and a 452-byte remainder, so the seek below goes to 2560.
  const Int64 wholeBlocks = size > kTableHeaderSize && blockSize > 0 ? (size - kTableHeaderSize) / blockSize : 0;
  if (size > kTableHeaderSize && blockSize > 0 && (size - kTableHeaderSize) % blockSize != 0) {
    report("BLOB blocks not aligned on even block size boundaries");
    if (!VerifyOnly) {
      FreeBuffers();
      {
        TFileAccessGuard guard(*this);
        Seek(0, kTableHeaderSize + wholeBlocks * blockSize);
        Write(nullptr, 0);
      }
      FOwner->MarkWritten();
      if (FOwner->ForceBufferFlush()) FlushToDisk();
    }
  }
  // The count is settled before the free head is checked, because GetBufferCount is derived from
  // it; in repair mode the head is thus judged against the corrected count.
  if (wholeBlocks + 1 != GetNextBlockNumber()) {
    report("Physical BLOB block count not correct");
    if (!VerifyOnly) SetHeaderInt32(FHeader.data(), kHeaderNextUnit, static_cast<Integer>(wholeBlocks + 1));
  }
  const Integer head = GetFreeBlockHead();
  if (head < 0 || head > GetBufferCount()) {
    report("Invalid free BLOB block pointer in header");
    // Dropping the head gives up the whole free list, and GetFreeBlockNumber then answers with the
    // next block number.
    if (!VerifyOnly) SetHeaderInt32(FHeader.data(), kHeaderFreeHead, 0);
  }
  if (!VerifyOnly) {
    FHeader[kHeaderFormat] = kTableFormatVersion;
    FHeaderModified = true;
  }
  // False means something was wrong, even when repair has just corrected it.
  return sound;
}

bool TBlobFile::ReadHeaderChanged() {
  const Integer before = GetUpdateCounter();
  ReadHeader();
  return GetUpdateCounter() != before;
}

// Only names the block to take; it neither unlinks the block from the free list nor raises the
// next number.
Integer TBlobFile::GetFreeBlockNumber() const {
  const Integer head = GetFreeBlockHead();
  return head != 0 ? head : GetNextBlockNumber();
}

Integer TBlobFile::GetFreeBlockHead() const { return HeaderInt32(FHeader.data(), kHeaderFreeHead); }

void TBlobFile::SetFreeBlockHead(Integer Value) {
  if (GetFreeBlockHead() == Value) return;
  SetHeaderInt32(FHeader.data(), kHeaderFreeHead, Value);
  FHeaderModified = true;
}

Integer TBlobFile::GetNextBlockNumber() const { return HeaderInt32(FHeader.data(), kHeaderNextUnit); }

void TBlobFile::GetHeader(Byte* Header) const { std::memcpy(Header, FHeader.data(), kTableHeaderSize); }

// Takes the bytes as they are, without deciphering, unlike ReadHeader. They replace any unsaved
// change, so nothing is left to write.
void TBlobFile::ReadRemoteHeader(const Byte* Header) {
  std::memcpy(FHeader.data(), Header, kTableHeaderSize);
  FHeaderModified = false;
}

// ---- TBlobBuffer ----

TBlobBuffer::TBlobBuffer(TBufferCursor* Cursor) : Cursor(Cursor) {}

void TBlobBuffer::SetSize(Integer Size) {
  // A negative size counts as 0 and empties the value.
  const size_t size = static_cast<size_t>(std::max(Size, 0));
  if (size == Data.size()) return;
  Modified = true;
  Data.resize(size, 0);
}

// Nothing in the buffer records whether Data is packed or plain, so calls must be paired with
// Decompress: a second call would pack the packed bytes again. Modified is left alone.
void TBlobBuffer::Compress() {
  if (Field == nullptr || Field->CompressionLevel == 0 || Data.empty()) return;
  std::vector<Byte> packed;
  StorageEngine().DoCompress(Data.data(), static_cast<Integer>(Data.size()), packed, Field->CompressionLevel);
  Data.swap(packed);
}

void TBlobBuffer::Decompress() {
  if (Field == nullptr || Field->CompressionLevel == 0 || Data.empty()) return;
  // The unpacked size is not stored. The format never unpacks to more than 1032 times its packed size, so
  // the room starts small and doubles up to that bound: a damaged value costs a few tries, never a huge
  // allocation on a guess.
  const Int64 packed = static_cast<Int64>(Data.size());
  // The cap keeps every attempted size within Integer. For 100 packed bytes the bound is 104224:
  // the first try has 65536 bytes of room, and the second gets 104224 rather than the doubled
  // 131072.
  const Int64 bound = std::min<Int64>(packed * 1032 + 1024, 0x7FFFFFFE);
  Int64 room = std::min<Int64>(std::max<Int64>(packed * 4, 65536), bound);
  std::vector<Byte> unpacked;
  for (;;) {
    try {
      StorageEngine().DoDecompress(Data.data(), static_cast<Integer>(packed), unpacked, static_cast<Integer>(room));
      break;
    } catch (const EEngineError& e) {
      // Only a decompression error with room still below the bound earns another try; anything
      // else goes to the caller, with Data not yet swapped.
      if (e.ErrorCode() != kDecompressErrorCode || room >= bound) throw;
      room = std::min(room * 2, bound);
    }
  }
  Data.swap(unpacked);
}
