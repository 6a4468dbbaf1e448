// SQL text, as a client or a program hands it over: the input is one statement, parsed and prepared on the
// in-memory database, whose reference table "Ref" gives the names a statement resolves. Only prepared, never
// run, so that every input meets the same database.
#include <cstddef>
#include <cstdint>

#include "db/sql/query_statement.h"
#include "fuzz/fuzz_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::ReferenceCursor();
  const AnsiString text(reinterpret_cast<const char*>(Data), Size);
  try {
    TQueryStatement statement(fuzz::TFuzzEngine::Get().Memory());
    statement.Prepare(text);
  } catch (const Exception&) {
    // A statement that does not parse or prepare is refused with its position.
  }
  return 0;
}
