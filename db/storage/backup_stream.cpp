#include "db/storage/backup_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/storage/digest.h"
#include "db/storage/engine_error.h"

namespace {

constexpr Integer kMarkerSize = 16;
// The most a compressed chunk of 64 KB may take: zlib's bound for incompressible data is far below this.
constexpr Integer kMaxCompressedChunk = kBackupChunkSize + kBackupChunkSize / 8 + 1024;

// Reports done / total x 100, truncated, each time it reaches the last report plus the step, and 100 at the
// end unless that was the last report.
class TProgressSteps {
 public:
  TProgressSteps(const AnsiString& FileName, Int64 Total, Integer Step, const TBackupProgress& Progress)
      : FFileName(FileName), FTotal(Total), FStep(std::max(Step, 1)), FProgress(Progress) {}
  void Done(Int64 Done) {
    if (!FProgress || FTotal <= 0) return;
    const Integer percent = static_cast<Integer>(Done * 100 / FTotal);
    if (percent >= FLast + FStep) Report(percent);
  }
  void Finish() {
    if (FProgress && FLast != 100) Report(100);
  }

 private:
  void Report(Integer Percent) {
    FLast = Percent;
    FProgress(FFileName, Percent);
  }
  AnsiString FFileName;
  Int64 FTotal;
  Integer FStep;
  const TBackupProgress& FProgress;
  Integer FLast = 0;
};

[[noreturn]] void RaiseDamaged(const TEngineFile& Backup) {
  RaiseEngineError(kDecompressErrorCode, "", Backup.GetDisplayName(), Backup.GetDatabaseName());
}

Int64 BytesLeft(TEngineFile& File) {
  const Int64 at = File.Seek(1, 0);
  return File.GetSize() - at;
}

// True when the stored file at the position is compressed; the position is left at its first chunk, or
// where it was for a plain one.
bool ReadMarker(TEngineFile& Backup, Byte& Level) {
  const Int64 at = Backup.Seek(1, 0);
  Byte head[kMarkerSize + 1];
  const Integer got = Backup.Read(head, kMarkerSize + 1, true);
  const TSignatureDigest marker = BackupCompressionMarker();
  if (got == kMarkerSize + 1 && SameDigest(head, marker.data())) {
    Level = head[kMarkerSize];
    return true;
  }
  Backup.Seek(0, at);
  return false;
}

// The length of the next compressed chunk, checked against the largest chunk and the bytes left.
Integer ReadChunkLength(TEngineFile& Backup) {
  Byte raw[4];
  Backup.Read(raw, 4, false);
  Integer length;
  std::memcpy(&length, raw, 4);
  if (length <= 0 || length > kMaxCompressedChunk || length > BytesLeft(Backup)) RaiseDamaged(Backup);
  return length;
}

}  // namespace

TSignatureDigest BackupCompressionMarker() {
  const TMD5Digest d = MD5DigestOfText("Compressed table file stream");
  TSignatureDigest marker;
  std::copy(d.begin(), d.end(), marker.begin());
  return marker;
}

Int64 BackupFileTo(TEngineFile& Source, Int64 Length, TEngineFile& Backup, Byte Compression, Integer StepPercent,
                   const TBackupProgress& Progress) {
  const Int64 total = std::max<Int64>(std::min(Length, Source.GetSize()), 0);
  TProgressSteps steps(Source.FileName, total, StepPercent, Progress);
  if (Compression != 0) {
    const TSignatureDigest marker = BackupCompressionMarker();
    Backup.Write(marker.data(), kMarkerSize);
    Backup.Write(&Compression, 1);
  }
  std::vector<Byte> chunk(kBackupChunkSize);
  std::vector<Byte> packed;
  Int64 done = 0;
  while (done < total) {
    const Integer want = static_cast<Integer>(std::min<Int64>(kBackupChunkSize, total - done));
    Integer got = 0;
    {
      TFileAccessGuard guard(Source);
      Source.Seek(0, done);
      got = Source.Read(chunk.data(), want, true);
    }
    if (got <= 0) break;
    if (Compression != 0) {
      StorageEngine().DoCompress(chunk.data(), got, packed, Compression);
      const Integer size = static_cast<Integer>(packed.size());
      Backup.Write(&size, 4);
      Backup.Write(packed.data(), size);
    } else {
      Backup.Write(chunk.data(), got);
    }
    done += got;
    steps.Done(done);
    if (got < want) break;
  }
  steps.Finish();
  return done;
}

void RestoreFileFrom(TEngineFile& Target, TEngineFile& Backup, Int64 StoredLength, Integer StepPercent,
                     const TBackupProgress& Progress) {
  if (StoredLength < 0) RaiseDamaged(Backup);
  TProgressSteps steps(Target.FileName, StoredLength, StepPercent, Progress);
  Byte level = 0;
  const bool compressed = ReadMarker(Backup, level);
  if (!compressed && StoredLength > BytesLeft(Backup)) RaiseDamaged(Backup);
  std::vector<Byte> chunk;
  std::vector<Byte> plain;
  Int64 done = 0;
  while (done < StoredLength) {
    const Integer want = static_cast<Integer>(std::min<Int64>(kBackupChunkSize, StoredLength - done));
    if (compressed) {
      const Integer length = ReadChunkLength(Backup);
      chunk.resize(static_cast<size_t>(length));
      Backup.Read(chunk.data(), length, false);
      StorageEngine().DoDecompress(chunk.data(), length, plain, want);
      // Every chunk but the last holds a whole 64 KB; anything else is not what was written.
      if (static_cast<Integer>(plain.size()) != want) RaiseDamaged(Backup);
      Target.Write(plain.data(), want);
    } else {
      chunk.resize(static_cast<size_t>(want));
      Backup.Read(chunk.data(), want, false);
      Target.Write(chunk.data(), want);
    }
    done += want;
    steps.Done(done);
  }
  steps.Finish();
}

void SkipBackupFile(TEngineFile& Backup, Int64 StoredLength) {
  if (StoredLength < 0) RaiseDamaged(Backup);
  Byte level = 0;
  if (!ReadMarker(Backup, level)) {
    if (StoredLength > BytesLeft(Backup)) RaiseDamaged(Backup);
    Backup.Seek(1, StoredLength);
    return;
  }
  for (Int64 done = 0; done < StoredLength; done += kBackupChunkSize) {
    const Integer length = ReadChunkLength(Backup);
    Backup.Seek(1, length);
  }
}
