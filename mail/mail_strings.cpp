#include "mail/mail_strings.h"

#include "base/kana.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// The 1-based position of sub in text at or after from, starting on a character boundary; 0 when absent.
Integer FindFrom(const AnsiString& sub, const AnsiString& text, Integer from) {
  if (sub.empty()) return 0;
  for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    if (Integer(i) + 1 < from) continue;
    if (text.compare(i, sub.size(), sub) == 0) return Integer(i) + 1;
  }
  return 0;
}

// The position and the form of the key that FindTextEitherWidth finds. The mail program looks for the
// half-width form of a double-byte key before the key itself (PosAnyWidth of the base library tries the key
// first), so where a text holds both forms the half-width one is found.
Integer FindEitherWidth(const AnsiString& text, const AnsiString& key, AnsiString& found) {
  if (key.empty()) return 0;
  found = static_cast<Byte>(key[0]) >= 0x80 ? ToHalfWidth(key) : key;
  Integer position = FindFrom(found, text, 1);
  if (position == 0) {
    found = ToFullWidth(found);
    position = FindFrom(found, text, 1);
  }
  // Hiragana, ヲ and ヴ do not come back from their half-width forms; the key as given is looked for last.
  if (position == 0) {
    found = key;
    position = FindFrom(found, text, 1);
  }
  return position;
}

}  // namespace

bool MoveListItem(TStrings* list, Integer from, Integer to) {
  const Integer count = list->Count();
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  list->Move(from, to);
  return true;
}

void OrderValues(Integer& a, Integer& b) {
  if (b == 0) b = a;
  if (a > b) {
    const Integer t = a;
    a = b;
    b = t;
  }
}

AnsiString ReplaceAllText(const AnsiString& text, const AnsiString& old_text, const AnsiString& new_text) {
  return StringReplace(text, old_text, new_text, {rfReplaceAll});
}

Integer FindTextEitherWidth(const AnsiString& text, const AnsiString& key) {
  AnsiString found;
  return FindEitherWidth(text, key, found);
}

AnsiString TextAfterKey(const AnsiString& text, const AnsiString& key) {
  AnsiString found;
  const Integer position = FindEitherWidth(text, key, found);
  if (position == 0) return text;
  return text.substr(position - 1 + found.size());
}

AnsiString TextBetweenMarkers(const AnsiString& start_marker, const AnsiString& end_marker,
                              const AnsiString& text) {
  const Integer start = FindFrom(start_marker, text, 1);
  const Integer end = FindFrom(end_marker, text, 1);
  if (start == 0 || end == 0 || start >= end) return text;
  return Copy(text, start + Length(start_marker), end - start - Length(start_marker));
}

AnsiString DeleteBetweenMarkers(const AnsiString& start_marker, const AnsiString& end_marker,
                                const AnsiString& text) {
  const Integer start = FindFrom(start_marker, text, 1);
  const Integer end = FindFrom(end_marker, text, 1);
  if (start == 0 || end == 0 || start >= end) return text;
  AnsiString result = text;
  Delete(result, start, end + Length(end_marker) - start);
  return result;
}

Integer CountOccurrences(const AnsiString& substring, const AnsiString& text) {
  Integer count = 0;
  for (Integer position = FindFrom(substring, text, 1); position > 0;
       position = FindFrom(substring, text, position + Length(substring))) {
    ++count;
  }
  return count;
}

Integer NthOccurrence(const AnsiString& substring, const AnsiString& text, Integer k) {
  if (k < 0) return 0;
  Integer position = FindFrom(substring, text, 1);
  for (Integer found = 0; position > 0 && found < k; ++found) {
    position = FindFrom(substring, text, position + Length(substring));
  }
  return position;
}

void GetDelimitedField(Integer mode, const AnsiString& delimiter, const AnsiString& text, AnsiString& result,
                       Integer n) {
  result = "";
  const Integer first = FindFrom(delimiter, text, 1);
  if (first == 0) return;
  if (n <= 0) {
    result = mode == kDelimitedFieldGet ? Copy(text, 1, first - 1) : text.substr(first - 1 + delimiter.size());
    return;
  }
  Integer position = first;
  for (Integer i = 1; i < n && position > 0; ++i) position = FindFrom(delimiter, text, position + Length(delimiter));
  if (position == 0) return;
  const Integer part_start = position + Length(delimiter);
  const Integer next = FindFrom(delimiter, text, part_start);
  const AnsiString part = next > 0 ? Copy(text, part_start, next - part_start)
                                   : CutToBytes(text.substr(part_start - 1), 999);
  if (mode == kDelimitedFieldGet) {
    result = part;
  } else {
    result = text;
    Delete(result, part_start, Length(part));
  }
}
