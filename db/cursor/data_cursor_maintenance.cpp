// TDataCursor: the operations on whole tables: create, delete, rename, empty, optimize and copy. Optimize and
// copy never write into the table they replace: the records go into a work table under an unused temporary
// name, and the work table's files take the old ones' names only when it is complete and closed; the old files
// step aside to the backup names first and come back when the new ones cannot be put in place.
#include <cmath>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/remote_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/table_files.h"
#include "db/cursor/table_maintenance.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/base_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/engine_text.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Integer kHashOffset = 9;
constexpr Integer kHashSize = 16;

AnsiString RemoveBackslashes(const AnsiString& Text) {
  AnsiString result;
  size_t i = 0;
  while (i < Text.size()) {
    const size_t length = static_cast<size_t>(std::max<Integer>(1, CharLengthAt(Text, static_cast<Integer>(i))));
    if (!(length == 1 && Text[i] == '\\')) result += Text.substr(i, length);
    i += length;
  }
  return result;
}

}  // namespace

void TDataCursor::CheckMaintenancePreconditions(bool NeedClosed, bool NeedExclusive, bool NeedWritable) {
  CommitPendingTransaction();
  if (NeedClosed) CheckClosed();
  if (NeedExclusive) CheckExclusive();
  if (NeedWritable) CheckWritable();
}

// ---- Create ----

void TDataCursor::CreateTable(LongWord NewLocaleID, Word UserMajorVersion, bool KeepOpen,
                              TIndexDescriptor* Descriptors, Integer SecondaryCount, TFieldDescriptor* Fields,
                              Integer NewFieldCount, bool Overwrite, const TCharSet& NewIncludeChars,
                              const TCharSet& NewSpaceChars, TStrings* NewStopWords, Integer LastAutoIncValue,
                              Integer BlobBlockSize, Integer IndexPageSize, const AnsiString& Description,
                              const AnsiString& Password, bool Encrypted, Word UserMinorVersion) {
  CheckMaintenancePreconditions(true, true, true);
  const Integer pageSize = RoundUpToMultiple(IndexPageSize, 8);
  const Integer blockSize = RoundUpToMultiple(BlobBlockSize, 8);
  ValidateTableDefinition(NewLocaleID, Encrypted, Password, Descriptors, SecondaryCount, Fields, NewFieldCount,
                          blockSize, pageSize);
  if (!Overwrite && Database->TableExists(FTableName, false, Temporary)) RaiseCursorError(ROVADA_TABLEEXISTS);

  if (IsRemote()) return Remote().CreateTable(NewLocaleID, UserMajorVersion, KeepOpen, Descriptors, SecondaryCount,
                                              Fields, NewFieldCount, Overwrite, NewIncludeChars, NewSpaceChars,
                                              NewStopWords, LastAutoIncValue, blockSize, pageSize, Description,
                                              Password, Encrypted, UserMinorVersion);

  Database->ReleaseTableForChange(FTableName, true);
  TTableDefinition definition;
  definition.LocaleID = static_cast<Integer>(NewLocaleID);
  definition.UserMajorVersion = UserMajorVersion;
  definition.UserMinorVersion = UserMinorVersion;
  definition.Temporary = Temporary;
  // A query's temporary result is this cursor's alone: its files need the disk only once they outgrow
  // memory.
  definition.SpillLater = Temporary && ResultCursor && !Database->IsMemoryDatabase();
  definition.AutoIncValue = LastAutoIncValue;
  definition.IndexDescriptors.assign(Descriptors, Descriptors + kIndexSlotCount);
  definition.SecondaryIndexCount = SecondaryCount;
  definition.FieldDefinitions.assign(Fields, Fields + NewFieldCount);
  definition.BlobBlockSize = blockSize;
  definition.IndexPageSize = pageSize;
  definition.Description = Description;
  definition.PasswordText = Password;
  definition.Encrypted = Encrypted;
  {
    // The files are made by a table object of their own, closed again before the cursor opens them; a
    // temporary table's files stay until the last cursor that opened them closes.
    TDataTable table(Database, FTableName, GetDisplayName());
    table.Exclusive = true;
    table.CreateTable(definition);
  }
  const TFileSet files = TableFiles(Database, FTableName);
  try {
    OpenCursor();
    TStringList stopWords;
    TCharSet space, include;
    TDataEngine::GetTextIndexDefaults(&stopWords, space, include);
    if (NewStopWords != nullptr) {
      stopWords.Clear();
      for (Integer i = 0; i < NewStopWords->Count(); ++i) stopWords.Add(NewStopWords->Strings(i));
    }
    if (!(NewSpaceChars == TCharSet())) space = NewSpaceChars;
    if (!(NewIncludeChars == TCharSet())) include = NewIncludeChars;
    SetTextIndexParams(&stopWords, space, include);
    if (!KeepOpen) CloseCursor(false);
  } catch (...) {
    CloseQuietly(*this);
    // A table that could not be completed is not left behind. A temporary one that the cursor opened went
    // with its close; one it could not open is deleted under its temporary names.
    try {
      if (!Temporary) {
        DeleteFileSet(files);
      } else {
        TDataTable table(Database, FTableName, GetDisplayName());
        table.Temporary = true;
        table.DeleteTableFiles();
      }
    } catch (const Exception&) {
    }
    throw;
  }
}

