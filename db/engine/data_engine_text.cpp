// The text-index part of the engine object: default stop words and character sets, the filter hooks and
// the splitting of texts into words.
#include <cstdint>

#include "db/engine/data_engine.h"
#include "db/storage/locale_string_list.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"

namespace {

// Repeat counting in SplitTextIndexWords stops here: a word met 65536 times is still stored as
// 65535.
constexpr Integer kMaxWordCount = 65535;

}  // namespace

// ---- Text indexes ----

void TDataEngine::GetTextIndexDefaults(TStrings* StopWords, TCharSet& SpaceChars, TCharSet& IncludeChars) {
  static const char* const kStopWords[] = {"A",  "AN", "AND",  "BE",  "FOR",  "HOW",   "IN",  "IS",
                                           "IT", "OF", "ON",   "OR",  "THAT", "THE",   "THIS", "TO",
                                           "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  // A caller that wants the character sets alone may pass null; otherwise the earlier content of
  // the list is replaced.
  if (StopWords != nullptr) {
    StopWords->Clear();
    for (const char* w : kStopWords) StopWords->Add(w);
  }
  SpaceChars = GetDefaultSpaceChars();
  IncludeChars = GetDefaultIncludeChars();
}

TCharSet TDataEngine::GetDefaultSpaceChars() {
  TCharSet set;
  // The loop starts at 1, so byte 0 is not a space character; bytes 1 to 32 are, whatever
  // IsDefaultSpaceChar says.
  for (int c = 1; c < 256; ++c) {
    if (c <= 32 || IsDefaultSpaceChar(static_cast<char>(c))) set.Include(static_cast<Byte>(c));
  }
  return set;
}

TCharSet TDataEngine::GetDefaultIncludeChars() {
  TCharSet set;
  for (int c = 0; c < 256; ++c) {
    if (IsIdentChar(static_cast<char>(c))) set.Include(static_cast<Byte>(c));
  }
  return set;
}

AnsiString TDataEngine::DoTextIndexFilter(const AnsiString& TableName, const AnsiString& FieldName,
                                          const AnsiString& Text) {
  if (!FTextIndexFilterHook) return Text;
  // The hook edits a copy, so an exception after a partial change still returns the untouched
  // Text.
  AnsiString changed = Text;
  try {
    FTextIndexFilterHook(TableName, FieldName, changed);
  } catch (...) {
    // A failing filter leaves the text as it was.
    return Text;
  }
  return changed;
}

bool TDataEngine::DoTextIndexTokenFilter(const AnsiString& TableName, const AnsiString& FieldName,
                                         const AnsiString& Word) {
  // Preset to true, so a hook that leaves it alone keeps the word.
  bool include = true;
  if (!FTextIndexTokenFilterHook) return true;
  try {
    FTextIndexTokenFilterHook(TableName, FieldName, Word, include);
  } catch (...) {
    return true;
  }
  return include;
}

// Scans the bytes once, gathering a word until a space character or the end of the text hands it
// to finish. An entry carries a number in its object slot: the occurrences with CountMode,
// otherwise the 0-based byte offset of the first one. With letters included, the blank as space
// and no word filtered out, "ab cd ab" gives ab 2 and cd 1 in CountMode, else ab 0 and cd 3.
void TDataEngine::SplitTextIndexWords(const AnsiString& TableName, const AnsiString& FieldName, bool Wildcards,
                                      bool CountMode, const TCharSet& IncludeChars, const TCharSet& SpaceChars,
                                      TLocaleStringList* Words, const AnsiString& Text) {
  Words->Clear();
  AnsiString word;
  Integer wordStart = 0;
  auto finish = [&]() {
    if (word.empty()) return;
    if (DoTextIndexTokenFilter(TableName, FieldName, word)) {
      Integer index = 0;
      if (Words->Find(word, index)) {
        if (CountMode) {
          const Integer n = TextIndexWordNumber(Words, index);
          if (n < kMaxWordCount) {
            Words->PutObject(index, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(n + 1)));
          }
        }
      } else {
        const Integer number = CountMode ? 1 : wordStart;
        Words->AddObject(word, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(number)));
      }
    }
    word.clear();
  };
  const Integer n = static_cast<Integer>(Text.size());
  for (Integer i = 0; i < n;) {
    const Byte c = static_cast<Byte>(Text[i]);
    const bool wildcard = Wildcards && c == '*';
    // A double-byte character is one unit: its trail byte (which may look like "\" or "@") is never tested.
    const Integer width = (IsLeadByte(Text[i]) && i + 1 < n) ? 2 : 1;
    if (width == 1 && SpaceChars.Contains(c) && !wildcard) {
      finish();
      i += 1;
      continue;
    }
    // A character in neither set is dropped without ending the word: with "-" in neither, "a-b"
    // becomes "ab". A double-byte character is judged by its lead byte alone.
    if (IncludeChars.Contains(c) || wildcard) {
      if (word.empty()) wordStart = i;
      if (static_cast<Integer>(word.size()) + width <= kMaxTextIndexWordLength) word.append(Text, i, width);
    }
    i += width;
  }
  finish();
}

Integer TDataEngine::TextIndexWordNumber(const TLocaleStringList* Words, Integer Index) {
  // The slot holds the number itself, not an address, so it must not be dereferenced or freed.
  return static_cast<Integer>(reinterpret_cast<std::intptr_t>(Words->Objects(Index)));
}
