// Record streams, as a program loads them from a file or a client sends them: loaded in each of the three
// modes (plain, identical copy, changes) into a copy of the reference table, which is then read back.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_tables.h"

namespace {

constexpr const char* kTable = "Rec";

struct TReference {
  std::vector<AnsiString> Names;
  std::vector<std::vector<Byte>> Images;
};

const TReference& Reference() {
  static const TReference reference = [] {
    TDataDirectory* memory = fuzz::TFuzzEngine::Get().Memory();
    fuzz::MakeReferenceTable(memory, kTable);
    TReference r;
    r.Names = fuzz::TableFileNames(memory, kTable);
    for (const AnsiString& name : r.Names) r.Images.push_back(fuzz::ReadMemoryFile(name));
    return r;
  }();
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TReference& reference = Reference();
  // Every input starts from the reference table as it was made.
  for (size_t i = 0; i < reference.Names.size(); ++i)
    fuzz::WriteMemoryFile(reference.Names[i], reference.Images[i].data(), reference.Images[i].size());
  // The first byte chooses the mode and whether failed records go to the data-lost handler.
  const Byte options = Size > 0 ? Data[0] : 0;
  TDataCursor cursor(fuzz::TFuzzEngine::Get().Memory());
  cursor.SetTableName(kTable);
  try {
    cursor.OpenCursor();
    cursor.LoadFromStream(Size > 1 ? Data + 1 : nullptr, Size > 1 ? static_cast<Integer>(Size - 1) : 0,
                          static_cast<Byte>(options >> 2 & 1), 0, static_cast<Byte>(options % 3));
    fuzz::ReadEverything(cursor, 100);
  } catch (const Exception&) {
    // A damaged stream is refused; what it applied before stays, and must read back.
    try {
      fuzz::ReadEverything(cursor, 100);
    } catch (const Exception&) {
    }
  }
  try {
    cursor.CloseCursor(true);
  } catch (const Exception&) {
  }
  return 0;
}

// The seeds: the reference table saved in each mode.
extern "C" int TavelinFuzzMakeSeeds(const char* Directory) {
  Reference();
  TDataCursor cursor(fuzz::TFuzzEngine::Get().Memory());
  cursor.SetTableName(kTable);
  cursor.OpenCursor();
  for (Byte mode = 0; mode < 3; ++mode) {
    Byte* block = nullptr;
    Integer length = 0;
    cursor.SaveToStream(block, length, 0, mode);
    std::vector<Byte> bytes(1, mode);
    bytes.insert(bytes.end(), block, block + length);
    delete[] block;
    fuzz::WriteBytes(std::string(Directory) + "/seed-mode-" + std::to_string(mode), bytes);
  }
  cursor.CloseCursor(false);
  return 0;
}
