// The engine's file-copy stream: one table file written into an open backup file at its current position
// and read back out of it, in 64 KB chunks, optionally compressed. The routines work on engine files the
// caller owns and opened; each seek and read of the source holds the source's access lock, since the table
// that owns it may share its file object. Compression goes through the engine's hooks.
//
// Stored form of one file of L bytes (L is kept by the caller, who needs it to read the file back):
//
// | form         | bytes                                                                              |
// |--------------|------------------------------------------------------------------------------------|
// | plain        | the L bytes as they are                                                            |
// | compressed   | the 16-byte compression marker, 1 byte compression level, then per chunk of at     |
// |              | most 65536 source bytes (the last may be shorter): 4-byte length n, n bytes        |
#pragma once

#include <functional>

#include "db/storage/engine_file.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kBackupChunkSize = 65536;

// The digest that opens a compressed stored file.
TSignatureDigest BackupCompressionMarker();

// Progress of one copied file: the file's name and the part done, 0 to 100.
using TBackupProgress = std::function<void(const AnsiString& FileName, Integer Percent)>;

// Appends at most Length bytes of Source from its start (fewer when it is shorter) to Backup at its position,
// compressed with Compression as the level when it is not 0. Reports progress every StepPercent and 100 at
// the end. Returns the number of source bytes copied, which the reader must be given back.
Int64 BackupFileTo(TEngineFile& Source, Int64 Length, TEngineFile& Backup, Byte Compression, Integer StepPercent,
                   const TBackupProgress& Progress);

// Reads exactly one stored file of StoredLength source bytes from Backup's position into Target (from its
// current position). Every chunk length is checked against what is left before anything is allocated; a
// stored file that does not hold what it claims, or ends early, raises 15002.
void RestoreFileFrom(TEngineFile& Target, TEngineFile& Backup, Int64 StoredLength, Integer StepPercent,
                     const TBackupProgress& Progress);

// Moves Backup's position past one stored file of StoredLength source bytes, with the same checks.
void SkipBackupFile(TEngineFile& Backup, Int64 StoredLength);