// ---- Delete and rename ----

void TDataCursor::DeleteTable() {
  CheckMaintenancePreconditions(true, false, false);
  Byte header[kTableHeaderSize];
  AnsiString password;
  GetDataHeader(header, password, -1);
  if (IsRemote()) return Remote().DeleteTable();
  Database->ReleaseTableForChange(FTableName, false);
  TDataTable table(Database, FTableName, GetDisplayName());
  table.DeleteTableFiles();
}

void TDataCursor::RenameTable(const AnsiString& NewName) {
  CheckMaintenancePreconditions(true, false, false);
  Byte header[kTableHeaderSize];
  AnsiString password;
  GetDataHeader(header, password, -1);
  if (IsRemote()) return Remote().RenameTable(NewName);
  // Renaming onto another table would silently destroy it.
  if (CompareText(Trim(NewName), FTableName) != 0 && Database->TableExists(NewName, false, false))
    RaiseCursorError(ROVADA_TABLEEXISTS, "", NewName);
  Database->ReleaseTableForChange(FTableName, false);
  TDataTable table(Database, FTableName, GetDisplayName());
  table.RenameTable(Database, NewName, false);
}

void TDataCursor::RenameToBackup() {
  Database->ReleaseTableForChange(FTableName, false);
  TDataTable table(Database, FTableName, GetDisplayName());
  table.RenameTable(Database, FTableName, true);
}

void TDataCursor::RenameTableTo(TDataDirectory* Target, const AnsiString& NewName) {
  Database->ReleaseTableForChange(FTableName, false);
  Target->ReleaseTableForChange(NewName, true);
  TDataTable table(Database, FTableName, GetDisplayName());
  table.RenameTable(Target, NewName, false);
}

void TDataCursor::BackupIndexFile(TDataDirectory* Target) { Table->BackupIndexFile(Target); }

void TDataCursor::RestoreIndexFile(TDataDirectory* Source, bool SkipRestore, bool DeleteBackup) {
  Table->RestoreIndexFile(Source, SkipRestore, DeleteBackup);
}

// ---- Empty ----

void TDataCursor::EmptyTable() {
  CheckMaintenancePreconditions(false, true, true);
  if (IsRemote()) return Remote().EmptyTable();
  if (!IsOpen) RaiseCursorError(ROVADA_TABLEOPEN);
  LoadTextIndexParams();
  Table->EmptyTable();
  ParamsModified = true;
  RefreshBounds();
  SetToBegin();
}

// ---- Records of optimize and copy ----

