/*
 * Converts CP932 text between half and full width by going through JIS rows and cells, where
 * related kana lie side by side. One table of half-width kana drives both directions: ToFullWidth
 * reads it directly, and TTables inverts it once, on first use, for ToHalfWidth. Symbols are
 * paired by position in two parallel lists. InputFilterChars and MsImeReading build on
 * ToHalfWidth.
 */
#include "base/kana.h"

#include <array>

#include "platform/os/reading.h"
#include "platform/rtl/mbcs.h"

namespace {

// In half-width text a voiced kana takes two bytes, the kana and then one of these marks; in
// full-width text it is a single character.
constexpr Byte kVoicedMark = 0xDE;      // ﾞ
constexpr Byte kSemiVoicedMark = 0xDF;  // ﾟ
constexpr TCharCode kFullVoicedMark = 0x814A;      // ゛
constexpr TCharCode kFullSemiVoicedMark = 0x814B;  // ゜

// What a half-width kana may be followed by to form one full-width character.
enum TMarks : Byte { mkNone, mkVoiced, mkBoth };

// Cell is that of the unmarked kana. The voiced form lies in the next cell and the semi-voiced one
// two cells on: ﾊ is 0x4F, バ 0x50 and パ 0x51.
struct THalfKana {
  Byte Cell;  // the cell in the katakana row 0x25; 0 for no entry
  TMarks Marks;
};

// Half-width kana 0xA6 (ｦ) to 0xDF (ﾟ).
constexpr THalfKana kHalfKana[0xDF - 0xA6 + 1] = {
    {0x72, mkNone},                                                                          // ｦ
    {0x21, mkNone}, {0x23, mkNone}, {0x25, mkNone}, {0x27, mkNone}, {0x29, mkNone},          // ｧｨｩｪｫ
    {0x63, mkNone}, {0x65, mkNone}, {0x67, mkNone}, {0x43, mkNone},                          // ｬｭｮｯ
    {0, mkNone},                                                                             // ｰ
    {0x22, mkNone}, {0x24, mkNone}, {0x26, mkNone}, {0x28, mkNone}, {0x2A, mkNone},          // ｱｲｳｴｵ
    {0x2B, mkVoiced}, {0x2D, mkVoiced}, {0x2F, mkVoiced}, {0x31, mkVoiced}, {0x33, mkVoiced},  // ｶｷｸｹｺ
    {0x35, mkVoiced}, {0x37, mkVoiced}, {0x39, mkVoiced}, {0x3B, mkVoiced}, {0x3D, mkVoiced},  // ｻｼｽｾｿ
    {0x3F, mkVoiced}, {0x41, mkVoiced}, {0x44, mkVoiced}, {0x46, mkVoiced}, {0x48, mkVoiced},  // ﾀﾁﾂﾃﾄ
    {0x4A, mkNone}, {0x4B, mkNone}, {0x4C, mkNone}, {0x4D, mkNone}, {0x4E, mkNone},          // ﾅﾆﾇﾈﾉ
    {0x4F, mkBoth}, {0x52, mkBoth}, {0x55, mkBoth}, {0x58, mkBoth}, {0x5B, mkBoth},          // ﾊﾋﾌﾍﾎ
    {0x5E, mkNone}, {0x5F, mkNone}, {0x60, mkNone}, {0x61, mkNone}, {0x62, mkNone},          // ﾏﾐﾑﾒﾓ
    {0x64, mkNone}, {0x66, mkNone}, {0x68, mkNone},                                          // ﾔﾕﾖ
    {0x69, mkNone}, {0x6A, mkNone}, {0x6B, mkNone}, {0x6C, mkNone}, {0x6D, mkNone},          // ﾗﾘﾙﾚﾛ
    {0x6F, mkNone}, {0x73, mkNone},                                                          // ﾜﾝ
    {0, mkNone}, {0, mkNone},                                                                // ﾞﾟ
};

// The index is not checked, so b must lie in 0xA6-0xDF; test it with IsHalfKanaByte first.
const THalfKana& HalfKanaOf(Byte b) { return kHalfKana[b - 0xA6]; }
bool IsHalfKanaByte(Byte b) { return b >= 0xA6 && b <= 0xDF; }

// Position i here pairs with character i of kFullSymbolText, so an entry added or moved in one
// must be added or moved in the other, and the size 37 kept in step.
constexpr char kHalfSymbols[37] = {' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '=', '`', '|',
                                   '-', '^', '\\', '~', '{', '@', '[', '+', '*', '}', ';', ':', ']',
                                   '<', '>', '?', '_', '\xA4', '\xA1', '\xA5', ',', '.', '/', '\xB0'};
constexpr const char* kFullSymbolText = "　！”＃＄％＆’（）＝‘｜－＾￥￣｛＠「＋＊｝；：」＜＞？＿、。・，．／ー";

struct TTables {
  std::array<TCharCode, 37> FullSymbols{};
  // Half-width forms of the katakana row's cells 0x21-0x76 (the hiragana row uses the same).
  std::array<AnsiString, 0x77> HalfOfCell;

  TTables() {
    for (size_t i = 0; i < FullSymbols.size(); ++i) {
      // Each full-width symbol takes two bytes of the text, so symbol i starts at byte 2 * i, lead
      // byte first.
      FullSymbols[i] = static_cast<TCharCode>((static_cast<Byte>(kFullSymbolText[2 * i]) << 8) |
                                              static_cast<Byte>(kFullSymbolText[2 * i + 1]));
    }
    // Stops at 0xDD (ﾝ), before the two marks, which have no cell of their own.
    for (int b = 0xA6; b <= 0xDD; ++b) {
      const THalfKana& k = HalfKanaOf(static_cast<Byte>(b));
      if (k.Cell == 0) continue;
      const AnsiString half(1, static_cast<char>(b));
      HalfOfCell[k.Cell] = half;
      // For ｶ (0xB6, cell 0x2B) this fills cell 0x2C with ｶﾞ.
      if (k.Marks != mkNone) HalfOfCell[k.Cell + 1] = half + static_cast<char>(kVoicedMark);
      if (k.Marks == mkBoth) HalfOfCell[k.Cell + 2] = half + static_cast<char>(kSemiVoicedMark);
    }
    // These come after the loop because cell 0x72, filled there with ｦ, is replaced by ｵ here. The
    // others are cells the loop leaves empty.
    HalfOfCell[0x6E] = "ﾜ";    // ヮ
    HalfOfCell[0x70] = "ｲ";    // ヰ
    HalfOfCell[0x71] = "ｴ";    // ヱ
    HalfOfCell[0x72] = "ｵ";    // ヲ
    HalfOfCell[0x74] = "ｳﾞ";  // ヴ
    HalfOfCell[0x75] = "ｶ";    // ヵ
    HalfOfCell[0x76] = "ｹ";    // ヶ
  }
};

const TTables& Tables() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together.
  static const TTables tables;
  return tables;
}

void AppendCode(AnsiString& out, TCharCode code) {
  out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

TCharCode KatakanaCode(Byte cell) { return JisToSjis(static_cast<TCharCode>(0x2500 | cell)); }

// Also used on cells of JIS row 0x23, where full-width digits and letters have their ASCII codes
// as cell numbers.
bool IsAsciiAlnum(Byte b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

}  // namespace

bool IsAscii(Byte b) { return b < 128; }
bool IsDigitChar(Byte b) { return b >= '0' && b <= '9'; }
// The gap 0xA0-0xDF holds the half-width kana, which are single bytes.
bool IsSjisLeadByte(Byte b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsSjisTrailByte(Byte b) { return b >= 0x40 && b <= 0xFC; }

TCharCode JisToSjis(TCharCode jis) {
  const unsigned j1 = jis >> 8, j2 = jis & 0xFF;
  // Two JIS rows share one lead byte. Rows above 0x5E take the larger offset, which jumps over the
  // half-width kana: row 0x5F gives lead 0xE0.
  const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned s2;
  // Odd rows fill the lower half of the trail bytes and skip 0x7F. For ガ, 0x252C gives lead 0x13 +
  // 0x70 = 0x83 and trail 0x2C + 0x1F = 0x4B, so 0x834B.
  if (j1 & 1) s2 = j2 + (j2 >= 0x60 ? 0x20 : 0x1F);
  else s2 = j2 + 0x7E;
  return static_cast<TCharCode>(((s1 & 0xFF) << 8) | (s2 & 0xFF));
}

TCharCode SjisToJis(TCharCode sjis) {
  const unsigned s1 = sjis >> 8, s2 = sjis & 0xFF;
  // Gives the even row of the pair; a trail byte below 0x9F means the odd row, one less. 0x834B
  // gives 0x26, then 0x25, with cell 0x4B - 0x1F = 0x2C.
  unsigned j1 = (s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) * 2;
  unsigned j2;
  if (s2 >= 0x9F) {
    j2 = s2 - 0x7E;
  } else {
    j1 -= 1;
    j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
  }
  return static_cast<TCharCode>(((j1 & 0xFF) << 8) | (j2 & 0xFF));
}

AnsiString CodeToText(TCharCode code) {
  AnsiString out;
  AppendCode(out, code);
  return out;
}

TCharCode TextToCode(const AnsiString& text) {
  if (text.empty()) return 0;
  if (text.size() == 1) return static_cast<Byte>(text[0]);
  return static_cast<TCharCode>((static_cast<Byte>(text[0]) << 8) | static_cast<Byte>(text[1]));
}

TCharCode HalfSymbolToFull(Byte b) {
  for (size_t i = 0; i < sizeof kHalfSymbols; ++i) {
    if (static_cast<Byte>(kHalfSymbols[i]) == b) return Tables().FullSymbols[i];
  }
  // Partners are two-byte codes above 0xFF, so a caller can tell "no partner" by comparing the
  // result with b.
  return b;
}

AnsiString ToFullWidth(const AnsiString& text) {
  AnsiString out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t len = CharLengthAt(text, i);
    const Byte b = static_cast<Byte>(text[i]);
    if (len == 2) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    ++i;
    if (IsHalfKanaByte(b) && HalfKanaOf(b).Cell != 0) {
      const THalfKana& k = HalfKanaOf(b);
      const Byte next = i < text.size() ? static_cast<Byte>(text[i]) : 0;
      // The mark is consumed whether or not it joins, since both branches below write it out in
      // some form.
      if (next == kVoicedMark || next == kSemiVoicedMark) {
        ++i;
        const bool joins = next == kVoicedMark ? k.Marks != mkNone : k.Marks == mkBoth;
        if (joins) {
          // ﾊﾟ has cell 0x4F and the semi-voiced mark, so it becomes cell 0x51, パ.
          AppendCode(out, KatakanaCode(static_cast<Byte>(k.Cell + (next == kVoicedMark ? 1 : 2))));
        } else {
          // A mark the kana cannot take (ｳﾞ, ｶﾟ) stays a character of its own.
          AppendCode(out, KatakanaCode(k.Cell));
          AppendCode(out, next == kVoicedMark ? kFullVoicedMark : kFullSemiVoicedMark);
        }
      } else {
        AppendCode(out, KatakanaCode(k.Cell));
      }
    } else if (IsHalfKanaByte(b)) {
      // Only ｰ, ﾞ and ﾟ get here, as they have no cell. This branch comes before the symbol
      // lookup, so ｰ stays although kHalfSymbols lists it.
      out += static_cast<char>(b);
    } else if (IsAsciiAlnum(b)) {
      AppendCode(out, JisToSjis(static_cast<TCharCode>(0x2300 | b)));
    } else {
      const TCharCode full = HalfSymbolToFull(b);
      if (full != b) AppendCode(out, full);
      else out += static_cast<char>(b);
    }
  }
  return out;
}

AnsiString ToHalfWidth(const AnsiString& text) {
  const TTables& t = Tables();
  AnsiString out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t len = CharLengthAt(text, i);
    if (len == 1) {
      out += text[i++];
      continue;
    }
    const TCharCode code = TextToCode(text.substr(i, 2));
    const Byte trail = code & 0xFF;
    i += 2;
    // Lead bytes above 0xEF would give rows past 0x7E, and 0x7F is no trail byte of the mapping.
    // Such codes skip the JIS tests and, unless they are a listed symbol, are copied as they are.
    if (IsSjisTrailByte(trail) && trail != 0x7F && (code >> 8) <= 0xEF) {
      const TCharCode jis = SjisToJis(code);
      const Byte row = jis >> 8, cell = jis & 0xFF;
      // The hiragana row ends at 0x73, while katakana goes on to ヴ, ヵ and ヶ at 0x74-0x76. Within
      // these limits every cell of HalfOfCell is filled.
      if ((row == 0x24 && cell >= 0x21 && cell <= 0x73) || (row == 0x25 && cell >= 0x21 && cell <= 0x76)) {
        out += t.HalfOfCell[cell];
        continue;
      }
      if (row == 0x23 && IsAsciiAlnum(cell)) {
        out += static_cast<char>(cell);
        continue;
      }
    }
    // The same 37 pairs read backwards; here ー does become ｰ, unlike the other direction.
    bool symbol = false;
    for (size_t k = 0; k < t.FullSymbols.size(); ++k) {
      if (t.FullSymbols[k] == code) {
        out += kHalfSymbols[k];
        symbol = true;
        break;
      }
    }
    if (!symbol) AppendCode(out, code);
  }
  return out;
}

// The ﾔ and ﾜ rows are filled out with vowels to five characters. InputFilterChars does not read
// this table.
const char* const KanaRows[10] = {"ｱｲｳｴｵ", "ｶｷｸｹｺ", "ｻｼｽｾｿ", "ﾀﾁﾂﾃﾄ", "ﾅﾆﾇﾈﾉ",
                                  "ﾊﾋﾌﾍﾎ", "ﾏﾐﾑﾒﾓ", "ﾔｲﾕｴﾖ", "ﾗﾘﾙﾚﾛ", "ﾜｲｳｴｦ"};

AnsiString InputFilterChars(const AnsiString& filterCode) {
  if (filterCode == "全") return filterCode;
  if (filterCode == "1") return "0123456789.+-/*";
  if (filterCode == "A") return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  AnsiString out = ToHalfWidth(filterCode);
  if (out.empty()) return out;
  const Byte first = static_cast<Byte>(out[0]);
  // Works by adding to the byte value: "カ" becomes ｶ (0xB6), and 0xB7 to 0xBA add ｷｸｹｺ.
  for (int k = 1; k <= 4; ++k) out += static_cast<char>(static_cast<Byte>(first + k));
  return out;
}

AnsiString MsImeReading(const AnsiString& text, bool toHalfWidth) {
  AnsiString reading;
  // The service is asked for hiragana in both cases; ToHalfWidth then turns it into half-width
  // katakana, as it maps the hiragana and katakana rows alike.
  if (!TextReading(text, rkHiragana, reading)) return "";
  return toHalfWidth ? ToHalfWidth(reading) : reading;
}
