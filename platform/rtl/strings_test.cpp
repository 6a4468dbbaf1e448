#include "platform/rtl/strings.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/rtl/string_list.h"

// CP932 bytes the cases rely on: 表 95 5C, ソ 83 5C, 能 94 5C (trail byte '\'), 年 94 4E (trail 'N'),
// ヂ 83 61 and ア 83 41 (trails 'a' and 'A'), ぁ 82 9F (a trail byte in the lead-byte range), ｱ B1.

TEST(Copy, ClampsIndexAndCountAsPascal) {
  struct Case { const char* s; Integer index, count; const char* expected; };
  const Case cases[] = {
      {"abcdef", 2, 3, "bcd"},   {"abcdef", 0, 3, "abc"},  {"abcdef", -5, 2, "ab"},
      {"abcdef", 5, 10, "ef"},   {"abcdef", 6, 1, "f"},    {"abcdef", 7, 1, ""},
      {"abcdef", 2, 0, ""},      {"abcdef", 2, -1, ""},    {"abcdef", 1, INT_MAX, "abcdef"},
      {"abcdef", 3, INT_MAX, "cdef"}, {"", 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.index) + "," + std::to_string(c.count));
    EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected);
  }
}

TEST(Pos, ByteSearchAndCharacterSearchDifferOnTrailBytes) {
  struct Case { AnsiString sub, s; Integer pos, ansiPos; };
  const Case cases[] = {
      {"c", "abc", 3, 3},
      {"bc", "abcbc", 2, 2},
      {"x", "abc", 0, 0},
      {"", "abc", 0, 0},
      {"\\", "表", 2, 0},          // the trail byte of 表 is not a backslash
      {"\\", "表\\", 2, 3},
      {"\\", "ソ能\\", 2, 5},
      {"N", "年N", 2, 3},
      {"表", "ソ表", 3, 3},
      {"\\\x95", "ソ表", 2, 0},    // starts on the trail byte of ソ
      {"a\x95", "a表", 1, 0},      // ends in the middle of 表
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub + " in " + c.s);
    EXPECT_EQ(Pos(c.sub, c.s), c.pos);
    EXPECT_EQ(AnsiPos(c.sub, c.s), c.ansiPos);
  }
}

TEST(DeleteInsert, IgnoreOrClampOutOfRangeIndexes) {
  struct DelCase { Integer index, count; const char* expected; };
  const DelCase dels[] = {{2, 3, "aef"},    {5, 10, "abcd"}, {6, 1, "abcde"}, {0, 2, "abcdef"},
                          {7, 1, "abcdef"}, {2, 0, "abcdef"}, {2, -3, "abcdef"}, {1, INT_MAX, ""}};
  for (const DelCase& c : dels) {
    SCOPED_TRACE("Delete " + std::to_string(c.index) + "," + std::to_string(c.count));
    AnsiString s = "abcdef";
    Delete(s, c.index, c.count);
    EXPECT_EQ(s, c.expected);
  }
  struct InsCase { Integer index; const char* expected; };
  const InsCase ins[] = {{2, "aXYbc"}, {1, "XYabc"}, {0, "XYabc"}, {-4, "XYabc"}, {4, "abcXY"}, {100, "abcXY"}};
  for (const InsCase& c : ins) {
    SCOPED_TRACE("Insert " + std::to_string(c.index));
    AnsiString s = "abc";
    Insert("XY", s, c.index);
    EXPECT_EQ(s, c.expected);
  }
}

TEST(Trim, RemovesControlBytesAndBlanksOnlyAtTheEnds) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft(" \t a b \r\n"), "a b \r\n");
  EXPECT_EQ(TrimRight(" \t a b \r\n"), " \t a b");
  EXPECT_EQ(Trim("\x01x\x1f"), "x");
  EXPECT_EQ(Trim("  \t "), "");
  EXPECT_EQ(Trim(" 表 "), "表");  // lead byte 0x95 is not <= ' ' when read unsigned
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', 0), "");
  EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST(CaseMapping, ChangesSingleByteLettersOnlyNeverTrailBytes) {
  // Mapping byte by byte would turn ヂ (83 61) into ア (83 41) and back.
  EXPECT_EQ(UpperCase("abcヂｱz"), "ABCヂｱZ");
  EXPECT_EQ(LowerCase("ABCアＡ"), "abcアＡ");
  EXPECT_EQ(AnsiUpperCase("abcヂｱzａ"), "ABCヂｱZａ");  // full-width ａ unchanged
  EXPECT_EQ(AnsiLowerCase("ABCアＡ"), "abcアＡ");
}

