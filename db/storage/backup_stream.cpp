/*
 * Copies a table file into a backup stream in pieces, and reads such a stream back into a table
 * file or past it. WriteStream serves all the backup forms. On the way back ReadStreamHeader
 * decides between the compressed and the plain body; RestoreFile then reads to the end of the
 * backup file, while ReadStoredStream stops at the stored length so that the next stream can
 * follow. Each entry point locks the backup before the table file, and that order must stay the
 * same everywhere to avoid deadlock. A restore overwrites the target in place, so an error halfway
 * leaves it partly replaced.
 */
#include "db/storage/backup_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/storage/base_file.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/storage_engine.h"

namespace {

constexpr Integer kMarkerSize = kDigestSize;
// The marker and the level byte, 17 bytes in all. RestoreFile takes them off the backup's size so
// that its progress counts chunks only.
constexpr Integer kHeaderSize = kMarkerSize + 1;

// Holds a file object's access lock for a scope.
class TAccessGuard {
 public:
  // The destructor gives the lock back when an error is raised inside the scope too. The guards
  // stand inside the try blocks below, so the lock is released before the handler or the normal
  // path closes the file.
  explicit TAccessGuard(TBaseFile* File) : FFile(File) { FFile->LockAccess(); }
  ~TAccessGuard() { FFile->UnlockAccess(); }
  TAccessGuard(const TAccessGuard&) = delete;
  TAccessGuard& operator=(const TAccessGuard&) = delete;

 private:
  TBaseFile* FFile;
};

[[noreturn]] void RaiseFileError(Word Code, const TBaseFile* File) { RaiseEngineError(Code, "", File->FileName); }

// Reads up to Count bytes, as many as the file still holds.
Integer ReadUpTo(TBaseFile* File, Integer Handle, void* Buffer, Integer Count) {
  // A single Read may return less than was asked, so the loop goes on until Count is reached or a
  // read returns 0, the end of the file. The caller tells a short result from a full one.
  Byte* p = static_cast<Byte*>(Buffer);
  Integer done = 0;
  while (done < Count) {
    const Integer r = File->Read(Handle, p + done, Count - done);
    if (r < 0) RaiseFileError(kReadErrorCode, File);
    if (r == 0) break;
    done += r;
  }
  return done;
}

// Reads exactly Count bytes; a stream that ends sooner is truncated.
void ReadExactly(TBaseFile* File, Integer Handle, void* Buffer, Integer Count) {
  if (ReadUpTo(File, Handle, Buffer, Count) != Count) RaiseFileError(kReadErrorCode, File);
}

void WriteAll(TBaseFile* File, Integer Handle, const void* Buffer, Integer Count) {
  // This test is more than a shortcut: a Write of zero bytes cuts the file at the handle's
  // position, so an empty piece must never reach it.
  if (Count <= 0) return;
  if (File->Write(Handle, Buffer, Count) != Count) RaiseFileError(kWriteErrorCode, File);
}

// Ends the file at its handle's position.
void EndFileHere(TBaseFile* File, Integer Handle) {
  if (File->Write(Handle, nullptr, 0) < 0) RaiseFileError(kWriteErrorCode, File);
}

// Thins out the progress calls. With a step of 10 and a file of 1000000 bytes, the first piece
// (6%) is silent, the second (13%) is reported, and the next call waits for at least 23%, which
// the fourth piece reaches with 26%.
class TProgressReport {
 public:
  // A step below 1 is raised to 1, so a step of 0 does not repeat the same percentage for piece
  // after piece.
  TProgressReport(const TBackupProgress& Progress, const AnsiString& FileName, Integer Step)
      : FProgress(Progress), FFileName(FileName), FStep(std::max<Integer>(Step, 1)) {
    Call(0);
  }
  void Update(Int64 Done, Int64 Total) {
    // An empty total counts as complete, which also avoids dividing by zero.
    const Integer percent = Total <= 0 ? 100 : static_cast<Integer>(std::min<Int64>(Done * 100 / Total, 100));
    if (percent >= FLast + FStep) Call(percent);
  }
  // Skips the step test: after 95% with a step of 10, Update would wait for 105 and the final 100
  // would never be sent.
  void Finish() { Call(100); }

 private:
  void Call(Integer Percent) {
    FLast = Percent;
    if (FProgress) FProgress(FFileName, Percent);
  }

