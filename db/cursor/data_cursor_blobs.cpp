// TDataCursor: the BLOB fields of record buffers. A cursor opens a BLOB into a TBlobBuffer, reads and writes
// its bytes in memory and writes changed BLOBs back to their block chains when the record is written. A record
// buffer names an open BLOB by the negated 4-byte handle of its buffer (the table of live engine objects finds
// it), never by its address; the cursor's OpenBlobs list decides which handles this cursor may use.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/buffered_file.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr size_t kMaxOpenBlobs = 128;

// The local read lock of one BLOB call, given back on every exit.
class TBlobReadLock {
 public:
  explicit TBlobReadLock(TDataCursor& Cursor) : FCursor(Cursor.IsRemote() ? nullptr : &Cursor) {
    if (FCursor != nullptr) FCursor->BeginRead();
  }
  ~TBlobReadLock() {
    if (FCursor != nullptr) FCursor->EndRead();
  }
  TBlobReadLock(const TBlobReadLock&) = delete;
  TBlobReadLock& operator=(const TBlobReadLock&) = delete;

 private:
  TDataCursor* FCursor;
};

}  // namespace

// ---- Field access ----

const TFieldDescriptor* TDataCursor::BlobFieldDefinition(Integer FieldNo, bool ByTable) {
  const TFieldDescriptor* f = ByTable ? GetTableFieldDefinition(FieldNo) : GetFieldDefinition(FieldNo);
  if (f == nullptr) RaiseCursorError(ROVADA_OUTOFRANGE, IntToStr(FieldNo));
  if (f->DataType != ftBlob) RaiseCursorError(ROVADA_NOTABLOB, f->Name);
  return f;
}

Integer TDataCursor::BlobReference(const Byte* Record, const TFieldDescriptor* Field) {
  Integer v;
  std::memcpy(&v, Record + Field->Offset + 1, 4);
  return v;
}

void TDataCursor::SetBlobReference(Byte* Record, const TFieldDescriptor* Field, Integer Reference) {
  std::memcpy(Record + Field->Offset + 1, &Reference, 4);
}

TBlobBuffer* TDataCursor::RecordBlob(const Byte* Record, const TFieldDescriptor* Field) {
  const Integer reference = BlobReference(Record, Field);
  return reference < 0 ? GetOpenBlob(reference) : nullptr;
}

bool TDataCursor::FindOpenBlob(const TBlobBuffer* Buffer, Integer& Position) const {
  const auto it = std::find(OpenBlobs.begin(), OpenBlobs.end(), Buffer);
  Position = it == OpenBlobs.end() ? -1 : static_cast<Integer>(it - OpenBlobs.begin());
  return Position >= 0;
}

TBlobBuffer* TDataCursor::GetOpenBlob(Integer Reference) {
  TBlobBuffer* b = nullptr;
  if (Reference < 0) {
    b = TSafeObject::FindHandleAs<TBlobBuffer>(static_cast<LongWord>(NegateHandle(Reference)));
  }
  Integer position = 0;
  if (b == nullptr || !FindOpenBlob(b, position)) RaiseCursorError(ROVADA_INVALIDBLOBHANDLE);
  return b;
}

TBlobBuffer* TDataCursor::WritableBlob(Integer FieldNo, const Byte* Record, bool ByTable) {
  const TFieldDescriptor* f = BlobFieldDefinition(FieldNo, ByTable);
  TBlobBuffer* b = GetOpenBlob(BlobReference(Record, f));
  // A reader's handle never changes the value: the caller would take a lost write for a done one.
  if (b->OpenMode != kBlobOpenWrite) RaiseCursorError(ROVADA_INVALIDBLOBHANDLE);
  return b;
}

void TDataCursor::DeleteOpenBlob(TBlobBuffer* Buffer) {
  Integer position = 0;
  if (FindOpenBlob(Buffer, position)) OpenBlobs.erase(OpenBlobs.begin() + position);
  delete Buffer;
}

