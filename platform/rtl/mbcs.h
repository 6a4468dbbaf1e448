// Lead-byte tests of CP932 text. A double-byte character is a lead byte 0x81-0x9F or 0xE0-0xFC followed by a
// trail byte 0x40-0xFC; the trail byte may be 0x5C ('\') or 0x5D (']'), so every scan of CP932 text steps
// over whole characters. Single-byte half-width katakana are 0xA1-0xDF.
#pragma once

#include <cstddef>

#include "platform/rtl/sys_types.h"

inline bool IsLeadByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The byte length of the character starting at zero-based byte index i (1 or 2; 1 for a lead byte at the
// very end of the text).
inline size_t CharLengthAt(const AnsiString& s, size_t i) {
  return IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}

// The longest head of s of at most maxBytes bytes that ends on a character boundary, so that a cut to a byte
// limit never leaves half a double-byte character.
inline AnsiString CutToBytes(const AnsiString& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;  // every character fits, a lead byte at the very end too
  size_t i = 0;
  while (i < s.size()) {
    const size_t len = CharLengthAt(s, i);
    if (i + len > maxBytes) break;
    i += len;
  }
  return s.substr(0, i);
}
