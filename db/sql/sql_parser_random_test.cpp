// Damaged statements (tokens dropped, doubled and swapped, the text cut at any byte, random CP932 names and
// bytes put in) must each end in a model or in a parse error positioned inside the text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "db/sql/sql_test_support.h"
#include "platform/rtl/mbcs.h"

namespace sql_test {
namespace {

// Feeds the SQL parser valid statements and randomly broken ones. The corpus spans the statement
// kinds, and TheCorpusParses first makes sure that each entry is accepted, since damage to a
// statement already refused would test little. Damage then splits an entry into tokens, changes a
// few of them and joins them again, all driven by one seeded generator. The second test parses
// each result at a random starting position and sorts the outcome into models and errors, with
// InsideText checking where an error points. Adjacent literals form one statement; a comma ends
// it.
const char* const kCorpus[] = {
    "SELECT DISTINCT a, b AS [別名], COUNT(*), SUM(c) * 2 FROM t x, db\\u EXCLUSIVE WHERE x.a = u.b AND c IN "
    "(SELECT d FROM v) GROUP BY a, 2 HAVING COUNT(*) > 1 ORDER BY 1 DESC NOCASE TOP 5",
    "SELECT a INTO r FROM (t1 JOIN t2 ON t1.k = t2.k) LEFT OUTER JOIN t3 ON t2.k = t3.k WHERE a LIKE 'x%' "
    "ENCRYPTED WITH 'pw' NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
    "SELECT 能力, ソ FROM 表 UNION ALL SELECT a, b FROM u INTERSECT SELECT c, d FROM v ORDER BY 1 LOCALE CODE 0",
    "SELECT @@IDENTITY",
    "(SELECT a FROM t WHERE b BETWEEN 1 AND 2)",
    "INSERT INTO t (a, b) VALUES (?, 'x' || ?) COMMIT INTERVAL 10 FLUSH",
    "INSERT INTO 表 SELECT * FROM u WHERE a IS NOT NULL COMMIT FLUSH",
    "UPDATE t x SET a = a + 1, b = u.c FROM t x, u WHERE x.k = u.k COMMIT INTERVAL 5 NOJOINOPTIMIZE",
    "DELETE FROM t WHERE a NOT IN (1, 2, 3) JOINOPTIMIZECOSTS",
    "CREATE TABLE IF NOT EXISTS t (a INTEGER DESCRIPTION 'k' NOT NULL PRIMARY KEY DEFAULT 1 MIN 0 MAX 9, "
    "b VARCHAR(20) CHARCASE UPPER, c NUMERIC(10, 2), d MEMO COMPRESS 5, TEXT INDEX (b) STOP WORDS 'a an' "
    "SPACE CHARS ' ' INCLUDE CHARS '_' DESCRIPTION 'table' INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024 "
    "ENCRYPTED WITH 'x' USER MAJOR VERSION 2 USER MINOR VERSION 1 LAST AUTOINC 3)",
    "CREATE TABLE 表 (能力 CHAR(4), ソ INTEGER, CONSTRAINT pk UNIQUE PRIMARY KEY (能力 DESC, ソ) COMPRESS FULL "
    "NOKEYSTATS)",
    "ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS c INTEGER AT 1, REDEFINE b d VARCHAR(30) NOT NULL, "
    "DROP e, DROP PRIMARY KEY, ADD PRIMARY KEY (a) LAST AUTOINC 7 NOBACKUP",
    "CREATE UNIQUE NOCASE INDEX IF NOT EXISTS i ON t (a DESC, b) COMPRESS DUPBYTE NOKEYSTATS",
    "DROP INDEX IF EXISTS t.i",
    "EMPTY TABLE IF EXISTS t",
    "OPTIMIZE TABLE t ON i NOBACKUP",
    "EXPORT TABLE t EXCLUSIVE TO \"x.txt\" DELIMITER ';' WITH HEADERS COLUMNS (a, b) DATE 'dd/mm/yyyy' TIME "
    "'hh:mm' DECIMAL ','",
    "IMPORT TABLE IF EXISTS t FROM [in.csv] WITH HEADERS",
    "VERIFY TABLE t",
    "REPAIR TABLE t FORCEINDEXREBUILD",
    "UPGRADE TABLE t",
    "DROP TABLE IF EXISTS 表",
    "RENAME TABLE t TO u",
    "START TRANSACTION WITH t1, db\\t2",
    "ROLLBACK WORK",
    "COMMIT WORK FLUSH;",
};

// Splits with the engine's own scanner and keeps the raw text of each token, quotes and brackets
// included, so that Join can rebuild a statement that still parses.
std::vector<AnsiString> Tokens(const AnsiString& text) {
  TExpressionScanner scanner(nullptr);
  scanner.SetSource(text, 1, 1);
  std::vector<AnsiString> tokens;
  while (scanner.NextToken() != kTokenEnd) tokens.push_back(scanner.GetTokenRawText());
  return tokens;
}

// One blank goes between tokens, so the spacing of the source is lost as soon as a single step of
// damage has been applied.
AnsiString Join(const std::vector<AnsiString>& tokens) {
  AnsiString text;
  for (size_t i = 0; i < tokens.size(); ++i) text += (i ? " " : "") + tokens[i];
  return text;
}

// A name of one to four characters, double-byte ones included (trail bytes 0x5C and 0x5D among them).
AnsiString RandomName(std::mt19937& random) {
  AnsiString name;
  const int length = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < length; ++i) {
    // Two of the four cases fall to default, so about half of the characters are random
    // double-byte ones.
    switch (random() % 4) {
      case 0:
        name += static_cast<char>('a' + random() % 26);
        break;
      case 1: {
        static const char* const kNames[] = {"表", "ソ", "能", "予", "十", "申", "ー", "ｱ"};
        name += kNames[random() % 8];
        break;
      }
      default: {
        // Lead bytes come from 0x81 to 0x9F or 0xE0 to 0xEF. The range between them is left out
        // because CP932 uses it for single-byte characters.
        const Byte lead = random() % 2 ? static_cast<Byte>(0x81 + random() % 31) : static_cast<Byte>(0xE0 + random() % 16);
        // The trail runs from 0x40 to 0xFC. 0x7F is no trail byte in CP932, so 0x5C takes its
        // place, which is also the code of the backslash.
        Byte trail = static_cast<Byte>(0x40 + random() % 0xBD);
        if (trail == 0x7F) trail = 0x5C;
        name += static_cast<char>(lead);
        name += static_cast<char>(trail);
        break;
      }
    }
  }
  return name;
}

// Applies one to three steps, each to the token list the step before has left. The tokens are not
// scanned again in between, so a token broken by a stray byte is still moved or doubled as one
// piece.
AnsiString Damage(const AnsiString& text, std::mt19937& random) {
  std::vector<AnsiString> tokens = Tokens(text);
  AnsiString damaged = text;
  const int steps = 1 + static_cast<int>(random() % 3);
  for (int step = 0; step < steps; ++step) {
    // Earlier steps may have erased the last token, and the modulo below needs at least one.
    if (tokens.empty()) tokens.push_back(RandomName(random));
    const size_t at = random() % tokens.size();
    switch (random() % 7) {
      case 0:
        tokens.erase(tokens.begin() + static_cast<long>(at));
        break;
      case 1:
        tokens.insert(tokens.begin() + static_cast<long>(at), tokens[at]);
        break;
      case 2:
        // For the last token there is no neighbour to swap with, and the step changes nothing.
        if (at + 1 < tokens.size()) std::swap(tokens[at], tokens[at + 1]);
        break;
      case 3:
        tokens[at] = RandomName(random);
        break;
      case 4:
        tokens.insert(tokens.begin() + static_cast<long>(at), RandomName(random));
        break;
      case 5: {
        // A byte of any value but the terminating zero.
        AnsiString& token = tokens[at];
        token.insert(random() % (token.size() + 1), 1, static_cast<char>(1 + random() % 255));
        break;
      }
      default:
        tokens.insert(tokens.begin() + static_cast<long>(at), random() % 2 ? "\r\n" : "(");
        break;
    }
    damaged = Join(tokens);
  }
  // One text in four is cut at a byte, possibly in the middle of a double-byte character. The new
  // length is below the old one and may be 0, so the parser also meets an empty text.
  if (random() % 4 == 0 && !damaged.empty()) damaged.resize(random() % damaged.size());
  return damaged;
}

// Whether the position lies inside the text (the place after its last character included), lines counted
// as the parser counts them.
bool InsideText(const AnsiString& text, Integer first_line, Integer first_column, Integer line, Integer column) {
  std::vector<Integer> widths(1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A carriage return and the line feed after it make one break, not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      widths.push_back(0);
    } else if (CharLengthAt(text, i) == 2) {
      // A lead byte takes the byte after it, a line break included.
      widths.back() += 2;
      ++i;
    } else {
      ++widths.back();
    }
  }
  const Integer index = line - first_line;
  if (index < 0 || index >= static_cast<Integer>(widths.size())) return false;
  // The starting column shifts the first line alone; later lines count from 1.
  const Integer base = index == 0 ? first_column : 1;
  return column >= base && column <= base + widths[static_cast<size_t>(index)];
}

