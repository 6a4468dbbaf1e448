// Tables of the older formats, as an old installation or a damaged copy leaves them: the input is an old
// table's data, index and BLOB file, which are upgraded to the current format; the upgraded table is then read
// through every index with every field and memo.
//
// Input: the three files as SplitTableInput takes them apart; a file of no bytes is left out.
#include <cstddef>
#include <cstdint>

#include "db/cursor/old_table_writer_test_support.h"
#include "db/cursor/table_files.h"
#include "fuzz/fuzz_tables.h"

namespace {

constexpr const char* kTable = "Old";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TDataDirectory* memory = fuzz::TFuzzEngine::Get().Memory();
  const TFileSet files = TableFiles(memory, kTable);
  const fuzz::TTableInput input = fuzz::SplitTableInput(Data, Size);
  fuzz::WriteMemoryFile(files.Name(0), input.Data, input.DataLength);
  // An old table may lack its index or BLOB file: an empty one stands for a missing one.
  if (input.IndexLength > 0) fuzz::WriteMemoryFile(files.Name(1), input.Index, input.IndexLength);
  if (input.BlobLength > 0) fuzz::WriteMemoryFile(files.Name(2), input.Blob, input.BlobLength);
  TDataCursor cursor(memory);
  cursor.SetTableName(kTable);
  cursor.Exclusive = true;
  try {
    cursor.UpgradeTable(0, 0);
    cursor.OpenCursor();
    fuzz::ReadEverything(cursor, 100);
  } catch (const Exception&) {
    // An old table that cannot be read is refused and left as it was.
  }
  CloseQuietly(cursor);
  for (const TFileSetKind kind : {TFileSetKind::Table, TFileSetKind::Backup, TFileSetKind::Upgrade}) {
    for (Integer i = 0; i < 3; ++i) fuzz::DeleteMemoryFile(files.As(kind).Name(i));
  }
  return 0;
}

namespace {

using old_tables::Int;
using old_tables::Null;
using old_tables::Text;

// An old table of the given version: a key, a text, a memo, a BCD, an auto-increment and a date field, a
// primary and a secondary index, a text index from 3.00 on; five records, the fourth deleted.
old_tables::TTable OldTable(Byte Version) {
  old_tables::TTable t;
  t.Version = Version;
  t.Fields = {{"Id", ftInteger}, {"Name", ftString, 0, 10}, {"Memo", ftBlob, fstMemo},
              {"Price", ftBCD, 0, 0, 2}, {"Seq", ftInteger, old_tables::kAutoInc}, {"Born", ftDate}};
  t.Fields[5].Default = Version >= 5 ? "CURRENT_DATE" : "DATE";
  t.Fields[1].Min = "a";
  t.Indexes = {{"", {1}, true}, {"ByName", {2}, false}};
  t.Text = {"Sys Text", {2}};
  t.TextParams = Version >= 5;
  t.StopWords = {"the"};
  const char* names[] = {"ume", "sakura", "kiku", "matsu", "fuji"};
  for (Integer id = 1; id <= 5; ++id) {
    const old_tables::TValue memo = id == 3 ? Null() : Text(std::string(static_cast<size_t>(id) * 60, 'm'));
    t.Records.push_back({Int(id), Text(names[id - 1]), memo, Int(id * 12345), Int(id), Int(40000 + id)});
    t.Deleted.push_back(id == 4);
  }
  return t;
}

void SaveTable(const std::string& Path, std::map<std::string, std::string> Files) {
  const auto bytes = [&](const char* Extension) {
    return std::vector<Byte>(Files[Extension].begin(), Files[Extension].end());
  };
  fuzz::WriteBytes(Path, fuzz::JoinTableInput(bytes(".dat"), bytes(".idx"), bytes(".blb")));
}

}  // namespace

// The seeds: an old table of each older version, and one of short records without an index file.
extern "C" int TavelinFuzzMakeSeeds(const char* Directory) {
  const std::string folder = Directory;
  for (const Byte version : {Byte(2), Byte(4), Byte(5)}) {
    SaveTable(folder + "/seed-version-" + std::to_string(version), old_tables::Write(OldTable(version)));
  }
  old_tables::TTable bare;
  bare.Version = 2;
  bare.Fields = {{"Kazu", ftInteger}};
  bare.IndexFile = false;
  for (Integer i = 1; i <= 3; ++i) bare.Records.push_back({Int(i * 11)});
  bare.Deleted = {false, false, false};
  SaveTable(folder + "/seed-no-index-file", old_tables::Write(bare));
  return 0;
}
