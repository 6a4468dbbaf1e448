// The structural check of the data file's header and definitions, shared by the check at open (which raises
// at the first fault) and by verify and repair (which logs each fault and may mend it).
#include <algorithm>
#include <set>
#include <vector>

#include "db/storage/data_file.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/engine_text.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Word kMaxStringSize = 512;
constexpr Word kMaxWideStringSize = 256;

AnsiString NameKey(const AnsiString& Name) { return UpperCase(Trim(Name)); }

bool HasDeclaredSize(Byte DataType) {
  return DataType == ftString || DataType == ftBytes || DataType == ftVarBytes;
}

// The findings of one run: raised at the first one (the check at open), or logged and counted.
class TFindings {
 public:
  TFindings(TDataFile& File, TBufferCursor* Cursor, bool Report, bool Repair)
      : FFile(File), FCursor(Cursor), FReport(Report), FRepair(Repair) {}

  bool Repair() const { return FRepair; }
  bool Sound() const { return FSound; }

  // Plain is the message as a verify-only run logs it; a repair run adds whether the fault was mended.
  void Add(const AnsiString& Plain, bool Fixable = true) {
    FSound = false;
    if (!FReport) FFile.RaiseFileError(kHeaderCorruptCode);
    if (FCursor == nullptr) return;
    if (!FRepair) FCursor->LogMaintenance(Plain);
    else FCursor->LogMaintenance(Plain + (Fixable ? ", error fixed" : ", error cannot be fixed"));
  }

 private:
  TDataFile& FFile;
  TBufferCursor* FCursor;
  bool FReport;
  bool FRepair;
  bool FSound = true;
};

// "_" + position + name, cut to the name limit, then numbered on until no other field has it: a repaired
// name must itself be valid and unique, or the next check would find the same fault again.
AnsiString UniqueName(const AnsiString& Name, Integer Position, const std::set<AnsiString>& Taken) {
  const AnsiString base = "_" + IntToStr(Position) + Name;
  AnsiString candidate = CutToBytes(base, kMaxFieldNameLength);
  for (Integer k = 1; Taken.count(NameKey(candidate)) != 0; ++k) {
    const AnsiString suffix = "_" + IntToStr(k);
    candidate = CutToBytes(base, kMaxFieldNameLength - suffix.size()) + suffix;
  }
  return candidate;
}

}  // namespace