  // Held by reference, so the callback must outlive the report.
  const TBackupProgress& FProgress;
  AnsiString FFileName;
  Integer FStep;
  Integer FLast = 0;
};

// The next chunk of a compressed stream: false when the stream ends cleanly (no byte left). A partial length,
// a length outside 1..kMaxBackupChunk or a short chunk is damage.
bool ReadChunk(TStorageEngine& Engine, TBaseFile* Backup, Integer Handle, std::vector<Byte>& Chunk,
               std::vector<Byte>& Piece) {
  Byte lengthBytes[4];
  const Integer got = ReadUpTo(Backup, Handle, lengthBytes, 4);
  if (got == 0) return false;
  if (got < 4) RaiseFileError(kReadErrorCode, Backup);
  // The low byte comes first: 00 00 01 00 is 65536. Going through LongWord keeps the shift of the
  // top byte out of signed arithmetic.
  const Integer length = static_cast<Integer>(static_cast<LongWord>(lengthBytes[0]) |
                                              (static_cast<LongWord>(lengthBytes[1]) << 8) |
                                              (static_cast<LongWord>(lengthBytes[2]) << 16) |
                                              (static_cast<LongWord>(lengthBytes[3]) << 24));
  // Tested before the buffer is sized, so that a damaged length cannot ask for a huge allocation.
  // A length with its top bit set turns negative here and fails the first test.
  if (length < 1 || length > kMaxBackupChunk) RaiseFileError(kDecompressErrorCode, Backup);
  Chunk.resize(static_cast<size_t>(length));
  ReadExactly(Backup, Handle, Chunk.data(), length);
  try {
    Engine.DoDecompress(Chunk.data(), length, Piece, kBackupPieceSize);
  } catch (const EEngineError& e) {
    // The error names the backup the damage is in.
    if (e.ErrorCode() != kDecompressErrorCode) throw;
    RaiseFileError(kDecompressErrorCode, Backup);
  }
  return true;
}

// Writes at most MaxLength bytes of Source (all of it when MaxLength is negative); returns the bytes copied.
Int64 WriteStream(TStorageEngine& Engine, TBaseFile* Source, Integer SourceHandle, TBaseFile* Target,
                  Integer TargetHandle, Integer Level, Integer ProgressStep, const TBackupProgress& Progress,
                  Int64 MaxLength = -1) {
  TAccessGuard sourceGuard(Source);
  std::vector<Byte> piece(kBackupPieceSize, 0);
  std::vector<Byte> packed;
  TProgressReport report(Progress, Source->FileName, ProgressStep);
  if (Level != 0) {
    const TMD5Digest marker = BackupStreamMarker();
    WriteAll(Target, TargetHandle, marker.data(), kMarkerSize);
    const Byte level = static_cast<Byte>(Level);
    WriteAll(Target, TargetHandle, &level, 1);
  }
  Int64 size = Source->Seek(SourceHandle, kSeekEnd, 0);
  // The amount is fixed before the copy starts. A limit of 0 copies nothing, and one beyond the
  // end has no effect.
  if (MaxLength >= 0) size = std::min(size, MaxLength);
  Source->Seek(SourceHandle, kSeekBegin, 0);
  Int64 done = 0;
  Integer read = 0;
  Integer want = 0;
  do {
    // A source of 150000 bytes is read as 65536, 65536 and 18928 bytes, then want is 0 and the
    // loop ends. An empty source gets no body at all, only the header when compressed.
    want = static_cast<Integer>(std::min<Int64>(kBackupPieceSize, size - done));
    if (want <= 0) break;
    read = ReadUpTo(Source, SourceHandle, piece.data(), want);
    if (read > 0) {
      if (Level != 0) {
        Engine.DoCompress(piece.data(), read, packed, Level);
        const LongWord n = static_cast<LongWord>(packed.size());
        // Low byte first, as ReadChunk puts it together again: a chunk of 300 bytes is preceded by
        // 2C 01 00 00.
        const Byte lengthBytes[4] = {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(n >> 16),
                                     static_cast<Byte>(n >> 24)};
        WriteAll(Target, TargetHandle, lengthBytes, 4);
        WriteAll(Target, TargetHandle, packed.data(), static_cast<Integer>(packed.size()));
      } else {
        WriteAll(Target, TargetHandle, piece.data(), read);
      }
      // Counts source bytes, not compressed ones. The result is therefore the stored length that
      // ReadStoredStream needs later.
      done += read;
      report.Update(done, size);
    }
  } while (read == want);
  report.Finish();
  return done;
}

// Reads the marker and level when they are there; otherwise goes back to Start. True for a compressed stream.
bool ReadStreamHeader(TBaseFile* Backup, Integer Handle, Int64 Start) {
  Byte head[kMarkerSize];
  const Integer got = ReadUpTo(Backup, Handle, head, kMarkerSize);
  const TMD5Digest marker = BackupStreamMarker();
  if (got == kMarkerSize && SameDigest(head, marker.data())) {
    Byte level = 0;
    // The level is read only to move past it; decompression is not given it.
    ReadExactly(Backup, Handle, &level, 1);
    return true;
  }
  // Without a marker these bytes are the file's own data, or for a very short file even part of
  // the next stream, so they must be read again from Start.
  Backup->Seek(Handle, kSeekBegin, Start);
  return false;
}

// Reads (and, with a Target, writes) a stream that holds StoredLength bytes of file.
void ReadStoredStream(TStorageEngine& Engine, TBaseFile* Target, Integer TargetHandle, TBaseFile* Backup,
                      Integer BackupHandle, Int64 StoredLength, TProgressReport* Report) {
  if (StoredLength < 0) RaiseFileError(kDecompressErrorCode, Backup);
  // Inside a database backup the stream begins somewhere after 0, so the place to go back to has
  // to be noted before the header is tried.
  const Int64 start = Backup->Seek(BackupHandle, kSeekCurrent, 0);
  const bool compressed = ReadStreamHeader(Backup, BackupHandle, start);
  if (Target != nullptr) Target->Seek(TargetHandle, kSeekBegin, 0);
  Int64 done = 0;
  if (compressed) {
    std::vector<Byte> chunk, piece;
    while (done < StoredLength) {
      // Inside a database backup the stored length, not the end of the file, ends the stream.
      if (!ReadChunk(Engine, Backup, BackupHandle, chunk, piece)) RaiseFileError(kReadErrorCode, Backup);
      // Tested before the write, so surplus bytes never reach the target. With a stored length of
      // 100000, pieces of 65536 and 34464 fit exactly; a second piece of 40000 would make 105536
      // and is refused.
      if (done + static_cast<Int64>(piece.size()) > StoredLength) RaiseFileError(kDecompressErrorCode, Backup);
      if (Target != nullptr) WriteAll(Target, TargetHandle, piece.data(), static_cast<Integer>(piece.size()));
      done += static_cast<Int64>(piece.size());
      if (Report != nullptr) Report->Update(done, StoredLength);
    }
  } else {
    std::vector<Byte> piece(kBackupPieceSize);
    while (done < StoredLength) {
      // Never asks for more than is left of this file, because the bytes after it may belong to
      // the next stream.
      const Integer want = static_cast<Integer>(std::min<Int64>(StoredLength - done, kBackupPieceSize));
      const Integer got = ReadUpTo(Backup, BackupHandle, piece.data(), want);
      if (got < want) RaiseFileError(kReadErrorCode, Backup);
      if (Target != nullptr) WriteAll(Target, TargetHandle, piece.data(), got);
      done += got;
      if (Report != nullptr) Report->Update(done, StoredLength);
    }
  }
  if (Target != nullptr) EndFileHere(Target, TargetHandle);
}

}  // namespace

