#include "db/storage/engine_file_table.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "db/storage/base_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_text.h"
#include "platform/os/system_info.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/string_list.h"

namespace {

constexpr Integer kNotFound = -static_cast<Integer>(kFileNotFoundCode);
constexpr Integer kAccessDenied = -static_cast<Integer>(kAccessDeniedCode);

// Frees a file object unless it was handed over to a list.
struct TPendingFile {
  TBaseFile* File;
  ~TPendingFile() { delete File; }
  TBaseFile* Release() {
    TBaseFile* f = File;
    File = nullptr;
    return f;
  }
};

}  // namespace

Integer CompareBaseFileName(const TBaseFile* File, const AnsiString& Name) {
  return CompareTextNoCase(Trim(File->FileName), Trim(Name));
}

TEngineFileTable::TEngineFileTable(TStorageEngine& Engine) : FEngine(Engine) {}

TEngineFileTable::~TEngineFileTable() {
  FreeDiskFiles();
  FreeMemoryFiles();
}

namespace {

// The names looked up lately whose keys a list keeps; past it the memory starts again.
constexpr size_t kNameKeysKept = 256;

// A name's key in a list, marked by its kind: 0 for an ASCII name, 1 for any other. Two ASCII names are the
// same exactly when they differ only in the case of letters, whatever the collation (AnsiSameText), and
// neither the locale's collation nor the byte rule finds any other name the same as an ASCII one: an ASCII
// name's key is its letters folded, made without the collation (whose locale data a program that opens its
// tables by plain names never loads then), any other name's the collation's own.
bool NameKey(const AnsiString& Name, AnsiString& Key) {
  const AnsiString name = Trim(Name);
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Key.assign(1, '\0');
    for (const char c : name) Key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return true;
  }
  AnsiString made;
  if (!AnsiCompareTextKey(name, made)) return false;
  Key.assign(1, '\1');
  Key += made;
  return true;
}

}  // namespace

void TEngineFileTable::SortByComparisons(TFileList& List) {
  std::stable_sort(List.Files.begin(), List.Files.end(), [](const TBaseFile* A, const TBaseFile* B) {
    return CompareBaseFileName(A, B->FileName) < 0;
  });
}

