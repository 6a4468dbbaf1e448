// The mail program's own string and string-list routines: searching for a key in either character width,
// texts between markers, counting occurrences, delimited fields (the account file's password field) and moving
// list items. Positions are 1-based byte indexes; every search matches whole CP932 characters only, so a trail
// byte is never taken for an ASCII character. Pure functions, safe on any thread for lists they alone use.
#pragma once

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// Moves the item from one index to the other; false when either index is out of range.
bool MoveListItem(TStrings* list, Integer from, Integer to);

// A b of 0 takes a's value; then the two are swapped when a is larger.
void OrderValues(Integer& a, Integer& b);

// Every occurrence of old_text replaced by new_text, the search going on after each inserted text. An empty
// old_text replaces nothing.
AnsiString ReplaceAllText(const AnsiString& text, const AnsiString& old_text, const AnsiString& new_text);

// The position of the key in the text, 0 when absent or when the key is empty. A key starting with a byte of
// 0x80 or above is first looked for in its half-width form (ToHalfWidth of the base library); a key not found
// is looked for in its full-width form (ToFullWidth), and then as it was given.
Integer FindTextEitherWidth(const AnsiString& text, const AnsiString& key);

// The text after the first occurrence of the key (found as FindTextEitherWidth finds it); the whole text when
// the key is absent.
AnsiString TextAfterKey(const AnsiString& text, const AnsiString& key);

// The text between the first start marker and the first end marker when the start marker comes first; the
// whole text otherwise.
AnsiString TextBetweenMarkers(const AnsiString& start_marker, const AnsiString& end_marker, const AnsiString& text);
// The text without the part from the first start marker through the end of the first end marker when the
// start marker comes first; the whole text otherwise.
AnsiString DeleteBetweenMarkers(const AnsiString& start_marker, const AnsiString& end_marker,
                                const AnsiString& text);

// The number of non-overlapping occurrences, found from the left; 0 for an empty substring.
Integer CountOccurrences(const AnsiString& substring, const AnsiString& text);

// The position of occurrence number k + 1 (non-overlapping, from the left); 0 when there are not that many or
// k is negative.
Integer NthOccurrence(const AnsiString& substring, const AnsiString& text, Integer k);

constexpr Integer kDelimitedFieldDelete = 0;
constexpr Integer kDelimitedFieldGet = 1;

// For n of 1 or more: the part after the n-th delimiter up to the next one (to the end, at most 999 bytes cut
// on a character boundary, when there is no next one); mode 1 gives that part, mode 0 the text with that part
// deleted. For n of 0 or below: mode 1 gives the part before the first delimiter, mode 0 the text after it.
// Without the delimiters needed the result is empty.
void GetDelimitedField(Integer mode, const AnsiString& delimiter, const AnsiString& text, AnsiString& result,
                       Integer n);
