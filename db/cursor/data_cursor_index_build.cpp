// TDataCursor: whole indexes: defining and building a primary or secondary index over the stored records,
// dropping indexes, rebuilding the primary index and resetting the indexes of a recreated index file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/remote_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "platform/rtl/strings.h"

namespace {

[[noreturn]] void RaiseBuildError(TDataCursor& Cursor, Word Code, const AnsiString& IndexName = "") {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = Cursor.GetDisplayName();
  info.DatabaseName = Cursor.GetDatabaseName();
  info.IndexName = IndexName;
  RaiseEngineError(info);
}

// Makes Slot the cursor's active index without moving, as the index operations visit each index in turn
// (and put the previous one back).
void UseIndexSlot(TDataCursor& Cursor, Integer Slot) {
  Cursor.ActiveIndex = static_cast<Byte>(Slot);
  Cursor.LoadIndexDescription();
}

// The key of a stored record for the cursor's active index.
std::vector<Byte> RecordKey(TDataCursor& Cursor, const Byte* Record) {
  std::vector<Byte> key(std::max<size_t>(Cursor.KeySize, 1), 0);
  Cursor.BuildKey(Record, key.data());
  return key;
}

Integer ProgressStep(TDataCursor& Cursor) {
  TDataSession* session = Cursor.GetSession();
  return session != nullptr ? session->GetProgressStepPercent() : 5;
}

}  // namespace

void TDataCursor::AddPrimaryIndex(TIndexDescriptor& Descriptor, bool, bool CallbackFlagA, bool CallbackFlagB) {
  if (IsRemote()) return Remote().AddIndex(Descriptor, true, CallbackFlagA, CallbackFlagB);
  AddIndex(Descriptor, true);
}

void TDataCursor::AddSecondaryIndex(TIndexDescriptor& Descriptor, bool, bool CallbackFlagA, bool CallbackFlagB) {
  if (IsRemote()) return Remote().AddIndex(Descriptor, false, CallbackFlagA, CallbackFlagB);
  AddIndex(Descriptor, false);
}

void TDataCursor::PrepareIndexDescriptor(TIndexDescriptor& Descriptor, bool Primary) {
  const AnsiString shownName = Primary ? AnsiString("Primary") : Descriptor.Name();
  Integer size = 0;
  Integer count = 0;
  for (; count < kMaxIndexFields && Descriptor.FieldNumber(count) != 0; ++count) {
    const SmallInt number = Descriptor.FieldNumber(count);
    size += IndexFieldKeySize(number, number > 0 ? Table->FindFieldDefinition(number) : nullptr);
  }
  if (Primary) Descriptor.SetUnique(true);
  // The key buffers hold 4106 bytes: the RecordID a non-unique key carries counts against that limit.
  if (!Descriptor.Unique()) size += kUniqueSuffixSize;
  const Integer pageDataSize = Table->GetIndexPageSize() - kPageHeaderSize;
  if (size > kMaxKeyLength || size > pageDataSize / 3 || (size == 0 && !Primary) || count == 0)
    RaiseBuildError(*this, ROVADA_INVALIDKEY, shownName);
  Descriptor.SetKeyLength(static_cast<Word>(size));
  Descriptor.SetFieldCount(static_cast<Byte>(count));
}

void TDataCursor::AddIndex(TIndexDescriptor& Descriptor, bool Primary) {
  CheckExclusive();
  CheckWritable();
  PrepareIndexDescriptor(Descriptor, Primary);

  const Integer previous = ActiveIndex;
  Table->BackupIndexFile(Database);
  try {
    Integer slot = kPrimaryIndexSlot;
    if (Primary) {
      // The RecordID index's tree gives way to the new one: its pages go back to the free chain instead of
      // staying behind unreachable.
      if (Table->HasDefaultPrimaryIndex() && Table->GetRootPage(kPrimaryIndexSlot) != 0) {
        UseIndexSlot(*this, kPrimaryIndexSlot);
        FreeIndexPages(Table->GetRootPage(kPrimaryIndexSlot));
        Table->SetRootPage(kPrimaryIndexSlot, 0);
      }
      Table->DefinePrimaryIndex(Descriptor);
    } else {
      Table->AddSecondaryIndex(Descriptor);
      slot = Table->GetSecondaryIndexCount();
    }
    BuildIndex(slot, previous);
  } catch (...) {
    // A failed build leaves the index file as it was before. On disk the journal undoes whatever of the build
    // reached the files (every write since the copy was made is one unit), now or, when that fails, at the
    // next open, and the copy only goes; in memory the copy is put back.
    TTableJournal* journal = Table->Journal();
    const bool journaled = journal != nullptr && journal->Attached();
    if (journaled && journal->Active()) {
      try {
        journal->Rollback();
      } catch (const Exception&) {
        journal->Abandon();
      }
    }
    Table->RestoreIndexFile(Database, journaled, true);
    Table->FreeBuffers(true, true, true);
    UseIndexSlot(*this, previous);
    EndIndexChange(previous);
    throw;
  }
}