std::vector<TBlobBuffer*> TDataCursor::RecordBlobs(const Byte* Record) {
  std::vector<TBlobBuffer*> result;
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TFieldDescriptor* f = GetFieldDefinition(n);
    if (f->DataType != ftBlob || f->NoSpace) continue;
    if (TBlobBuffer* b = RecordBlob(Record, f)) result.push_back(b);
  }
  return result;
}

// ---- Chains ----

bool TDataCursor::LoadBlobChain(TBlobBuffer* Buffer) {
  Buffer->Data.clear();
  if (Buffer->FirstBlock == 0) {
    Buffer->Modified = false;
    return true;
  }
  TBlock* block = nullptr;
  if (Buffer->FirstBlock < 0 || Buffer->FirstBlock > Table->GetBlobBufferCount()) return false;
  if (!GetBlock(Buffer->FirstBlock, 0, block, 0) || block == nullptr) return false;
  if (block->GetBlobStamp() != Buffer->BlobStamp) {
    ReleaseBlock(block);
    CheckTableChanged();
    return false;
  }
  const Integer size = block->GetBlobSize();
  const Integer perBlock = GetBlockDataSize();
  // The stored size is believed only as far as the file's blocks could hold it, and the value grows with the
  // blocks actually read, so a damaged size never makes a buffer larger than the chain.
  const Int64 room = static_cast<Int64>(std::max<Integer>(perBlock, 0)) * Table->GetBlobBufferCount();
  if (size < 0 || size > room) {
    ReleaseBlock(block);
    RaiseCursorError(ROVADA_MEMOCORRUPT);
  }
  std::set<Integer> seen{Buffer->FirstBlock};
  Integer got = 0;
  for (;;) {
    const Integer wanted = std::min(perBlock, size - got);
    if (wanted > 0) {
      Buffer->Data.resize(static_cast<size_t>(got) + static_cast<size_t>(wanted));
      got += block->ReadData(0, wanted, Buffer->Data.data() + got);
      Buffer->Data.resize(static_cast<size_t>(got));
    }
    const Integer next = block->GetNextBlock();
    ReleaseBlock(block);
    block = nullptr;
    if (got >= size || next == 0) break;
    if (next < 0 || next > Table->GetBlobBufferCount() || !seen.insert(next).second) {
      RaiseCursorError(ROVADA_MEMOCORRUPT);
    }
    if (!GetBlock(next, 0, block, 0) || block == nullptr) RaiseCursorError(ROVADA_MEMOCORRUPT);
  }
  if (got < size) RaiseCursorError(ROVADA_ENDOFBLOB);
  Buffer->Modified = false;
  Buffer->Decompress();
  return true;
}

