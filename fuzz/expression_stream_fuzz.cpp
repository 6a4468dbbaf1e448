// Expression-tree streams, as a database server receives a client's filter: the stream is loaded, the tree
// verified against the reference table and, when it passes as a filter, evaluated on the table's records.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "db/cursor/filter.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_stream.h"
#include "fuzz/fuzz_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TDataCursor& cursor = fuzz::ReferenceCursor();
  TExpToken* tree = nullptr;
  TFilter* filter = nullptr;
  try {
    LoadExpressionTree(Data, static_cast<Integer>(Size), tree);
    cursor.VerifyFilterExpression(tree);
    TExpToken* given = tree;
    tree = nullptr;
    cursor.AddFilter(nullptr, "", filter, false, false, true, false, nullptr, nullptr, true, given);
  } catch (const Exception&) {
    // A damaged or ill-typed stream is refused.
    FreeExpressionTree(tree);
    return 0;
  }
  fuzz::ReadThroughFilter(cursor, filter, 0);
  return 0;
}

// The seeds: the prepared trees of filters of every kind, as a client sends them. A compare root over an
// ATAN2 that lost its second argument is the stream that once made the evaluator call through null.
extern "C" int TavelinFuzzMakeSeeds(const char* Directory) {
  static const char* const texts[] = {
      "Id = 5", "Name = 'ban*'", "UPPER(Name) = 'BANANA'", "Qty > 10 AND Price < 100.5", "Qty BETWEEN -10 AND 50",
      "Name IN ('fig', 'durian')", "Name LIKE 'c%'", "NOT (Active = TRUE)", "Day >= '2021-06-01'",
      "TEXTSEARCH('word3' IN Memo)", "MOD(Big, 7) = 1", "SUBSTRING(Name FROM 2 FOR 3) = 'ana'",
      "Qty IS NULL OR Price IS NOT NULL", "ATAN2(Qty, Price) = 1.5", "IF(Qty > 0, Name, 'neg') = 'neg'",
      "EXTRACT(YEAR FROM Day) = 2021", "Price * 2 - Qty / 3 <> 7", "Raw = x'0100FF0102030405'"};
  TDataCursor& cursor = fuzz::ReferenceCursor();
  Integer n = 0;
  for (const char* text : texts) {
    TFilter* filter = nullptr;
    try {
      cursor.AddFilter(nullptr, text, filter, false, false, true, false, nullptr, nullptr, true, nullptr);
    } catch (const Exception& e) {
      std::fprintf(stderr, "fuzz: no seed of \"%s\": %s\n", text, e.Message().c_str());
      continue;
    }
    std::vector<Byte> stream;
    SaveExpressionTree(filter->Expression, stream);
    fuzz::WriteBytes(std::string(Directory) + "/seed-" + std::to_string(++n), stream);
    if (std::string(text).rfind("ATAN2", 0) == 0) {
      TExpToken* copy = CopyExpressionTree(filter->Expression);
      copy->Kind = kKindCompare;
      FreeExpressionTree(copy->Left->Arguments[1]);
      copy->Left->Arguments.resize(1);
      SaveExpressionTree(copy, stream);
      FreeExpressionTree(copy);
      fuzz::WriteBytes(std::string(Directory) + "/crash-compare-over-atan2-with-one-argument", stream);
    }
    cursor.DropAllFilters();
  }
  return 0;
}
