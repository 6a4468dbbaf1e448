// The records of a join's target in memory, in the order of its index on the sought integer column, for a
// statement that seeks the keys of many rows in a small table: read once in record order, a seek finds a key's
// records by a binary search instead of a descent of the index and a read of each record at its own place in
// the file. The order is the index's: NULL keys first, then the values ascending, the records of a value by
// their RecordID (the suffix of a key that is not unique). The statement's source table owns it; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataCursor;

class TSoughtRows {
 public:
  // Whether a column of this type can be sought here.
  static bool SupportsType(Byte DataType);

  // Reads the records Cursor's table has in use; Offset is the sought column's flag byte in the record, its
  // bytes after it. REQUIRES: SupportsType(DataType); Offset + 1 + the type's size <= the cursor's RecordSize.
  void Read(TDataCursor& Cursor, Integer Offset, Byte DataType);

  // The rows [First, End) of the key: NULL when Null, otherwise the value whose bytes Value points to (as the
  // column's bytes lie in a record). First == End where no record has it.
  void Find(bool Null, const Byte* Value, size_t& First, size_t& End);
  const Byte* Row(size_t N) const { return FRows.data() + N * FRecordSize; }
  size_t Count() const { return FKeys.size(); }
  size_t RecordSize() const { return FRecordSize; }

 private:
  struct TKey {
    Byte NotNull;
    Int64 Value;
    bool operator<(const TKey& Other) const {
      return NotNull != Other.NotNull ? NotNull < Other.NotNull : Value < Other.Value;
    }
    bool operator==(const TKey& Other) const { return NotNull == Other.NotNull && Value == Other.Value; }
  };
  TKey KeyOf(bool Null, const Byte* Value) const;
  // The rows' places in the index's order of their keys and RecordIDs.
  std::vector<std::uint32_t> SortedOrder(const std::vector<TKey>& Keys, const std::vector<Integer>& IDs);

  Byte FDataType = 0;
  size_t FRecordSize = 0;
  std::vector<TKey> FKeys;  // the key of each row
  std::vector<Byte> FRows;  // the rows, FRecordSize bytes each
  size_t FLastEnd = 0;      // where the key found last ended: the next key sought mostly starts there
};
