// Table maintenance as routines over a cursor: verifying and repairing a table (TTableRepair), upgrading one of
// an older format (TTableUpgrade), altering its definitions (TTableAlter), rewriting or copying its records into
// a fresh table (TTableCopy) and moving records between a table and a delimited text file (TTableTransfer). Each routine object is made for one call
// on a local cursor and works through the cursor it is given, whose operations of the same names
// (data_cursor.h) check the preconditions, send a remote cursor's request and forward to these; it lives on
// that cursor's thread and owns nothing.
#pragma once

#include <utility>
#include <vector>

#include "db/storage/engine_text.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TStrings;
struct TFieldDescriptor;

class TTableRepair {
 public:
  explicit TTableRepair(TDataCursor& Cursor) : C(Cursor) {}

  // TDataCursor::RepairTable on a local cursor; ShownName is the name the log lines give the table.
  bool Repair(bool VerifyOnly, bool AcceptBlobStamps, bool UndeleteRecords, bool RebuildIndexes,
              const AnsiString& ShownName);
  // TDataCursor::VerifyAndRepairHeaders and VerifyBlobChain.
  void VerifyAndRepairHeaders(bool Repair, bool& DataSound, bool& BlobSound, bool& IndexSound);
  bool VerifyBlobChain(bool VerifyOnly, Integer& FirstBlock, bool AcceptStamp, Integer RecordID,
                       Integer PhysicalRecordNo, Integer BlobStamp);

 private:
  TDataCursor& C;
};

class TTableTransfer {
 public:
  explicit TTableTransfer(TDataCursor& Cursor) : C(Cursor) {}

  // TDataCursor::ImportTable and ExportTable on a local cursor, past their argument checks.
  Integer Import(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields, Integer Count,
                 const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator,
                 bool ReadHeaders);
  Integer Export(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields, Integer Count,
                 const AnsiString& DateFormat, const AnsiString& TimeFormat, char DecimalSeparator,
                 bool WriteHeaders);

 private:
  // The cursor numbering of a listed field (9985 when the cursor has no field of that number).
  Integer TransferFieldIndex(const TFieldDescriptor& Field);
  // The progress step of import and export: Percent is reported when it passed the last report by a step.
  void ReportTransferProgress(Integer Percent, Integer& LastReported);

  TDataCursor& C;
};

class TTableAlter {
 public:
  explicit TTableAlter(TDataCursor& Cursor) : C(Cursor) {}

  // TDataCursor::AlterTable on a local cursor, past its checks: the two sizes rounded up, the definitions
  // validated.
  void Alter(LongWord NewLocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
             const AnsiString& Password, const AnsiString& Description, Integer PageSize, Integer BlockSize,
             Integer NextAutoIncValue, std::vector<TFieldDescriptor>& NewFields, Integer NewFieldCount,
             std::vector<TIndexDescriptor>& NewDescriptors, Integer SecondaryCount, TStrings* NewStopWords,
             const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars, bool NoBackup);

 private:
  // Appends every record in use, converted, to Work (open on the new table, in physical order).
  void CopyRecordsForAlter(TDataCursor& Work);
  // Drops and defines the Marked slots (and the text index when TextChanged) and builds them over the records.
  void RebuildIndexesForAlter(const std::vector<TIndexDescriptor>& Descriptors, Integer SecondaryCount,
                              std::vector<bool>& Marked, bool TextChanged, TStrings* NewStopWords,
                              const TCharSet& NewSpaceChars, const TCharSet& NewIncludeChars, bool NoBackup);

  TDataCursor& C;
};

class TTableUpgrade {
 public:
  explicit TTableUpgrade(TDataCursor& Cursor) : C(Cursor) {}

  // TDataCursor::UpgradeTable on a local cursor, past its preconditions.
  void Upgrade();
  // The data header of a table of an older format, converted into the current layout (record count 0, no
  // password check block); Password receives the old password once the session holds it.
  void ReadOldDataHeader(Byte* Header, AnsiString& Password);

 private:
  TDataCursor& C;
};

class TTableCopy {
 public:
  explicit TTableCopy(TDataCursor& Cursor) : C(Cursor) {}

  // TDataCursor::OptimizeTable and CopyTable on a local cursor, past their preconditions.
  Integer Optimize(const AnsiString& IndexName, bool NoBackup);
  void Copy(const AnsiString& Target, const AnsiString& NewName, bool CopyIndexes);
  // Appends every visible record (from the first of the active index and range) to Work, open in physical
  // order, reporting progress; returns the number appended. FieldMap pairs this cursor's field numbers with
  // Work's. ForCopy: deleted records are skipped, computed fields evaluated and checksums computed anew.
  Integer CopyRecordsTo(TDataCursor& Work, const std::vector<std::pair<Integer, Integer>>& FieldMap,
                        bool ForCopy);
  // Makes the work table Work names (closed, Exclusive) with this table's options and text-index parameters,
  // fills it with CopyRecordsTo and closes it; returns the number of records.
  Integer BuildWorkTable(TDataCursor& Work, std::vector<TFieldDescriptor>& Fields,
                         std::vector<TIndexDescriptor>& Descriptors, Integer SecondaryCount,
                         const std::vector<std::pair<Integer, Integer>>& FieldMap, bool ForCopy);
  // Writes the BLOB of field FromField of Source into a new BLOB of field ToField of Target, a record of Work.
  void CopyBlobValue(TDataCursor& Work, Integer FromField, Byte* Source, Integer ToField, Byte* Target);

 private:
  TDataCursor& C;
};
