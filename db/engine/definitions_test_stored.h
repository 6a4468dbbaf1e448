// Stored descriptors for the definition tests, written by the storage layer's own writers (whose type
// constants cannot share a unit with the data-access layer's).
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/sys_types.h"

struct TStoredField {
  SmallInt FieldNo = 1;
  AnsiString Name = "F";
  Byte Type = 0;
  Byte SubType = 0;
  Word Size = 0;
  Byte Decimals = 0;
  bool Required = false;
  Byte CharCase = 0;
  AnsiString MinValue, MaxValue, DefaultValue, Description;
  Byte Compression = 0;
};

struct TStoredIndex {
  AnsiString Name;
  bool Unique = false, Descending = false, CaseInsensitive = false, NoKeyStatistics = false;
  Byte Compression = 0;
  std::vector<std::pair<SmallInt, bool>> Fields;  // number, descending
};

std::vector<Byte> StoredFieldDescriptor(const TStoredField& Field);
std::vector<Byte> StoredIndexDescriptor(const TStoredIndex& Index);
