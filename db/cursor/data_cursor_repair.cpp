// TDataCursor: verifying and repairing a table. One pass over the physical records checks RecordIDs,
// checksums, BLOB chains, index keys and text-index words together; then the index trees, the counters and
// the record count. A verification opens the table read-only, so nothing it does reaches the files; a repair
// mends what it logs and rebuilds the indexes when they do not match the records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/progress_steps.h"
#include "db/cursor/remote_cursor.h"
#include "db/cursor/table_files.h"
#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/storage/blob_file.h"
#include "db/storage/buffered_file.h"
#include "db/storage/data_file.h"
#include "db/storage/digest.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"

namespace {

constexpr Byte kAutoIncSubType = 29;
constexpr Integer kLargestInteger = 0x7FFFFFFF;

// The header checks of the files log through the cursor they are given; this one hands their lines on.
class TRepairLogCursor : public TBufferCursor {
 public:
  explicit TRepairLogCursor(TDataCursor& Cursor) : FCursor(Cursor) {}
  bool CheckTableChanged() override { return FCursor.CheckTableChanged(); }
  Integer GetReadAheadCount(Integer Count, Integer Direction) override {
    return FCursor.GetReadAheadCount(Count, Direction);
  }
  Integer GetBlobReadAheadCount(Integer Count) override { return FCursor.GetBlobReadAheadCount(Count); }
  void LogMaintenance(const AnsiString& Message) override { FCursor.DoMaintenanceLog(Message); }

 private:
  TDataCursor& FCursor;
};

AnsiString RecordText(Integer N, Integer ID) {
  return IntToStr(N) + " (logical record ID of " + IntToStr(ID) + ")";
}

// A pinned record of the table, released (and, when changed, marked for writing) on every way out.
class TPinnedRecord {
 public:
  TPinnedRecord(TDataCursor& Cursor, Integer N) : FCursor(Cursor) {
    if (!Cursor.GetRecord(N, true, kReadForward, FRecord) || FRecord == nullptr) {
      FRecord = nullptr;
      RaiseEngineError(ROVADA_FILECORRUPT, "", Cursor.GetDisplayName(), Cursor.GetDatabaseName());
    }
  }
  ~TPinnedRecord() {
    if (FRecord == nullptr) return;
    if (Changed) FRecord->SetModified(true);
    FCursor.ReleaseRecord(FRecord);
  }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;

  TRecord* Slot() const { return FRecord; }
  Byte* Data() const { return FRecord->Data(); }
  bool Changed = false;

 private:
  TDataCursor& FCursor;
  TRecord* FRecord = nullptr;
};

Integer LoadInteger(const Byte* At) {
  Integer v;
  std::memcpy(&v, At, 4);
  return v;
}

void StoreInteger(Byte* At, Integer Value) { std::memcpy(At, &Value, 4); }

// Whether the chain from Head through the links of the free records (number and link, ascending by number)
// meets every free record exactly once and nothing else.
bool FreeChainLinksExactly(Integer Head, const std::vector<std::pair<Integer, Integer>>& FreeRecords) {
  std::vector<bool> met(FreeRecords.size(), false);
  size_t count = 0;
  for (Integer at = Head; at != 0;) {
    const auto it = std::lower_bound(FreeRecords.begin(), FreeRecords.end(), at,
                                     [](const std::pair<Integer, Integer>& E, Integer N) { return E.first < N; });
    if (it == FreeRecords.end() || it->first != at) return false;
    const size_t i = static_cast<size_t>(it - FreeRecords.begin());
    if (met[i]) return false;
    met[i] = true;
    ++count;
    at = it->second;
  }
  return count == FreeRecords.size();
}

}  // namespace

// ---- Parts ----