using SqlParserRandomTest = SqlTest;

TEST_F(SqlParserRandomTest, TheCorpusParses) {
  for (const char* sql : kCorpus) {
    SCOPED_TRACE(sql);
    const std::string result = Parse(sql);
    // The test takes " @" in the result as the mark of an error with its position.
    EXPECT_EQ(result.find(" @"), std::string::npos) << result;
  }
}

TEST_F(SqlParserRandomTest, DamagedStatementsEndInAModelOrAPositionedError) {
  // The environment variable turns the quick run into a long one of a million rounds.
  const int rounds = std::getenv("TAVELIN_STRESS") ? 1000000 : 20000;
  // A fixed seed repeats the same texts on every run, so a failure can be reproduced.
  std::mt19937 random(20261216);
  int models = 0, errors = 0;
  for (int round = 0; round < rounds; ++round) {
    const AnsiString text = Damage(kCorpus[random() % (sizeof kCorpus / sizeof kCorpus[0])], random);
    // A start other than 1:1 shows whether the parser adds the offset of a statement that stands
    // inside a larger text.
    const Integer line = 1 + static_cast<Integer>(random() % 3);
    const Integer column = 1 + static_cast<Integer>(random() % 5);
    TTestStatement statement(random() % 2 ? MemoryDatabase : FolderDatabase);
    try {
      statement.ParseText(&statement.Query, text, line, column);
      Summary(statement.Query);
      // The statement text the model keeps must be one unbroken piece of the input.
      ASSERT_NE(text.find(statement.Query.StatementText), AnsiString::npos) << text;
      ++models;
    } catch (const EEngineError& e) {
      ++errors;
      ASSERT_EQ(e.Info().Code, kSqlParseError) << text << "\n" << e.Info().MessageText;
      ASSERT_TRUE(InsideText(text, line, column, e.Info().Line, e.Info().Column))
          << text << "\n" << e.Info().MessageText << " @" << e.Info().Line << ":" << e.Info().Column;
    } catch (const std::exception& e) {
      FAIL() << text << "\n" << e.what();
    }
  }
  std::printf("%d models, %d errors\n", models, errors);
  // With no model or no error at all, the damage would be too harsh or too mild to test both ways
  // out.
  EXPECT_GT(models, 0);
  EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace sql_test
