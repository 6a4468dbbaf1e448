/*
 * Runs TImportParser over short texts and checks the tokens it cuts and the errors it raises.
 * Tokens reads a text to its end and notes each token as the parser reports it at that moment,
 * ExpectTokens compares that list with the expected one, and ErrorOf turns a raised engine error
 * into its data. Columns are in bytes, and the expected ones take each Japanese character as two.
 */
#include "db/storage/import_parser.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/storage/engine_error.h"

namespace {

struct TToken {
  Byte kind;
  AnsiString text, value;
  Integer line, column;
};

// Every token of the text up to the end, counting a line after each line feed.
std::vector<TToken> Tokens(TImportParser& parser, const char* text) {
  parser.SetText(text);
  std::vector<TToken> tokens;
  for (;;) {
    const Byte kind = parser.NextToken();
    // Noted before NextLine is called, so a line feed carries the number of the line it ends. The
    // end token is noted as well and closes every expected list.
    tokens.push_back({kind, parser.TokenText(), parser.TokenValue(), parser.LineNumber(), parser.Column()});
    if (kind == kTokenEnd) return tokens;
    if (kind == kTokenLineFeed) parser.NextLine();
  }
}

void ExpectTokens(const std::vector<TToken>& actual, const std::vector<TToken>& expected) {
  // ASSERT_EQ leaves the function when the sizes differ, so the loop never indexes past the
  // shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "token " << i);
    EXPECT_EQ(actual[i].kind, expected[i].kind);
    EXPECT_EQ(actual[i].text, expected[i].text);
    EXPECT_EQ(actual[i].value, expected[i].value);
    EXPECT_EQ(actual[i].line, expected[i].line);
    EXPECT_EQ(actual[i].column, expected[i].column);
  }
}

class ImportParserTest : public ::testing::Test {
 protected:
  // The parser gets no cursor, as cutting the text does not touch it. ObjectName stays empty until
  // a test sets it, so errors carry an empty field name before that.
  ImportParserTest() : FParser(nullptr) {
    FParser.ErrorCode = 11309;
    FParser.TableName = "客先";
    FParser.Context = "import data";
  }

  // The engine error the call raises.
  template <typename F>
  TEngineErrorInfo ErrorOf(F call) {
    try {
      call();
    } catch (const EEngineError& e) {
      return e.Info();
    }
    // The failure is noted without ending the test; the empty info lets the caller's comparisons
    // run on.
    ADD_FAILURE() << "no engine error";
    return TEngineErrorInfo();
  }

  TImportParser FParser;
};

TEST_F(ImportParserTest, LineOfQuotedAndUnquotedValuesSplitsIntoItsTokens) {
  ExpectTokens(Tokens(FParser, "a,'b,c',\"d\"\"e\"\r\n"),
               {
                   {kTokenValue, "a", "a", 1, 1},
                   {',', ",", ",", 1, 2},
                   {kTokenSingleQuoted, "'b,c'", "b,c", 1, 3},
                   {',', ",", ",", 1, 8},
                   {kTokenDoubleQuoted, "\"d\"\"e\"", "d\"e", 1, 9},
                   {kTokenCarriageReturn, "\r", "\r", 1, 15},
                   {kTokenLineFeed, "\n", "\n", 1, 16},
                   {kTokenEnd, "", "", 2, 1},
               });
}

