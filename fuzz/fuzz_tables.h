// What the fuzz targets share: one engine with a session and the in-memory database, the reference table
// (fields of most types, secondary indexes, a memo, records with and without values) that filters and streams
// are tried on, and a reader that goes through a table by every index and reads every memo. Everything here
// lives for the whole process, which runs one input at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/storage/blob_file.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/exceptions.h"

namespace fuzz {

// The reference table's fields, by number.
enum : Integer {
  kId = 1, kName, kQty, kPrice, kDay, kAt, kStamp, kActive, kMemo, kBig, kWord, kRaw, kFieldCount = kRaw
};

using cursor_test::Field;
using cursor_test::Index;

class TFuzzEngine {
 public:
  static TFuzzEngine& Get() {
    static TFuzzEngine engine;
    return engine;
  }
  TDataDirectory* Memory() const { return FMemory; }

 private:
  TFuzzEngine() : FSession((InstallDataTableFactory(), FEngine.CreateSession())) {
    FMemory = FSession->OpenDataDirectory("Memory", "");
  }
  TDataEngine FEngine;
  TDataSession* FSession;
  TDataDirectory* FMemory = nullptr;
};

// Creates the reference table Name in Database (replacing one of that name) and fills it.
inline void MakeReferenceTable(TDataDirectory* Database, const AnsiString& Name, Integer Records = 30) {
  std::vector<TFieldDescriptor> fields = {
      Field(kId, "Id", ftInteger),        Field(kName, "Name", ftString, 20), Field(kQty, "Qty", ftSmallInt),
      Field(kPrice, "Price", ftFloat),    Field(kDay, "Day", ftDate),         Field(kAt, "At", ftTime),
      Field(kStamp, "Stamp", ftTimeStamp), Field(kActive, "Active", ftBoolean),
      Field(kMemo, "Memo", ftBlob, 0, fstMemo), Field(kBig, "Big", ftLargeInt), Field(kWord, "Wrd", ftWord),
      Field(kRaw, "Raw", ftBytes, 8)};
  std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
  descriptors[0] = Index("", {kId}, true);
  descriptors[1] = Index("ByName", {kName}, false);
  descriptors[2] = Index("ByPrice", {kPrice}, false);
  descriptors[3] = Index("ByDay", {kDay, kId}, true);
  descriptors[kTextIndexSlot].SetFieldNumber(0, kName);
  descriptors[kTextIndexSlot].SetFieldNumber(1, kMemo);
  TDataCursor creator(Database);
  creator.SetTableName(Name);
  creator.Exclusive = true;
  TCharSet none;
  creator.CreateTable(0, 0, false, descriptors.data(), 3, fields.data(), kFieldCount, true, none, none, nullptr, -1,
                      64, 1024, "", "", false, 0);
  TDataCursor c(Database);
  c.SetTableName(Name);
  c.Exclusive = true;
  c.OpenCursor();
  std::vector<Byte> r(static_cast<size_t>(c.RecordSize));
  static const char* const names[] = {"apple", "Banana", "cherry pie", "", "durian", "ぶどう", "eggplant", "fig"};
  for (Integer id = 1; id <= Records; ++id) {
    c.InitRecord(r.data());
    c.PutField(kId, r.data(), false, false, &id);
    const char* name = names[id % 8];
    if (id % 5 != 0) c.PutField(kName, r.data(), false, false, name);
    const SmallInt qty = static_cast<SmallInt>(id * 37 % 200 - 100);
    c.PutField(kQty, r.data(), false, false, &qty);
    const double price = id % 7 == 0 ? -0.5 : id * 12.25;
    if (id % 6 != 0) c.PutField(kPrice, r.data(), false, false, &price);
    const Integer day = 738000 + id * 3;
    c.PutField(kDay, r.data(), false, false, &day);
    const Integer at = id * 3600000 % 86400000;
    c.PutField(kAt, r.data(), false, false, &at);
    const double stamp = 63800000000000.0 + id * 1000.0;
    c.PutField(kStamp, r.data(), false, false, &stamp);
    const Word active = id % 2;
    c.PutField(kActive, r.data(), false, false, &active);
    const Int64 big = (static_cast<Int64>(id) << 40) - 7;
    c.PutField(kBig, r.data(), false, false, &big);
    const Word word = static_cast<Word>(id * 1000);
    c.PutField(kWord, r.data(), false, false, &word);
    const Byte raw[8] = {static_cast<Byte>(id), 0, 0xFF, 1, 2, 3, 4, 5};
    c.PutField(kRaw, r.data(), false, false, raw);
    if (id % 3 != 0) {
      const std::string memo = std::string(static_cast<size_t>(id * 11), 'm') + " word" + std::to_string(id);
      Integer size = -1;
      c.OpenBlob(kMemo, r.data(), false, size, false, false, kBlobOpenWrite);
      c.PutBlob(kMemo, r.data(), false, static_cast<Integer>(memo.size()), memo.data(), 0);
    }
    c.AppendRecord(r.data(), false, false, false, false, true);
    c.FreeAllBlobs(true, false);
  }
  c.CloseCursor(false);
}

// A cursor on the reference table "Ref" of the in-memory database, made at the first call.
inline TDataCursor& ReferenceCursor() {
  static TDataCursor* cursor = [] {
    TDataDirectory* memory = TFuzzEngine::Get().Memory();
    MakeReferenceTable(memory, "Ref");
    auto* c = new TDataCursor(memory);
    c->SetTableName("Ref");
    c->OpenCursor();
    return c;
  }();
  return *cursor;
}

// Reads what a program would: up to Limit records through each index, forward and back, with every memo.
// Engine errors are the caller's to catch.
inline void ReadEverything(TDataCursor& C, Integer Limit) {
  std::vector<Byte> r(static_cast<size_t>(std::max<Integer>(C.RecordSize, 1)));
  std::vector<Byte> value;
  const Integer slots = C.GetIndexCount();
  for (Integer slot = 0; slot <= slots; ++slot) {
    C.SetIndexNo(slot);
    C.SetToBegin();
    for (Integer n = 0; n < Limit && C.GetNextRecord(r.data()) == 0; ++n) {
      for (Integer f = 1; f <= C.FieldCount; ++f) {
        const TCursorField* field = C.GetFieldDefinition(f);
        if (field == nullptr) continue;
        value.assign(static_cast<size_t>(field->PhysicalSize) + 8, 0);
        bool isNull = true;
        C.GetField(f, r.data(), isNull, value.data());
        if (field->DataType != ftBlob) continue;
        Integer size = -1;
        C.OpenBlob(f, r.data(), false, size, false, false, kBlobOpenRead);
        value.assign(static_cast<size_t>(std::min<Integer>(std::max<Integer>(size, 0), 1 << 20)), 0);
        Integer count = 0;
        if (!value.empty()) C.GetBlob(f, r.data(), false, count, static_cast<Integer>(value.size()), value.data(), 0);
        C.FreeBlob(f, r.data(), false, false);
      }
    }
    C.SetToEnd();
    for (Integer n = 0; n < Limit / 4 && C.GetPriorRecord(r.data()) == 0; ++n) {
    }
  }
}

// Activates the filter just added, reads through it and drops every filter of the cursor again.
inline void ReadThroughFilter(TDataCursor& C, TFilter* Filter, Integer Slot) {
  try {
    C.ActivateFilter(Filter);
    C.SetIndexNo(Slot);
    ReadEverything(C, 50);
  } catch (const Exception&) {
    // A filter may fail on a record it evaluates; that is reported, not a fault.
  }
  try {
    C.DropAllFilters();
  } catch (const Exception&) {
  }
}

// The names of the three files of table Name in Database (data, index, BLOB).
inline std::vector<AnsiString> TableFileNames(TDataDirectory* Database, const AnsiString& Name) {
  TDataTable table(Database, Name, Name);
  table.SetFileNames(false);
  return {table.DataFile->FileName, table.IndexFile->FileName, table.BlobFile->FileName};
}

// A file of the in-memory file list: its bytes (none when it does not exist), made anew with bytes, gone.
inline std::vector<Byte> ReadMemoryFile(const AnsiString& Name) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = true;
  if (!f.Exists()) return {};
  f.Open();
  std::vector<Byte> bytes(static_cast<size_t>(f.GetSize()));
  f.Seek(0, 0);
  if (!bytes.empty()) f.Read(bytes.data(), static_cast<Integer>(bytes.size()));
  f.Close();
  return bytes;
}