bool TDataFile::CheckHeader(TBufferCursor* Cursor, bool Report, bool Repair) {
  TFindings findings(*this, Cursor, Report, Repair);
  const Integer count = static_cast<Integer>(FDefinitions.size());
  Integer offset = kRecordFieldsStart;
  Integer blobCount = 0;
  // The check at open raises at its first finding, whichever it is: two fields of one name are looked for
  // once, among the names sorted, instead of each name in a set of the names before it.
  if (!Report && count > 1) {
    std::vector<AnsiString> keys;
    keys.reserve(static_cast<size_t>(count));
    for (const TFieldDescriptor& d : FDefinitions) keys.push_back(NameKey(d.Name));
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
      findings.Add("Invalid field name (duplicate) in table header");
    }
  }
  // The name keys of the fields before field i, as they stand in the definitions (mended by a repair run).
  std::set<AnsiString> earlier;
  for (Integer i = 1; i <= count; ++i) {
    if (Report && i > 1) earlier.insert(NameKey(FDefinitions[static_cast<size_t>(i - 2)].Name));
    // A verify-only run leaves the definitions as they are; a repair run mends them in place.
    TFieldDescriptor copy = FDefinitions[static_cast<size_t>(i - 1)];
    TFieldDescriptor& d = Repair ? FDefinitions[static_cast<size_t>(i - 1)] : copy;
    const Word storedSize = d.PhysicalSize;
    ComputeFieldPhysicalSize(d);
    SetFieldPhysicalDecimals(d);

    if (d.Name.empty()) {
      findings.Add("Invalid field name (blank) for field # " + IntToStr(i) + " in table header");
      d.Name = "Repaired_Fld" + IntToStr(i);
    }
    if (!IsIdentStartChar(d.Name[0])) {
      findings.Add("Invalid field name (first character) for field " + d.Name + " in table header");
      d.Name = CutToBytes("_" + d.Name, kMaxFieldNameLength);
    }
    if (static_cast<Integer>(d.Name.size()) > kMaxFieldNameLength) {
      findings.Add("Invalid field name (too long) for field " + d.Name + " in table header");
      d.Name = CutToBytes(d.Name, kMaxFieldNameLength);
    }
    // The earlier field keeps its name; the later one of a pair is the duplicate.
    if (Report && earlier.count(NameKey(d.Name)) != 0) {
      findings.Add("Invalid field name (duplicate) for field " + d.Name + " in table header");
      std::set<AnsiString> taken;
      for (Integer j = 1; j <= count; ++j) {
        if (j != i) taken.insert(NameKey(FDefinitions[static_cast<size_t>(j - 1)].Name));
      }
      d.Name = UniqueName(d.Name, i, taken);
    }

    bool sizeFound = d.DataType == 0;
    if (d.DataType == 0) {
      findings.Add("Invalid field data type (Unknown) for field " + d.Name + " in table header", false);
    }
    if (HasDeclaredSize(d.DataType)) {
      const Word limit = d.DataType == ftString && d.SubType == fstWideString ? kMaxWideStringSize : kMaxStringSize;
      if (d.Size == 0) {
        findings.Add("Invalid field length for field " + d.Name + " in table header (0)", false);
        sizeFound = true;
      } else if (d.Size > limit) {
        findings.Add("Invalid field length for field " + d.Name + " in table header (" + IntToStr(d.Size) + ")");
        d.Size = limit;
        ComputeFieldPhysicalSize(d);
        sizeFound = true;
      }
    } else if (d.Size != 0) {
      findings.Add("Invalid field length for field " + d.Name + " in table header");
      d.Size = 0;
      ComputeFieldPhysicalSize(d);
      sizeFound = true;
    }
    // The records are read with the stored size: one that the type does not give would read past the field.
    if (!sizeFound && d.PhysicalSize != storedSize) {
      findings.Add("Invalid field length for field " + d.Name + " in table header");
    }
    if (!IsValidFieldValueText(d.DefaultValue, d.DataType)) {
      findings.Add("Invalid default value for field " + d.Name + " in table header");
      d.DefaultValue.clear();
    }
    if (!IsValidFieldValueText(d.MinValue, d.DataType)) {
      findings.Add("Invalid minimum value for field " + d.Name + " in table header");
      d.MinValue.clear();
    }
    if (!IsValidFieldValueText(d.MaxValue, d.DataType)) {
      findings.Add("Invalid maximum value for field " + d.Name + " in table header");
      d.MaxValue.clear();
    }
    if (d.DataType != ftBCD && d.Decimals != 0) {
      findings.Add("Invalid field decimals for field " + d.Name + " in table header");
      d.Decimals = 0;
      SetFieldPhysicalDecimals(d);
    }
    // Computed fields live in cursors only, never in a table: a field of the header marked as one has no place
    // in the record, so reading it would read past the record. A repair gives it its place again.
    if (d.NoSpace || d.Offset != offset) {
      findings.Add("Invalid field offset for field " + d.Name + " in table header");
      d.NoSpace = false;
      d.Offset = static_cast<Word>(offset);
    }
    if (d.FieldNo != i) {
      findings.Add("Invalid field number for field " + d.Name + " in table header");
      d.FieldNo = static_cast<SmallInt>(i);
    }
    offset += d.PhysicalSize + 1;
    if (d.DataType == ftBlob) ++blobCount;
  }

  const Integer recordSize = RoundUpToMultiple(offset, 8);
  if (recordSize != GetRecordSize()) {
    findings.Add("Invalid physical record length in table header", recordSize < 65535);
    if (Repair && recordSize < 65535) {
      // The cached records have the old size: under the new one they would be written past their place or cut
      // short. What was changed goes out at the old size, then every record is read anew at the new one.
      WriteModifiedBuffers(true);
      FreeBuffers();
      SetHeaderWord(FHeader.data(), kDataHeaderRecordSize, static_cast<Word>(recordSize));
    }
  }

  const Int64 fileSize = GetSize();
  const Int64 dataOffset = GetDataOffset();
  Int64 wholeRecords = 0;
  if (fileSize < dataOffset) {
    // Cut inside the definitions: no record is left; a repair writes the definitions back whole.
    findings.Add("Physical records not aligned on even record size boundaries");
  } else if (recordSize > 0) {
    wholeRecords = (fileSize - dataOffset) / recordSize;
    if ((fileSize - dataOffset) % recordSize != 0) {
      findings.Add("Physical records not aligned on even record size boundaries");
      if (Repair) {
        FreeBuffers();
        {
          TFileAccessGuard guard(*this);
          Seek(0, dataOffset + wholeRecords * recordSize);
          Write(nullptr, 0);
        }
        FOwner->MarkWritten();
        if (FOwner->ForceBufferFlush()) FlushToDisk();
      }
    }
  }
  if (wholeRecords + 1 != GetNextRecordNumber()) {
    findings.Add("Physical record count not correct");
    if (Repair) SetHeaderInt32(FHeader.data(), kHeaderNextUnit, static_cast<Integer>(wholeRecords + 1));
  }
  const Integer freeHead = GetFreeRecordHead();
  if (freeHead < 0 || freeHead > wholeRecords) {
    findings.Add("Invalid next free record pointer");
    if (Repair) SetHeaderInt32(FHeader.data(), kHeaderFreeHead, 0);
  }
  if (blobCount != GetBlobFieldCount()) {
    findings.Add("Invalid BLOB field count in table header");
    if (Repair) SetHeaderWord(FHeader.data(), kDataHeaderBlobFieldCount, static_cast<Word>(blobCount));
  }

  if (Repair) {
    FHeader[kHeaderFormat] = kTableFormatVersion;
    SetHeaderInt32(FHeader.data(), kHeaderFreeHead, 0);
    FHeaderModified = true;
    FDefinitionsModified = true;
  }
  return findings.Sound();
}
