// The engine's backup streams: one table file copied into a backup file, or appended to a database backup
// file, optionally compressed, and read back or skipped. The routines work on open file objects of the
// engine file table (or on the engine files that wrap them) and hold each object's access lock while they
// use it; any thread may call them. The file-table forms return 0 or a negated engine code (a file that
// cannot be created or opened); a damaged or truncated stream and failing reads and writes raise engine
// errors. Compression goes through the storage engine's hooks.
//
// The stream of one file:
//
// | part                         | size      | content                                                     |
// |------------------------------|-----------|-------------------------------------------------------------|
// | marker (compressed only)     | 16        | MD5 digest of kBackupStreamMarkerText                       |
// | level (compressed only)      | 1         | the zlib level, 1 to 9                                      |
// | body, compressed             | repeated  | int32 little-endian length L (1..131072), then L bytes that |
// |                              |           | decompress to the next piece of the file (<= 65536 bytes)   |
// | body, uncompressed           | file size | the file's bytes                                            |
//
// A stand-alone backup ends with its file; inside a database backup the stored (uncompressed) length the
// caller keeps in front of the stream says where it ends.
#pragma once

#include <functional>

#include "db/storage/digest.h"
#include "platform/rtl/sys_types.h"

class TBaseFile;
class TEngineFile;
class TStorageEngine;

constexpr const char* kBackupStreamMarkerText = "ROVADA COMPRESSED STREAM";
// A file is copied in pieces of this many bytes; a compressed chunk is never longer than kMaxBackupChunk.
constexpr Integer kBackupPieceSize = 65536;
constexpr Integer kMaxBackupChunk = 131072;

TMD5Digest BackupStreamMarker();

// Called with the file's name and the percentage done: 0 first, then whenever the percentage has grown by
// at least the step, and 100 at the end.
using TBackupProgress = std::function<void(const AnsiString& FileName, Integer Percent)>;

// Creates TargetName (a negated code when it cannot) and writes Source's stream into it at Level (0: no
// compression).
Integer BackupFile(TStorageEngine& Engine, TBaseFile* Source, Integer SourceHandle, const AnsiString& TargetName,
                   bool TargetInMemory, Integer Level, Integer ProgressStep, const TBackupProgress& Progress);
// Opens BackupName exclusively (a negated code when it cannot), replaces Target's contents with the file
// the stream holds, and ends Target there.
Integer RestoreFile(TStorageEngine& Engine, TBaseFile* Target, Integer TargetHandle, const AnsiString& BackupName,
                    bool BackupInMemory, Integer ProgressStep, const TBackupProgress& Progress);
// Appends Source's stream at the backup's current position.
Integer BackupFileTo(TStorageEngine& Engine, TBaseFile* Source, Integer SourceHandle, TBaseFile* Backup,
                     Integer BackupHandle, Integer Level, Integer ProgressStep, const TBackupProgress& Progress);
// Reads the stream at the backup's current position, which holds StoredLength bytes of file, into Target
// from position 0, and ends Target there.
Integer RestoreFileFrom(TStorageEngine& Engine, TBaseFile* Target, Integer TargetHandle, TBaseFile* Backup,
                        Integer BackupHandle, Int64 StoredLength, Integer ProgressStep,
                        const TBackupProgress& Progress);
// Moves the backup's position past one stream of StoredLength bytes of file.
Integer SkipBackupFile(TStorageEngine& Engine, TBaseFile* Backup, Integer BackupHandle, Int64 StoredLength);

// The same streams between open engine files, through the installed storage engine.
// Appends at most Length bytes of Source from its start (fewer when it is shorter) to Backup at its position;
// returns the number of source bytes copied, which the reader must be given back.
Int64 BackupFileTo(TEngineFile& Source, Int64 Length, TEngineFile& Backup, Byte Compression, Integer StepPercent,
                   const TBackupProgress& Progress);
// Reads exactly one stored file of StoredLength source bytes from Backup's position into Target from its
// start; a stored file that does not hold what it claims, or ends early, raises an engine error.
void RestoreFileFrom(TEngineFile& Target, TEngineFile& Backup, Int64 StoredLength, Integer StepPercent,
                     const TBackupProgress& Progress);
// Moves Backup's position past one stored file of StoredLength source bytes, with the same checks.
void SkipBackupFile(TEngineFile& Backup, Int64 StoredLength);