void TDataCursor::BuildIndex(Integer Slot, Integer PreviousSlot) {
  const Integer physical = Table->GetDataBufferCount();
  std::vector<Integer> removals;
  bool stopAsking = false;
  bool stopped = false;
  Integer reported = 0;
  const Integer step = std::max(ProgressStep(*this), 1);
  std::vector<Byte> record;
  for (Integer n = 1; n <= physical && !stopped; ++n) {
    TRecord* r = nullptr;
    Table->GetRecord(nullptr, n, r, kReadForward, true);
    record.assign(r->Data(), r->Data() + r->DataSize());
    Table->ReleaseRecord(r);
    if (record[kRecordStatus] != kRecordStatusFree) {
      try {
        UseIndexSlot(*this, Slot);
        const std::vector<Byte> key = RecordKey(*this, record.data());
        if (Unique && KeyExists(key.data())) RaiseDuplicateKey();
        InsertKey(key.data(), n);
      } catch (const EEngineError& e) {
        const bool duplicate = e.Info().Code == ROVADA_KEYVIOL;
        // Records leave the table only with the caller's consent: without a callback the build fails.
        if (!DataLost) throw;
        if (!stopAsking) {
          bool goOn = true;
          DataLost.Proc(DataLost.User, duplicate ? dlKeyViolation : dlUnknown,
                        duplicate ? e.Info().IndexName : AnsiString(), goOn, stopAsking);
          if (!goOn) stopped = true;
        } else if (!duplicate) {
          throw;
        }
        if (!stopped && duplicate) removals.push_back(n);
      }
    }
    const Integer percent = static_cast<Integer>(std::lround(100.0 * n / physical));
    if (percent - reported >= step && Progress) {
      Progress.Proc(Progress.User, percent);
      reported = percent;
    }
  }
  if (stopped) {
    // Stopped: the index file goes back to its copy; no record was touched.
    Table->RestoreIndexFile(Database, false, true);
    Table->FreeBuffers(true, true, true);
  } else {
    // The records refused for their duplicate keys leave the table now that the build is complete.
    for (Integer n : removals) DeleteRecordPhysically(n);
    // The index is in the files before its copy goes: a build whose writes fail leaves the index file as it was.
    Table->FlushBuffers(false, true, false, false, true);
    Table->RestoreIndexFile(Database, true, true);
  }
  if (reported != 100 && Progress) Progress.Proc(Progress.User, 100);
  UseIndexSlot(*this, PreviousSlot);
  EndIndexChange(PreviousSlot);
}

void TDataCursor::EndIndexChange(Integer Slot) {
  RangeActive = false;
  RangeStartKey.fill(0);
  RangeEndKey.fill(0);
  RangeFirst = 1;
  RangeLast = Table->GetRecordCount();
  UseIndexSlot(*this, Slot);
  LogicalRecordNo = 1;
  EntryIndex = 1;
  BeginCrack = true;
  EndCrack = false;
}

void TDataCursor::DeleteIndex(const AnsiString& Name) {
  if (IsRemote()) return Remote().DeleteIndex(Name, false);
  CheckExclusive();
  CheckWritable();
  const AnsiString wanted = Trim(Name);
  Integer found = -1;
  for (Integer slot = 0; slot <= Table->GetSecondaryIndexCount(); ++slot) {
    if (CompareText(Table->GetIndexDefinition(slot).Name(), wanted) == 0) {
      found = slot;
      break;
    }
  }
  if (found < 0) RaiseBuildError(*this, ROVADA_INVALIDINDEXNAME, Name);
  DropIndex(found, true, true);
  EndIndexChange(kPrimaryIndexSlot);
}

void TDataCursor::DeleteAllIndexes() {
  if (IsRemote()) return Remote().DeleteIndex("", true);
  CheckExclusive();
  CheckWritable();
  for (Integer slot = Table->GetSecondaryIndexCount(); slot >= 0; --slot) DropIndex(slot, true, true);
  EndIndexChange(kPrimaryIndexSlot);
}

void TDataCursor::DropIndex(Integer Slot, bool Rebuild, bool Remove) {
  const bool wasDefault = Slot == kPrimaryIndexSlot && Table->HasDefaultPrimaryIndex();
  if (!wasDefault && Table->GetRootPage(Slot) != 0) {
    const Integer active = ActiveIndex;
    UseIndexSlot(*this, Slot);
    FreeIndexPages(Table->GetRootPage(Slot));
    Table->SetRootPage(Slot, 0);
    UseIndexSlot(*this, active);
  }
  Table->DeleteIndex(Slot, Remove);
  if (Slot == kPrimaryIndexSlot && Rebuild && !wasDefault) RebuildPrimaryIndex();
}

void TDataCursor::RebuildPrimaryIndex() {
  const Integer active = ActiveIndex;
  Table->SetRecordCount(0);
  const Integer physical = Table->GetDataBufferCount();
  std::vector<Byte> record;
  UseIndexSlot(*this, kPrimaryIndexSlot);
  for (Integer n = 1; n <= physical; ++n) {
    TRecord* r = nullptr;
    Table->GetRecord(nullptr, n, r, kReadForward, true);
    record.assign(r->Data(), r->Data() + r->DataSize());
    Table->ReleaseRecord(r);
    if (record[kRecordStatus] == kRecordStatusFree) continue;
    Table->IncRecordCount();
    InsertKey(RecordKey(*this, record.data()).data(), n);
  }
  UseIndexSlot(*this, active);
}

void TDataCursor::ResetIndexes() {
  Table->WriteLockAndCheck();
  try {
    // The primary index's old pages are not known any more: its tree starts empty.
    Table->SetIndexDescriptor(kPrimaryIndexSlot, TIndexDescriptor::DefaultPrimary());
    Table->SetRootPage(kPrimaryIndexSlot, 0);
    RebuildPrimaryIndex();
    Table->SetIndexDescriptor(kTextIndexSlot, TIndexDescriptor::EmptyTextIndex());
    Table->FlushBuffers(false, true, false, false, true);
    Table->IndexFile->WriteIndexDescriptors(true);
  } catch (...) {
    Table->WriteUnlock();
    throw;
  }
  Table->WriteUnlock();
}
