#include "db/expr/custom_function_table.h"

#include <atomic>

namespace {

std::atomic<TFindCustomFunctionRoutine> g_finder{nullptr};

}  // namespace

void SetCustomFunctionFinder(TFindCustomFunctionRoutine routine) { g_finder.store(routine); }

const TCustomFunctionEntry* FindCustomFunction(const AnsiString& name) {
  TFindCustomFunctionRoutine finder = g_finder.load();
  return finder ? finder(name) : nullptr;
}