Integer TTableCopy::CopyRecordsTo(TDataCursor& Work, const std::vector<std::pair<Integer, Integer>>& FieldMap,
                                  bool ForCopy) {
  const Integer total = C.GetRecordCount();
  const Integer step = std::max<Integer>(1, C.GetProgressStepPercent());
  Integer reported = 0;
  Integer copied = 0;
  std::vector<Byte> source(C.RecordSize);
  std::vector<Byte> target(Work.RecordSize);
  C.SetToBegin();
  while (C.GetNextRecord(source.data()) == ROVADA_NONE) {
    if (ForCopy && C.GetRecordFlags(source.data()) == kRecordStatusFree) continue;
    if (ForCopy && C.HasComputedFields) C.EvaluateComputedFields(source.data());
    Work.ClearRecordBuffer(target.data());
    // The stored form is the same on both sides (a computed field becomes a stored one of its type), so each
    // field is its NULL byte and value bytes. A BLOB is written anew into the new table's own chain, so the
    // space of chains that were rewritten longer, or left by deleted records, is not carried over.
    for (const auto& m : FieldMap) {
      const TFieldDescriptor* from = C.GetFieldDefinition(m.first);
      const TFieldDescriptor* to = Work.GetFieldDefinition(m.second);
      if (from->DataType == ftBlob) {
        CopyBlobValue(Work, m.first, source.data(), m.second, target.data());
        continue;
      }
      std::memcpy(target.data() + to->Offset, source.data() + from->Offset, static_cast<size_t>(from->PhysicalSize) + 1);
    }
    C.SetRecordID(target.data(), C.GetRecordID(source.data()));
    std::memcpy(target.data() + kHashOffset, source.data() + kHashOffset, kHashSize);
    TableFileStep("append record");
    // A copy that dropped fields has records of another shape, whose checksum must be computed anew.
    Work.AppendRecord(target.data(), false, false, true, false, ForCopy);
    Work.FreeAllBlobs(true, true);
    ++copied;
    if (total > 0) {
      const Integer percent = static_cast<Integer>(std::lround(copied * 100.0 / total));
      if (percent >= reported + step) {
        reported = percent;
        C.DoProgress(percent);
      }
    }
  }
  if (reported != 100) C.DoProgress(100);
  return copied;
}

void TTableCopy::CopyBlobValue(TDataCursor& Work, Integer FromField, Byte* Source, Integer ToField, Byte* Target) {
  Integer size = 0;
  C.OpenBlob(FromField, Source, true, size, false, false, kBlobOpenRead);
  std::vector<Byte> value(static_cast<size_t>(std::max<Integer>(size, 0)));
  Integer count = 0;
  try {
    if (size > 0) C.GetBlob(FromField, Source, false, count, size, value.data(), 0);
  } catch (...) {
    C.FreeBlob(FromField, Source, false, false);
    throw;
  }
  C.FreeBlob(FromField, Source, false, false);
  if (count <= 0) return;  // an empty BLOB stays NULL in the new record
  Integer targetSize = 0;
  Work.OpenBlob(ToField, Target, true, targetSize, false, false, kBlobOpenWrite);
  Work.PutBlob(ToField, Target, false, count, value.data(), 0);
}

// ---- Optimize ----

namespace {

// The fields and indexes a work table is made with.
struct TWorkDefinition {
  std::vector<TFieldDescriptor> Fields;
  std::vector<TIndexDescriptor> Descriptors = std::vector<TIndexDescriptor>(kIndexSlotCount);
  Integer SecondaryCount = 0;
  std::vector<std::pair<Integer, Integer>> FieldMap;
};

}  // namespace

Integer TDataCursor::OptimizeTable(const AnsiString& IndexName, bool NoBackup, Byte Option) {
  CheckMaintenancePreconditions(true, true, true);
  if (IsRemote()) return Remote().OptimizeTable(IndexName, NoBackup, Option);
  return TTableCopy(*this).Optimize(IndexName, NoBackup);
}

