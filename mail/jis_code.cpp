#include "mail/jis_code.h"

namespace {

constexpr Byte kEsc = 0x1B;
const char kKanjiIn[] = "\x1B$B";
// Back to ASCII (not JIS-Roman, whose 0x5C and 0x7E are the yen and the overline): a text and every line of
// it end in ASCII, as mail in JIS must.
const char kKanjiOut[] = "\x1B(B";

// The full-width JIS X 0208 characters of the half-width katakana 0xA0-0xDF, indexed by byte - 0xA0 (0xA0
// itself is no katakana and has no entry of its own).
const Word kHalfKanaToJis[64] = {
    0x0000, 0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521,  // 。「」、・ヲァ
    0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,  // ィゥェォャュョッ
    0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,  // ーアイウエオカキ
    0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,  // クケコサシスセソ
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,  // タチツテトナニヌ
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,  // ネノハヒフヘホマ
    0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,  // ミムメモヤユヨラ
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,  // リルレロワン゛゜
};

constexpr Byte kVoicedMark = 0xDE;
constexpr Byte kSemiVoicedMark = 0xDF;

inline Byte At(const AnsiString& text, std::size_t i) { return static_cast<Byte>(text[i]); }
inline bool IsHalfKana(Byte b) { return b >= 0xA1 && b <= 0xDF; }
inline bool IsJisByte(Byte b) { return b >= 0x21 && b <= 0x7E; }
// A byte that can be half of a two-byte character in a JIS kanji run. Bytes above 0x7E count: the Shift_JIS
// extension rows (lead bytes 0xF0-0xFC) come out of SjisToJis above 0x7E and must come back.
inline bool IsKanjiRunByte(Byte b) { return b > 0x20 && b != kEsc; }
inline bool IsSjisTrailByte(Byte b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The place of a two-byte Shift_JIS character counting 188 trail bytes (0x40-0x7E, 0x80-0xFC) per lead byte,
// and back.
Integer SjisCellIndex(Byte s1, Byte s2) { return s1 * 188 + (s2 < 0x7F ? s2 - 0x40 : s2 - 0x41); }
Word SjisCellAt(Integer index) {
  const Integer trail = index % 188;
  return Word((index / 188) << 8 | (trail < 0x3F ? trail + 0x40 : trail + 0x41));
}

// The JIS pair of katakana k with the mark that follows it (0 for none); *merged tells whether the mark was
// part of the character.
TKanjiPair KanaPair(Byte k, Byte mark, bool* merged) {
  *merged = false;
  if (!IsHalfKana(k)) return TKanjiPair{};
  Word code = kHalfKanaToJis[k - 0xA0];
  if (mark == kVoicedMark) {
    if (k == 0xB3) {  // ｳﾞ is ヴ, which lies apart from ウ
      code = 0x2574;
      *merged = true;
    } else if ((k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE)) {
      code += 1;
      *merged = true;
    }
  } else if (mark == kSemiVoicedMark && k >= 0xCA && k <= 0xCE) {
    code += 2;
    *merged = true;
  }
  return TKanjiPair{Byte(code >> 8), Byte(code & 0xFF)};
}

void Put(AnsiString& out, TKanjiPair pair) {
  out += char(pair.First);
  out += char(pair.Second);
}

// Writes the JIS mode switches of the EUC and Shift_JIS to JIS converters.
class TJisWriter {
 public:
  explicit TJisWriter(AnsiString& out) : out_(out) {}
  void Single(char c) {
    if (kanji_) {
      out_ += kKanjiOut;
      kanji_ = false;
    }
    out_ += c;
  }
  void Pair(TKanjiPair pair) {
    if (!kanji_) {
      out_ += kKanjiIn;
      kanji_ = true;
    }
    Put(out_, pair);
  }
  void Finish() {
    if (kanji_) out_ += kKanjiOut;
    kanji_ = false;
  }

 private:
  AnsiString& out_;
  bool kanji_ = false;
};

// Reads the escape at text[i] as three bytes and updates the kanji mode; returns the index after it. An escape
// cut short by the end of the text takes what is left.
std::size_t SkipEscape(const AnsiString& text, std::size_t i, bool& kanji) {
  if (i + 2 < text.size()) {
    if (text[i + 1] == '$') kanji = true;
    if (text[i + 1] == '(') kanji = false;
    return i + 3;
  }
  return text.size();
}

}  // namespace

Integer DetectKanjiCode(const AnsiString& text) {
  const std::size_t length = text.size();
  for (std::size_t i = 0; i < 512 && i + 1 < length; ++i) {
    const Byte c = At(text, i);
    if (c < 0x08 || c == 0xFF) return kKanjiCodeBinary;
  }

  Integer code = kKanjiCodeNone;
  // Every read of a following byte goes through Next, which ends the scan at the end of the text.
  std::size_t i = 0;
  auto next = [&](Byte& b) {
    if (i + 1 >= length) return false;
    b = At(text, ++i);
    return true;
  };
  for (; (code == kKanjiCodeNone || code == kKanjiCodeEucOrSjis) && i + 1 < length; ++i) {
    const Byte c = At(text, i);
    Byte n = 0;
    if (c == kEsc) {
      if (!next(n)) break;
      if (n == '$') {
        if (!next(n)) break;
        if (n == 0x42) code = kKanjiCodeJis;
        if (n == 0x40) code = kKanjiCodeJisOld;
      }
    } else if (c < 0x08 || c == 0xFF) {
      code = kKanjiCodeBinary;
    } else if (c >= 0x80) {
      if ((c >= 0x81 && c <= 0x8D) || (c >= 0x8F && c <= 0x9F)) {
        code = kKanjiCodeSjis;
      } else if (c == 0x8E) {
        if (!next(n)) break;
        if ((n >= 0x40 && n <= 0x7E) || (n >= 0x80 && n <= 0xA0) || (n >= 0xE0 && n <= 0xFC)) {
          code = kKanjiCodeSjis;
        } else if (IsHalfKana(n)) {
          code = kKanjiCodeEucOrSjis;
        }
      } else if (IsHalfKana(c)) {
        if (!next(n)) break;
        if (n >= 0xF0 && n <= 0xFE) {
          code = kKanjiCodeEuc;
        } else if (IsHalfKana(n)) {
          code = kKanjiCodeEucOrSjis;
        } else if (n >= 0xE0 && n <= 0xEF) {
          code = kKanjiCodeEucOrSjis;
          // Read on while the bytes can still be the second bytes of either code.
          Byte b = 0;
          while (code == kKanjiCodeEucOrSjis && i + 1 < length && At(text, i + 1) >= 0x40) {
            next(b);
            if ((b >= 0x81 && b <= 0x8D) || (b >= 0x8F && b <= 0x9C)) code = kKanjiCodeSjis;
            if (b == 0xFD || b == 0xFE) code = kKanjiCodeEuc;
          }
        } else if (n <= 0x9F) {
          code = kKanjiCodeSjis;
        }
      } else if (c >= 0xF0 && c <= 0xFE) {
        code = kKanjiCodeEuc;
      } else if (c >= 0xE0 && c <= 0xEF) {
        if (!next(n)) break;
        if ((n >= 0x40 && n <= 0x7E) || (n >= 0x80 && n <= 0xA0)) {
          code = kKanjiCodeSjis;
        } else if (n == 0xFD || n == 0xFE) {
          code = kKanjiCodeEuc;
        } else if (n >= 0xA1 && n <= 0xFC) {
          code = kKanjiCodeEucOrSjis;
        }
      }
    }
  }
  return code;
}

AnsiString ConvertKanjiCode(const AnsiString& text, Integer target) {
  const Integer code = DetectKanjiCode(text);
  if (code == kKanjiCodeNone || code == kKanjiCodeBinary || code == kKanjiCodeEucOrSjis || code == target) {
    return text;
  }
  const bool jis = code == kKanjiCodeJis || code == kKanjiCodeJisOld;
  switch (target) {
    case kKanjiCodeJis:
      if (code == kKanjiCodeEuc) return EucToJis(text);
      if (code == kKanjiCodeSjis) return SjisToJis(text);
      return text;
    case kKanjiCodeEuc:
      if (jis) return JisToEuc(text);
      if (code == kKanjiCodeSjis) return SjisToEuc(text);
      return text;
    case kKanjiCodeSjis:
      if (jis) return JisToSjis(text);
      if (code == kKanjiCodeEuc) return EucToSjis(text);
      return text;
    default:
      return text;
  }
}

TKanjiPair JisToSjisPair(Byte j1, Byte j2) {
  TKanjiPair pair;
  pair.First = Byte(((j1 + 1) >> 1) + (j1 > 0x5E ? 0xB0 : 0x70));
  if (j1 % 2 == 0) {
    pair.Second = Byte(j2 + 0x7E);
  } else {
    pair.Second = Byte(j2 < 0x60 ? j2 + 0x1F : j2 + 0x20);
  }
  return pair;
}

TKanjiPair SjisToJisPair(Byte s1, Byte s2) {
  TKanjiPair pair;
  pair.First = Byte((s1 - (s1 >= 0xA0 ? 0xB0 : 0x70)) * 2);
  if (s2 > 0x9E) {
    pair.Second = Byte(s2 - 0x7E);
  } else {
    pair.First = Byte(pair.First - 1);
    pair.Second = Byte(s2 >= 0x80 ? s2 - 0x20 : s2 - 0x1F);
  }
  return pair;
}

TKanjiPair KanaToJisFromEuc(const AnsiString& text, std::size_t& position) {
  const Byte k = At(text, position++);
  Byte mark = 0;
  if (position + 1 < text.size() && At(text, position) == 0x8E) mark = At(text, position + 1);
  bool merged = false;
  const TKanjiPair pair = KanaPair(k, mark, &merged);
  if (merged) position += 2;
  return pair;
}

TKanjiPair KanaToJisFromSjis(const AnsiString& text, std::size_t& position) {
  const Byte k = At(text, position++);
  const Byte mark = position < text.size() ? At(text, position) : 0;
  bool merged = false;
  const TKanjiPair pair = KanaPair(k, mark, &merged);
  if (merged) position += 1;
  return pair;
}

AnsiString JisToEuc(const AnsiString& text) {
  AnsiString out;
  bool kanji = false;
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c == kEsc) {
      i = SkipEscape(text, i, kanji);
      continue;
    }
    out += char(kanji && IsJisByte(c) ? c | 0x80 : c);
    ++i;
  }
  return out;
}