TEST(CompareStrText, ReturnByteDifferencesAfterAsciiFolding) {
  struct Case { AnsiString s1, s2; Integer str, text; };
  const Case cases[] = {
      {"abc", "abc", 0, 0},
      {"a", "B", 0x61 - 0x42, 0x41 - 0x42},
      {"abc", "ABD", 0x61 - 0x41, 0x43 - 0x44},
      {"ab", "abcd", -2, -2},
      {"ABC", "abc", 0x41 - 0x61, 0},
      {"_", "a", 0x5F - 0x61, 0x5F - 0x41},  // folding goes to upper case
      {"\x95", "a", 0x95 - 0x61, 0x95 - 0x41},  // bytes compare unsigned
      {"ヂ", "ア", 0x61 - 0x41, 0x61 - 0x41},    // a trail byte is not a letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s1 + " vs " + c.s2);
    EXPECT_EQ(CompareStr(c.s1, c.s2), c.str);
    EXPECT_EQ(CompareText(c.s1, c.s2), c.text);
    EXPECT_EQ(SameStr(c.s1, c.s2), c.str == 0);
    EXPECT_EQ(SameText(c.s1, c.s2), c.text == 0);
  }
}

TEST(AnsiCompare, OrdersLettersAlphabeticallyWithLowerCaseFirst) {
  struct Case { AnsiString s1, s2; Integer str, text; };
  const Case cases[] = {
      {"a", "A", -1, 0},    {"A", "b", -1, -1},   {"b", "B", -1, 0},    {"B", "a", 1, 1},
      {"Z", "a", 1, 1},     // by bytes 'Z' < 'a'; alphabetically after
      {"_", "z", 1, 1},     // letters weigh as upper case, below '_'
      {"1", "a", -1, -1},   {"ab", "aB", -1, 0},  {"aB", "Ab", -1, 0},  {"abc", "ABD", -1, -1},
      {"a", "ab", -1, -1},  {"", "a", -1, -1},    {"", "", 0, 0},       {"表a", "表a", 0, 0},
      {"表a", "表B", -1, -1},
      {"ア", "ヂ", -1, -1},  // CP932 order; no folding of trail bytes ('A' vs 'a')
      {"ｱ", "ア", 1, 1},     // B1 after 83 41
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s1 + " vs " + c.s2);
    EXPECT_EQ(AnsiCompareStr(c.s1, c.s2), c.str);
    EXPECT_EQ(AnsiCompareStr(c.s2, c.s1), -c.str);
    EXPECT_EQ(AnsiCompareText(c.s1, c.s2), c.text);
    EXPECT_EQ(AnsiSameStr(c.s1, c.s2), c.str == 0);
    EXPECT_EQ(AnsiSameText(c.s1, c.s2), c.text == 0);
  }
}

namespace {

// A stand-in for the platform's collation: reverse byte order, recording how it was asked.
struct TCollationCalls {
  int count = 0;
  bool ignoreCase = false;
};
TCollationCalls gCollationCalls;

Integer ReverseBytes(const AnsiString& s1, const AnsiString& s2, bool ignoreCase) {
  ++gCollationCalls.count;
  gCollationCalls.ignoreCase = ignoreCase;
  return s2.compare(s1) < 0 ? -1 : s2.compare(s1) > 0 ? 1 : 0;
}

class InstalledCollation : public testing::Test {
 protected:
  InstalledCollation() : previous_(SetAnsiCollation(&ReverseBytes)) { gCollationCalls = {}; }
  ~InstalledCollation() override { SetAnsiCollation(previous_); }
  TAnsiCollation previous_;
};

}  // namespace

