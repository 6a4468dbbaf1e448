/*
 * Checks the string and list routines with tables of cases, each row traced by name or text when
 * it fails. Many rows mix half-width, full-width and double-byte characters, because positions are
 * counted in CP932 bytes and a match may begin only on a character boundary. The expected values
 * therefore hold only when the literals reach the routines as CP932.
 */
#include "mail/mail_strings.h"

#include <gtest/gtest.h>

namespace {

TEST(MailStringsTest, KeyIsFoundInEitherWidth) {
  struct Case {
    const char* name;
    AnsiString text;
    AnsiString key;
    Integer position;
  };
  // In "あいテスト" two double-byte characters precede the key, so it stands at byte 5. "表" ends in
  // byte 0x5C, the code of a backslash, and a plain byte search would wrongly report 2 there.
  const Case kCases[] = {
      {"full-width key in half-width text", "ﾃｽﾄ", "テスト", 1},
      {"half-width key in full-width text", "あいテスト", "ﾃｽﾄ", 5},
      {"ASCII key in full-width text", "ＡＢＣ", "ABC", 1},
      {"full-width key in ASCII text", "xABC", "ＡＢＣ", 2},
      {"voiced kana merge into one character", "ガイド", "ｶﾞｲﾄﾞ", 1},
      {"voiced kana split into kana and mark", "案内ｶﾞｲﾄﾞ", "ガイド", 5},
      {"the key as given first", "ABC ＡＢＣ", "ABC", 1},
      {"absent", "テスト", "ABC", 0},
      {"empty key", "テスト", "", 0},
      {"trail byte 0x5C is no backslash", "表", "\\", 0},
      {"hiragana key in half-width katakana text", "ｶﾞｯｺｳ", "がっこう", 1},
      {"hiragana key in hiragana text", "あがっこう", "がっこう", 3},
      {"ヲ key where its half-width form is ｵ", "ヲタ", "ヲ", 1},
      {"tilde in its full-width partner ￣", "a￣", "~", 2},
      {"backslash in its full-width partner ￥", "a￥", "\\", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindTextEitherWidth(c.text, c.key), c.position);
  }
}

TEST(MailStringsTest, TextAfterKeySkipsTheFormOfTheKeyFound) {
  EXPECT_EQ(TextAfterKey("ご依頼(山田花子)", "("), "山田花子)");
  // The key has three bytes but the form found has six; skipping only three would cut "Ｂ" in half.
  EXPECT_EQ(TextAfterKey("ＡＢＣ123", "ABC"), "123");
  EXPECT_EQ(TextAfterKey("ご依頼", "("), "ご依頼");
}

TEST(MailStringsTest, MarkersCutOnlyWhenTheStartComesFirst) {
  struct Case {
    AnsiString start, end, text, between, deleted;
  };
  // In "a)b(c)" the first ")" stands at 2 and the first "(" at 4, so both routines give the text
  // back whole, although a proper pair follows later.
  const Case kCases[] = {
      {"(", ")", "依頼(山田)です", "山田", "依頼です"},
      {"(", ")", "()", "", ""},
      {"(", ")", "a)b(c)", "a)b(c)", "a)b(c)"},
      {"(", ")", "依頼(山田", "依頼(山田", "依頼(山田"},
      {"<<", ">>", "x<<表>>y", "表", "xy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextBetweenMarkers(c.start, c.end, c.text), c.between);
    EXPECT_EQ(DeleteBetweenMarkers(c.start, c.end, c.text), c.deleted);
  }
}

TEST(MailStringsTest, OccurrencesDoNotOverlapAndSkipTrailBytes) {
  struct Case {
    AnsiString sub, text;
    Integer count;
  };
  // "aaaa" holds "aa" twice: after the match at 1 the search goes on at 3, not at 2. In "表\\" only
  // the real backslash counts, not the trail byte before it.
  const Case kCases[] = {
      {"ab", "abcabab", 3}, {"aa", "aaaa", 2}, {"ab", "aabb", 1}, {"\\", "表\\", 1}, {"", "abc", 0},
      {"x", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountOccurrences(c.sub, c.text), c.count);
  }
}

TEST(MailStringsTest, NthOccurrenceGivesOccurrenceKPlusOne) {
  // "ab" stands at 2, 5 and 8.
  struct Case {
    Integer k;
    Integer position;
  };
  // k counts from 0, so 3 asks for a fourth occurrence that does not exist, and a negative k is
  // refused.
  const Case kCases[] = {{0, 2}, {1, 5}, {2, 8}, {3, 0}, {-1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(NthOccurrence("ab", "xabyabzab", c.k), c.position);
  }
}

TEST(MailStringsTest, DelimitedFieldsGetAndDelete) {
  const AnsiString account = "name,pop,smtp,user,mail,110,25,0,secret";
  AnsiString long_tail = "x,";
  // The last field becomes 998 + 2 + 1 = 1001 bytes. The limit of 999 falls inside "表", which must
  // be dropped whole, leaving 998.
  for (int i = 0; i < 998; ++i) long_tail += 'a';
  long_tail += "表b";
  struct Case {
    const char* name;
    Integer mode;
    AnsiString delimiter;
    AnsiString text;
    Integer n;
    AnsiString expected;
  };
  // The account line has eight commas, so field 8 is what follows the last one. Deleting a field
  // keeps the delimiters around it, so the later fields keep their numbers.
  const Case kCases[] = {
      {"the account password field", kDelimitedFieldGet, ",", account, 8, "secret"},
      {"the account line without it", kDelimitedFieldDelete, ",", account, 8,
       "name,pop,smtp,user,mail,110,25,0,"},
      {"a middle field", kDelimitedFieldGet, ",", "a,b,c", 1, "b"},
      {"a middle field deleted", kDelimitedFieldDelete, ",", "a,b,c", 1, "a,,c"},
      {"the last field", kDelimitedFieldGet, ",", "a,b,c", 2, "c"},
      {"too few delimiters", kDelimitedFieldGet, ",", "a,b,c", 3, ""},
      {"too few delimiters, delete", kDelimitedFieldDelete, ",", "a,b,c", 3, ""},
      {"before the first", kDelimitedFieldGet, ",", "a,b,c", 0, "a"},
      {"after the first", kDelimitedFieldDelete, ",", "a,b,c", -1, "b,c"},
      {"no delimiter", kDelimitedFieldGet, ",", "abc", 0, ""},
      {"a trail byte is no delimiter", kDelimitedFieldGet, "\\", "表\\x", 0, "表"},
      {"a long last field is cut whole at 999 bytes", kDelimitedFieldGet, ",", long_tail, 1,
       AnsiString(998, 'a')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts with old content, so the rows that expect nothing prove that the routine clears its
    // result even when delimiters are missing.
    AnsiString result = "stale";
    GetDelimitedField(c.mode, c.delimiter, c.text, result, c.n);
    EXPECT_EQ(result, c.expected);
  }
}

TEST(MailStringsTest, ReplaceAllGoesOnAfterTheInsertedText) {
  // The inserted text contains the text searched for; looking at it again would never come to an
  // end.
  EXPECT_EQ(ReplaceAllText("aXbXc", "X", "XX"), "aXXbXXc");
  EXPECT_EQ(ReplaceAllText("表", "\\", "/"), "表");
  EXPECT_EQ(ReplaceAllText("abc", "", "x"), "abc");
}

TEST(MailStringsTest, ListItemsMoveOnlyBetweenValidIndexes) {
  struct Case {
    Integer from, to;
    bool moved;
    const char* after;
  };
  // Index 3 is one past the end of a three-item list; a refused move must leave the order
  // untouched.
  const Case kCases[] = {{2, 0, true, "c,a,b"}, {0, 2, true, "b,c,a"}, {3, 0, false, "a,b,c"},
                         {0, -1, false, "a,b,c"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
    TStringList list;
    list.SetCommaText("a,b,c");
    EXPECT_EQ(MoveListItem(&list, c.from, c.to), c.moved);
    EXPECT_EQ(list.CommaText(), c.after);
  }
}

TEST(MailStringsTest, OrderValuesFillsAnOpenEndAndSorts) {
  struct Case {
    Integer a, b, low, high;
  };
  // In the first row b is 0 and takes a's 5, so no swap follows; without that step the pair would
  // become 0 and 5.
  const Case kCases[] = {{5, 0, 5, 5}, {7, 3, 3, 7}, {2, 9, 2, 9}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
    Integer a = c.a, b = c.b;
    OrderValues(a, b);
    EXPECT_EQ(a, c.low);
    EXPECT_EQ(b, c.high);
  }
}

}  // namespace
