#include "db/storage/file_swap.h"

#include <cstring>
#include <string>

#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/storage_engine.h"
#include "platform/os/plain_file.h"
#include "platform/os/zlib_codec.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr char kSignature[8] = {'R', 'V', 'S', 'W', 'A', 'P', '0', '1'};
constexpr LongWord kKeepAsideFlag = 1;
constexpr Integer kMaxSwapFiles = 16;

struct TSwapRecord {
  AnsiString Folder;  // with its trailing "\"
  bool KeepAside = false;
  std::vector<TSwapFile> Files;  // bare names
  std::string TableJournal;     // bare host name
};

TEngineFileTable& Files() { return StorageEngine().FileTable(); }

bool Exists(const AnsiString& Name) { return Files().FileExists(Name, false); }

void Check(Integer Result, const AnsiString& Name) {
  if (Result < 0) RaiseEngineError(static_cast<Word>(-Result), "", Name);
}

void Rename(const AnsiString& From, const AnsiString& To) { Check(Files().RenameFile(From, false, To), From); }

void Delete(const AnsiString& Name) {
  if (Exists(Name)) Check(Files().DeleteFile(Name, false), Name);
}

void PutName(std::vector<Byte>& Out, const std::string& Name) {
  const Word length = static_cast<Word>(Name.size());
  Out.push_back(static_cast<Byte>(length & 0xFF));
  Out.push_back(static_cast<Byte>(length >> 8));
  Out.insert(Out.end(), Name.begin(), Name.end());
}

void PutU32(std::vector<Byte>& Out, LongWord Value) {
  for (Integer i = 0; i < 4; ++i) Out.push_back(static_cast<Byte>(Value >> (8 * i)));
}

LongWord GetU32(const Byte* P) {
  return static_cast<LongWord>(P[0]) | (static_cast<LongWord>(P[1]) << 8) | (static_cast<LongWord>(P[2]) << 16) |
         (static_cast<LongWord>(P[3]) << 24);
}

std::vector<Byte> Encode(const TSwapRecord& Record) {
  std::vector<Byte> out(kSignature, kSignature + sizeof(kSignature));
  PutU32(out, Record.KeepAside ? kKeepAsideFlag : 0);
  PutU32(out, static_cast<LongWord>(Record.Files.size()));
  for (const TSwapFile& file : Record.Files) {
    PutName(out, file.Target);
    PutName(out, file.Source);
    PutName(out, file.Aside);
  }
  PutName(out, Record.TableJournal);
  PutU32(out, ZlibCrc32(0, out.data(), static_cast<Integer>(out.size())));
  return out;
}

// False for bytes that are not a whole journal (cut short by a kill or a power cut, or not one of ours), or
// that name anything but a bare file name.
bool Decode(const std::vector<Byte>& In, TSwapRecord& Record) {
  if (In.size() < sizeof(kSignature) + 12 || std::memcmp(In.data(), kSignature, sizeof(kSignature)) != 0) return false;
  const size_t body = In.size() - 4;
  if (GetU32(In.data() + body) != ZlibCrc32(0, In.data(), static_cast<Integer>(body))) return false;
  size_t at = sizeof(kSignature);
  Record.KeepAside = (GetU32(In.data() + at) & kKeepAsideFlag) != 0;
  const LongWord count = GetU32(In.data() + at + 4);
  at += 8;
  if (count > static_cast<LongWord>(kMaxSwapFiles)) return false;
  auto name = [&](std::string& Out, bool MayBeEmpty) {
    if (at + 2 > body) return false;
    const size_t length = static_cast<size_t>(In[at]) | (static_cast<size_t>(In[at + 1]) << 8);
    at += 2;
    if (at + length > body) return false;
    Out.assign(reinterpret_cast<const char*>(In.data() + at), length);
    at += length;
    return (MayBeEmpty && Out.empty()) || IsBareFileName(Out);
  };
  for (LongWord i = 0; i < count; ++i) {
    TSwapFile file;
    if (!name(file.Target, false) || !name(file.Source, true) || !name(file.Aside, false)) return false;
    Record.Files.push_back(file);
  }
  return name(Record.TableJournal, true) && at == body;
}

// The renames of the swap carried forward from wherever they stand: each step looks at what is there, so it
// can run again after a kill in the middle of it. A new file that is still there has not taken its place, so
// the file under the table's name is the old one.
void RollForward(const TSwapRecord& Record) {
  const AnsiString& folder = Record.Folder;
  for (const TSwapFile& file : Record.Files) {
    const AnsiString target = folder + file.Target;
    const AnsiString aside = folder + file.Aside;
    const bool pending = file.Source.empty() || Exists(folder + file.Source);
    if (!pending) continue;
    if (Exists(target)) {
      Delete(aside);
      Rename(target, aside);
    }
    if (!file.Source.empty()) Rename(folder + file.Source, target);
  }
  SyncFolderOf(folder);
}

// The new table stands: what is left belongs to the old one. The old table's rollback journal must go before
// the new table is opened (raised when it cannot). False when an old file could not be removed: the journal
// then stays, and the next open of the table removes it.
bool DropOld(const TSwapRecord& Record) {
  const AnsiString& folder = Record.Folder;
  if (!Record.TableJournal.empty() && !DeletePlainFile(HostPath(folder) + "/" + Record.TableJournal))
    RaiseEngineError(kWriteErrorCode, "", folder + Record.TableJournal);
  if (Record.KeepAside) return true;
  bool all = true;
  for (const TSwapFile& file : Record.Files) {
    try {
      Delete(folder + file.Aside);
    } catch (const Exception&) {
      all = false;
    }
  }
  return all;
}