Integer TTableCopy::Optimize(const AnsiString& IndexName, bool NoBackup) {
  C.OpenCursor();
  Integer copied = 0;
  try {
    C.SetIndexName(IndexName);
    TWorkDatabase work(C.GetSession(), C.Database);
    TWorkDefinition definition;
    for (Integer n = 1; n <= C.FieldCount; ++n) {
      definition.Fields.push_back(*C.Table->GetFieldDefinition(n));
      definition.FieldMap.emplace_back(n, n);
    }
    definition.SecondaryCount = C.Table->GetSecondaryIndexCount();
    for (Integer slot = 0; slot <= definition.SecondaryCount; ++slot)
      definition.Descriptors[static_cast<size_t>(slot)] = C.Table->GetIndexDefinition(slot);
    definition.Descriptors[kTextIndexSlot] = C.Table->GetIndexDefinition(kTextIndexSlot);
    const AnsiString workName = UnusedTableName(work.Database);
    const TFileSet workFiles = TableFiles(work.Database, workName);
    const TFileSet tableFiles = TableFiles(C.Database, C.FTableName);
    try {
      {
        TDataCursor target(work.Database);
        target.SetTableName(workName);
        target.SetDisplayName(C.FTableName);
        target.Exclusive = true;
        copied = BuildWorkTable(target, definition.Fields, definition.Descriptors, definition.SecondaryCount,
                                definition.FieldMap, false);
      }
      // Closing lets go of the callbacks; the caller's stay with the cursor to the end of the operation.
      const auto log = C.MaintenanceLog;
      const auto progress = C.Progress;
      C.CloseCursor(false);
      C.MaintenanceLog = log;
      C.Progress = progress;
      work.Database->ReleaseTableForChange(workName, false);
      C.Database->ReleaseTableForChange(C.FTableName, false);
      ReplaceTable(tableFiles, workFiles, !NoBackup, [this](const AnsiString& Text) { C.DoMaintenanceLog(Text); });
    } catch (...) {
      // The work table goes unless the swap left it as the only whole copy.
      DropWorkTable(tableFiles, workFiles);
      throw;
    }
  } catch (...) {
    CloseQuietly(C);
    throw;
  }
  return copied;
}

Integer TTableCopy::BuildWorkTable(TDataCursor& Work, std::vector<TFieldDescriptor>& Fields,
                                   std::vector<TIndexDescriptor>& Descriptors, Integer SecondaryCount,
                                   const std::vector<std::pair<Integer, Integer>>& FieldMap, bool ForCopy) {
  C.LoadTextIndexParams();
  const TCharSet include = C.IncludeChars;
  const TCharSet space = C.SpaceChars;
  TStringList stopWords;
  for (Integer i = 0; i < C.StopWords->Count(); ++i) stopWords.Add(C.StopWords->Strings(i));
  Work.CreateTable(C.LocaleID, C.Table->GetUserMajorVersion(), false, Descriptors.data(), SecondaryCount, Fields.data(),
                   static_cast<Integer>(Fields.size()), true, include, space, &stopWords, C.Table->GetAutoIncValue(),
                   C.Table->GetBlobBlockSize(), C.Table->GetIndexPageSize(), C.Table->GetDescription(),
                   C.Table->GetPasswordText(), C.Table->IsEncrypted(), C.Table->GetUserMinorVersion());
  Work.OpenCursor();
  try {
    Work.KeepRecordIdentity = true;
    Work.NoTriggers = true;
    Work.SelectIndex(kPhysicalOrderIndex);
    const Integer copied = CopyRecordsTo(Work, FieldMap, ForCopy);
    Work.SetNextAutoIncValue(C.Table->GetAutoIncValue());
    Work.SetLastRecordID(C.Table->GetLastRecordID());
    TableFileStep("write work table");
    Work.CloseCursor(false);
    return copied;
  } catch (...) {
    CloseQuietly(Work);
    throw;
  }
}

// ---- Copy ----

void TDataCursor::CopyTable(const AnsiString& Target, const AnsiString& NewName, Byte Option, bool CopyIndexes) {
  CommitPendingTransaction();
  if (IsRemote()) return Remote().CopyTable(Target, NewName, Option, CopyIndexes);
  TTableCopy(*this).Copy(Target, NewName, CopyIndexes);
}

