/*
 * Splits text at a separator character, at a separator string or by comma list rules, into arrays,
 * string lists or vectors. Most single-character splits rest on SeparatorOffsets and Fields, which
 * step by whole characters. SplitSepCount, SplitFieldCount, GetToken, SplitToStrings and
 * MaxFieldLength work through the shared array Tokens, so each of these calls replaces what the
 * one before left there. The functions differ mainly in how they treat blanks, a last empty field
 * and too many fields.
 */
#include "base/text_split.h"

#include <vector>

#include "base/text_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

// Holds the fields of the latest split made through SplitSepCount; copy what must outlive the next
// one.
AnsiString Tokens[kTokensHigh + 1];

namespace {

constexpr Integer kMaxSeparators = 300;

[[noreturn]] void RangeError() { throw ERangeError(rtl_msg::SRangeError); }

// The zero-based byte offsets of every single-byte sep in text.
std::vector<size_t> SeparatorOffsets(char sep, const AnsiString& text) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    // The second byte of a double-byte character can equal sep, as with "|"; stepping by character
    // length keeps it from being taken for a separator.
    if (text[i] == sep && CharLengthAt(text, i) == 1) offsets.push_back(i);
  }
  return offsets;
}

// The fields of text at sep (n separators give n + 1 fields).
std::vector<AnsiString> Fields(char sep, const AnsiString& text) {
  std::vector<AnsiString> fields;
  size_t start = 0;
  for (size_t offset : SeparatorOffsets(sep, text)) {
    fields.push_back(text.substr(start, offset - start));
    start = offset + 1;
  }
  // Added even when empty, so "a," gives "a" and "".
  fields.push_back(text.substr(start));
  return fields;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
// control characters.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads the double-quoted item whose opening quote is at s[i] into item ("" inside is one quote); returns the
// index after the closing quote, or the end of an unclosed item.
size_t ReadQuoted(const AnsiString& s, size_t i, AnsiString& item) {
  ++i;
  while (i < s.size()) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        item += '"';
        i += 2;
        continue;
      }
      return i + 1;
    }
    const size_t len = CharLengthAt(s, i);
    item.append(s, i, len);
    i += len;
  }
  return i;
}

// Appends the characters from s[i] up to the next "," (or the end) to item; returns the index of that ",".
size_t ReadToComma(const AnsiString& s, size_t i, AnsiString& item) {
  while (i < s.size() && s[i] != ',') {
    const size_t len = CharLengthAt(s, i);
    item.append(s, i, len);
    i += len;
  }
  return i;
}

// Clears list and adds every part of text before an occurrence of separator; returns the rest after the
// last one (the whole text for an empty separator).
AnsiString AddPartsBeforeSeparators(const AnsiString& text, TStrings* list, const AnsiString& separator) {
  list->Clear();
  AnsiString rest = text;
  if (separator.empty()) return rest;
  // AnsiPos counts from 1 and gives 0 for no match. For "a--b" and "--" p is 2: "a" is added, 3
  // bytes are erased and "b" is left.
  for (Integer p = AnsiPos(separator, rest); p > 0; p = AnsiPos(separator, rest)) {
    list->Add(rest.substr(0, p - 1));
    rest.erase(0, p - 1 + separator.size());
  }
  return rest;
}

}  // namespace

// The result is the number of separators, which is also the index of the last field: "a,b,c" gives
// 2 and fills 0 to 2. The array needs highIndex + 1 elements, and text must not be one of them, as
// they are cleared before it is read.
Integer SplitToArray(char sep, const AnsiString& text, AnsiString* array, Integer highIndex) {
  for (Integer i = 0; i <= highIndex; ++i) array[i].clear();
  if (text.empty()) return 0;
  const AnsiString trimmed = WideTrim(text);
  const std::vector<size_t> offsets = SeparatorOffsets(sep, trimmed);
  const Integer count = static_cast<Integer>(offsets.size());
  // count separators need count + 1 elements, so count equal to highIndex just fits. Beyond
  // kMaxSeparators the error comes however large the array is.
  if (count > kMaxSeparators || count > highIndex) RangeError();
  const std::vector<AnsiString> fields = Fields(sep, trimmed);
  for (Integer i = 0; i <= count; ++i) array[i] = fields[i];
  return count;
}

Integer SplitSepCount(char sep, const AnsiString& text) { return SplitToArray(sep, text, Tokens, kTokensHigh); }

Integer SplitFieldCount(char sep, const AnsiString& text) {
  const Integer separators = SplitSepCount(sep, text);
  // A last empty field is not counted: "a,b" and "a,b," both give 2, and an empty text gives 0.
  return Tokens[separators].empty() ? separators : separators + 1;
}

AnsiString GetToken(char sep, const AnsiString& text, Integer n) {
  SplitSepCount(sep, text);
  // An n past the last field gives an empty text, since the split cleared the unused elements.
  return n >= 0 && n <= kTokensHigh ? Tokens[n] : AnsiString();
}

TStrings* SplitToStrings(char sep, const AnsiString& text, TStrings* strings) {
  const Integer separators = SplitSepCount(sep, text);
  strings->Clear();
  // An empty text still adds one empty line, whereas SplitFields returns no field for it.
  for (Integer i = 0; i <= separators; ++i) strings->Add(Tokens[i]);
  return strings;
}

std::vector<AnsiString> SplitFields(char sep, const AnsiString& text) {
  if (text.empty()) return {};
  return Fields(sep, WideTrim(text));
}

