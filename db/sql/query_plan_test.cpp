/*
 * Compares whole plan texts with the expected layout, and checks the wrapping, the masking of
 * passwords and the timing. Each test fills plans of its own, so their order does not matter; only
 * the tick source is shared, and its test puts the system's counter back.
 */
#include "db/sql/query_plan.h"

#include <gtest/gtest.h>

#include "platform/rtl/strings.h"

namespace {

const AnsiString kEquals(80, '=');
const AnsiString kDashes(80, '-');

// Ends every item with CR LF, the last one too, as TQueryPlan::Text does. One wrapped item and two
// separate items look the same in this form, so it cannot tell them apart.
AnsiString Lines(std::initializer_list<AnsiString> Items) {
  AnsiString text;
  for (const AnsiString& item : Items) text += item + "\r\n";
  return text;
}

TEST(QueryPlan, StatementHeaderAndFooterKeepTheirLayout) {
  TQueryPlan plan;
  // The blanks and the line end after the name must be gone from the plan.
  plan.AddStatementHeader("DROP TABLE \"表\"   \r\n");
  plan.AddStatementFooter(12, 0.25);
  EXPECT_EQ(Lines({kEquals, "SQL statement (Executed with 4.28 Build 6)", kEquals, "", "DROP TABLE \"表\"", "",
                   kEquals, ">>>>> 12 rows affected in 0.25 seconds", kEquals}),
            plan.Text());
}

TEST(QueryPlan, MembersAndSubQueriesHaveDashedHeadersAndFooters) {
  struct Case { Byte operation; const char* heading; };
  const Case cases[] = {{kSetUnion, "UNION query"},         {kSetUnionAll, "UNION ALL query"},
                        {kSetIntersect, "INTERSECT query"}, {kSetIntersectAll, "INTERSECT ALL query"},
                        {kSetExcept, "EXCEPT query"},       {kSetExceptAll, "EXCEPT ALL query"}};
  // Each operator gets a fresh plan, so the text holds one header and one footer: the header ends
  // with an empty line, and the footer adds its rule and another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    TQueryPlan plan;
    plan.AddSetMemberHeader(c.operation, "SELECT a FROM t ");
    plan.AddMemberFooter();
    EXPECT_EQ(Lines({kDashes, c.heading, kDashes, "", "SELECT a FROM t", "", kDashes, ""}), plan.Text());
  }
  TQueryPlan plan;
  plan.AddSubQueryHeader("SELECT b FROM u");
  EXPECT_EQ(Lines({kDashes, "Sub-query", kDashes, "", "SELECT b FROM u", ""}), plan.Text());
}

TEST(QueryPlan, TablesAndTimesAsTheyAreShown) {
  TQueryPlan plan;
  plan.AddTablesHeading();
  plan.AddTableLine("customer", "c", true, 3);
  plan.AddTableLine("食品", "食品", false, 0);
  plan.AddStatementFooter(0, 0.0);
  plan.AddStatementFooter(-1, 1.5e-3);
  EXPECT_EQ(Lines({"Tables Involved", AnsiString(15, '-'), "", "customer (c) table opened exclusive, has 3 rows",
                   "食品 (食品) table opened shared, has 0 rows", kEquals,
                   ">>>>> 0 rows affected in 0 seconds", kEquals, kEquals,
                   ">>>>> -1 rows affected in 0.0015 seconds", kEquals}),
            plan.Text());
}

TEST(QueryPlan, ALongLineIsOneItemWrappedAtBlanksCommasAndHyphens) {
  TQueryPlan plan;
  const AnsiString words = "SELECT alpha, beta, gamma, delta, epsilon, zeta, eta, theta, iota, kappa, lambda, "
                           "mu, nu-xi FROM greek";
  plan.AddLine(words);
  plan.AddLine("");
  // The count proves that the wrapped text is still one item; the test stops here if it is not,
  // since the items are read by index below.
  ASSERT_EQ(2, plan.Count());
  const AnsiString item = plan.Lines()[0];
  // The first line is 81 characters long: the comma after lambda is the 81st, and the blank after
  // it gives way to the line end.
  EXPECT_EQ("SELECT alpha, beta, gamma, delta, epsilon, zeta, eta, theta, iota, kappa, lambda,\r\n"
            "mu, nu-xi FROM greek",
            item);
  EXPECT_EQ("", plan.Lines()[1]);
}

TEST(QueryPlan, PasswordsAfterEncryptedWithAreMasked) {
  struct Case { const char* text; const char* shown; };
  const Case cases[] = {
      {"CREATE TABLE t (a INTEGER) ENCRYPTED WITH 'secret'", "CREATE TABLE t (a INTEGER) ENCRYPTED WITH '****'"},
      {"alter table t encrypted\r\n  with 'it''s' DESCRIPTION 'd'",
       "alter table t encrypted\r\n  with '****' DESCRIPTION 'd'"},
      {"SELECT * INTO x FROM t ENCRYPTED WITH '暗号' LOCALE CODE 0",
       "SELECT * INTO x FROM t ENCRYPTED WITH '****' LOCALE CODE 0"},
      {"ENCRYPTED WITH 'a'; ENCRYPTED WITH 'b'", "ENCRYPTED WITH '****'; ENCRYPTED WITH '****'"},
      {"ENCRYPTED WITH 'unclosed", "ENCRYPTED WITH '****'"},
      // Only the statement's words count: strings, names and longer words are left as they are.
      {"SELECT 'ENCRYPTED WITH ''x''' FROM t", "SELECT 'ENCRYPTED WITH ''x''' FROM t"},
      {"SELECT \"ENCRYPTED\" WITH FROM t", "SELECT \"ENCRYPTED\" WITH FROM t"},
      {"SELECT NOTENCRYPTED WITH 'x'", "SELECT NOTENCRYPTED WITH 'x'"},
      {"ENCRYPTED WITHOUT 'x'", "ENCRYPTED WITHOUT 'x'"},
      {"ENCRYPTED WITH", "ENCRYPTED WITH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.shown, MaskTablePasswords(c.text));
  }
  TQueryPlan plan;
  plan.AddStatementHeader("CREATE TABLE t (a INTEGER) ENCRYPTED WITH 'secret'");
  // The finished plan is searched too, because a correct mask function does not show that the
  // header uses it.
  EXPECT_EQ(AnsiString::npos, plan.Text().find("secret"));
}

TEST(QueryPlan, StatementTimeComesFromTheTickSource) {
  DWORD now = 5000;
  // The source refers to the local variable now, so it has to be removed before the test returns.
  SetStatementTickSource([&] { return now; });
  EXPECT_EQ(5000u, ReadStatementTicks());
  SetStatementTickSource({});
  EXPECT_DOUBLE_EQ(1.25, StatementSeconds(1000, 2250));
  EXPECT_DOUBLE_EQ(0.0, StatementSeconds(2250, 2250));
  EXPECT_DOUBLE_EQ(0.0, StatementSeconds(0xFFFFFF00u, 0x10u));  // wrapped: reported as 0
}

}  // namespace
