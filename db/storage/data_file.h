// TDataFile: the data file of a table (".dat"): a 512-byte header that is never enciphered, the field
// definitions (one 768-byte TFieldDescriptor per field), then fixed-size records numbered from 1, each a
// TRecord in the file's cache. The header image is the live state of the table's counters and options and
// reaches the disk only through WriteHeader. The file belongs to one table (TTableFileOwner) and is used by
// that table's thread; record, table and semaphore locks are byte-range locks on the file itself.
//
// Header (little-endian):
//
// | offset | size | item                                                                         |
// |--------|------|------------------------------------------------------------------------------|
// | 0-28   |      | update counter, format 6, signature digest, free-record head (table_header.h)|
// | 29     | 4    | next physical record number; 1 in an empty file                              |
// | 33     | 4    | last RecordID handed out                                                     |
// | 37     | 4    | auto-increment value                                                         |
// | 41     | 4    | record count (records in use)                                                |
// | 45     | 2    | record size in bytes                                                         |
// | 47     | 2    | field count, at most 1024                                                    |
// | 49     | 2    | BLOB field count, at most 128                                                |
// | 51     | 4    | BLOB block size                                                              |
// | 55     | 4    | BLOB change stamp                                                            |
// | 59     | 4    | index page size                                                              |
// | 63     | 8    | last update: a date-time as a double, stored minus 693594                    |
// | 71     | 101  | description: length byte + up to 100 characters                              |
// | 172    | 1    | encrypted flag                                                               |
// | 173    | 16   | password check block (the password's digest enciphered with that password)   |
// | 189    | 4    | locale id (0 = the engine's standard locale)                                 |
// | 193    | 2    | user major version                                                           |
// | 195    | 2    | user minor version                                                           |
// | 197    | 1    | header-changed mark: 1 when written because it changed, 0 when forced        |
// | 198    | 314  | reserved, 0                                                                  |
//
// Field definitions at 512, enciphered as one unit. Record n at 512 + 768 x field count + (n - 1) x record
// size, enciphered as one unit:
//
// | offset | size | item                                                                         |
// |--------|------|------------------------------------------------------------------------------|
// | 0      | 1    | status: 1 = free; anything else in use (0, or 3 written by a marking cursor)  |
// | 1      | 4    | free record: the next free record (0 = end); record in use: not interpreted  |
// | 5      | 4    | RecordID                                                                     |
// | 9      | 16   | RecordHash                                                                   |
// | 25     |      | each field taking space: its NULL byte (0 NULL, 1 value) and physical size   |
// |        |      | bytes of value; the record size is rounded up to a multiple of 8             |
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "db/storage/field_keys.h"
#include "db/storage/table_header.h"

constexpr Integer kDataHeaderLastRecordID = 33;
constexpr Integer kDataHeaderAutoIncValue = 37;
constexpr Integer kDataHeaderRecordCount = 41;
constexpr Integer kDataHeaderRecordSize = 45;
constexpr Integer kDataHeaderFieldCount = 47;
constexpr Integer kDataHeaderBlobFieldCount = 49;
constexpr Integer kDataHeaderBlobBlockSize = 51;
constexpr Integer kDataHeaderBlobChangeStamp = 55;
constexpr Integer kDataHeaderIndexPageSize = 59;
// The index page sizes a table can have.
constexpr Integer kMinIndexPageSize = 1024;
constexpr Integer kMaxIndexPageSize = 16384;
constexpr Integer kDataHeaderLastUpdate = 63;
constexpr Integer kDataHeaderDescription = 71;
constexpr Integer kDataHeaderEncrypted = 172;
constexpr Integer kDataHeaderPasswordCheck = 173;
constexpr Integer kDataHeaderLocaleID = 189;
constexpr Integer kDataHeaderUserMajorVersion = 193;
constexpr Integer kDataHeaderUserMinorVersion = 195;
constexpr Integer kDataHeaderChangedMark = 197;

constexpr Integer kMaxTableDescriptionLength = 100;
constexpr Integer kMaxFieldCount = 1024;
constexpr Integer kMaxBlobFieldCount = 128;
constexpr Integer kPasswordCheckSize = 16;
// Last update is kept as the date-time minus this.
constexpr double kLastUpdateBias = 693594.0;

constexpr Integer kRecordStatus = 0;
constexpr Integer kRecordNextFree = 1;
constexpr Integer kRecordID = 5;
constexpr Integer kRecordHash = 9;
constexpr Integer kRecordHashSize = 16;
constexpr Integer kRecordFieldsStart = 25;
constexpr Byte kRecordStatusInUse = 0;
constexpr Byte kRecordStatusFree = 1;
constexpr Byte kRecordStatusMarked = 3;

// The field numbers of the two system fields.
constexpr SmallInt kRecordIDFieldNo = -1;
constexpr SmallInt kRecordHashFieldNo = -2;