void TDataCursor::WriteBlobChain(TBlobBuffer* Buffer) {
  // The stored form: compressed when the field asks for it; the buffer keeps the plain value.
  std::vector<Byte> plain = Buffer->Data;
  Buffer->Compress();
  std::vector<Byte> bytes;
  bytes.swap(Buffer->Data);
  Buffer->Data.swap(plain);
  const Integer size = static_cast<Integer>(bytes.size());
  const Integer perBlock = GetBlockDataSize();

  const auto getBlock = [&](Integer Number) {
    TBlock* block = nullptr;
    if (Number <= 0 || Number > Table->GetBlobBufferCount() || !GetBlock(Number, 0, block, 0) || block == nullptr) {
      RaiseCursorError(ROVADA_MEMOCORRUPT);
    }
    return block;
  };
  const auto newBlock = [&] {
    TBlock* block = NewBlock();
    if (block == nullptr) RaiseCursorError(ROVADA_MEMOCORRUPT);
    return block;
  };

  // The chain first: existing blocks are followed, missing ones allocated and linked, so that every block
  // the value needs exists before any data byte changes.
  std::vector<Integer> chain;
  if (Buffer->FirstBlock == 0) {
    if (size == 0) {
      Buffer->Modified = false;
      return;
    }
    TBlock* first = newBlock();
    chain.push_back(first->Number());
    ReleaseBlock(first);
    Buffer->FirstBlock = chain.front();
  } else {
    chain.push_back(Buffer->FirstBlock);
  }
  const Integer needed = std::max<Integer>(1, (size + perBlock - 1) / perBlock);
  std::set<Integer> seen{chain.front()};
  while (static_cast<Integer>(chain.size()) < needed) {
    TBlock* last = getBlock(chain.back());
    const Integer next = last->GetNextBlock();
    if (next != 0) {
      ReleaseBlock(last);
      if (next < 0 || next > Table->GetBlobBufferCount() || !seen.insert(next).second) {
        RaiseCursorError(ROVADA_MEMOCORRUPT);
      }
      chain.push_back(next);
      continue;
    }
    TBlock* added = newBlock();
    const Integer number = added->Number();
    added->SetPriorBlock(chain.back());
    added->SetNextBlock(0);
    added->SetBlobStamp(0);
    added->SetBlobSize(0);
    ReleaseBlock(added);
    last->SetNextBlock(number);
    last->SetModified(true);
    ReleaseBlock(last);
    seen.insert(number);
    chain.push_back(number);
  }

  // Data of the later blocks, then of the first block, and its size and stamp last: a write that fails on
  // the way leaves the first block describing the value it held before.
  Integer written = 0;
  for (size_t i = chain.size(); i-- > 1;) {
    const Integer offset = static_cast<Integer>(i) * perBlock;
    const Integer count = std::min(perBlock, size - offset);
    TBlock* block = getBlock(chain[i]);
    written += block->WriteData(0, count, bytes.data() + offset);
    block->SetModified(true);
    ReleaseBlock(block);
  }
  TBlock* first = getBlock(chain.front());
  const Integer firstCount = std::min(perBlock, size);
  written += firstCount > 0 ? first->WriteData(0, firstCount, bytes.data()) : 0;
  if (firstCount == 0) first->SetUsedSize(0);
  first->SetPriorBlock(0);
  first->SetBlobSize(size);
  first->SetBlobStamp(Buffer->BlobStamp);
  first->SetModified(true);
  ReleaseBlock(first);
  if (written < size) RaiseCursorError(ROVADA_ENDOFBLOB);
  Buffer->Modified = false;
}

// ---- Opening and freeing ----

