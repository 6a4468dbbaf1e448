#include "db/storage/table_journal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <random>

#include "db/storage/base_file.h"
#include "platform/os/zlib_codec.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr Byte kSignature[8] = {'R', 'V', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr LongWord kFormatVersion = 1;
constexpr Integer kHeaderSize = 32;
constexpr Integer kEntryHeaderSize = 20;
constexpr Byte kKindSaved = 1;
constexpr Byte kKindLength = 2;
// Saved bytes are read, and pending entries written, in pieces of at most this size.
constexpr Integer kPieceSize = 1 << 20;
constexpr Int64 kNoEnd = std::numeric_limits<Int64>::max();

void PutU32(Byte* P, LongWord V) {
  for (Integer i = 0; i < 4; ++i) P[i] = static_cast<Byte>(V >> (8 * i));
}

void PutU64(Byte* P, std::uint64_t V) {
  for (Integer i = 0; i < 8; ++i) P[i] = static_cast<Byte>(V >> (8 * i));
}

LongWord GetU32(const Byte* P) {
  LongWord v = 0;
  for (Integer i = 3; i >= 0; --i) v = (v << 8) | P[i];
  return v;
}

std::uint64_t GetU64(const Byte* P) {
  std::uint64_t v = 0;
  for (Integer i = 7; i >= 0; --i) v = (v << 8) | P[i];
  return v;
}

// A number no other journal of this or another process is likely to have drawn.
std::uint64_t NewStamp() {
  static const std::uint64_t seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The check of an entry: its first 16 bytes and its saved bytes, under the unit stamp.
LongWord EntryCheck(std::uint64_t Stamp, const Byte* Entry, const Byte* Bytes, Integer Count) {
  Byte stamp[8];
  PutU64(stamp, Stamp);
  LongWord crc = ZlibCrc32(0, stamp, 8);
  crc = ZlibCrc32(crc, Entry, 16);
  return ZlibCrc32(crc, Bytes, Count);
}

TEngineFile* FirstFile(const TJournalFiles& Files) {
  for (TEngineFile* f : Files) {
    if (f != nullptr) return f;
  }
  return nullptr;
}

[[noreturn]] void RaiseJournalError(const TJournalFiles& Files, Word Code) {
  TEngineFile* file = FirstFile(Files);
  if (file != nullptr) file->RaiseFileError(Code);
  TEngineFile unnamed;
  unnamed.RaiseFileError(Code);
}

// After a call of the journal file that the system refused.
[[noreturn]] void RaiseJournalSystemError(const TJournalFiles& Files, Word Code) {
  TEngineFile* file = FirstFile(Files);
  if (file != nullptr) file->RaiseSystemFileError(Code);
  TEngineFile unnamed;
  unnamed.RaiseSystemFileError(Code);
}

// Whether the journal file starts with a whole header; a wiped one (a journal that could not be emptied) guards
// nothing.
bool HasHeader(const std::string& HostName) {
  TPlainFile journal;
  Byte header[kHeaderSize] = {};
  return journal.Open(HostName, false) && journal.ReadAt(0, header, kHeaderSize) == kHeaderSize &&
         std::memcmp(header, kSignature, sizeof(kSignature)) == 0 && GetU32(header + 28) == ZlibCrc32(0, header, 28);
}

}  // namespace

TTableJournal::~TTableJournal() { Detach(); }

std::string TTableJournal::HostNameFor(const AnsiString& DataFileName) {
  std::string host = HostPath(DataFileName);
  const size_t slash = host.rfind('/');
  const size_t dot = host.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) host.erase(dot);
  return host + kTableJournalExtension;
}

void TTableJournal::Attach(const std::string& HostName, const TJournalFiles& Files) {
  Detach();
  FHostName = HostName;
  FFiles = Files;
}

void TTableJournal::Detach() {
  Reset();
  FFile.Close();
  FHostName.clear();
  FFiles = {};
  for (TPlainFile& reader : FReaders) reader.Close();
  FReaderTried.fill(false);
}

void TTableJournal::DeleteIfEmpty() {
  if (FHostName.empty() || FActive) return;
  FFile.Close();
  const Int64 size = PlainFileSize(FHostName);
  if (size == 0 || (size > 0 && !HasHeader(FHostName))) DeletePlainFile(FHostName);
}

