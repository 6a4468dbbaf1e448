/*
 * Checks how a statement's tables are linked into a chain of joins and how the driver table is
 * then chosen. The first group of tests prepares SQL text and compares the resulting chain, or the
 * error, with an expected string; one of them adds joins by hand and calls the target check
 * itself. The second group fills two tables of different size, runs the ordering step on a
 * prepared statement, and reads back the driver, the plan text and the joined rows. Expected texts
 * are exact, so a change in wording, spacing or operand order makes a test fail.
 */
#include "db/sql/join_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/joins.h"
#include "db/sql/joins_test_support.h"
#include "platform/rtl/strings.h"

namespace {

class JoinSetupTest : public joins_test::JoinTest {
 protected:
  // The tables in join order with their joins: "a: a>b 1 a.k = b.k; b: ..." (the kind as its number).
  static std::string Chain(const TDataQuery& Query) {
    // A table without joins ends at its colon, and a join without a condition ends at its kind:
    // FROM a, b gives "1a: >b 0; 2b:".
    std::string text;
    for (const TSourceTable* table : Query.SourceTables) {
      if (!text.empty()) text += "; ";
      text += std::to_string(table->Position) + table->CorrelationName + ":";
      for (const TJoin* join : table->Joins) {
        text += " >" + join->Target->CorrelationName + " " + std::to_string(join->JoinType);
        if (join->Condition != nullptr) text += " " + Text(join->Condition);
      }
    }
    return text;
  }
};

TEST_F(JoinSetupTest, TheJoinsFormAChainFromTheDriverTable) {
  struct Case {
    const char* Sql;
    const char* Chain;
  };
  // Conditions are expected with the source table on the left, so b.k = a.k turns into a.k = b.k
  // and b.w < c.x into c.x > b.w. Turning a right join around also turns the links above it: in
  // "a, b RIGHT JOIN c" the link a>b becomes b>a, and the numbering restarts from c.
  const std::vector<Case> cases = {
      {"SELECT * FROM a, b, c", "1a: >b 0; 2b: >c 0; 3c:"},
      {"SELECT * FROM a JOIN b ON a.k = b.k, c", "1a: >b 1 a.k = b.k; 2b: >c 0; 3c:"},
      {"SELECT * FROM a JOIN b ON b.k = a.k JOIN c ON c.x = b.w", "1a: >b 1 a.k = b.k; 2b: >c 1 b.w = c.x; 3c:"},
      {"SELECT * FROM a JOIN b ON a.k = b.k JOIN c ON a.v = c.x", "1a: >b 1 a.k = b.k >c 1 a.v = c.x; 2b:; 3c:"},
      {"SELECT * FROM a RIGHT OUTER JOIN b ON a.k = b.k", "1b: >a 2 b.k = a.k; 2a:"},
      {"SELECT * FROM a, b RIGHT JOIN c ON b.k = c.x", "1c: >b 2 c.x = b.k; 2b: >a 0; 3a:"},
      {"SELECT * FROM a JOIN b ON a.k = b.k RIGHT JOIN c ON b.w < c.x",
       "1c: >b 2 c.x > b.w; 2b: >a 1 b.k = a.k; 3a:"},
      {"UPDATE b SET w = 1 FROM b RIGHT JOIN a ON b.k = a.k, c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    // An empty chain marks the statement that must be refused. Column 38 in the error is the table
    // a after RIGHT JOIN.
    if (*c.Chain == 0) {
      EXPECT_EQ("a table cannot be the target of a RIGHT OUTER JOIN in UPDATE SQL statement @1:38",
                PrepareError(c.Sql));
      continue;
    }
    auto statement = Prepare(c.Sql);
    EXPECT_EQ(c.Chain, Chain(*statement->Query()));
  }
}

TEST_F(JoinSetupTest, AJoinThatCannotBeChainedIsRefused) {
  struct Case {
    const char* From;
    const char* Error;
  };
  // In the first case c is joined only after the condition that uses it. The next two name no
  // table other than the target b, which leaves the join without a source. The last is not a
  // Boolean expression. Column 31 is the operator at the top of the condition.
  const std::vector<Case> cases = {
      {"a JOIN b ON a.k = c.x JOIN c ON b.k = c.x",
       "Table correlation name a in JOIN clause expression is invalid in SELECT SQL statement @1:31"},
      {"a JOIN b ON b.k = 1", "JOIN clause expression for table b is invalid in SELECT SQL statement @1:31"},
      {"a JOIN b ON b.k = b.w", "JOIN clause expression for table b is invalid in SELECT SQL statement @1:31"},
      {"a JOIN b ON a.k + b.k", "Expected NULL, Boolean expression but instead found + in SELECT SQL statement @1:31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From);
    EXPECT_EQ(c.Error, PrepareError(std::string("SELECT * FROM ") + c.From));
  }
}

TEST_F(JoinSetupTest, ATableIsTheTargetOfOneJoinOnly) {
  auto statement = Prepare("SELECT * FROM a JOIN c ON a.k = c.x, b");
  TDataQuery& q = *statement->Query();
  TSourceTable& a = *q.SourceTables[0];
  TSourceTable& c = *q.SourceTables[1];
  TSourceTable& b = *q.SourceTables[2];
  ASSERT_EQ("1a: >c 1 a.k = c.x; 2c: >b 0; 3b:", Chain(q));
  // Cartesian joins into the driver, and into a table that a real join reaches, go; a second real join into
  // a table is refused. (The added real joins carry a copy of the first condition.)
  AddJoin(b, kJoinCartesian, nullptr, &a);
  // Table b now has a cartesian join from c and a real one from a, so c>b goes and a>b stays. The
  // copied condition doesn't mention b, yet the join is kept.
  AddJoin(a, kJoinInner, CopyExpressionTree(a.Joins[0]->Condition), &b);
  CheckJoinTargets(q);
  EXPECT_EQ("1a: >c 1 a.k = c.x >b 1 a.k = c.x; 2c:; 3b:", Chain(q));
  // Table c already has the inner join from a, so this is its second real join and the check must
  // throw.
  AddJoin(b, kJoinInner, CopyExpressionTree(a.Joins[0]->Condition), &c);
  try {
    CheckJoinTargets(q);
    ADD_FAILURE() << "no error";
  } catch (const EEngineError& e) {
    EXPECT_EQ("Table correlation name c is the target of multiple join conditions in the WHERE or JOIN clause in "
              "SELECT SQL statement @1:31",
              ErrorText(e.Info()));
  }
}

}  // namespace

namespace {

class JoinOrderTest : public joins_test::JoinTest {
 protected:
  JoinOrderTest() {
    // Six rows against two make small the cheaper driver. Key 2 occurs twice in big, so the inner
    // join gives three rows.
    Table("CREATE TABLE big (k INTEGER, n INTEGER)", {{1, 1}, {2, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
    Table("CREATE TABLE small (k INTEGER)", {{2}, {5}});
  }

  // Row order depends on which table drives, so results are compared as sorted lists.
  static std::vector<std::string> Sorted(std::vector<std::string> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }
};

TEST_F(JoinOrderTest, ASmallerInnerJoinTargetBecomesTheDriverUnlessTheJoinsGetLessOptimized) {
  struct Case {
    const char* Sql;
    std::vector<const char*> Indexes;
    const char* Driver;
    const char* Outcome;  // the last line of the plan section
  };
  const char* const optimized = "Optimized Join Ordering";
  const char* const kept = "The joins are already in optimal order and cannot be optimized any further";
  // An index on small alone serves the declared order; with small driving, the lookup into big
  // would have none, so big stays. With no index, or one on each table, turning the join around
  // loses nothing and the smaller table wins. An outer join target is no candidate, and a driver
  // that is already smaller stays.
  const std::vector<Case> cases = {
      {"SELECT * FROM big JOIN small ON big.k = small.k", {}, "small", optimized},
      {"SELECT * FROM big JOIN small ON big.k = small.k", {"small"}, "big", kept},
      {"SELECT * FROM big JOIN small ON big.k = small.k", {"small", "big"}, "small", optimized},
      {"SELECT * FROM big JOIN small ON big.k = small.k NOJOINOPTIMIZE", {},
       "big", "The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause"},
      {"SELECT * FROM big LEFT JOIN small ON big.k = small.k", {}, "big", kept},
      {"SELECT * FROM small JOIN big ON small.k = big.k", {}, "small", kept},
      // A residual condition keeps the order: it is evaluated where it stands.
      {"SELECT * FROM big JOIN small ON big.k = small.k AND big.k + small.k = 4", {}, "big", kept},
  };
  const std::vector<std::string> rows = {"2 2|2", "2 3|2", "5 6|5"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    SCOPED_TRACE(c.Indexes.size());
    for (const char* table : c.Indexes) Run(AnsiString("CREATE INDEX by_k ON ") + table + " (k)");
    {
      auto statement = Prepare(c.Sql, true);
      TDataQuery& q = *statement->Query();
      OptimizeJoinOrder(q);
      EXPECT_EQ(c.Driver, q.FirstSourceTable()->TableName);
      const TStringList& plan = statement->Plan().Lines();
      // Keeps both offsets below within the list.
      ASSERT_GE(plan.Count(), 5);
      // This compares pointers, not text, so a case must use the variable optimized itself. The
      // heading is followed by its underline, a blank, the description as one item and a blank,
      // hence 5; the other messages are followed by one blank, hence 2.
      const Integer at = c.Outcome == optimized ? plan.Count() - 5 : plan.Count() - 2;
      // Long messages are wrapped in the plan with the space kept before the break, so removing
      // the breaks restores the sentence.
      EXPECT_EQ(c.Outcome, StringReplace(plan.Strings(at), "\r\n", "", {rfReplaceAll}));
      // Every case is walked, but the rows are compared only for the plain inner join starting
      // from big. The left join also returns unmatched rows, and the condition with + lets only
      // key 2 through.
      const std::vector<std::string> walked = Forward(q);
      // Whichever table drives, the join gives the same rows.
      if (std::string(c.Sql).rfind("SELECT * FROM big JOIN small ON big.k = small.k", 0) == 0 &&
          std::string(c.Sql).find('+') == std::string::npos) {
        EXPECT_EQ(rows, Sorted(walked));
      }
    }
    // The statement has gone out of scope by now. Dropping the indexes lets the next case start
    // without any and create by_k again.
    for (const char* table : c.Indexes) Run(AnsiString("DROP INDEX ") + table + ".by_k");
  }
}

TEST_F(JoinOrderTest, ThePlanDescribesTheJoinsBeforeAndAfterOrdering) {
  auto statement = Prepare("SELECT * FROM big JOIN small ON big.k = small.k AND small.k <> big.n", true);
  OptimizeJoinOrder(*statement->Query());
  EXPECT_EQ(
      "Join Ordering\r\n"
      "-------------\r\n"
      "\r\n"
      "The driver table is the big table (big)\r\n"
      "\r\n"
      "The big table (big) is joined to the small table (small) with the INNER JOIN \r\n"
      "expression:\r\n"
      "\r\n"
      "big.k = small.k AND big.n <> small.k\r\n"
      "\r\n"
      "Optimizer will attempt to re-order the joins to a more optimal order\r\n"
      "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the \r\n"
      "optimizer to leave the joins in their declared order\r\n"
      "\r\n"
      "Optimized Join Ordering\r\n"
      "-----------------------\r\n"
      "\r\n"
      "The driver table is the small table (small)\r\n"
      "\r\n"
      "The small table (small) is joined to the big table (big) with the INNER JOIN \r\n"
      "expression:\r\n"
      "\r\n"
      "small.k = big.k AND small.k <> big.n\r\n"
      "\r\n",
      statement->Plan().Text());
  // Walking the rows adds the join's filter text once.
  Forward(*statement->Query());
  Forward(*statement->Query());
  const std::string plan = statement->Plan().Text();
  // Equal first and last positions mean that the second walk added no further copy.
  EXPECT_EQ(plan.find("The expression:"), plan.rfind("The expression:"));
  EXPECT_EQ(
      "The expression:\r\n"
      "\r\n"
      "small.k = big.k AND small.k <> big.n\r\n"
      "\r\n"
      "is UN-OPTIMIZED\r\n"
      "\r\n",
      statement->Plan().Text().substr(statement->Plan().Text().rfind("The expression:")));
}

// The comma item joins every row the left outer join gives, its NULL row too: its link leaves from a.
TEST_F(JoinOrderTest, TheDescriptionNamesCartesianJoinsAndResidualConditions) {
  // DescribeJoins is called directly here, so its long line has no break, unlike in the plan text.
  // The cartesian join ends without an expression.
  auto statement = Prepare("SELECT * FROM a LEFT JOIN b ON a.k = b.k AND b.w = 1, c NOJOINOPTIMIZE", true);
  EXPECT_EQ(
      "The driver table is the a table (a)\r\n\r\n"
      "The a table (a) is joined to the b table (b) with the LEFT OUTER JOIN expression:\r\n\r\n"
      "a.k = b.k AND b.w = 1\r\n\r\n"
      "The a table (a) is joined to the c table (c) with a CARTESIAN JOIN",
      DescribeJoins(*statement->Query()));
}

}  // namespace
