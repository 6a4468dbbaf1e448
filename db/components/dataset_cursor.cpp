// The dataset components' calls into the cursor layer (see dataset_cursor.h).
#include "db/components/dataset_cursor.h"

#include <algorithm>
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/streams.h"

// Turns plain function calls on a TDataCursor into the cursor's own methods, filling in fixed flag
// arguments and converting descriptors to and from their stored byte form. NewTableCursor returns
// a cursor that has its table name and open modes but has not been opened; OpenTableCursor opens
// it, and FreeTableCursor closes and deletes it. Record calls work on the caller's buffer, and
// append and modify also release the BLOBs that buffer held once the write is through. Table
// import, export and the stream transfers run under a TProgressScope, which removes the progress
// callback again however the transfer ends. The functions keep no state of their own between
// calls; it lives in the cursor and the buffers passed in.
TDataCursor* NewTableCursor(TDataDirectory* Database, const AnsiString& TableName, bool Exclusive, bool ReadOnly) {
  InstallDataTableFactory();
  auto* cursor = new TDataCursor(Database);
  try {
    cursor->SetTableName(TableName);
  } catch (...) {
    // Nobody else has the pointer yet, so a failing SetTableName must delete the cursor here
    // before the error passes on.
    delete cursor;
    throw;
  }
  // Both modes are set while the cursor is still unopened, so they are in place when
  // OpenTableCursor runs.
  cursor->Exclusive = Exclusive;
  cursor->ReadOnly = ReadOnly;
  return cursor;
}

void OpenTableCursor(TDataCursor* Cursor) { Cursor->OpenCursor(); }

// Accepts null and a cursor that was never opened; an open one is closed before it is deleted. The
// pointer is invalid afterwards.
void FreeTableCursor(TDataCursor* Cursor) {
  if (Cursor == nullptr) return;
  if (Cursor->IsOpen) Cursor->CloseCursor(false);
  delete Cursor;
}

bool CursorIsReadOnly(TDataCursor* Cursor) { return Cursor->ReadOnly; }
bool CursorIsExclusive(TDataCursor* Cursor) { return Cursor->Exclusive; }
bool CursorIsResult(TDataCursor* Cursor) { return Cursor->ResultCursor; }
bool CursorIsOpen(TDataCursor* Cursor) { return Cursor->IsOpen; }

// A live result's computed columns lie behind the table's record.
Integer CursorRecordSize(TDataCursor* Cursor) {
  // The larger size wins, so a buffer allocated from it has room for either layout: with 100 and
  // 120 bytes the answer is 120.
  return std::max<Integer>(Cursor->RecordSize, Cursor->GetRecordSize());
}
Integer CursorKeySize(TDataCursor* Cursor) { return Cursor->GetKeySize(); }
// The cursor's own definitions: a query result may show fewer columns than its table holds.
Integer CursorFieldCount(TDataCursor* Cursor) { return Cursor->FieldCount; }

void CursorFieldInfo(TDataCursor* Cursor, Integer N, TCursorFieldInfo& Info) {
  // N counts from 1, as in the loops over GetFieldCount below.
  const TCursorField* field = Cursor->GetFieldDefinition(N);
  SaveFieldDescriptor(*field, Info.Stored.data());
  // A result cursor's hidden auxiliary columns carry NoSpace without an expression of their own.
  Info.Computed = field->NoSpace && field->Expression != nullptr;
  // Hidden and Computed exclude each other, because one needs an expression and the other needs
  // none. A NoSpace field without an expression on a cursor that is not a result gets neither
  // flag.
  Info.Hidden = field->NoSpace && field->Expression == nullptr && Cursor->ResultCursor;
  Info.Origin = field->OriginName;
}

bool CursorHasComputedFields(TDataCursor* Cursor) { return Cursor->HasComputedFields; }

