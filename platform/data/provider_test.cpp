/*
 * Checks the provider defaults and the SQL readers against small in-memory datasets. The first
 * group calls the defaults through a dataset that adds nothing but PSDataSet, the second runs
 * tables of statements through TableNameFromSQL and IndexForOrderBy. The table-driven cases print
 * the statement or option bits on failure, which tells which row broke.
 */
#include "platform/data/provider.h"

#include <gtest/gtest.h>

#include "platform/data/index_defs.h"
#include "platform/data/memory_dataset_test_util.h"

namespace {

// A dataset that answers the provider protocol with the platform's defaults alone.
class TPlainProviderDataSet : public TMemoryDataSet, public IProviderSupport {
 protected:
  // The one operation without a default; it ties the interface to the dataset it is mixed into.
  TDataSet* PSDataSet() override { return this; }
};

TEST(ProviderDefaults, KeyFieldsAreTheFieldsFlaggedAsKey) {
  TPlainProviderDataSet data;
  data.Columns = {{"Kcode", ftString, 10, false}, {"Sday", ftDate, 0, false}, {"Memo", ftString, 20, false}};
  data.Open();
  // No field carries pfInKey yet, so the key list is empty and not an error.
  EXPECT_EQ("", data.PSGetKeyFields());
  for (const char* name : {"Kcode", "Sday"}) {
    // Memo stays unflagged and must be missing from the list below.
    data.FieldByName(name)->SetProviderFlags({pfInWhere, pfInKey});
  }
  EXPECT_EQ("Kcode;Sday", data.PSGetKeyFields());
}

TEST(ProviderDefaults, StatementsAreRefusedAndNothingIsOrdered) {
  TPlainProviderDataSet data;
  data.SetName("Plain");
  EXPECT_FALSE(data.PSIsSQLBased());
  EXPECT_FALSE(data.PSUpdateRecord(ukModify, &data));
  EXPECT_EQ(nullptr, data.PSGetDefaultOrder());
  try {
    data.PSExecuteStatement("DELETE FROM Kdata", nullptr);
    FAIL() << "a dataset without statements ran one";
  } catch (const EDatabaseError& e) {
    // The part before the first colon is the component's name. The class reads TMemoryDataSet
    // because the test class does not override ClassName.
    EXPECT_EQ("Plain: SQL not supported: TMemoryDataSet", e.Message());
  }
}

TEST(ProviderDefaults, UpdateExceptionKeepsTheCauseAndThePreviousCode) {
  TPlainProviderDataSet data;
  const std::exception_ptr plain = std::make_exception_ptr(EDatabaseError("Key violation"));
  const std::unique_ptr<EUpdateError> first = data.PSGetUpdateException(plain, nullptr);
  // The cause is no EUpdateError, so its message is kept and the code becomes 0.
  EXPECT_EQ("Key violation", first->Message());
  EXPECT_EQ(0, first->ErrorCode());
  EXPECT_EQ(0, first->PreviousError());
  // Equal exception pointers mean the very same exception object, not a copy with the same text.
  EXPECT_EQ(plain, first->OriginalException());

  const EUpdateError earlier("Record locked", "Kdata", 10241, 0, nullptr);
  const std::exception_ptr update = std::make_exception_ptr(EUpdateError("Record changed", "K_Ssav", 8708, 0, nullptr));
  const std::unique_ptr<EUpdateError> second = data.PSGetUpdateException(update, &earlier);
  EXPECT_EQ("Record changed", second->Message());
  EXPECT_EQ("K_Ssav", second->Context());
  EXPECT_EQ(8708, second->ErrorCode());
  // The number is the error code of earlier, not its own previous code, which is 0.
  EXPECT_EQ(10241, second->PreviousError());
}

TEST(ProviderDefaults, IndexSelectionByKind) {
  TIndexDefs defs(nullptr);
  defs.Add("Primary", "Kcode", {ixPrimary, ixUnique});
  // Has no options at all, so only the empty filter can select it.
  defs.Add("ByDay", "Sday", {});
  defs.Add("ByName", "Name", {ixUnique, ixCaseInsensitive});
  struct Case {
    TIndexOptions Types;
    const char* Names;
  };
  // The empty filter keeps all three definitions in their order, and ixDescending matches none.
  for (const Case& c : {Case{{}, "Primary,ByDay,ByName"}, Case{{ixUnique}, "Primary,ByName"}, Case{{ixPrimary}, "Primary"},
                        Case{{ixDescending}, "-"}}) {
    const std::unique_ptr<TIndexDefs> selected = SelectIndexDefs(defs, c.Types);
    // The dash stands for an empty collection, which shows that the result is not null even then.
    AnsiString names = selected->Count() == 0 ? "-" : "";
    for (Integer i = 0; i < selected->Count(); ++i) names += (i > 0 ? "," : "") + selected->Items(i)->Name();
    EXPECT_EQ(c.Names, names) << c.Types.Bits();
  }
  // The selection holds copies, so the source still has its three definitions.
  EXPECT_EQ(3, defs.Count());
}

}  // namespace