AnsiString JisToSjis(const AnsiString& text) {
  AnsiString out;
  bool kanji = false;
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c == kEsc) {
      i = SkipEscape(text, i, kanji);
    } else if (!kanji || !IsKanjiRunByte(c)) {
      // A line break, blank or control byte inside a kanji run (a missing return escape) is kept as it is.
      out += char(c);
      ++i;
    } else if (i + 1 < text.size() && IsKanjiRunByte(At(text, i + 1))) {
      Put(out, JisToSjisPair(c, At(text, i + 1)));
      i += 2;
    } else {
      ++i;  // half a character: nothing to convert
    }
  }
  return out;
}

AnsiString EucToJis(const AnsiString& text) {
  AnsiString out;
  TJisWriter writer(out);
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c < 0x80) {
      writer.Single(char(c));
      ++i;
    } else if (c == 0x8E) {
      if (i + 1 < text.size() && IsHalfKana(At(text, i + 1))) {
        std::size_t position = i + 1;
        writer.Pair(KanaToJisFromEuc(text, position));
        i = position;
      } else {
        ++i;  // no katakana after the single-shift byte: the byte is dropped, what follows is read again
      }
    } else if (i + 1 < text.size()) {
      writer.Pair(TKanjiPair{Byte(c & 0x7F), Byte(At(text, i + 1) & 0x7F)});
      i += 2;
    } else {
      ++i;  // a first byte at the very end
    }
  }
  writer.Finish();
  return out;
}

