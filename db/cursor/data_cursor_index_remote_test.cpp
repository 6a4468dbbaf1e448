// The index requests of a remote cursor against a scripted channel: what each sends (the second callback flag
// only to servers that know it) and how the local copy of the index definitions follows the server's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"

namespace {

class RemoteIndexTest : public cursor_test::RemoteTest {
 protected:
  RemoteIndexTest() {
    ServerVersion = 42500;
    // The table as the server described it: Id and Name, index pages of 1024 bytes, no index yet.
    Table = std::make_unique<TDataTable>(Database.get(), "Items", "Items");
    std::vector<TFieldDescriptor> fields = {cursor_test::Field(1, "Id", ftInteger),
                                            cursor_test::Field(2, "Name", ftString, 10)};
    for (TFieldDescriptor& f : fields) ComputeFieldPhysicalSize(f);
    Table->DataFile->SetFieldDefinitions(2, fields.data());
    const Byte check[kPasswordCheckSize] = {};
    Table->DataFile->SetTableOptions(0, 0, 0, 0, 512, 1024, "", false, check);
    Table->SetIndexDescriptor(kPrimaryIndexSlot, TIndexDescriptor::DefaultPrimary());
    Cursor->Table = Table.get();
  }
  static std::vector<std::string> Position() { return PositionItems(5); }

  std::unique_ptr<TDataTable> Table;
};

TEST_F(RemoteIndexTest, AddingSendsTheDescriptorAndTheFlagsTheServerKnowsAndInstallsItLocally) {
  struct TCase {
    Integer Version;
    size_t Items;
  };
  // Handle, position (key and two cracks), descriptor, flag A and, from 42500 on, flag B.
  for (const TCase& c : {TCase{42400, 6}, TCase{42500, 7}}) {
    SCOPED_TRACE(c.Version);
    ServerVersion = c.Version;
    Channel->Requests.clear();
    Channel->Replies.push_back({0, 0, Position()});
    TIndexDescriptor d = cursor_test::Index(c.Version == 42400 ? "ByName" : "ById", {c.Version == 42400 ? SmallInt(2) : SmallInt(1)});
    Cursor->AddSecondaryIndex(d, false, true, false);
    ASSERT_EQ(1u, Channel->Requests.size());
    const F::TRequest& sent = Channel->Requests[0];
    EXPECT_EQ(610, sent.Code);
    ASSERT_EQ(c.Items, sent.Items.size());
    EXPECT_EQ(static_cast<size_t>(kIndexDescriptorSize), sent.Items[4].size());
    EXPECT_EQ(F::ByteItem(1), sent.Items[5]);
    if (c.Items == 7) {
      EXPECT_EQ(F::ByteItem(0), sent.Items[6]);
    }
    // The key size was filled in before the descriptor went out.
    TIndexDescriptor sentDescriptor;
    std::memcpy(sentDescriptor.Bytes(), sent.Items[4].data(), kIndexDescriptorSize);
    EXPECT_EQ(c.Version == 42400 ? 12 + 4 : 5 + 4, sentDescriptor.KeyLength());
  }
  EXPECT_EQ(2, Table->GetSecondaryIndexCount());
  EXPECT_EQ("ById", Table->GetIndexDefinition(2).Name());
  EXPECT_TRUE(Cursor->BeginCrack);

  Channel->Replies.push_back({0, 0, Position()});
  TIndexDescriptor primary = cursor_test::Index("", {1}, true);
  Cursor->AddPrimaryIndex(primary, false, false, false);
  EXPECT_EQ(600, Channel->Requests.back().Code);
  EXPECT_FALSE(Table->HasDefaultPrimaryIndex());
}

TEST_F(RemoteIndexTest, DeletingDropsTheSlotsFromTheLocalDefinitionsAfterTheServerDid) {
  for (const char* name : {"ByName", "ById"}) {
    TIndexDescriptor d = cursor_test::Index(name, {2});
    Channel->Replies.push_back({0, 0, Position()});
    Cursor->AddSecondaryIndex(d, false, false, false);
  }
  Channel->Requests.clear();
  Channel->Replies.push_back({0, 0, Position()});
  Cursor->DeleteIndex("byname");
  ASSERT_EQ(1u, Channel->Requests.size());
  EXPECT_EQ(620, Channel->Requests[0].Code);
  EXPECT_EQ("byname", Channel->Requests[0].Items.back());
  EXPECT_EQ(1, Table->GetSecondaryIndexCount());
  EXPECT_EQ("ById", Table->GetIndexDefinition(1).Name());

  // A refused request changes nothing here.
  Channel->Replies.push_back({10022, 0, {"", "Shop", "Items", "", "ById", "", "", "", F::IntegerItem(0), F::IntegerItem(0)}});
  EXPECT_EQ(10022, cursor_test::EngineErrorCode([&] { Cursor->DeleteAllIndexes(); }));
  EXPECT_EQ(1, Table->GetSecondaryIndexCount());

  Channel->Replies.push_back({0, 0, Position()});
  Cursor->DeleteAllIndexes();
  EXPECT_EQ(630, Channel->Requests.back().Code);
  EXPECT_EQ(0, Table->GetSecondaryIndexCount());
  EXPECT_EQ(kPrimaryIndexSlot, Cursor->ActiveIndex);
}

}  // namespace
