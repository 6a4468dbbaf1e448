// Test doubles for the table files: a table that holds the password cipher and the data header items, a
// cursor that keeps the maintenance log, and raw access to a file's bytes beside the table files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/storage/cipher.h"
#include "db/storage/data_file.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace table_files_test {

struct TFakeOwner : TTableFileOwner {
  AnsiString GetDisplayName() const override { return "Orders"; }
  AnsiString GetDatabaseName() const override { return "Shop"; }
  bool InTransaction() const override { return false; }
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  bool StrictChangeDetection() const override { return true; }
  bool ForceBufferFlush() const override { return false; }
  void EncryptBuffer(void* Buffer, Integer Length) override {
    StorageEngine().EncryptBuffer(&Context, Buffer, Length);
  }
  void DecryptBuffer(void* Buffer, Integer Length) override {
    StorageEngine().DecryptBuffer(&Context, Buffer, Length);
  }
  // Tries the known passwords as a session would.
  void CheckPassword(const Byte* CheckBlock) override {
    for (const AnsiString& p : Passwords) {
      TBlowfishContext c;
      BlowfishInitForPassword(c, p);
      if (PasswordCheckBlockMatches(c, MD5DigestOfText(p), CheckBlock)) {
        Context = c;
        return;
      }
    }
    RaiseEngineError(kPasswordRequiredCode, "", GetDisplayName(), GetDatabaseName());
  }
  bool IsEncrypted() const override { return Data != nullptr ? Data->IsEncrypted() : Encrypted; }
  Integer GetIndexPageSize() const override { return Data != nullptr ? Data->GetIndexPageSize() : 0; }
  Integer GetBlobBlockSize() const override { return Data != nullptr ? Data->GetBlobBlockSize() : BlockSize; }

  // The password a table is created with: its context and its check block.
  void UsePassword(const AnsiString& Text, Byte* CheckBlock) {
    BlowfishInitForPassword(Context, Text);
    MakePasswordCheckBlock(Context, MD5DigestOfText(Text), CheckBlock);
  }

  bool Written = false;
  TDataFile* Data = nullptr;  // the data header's items come from it when set
  bool Encrypted = false;
  Integer BlockSize = 0;
  std::vector<AnsiString> Passwords;
  TBlowfishContext Context{};
};

struct TLogCursor : TBufferCursor {
  bool CheckTableChanged() override { return false; }
  Integer GetReadAheadCount(Integer Count, Integer) override { return Count; }
  Integer GetBlobReadAheadCount(Integer Count) override { return Count; }
  void LogMaintenance(const AnsiString& Message) override { Log.push_back(Message); }
  std::vector<AnsiString> Log;
};

template <typename F>
TEngineErrorInfo ErrorOf(F f) {
  try {
    f();
  } catch (const EEngineError& e) {
    return e.Info();
  }
  return {};
}

// Reads and writes a file's bytes directly, beside the table files.
inline std::vector<Byte> ReadRaw(const AnsiString& Name, bool InMemory) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = InMemory;
  f.Open();
  std::vector<Byte> bytes(static_cast<size_t>(f.GetSize()));
  f.Seek(0, 0);
  if (!bytes.empty()) f.Read(bytes.data(), static_cast<Integer>(bytes.size()));
  f.Close();
  return bytes;
}

inline void WriteRaw(const AnsiString& Name, bool InMemory, const std::vector<Byte>& Bytes) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = InMemory;
  f.Open();
  f.Seek(0, 0);
  f.Write(nullptr, 0);
  if (!Bytes.empty()) f.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
  f.Close();
}

// A folder on disk of its own for each test, removed afterwards.
class TDiskFolder {
 public:
  TDiskFolder() {
    FFolder = "C:\\table_files_" + std::to_string(getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    for (char& c : FFolder) {
      if (c == '/') c = '_';
    }
    ForceDirectories(FFolder);
  }
  ~TDiskFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(FFolder), ignored);
  }
  const AnsiString& Path() const { return FFolder; }

 private:
  AnsiString FFolder;
};

// A unique name for an in-memory file or a file in Folder.
inline AnsiString TableFileName(const TDiskFolder* Folder, const char* Extension) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  AnsiString base = AnsiString(info->test_suite_name()) + "_" + info->name();
  for (char& c : base) {
    if (c == '/') c = '_';
  }
  return (Folder != nullptr ? Folder->Path() : AnsiString("Z:\\memory_tables\\")) + base + Extension;
}

inline TFieldDescriptor MakeField(const char* Name, Byte Type, Word Size = 0, Byte SubType = 0) {
  TFieldDescriptor f;
  f.Name = Name;
  f.DataType = Type;
  f.Size = Size;
  f.SubType = SubType;
  ComputeFieldPhysicalSize(f);
  SetFieldPhysicalDecimals(f);
  return f;
}

}  // namespace table_files_test
