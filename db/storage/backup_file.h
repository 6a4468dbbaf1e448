// The database backup file: all or some tables of one database written into one file, its header read back
// to list what it holds, and chosen tables restored from it into the database. These are the local storage
// halves of the database's backup, restore and backup information, run by the session that owns the
// TDataDirectory on its thread; every step goes to the directory's log callback and the copying to its
// progress callback.
//
// Backup file, little-endian:
//
// | item             | size      | content                                                              |
// |------------------|-----------|----------------------------------------------------------------------|
// | signature digest | 16        | the engine's signature digest                                        |
// | engine version   | 8         | signed 64-bit, the version x 10000: 42800                            |
// | backup date      | 8         | double date-time of the start of the backup                          |
// | description      | 1 + n     | length byte, then the text                                           |
// | table count N    | 4         | signed 32-bit                                                        |
// | table names      | N (1 + n) | each a length byte and the name without the data extension          |
// | tables           |           | N table entries in the order of the names                            |
//
// Table entry: data file name (1 + n, without folder), has BLOB file (signed 32-bit, 1 or 0), data length
// (signed 64-bit, the bytes stored), the data file as a stored file (backup_stream.h); index file name,
// length and stored file; when it has one, BLOB file name, length and stored file.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TDataDirectoryLocks;
class TEngineFile;

constexpr Int64 kBackupEngineVersion = 42800;

// What a backup needs of an open table; the database's tables implement it beside TDirectoryTable.
class TBackupTable {
 public:
  virtual ~TBackupTable() = default;
  // Writes what the table keeps in memory (modified units, headers, definitions) to its files.
  virtual void FlushTable() = 0;
  // The table's read lock, held while its files are copied.
  virtual void BackupReadLock() = 0;
  virtual void BackupReadUnlock() = 0;
  virtual bool HasBlobFile() const = 0;
  // The open data (0), index (1) or BLOB (2) file, and its logical length.
  virtual TEngineFile* BackupFile(Integer Kind) = 0;
  virtual Int64 BackupFileLength(Integer Kind) = 0;
};

// The database's all-tables ranges a backup or a restore holds (lock_file.h): what is still held when the
// holder goes is given back then, a failure to give it back being dropped, since only a failure reported
// already leaves one held. A directory without locks (nullptr) takes none.
class TBackupLocks {
 public:
  explicit TBackupLocks(TDataDirectoryLocks* Locks) : FLocks(Locks) {}
  ~TBackupLocks();
  TBackupLocks(const TBackupLocks&) = delete;
  TBackupLocks& operator=(const TBackupLocks&) = delete;
  // The transaction range, then (a restore) the write range.
  void LockTransactions();
  void LockWrites();
  // Gives back what is held, the write range first.
  void Release();

 private:
  TDataDirectoryLocks* FLocks;
  bool FTrans = false;
  bool FWrite = false;
};

// Writes the named tables (with or without the data extension) into a new backup file; Compression is the
// level, 0 none. A failure deletes the backup file, is logged and gives false.
bool BackupDatabase(TDataDirectory& Directory, const AnsiString& BackupFileName, const AnsiString& Description,
                    Byte Compression, const std::vector<AnsiString>& TableNames, Integer ProgressStepPercent = 10);

// The description, the table names and the date of a backup file; false (with what was read so far) for a
// file that cannot be read or is not a backup of this engine.
bool GetBackupInfo(TDataDirectory& Directory, const AnsiString& BackupFileName, AnsiString& Description,
                   std::vector<AnsiString>& TableNames, TDateTime& BackupDate);

// Restores the named tables from the backup file. Each table's files are read whole into temporary files
// first and replace the table's files only then, so a table whose restore fails keeps its files as they
// were; tables restored before the failure stay restored. The stored file names must be the plain names
// of the table's files. A failure is logged and gives false.
bool RestoreDatabase(TDataDirectory& Directory, const AnsiString& BackupFileName,
                     const std::vector<AnsiString>& TableNames, Integer ProgressStepPercent = 10);
