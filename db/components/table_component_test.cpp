#include "db/components/table_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/session_component.h"
#include "db/storage/engine_error.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/streams.h"

namespace {

// Each test runs on a folder database and on the in-memory database.
class TableTest : public ComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  TableTest() { Session()->SetActive(true); }

  bool InMemory() const { return GetParam(); }
  AnsiString DatabaseName() const { return InMemory() ? AnsiString("Memory") : folder; }

  // An "Items" table component: Code (primary key), Name (secondary index "ByName"), Qty.
  std::unique_ptr<TROVADATable> NewTable(const AnsiString& Name = "Items") {
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(DatabaseName());
    table->SetTableName(Name);
    return table;
  }

  std::unique_ptr<TROVADATable> MakeItems(const AnsiString& Password = "", const AnsiString& Name = "Items") {
    auto table = NewTable(Name);
    AddItemFields(*table);
    table->IndexDefs()->Add("ByName", "Name", {});
    table->CreateTable(Password);
    return table;
  }

  // The fields of an "Items" table and its primary index on Code.
  static void AddItemFields(TROVADATable& Table) {
    TFieldDefs* defs = Table.FieldDefs();
    AddDef(defs, "Code", ftString, 10, true);
    AddDef(defs, "Name", ftString, 20, false);
    AddDef(defs, "Qty", ftInteger, 0, false);
    Table.IndexDefs()->Add("", "Code", {ixPrimary});
  }

  static void AddDef(TFieldDefs* Defs, const AnsiString& Name, TFieldType Type, Integer Size, bool Required) {
    TFieldDef* def = Defs->AddFieldDef();
    def->SetName(Name);
    def->SetDataType(Type);
    def->SetSize(Size);
    def->SetRequired(Required);
  }

  static void AppendItem(TROVADATable& Table, const AnsiString& Code, const AnsiString& Name, Integer Qty) {
    Table.Append();
    Table.FieldByName("Code")->SetAsString(Code);
    Table.FieldByName("Name")->SetAsString(Name);
    Table.FieldByName("Qty")->SetAsInteger(Qty);
    Table.Post();
  }

  // Check runs on the records as posted, and again once the table was closed and opened.
  static void CheckPostedAndReopened(TROVADATable& Table, const std::function<void()>& Check) {
    for (bool reopened : {false, true}) {
      SCOPED_TRACE(reopened ? "reopened" : "posted");
      if (reopened) {
        Table.Close();
        Table.Open();
      }
      Check();
    }
  }

  // "Code:Qty" of every record in reading order.
  static std::vector<AnsiString> Rows(TROVADATable& Table) {
    std::vector<AnsiString> rows;
    Table.First();
    while (!Table.Eof()) {
      rows.push_back(Table.FieldByName("Code")->AsString() + ":" + Table.FieldByName("Qty")->AsString());
      Table.Next();
    }
    return rows;
  }
};

TEST_P(TableTest, AppendEditDeleteAndReopenKeepTheRecordsInKeyOrder) {
  auto table = MakeItems();
  table->Open();
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(InMemory(), DirectoryIsMemory(table->DataDirectory()));
  EXPECT_TRUE(table->IsEmpty());
  AppendItem(*table, "C", "Cho", 30);
  AppendItem(*table, "A", "Ann", 10);
  AppendItem(*table, "B", "Bob", 20);
  EXPECT_EQ(3, table->RecordCount());
  EXPECT_EQ((std::vector<AnsiString>{"A:10", "B:20", "C:30"}), Rows(*table));

  // Edit the second record, delete the first.
  table->First();
  table->Next();
  table->Edit();
  table->FieldByName("Qty")->SetAsInteger(25);
  table->Post();
  EXPECT_EQ(25, table->FieldByName("Qty")->AsInteger());
  table->First();
  table->Delete();
  EXPECT_EQ("B", table->FieldByName("Code")->AsString());
  EXPECT_EQ(2, table->RecordCount());

  // A cancelled edit writes nothing.
  table->Edit();
  table->FieldByName("Qty")->SetAsInteger(99);
  table->Cancel();
  EXPECT_EQ(25, table->FieldByName("Qty")->AsInteger());

  table->Close();
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_EQ((std::vector<AnsiString>{"B:25", "C:30"}), Rows(*table));
  table->Last();
  EXPECT_EQ("C", table->FieldByName("Code")->AsString());
  table->Prior();
  EXPECT_EQ("B", table->FieldByName("Code")->AsString());
  EXPECT_TRUE(table->CanModify());
}