void TDataCursor::OpenBlob(Integer FieldNo, Byte* Record, bool NoRequest, Integer& Size, bool AutoRelease,
                           bool ByTable, Byte Mode) {
  Size = 0;
  TBlobReadLock lock(*this);
  const TFieldDescriptor* f = BlobFieldDefinition(FieldNo, ByTable);
  const Integer reference = BlobReference(Record, f);
  if (reference < 0) {
    TBlobBuffer* open = TSafeObject::FindHandleAs<TBlobBuffer>(static_cast<LongWord>(NegateHandle(reference)));
    Integer position = 0;
    if (open != nullptr && FindOpenBlob(open, position)) {
      if (Mode == kBlobOpenWrite && open->AutoRelease && !AutoRelease) {
        open->AutoRelease = false;
      } else {
        open->AddRef();
      }
      if (Mode == kBlobOpenWrite) open->OpenMode = kBlobOpenWrite;
      Size = open->Size();
      return;
    }
    if (!(IsRemote() && NoRequest)) RaiseCursorError(ROVADA_INVALIDBLOBOFFSET);
  }
  if (OpenBlobs.size() >= kMaxOpenBlobs) RaiseCursorError(ROVADA_OPENBLOBLIMIT);

  auto buffer = std::make_unique<TBlobBuffer>(IsRemote() ? nullptr : BufferCursor());
  // A handle is a positive 32-bit value in the record; one past that range could not be told from a block.
  if (static_cast<Integer>(buffer->Handle()) <= 0) RaiseCursorError(ROVADA_OPENBLOBLIMIT);
  TBlobBuffer* b = buffer.get();
  b->Field = f;
  b->FirstBlock = reference > 0 ? reference : 0;
  b->RecordNumber = GetRecordLink(Record);
  b->OpenMode = Mode;
  b->AutoRelease = AutoRelease;
  std::memcpy(&b->BlobStamp, Record + f->Offset + 5, 4);

  if (IsRemote()) {
    if (!NoRequest) Remote().OpenBlob(b, f, FieldNo, Record, AutoRelease, ByTable, Mode);
  } else if (!LoadBlobChain(b)) {
    // The chain was rewritten since the record was read: the record as it stands now names it.
    TRecord* stored = nullptr;
    const Integer number = b->RecordNumber;
    bool same = false;
    if (number > 0 && number <= Table->GetDataBufferCount() && GetRecord(number, false, kReadNoDirection, stored) &&
        stored != nullptr) {
      const Byte* data = stored->Data();
      same = data[0] != kRecordStatusFree && GetRecordID(data) == GetRecordID(Record);
      if (same) std::memcpy(Record + f->Offset + 1, data + f->Offset + 1, 8);
      ReleaseRecord(stored);
    }
    if (!same) RaiseCursorError(ROVADA_KEYORRECDELETED);
    const Integer fresh = BlobReference(Record, f);
    b->FirstBlock = fresh > 0 ? fresh : 0;
    std::memcpy(&b->BlobStamp, Record + f->Offset + 5, 4);
    if (!LoadBlobChain(b)) RaiseCursorError(ROVADA_MEMOCORRUPT);
  }
  b->AddRef();
  Size = b->Size();
  OpenBlobs.push_back(buffer.release());
  if (!IsRemote()) {
    const TIndexDescriptor text = GetIndexDefinition(kTextIndexSlot);
    for (Integer i = 0; i < kMaxIndexFields; ++i) {
      if (text.FieldNumber(i) == 0) break;
      if (text.FieldNumber(i) == f->FieldNo) b->SaveOriginal();
    }
  }
  SetBlobReference(Record, f, NegateHandle(static_cast<Integer>(b->Handle())));
  Record[f->Offset] = Size > 0 ? 1 : 0;
}

void TDataCursor::FreeBlob(Integer FieldNo, Byte* Record, bool ReleaseOnServer, bool ByTable) {
  const TFieldDescriptor* f = BlobFieldDefinition(FieldNo, ByTable);
  TBlobBuffer* b = GetOpenBlob(BlobReference(Record, f));
  b->Release();
  if (b->RefCount > 0) return;
  if (IsRemote()) {
    const Integer local = BlobReference(Record, f);
    SetBlobReference(Record, f, NegateHandle(static_cast<Integer>(b->ServerHandle)));
    try {
      Remote().FreeBlob(FieldNo, Record, ByTable, ReleaseOnServer);
    } catch (...) {
      // Not freed on the server: the BLOB stays open here, and the record names it by this cursor's handle
      // again (the server's could name another buffer of this process), so that the free can be repeated.
      SetBlobReference(Record, f, local);
      b->AddRef();
      throw;
    }
  }
  SetBlobReference(Record, f, b->FirstBlock);
  DeleteOpenBlob(b);
}

void TDataCursor::FreeAllBlobs(bool All, bool NoRequest) {
  if (IsRemote() && !NoRequest) Remote().FreeAllBlobs(All);
  for (size_t i = OpenBlobs.size(); i-- > 0;) {
    TBlobBuffer* b = OpenBlobs[i];
    if (!All && !b->AutoRelease) continue;
    OpenBlobs.erase(OpenBlobs.begin() + static_cast<std::ptrdiff_t>(i));
    delete b;
  }
}

void TDataCursor::ReleaseRecordBlobs(Byte* Record) {
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TFieldDescriptor* f = GetFieldDefinition(n);
    if (f->DataType != ftBlob || f->NoSpace || BlobReference(Record, f) >= 0) continue;
    TBlobBuffer* b = nullptr;
    try {
      b = GetOpenBlob(BlobReference(Record, f));
    } catch (const EEngineError&) {
      continue;  // freed already (a FreeAllBlobs): nothing left to release
    }
    if (b->Modified && !b->AutoRelease) continue;
    SetBlobReference(Record, f, b->FirstBlock);
    DeleteOpenBlob(b);
  }
}

