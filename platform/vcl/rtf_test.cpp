/*
 * Checks the RTF reader and writer against one table of fixtures that is used in both directions:
 * the data must read as the listed runs, and the listed runs, once written, must read back as
 * themselves. Both sides are compared as the text that Describe makes of them, so a failure shows
 * the runs. Two further tests fix the exact bytes the writer gives and what damaged data still
 * yields.
 */
#include "platform/vcl/rtf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One run a line, "text|font|half points|style|colour|highlight", for readable failures.
std::string Describe(const TRtfText& Runs) {
  std::string out;
  for (const TRtfRun& r : Runs) {
    const TRtfFormat& f = r.Format;
    char colours[64];
    // The mask keeps six hex digits with red in the lowest byte, so clRed shows as 0000FF.
    std::snprintf(colours, sizeof colours, "|%06X|%06X", static_cast<unsigned>(f.Color) & 0xFFFFFF,
                  static_cast<unsigned>(f.Highlight) & 0xFFFFFF);
    out += "[" + r.Text + "|" + f.FontName + "|" + std::to_string(f.HalfPoints) + "|" + std::to_string(f.Style) +
           (f.Color == clNone && f.Highlight == clNone ? std::string() : std::string(colours)) + "]\n";
  }
  return out;
}

// The values follow the order of the fields in TRtfFormat; a field added or moved there changes
// what these mean.
TRtfFormat Bold() { return TRtfFormat{"", 0, fsBold, clNone, clNone}; }
TRtfFormat Colour(TColor C) { return TRtfFormat{"", 0, 0, C, clNone}; }

// A u8 literal converts to const char* only up to C++17; from C++20 on its characters are char8_t.
const char* const kGothic = u8"ＭＳ ゴシック";

// The runs must be in the form ReadRtf gives, with no empty run and no two neighbours of equal
// format, or neither direction would match.
struct TFixture {
  const char* name;
  const char* rtf;
  TRtfText runs;
};

// The RTF our definition files and rich edits hold, and what it reads as.
const TFixture kFixtures[] = {
    {"Japanese as CP932 bytes in a font of the table",
     "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 "
     "\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n\\f0\\fs24 \\'93\\'fa\\'96\\'7b\\'8c\\'ea\\par\r\n}",
     {{u8"日本語\n", TRtfFormat{kGothic, 24, 0, clNone, clNone}}}},
    {"the default font without \\f", "{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1\\fnil Century;}}abc\\f0 def}",
     {{"abc", TRtfFormat{"Century", 0, 0, clNone, clNone}}, {"def", TRtfFormat{"Arial", 0, 0, clNone, clNone}}}},
    {"bold on and off", "{\\rtf1 plain \\b bold\\b0  again}",
     {{"plain ", TRtfFormat()}, {"bold", Bold()}, {" again", TRtfFormat()}}},
    {"italic, underline and highlight",
     "{\\rtf1{\\colortbl ;\\red255\\green255\\blue0;}\\i\\ul\\highlight1 hi\\ulnone\\i0\\highlight0 lo}",
     {{"hi", TRtfFormat{"", 0, fsItalic | fsUnderline, clNone, clYellow}}, {"lo", TRtfFormat()}}},
    {"colours of the table, 0 the text's own",
     "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}x\\cf1 red\\cf2 blue\\cf0 own\\cf9 none}",
     {{"x", TRtfFormat()}, {"red", Colour(clRed)}, {"blue", Colour(clBlue)}, {"ownnone", TRtfFormat()}}},
    {"a group keeps its format to itself", "{\\rtf1 a{\\b b}c}", {{"a", TRtfFormat()}, {"b", Bold()}, {"c", TRtfFormat()}}},
    {"\\plain ends every format", "{\\rtf1\\b\\i\\fs40 x\\plain y}",
     {{"x", TRtfFormat{"", 40, fsBold | fsItalic, clNone, clNone}}, {"y", TRtfFormat()}}},
    {"paragraphs, line breaks and tabs", "{\\rtf1 one\\par two\\line three\\tab four\\par\r\n\\par five}",
     {{u8"one\ntwo\u2028three\tfour\n\nfive", TRtfFormat()}}},
    {"\\u with its stand-in skipped",
     "{\\rtf1 \\u233?t\\u-10174?\\u-8265?\\uc2\\u26085\\'93\\'fa!\\uc0\\u12354 end}",
     {{u8"ét\U00020BB7日!あend", TRtfFormat()}}},
    {"escaped symbols", "{\\rtf1 a\\\\b\\{c\\}d\\~e}", {{u8"a\\b{c}d\u00A0e", TRtfFormat()}}},
    {"starred groups, text-free destinations and unknown words are skipped",
     "{\\rtf1{\\*\\generator Riched20 10.0;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}text\\unknownword "
     "more{\\*\\unknown {nested} x} end}",
     {{"textmore end", TRtfFormat()}}},
    {"a trail byte 0x5C or 0x7B of raw CP932 text is no control", "{\\rtf1 \x95\x5C\x83\x7B}", {{u8"表ボ", TRtfFormat()}}},
    {"not RTF: plain CP932 lines", "\x92\xA9\x90\x48\r\n\x92\x8B\rx\ny", {{u8"朝食\n昼\nx\ny", TRtfFormat()}}},
    {"a blank before the brace is plain text", " {\\rtf1 x}", {{" {\\rtf1 x}", TRtfFormat()}}},
    {"empty", "", {}},
};