TCursorIndexInfo CursorActiveIndex(TDataCursor* Cursor) {
  TCursorIndexInfo info;
  info.FieldCount = Cursor->KeyFieldCount;
  for (Integer i = 0; i < info.FieldCount && i < kMaxIndexFields; ++i) info.FieldNumbers[i] = Cursor->KeyFieldNumbers[i];
  info.KeyLength = static_cast<SmallInt>(Cursor->KeySize);
  info.CaseInsensitive = Cursor->CaseInsensitive;
  return info;
}

Integer CursorIndexCount(TDataCursor* Cursor) { return Cursor->GetIndexCount(); }

// Hands the descriptor out as a copy of its raw bytes, the same form CursorCreateTable takes back
// in its Indexes.
TStoredDescriptor CursorIndexDescriptor(TDataCursor* Cursor, Integer Slot) {
  TStoredDescriptor stored{};
  const TIndexDescriptor descriptor = Cursor->GetIndexDefinition(Slot);
  std::memcpy(stored.data(), descriptor.Bytes(), kStoredDescriptorSize);
  return stored;
}

void CursorSetIndexName(TDataCursor* Cursor, const AnsiString& Name) { Cursor->SetIndexName(Name); }
void CursorSetFetchCount(TDataCursor* Cursor, Integer Count) { Cursor->RecordBlockSize = Count; }
Integer CursorFetchCount(TDataCursor* Cursor) { return Cursor->RecordBlockSize; }

void CursorSetToBegin(TDataCursor* Cursor) { Cursor->SetToBegin(); }
void CursorSetToEnd(TDataCursor* Cursor) { Cursor->SetToEnd(); }
Word CursorGetCurrent(TDataCursor* Cursor, Byte* Buffer, bool Lock) { return Cursor->GetCurrentRecord(Buffer, Lock); }
Word CursorGetNext(TDataCursor* Cursor, Byte* Buffer) { return Cursor->GetNextRecord(Buffer); }
Word CursorGetPrior(TDataCursor* Cursor, Byte* Buffer) { return Cursor->GetPriorRecord(Buffer); }
Integer CursorRecNo(TDataCursor* Cursor) { return Cursor->GetRecNo(); }
bool CursorSetToRecNo(TDataCursor* Cursor, Integer N) { return Cursor->SetToRecNo(N); }
void CursorGetBookmark(TDataCursor* Cursor, Byte* Bookmark) { Cursor->GetBookmark(Bookmark); }
Integer CursorRecNoAndBookmark(TDataCursor* Cursor, Byte* Bookmark) { return Cursor->GetRecNoAndBookmark(Bookmark); }
bool CursorSetToBookmark(TDataCursor* Cursor, const Byte* Bookmark) {
  return Cursor->SetToBookmark(Bookmark, false, false);
}
Integer CursorCompareBookmarks(TDataCursor* Cursor, const Byte* A, const Byte* B) {
  return Cursor->CompareBookmarks(A, B);
}
Integer CursorRecordCount(TDataCursor* Cursor) { return Cursor->GetRecordCount(); }
Integer CursorTableRecordCount(TDataCursor* Cursor) { return Cursor->GetTableRecordCount(); }
bool CursorFilterActive(TDataCursor* Cursor) { return Cursor->FilterActive; }

void CursorGetField(TDataCursor* Cursor, Integer N, const Byte* Record, bool& IsNull, void* Value) {
  Cursor->GetField(N, Record, IsNull, Value);
}
void CursorPutField(TDataCursor* Cursor, Integer N, Byte* Record, const void* Value) {
  Cursor->PutField(N, Record, false, false, Value);
}
void CursorInitRecord(TDataCursor* Cursor, Byte* Record) { Cursor->InitRecord(Record); }
void CursorClearRecord(TDataCursor* Cursor, Byte* Record) { Cursor->ClearRecordBuffer(Record); }
Word CursorCloneCurrent(TDataCursor* Cursor, Byte* Buffer) { return Cursor->CloneCurrentRecord(Buffer); }
namespace {

// The write has put the changed BLOBs of Buffer into their chains; the buffers that held them are no longer
// needed, and the record is read again after a post, which would lose their handles for good.
void ReleaseWrittenBlobs(TDataCursor* Cursor, Byte* Buffer) {
  if (Cursor->GetBlobFieldCount() > 0) Cursor->ReleaseRecordBlobs(Buffer);
}

}  // namespace