void TDataCursor::LoadAllBlobs(Byte* Record, bool ByTable) {
  const Integer count = ByTable ? Table->GetFieldCount() : FieldCount;
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDescriptor* f = ByTable ? GetTableFieldDefinitionByIndex(n) : GetFieldDefinition(n);
    if (f == nullptr || f->DataType != ftBlob || f->NoSpace) continue;
    Integer size = 0;
    OpenBlob(ByTable ? f->FieldNo : n, Record, true, size, false, ByTable, kBlobOpenWithRecord);
  }
}

void TDataCursor::ClearRecordBlobs(Byte* Record) {
  const Integer count = Table->GetFieldCount();
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDescriptor* f = GetTableFieldDefinitionByIndex(n);
    if (f == nullptr || f->DataType != ftBlob) continue;
    Integer size = 0;
    // Auto-released: the write of the record that empties them frees them.
    OpenBlob(f->FieldNo, Record, true, size, true, true, kBlobOpenWrite);
    TruncateBlob(f->FieldNo, Record, true, 0);
  }
}

// ---- Reading and writing values ----

void TDataCursor::GetBlob(Integer FieldNo, const Byte* Record, bool ByTable, Integer& Count, Integer Wanted,
                          void* Destination, Integer Offset) {
  Count = 0;
  const TFieldDescriptor* f = BlobFieldDefinition(FieldNo, ByTable);
  TBlobBuffer* b = GetOpenBlob(BlobReference(Record, f));
  if (Offset < 0 || Wanted < 0) RaiseCursorError(ROVADA_INVALIDBLOBOFFSET);
  if (Offset >= b->Size()) return;
  Count = std::min(Wanted, b->Size() - Offset);
  if (Count > 0) std::memcpy(Destination, b->Data.data() + Offset, static_cast<size_t>(Count));
}

void TDataCursor::PutBlob(Integer FieldNo, Byte* Record, bool ByTable, Integer Count, const void* Source,
                          Integer Offset) {
  TBlobBuffer* b = WritableBlob(FieldNo, Record, ByTable);
  if (Offset < 0) RaiseCursorError(ROVADA_INVALIDBLOBOFFSET);
  if (Count < 0 || static_cast<Int64>(Offset) + Count > 0x7FFFFFFF) RaiseCursorError(ROVADA_INVALIDBLOBLEN);
  if (Offset + Count > b->Size()) b->SetSize(Offset + Count);
  if (Count > 0) std::memcpy(b->Data.data() + Offset, Source, static_cast<size_t>(Count));
  b->Modified = true;
  Record[BlobFieldDefinition(FieldNo, ByTable)->Offset] = b->Size() > 0 ? 1 : 0;
}

void TDataCursor::TruncateBlob(Integer FieldNo, Byte* Record, bool ByTable, Integer NewSize) {
  TBlobBuffer* b = WritableBlob(FieldNo, Record, ByTable);
  if (NewSize < 0) RaiseCursorError(ROVADA_INVALIDBLOBLEN);
  if (NewSize < b->Size()) b->SetSize(NewSize);
  if (NewSize == 0) b->Modified = true;
  Record[BlobFieldDefinition(FieldNo, ByTable)->Offset] = b->Size() > 0 ? 1 : 0;
}

void TDataCursor::GetBlobSize(Integer FieldNo, const Byte* Record, bool ByTable, Integer& Size) {
  Size = 0;
  const TFieldDescriptor* f = BlobFieldDefinition(FieldNo, ByTable);
  if (BlobReference(Record, f) == 0) return;
  Size = GetOpenBlob(BlobReference(Record, f))->Size();
}

// ---- References between records and buffers ----