void TTableCopy::Copy(const AnsiString& Target, const AnsiString& NewName, bool CopyIndexes) {
  // A closed cursor is opened for the copy and closed again after it.
  const bool opened = !C.IsOpen;
  if (opened) C.OpenCursor();
  C.BeginRead();
  try {
    AnsiString target = StripTrailingBackslashes(Trim(Target));
    AnsiString databaseName, directory;
    if (target.empty()) {
      if (C.Database->IsMemoryDatabase()) {
        databaseName = C.Database->DatabaseName();
      } else {
        directory = C.Database->DirectoryPath();
      }
    } else if (IsMemoryDatabaseName(RemoveBackslashes(target))) {
      databaseName = RemoveBackslashes(target);
    } else {
      directory = target + "\\";
    }
    TWorkDatabase work(C.GetSession(), databaseName, directory);
    AnsiString name;
    {
      TDataCursor naming(work.Database);
      naming.SetTableName(NewName);
      name = naming.TableName();
    }
    if (name.empty()) C.RaiseCursorError(kTableMissingCode, NewName);
    // Copying a table onto itself would replace the files the copy reads.
    if (work.Database->IsMemoryDatabase() == C.Database->IsMemoryDatabase() &&
        CompareText(work.Database->DirectoryPath(), C.Database->DirectoryPath()) == 0 &&
        CompareText(name, C.FTableName) == 0)
      C.RaiseCursorError(kTableAccessCode);
    work.Database->ReleaseTableForChange(name, true);

    TWorkDefinition definition;
    // Old table field number -> new one, for the index key fields.
    std::vector<SmallInt> renumber(static_cast<size_t>(C.FieldCount) + 1, 0);
    for (Integer n = 1; n <= C.FieldCount; ++n) {
      TFieldDescriptor f = *C.GetFieldDefinition(n);
      // A computed field becomes a stored field holding its value.
      f.NoSpace = false;
      f.FieldNo = static_cast<SmallInt>(definition.Fields.size() + 1);
      f.Offset = 0;
      definition.Fields.push_back(f);
      definition.FieldMap.emplace_back(n, f.FieldNo);
      renumber[static_cast<size_t>(n)] = f.FieldNo;
    }
    const auto carried = [&](TIndexDescriptor& d) {
      for (Integer i = 0; i < d.FieldCount(); ++i) {
        const SmallInt number = d.FieldNumber(i);
        if (number < 0) continue;  // RecordID or RecordHash
        if (number == 0 || number > C.FieldCount || renumber[static_cast<size_t>(number)] == 0) return false;
        d.SetFieldNumber(i, renumber[static_cast<size_t>(number)]);
      }
      return true;
    };
    if (CopyIndexes) {
      const Integer secondary = C.Table->GetSecondaryIndexCount();
      for (Integer slot = 0; slot <= secondary; ++slot) {
        TIndexDescriptor d = C.Table->GetIndexDefinition(slot);
        if (!carried(d)) continue;
        if (slot == kPrimaryIndexSlot) {
          definition.Descriptors[0] = d;
        } else {
          definition.Descriptors[static_cast<size_t>(++definition.SecondaryCount)] = d;
        }
      }
      TIndexDescriptor text = C.Table->GetIndexDefinition(kTextIndexSlot);
      if (carried(text)) definition.Descriptors[kTextIndexSlot] = text;
    }
    const AnsiString workName = UnusedTableName(work.Database);
    const TFileSet workFiles = TableFiles(work.Database, workName);
    const TFileSet targetFiles = TableFiles(work.Database, name);
    try {
      {
        TDataCursor copy(work.Database);
        copy.SetTableName(workName);
        copy.SetDisplayName(C.FTableName);
        copy.Exclusive = true;
        BuildWorkTable(copy, definition.Fields, definition.Descriptors, definition.SecondaryCount,
                       definition.FieldMap, true);
      }
      work.Database->ReleaseTableForChange(workName, false);
      work.Database->ReleaseTableForChange(name, true);
      ReplaceTable(targetFiles, workFiles, false, [this](const AnsiString& Text) { C.DoMaintenanceLog(Text); });
    } catch (...) {
      try {
        DeleteFileSet(workFiles);
      } catch (const Exception&) {
      }
      throw;
    }
  } catch (...) {
    C.EndRead();
    if (opened) CloseQuietly(C);
    throw;
  }
  C.EndRead();
  if (opened) C.CloseCursor(false);
}
