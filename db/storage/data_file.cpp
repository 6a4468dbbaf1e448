/*
 * Stores a table's records in one file: a fixed header, then one descriptor for each field, then
 * records of equal size numbered from 1. Open reads and checks the header, then the password, then
 * the definitions, and sets up the cache last. After that the counters and options are read and
 * changed in the copy FHeader, and WriteHeader brings them to disk; the definitions have their own
 * flag and write. Records pass through the cache as TRecord buffers, which are decrypted on
 * loading and encrypted on saving. Locks are taken on byte positions counted down from
 * RecordLockTop.
 */
#include "db/storage/data_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "db/storage/engine_error.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

// ---- TRecord ----

TRecord::TRecord(TDataFile* Owner) : TBuffer(Owner) {}

// Inline points at the bytes directly behind this object, which Make has allocated with it.
TRecord::TRecord(TDataFile* Owner, Integer Size, Byte* Inline)
    : TBuffer(Owner, Size, Inline, Size) {}

// Allocates the object and its data as one block, data right after the object, so a record costs
// one allocation. A negative buffer size counts as 0.
TRecord* TRecord::Make(TDataFile* Owner) {
  const Integer size = std::max(Owner->GetBufferDataSize(), 0);
  void* memory = ::operator new(sizeof(TRecord) + static_cast<size_t>(size));
  Byte* inlineData = static_cast<Byte*>(memory) + sizeof(TRecord);
  try {
    return ::new (memory) TRecord(Owner, size, inlineData);
  } catch (...) {
    ::operator delete(memory);
    // Placement new does not give back the raw block when the constructor throws, so it is freed
    // by hand before the error goes on.
    throw;
  }
}

// The base class fills Data() first, then it is decrypted in place, so the cached record is in
// plain form.
void TRecord::LoadFrom(const Byte* Raw) {
  TBuffer::LoadFrom(Raw);
  TDataFile* file = DataFile();
  if (file->IsEncrypted()) file->Owner()->DecryptBuffer(Data(), DataSize());
}

// Encrypts the outgoing bytes in Raw and leaves Data() alone; encrypting the record itself would
// make it unreadable for those who still use it from the cache.
void TRecord::SaveTo(Byte* Raw) {
  TBuffer::SaveTo(Raw);
  TDataFile* file = DataFile();
  if (file->IsEncrypted()) file->Owner()->EncryptBuffer(Raw, DataSize());
}

// The accessors of the record head check the data size first. On a record too short for the item,
// reading gives 0 and writing has no effect.
Byte TRecord::GetStatus() const { return DataSize() > kRecordStatus ? Data()[kRecordStatus] : 0; }

void TRecord::SetStatus(Byte Value) {
  if (DataSize() <= kRecordStatus) return;
  Data()[kRecordStatus] = Value;
  SetModified(true);
}

// The link to the next free record counts only while the status is kRecordStatusFree; for a record
// in another state the result is 0, which also ends the chain.
Integer TRecord::GetNextFree() const {
  if (GetStatus() != kRecordStatusFree || DataSize() < kRecordNextFree + 4) return 0;
  return HeaderInt32(Data(), kRecordNextFree);
}

void TRecord::SetNextFree(Integer Value) {
  SetNextFreeNoModify(Value);
  SetModified(true);
}

// Writes the link whatever the status is, and leaves the modified mark as it was, so by itself it
// does not cause the record to be written.
void TRecord::SetNextFreeNoModify(Integer Value) {
  if (DataSize() >= kRecordNextFree + 4) SetHeaderInt32(Data(), kRecordNextFree, Value);
}

Integer TRecord::GetRecordID() const {
  return DataSize() >= kRecordID + 4 ? HeaderInt32(Data(), kRecordID) : 0;
}

void TRecord::SetRecordID(Integer Value) {
  if (DataSize() < kRecordID + 4) return;
  SetHeaderInt32(Data(), kRecordID, Value);
  SetModified(true);
}

