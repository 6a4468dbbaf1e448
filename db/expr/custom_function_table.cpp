/*
 * Holds the two process-wide hooks through which custom functions are found and run; with no hook
 * installed, a lookup gives nullptr and a call gives false.
 */
#include "db/expr/custom_function_table.h"

#include <atomic>

namespace {

std::atomic<TFindCustomFunctionRoutine> g_finder{nullptr};
std::atomic<TCallCustomFunctionRoutine> g_caller{nullptr};

}  // namespace

void SetCustomFunctionFinder(TFindCustomFunctionRoutine routine) { g_finder.store(routine); }

const TCustomFunctionEntry* FindCustomFunction(const AnsiString& name) {
  // Loaded once, so a hook cleared by another thread cannot turn null between the test and the
  // call.
  TFindCustomFunctionRoutine finder = g_finder.load();
  return finder ? finder(name) : nullptr;
}

void SetCustomFunctionCaller(TCallCustomFunctionRoutine routine) { g_caller.store(routine); }

bool CallCustomFunctionHook(const TCustomFunctionCall& call, std::vector<Byte>& result) {
  TCallCustomFunctionRoutine caller = g_caller.load();
  return caller && caller(call, result);
}
