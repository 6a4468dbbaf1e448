// The schema table against the tables the engine makes from it: every table made in a folder, encrypted,
// reads back with the same fields, types, sizes, required flags and indexes, and the per-client index keeps
// equal codes in Id order.
#include "app/schema.h"

#include <gtest/gtest.h>

#include <set>

#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/components/table_component.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/variant.h"

namespace {

// Checks the schema first as plain data and then through the engine, with tables created in the
// fixture's folder. The engine tests activate the session, create a table through Make, and open
// it themselves before reading definitions or records.
class SchemaTest : public ComponentTest {
 protected:
  std::unique_ptr<TROVADATable> Make(const TTableSchema& schema, const AnsiString& password) {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(folder);
    table->SetTableName(schema.TableName);
    CreateSchemaTable(table.get(), schema, password);
    return table;
  }
};

// Needs neither the fixture nor a session, because it reads only the constant arrays.
TEST(SchemaTable, NamesAreUniqueAndEveryTableStartsWithItsAutoincrementKey) {
  std::set<std::string> tables;
  for (const TTableSchema& table : kSchemaTables) {
    SCOPED_TRACE(table.TableName);
    EXPECT_TRUE(tables.insert(AnsiString(table.TableName)).second);
    ASSERT_GT(table.FieldCount, 1);
    EXPECT_EQ(ftAutoInc, table.Fields[0].Type);
    std::set<std::string> fields;
    for (Integer i = 0; i < table.FieldCount; ++i) {
      // Upper case makes names that differ only in case collide, as they would in
      // SchemaFieldIndex, where the second could never be found.
      EXPECT_TRUE(fields.insert(UpperCase(table.Fields[i].Name)).second) << table.Fields[i].Name;
      if (i > 0) {
        EXPECT_NE(ftAutoInc, table.Fields[i].Type);
      }
      // Checks both directions: a text field must have a size, and a field of another type must
      // have 0.
      EXPECT_EQ(table.Fields[i].Type == ftString, table.Fields[i].Size > 0) << table.Fields[i].Name;
    }
    // Compares addresses, so a second table of the same name would fail here as well.
    EXPECT_EQ(&table, FindTableSchema(UpperCase(table.TableName)));
  }
  EXPECT_EQ(nullptr, FindTableSchema("Rdata2"));
  EXPECT_EQ(26, TableSchema(stRdata).FieldCount);
  EXPECT_EQ(30, TableSchema(stKdata).FieldCount);
  EXPECT_EQ(27, TableSchema(stSsav).FieldCount);
  EXPECT_EQ(4, SchemaFieldIndex(TableSchema(stSsavSub), "gno"));
  EXPECT_EQ(-1, SchemaFieldIndex(TableSchema(stSsavSub), "Gno2"));
  EXPECT_EQ("K_Karada.dat", SchemaTableFile(TableSchema(stKarada)));
}

TEST_F(SchemaTest, EveryTableMadeEncryptedReadsBackAsTheSchemaSays) {
  Session()->SetActive(true);
  Session()->AddPassword("9462");
  for (const TTableSchema& schema : kSchemaTables) {
    SCOPED_TRACE(schema.TableName);
    auto table = Make(schema, "9462");
    table->Open();
    EXPECT_EQ(std::vector<AnsiString>{}, SchemaDifferences(table.get(), schema));
  }
}

TEST_F(SchemaTest, AnEncryptedTableDoesNotOpenWithoutThePassword) {
  Session()->SetActive(true);
  // The component returned by Make is destroyed at the end of this statement, so the table is
  // opened below by a new one.
  Make(TableSchema(stKdata), "9462");
  // Making the table left its password with the session.
  Session()->RemoveAllPasswords();
  auto table = std::make_unique<TROVADATable>(nullptr);
  table->SetDatabaseName(folder);
  table->SetTableName("Kdata");
  EXPECT_ANY_THROW(table->Open());
}

TEST_F(SchemaTest, DifferencesNameTheFieldThatDiffers) {
  Session()->SetActive(true);
  auto table = Make(TableSchema(stTaijyuu), "");
  table->Open();
  // The weight diary checked against the body table: the third field onwards differ.
  const auto differences = SchemaDifferences(table.get(), TableSchema(stKarada));
  // Stops the test here when the list is empty, before the elements below are read.
  ASSERT_FALSE(differences.empty());
  EXPECT_EQ("K_Karada: 10 fields, expected 11", differences[0]);
  // Id, Kcode and Hkday agree in both tables, so the first field reported is number 3, counted
  // from 0.
  EXPECT_EQ("K_Karada field 3: TjAsa1, expected Kyoudo", differences[1]);
}

TEST_F(SchemaTest, PerClientIndexKeepsEqualCodesInIdOrder) {
  Session()->SetActive(true);
  auto table = Make(TableSchema(stKarada), "");
  table->Open();
  // The codes alternate so that insertion order differs from index order. The autoincrement key
  // numbers the records 1 to 4, which gives the code ending in 1 the Ids 2 and 4, and the code
  // ending in 2 the Ids 1 and 3.
  for (const char* code : {"0126040002", "0126040001", "0126040002", "0126040001"}) {
    table->Append();
    table->FieldByName("Kcode")->SetAsString(code);
    table->Post();
  }
  table->SetIndexName(kKcodeIndexName);
  std::vector<AnsiString> order;
  for (table->First(); !table->Eof(); table->Next()) {
    order.push_back(table->FieldByName("Kcode")->AsString() + "/" + table->FieldByName("Id")->AsString());
  }
  EXPECT_EQ((std::vector<AnsiString>{"0126040001/2", "0126040001/4", "0126040002/1", "0126040002/3"}), order);
}

}  // namespace