// Hash must have room for kRecordHashSize bytes; they are set to zero if the record is too short
// to hold a hash.
void TRecord::GetRecordHash(Byte* Hash) const {
  if (DataSize() >= kRecordHash + kRecordHashSize) std::memcpy(Hash, Data() + kRecordHash, kRecordHashSize);
  else std::memset(Hash, 0, kRecordHashSize);
}

void TRecord::SetRecordHash(const Byte* Hash) {
  if (DataSize() < kRecordHash + kRecordHashSize) return;
  std::memcpy(Data() + kRecordHash, Hash, kRecordHashSize);
  SetModified(true);
}

// ---- TDataFile: file operations ----

TDataFile::TDataFile(TTableFileOwner* Table) : TBufferedFile(Table), FOwner(Table) {
  // The record ID and the hash sit at fixed places in the head of every record and have no
  // descriptor in the file. These two built-in descriptors let callers treat them like fields; the
  // lookup methods return them by number or by name.
  FRecordIDField.FieldNo = kRecordIDFieldNo;
  FRecordIDField.Name = "RecordID";
  FRecordIDField.DataType = ftInteger;
  FRecordIDField.PhysicalSize = 4;
  FRecordIDField.Offset = kRecordID;
  FRecordHashField.FieldNo = kRecordHashFieldNo;
  FRecordHashField.Name = "RecordHash";
  FRecordHashField.DataType = ftBytes;
  FRecordHashField.SubType = fstHash;
  FRecordHashField.Size = kRecordHashSize;
  FRecordHashField.PhysicalSize = kRecordHashSize;
  FRecordHashField.Offset = kRecordHash;
}

TDataFile::~TDataFile() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report: what could not be written is dropped with the cache below.
  }
}

// Each check protects the next step: the size before the header is read, the format before the
// field count is used, the count before the data offset is computed from it, and the password
// before the definitions are decrypted. After an error the header is zeroed, the definitions are
// emptied and the file is closed, then the error goes on to the caller.
void TDataFile::Open() {
  TBufferedFile::Open();
  FHeader.fill(0);
  ClearDefinitions();
  try {
    // A file cut inside its header or its definitions is corrupt, not merely unreadable.
    const Int64 size = GetSize();
    if (size < kTableHeaderSize) RaiseFileError(kHeaderCorruptCode);
    ReadHeader();
    CheckTableHeaderFormat(FHeader.data(), *this);
    if (GetFieldCount() > kMaxFieldCount) RaiseFileError(kHeaderCorruptCode);
    if (size < GetDataOffset()) RaiseFileError(kHeaderCorruptCode);
    if (IsEncrypted()) FOwner->CheckPassword(FHeader.data() + kDataHeaderPasswordCheck);
    ReadFieldDefinitions();
  } catch (...) {
    FHeader.fill(0);
    ClearDefinitions();
    TBufferedFile::Close();
    throw;
  }
  InitCache();
}

void TDataFile::Close() {
  TBufferedFile::Close();
  ClearDefinitions();
}

// Fills the header in memory only. The modified flag makes the next WriteHeader put it on disk,
// after the caller has set options and fields.
void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  InitTableHeader(FHeader.data());
  ClearDefinitions();
  FHeaderModified = true;
}

TBuffer* TDataFile::NewBufferObject() { return TRecord::Make(this); }

void TDataFile::RaiseBuffersCorrupt() { RaiseFileError(kDataBuffersCorruptCode); }

// Called for the limits on record count and file size before a record is added. The product is
// computed in 64 bits: 50,000,000 records of 100 bytes are 5,000,000,000, which no longer fits an
// Integer.
void TDataFile::CheckCanGrow() {
  const TStorageLimits& limits = StorageEngine().Limits();
  // The file's end as GetFileEnd gives it, taken from the header here without its calls: every append asks.
  const Integer count = TDataFile::GetBufferCount();
  const Int64 end = TDataFile::GetDataOffset() + static_cast<Int64>(count) * GetRecordSize();
  if (static_cast<Int64>(count) >= static_cast<Int64>(limits.MaxRecordCount) || end > limits.MaxFileSize) {
    RaiseFileError(kTableFullCode);
  }
}

