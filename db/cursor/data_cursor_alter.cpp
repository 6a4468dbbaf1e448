// TDataCursor: changing the structure and options of a table. A change of the stored records builds a new
// table beside the old one and copies every record into it with its values converted; only when the copy is
// complete and closed do the files trade places (the old ones to the backup names or away). A change of the
// indexes rebuilds only those, in place, with the index file saved first; anything else rewrites the
// definitions and options. Whatever a change would lose goes to the data-lost callback first.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/remote_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/progress_steps.h"
#include "db/cursor/table_files.h"
#include "db/cursor/table_maintenance.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/expr/value_conversion.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace {

// The physical size of the longest text a field holds.
constexpr Integer kWholeTextSize = 513;

// The answers of the data-lost callback through one operation. Without a callback a dropped field goes on
// and every other loss fails; StopAsking goes on without asking; Continue false fails.
class TLossQuestions {
 public:
  // One instance serves one pass over the records, so a StopAsking answer given for one record
  // holds for the rest of that pass and is forgotten with the object.
  explicit TLossQuestions(TDataCursor& Cursor) : FCursor(Cursor) {}

  // Whether the loss may happen; when it may not, Refuse (which raises) is called.
  void Ask(Byte Cause, const AnsiString& Context, const std::function<void()>& Refuse) {
    if (!FCursor.DataLost) {
      if (Cause == dlFieldDeletion) return;
      // Refuse must not return. Each caller hands in a lambda that raises a cursor error or
      // rethrows the error it caught, so the lines below are reached only with a callback set.
      Refuse();
    }
    if (FStopAsking) return;
    bool goOn = true;
    // The callback changes both flags through references. StopAsking with Continue left true
    // accepts this loss and the later ones unseen; StopAsking with Continue false still refuses
    // this one, because goOn is tested after the call.
    FCursor.DoDataLost(Cause, Context, goOn, FStopAsking);
    if (!goOn) Refuse();
  }

 private:
  TDataCursor& FCursor;
  bool FStopAsking = false;
};

// Compares the lists without regard to their order: "the, a" equals "a, the". Both are copied into
// lists of the same kind and locale and sorted there, so neither A nor B is reordered.
bool SameWords(TStrings& A, TStrings& B, LongWord LocaleID) {
  TLocaleStringList a, b;
  a.SetLocaleID(LocaleID);
  b.SetLocaleID(LocaleID);
  for (Integer i = 0; i < A.Count(); ++i) a.Add(A.Strings(i));
  for (Integer i = 0; i < B.Count(); ++i) b.Add(B.Strings(i));
  a.Sort();
  b.Sort();
  // The counts have to agree before the loop, which uses a's index on b as well.
  if (a.Count() != b.Count()) return false;
  for (Integer i = 0; i < a.Count(); ++i) {
    if (a.Strings(i) != b.Strings(i)) return false;
  }
  return true;
}

// A copy of the stored record N (its bytes 1-4 its own number), read forward.
void ReadStoredRecord(TDataCursor& Cursor, Integer N, std::vector<Byte>& Record) {
  // Record must already hold RecordSize bytes. The slot is released before returning, so the
  // caller works on its own copy and holds no buffer while it goes on to keys, blobs and other
  // records.
  TRecord* slot = nullptr;
  if (!Cursor.GetRecord(N, true, kReadForward, slot) || slot == nullptr)
    RaiseEngineError(ROVADA_FILECORRUPT, "", Cursor.GetDisplayName(), Cursor.GetDatabaseName());
  std::memcpy(Record.data(), slot->Data(), Cursor.RecordSize);
  Cursor.ReleaseRecord(slot);
}

// The length of a zero-terminated text of at most Limit bytes.
size_t TextLength(const Byte* Text, size_t Limit) {
  // Text with no zero in it counts as Limit long, so a buffer filled to the end is taken as too
  // long by the fit check in CopyRecordsForAlter.
  const void* zero = std::memchr(Text, 0, Limit);
  return zero != nullptr ? static_cast<size_t>(static_cast<const Byte*>(zero) - Text) : Limit;
}

}  // namespace

// ---- Removing a stored record ----

