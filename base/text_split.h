// Splitting texts into fields, mostly at ",": the shared token array Tokens that the comma splitters fill,
// the trimmed array splitters, pair splitting at "=", splitting at separator texts, comma lists and field
// lengths. Separators are single ASCII characters and are found only as whole characters of the CP932 text.
// Tokens is program-wide state of the main thread: read it right after the split, the next one overwrites it.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

class TStrings;

constexpr Integer kTokensHigh = 100;
// The fields of the last split by SplitSepCount, SplitFieldCount, GetToken or SplitToStrings.
extern AnsiString Tokens[kTokensHigh + 1];

// Clears array[0..highIndex] and fills it with the fields of text at sep, untrimmed, an empty field kept;
// the text itself is first trimmed of half- and full-width blanks. Returns the number of separators; 0 for
// an empty text. An apostrophe is data like any other character (CutLineComment strips comments of
// commented text files). More than 300 separators, or more fields than array[0..highIndex] holds, raise
// ERangeError with nothing written past the array.
// REQUIRES: array holds highIndex + 1 texts.
Integer SplitToArray(char sep, const AnsiString& text, AnsiString* array, Integer highIndex);

// SplitToArray into Tokens: the number of separators.
Integer SplitSepCount(char sep, const AnsiString& text);
// The same split: the number of fields, an empty last field not counted ("a,b," has 2).
Integer SplitFieldCount(char sep, const AnsiString& text);
// Field n (from 0) of the same split; "" for n outside the fields.
AnsiString GetToken(char sep, const AnsiString& text, Integer n);
// Clears strings and adds every field of the same split, an empty last field included; returns strings.
TStrings* SplitToStrings(char sep, const AnsiString& text, TStrings* strings);

// The fields of the same split without any limit on their number (rows of cells may be wider than Tokens):
// none for an empty text, else one more than there are separators.
std::vector<AnsiString> SplitFields(char sep, const AnsiString& text);

// The text before its first "'" (a comment of a commented text file), for callers that read such files.
AnsiString CutLineComment(const AnsiString& text);

// Fields trimmed of blanks and control characters into array[0..highIndex], stopping after limit fields
// (0: as many as the array holds); a text that ends with sep has no empty last field. Returns the number of
// fields stored; 0 for an empty text. A limit beyond the array with more fields than the array holds raises
// ERangeError. REQUIRES: array holds highIndex + 1 texts.
Integer SplitToArrayCount(char sep, const AnsiString& text, AnsiString* array, Integer limit, Integer highIndex);
Integer SplitIntoArray(char sep, const AnsiString& text, AnsiString* array, Integer highIndex);

// side 1: the trimmed part before the first sep; any other side: the trimmed part after it. The whole text
// unchanged when it holds no sep.
AnsiString SplitPairPart(char sep, const AnsiString& text, Integer side);

// Clears list and adds every part between occurrences of separator, then the rest (possibly empty); returns
// the number of parts. An empty separator gives the whole text as one part.
Integer SplitByString(const AnsiString& text, TStrings* list, const AnsiString& separator);
// Clears list and adds every part before an occurrence of separator, then the rest when it is not empty.
void SplitToList(const AnsiString& separator, const AnsiString& text, TStrings* list);

// Removes every "%", then splits at ","; blanks at the start of an item are skipped, an item may be
// double-quoted (holding commas; "" inside is one quote), an empty item between commas is kept and an
// empty item after a final comma is not. Clears list; returns the number of items.
Integer SplitCommaList(const AnsiString& text, TStrings* list);
// Comma text in which only "," separates: blanks stay inside items, a double-quoted item may hold commas
// ("" inside is one quote), control characters around items are skipped. Replaces the contents of strings.
void SetCommaTextKeepBlanks(TStrings* strings, const AnsiString& text);

// Every "," replaced by "\r\n".
AnsiString CommaToLines(const AnsiString& text);
// The greatest byte length of the fields before the last ","; 0 for a text without ",". Splits into Tokens.
Integer MaxFieldLength(const AnsiString& text);
// The index of item in the list made from commaText with every half-width blank removed, ignoring ASCII
// case; -1 when absent.
Integer IndexInCommaText(const AnsiString& commaText, const AnsiString& item);