namespace {

TEST(ProviderSqlTexts, TableNameIsTheOnlyTableAfterFrom) {
  struct Case {
    const char* SQL;
    const char* Table;
  };
  // The quoted name comes back without its quotes, and the FROM in the literal is ignored. The
  // subselect case reduces to SELECT () FROM Kdata and still finds its table, whereas a subquery
  // right after FROM gives an empty name.
  for (const Case& c : {Case{"SELECT * FROM Kdata", "Kdata"},
                        Case{"select Kcode, Name from K_Ssav where Sday > 1 order by Kcode", "K_Ssav"},
                        Case{"SELECT * FROM \"Cook Tb\" c WHERE c.Name = 'FROM x'", "Cook Tb"},
                        Case{"SELECT (SELECT MAX(Sday) FROM K_Ssav) FROM Kdata", "Kdata"},
                        Case{"SELECT * FROM Kdata, K_Ssav", ""},
                        Case{"SELECT * FROM Kdata k JOIN K_Ssav s ON k.Kcode = s.Kcode", ""},
                        Case{"SELECT * FROM (SELECT * FROM Kdata) t", ""},
                        Case{"UPDATE Kdata SET Name = 'x'", ""}}) {
    EXPECT_EQ(c.Table, TableNameFromSQL(c.SQL)) << c.SQL;
  }
}

TEST(ProviderSqlTexts, OrderByBecomesAnIndexDefinition) {
  TMemoryDataSet data;
  data.Columns = {{"Kcode", ftString, 10, false}, {"Sday", ftInteger, 0, false}};
  data.Open();
  struct Case {
    const char* SQL;
    const char* Fields;
    const char* DescFields;
  };
  // The dataset's columns matter only for the numbers: 2 is Sday and 1 is Kcode. The last row
  // covers a quoted qualifier, and its ASC must not become a field.
  for (const Case& c : {Case{"SELECT * FROM K_Ssav ORDER BY Kcode", "Kcode", ""},
                        Case{"SELECT * FROM K_Ssav s ORDER BY s.Kcode, Sday DESC", "Kcode;Sday", "Sday"},
                        Case{"SELECT * FROM K_Ssav ORDER BY 2 DESC, 1", "Sday;Kcode", "Sday"},
                        Case{"SELECT * FROM K_Ssav s ORDER BY \"s\".\"Kcode\" ASC", "Kcode", ""}}) {
    const std::unique_ptr<TIndexDef> order = IndexForOrderBy(c.SQL, &data);
    ASSERT_NE(nullptr, order) << c.SQL;
    EXPECT_EQ(c.Fields, order->Fields()) << c.SQL;
    EXPECT_EQ(c.DescFields, order->DescFields()) << c.SQL;
  }
  // The words ORDER BY stand inside a literal here, so no order is found.
  EXPECT_EQ(nullptr, IndexForOrderBy("SELECT * FROM K_Ssav WHERE Memo = 'ORDER BY x'", &data));
}

}  // namespace
