// TEngineFileTable: the engine's table of open files. Every table, lock, backup and temporary file goes through
// it, so that the users of one file share one file object (each with its own handle), exclusive use is kept,
// temporary files go when their last user closes them, and in-memory files (which exist only here) keep
// their contents between opens. The engine object owns one and frees every file object with it. Disk and
// memory files are two lists sorted by name (trimmed, case ignored), each under its own lock; any thread may
// call. Results are 0 or a positive handle for success and a negated engine code for failure.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/strings.h"
#include "platform/rtl/sys_types.h"

class TBaseFile;
class TStorageEngine;
class TStrings;

class TEngineFileTable {
 public:
  explicit TEngineFileTable(TStorageEngine& Engine);
  ~TEngineFileTable();
  TEngineFileTable(const TEngineFileTable&) = delete;
  TEngineFileTable& operator=(const TEngineFileTable&) = delete;

  // Creates (or empties) the file for one user, exclusively; -11013 while another user has it open. A new
  // disk file made with SpillLater lives in memory until it outgrows it (TSpillFile): listed here, not on
  // disk, keeping its contents between users until it is deleted.
  Integer CreateFile(const AnsiString& Name, bool InMemory, bool Hidden, bool Temporary, TBaseFile*& File,
                     bool SpillLater = false);
  // Opens the file for one more user. ReadOnly in: asked for; out: the user has read access only.
  // -11010 for a missing file (an in-memory file exists only once created), -11013 when the request or a
  // present user is exclusive.
  Integer OpenFile(const AnsiString& Name, bool InMemory, bool Hidden, bool Temporary, bool Exclusive,
                   bool& ReadOnly, bool& ReadOnlyByAttribute, TBaseFile*& File);
  // Ends one user; after the last a temporary file is deleted, and every file object but that of a
  // non-temporary in-memory or spill-later file is freed. -11010 when the object is not listed or has no
  // users.
  Integer CloseFile(TBaseFile* File, bool InMemory, Integer Handle);
  // -11013 when either name is open or listed (the new name also when it exists on disk).
  Integer RenameFile(const AnsiString& OldName, bool InMemory, const AnsiString& NewName);
  // -11013 while open, -11010 when missing.
  Integer DeleteFile(const AnsiString& Name, bool InMemory);
  // Listed, or (disk files) on disk.
  bool FileExists(const AnsiString& Name, bool InMemory);
  // Clears List and adds the names of the files matching Mask ("*" patterns, case ignored), without folder.
  void GetTableFileNames(bool InMemory, const AnsiString& Mask, TStrings* List, bool WithExtensions);
  // An unused name Folder\<process>_<thread><counter><Extension>. A disk name is claimed by creating the
  // file (empty, create-new), so no other process or thread can be handed it; CreateFile then reuses it.
  AnsiString MakeTempFileName(const AnsiString& Folder, const AnsiString& Extension, bool InMemory);

  // The number of listed files (tests and diagnostics).
  Integer Count(bool InMemory);
  // Frees every file object of one list (the engine's stop).
  void FreeDiskFiles();
  void FreeMemoryFiles();

 private:
  // The files in the order of their names' keys: an ASCII name's its letters folded, any other's its
  // collation key (AnsiCompareTextKey), made once for each listed file and kept for the names looked up
  // lately, since a comparison by the locale costs as much as making a key. Without keys the names are
  // compared, and the files lie in the order of CompareBaseFileName.
  struct TFileList {
    std::mutex Lock;
    std::vector<TBaseFile*> Files;
    std::vector<AnsiString> Keys;  // of Files, while Keyed
    bool Keyed = false;
    TAnsiCollation KeyedBy = nullptr;
    std::unordered_map<AnsiString, AnsiString> NameKeys;
    AnsiString FoundKey;  // the key of the name the last search looked for, while Keyed
  };
  TFileList& ListOf(bool InMemory) { return InMemory ? FMemoryFiles : FDiskFiles; }
  // Binary search by name; true and the index, or false and the insertion index. REQUIRES: the list's lock.
  static bool FindFile(TFileList& List, const AnsiString& Name, Integer& Index);
  // The list's files keyed and ordered again under the collation installed now.
  static void Rekey(TFileList& List);
  // The list's files in the order of the collation's comparisons, for a list without keys.
  static void SortByComparisons(TFileList& List);
  // Puts File at Index, the last search's name (its name) deciding the place. REQUIRES: the list's lock.
  static void InsertFound(TFileList& List, Integer Index, TBaseFile* File);
  static void EraseAt(TFileList& List, Integer Index);
  TBaseFile* NewFile(bool InMemory, const AnsiString& Name, bool SpillLater = false);
  static void FreeAll(TFileList& List);

  TStorageEngine& FEngine;
  TFileList FDiskFiles;
  TFileList FMemoryFiles;
};

// Orders both lists: a file object's name, trimmed, against a trimmed name, case ignored.
Integer CompareBaseFileName(const TBaseFile* File, const AnsiString& Name);
