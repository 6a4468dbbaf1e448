// Filter texts, as a user types them or a program builds them from what a user typed: parsed, verified,
// prepared, answered from the indexes where they can be and evaluated on the reference table's records.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TDataCursor& cursor = fuzz::ReferenceCursor();
  // The first byte chooses the options a caller may give, and the index read through; the rest is the text.
  const Byte options = Size > 0 ? Data[0] : 0;
  const AnsiString text(reinterpret_cast<const char*>(Data) + (Size > 0 ? 1 : 0), Size > 0 ? Size - 1 : 0);
  TFilter* filter = nullptr;
  try {
    cursor.AddFilter(nullptr, text, filter, (options & 1) != 0, (options & 2) != 0, (options & 4) != 0, false,
                     nullptr, nullptr, true, nullptr);
  } catch (const Exception&) {
    // A refused filter is the expected answer to most texts.
    return 0;
  }
  fuzz::ReadThroughFilter(cursor, filter, options >> 4 & 3);
  return 0;
}

// The seeds: filters of every kind the engine knows.
extern "C" int TavelinFuzzMakeSeeds(const char* Directory) {
  static const char* const texts[] = {
      "Id = 5", "Name = 'apple'", "Name = 'ban*'", "UPPER(Name) = 'BANANA'", "Qty > 10 AND Price < 100.5",
      "Qty BETWEEN -10 AND 50", "Name IN ('fig', 'durian', 'x')", "Name LIKE 'c%'", "NOT (Active = TRUE)",
      "Day >= '2021-06-01'", "Stamp < '2022-01-01 10:00:00'", "At = '12:00:00'", "Memo = 'mmm*'",
      "TEXTSEARCH('word3' IN Name, Memo)", "MOD(Big, 7) = 1", "Wrd + 1 > 3000", "SUBSTRING(Name FROM 2 FOR 3) = 'ana'",
      "Qty IS NULL OR Price IS NOT NULL", "ATAN2(Qty, Price) > 0.5", "CAST(Qty AS VARCHAR(10)) = '3'",
      "IF(Qty > 0, Name, 'neg') = 'neg'", "EXTRACT(YEAR FROM Day) = 2021", "Price * 2 - Qty / 3 <> 7",
      "TRIM(BOTH ' ' FROM Name) || 'x' = 'figx'", "Raw = x'0100FF0102030405'", "Name = 'ぶどう'",
      "COALESCE(Name, 'none') = 'none'", "ROUND(Price, 1) = 24.5", "LENGTH(Memo) > 20", "Id IN (1, 2, 3) OR Id > 28"};
  Integer n = 0;
  for (const char* text : texts) {
    std::vector<Byte> bytes(1, static_cast<Byte>(n % 8));
    bytes.insert(bytes.end(), text, text + std::strlen(text));
    fuzz::WriteBytes(std::string(Directory) + "/seed-" + std::to_string(++n), bytes);
  }
  return 0;
}