// The order matters: if AppendRecord throws, the release is skipped and Buffer still holds its
// open BLOBs, so the edit is not lost with the failed write. CursorModify keeps to the same order.
void CursorAppend(TDataCursor* Cursor, Byte* Buffer) {
  Cursor->AppendRecord(Buffer, true, false, false, false, true);
  ReleaseWrittenBlobs(Cursor, Buffer);
}
void CursorModify(TDataCursor* Cursor, Byte* Buffer) {
  Cursor->ModifyRecord(Buffer, true, false, true);
  ReleaseWrittenBlobs(Cursor, Buffer);
}
void CursorDelete(TDataCursor* Cursor, Byte* Buffer) { Cursor->DeleteRecord(Buffer, true); }
void CursorCancel(TDataCursor* Cursor) { Cursor->CancelRecord(); }
void CursorReleaseRecordBlobs(TDataCursor* Cursor, Byte* Record) { Cursor->ReleaseRecordBlobs(Record); }

// Drops a record buffer's BLOBs in two passes: the cursor's ordinary release first, then a walk
// over the fields that forces out what the release left open. For a buffer whose edits are to be
// thrown away; after a successful write CursorAppend and CursorModify do their own release.
void CursorDiscardRecordBlobs(TDataCursor* Cursor, Byte* Record) {
  Cursor->ReleaseRecordBlobs(Record);
  // What is left open is changed and unwritten: the change is dropped with the record, so every reference
  // the buffer holds goes (the last one puts the stored chain back into the field).
  for (Integer n = 1; n <= Cursor->GetFieldCount(); ++n) {
    const TFieldDescriptor* f = Cursor->GetFieldDefinition(n);
    if (f->DataType != ftBlob || f->NoSpace) continue;
    Integer reference = 0;
    // The reference is the four bytes that start one past the field's offset: for offset 20, bytes
    // 21 to 24. It is copied out with memcpy because that address need not be aligned for an
    // Integer.
    std::memcpy(&reference, Record + f->Offset + 1, 4);
    // Only a negative value names an open BLOB. A reference of -3 is looked up below, while 0 or
    // 57 means nothing is open for this field and the record is left as it is.
    if (reference >= 0) continue;
    TBlobBuffer* open = nullptr;
    try {
      open = Cursor->GetOpenBlob(reference);
    } catch (const EEngineError&) {
      continue;  // freed already with all the cursor's BLOBs
    }
    // The count is taken once, before the first FreeBlob, so the loop does not read the buffer
    // object again after a call that may have freed it. A RefCount of 3 gives three calls; 0 still
    // gives one.
    for (Integer left = open->RefCount > 0 ? open->RefCount : 1; left > 0; --left) {
      Cursor->FreeBlob(n, Record, true, false);
    }
  }
}
void CursorRefresh(TDataCursor* Cursor) { Cursor->Refresh(); }

void CursorFlush(TDataCursor* Cursor) {
  // An exclusive table's flush reaches the disk as one unit; syncing its files one by one after an ordinary
  // flush would leave a table of new and old files to a power cut between them.
  if (Cursor->Exclusive && !Cursor->IsInTransaction()) Cursor->FlushBuffers(true, false, true, true, true, true);
  // Runs in every case. For a shared table, or inside a transaction, it is the only step, and the
  // cursor's own buffers are not flushed here.
  Cursor->FlushOSBuffers();
}

void CursorRaise(TDataCursor* Cursor, Word Code, const AnsiString& Message) {
  RaiseEngineError(Code, Message, Cursor->GetDisplayName(), Cursor->GetDatabaseName());
}