TEST_F(InstalledCollation, AnsiComparisonsAskTheInstalledCollationWithTheirCaseRule) {
  EXPECT_EQ(AnsiCompareStr("a", "b"), 1);
  EXPECT_FALSE(gCollationCalls.ignoreCase);
  EXPECT_EQ(AnsiCompareText("a", "b"), 1);
  EXPECT_TRUE(gCollationCalls.ignoreCase);
  EXPECT_FALSE(AnsiSameText("あ", "ア"));
  EXPECT_EQ(gCollationCalls.count, 3);
  // Byte-wise comparisons and ASCII names never reach it.
  EXPECT_EQ(CompareStr("a", "b"), -1);
  EXPECT_EQ(CompareText("a", "B"), -1);
  EXPECT_TRUE(AnsiSameText("Kcode", "KCODE"));
  EXPECT_FALSE(AnsiSameText("Kcode", "Kcod"));
  EXPECT_EQ(gCollationCalls.count, 3);
}

TEST_F(InstalledCollation, StringListsSortAndFindByIt) {
  TStringList list;
  for (const char* s : {"b", "c", "a"}) list.Add(s);
  list.SetSorted(true);
  EXPECT_EQ(list.CommaText(), "c,b,a");
  EXPECT_TRUE(gCollationCalls.ignoreCase);
  Integer index = -1;
  EXPECT_TRUE(list.Find("a", index));
  EXPECT_EQ(index, 2);
  list.SetSorted(false);
  list.SetCaseSensitive(true);
  list.Sort();
  EXPECT_FALSE(gCollationCalls.ignoreCase);
  EXPECT_EQ(list.CommaText(), "c,b,a");
}

TEST_F(InstalledCollation, RemovingItBringsBackTheByteRule) {
  SetAnsiCollation(nullptr);
  EXPECT_EQ(AnsiCompareStr("a", "b"), -1);
  EXPECT_EQ(AnsiCompareText("_", "z"), 1);
  EXPECT_EQ(gCollationCalls.count, 0);
}

TEST(StringReplace, MatchesWholeCharactersOnly) {
  struct Case { AnsiString s, oldPattern, newPattern; TReplaceFlags flags; AnsiString expected; };
  const Case cases[] = {
      {"a-b-c", "-", "+", {}, "a+b-c"},
      {"a-b-c", "-", "+", {rfReplaceAll}, "a+b+c"},
      {"表\\表", "\\", "/", {rfReplaceAll}, "表/表"},
      {"ソ能\\", "\\", "", {rfReplaceAll}, "ソ能"},
      {"年N", "N", "n", {rfReplaceAll}, "年n"},
      {"ソ表", "\\\x95", "#", {rfReplaceAll}, "ソ表"},
      {"Abc abc", "ABC", "x", {rfReplaceAll, rfIgnoreCase}, "x x"},
      {"Abc abc", "ABC", "x", {rfReplaceAll}, "Abc abc"},
      {"Abc abc", "abc", "x", {rfIgnoreCase}, "x abc"},
      {"ヂア", "ア", "x", {rfReplaceAll, rfIgnoreCase}, "ヂx"},  // ヂ folded bytewise would equal ア
      {"aa", "a", "aa", {rfReplaceAll}, "aaaa"},                  // replaced text is not searched again
      {"abc", "", "x", {rfReplaceAll}, "abc"},
      {"", "a", "x", {rfReplaceAll}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s + " / " + c.oldPattern);
    EXPECT_EQ(StringReplace(c.s, c.oldPattern, c.newPattern, c.flags), c.expected);
  }
}

