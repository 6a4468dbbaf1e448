// Helpers shared by this folder's tests: a compact text of a tree's shape and the capture of an engine error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/expr/exp_token.h"
#include "db/storage/engine_error.h"

// "B4[><](K[Qty],V[3])": the kind letter (U unary, B binary, C compare, X extended, K column, V constant,
// R reserved, F function), the code when not 0, the node's Text, then Left, Right and the arguments; "~" for
// an empty place.
inline std::string TreeShape(const TExpToken* node) {
  if (!node) return "~";
  static const char kLetters[] = "?UBCXKVRF";
  std::string s(1, node->Kind <= 8 ? kLetters[node->Kind] : '?');
  if (node->Code) s += std::to_string(node->Code);
  s += "[" + node->Text + "]";
  std::string children;
  auto add = [&children](const TExpToken* child) {
    if (!children.empty()) children += ",";
    children += TreeShape(child);
  };
  if (node->Left) add(node->Left);
  if (node->Right) add(node->Right);
  for (const TExpToken* argument : node->Arguments) add(argument);
  if (!children.empty()) s += "(" + children + ")";
  return s;
}

// The error an action raises, or a record with code 0 when it raises none.
inline TEngineErrorInfo CaughtEngineError(const std::function<void()>& action) {
  try {
    action();
  } catch (const EEngineError& error) {
    return error.Info();
  }
  return TEngineErrorInfo{};
}
