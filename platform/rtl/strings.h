// The runtime's AnsiString routines over CP932 text: Copy, Pos, Trim, case mapping, comparison, replacing,
// quoting and the MBCS helpers (ByteType, LastDelimiter...). Positions are 1-based byte indexes as in Pascal.
// Every routine steps over whole characters, so the trail byte of a double-byte character (0x5C in 表, ソ, 能)
// is never taken for an ASCII character. All functions are pure and safe to call from any thread.
#pragma once

#include <initializer_list>

#include "platform/rtl/mbcs.h"
#include "platform/rtl/sys_types.h"

// --- Basic routines (bytes) ---

inline Integer Length(const AnsiString& s) { return static_cast<Integer>(s.size()); }

// Up to count bytes from 1-based index. index < 1 acts as 1; count past the end stops at the end; count <= 0
// or index past the end gives "".
AnsiString Copy(const AnsiString& s, Integer index, Integer count);

// The 1-based byte index of the first occurrence of sub in s; 0 when missing or when sub is empty.
// A byte search: AnsiPos is the one that respects character boundaries.
Integer Pos(const AnsiString& sub, const AnsiString& s);

// Removes up to count bytes from 1-based index; does nothing when index is outside 1..Length(s) or count <= 0.
void Delete(AnsiString& s, Integer index, Integer count);

// Inserts source before 1-based index; index < 1 inserts at the front, past the end appends.
void Insert(const AnsiString& source, AnsiString& s, Integer index);

// Remove the bytes <= ' ' (blanks and control characters) at both ends, the front, or the back.
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);

// count copies of c; "" for count <= 0.
AnsiString StringOfChar(char c, Integer count);

// --- ASCII case and comparison ---
// Only single-byte 'a'..'z' / 'A'..'Z' change or fold; the bytes of a double-byte character are left alone
// (a trail byte such as 0x61 is not the letter 'a').

AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);

// The difference of the first differing bytes (as unsigned values), or of the lengths when one string is a
// prefix of the other; 0 when equal. CompareText folds ASCII letters to upper case first.
Integer CompareStr(const AnsiString& s1, const AnsiString& s2);
Integer CompareText(const AnsiString& s1, const AnsiString& s2);
bool SameStr(const AnsiString& s1, const AnsiString& s2);
bool SameText(const AnsiString& s1, const AnsiString& s2);

// --- MBCS-aware routines ---

// Pos that matches only whole characters: a match starts and ends on a character boundary of s, so "\" is
// not found in "表" (whose trail byte is 0x5C).
Integer AnsiPos(const AnsiString& sub, const AnsiString& s);

// Case mapping of the single-byte ASCII letters; double-byte characters (also full-width letters) unchanged.
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);

// Comparison as the user locale orders the text the program holds: through the collation the platform
// installs (SetAnsiCollation; AnsiCompareStr keeps case, AnsiCompareText ignores it). Without one, by this
// rule of bytes:
//  1. Compare character by character, an ASCII letter weighing as its upper-case byte (so 'a' and 'A' weigh
//     0x41, and letters sort between '@' and '['), every other character as its CP932 bytes (unsigned);
//     a string that is a prefix of the other sorts first.
//  2. AnsiCompareStr only: when step 1 finds the strings equal, the first letter whose case differs decides,
//     lower case first. So "a" < "A" < "b" < "B", and "ab" < "aB" < "Ab".
// Results are -1, 0 or 1. AnsiSameStr is byte equality; AnsiSameText is AnsiCompareText = 0, except that two
// ASCII texts are the same exactly when they differ only in the case of letters (every collation agrees).
Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2);
Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2);
bool AnsiSameStr(const AnsiString& s1, const AnsiString& s2);
bool AnsiSameText(const AnsiString& s1, const AnsiString& s2);

// A collation of the user locale: -1, 0 or 1 as s1 sorts before, with or after s2, the case of letters
// ignored when ignoreCase is set. It must be a total order that any thread may call.
using TAnsiCollation = Integer (*)(const AnsiString& s1, const AnsiString& s2, bool ignoreCase);

