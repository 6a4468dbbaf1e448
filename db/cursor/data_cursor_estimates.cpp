// TDataCursor: the key bounds of a comparison in the active index's key form, and the counts of keys between
// bounds taken from the key counts of the index's node pages, which give the estimated record counts and costs
// of filter conditions (comparisons and text searches) without reading a record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "db/storage/index_page.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/mbcs.h"

namespace {

// Where the word lies in a text-index key (after the flag byte and the field number), and its length there.
constexpr Integer kTextWordOffset = 3;
constexpr Integer kTextWordBytes = kTextIndexWordKeyLength - 2;

}  // namespace

// ---- Key bounds ----

namespace {

// The lowest and highest key bytes of the active index, per byte.
struct TKeyBytes {
  std::vector<Byte> Low;
  std::vector<Byte> High;
  std::vector<bool> Descending;
  std::vector<bool> LocaleText;  // a text byte compared by the locale
};

}  // namespace

void TDataCursor::BuildKeyBounds(Byte Operator, Byte FieldType, bool Exact, bool IsNull, Byte* Low, Byte* High,
                                 Integer PrefixLength, Integer ValueSize) {
  const Integer size = std::max<Integer>(KeySize, 1);
  const bool textIndex = ActiveIndex == kTextIndexSlot;
  const bool hasLocale = LocaleID != 0 && LocaleOrder != nullptr;
  const Byte lowestChar = hasLocale ? LocaleOrder[0] : 0;
  const Byte highestChar = hasLocale ? LocaleOrder[255] : 0xFF;

  TKeyBytes bytes;
  bytes.Low.assign(static_cast<size_t>(size), 0);
  bytes.High.assign(static_cast<size_t>(size), 0xFF);
  bytes.Descending.assign(static_cast<size_t>(size), false);
  bytes.LocaleText.assign(static_cast<size_t>(size), false);
  if (textIndex) {
    for (Integer i = 3; i < std::min<Integer>(size, 3 + kTextIndexWordKeyLength - 2); ++i) {
      bytes.Low[static_cast<size_t>(i)] = lowestChar;
      bytes.High[static_cast<size_t>(i)] = highestChar;
      bytes.LocaleText[static_cast<size_t>(i)] = hasLocale;
    }
  } else {
    Integer at = 0;
    for (const TKeyComparison::TSegment& s : FKeyComparison.Segments()) {
      for (Integer i = 0; i < s.Size && at < size; ++i, ++at) {
        const size_t k = static_cast<size_t>(at);
        const bool text = s.IsString && i > 0;
        const Byte lo = i == 0 ? 0 : (text ? lowestChar : 0);
        const Byte hi = i == 0 ? 0xFF : (text ? highestChar : 0xFF);
        bytes.Descending[k] = s.Descending;
        bytes.LocaleText[k] = text && hasLocale;
        if (s.Descending) {
          bytes.Low[k] = i == 0 ? 1 : hi;
          bytes.High[k] = i == 0 ? 0 : lo;
        } else {
          bytes.Low[k] = lo;
          bytes.High[k] = i == 0 ? 0xFF : hi;
        }
      }
    }
  }
  const bool firstDescending = !textIndex && !FKeyComparison.Segments().empty() && FKeyComparison.Segments()[0].Descending;
  const bool isString = FieldType == ftString;

  Byte op = Operator;
  if (IsNull && !isString && (op == kOpGreaterEqual || op == kOpLessEqual)) op = kOpEqual;
  const Byte written = op;
  if (firstDescending) {
    if (op == kOpGreater) op = kOpLess;
    else if (op == kOpLess) op = kOpGreater;
    else if (op == kOpGreaterEqual) op = kOpLessEqual;
    else if (op == kOpLessEqual) op = kOpGreaterEqual;
  }
  const Integer from = IsNull ? 1 : (PrefixLength > 0 ? PrefixLength + 1 : ValueSize + 1);
  const Integer last = std::min<Integer>(from, size) - 1;  // the last significant byte

  auto fill = [&](Byte* Key, const std::vector<Byte>& With, Integer From) {
    for (Integer i = std::max<Integer>(From, 0); i < size; ++i) Key[i] = With[static_cast<size_t>(i)];
  };
  // The next character after (Up) or before C in the locale's order; false past either end.
  auto nextChar = [&](Byte C, bool Up, Byte& Result) -> bool {
    if (!hasLocale) {
      if (Up ? C == 0xFF : C == 0) return false;
      Result = static_cast<Byte>(Up ? C + 1 : C - 1);
      return true;
    }
    Integer rank = 0;
    while (rank < 256 && LocaleOrder[rank] != C) ++rank;
    if (rank >= 256) rank = C;
    const Integer next = Up ? rank + 1 : rank - 1;
    if (next < 0 || next > 255) return false;
    Result = LocaleOrder[next];
    return true;
  };
  // Steps Key like an odometer at its last significant byte to the next key above (Up) or below it in the
  // index's order; a carry through the first byte makes it the highest (lowest) key.
  auto step = [&](Byte* Key, bool Up) {
    for (Integer p = last; p >= 1; --p) {
      const size_t k = static_cast<size_t>(p);
      // In index order a descending byte rises when its value falls.
      const bool byteUp = bytes.Descending[k] ? !Up : Up;
      Byte next = 0;
      if (bytes.LocaleText[k]) {
        if (nextChar(Key[p], byteUp, next)) {
          Key[p] = next;
          return;
        }
        Key[p] = byteUp ? lowestChar : highestChar;
        continue;
      }
      if (byteUp ? Key[p] != 0xFF : Key[p] != 0) {
        Key[p] = static_cast<Byte>(byteUp ? Key[p] + 1 : Key[p] - 1);
        return;
      }
      Key[p] = byteUp ? 0 : 0xFF;
    }
    fill(Key, Up ? bytes.High : bytes.Low, 0);
  };

  std::vector<Byte> value(Low, Low + size);
  switch (op) {
    case kOpGreater:
    case kOpLess: {
      const bool up = op == kOpGreater;
      std::vector<Byte> stepped(value);
      if (IsNull) {
        if (written == kOpGreater) stepped[0] = 1;
      } else {
        const std::vector<Byte> before(stepped);
        step(stepped.data(), up);
        // Characters the locale holds equal are stepped over.
        for (Integer guard = 0; hasLocale && isString && guard < 256; ++guard) {
          const Integer c = CompareKeys(stepped.data(), before.data(), std::max<Integer>(last + 1, 1));
          if (up ? c > 0 : c < 0) break;
          step(stepped.data(), up);
        }
      }
      if (up) {
        std::memcpy(Low, stepped.data(), static_cast<size_t>(size));
        fill(Low, bytes.Low, last + 1);
        fill(High, bytes.High, 0);
      } else {
        std::memcpy(High, stepped.data(), static_cast<size_t>(size));
        fill(High, bytes.High, last + 1);
        fill(Low, bytes.Low, 0);
      }
      break;
    }
    case kOpGreaterEqual:
      std::memcpy(Low, value.data(), static_cast<size_t>(size));
      fill(Low, bytes.Low, from);
      fill(High, bytes.High, 0);
      break;
    case kOpLessEqual:
      std::memcpy(High, value.data(), static_cast<size_t>(size));
      fill(High, bytes.High, from);
      fill(Low, bytes.Low, 0);
      break;
    case kOpBetween: {
      // Low and High hold the two values; a descending index meets them the other way round.
      if (firstDescending) {
        std::vector<Byte> swap(Low, Low + size);
        std::memcpy(Low, High, static_cast<size_t>(size));
        std::memcpy(High, swap.data(), static_cast<size_t>(size));
      }
      const Integer f = IsNull ? 1 : ValueSize + 1;
      fill(Low, bytes.Low, f);
      fill(High, bytes.High, f);
      break;
    }
    default:  // = and <>
      std::memcpy(High, Low, static_cast<size_t>(size));
      if (IsNull && Operator == kOpNotEqual) {
        Low[0] = 1;
        High[0] = 1;
      }
      fill(Low, bytes.Low, from);
      fill(High, bytes.High, from);
      break;
  }
  const bool oneSided = op == kOpGreater || op == kOpLess || op == kOpBetween ||
                        (!IsNull && (op == kOpGreaterEqual || op == kOpLessEqual));
  if (!Exact && !isString && !textIndex && oneSided) {
    // NULL keys lie at one end of the index; a comparison with a value never takes them.
    Low[0] = 1;
    High[0] = 1;
  }
}