// The appended record took the number that was next; moving it on by one makes GetBufferCount
// include the record.
void TDataFile::AfterAppend() { SetNextRecordNumber(GetNextRecordNumber() + 1); }

Integer TDataFile::GetMaxBufferCount() {
  const TStorageSettings& s = StorageEngine().Settings();
  return BufferCountForSettings(s.MaxTableDataBufferSize, s.MaxTableDataBufferCount, GetBufferDataSize());
}

// Half the cache at most, so that reading ahead leaves room for other records. A capacity of 1
// would give 0, hence the lower bound of 1.
Integer TDataFile::GetMaxReadAhead() { return std::max(CacheCapacity() / 2, 1); }

// Depends on the field count in the header, so the start of the records moves as soon as
// SetFieldDefinitions stores another count.
Int64 TDataFile::GetDataOffset() {
  return kTableHeaderSize + static_cast<Int64>(kFieldDescriptorSize) * GetFieldCount();
}

// Counts record places in the file, free ones included, unlike GetRecordCount. A new file has next
// number 1 and so 0 places; next number 11 means 10.
Integer TDataFile::GetBufferCount() { return GetNextRecordNumber() - 1; }


Integer TDataFile::GetReadAheadCount(TBufferCursor* Cursor, Integer Direction) {
  return Cursor != nullptr ? Cursor->GetReadAheadCount(MaxReadAhead(), Direction) : 1;
}

// Replaces the whole copy in memory, so header changes that were not yet written are lost.
void TDataFile::ReadHeader() {
  {
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    Read(FHeader.data(), kTableHeaderSize);
  }
  FHeaderModified = false;
}

// Every write raises the update counter, which is how ReadHeaderChanged in another process notices
// it. Force writes an unmodified header as well; the changed mark then becomes 0, so it has to be
// set before the flag is cleared. If the write throws, the flag stays set and the header remains
// due.
bool TDataFile::WriteHeader(bool Force) {
  if (!Force && !FHeaderModified) return false;
  SetHeaderInt32(FHeader.data(), kHeaderUpdateCounter, GetUpdateCounter() + 1);
  // The time is stored less kLastUpdateBias, which GetLastUpdated adds again.
  SetHeaderDouble(FHeader.data(), kDataHeaderLastUpdate, Now() - kLastUpdateBias);
  FHeader[kDataHeaderChangedMark] = FHeaderModified ? 1 : 0;
  {
    TFileAccessGuard guard(*this);
    Seek(0, 0);
    Write(FHeader.data(), kTableHeaderSize);
  }
  FOwner->MarkWritten();
  FHeaderModified = false;
  return true;
}

// Computes the file end from header bytes alone, without the state of this object, and gives -1 if
// they cannot be right. With next number 11, record size 64 and 3 fields, the end is the header
// plus 3 descriptors plus 10 * 64 = 640 bytes.
Int64 TDataFile::FileEndByStoredHeader(const Byte* Header) {
  const Integer next = HeaderInt32(Header, kHeaderNextUnit);
  const Word recordSize = HeaderWord(Header, kDataHeaderRecordSize);
  const Word fields = HeaderWord(Header, kDataHeaderFieldCount);
  if (next < 1 || recordSize == 0 || fields > kMaxFieldCount) return -1;
  return kTableHeaderSize + static_cast<Int64>(kFieldDescriptorSize) * fields +
         static_cast<Int64>(next - 1) * recordSize;
}

// Raises the counter in memory without writing. The WriteHeader that follows raises it once more,
// which does no harm because readers compare for a difference, not for a step of one.
void TDataFile::TouchHeader() {
  SetHeaderInt32(FHeader.data(), kHeaderUpdateCounter, GetUpdateCounter() + 1);
  FHeaderModified = true;
  FOwner->MarkWritten();
}