void TTableJournal::Reset() {
  FActive = false;
  FStamp = 0;
  FSize = 0;
  FPending.clear();
  for (TFileState& state : FStates) state = TFileState();
}

bool TTableJournal::FoundOnDisk() const { return !FHostName.empty() && PlainFileSize(FHostName) > 0; }

std::vector<std::pair<Int64, Int64>> TTableJournal::TakeUnsaved(TFileState& State, Int64 From, Int64 To) {
  std::vector<std::pair<Int64, Int64>> gaps;
  std::map<Int64, Int64>& saved = State.Saved;
  auto it = saved.upper_bound(From);
  // Most writes of a flush were saved ahead of it, whole.
  if (it != saved.begin() && std::prev(it)->second >= To) return gaps;
  if (it != saved.begin() && std::prev(it)->second >= From) --it;
  Int64 covered = From;
  Int64 start = From;
  Int64 end = To;
  while (it != saved.end() && it->first <= To) {
    if (it->first > covered) gaps.emplace_back(covered, it->first);
    covered = std::max(covered, it->second);
    start = std::min(start, it->first);
    end = std::max(end, it->second);
    it = saved.erase(it);
  }
  if (covered < To) gaps.emplace_back(covered, To);
  saved[start] = end;
  return gaps;
}

void TTableJournal::AppendEntry(Byte Kind, Integer FileNo, Int64 Offset, const Byte* Bytes, Integer Count) {
  Byte entry[kEntryHeaderSize] = {};
  entry[0] = Kind;
  entry[1] = static_cast<Byte>(FileNo);
  PutU32(entry + 4, static_cast<LongWord>(Count));
  PutU64(entry + 8, static_cast<std::uint64_t>(Offset));
  PutU32(entry + 16, EntryCheck(FStamp, entry, Bytes, Count));
  FPending.insert(FPending.end(), entry, entry + kEntryHeaderSize);
  if (Count > 0) FPending.insert(FPending.end(), Bytes, Bytes + Count);
}

void TTableJournal::Start(TEngineFile& File) {
  // A file another process deleted since (empty, or after rolling it back) is made anew: a journal written
  // into a file without a name would be found by nobody.
  Int64 size = 0;
  bool named = false;
  if (FFile.IsOpen() && (!FFile.Stat(size, named) || !named)) FFile.Close();
  if (!FFile.IsOpen()) {
    const bool made = !PlainFileExists(FHostName);
    if (!FFile.OpenOrCreate(FHostName) || !FFile.Stat(size, named)) File.RaiseSystemFileError(kWriteErrorCode);
    // A journal synced into a file whose name never reached the disk would be found by nobody.
    if (made && FSyncWrites && !SyncPlainFolder(FHostName.substr(0, FHostName.find_last_of('/') + 1)))
      File.RaiseSystemFileError(kWriteErrorCode);
  }
  // A journal on disk is rolled back before any unit starts; one found here was not, and is not overwritten.
  if (size != 0) File.RaiseFileError(kWriteErrorCode);
  FActive = true;
  FStamp = NewStamp();
  FSize = 0;
  Byte header[kHeaderSize] = {};
  std::memcpy(header, kSignature, sizeof(kSignature));
  PutU32(header + 8, kFormatVersion);
  PutU64(header + 16, FStamp);
  PutU32(header + 28, ZlibCrc32(0, header, 28));
  FPending.assign(header, header + kHeaderSize);
}

void TTableJournal::Flush(TEngineFile& File) {
  if (FPending.empty()) return;
  if (!FFile.WriteAt(FSize, FPending.data(), static_cast<Integer>(FPending.size())))
    File.RaiseSystemFileError(kWriteErrorCode);
  FSize += static_cast<Int64>(FPending.size());
  FPending.clear();
  if (FSyncWrites && !FFile.Sync()) File.RaiseSystemFileError(kWriteErrorCode);
}

Integer TTableJournal::ReadFile(Integer FileNo, Int64 Offset, Byte* Buffer, Integer Count) {
  TEngineFile& file = *FFiles[static_cast<size_t>(FileNo)];
  TPlainFile& reader = FReaders[static_cast<size_t>(FileNo)];
  if (!FReaderTried[static_cast<size_t>(FileNo)]) {
    FReaderTried[static_cast<size_t>(FileNo)] = true;
    reader.Open(HostPath(file.FileName), false);
  }
  if (reader.IsOpen()) {
    const Integer got = reader.ReadAt(Offset, Buffer, Count);
    if (got < 0) file.RaiseFileError(kReadErrorCode);
    return got;
  }
  file.Seek(kSeekBegin, Offset);
  return file.Read(Buffer, Count, true);
}