void TEngineFileTable::Rekey(TFileList& List) {
  List.KeyedBy = CurrentAnsiCollation();
  List.NameKeys.clear();
  std::vector<AnsiString> keys(List.Files.size());
  bool keyed = true;
  for (size_t i = 0; i < List.Files.size() && keyed; ++i) keyed = NameKey(List.Files[i]->FileName, keys[i]);
  // A list sorted under another collation (the runtime's own at the end of the program) is put in this one's
  // order.
  if (!keyed) {
    SortByComparisons(List);
    List.Keys.clear();
    List.Keyed = false;
    return;
  }
  std::vector<size_t> order(List.Files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<TBaseFile*> files;
  std::vector<AnsiString> sortedKeys;
  for (size_t i : order) {
    files.push_back(List.Files[i]);
    sortedKeys.push_back(std::move(keys[i]));
  }
  List.Files.swap(files);
  List.Keys.swap(sortedKeys);
  List.Keyed = true;
}

bool TEngineFileTable::FindFile(TFileList& List, const AnsiString& Name, Integer& Index) {
  if (List.KeyedBy != CurrentAnsiCollation() || (List.Keys.size() != List.Files.size() && List.Keyed)) Rekey(List);
  Integer lo = 0;
  Integer hi = static_cast<Integer>(List.Files.size()) - 1;
  const AnsiString* key = nullptr;
  if (List.Keyed) {
    auto known = List.NameKeys.find(Name);
    if (known == List.NameKeys.end()) {
      AnsiString made;
      if (!NameKey(Name, made)) {
        // The collation gives no key for this name after all: the list goes by comparisons from now on, in
        // their order (the keys of its ASCII names ordered them otherwise).
        List.Keyed = false;
        List.Keys.clear();
        SortByComparisons(List);
        return FindFile(List, Name, Index);
      }
      if (List.NameKeys.size() >= kNameKeysKept) List.NameKeys.clear();
      known = List.NameKeys.emplace(Name, std::move(made)).first;
    }
    key = &known->second;
    List.FoundKey = *key;
  }
  while (lo <= hi) {
    const Integer mid = lo + (hi - lo) / 2;
    const Integer c = key != nullptr ? List.Keys[mid].compare(*key) : CompareBaseFileName(List.Files[mid], Name);
    if (c == 0) {
      Index = mid;
      return true;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  Index = lo;
  return false;
}

void TEngineFileTable::InsertFound(TFileList& List, Integer Index, TBaseFile* File) {
  List.Files.insert(List.Files.begin() + Index, File);
  if (List.Keyed) List.Keys.insert(List.Keys.begin() + Index, List.FoundKey);
}

void TEngineFileTable::EraseAt(TFileList& List, Integer Index) {
  // A temporary file's name goes with it: those names are made new all the time and must not pile up. The
  // names of tables, opened again and again, keep their keys.
  if (List.Files[Index]->Temporary) List.NameKeys.erase(List.Files[Index]->FileName);
  List.Files.erase(List.Files.begin() + Index);
  if (List.Keyed) List.Keys.erase(List.Keys.begin() + Index);
}

TBaseFile* TEngineFileTable::NewFile(bool InMemory, const AnsiString& Name, bool SpillLater) {
  TBaseFile* f = InMemory     ? static_cast<TBaseFile*>(new TMemoryFile(FEngine))
                 : SpillLater ? static_cast<TBaseFile*>(new TSpillFile(FEngine))
                              : new TPhysicalFile(FEngine);
  f->FileName = Name;
  return f;
}

Integer TEngineFileTable::CreateFile(const AnsiString& Name, bool InMemory, bool Hidden, bool Temporary,
                                     TBaseFile*& File, bool SpillLater) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  File = nullptr;
  Integer i = 0;
  if (FindFile(list, Name, i)) {
    TBaseFile* f = list.Files[i];
    if (f->OpenCount() > 0) return kAccessDenied;
    f->Exclusive = true;
    f->Hidden = Hidden;
    f->Temporary = Temporary;
    const Integer r = f->CreateFile();
    if (r > 0) File = f;
    return r;
  }
  TPendingFile pending{NewFile(InMemory, Name, SpillLater)};
  pending.File->Exclusive = true;
  pending.File->Hidden = Hidden;
  pending.File->Temporary = Temporary;
  const Integer r = pending.File->CreateFile();
  if (r <= 0) return r;
  InsertFound(list, i, pending.File);
  File = pending.Release();
  return r;
}

Integer TEngineFileTable::OpenFile(const AnsiString& Name, bool InMemory, bool Hidden, bool Temporary,
                                   bool Exclusive, bool& ReadOnly, bool& ReadOnlyByAttribute, TBaseFile*& File) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  File = nullptr;
  Integer i = 0;
  if (FindFile(list, Name, i)) {
    TBaseFile* f = list.Files[i];
    if (f->OpenCount() == 0) {
      f->Exclusive = Exclusive;
      f->Temporary = Temporary;
      f->Hidden = Hidden;
      f->ReadOnly = ReadOnly;
    } else if (f->Exclusive || Exclusive) {
      return kAccessDenied;
    }
    const Integer r = f->OpenFile();
    if (r <= 0) return r;
    // A user that asked for reading only keeps to it even when the object has write access.
    ReadOnly = ReadOnly || f->ReadOnly;
    ReadOnlyByAttribute = f->ReadOnlyByAttribute;
    File = f;
    return r;
  }
  if (InMemory) return kNotFound;
  TPendingFile pending{NewFile(false, Name)};
  pending.File->Exclusive = Exclusive;
  pending.File->Temporary = Temporary;
  pending.File->Hidden = Hidden;
  pending.File->ReadOnly = ReadOnly;
  const Integer r = pending.File->OpenFile();
  if (r <= 0) return r;
  ReadOnly = pending.File->ReadOnly;
  ReadOnlyByAttribute = pending.File->ReadOnlyByAttribute;
  InsertFound(list, i, pending.File);
  File = pending.Release();
  return r;
}

Integer TEngineFileTable::CloseFile(TBaseFile* File, bool InMemory, Integer Handle) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  Integer i = 0;
  // A file the table no longer lists (all freed when the engine stopped) may be gone already: an empty list
  // answers without reading its name.
  if (File == nullptr || list.Files.empty() || !FindFile(list, File->FileName, i) || list.Files[i] != File ||
      File->OpenCount() == 0) {
    return kNotFound;
  }
  File->CloseFile(Handle);
  if (File->OpenCount() > 0) return 0;
  if (File->Temporary) {
    File->DeleteFile();
  } else if (InMemory || File->KeepsContentsClosed()) {
    // The storage of an in-memory table: it stays with its contents until deleted.
    return 0;
  }
  EraseAt(list, i);
  delete File;
  return 0;
}