void TDataFile::Truncate() {
  // Records cached from beyond the cut must never be written back over the emptied file.
  FreeBuffers();
  TBufferedFile::Truncate();
  Byte* h = FHeader.data();
  // The next record number restarts at 1 and the other values listed here at 0. Field count,
  // record size, options and the blob change stamp keep their values.
  SetHeaderInt32(h, kHeaderUpdateCounter, 0);
  SetHeaderInt32(h, kHeaderFreeHead, 0);
  SetHeaderInt32(h, kHeaderNextUnit, 1);
  SetHeaderInt32(h, kDataHeaderLastRecordID, 0);
  SetHeaderInt32(h, kDataHeaderAutoIncValue, 0);
  SetHeaderInt32(h, kDataHeaderRecordCount, 0);
  FHeaderModified = true;
}

// A locale of 0 needs no installed locale and skips that check.
void TDataFile::VerifyHeader() {
  const Integer locale = GetLocaleID();
  if (locale != 0 && !IsLocaleInstalled(static_cast<LongWord>(locale))) RaiseFileError(kLocaleMissingCode);
  CheckHeader(nullptr, false, false);
}

bool TDataFile::VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) {
  return CheckHeader(Cursor, true, !VerifyOnly);
}

// Reads just the four counter bytes and leaves FHeader untouched, so the caller can compare
// without losing changes that are still to be written.
Integer TDataFile::ReadUpdateCounterOnDisk() {
  Byte counter[4] = {};
  {
    TFileAccessGuard guard(*this);
    Seek(0, kHeaderUpdateCounter);
    Read(counter, sizeof counter);
  }
  return HeaderInt32(counter, 0);
}

bool TDataFile::ReadHeaderChanged() {
  // Taken before ReadHeader overwrites it. The test is for a different value, not a larger one,
  // because Truncate sets the counter back to 0.
  const Integer before = GetUpdateCounter();
  ReadHeader();
  return GetUpdateCounter() != before;
}

// ---- Counters ----

void TDataFile::SetHeaderItem(Integer Offset, Integer Value) {
  // Storing the value that is already there does not mark the header as modified and so causes no
  // write.
  if (HeaderInt32(FHeader.data(), Offset) == Value) return;
  SetHeaderInt32(FHeader.data(), Offset, Value);
  FHeaderModified = true;
}

Integer TDataFile::GetRecordCount() const { return HeaderInt32(FHeader.data(), kDataHeaderRecordCount); }
void TDataFile::SetRecordCount(Integer Value) { SetHeaderItem(kDataHeaderRecordCount, Value); }
void TDataFile::IncRecordCount() { SetRecordCount(GetRecordCount() + 1); }
void TDataFile::DecRecordCount() { SetRecordCount(GetRecordCount() - 1); }
Integer TDataFile::GetLastRecordID() const { return HeaderInt32(FHeader.data(), kDataHeaderLastRecordID); }
void TDataFile::SetLastRecordID(Integer Value) { SetHeaderItem(kDataHeaderLastRecordID, Value); }

namespace {

// Goes from 2147483647 back to 1, which avoids signed overflow and skips 0 and the negative
// numbers.
Integer NextWrapped(Integer Value) { return Value >= 2147483647 ? 1 : Value + 1; }

}  // namespace

// The new ID is entered in the header at once, so an ID that is handed out but not used is simply
// left out.
Integer TDataFile::NextRecordID() {
  const Integer next = NextWrapped(GetLastRecordID());
  SetLastRecordID(next);
  FHeaderModified = true;
  return next;
}

Integer TDataFile::GetAutoIncValue() const { return HeaderInt32(FHeader.data(), kDataHeaderAutoIncValue); }
void TDataFile::SetAutoIncValue(Integer Value) { SetHeaderItem(kDataHeaderAutoIncValue, Value); }

