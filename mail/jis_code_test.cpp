#include "mail/jis_code.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <initializer_list>
#include <string>

#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"

namespace {

AnsiString Bytes(std::initializer_list<int> bytes) {
  AnsiString text;
  for (int b : bytes) text += char(b);
  return text;
}

std::string Hex(const AnsiString& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : text) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

constexpr int ESC = 0x1B;

TEST(JisCodeTest, DetectsEachCodeByItsDecidingBytes) {
  struct Case {
    const char* name;
    AnsiString text;
    Integer code;
  };
  AnsiString plain_then_binary(600, 'a');
  plain_then_binary += '\x05';
  plain_then_binary += 'a';
  const Case kCases[] = {
      {"empty", "", kKanjiCodeNone},
      {"7-bit", "Hello, world\r\n", kKanjiCodeNone},
      {"binary byte among the first 512", Bytes({'a', 0x05, 'b', 'c'}), kKanjiCodeBinary},
      {"0xFF", Bytes({'a', 0xFF, 'b'}), kKanjiCodeBinary},
      {"binary byte past 512 found by the scan", plain_then_binary, kKanjiCodeBinary},
      {"binary byte as the last byte is not examined", Bytes({'a', 'b', 0x05}), kKanjiCodeNone},
      {"new kanji escape", Bytes({'a', ESC, '$', 'B', 0x30, 0x21}), kKanjiCodeJis},
      {"old kanji escape", Bytes({ESC, '$', '@', 0x30, 0x21}), kKanjiCodeJisOld},
      {"escape cut short", Bytes({'a', ESC, '$'}), kKanjiCodeNone},
      {"Shift_JIS kanji", "漢字", kKanjiCodeSjis},
      {"Shift_JIS katakana", "ア", kKanjiCodeSjis},
      {"EUC-JP kanji", Bytes({0xB4, 0xC1, 0xBB, 0xFA}), kKanjiCodeEuc},
      {"EUC-JP first byte F0-FE", Bytes({0xF5, 0xA1}), kKanjiCodeEuc},
      {"EUC-JP hiragana alone is undecided", Bytes({0xA4, 0xA2}), kKanjiCodeEucOrSjis},
      {"half-width katakana pairs are undecided", "ｱｲｳｴ", kKanjiCodeEucOrSjis},
      {"0x8E with a Shift_JIS second byte", Bytes({0x8E, 0x40}), kKanjiCodeSjis},
      {"0x8E with an EUC katakana", Bytes({0x8E, 0xB1, 'a'}), kKanjiCodeEucOrSjis},
      {"0x8E with E0-FC", Bytes({0x8E, 0xE0}), kKanjiCodeSjis},
      {"katakana then a byte up to 0x9F", Bytes({0xB1, 0x85}), kKanjiCodeSjis},
      {"katakana, E0-EF, read on to a Shift_JIS byte", Bytes({0xB1, 0xE0, 0x85}), kKanjiCodeSjis},
      {"katakana, E0-EF, read on to 0xFD", Bytes({0xB1, 0xE0, 0xA1, 0xFD}), kKanjiCodeEuc},
      {"katakana, E0-EF, 0x9D stays undecided", Bytes({0xB1, 0xE0, 0x9D}), kKanjiCodeEucOrSjis},
      {"E0-EF then a Shift_JIS second byte", Bytes({0xE0, 0x40}), kKanjiCodeSjis},
      {"E0-EF then 0xFE", Bytes({0xE0, 0xFE}), kKanjiCodeEuc},
      {"E0-EF then A1-FC", Bytes({0xE0, 0xA1}), kKanjiCodeEucOrSjis},
      {"0x80 and 0xA0 decide nothing", Bytes({0x80, 0xA0, 'a'}), kKanjiCodeNone},
      {"a lead byte as the last byte is not examined", Bytes({'a', 0x8A}), kKanjiCodeNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectKanjiCode(c.text), c.code);
  }
}

TEST(JisCodeTest, PairArithmeticMapsRowsAndCells) {
  struct Case {
    Byte j1, j2, s1, s2;
  };
  // 　 あ 漢 字 表 × ÷ 黙(first row above 0x5E) 熙(last)
  const Case kCases[] = {{0x21, 0x21, 0x81, 0x40}, {0x24, 0x22, 0x82, 0xA0}, {0x34, 0x41, 0x8A, 0xBF},
                         {0x3B, 0x7A, 0x8E, 0x9A}, {0x49, 0x3D, 0x95, 0x5C}, {0x21, 0x5F, 0x81, 0x7E},
                         {0x21, 0x60, 0x81, 0x80}, {0x5F, 0x21, 0xE0, 0x40}, {0x74, 0x26, 0xEA, 0xA4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.j1) << " " << int(c.j2));
    const TKanjiPair sjis = JisToSjisPair(c.j1, c.j2);
    EXPECT_EQ(sjis.First, c.s1);
    EXPECT_EQ(sjis.Second, c.s2);
    const TKanjiPair jis = SjisToJisPair(c.s1, c.s2);
    EXPECT_EQ(jis.First, c.j1);
    EXPECT_EQ(jis.Second, c.j2);
  }
}

