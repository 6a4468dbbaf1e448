// The order of index keys: TKeyComparison compares two keys of one index field by field, as the index pages,
// the cursors' bookmarks and their filtered key lists need it. A key is, per key field, a has-value byte and
// the field's key form (field_keys.h); a string segment holds its (upper-cased when case-insensitive) text,
// compared by the table's locale (locale 0: bytes); every other byte compares unsigned, and a field's
// descending flag inverts its comparison. A comparison is built once when an index becomes active and is
// then read-only, so any thread may use it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "db/storage/index_descriptor.h"
#include "platform/rtl/sys_types.h"

struct TFieldDescriptor;

// The field definition of a key field number (1 .. field count), or null when the table has none.
using TIndexFieldLookup = std::function<const TFieldDescriptor*(SmallInt FieldNo)>;

class TKeyComparison {
 public:
  // One key segment: the has-value byte and the value.
  struct TSegment {
    Integer Size = 0;  // value size + 1
    bool IsString = false;
    bool Descending = false;
  };

  // No index: keys compare as bytes.
  TKeyComparison() = default;
  // The comparison of the index of Slot (31: the text index) by its descriptor and the table's fields.
  TKeyComparison(const TIndexDescriptor& Descriptor, Integer Slot, LongWord LocaleID,
                 const TIndexFieldLookup& Fields);
  // The same made in place, keeping the room of the segments: a cursor changes its active index for every
  // index a record write maintains. Fields(Context, No) is the definition of field No, or null.
  void Reset(const TIndexDescriptor& Descriptor, Integer Slot, LongWord LocaleID,
             const TFieldDescriptor* (*Fields)(void* Context, SmallInt No), void* Context);
  // No index, as the default comparison, keeping the room of the segments.
  void Clear();

  // -1, 0 or 1 over the first Length bytes of A and B:
  // - text index: bytes 0-2 as bytes, the word (61 bytes from 3) by the locale, bytes 64-67 as bytes;
  // - per key field in order: locale 0 or a field that is not a string, its Size bytes as bytes; a string
  //   with a locale, its has-value byte, then its text by the locale over min(Size - 1, bytes left - 1)
  //   bytes; a descending field negates its result; the first difference decides;
  // - bytes left after the last field (the RecordID of a non-unique key) compare as bytes, ascending.
  // Raises the locale error when the platform refuses the comparison.
  Integer CompareKeys(const Byte* A, const Byte* B, Integer Length) const {
    if (!FPlainBytes) return CompareSegments(A, B, Length);
    // Without a descending field or a text compared by a locale every segment, and the rest, compare as
    // bytes: one run, compared here without a call.
    return CompareBytes(A, B, Length);
  }

  // -1, 0 or 1: the first Length bytes of A and B compared as unsigned bytes, eight at a time (the keys are
  // short, and most comparisons end in their first eight bytes).
  static Integer CompareBytes(const Byte* A, const Byte* B, Integer Length) {
    Integer at = 0;
    for (; at + 8 <= Length; at += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, A + at, 8);
      std::memcpy(&b, B + at, 8);
      if (a != b) return __builtin_bswap64(a) < __builtin_bswap64(b) ? -1 : 1;
    }
    for (; at < Length; ++at) {
      if (A[at] != B[at]) return A[at] < B[at] ? -1 : 1;
    }
    return 0;
  }

  Integer KeySize() const { return FKeySize; }
  const std::vector<TSegment>& Segments() const { return FSegments; }

 private:
  Integer CompareSegments(const Byte* A, const Byte* B, Integer Length) const;

  std::vector<TSegment> FSegments;
  Integer FKeySize = 0;
  LongWord FLocaleID = 0;
  bool FTextIndex = false;
  bool FPlainBytes = true;  // false for the text index
};

// An entry of a cursor's filtered key list: a key of the active index and the comparison of its owner.
struct TKeyListEntry {
  std::array<Byte, kMaxKeyLength> Key{};
  const TKeyComparison* Owner = nullptr;
};

// The entry's key against Key by its owner's comparison over the owner's key size (at most 4106 bytes).
Integer CompareKeyEntry(const TKeyListEntry& Entry, const Byte* Key);