// In the backslash case the second byte of 表 has the backslash's own code, so a scan byte by byte
// would cut the character in two. The quoted 能力 takes six bytes with its quotes, columns 4 to 9,
// which puts the next delimiter at 10.
TEST_F(ImportParserTest, DelimitersBlanksAndLinesAreTokensOfTheirOwn) {
  struct Case {
    const char* name;
    char delimiter;
    const char* text;
    std::vector<TToken> tokens;
  } cases[] = {
      {"two delimiters in a row",
       ',',
       ",,x",
       {{',', ",", ",", 1, 1}, {',', ",", ",", 1, 2}, {kTokenValue, "x", "x", 1, 3}, {kTokenEnd, "", "", 1, 4}}},
      {"leading blanks skipped, inner and trailing kept",
       ';',
       "  a b ;c",
       {{kTokenValue, "a b ", "a b ", 1, 3}, {';', ";", ";", 1, 7}, {kTokenValue, "c", "c", 1, 8},
        {kTokenEnd, "", "", 1, 9}}},
      {"quotes inside an unquoted value are ordinary, doubled ones made single",
       ',',
       "ab\"c'd,x''y",
       {{kTokenValue, "ab\"c'd", "ab\"c'd", 1, 1}, {',', ",", ",", 1, 7}, {kTokenValue, "x''y", "x'y", 1, 8},
        {kTokenEnd, "", "", 1, 12}}},
      {"a quoted value keeps the other kind of quote doubled",
       ',',
       "'it''s \"\"x\"\"'",
       {{kTokenSingleQuoted, "'it''s \"\"x\"\"'", "it's \"\"x\"\"", 1, 1}, {kTokenEnd, "", "", 1, 14}}},
      {"lines count from 1 and columns from each line's start",
       '\t',
       "a\n\tbb\n",
       {{kTokenValue, "a", "a", 1, 1}, {kTokenLineFeed, "\n", "\n", 1, 2}, {'\t', "\t", "\t", 2, 1},
        {kTokenValue, "bb", "bb", 2, 2}, {kTokenLineFeed, "\n", "\n", 2, 4}, {kTokenEnd, "", "", 3, 1}}},
      {"a trail byte equal to the delimiter does not split a character",
       '\\',
       "表\\'能力'\\ソ",
       {{kTokenValue, "表", "表", 1, 1}, {'\\', "\\", "\\", 1, 3}, {kTokenSingleQuoted, "'能力'", "能力", 1, 4},
        {'\\', "\\", "\\", 1, 10}, {kTokenValue, "ソ", "ソ", 1, 11}, {kTokenEnd, "", "", 1, 13}}},
      {"empty text", ',', "", {{kTokenEnd, "", "", 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FParser.Delimiter = c.delimiter;
    ExpectTokens(Tokens(FParser, c.text), c.tokens);
  }
}

TEST_F(ImportParserTest, EndOfTextStaysTheLastToken) {
  FParser.SetText("x");
  EXPECT_EQ(FParser.NextToken(), kTokenValue);
  EXPECT_EQ(FParser.NextToken(), kTokenEnd);
  EXPECT_EQ(FParser.NextToken(), kTokenEnd);
  EXPECT_TRUE(FParser.IsTokenKind(kTokenEnd));
  EXPECT_FALSE(FParser.IsTokenKind(kTokenValue));
}

TEST_F(ImportParserTest, StartsWithoutTextAtLineZeroAndEachTextAtLineOne) {
  TImportParser parser(nullptr);
  EXPECT_EQ(parser.LineNumber(), 0);
  EXPECT_EQ(parser.Cursor(), nullptr);
  // Two line feeds bring the count to 3; the next SetText starts again at 1 instead of going on.
  Tokens(parser, "a\nb\nc");
  EXPECT_EQ(parser.LineNumber(), 3);
  parser.SetText("d");
  EXPECT_EQ(parser.LineNumber(), 1);
}

// The reading stops at the line's end, yet the column reported is that of the opening quote. In
// the last case the first quote opens the value and the next two are a doubled quote, so nothing
// closes it.
TEST_F(ImportParserTest, UnterminatedQuotedValuesRaiseExpectedWithTheOpeningQuotesPlace) {
  struct Case {
    const char* name;
    const char* text;
    Integer tokensBefore;  // tokens read before the one that fails, line feeds counted as lines
    const char* message;
    Integer line, column;
  } cases[] = {
      {"single quote ended by a line feed", "a,'bc\nx", 2, "Expected ' but instead found 'bc in import data", 1,
       3},
      {"double quote ended by the end of the text", "x\n  \"ab表", 2,
       "Expected \" but instead found \"ab表 in import data", 2, 3},
      {"single quote ended by a carriage return", "'''\r", 0, "Expected ' but instead found ''' in import data",
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FParser.SetText(c.text);
    for (Integer i = 0; i < c.tokensBefore; ++i) {
      if (FParser.NextToken() == kTokenLineFeed) FParser.NextLine();
    }
    const TEngineErrorInfo info = ErrorOf([&] { FParser.NextToken(); });
    EXPECT_EQ(info.Code, 11309);
    EXPECT_EQ(info.MessageText, c.message);
    EXPECT_EQ(info.TableName, "客先");
    EXPECT_EQ(info.FieldName, "");
    EXPECT_EQ(info.Line, c.line);
    EXPECT_EQ(info.Column, c.column);
  }
}

TEST_F(ImportParserTest, ErrorsNameTheCurrentTokenOrWhatIsMissing) {
  FParser.ObjectName = "Kingaku";
  FParser.SetText("a,bb\n");
  FParser.NextToken();  // a
  FParser.NextToken();  // ,
  FParser.NextToken();  // bb
  TEngineErrorInfo info = ErrorOf([&] { FParser.ExpectedError(','); });
  EXPECT_EQ(info.MessageText, "Expected , but instead found bb in import data");
  EXPECT_EQ(info.Column, 3);
  EXPECT_EQ(info.FieldName, "Kingaku");

  info = ErrorOf([&] { FParser.InvalidTokenError(); });
  // The two blanks are the message's own trailing one and the one that begins " in ".
  EXPECT_EQ(info.MessageText, "Invalid expression bb found  in import data");

  FParser.NextToken();  // the line feed
  info = ErrorOf([&] { FParser.ExpectedError(','); });
  EXPECT_EQ(info.MessageText, "Missing , in import data");
  EXPECT_EQ(info.Line, 1);
  EXPECT_EQ(info.Column, 5);

  FParser.NextLine();
  FParser.NextToken();  // the end of the text
  info = ErrorOf([&] { FParser.ExpectedError('"'); });
  EXPECT_EQ(info.MessageText, "Missing \" in import data");
  EXPECT_EQ(info.Line, 2);

  info = ErrorOf([&] { FParser.RaiseParseError("Too many values"); });
  EXPECT_EQ(info.Code, 11309);
  EXPECT_EQ(info.MessageText, "Too many values in import data");
}

}  // namespace