TMD5Digest BackupStreamMarker() { return MD5DigestOfText(kBackupStreamMarkerText); }

Integer BackupFile(TStorageEngine& Engine, TBaseFile* Source, Integer SourceHandle, const AnsiString& TargetName,
                   bool TargetInMemory, Integer Level, Integer ProgressStep, const TBackupProgress& Progress) {
  TBaseFile* target = nullptr;
  const Integer handle = Engine.FileTable().CreateFile(TargetName, TargetInMemory, false, false, target);
  // Nothing has been opened or locked yet, so the negative code can go straight back to the
  // caller.
  if (handle < 0) return handle;
  try {
    TAccessGuard targetGuard(target);
    WriteStream(Engine, Source, SourceHandle, target, handle, Level, ProgressStep, Progress);
  } catch (...) {
    // The handle is closed on the error path as well. The partly written target is not deleted
    // here.
    Engine.FileTable().CloseFile(target, TargetInMemory, handle);
    throw;
  }
  Engine.FileTable().CloseFile(target, TargetInMemory, handle);
  return 0;
}

Integer RestoreFile(TStorageEngine& Engine, TBaseFile* Target, Integer TargetHandle, const AnsiString& BackupName,
                    bool BackupInMemory, Integer ProgressStep, const TBackupProgress& Progress) {
  TBaseFile* backup = nullptr;
  bool readOnly = true;
  bool readOnlyByAttribute = false;
  const Integer handle =
      Engine.FileTable().OpenFile(BackupName, BackupInMemory, false, false, true, readOnly, readOnlyByAttribute, backup);
  if (handle < 0) return handle;
  try {
    TAccessGuard backupGuard(backup);
    TAccessGuard targetGuard(Target);
    TProgressReport report(Progress, Target->FileName, ProgressStep);
    Int64 size = backup->Seek(handle, kSeekEnd, 0);
    backup->Seek(handle, kSeekBegin, 0);
    const bool compressed = ReadStreamHeader(backup, handle, 0);
    if (compressed) size -= kHeaderSize;
    Target->Seek(TargetHandle, kSeekBegin, 0);
    Int64 done = 0;
    if (compressed) {
      std::vector<Byte> chunk, piece;
      while (ReadChunk(Engine, backup, handle, chunk, piece)) {
        WriteAll(Target, TargetHandle, piece.data(), static_cast<Integer>(piece.size()));
        // Size is measured in bytes of the backup, so the chunk counts with its 4 length bytes.
        // For a backup of 10017 bytes size is 10000, and a first chunk of 4996 bytes brings done
        // to 5000, or 50%.
        done += static_cast<Int64>(chunk.size()) + 4;
        report.Update(done, size);
      }
    } else {
      std::vector<Byte> piece(kBackupPieceSize);
      Integer got = 0;
      // A piece that is not full marks the end. When the file is an exact multiple of the piece
      // size, one more read returns 0 and WriteAll ignores it.
      do {
        got = ReadUpTo(backup, handle, piece.data(), kBackupPieceSize);
        WriteAll(Target, TargetHandle, piece.data(), got);
        done += got;
        report.Update(done, size);
      } while (got == kBackupPieceSize);
    }
    // The target may have been longer than the file restored into it.
    EndFileHere(Target, TargetHandle);
    report.Finish();
  } catch (...) {
    Engine.FileTable().CloseFile(backup, BackupInMemory, handle);
    throw;
  }
  Engine.FileTable().CloseFile(backup, BackupInMemory, handle);
  return 0;
}