TEST_P(TableTest, ASecondaryIndexChangesTheReadingOrderOfAnOpenTable) {
  auto table = MakeItems();
  table->Open();
  AppendItem(*table, "A", "Zed", 1);
  AppendItem(*table, "B", "Amy", 2);
  AppendItem(*table, "C", "Max", 3);
  table->SetIndexName("ByName");
  EXPECT_EQ((std::vector<AnsiString>{"B:2", "C:3", "A:1"}), Rows(*table));
  table->SetIndexFieldNames("Code");
  EXPECT_EQ((std::vector<AnsiString>{"A:1", "B:2", "C:3"}), Rows(*table));
  EXPECT_NE(ErrorOf([&] { table->SetIndexFieldNames("Qty"); }).find("項目 'Qty' のインデックスを持っていません"),
            AnsiString::npos);
  EXPECT_EQ("Code", table->IndexFieldNames());
}

// ixDescending without descending fields makes every field of the index descending; descending fields
// make only those descending and the index descending.
TEST_P(TableTest, ADescendingIndexWithoutDescendingFieldsSortsEveryFieldDownward) {
  auto table = NewTable();
  AddItemFields(*table);
  table->IndexDefs()->Add("ByQtyDown", "Qty", {ixDescending});
  table->IndexDefs()->Add("ByNameQtyDown", "Name;Qty", {ixDescending});
  TIndexDef* mixed = table->IndexDefs()->Add("ByNameQtyMixed", "Name;Qty", {});
  mixed->SetDescFields("Qty");
  EXPECT_TRUE(mixed->Options().Contains(ixDescending));
  EXPECT_EQ("Name;Qty", table->IndexDefs()->Find("ByNameQtyDown")->DescFields());
  table->CreateTable();
  table->Open();
  AppendItem(*table, "A", "Ann", 2);
  AppendItem(*table, "B", "Bob", 3);
  AppendItem(*table, "C", "Ann", 5);
  AppendItem(*table, "D", "Bob", 1);
  struct Case {
    const char* Index;
    std::vector<AnsiString> Rows;
    const char* DescFields;
  };
  for (const Case& c : {Case{"ByQtyDown", {"C:5", "B:3", "A:2", "D:1"}, "Qty"},
                        Case{"ByNameQtyDown", {"B:3", "D:1", "C:5", "A:2"}, "Name;Qty"},
                        Case{"ByNameQtyMixed", {"C:5", "A:2", "B:3", "D:1"}, "Qty"}}) {
    SCOPED_TRACE(c.Index);
    table->SetIndexName(c.Index);
    EXPECT_EQ(c.Rows, Rows(*table));
    table->IndexDefs()->Update();
    const TIndexDef* read = table->IndexDefs()->Find(c.Index);
    EXPECT_TRUE(read->Options().Contains(ixDescending));
    EXPECT_EQ(c.DescFields, read->DescFields());
  }
}

// Every length up to the declared size comes back exactly, zero bytes included, also after reopening; the
// field keeps its declared size.
TEST_P(TableTest, VarBytesOfEveryLengthUpToTheDeclaredSizeRoundTrip) {
  auto table = CreateOpenTable(InMemory(), "Blobs", {{"Code", ftInteger, 0}, {"Raw", ftVarBytes, 10}});
  const std::vector<AnsiString> values = {AnsiString("\x01", 1), AnsiString("\x00\x02", 2), "abcdefgh", "abcdefghi",
                                          AnsiString("abcdefgh\x00\xff", 10), "0123456789"};
  for (size_t i = 0; i < values.size(); ++i) {
    table->Append();
    table->FieldByName("Code")->SetAsInteger(static_cast<Integer>(i));
    table->FieldByName("Raw")->SetAsString(values[i]);
    table->Post();
  }
  CheckPostedAndReopened(*table, [&] {
    EXPECT_EQ(10, table->FieldDefs()->Find("Raw")->Size());
    table->First();
    for (const AnsiString& value : values) {
      SCOPED_TRACE(std::to_string(value.size()) + " bytes");
      EXPECT_EQ(value, table->FieldByName("Raw")->AsString());
      table->Next();
    }
  });
}