constexpr Word kDataBuffersCorruptCode = 8962;   // "Data record buffers corrupt in the table '%s'"
constexpr Word kMaxRecordSizeCode = 9477;        // "Maximum record size exceeded in the table '%s'"
constexpr Word kTooManyBlobFieldsCode = 9498;    // "Too many BLOB fields or invalid BLOB block size ..."
constexpr Word kLocaleMissingCode = 15878;       // "The locale support for the table '%s' is not available ..."

class TDataFile;

// One record of the data file in the cache. Setters mark it modified.
class TRecord : public TBuffer {
 public:
  explicit TRecord(TDataFile* Owner);
  // A record of Owner's record size whose data is allocated with the object (one allocation, where the cache
  // of a transaction holds one record for every row it appends); freed by delete as any buffer.
  static TRecord* Make(TDataFile* Owner);
  static void operator delete(void* Memory) { ::operator delete(Memory); }

  // Deciphers the raw record when the table is encrypted, then takes it.
  void LoadFrom(const Byte* Raw) override;
  // Gives the record out, then enciphers the raw copy when the table is encrypted.
  void SaveTo(Byte* Raw) override;

  Byte GetStatus() const;
  void SetStatus(Byte Value);
  // The link of a free record (status 1); 0 for a record in use.
  Integer GetNextFree() const;
  void SetNextFree(Integer Value);
  // Writes the link without marking the record modified.
  void SetNextFreeNoModify(Integer Value);
  Integer GetRecordID() const;
  void SetRecordID(Integer Value);
  // 16 bytes.
  void GetRecordHash(Byte* Hash) const;
  void SetRecordHash(const Byte* Hash);

 private:
  TRecord(TDataFile* Owner, Integer Size, Byte* Inline);
  // The owner, which every constructor takes as a data file: a transaction keeps a record for every row it
  // appends, so the record keeps no pointer of its own to it.
  TDataFile* DataFile() const;
};

class TDataFile final : public TBufferedFile {
 public:
  // REQUIRES: Table outlives the file.
  explicit TDataFile(TTableFileOwner* Table);
  ~TDataFile() override;

  TTableFileOwner* Owner() const { return FOwner; }

  // Opens and validates: 12035/12036 for another format or signature, 8961 for a field count above 1024 or a
  // file shorter than its header and definitions, the table's password check when encrypted (10498).
  void Open() override;
  // Closes (writing modified records first), then frees the definitions.
  void Close() override;
  // Creates the file with an empty header (format 6, current signature, next record 1, modified); the caller
  // then sets definitions and options and writes the header and the definitions.
  void CreateFile() override;