TEST(ByteType, ReadsFromTheStartNotFromTheNeighbouringByte) {
  // In ぁ (82 9F) the trail byte lies in the lead range: looking only at the previous byte would call the
  // byte after it a trail byte.
  struct Case { AnsiString s; Integer index; TMbcsByteType expected; };
  const Case cases[] = {
      {"a表b", 1, mbSingleByte}, {"a表b", 2, mbLeadByte},    {"a表b", 3, mbTrailByte},
      {"a表b", 4, mbSingleByte}, {"a表b", 0, mbSingleByte},  {"a表b", 5, mbSingleByte},
      {"ぁぁ", 3, mbLeadByte},   {"ぁぁ", 4, mbTrailByte},   {"ぁa", 3, mbSingleByte},
      {"a\x95", 2, mbLeadByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s + " @" + std::to_string(c.index));
    EXPECT_EQ(ByteType(c.s, c.index), c.expected);
  }
  EXPECT_EQ(NextCharIndex("a表b", 1), 2);
  EXPECT_EQ(NextCharIndex("a表b", 2), 4);
  EXPECT_EQ(NextCharIndex("a表b", 4), 5);
}

TEST(AnsiLastChar, ReturnsTheWholeLastCharacter) {
  EXPECT_EQ(AnsiLastChar("ab"), "b");
  EXPECT_EQ(AnsiLastChar("a表"), "表");
  EXPECT_EQ(AnsiLastChar("表\\"), "\\");
  EXPECT_EQ(AnsiLastChar("ぁa"), "a");
  EXPECT_EQ(AnsiLastChar(""), "");
}

TEST(LastDelimiter, NeverTakesATrailByteForADelimiter) {
  struct Case { AnsiString delimiters, s; Integer expected; };
  const Case cases[] = {
      {"\\", "C:\\表\\a.txt", 6},
      {"\\.", "C:\\表\\a.txt", 8},
      {"\\", "C:\\表", 3},
      {"\\", "C:\\ソ能", 3},
      {"\\:", "C:表", 2},
      {".", "abc", 0},
      {"\\", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(LastDelimiter(c.delimiters, c.s), c.expected);
  }
  EXPECT_FALSE(IsDelimiter("\\", "表\\", 2));
  EXPECT_TRUE(IsDelimiter("\\", "表\\", 3));
  EXPECT_FALSE(IsDelimiter("\\", "表\\", 0));
  EXPECT_FALSE(IsDelimiter("\\", "表\\", 4));
}

TEST(Quoting, DoublesInnerQuotesOfSingleByteCharactersOnly) {
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr("表'"), "'表'''");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  // With '\' as the quote, the trail byte of 表 stays single.
  EXPECT_EQ(AnsiQuotedStr("表\\", '\\'), "\\表\\\\\\");
}

TEST(Quoting, ExtractTakesTheQuotedPartOffTheFront) {
  struct Case { AnsiString s; char quote; AnsiString result, rest; };
  const Case cases[] = {
      {"'abc'def", '\'', "abc", "def"},
      {"'a''b'", '\'', "a'b", ""},
      {"'a'''", '\'', "a'", ""},
      {"''''", '\'', "'", ""},
      {"''", '\'', "", ""},
      {"'abc", '\'', "abc", ""},         // unclosed: to the end
      {"abc", '\'', "", "abc"},          // not quoted: left alone
      {" 'abc'", '\'', "", " 'abc'"},
      {"", '\'', "", ""},
      {"\\表\\x", '\\', "表", "x"},      // the trail byte of 表 does not close the quote
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    AnsiString s = c.s;
    EXPECT_EQ(AnsiExtractQuotedStr(s, c.quote), c.result);
    EXPECT_EQ(s, c.rest);
  }
}

TEST(Quoting, DequoteLeavesAnythingButOneWholeQuotedStringUnchanged) {
  struct Case { AnsiString s; char quote; AnsiString expected; };
  const Case cases[] = {
      {"'abc'", '\'', "abc"},   {"'a''b'", '\'', "a'b"},   {"''", '\'', ""},
      {"abc", '\'', "abc"},     {"'abc", '\'', "'abc"},    {"'", '\'', "'"},
      {"'ab'cd", '\'', "'ab'cd"}, {"\"x\"", '"', "x"},      {"'x'", '"', "'x'"},
      {"", '\'', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(AnsiDequotedStr(c.s, c.quote), c.expected);
  }
}
