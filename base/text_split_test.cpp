/*
 * Feeds short literal texts to the splitters and compares the fields, counts and exceptions that
 * come back. The comma splits leave their fields in the shared array Tokens, so a test reads
 * Tokens right after the split it is about, before another call replaces them. Results that arrive
 * in a string list go through ListOf, which makes a vector that one EXPECT_EQ can compare whole.
 * Several texts hold characters whose second CP932 byte is 0x5C, the code of the backslash, to
 * show that a separator matches whole characters only.
 */
#include "base/text_split.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_codec.h"

namespace {

std::vector<AnsiString> ListOf(const TStrings& list) {
  std::vector<AnsiString> items;
  for (Integer i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

// Fields lists the expected Tokens from index 0, so its size is Separators + 1, even for the empty
// text with its one blank entry. FieldCount is one less than that size where the last field is
// empty.
struct SplitCase {
  const char* Name;
  AnsiString Text;
  Integer Separators;
  Integer FieldCount;
  std::vector<AnsiString> Fields;
};

TEST(TextSplitTest, CommaSplitsFillTokensAndCountFieldsAndSeparators) {
  const SplitCase cases[] = {
      {"trailing comma", "a,b,", 2, 2, {"a", "b", ""}},
      {"empty fields kept", "a,,c", 2, 3, {"a", "", "c"}},
      {"blank ends trimmed, inner blanks kept", "　 x , y 　", 1, 2, {"x ", " y"}},
      {"apostrophe is data", "x,y 'note", 1, 2, {"x", "y 'note"}},
      {"quote characters are data", "\"a\",b", 1, 2, {"\"a\"", "b"}},
      {"trail byte 0x5C is no separator", "表\\ソ", 0, 1, {"表\\ソ"}},
      {"empty text", "", 0, 0, {""}},
      {"one field", "abc", 0, 1, {"abc"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Separators, SplitSepCount(',', c.Text));
    for (size_t i = 0; i < c.Fields.size(); ++i) EXPECT_EQ(c.Fields[i], Tokens[i]) << "field " << i;
    // The element after the last field must be blank: "a,,c" leaves "c" in Tokens[2], and the next
    // case has only two fields, so a split that did not clear the array would fail here.
    EXPECT_EQ("", Tokens[c.Fields.size()]);
    EXPECT_EQ(c.FieldCount, SplitFieldCount(',', c.Text));
  }
  // The trail byte of ソ is 0x5C: a split at "\" must not cut the character.
  EXPECT_EQ(1, SplitSepCount('\\', "ソ\\表"));
  // The text holds three bytes 0x5C, but only the middle one is a character of its own, hence one
  // separator.
  EXPECT_EQ("ソ", Tokens[0]);
  EXPECT_EQ("表", Tokens[1]);
}

TEST(TextSplitTest, NextSplitClearsTheFieldsOfTheLastOne) {
  SplitSepCount(',', "a,b,c,d");
  SplitSepCount(',', "x");
  EXPECT_EQ("x", Tokens[0]);
  EXPECT_EQ("", Tokens[1]);
  // Tokens[3] held "d" after the first split, so the whole array is cleared, not just the part the
  // new fields reach.
  EXPECT_EQ("", Tokens[3]);
}

TEST(TextSplitTest, TooManyFieldsIsADataErrorNotAnOverrun) {
  // Index 3 lies beyond both highIndex values used below; its marker would reveal a write past the
  // permitted part.
  AnsiString sentinel[4] = {"", "", "", "keep"};
  EXPECT_THROW(SplitToArray(',', "1,2,3", sentinel, 1), ERangeError);
  EXPECT_EQ("keep", sentinel[3]);
  EXPECT_EQ(2, SplitToArray(',', "1,2,3", sentinel, 2));

  AnsiString hundredOne(100, ',');  // 100 separators, 101 fields: the whole array
  EXPECT_EQ(100, SplitSepCount(',', "a" + hundredOne));
  // One comma more makes 101 separators and so 102 fields, one too many for the 101 elements of
  // Tokens.
  EXPECT_THROW(SplitSepCount(',', "a," + hundredOne), ERangeError);
  EXPECT_THROW(SplitSepCount(',', AnsiString(301, ',')), ERangeError);
}

TEST(TextSplitTest, GetTokenAndSplitToStrings) {
  EXPECT_EQ("b", GetToken(',', "a,b,c", 1));
  EXPECT_EQ("", GetToken(',', "a,b,c", 3));
  // An index beyond the array itself must give "" too, not read outside Tokens.
  EXPECT_EQ("", GetToken(',', "a,b,c", 500));
  TStringList list;
  list.Add("old");
  SplitToStrings('=', "k=v=", &list);
  // The extra parentheses keep the macro from taking the commas inside the braces for its own
  // argument separators.
  EXPECT_EQ((std::vector<AnsiString>{"k", "v", ""}), ListOf(list));
}

TEST(TextSplitTest, CutLineCommentStopsAtTheFirstApostrophe) {
  EXPECT_EQ("x,y ", CutLineComment("x,y 'note"));
  EXPECT_EQ("abc", CutLineComment("abc"));
  // The cut leaves "x,y " and the split trims the end, so the second field is "y"; without the cut
  // it would be "y 'note".
  EXPECT_EQ(2, SplitFieldCount(',', CutLineComment("x,y 'note")));
  EXPECT_EQ("y", Tokens[1]);
}

TEST(TextSplitTest, SplitToArrayCountTrimsStopsAtTheLimitAndDropsTheEmptyLastField) {
  struct Case {
    const char* Name;
    AnsiString Text;
    Integer Limit;
    Integer Stored;
    std::vector<AnsiString> Fields;
  };
  const Case cases[] = {
      {"trimmed", " a , b\t,c ", 0, 3, {"a", "b", "c"}},
      {"final separator", "a,b,", 0, 2, {"a", "b"}},
      {"limit", "a,b,c,d", 2, 2, {"a", "b"}},
      {"array full without a limit", "1,2,3,4,5", 0, 4, {"1", "2", "3", "4"}},
      {"empty", "", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AnsiString fields[4];
    EXPECT_EQ(c.Stored, SplitToArrayCount(',', c.Text, fields, c.Limit, 3));
    for (size_t i = 0; i < c.Fields.size(); ++i) EXPECT_EQ(c.Fields[i], fields[i]);
  }
  AnsiString fields[2];
  // A limit of 5 asks for more than the two elements hold, so the third field throws; with limit 0
  // the same text would just stop after two.
  EXPECT_THROW(SplitToArrayCount(',', "1,2,3", fields, 5, 1), ERangeError);
  EXPECT_EQ(2, SplitIntoArray(',', "p , q", fields, 1));
  EXPECT_EQ("q", fields[1]);
}

TEST(TextSplitTest, SplitPairPartTakesEitherSideTrimmed) {
  EXPECT_EQ("key", SplitPairPart('=', " key = value ", 1));
  EXPECT_EQ("value", SplitPairPart('=', " key = value ", 2));
  // Only the first separator divides, so a value may contain it again. Side 0 acts like side 2.
  EXPECT_EQ("a=b", SplitPairPart('=', "k = a=b", 0));
  EXPECT_EQ(" no pair ", SplitPairPart('=', " no pair ", 1));
}

TEST(TextSplitTest, SplittingAtSeparatorTexts) {
  TStringList list;
  EXPECT_EQ(3, SplitByString("a<>b<>", &list, "<>"));
  EXPECT_EQ((std::vector<AnsiString>{"a", "b", ""}), ListOf(list));
  SplitToList("<>", "a<>b<>c", &list);
  EXPECT_EQ((std::vector<AnsiString>{"a", "b", "c"}), ListOf(list));
  // The empty part after a final separator is dropped here, while SplitByString above counted it.
  SplitToList("<>", "a<>b<>", &list);
  EXPECT_EQ((std::vector<AnsiString>{"a", "b"}), ListOf(list));
  EXPECT_EQ(1, SplitByString("abc", &list, ""));
  // "表" ends in 0x5C: a separator "\" must match whole characters only.
  EXPECT_EQ(2, SplitByString("表\\ソ", &list, "\\"));
  // A cut at the first 0x5C byte would leave only the lead byte of "表" here.
  EXPECT_EQ("表", list[0]);
}

TEST(TextSplitTest, SplitCommaListDropsPercentSignsAndLeadingBlanks) {
  TStringList list;
  // The items are 10, 20 with its trailing blank, the quoted a,b and the empty one between the
  // last two commas; nothing is counted after the final comma, hence 4.
  EXPECT_EQ(4, SplitCommaList("10%, 20 ,\"a,b\",,", &list));
  EXPECT_EQ((std::vector<AnsiString>{"10", "20 ", "a,b", ""}), ListOf(list));
  EXPECT_EQ(0, SplitCommaList("", &list));
}

TEST(TextSplitTest, CommaTextKeepBlanksSeparatesOnlyAtCommas) {
  TStringList list;
  // The quoted item unescapes to a,"b". The tab and carriage return around x are skipped as
  // control characters, while the blanks around 昼食 stay.
  SetCommaTextKeepBlanks(&list, "朝 食, 昼食 ,\"a,\"\"b\"\"\",\tx\r");
  EXPECT_EQ((std::vector<AnsiString>{"朝 食", " 昼食 ", "a,\"b\"", "x"}), ListOf(list));
  // The ordinary comma text would have cut at the blanks.
  list.SetCommaText("朝 食");
  EXPECT_EQ(2, list.Count());
}

TEST(TextSplitTest, FieldLengthsAndLookups) {
  EXPECT_EQ("a\r\nb\r\n", CommaToLines("a,b,"));
  // "cdef" is longer but follows the last comma, so it counts only once a final comma closes it,
  // as in the next check.
  EXPECT_EQ(2, MaxFieldLength("ab,cdef"));
  EXPECT_EQ(4, MaxFieldLength("ab,cdef,"));
  EXPECT_EQ(0, MaxFieldLength("abcdef"));
  EXPECT_EQ(1, IndexInCommaText("朝食, 昼 食,夕食", "昼食"));
  EXPECT_EQ(0, IndexInCommaText("Abc,def", "aBC"));
  EXPECT_EQ(-1, IndexInCommaText("a,b", "c"));
}

}  // namespace