// Wide-string and GUID fields open through the component and keep their values; a wide string holds its
// size in characters, double-byte ones included.
TEST_P(TableTest, WideStringAndGuidFieldsOpenAndKeepTheirValues) {
  auto table = CreateOpenTable(InMemory(), "Wide",
                               {{"Code", ftInteger, 0}, {"Kana", ftWideString, 5}, {"Id", ftGuid, 38}});
  struct Row {
    const char* Kana;
    const char* Stored;
    const char* Guid;
  };
  const std::vector<Row> rows = {{"あいうえおか", "あいうえお", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"},
                                 {"abcdefgh", "abcde", "{7C9E6679-7425-40DE-944B-E07FC1F90AE7}"},
                                 {"aいb", "aいb", ""}};
  for (size_t i = 0; i < rows.size(); ++i) {
    table->Append();
    table->FieldByName("Code")->SetAsInteger(static_cast<Integer>(i));
    table->FieldByName("Kana")->SetAsString(rows[i].Kana);
    table->FieldByName("Id")->SetAsString(rows[i].Guid);
    table->Post();
  }
  CheckPostedAndReopened(*table, [&] {
    EXPECT_EQ("TWideStringField", table->FieldByName("Kana")->ClassName());
    EXPECT_EQ("TGuidField", table->FieldByName("Id")->ClassName());
    EXPECT_EQ(5, table->FieldDefs()->Find("Kana")->Size());
    EXPECT_EQ(38, table->FieldDefs()->Find("Id")->Size());
    table->First();
    for (const Row& r : rows) {
      SCOPED_TRACE(r.Kana);
      EXPECT_EQ(r.Stored, table->FieldByName("Kana")->AsString());
      EXPECT_EQ(r.Guid, table->FieldByName("Id")->AsString());
      table->Next();
    }
  });
}

// A partial-key Locate finds the values that start with the text, through an index or by reading records;
// a text longer than the field starts no value of it, even when the field holds its head.
TEST_P(TableTest, APartialKeyLocateWithATextLongerThanTheFieldFindsNothing) {
  auto table = NewTable("Names");
  AddDef(table->FieldDefs(), "Code", ftInteger, 0, true);
  AddDef(table->FieldDefs(), "Indexed", ftString, 5, false);
  AddDef(table->FieldDefs(), "Plain", ftString, 5, false);
  table->IndexDefs()->Add("", "Code", {ixPrimary});
  table->IndexDefs()->Add("ByIndexed", "Indexed", {});
  table->CreateTable();
  table->Open();
  const std::vector<AnsiString> names = {"abcde", "abcdz", "山田"};
  for (size_t i = 0; i < names.size(); ++i) {
    table->Append();
    table->FieldByName("Code")->SetAsInteger(static_cast<Integer>(i));
    table->FieldByName("Indexed")->SetAsString(names[i]);
    table->FieldByName("Plain")->SetAsString(names[i]);
    table->Post();
  }
  struct Case {
    const char* Text;
    Integer Found;  // the Code found, -1 for none
  };
  for (const char* field : {"Indexed", "Plain"}) {
    for (const Case& c : {Case{"abc", 0}, Case{"abcdz", 1}, Case{"abcdef", -1}, Case{"abcdezzzz", -1},
                          Case{"山田", 2}, Case{"山田太郎", -1}}) {
      SCOPED_TRACE(AnsiString(field) + " " + c.Text);
      table->Last();
      EXPECT_EQ(c.Found >= 0, table->Locate(field, Variant(c.Text), {loPartialKey}));
      EXPECT_EQ(c.Found >= 0 ? c.Found : 2, table->FieldByName("Code")->AsInteger());
    }
  }
}

TEST_P(TableTest, BookmarksReturnToTheirRecordAndAFailedReturnIsAnError) {
  auto table = MakeItems();
  table->Open();
  AppendItem(*table, "A", "Ann", 1);
  AppendItem(*table, "B", "Bob", 2);
  AppendItem(*table, "C", "Cho", 3);
  table->First();
  table->Next();
  const TBookmark b = table->GetBookmark();
  table->Last();
  const TBookmark c = table->GetBookmark();
  table->GotoBookmark(b);
  EXPECT_EQ("B", table->FieldByName("Code")->AsString());
  EXPECT_TRUE(table->BookmarkValid(b));

  struct Case {
    const TBookmark* first;
    const TBookmark* second;
    Integer expected;
  };
  const TBookmark none;
  for (const Case& k : {Case{&b, &c, -1}, Case{&c, &b, 1}, Case{&b, &b, 0}, Case{&b, &none, -1},
                        Case{&none, &b, 1}, Case{&none, &none, 0}}) {
    SCOPED_TRACE(k.expected);
    EXPECT_EQ(k.expected, table->CompareBookmarks(*k.first, *k.second));
  }

  table->GotoBookmark(b);
  table->Delete();
  EXPECT_FALSE(table->BookmarkValid(b));
  table->First();
  EXPECT_NE(0, EngineCode([&] { table->GotoBookmark(b); }));
  EXPECT_TRUE(table->Active());
}

TEST_P(TableTest, MisuseIsRefusedWithTheSystemsOwnWords) {
  auto table = MakeItems();
  auto nameless = NewTable("");
  EXPECT_EQ("Missing table name", ErrorOf([&] { nameless->Open(); }));
  EXPECT_FALSE(nameless->Active());

  table->SetIndexName("NoSuchIndex");
  EXPECT_EQ(10022, EngineCode([&] { table->Open(); }));
  EXPECT_FALSE(table->Active());
  table->SetIndexName("");

  table->Open();
  AppendItem(*table, "A", "Ann", 1);
  EXPECT_EQ("Table is not in edit or insert mode", ErrorOf([&] { table->FieldByName("Qty")->SetAsInteger(5); }));
  // A second record with the same primary key is refused and the insert stays open.
  table->Append();
  table->FieldByName("Code")->SetAsString("A");
  EXPECT_EQ(9729, EngineCode([&] { table->Post(); }));
  EXPECT_EQ(dsInsert, table->State());
  table->Cancel();
  EXPECT_EQ(1, table->RecordCount());
}

TEST_P(TableTest, CreateTableRefusesDefinitionsBeyondTheTableLimits) {
  auto twoPrimaries = NewTable("Two");
  AddDef(twoPrimaries->FieldDefs(), "A", ftInteger, 0, false);
  twoPrimaries->IndexDefs()->Add("", "A", {ixPrimary});
  twoPrimaries->IndexDefs()->Add("P2", "A", {ixPrimary});
  EXPECT_NE(ErrorOf([&] { twoPrimaries->CreateTable(); }).find("Only one primary index allowed per table"),
            AnsiString::npos);

  auto manyIndexes = NewTable("Many");
  AddDef(manyIndexes->FieldDefs(), "A", ftInteger, 0, false);
  for (Integer i = 0; i < 31; ++i) manyIndexes->IndexDefs()->Add("I" + std::to_string(i), "A", {});
  EXPECT_NE(ErrorOf([&] { manyIndexes->CreateTable(); }).find("30 secondary indexes"), AnsiString::npos);
  EXPECT_FALSE(manyIndexes->TableExists());

  auto manyFields = NewTable("Wide");
  for (Integer i = 0; i < 1025; ++i) AddDef(manyFields->FieldDefs(), "F" + std::to_string(i), ftInteger, 0, false);
  EXPECT_NE(ErrorOf([&] { manyFields->CreateTable(); }).find("1024 fields"), AnsiString::npos);

  auto items = MakeItems();
  EXPECT_TRUE(items->TableExists());
  EXPECT_EQ(13060, EngineCode([&] { MakeItems(); }));
}

TEST_P(TableTest, AnEncryptedTableOpensOnlyWithItsPassword) {
  const AnsiString password = "9462";  // the data module's setting, handed in by its caller
  Session()->AddPassword(password);
  {
    auto table = MakeItems(password);
    table->Open();
    AppendItem(*table, "A", "Ann", 1);
    table->Close();
  }
  Session()->RemoveAllPasswords();
  Session()->AddPassword("1111");
  auto table = NewTable();
  EXPECT_EQ(10498, EngineCode([&] { table->Open(); }));
  EXPECT_FALSE(table->Active());

  Session()->AddPassword(password);
  table->Open();
  EXPECT_EQ((std::vector<AnsiString>{"A:1"}), Rows(*table));
}

TEST_P(TableTest, EmptyAndDeleteTableRemoveTheRecordsAndTheTable) {
  auto table = MakeItems();
  table->Open();
  AppendItem(*table, "A", "Ann", 1);
  table->Close();
  table->EmptyTable();
  table->Open();
  EXPECT_TRUE(table->IsEmpty());
  table->Close();
  table->DeleteTable();
  EXPECT_FALSE(table->TableExists());
}

// Deleting goes through the table's header: a table that is not there, or whose password the session does
// not hold, is refused and nothing is removed.
TEST_P(TableTest, DeleteTableRefusesAMissingTableAndAnEncryptedOneWithoutItsPassword) {
  EXPECT_EQ(11010, EngineCode([&] { NewTable("Absent")->DeleteTable(); }));

  Session()->AddPassword("9462");
  auto locked = MakeItems("9462", "Locked");
  Session()->RemoveAllPasswords();
  EXPECT_EQ(10498, EngineCode([&] { locked->DeleteTable(); }));
  EXPECT_TRUE(locked->TableExists());
  EXPECT_EQ(0, locked->DatabaseFlags()) << "the flag is cleared on failure";

  Session()->AddPassword("9462");
  locked->DeleteTable();
  EXPECT_FALSE(locked->TableExists());
}

TEST_P(TableTest, FieldDefinitionsReadFromAClosedTableMatchTheTable) {
  MakeItems();
  auto table = NewTable();
  table->FieldDefs()->Update();
  ASSERT_EQ(3, table->FieldDefs()->Count());
  EXPECT_EQ("Name", table->FieldDefs()->Items(1)->Name());
  EXPECT_EQ(ftString, table->FieldDefs()->Items(1)->DataType());
  EXPECT_EQ(20, table->FieldDefs()->Items(1)->Size());
  EXPECT_TRUE(table->FieldDefs()->Items(0)->Required());
  EXPECT_EQ(0, table->DatabaseFlags());
}

// "Code:Name:Qty" of every record in reading order.
std::vector<AnsiString> FullRows(TROVADATable& Table) {
  std::vector<AnsiString> rows;
  Table.First();
  while (!Table.Eof()) {
    rows.push_back(Table.FieldByName("Code")->AsString() + ":" + Table.FieldByName("Name")->AsString() + ":" +
                   Table.FieldByName("Qty")->AsString());
    Table.Next();
  }
  return rows;
}

TEST_P(TableTest, ExportThenImportCarriesJapaneseTextAndSkipsUnknownColumns) {
  auto items = MakeItems();
  items->Open();
  AppendItem(*items, "A1", "年表ソ", 5);
  AppendItem(*items, "B2", "能転従, \"引用\"", 7);
  const AnsiString file = folder + "\\items.txt";
  std::vector<Integer> percents;
  items->OnExportProgress = [&](TObject*, Word Percent) { percents.push_back(Percent); };
  items->ExportTable(file, ',', false, "", "", "", '.');
  EXPECT_EQ(items->FieldByName("Code")->AsString(), "B2") << "the table stays on its record";

  // A closed, empty table: the import runs on a temporary cursor.
  auto copy = MakeItems("", "Copy");
  copy->ImportTable(file, ',', false, "", "", "", '.');
  copy->Open();
  EXPECT_EQ(FullRows(*copy), (std::vector<AnsiString>{"A1:年表ソ:5", "B2:能転従, \"引用\":7"}));

  // An open table reads the imported records at once; the middle column names no field and is left out.
  auto partial = MakeItems("", "Partial");
  partial->Open();
  partial->ImportTable(file, ',', false, "Code;Absent;Qty", "", "", '.');
  EXPECT_EQ(FullRows(*partial), (std::vector<AnsiString>{"A1::5", "B2::7"}));
  EXPECT_EQ(partial->DatabaseFlags() & (1 << kFlagFileOperation), 0);

  // Exporting a field the table lacks is refused.
  EXPECT_EQ(EngineCode([&] { items->ExportTable(file, ',', false, "Code;Absent", "", "", '.'); }), 9985);
  EXPECT_EQ(items->DatabaseFlags() & (1 << kFlagFileOperation), 0) << "the flag is cleared on failure";
}

TEST_P(TableTest, SaveToStreamReplacesTheStreamAndLoadFromStreamGivesTheRecordsBack) {
  auto items = MakeItems();
  items->SetExclusive(true);
  items->Open();
  AppendItem(*items, "A1", "日本語", 1);
  AppendItem(*items, "C3", "表示", 3);
  TMemoryStream stream;
  const std::vector<Byte> junk(100000, 0xAB);
  stream.WriteBuffer(junk.data(), static_cast<Integer>(junk.size()));
  items->SaveToStream(&stream);
  const Int64 saved = stream.Size();
  EXPECT_LT(saved, static_cast<Int64>(junk.size())) << "the previous content is gone whole";

  items->EmptyTable();
  EXPECT_TRUE(FullRows(*items).empty());
  items->LoadFromStream(&stream);
  EXPECT_EQ(FullRows(*items), (std::vector<AnsiString>{"A1:日本語:1", "C3:表示:3"}));

  // A closed table loads through a temporary cursor.
  auto other = MakeItems("", "Other");
  other->LoadFromStream(&stream);
  other->Open();
  EXPECT_EQ(FullRows(*other), (std::vector<AnsiString>{"A1:日本語:1", "C3:表示:3"}));
}

TEST_P(TableTest, FindKeyAndFindNearestSearchATwoFieldIndexAlsoByALeadingPart) {
  auto table = NewTable();
  AddItemFields(*table);
  table->IndexDefs()->Add("ByNameQty", "Name;Qty", {});
  table->CreateTable();
  table->SetIndexName("ByNameQty");
  table->Open();
  AppendItem(*table, "A1", "Apple", 5);
  AppendItem(*table, "B2", "Apple", 9);
  AppendItem(*table, "C3", "Pear", 2);
  AppendItem(*table, "D4", "Fig", 7);
  // Index order: Apple 5 (A1), Apple 9 (B2), Fig 7 (D4), Pear 2 (C3).
  struct Case {
    const char* What;
    bool Nearest;
    std::vector<Variant> Key;
    bool Found;
    const char* Code;  // the record the table stands on afterwards
  };
  const std::vector<Case> cases = {
      {"both fields, exact", false, {Variant("Apple"), Variant(9)}, true, "B2"},
      {"both fields, no such record keeps the position", false, {Variant("Apple"), Variant(6)}, false, "B2"},
      {"leading field only", false, {Variant("Fig")}, true, "D4"},
      {"leading field only, no such record keeps the position", false, {Variant("Grape")}, false, "D4"},
      {"leading field only, first of equal keys", false, {Variant("Apple")}, true, "A1"},
      {"nearest over both fields", true, {Variant("Apple"), Variant(6)}, true, "B2"},
      {"nearest over the leading field", true, {Variant("B")}, true, "D4"},
      {"nearest on an exact key", true, {Variant("Pear"), Variant(2)}, true, "C3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Nearest) {
      table->FindNearest(c.Key);
    } else {
      EXPECT_EQ(table->FindKey(c.Key), c.Found);
    }
    EXPECT_EQ(table->FieldByName("Code")->AsString(), c.Code);
    EXPECT_EQ(table->State(), dsBrowse);
  }

  // The key edited through the fields; a key field count limits the search to the leading fields.
  table->SetKey();
  table->FieldByName("Name")->SetAsString("Pear");
  table->FieldByName("Qty")->SetAsInteger(2);
  EXPECT_TRUE(table->GotoKey());
  EXPECT_EQ(table->FieldByName("Code")->AsString(), "C3");
  table->EditKey();
  table->FieldByName("Name")->SetAsString("Apple");
  table->SetKeyFieldCount(1);
  EXPECT_TRUE(table->GotoKey());
  EXPECT_EQ(table->FieldByName("Code")->AsString(), "A1");

  // More values than the index has fields is an error, and the table stays where it was.
  EXPECT_NE(ErrorOf([&] { table->FindKey({Variant("Apple"), Variant(5), Variant(1)}); }), "nothing raised");
  EXPECT_EQ(table->FieldByName("Code")->AsString(), "A1");
  EXPECT_EQ(table->State(), dsBrowse);
  table->Next();
  EXPECT_EQ(table->FieldByName("Code")->AsString(), "B2") << "reading goes on from the found record";
}

// A search of the whole primary key reads the record it finds alone: a walk from it, forward or back, goes on
// over the neighbours in key order, whether they lie next to it in the file (appended in key order) or apart,
// and after a closed and reopened table, whose cache is empty.
TEST_P(TableTest, AWalkFromARecordFoundByItsWholeUniqueKeyGoesOnInKeyOrder) {
  auto table = MakeItems();
  table->Open();
  for (const char* code : {"B", "C", "D", "E", "A", "G", "F"}) AppendItem(*table, code, "Item", 0);
  struct Case {
    const char* Code;
    const char* Next;
    const char* Prior;
  };
  for (bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "reopened" : "as appended");
    if (reopened) {
      table->Close();
      table->Open();
    }
    for (const Case& c : {Case{"C", "D", "B"}, Case{"E", "F", "D"}, Case{"B", "C", "A"}, Case{"F", "G", "E"}}) {
      SCOPED_TRACE(c.Code);
      ASSERT_TRUE(table->FindKey({Variant(c.Code)}));
      EXPECT_EQ(table->FieldByName("Code")->AsString(), c.Code);
      table->Next();
      EXPECT_EQ(table->FieldByName("Code")->AsString(), c.Next);
      table->Prior();
      table->Prior();
      EXPECT_EQ(table->FieldByName("Code")->AsString(), c.Prior);
    }
  }
}