void TDataCursor::DeleteRecordPhysically(Integer PhysicalRecordNo) {
  // Keys, blobs and text words are removed with the values of a private copy of the record; the
  // stored slot is fetched and freed only after that. The active index is remembered because the
  // loop selects each index in turn.
  const Byte active = ActiveIndex;
  std::vector<Byte> record(RecordSize);
  ReadStoredRecord(*this, PhysicalRecordNo, record);
  // A slot already free has no keys left, and freeing it again would lower the record count a
  // second time.
  if (GetRecordFlags(record.data()) == kRecordStatusFree) return;
  TRecord* slot = nullptr;
  try {
    std::vector<Byte> key(kMaxKeyLength + 8);
    // The bound is inclusive because slot 0 comes before the secondary indexes: two secondary
    // indexes mean slots 0, 1 and 2. A root page of 0 means that the index has no tree, so there
    // is nothing to look up.
    for (Integer index = 0; index <= Table->GetSecondaryIndexCount(); ++index) {
      if (Table->GetRootPage(index) == 0) continue;
      SelectIndex(index);
      BuildKey(record.data(), key.data());
      // A unique index may hold the same key for another record: only this record's entry goes.
      if (KeyEntryExists(key.data(), PhysicalRecordNo)) DeleteKey(key.data());
    }
    SelectIndex(active);
    if (GetBlobFieldCount() > 0) ClearRecordBlobs(record.data());
    RemoveRecordTextWords(record.data());
    WriteRecordBlobs(record.data());
    if (!GetRecord(PhysicalRecordNo, false, kReadNoDirection, slot) || slot == nullptr) RaiseCursorError(ROVADA_FILECORRUPT);
    // The slot keeps its emptied chains for the record that takes it next.
    if (GetBlobFieldCount() > 0) CopyBlobReferences(record.data(), slot->Data(), false);
    FreeRecord(slot);
    slot->SetModified(true);
    ReleaseRecord(slot);
    DecRecordCount();
  } catch (...) {
    // The loop may have stopped with any index selected, so the one that was active is put back on
    // this path too before the error goes on.
    FreeAllBlobs(false, true);
    SelectIndex(active);
    throw;
  }
  SelectIndex(active);
}

// ---- The operation ----

void TDataCursor::AlterTable(LongWord NewLocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                             const AnsiString& Password, const AnsiString& Description, Integer IndexPageSize,
                             Integer BlobBlockSize, Integer NextAutoIncValue, TFieldDescriptor* Fields,
                             Integer NewFieldCount, TIndexDescriptor* Descriptors, Integer SecondaryCount,
                             TStrings* NewStopWords, const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars,
                             bool NoBackup, bool ProgressWanted, bool DataLostWanted) {
  // The preconditions and the whole new definition are checked before the table is opened and
  // before the remote branch, so a definition that fails here sends no request and changes no
  // file.
  CheckMaintenancePreconditions(true, true, true);
  // The sizes are rounded up before they are compared with the table's own: 1020 becomes 1024, so
  // asking for 1020 on a table with pages of 1024 is no change and causes no copy.
  const Integer pageSize = RoundUpToMultiple(IndexPageSize, 8);
  const Integer blockSize = RoundUpToMultiple(BlobBlockSize, 8);
  // A negative count is taken as 0 to keep the range valid until the check below sees the count
  // itself. Descriptors must point to kIndexSlotCount entries however few are in use, since the
  // text index has its own slot among them.
  std::vector<TFieldDescriptor> fields(Fields, Fields + std::max(NewFieldCount, 0));
  std::vector<TIndexDescriptor> descriptors(Descriptors, Descriptors + kIndexSlotCount);
  ValidateTableDefinition(NewLocaleID, Encrypted, Password, descriptors.data(), SecondaryCount, fields.data(),
                          NewFieldCount, blockSize, pageSize);

  // ProgressWanted and DataLostWanted go only into the request; a local alteration looks at the
  // callbacks set on the cursor.
  if (IsRemote()) return Remote().AlterTable(NewLocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password,
                                             Description, pageSize, blockSize, NextAutoIncValue, fields.data(),
                                             NewFieldCount, descriptors.data(), SecondaryCount, NewStopWords,
                                             NewSpaceChars, NewIncludeChars, NoBackup, ProgressWanted, DataLostWanted);
  TTableAlter(*this).Alter(NewLocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password, Description, pageSize,
                           blockSize, NextAutoIncValue, fields, NewFieldCount, descriptors, SecondaryCount, NewStopWords,
                           NewSpaceChars, NewIncludeChars, NoBackup);
}