TEST(JisCodeTest, HalfWidthKatakanaMergeTheirVoicedMarks) {
  struct Case {
    const char* name;
    AnsiString sjis;
    AnsiString euc;
    Integer jis;  // the full-width JIS code
    std::size_t taken;  // bytes of the Shift_JIS text taken
  };
  const Case kCases[] = {
      {"ｶﾞ is ガ", "ｶﾞ", Bytes({0x8E, 0xB6, 0x8E, 0xDE}), 0x252C, 2},
      {"ﾄﾞ is ド", "ﾄﾞ", Bytes({0x8E, 0xC4, 0x8E, 0xDE}), 0x2549, 2},
      {"ﾊﾟ is パ", "ﾊﾟ", Bytes({0x8E, 0xCA, 0x8E, 0xDF}), 0x2551, 2},
      {"ﾎﾞ is ボ", "ﾎﾞ", Bytes({0x8E, 0xCE, 0x8E, 0xDE}), 0x255C, 2},
      {"ｳﾞ is ヴ", "ｳﾞ", Bytes({0x8E, 0xB3, 0x8E, 0xDE}), 0x2574, 2},
      {"ｶﾟ has no semi-voiced form", "ｶﾟ", Bytes({0x8E, 0xB6, 0x8E, 0xDF}), 0x252B, 1},
      {"ｱﾞ has no voiced form", "ｱﾞ", Bytes({0x8E, 0xB1, 0x8E, 0xDE}), 0x2522, 1},
      {"ﾏﾞ has no voiced form", "ﾏﾞ", Bytes({0x8E, 0xCF, 0x8E, 0xDE}), 0x255E, 1},
      {"ｶ at the end", "ｶ", Bytes({0x8E, 0xB6}), 0x252B, 1},
      {"ﾞ alone", "ﾞ", Bytes({0x8E, 0xDE}), 0x212B, 1},
      {"｡ punctuation", "｡", Bytes({0x8E, 0xA1}), 0x2123, 1},
      {"ｰ prolonged mark", "ｰ", Bytes({0x8E, 0xB0}), 0x213C, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::size_t position = 0;
    TKanjiPair pair = KanaToJisFromSjis(c.sjis, position);
    EXPECT_EQ(pair.First << 8 | pair.Second, c.jis);
    EXPECT_EQ(position, c.taken);
    // In EUC-JP the katakana is the byte after 0x8E; a merged mark takes its own 0x8E too.
    position = 1;
    pair = KanaToJisFromEuc(c.euc, position);
    EXPECT_EQ(pair.First << 8 | pair.Second, c.jis);
    EXPECT_EQ(position, c.taken == 2 ? 4u : 2u);
  }
  // In EUC-JP a mark byte without its 0x8E is no mark.
  std::size_t position = 0;
  const TKanjiPair pair = KanaToJisFromEuc(Bytes({0xB6, 0xDE}), position);
  EXPECT_EQ(pair.First << 8 | pair.Second, 0x252B);
  EXPECT_EQ(position, 1u);
}

// One mixed text in the three codes: ASCII, hiragana, kanji, a line break and ｶﾞ (which JIS can only hold as
// the full-width ガ, so it comes back from JIS as ガ).
TEST(JisCodeTest, MixedTextConvertsInEveryDirection) {
  const AnsiString sjis = "aあ漢\r\nｶﾞb";
  const AnsiString jis = Bytes({'a', ESC, '$', 'B', 0x24, 0x22, 0x34, 0x41, ESC, '(', 'B', '\r', '\n',
                                ESC, '$', 'B', 0x25, 0x2C, ESC, '(', 'B', 'b'});
  const AnsiString euc = Bytes({'a', 0xA4, 0xA2, 0xB4, 0xC1, '\r', '\n', 0x8E, 0xB6, 0x8E, 0xDE, 'b'});
  const AnsiString euc_from_jis = Bytes({'a', 0xA4, 0xA2, 0xB4, 0xC1, '\r', '\n', 0xA5, 0xAC, 'b'});
  const AnsiString sjis_from_jis = "aあ漢\r\nガb";

  struct Case {
    const char* name;
    AnsiString (*convert)(const AnsiString&);
    AnsiString from;
    AnsiString to;
  };
  const Case kCases[] = {
      {"SjisToJis", SjisToJis, sjis, jis},
      {"SjisToEuc", SjisToEuc, sjis, euc},
      {"EucToJis", EucToJis, euc, jis},
      {"EucToSjis", EucToSjis, euc, sjis},
      {"JisToSjis", JisToSjis, jis, sjis_from_jis},
      {"JisToEuc", JisToEuc, jis, euc_from_jis},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.convert(c.from)), Hex(c.to));
  }
}