// A key of s for the order of AnsiCompareText under the collation it comes with: two keys compared as unsigned
// bytes (std::string's compare) order their texts as AnsiCompareText does, and are equal exactly when it
// says 0. False when there is no key (the texts are then compared).
using TAnsiCollationKey = bool (*)(const AnsiString& s, AnsiString& key);

// Makes collation the order of AnsiCompareStr and AnsiCompareText (nullptr: the byte rule above) and returns
// the one it replaces; key, when given, makes the keys of AnsiCompareTextKey under it. The runtime knows no
// locale; the platform installs its collation as a program starts. The byte-wise CompareStr and CompareText
// never use it.
TAnsiCollation SetAnsiCollation(TAnsiCollation collation, TAnsiCollationKey key = nullptr);
// The collation installed now (nullptr: the byte rule). Keys made under another one are of no use.
TAnsiCollation CurrentAnsiCollation();
// The key of s for AnsiCompareText under the collation installed now (see TAnsiCollationKey); the byte rule
// always has one. A sorted list that compares many names against a few keeps their keys instead.
bool AnsiCompareTextKey(const AnsiString& s, AnsiString& key);

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };

// A set of TReplaceFlag, written as the Pascal set literal: {rfReplaceAll, rfIgnoreCase}, or {} for none.
class TReplaceFlags {
 public:
  TReplaceFlags() = default;
  TReplaceFlags(std::initializer_list<TReplaceFlag> flags) {
    for (TReplaceFlag f : flags) FBits |= 1u << f;
  }
  bool Contains(TReplaceFlag f) const { return (FBits & (1u << f)) != 0; }

 private:
  unsigned FBits = 0;
};

// Replaces the first (or with rfReplaceAll every) occurrence of oldPattern by newPattern, matching whole
// characters only; rfIgnoreCase folds ASCII letters. An empty oldPattern replaces nothing.
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags);

enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };

// What the byte at 1-based index is, reading s from its start. A lead byte as the last byte is mbLeadByte
// (its character was cut); an index outside 1..Length(s) gives mbSingleByte.
TMbcsByteType ByteType(const AnsiString& s, Integer index);

// The 1-based index of the character after the one starting at index (index + 1 or index + 2).
// REQUIRES: index is on a character boundary.
Integer NextCharIndex(const AnsiString& s, Integer index);

// The last character of s (1 or 2 bytes); "" for an empty s.
AnsiString AnsiLastChar(const AnsiString& s);

// The 1-based index of the last single-byte character of s that is one of the (single-byte) delimiters;
// trail bytes never count. 0 when there is none. LastDelimiter("\\", "C:\\表\\a.txt") is 6.
Integer LastDelimiter(const AnsiString& delimiters, const AnsiString& s);

// Whether the byte at 1-based index is a single-byte character found in delimiters; false for a lead or
// trail byte and for an index outside 1..Length(s).
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, Integer index);

// --- Quoting ---

// s in single quotes, each inner ' doubled: QuotedStr("it's") is "'it''s'".
AnsiString QuotedStr(const AnsiString& s);
// s between quote characters, each inner quote doubled.
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
// When s starts with quote: takes the quoted part off the front of s and returns it with doubled quotes made
// single; an unclosed quote takes the rest of s. Otherwise returns "" and leaves s as it is.
AnsiString AnsiExtractQuotedStr(AnsiString& s, char quote);
// The dequoted text when the whole of s is one quoted string ('ab''c' gives ab'c); s unchanged otherwise
// (no opening quote, an unclosed quote, or text after the closing quote).
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

// --- Wrapping ---

// Breaks Line into lines of at most MaxCol bytes where it can: a line that grows past MaxCol is ended after
// the last of BreakChars (single-byte characters) met on it, BreakStr is put after that character, and the
// break characters and CR and LF that follow it are dropped so that the next line starts with text. A line
// without a break character stays long. No break is made inside text between single or double quotes. A
// BreakStr already in Line ends a line there and starts the count afresh. Double-byte characters count two
// bytes and are never split or taken for a break character.
AnsiString WrapText(const AnsiString& Line, const AnsiString& BreakStr, const AnsiString& BreakChars,
                    Integer MaxCol);