AnsiString SjisToJis(const AnsiString& text) {
  AnsiString out;
  TJisWriter writer(out);
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c < 0x80) {
      writer.Single(char(c));
      ++i;
    } else if (IsHalfKana(c)) {
      writer.Pair(KanaToJisFromSjis(text, i));
    } else if (i + 1 < text.size()) {
      TKanjiPair sjis = IbmExtensionToNecPair(c, At(text, i + 1));
      writer.Pair(SjisToJisPair(sjis.First, sjis.Second));
      i += 2;
    } else {
      ++i;  // a lead byte at the very end
    }
  }
  writer.Finish();
  return out;
}

TKanjiPair IbmExtensionToNecPair(Byte s1, Byte s2) {
  if (s1 < 0xFA || s1 > 0xFC || !IsSjisTrailByte(s2)) return TKanjiPair{s1, s2};
  const Integer index = SjisCellIndex(s1, s2) - SjisCellIndex(0xFA, 0x40);
  // The twenty-eight symbols before the kanji, each with its own place elsewhere.
  static const Word kSymbols[28] = {
      0xEEEF, 0xEEF0, 0xEEF1, 0xEEF2, 0xEEF3, 0xEEF4, 0xEEF5, 0xEEF6, 0xEEF7, 0xEEF8,  // small roman numerals
      0x8754, 0x8755, 0x8756, 0x8757, 0x8758, 0x8759, 0x875A, 0x875B, 0x875C, 0x875D,  // roman numerals
      0x81CA, 0xEEFA, 0xEEFB, 0xEEFC, 0x878A, 0x8782, 0x8784, 0x81E6,  // ￢ ￤ ＇ ＂ ㈱ № ℡ ∵
  };
  constexpr Integer kKanjiCount = 360;  // 0xFA5C-0xFC4B, in the order of 0xED40-0xEEEC
  Word code;
  if (index < 28) {
    code = kSymbols[index];
  } else if (index < 28 + kKanjiCount) {
    code = SjisCellAt(SjisCellIndex(0xED, 0x40) + index - 28);
  } else {
    return TKanjiPair{s1, s2};  // past the last extension character
  }
  return TKanjiPair{Byte(code >> 8), Byte(code & 0xFF)};
}