TEST(JisCodeTest, ConvertKanjiCodeChoosesTheConverterByDetectedCode) {
  const AnsiString jis = Bytes({ESC, '$', 'B', 0x34, 0x41, 0x3B, 0x7A, ESC, '(', 'B'});
  const AnsiString jis_old = Bytes({ESC, '$', '@', 0x34, 0x41, 0x3B, 0x7A, ESC, '(', 'J'});
  const AnsiString euc = Bytes({0xB4, 0xC1, 0xBB, 0xFA});
  const AnsiString sjis = "漢字";
  AnsiString binary = "漢字";
  binary.insert(0, 1, '\x01');
  struct Case {
    const char* name;
    AnsiString text;
    Integer target;
    AnsiString expected;
  };
  const Case kCases[] = {
      {"Shift_JIS to JIS", sjis, kKanjiCodeJis, jis},
      {"EUC-JP to JIS", euc, kKanjiCodeJis, jis},
      {"JIS to JIS unchanged", jis, kKanjiCodeJis, jis},
      {"old JIS to JIS unchanged", jis_old, kKanjiCodeJis, jis_old},
      {"JIS to EUC-JP", jis, kKanjiCodeEuc, euc},
      {"old JIS to EUC-JP", jis_old, kKanjiCodeEuc, euc},
      {"Shift_JIS to EUC-JP", sjis, kKanjiCodeEuc, euc},
      {"JIS to Shift_JIS", jis, kKanjiCodeSjis, sjis},
      {"EUC-JP to Shift_JIS", euc, kKanjiCodeSjis, sjis},
      {"Shift_JIS to Shift_JIS unchanged", sjis, kKanjiCodeSjis, sjis},
      {"undecided text unchanged", "ｱｲｳｴ", kKanjiCodeJis, "ｱｲｳｴ"},
      {"binary text unchanged", binary, kKanjiCodeJis, binary},
      {"plain text unchanged", "abc", kKanjiCodeJis, "abc"},
      {"empty text unchanged", "", kKanjiCodeEuc, ""},
      {"unknown target unchanged", sjis, kKanjiCodeJisOld, sjis},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(ConvertKanjiCode(c.text, c.target)), Hex(c.expected));
  }
}