Integer TEngineFileTable::RenameFile(const AnsiString& OldName, bool InMemory, const AnsiString& NewName) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  Integer j = 0;
  if (FindFile(list, NewName, j)) return kAccessDenied;
  Integer i = 0;
  if (FindFile(list, OldName, i)) {
    TBaseFile* f = list.Files[i];
    if (f->OpenCount() > 0) return kAccessDenied;
    const Integer r = f->RenameFile(NewName);
    if (r < 0) return r;
    EraseAt(list, i);
    FindFile(list, NewName, j);
    InsertFound(list, j, f);
    return 0;
  }
  if (InMemory) return kNotFound;
  TPhysicalFile scratch(FEngine);
  scratch.FileName = OldName;
  return scratch.RenameFile(NewName);
}

Integer TEngineFileTable::DeleteFile(const AnsiString& Name, bool InMemory) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  Integer i = 0;
  if (FindFile(list, Name, i)) {
    TBaseFile* f = list.Files[i];
    if (f->OpenCount() > 0) return kAccessDenied;
    const Integer r = f->DeleteFile();
    EraseAt(list, i);
    delete f;
    return r;
  }
  if (InMemory) return kNotFound;
  TPhysicalFile scratch(FEngine);
  scratch.FileName = Name;
  return scratch.DeleteFile();
}

bool TEngineFileTable::FileExists(const AnsiString& Name, bool InMemory) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  Integer i = 0;
  if (FindFile(list, Name, i)) return true;
  return !InMemory && FileExistsOnDisk(Name);
}

void TEngineFileTable::GetTableFileNames(bool InMemory, const AnsiString& Mask, TStrings* List,
                                         bool WithExtensions) {
  if (!InMemory) {
    ListFileNames(List, Mask, WithExtensions);
    return;
  }
  List->Clear();
  std::lock_guard<std::mutex> guard(FMemoryFiles.Lock);
  for (const TBaseFile* f : FMemoryFiles.Files) {
    if (!MatchWildcard(f->FileName, Mask, false, false, "")) continue;
    const AnsiString name = ExtractFileName(f->FileName);
    List->Add(WithExtensions ? name : StripFileExtension(name, ""));
  }
}

AnsiString TEngineFileTable::MakeTempFileName(const AnsiString& Folder, const AnsiString& Extension,
                                              bool InMemory) {
  // The process id keeps two processes apart (thread ids repeat across processes); the first five digits of
  // the thread id keep the threads of one process apart.
  const AnsiString prefix = AddTrailingBackslash(Folder) + IntToStr(static_cast<Integer>(GetCurrentProcessId())) +
                            "_" + IntToStr(static_cast<Integer>(GetCurrentThreadId() & 0x7FFFFFFF)).substr(0, 5);
  for (Integer counter = 0;; ++counter) {
    const AnsiString candidate = prefix + IntToStr(counter) + Extension;
    if (FileExists(candidate, InMemory)) continue;
    if (InMemory) return candidate;
    const THandle h = CreateNewOSFile(candidate, false, false);
    if (h != INVALID_HANDLE_VALUE) {
      CloseOSFile(h);
      return candidate;
    }
    const DWORD error = GetLastError();
    // Someone else took the name between the test and the create: try the next one. Any other failure
    // (a missing folder) is the caller's to meet when it creates the file.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return candidate;
  }
}

Integer TEngineFileTable::Count(bool InMemory) {
  TFileList& list = ListOf(InMemory);
  std::lock_guard<std::mutex> guard(list.Lock);
  return static_cast<Integer>(list.Files.size());
}

void TEngineFileTable::FreeAll(TFileList& List) {
  std::lock_guard<std::mutex> guard(List.Lock);
  for (TBaseFile* f : List.Files) delete f;
  List.Files.clear();
  List.Keys.clear();
}

void TEngineFileTable::FreeDiskFiles() { FreeAll(FDiskFiles); }

void TEngineFileTable::FreeMemoryFiles() { FreeAll(FMemoryFiles); }
