// What the sources of the data-aware controls (db_grids*.cpp, db_ctrls.cpp) share.
#pragma once

#include "platform/data/field.h"

namespace data_controls {

// Counts a nesting for the life of a scope, also when the scope is left by an exception.
class TNesting {
 public:
  explicit TNesting(int& Counter) : FCounter(Counter) { ++FCounter; }
  ~TNesting() { --FCounter; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

 private:
  int& FCounter;
};

// A field whose size is a number of characters.
inline bool IsTextKind(TFieldType Type) { return Type == ftString || Type == ftFixedChar || Type == ftWideString; }

}  // namespace data_controls