void TDataCursor::CopyBlobReferences(const Byte* Source, Byte* Target, bool ByTable) {
  const Integer count = ByTable ? Table->GetFieldCount() : FieldCount;
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDescriptor* f = ByTable ? GetTableFieldDefinitionByIndex(n) : GetFieldDefinition(n);
    if (f == nullptr || f->DataType != ftBlob || f->NoSpace) continue;
    std::memcpy(Target + f->Offset + 1, Source + f->Offset + 1, 8);
  }
}

void TDataCursor::SyncBlobHandles(Byte* Record, bool Take, bool ByTable) {
  (void)ByTable;
  for (TBlobBuffer* b : RecordBlobs(Record)) {
    if (b->OpenMode == kBlobOpenWithRecord) continue;
    if (Take && b->FirstBlock == 0) continue;  // it keeps its handle until its chain is written
    SetBlobReference(Record, b->Field, b->FirstBlock);
    std::memcpy(Record + b->Field->Offset + 5, &b->BlobStamp, 4);
  }
}

void TDataCursor::StampModifiedBlobs(Byte* Record, bool ByTable) {
  (void)ByTable;
  for (TBlobBuffer* b : RecordBlobs(Record)) {
    if (b->OpenMode == kBlobOpenWithRecord || !b->Modified) continue;
    b->BlobStamp = NextBlobChangeID();
    std::memcpy(Record + b->Field->Offset + 5, &b->BlobStamp, 4);
  }
}

bool TDataCursor::WriteModifiedBlobs(Byte* Record) {
  std::vector<TBlobBuffer*> modified;
  for (TBlobBuffer* b : RecordBlobs(Record)) {
    if (b->OpenMode != kBlobOpenWithRecord && b->Modified) modified.push_back(b);
  }
  if (modified.empty()) return false;
  if (IsRemote()) {
    WritePendingBlobs(Record);
    return true;
  }
  for (TBlobBuffer* b : modified) {
    if (b->RecordNumber != modified.front()->RecordNumber) RaiseCursorError(ROVADA_MEMOCORRUPT);
  }
  for (TBlobBuffer* b : modified) WriteBlobChain(b);
  return true;
}

void TDataCursor::TakeSlotBlobReferences(const Byte* Slot, Byte* Record) {
  const Integer slotNumber = GetRecordLink(Slot);
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TFieldDescriptor* f = GetFieldDefinition(n);
    if (f->DataType != ftBlob || f->NoSpace) continue;
    const Integer slotReference = BlobReference(Slot, f);
    TBlobBuffer* b = RecordBlob(Record, f);
    if (b == nullptr || b->OpenMode == kBlobOpenWithRecord) {
      // Not open for this write: the new record starts from the slot's chain (emptied when it was deleted).
      std::memcpy(Record + f->Offset + 1, Slot + f->Offset + 1, 8);
      continue;
    }
    const Integer slotChain = slotReference > 0 ? slotReference : 0;
    if (b->FirstBlock != slotChain) {
      // The value came from another record's chain (or none): it is written into this slot's own chain, so
      // two records never share one chain.
      b->FirstBlock = slotChain;
      b->Modified = true;
    }
    b->RecordNumber = slotNumber;
  }
}

bool TDataCursor::WriteRecordBlobs(Byte* Record) {
  if (GetBlobFieldCount() == 0) return false;
  StampModifiedBlobs(Record, false);
  const bool written = WriteModifiedBlobs(Record);
  // The stored record names chains only, never a buffer of this process.
  for (TBlobBuffer* b : RecordBlobs(Record)) {
    SetBlobReference(Record, b->Field, b->FirstBlock);
    std::memcpy(Record + b->Field->Offset + 5, &b->BlobStamp, 4);
  }
  FreeAllBlobs(false, true);
  return written;
}

