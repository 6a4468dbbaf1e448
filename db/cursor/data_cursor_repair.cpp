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
#include "db/cursor/remote_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/progress_steps.h"
#include "db/cursor/table_files.h"
#include "db/cursor/table_maintenance.h"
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

void TTableRepair::VerifyAndRepairHeaders(bool Repair, bool& DataSound, bool& BlobSound, bool& IndexSound) {
  TRepairLogCursor log(C);
  C.Table->VerifyAndRepairHeaders(&log, Repair, DataSound, IndexSound, BlobSound);
  if (!Repair) return;
  // A repair may have mended the definitions and with them the record size: the cursor's copies and its
  // record buffers follow, or records would be copied at the size the cursor was opened with.
  C.RecordSize = static_cast<Word>(C.Table->GetRecordSize());
  C.CopyFieldDefinitions();
  for (TRecord* r : C.RecordBuffers) {
    if (r != nullptr) r->SetSize(C.RecordSize);
  }
}

bool TDataCursor::FindRecordID(Integer RecordID, Integer& Position) const {
  const auto at = std::lower_bound(RecordIDList.begin(), RecordIDList.end(), RecordID);
  Position = static_cast<Integer>(at - RecordIDList.begin());
  return at != RecordIDList.end() && *at == RecordID;
}