void TDataCursor::VerifyAndRepairHeaders(bool Repair, bool& DataSound, bool& BlobSound, bool& IndexSound) {
  TRepairLogCursor log(*this);
  Table->VerifyAndRepairHeaders(&log, Repair, DataSound, IndexSound, BlobSound);
  if (!Repair) return;
  // A repair may have mended the definitions and with them the record size: the cursor's copies and its
  // record buffers follow, or records would be copied at the size the cursor was opened with.
  RecordSize = static_cast<Word>(Table->GetRecordSize());
  CopyFieldDefinitions();
  for (TRecord* r : RecordBuffers) {
    if (r != nullptr) r->SetSize(RecordSize);
  }
}

bool TDataCursor::FindRecordID(Integer RecordID, Integer& Position) const {
  const auto at = std::lower_bound(RecordIDList.begin(), RecordIDList.end(), RecordID);
  Position = static_cast<Integer>(at - RecordIDList.begin());
  return at != RecordIDList.end() && *at == RecordID;
}

bool TDataCursor::VerifyBlobChain(bool VerifyOnly, Integer& FirstBlock, bool AcceptStamp, Integer RecordID,
                                  Integer PhysicalRecordNo, Integer BlobStamp) {
  if (FirstBlock == 0) return true;
  const bool repair = !VerifyOnly;
  const auto report = [&](const char* Lead) {
    DoMaintenanceLog(AnsiString(Lead) + RecordText(PhysicalRecordNo, RecordID) + (repair ? ", error fixed" : ""));
  };
  const Integer blockCount = GetBlobBlockCount();
  const Integer dataSize = GetBlockDataSize();
  TBlock* first = nullptr;
  TBlock* current = nullptr;
  const auto releaseAll = [&] {
    if (current != nullptr && current != first) ReleaseBlock(current);
    if (first != nullptr) ReleaseBlock(first);
    first = current = nullptr;
  };
  // A block of the chain pinned again to mend it.
  const auto mend = [&](Integer Number, const std::function<void(TBlock*)>& Change) {
    if (Number == first->Number()) {
      Change(first);
      return;
    }
    TBlock* block = nullptr;
    if (!GetBlock(Number, 0, block, 0) || block == nullptr)
      RaiseEngineError(ROVADA_MEMOCORRUPT, "", GetDisplayName(), GetDatabaseName());
    Change(block);
    ReleaseBlock(block);
  };
  try {
    if (!GetBlock(FirstBlock, 0, first, 0) || first == nullptr) {
      first = nullptr;
      RaiseEngineError(ROVADA_MEMOCORRUPT, "", GetDisplayName(), GetDatabaseName());
    }
    current = first;
    if (first->GetBlobStamp() != BlobStamp) {
      if (!AcceptStamp) {
        report("Invalid BLOB offset in BLOB file for physical record # ");
        if (repair) FirstBlock = 0;
        releaseAll();
        return false;
      }
      if (repair) first->SetBlobStamp(BlobStamp);
    }
    const Integer total = first->GetBlobSize();
    if (repair) first->SetPriorBlock(0);

    // The links first: every block of the chain with its used size, up to the end or to the first link that
    // leads outside the file, back into the chain, or to a block whose prior link names another block (a
    // block of another value's chain).
    struct TChainBlock {
      Integer Number;
      Integer Used;
    };
    std::vector<TChainBlock> chain{{first->Number(), first->GetUsedSize()}};
    const char* linkFault = nullptr;
    if (total > 0) {
      std::set<Integer> met{first->Number()};
      Integer held = std::min(dataSize, total);
      while (current->GetNextBlock() != 0) {
        const Integer next = current->GetNextBlock();
        if (next < 1 || next > blockCount) {
          linkFault = "Invalid intra-block pointer in BLOB file for physical record # ";
          break;
        }
        if (!met.insert(next).second) {
          linkFault = "Recursive intra-block pointer in BLOB file for physical record # ";
          break;
        }
        TBlock* following = nullptr;
        if (!GetBlock(next, 0, following, BlobBlocksNeeded(total, held)) || following == nullptr)
          RaiseEngineError(ROVADA_MEMOCORRUPT, "", GetDisplayName(), GetDatabaseName());
        if (following->GetPriorBlock() != current->Number()) {
          ReleaseBlock(following);
          linkFault = "Invalid intra-block pointer in BLOB file for physical record # ";
          break;
        }
        chain.push_back({next, following->GetUsedSize()});
        held = std::min<Int64>(static_cast<Int64>(held) + dataSize, total);
        if (current != first) ReleaseBlock(current);
        current = following;
      }
    }
    if (current != first) ReleaseBlock(current);
    current = nullptr;

    const Integer blocks = static_cast<Integer>(chain.size());
    const Int64 needed = dataSize > 0 ? (static_cast<Int64>(total) + dataSize - 1) / dataSize : 0;
    // A chain of at least the blocks the total needs, each linked back to the one before, holds the whole
    // value, whatever a used size says: a wrong one is recomputed from the total and nothing is cut.
    if (total > 0 && linkFault == nullptr && needed > 0 && blocks >= needed) {
      bool sound = true;
      for (Integer k = 0; k < needed; ++k) {
        const Integer expected = std::min(dataSize, total - k * dataSize);
        if (chain[k].Used == expected) continue;
        if (sound) report("Invalid block size in BLOB file for physical record # ");
        sound = false;
        if (repair) mend(chain[k].Number, [&](TBlock* B) { B->SetUsedSize(static_cast<Word>(expected)); });
      }
      releaseAll();
      return sound;
    }

    // Otherwise the value keeps the blocks up to the first fault, and its total what they hold.
    bool sound = true;
    Integer read = 0;
    Integer kept = blocks - 1;
    for (Integer k = 0; k < blocks; ++k) {
      const bool linked = k + 1 < blocks || linkFault != nullptr;
      if (!linked) break;
      if (read < total && chain[k].Used != std::min(dataSize, total - read)) {
        report("Invalid block size in BLOB file for physical record # ");
        kept = k;
        sound = false;
        break;
      }
      if (k + 1 == blocks) {
        report(linkFault);
        kept = k;
        sound = false;
        break;
      }
      if (read < total) read += chain[k].Used;
    }
    if (repair && !sound) mend(chain[kept].Number, [](TBlock* B) { B->SetNextBlock(0); });
    if (read < total) {
      // The last block holds no more than a block can, whatever its used size claims.
      const Integer lastUsed = std::min(chain[kept].Used, dataSize);
      if (repair && lastUsed != chain[kept].Used)
        mend(chain[kept].Number, [&](TBlock* B) { B->SetUsedSize(static_cast<Word>(lastUsed)); });
      read += lastUsed;
    }
    if (read != total) {
      report("BLOB size mismatch in BLOB file for physical record # ");
      if (repair) first->SetBlobSize(read);
      sound = false;
    }
    releaseAll();
    return sound;
  } catch (...) {
    releaseAll();
    throw;
  }
}

