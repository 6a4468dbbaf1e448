/*
 * Turns an index descriptor into a list of key segments once, then orders keys by walking that
 * list. Reset takes each segment's size, type and direction from the descriptor and field
 * definitions, and decides whether plain byte order is enough. CompareSegments does the walk when
 * it is not, with a fixed layout for the text index. CompareKeyEntry applies the comparison an
 * entry points to.
 */
#include "db/storage/index_keys.h"

#include <algorithm>
#include <cstring>

#include "db/storage/engine_locale.h"
#include "db/storage/field_keys.h"

namespace {

Integer CompareBytes(const Byte* A, const Byte* B, Integer Count) { return TKeyComparison::CompareBytes(A, B, Count); }

// The text index's word: 61 bytes from offset 3.
constexpr Integer kTextWordOffset = 3;
constexpr Integer kTextWordSize = 61;

}  // namespace

TKeyComparison::TKeyComparison(const TIndexDescriptor& Descriptor, Integer Slot, LongWord LocaleID,
                               const TIndexFieldLookup& Fields) {
  // The lambda captures nothing, so it converts to the plain function pointer Reset takes; the
  // lookup travels as Context. Reset uses it during the call and keeps no pointer to it, so a
  // temporary lookup will do.
  auto lookup = [](void* Context, SmallInt No) -> const TFieldDescriptor* {
    const TIndexFieldLookup& fields = *static_cast<const TIndexFieldLookup*>(Context);
    return fields ? fields(No) : nullptr;
  };
  Reset(Descriptor, Slot, LocaleID, lookup, const_cast<TIndexFieldLookup*>(&Fields));
}

void TKeyComparison::Clear() {
  FSegments.clear();
  FKeySize = 0;
  FLocaleID = 0;
  FTextIndex = false;
  FPlainBytes = true;
}

void TKeyComparison::Reset(const TIndexDescriptor& Descriptor, Integer Slot, LongWord LocaleID,
                           const TFieldDescriptor* (*Fields)(void* Context, SmallInt No), void* Context) {
  Clear();
  FKeySize = Descriptor.KeyLength();
  FLocaleID = LocaleID;
  FTextIndex = Slot == kTextIndexSlot;
  if (FTextIndex) {
    FPlainBytes = false;
    return;
  }
  const Integer count = std::min<Integer>(Descriptor.FieldCount(), kMaxIndexFields);
  FSegments.reserve(static_cast<size_t>(std::max<Integer>(count, 0)));
  for (Integer i = 0; i < count; ++i) {
    const SmallInt number = Descriptor.FieldNumber(i);
    const TFieldDescriptor* field = number > 0 ? Fields(Context, number) : nullptr;
    TSegment segment;
    segment.Size = IndexFieldKeySize(number, field);
    segment.IsString = field != nullptr && field->DataType == ftString;
    segment.Descending = Descriptor.FieldDescending(i);
    // A size of 0 takes no bytes in the key, so it gets no segment.
    if (segment.Size > 0) FSegments.push_back(segment);
  }
  FPlainBytes = std::none_of(FSegments.begin(), FSegments.end(), [&](const TSegment& s) {
    return s.Descending || (FLocaleID != 0 && s.IsString);
  });
}

Integer TKeyComparison::CompareSegments(const Byte* A, const Byte* B, Integer Length) const {
  if (FTextIndex) {
    Integer result = CompareBytes(A, B, std::min(Length, kTextWordOffset));
    if (result != 0 || Length <= kTextWordOffset) return result;
    // For the full 68 bytes the word has 61 and 4 remain from offset 64; for a length of 10 the
    // word is cut to 7.
    const Integer word = std::min(kTextWordSize, Length - kTextWordOffset);
    result = CompareLocaleText(FLocaleID, reinterpret_cast<const char*>(A + kTextWordOffset),
                               reinterpret_cast<const char*>(B + kTextWordOffset), false, word);
    if (result != 0) return result;
    const Integer rest = kTextWordOffset + kTextWordSize;
    return Length > rest ? CompareBytes(A + rest, B + rest, Length - rest) : 0;
  }
  Integer at = 0;
  // With segments of 6 and 5 bytes and a length of 15, at goes 0, 6, 11, and the last 4 bytes are
  // compared after the loop.
  for (const TSegment& segment : FSegments) {
    if (at >= Length) return 0;
    const Integer left = Length - at;
    Integer result = 0;
    Integer used = 0;
    if (FLocaleID != 0 && segment.IsString) {
      // The has-value byte decides before the text, so NULL (0) sorts ahead of a value (1), or
      // behind it when the field is descending.
      result = CompareBytes(A + at, B + at, 1);
      const Integer text = std::min(segment.Size - 1, left - 1);
      // The text of a locale compares over a bounded length only; none left means nothing to compare.
      if (result == 0 && text > 0) {
        result = CompareLocaleText(FLocaleID, reinterpret_cast<const char*>(A + at + 1),
                                   reinterpret_cast<const char*>(B + at + 1), false, text);
      }
      used = text + 1;
    } else {
      used = std::min(segment.Size, left);
      result = CompareBytes(A + at, B + at, used);
    }
    if (result != 0) return segment.Descending ? -result : result;
    at += used;
  }
  return at < Length ? CompareBytes(A + at, B + at, Length - at) : 0;
}

// Without an owner, Key must have kMaxKeyLength readable bytes; with one, its key size is enough.
Integer CompareKeyEntry(const TKeyListEntry& Entry, const Byte* Key) {
  if (Entry.Owner == nullptr) return CompareBytes(Entry.Key.data(), Key, kMaxKeyLength);
  const Integer size = std::min<Integer>(Entry.Owner->KeySize(), kMaxKeyLength);
  return Entry.Owner->CompareKeys(Entry.Key.data(), Key, size);
}