void CursorCreateTable(TDataCursor* Cursor, const std::vector<TStoredDescriptor>& Fields,
                       const std::vector<TStoredDescriptor>& Indexes, Integer SecondaryCount,
                       const AnsiString& Password) {
  std::vector<TFieldDescriptor> fields(Fields.size());
  for (size_t i = 0; i < Fields.size(); ++i) LoadFieldDescriptor(Fields[i].data(), fields[i]);
  // CreateTable gets this array without a length, so it is built with all kIndexSlotCount slots.
  // Slots that Indexes does not fill stay default-constructed, and the number of secondary indexes
  // travels separately in SecondaryCount.
  std::vector<TIndexDescriptor> indexes(kIndexSlotCount);
  for (size_t i = 0; i < Indexes.size() && i < indexes.size(); ++i) {
    std::memcpy(indexes[i].Bytes(), Indexes[i].data(), kStoredDescriptorSize);
  }
  const bool encrypted = !Password.empty();
  Cursor->CreateTable(0, 1, false, indexes.data(), SecondaryCount, fields.data(), static_cast<Integer>(fields.size()),
                      false, TCharSet(), TCharSet(), nullptr, -1, 512, 4096, "", Password, encrypted, 0);
}

void CursorDeleteTable(TDataCursor* Cursor) { Cursor->DeleteTable(); }

void CursorEmptyTable(TDataCursor* Cursor) { Cursor->EmptyTable(); }

void CursorLoadRecordBlobs(TDataCursor* Cursor, Byte* Record) {
  // Without a record, a table or a BLOB field there is nothing to load, and the call returns
  // quietly.
  if (Record == nullptr || Cursor->Table == nullptr || Cursor->GetBlobFieldCount() == 0) return;
  Cursor->LoadAllBlobs(Record, true);
}

namespace {

// Installs Progress (or none) as the cursor's progress callback for the life of the object.
class TProgressScope {
 public:
  TProgressScope(TDataCursor* Cursor, const TCursorProgress& Progress) : FCursor(Cursor) {
    if (Progress) {
      // The lambda holds its own copy of Progress, so the installed callback does not depend on
      // the caller's object.
      FCursor->SetProgressCallback([Progress](TObject*, Integer Percent) { Progress(Percent); }, nullptr);
    } else {
      // Clears a callback that may still be set, so a transfer without Progress reports to nobody.
      FCursor->SetProgressCallback(nullptr, nullptr);
    }
  }
  // Also runs when the transfer throws. It leaves the cursor with no callback rather than putting
  // back an earlier one.
  ~TProgressScope() { FCursor->SetProgressCallback(nullptr, nullptr); }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

 private:
  TDataCursor* FCursor;
};

// The descriptors of the transfer columns. MissingSkipped: a name the cursor lacks gives a FieldNo-0
// descriptor (its column is left out); else it raises 9985.
std::vector<TFieldDescriptor> TransferFields(TDataCursor* Cursor, const std::vector<AnsiString>& Names,
                                             bool MissingSkipped) {
  std::vector<TFieldDescriptor> fields;
  // No names means every field of the cursor, in field number order.
  if (Names.empty()) {
    const Integer count = Cursor->GetFieldCount();
    for (Integer i = 1; i <= count; ++i) fields.push_back(*Cursor->GetFieldDefinition(i));
    return fields;
  }
  for (const AnsiString& name : Names) {
    if (Cursor->FieldExists(name)) {
      fields.push_back(*Cursor->FindFieldDefinition(name));
    } else if (MissingSkipped) {
      // The placeholder keeps the list in step with Names. For A, X, B with X unknown, the result
      // has three entries, the middle one with FieldNo 0, and B stays third.
      TFieldDescriptor skipped;
      skipped.FieldNo = 0;
      skipped.Name = name;
      fields.push_back(skipped);
    } else {
      CursorRaise(Cursor, 9985, name);
    }
  }
  return fields;
}

}  // namespace

