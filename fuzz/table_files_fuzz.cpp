// Damaged table files, as a disk, a copy or another program may leave them: the input is a table's data,
// index and BLOB file, which are opened, read through every index with every field and memo, and written to;
// then the same files are repaired (the options by the input's size) and the repaired table is read again.
//
// Input: the three files as SplitTableInput takes them apart.
#include <cstddef>
#include <cstdint>

#include "db/cursor/table_files.h"
#include "fuzz/fuzz_tables.h"

namespace {

constexpr const char* kTable = "Damaged";

const std::vector<AnsiString>& Names() {
  static const std::vector<AnsiString> names = fuzz::TableFileNames(fuzz::TFuzzEngine::Get().Memory(), kTable);
  return names;
}

// The writes a program makes on a table it opened: one record added, one changed, one deleted.
void WriteTo(TDataCursor& C) {
  std::vector<Byte> r(static_cast<size_t>(C.RecordSize));
  C.InitRecord(r.data());
  C.AppendRecord(r.data(), true, false, false, false, true);
  C.SetIndexNo(0);
  C.SetToBegin();
  if (C.GetNextRecord(r.data()) != 0) return;
  if (C.GetCurrentRecord(r.data(), true) == 0) C.ModifyRecord(r.data(), true, false, true);
  C.SetToEnd();
  if (C.GetPriorRecord(r.data()) == 0) C.DeleteRecord(r.data(), true);
}

// A repair of the damaged files, and the repaired table read through; Options picks the repair's choices.
void Repair(size_t Options) {
  TDataCursor cursor(fuzz::TFuzzEngine::Get().Memory());
  cursor.SetTableName(kTable);
  cursor.Exclusive = true;
  try {
    cursor.RepairTable((Options & 1) != 0, (Options & 2) != 0, (Options & 4) != 0, (Options & 8) != 0, 0, 0);
    cursor.OpenCursor();
    fuzz::ReadEverything(cursor, 100);
  } catch (const Exception&) {
    // A table beyond repair is refused.
  }
  CloseQuietly(cursor);
  // The files a repair may set aside.
  const TFileSet files = TableFiles(fuzz::TFuzzEngine::Get().Memory(), kTable);
  for (const TFileSetKind kind : {TFileSetKind::Backup, TFileSetKind::Upgrade}) {
    for (Integer i = 0; i < 3; ++i) fuzz::DeleteMemoryFile(files.As(kind).Name(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const fuzz::TTableInput input = fuzz::SplitTableInput(Data, Size);
  const std::vector<AnsiString>& names = Names();
  auto writeFiles = [&] {
    fuzz::WriteMemoryFile(names[0], input.Data, input.DataLength);
    fuzz::WriteMemoryFile(names[1], input.Index, input.IndexLength);
    fuzz::WriteMemoryFile(names[2], input.Blob, input.BlobLength);
  };
  writeFiles();
  {
    TDataCursor cursor(fuzz::TFuzzEngine::Get().Memory());
    cursor.SetTableName(kTable);
    try {
      cursor.OpenCursor();
      fuzz::ReadEverything(cursor, 100);
      WriteTo(cursor);
      fuzz::ReadEverything(cursor, 100);
    } catch (const Exception&) {
      // A damaged table is refused or reports the damage it meets.
    }
    CloseQuietly(cursor);
  }
  writeFiles();
  Repair(Size);
  for (const AnsiString& name : names) fuzz::DeleteMemoryFile(name);
  return 0;
}

namespace {

void SaveTable(const std::string& Path, const std::vector<std::vector<Byte>>& Files) {
  fuzz::WriteBytes(Path, fuzz::JoinTableInput(Files[0], Files[1], Files[2]));
}

void Put16(std::vector<Byte>& B, size_t At, Word V) {
  B[At] = static_cast<Byte>(V);
  B[At + 1] = static_cast<Byte>(V >> 8);
}

void Put32(std::vector<Byte>& B, size_t At, Integer V) {
  for (Integer k = 0; k < 4; ++k) {
    B[At + static_cast<size_t>(k)] = static_cast<Byte>(static_cast<LongWord>(V) >> (8 * k));
  }
}

}  // namespace

// The seeds: the reference table, and one of it with few records. Two tables that once made the engine read
// past a buffer: a word field whose stored size is 1,791 bytes, and a memo whose first block claims 1.8 GB;
// one whose index pages have no size, which a repair once divided by.
extern "C" int TavelinFuzzMakeSeeds(const char* Directory) {
  TDataDirectory* memory = fuzz::TFuzzEngine::Get().Memory();
  const std::string folder = Directory;
  for (Integer records : {30, 3}) {
    fuzz::MakeReferenceTable(memory, kTable, records);
    std::vector<std::vector<Byte>> files;
    for (const AnsiString& name : Names()) files.push_back(fuzz::ReadMemoryFile(name));
    SaveTable(folder + "/seed-reference-" + std::to_string(records), files);
    if (records != 30) continue;
    // Definitions from 512, 768 bytes each; the physical size at 169 of a definition.
    std::vector<std::vector<Byte>> wide = files;
    Put16(wide[0], 512 + 768 * (fuzz::kWord - 1) + 169, 1791);
    SaveTable(folder + "/crash-word-field-stored-size-1791", wide);
    // Blocks of 64 bytes from 512; the first memo's chain starts at block 1, its total size at 14.
    std::vector<std::vector<Byte>> huge = files;
    Put32(huge[2], 512 + 14, 1800000000);
    SaveTable(folder + "/crash-memo-size-1800000000", huge);
    // A repair that read index pages of no size: the page size at 59 of the data file's header.
    std::vector<std::vector<Byte>> pageless = files;
    Put32(pageless[0], 59, 0);
    SaveTable(folder + "/crash-index-page-size-0", pageless);
  }
  return 0;
}
