// TDataCursor: record streams (the records a cursor sees as one block of bytes, and such a block loaded into a
// table) and the table-information getters and callback setters the maintenance operations use.
//
// Record stream (little-endian, no terminator):
// | offset | size | item                                                                         |
// |--------|------|------------------------------------------------------------------------------|
// | 0      | 16   | the engine's signature digest                                                |
// | 16     | 8    | engine version (this engine writes 42800)                                    |
// | 24     | 2    | field count F (at most 1024)                                                 |
// | 26     |      | F field entries: type, 16-bit physical size (one byte below 40200), decimals, |
// |        |      | name as a length byte and its characters                                     |
// |        |      | record entries to the end: modes 1 and 2 open with the 25-byte header        |
// |        |      | (physical number, RecordID, RecordHash from 41800 on, status); then per field |
// |        |      | a has-value byte and the value (a BLOB: 32-bit length and its bytes)          |
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/progress_steps.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/expr/value_conversion.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_file.h"
#include "db/storage/storage_engine.h"
#include "db/storage/table_header.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Int64 kStreamVersion = 42800;
constexpr Int64 kWideSizeVersion = 40200;
constexpr Int64 kHashVersion = 41800;
constexpr Integer kStagingSize = 65536;

// Output gathered through a staging buffer so the block is regrown at most once per 64 KB of field data.
class TStreamWriter {
 public:
  // The staged bytes go out before the new ones would push them past the limit: with 65000 staged,
  // an item of 1000 flushes the 65000 and then starts the next batch. A single item above 65536
  // bytes is still staged whole, so callers need not split anything.
  void Put(const void* Data, Integer Count) {
    if (static_cast<Integer>(FStaged.size()) + Count > kStagingSize) Flush();
    const Byte* p = static_cast<const Byte*>(Data);
    FStaged.insert(FStaged.end(), p, p + Count);
  }
  // T fixes the width in the stream, so callers name it outright (PutValue<Word>,
  // PutValue<Integer>). Changing a type argument changes the layout that LoadFromStream reads.
  template <typename T>
  void PutValue(T Value) {
    Put(&Value, sizeof(T));
  }
  // Room for Count bytes straight in the output (BLOB data bypasses staging).
  Byte* Direct(Integer Count) {
    // Flushing first keeps the order: a BLOB's length is still staged at this point and must come
    // before its data. The pointer returned holds only until the output grows again, so it has to
    // be filled at once.
    Flush();
    const size_t at = FOutput.size();
    FOutput.resize(at + static_cast<size_t>(Count));
    return FOutput.data() + at;
  }
  // Has to run before Output() is read, or the last staged bytes are missing from the block.
  void Flush() {
    FOutput.insert(FOutput.end(), FStaged.begin(), FStaged.end());
    FStaged.clear();
  }
  std::vector<Byte>& Output() { return FOutput; }

 private:
  std::vector<Byte> FOutput;
  std::vector<Byte> FStaged;
};

// One field entry of the stream. Type, size and decimals are those of the saved table and say how
// to step through the values; Target is the field of this table with the same name, so the two
// tables may differ in field order and size.
struct TStreamField {
  Byte DataType = 0;
  Word PhysicalSize = 0;
  Byte Decimals = 0;
  TCursorField* Target = nullptr;
};

}  // namespace

// ---- Saving ----