// Cut or broken texts convert what they can and never read past their end.
TEST(JisCodeTest, TruncatedAndMalformedTextsConvertWhatTheyCan) {
  struct Case {
    const char* name;
    AnsiString (*convert)(const AnsiString&);
    AnsiString from;
    AnsiString to;
  };
  const AnsiString kanji_jis = Bytes({ESC, '$', 'B', 0x34, 0x41, ESC, '(', 'B'});
  const Case kCases[] = {
      {"Shift_JIS lone lead byte", SjisToJis, Bytes({'a', 0x8A}), "a"},
      {"Shift_JIS kanji then a lone lead byte", SjisToJis, Bytes({0x8A, 0xBF, 0x8A}), kanji_jis},
      {"Shift_JIS lone lead byte to EUC-JP", SjisToEuc, Bytes({'a', 0x8A}), "a"},
      {"EUC-JP lone first byte", EucToJis, Bytes({'a', 0xB4}), "a"},
      {"EUC-JP lone 0x8E", EucToJis, Bytes({0x8E}), ""},
      {"EUC-JP 0x8E before a 7-bit byte", EucToJis, Bytes({0x8E, 'A'}), "A"},
      {"EUC-JP lone first byte to Shift_JIS", EucToSjis, Bytes({0xB4}), ""},
      {"EUC-JP 0x8E before a 7-bit byte to Shift_JIS", EucToSjis, Bytes({0x8E, 'A'}), "A"},
      {"JIS lone byte in a kanji run", JisToSjis, Bytes({ESC, '$', 'B', 0x34}), ""},
      {"JIS half a character before the return escape", JisToSjis,
       Bytes({ESC, '$', 'B', 0x34, 0x41, 0x34, ESC, '(', 'J', 'a'}), Bytes({0x8A, 0xBF, 'a'})},
      {"JIS line break in a kanji run kept", JisToSjis,
       Bytes({ESC, '$', 'B', 0x34, 0x41, '\r', '\n', 0x34, 0x41}), Bytes({0x8A, 0xBF, '\r', '\n', 0x8A, 0xBF})},
      {"JIS escape cut after two bytes", JisToSjis, Bytes({'a', ESC, '$'}), "a"},
      {"JIS escape cut after one byte", JisToSjis, Bytes({'a', ESC}), "a"},
      {"JIS escape cut short to EUC-JP", JisToEuc, Bytes({'a', ESC, '$'}), "a"},
      {"JIS blank in a kanji run kept", JisToSjis, Bytes({ESC, '$', 'B', 0x34, ' ', 0x41}), Bytes({' '})},
      {"JIS other escape keeps the mode", JisToSjis,
       Bytes({ESC, '$', 'B', ESC, 'N', 'x', 0x34, 0x41, ESC, '(', 'B'}), Bytes({0x8A, 0xBF})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.convert(c.from)), Hex(c.to));
  }
}

// Every cut of a text, also one inside a character, comes back from JIS and EUC-JP as its whole characters.
TEST(JisCodeTest, EveryPrefixRoundTripsToItsWholeCharacters) {
  const AnsiString text = "aあ漢\r\n表b字";
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    const AnsiString prefix = text.substr(0, length);
    AnsiString whole;
    for (std::size_t i = 0; i < prefix.size(); i += CharLengthAt(prefix, i)) {
      const std::size_t size = CharLengthAt(prefix, i);
      if (size == 2 || !IsLeadByte(prefix[i])) whole += prefix.substr(i, size);
    }
    EXPECT_EQ(Hex(JisToSjis(SjisToJis(prefix))), Hex(whole));
    EXPECT_EQ(Hex(EucToSjis(SjisToEuc(prefix))), Hex(whole));
    const AnsiString euc = SjisToEuc(text).substr(0, length);
    EXPECT_EQ(Hex(EucToSjis(JisToEuc(EucToJis(euc)))), Hex(EucToSjis(euc)));
  }
}

// The platform's own converter, one direction per object.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TIconv() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // False when the converter refuses the text.
  bool Convert(const std::string& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[256];
    char* source = const_cast<char*>(in.data());
    std::size_t source_left = in.size();
    char* dest = buffer;
    std::size_t dest_left = sizeof buffer;
    if (iconv(cd_, &source, &source_left, &dest, &dest_left) == static_cast<std::size_t>(-1)) return false;
    if (iconv(cd_, nullptr, nullptr, &dest, &dest_left) == static_cast<std::size_t>(-1)) return false;
    out.assign(buffer, dest - buffer);
    return true;
  }

 private:
  iconv_t cd_;
};