// ---- Estimates ----

Int64 TDataCursor::IndexCost(Integer N) const {
  const Int64 bytes = static_cast<Int64>(N) * KeySize;
  return bytes + (Compression != 0 ? bytes * 3 / 10 : bytes * 4 / 10);
}

Integer TDataCursor::CountEntriesBefore(const TPage& Page, Integer From, const Byte* Key, bool Including) const {
  Integer low = From;
  Integer high = Page.GetEntryCount() + 1;  // the first entry not before Key lies in [low, high]
  while (low < high) {
    const Integer mid = low + (high - low) / 2;
    const Integer c = CompareKeys(Page.GetEntry(mid), Key, KeySize);
    if (Including ? c <= 0 : c < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low - From;
}

Int64 TDataCursor::CountKeysBefore(const Byte* Key, bool Including) {
  for (;;) {
    // The pages of one count are read under the change check of its first page miss.
    TMissLockHold hold(FWalk);
    Int64 count = 0;
    // The table changed under the descent: count again from the root.
    if (CountKeysBeforeFrom(Table->GetRootPage(ActiveIndex), 1, 0, Key, Including, count)) return count;
  }
}

bool TDataCursor::CountKeysBeforeFrom(Integer Number, Integer Depth, Int64 Total, const Byte* Key, bool Including,
                                      Int64& Count) {
  for (; Number != 0; ++Depth) {
    if (Depth > kMaxPathDepth) RaiseCursorError(ROVADA_INDEXCORRUPT);
    TPage* page = nullptr;
    if (!FWalk.ReadIndexPage(Number, page)) return false;
    if (page->IsLeaf()) {
      const Integer before = CountEntriesBefore(*page, 1, Key, Including);
      Table->ReleaseIndexPage(page);
      Count = Total + before;
      return true;
    }
    // Every child before the last one whose first key lies before Key holds only keys before it.
    const Integer chosen = 1 + CountEntriesBefore(*page, 2, Key, Including);
    Total += page->GetKeyCountBefore(chosen);
    Number = page->GetEntryPointer(chosen);
    Table->ReleaseIndexPage(page);
  }
  Count = Total;
  return true;
}

Integer TDataCursor::CountKeysInRange(const Byte* Low, const Byte* High) {
  if (IsPhysicalOrder() || KeySize == 0 || NoKeyStatistics) return 0;
  if (CompareKeys(Low, High, KeySize) > 0) return 0;
  // Both bounds are counted in one descent while they lie under the same child (a short range does down to
  // its leaf); where they part, each goes on down its own child.
  for (;;) {
    // The pages of one count are read under the change check of its first page miss.
    TMissLockHold hold(FWalk);
    Int64 total = 0;
    Int64 below = 0;
    Int64 upTo = 0;
    bool counted = false;
    Integer number = Table->GetRootPage(ActiveIndex);
    for (Integer depth = 1;; ++depth) {
      if (number == 0) {
        below = upTo = total;
        counted = true;
        break;
      }
      if (depth > kMaxPathDepth) RaiseCursorError(ROVADA_INDEXCORRUPT);
      TPage* page = nullptr;
      if (!FWalk.ReadIndexPage(number, page)) break;
      const Integer count = page->GetEntryCount();
      if (page->IsLeaf()) {
        const Integer before = CountEntriesBefore(*page, 1, Low, false);
        const Integer inRange = CountEntriesBefore(*page, 1 + before, High, true);
        Table->ReleaseIndexPage(page);
        below = total + before;
        upTo = below + inRange;
        counted = true;
        break;
      }
      const Integer chosen = 1 + CountEntriesBefore(*page, 2, Low, false);
      // The next child starts above High: it and all after it hold no key of the range.
      if (chosen >= count || CompareKeys(page->GetEntry(chosen + 1), High, KeySize) > 0) {
        total += page->GetKeyCountBefore(chosen);
        number = page->GetEntryPointer(chosen);
        Table->ReleaseIndexPage(page);
        continue;
      }
      const Integer chosenHigh = chosen + CountEntriesBefore(*page, chosen + 1, High, true);
      const Int64 lowTotal = total + page->GetKeyCountBefore(chosen);
      const Int64 highTotal = total + page->GetKeyCountBefore(chosenHigh);
      const Integer lowChild = page->GetEntryPointer(chosen);
      const Integer highChild = page->GetEntryPointer(chosenHigh);
      Table->ReleaseIndexPage(page);
      counted = CountKeysBeforeFrom(lowChild, depth + 1, lowTotal, Low, false, below) &&
                CountKeysBeforeFrom(highChild, depth + 1, highTotal, High, true, upTo);
      break;
    }
    // The table changed under the descent: count again from the root.
    if (counted) return upTo > below ? static_cast<Integer>(upTo - below) : 0;
  }
}

Integer TDataCursor::EstimateComparisonCount(Byte Operator, const TExpToken* Column, Integer Prefix,
                                             const TExpToken* Constant) {
  if (Column == nullptr || IsPhysicalOrder() || NoKeyStatistics) return 0;
  const TFieldDescriptor* field = FindTableFieldDefinition(Column->FieldNumber);
  if (field == nullptr) return 0;
  const bool isString = field->DataType == ftString;
  const bool isNull = Constant == nullptr || Constant->IsNull != 0;
  if (isNull && ((!isString && (Operator == kOpGreater || Operator == kOpLess)) || (isString && Operator == kOpLess)))
    return 0;
  std::vector<Byte> key(kKeyBoundSize, 0);
  if (!isNull) {
    key[0] = 1;
    std::vector<Byte> value(static_cast<size_t>(std::max<Integer>(field->PhysicalSize, 8)) + 1, 0);
    const Integer size = std::min<Integer>(Constant->DataSize(), field->PhysicalSize);
    if (size > 0) std::memcpy(value.data(), Constant->Value(), static_cast<size_t>(size));
    if (isString && field->PhysicalSize > 0) {
      // A text longer than the field is cut on a character boundary.
      const AnsiString text(reinterpret_cast<const char*>(value.data()));
      const AnsiString cut = CutToBytes(text, static_cast<size_t>(field->PhysicalSize - 1));
      std::fill(value.begin(), value.end(), 0);
      std::memcpy(value.data(), cut.data(), cut.size());
    }
    FieldValueToKey(*field, value.data(), key.data() + 1, static_cast<LongWord>(LocaleID), CaseInsensitive);
  }
  const Integer valueSize = GetFieldValueSize(*field);
  auto count = [&](Byte Op, Integer P) {
    std::vector<Byte> low(key);
    std::vector<Byte> high(key);
    BuildKeyBounds(Op, field->DataType, false, isNull, low.data(), high.data(), P, valueSize);
    return CountKeysInRange(low.data(), high.data());
  };
  if (Operator == kOpNotEqual && !isNull) return std::max<Integer>(GetPhysicalCount() - count(kOpEqual, Prefix), 0);
  return count(Operator, Prefix);
}

void TDataCursor::TextSearchKeyBounds(SmallInt FieldNo, const AnsiString& FieldName, const AnsiString& SearchText,
                                      std::vector<TKeyBoundPair>& Bounds) {
  Bounds.clear();
  TLocaleStringList words;
  SplitFieldWords(TableName(), FieldName, true, false, &words, static_cast<Integer>(SearchText.size()),
                  SearchText.c_str());
  for (Integer i = 0; i < words.Count(); ++i) {
    AnsiString word = words.Strings(i);
    if (word.empty() || IsTextIndexStopWord(word)) continue;
    // "*" (0x2A) is below every trail byte, so it always is a character of its own.
    const bool byPrefix = word.back() == '*';
    if (byPrefix) word.pop_back();
    std::vector<Byte> key(kKeyBoundSize, 0);
    BuildTextWordKey(FieldNo, word, 0, key.data());
    Integer prefix = 0;
    if (byPrefix) {
      // The significant part: the field number's two bytes and the word's bytes as the key holds them.
      const Byte* text = key.data() + kTextWordOffset;
      const void* zero = std::memchr(text, 0, kTextWordBytes);
      prefix = 2 + (zero != nullptr ? static_cast<Integer>(static_cast<const Byte*>(zero) - text) : kTextWordBytes);
    }
    TKeyBoundPair bounds{key, key};
    BuildKeyBounds(kOpEqual, ftString, false, false, bounds.first.data(), bounds.second.data(), prefix,
                   kTextIndexWordKeyLength);
    Bounds.push_back(std::move(bounds));
  }
}

Integer TDataCursor::EstimateTextSearchCount(SmallInt FieldNo, const AnsiString& FieldName,
                                             const AnsiString& SearchText) {
  if (!IsTextIndexField(FieldNo)) return 0;
  const Byte saved = ActiveIndex;
  SelectIndex(kTextIndexSlot);
  Integer smallest = 0;
  try {
    std::vector<TKeyBoundPair> bounds;
    TextSearchKeyBounds(FieldNo, FieldName, SearchText, bounds);
    for (size_t i = 0; i < bounds.size(); ++i) {
      const Integer n = CountKeysInRange(bounds[i].first.data(), bounds[i].second.data());
      smallest = i == 0 ? n : std::min(smallest, n);
    }
  } catch (...) {
    SelectIndex(saved);
    throw;
  }
  SelectIndex(saved);
  return smallest;
}
