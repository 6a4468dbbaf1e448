// The lines of a string list as a vector, for comparing a list with the lines a test expects.
#pragma once

#include <vector>

#include "platform/rtl/string_list.h"

inline std::vector<AnsiString> Lines(const TStrings& List) {
  std::vector<AnsiString> out;
  for (Integer i = 0; i < List.Count(); ++i) out.push_back(List[i]);
  return out;
}

inline std::vector<AnsiString> Lines(const TStrings* List) { return Lines(*List); }
