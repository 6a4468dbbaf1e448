// A table for the index file tests: names, settings, an optional password (the engine's cipher) and a few
// field definitions, with the index file it owns. Tests only.
#pragma once

#include <memory>
#include <vector>

#include "db/storage/cipher.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_file.h"

struct TTestIndexTable : TTableFileOwner {
  AnsiString GetDisplayName() const override { return "Kokyaku"; }
  AnsiString GetDatabaseName() const override { return "Zimra"; }
  bool InTransaction() const override { return false; }
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  bool StrictChangeDetection() const override { return true; }
  bool ForceBufferFlush() const override { return false; }
  void EncryptBuffer(void* Buffer, Integer Length) override { BlowfishEncryptUnit(Cipher, Buffer, Length); }
  void DecryptBuffer(void* Buffer, Integer Length) override { BlowfishDecryptUnit(Cipher, Buffer, Length); }
  void CheckPassword(const Byte*) override {}
  bool IsEncrypted() const override { return Encrypted; }
  Integer GetIndexPageSize() const override { return PageSize; }
  Integer GetBlobBlockSize() const override { return 512; }

  void SetPassword(const AnsiString& Password) {
    BlowfishInitForPassword(Cipher, Password);
    Encrypted = true;
  }
  // Field 1 "Name" a string of 10 (key 12 bytes), 2 "Age" an integer (key 5), 3 "Memo" a memo BLOB,
  // 4 "Photo" a binary BLOB.
  void AddStandardFields() {
    Fields.push_back(MakeField(1, "Name", ftString, 0, 10));
    Fields.push_back(MakeField(2, "Age", ftInteger, 0, 0));
    Fields.push_back(MakeField(3, "Memo", ftBlob, fstMemo, 0));
    Fields.push_back(MakeField(4, "Photo", ftBlob, 0, 0));
  }
  static TFieldDescriptor MakeField(SmallInt No, const AnsiString& Name, Byte Type, Byte SubType, Word Size) {
    TFieldDescriptor f;
    f.FieldNo = No;
    f.Name = Name;
    f.DataType = Type;
    f.SubType = SubType;
    f.Size = Size;
    ComputeFieldPhysicalSize(f);
    return f;
  }
  const TFieldDescriptor* Find(SmallInt No) const {
    for (const TFieldDescriptor& f : Fields) {
      if (f.FieldNo == No) return &f;
    }
    return nullptr;
  }
  // The index file of this table, named Name, in memory unless OnDisk.
  std::unique_ptr<TIndexFile> NewIndexFile(const AnsiString& Name, bool InMemory = true) {
    auto file = std::make_unique<TIndexFile>(this, [this](SmallInt No) { return Find(No); });
    file->InMemory = InMemory;
    file->FileName = Name;
    return file;
  }

  bool Written = false;
  bool Encrypted = false;
  Integer PageSize = 4096;
  TBlowfishContext Cipher{};
  std::vector<TFieldDescriptor> Fields;
};
