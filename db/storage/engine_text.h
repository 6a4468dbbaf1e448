// The engine's own text routines: short-string and zero-terminated helpers, the SQL LIKE and the name-mask
// matchers, identifier classes, character sets, file-name and path helpers, the byte comparison and key
// compression helpers of index pages, and the fixed texts of query plans and SQL types. Every layer of the
// engine calls them; they hold no state and any thread may call them. Texts are CP932: every scan steps over
// double-byte characters whole, so a trail byte such as 0x5C in 表 or ソ is never taken for "\".
#pragma once

#include <cstring>

#include "platform/rtl/sys_types.h"

class TStrings;
class TList;

// A set of the byte values 0..255: bit n (bit n mod 8 of byte n div 8) for the character with code n.
struct TCharSet {
  Byte Bits[32] = {};
  bool Contains(Byte c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
  void Include(Byte c) { Bits[c >> 3] = static_cast<Byte>(Bits[c >> 3] | (1u << (c & 7))); }
  void Exclude(Byte c) { Bits[c >> 3] = static_cast<Byte>(Bits[c >> 3] & ~(1u << (c & 7))); }
  bool operator==(const TCharSet& o) const { return std::memcmp(Bits, o.Bits, sizeof Bits) == 0; }
};

// The separators every path routine takes: "\", "/", ":" and ".".
AnsiString BackslashText();
AnsiString SlashText();
AnsiString DriveSeparatorText();
AnsiString ExtensionSeparator();

// --- Short strings (positions 1-based, counts in bytes; a cut never leaves half a character) ---

AnsiString LeftChars(const AnsiString& Text, Integer Count);
AnsiString RightChars(const AnsiString& Text, Integer Count);
AnsiString MidChars(const AnsiString& Text, Integer Start, Integer Count);
// Position of the first / last occurrence that starts and ends on character boundaries; 0 when absent or
// when Sub is empty.
Integer TextPos(const AnsiString& Sub, const AnsiString& Text);
Integer LastPosOf(const AnsiString& Sub, const AnsiString& Text);
AnsiString RepeatText(const AnsiString& Text, Integer Count);
// Ch put in front until the text is Length bytes long; a longer text is returned unchanged.
AnsiString PadTextLeft(const AnsiString& Text, Integer Length, char Ch);
// Without the delimiter in Text: Piece := Text, Text := "". Else Piece := the part before the first
// delimiter and Text := the part after it.
void TakeFirstPiece(AnsiString& Text, const AnsiString& Delimiter, AnsiString& Piece);
// Clears List and adds the pieces of TakeFirstPiece until the text is empty: a leading delimiter gives an
// empty first piece, a trailing one no empty last piece.
void SplitTextToList(const AnsiString& Text, const AnsiString& Delimiter, TStrings* List);
AnsiString StripLineBreaks(const AnsiString& Text);
// Scanning from the end, makes every doubled quote single: only '"' pairs for Quote '"', only '\'' pairs for
// Quote '\'', both kinds for any other Quote.
AnsiString UndoubleQuotes(char Quote, const AnsiString& Text);
TCharSet CharSetOfText(const AnsiString& Text);
// The characters 1..255 of the set in code order (255 at most; character 0 is never listed).
AnsiString TextOfCharSet(const TCharSet& Set);
bool IsBitSet(LongWord Value, Byte Bit);
void SetBitState(LongWord& Value, Byte Bit, bool State);
void SetBitState(Integer& Value, Byte Bit, bool State);

// --- Zero-terminated strings ---

// Remove every leading / trailing / leading and trailing occurrence of Ch, in place.
void TrimLeadingChar(char* S, char Ch);
void TrimTrailingChar(char* S, char Ch);
void TrimCharBothEnds(char* S, char Ch);
// At most Max bytes of Source (never half a character), terminated. REQUIRES: Dest holds Max + 1 bytes.
void StrCopyMax(const char* Source, Integer Max, char* Dest);
// The last Count bytes of Source (the whole text when Count is larger; never half a character), terminated.
void StrCopyLast(const char* Source, Integer Count, char* Dest);
// Source Count times (once when Count <= 1), terminated.
void StrRepeat(const char* Source, Integer Count, char* Dest);
// 1-based position of the first occurrence on character boundaries; 0 when absent or Sub is empty.
Integer StrPosition(const char* Sub, const char* S);
// Non-overlapping occurrences, left to right; 0 for an empty Sub.
Integer StrCountOf(const char* Sub, const char* S);
// Length of S after every Old is replaced by New.
Integer StrReplacedLength(const char* Old, const char* New, const char* S);
// S with every non-overlapping Old replaced by New; a plain copy when Old equals New or is empty.
// REQUIRES: Dest holds StrReplacedLength(Old, New, S) + 1 bytes.
void StrReplaceAll(const char* Old, const char* New, const char* S, char* Dest);
// Advances P by one character: one byte with locale 0; with a locale two bytes at a CP932 lead byte; never
// past the terminating zero.
void NextChar(LongWord LocaleID, const char*& P);
void NextChar(LongWord LocaleID, char*& P);
// -1, 0 or 1 over up to Count unsigned bytes, stopping at the first difference; Left nullptr gives 1;
// Descending turns the sign round.
Integer CompareBytes(const void* Left, const void* Right, Word Count, bool Descending);

// --- Identifier and character classes ---

bool IsIdentStartChar(char C);  // A-Z a-z _ and 128..254
bool IsDigitChar(char C);
bool IsIdentChar(char C);
bool IsIdentExtraChar(char C);     // ! $ @
bool IsDefaultSpaceChar(char C);   // * + , - . / : ; < = > \ `

// --- File names and paths (short strings; the backslash routines, ReplaceOrAppendFileExt and
//     IsMemoryDatabaseName trim leading and trailing blanks first) ---

AnsiString SlashesToBackslashes(const AnsiString& Path);
AnsiString AddTrailingBackslash(const AnsiString& Path);
AnsiString RemoveTrailingBackslash(const AnsiString& Path);
AnsiString RemoveLeadingBackslash(const AnsiString& Path);
AnsiString StripTrailingBackslashes(const AnsiString& Path);
AnsiString StripLeadingBackslashes(const AnsiString& Path);
AnsiString StripBackslashes(const AnsiString& Path);
// Removes the extension (from the last "." on) when that "." comes after the last "\"; with Ext not empty
// only an extension equal to Ext (case ignored, dot included, as ".dat").
AnsiString StripFileExtension(const AnsiString& Name, const AnsiString& Ext);
AnsiString ExtractBaseFileName(const AnsiString& Path, const AnsiString& Ext);
AnsiString ReplaceOrAppendFileExt(const AnsiString& Name, const AnsiString& OldExt, const AnsiString& NewExt);
bool PathHasDirectory(const AnsiString& Name);
bool IsMemoryDatabaseName(const AnsiString& Name);

// --- Patterns ---

// SQL LIKE of zero-terminated texts: "%" any run, "_" one character, EscapeChar (0 = none) makes the next
// pattern character literal; characters compare by CompareMultiByteChar with the locale (by their bytes
// with locale 0). Double-byte characters are stepped whole under every locale, so "_" takes 表 whole and
// its trail byte 0x5C is never an escape. Only the last "%" is remembered as the restart point.
bool MatchLikePattern(LongWord LocaleID, const char* Text, const char* Pattern, char EscapeChar);
// Name masks: "*" any run ("%" in SQL mode, where "_" is one character); EscapeText's character makes the
// next pattern character literal (an empty EscapeText: none).
bool MatchWildcard(const AnsiString& Text, const AnsiString& Pattern, bool SqlMode, bool CaseSensitive,
                   const AnsiString& EscapeText);

// --- Index key compression ---

// Equal leading bytes of A and B, at most Count and at most 254.
Integer CountEqualLeadingBytes(const void* A, const void* B, Integer Count);
// Zero bytes counted backwards from LastByte, at most Count and at most 254.
Integer CountTrailingZeroBytes(const void* LastByte, Integer Count);
void ZeroFillBytes(void* P, Byte Count);

// Makes Dest an exact copy of Source (capacity, count and items).
void CopyPointerList(const TList* Source, TList* Dest);

// --- Expression predicates ---

// What the predicates need of an expression node; the expression layer describes its node by it.
struct TTokenShape {
  bool IsFunctionCall = false;
  AnsiString FunctionName;
  Integer ArgumentCount = 0;
  bool FirstArgumentIsColumn = false;
};
bool IsCaseFunctionToken(const TTokenShape& Token);     // UPPER or LOWER
bool IsCaseFunctionOfColumn(const TTokenShape& Token);  // ... with exactly one column argument
bool IsTextSearchToken(const TTokenShape& Token);       // TEXTSEARCH

// --- Plan and type texts (empty for codes not listed) ---

AnsiString OptimizationLevelText(Integer Level);  // 0 UN-OPTIMIZED, 1 PARTIALLY-OPTIMIZED, 2 OPTIMIZED
AnsiString JoinKindText(Integer Kind);            // 0 CARTESIAN JOIN, 1 INNER JOIN, 2 LEFT OUTER JOIN
AnsiString SetOperatorText(Integer Op);           // 1..6 UNION .. EXCEPT ALL
// The SQL name of a field type: n is Size - 1 for strings and Size for bytes.
AnsiString SqlTypeText(Byte DataType, Byte SubType, Word Size, Byte Scale);