Int64 TTableJournal::FileSize(Integer FileNo) {
  TPlainFile& reader = FReaders[static_cast<size_t>(FileNo)];
  const Int64 size = reader.IsOpen() ? reader.Size() : FFiles[static_cast<size_t>(FileNo)]->GetSize();
  if (size < 0) FFiles[static_cast<size_t>(FileNo)]->RaiseFileError(kReadErrorCode);
  return size;
}

void TTableJournal::BeforeWrite(Integer FileNo, Int64 Offset, Integer Count) {
  Save(FileNo, Offset, Count);
  WriteSaved();
}

void TTableJournal::WriteSaved() {
  if (TEngineFile* file = FirstFile(FFiles)) Flush(*file);
}

void TTableJournal::SaveHeader(Integer FileNo, Integer Size, const std::function<Int64(const Byte*)>& EndOf) {
  if (FileNo < 0 || FileNo >= kJournalFileCount || FFiles[FileNo] == nullptr) return;
  TFileState& state = FStates[static_cast<size_t>(FileNo)];
  const bool fresh = state.Saved.empty();
  if (!Active()) Start(*FFiles[static_cast<size_t>(FileNo)]);
  const size_t before = FPending.size();
  Save(FileNo, 0, Size);
  // The header's own bytes, as they stood before the unit, are the last entry just made.
  if (!fresh || state.OldLength >= 0 || FPending.size() < before + kEntryHeaderSize + static_cast<size_t>(Size))
    return;
  const Int64 end = EndOf(FPending.data() + before + kEntryHeaderSize);
  if (end >= Size) {
    state.OldLength = end;
    AppendEntry(kKindLength, FileNo, end, nullptr, 0);
  }
}

void TTableJournal::Save(Integer FileNo, Int64 Offset, Integer Count) {
  if (FileNo < 0 || FileNo >= kJournalFileCount || FFiles[FileNo] == nullptr) return;
  TEngineFile& file = *FFiles[FileNo];
  TFileState& state = FStates[FileNo];
  // A write saves its own range; a cut everything after it.
  Int64 end = Count > 0 ? Offset + Count : kNoEnd;
  if (state.OldLength >= 0) end = std::min(end, state.OldLength);
  if (Offset >= end) return;
  if (!Active()) Start(file);
  for (const auto& gap : TakeUnsaved(state, Offset, end)) {
    Int64 at = gap.first;
    while (at < gap.second && (state.OldLength < 0 || at < state.OldLength)) {
      const Int64 limit = state.OldLength >= 0 ? std::min(gap.second, state.OldLength) : gap.second;
      const Integer want = static_cast<Integer>(std::min<Int64>(limit - at, kPieceSize));
      // The scratch area only grows: a resize down and up again would zero what the read then fills.
      if (FScratch.size() < static_cast<size_t>(want)) FScratch.resize(static_cast<size_t>(want));
      const Integer got = ReadFile(FileNo, at, FScratch.data(), want);
      if (got > 0) AppendEntry(kKindSaved, FileNo, at, FScratch.data(), got);
      if (got < want) {
        // The old end of the file: nothing after it needs saving, and a rollback cuts the file there. A read
        // that found nothing at all started at or past the end, which then only the file's size tells (no
        // earlier write of the unit grew the file, or its short read would have shown the end already).
        const Int64 length = got > 0 ? at + got : FileSize(FileNo);
        if (state.OldLength < 0 || length < state.OldLength) {
          state.OldLength = length;
          AppendEntry(kKindLength, FileNo, length, nullptr, 0);
        }
        break;
      }
      at += got;
      if (static_cast<Integer>(FPending.size()) >= kPieceSize) Flush(file);
    }
  }
}