// Opens the cursor itself and leaves it closed on each way out: before the files are exchanged
// after a copy, after the options are written for a change in place, and in the handler at the end
// when something fails.
void TTableAlter::Alter(LongWord NewLocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                        const AnsiString& Password, const AnsiString& Description, Integer PageSize,
                        Integer BlockSize, Integer NextAutoIncValue, std::vector<TFieldDescriptor>& NewFields,
                        Integer NewFieldCount, std::vector<TIndexDescriptor>& NewDescriptors, Integer SecondaryCount,
                        TStrings* NewStopWords, const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars,
                        bool NoBackup) {
  C.OpenCursor();
  try {
    C.SelectIndex(kPhysicalOrderIndex);
    // The text parameters have to be loaded first, because the lines below fall back on the
    // cursor's stop words and character sets. A null list, a default character set or an
    // autoincrement value of -1 keeps what the table has.
    C.LoadTextIndexParams();
    TStringList stopWords;
    TStrings& words = NewStopWords != nullptr ? *NewStopWords : static_cast<TStrings&>(*C.StopWords);
    for (Integer i = 0; i < words.Count(); ++i) stopWords.Add(words.Strings(i));
    const TCharSet space = NewSpaceChars == TCharSet() ? C.SpaceChars : NewSpaceChars;
    const TCharSet include = NewIncludeChars == TCharSet() ? C.IncludeChars : NewIncludeChars;
    const Integer nextAutoInc = NextAutoIncValue == -1 ? C.Table->GetAutoIncValue() : NextAutoIncValue;

    // The passwords are compared only when the new table is to be encrypted. The field count has
    // to be part of this test: the loop below uses old positions on NewFields and would run past
    // the end of a shorter list if copy were still false.
    bool copy = Encrypted != C.Table->IsEncrypted() || (Encrypted && Password != C.Table->GetPasswordText()) ||
                PageSize != C.Table->GetIndexPageSize() || BlockSize != C.Table->GetBlobBlockSize() ||
                static_cast<Integer>(NewLocaleID) != C.Table->GetLocaleID() || NewFieldCount != C.FieldCount;
    for (Integer n = 1; n <= C.FieldCount && !copy; ++n) {
      copy = C.FieldDefinitionChanged(*C.Table->GetFieldDefinition(n), NewFields[static_cast<size_t>(n - 1)]);
    }
    // marked holds the slots whose trees must be built anew. Going from one secondary index to two
    // marks slot 2 at once, without asking the table for a definition it does not have; slots 0
    // and 1 are marked only if their definitions differ. After a full copy none of this matters,
    // as the new table gets all its indexes anyway.
    const Integer oldSecondary = C.Table->GetSecondaryIndexCount();
    std::vector<bool> marked(kIndexSlotCount, false);
    bool textChanged = false;
    if (!copy) {
      for (Integer slot = 0; slot <= SecondaryCount; ++slot) {
        if (slot > oldSecondary || C.IndexDefinitionChanged(C.Table->GetIndexDefinition(slot), NewDescriptors[static_cast<size_t>(slot)],
                                                          NewFields.data(), NewFieldCount)) {
          marked[static_cast<size_t>(slot)] = true;
        }
      }
      textChanged = !SameWords(*C.StopWords, stopWords, NewLocaleID) || !(space == C.SpaceChars) ||
                    !(include == C.IncludeChars) ||
                    C.IndexDefinitionChanged(C.Table->GetIndexDefinition(kTextIndexSlot), NewDescriptors[kTextIndexSlot],
                                           NewFields.data(), NewFieldCount);
    }
    // The counts are compared separately because a dropped index marks nothing: going from two
    // secondary indexes to one, with slots 0 and 1 unchanged, leaves every mark false.
    const bool rebuild = !copy && (SecondaryCount != oldSecondary || textChanged ||
                                   std::find(marked.begin(), marked.end(), true) != marked.end());

    if (copy) {
      TWorkDatabase work(C.GetSession(), C.Database);
      const AnsiString workName = UnusedTableName(work.Database);
      const TFileSet workFiles = TableFiles(work.Database, workName);
      const TFileSet tableFiles = TableFiles(C.Database, C.FTableName);
      TDataSession* session = C.GetSession();
      // Only a password added by this call is taken out of the session again; one that was there
      // before stays.
      const bool addPassword = Encrypted && session != nullptr && !session->PasswordExists(Password);
      const auto dropPassword = [&] {
        if (addPassword) session->RemovePassword(Password);
      };
      try {
        // Held while the work files are not yet the table's, so that a dead alteration's can be told apart.
        TAlterWorkNote note(C.Database, C.FTableName, workName);
        {
          // The inner block ends the life of the work cursor before its files are moved.
          TDataCursor target(work.Database);
          target.SetTableName(workName);
          target.SetDisplayName(C.FTableName);
          target.Exclusive = true;
          // Until RenumberFields the new NewFields keep the numbers the caller gave them, which the header check of
          // an ordinary open would refuse.
          target.MaintenanceOpen = true;
          if (addPassword) session->AddPassword(Password);
          target.CreateTable(NewLocaleID, UserMajorVersion, false, NewDescriptors.data(), SecondaryCount, NewFields.data(),
                             NewFieldCount, true, include, space, &stopWords, 0, BlockSize, PageSize, Description,
                             Password, Encrypted, UserMinorVersion);
          target.OpenCursor();
          try {
            // The copied records keep the RecordID that CopyRecordsForAlter puts into them instead
            // of getting new ones, and no triggers run for them.
            target.KeepRecordIdentity = true;
            target.NoTriggers = true;
            target.SelectIndex(kPhysicalOrderIndex);
            CopyRecordsForAlter(target);
            // This has to wait for the end of the copy, which pairs old and new fields by FieldNo.
            // With fields 1, 2 and 3 and the second one dropped, the work table holds 1 and 3
            // while records are copied, and 1 and 2 from here on.
            target.RenumberFields();
            // The counter is only raised. If the copied records have moved it to 50 and
            // nextAutoInc is 20, it stays at 50, so that no value is given out twice.
            if (target.GetNextAutoIncValue() < nextAutoInc) target.SetNextAutoIncValue(nextAutoInc);
            // The highest RecordID ever given may belong to a deleted record, so it is taken from
            // the old table and not from the records copied.
            target.SetLastRecordID(C.GetLastRecordID());
            TableFileStep("write work table");
            target.CloseCursor(false);
          } catch (...) {
            CloseQuietly(target);
            throw;
          }
        }
        // The note goes before the exchange, as a note still there afterwards would name files
        // that have become the table's own.
        note.Drop();
        // Closing lets go of the callbacks; the caller's stay with the cursor to the end of the operation.
        const auto log = C.MaintenanceLog;
        const auto progress = C.Progress;
        const auto lost = C.DataLost;
        C.CloseCursor(false);
        C.MaintenanceLog = log;
        C.Progress = progress;
        C.DataLost = lost;
        // Neither database may still hold its table when ReplaceTable moves the files by name.
        work.Database->ReleaseTableForChange(workName, false);
        C.Database->ReleaseTableForChange(C.FTableName, false);
        // A memory database gets no backup, whatever NoBackup says.
        ReplaceTable(tableFiles, workFiles, !NoBackup && !C.Database->IsMemoryDatabase(),
                     [this](const AnsiString& Text) { C.DoMaintenanceLog(Text); });
      } catch (...) {
        // The copy only reads the old table, so a failure before the exchange is undone by
        // removing the work table and the password added for it.
        DropWorkTable(tableFiles, workFiles);
        dropPassword();
        throw;
      }
      dropPassword();
      return;
    }

    if (rebuild) RebuildIndexesForAlter(NewDescriptors, SecondaryCount, marked, textChanged, &stopWords, space, include,
                                        NoBackup);
    // The definitions and options that took no rewrite of the records.
    for (Integer n = 1; n <= NewFieldCount; ++n) C.SetTableFieldDefinition(n, NewFields[static_cast<size_t>(n - 1)]);
    // Reached only with an unchanged field count, so old and new fields pair off by position.
    // Slots that were not marked are redefined as well; this is how a difference that needs no new
    // tree gets into the table.
    for (Integer slot = 0; slot <= SecondaryCount; ++slot) C.RedefineIndex(slot, NewDescriptors[static_cast<size_t>(slot)]);
    C.RedefineIndex(kTextIndexSlot, NewDescriptors[kTextIndexSlot]);
    C.Table->SetTableOptions(static_cast<Integer>(NewLocaleID), UserMajorVersion, nextAutoInc, BlockSize, PageSize,
                           Description, Encrypted ? Password : AnsiString(), Encrypted, UserMinorVersion);
    C.CloseCursor(false);
  } catch (...) {
    CloseQuietly(C);
    throw;
  }
}