Integer TDataFile::NextBlobChangeID() {
  const Integer next = NextWrapped(GetBlobChangeStamp());
  SetHeaderItem(kDataHeaderBlobChangeStamp, next);
  FHeaderModified = true;
  return next;
}

Integer TDataFile::GetBlobChangeStamp() const { return HeaderInt32(FHeader.data(), kDataHeaderBlobChangeStamp); }
void TDataFile::SetBlobChangeStamp(Integer Value) { SetHeaderItem(kDataHeaderBlobChangeStamp, Value); }
Integer TDataFile::GetNextRecordNumber() const { return HeaderInt32(FHeader.data(), kHeaderNextUnit); }
void TDataFile::SetNextRecordNumber(Integer Value) { SetHeaderItem(kHeaderNextUnit, Value); }

// Tells which number a new record would take and changes nothing. With free head 7 it is 7; with
// head 0 and next number 11 it is 11, the place after the last record. Moving the head on to the
// record's next free one is left to the caller.
Integer TDataFile::GetFreeRecordNumber() const {
  const Integer head = GetFreeRecordHead();
  return head != 0 ? head : GetNextRecordNumber();
}

Integer TDataFile::GetFreeRecordHead() const { return HeaderInt32(FHeader.data(), kHeaderFreeHead); }
void TDataFile::SetFreeRecordHead(Integer Value) { SetHeaderItem(kHeaderFreeHead, Value); }

// ---- Options ----

void TDataFile::SetTableOptions(Integer LocaleID, Word UserMajorVersion, Word UserMinorVersion,
                                Integer AutoIncValue, Integer BlobBlockSize, Integer IndexPageSize,
                                const AnsiString& Description, bool Encrypted, const Byte* PasswordCheck) {
  // The encryption flag takes effect at once for records and definitions that are loaded or saved
  // afterwards, so set the options before WriteFieldDefinitions is called for a new table. Without
  // a PasswordCheck its place is filled with zeros.
  Byte* h = FHeader.data();
  SetHeaderInt32(h, kDataHeaderLocaleID, LocaleID);
  SetHeaderWord(h, kDataHeaderUserMajorVersion, UserMajorVersion);
  SetHeaderWord(h, kDataHeaderUserMinorVersion, UserMinorVersion);
  SetHeaderInt32(h, kDataHeaderAutoIncValue, AutoIncValue);
  SetHeaderInt32(h, kDataHeaderBlobBlockSize, BlobBlockSize);
  SetHeaderInt32(h, kDataHeaderIndexPageSize, IndexPageSize);
  SetHeaderShortString(h, kDataHeaderDescription, kMaxTableDescriptionLength, Description);
  h[kDataHeaderEncrypted] = Encrypted ? 1 : 0;
  if (PasswordCheck != nullptr) std::memcpy(h + kDataHeaderPasswordCheck, PasswordCheck, kPasswordCheckSize);
  else std::memset(h + kDataHeaderPasswordCheck, 0, kPasswordCheckSize);
  FHeaderModified = true;
}

Integer TDataFile::GetLocaleID() const { return HeaderInt32(FHeader.data(), kDataHeaderLocaleID); }
Word TDataFile::GetUserMajorVersion() const { return HeaderWord(FHeader.data(), kDataHeaderUserMajorVersion); }
Word TDataFile::GetUserMinorVersion() const { return HeaderWord(FHeader.data(), kDataHeaderUserMinorVersion); }
Integer TDataFile::GetBlobBlockSize() const { return HeaderInt32(FHeader.data(), kDataHeaderBlobBlockSize); }
Integer TDataFile::GetIndexPageSize() const { return HeaderInt32(FHeader.data(), kDataHeaderIndexPageSize); }

AnsiString TDataFile::GetDescription() const {
  return HeaderShortString(FHeader.data(), kDataHeaderDescription, kMaxTableDescriptionLength);
}