// Every character of JIS X 0208 that the platform's ISO-2022-JP knows (6,879 of them) converts as the
// platform converts it, in all six directions; both end a JIS text with ESC "(B".
//
// Six characters differ on purpose when the platform starts from CP932: 〜 ‖ − ¢ £ ¬ (JIS 2141, 2142, 215D,
// 2171, 2172, 224C). CP932 reads their bytes as other characters (the full-width tilde, parallel, hyphen-minus,
// cent, pound and not signs), which the platform then cannot write as JIS X 0208 or maps elsewhere; the byte
// arithmetic here keeps each in its JIS cell, as every mail program of this kind does.
TEST(JisCodeTest, AgreesWithThePlatformConverterOnAllOfJisX0208) {
  TIconv jis_to_sjis("CP932", "ISO-2022-JP");
  TIconv jis_to_euc("EUC-JP", "ISO-2022-JP");
  TIconv sjis_to_jis("ISO-2022-JP", "CP932");
  TIconv sjis_to_euc("EUC-JP", "CP932");
  TIconv euc_to_jis("ISO-2022-JP", "EUC-JP");
  ASSERT_TRUE(jis_to_sjis.Ok() && jis_to_euc.Ok() && sjis_to_jis.Ok() && sjis_to_euc.Ok() && euc_to_jis.Ok());

  int characters = 0;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      const AnsiString jis = Bytes({ESC, '$', 'B', j1, j2, ESC, '(', 'B'});
      std::string sjis, euc;
      if (!jis_to_sjis.Convert(jis, sjis)) continue;  // an unassigned cell
      ASSERT_TRUE(jis_to_euc.Convert(jis, euc));
      ++characters;
      SCOPED_TRACE(testing::Message() << std::hex << j1 << j2);
      const AnsiString ours_jis = Bytes({ESC, '$', 'B', j1, j2, ESC, '(', 'B'});
      EXPECT_EQ(Hex(JisToSjis(jis)), Hex(sjis));
      EXPECT_EQ(Hex(JisToEuc(jis)), Hex(euc));
      EXPECT_EQ(Hex(EucToSjis(euc)), Hex(sjis));
      EXPECT_EQ(Hex(SjisToEuc(sjis)), Hex(euc));
      std::string platform_jis;
      const int code = j1 << 8 | j2;
      const bool cp932_reads_otherwise = code == 0x2141 || code == 0x2142 || code == 0x215D || code == 0x2171 ||
                                         code == 0x2172 || code == 0x224C;
      if (!cp932_reads_otherwise) {
        ASSERT_TRUE(sjis_to_jis.Convert(sjis, platform_jis));
        EXPECT_EQ(Hex(platform_jis.substr(3, 2)), Hex(Bytes({j1, j2})));
      }
      EXPECT_EQ(Hex(SjisToJis(sjis)), Hex(ours_jis));
      ASSERT_TRUE(euc_to_jis.Convert(euc, platform_jis));
      EXPECT_EQ(Hex(platform_jis.substr(3, 2)), Hex(Bytes({j1, j2})));
      EXPECT_EQ(Hex(EucToJis(euc)), Hex(ours_jis));
    }
  }
  EXPECT_EQ(characters, 6879);
}

// Characters that differ from the platform converter on purpose:
// - CP932's own extensions (NEC row 13 with lead byte 0x87, the NEC-selected and IBM extensions with lead bytes
//   0xED, 0xEE and 0xFA-0xFC) are not JIS X 0208. The platform refuses them or maps them through their Unicode
//   value onto another JIS character (0xFA54 ￢ onto 0x224C); the arithmetic here gives NEC row 13 and the
//   NEC-selected rows their own cells, so Shift_JIS -> JIS -> Shift_JIS keeps every one of them. An IBM
//   extension has no JIS cell of its own: it goes out as the cell of the same character, and comes back as
//   that character under its other Shift_JIS code.
// - Half-width katakana have no place in ISO-2022-JP: they become their full-width characters (next test).
TEST(JisCodeTest, Cp932ExtensionsSurviveTheRoundTripThroughJis) {
  TIconv sjis_to_jis("ISO-2022-JP", "CP932");
  TIconv sjis_to_utf8("UTF-8", "CP932");
  ASSERT_TRUE(sjis_to_jis.Ok() && sjis_to_utf8.Ok());
  int extensions = 0;
  for (int lead : {0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC}) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const AnsiString sjis = Bytes({lead, trail});
      const AnsiString round_trip = JisToSjis(SjisToJis(sjis));
      SCOPED_TRACE(Hex(sjis));
      std::string character, returned;
      if (lead >= 0xFA && sjis_to_utf8.Convert(sjis, character)) {
        ASSERT_TRUE(sjis_to_utf8.Convert(round_trip, returned));
        EXPECT_EQ(returned, character);
        EXPECT_NE(Hex(round_trip), Hex(sjis));
        continue;
      }
      EXPECT_EQ(Hex(round_trip), Hex(sjis));
      std::string platform_jis;
      if (sjis_to_jis.Convert(sjis, platform_jis)) {
        // Mapped onto a JIS X 0208 character: a duplicate, never the arithmetic cell of its bytes.
        EXPECT_NE(Hex(platform_jis.substr(3, 2)), Hex(SjisToJis(sjis).substr(3, 2)));
      }
      ++extensions;
    }
  }
  EXPECT_GT(extensions, 0);
}

