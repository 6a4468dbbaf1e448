/*
 * Implements string lists in two layers: TStrings builds searching, name=value pairs, text formats
 * and file transfer on a few virtual primitives, and TStringList supplies those primitives over a
 * vector of string and object pairs. Loading goes from stream to SetText to Add, so a sorted list
 * places and filters loaded lines like any others. In TStringList a change to the items is
 * bracketed by Changing and Changed, which stay silent while the update count is above 0; bulk
 * operations raise that count so that listeners hear one pair of events. Binary search relies on
 * the order that SetSorted and SetCaseSensitive establish and that positional edits are refused to
 * protect.
 */
#include "platform/rtl/string_list.h"
#include "platform/rtl/format.h"

#include <utility>

#include "platform/rtl/list.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace {

// The zero-based byte index of the first single-byte c in s, or npos.
size_t FindCharCp932(const AnsiString& s, char c) {
  // Stepping by whole characters keeps the second byte of a double-byte character from matching.
  // With '|' (0x7C) as separator, a plain byte search could split a character in half.
  for (size_t i = 0; i < s.size(); i += CharLengthAt(s, i)) {
    if (s[i] == c && !IsLeadByte(s[i])) return i;
  }
  return AnsiString::npos;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// s between quote characters, inner quote characters doubled.
AnsiString QuotedCp932(const AnsiString& s, char quote) {
  // With '"' as the quote, a"b becomes "a""b". ExtractQuotedCp932 reverses this.
  AnsiString result(1, quote);
  for (size_t i = 0; i < s.size();) {
    const size_t n = CharLengthAt(s, i);
    if (n == 1 && s[i] == quote) result += quote;
    result.append(s, i, n);
    i += n;
  }
  result += quote;
  return result;
}

// Reads the quoted item that starts at text[p] (the opening quote) and leaves p just past its closing quote
// (or at the end of an unterminated item, which then runs to the end of the text).
AnsiString ExtractQuotedCp932(const AnsiString& text, size_t& p, char quote) {
  AnsiString result;
  ++p;
  while (p < text.size()) {
    const size_t n = CharLengthAt(text, p);
    if (n == 1 && text[p] == quote) {
      // Two quotes in a row stand for one quote inside the item; a single one ends it. For
      // "a""b",c the result is a"b and p is left on the comma.
      if (p + 1 < text.size() && text[p + 1] == quote) {
        result += quote;
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    result.append(text, p, n);
    p += n;
  }
  return result;
}

}  // namespace

// --- TStrings ---

void TStrings::Put(Integer index, const AnsiString& s) {
  // The object is fetched before Delete removes the entry, so that it can go back beside the new
  // string. Descendants that can replace a string in place override this.
  TObject* object = Objects(index);
  BeginUpdate();
  try {
    Delete(index);
    InsertObject(index, s, object);
  } catch (...) {
    // The update count must come down on the error path too, or change events would stay silent
    // for good.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// This pair of defaults lets a descendant store strings alone: objects read as null and stores are
// ignored.
TObject* TStrings::Objects(Integer /*index*/) const { return nullptr; }

void TStrings::PutObject(Integer /*index*/, TObject* /*object*/) {}

Integer TStrings::Add(const AnsiString& s) {
  const Integer index = Count();
  Insert(index, s);
  return index;
}

// Goes through Add and then PutObject, using the index Add reports. An Add override that calls
// AddObject must therefore override AddObject as well, as TStringList does, or the two would call
// each other forever.
Integer TStrings::AddObject(const AnsiString& s, TObject* object) {
  const Integer index = Add(s);
  PutObject(index, object);
  return index;
}

// Entries go through the virtual AddObject, so the receiving list's own sorting and duplicates
// rules decide where each one lands. Object pointers are copied, not the objects.
void TStrings::AddStrings(const TStrings* strings) {
  BeginUpdate();
  try {
    // The count is taken once, so a list given itself doubles once instead of growing without end.
    const Integer count = strings->Count();
    for (Integer i = 0; i < count; ++i) AddObject(strings->Strings(i), strings->Objects(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::InsertObject(Integer index, const AnsiString& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex) return;
  const AnsiString s = Strings(curIndex);
  TObject* object = Objects(curIndex);
  BeginUpdate();
  try {
    // newIndex counts positions after the removal: moving 0 to 2 in a, b, c first leaves b, c and
    // then appends, giving b, c, a.
    Delete(curIndex);
    InsertObject(newIndex, s, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(Integer index1, Integer index2) {
  // Both strings and both objects are read before anything is written, since the first Put
  // overwrites what the second one needs.
  const AnsiString s1 = Strings(index1), s2 = Strings(index2);
  TObject* o1 = Objects(index1);
  TObject* o2 = Objects(index2);
  BeginUpdate();
  try {
    Put(index1, s2);
    PutObject(index1, o2);
    Put(index2, s1);
    PutObject(index2, o1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return AnsiCompareText(s1, s2);
}

// A linear scan through the virtual comparison, so a descendant changes what counts as equal by
// overriding CompareStrings alone.
Integer TStrings::IndexOf(const AnsiString& s) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (CompareStrings(Strings(i), s) == 0) return i;
  }
  return -1;
}

Integer TStrings::IndexOfName(const AnsiString& name) const {
  for (Integer i = 0; i < Count(); ++i) {
    const AnsiString s = Strings(i);
    const size_t at = FindCharCp932(s, FNameValueSeparator);
    // A line without a separator has no name and is skipped, even when its whole text equals name.
    // A line such as "=x" matches the empty name.
    if (at != AnsiString::npos && CompareStrings(s.substr(0, at), name) == 0) return i;
  }
  return -1;
}

Integer TStrings::IndexOfObject(const TObject* object) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (Objects(i) == object) return i;
  }
  return -1;
}

AnsiString TStrings::Names(Integer index) const {
  const AnsiString s = Strings(index);
  const size_t at = FindCharCp932(s, FNameValueSeparator);
  return at == AnsiString::npos ? AnsiString() : s.substr(0, at);
}

AnsiString TStrings::Values(const AnsiString& name) const {
  const Integer index = IndexOfName(name);
  return index < 0 ? AnsiString() : ValueFromIndex(index);
}

// The lookup ignores case where CompareStrings does, but the line is rebuilt with the name as
// given: setting KEY to 2 over "Key=1" leaves "KEY=2".
void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
  Integer index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  const AnsiString line = name + FNameValueSeparator + value;
  if (index < 0) {
    Add(line);
  } else {
    Put(index, line);
  }
}

AnsiString TStrings::ValueFromIndex(Integer index) const {
  // Accepts the -1 that IndexOfName returns for a missing name.
  if (index < 0) return AnsiString();
  const AnsiString s = Strings(index);
  const size_t at = FindCharCp932(s, FNameValueSeparator);
  // Only the first separator splits, so "a=b=c" has the value "b=c".
  return at == AnsiString::npos ? AnsiString() : s.substr(at + 1);
}

void TStrings::SetValueFromIndex(Integer index, const AnsiString& value) {
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  if (index < 0) {
    // With no line to change, a new one with an empty name is added.
    Add(FNameValueSeparator + value);
    return;
  }
  Put(index, Names(index) + FNameValueSeparator + value);
}

AnsiString TStrings::Text() const {
  AnsiString result;
  for (Integer i = 0; i < Count(); ++i) {
    result += Strings(i);
    result += "\r\n";
  }
  return result;
}

void TStrings::SetText(const AnsiString& text) {
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    while (p < text.size()) {
      // A plain byte scan is enough here: the second byte of a CP932 character is 0x40 or higher
      // and so cannot be CR or LF.
      const size_t start = p;
      while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
      Add(text.substr(start, p - start));
      // Taking one CR and then one LF makes CRLF a single break, while CR CR or LF CR still count
      // as two. "a\r\n\r\nb" gives a, an empty line and b.
      if (p < text.size() && text[p] == '\r') ++p;
      if (p < text.size() && text[p] == '\n') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

AnsiString TStrings::GetDelimited(char delimiter, char quote) const {
  // A lone empty string is written as two quotes, because an empty result already stands for a
  // list with no items and would read back as one.
  if (Count() == 1 && Strings(0).empty()) return AnsiString(2, quote);
  AnsiString result;
  for (Integer i = 0; i < Count(); ++i) {
    const AnsiString s = Strings(i);
    bool needsQuotes = false;
    for (size_t p = 0; p < s.size() && !needsQuotes; p += CharLengthAt(s, p)) {
      if (CharLengthAt(s, p) == 1) {
        // Only single-byte characters are tested, so a second byte that equals the delimiter or
        // the quote does not force quoting.
        needsQuotes = IsBlankOrControl(s[p]) || s[p] == quote || s[p] == delimiter;
      }
    }
    if (i > 0) result += delimiter;
    result += needsQuotes ? QuotedCp932(s, quote) : s;
  }
  return result;
}

// Without strict, blanks separate items as the delimiter does: "a, b c" gives a, b and c. With
// strict only the delimiter separates and blanks belong to the items, so the same text gives "a"
// and " b c".
void TStrings::SetDelimited(const AnsiString& text, char delimiter, char quote, bool strict) {
  auto skipBlanks = [&](size_t& p) {
    if (strict) return;
    while (p < text.size() && IsBlankOrControl(text[p])) ++p;
  };
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    skipBlanks(p);
    while (p < text.size()) {
      AnsiString item;
      if (text[p] == quote) {
        // Text glued to the closing quote is not part of this item: the loop reads it as the next one.
        item = ExtractQuotedCp932(text, p, quote);
      } else {
        // The item may be empty when a delimiter stands here: ",a" gives an empty item and then a.
        const size_t start = p;
        while (p < text.size() && text[p] != delimiter && (strict || !IsBlankOrControl(text[p]))) {
          p += CharLengthAt(text, p);
        }
        item = text.substr(start, p - start);
      }
      Add(item);
      skipBlanks(p);
      if (p < text.size() && text[p] == delimiter) {
        // A delimiter at the very end announces one more, empty item. The loop would stop before
        // reading it, so it is added here: "a," gives a and "".
        if (p + 1 == text.size()) Add(AnsiString());
        ++p;
        skipBlanks(p);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

AnsiString TStrings::CommaText() const { return GetDelimited(',', '"'); }

void TStrings::SetCommaText(const AnsiString& text) { SetDelimited(text, ',', '"', false); }

AnsiString TStrings::DelimitedText() const { return GetDelimited(FDelimiter, FQuoteChar); }

void TStrings::SetDelimitedText(const AnsiString& text) {
  SetDelimited(text, FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
  // The file is opened before the list is touched, so a failed open leaves the old contents in
  // place.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

void TStrings::LoadFromStream(TStream* stream) {
  const Int64 size = stream->Size() - stream->Position();
  // A position past the end gives a negative size, which is treated as nothing to read. The list
  // is then cleared by SetText.
  AnsiString text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  // The bytes are all read before SetText clears the list, so a read error also keeps the old
  // contents.
  if (!text.empty()) stream->ReadBuffer(&text[0], static_cast<Integer>(text.size()));
  SetText(text);
}

void TStrings::SaveToStream(TStream* stream) const {
  const AnsiString text = Text();
  stream->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

void TStrings::BeginUpdate() {
  // The hook runs before the count rises, because Changing is silent once the count is above 0.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // A call without a matching BeginUpdate is ignored, so the count cannot go negative.
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  // Lowering the count first lets the hook's Changed reach the listener.
  if (FUpdateCount == 0) SetUpdateState(false);
}

bool TStrings::Equals(const TStrings* strings) const {
  if (strings->Count() != Count()) return false;
  for (Integer i = 0; i < Count(); ++i) {
    if (Strings(i) != strings->Strings(i)) return false;
  }
  return true;
}

void TStrings::Assign(const TStrings* source) {
  // Clear would otherwise empty the source before it is copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    // The format properties are copied directly; sorting, duplicates and ownership settings of the
    // receiving list stay as they are.
    FNameValueSeparator = source->FNameValueSeparator;
    FDelimiter = source->FDelimiter;
    FQuoteChar = source->FQuoteChar;
    FStrictDelimiter = source->FStrictDelimiter;
    AddStrings(source);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// --- TStringList ---

TStringList::~TStringList() {
  // The handlers are dropped first, so nothing that happens while the objects are freed can call
  // into a listener with a half-destroyed list.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects) {
    for (Item& item : FList) delete item.Object;
  }
}

void TStringList::Error(const char* msg, Integer data) { throw EStringListError(Format(msg, {data})); }

void TStringList::CheckIndex(Integer index) const {
  if (index < 0 || index >= Count()) Error(rtl_msg::SListIndexError, index);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  // Runs while the update count is still 0 (BeginUpdate) or already back at 0 (EndUpdate).
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

// Searching, sorting and name lookup all come through here, so the case setting applies to them
// alike.
int TStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

AnsiString TStringList::Strings(Integer index) const {
  CheckIndex(index);
  return FList[index].String;
}

void TStringList::Put(Integer index, const AnsiString& s) {
  // Replacing a string in place could break the order that Find depends on. Callers change a
  // sorted list with Delete and Add instead.
  if (FSorted) Error(rtl_msg::SSortedListError, 0);
  CheckIndex(index);
  Changing();
  FList[index].String = s;
  Changed();
}

TObject* TStringList::Objects(Integer index) const {
  CheckIndex(index);
  return FList[index].Object;
}

void TStringList::PutObject(Integer index, TObject* object) {
  CheckIndex(index);
  Changing();
  TObject* old = FList[index].Object;
  FList[index].Object = object;
  // An owning list frees what it no longer holds, as Delete does.
  if (FOwnsObjects && old != object) delete old;
  Changed();
}

Integer TStringList::Add(const AnsiString& s) { return AddObject(s, nullptr); }

Integer TStringList::AddObject(const AnsiString& s, TObject* object) {
  // Count() is the append position for an unsorted list. On a sorted one Find overwrites it, with
  // the match or, when there is none, with the insertion place.
  Integer index = Count();
  if (FSorted && Find(s, index)) {
    // The existing entry is kept and its index returned; the object passed in is not stored, so it
    // remains the caller's.
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) Error(rtl_msg::SDuplicateString, 0);
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(Integer index, const AnsiString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(Integer index, const AnsiString& s, TObject* object) {
  if (FSorted) Error(rtl_msg::SSortedListError, 0);
  // Index Count() is allowed here, unlike in CheckIndex, and appends.
  if (index < 0 || index > Count()) Error(rtl_msg::SListIndexError, index);
  InsertItem(index, s, object);
}

// The common end of adding and inserting. It checks neither the index nor the order, so callers
// must have done both.
void TStringList::InsertItem(Integer index, const AnsiString& s, TObject* object) {
  Changing();
  FList.insert(FList.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Delete(Integer index) {
  CheckIndex(index);
  Changing();
  TObject* object = FList[index].Object;
  // The entry leaves the list before its object is freed, so a destructor that looks at the list
  // does not find a dangling pointer.
  FList.erase(FList.begin() + index);
  if (FOwnsObjects) delete object;
  Changed();
}

void TStringList::Move(Integer curIndex, Integer newIndex) {
  if (FSorted) Error(rtl_msg::SSortedListError, 0);
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Changing();
  // The whole item moves, string and object together, and nothing is freed even in an owning list.
  // The inherited version would go through Delete, which frees the object.
  Item item = std::move(FList[curIndex]);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, std::move(item));
  Changed();
}

void TStringList::Exchange(Integer index1, Integer index2) {
  if (FSorted) Error(rtl_msg::SSortedListError, 0);
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  // Swapping whole items keeps owned objects alive, where storing them one at a time through
  // PutObject would free the one replaced.
  std::swap(FList[index1], FList[index2]);
  Changed();
}

void TStringList::Clear() {
  // An empty list raises no events, since nothing changes.
  if (FList.empty()) return;
  Changing();
  std::vector<Item> old;
  // The items are moved out first, so the list is already empty while the object destructors run.
  old.swap(FList);
  if (FOwnsObjects) {
    for (Item& item : old) delete item.Object;
  }
  Changed();
}

Integer TStringList::IndexOf(const AnsiString& s) const {
  // An unsorted list needs the linear scan, as halving it would miss items.
  if (!FSorted) return TStrings::IndexOf(s);
  Integer index;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(const AnsiString& s, Integer& index) const {
  bool found = false;
  Integer lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    // Written this way the midpoint cannot overflow, as lo + hi could.
    const Integer mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(FList[mid].String, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A match also moves hi down, so with dupAccept the search goes on to the left. Looking for
      // b in a, b, b, c: mid 1 matches and hi becomes 0, mid 0 is smaller and lo becomes 1, so the
      // result is index 1. Otherwise lo = mid passes the lowered hi and ends the loop on the
      // match.
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With duplicates allowed keep halving towards the first of the equal strings.
        if (FDuplicates != dupAccept) lo = mid;
      }
    }
  }
  // Without a match lo is the first place whose string is not smaller than s, which is Count()
  // when s sorts after them all.
  index = lo;
  return found;
}

void TStringList::Reorder(const std::function<int(Integer, Integer)>& compare) {
  if (Count() < 2) return;
  Changing();
  const std::vector<Integer> order = SortedOrder(Count(), compare);
  std::vector<Item> sorted;
  sorted.reserve(FList.size());
  // order[k] is the old index of the item that goes to place k: 2, 0, 1 turns b, c, a into a, b,
  // c. Moving the items is possible only now, because compare reads them while the order is
  // computed.
  for (Integer index : order) sorted.push_back(std::move(FList[index]));
  FList.swap(sorted);
  Changed();
}

void TStringList::Sort() {
  if (FSorted) return;
  Reorder([this](Integer a, Integer b) { return CompareStrings(FList[a].String, FList[b].String); });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (FSorted) return;
  // The list stays as it is while the order is worked out, so compare reads the items at the indexes it
  // is given.
  Reorder([this, &compare](Integer a, Integer b) { return compare(this, a, b); });
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == FSorted) return;
  // Sort has to run before the flag is set, since it returns at once on a sorted list. Switching
  // sorting off leaves the items in their present order.
  if (sorted) Sort();
  FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == FCaseSensitive) return;
  FCaseSensitive = caseSensitive;
  // Find's binary search is only right on a list sorted by the comparison it uses.
  if (FSorted) {
    // Reorder is called directly because Sort does nothing while FSorted is set.
    Reorder([this](Integer a, Integer b) { return CompareStrings(FList[a].String, FList[b].String); });
  }
}
