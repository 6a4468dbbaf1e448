#include "db/sql/sought_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/storage/data_file.h"
#include "db/storage/field_keys.h"

namespace {

// The value of an integer column's bytes, in the order its index keys give it.
Int64 IntegerValue(Byte DataType, const Byte* Value) {
  switch (DataType) {
    case ftSmallInt: {
      std::int16_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    case ftWord: {
      std::uint16_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    case ftInteger: {
      std::int32_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    default: {
      std::int64_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
  }
}

}  // namespace

bool TSoughtRows::SupportsType(Byte DataType) {
  return DataType == ftSmallInt || DataType == ftWord || DataType == ftInteger || DataType == ftLargeInt;
}

TSoughtRows::TKey TSoughtRows::KeyOf(bool Null, const Byte* Value) const {
  return Null ? TKey{0, 0} : TKey{1, IntegerValue(FDataType, Value)};
}

void TSoughtRows::Read(TDataCursor& Cursor, Integer Offset, Byte DataType) {
  FDataType = DataType;
  FRecordSize = static_cast<size_t>(Cursor.GetRecordSize());
  FKeys.clear();
  FRows.clear();
  FLastEnd = 0;
  std::vector<TKey> keys;
  std::vector<Integer> ids;
  std::vector<Byte> rows;
  const size_t expected = static_cast<size_t>(std::max<Integer>(Cursor.GetTableRecordCount(), 0));
  keys.reserve(expected);
  ids.reserve(expected);
  rows.reserve(expected * FRecordSize);
  Cursor.ReadRecordsInUse([&](Integer, const Byte* Record) {
    const Byte* at = Record + Offset;
    Integer id = 0;
    std::memcpy(&id, Record + kRecordID, sizeof id);
    keys.push_back(KeyOf((at[0] & 1) == 0, at + 1));
    ids.push_back(id);
    rows.insert(rows.end(), Record, Record + FRecordSize);
  });
  const std::vector<std::uint32_t> order = SortedOrder(keys, ids);
  // The rows go in the index's order too: the records of the keys sought one after another lie together.
  FKeys.reserve(order.size());
  FRows.resize(rows.size());
  Byte* to = FRows.data();
  for (const std::uint32_t row : order) {
    FKeys.push_back(keys[row]);
    std::memcpy(to, rows.data() + static_cast<size_t>(row) * FRecordSize, FRecordSize);
    to += FRecordSize;
  }
}

std::vector<std::uint32_t> TSoughtRows::SortedOrder(const std::vector<TKey>& Keys, const std::vector<Integer>& IDs) {
  const size_t count = Keys.size();
  std::vector<std::uint32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  // Records read in record order mostly come by their RecordID too (a table's appends take ascending ones
  // and the next free places): then the rows of a key keep the order they were read in, and a key of 32
  // bits or less with its NULL flag and the row's place make one 64-bit number, sorted by its bytes.
  const bool idsAscend = std::is_sorted(IDs.begin(), IDs.end());
  if (!idsAscend || FDataType == ftLargeInt || count >= (size_t{1} << 31)) {
    std::sort(order.begin(), order.end(), [&](std::uint32_t A, std::uint32_t B) {
      if (!(Keys[A] == Keys[B])) return Keys[A] < Keys[B];
      return IDs[A] < IDs[B];
    });
    return order;
  }
  std::vector<std::uint64_t> packed(count);
  for (size_t i = 0; i < count; ++i) {
    const TKey& key = Keys[i];
    // NULL first (0), then the values from the lowest (1).
    const std::uint64_t rank =
        key.NotNull ? 1 + static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.Value) ^ 0x80000000u) : 0;
    packed[i] = rank << 31 | i;
  }
  std::vector<std::uint64_t> spare(count);
  for (int shift = 0; shift < 64; shift += 8) {
    std::uint32_t counts[257] = {};
    for (const std::uint64_t v : packed) ++counts[((v >> shift) & 0xFF) + 1];
    // Every number has the same byte here: the pass would leave them as they are.
    if (std::find(std::begin(counts) + 1, std::end(counts), count) != std::end(counts)) continue;
    for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
    for (const std::uint64_t v : packed) spare[counts[(v >> shift) & 0xFF]++] = v;
    packed.swap(spare);
  }
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(packed[i] & 0x7FFFFFFF);
  return order;
}

void TSoughtRows::Find(bool Null, const Byte* Value, size_t& First, size_t& End) {
  const TKey key = KeyOf(Null, Value);
  const size_t count = FKeys.size();
  // The keys of a join's rows mostly come in the order of the index (the other table walked by its own
  // index on the same values): the next key then starts where the last one ended.
  size_t first = FLastEnd;
  if (first > count || (first < count && FKeys[first] < key) || (first > 0 && !(FKeys[first - 1] < key))) {
    first = static_cast<size_t>(std::lower_bound(FKeys.begin(), FKeys.end(), key) - FKeys.begin());
  }
  size_t end = first;
  while (end < count && FKeys[end] == key) ++end;
  First = first;
  End = end;
  FLastEnd = end;
}