inline void WriteMemoryFile(const AnsiString& Name, const Byte* Bytes, size_t Size) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = true;
  f.CreateFile();
  if (Size > 0) f.Write(Bytes, static_cast<Integer>(Size));
  f.Close();
}

inline void DeleteMemoryFile(const AnsiString& Name) {
  TEngineFile f;
  f.FileName = Name;
  f.InMemory = true;
  if (f.Exists()) f.DeleteFile();
}

// The bytes of a file as a seed or crash input.
inline void WriteBytes(const std::string& Path, const std::vector<Byte>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// A table's three files as one input carries them: the data file's length (4 bytes, little-endian), the index
// file's length (4 bytes), the data file, the index file, and the rest the BLOB file. Lengths beyond the input
// are cut to what there is.
struct TTableInput {
  const uint8_t* Data;
  size_t DataLength;
  const uint8_t* Index;
  size_t IndexLength;
  const uint8_t* Blob;
  size_t BlobLength;
};

inline TTableInput SplitTableInput(const uint8_t* Data, size_t Size) {
  const auto length = [&](size_t At) {
    LongWord v = 0;
    for (size_t i = 0; i < 4 && At + i < Size; ++i) v |= static_cast<LongWord>(Data[At + i]) << (8 * i);
    return static_cast<size_t>(v);
  };
  TTableInput t;
  t.Data = Data + std::min<size_t>(8, Size);
  t.DataLength = std::min<size_t>(length(0), Size > 8 ? Size - 8 : 0);
  t.Index = t.Data + t.DataLength;
  t.IndexLength = std::min<size_t>(length(4), Size > 8 + t.DataLength ? Size - 8 - t.DataLength : 0);
  const size_t used = std::min<size_t>(Size, 8 + t.DataLength + t.IndexLength);
  t.Blob = Data + used;
  t.BlobLength = Size - used;
  return t;
}

// The input of the three files, in the form SplitTableInput takes apart.
inline std::vector<Byte> JoinTableInput(const std::vector<Byte>& Data, const std::vector<Byte>& Index,
                                        const std::vector<Byte>& Blob) {
  std::vector<Byte> bytes;
  for (const std::vector<Byte>* f : {&Data, &Index}) {
    const LongWord length = static_cast<LongWord>(f->size());
    for (Integer k = 0; k < 4; ++k) bytes.push_back(static_cast<Byte>(length >> (8 * k)));
  }
  for (const std::vector<Byte>* f : {&Data, &Index, &Blob}) bytes.insert(bytes.end(), f->begin(), f->end());
  return bytes;
}

}  // namespace fuzz