void TDataCursor::SaveToStream(Byte*& Block, Integer& Length, Byte ReportProgress, Byte Mode) {
  // Cleared first, so a save that raises leaves the caller with no block to free.
  Block = nullptr;
  Length = 0;
  if (IsRemote()) return Remote().SaveToStream(Block, Length, ReportProgress, Mode);
  const Byte savedIndex = ActiveIndex;
  const bool savedRange = RangeActive;
  // Only mode 2 changes the index and the range, so the other modes have nothing to put back. It
  // runs after success and after failure alike.
  const auto restore = [&] {
    if (Mode != 2) return;
    SelectIndex(savedIndex);
    RangeActive = savedRange;
    UpdateNavigationFilterFlag();
  };
  TStreamWriter out;
  TProgressSteps progress(*this);
  std::vector<Byte> record(RecordSize);
  std::vector<Byte> value;
  try {
    // A changes stream has to reach every slot, deleted ones included, whatever index or range the
    // caller has set. Modes 0 and 1 keep the caller's index and range.
    if (Mode == 2) {
      SelectIndex(kPhysicalOrderIndex);
      RangeActive = false;
    }
    const TSignatureDigest digest = StorageEngine().SignatureDigest();
    out.Put(digest.data(), 16);
    out.PutValue<Int64>(kStreamVersion);
    const Integer fieldCount = GetFieldCount();
    out.PutValue<Word>(static_cast<Word>(fieldCount));
    for (Integer n = 1; n <= fieldCount; ++n) {
      const TFieldDescriptor* f = GetTableFieldDefinitionByIndex(n);
      out.PutValue<Byte>(f->DataType);
      out.PutValue<Word>(f->PhysicalSize);
      out.PutValue<Byte>(f->PhysicalDecimals);
      const AnsiString name = f->Name.substr(0, kMaxFieldNameLength);
      out.PutValue<Byte>(static_cast<Byte>(name.size()));
      out.Put(name.data(), static_cast<Integer>(name.size()));
    }

    // Works on the shared record buffer. The link in that buffer must already hold the physical
    // number, because the header takes it from there: 4 bytes number, 4 RecordID, 16 RecordHash
    // and 1 status make 25.
    const auto writeRecord = [&] {
      if (Mode != 0) {
        out.PutValue<Integer>(GetRecordLink(record.data()));
        out.PutValue<Integer>(GetRecordID(record.data()));
        // The RecordHash lies in bytes 9 to 24 of the record.
        out.Put(record.data() + 9, 16);
        out.PutValue<Byte>(GetRecordFlags(record.data()));
      }
      for (Integer n = 1; n <= fieldCount; ++n) {
        const TFieldDescriptor* f = GetTableFieldDefinitionByIndex(n);
        bool isNull = true;
        // Zeroed again for each field, so bytes the read leaves unset go out as zero and not as
        // the rest of the field before.
        value.assign(static_cast<size_t>(f->PhysicalSize) + 8, 0);
        ReadFieldValue(f, record.data(), isNull, value.data());
        // A NULL field is one zero byte with no value after it; the loader likewise steps over no
        // value bytes.
        if (isNull) {
          out.PutValue<Byte>(0);
          continue;
        }
        out.PutValue<Byte>(1);
        if (f->DataType != ftBlob) {
          out.Put(value.data(), f->PhysicalSize);
          continue;
        }
        // OpenBlob reports the length, which is written ahead of the data and also sizes the room
        // that GetBlob fills.
        Integer size = 0;
        OpenBlob(f->FieldNo, record.data(), false, size, false, true, kBlobOpenRead);
        try {
          out.PutValue<Integer>(size);
          Integer count = 0;
          GetBlob(f->FieldNo, record.data(), true, count, size, out.Direct(size), 0);
        } catch (...) {
          // The BLOB is released on the failure path too, so a save that breaks off leaves it
          // closed.
          FreeBlob(f->FieldNo, record.data(), true, true);
          throw;
        }
        FreeBlob(f->FieldNo, record.data(), true, true);
      }
    };

    if (Mode == 2) {
      const Integer total = GetPhysicalRecordCount();
      for (Integer n = 1; n <= total; ++n) {
        TRecord* slot = nullptr;
        // The slot is copied and released inside the read bracket; writeRecord then works on the
        // private copy, after the read has ended.
        BeginRead();
        const bool got = GetRecord(n, false, kReadNoDirection, slot) && slot != nullptr;
        if (got) {
          std::memcpy(record.data(), slot->Data(), RecordSize);
          ReleaseRecord(slot);
        }
        EndRead();
        // Every number up to the physical count must give a record. The error is raised only after
        // EndRead, so the read is closed first.
        if (!got) RaiseCursorError(ROVADA_FILECORRUPT);
        SetRecordLink(record.data(), n);
        // Status 0 means the slot carries no change mark. Of four slots with slot 2 modified and
        // slot 3 deleted, only 2 and 3 are written.
        if (GetRecordFlags(record.data()) != 0) writeRecord();
        if (ReportProgress != 0 || Progress) progress.Report(n, total);
      }
    } else {
      const Integer total = GetRecordCount();
      SetToBegin();
      Integer counter = 0;
      while (GetNextRecord(record.data()) == ROVADA_NONE) {
        // The cursor's position after GetNextRecord supplies the physical number that a mode 1
        // header needs.
        SetRecordLink(record.data(), PhysicalRecordNo);
        writeRecord();
        progress.Report(++counter, total);
      }
    }
    out.Flush();
    progress.Finish();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  std::vector<Byte>& bytes = out.Output();
  // The caller owns the block and frees it with delete[].
  Block = new Byte[std::max<size_t>(bytes.size(), 1)];
  std::memcpy(Block, bytes.data(), bytes.size());
  Length = static_cast<Integer>(bytes.size());
}

// ---- Loading ----

void TDataCursor::LoadFromStream(const Byte* Block, Integer Length, Byte HandleErrors, Byte ReportProgress,
                                 Byte Mode) {
  if (IsRemote()) return Remote().LoadFromStream(Block, Length, HandleErrors, ReportProgress, Mode);
  TProgressSteps progress(*this);
  // The checks below rely on this raising: they go straight on to read what they have just tested.
  const auto fail = [&](const char* Reason) -> void {
    TEngineErrorInfo info;
    info.Code = ROVADA_LOADSTREAMERROR;
    info.TableName = GetDisplayName();
    info.DatabaseName = GetDatabaseName();
    info.MessageText = Reason;
    RaiseEngineError(info);
  };
  // Any other mode byte would apply record entries as changes without physical order, taking the stream's
  // record numbers for keys of the active index.
  if (Mode > 2) fail("Invalid stream mode");
  // An empty block loads nothing and is no error. The mode is tested before this, so a wrong mode
  // is refused even with an empty block.
  if (Length < 1) {
    progress.Finish();
    return;
  }
  Integer at = 0;
  const auto remaining = [&] { return Length - at; };
  // Does no bounds check of its own; each use must follow a test of remaining().
  const auto take = [&](void* Destination, Integer Count) {
    std::memcpy(Destination, Block + at, static_cast<size_t>(Count));
    at += Count;
  };

  const TSignatureDigest current = StorageEngine().SignatureDigest();
  const TSignatureDigest fallback = StorageEngine().DefaultSignatureDigest();
  // Both the engine's present signature and its default one are accepted, so streams written under
  // the default signature still load after another has been set.
  if (Length < 16 || (std::memcmp(Block, current.data(), 16) != 0 && std::memcmp(Block, fallback.data(), 16) != 0)) {
    fail("Invalid signature in stream data");
  }
  at = 16;
  if (remaining() < 8) fail("Invalid engine version number in stream data");
  Int64 version = 0;
  take(&version, 8);
  if (remaining() < 2) fail("Invalid field count in stream data");
  Word fieldCount = 0;
  take(&fieldCount, 2);
  if (fieldCount > kMaxCursorFields) fail("Invalid field count in stream data");
  std::vector<TStreamField> fields(fieldCount);
  for (TStreamField& sf : fields) {
    // The version decides the width, so an entry's fixed part is 1 + 2 + 1 + 1 = 5 bytes, or 4 in
    // older streams.
    const Integer sizeBytes = version < kWideSizeVersion ? 1 : 2;
    if (remaining() < 2 + sizeBytes + 1) fail("Invalid field definitions in stream data");
    take(&sf.DataType, 1);
    if (sizeBytes == 1) {
      Byte small = 0;
      take(&small, 1);
      sf.PhysicalSize = small;
    } else {
      take(&sf.PhysicalSize, 2);
    }
    take(&sf.Decimals, 1);
    Byte nameLength = 0;
    take(&nameLength, 1);
    if (remaining() < nameLength) fail("Invalid field definitions in stream data");
    const AnsiString name(reinterpret_cast<const char*>(Block + at), nameLength);
    at += nameLength;
    // Resolved before any record is read: a field name the table lacks raises here, with nothing
    // loaded yet.
    sf.Target = FindFieldDefinition(name);
    progress.Report(at, Length);
  }
  // A stream saved from an empty table ends here, before the index or the position of the cursor
  // is touched.
  if (remaining() <= 0) {
    progress.Finish();
    return;
  }

  const Byte savedIndex = ActiveIndex;
  const bool savedRange = RangeActive;
  if (Mode == 2) {
    SelectIndex(kPhysicalOrderIndex);
    RangeActive = false;
    // Physical order walks the set of visible records: without it built, no physical record can be found.
    RefreshBounds();
  }
  KeepRecordIdentity = Mode == 1;
  // RefreshBounds follows the index and the range, so that it works on the restored ones. Mode 1
  // leaves the cursor where the last append put it; the other modes go back to the beginning.
  const auto restore = [&] {
    KeepRecordIdentity = false;
    if (Mode == 2) {
      SelectIndex(savedIndex);
      RangeActive = savedRange;
      UpdateNavigationFilterFlag();
      RefreshBounds();
    }
    if (Mode != 1) ResetToBegin();
  };
  // work is the record built from the entry, saved keeps it while the target is located and
  // locked, and old is the record before the change, for the error callback.
  std::vector<Byte> work(RecordSize), saved(RecordSize), old(RecordSize);
  std::vector<Byte> value;
  try {
    while (remaining() > 0) {
      Integer number = 0, recordID = 0;
      Byte hash[16] = {};
      Byte status = 0;
      const bool hasHash = version >= kHashVersion;
      if (Mode != 0) {
        // 25 bytes with the RecordHash, 9 without it (4 + 4 + 1).
        if (remaining() < (hasHash ? 25 : 9)) fail("Invalid record header in stream data");
        take(&number, 4);
        take(&recordID, 4);
        if (hasHash) take(hash, 16);
        take(&status, 1);
      }
      // A delete entry still carries its values. They are checked and stepped over to reach the
      // next entry, but not stored, converted or written as BLOBs.
      const bool skipValues = Mode == 2 && status == kRecordStatusFree;
      // Starts from a fresh record, so a table field that the stream lacks cannot keep the value
      // of the entry before.
      InitRecord(work.data());
      for (const TStreamField& sf : fields) {
        if (remaining() < 1) fail("Invalid NULL byte in stream data");
        Byte hasValue = 0;
        take(&hasValue, 1);
        if (hasValue == 0) {
          if (!skipValues) WriteFieldValue(sf.Target, work.data(), true, false, nullptr);
          continue;
        }
        // BLOBs are never converted: both sides must be BLOBs or the stream is refused.
        if (sf.DataType == ftBlob || sf.Target->DataType == ftBlob) {
          if (sf.DataType != ftBlob || sf.Target->DataType != ftBlob) fail("Invalid data value in stream data");
          if (remaining() < 4) fail("Invalid BLOB field size in stream data");
          Integer size = 0;
          take(&size, 4);
          // A length the block cannot hold is a damaged stream, never a read past its end.
          if (size < 0) fail("Invalid BLOB field size in stream data");
          // Compares the length with what is left and does not add it to the position, so a length
          // such as 1 << 30 cannot overflow.
          if (remaining() < size) fail("Invalid BLOB data value in stream data");
          if (!skipValues) {
            Integer opened = 0;
            const Integer fieldNo = sf.Target->FieldNo;
            OpenBlob(fieldNo, work.data(), true, opened, true, true, kBlobOpenWrite);
            PutBlob(fieldNo, work.data(), true, size, Block + at, 0);
          }
          at += size;
          continue;
        }
        if (remaining() < sf.PhysicalSize) fail("Invalid data value in stream data");
        const Byte* source = Block + at;
        at += sf.PhysicalSize;
        if (skipValues) continue;
        const TCursorField* target = sf.Target;
        // A match in type and size is stored as it is; anything else goes through conversion. A
        // 20-character string (size 21) loaded into a field of 10 (size 11) keeps its first 10
        // characters.
        if (sf.DataType == target->DataType && sf.PhysicalSize == target->PhysicalSize) {
          WriteFieldValue(target, work.data(), false, false, source);
          continue;
        }
        // The value is converted in place, so the buffer has to hold both the source and the
        // result.
        const Integer capacity = ConversionBufferSize(sf.PhysicalSize, target->PhysicalSize);
        value.assign(static_cast<size_t>(capacity), 0);
        std::memcpy(value.data(), source, sf.PhysicalSize);
        if (!ConvertFieldValue(sf.DataType, sf.PhysicalSize, sf.Decimals, target->DataType, target->PhysicalSize,
                               target->PhysicalDecimals, value.data(), capacity)) {
          fail("Invalid data value in stream data");
        }
        WriteFieldValue(target, work.data(), false, false, value.data());
      }

      // Gives the record the number, RecordID and hash of its header. Older streams have no hash,
      // so it is computed here, which is why this must wait until the values are in place.
      const auto identify = [&] {
        SetRecordLink(work.data(), number);
        SetRecordID(work.data(), recordID);
        if (hasHash) {
          SetRecordHash(work.data(), hash);
        } else {
          Byte digest[16];
          ComputeRecordHash(work.data(), digest);
          SetRecordHash(work.data(), digest);
        }
      };
      // What the entry was doing, as told to the error callback: 0 append, 1 modify, 2 delete.
      Byte kind = 0;
      // May run several times for one entry. A retry starts from work as the callback left it.
      const auto apply = [&] {
        // The old record is this entry's own: one that is not found leaves it empty for the callback.
        std::fill(old.begin(), old.end(), 0);
        if (Mode == 0) {
          AppendRecord(work.data(), false, false, false, false, true);
        } else if (Mode == 1) {
          identify();
          AppendRecord(work.data(), false, true, false, false, false);
        } else if (number != 0) {
          if (status == kRecordStatusFree) {
            kind = 2;
            // The number's own four bytes serve as the bookmark, which works only because physical
            // order is active.
            if (!SetToBookmark(reinterpret_cast<const Byte*>(&number), false, false)) {
              RaiseCursorError(ROVADA_RECNOTFOUND);
            }
            GetCurrentRecord(old.data(), false);
            DeleteRecord(old.data(), false);
          } else {
            kind = 1;
            identify();
            saved = work;
            if (!SetToBookmark(reinterpret_cast<const Byte*>(&number), false, false)) {
              RaiseCursorError(ROVADA_RECNOTFOUND);
            }
            // Read once without a lock and once with it, so that ModifyRecord changes a locked
            // record.
            GetCurrentRecord(old.data(), false);
            GetCurrentRecord(old.data(), true);
            work = saved;
            try {
              ModifyRecord(work.data(), true, false, false);
            } catch (...) {
              // A failed change keeps nothing locked: the next record, or a retry of this one, locks again.
              CancelRecord();
              throw;
            }
          }
        } else if (status != kRecordStatusFree) {
          // No physical record is named, so the change becomes a new record with a link of 0 and a
          // RecordID of its own. A delete without a number matches no branch and does nothing.
          kind = 0;
          identify();
          SetRecordLink(work.data(), 0);
          old = work;
          AppendRecord(work.data(), false, false, false, false, false);
        }
      };
      // Goes round again only when the callback answers 2, and as often as it does so.
      for (;;) {
        try {
          apply();
        } catch (const EAbort&) {
          throw;  // a silent stop asked for on the way is no failure to report
        } catch (const Exception& e) {
          if (Mode != 2) throw;
          // A trigger's own exception is reported with its message as an error without an engine code.
          const EEngineError* engineError = dynamic_cast<const EEngineError*>(&e);
          TEngineErrorInfo other;
          if (engineError == nullptr) {
            other.TableName = GetDisplayName();
            other.DatabaseName = GetDatabaseName();
            other.MessageText = e.Message();
          }
          // Starts at 0, so without a callback the original error is raised.
          Byte action = 0;
          // The callback gets work itself and may mend it. If Id 7 is already taken, it can set 8
          // and answer 2, and the record is then stored with Id 8.
          DoTrigger(number, work.data(), action, 0, kind, engineError != nullptr ? &engineError->Info() : &other,
                    old.data());
          if (action == 0) throw;
          if (action == 1) throw EAbort("");
          // Any other answer, such as 3, falls through to the break: this entry is dropped and the
          // load goes on.
          if (action == 2) continue;
        }
        break;
      }
      // The BLOBs opened for this entry have to stay open until it is applied; they are released
      // before the next entry reuses work.
      FreeAllBlobs(false, true);
      progress.Report(at, Length);
    }
  } catch (...) {
    FreeAllBlobs(false, true);
    restore();
    throw;
  }
  restore();
  progress.Finish();
}

// ---- Table information ----

AnsiString TDataCursor::GetTableDescription() {
  // An open local table answers from memory; a closed or remote cursor reads the table header
  // instead. The getters below follow the same pattern.
  if (IsOpen && !IsRemote()) return Table->GetDescription();
  Byte header[kTableHeaderSize];
  AnsiString password;
  GetDataHeader(header, password, 0);
  return HeaderShortString(header, kDataHeaderDescription, kMaxTableDescriptionLength);
}

TDateTime TDataCursor::GetLastUpdated() {
  if (IsOpen && !IsRemote()) return Table->GetLastUpdated();
  Byte header[kTableHeaderSize];
  AnsiString password;
  GetDataHeader(header, password, 0);
  // The header holds the date shifted by kLastUpdateBias; adding it gives the same value as an
  // open table.
  return HeaderDouble(header, kDataHeaderLastUpdate) + kLastUpdateBias;
}

bool TDataCursor::IsEncrypted() {
  if (IsOpen && !IsRemote()) return Table->IsEncrypted();
  Byte header[kTableHeaderSize];
  AnsiString password;
  GetDataHeader(header, password, 0);
  return header[kDataHeaderEncrypted] != 0;
}

AnsiString TDataCursor::GetTablePassword() {
  // A table that is not encrypted gives an empty password on both paths.
  if (IsOpen && !IsRemote()) return Table->IsEncrypted() ? Table->GetPasswordText() : AnsiString();
  Byte header[kTableHeaderSize];
  AnsiString password;
  GetDataHeader(header, password, 255);
  return header[kDataHeaderEncrypted] != 0 ? password : AnsiString();
}

// These three counts go straight to Table, so they need an open local cursor.
Integer TDataCursor::GetPhysicalRecordCount() { return Table->GetDataBufferCount(); }
Integer TDataCursor::GetIndexPageCount() { return Table->GetIndexBufferCount(); }
// With no BLOB file open the count is 0. Otherwise it counts blocks: 100 bytes in blocks holding
// 46 take 3.
Integer TDataCursor::GetBlobBlockCount() { return Table->BlobFile->IsOpen() ? Table->GetBlobBufferCount() : 0; }

// This setter and those after it replace the procedure and its user object together, so one never
// runs with the other's predecessor.
void TDataCursor::SetMaintenanceProgressCallback(TMaintenanceProgressProc Proc, TObject* User) {
  MaintenanceProgress = {std::move(Proc), User};
}
void TDataCursor::SetMaintenanceLogCallback(TMaintenanceLogProc Proc, TObject* User) {
  MaintenanceLog = {std::move(Proc), User};
}
void TDataCursor::SetProgressCallback(TProgressProc Proc, TObject* User) { Progress = {std::move(Proc), User}; }
void TDataCursor::SetDataLostCallback(TDataLostProc Proc, TObject* User) { DataLost = {std::move(Proc), User}; }
