/*
 * Pins down the behaviour of the engine's text helpers: LIKE and mask matching, path and file
 * names, zero-terminated strings, key bytes, token tests and type names. Most tests walk a table
 * of cases and put the row's name or input into a SCOPED_TRACE, so a failure tells which row
 * broke. Many rows use 表, ソ or 能, whose second byte is 0x5C, the code of the backslash. The
 * Japanese literals must therefore be compiled as two bytes a character in Shift_JIS, or the
 * expected positions and cuts no longer hold. The tests share no state and can run in any order.
 */
#include "db/storage/engine_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/list.h"
#include "platform/rtl/string_list.h"

namespace {

// Locale 0 does not mean the same to each routine: NextChar steps single bytes under it, while
// MatchLikePattern still takes a double-byte character whole.
constexpr LongWord kAnsi = 0;
constexpr LongWord kJapanese = 1041;

// The matcher must be able to go back. In "abcbd" against "%bd" the first "b" is followed by "c",
// so the run has to grow past it and try the "b" at position 4. The expected values also fix that
// LIKE respects case under both locales, so a caller who wants to ignore case has to fold both
// texts first.
TEST(EngineTextTest, LikePatternsOverLatinAndJapaneseText) {
  struct {
    const char* name;
    LongWord locale;
    const char* text;
    const char* pattern;
    // Zero in the rows whose pattern escapes nothing. With '\\' the next pattern character is
    // literal, so "123\\%" matches "123%" but not "1234", and a pattern that ends in the escape
    // matches nothing here.
    char escape;
    bool expected;
  } cases[] = {
      {"percent matches the empty text", kAnsi, "", "%", 0, true},
      {"letter and percent match the letter", kAnsi, "a", "a%", 0, true},
      {"underscore needs a character", kAnsi, "", "_", 0, false},
      {"escaped percent is literal", kAnsi, "123%", "123\\%", '\\', true},
      {"escaped percent is not a run", kAnsi, "1234", "123\\%", '\\', false},
      // A run of "%" at the end matches the empty rest of the text, as one "%" does.
      {"two percents match the empty text", kAnsi, "", "%%", 0, true},
      {"two percents after an underscore match the exact text", kAnsi, "bd", "_d%%", 0, true},
      {"three percents after the text match it", kAnsi, "doi", "doi%%%", 0, true},
      {"percents after an escaped percent need the percent", kAnsi, "a", "a\\%%", '\\', false},
      {"percents after an escaped percent match it", kAnsi, "a%", "a\\%%", '\\', true},
      {"two percents match a text", kAnsi, "abc", "%%", 0, true},
      {"run in the middle", kAnsi, "abc", "a%c", 0, true},
      {"run must end right", kAnsi, "ab", "a%c", 0, false},
      {"run restarts", kAnsi, "abcbd", "%bd", 0, true},
      {"case counts", kAnsi, "ABC", "abc", 0, false},
      {"case counts under a locale", kJapanese, "ABC", "abc", 0, false},
      {"underscore takes a double-byte character", kJapanese, "表示", "_示", 0, true},
      {"two underscores, two characters", kJapanese, "表示", "__", 0, true},
      {"three underscores, too many", kJapanese, "表示", "___", 0, false},
      {"Japanese run", kJapanese, "顧客台帳", "顧客%", 0, true},
      {"Japanese suffix", kJapanese, "データ表", "%表", 0, true},
      {"Japanese underscore run mix", kJapanese, "日本語のテキスト", "日_語%ト", 0, true},
      {"Japanese no match", kJapanese, "データ表", "%示", 0, false},
      // Under locale 0 too a double-byte character is one character, so "_" never takes half of it.
      {"underscore takes 表 whole under locale 0", kAnsi, "表示", "_示", 0, true},
      {"one underscore is not two bytes under locale 0", kAnsi, "表", "__", 0, false},
      // The trail byte of ソ is 0x5C: it must not be taken for the escape character.
      {"trail byte is not the escape", kAnsi, "ソフト%", "ソフト\\%", '\\', true},
      {"trail byte is not the escape (no match)", kAnsi, "ソフトX", "ソフト\\%", '\\', false},
      {"trail byte is not the escape under a locale", kJapanese, "ソ%", "ソ\\%", '\\', true},
      {"pattern ending in the escape", kAnsi, "a", "a\\", '\\', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchLikePattern(c.locale, c.text, c.pattern, c.escape), c.expected);
  }
}

// The sql flag swaps the wildcards: "*" is one only outside SQL mode, "%" and "_" only inside it,
// and each is a plain character in the other mode. Two rules differ from LIKE matching: case can
// be ignored, and "**" does not match the empty text although "%%" does there. The row with many
// runs guards the running time, because a matcher that tried each way to split the long text among
// the runs would practically never end.
TEST(EngineTextTest, WildcardMasks) {
  struct {
    const char* name;
    const char* text;
    const char* pattern;
    bool sql;
    bool caseSensitive;
    // A text here, not a char as in MatchLikePattern.
    const char* escape;
    bool expected;
  } cases[] = {
      {"star matches anything", "abc", "*", false, false, "", true},
      {"star matches the empty text", "", "*", false, false, "", true},
      {"letters and star: the letters alone", "ab", "ab*", false, false, "", true},
      {"letters and star: followed by more", "abxyz", "ab*", false, false, "", true},
      {"letters and star: too short", "a", "ab*", false, false, "", false},
      {"percent is plain outside SQL", "%", "%", false, false, "", true},
      {"percent does not match other text", "abc", "%", false, false, "", false},
      {"underscore is plain outside SQL", "x", "_", false, false, "", false},
      {"SQL percent", "abc", "a%", true, false, "", true},
      {"SQL underscore", "abc", "a_c", true, false, "", true},
      {"star is plain in SQL mode", "abc", "a*c", true, false, "", false},
      {"case ignored", "TABLE1", "table*", false, false, "", true},
      {"case kept", "TABLE1", "table*", false, true, "", false},
      {"escaped star", "a*b", "a\\*b", false, true, "\\", true},
      {"escaped star is literal", "axb", "a\\*b", false, true, "\\", false},
      {"empty pattern, text", "a", "", false, false, "", false},
      {"two stars, empty text", "", "**", false, false, "", false},
      {"Japanese names", "顧客台帳.dat", "*.dat", false, false, "", true},
      {"Japanese prefix", "顧客台帳", "顧客*", false, false, "", true},
      // 表 ends in the byte 0x5C, which must not match a pattern "\".
      {"trail byte is not a backslash", "表", "*\\", false, false, "", false},
      {"many runs, no match", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchWildcard(c.text, c.pattern, c.sql, c.caseSensitive, c.escape), c.expected);
  }
}

// A routine that looked only at the last byte would take "C:\\表" for a path that already ends in a
// backslash: adding would do nothing, and removing would cut the character in half. The Remove
// routines take away one backslash and the Strip routines all of them, so "C:\\a\\\\" becomes
// "C:\\a\\" by the first and "C:\\a" by the second. Adding to an empty path leaves it empty, since
// a lone backslash would mean the root folder.
TEST(EngineTextTest, PathHelpersHandleFoldersEndingInTrailBytes) {
  using TPathRoutine = AnsiString (*)(const AnsiString&);
  struct {
    const char* name;
    // The helpers share one signature, which lets a single table drive them all through this
    // pointer.
    TPathRoutine routine;
    const char* path;
    const char* expected;
  } cases[] = {
      {"add", AddTrailingBackslash, "C:\\data", "C:\\data\\"},
      {"add keeps one", AddTrailingBackslash, "C:\\data\\", "C:\\data\\"},
      {"add to empty", AddTrailingBackslash, "", ""},
      {"add trims", AddTrailingBackslash, "  C:\\x  ", "C:\\x\\"},
      {"add after 表", AddTrailingBackslash, "C:\\表", "C:\\表\\"},
      {"add after ソ", AddTrailingBackslash, "C:\\ソ", "C:\\ソ\\"},
      {"remove one", RemoveTrailingBackslash, "C:\\a\\\\", "C:\\a\\"},
      {"remove leaves 表", RemoveTrailingBackslash, "C:\\表", "C:\\表"},
      {"strip all", StripTrailingBackslashes, "C:\\a\\\\\\", "C:\\a"},
      {"strip leaves ソ", StripTrailingBackslashes, "C:\\ソ", "C:\\ソ"},
      {"strip after ソ", StripTrailingBackslashes, "C:\\ソ\\\\", "C:\\ソ"},
      {"remove leading one", RemoveLeadingBackslash, "\\\\srv", "\\srv"},
      {"strip leading", StripLeadingBackslashes, "\\\\srv\\", "srv\\"},
      {"strip both", StripBackslashes, " \\Memory\\ ", "Memory"},
      {"slashes", SlashesToBackslashes, "a/b/c", "a\\b\\c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.routine(c.path), c.expected);
  }
}

// An extension starts at a dot in the last part of the path, so the dot of "dir.x" does not count.
// An empty ext removes whatever extension is there, while a given one is removed only if it equals
// the file's own, ignoring case: "t.DAT" loses ".dat" but "t.dat" keeps its ending when ".idx" is
// asked for. ExtractBaseFileName follows the same rule after dropping the folder.
TEST(EngineTextTest, FileExtensionsAndBaseNames) {
  struct {
    const char* name;
    const char* path;
    const char* ext;
    const char* stripped;
    const char* base;
  } cases[] = {
      {"dot only in a folder", "C:\\dir.x\\file", "", "C:\\dir.x\\file", "file"},
      {"other extension stays", "t.dat", ".idx", "t.dat", "t.dat"},
      {"extension case ignored", "t.DAT", ".dat", "t", "t"},
      {"any extension", "t.dat", "", "t", "t"},
      {"Japanese folder", "C:\\表\\顧客.dat", ".dat", "C:\\表\\顧客", "顧客"},
      {"name ending in ソ", "C:\\db\\ソ.dat", ".dat", "C:\\db\\ソ", "ソ"},
      {"name 表 alone", "表", "", "表", "表"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StripFileExtension(c.path, c.ext), c.stripped);
    EXPECT_EQ(ExtractBaseFileName(c.path, c.ext), c.base);
  }

  // The new extension takes the old one's place only when the file really has the old one,
  // compared without case; otherwise it is appended, which turns "a.txt" into "a.txt.dat" when
  // ".tmp" was expected. A file that already ends in the new extension does not get it twice, and
  // blanks around the name are dropped.
  struct {
    const char* name;
    const char* file;
    const char* oldExt;
    const char* newExt;
    const char* expected;
  } replaces[] = {
      {"appended when absent", "a", ".scf", ".scf", "a.scf"},
      {"same extension stays", "a.scf", ".scf", ".scf", "a.scf"},
      {"replaced", "a.tmp", ".TMP", ".dat", "a.dat"},
      {"appended when different", "a.txt", ".tmp", ".dat", "a.txt.dat"},
      {"no extension equals an empty one", " a ", "", ".dat", "a.dat"},
  };
  for (const auto& c : replaces) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceOrAppendFileExt(c.file, c.oldExt, c.newExt), c.expected);
  }
}