// What the outgoing texts need of Shift_JIS -> JIS: 7-bit bytes for every character a user can type here.
TEST(JisCodeTest, OutgoingCharactersBecomeSevenBitJis) {
  struct Case {
    const char* name;
    AnsiString sjis;
    AnsiString jis;
  };
  const Case cases[] = {
      {"髙 (IBM kanji) as its NEC-selected cell", Bytes({0xFB, 0xFC, 0x8B, 0xB4}),
       Bytes({ESC, '$', 'B', 0x7C, 0x62, 0x36, 0x36, ESC, '(', 'B'})},
      {"first IBM kanji 0xFA5C", Bytes({0xFA, 0x5C}), Bytes({ESC, '$', 'B', 0x79, 0x21, ESC, '(', 'B'})},
      {"last IBM kanji 0xFC4B", Bytes({0xFC, 0x4B}), Bytes({ESC, '$', 'B', 0x7C, 0x6E, ESC, '(', 'B'})},
      {"small roman one", Bytes({0xFA, 0x40}), Bytes({ESC, '$', 'B', 0x7C, 0x71, ESC, '(', 'B'})},
      {"roman ten into NEC row 13", Bytes({0xFA, 0x53}), Bytes({ESC, '$', 'B', 0x2D, 0x3E, ESC, '(', 'B'})},
      {"not sign into JIS X 0208", Bytes({0xFA, 0x54}), Bytes({ESC, '$', 'B', 0x22, 0x4C, ESC, '(', 'B'})},
      {"kabushiki sign into NEC row 13", Bytes({0xFA, 0x58}), Bytes({ESC, '$', 'B', 0x2D, 0x6A, ESC, '(', 'B'})},
      {"because into JIS X 0208", Bytes({0xFA, 0x5B}), Bytes({ESC, '$', 'B', 0x22, 0x68, ESC, '(', 'B'})},
      {"circled one stays in NEC row 13", Bytes({0x87, 0x40}), Bytes({ESC, '$', 'B', 0x2D, 0x21, ESC, '(', 'B'})},
      {"half-width kana alone", Bytes({0xB1}), Bytes({ESC, '$', 'B', 0x25, 0x22, ESC, '(', 'B'})},
      {"half-width kana word", Bytes({0xC3, 0xBD, 0xC4}),
       Bytes({ESC, '$', 'B', 0x25, 0x46, 0x25, 0x39, 0x25, 0x48, ESC, '(', 'B'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(SjisToJis(c.sjis)), Hex(c.jis));
  }
}

TEST(JisCodeTest, FindsTheFirstUserDefinedCharacter) {
  struct Case {
    const char* name;
    AnsiString sjis;
    std::size_t offset;
  };
  const Case cases[] = {
      {"none", Bytes({'a', 0x8A, 0xBF, 0xB1}), AnsiString::npos},
      {"first row", Bytes({0xF0, 0x40}), 0},
      {"last row after kana and kanji", Bytes({0xB1, 0x8A, 0xBF, 0xF9, 0xFC}), 3},
      {"0xF0 as a trail byte is none", Bytes({0x88, 0xF0, 'b'}), AnsiString::npos},
      {"IBM extension is none", Bytes({0xFA, 0x40}), AnsiString::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSjisUserDefinedChar(c.sjis), c.offset);
  }
}

TEST(JisCodeTest, EveryHalfWidthKatakanaBecomesItsFullWidthCharacter) {
  TIconv jis_to_utf8("UTF-8", "ISO-2022-JP");
  ASSERT_TRUE(jis_to_utf8.Ok());
  // The full-width forms of 0xA1-0xDF in order, written out by hand.
  const std::string expected = Cp932ToUtf8(
      "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
  std::string all;
  for (int k = 0xA1; k <= 0xDF; ++k) {
    // Each katakana alone, so that no mark merges.
    std::string utf8;
    ASSERT_TRUE(jis_to_utf8.Convert(SjisToJis(Bytes({k})), utf8)) << std::hex << k;
    all += utf8;
  }
  EXPECT_EQ(all, expected);
}

}  // namespace