bool TTableRepair::VerifyBlobChain(bool VerifyOnly, Integer& FirstBlock, bool AcceptStamp, Integer RecordID,
                                   Integer PhysicalRecordNo, Integer BlobStamp) {
  if (FirstBlock == 0) return true;
  const bool repair = !VerifyOnly;
  const auto report = [&](const char* Lead) {
    C.DoMaintenanceLog(AnsiString(Lead) + RecordText(PhysicalRecordNo, RecordID) + (repair ? ", error fixed" : ""));
  };
  const Integer blockCount = C.GetBlobBlockCount();
  const Integer dataSize = C.GetBlockDataSize();
  TBlock* first = nullptr;
  TBlock* current = nullptr;
  const auto releaseAll = [&] {
    if (current != nullptr && current != first) C.ReleaseBlock(current);
    if (first != nullptr) C.ReleaseBlock(first);
    first = current = nullptr;
  };
  // A block of the chain pinned again to mend it.
  const auto mend = [&](Integer Number, const std::function<void(TBlock*)>& Change) {
    if (Number == first->Number()) {
      Change(first);
      return;
    }
    TBlock* block = nullptr;
    if (!C.GetBlock(Number, 0, block, 0) || block == nullptr)
      RaiseEngineError(ROVADA_MEMOCORRUPT, "", C.GetDisplayName(), C.GetDatabaseName());
    Change(block);
    C.ReleaseBlock(block);
  };
  try {
    if (!C.GetBlock(FirstBlock, 0, first, 0) || first == nullptr) {
      first = nullptr;
      RaiseEngineError(ROVADA_MEMOCORRUPT, "", C.GetDisplayName(), C.GetDatabaseName());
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
        if (!C.GetBlock(next, 0, following, C.BlobBlocksNeeded(total, held)) || following == nullptr)
          RaiseEngineError(ROVADA_MEMOCORRUPT, "", C.GetDisplayName(), C.GetDatabaseName());
        if (following->GetPriorBlock() != current->Number()) {
          C.ReleaseBlock(following);
          linkFault = "Invalid intra-block pointer in BLOB file for physical record # ";
          break;
        }
        chain.push_back({next, following->GetUsedSize()});
        held = std::min<Int64>(static_cast<Int64>(held) + dataSize, total);
        if (current != first) C.ReleaseBlock(current);
        current = following;
      }
    }
    if (current != first) C.ReleaseBlock(current);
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

void TDataCursor::VerifyAndRepairHeaders(bool Repair, bool& DataSound, bool& BlobSound, bool& IndexSound) {
  TTableRepair(*this).VerifyAndRepairHeaders(Repair, DataSound, BlobSound, IndexSound);
}

bool TDataCursor::VerifyBlobChain(bool VerifyOnly, Integer& FirstBlock, bool AcceptStamp, Integer RecordID,
                                  Integer PhysicalRecordNo, Integer BlobStamp) {
  return TTableRepair(*this).VerifyBlobChain(VerifyOnly, FirstBlock, AcceptStamp, RecordID, PhysicalRecordNo,
                                             BlobStamp);
}

bool TDataCursor::RepairTable(bool VerifyOnly, bool AcceptBlobStamps, bool UndeleteRecords, bool RebuildIndexes,
                              Byte OptionA, Byte OptionB) {
  CheckMaintenancePreconditions(true, true, !VerifyOnly);
  if (IsRemote()) return Remote().RepairTable(VerifyOnly, AcceptBlobStamps, RebuildIndexes, OptionA, OptionB);
  return TTableRepair(*this).Repair(VerifyOnly, AcceptBlobStamps, UndeleteRecords, RebuildIndexes, FTableName);
}

bool TTableRepair::Repair(bool VerifyOnly, bool AcceptBlobStamps, bool UndeleteRecords, bool RebuildIndexes,
                          const AnsiString& ShownName) {
  const bool repair = !VerifyOnly;
  // A verification takes the table as it is: the flags that change it only apply to a repair.
  const bool undelete = repair && UndeleteRecords;
  const bool rebuild = repair && (RebuildIndexes || undelete);
  const auto log = C.MaintenanceLog;
  const auto progress = C.MaintenanceProgress;
  const auto dataLost = C.DataLost;
  // Every line but the start and end lines is a finding.
  Integer findings = 0;
  const auto plainLog = [&log](const AnsiString& Text) {
    if (log) log.Proc(log.User, Text);
  };
  const bool wasReadOnly = C.ReadOnly;
  // Opened read-only, a verification cannot write, whatever a check does to the cached buffers.
  if (VerifyOnly) C.ReadOnly = true;
  C.MaintenanceOpen = true;
  const auto restore = [&] {
    CloseQuietly(C);
    C.MaintenanceOpen = false;
    C.ReadOnly = wasReadOnly;
    C.MaintenanceLog = log;
    C.MaintenanceProgress = progress;
    C.DataLost = dataLost;
    C.RecordIDList.clear();
    C.RecordIDList.shrink_to_fit();
  };
  std::exception_ptr refusal;
  bool sound = true;
  try {
    C.OpenCursor();
    C.MaintenanceLog.Proc = [&findings, log](TObject*, const AnsiString& Text) {
      ++findings;
      if (log) log.Proc(log.User, Text);
    };
    C.MaintenanceProgress = progress;
    C.DataLost = dataLost;
    const AnsiString what = VerifyOnly ? "Verification of table " : "Repair of table ";
    plainLog(what + ShownName + " " + "started at " + DateTimeToStr(Now()));

    // Headers and text-index parameters.
    const AnsiString headerText = VerifyOnly ? "Verifying headers" : "Repairing headers";
    C.DoMaintenanceProgress(headerText, 0);
    bool dataSound = true, blobSound = true, indexSound = true;
    // The header repair empties the free chain: it is checked as it was found.
    const Integer freeHead = C.Table->DataFile->GetFreeRecordHead();
    VerifyAndRepairHeaders(repair, dataSound, blobSound, indexSound);
    sound = dataSound && blobSound && indexSound;
    bool indexesSound = indexSound;
    try {
      C.LoadTextIndexParams();
    } catch (const Exception&) {
      if (VerifyOnly) {
        C.DoMaintenanceLog("Invalid or corrupt text indexing parameters in index");
      } else {
        C.DoMaintenanceLog("Invalid or corrupt text indexing parameters in index, error fixed");
        TStringList words;
        TCharSet space, include;
        TDataEngine::GetTextIndexDefaults(&words, space, include);
        C.ParamsLoaded = true;
        C.SetTextIndexParams(&words, space, include);
      }
      C.ParamsLoaded = true;
      indexesSound = false;
    }
    C.DoMaintenanceProgress(headerText, 100);

    // Records shorter than their fields cannot be read at all: a verification (which leaves the wrong length as
    // it found it) ends with the headers, and a repair that could not mend the length refuses the table.
    Integer layoutEnd = kRecordHeaderSize;
    for (Integer f = 1; f <= C.FieldCount; ++f) {
      const TCursorField* field = C.GetFieldDefinition(f);
      if (!field->NoSpace) layoutEnd = std::max(layoutEnd, field->Offset + field->PhysicalSize + 1);
    }
    if (C.RecordSize < layoutEnd) {
      if (repair) RaiseEngineError(ROVADA_FILECORRUPT, "", C.GetDisplayName(), C.GetDatabaseName());
      plainLog("Verification of table " + ShownName + " " + "completed at " + DateTimeToStr(Now()));
      C.CloseCursor(true);
      restore();
      return false;
    }

    // The record pass.
    C.SelectIndex(kPhysicalOrderIndex);
    // A verification leaves a record count past the file's end as it found it: only the records the file
    // holds are read, not one failing read for every record the header claims.
    Integer physical = C.GetPhysicalRecordCount();
    if (VerifyOnly) {
      TDataFile* data = C.Table->DataFile.get();
      const Int64 held = (data->GetSize() - data->GetDataOffset()) / std::max(data->GetBufferSize(), 1);
      physical = static_cast<Integer>(std::min<Int64>(std::max<Int64>(held, 0), physical));
    }
    const Integer lastID = C.GetLastRecordID();
    // New RecordIDs start above every RecordID the table holds, so that no good record is taken for a
    // duplicate of a repaired one.
    Integer freshID = lastID;
    for (Integer n = 1; n <= physical; ++n) {
      try {
        TPinnedRecord r(C, n);
        freshID = std::max(freshID, C.GetRecordID(r.Data()));
      } catch (const Exception&) {
        // The pass below reports the record.
      }
    }
    Integer maxID = 0;
    Integer maxExistingID = 0;
    Integer maxAutoInc = 0;
    Integer activeCount = 0;
    C.RecordIDList.clear();
    C.RecordIDList.reserve(static_cast<size_t>(std::max(physical, 0)));
    const Integer secondary = C.Table->GetSecondaryIndexCount();
    // The free records met, by physical number, with the link each holds.
    std::vector<std::pair<Integer, Integer>> freeRecords;
    std::vector<Byte> key(kMaxKeyLength + 8);
    TProgressSteps recordProgress(C, VerifyOnly ? "Verifying record, index, and BLOB data"
                                                     : "Repairing record, index, and BLOB data");
    for (Integer n = 1; n <= physical; ++n) {
      Integer id = 0;
      try {
        TPinnedRecord r(C, n);
        Byte* record = r.Data();
        id = C.GetRecordID(record);
        Integer position = 0;
        if (id == 0 || C.FindRecordID(id, position)) {
          const AnsiString line = "Record ID " + IntToStr(id) + " for physical record # " + IntToStr(n) + " is invalid";
          freshID = NextWrappedCounter(freshID);
          id = freshID;
          if (VerifyOnly) {
            C.DoMaintenanceLog(line);
          } else {
            C.DoMaintenanceLog(line + ", error fixed");
            C.SetRecordID(record, id);
            r.Changed = true;
          }
          C.FindRecordID(id, position);
        } else {
          maxExistingID = std::max(maxExistingID, id);
        }
        C.RecordIDList.insert(C.RecordIDList.begin() + position, id);
        maxID = std::max(maxID, id);

        bool active = C.GetRecordFlags(record) != kRecordStatusFree;
        if (!active) freeRecords.emplace_back(n, r.Slot()->GetNextFree());
        if (!active && undelete) {
          C.SetRecordFlags(record, kRecordStatusInUse);
          r.Changed = true;
          active = true;
        } else if (!active && repair) {
          // The header repair emptied the free chain; the pass links every deleted record into it again.
          C.FreeRecord(r.Slot());
        }
        if (active) {
          Byte digest[kRecordHashSize];
          Byte stored[kRecordHashSize];
          C.ComputeRecordHash(record, digest);
          C.GetRecordHash(record, stored);
          if (!SameDigest(digest, stored)) {
            const AnsiString line = "Checksum for physical record # " + RecordText(n, id) +
                                    " is invalid and the data is most likely corrupted";
            if (VerifyOnly) {
              C.DoMaintenanceLog(line);
            } else {
              C.DoMaintenanceLog(line + ", error fixed");
              C.SetRecordHash(record, digest);
              r.Changed = true;
            }
          }
          ++activeCount;
          if (!rebuild && indexesSound) {
            try {
              for (Integer slot = 0; slot <= secondary && indexesSound; ++slot) {
                C.SelectIndex(slot);
                C.BuildKey(record, key.data());
                if (!C.KeyEntryExists(key.data(), n)) indexesSound = false;
              }
            } catch (const Exception&) {
              indexesSound = false;
            }
            C.SelectIndex(kPhysicalOrderIndex);
          }
        }
        for (Integer f = 1; f <= C.FieldCount; ++f) {
          const TCursorField* field = C.GetFieldDefinition(f);
          if (field->NoSpace) continue;
          Byte* at = record + field->Offset;
          if (active && field->DataType == ftInteger && field->SubType == kAutoIncSubType && at[0] != 0) {
            maxAutoInc = std::max(maxAutoInc, LoadInteger(at + 1));
          }
          if (field->DataType != ftBlob) continue;
          Integer block = LoadInteger(at + 1);
          if (block == 0) continue;
          const Integer before = block;
          if (block < 0 || block > C.GetBlobBlockCount()) {
            if (VerifyOnly) {
              C.DoMaintenanceLog("Invalid BLOB offset into BLOB file for physical record # " + RecordText(n, id));
            } else {
              // No blank before the parenthesis in this one line.
              C.DoMaintenanceLog("Invalid BLOB offset into BLOB file for physical record # " + IntToStr(n) +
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
            if (!C.VerifyRecordTextWords(record)) indexesSound = false;
          } catch (const Exception&) {
            indexesSound = false;
          }
        }
      } catch (const Exception& e) {
        C.SelectIndex(kPhysicalOrderIndex);
        C.DoMaintenanceLog("Unexpected error '" + e.Message() + "'" +
                         (VerifyOnly ? " during verification for physical record # " : " during repair for physical record # ") +
                         RecordText(n, id) + ", " + (VerifyOnly ? "continuing with verification" : "continuing with repair"));
      }
      recordProgress.ReportRounded(n, physical);
    }
    recordProgress.Finish();

    // The free chain must link exactly the free records, each once: an append takes its records from it.
    // A head outside the file was reported with the header; undeleted records need no chain.
    if (!undelete && freeHead >= 0 && freeHead <= physical && !FreeChainLinksExactly(freeHead, freeRecords)) {
      C.DoMaintenanceLog(VerifyOnly ? "Invalid free record chain" : "Invalid free record chain, error fixed");
    }

    // The index trees: every entry reachable, separators and key counts right, one key per record.
    if (!rebuild && indexesSound) {
      TProgressSteps indexProgress(C, VerifyOnly ? "Verifying index data" : "Repairing index data");
      for (Integer slot = 0; slot <= secondary && indexesSound; ++slot) {
        try {
          C.SelectIndex(slot);
          const Integer root = C.GetRootPage();
          // Without records an index holds no keys at all.
          if (activeCount == 0 ? root != 0 : !C.VerifyIndexSubtree(root, nullptr, activeCount)) indexesSound = false;
        } catch (const Exception&) {
          indexesSound = false;
        }
        if (secondary > 0) indexProgress.ReportPercent(slot * 100 / secondary);
      }
      C.SelectIndex(kPhysicalOrderIndex);
      indexProgress.Finish();
    }

    if (VerifyOnly && !indexesSound) {
      C.DoMaintenanceLog("Indexes do not match record data and are invalid");
      sound = false;
    } else if (repair && (rebuild || !indexesSound)) {
      if (!rebuild) C.DoMaintenanceLog("Indexes do not match record data and are invalid, starting to fix indexes");
      TProgressSteps rebuildProgress(C, RebuildIndexes ? "Rebuilding indexes" : "Repairing indexes");
      // A unique index may refuse records; the index file is saved first so that a refusal puts it back.
      C.Table->BackupIndexFile(C.Database);
      C.ParamsModified = true;
      C.Table->EmptyIndexFile();
      C.SelectIndex(kPhysicalOrderIndex);
      const auto unexpected = [this](const Exception& E, Integer N, Integer ID) {
        C.DoMaintenanceLog("Unexpected error '" + E.Message() + "'" + " during rebuild of index keys for physical record # " +
                         RecordText(N, ID) + ", " + "continuing with repair");
      };
      std::vector<std::pair<Integer, Integer>> removals;  // physical number, RecordID
      bool stopAsking = false;
      std::vector<Byte> record(C.RecordSize);
      for (Integer n = 1; n <= physical && !refusal; ++n) {
        Integer id = 0;
        try {
          {
            TPinnedRecord r(C, n);
            std::memcpy(record.data(), r.Data(), C.RecordSize);
          }
          id = C.GetRecordID(record.data());
          if (C.GetRecordFlags(record.data()) != kRecordStatusFree) {
            for (Integer slot = 0; slot <= secondary; ++slot) {
              if (!C.IsIndexUnique(slot)) continue;
              C.SelectIndex(slot);
              C.BuildKey(record.data(), key.data());
              if (C.KeyExists(key.data())) C.RaiseDuplicateKey();
            }
            for (Integer slot = 0; slot <= secondary; ++slot) {
              C.SelectIndex(slot);
              C.BuildKey(record.data(), key.data());
              C.InsertKey(key.data(), n);
            }
            C.SelectIndex(kPhysicalOrderIndex);
            C.RebuildRecordTextWords(record.data());
          }
        } catch (const EEngineError& e) {
          C.SelectIndex(kPhysicalOrderIndex);
          if (e.ErrorCode() != ROVADA_KEYVIOL) {
            unexpected(e, n, id);
          } else {
            // The record leaves the table only with the caller's consent.
            bool goOn = static_cast<bool>(C.DataLost);
            if (goOn && !stopAsking) C.DoDataLost(dlKeyViolation, e.Info().IndexName, goOn, stopAsking);
            if (goOn) {
              removals.emplace_back(n, id);
            } else {
              refusal = std::current_exception();
            }
          }
        } catch (const Exception& e) {
          C.SelectIndex(kPhysicalOrderIndex);
          unexpected(e, n, id);
        }
        rebuildProgress.ReportRounded(n, physical);
      }
      if (refusal) {
        C.Table->RestoreIndexFile(C.Database, false, true);
        C.Table->FreeBuffers(true, true, true);
        C.ParamsModified = false;
        std::rethrow_exception(refusal);
      }
      for (const auto& removal : removals) {
        C.DoMaintenanceLog("Error rebuilding index keys for physical record # " + RecordText(removal.first, removal.second) +
                         ", " + "error fixed but physical record deleted");
        C.DeleteRecordPhysically(removal.first);
        --activeCount;
      }
      C.Table->RestoreIndexFile(C.Database, true, true);
      rebuildProgress.Finish();
      if (!rebuild) {
        C.DoMaintenanceLog("Invalid indexes fixed");
        sound = false;
      }
    }

    // The counters and the record count.
    if (lastID < maxExistingID || lastID == kLargestInteger) {
      if (VerifyOnly) {
        C.DoMaintenanceLog("Invalid next available record ID of " + IntToStr(lastID));
      } else {
        C.DoMaintenanceLog("Invalid next available record ID of " + IntToStr(lastID) + ", error fixed");
      }
    }
    if (repair && C.GetLastRecordID() != std::max(lastID == kLargestInteger ? 0 : lastID, maxID)) {
      C.SetLastRecordID(std::max(lastID == kLargestInteger ? 0 : lastID, maxID));
    }
    const Integer autoInc = C.Table->GetAutoIncValue();
    if (autoInc < maxAutoInc || autoInc == kLargestInteger) {
      if (VerifyOnly) {
        C.DoMaintenanceLog("Invalid next available auto-increment value of " + IntToStr(autoInc));
      } else {
        C.DoMaintenanceLog("Invalid next available auto-increment value of " + IntToStr(autoInc) + ", error fixed");
        C.SetNextAutoIncValue(maxAutoInc);
      }
    }
    // The records the rebuild removed are counted off already.
    const Integer recordCount = C.Table->GetRecordCount();
    if (recordCount != activeCount) {
      if (undelete) {
        C.DoMaintenanceLog("Record count adjusted to reflect undeleted records");
      } else if (VerifyOnly) {
        C.DoMaintenanceLog("Invalid total record count of " + IntToStr(recordCount));
      } else {
        C.DoMaintenanceLog("Invalid total record count of " + IntToStr(recordCount) + ", error fixed");
      }
      if (repair) C.SetRecordCount(activeCount);
    }
    // What the repair mended is written at the close: a close that cannot write it fails the repair.
    C.CloseCursor(VerifyOnly);
    plainLog((VerifyOnly ? "Verification of table " : "Repair of table ") + ShownName + " " + "completed at " +
             DateTimeToStr(Now()));
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return sound && findings == 0;
}