// ---- The full copy ----

void TTableAlter::CopyRecordsForAlter(TDataCursor& Work) {
  // Old field position -> new field position (0: dropped).
  std::vector<Integer> target(static_cast<size_t>(C.FieldCount) + 1, 0);
  // Fields are paired by FieldNo, not by name or position, so a renamed or moved field keeps its
  // values. Old numbers 1, 2, 3 and new numbers 3, 1 give targets 2, 0 and 1. A field that only
  // the new table has is in no entry and keeps what InitRecord gives it.
  for (Integer n = 1; n <= C.FieldCount; ++n) {
    for (Integer m = 1; m <= Work.FieldCount; ++m) {
      if (Work.GetFieldDefinition(m)->FieldNo == C.GetFieldDefinition(n)->FieldNo) target[static_cast<size_t>(n)] = m;
    }
  }
  TLossQuestions questions(C);
  TProgressSteps progress(C);
  std::vector<Byte> source(C.RecordSize);
  std::vector<Byte> record(Work.RecordSize);
  std::vector<Byte> value;
  for (Integer n = 1; n <= C.GetPhysicalRecordCount(); ++n) {
    ReadStoredRecord(C, n, source);
    // Free slots are left out, so the new table is packed: records 1 and 3 around a free slot
    // become records 1 and 2.
    if (C.GetRecordFlags(source.data()) == kRecordStatusFree) continue;
    Work.InitRecord(record.data());
    try {
      for (Integer from = 1; from <= C.FieldCount; ++from) {
        const TCursorField* old = C.GetFieldDefinition(from);
        const Integer to = target[static_cast<size_t>(from)];
        // The question comes once for each record and before the null test, so dropping one field
        // from a table of five records asks five times, even where the field was null.
        if (to == 0) {
          questions.Ask(dlFieldDeletion, old->Name, [&] { C.RaiseCursorError(ROVADA_INVALIDFLDTYPE, old->Name); });
          continue;
        }
        const TCursorField* now = Work.GetFieldDefinition(to);
        // The byte at Offset tells whether the field has a value, 0 meaning null; the value itself
        // starts one byte later, which is why the copy into the buffer below adds 1. A null stays
        // null and needs no conversion.
        if (source[old->Offset] == 0) {
          Work.PutField(to, record.data(), false, false, nullptr);
          continue;
        }
        // A blob is copied only into another blob field. Any other target is a loss, and once it
        // is accepted the new field stays as InitRecord left it.
        if (old->DataType == ftBlob) {
          if (now->DataType == ftBlob) {
            TTableCopy(C).CopyBlobValue(Work, from, source.data(), to, record.data());
          } else {
            questions.Ask(dlFieldConversion, old->Name,
                          [&] { C.RaiseCursorError(ROVADA_INVALIDFLDTYPE, old->Name); });
          }
          continue;
        }
        // A text is converted whole, so that one that no longer fits its field is seen rather than cut.
        const bool text = now->DataType == ftString;
        const Integer targetSize = text ? std::max<Integer>(now->PhysicalSize, kWholeTextSize) : now->PhysicalSize;
        // The conversion works in place: the buffer holds the old value going in and the new one
        // coming out, so it is made large enough for both.
        const Integer capacity =
            std::max<Integer>(ConversionBufferSize(old->PhysicalSize, targetSize), targetSize + 8);
        value.assign(static_cast<size_t>(capacity), 0);
        std::memcpy(value.data(), source.data() + old->Offset + 1, old->PhysicalSize);
        bool converted = ConvertFieldValue(old->DataType, old->PhysicalSize, old->PhysicalDecimals, now->DataType,
                                           targetSize, now->PhysicalDecimals, value.data(), capacity);
        // An equal length is already too long, because the ending zero needs a byte as well. In a
        // field of physical size 5, "cccccc" has length 6 and fails, and so does a text of 5
        // letters; 4 is the most that fits.
        if (converted && text && TextLength(value.data(), value.size()) >= static_cast<size_t>(now->PhysicalSize)) {
          converted = false;
        }
        if (converted) {
          Work.PutField(to, record.data(), false, false, value.data());
        } else {
          // An accepted loss costs only this field; the rest of the record is still copied.
          questions.Ask(dlFieldConversion, old->Name, [&] { C.RaiseCursorError(ROVADA_INVALIDFLDTYPE, old->Name); });
        }
      }
      // A record's physical number may change when free slots are left out, but its RecordID does
      // not.
      C.SetRecordID(record.data(), C.GetRecordID(source.data()));
      TableFileStep("append record");
      try {
        Work.AppendRecord(record.data(), false, false, false, false, true);
      } catch (const EEngineError& e) {
        Work.FreeAllBlobs(true, true);
        // The error is held here so that a refusal raises the very same one, with its code and
        // context, after the callback has run.
        const std::exception_ptr error = std::current_exception();
        const Word code = e.ErrorCode();
        const Byte cause = code == ROVADA_KEYVIOL ? dlKeyViolation
                           : (code == ROVADA_MINVALERR || code == ROVADA_MAXVALERR || code == ROVADA_REQDERR)
                               ? dlValidityCheckFail
                               : dlUnknown;
        // The context names what stopped the record: the index for a duplicate key, the field for
        // a failed minimum, maximum or required check, and nothing for other errors.
        const AnsiString context = cause == dlKeyViolation      ? e.Info().IndexName
                                   : cause == dlValidityCheckFail ? e.Info().FieldName
                                                                  : AnsiString();
        // The failed record is not copied.
        questions.Ask(cause, context, [&] { std::rethrow_exception(error); });
      }
    } catch (...) {
      // A refused loss comes through here too, so both cursors let go of the blobs opened for this
      // record before the error leaves the copy.
      Work.FreeAllBlobs(true, true);
      C.FreeAllBlobs(true, true);
      throw;
    }
    Work.FreeAllBlobs(true, true);
    C.FreeAllBlobs(false, true);
    progress.Report(n, C.GetPhysicalRecordCount());
  }
  progress.Finish();
}