TEST(Rtf, FixturesReadAsTheirTextAndFormats) {
  // Two fixtures turn on small rules. In "\b0  again" the first blank ends the word and the second
  // is text. In "\par\r\n\par five" the raw CR LF adds no paragraph, so just two breaks come
  // before "five".
  for (const TFixture& c : kFixtures) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(ReadRtf(c.rtf)), Describe(c.runs));
  }
}

TEST(Rtf, WhatIsWrittenReadsBackTheSame) {
  for (const TFixture& c : kFixtures) {
    SCOPED_TRACE(c.name);
    // Starts from the runs, so the fixtures that are plain text are written as RTF as well. An
    // empty list still gives a header and a closing brace that IsRtf accepts.
    const AnsiString rtf = WriteRtf(c.runs);
    EXPECT_TRUE(IsRtf(rtf));
    EXPECT_EQ(Describe(ReadRtf(rtf)), Describe(c.runs)) << rtf;
  }
}

TEST(Rtf, TheWriterUsesCp932BytesAndUnicodeOnlyForTheRest) {
  // 21 half points are 10.5 points, a size that whole points could not hold.
  const TRtfText runs = {{u8"日本{\\}é", TRtfFormat{kGothic, 21, fsBold, clRed, clNone}}, {u8"\n\U00020BB7", Colour(clBlue)}};
  const AnsiString rtf = WriteRtf(runs);
  EXPECT_EQ(rtf,
            "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 "
            "\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
            "\r\n\\plain\\f0\\fs21\\b\\cf1 \\'93\\'fa\\'96\\'7b\\{\\\\\\}\\u233?\\plain\\cf2 \\par\r\n\\u-10174?\\u-8265?}");
}

TEST(Rtf, DamagedDataGivesWhatCouldBeReadAndNothingPastTheEnd) {
  const struct {
    const char* name;
    // A std::string because the case of deep groups is put together at run time.
    std::string rtf;
    std::string text;
  } cases[] = {
      {"a cut escape", "{\\rtf1 abc\\'9", "abc"},
      {"a bad escape", "{\\rtf1 a\\'zzb}", "azzb"},
      {"an unclosed group", "{\\rtf1 ab{\\b cd", "abcd"},
      {"binary data longer than the rest", "{\\rtf1 x\\bin99999 yz}", "x"},
      {"text after the document's group", "{\\rtf1 a}} b", "a"},
      {"a word cut at the end", "{\\rtf1 a\\pa", "a"},
      {"a lone backslash at the end", "{\\rtf1 a\\", "a"},
      {"a huge parameter", "{\\rtf1 \\fs99999999999999 a\\u99999999999?b}", "ab"},
      {"a lone lead byte at the end", "{\\rtf1 a\\'93}", "a?"},
      {"a lone low surrogate", "{\\rtf1 a\\u-8265?b}", "ab"},
      {"groups deeper than the reader follows", "{\\rtf1 a" + std::string(5000, '{') + "x" + std::string(5000, '}') + "b}",
       "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RtfPlainText(ReadRtf(c.rtf)), c.text);
  }
  // A size beyond what a font can take is brought to the largest one.
  EXPECT_EQ(ReadRtf("{\\rtf1\\fs99999 a}").front().Format.HalfPoints, 3276);
}

}  // namespace