void TTableJournal::Commit() {
  if (!Active()) {
    Reset();
    return;
  }
  if (!FFile.Empty()) {
    // A journal that cannot be emptied must at least never be taken for one: its header is wiped.
    const Byte blank[kHeaderSize] = {};
    if (!FFile.WriteAt(0, blank, kHeaderSize)) RaiseJournalSystemError(FFiles, kWriteErrorCode);
  }
  // A durable unit is over on the disk too: a journal that came back after a power cut would undo it. The
  // unit's bytes are in the files either way, so a failing sync ends the unit before it is reported.
  const bool synced = !FSyncWrites || FFile.Sync();
  Reset();
  if (!synced) RaiseJournalSystemError(FFiles, kWriteErrorCode);
}

void TTableJournal::Rollback() {
  if (!Active()) {
    Reset();
    return;
  }
  FFile.Close();
  Reset();
  Recover(FHostName, FFiles, FSyncWrites);
}

bool TTableJournal::Recover(bool Sync) { return Recover(FHostName, FFiles, Sync); }

bool TTableJournal::Recover(const std::string& HostName, const TJournalFiles& Files, bool Sync) {
  TPlainFile journal;
  if (!journal.Open(HostName, false)) {
    if (!PlainFileExists(HostName)) return false;
    RaiseJournalError(Files, kReadErrorCode);
  }
  const Int64 size = journal.Size();
  // An empty journal file is no journal: the last unit in it was whole.
  if (size == 0) return false;
  Byte header[kHeaderSize] = {};
  const bool valid = size >= kHeaderSize && journal.ReadAt(0, header, kHeaderSize) == kHeaderSize &&
                     std::memcmp(header, kSignature, sizeof(kSignature)) == 0 &&
                     GetU32(header + 8) == kFormatVersion && GetU32(header + 28) == ZlibCrc32(0, header, 28);
  if (valid) {
    const std::uint64_t stamp = GetU64(header + 16);
    std::array<Int64, kJournalFileCount> lengths;
    lengths.fill(-1);
    std::array<bool, kJournalFileCount> touched{};
    std::vector<Byte> bytes;
    Int64 at = kHeaderSize;
    while (size - at >= kEntryHeaderSize) {
      Byte entry[kEntryHeaderSize];
      if (journal.ReadAt(at, entry, kEntryHeaderSize) != kEntryHeaderSize) break;
      const Byte kind = entry[0];
      const Integer fileNo = entry[1];
      const Int64 count = static_cast<Integer>(GetU32(entry + 4));
      const Int64 offset = static_cast<Int64>(GetU64(entry + 8));
      if ((kind != kKindSaved && kind != kKindLength) || fileNo >= kJournalFileCount || count < 0 ||
          count > size - at - kEntryHeaderSize || (kind == kKindLength && count != 0) || offset < 0)
        break;
      bytes.resize(static_cast<size_t>(count));
      const Integer n = static_cast<Integer>(count);
      if (n > 0 && journal.ReadAt(at + kEntryHeaderSize, bytes.data(), n) != n) break;
      if (EntryCheck(stamp, entry, bytes.data(), n) != GetU32(entry + 16)) break;
      TEngineFile* file = Files[fileNo];
      // The journal goes only once every change it guards is undone.
      if (file == nullptr || !file->IsOpen()) RaiseJournalError(Files, kWriteErrorCode);
      if (kind == kKindSaved) {
        TFileAccessGuard guard(*file);
        file->Seek(kSeekBegin, offset);
        file->TEngineFile::Write(bytes.data(), n);
        touched[static_cast<size_t>(fileNo)] = true;
      } else if (lengths[static_cast<size_t>(fileNo)] < 0 || offset < lengths[static_cast<size_t>(fileNo)]) {
        lengths[static_cast<size_t>(fileNo)] = offset;
      }
      at += kEntryHeaderSize + count;
    }
    for (size_t i = 0; i < lengths.size(); ++i) {
      if (lengths[i] < 0) continue;
      TEngineFile& file = *Files[i];
      if (file.GetSize() <= lengths[i]) continue;
      TFileAccessGuard guard(file);
      file.Seek(kSeekBegin, lengths[i]);
      file.TEngineFile::Write(nullptr, 0);
      touched[i] = true;
    }
    if (Sync) {
      for (size_t i = 0; i < touched.size(); ++i) {
        if (touched[i]) Files[i]->FlushToDisk();
      }
    }
  }
  journal.Close();
  if (!DeletePlainFile(HostName)) RaiseJournalError(Files, kWriteErrorCode);
  return true;
}