// ---- The operation ----

bool TDataCursor::RepairTable(bool VerifyOnly, bool AcceptBlobStamps, bool UndeleteRecords, bool RebuildIndexes,
                              Byte OptionA, Byte OptionB) {
  CheckMaintenancePreconditions(true, true, !VerifyOnly);
  if (IsRemote()) return Remote().RepairTable(VerifyOnly, AcceptBlobStamps, RebuildIndexes, OptionA, OptionB);
  return RepairTableLocal(VerifyOnly, AcceptBlobStamps, UndeleteRecords, RebuildIndexes, FTableName);
}

bool TDataCursor::RepairTableLocal(bool VerifyOnly, bool AcceptBlobStamps, bool UndeleteRecords, bool RebuildIndexes,
                                   const AnsiString& ShownName) {
  const bool repair = !VerifyOnly;
  // A verification takes the table as it is: the flags that change it only apply to a repair.
  const bool undelete = repair && UndeleteRecords;
  const bool rebuild = repair && (RebuildIndexes || undelete);
  const auto log = MaintenanceLog;
  const auto progress = MaintenanceProgress;
  const auto dataLost = DataLost;
  // Every line but the start and end lines is a finding.
  Integer findings = 0;
  const auto plainLog = [&log](const AnsiString& Text) {
    if (log) log.Proc(log.User, Text);
  };
  const bool wasReadOnly = ReadOnly;
  // Opened read-only, a verification cannot write, whatever a check does to the cached buffers.
  if (VerifyOnly) ReadOnly = true;
  MaintenanceOpen = true;
  const auto restore = [&] {
    CloseQuietly(*this);
    MaintenanceOpen = false;
    ReadOnly = wasReadOnly;
    MaintenanceLog = log;
    MaintenanceProgress = progress;
    DataLost = dataLost;
    RecordIDList.clear();
    RecordIDList.shrink_to_fit();
  };
  std::exception_ptr refusal;
  bool sound = true;
  try {
    OpenCursor();
    MaintenanceLog.Proc = [&findings, log](TObject*, const AnsiString& Text) {
      ++findings;
      if (log) log.Proc(log.User, Text);
    };
    MaintenanceProgress = progress;
    DataLost = dataLost;
    const AnsiString what = VerifyOnly ? "Verification of table " : "Repair of table ";
    plainLog(what + ShownName + " " + "started at " + DateTimeToStr(Now()));

    // Headers and text-index parameters.
    const AnsiString headerText = VerifyOnly ? "Verifying headers" : "Repairing headers";
    DoMaintenanceProgress(headerText, 0);
    bool dataSound = true, blobSound = true, indexSound = true;
    // The header repair empties the free chain: it is checked as it was found.
    const Integer freeHead = Table->DataFile->GetFreeRecordHead();
    VerifyAndRepairHeaders(repair, dataSound, blobSound, indexSound);
    sound = dataSound && blobSound && indexSound;
    bool indexesSound = indexSound;
    try {
      LoadTextIndexParams();
    } catch (const Exception&) {
      if (VerifyOnly) {
        DoMaintenanceLog("Invalid or corrupt text indexing parameters in index");
      } else {
        DoMaintenanceLog("Invalid or corrupt text indexing parameters in index, error fixed");
        TStringList words;
        TCharSet space, include;
        TDataEngine::GetTextIndexDefaults(&words, space, include);
        ParamsLoaded = true;
        SetTextIndexParams(&words, space, include);
      }
      ParamsLoaded = true;
      indexesSound = false;
    }
    DoMaintenanceProgress(headerText, 100);

    // Records shorter than their fields cannot be read at all: a verification (which leaves the wrong length as
    // it found it) ends with the headers, and a repair that could not mend the length refuses the table.
    Integer layoutEnd = kRecordHeaderSize;
    for (Integer f = 1; f <= FieldCount; ++f) {
      const TCursorField* field = GetFieldDefinition(f);
      if (!field->NoSpace) layoutEnd = std::max(layoutEnd, field->Offset + field->PhysicalSize + 1);
    }
    if (RecordSize < layoutEnd) {
      if (repair) RaiseEngineError(ROVADA_FILECORRUPT, "", GetDisplayName(), GetDatabaseName());
      plainLog("Verification of table " + ShownName + " " + "completed at " + DateTimeToStr(Now()));
      CloseCursor(true);
      restore();
      return false;
    }

    // The record pass.
    SelectIndex(kPhysicalOrderIndex);
    // A verification leaves a record count past the file's end as it found it: only the records the file
    // holds are read, not one failing read for every record the header claims.
    Integer physical = GetPhysicalRecordCount();
    if (VerifyOnly) {
      TDataFile* data = Table->DataFile.get();
      const Int64 held = (data->GetSize() - data->GetDataOffset()) / std::max(data->GetBufferSize(), 1);
      physical = static_cast<Integer>(std::min<Int64>(std::max<Int64>(held, 0), physical));
    }
    const Integer lastID = GetLastRecordID();
    // New RecordIDs start above every RecordID the table holds, so that no good record is taken for a
    // duplicate of a repaired one.
    Integer freshID = lastID;
    for (Integer n = 1; n <= physical; ++n) {
      try {
        TPinnedRecord r(*this, n);
        freshID = std::max(freshID, GetRecordID(r.Data()));
      } catch (const Exception&) {
        // The pass below reports the record.
      }
    }
    Integer maxID = 0;
    Integer maxExistingID = 0;
    Integer maxAutoInc = 0;
    Integer activeCount = 0;
    RecordIDList.clear();
    RecordIDList.reserve(static_cast<size_t>(std::max(physical, 0)));
    const Integer secondary = Table->GetSecondaryIndexCount();
    // The free records met, by physical number, with the link each holds.
    std::vector<std::pair<Integer, Integer>> freeRecords;
    std::vector<Byte> key(kMaxKeyLength + 8);
    TProgressSteps recordProgress(*this, VerifyOnly ? "Verifying record, index, and BLOB data"
                                                     : "Repairing record, index, and BLOB data");
    for (Integer n = 1; n <= physical; ++n) {
      Integer id = 0;
      try {
        TPinnedRecord r(*this, n);
        Byte* record = r.Data();
        id = GetRecordID(record);
        Integer position = 0;
        if (id == 0 || FindRecordID(id, position)) {
          const AnsiString line = "Record ID " + IntToStr(id) + " for physical record # " + IntToStr(n) + " is invalid";
          freshID = NextWrappedCounter(freshID);
          id = freshID;
          if (VerifyOnly) {
            DoMaintenanceLog(line);
          } else {
            DoMaintenanceLog(line + ", error fixed");
            SetRecordID(record, id);
            r.Changed = true;
          }
          FindRecordID(id, position);
        } else {
          maxExistingID = std::max(maxExistingID, id);
        }
        RecordIDList.insert(RecordIDList.begin() + position, id);
        maxID = std::max(maxID, id);

        bool active = GetRecordFlags(record) != kRecordStatusFree;
        if (!active) freeRecords.emplace_back(n, r.Slot()->GetNextFree());
        if (!active && undelete) {
          SetRecordFlags(record, kRecordStatusInUse);
          r.Changed = true;
          active = true;
        } else if (!active && repair) {
          // The header repair emptied the free chain; the pass links every deleted record into it again.
          FreeRecord(r.Slot());
        }
        if (active) {
          Byte digest[kRecordHashSize];
          Byte stored[kRecordHashSize];
          ComputeRecordHash(record, digest);
          GetRecordHash(record, stored);
          if (!SameDigest(digest, stored)) {
            const AnsiString line = "Checksum for physical record # " + RecordText(n, id) +
                                    " is invalid and the data is most likely corrupted";
            if (VerifyOnly) {
              DoMaintenanceLog(line);
            } else {
              DoMaintenanceLog(line + ", error fixed");
              SetRecordHash(record, digest);
              r.Changed = true;
            }
          }
          ++activeCount;
          if (!rebuild && indexesSound) {
            try {
              for (Integer slot = 0; slot <= secondary && indexesSound; ++slot) {
                SelectIndex(slot);
                BuildKey(record, key.data());
                if (!KeyEntryExists(key.data(), n)) indexesSound = false;
              }
            } catch (const Exception&) {
              indexesSound = false;
            }
            SelectIndex(kPhysicalOrderIndex);
          }
        }
        for (Integer f = 1; f <= FieldCount; ++f) {
          const TCursorField* field = GetFieldDefinition(f);
          if (field->NoSpace) continue;
          Byte* at = record + field->Offset;
          if (active && field->DataType == ftInteger && field->SubType == kAutoIncSubType && at[0] != 0) {
            maxAutoInc = std::max(maxAutoInc, LoadInteger(at + 1));
          }
          if (field->DataType != ftBlob) continue;
          Integer block = LoadInteger(at + 1);
          if (block == 0) continue;
          const Integer before = block;
          if (block < 0 || block > GetBlobBlockCount()) {
            if (VerifyOnly) {
              DoMaintenanceLog("Invalid BLOB offset into BLOB file for physical record # " + RecordText(n, id));
            } else {
              // No blank before the parenthesis in this one line.
              DoMaintenanceLog("Invalid BLOB offset into BLOB file for physical record # " + IntToStr(n) +
                               "(logical record ID of " + IntToStr(id) + "), error fixed");
              block = 0;
            }
          } else {
            VerifyBlobChain(VerifyOnly, block, AcceptBlobStamps, id, n, LoadInteger(at + 5));
          }
          if (repair && block != before) {
            StoreInteger(at + 1, block);
            // A dropped BLOB leaves the field empty.
            if (block == 0) at[0] = 0;
            r.Changed = true;
          }
        }
        if (active && !rebuild && indexesSound) {
          try {
            if (!VerifyRecordTextWords(record)) indexesSound = false;
          } catch (const Exception&) {
            indexesSound = false;
          }
        }
      } catch (const Exception& e) {
        SelectIndex(kPhysicalOrderIndex);
        DoMaintenanceLog("Unexpected error '" + e.Message() + "'" +
                         (VerifyOnly ? " during verification for physical record # " : " during repair for physical record # ") +
                         RecordText(n, id) + ", " + (VerifyOnly ? "continuing with verification" : "continuing with repair"));
      }
      recordProgress.ReportRounded(n, physical);
    }
    recordProgress.Finish();

    // The free chain must link exactly the free records, each once: an append takes its records from it.
    // A head outside the file was reported with the header; undeleted records need no chain.
    if (!undelete && freeHead >= 0 && freeHead <= physical && !FreeChainLinksExactly(freeHead, freeRecords)) {
      DoMaintenanceLog(VerifyOnly ? "Invalid free record chain" : "Invalid free record chain, error fixed");
    }

    // The index trees: every entry reachable, separators and key counts right, one key per record.
    if (!rebuild && indexesSound) {
      TProgressSteps indexProgress(*this, VerifyOnly ? "Verifying index data" : "Repairing index data");
      for (Integer slot = 0; slot <= secondary && indexesSound; ++slot) {
        try {
          SelectIndex(slot);
          const Integer root = GetRootPage();
          // Without records an index holds no keys at all.
          if (activeCount == 0 ? root != 0 : !VerifyIndexSubtree(root, nullptr, activeCount)) indexesSound = false;
        } catch (const Exception&) {
          indexesSound = false;
        }
        if (secondary > 0) indexProgress.ReportPercent(slot * 100 / secondary);
      }
      SelectIndex(kPhysicalOrderIndex);
      indexProgress.Finish();
    }

    if (VerifyOnly && !indexesSound) {
      DoMaintenanceLog("Indexes do not match record data and are invalid");
      sound = false;
    } else if (repair && (rebuild || !indexesSound)) {
      if (!rebuild) DoMaintenanceLog("Indexes do not match record data and are invalid, starting to fix indexes");
      TProgressSteps rebuildProgress(*this, RebuildIndexes ? "Rebuilding indexes" : "Repairing indexes");
      // A unique index may refuse records; the index file is saved first so that a refusal puts it back.
      Table->BackupIndexFile(Database);
      ParamsModified = true;
      Table->EmptyIndexFile();
      SelectIndex(kPhysicalOrderIndex);
      const auto unexpected = [this](const Exception& E, Integer N, Integer ID) {
        DoMaintenanceLog("Unexpected error '" + E.Message() + "'" + " during rebuild of index keys for physical record # " +
                         RecordText(N, ID) + ", " + "continuing with repair");
      };
      std::vector<std::pair<Integer, Integer>> removals;  // physical number, RecordID
      bool stopAsking = false;
      std::vector<Byte> record(RecordSize);
      for (Integer n = 1; n <= physical && !refusal; ++n) {
        Integer id = 0;
        try {
          {
            TPinnedRecord r(*this, n);
            std::memcpy(record.data(), r.Data(), RecordSize);
          }
          id = GetRecordID(record.data());
          if (GetRecordFlags(record.data()) != kRecordStatusFree) {
            for (Integer slot = 0; slot <= secondary; ++slot) {
              if (!IsIndexUnique(slot)) continue;
              SelectIndex(slot);
              BuildKey(record.data(), key.data());
              if (KeyExists(key.data())) RaiseDuplicateKey();
            }
            for (Integer slot = 0; slot <= secondary; ++slot) {
              SelectIndex(slot);
              BuildKey(record.data(), key.data());
              InsertKey(key.data(), n);
            }
            SelectIndex(kPhysicalOrderIndex);
            RebuildRecordTextWords(record.data());
          }
        } catch (const EEngineError& e) {
          SelectIndex(kPhysicalOrderIndex);
          if (e.ErrorCode() != ROVADA_KEYVIOL) {
            unexpected(e, n, id);
          } else {
            // The record leaves the table only with the caller's consent.
            bool goOn = static_cast<bool>(DataLost);
            if (goOn && !stopAsking) DoDataLost(dlKeyViolation, e.Info().IndexName, goOn, stopAsking);
            if (goOn) {
              removals.emplace_back(n, id);
            } else {
              refusal = std::current_exception();
            }
          }
        } catch (const Exception& e) {
          SelectIndex(kPhysicalOrderIndex);
          unexpected(e, n, id);
        }
        rebuildProgress.ReportRounded(n, physical);
      }
      if (refusal) {
        Table->RestoreIndexFile(Database, false, true);
        Table->FreeBuffers(true, true, true);
        ParamsModified = false;
        std::rethrow_exception(refusal);
      }
      for (const auto& removal : removals) {
        DoMaintenanceLog("Error rebuilding index keys for physical record # " + RecordText(removal.first, removal.second) +
                         ", " + "error fixed but physical record deleted");
        DeleteRecordPhysically(removal.first);
        --activeCount;
      }
      Table->RestoreIndexFile(Database, true, true);
      rebuildProgress.Finish();
      if (!rebuild) {
        DoMaintenanceLog("Invalid indexes fixed");
        sound = false;
      }
    }

    // The counters and the record count.
    if (lastID < maxExistingID || lastID == kLargestInteger) {
      if (VerifyOnly) {
        DoMaintenanceLog("Invalid next available record ID of " + IntToStr(lastID));
      } else {
        DoMaintenanceLog("Invalid next available record ID of " + IntToStr(lastID) + ", error fixed");
      }
    }
    if (repair && GetLastRecordID() != std::max(lastID == kLargestInteger ? 0 : lastID, maxID)) {
      SetLastRecordID(std::max(lastID == kLargestInteger ? 0 : lastID, maxID));
    }
    const Integer autoInc = Table->GetAutoIncValue();
    if (autoInc < maxAutoInc || autoInc == kLargestInteger) {
      if (VerifyOnly) {
        DoMaintenanceLog("Invalid next available auto-increment value of " + IntToStr(autoInc));
      } else {
        DoMaintenanceLog("Invalid next available auto-increment value of " + IntToStr(autoInc) + ", error fixed");
        SetNextAutoIncValue(maxAutoInc);
      }
    }
    // The records the rebuild removed are counted off already.
    const Integer recordCount = Table->GetRecordCount();
    if (recordCount != activeCount) {
      if (undelete) {
        DoMaintenanceLog("Record count adjusted to reflect undeleted records");
      } else if (VerifyOnly) {
        DoMaintenanceLog("Invalid total record count of " + IntToStr(recordCount));
      } else {
        DoMaintenanceLog("Invalid total record count of " + IntToStr(recordCount) + ", error fixed");
      }
      if (repair) SetRecordCount(activeCount);
    }
    // What the repair mended is written at the close: a close that cannot write it fails the repair.
    CloseCursor(VerifyOnly);
    plainLog((VerifyOnly ? "Verification of table " : "Repair of table ") + ShownName + " " + "completed at " +
             DateTimeToStr(Now()));
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return sound && findings == 0;
}