Integer BackupFileTo(TStorageEngine& Engine, TBaseFile* Source, Integer SourceHandle, TBaseFile* Backup,
                     Integer BackupHandle, Integer Level, Integer ProgressStep, const TBackupProgress& Progress) {
  TAccessGuard backupGuard(Backup);
  // The number of bytes copied is dropped here; the engine file form below returns it.
  WriteStream(Engine, Source, SourceHandle, Backup, BackupHandle, Level, ProgressStep, Progress);
  return 0;
}

Integer RestoreFileFrom(TStorageEngine& Engine, TBaseFile* Target, Integer TargetHandle, TBaseFile* Backup,
                        Integer BackupHandle, Int64 StoredLength, Integer ProgressStep,
                        const TBackupProgress& Progress) {
  TAccessGuard backupGuard(Backup);
  TAccessGuard targetGuard(Target);
  TProgressReport report(Progress, Target->FileName, ProgressStep);
  ReadStoredStream(Engine, Target, TargetHandle, Backup, BackupHandle, StoredLength, &report);
  report.Finish();
  return 0;
}

Integer SkipBackupFile(TStorageEngine& Engine, TBaseFile* Backup, Integer BackupHandle, Int64 StoredLength) {
  TAccessGuard backupGuard(Backup);
  // Without a target the compressed pieces are still unpacked, since only their unpacked sizes add
  // up to StoredLength and show where the stream ends.
  ReadStoredStream(Engine, nullptr, 0, Backup, BackupHandle, StoredLength, nullptr);
  return 0;
}

Int64 BackupFileTo(TEngineFile& Source, Int64 Length, TEngineFile& Backup, Byte Compression, Integer StepPercent,
                   const TBackupProgress& Progress) {
  if (!Source.IsOpen()) Source.RaiseFileError(kReadErrorCode);
  if (!Backup.IsOpen()) Backup.RaiseFileError(kWriteErrorCode);
  TAccessGuard backupGuard(Backup.File());
  // A negative Length becomes 0 because WriteStream takes a negative limit to mean the whole file.
  return WriteStream(StorageEngine(), Source.File(), Source.Handle(), Backup.File(), Backup.Handle(), Compression,
                     StepPercent, Progress, std::max<Int64>(Length, 0));
}

void RestoreFileFrom(TEngineFile& Target, TEngineFile& Backup, Int64 StoredLength, Integer StepPercent,
                     const TBackupProgress& Progress) {
  if (!Backup.IsOpen()) Backup.RaiseFileError(kReadErrorCode);
  if (!Target.IsOpen()) Target.RaiseFileError(kWriteErrorCode);
  // The result can be ignored: this form returns only 0 and reports every failure by raising.
  RestoreFileFrom(StorageEngine(), Target.File(), Target.Handle(), Backup.File(), Backup.Handle(), StoredLength,
                  StepPercent, Progress);
}

void SkipBackupFile(TEngineFile& Backup, Int64 StoredLength) {
  if (!Backup.IsOpen()) Backup.RaiseFileError(kReadErrorCode);
  SkipBackupFile(StorageEngine(), Backup.File(), Backup.Handle(), StoredLength);
}
