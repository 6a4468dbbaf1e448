// Test helpers that read and write a table's files byte for byte, past the engine's caches, on the in-memory
// database or on a folder: whole files for comparing, single items for damaging a table on purpose.
#pragma once

#include <cstring>
#include <string>

#include "db/storage/data_directory.h"
#include "db/storage/engine_file.h"
#include "platform/rtl/sys_types.h"

namespace raw_files {

inline bool Exists(TDataDirectory* Database, const AnsiString& Name) {
  TEngineFile f;
  f.FileName = Database->DirectoryPath() + Name;
  f.InMemory = Database->IsMemoryDatabase();
  return f.Exists();
}

// The whole file; empty when it does not exist.
inline std::string Read(TDataDirectory* Database, const AnsiString& Name) {
  TEngineFile f;
  f.FileName = Database->DirectoryPath() + Name;
  f.InMemory = Database->IsMemoryDatabase();
  if (!f.Exists()) return std::string();
  f.ReadOnly = true;
  f.Open();
  std::string bytes(static_cast<size_t>(f.GetSize()), '\0');
  if (!bytes.empty()) {
    f.Seek(0, 0);
    f.Read(&bytes[0], static_cast<Integer>(bytes.size()));
  }
  f.Close();
  return bytes;
}

// Replaces (or creates) the whole file.
inline void Write(TDataDirectory* Database, const AnsiString& Name, const std::string& Bytes) {
  TEngineFile f;
  f.FileName = Database->DirectoryPath() + Name;
  f.InMemory = Database->IsMemoryDatabase();
  f.CreateFile();
  if (!Bytes.empty()) f.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
  f.Close();
}

inline void Delete(TDataDirectory* Database, const AnsiString& Name) {
  TEngineFile f;
  f.FileName = Database->DirectoryPath() + Name;
  f.InMemory = Database->IsMemoryDatabase();
  if (f.Exists()) f.DeleteFile();
}

inline void Patch(TDataDirectory* Database, const AnsiString& Name, Int64 Offset, const void* Bytes, Integer Count) {
  TEngineFile f;
  f.FileName = Database->DirectoryPath() + Name;
  f.InMemory = Database->IsMemoryDatabase();
  f.Open();
  f.Seek(0, Offset);
  f.Write(Bytes, Count);
  f.Close();
}

template <class T>
void PatchValue(TDataDirectory* Database, const AnsiString& Name, Int64 Offset, T Value) {
  Patch(Database, Name, Offset, &Value, static_cast<Integer>(sizeof(T)));
}

template <class T>
T ReadValue(TDataDirectory* Database, const AnsiString& Name, Int64 Offset) {
  const std::string bytes = Read(Database, Name);
  T value{};
  if (Offset >= 0 && static_cast<size_t>(Offset) + sizeof(T) <= bytes.size())
    std::memcpy(&value, bytes.data() + Offset, sizeof(T));
  return value;
}

}  // namespace raw_files