void TDataCursor::CloneBlobField(Integer FieldNo, const Byte* Source, Byte* Target) {
  std::vector<Byte> source(Source, Source + RecordSize);
  Integer size = 0;
  OpenBlob(FieldNo, source.data(), false, size, false, false, kBlobOpenRead);
  std::vector<Byte> bytes(static_cast<size_t>(size));
  Integer count = 0;
  try {
    GetBlob(FieldNo, source.data(), false, count, size, bytes.data(), 0);
  } catch (...) {
    FreeBlob(FieldNo, source.data(), true, false);
    throw;
  }
  FreeBlob(FieldNo, source.data(), true, false);
  const TFieldDescriptor* f = BlobFieldDefinition(FieldNo, false);
  SetBlobReference(Target, f, 0);
  Integer targetSize = 0;
  OpenBlob(FieldNo, Target, false, targetSize, false, false, kBlobOpenWrite);
  PutBlob(FieldNo, Target, false, count, bytes.data(), 0);
}

void TDataCursor::ReadClonedBlobs(Byte* Record) {
  // The reply holds the size and bytes of every BLOB open in the server's cursor, the copy's last and in field
  // order; the copy's fields name the server's buffers. The whole reply is read before anything changes.
  std::vector<std::vector<Byte>> values;
  while (RequestChannel().NextReplyItemLength() >= 0) {
    const Integer size = ReadReplyInteger();
    if (size < 0) RaiseCursorError(ROVADA_INVALIDBLOBLEN);
    if (size > 0 && RequestChannel().NextReplyItemLength() != size) RaiseEngineError(ROVADA_UNCOMPRESS);
    std::vector<Byte> bytes(static_cast<size_t>(size));
    if (size > 0) ReadReplyItem(bytes.data(), size);
    values.push_back(std::move(bytes));
  }
  std::vector<const TFieldDescriptor*> cloned;
  for (Integer n = 1; n <= FieldCount; ++n) {
    const TFieldDescriptor* f = GetFieldDefinition(n);
    if (f->DataType == ftBlob && !f->NoSpace && BlobReference(Record, f) < 0) cloned.push_back(f);
  }
  if (cloned.size() > values.size()) RaiseEngineError(ROVADA_UNCOMPRESS);
  if (OpenBlobs.size() + cloned.size() > kMaxOpenBlobs) RaiseCursorError(ROVADA_OPENBLOBLIMIT);
  // Each becomes a BLOB of this cursor, modified, so that the write of the copy hands its bytes back to the
  // server's buffer.
  size_t value = values.size() - cloned.size();
  for (const TFieldDescriptor* f : cloned) {
    auto buffer = std::make_unique<TBlobBuffer>(nullptr);
    if (static_cast<Integer>(buffer->Handle()) <= 0) RaiseCursorError(ROVADA_OPENBLOBLIMIT);
    TBlobBuffer* b = buffer.get();
    b->Field = f;
    b->OpenMode = kBlobOpenWrite;
    b->ServerHandle = static_cast<LongWord>(NegateHandle(BlobReference(Record, f)));
    std::memcpy(&b->BlobStamp, Record + f->Offset + 5, 4);
    b->Data = std::move(values[value++]);
    b->Modified = true;
    b->AddRef();
    OpenBlobs.push_back(buffer.release());
    SetBlobReference(Record, f, NegateHandle(static_cast<Integer>(b->Handle())));
    Record[f->Offset] = b->Size() > 0 ? 1 : 0;
  }
}

void TDataCursor::WritePendingBlobs(const Byte* Buffer) {
  std::vector<TBlobBuffer*> pending;
  for (TBlobBuffer* b : RecordBlobs(Buffer)) {
    if (b->OpenMode != kBlobOpenWithRecord && b->Modified) pending.push_back(b);
  }
  WriteRequestInteger(static_cast<Integer>(pending.size()));
  for (TBlobBuffer* b : pending) {
    WriteRequestInteger(static_cast<Integer>(b->ServerHandle));
    WriteRequestBool(b->AutoRelease);
    WriteRequestInteger(b->Size());
    WriteRequestItem(b->Data.data(), b->Size());
  }
}