// A key search shows the record as another session last wrote it: whether the search finds its pages and
// the record in the cache (the read of the found record then checks the table) or reads its leaf from the
// file (the search's own check then notices the change).
TEST_P(TableTest, FindKeyShowsAnotherSessionsChangeWhetherItsPagesAreCachedOrNot) {
  if (InMemory()) GTEST_SKIP() << "the sessions meet in a folder's files";
  Session()->SetActive(false);
  Engine()->SetActive(false);
  Engine()->SetMaxTableIndexBufferSize(32768);  // the least: 7 pages
  Session()->SetActive(true);
  auto mine = MakeItems();
  mine->Open();
  // Codes that compress little, so that the index has more leaves than the cache holds.
  auto code = [](Integer N) { return "Q" + std::to_string((N * 7919) % 100003 + 100000); };
  constexpr Integer kItems = 3000;
  std::vector<AnsiString> sorted;
  for (Integer n = 0; n < kItems; ++n) {
    AppendItem(*mine, code(n), "Item", n);
    sorted.push_back(code(n));
  }
  std::sort(sorted.begin(), sorted.end());
  auto second = std::make_unique<TROVADASession>(nullptr);
  second->SetSessionName("Second");
  TROVADATable theirs(nullptr);
  theirs.SetSessionName("Second");
  theirs.SetDatabaseName(folder);
  theirs.SetTableName("Items");
  theirs.Open();
  struct Case {
    const char* What;
    AnsiString Code;
    bool EvictFirst;  // searches at the other end of the index push the item's leaf out of the cache
  };
  for (const Case& c : {Case{"cached", sorted[kItems / 2], false}, Case{"read from the file", sorted[0], true}}) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(mine->FindKey({Variant(c.Code)}));
    const Integer before = mine->FieldByName("Qty")->AsInteger();
    if (c.EvictFirst) {
      for (Integer n = kItems / 2; n < kItems; n += 50) ASSERT_TRUE(mine->FindKey({Variant(sorted[n])}));
    }
    ASSERT_TRUE(theirs.FindKey({Variant(c.Code)}));
    theirs.Edit();
    theirs.FieldByName("Qty")->SetAsInteger(before + 1000);
    theirs.Post();
    ASSERT_TRUE(mine->FindKey({Variant(c.Code)}));
    EXPECT_EQ(before + 1000, mine->FieldByName("Qty")->AsInteger());
  }
  theirs.Close();
}

