// Sets of data types and subtypes that the expression verifier checks operands against, the groups it uses,
// and the texts its type and kind errors list. Plain values; any thread.
#pragma once

#include <bitset>
#include <initializer_list>

#include "platform/rtl/sys_types.h"

// A set of numbers 0 to 255 (data types or subtypes).
class TTypeSet {
 public:
  TTypeSet() = default;
  TTypeSet(std::initializer_list<Integer> members) {
    for (Integer m : members) bits_.set(static_cast<size_t>(m));
  }
  // The members from..to, added to the set.
  TTypeSet& AddRange(Integer from, Integer to) {
    for (Integer m = from; m <= to; ++m) bits_.set(static_cast<size_t>(m));
    return *this;
  }
  bool Contains(Integer m) const { return m >= 0 && m < 256 && bits_.test(static_cast<size_t>(m)); }
  bool Empty() const { return bits_.none(); }

 private:
  std::bitset<256> bits_;
};

// Types and subtypes of one check.
struct TTypeCheck {
  TTypeSet Types;
  TTypeSet SubTypes;
};

// The groups: Any, Numeric, Integral, BoolLike, DateTime and Blob (Text depends on the node, see the
// verifier).
const TTypeCheck& AnyTypes();
const TTypeCheck& NumericTypes();
const TTypeCheck& IntegralTypes();
const TTypeCheck& BoolLikeTypes();
const TTypeCheck& DateTimeTypes();
const TTypeCheck& BlobTypes();
const TTypeCheck& NoTypes();

// "NULL, Date, Time, or Timestamp expression": NULL, then the names of the allowed types in a fixed order,
// the last two joined with ", or " when two or more were named.
AnsiString TypeListText(const TTypeCheck& check);

// "column name, or constant value": the kinds whose bits (1 to 8) are set, in kind order.
AnsiString KindListText(Word kinds);