TDateTime TDataFile::GetLastUpdated() const {
  return HeaderDouble(FHeader.data(), kDataHeaderLastUpdate) + kLastUpdateBias;
}

bool TDataFile::IsEncrypted() const { return FHeader[kDataHeaderEncrypted] != 0; }
Integer TDataFile::GetFieldCount() const { return HeaderWord(FHeader.data(), kDataHeaderFieldCount); }
void TDataFile::GetHeader(Byte* Header) const { std::memcpy(Header, FHeader.data(), kTableHeaderSize); }

// ---- Definitions ----

void TDataFile::ClearDefinitions() {
  FDefinitions.clear();
  FDefinitionsModified = false;
}

// Lays out the fields from kRecordFieldsStart, each taking its PhysicalSize plus one byte. Fields
// of 4 and 10 bytes start at 0 and 5 from there and end at 15. Fields marked NoSpace get no
// offset. The work is done on a copy, so an error leaves the present definitions and header as
// they were. Returns the record size.
Integer TDataFile::SetFieldDefinitions(Integer Count, const TFieldDescriptor* Definitions) {
  if (Count < 0 || Count > kMaxFieldCount) RaiseFileError(kHeaderCorruptCode);
  std::vector<TFieldDescriptor> definitions(Definitions, Definitions + Count);
  Integer blobCount = 0;
  Integer size = kRecordFieldsStart;
  for (TFieldDescriptor& d : definitions) {
    if (d.DataType == ftBlob && ++blobCount > kMaxBlobFieldCount) RaiseFileError(kTooManyBlobFieldsCode);
    if (d.NoSpace) continue;
    // Checked before the cast, because an offset beyond a Word would be cut off without notice.
    if (size >= 65535) RaiseFileError(kMaxRecordSizeCode);
    d.Offset = static_cast<Word>(size);
    size += d.PhysicalSize + 1;
  }
  size = RoundUpToMultiple(size, 8);
  // Needed again after rounding: a size of 65530 passes the loop but becomes 65536. The largest
  // record that fits is 65528 bytes.
  if (size >= 65535) RaiseFileError(kMaxRecordSizeCode);
  FDefinitions = std::move(definitions);
  Byte* h = FHeader.data();
  SetHeaderWord(h, kDataHeaderFieldCount, static_cast<Word>(Count));
  SetHeaderWord(h, kDataHeaderBlobFieldCount, static_cast<Word>(blobCount));
  SetHeaderWord(h, kDataHeaderRecordSize, static_cast<Word>(size));
  FHeaderModified = true;
  FDefinitionsModified = true;
  return size;
}

// Positions start at 1, and an unknown one gives null. The pointer leads into FDefinitions, so it
// is no longer valid once the definitions are replaced or cleared.
TFieldDescriptor* TDataFile::GetFieldDefinition(Integer Position) {
  if (Position == kRecordIDFieldNo) return &FRecordIDField;
  if (Position == kRecordHashFieldNo) return &FRecordHashField;
  if (Position < 1 || Position > static_cast<Integer>(FDefinitions.size())) return nullptr;
  return &FDefinitions[static_cast<size_t>(Position - 1)];
}

TFieldDescriptor* TDataFile::FindFieldDefinition(SmallInt FieldNo) {
  if (FieldNo == kRecordIDFieldNo) return &FRecordIDField;
  if (FieldNo == kRecordHashFieldNo) return &FRecordHashField;
  // Fields are numbered in their order as a rule: the definition at that position first.
  if (FieldNo >= 1 && static_cast<size_t>(FieldNo) <= FDefinitions.size() &&
      FDefinitions[static_cast<size_t>(FieldNo) - 1].FieldNo == FieldNo) {
    return &FDefinitions[static_cast<size_t>(FieldNo) - 1];
  }
  // Reached when number and position differ. With fields numbered 1, 3, 2, number 3 is not at
  // position 3, and this search finds it at position 2.
  for (TFieldDescriptor& d : FDefinitions) {
    if (d.FieldNo == FieldNo) return &d;
  }
  return nullptr;
}