Integer CursorImportTable(TDataCursor* Cursor, const AnsiString& FileName, char Delimiter,
                          const std::vector<AnsiString>& Names, bool ReadHeaders, const AnsiString& DateFormat,
                          const AnsiString& TimeFormat, char DecimalSeparator, const TCursorProgress& Progress) {
  std::vector<TFieldDescriptor> fields;
  // With ReadHeaders the list stays empty and Names is not consulted, so ImportTable receives a
  // field count of 0.
  if (!ReadHeaders) fields = TransferFields(Cursor, Names, true);
  TProgressScope scope(Cursor, Progress);
  return Cursor->ImportTable(FileName, Delimiter, fields.data(), static_cast<Integer>(fields.size()), DateFormat,
                             TimeFormat, DecimalSeparator, ReadHeaders, static_cast<bool>(Progress));
}

Integer CursorExportTable(TDataCursor* Cursor, const AnsiString& FileName, char Delimiter,
                          const std::vector<AnsiString>& Names, bool WriteHeaders, const AnsiString& DateFormat,
                          const AnsiString& TimeFormat, char DecimalSeparator, const TCursorProgress& Progress) {
  // Names are resolved before the export starts, so an unknown one raises before ExportTable is
  // called.
  std::vector<TFieldDescriptor> fields = TransferFields(Cursor, Names, false);
  TProgressScope scope(Cursor, Progress);
  return Cursor->ExportTable(FileName, Delimiter, fields.data(), static_cast<Integer>(fields.size()), DateFormat,
                             TimeFormat, DecimalSeparator, WriteHeaders, static_cast<bool>(Progress));
}

std::vector<Byte> CursorSaveToStream(TDataCursor* Cursor, const TCursorProgress& Progress) {
  TProgressScope scope(Cursor, Progress);
  Byte* block = nullptr;
  Integer length = 0;
  Cursor->SaveToStream(block, length, Progress ? 1 : 0, 0);
  std::vector<Byte> result(block, block + length);
  // The block SaveToStream allocated belongs to this function, which frees it once the bytes are
  // copied into the result.
  delete[] block;
  return result;
}

void CursorLoadFromStream(TDataCursor* Cursor, const std::vector<Byte>& Block, const TCursorProgress& Progress) {
  TProgressScope scope(Cursor, Progress);
  Cursor->LoadFromStream(Block.data(), static_cast<Integer>(Block.size()), 0, Progress ? 1 : 0, 0);
}

bool DirectoryTableExists(TDataDirectory* Database, const AnsiString& TableName) {
  return Database->TableExists(TableName, false, false);
}
bool DirectoryIsMemory(TDataDirectory* Database) { return Database->IsMemoryDatabase(); }

void CursorLoadFromStream(TDataCursor* Cursor, TStream* Stream, const TCursorProgress& Progress) {
  std::vector<Byte> block(static_cast<size_t>(Stream->Size()));
  // The whole stream is loaded wherever its position stood before. An empty stream skips the read
  // but still goes to the cursor as an empty block.
  Stream->SetPosition(0);
  if (!block.empty()) Stream->ReadBuffer(block.data(), static_cast<Integer>(block.size()));
  CursorLoadFromStream(Cursor, block, Progress);
}

void CursorSaveToStream(TDataCursor* Cursor, TStream* Stream, const TCursorProgress& Progress) {
  // The block is complete before Stream is touched, so a failing save leaves the stream's old
  // content in place.
  const std::vector<Byte> block = CursorSaveToStream(Cursor, Progress);
  // Truncating first keeps an old tail from surviving: 300 new bytes over 1000 old ones would
  // otherwise leave 700 behind.
  Stream->SetSize(0);
  Stream->SetPosition(0);
  if (!block.empty()) Stream->WriteBuffer(block.data(), static_cast<Integer>(block.size()));
}

// Wraps a component's progress event for the transfer functions. The result refers to Event and
// Sender without copying them, so both must outlive it. An unassigned event gives an empty
// TCursorProgress, which the transfers treat as no progress wanted.
TCursorProgress ComponentProgress(TObject* Sender, const std::function<void(TObject*, Word)>& Event) {
  if (!Event) return nullptr;
  return [Sender, &Event](Integer Percent) { Event(Sender, static_cast<Word>(Percent)); };
}