// Each record read keeps the number and the bookmark of its own place, forward and backward, in either index,
// in a range (numbered from its start) and under a filter; a bookmark taken leads back to its record and number.
TEST_P(TableTest, EachRecordReadKeepsItsOwnNumberAndBookmark) {
  auto table = MakeItems();
  table->Open();
  const std::vector<std::pair<const char*, const char*>> items = {{"A", "Fay"}, {"B", "Eve"}, {"C", "Dan"},
                                                                   {"D", "Cid"}, {"E", "Bea"}, {"F", "Ari"}};
  for (size_t i = 0; i < items.size(); ++i) AppendItem(*table, items[i].first, items[i].second, Integer(i + 1));
  struct Case {
    const char* name;
    const char* index;
    const char* from;  // a range of Code, none when null
    const char* to;
    const char* filter;
    std::vector<AnsiString> codes;
    std::vector<Integer> numbers;
  };
  const std::vector<Case> cases = {
      {"primary", "", nullptr, nullptr, "", {"A", "B", "C", "D", "E", "F"}, {1, 2, 3, 4, 5, 6}},
      {"by name", "ByName", nullptr, nullptr, "", {"F", "E", "D", "C", "B", "A"}, {1, 2, 3, 4, 5, 6}},
      {"range", "", "B", "D", "", {"B", "C", "D"}, {1, 2, 3}},
      {"filter", "", nullptr, nullptr, "Qty > 3", {"D", "E", "F"}, {4, 5, 6}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    table->SetIndexName(k.index);
    if (k.from != nullptr) {
      table->SetRangeStart();
      table->FieldByName("Code")->SetAsString(k.from);
      table->SetRangeEnd();
      table->FieldByName("Code")->SetAsString(k.to);
      table->ApplyRange();
    }
    table->SetFilterText(k.filter);
    table->SetFiltered(k.filter[0] != '\0');
    std::vector<AnsiString> codes;
    std::vector<Integer> numbers;
    std::vector<TBookmark> marks;
    for (table->First(); !table->Eof(); table->Next()) {
      codes.push_back(table->FieldByName("Code")->AsString());
      numbers.push_back(table->RecNo());
      marks.push_back(table->GetBookmark());
    }
    EXPECT_EQ(k.codes, codes);
    EXPECT_EQ(k.numbers, numbers);
    std::vector<Integer> backward;
    for (table->Last(); !table->Bof(); table->Prior()) backward.insert(backward.begin(), table->RecNo());
    EXPECT_EQ(k.numbers, backward);
    for (size_t i = marks.size(); i-- > 0;) {
      table->GotoBookmark(marks[i]);
      EXPECT_EQ(k.codes[i], table->FieldByName("Code")->AsString());
      EXPECT_EQ(k.numbers[i], table->RecNo());
    }
    table->SetFiltered(false);
    if (k.from != nullptr) table->CancelRange();
  }
}

// A table left without a record to show, by a delete or by a range that holds none, gives its fields no value:
// not the value of the record its buffer held before.
TEST_P(TableTest, FieldsOfATableWithoutARecordToShowHaveNoValue) {
  auto table = MakeItems();
  table->Open();
  AppendItem(*table, "A", "Ann", 1);
  struct Case {
    const char* name;
    std::function<void()> empty;
  };
  const std::vector<Case> cases = {
      {"range of none",
       [&] {
         table->SetRangeStart();
         table->FieldByName("Code")->SetAsString("X");
         table->SetRangeEnd();
         table->FieldByName("Code")->SetAsString("Z");
         table->ApplyRange();
       }},
      {"last record deleted", [&] { table->Delete(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    table->First();
    ASSERT_EQ("A", table->FieldByName("Code")->AsString());
    k.empty();
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_TRUE(table->FieldByName("Code")->IsNull());
    EXPECT_EQ("", table->FieldByName("Code")->AsString());
    EXPECT_EQ(0, table->FieldByName("Qty")->AsInteger());
    table->CancelRange();
  }
}

INSTANTIATE_TEST_SUITE_P(FilesAndMemory, TableTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Memory" : "Files"; });

}  // namespace