TEST(EngineTextTest, DirectoryAndMemoryDatabaseNames) {
  struct {
    // Serves both as the trace text and as the input of both routines.
    const char* name;
    bool hasDirectory;
    bool memory;
  } cases[] = {
      {"C:x", true, false},        {"a\\b", true, false},      {".\\a", true, false},
      {"a.dat", false, false},     {"表", false, false},       {"ソ.dat", false, false},
      {"Memory", false, true},     {"MEMORY", false, true},    {"\\memory\\", true, true},
      {" Memory ", false, true},   {"Memory2", false, false},  {"\\Memory\\x", true, false},
      {"\\ memory\t\\", true, false}, {"Memo\\y", true, false},  {"C:\\data\\", true, false},
      // The blanks go around the name and around what its last backslashes leave, not after its first ones.
      {"Memory \\", true, true},    {"\\Memory \\ ", true, true}, {"\\ Memory", true, false},
      {"Memory\\ \\", true, false}, {" \\memory", true, true},    {"\\\\MeMoRy\\\\", true, true},
      {"Mem\x81\\", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathHasDirectory(c.name), c.hasDirectory);
    EXPECT_EQ(IsMemoryDatabaseName(c.name), c.memory);
  }
}

// Counts and positions are in bytes, and positions start at 1. When a cut falls inside a
// double-byte character, that character is left out: three bytes from the left of "表示ab" would end
// in the middle of 示, so only 表 comes back. A count beyond the text gives the whole text, and a
// start beyond it gives an empty one.
TEST(EngineTextTest, ShortStringPiecesNeverHalveACharacter) {
  EXPECT_EQ(LeftChars("表示ab", 3), "表");
  EXPECT_EQ(LeftChars("abc", 0), "");
  EXPECT_EQ(RightChars("ab表示", 3), "示");
  EXPECT_EQ(RightChars("abc", 5), "abc");
  EXPECT_EQ(MidChars("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidChars("a表示b", 2, 2), "表");
  EXPECT_EQ(MidChars("abc", 4, 1), "");

  // 表 fills bytes 1 and 2, and its second byte equals the backslash; the search must step over it
  // and report the real one at 3. Zero means not found, and is also the answer for an empty search
  // text.
  EXPECT_EQ(TextPos("\\", "表\\"), 3);
  EXPECT_EQ(TextPos("", "a"), 0);
  EXPECT_EQ(TextPos("c", "abc"), 3);
  EXPECT_EQ(LastPosOf("ab", "abcab"), 4);
  // The last match may overlap an earlier one: "aa" is found at 1 and at 2 in "aaa", and 2 wins.
  EXPECT_EQ(LastPosOf("aa", "aaa"), 2);
  EXPECT_EQ(LastPosOf("\\", "ソ"), 0);
  EXPECT_EQ(LastPosOf("x", "abc"), 0);

  EXPECT_EQ(RepeatText("=", 3), "===");
  EXPECT_EQ(RepeatText("ab", 0), "");
  EXPECT_EQ(PadTextLeft("7", 3, '0'), "007");
  // Padding only lengthens; a text already wider than the wanted length is not cut.
  EXPECT_EQ(PadTextLeft("1234", 3, '0'), "1234");
  EXPECT_EQ(StripLineBreaks("a\r\nb\n"), "ab");
}

// TakeFirstPiece changes its first argument: the piece and the delimiter after it are removed, so
// repeated calls walk through a list. Without a delimiter the whole text becomes the piece and the
// rest is empty, which is how such a walk ends.
TEST(EngineTextTest, PiecesAndLists) {
  AnsiString text = "a,b,c", piece;
  TakeFirstPiece(text, ",", piece);
  EXPECT_EQ(piece, "a");
  EXPECT_EQ(text, "b,c");
  text = "abc";
  TakeFirstPiece(text, ",", piece);
  EXPECT_EQ(piece, "abc");
  EXPECT_EQ(text, "");

  struct {
    const char* text;
    const char* delimiter;
    // A delimiter at the start gives an empty first piece, but one at the end adds nothing:
    // ",word," yields two pieces, not three. An empty text yields no piece rather than one empty
    // piece.
    std::vector<AnsiString> expected;
  } cases[] = {
      {",word,", ",", {"", "word"}},
      {"a b", " ", {"a", "b"}},
      {"", ",", {}},
      {"表ソ 能", " ", {"表ソ", "能"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    // The old entry must be gone afterwards, also for the empty text, so the split replaces the
    // list's content instead of adding to it.
    list.Add("old");
    SplitTextToList(c.text, c.delimiter, &list);
    std::vector<AnsiString> got;
    for (Integer i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(got, c.expected);
  }
}

// The first argument chooses which doubled quotes shrink to one, and a blank chooses both kinds.
// Pairs are taken from the left without overlap: four quotes become two, and three also become
// two, because the third has no partner and stays.
TEST(EngineTextTest, UndoubleQuotesByKind) {
  const AnsiString mixed = "a\"\"b''c";
  EXPECT_EQ(UndoubleQuotes('"', mixed), "a\"b''c");
  EXPECT_EQ(UndoubleQuotes('\'', mixed), "a\"\"b'c");
  EXPECT_EQ(UndoubleQuotes(' ', mixed), "a\"b'c");
  EXPECT_EQ(UndoubleQuotes('"', "\"\"\"\""), "\"\"");
  EXPECT_EQ(UndoubleQuotes('"', "\"\"\""), "\"\"");
  EXPECT_EQ(UndoubleQuotes('"', "My\"\"表"), "My\"表");
}

// A set keeps neither order nor repeats, so the text comes back sorted by character code: "cab"
// returns as "abc".
TEST(EngineTextTest, CharacterSetsAsText) {
  EXPECT_EQ(TextOfCharSet(CharSetOfText("cab")), "abc");
  // The length is given explicitly, because a text built from the literal alone would end at its
  // leading zero.
  EXPECT_EQ(TextOfCharSet(CharSetOfText(AnsiString("\0a", 2))), "a") << "character 0 is never listed";
  AnsiString all;
  // Built from 255 down to 1, so the ascending result below cannot simply be the input order.
  for (int c = 255; c >= 1; --c) all += static_cast<char>(c);
  const AnsiString listed = TextOfCharSet(CharSetOfText(all));
  // Stops the test here on a wrong size, since front() and back() need a text that is not empty.
  ASSERT_EQ(listed.size(), 255u);
  EXPECT_EQ(static_cast<unsigned char>(listed.front()), 1);
  EXPECT_EQ(static_cast<unsigned char>(listed.back()), 255);
  // The byte must enter the set as 255. Where char is signed, using it without a cast to unsigned
  // would give -1.
  EXPECT_TRUE(CharSetOfText("\xFF").Contains(255));
  EXPECT_FALSE(CharSetOfText("a").Contains('b'));
}

// Clearing bit 0 must leave bit 31 as it was, which shows that the other bits are kept.
TEST(EngineTextTest, BitsOfAWord) {
  LongWord v = 0;
  SetBitState(v, 0, true);
  SetBitState(v, 31, true);
  EXPECT_EQ(v, 0x80000001u);
  EXPECT_TRUE(IsBitSet(v, 31));
  EXPECT_FALSE(IsBitSet(v, 30));
  SetBitState(v, 0, false);
  EXPECT_EQ(v, 0x80000000u);
  Integer i = 0;
  // Bit 31 is the sign bit of an Integer, so this must work on the bit pattern and give the lowest
  // negative number.
  SetBitState(i, 31, true);
  EXPECT_EQ(i, static_cast<Integer>(0x80000000u));
  // A bit number past the word counts as not set. The routine must test for this, because shifting
  // a 32-bit value by 32 is undefined in C++.
  EXPECT_FALSE(IsBitSet(0xFFFFFFFFu, 32));
}

// The trims work in place. The trailing ones must know where characters begin: in 表 followed by
// two backslashes the last three bytes are all 0x5C, yet only two may go.
TEST(EngineTextTest, ZeroTerminatedTrimsAndCopies) {
  struct {
    const char* name;
    void (*routine)(char*, char);
    const char* text;
    char ch;
    const char* expected;
  } trims[] = {
      {"leading", TrimLeadingChar, "xxabx", 'x', "abx"},
      {"trailing", TrimTrailingChar, "xabxx", 'x', "xab"},
      {"both", TrimCharBothEnds, "  a b  ", ' ', "a b"},
      {"trailing keeps 表", TrimTrailingChar, "表\\\\", '\\', "表"},
      {"trailing keeps ソ alone", TrimTrailingChar, "ソ", '\\', "ソ"},
      {"all of it", TrimCharBothEnds, "xxx", 'x', ""},
  };
  for (const auto& c : trims) {
    SCOPED_TRACE(c.name);
    // A writable copy is needed, because the routines write into the text and a literal must not
    // be changed.
    char buffer[32];
    std::strcpy(buffer, c.text);
    c.routine(buffer, c.ch);
    EXPECT_STREQ(buffer, c.expected);
  }

  // The copies write their own ending zero, and a limit that falls inside a double-byte character
  // drops that character. The buffer is reused, so each result also has to replace what the
  // previous call left.
  char out[64];
  StrCopyMax("表示", 3, out);
  EXPECT_STREQ(out, "表");
  StrCopyMax("abc", 5, out);
  EXPECT_STREQ(out, "abc");
  StrCopyLast("abcde", 2, out);
  EXPECT_STREQ(out, "de");
  StrCopyLast("abc", 9, out);
  EXPECT_STREQ(out, "abc");
  StrCopyLast("abc表", 1, out);
  EXPECT_STREQ(out, "") << "one byte would be half of 表";
  StrRepeat("ab", 3, out);
  EXPECT_STREQ(out, "ababab");
  // A count of 0 still writes the text once, unlike RepeatText, which returns an empty text for 0.
  StrRepeat("ab", 0, out);
  EXPECT_STREQ(out, "ab");
}

// Counting goes on after the end of each match, so "aaa" holds "aa" once, although a search from
// the other end may find an overlapping one. An empty search text counts 0 times; it would
// otherwise match everywhere without moving on.
TEST(EngineTextTest, ZeroTerminatedSearchAndReplace) {
  EXPECT_EQ(StrPosition("\\", "表\\"), 3);
  EXPECT_EQ(StrPosition("", "abc"), 0);
  EXPECT_EQ(StrPosition("c", "abc"), 3);
  EXPECT_EQ(StrPosition("x", "abc"), 0);
  EXPECT_EQ(StrCountOf("aa", "aaaa"), 2);
  EXPECT_EQ(StrCountOf("aa", "aaa"), 1);
  EXPECT_EQ(StrCountOf("\\", "ソ\\表"), 1);
  EXPECT_EQ(StrCountOf("", "abc"), 0);

  // "ana" in "banana" is replaced once: after the match at 2 the search continues with "na", which
  // gives "bna". An empty old text changes nothing.
  struct {
    const char* oldText;
    const char* newText;
    const char* text;
    const char* expected;
  } cases[] = {
      {"a", "xyz", "banana", "bxyznxyznxyz"},
      {"\\", "/", "C:\\表\\x", "C:/表/x"},
      {"ana", "", "banana", "bna"},
      {"a", "a", "aaa", "aaa"},
      {"", "x", "abc", "abc"},
      {"q", "xy", "abc", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.oldText) + " -> " + c.newText + " in " + c.text);
    // StrReplacedLength tells the caller how much room to reserve and leaves out the ending zero.
    // For "a" to "xyz" in "banana" it is 6 + 3 * 2 = 12.
    const Integer length = StrReplacedLength(c.oldText, c.newText, c.text);
    EXPECT_EQ(length, static_cast<Integer>(std::strlen(c.expected)));
    // Exactly the announced length plus the zero, so the two routines must agree. The filler is
    // not zero, so the end of the text has to be written by StrReplaceAll itself.
    std::vector<char> dest(length + 1, '\x7F');
    StrReplaceAll(c.oldText, c.newText, c.text, dest.data());
    EXPECT_STREQ(dest.data(), c.expected);
  }
}

// A lead byte directly before the ending zero counts as one byte; stepping two would jump over the
// zero and let a loop run out of the text. At the zero itself the pointer stays, so a loop has to
// test for the end and not wait for movement.
TEST(EngineTextTest, NextCharStepsByLocale) {
  struct {
    const char* name;
    LongWord locale;
    const char* text;
    int step;
  } cases[] = {
      {"locale 0 steps one byte", kAnsi, "表", 1},
      {"a locale steps the double-byte character", kJapanese, "表", 2},
      {"a lone lead byte is one", kJapanese, "\x95", 1},
      {"never past the zero", kJapanese, "", 0},
      {"single byte", kJapanese, "a", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate pointer, because NextChar moves the one it is given.
    const char* p = c.text;
    NextChar(c.locale, p);
    EXPECT_EQ(p - c.text, c.step);
  }
}

// The bytes 0x80 and 0x7F tell unsigned from signed comparison: as signed chars 0x80 would be -128
// and the order would turn round. Results are exactly 1, 0 or -1, and descending swaps the sign.
TEST(EngineTextTest, CompareBytesAsUnsignedWithDirection) {
  const Byte a[] = {1, 2, 0x80};
  const Byte b[] = {1, 2, 0x7F};
  struct {
    const char* name;
    // May be null; a missing left side compares as greater, without being read.
    const void* left;
    const void* right;
    Word count;
    bool descending;
    Integer expected;
  } cases[] = {
      {"unsigned greater", a, b, 3, false, 1},
      {"smaller", b, a, 3, false, -1},
      {"descending turns round", a, b, 3, true, -1},
      {"count stops before the difference", a, b, 2, false, 0},
      {"nothing to compare", a, b, 0, false, 0},
      {"missing left", nullptr, b, 3, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareBytes(c.left, c.right, c.count, c.descending), c.expected);
  }
}

// Bytes from 0x80 to 0xFE, tested at both ends, may start an identifier, which lets double-byte
// names through, but 0xFF may not. The extra characters "!", "$" and "@" are no part of
// IsIdentChar and must be allowed separately. The default space class holds for signs such as "*"
// and ">", but neither for the blank nor for the ending zero.
TEST(EngineTextTest, IdentifierAndSpaceClasses) {
  struct {
    char c;
    bool start, ident, extra, space;
  } cases[] = {
      {'A', true, true, false, false},  {'z', true, true, false, false},    {'_', true, true, false, false},
      {'5', false, true, false, false}, {'\x80', true, true, false, false}, {'\xFE', true, true, false, false},
      {'\xFF', false, false, false, false}, {'!', false, false, true, false}, {'$', false, false, true, false},
      {'@', false, false, true, false}, {'#', false, false, false, false},  {'`', false, false, false, true},
      {'\\', false, false, false, true}, {'*', false, false, false, true},  {'>', false, false, false, true},
      {' ', false, false, false, false}, {'\0', false, false, false, false},
  };
  for (const auto& c : cases) {
    // Cast twice so that the trace shows the code as a number from 0 to 255 instead of a raw or
    // negative char.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(IsIdentStartChar(c.c), c.start);
    EXPECT_EQ(IsIdentChar(c.c), c.ident);
    EXPECT_EQ(IsIdentExtraChar(c.c), c.extra);
    EXPECT_EQ(IsDefaultSpaceChar(c.c), c.space);
  }
  EXPECT_TRUE(IsDigitChar('0'));
  EXPECT_TRUE(IsDigitChar('9'));
  EXPECT_FALSE(IsDigitChar('a'));
}

// Both counters stop at 254 even when 300 bytes would qualify, and neither goes past the count it
// is given.
TEST(EngineTextTest, KeyCompressionCountsAreCappedAt254) {
  std::vector<Byte> a(300, 7), b(300, 7);
  EXPECT_EQ(CountEqualLeadingBytes(a.data(), b.data(), 300), 254);
  EXPECT_EQ(CountEqualLeadingBytes(a.data(), b.data(), 3), 3);
  b[5] = 8;
  EXPECT_EQ(CountEqualLeadingBytes(a.data(), b.data(), 300), 5);

  std::vector<Byte> zeros(300, 0);
  zeros[0] = 1;
  // The pointer is to the last byte and the count runs backwards from it. From index 3 the bytes
  // 3, 2 and 1 are zero and byte 0 holds 1, so the answer is 3 although 10 were allowed.
  EXPECT_EQ(CountTrailingZeroBytes(&zeros[299], 300), 254);
  EXPECT_EQ(CountTrailingZeroBytes(&zeros[3], 10), 3);
  EXPECT_EQ(CountTrailingZeroBytes(&zeros[3], 2), 2);

  // Clears a[1] to a[255]; the neighbours a[0] and a[256] must keep their 7. The cap of 254 does
  // not apply to filling.
  ZeroFillBytes(a.data() + 1, 255);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[255], 0);
  EXPECT_EQ(a[256], 7);
}

// The pointer already in dest must disappear, so the copy replaces the list. Only the pointers are
// copied: both lists then refer to the same x and y.
TEST(EngineTextTest, CopyPointerListCopiesCapacityCountAndItems) {
  int x = 1, y = 2;
  TList source, dest;
  source.SetCapacity(16);
  source.Add(&x);
  source.Add(&y);
  dest.Add(&y);
  CopyPointerList(&source, &dest);
  EXPECT_EQ(dest.Capacity(), 16);
  ASSERT_EQ(dest.Count(), 2);
  EXPECT_EQ(dest[0], &x);
  EXPECT_EQ(dest[1], &y);
}

// The function flag is looked at before the name, so a column called UPPER is no case function.
// IsCaseFunctionOfColumn is narrower than IsCaseFunctionToken: it also needs exactly one argument,
// and that argument must be a column.
TEST(EngineTextTest, ExpressionPredicates) {
  struct {
    const char* name;
    TTokenShape token;
    bool caseFunction, ofColumn, textSearch;
  } cases[] = {
      {"UPPER of a column", {true, "UPPER", 1, true}, true, true, false},
      {"LOWER of a constant", {true, "LOWER", 1, false}, true, false, false},
      {"UPPER of two arguments", {true, "UPPER", 2, true}, true, false, false},
      {"TEXTSEARCH", {true, "TEXTSEARCH", 2, true}, false, false, true},
      {"a column named UPPER", {false, "UPPER", 0, false}, false, false, false},
      {"another function", {true, "TRIM", 1, true}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsCaseFunctionToken(c.token), c.caseFunction);
    EXPECT_EQ(IsCaseFunctionOfColumn(c.token), c.ofColumn);
    EXPECT_EQ(IsTextSearchToken(c.token), c.textSearch);
  }
}

// A number outside the known range gives an empty text instead of an error. Levels and join kinds
// start at 0, but set operators start at 1, so 0 is outside for them.
TEST(EngineTextTest, PlanAndTypeTexts) {
  EXPECT_EQ(OptimizationLevelText(0), "UN-OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(1), "PARTIALLY-OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(2), "OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(3), "");
  EXPECT_EQ(JoinKindText(0), "CARTESIAN JOIN");
  EXPECT_EQ(JoinKindText(2), "LEFT OUTER JOIN");
  EXPECT_EQ(JoinKindText(-1), "");
  EXPECT_EQ(SetOperatorText(1), "UNION");
  EXPECT_EQ(SetOperatorText(4), "INTERSECT ALL");
  EXPECT_EQ(SetOperatorText(6), "EXCEPT ALL");
  EXPECT_EQ(SetOperatorText(0), "");
  EXPECT_EQ(SetOperatorText(7), "");

  struct {
    Byte type, subtype;
    // For the character types the size includes one byte more than the declared length: 11 gives
    // CHAR(10) and 31 gives VARCHAR(30). BYTES and VARBYTES show the size as it is.
    Word size;
    // Unsigned, so 255 is printed as 255 and not as -1.
    Byte scale;
    const char* expected;
  } cases[] = {
      {1, 31, 11, 0, "CHAR(10)"},     {1, 32, 21, 0, "WIDECHAR(20)"}, {1, 50, 39, 0, "GUID"},
      {1, 0, 31, 0, "VARCHAR(30)"},   {2, 0, 4, 0, "DATE"},           {3, 22, 8, 0, "MEMO"},
      {3, 26, 8, 0, "GRAPHIC"},       {3, 0, 8, 0, "BLOB"},           {4, 0, 2, 0, "BOOLEAN"},
      {5, 0, 2, 0, "SMALLINT"},       {6, 29, 4, 0, "AUTOINC"},       {6, 0, 4, 0, "INTEGER"},
      {7, 21, 8, 0, "MONEY"},         {7, 0, 8, 0, "FLOAT"},          {8, 0, 34, 2, "DECIMAL(0,2)"},
      {8, 0, 34, 255, "DECIMAL(0,255)"}, {9, 0, 16, 0, "BYTES(16)"},  {10, 0, 4, 0, "TIME"},
      {11, 0, 8, 0, "TIMESTAMP"},     {12, 0, 2, 0, "WORD"},          {15, 0, 100, 0, "VARBYTES(100)"},
      {18, 0, 8, 0, "LARGEINT"},      {13, 0, 8, 0, ""},
  };
  for (const auto& c : cases) {
    // Traces the expected text because the rows have no name; for the row of the unknown type it
    // is empty.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SqlTypeText(c.type, c.subtype, c.size, c.scale), c.expected);
  }
}

TEST(EngineTextTest, SeparatorTexts) {
  EXPECT_EQ(BackslashText(), "\\");
  EXPECT_EQ(SlashText(), "/");
  EXPECT_EQ(DriveSeparatorText(), ":");
  EXPECT_EQ(ExtensionSeparator(), ".");
}

}  // namespace