std::size_t FindSjisUserDefinedChar(const AnsiString& text) {
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c < 0x80 || IsHalfKana(c)) {
      ++i;
      continue;
    }
    if (c >= 0xF0 && c <= 0xF9) return i;
    i += 2;
  }
  return AnsiString::npos;
}

AnsiString EucToSjis(const AnsiString& text) {
  AnsiString out;
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c <= 0x80 || c == 0xFF) {
      out += char(c);
      ++i;
    } else if (c == 0x8E) {
      // The katakana after the single-shift byte is Shift_JIS as it stands; without one the byte is dropped.
      if (i + 1 < text.size() && IsHalfKana(At(text, i + 1))) {
        out += text[i + 1];
        i += 2;
      } else {
        ++i;
      }
    } else if (i + 1 < text.size()) {
      Put(out, JisToSjisPair(Byte(c & 0x7F), Byte(At(text, i + 1) & 0x7F)));
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

AnsiString SjisToEuc(const AnsiString& text) {
  AnsiString out;
  for (std::size_t i = 0; i < text.size();) {
    const Byte c = At(text, i);
    if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (IsHalfKana(c)) {
      out += char(0x8E);
      out += char(c);
      ++i;
    } else if (i + 1 < text.size()) {
      const TKanjiPair pair = SjisToJisPair(c, At(text, i + 1));
      out += char(pair.First | 0x80);
      out += char(pair.Second | 0x80);
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}