// The renames undone as far as they went, in the reverse order; raises when a step fails.
void RollBack(const TSwapRecord& Record) {
  const AnsiString& folder = Record.Folder;
  for (auto it = Record.Files.rbegin(); it != Record.Files.rend(); ++it) {
    const AnsiString target = folder + it->Target;
    const AnsiString aside = folder + it->Aside;
    if (!it->Source.empty() && !Exists(folder + it->Source) && Exists(target)) Rename(target, folder + it->Source);
    if (!Exists(target) && Exists(aside)) Rename(aside, target);
  }
  SyncFolderOf(folder);
}

void WriteJournal(TEngineFile& Journal, const std::vector<Byte>& Bytes) {
  Journal.CreateFile();
  {
    TFileAccessGuard guard(Journal);
    Journal.Seek(0, 0);
    Journal.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
  }
  Journal.FlushToDisk();
  SyncFolderOf(Journal.FileName);
}

void DropJournal(TEngineFile& Journal) {
  Journal.Close();
  Journal.DeleteFile();
}

}  // namespace

void SyncClosedFile(const AnsiString& FileName) {
  TEngineFile file;
  file.FileName = FileName;
  file.Open();
  file.FlushToDisk();
  file.Close();
}

void SyncFolderOf(const AnsiString& FileName) {
  if (SyncPlainFolder(HostPath(ExtractFilePath(FileName)))) return;
  TEngineFile named;
  named.FileName = ExtractFilePath(FileName);
  named.RaiseSystemFileError(kWriteErrorCode);
}

void SwapTableFiles(const AnsiString& Journal, const std::vector<TSwapFile>& Swapped, bool KeepAside,
                    const std::string& TableJournal, bool InMemory) {
  if (InMemory) {
    for (const TSwapFile& file : Swapped) {
      const bool had = Files().FileExists(file.Target, true);
      if (Files().FileExists(file.Aside, true)) Check(Files().DeleteFile(file.Aside, true), file.Aside);
      if (had) Check(Files().RenameFile(file.Target, true, file.Aside), file.Target);
      if (!file.Source.empty()) Check(Files().RenameFile(file.Source, true, file.Target), file.Source);
      if (had && !KeepAside) Files().DeleteFile(file.Aside, true);
    }
    return;
  }
  // A swap left by a dead process is finished before this one is recorded over it.
  FinishLeftSwap(Journal);
  TSwapRecord record;
  record.Folder = ExtractFilePath(Journal);
  record.KeepAside = KeepAside;
  record.TableJournal = TableJournal.substr(TableJournal.find_last_of('/') + 1);
  for (const TSwapFile& file : Swapped) {
    if (!file.Source.empty()) SyncClosedFile(file.Source);
    TSwapFile bare;
    bare.Target = ExtractFileName(file.Target);
    bare.Source = file.Source.empty() ? AnsiString() : ExtractFileName(file.Source);
    bare.Aside = ExtractFileName(file.Aside);
    record.Files.push_back(bare);
  }
  // One sync of the folder after the journal puts its name and the new files' names on the disk together.
  TEngineFile journal;
  journal.FileName = Journal;
  journal.Exclusive = true;
  try {
    WriteJournal(journal, Encode(record));
  } catch (...) {
    // Nothing was renamed: the old table stands, and a journal cut short is no journal.
    try {
      journal.Close();
      if (journal.Exists()) journal.DeleteFile();
    } catch (const Exception&) {
      // The next open finds a journal that is not whole, and removes it.
    }
    throw;
  }
  try {
    RollForward(record);
  } catch (...) {
    try {
      RollBack(record);
      DropJournal(journal);
    } catch (const Exception&) {
      // The journal stays: the next open carries the swap forward.
      journal.Close();
    }
    throw;
  }
  bool dropped = false;
  try {
    dropped = DropOld(record);
  } catch (...) {
    // The journal stays, and the next open finishes what is left of the swap before it opens the table.
    journal.Close();
    throw;
  }
  if (!dropped) {
    // The swap is done; what is left of the old table goes at the next open.
    journal.Close();
    return;
  }
  try {
    DropJournal(journal);
    // A journal that came back after a power cut would remove the new table's own rollback journal.
    SyncFolderOf(Journal);
  } catch (const Exception&) {
    // A journal of a finished swap only costs the next open a look.
  }
}

bool FinishLeftSwap(const AnsiString& Journal) {
  if (!Exists(Journal)) return false;
  TEngineFile journal;
  journal.FileName = Journal;
  journal.Exclusive = true;
  try {
    journal.Open();
  } catch (const Exception&) {
    // Another opener finished it meanwhile, or the swap is still running.
    if (!Exists(Journal)) return false;
    RaiseEngineError(kTableAccessCode, "", ExtractFileName(Journal));
  }
  std::vector<Byte> bytes;
  {
    TFileAccessGuard guard(journal);
    const Int64 size = journal.GetSize();
    if (size > 0 && size < 65536) {
      bytes.resize(static_cast<size_t>(size));
      journal.Seek(0, 0);
      bytes.resize(static_cast<size_t>(journal.Read(bytes.data(), static_cast<Integer>(size), true)));
    }
  }
  TSwapRecord record;
  record.Folder = ExtractFilePath(Journal);
  if (Decode(bytes, record)) {
    RollForward(record);
    if (!DropOld(record)) {
      journal.Close();
      return true;
    }
  }
  DropJournal(journal);
  return true;
}