TFieldDescriptor* TDataFile::FindFieldDefinitionByName(const AnsiString& Name) {
  const Integer position = GetFieldPosition(Name);
  return position != 0 ? GetFieldDefinition(position) : nullptr;
}

// Names are compared without regard to case, and 0 means not found. The two built-in names come
// first, so a table's own field called RecordID could not be reached by name.
Integer TDataFile::GetFieldPosition(const AnsiString& Name) {
  if (SameText(Name, FRecordIDField.Name)) return kRecordIDFieldNo;
  if (SameText(Name, FRecordHashField.Name)) return kRecordHashFieldNo;
  for (size_t i = 0; i < FDefinitions.size(); ++i) {
    if (SameText(Name, FDefinitions[i].Name)) return static_cast<Integer>(i + 1);
  }
  return 0;
}

void TDataFile::UpdateFieldDefinition(Integer Position, const TFieldDescriptor& Definition) {
  // Positions below 1 are turned away here, so the lookup cannot hand out a built-in descriptor
  // through such a number.
  TFieldDescriptor* d = Position >= 1 ? GetFieldDefinition(Position) : nullptr;
  if (d == nullptr) return;
  // Takes over only what leaves the stored records readable. Data type, sizes and offset keep
  // their values, because changing them would alter the record layout.
  d->FieldNo = Definition.FieldNo;
  d->Name = Definition.Name;
  d->SubType = Definition.SubType;
  d->Description = Definition.Description;
  d->Required = Definition.Required;
  d->MinValue = Definition.MinValue;
  d->MaxValue = Definition.MaxValue;
  d->DefaultValue = Definition.DefaultValue;
  FDefinitionsModified = true;
}

void TDataFile::WriteFieldDefinitions() {
  if (!FDefinitionsModified) return;
  // A write of no bytes would cut the file; a table without fields has nothing to write.
  if (!FDefinitions.empty()) {
    std::vector<Byte> area(FDefinitions.size() * kFieldDescriptorSize);
    for (size_t i = 0; i < FDefinitions.size(); ++i) SaveFieldDescriptor(FDefinitions[i], &area[i * kFieldDescriptorSize]);
    // The descriptors are encrypted as one block, not one by one, and ReadFieldDefinitions
    // decrypts the same length in one go. FDefinitions itself stays in plain form.
    if (IsEncrypted()) FOwner->EncryptBuffer(area.data(), static_cast<Integer>(area.size()));
    {
      TFileAccessGuard guard(*this);
      Seek(0, kTableHeaderSize);
      Write(area.data(), static_cast<Integer>(area.size()));
    }
    FOwner->MarkWritten();
    if (FOwner->ForceBufferFlush()) FlushToDisk();
  }
  // Cleared after the write has succeeded; if it throws, the definitions remain due.
  FDefinitionsModified = false;
}

// Takes the number of descriptors from FHeader, so the header must have been read and its field
// count checked before.
void TDataFile::ReadFieldDefinitions() {
  const Integer count = GetFieldCount();
  FDefinitions.assign(static_cast<size_t>(count), TFieldDescriptor());
  if (count > 0) {
    std::vector<Byte> area(static_cast<size_t>(count) * kFieldDescriptorSize);
    {
      TFileAccessGuard guard(*this);
      Seek(0, kTableHeaderSize);
      Read(area.data(), static_cast<Integer>(area.size()));
    }
    if (IsEncrypted()) FOwner->DecryptBuffer(area.data(), static_cast<Integer>(area.size()));
    for (Integer i = 0; i < count; ++i) LoadFieldDescriptor(&area[static_cast<size_t>(i) * kFieldDescriptorSize], FDefinitions[static_cast<size_t>(i)]);
  }
  FDefinitionsModified = false;
}