AnsiString CutLineComment(const AnsiString& text) {
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    // Blanks before the apostrophe stay: "x = 1 ' note" becomes "x = 1 ".
    if (text[i] == '\'') return text.substr(0, i);
  }
  return text;
}

Integer SplitToArrayCount(char sep, const AnsiString& text, AnsiString* array, Integer limit, Integer highIndex) {
  for (Integer i = 0; i <= highIndex; ++i) array[i].clear();
  if (text.empty()) return 0;
  std::vector<AnsiString> fields = Fields(sep, text);
  // Just one empty field is dropped at the end: "a,b," gives 2 fields, and "a,," gives "a" and "".
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  const Integer capacity = highIndex + 1;
  const Integer wanted = limit > 0 ? limit : capacity;
  Integer stored = 0;
  for (const AnsiString& field : fields) {
    // Tested before the capacity, so fields beyond the limit are left out without an error. With
    // limit 0 wanted equals capacity and surplus fields are dropped too; the range error needs a
    // limit above the capacity.
    if (stored == wanted) break;
    if (stored == capacity) RangeError();
    array[stored++] = Trim(field);
  }
  return stored;
}

Integer SplitIntoArray(char sep, const AnsiString& text, AnsiString* array, Integer highIndex) {
  return SplitToArrayCount(sep, text, array, 0, highIndex);
}

// Splits at the first separator alone: "a=b=c" gives "a" for side 1 and "b=c" for any other side.
// Without a separator both sides get the whole text, untrimmed.
AnsiString SplitPairPart(char sep, const AnsiString& text, Integer side) {
  const std::vector<size_t> offsets = SeparatorOffsets(sep, text);
  if (offsets.empty()) return text;
  return side == 1 ? Trim(text.substr(0, offsets[0])) : Trim(text.substr(offsets[0] + 1));
}

Integer SplitByString(const AnsiString& text, TStrings* list, const AnsiString& separator) {
  // The call clears and fills the list before the rest is added. The rest goes in even when empty,
  // so "a,b," gives three items here and two in SplitToList.
  list->Add(AddPartsBeforeSeparators(text, list, separator));
  return list->Count();
}

void SplitToList(const AnsiString& separator, const AnsiString& text, TStrings* list) {
  const AnsiString rest = AddPartsBeforeSeparators(text, list, separator);
  if (!rest.empty()) list->Add(rest);
}

Integer SplitCommaList(const AnsiString& text, TStrings* list) {
  list->Clear();
  AnsiString s;
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    // Single-byte "%" characters are removed before the items are read, inside quotes as well.
    if (CharLengthAt(text, i) == 1 && text[i] == '%') continue;
    s.append(text, i, CharLengthAt(text, i));
  }
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    AnsiString item;
    if (i < s.size() && s[i] == '"') i = ReadQuoted(s, i, item);
    // Also runs after a quoted item, so text behind the closing quote is joined to it: "a" in
    // quotes followed by b gives ab.
    i = ReadToComma(s, i, item);
    list->Add(item);
    if (i < s.size()) ++i;  // the comma; a final one adds no empty item
  }
  return list->Count();
}

void SetCommaTextKeepBlanks(TStrings* strings, const AnsiString& text) {
  strings->BeginUpdate();
  strings->Clear();
  size_t i = 0;
  // Tells a last comma from the end of the text: "a," gives "a" and an empty item, while an empty
  // text gives none.
  bool more = !text.empty();
  while (more) {
    while (i < text.size() && IsControlOrBlank(text[i]) && text[i] != ' ') ++i;
    AnsiString item;
    // Spaces are not skipped above, so a quote after a space is ordinary text and stays in the
    // item.
    if (i < text.size() && text[i] == '"') {
      i = ReadQuoted(text, i, item);
      AnsiString after;
      i = ReadToComma(text, i, after);  // nothing belongs after the closing quote
    } else {
      i = ReadToComma(text, i, item);
      while (!item.empty() && IsControlOrBlank(item.back()) && item.back() != ' ') item.pop_back();
    }
    strings->Add(item);
    more = i < text.size();
    if (more) ++i;
  }
  strings->EndUpdate();
}

AnsiString CommaToLines(const AnsiString& text) {
  AnsiString out;
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    if (CharLengthAt(text, i) == 1 && text[i] == ',') out += "\r\n";
    else out.append(text, i, CharLengthAt(text, i));
  }
  return out;
}

Integer MaxFieldLength(const AnsiString& text) {
  const Integer separators = SplitSepCount(',', text);
  Integer longest = 0;
  for (Integer i = 0; i < separators; ++i) longest = std::max(longest, Length(Tokens[i]));
  return longest;
}

// Blanks are taken out first because SetCommaText also splits at them: "x, a b" becomes "x,ab",
// where "ab" has index 1. The item is compared as given, so it must come without blanks. The
// result is -1 when it is not found.
Integer IndexInCommaText(const AnsiString& commaText, const AnsiString& item) {
  AnsiString compact;
  for (size_t i = 0; i < commaText.size(); i += CharLengthAt(commaText, i)) {
    if (CharLengthAt(commaText, i) == 1 && commaText[i] == ' ') continue;
    compact.append(commaText, i, CharLengthAt(commaText, i));
  }
  TStringList list;
  list.SetCommaText(compact);
  return list.IndexOf(item);
}