// ---- The index rebuild ----

void TTableAlter::RebuildIndexesForAlter(const std::vector<TIndexDescriptor>& Descriptors, Integer SecondaryCount,
                                         std::vector<bool>& Marked, bool TextChanged, TStrings* NewStopWords,
                                         const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars,
                                         bool NoBackup) {
  // The index file is saved beside itself; a stopped or failed rebuild puts it back.
  TableFileStep("save index file");
  // Stands before the try block: if the saving itself fails, no tree has been touched and there is
  // nothing to put back.
  C.BackupIndexFile(C.Database);
  const auto dropTree = [this](Integer Slot) {
    // The root page calls act on the selected index, so the slot is selected first. A root of 0
    // means no tree; otherwise its pages are freed before the root is cleared, as nothing would
    // lead to them afterwards.
    C.SelectIndex(Slot);
    if (C.GetRootPage() != 0) C.FreeIndexPages(C.GetRootPage());
    C.SetRootPage(0);
  };
  try {
    const Integer oldSecondary = C.Table->GetSecondaryIndexCount();
    // Surplus indexes go from the highest slot down, so the ones still to be dropped keep their
    // numbers: going from four to two drops slot 4 and then slot 3.
    for (Integer slot = oldSecondary; slot > SecondaryCount; --slot) C.DropIndex(slot, false, true);
    for (Integer slot = 0; slot <= std::min(oldSecondary, SecondaryCount); ++slot) {
      if (!Marked[static_cast<size_t>(slot)]) continue;
      dropTree(slot);
      C.SetIndexDescriptor(slot, Descriptors[static_cast<size_t>(slot)]);
    }
    C.SetSecondaryIndexCount(SecondaryCount);
    // Added slots have no tree to free, so only their descriptors are set, after the new count is
    // in place. They were all marked in Alter, and the loop over the records fills them.
    for (Integer slot = SecondaryCount; slot > oldSecondary; --slot) {
      C.SetIndexDescriptor(slot, Descriptors[static_cast<size_t>(slot)]);
    }
    if (TextChanged) {
      dropTree(kTextIndexSlot);
      C.SetIndexDescriptor(kTextIndexSlot, Descriptors[kTextIndexSlot]);
      C.SetTextIndexParams(NewStopWords, NewSpaceChars, NewIncludeChars);
    }
    C.SelectIndex(kPhysicalOrderIndex);

    TLossQuestions questions(C);
    TProgressSteps progress(C);
    std::vector<Integer> removals;
    std::vector<Byte> record(C.RecordSize);
    std::vector<Byte> key(kMaxKeyLength + 8);
    const Integer physical = C.GetPhysicalRecordCount();
    for (Integer n = 1; n <= physical; ++n) {
      ReadStoredRecord(C, n, record);
      if (C.GetRecordFlags(record.data()) == kRecordStatusFree) continue;
      try {
        // All marked unique indexes are tested before a key is inserted into any of them, so a
        // duplicate in the second index leaves no entry of the record in the first. The earlier
        // record keeps the value: for aa, bb, aa, cccccc, bb it is records 3 and 5 that fail.
        for (Integer slot = 0; slot <= SecondaryCount; ++slot) {
          if (!Marked[static_cast<size_t>(slot)] || !C.IsIndexUnique(slot)) continue;
          C.SelectIndex(slot);
          C.BuildKey(record.data(), key.data());
          if (C.KeyExists(key.data())) C.RaiseDuplicateKey();
        }
        for (Integer slot = 0; slot <= SecondaryCount; ++slot) {
          if (!Marked[static_cast<size_t>(slot)]) continue;
          C.SelectIndex(slot);
          C.BuildKey(record.data(), key.data());
          C.InsertKey(key.data(), n);
        }
        C.SelectIndex(kPhysicalOrderIndex);
        if (TextChanged) C.RebuildRecordTextWords(record.data());
      } catch (const Exception& e) {
        C.SelectIndex(kPhysicalOrderIndex);
        const std::exception_ptr error = std::current_exception();
        // The handler takes every library exception. The cast picks out an engine error for a
        // duplicate key, which names its index; anything else is asked about as unknown, without a
        // context.
        const auto* engine = dynamic_cast<const EEngineError*>(&e);
        const bool duplicate = engine != nullptr && engine->ErrorCode() == ROVADA_KEYVIOL;
        // A refusal rethrows into the outer handler, which puts the saved index file back. No
        // record has been deleted by then, as the removals run only after the loop.
        questions.Ask(duplicate ? dlKeyViolation : dlUnknown, duplicate ? engine->Info().IndexName : AnsiString(),
                      [&] { std::rethrow_exception(error); });
        // The record leaves the table once the rebuild is complete; a record some of whose keys an error
        // left behind goes with them.
        removals.push_back(n);
      }
      progress.Report(n, physical);
    }
    // A removed record may be in all, some or none of the rebuilt indexes. DeleteRecordPhysically
    // looks for the entry with this record's number, so the record that kept the shared key keeps
    // its entry.
    for (Integer n : removals) C.DeleteRecordPhysically(n);
    progress.Finish();
  } catch (...) {
    try {
      C.RestoreIndexFile(C.Database, false, true);
      // The headers in memory describe the half-built indexes and are read again. Clearing both
      // flags makes the new stop words and character sets count neither as loaded nor as waiting
      // to be written.
      C.ReloadTableHeaders(true, true, true);
      C.ParamsLoaded = false;
      C.ParamsModified = false;
    } catch (const Exception&) {
      // The failure that stopped the rebuild is the one to report.
    }
    throw;
  }
  // With true the rebuilt index file stays, and NoBackup decides whether the saved one is kept as
  // a backup.
  C.RestoreIndexFile(C.Database, true, NoBackup);
}