// ---- Locks ----

bool TDataFile::LockRecord(Integer Number) {
  return LockRegion(StorageEngine().Limits().RecordLockTop - Number, 1);
}

bool TDataFile::UnlockRecord(Integer Number) {
  return UnlockRegion(StorageEngine().Limits().RecordLockTop - Number, 1);
}

// Higher numbers have lower positions, so the range begins at Last. Records 3 to 5 give three
// one-byte regions from RecordLockTop - 5 to RecordLockTop - 3, the same bytes that LockRecord
// takes.
bool TDataFile::LockRecords(Integer First, Integer Last) {
  return LockRegions(StorageEngine().Limits().RecordLockTop - Last, 1, Last - First + 1);
}

bool TDataFile::UnlockRecords(Integer First, Integer Last) {
  return UnlockRegions(StorageEngine().Limits().RecordLockTop - Last, 1, Last - First + 1);
}

// One region over the bytes of all possible records, from number MaxRecordCount up to number 1, so
// it conflicts with a lock that another holder has on a single record.
bool TDataFile::LockTable() {
  const TStorageLimits& l = StorageEngine().Limits();
  return LockRegion(l.RecordLockTop - l.MaxRecordCount, l.MaxRecordCount);
}

bool TDataFile::UnlockTable() {
  const TStorageLimits& l = StorageEngine().Limits();
  return UnlockRegion(l.RecordLockTop - l.MaxRecordCount, l.MaxRecordCount);
}

// Semaphores lie directly below the record bytes. Numbers start at 1, since 0 would fall on the
// byte of record MaxRecordCount.
bool TDataFile::LockSemaphore(Integer Number) {
  const TStorageLimits& l = StorageEngine().Limits();
  return LockRegion(l.RecordLockTop - l.MaxRecordCount - Number, 1);
}

bool TDataFile::UnlockSemaphore(Integer Number) {
  const TStorageLimits& l = StorageEngine().Limits();
  return UnlockRegion(l.RecordLockTop - l.MaxRecordCount - Number, 1);
}

// ---- Remote tables ----

void TDataFile::ReadRemoteHeader(const Byte* Header, const Byte* Definitions) {
  // The header is checked in a local copy first, so a bad field count leaves the present header
  // and definitions unchanged. Definitions must hold one descriptor for each field of that header,
  // in plain form, as nothing is decrypted here.
  std::array<Byte, kTableHeaderSize> header{};
  std::memcpy(header.data(), Header, kTableHeaderSize);
  const Integer count = HeaderWord(header.data(), kDataHeaderFieldCount);
  if (count > kMaxFieldCount) RaiseFileError(kHeaderCorruptCode);
  FHeader = header;
  FDefinitions.assign(static_cast<size_t>(count), TFieldDescriptor());
  for (Integer i = 0; i < count; ++i) {
    LoadFieldDescriptor(Definitions + static_cast<size_t>(i) * kFieldDescriptorSize, FDefinitions[static_cast<size_t>(i)]);
  }
  // The values came from the remote side, so there is nothing to write back.
  FHeaderModified = false;
  FDefinitionsModified = false;
}

void TDataFile::ReadRemoteHeaderValues(Integer PhysicalRecordCount, Integer AutoIncValue, TDateTime LastUpdated,
                                       Integer RecordCount) {
  Byte* h = FHeader.data();
  // The header stores the next number, not the count: 10 physical records become 11, from which
  // GetBufferCount gives 10 again. The modified flag is left as it was, since these values come
  // from elsewhere.
  SetHeaderInt32(h, kHeaderNextUnit, PhysicalRecordCount + 1);
  SetHeaderInt32(h, kDataHeaderAutoIncValue, AutoIncValue);
  SetHeaderDouble(h, kDataHeaderLastUpdate, LastUpdated - kLastUpdateBias);
  SetHeaderInt32(h, kDataHeaderRecordCount, RecordCount);
}