  TBuffer* NewBufferObject() override;
  [[noreturn]] void RaiseBuffersCorrupt() override;
  // 9479 unless the record count is below the maximum and the file end within the maximum file size.
  void CheckCanGrow() override;
  void AfterAppend() override;
  Integer GetMaxBufferCount() override;
  Integer GetMaxReadAhead() override;
  Integer GetBufferSize() override { return GetRecordSize(); }
  Integer GetBufferDataSize() override { return GetRecordSize(); }
  Int64 GetDataOffset() override;
  Integer GetBufferCount() override;
  Integer GetUpdateCounter() override { return HeaderInt32(FHeader.data(), kHeaderUpdateCounter); }
  Integer GetRecentScanDepth() override { return 4; }
  Integer GetCapacityStep() override { return 64; }
  Integer GetReadAheadCount(TBufferCursor* Cursor, Integer Direction) override;
  void ReadHeader() override;
  bool WriteHeader(bool Force) override;
  void TouchHeader() override;
  // Cuts the records off and resets the counters (update counter 0, next record 1, ...).
  void Truncate() override;
  // Raises 15878 for a missing locale, else 8961 at the first fault (the checks of VerifyAndRepair).
  void VerifyHeader() override;
  // Reports each fault to the cursor's maintenance log and, unless VerifyOnly, repairs it; true when no
  // fault was found. Cursor may be null (no log).
  bool VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) override;
  bool ReadHeaderChanged() override;
  // The update counter as the file holds it now, read alone (the cached header is left as it is).
  Integer ReadUpdateCounterOnDisk();
  Int64 FileEndByStoredHeader(const Byte* Header) override;

  // --- Counters (setters mark the header modified when the value changes) ---
  Integer GetRecordCount() const;
  void SetRecordCount(Integer Value);
  void IncRecordCount();
  void DecRecordCount();
  Integer GetLastRecordID() const;
  void SetLastRecordID(Integer Value);
  // Last RecordID + 1, after 2147483647 back to 1.
  Integer NextRecordID();
  Integer GetAutoIncValue() const;
  void SetAutoIncValue(Integer Value);
  // The BLOB change stamp + 1, with the same wrap.
  Integer NextBlobChangeID();
  Integer GetBlobChangeStamp() const;
  // An upgraded table takes over the stamp its old header held.
  void SetBlobChangeStamp(Integer Value);
  Integer GetNextRecordNumber() const;
  void SetNextRecordNumber(Integer Value);

  // --- Free chain (last freed, first reused) ---
  // The chain head when not 0, else the next physical record number.
  Integer GetFreeRecordNumber() const;
  Integer GetFreeRecordHead() const;
  void SetFreeRecordHead(Integer Value);

  // --- Options ---
  void SetTableOptions(Integer LocaleID, Word UserMajorVersion, Word UserMinorVersion, Integer AutoIncValue,
                       Integer BlobBlockSize, Integer IndexPageSize, const AnsiString& Description, bool Encrypted,
                       const Byte* PasswordCheck);
  Integer GetLocaleID() const;
  Word GetUserMajorVersion() const;
  Word GetUserMinorVersion() const;
  Integer GetBlobBlockSize() const;
  Integer GetIndexPageSize() const;
  AnsiString GetDescription() const;
  TDateTime GetLastUpdated() const;
  bool IsEncrypted() const;
  Integer GetFieldCount() const;
  Integer GetBlobFieldCount() const { return HeaderWord(FHeader.data(), kDataHeaderBlobFieldCount); }
  Integer GetRecordSize() const { return HeaderWord(FHeader.data(), kDataHeaderRecordSize); }
  bool HeaderModified() const { return FHeaderModified; }
  bool DefinitionsModified() const { return FDefinitionsModified; }
  // Copies the 512 bytes.
  void GetHeader(Byte* Header) const;
  const Byte* HeaderImage() const { return FHeader.data(); }

  // --- Definitions ---
  // Installs copies of the definitions, computes the record size and returns it: each field that takes space
  // gets the record offset of its NULL byte. 9498 for a 129th BLOB field, 9477 for a record of 65535 bytes or
  // more. REQUIRES: physical sizes set.
  Integer SetFieldDefinitions(Integer Count, const TFieldDescriptor* Definitions);
  // Position 1..count, or -1 / -2 for the system fields RecordID and RecordHash; null when out of range.
  TFieldDescriptor* GetFieldDefinition(Integer Position);
  // By field number (-1 and -2 give the system fields); null when none has it.
  TFieldDescriptor* FindFieldDefinition(SmallInt FieldNo);
  // Case-insensitive; "RecordID" and "RecordHash" give the system fields; null when not found.
  TFieldDescriptor* FindFieldDefinitionByName(const AnsiString& Name);
  // The position of the named field, -1 / -2 for the system fields, 0 when not found.
  Integer GetFieldPosition(const AnsiString& Name);
  // Copies number, name, subtype, description, required flag and the three value texts into the definition at
  // Position and marks the definitions modified.
  void UpdateFieldDefinition(Integer Position, const TFieldDescriptor& Definition);
  // Writes the definitions when modified (enciphered when the table is).
  void WriteFieldDefinitions();

  // --- Locks (one attempt each, no waiting) ---
  bool LockRecord(Integer Number);
  bool UnlockRecord(Integer Number);
  // The locks of records First .. Last in one call, each held as a record lock of its own; false, locking
  // none, when one of them is held by anyone.
  bool LockRecords(Integer First, Integer Last);
  // The locks of records First .. Last at once (each record's byte lies just below the one before); false,
  // releasing none, when one of them is not held.
  bool UnlockRecords(Integer First, Integer Last);
  bool LockTable();
  bool UnlockTable();
  bool LockSemaphore(Integer Number);
  bool UnlockSemaphore(Integer Number);

  // --- Remote tables (headers a server sent) ---
  // Takes a 512-byte header and one 768-byte definition per field, as a server sends them.
  void ReadRemoteHeader(const Byte* Header, const Byte* Definitions);
  // The values a server reports after a cursor operation: the physical record count (kept as next record
  // number = count + 1), the auto-increment value, the last update (a date-time) and the record count.
  void ReadRemoteHeaderValues(Integer PhysicalRecordCount, Integer AutoIncValue, TDateTime LastUpdated,
                              Integer RecordCount);

 private:
  void SetHeaderItem(Integer Offset, Integer Value);
  void ClearDefinitions();
  void ReadFieldDefinitions();
  bool CheckHeader(TBufferCursor* Cursor, bool Report, bool Repair);

  TTableFileOwner* FOwner;
  std::array<Byte, kTableHeaderSize> FHeader{};
  bool FHeaderModified = false;
  bool FDefinitionsModified = false;
  std::vector<TFieldDescriptor> FDefinitions;
  TFieldDescriptor FRecordIDField;
  TFieldDescriptor FRecordHashField;
};

inline TDataFile* TRecord::DataFile() const { return static_cast<TDataFile*>(Owner()); }
