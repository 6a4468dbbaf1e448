// Detection of the Japanese code a mail text is written in, and conversion among the 7-bit JIS code
// (ISO-2022-JP), EUC-JP and Shift_JIS. The mail program sends its texts as JIS and keeps everything it shows or
// stores as Shift_JIS. The routines are pure functions over byte strings: no state, no failure reports; text
// they cannot recognise passes through, and no routine reads past the end of a malformed or truncated text.
#pragma once

#include <cstddef>

#include "platform/rtl/sys_types.h"

// Detection results and conversion targets.
constexpr Integer kKanjiCodeNone = 0;       // nothing decisive found (plain 7-bit text)
constexpr Integer kKanjiCodeBinary = 1;     // binary data
constexpr Integer kKanjiCodeJis = 2;        // JIS, new kanji escape ESC "$B"
constexpr Integer kKanjiCodeJisOld = 3;     // JIS, old kanji escape ESC "$@"
constexpr Integer kKanjiCodeEuc = 4;        // EUC-JP
constexpr Integer kKanjiCodeSjis = 5;       // Shift_JIS
constexpr Integer kKanjiCodeEucOrSjis = 6;  // EUC-JP or Shift_JIS, not decided

// One two-byte character as a pair of bytes.
struct TKanjiPair {
  Byte First = 0;
  Byte Second = 0;
};

// The code of the text, 0 to 6. The first 512 bytes are first checked for binary bytes (below 0x08, 0xFF);
// the last byte of the text is never examined as the first byte of a character.
Integer DetectKanjiCode(const AnsiString& text);

// The text converted from its detected code to the target (kKanjiCodeJis, kKanjiCodeEuc or kKanjiCodeSjis).
// Undecided, plain, binary and already matching texts, and any other target, come back unchanged.
AnsiString ConvertKanjiCode(const AnsiString& text, Integer target);

// The standard arithmetic between a JIS X 0208 row and cell and the Shift_JIS bytes.
TKanjiPair JisToSjisPair(Byte j1, Byte j2);
TKanjiPair SjisToJisPair(Byte s1, Byte s2);

// The full-width JIS pair of the half-width katakana at text[position] (0-based), merging a following voiced
// or semi-voiced mark where the pair has a voiced form. In EUC-JP text the katakana is the byte after 0x8E and
// a mark counts only as the pair 0x8E 0xDE or 0x8E 0xDF. position comes back at the byte after everything
// taken. A byte outside 0xA1-0xDF gives the pair 0, 0 and takes that byte alone.
// REQUIRES: position < text.size().
TKanjiPair KanaToJisFromEuc(const AnsiString& text, std::size_t& position);
TKanjiPair KanaToJisFromSjis(const AnsiString& text, std::size_t& position);

AnsiString JisToEuc(const AnsiString& text);
AnsiString EucToJis(const AnsiString& text);
AnsiString JisToSjis(const AnsiString& text);
AnsiString EucToSjis(const AnsiString& text);
// Shift_JIS to JIS writes an IBM extension character (lead byte 0xFA-0xFC) as the same character's cell:
// JIS X 0208, NEC row 13 (row 0x2D) or the NEC-selected rows 0x79-0x7C, as other mailers write it.
AnsiString SjisToJis(const AnsiString& text);
AnsiString SjisToEuc(const AnsiString& text);

// The Shift_JIS pair under which CP932 also keeps the IBM extension character s1 s2 (lead byte 0xFA-0xFC):
// the JIS X 0208 duplicate, NEC row 13 or the NEC-selected IBM extension. Any other pair comes back as it is.
TKanjiPair IbmExtensionToNecPair(Byte s1, Byte s2);
// The offset of the first user-defined character (lead byte 0xF0-0xF9) of the Shift_JIS text, or npos when it
// holds none. Such a character has no agreed meaning outside this machine.
std::size_t FindSjisUserDefinedChar(const AnsiString& text);
