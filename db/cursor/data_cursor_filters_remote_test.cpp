// The filters of a remote cursor (the requests that add, drop, activate and deactivate them, what is read
// back, the renumbered tree an old server gets, the server's call-back to a callback filter) against a fake
// request channel; and refreshing a filter's outer-row constants on a local cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_stream.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::TFakeRequestChannel;
using F = TFakeRequestChannel;

// Qty > 5 as the SQL engine would hand it over: a comparison of column 2 with an integer constant.
TExpToken* QtyAbove5() {
  // The tokens are plain allocations linked by hand. Both children need their Parent set as well
  // as the root its Left and Right. The tree passes to the filter when AddFilter is told to own
  // it, so a caller must not free it afterwards.
  auto* column = new TExpToken();
  column->Kind = kKindColumn;
  column->Name = "Qty";
  column->FieldNumber = 2;
  column->DataType = kTypeInteger;
  column->SetDataSize(4);
  auto* constant = new TExpToken();
  constant->Kind = kKindConstant;
  constant->DataType = kTypeInteger;
  // The size comes before the memcpy, because the four bytes of the constant are written straight
  // into the buffer that Value() returns.
  constant->SetDataSize(4);
  const Integer five = 5;
  std::memcpy(constant->Value(), &five, 4);
  auto* root = new TExpToken();
  root->Kind = kKindBinary;
  root->Code = kOpGreater;
  root->DataType = kTypeBoolean;
  root->Left = column;
  root->Right = constant;
  column->Parent = constant->Parent = root;
  return root;
}

// A remote cursor with server handle 5 on a database with server handle 77, positioned on a 4-byte key.
class RemoteFiltersTest : public cursor_test::CursorTest {
 protected:
  // The session must be remote, with both channels in place, before the directory and the cursor
  // are built on it.
  RemoteFiltersTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    Remote->RemoteHost = "dbhost";
    // The channel is given the address of Version, not its value, so a test changes the server's
    // version in midstream by assigning the member.
    Remote->SetRemoteChannel(std::make_unique<cursor_test::TServerVersionChannel>(&Version, 77));
    auto channel = std::make_unique<F>();
    // The plain pointer is taken before the move. From then on the session owns the channel, and
    // Channel only serves to queue replies and read back requests.
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Database = std::make_unique<TDataDirectory>(Remote, nullptr, "", "Shop");
    Database->RemoteHandle = 77;
    // Constructing a remote cursor already sends a request (140), so its reply with handle 5 has
    // to be queued first. Later requests carry this handle as their first item.
    Channel->Replies.push_back({0, 0, {F::IntegerItem(5)}});
    Cursor = std::make_unique<TDataCursor>(Database.get());
    // The cursor is never opened here, so the key size is set by hand. It has to agree with the
    // four key bytes in SetPosition and in PositionItems.
    Cursor->KeySize = 4;
    SetPosition();
  }
  ~RemoteFiltersTest() override {
    // The second argument drops the filters without a request, so no reply has to be queued for
    // the clean-up. The cursor goes next, while the directory it was built on still exists.
    Cursor->DropFilter(nullptr, true);
    Cursor.reset();
  }

  // Key 1 2 3 4, before the first record.
  void SetPosition() {
    // Called again before each request whose position is checked: a reply overwrites this state,
    // and without the reset the next request would carry key 7 7 7 7 and no begin crack.
    const Byte key[4] = {1, 2, 3, 4};
    std::memcpy(Cursor->PositionKey.data(), key, 4);
    Cursor->BeginCrack = true;
    Cursor->EndCrack = false;
    Cursor->LogicalRecordNo = 0;
  }

  // The position part of a reply: logical 3, physical 9, 40 records, the key 7 7 7 7, no cracks.
  static std::vector<std::string> PositionItems() {
    // The items follow the order in which the cursor reads them, with the time as the eight raw
    // bytes of a double and the key exactly KeySize long. An activation on a newer server expects
    // one more item, the evaluation time, which the caller appends.
    const double lastUpdated = 0;
    return {F::IntegerItem(3), F::IntegerItem(9), F::IntegerItem(40), F::IntegerItem(50), F::IntegerItem(0),
            std::string(reinterpret_cast<const char*>(&lastUpdated), 8), F::IntegerItem(40),
            std::string(4, '\x07'), F::ByteItem(0), F::ByteItem(0)};
  }

  static std::string FloatItem(double Value) { return std::string(reinterpret_cast<const char*>(&Value), 8); }

  // At version 42800 an error carries its line and column after the eight texts.
  static std::vector<std::string> ErrorItems() {
    return {"", "Shop", "Zaiko", "", "", "refused", "", "", F::IntegerItem(0), F::IntegerItem(0)};
  }

  // Queues the server's answer (level, then handle) before the call that consumes it. The text
  // stays empty because the ready-made tree takes its place, and the `true` before Tree makes the
  // filter its owner.
  TFilter* AddTree(TExpToken* Tree, bool PlaceLast, Byte Level, Integer Handle) {
    Channel->Replies.push_back({0, 0, {F::ByteItem(Level), F::IntegerItem(Handle)}});
    TFilter* filter = nullptr;
    Cursor->AddFilter(nullptr, "", filter, false, false, false, PlaceLast, {}, nullptr, true, Tree);
    return filter;
  }

  TFilter* AddCallback(bool PlaceLast, Integer Handle, TFilterCallback Callback = {}) {
    // A filter needs a text, a tree or a callback, so a test that doesn't care which records pass
    // gets one that accepts them all.
    if (!Callback) Callback = [](void*, Integer, const Byte*, Integer) { return true; };
    // Unlike the reply for a tree, this one holds the handle alone: a callback has no optimize
    // level.
    Channel->Replies.push_back({0, 0, {F::IntegerItem(Handle)}});
    TFilter* filter = nullptr;
    Cursor->AddFilter(nullptr, "", filter, false, false, false, PlaceLast, Callback, nullptr, false, nullptr);
    return filter;
  }

  Integer Version = 42800;
  TDataSession* Remote;
  F* Channel;
  // Declared before Cursor, so that it is destroyed after the cursor that uses it.
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(RemoteFiltersTest, AddingSendsTheTreeOrThePlaceLastFlagAndKeepsTheServersHandle) {
  TFilter* expr = AddTree(QtyAbove5(), false, 2, 901);
  const F::TRequest& sent = Channel->Requests.back();
  EXPECT_EQ(720, sent.Code);
  ASSERT_EQ(5u, sent.Items.size());
  // Items of request 720: cursor handle, length of the stream, the stream itself, then two flag
  // bytes. The length is checked against the bytes really sent, so the test depends on no fixed
  // stream size.
  EXPECT_EQ(F::IntegerItem(5), sent.Items[0]);
  EXPECT_EQ(F::IntegerItem(static_cast<Integer>(sent.Items[2].size())), sent.Items[1]);
  EXPECT_EQ(F::ByteItem(1), sent.Items[3]);  // the filter owns its tree
  EXPECT_EQ(F::ByteItem(0), sent.Items[4]);
  // The stream is the tree: this engine's kinds, the column and the constant under the comparison.
  TExpToken* back = nullptr;
  // The tree read back is a separate copy that belongs to the test, hence the FreeExpressionTree
  // below. The filter still holds its own.
  LoadExpressionTree(reinterpret_cast<const Byte*>(sent.Items[2].data()),
                     static_cast<Integer>(sent.Items[2].size()), back);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(kKindBinary, back->Kind);
  EXPECT_EQ(kOpGreater, back->Code);
  ASSERT_NE(nullptr, back->Left);
  EXPECT_EQ(kKindColumn, back->Left->Kind);
  EXPECT_EQ("Qty", back->Left->Name);
  EXPECT_EQ(kKindConstant, back->Right->Kind);
  FreeExpressionTree(back);
  ASSERT_NE(nullptr, expr);
  EXPECT_EQ(2, expr->OptimizeLevel);
  EXPECT_EQ(901u, expr->RemoteHandle);
  EXPECT_FALSE(expr->Active);
  EXPECT_EQ(nullptr, expr->Result.get());  // the server keeps the passing records

  TFilter* callback = AddCallback(true, 902);
  const F::TRequest& added = Channel->Requests.back();
  EXPECT_EQ(730, added.Code);
  ASSERT_EQ(2u, added.Items.size());
  // A callback can't travel to the server, so request 730 carries just the cursor handle and the
  // place-last flag.
  EXPECT_EQ(F::IntegerItem(5), added.Items[0]);
  EXPECT_EQ(F::ByteItem(1), added.Items[1]);
  EXPECT_EQ(902u, callback->RemoteHandle);
  EXPECT_TRUE(callback->IsCallback);

  // An expression added after the place-last callback still goes before it.
  TFilter* second = AddTree(QtyAbove5(), false, 0, 903);
  ASSERT_EQ(3u, Cursor->Filters.size());
  EXPECT_EQ(expr, Cursor->Filters[0]);
  EXPECT_EQ(second, Cursor->Filters[1]);
  EXPECT_EQ(callback, Cursor->Filters[2]);
}

TEST_F(RemoteFiltersTest, AnOldServerGetsTheOldKindNumbersWhileTheFilterKeepsItsOwn) {
  struct TCase {
    Integer Version;
    Byte ColumnKind;
    Byte ConstantKind;
  };
  // Column 5 and constant 6 were numbered 4 and 5 up to version 40500; a comparison stays 2.
  const TCase cases[] = {{40500, 4, 5}, {40400, 4, 5}, {40501, 5, 6}, {40600, 5, 6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("server " + std::to_string(c.Version));
    // Set before the filter is added, since the version at that moment decides the numbering in
    // the stream.
    Version = c.Version;
    TFilter* filter = AddTree(QtyAbove5(), false, 0, 1);
    // Refers into the channel's request list, so it must be read before another request is sent.
    const std::string& stream = Channel->Requests.back().Items.at(2);
    TExpToken* back = nullptr;
    LoadExpressionTree(reinterpret_cast<const Byte*>(stream.data()), static_cast<Integer>(stream.size()), back);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(kKindBinary, back->Kind);
    EXPECT_EQ(c.ColumnKind, back->Left->Kind);
    EXPECT_EQ(c.ConstantKind, back->Right->Kind);
    FreeExpressionTree(back);
    // Renumbering may affect only what is sent: the filter's own tree has to keep kinds 5 and 6,
    // whatever the server's version.
    EXPECT_EQ(kKindColumn, filter->Expression->Left->Kind);
    EXPECT_EQ(kKindConstant, filter->Expression->Right->Kind);
  }
}

TEST_F(RemoteFiltersTest, AFilterTheServerRefusesIsNotKept) {
  Channel->Replies.push_back({10051, 0, ErrorItems()});
  // A deliberately bogus non-null value. The check for null below then proves that a failed
  // AddFilter clears the pointer, rather than leaving it as it was.
  TFilter* filter = reinterpret_cast<TFilter*>(1);
  EXPECT_EQ(10051, EngineErrorCode([&] {
              Cursor->AddFilter(nullptr, "", filter, false, false, false, false, {}, nullptr, true, QtyAbove5());
            }));
  EXPECT_EQ(nullptr, filter);
  EXPECT_TRUE(Cursor->Filters.empty());
  Channel->Replies.push_back({10051, 0, ErrorItems()});
  EXPECT_EQ(10051, EngineErrorCode([&] {
              Cursor->AddFilter(nullptr, "", filter, false, false, false, true,
                                [](void*, Integer, const Byte*, Integer) { return true; }, nullptr, false, nullptr);
            }));
  EXPECT_TRUE(Cursor->Filters.empty());
}

TEST_F(RemoteFiltersTest, DropActivateAndDeactivateSendThePositionAndTheServerHandle) {
  enum TOp { Activate, Deactivate, Drop };
  struct TCase {
    const char* Name;
    TOp Op;
    bool All;
    Integer Version;
    Word Code;
    bool TimeSent;
  };
  // TimeSent tells whether the reply ends with an evaluation time. Activation has one at 40600 and
  // 42800 but not at 40500; deactivating and dropping have none even at 42800.
  const TCase cases[] = {
      {"activate, new server", Activate, false, 40600, 750, true},
      {"activate, old server", Activate, false, 40500, 750, false},
      {"activate all", Activate, true, 42800, 750, true},
      {"deactivate", Deactivate, false, 42800, 760, false},
      {"deactivate all", Deactivate, true, 42800, 760, false},
      {"drop", Drop, false, 42800, 740, false},
      {"drop all", Drop, true, 42800, 740, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears what the previous case left behind. Without a request, no queued reply is used up.
    Cursor->DropFilter(nullptr, true);
    TFilter* first = AddTree(QtyAbove5(), false, 1, 901);
    TFilter* other = AddCallback(true, 902);
    if (c.Op == Deactivate) {
      // Sets the filters' own flags directly, so deactivation starts from two active filters
      // without an extra request and reply.
      first->Activate();
      other->Activate();
    }
    Version = c.Version;
    // A marker value: 9 must survive when the reply holds no time and become 1.25 when it does.
    Cursor->EvaluationTime = 9;
    SetPosition();
    std::vector<std::string> reply = PositionItems();
    if (c.TimeSent) reply.push_back(FloatItem(1.25));
    Channel->Replies.push_back({0, 0, reply});
    // Null stands for every filter of the cursor and goes to the server as handle 0; a single
    // filter goes as its server handle, here 901.
    TFilter* target = c.All ? nullptr : first;
    if (c.Op == Activate) Cursor->ActivateFilter(target);
    if (c.Op == Deactivate) Cursor->DeactivateFilter(target);
    if (c.Op == Drop) Cursor->DropFilter(target);

    const F::TRequest& sent = Channel->Requests.back();
    EXPECT_EQ(c.Code, sent.Code);
    ASSERT_EQ(5u, sent.Items.size());
    EXPECT_EQ(F::IntegerItem(5), sent.Items[0]);
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), sent.Items[1]);
    EXPECT_EQ(F::ByteItem(1), sent.Items[2]);
    EXPECT_EQ(F::ByteItem(0), sent.Items[3]);
    EXPECT_EQ(F::IntegerItem(c.All ? 0 : 901), sent.Items[4]);
    // The new position was read back.
    EXPECT_EQ(3, Cursor->LogicalRecordNo);
    EXPECT_EQ(9, Cursor->PhysicalRecordNo);
    EXPECT_EQ(std::string(4, '\x07'), std::string(reinterpret_cast<const char*>(Cursor->PositionKey.data()), 4));
    EXPECT_FALSE(Cursor->BeginCrack);
    EXPECT_EQ(c.TimeSent ? 1.25 : 9.0, Cursor->EvaluationTime);
    if (c.Op == Drop) {
      if (c.All) {
        EXPECT_TRUE(Cursor->Filters.empty());
      } else {
        ASSERT_EQ(1u, Cursor->Filters.size());
        EXPECT_EQ(other, Cursor->Filters[0]);
      }
      // Neither filter was activated in the drop cases, so the cursor can't count as filtered,
      // even with the callback still in its list.
      EXPECT_FALSE(Cursor->FilterActive);
      continue;
    }
    const bool active = c.Op == Activate;
    EXPECT_EQ(active, first->Active);
    // The untouched filter keeps its state: activating only the first leaves the other inactive,
    // and deactivating only the first leaves it active. With all of them, both follow the
    // operation.
    EXPECT_EQ(c.All ? active : c.Op == Deactivate, other->Active);
    // False only after deactivating all. After deactivating the first alone the other still
    // filters, so the cursor's flag stays set.
    EXPECT_EQ(active || !c.All, Cursor->FilterActive);
  }
}

TEST_F(RemoteFiltersTest, UnknownFiltersAreRefusedWithoutARequest) {
  TFilter* mine = AddTree(QtyAbove5(), false, 0, 901);
  // The second cursor also asks for a handle when constructed. It gets 6, so it differs from the
  // fixture's 5.
  Channel->Replies.push_back({0, 0, {F::IntegerItem(6)}});
  TDataCursor other(Database.get());
  Channel->Replies.push_back({0, 0, {F::IntegerItem(950)}});
  TFilter* foreign = nullptr;
  other.AddFilter(nullptr, "", foreign, false, false, false, true,
                  [](void*, Integer, const Byte*, Integer) { return true; }, nullptr, false, nullptr);
  // Counted after the set-up requests, so any growth comes from the three refused calls. The
  // lookup in the cursor's own list must therefore come before anything is sent.
  const size_t before = Channel->Requests.size();
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { Cursor->ActivateFilter(foreign); }));
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { Cursor->DeactivateFilter(foreign); }));
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { Cursor->DropFilter(foreign); }));
  EXPECT_EQ(before, Channel->Requests.size());
  EXPECT_EQ(1u, other.Filters.size());
  EXPECT_EQ(1u, Cursor->Filters.size());
  EXPECT_EQ(mine, Cursor->Filters[0]);
  other.DropFilter(nullptr, true);
}

TEST_F(RemoteFiltersTest, TheNoRequestFlagDropsOnlyHereAndARefusedRequestChangesNothing) {
  TFilter* first = AddTree(QtyAbove5(), false, 0, 901);
  TFilter* second = AddTree(QtyAbove5(), false, 0, 902);
  const size_t before = Channel->Requests.size();
  Cursor->DropFilter(first, true);
  EXPECT_EQ(before, Channel->Requests.size());
  ASSERT_EQ(1u, Cursor->Filters.size());

  // The server still applies a filter whose drop or activation it refused: the list says the same.
  Channel->Replies.push_back({10050, 0, ErrorItems()});
  // The request does go out (740), and the server's code comes back as the engine error. The
  // filter may leave the list only after a good reply.
  EXPECT_EQ(10050, EngineErrorCode([&] { Cursor->DropFilter(second); }));
  EXPECT_EQ(740, Channel->Requests.back().Code);
  ASSERT_EQ(1u, Cursor->Filters.size());
  Channel->Replies.push_back({10050, 0, ErrorItems()});
  EXPECT_EQ(10050, EngineErrorCode([&] { Cursor->ActivateFilter(second); }));
  EXPECT_FALSE(second->Active);
  EXPECT_FALSE(Cursor->FilterActive);
}

TEST_F(RemoteFiltersTest, TheServerAsksTheCallbackFilterAboutARecordWhileActivating) {
  // Set by hand, as the cursor isn't opened: the records in the call-backs below are four bytes
  // long.
  Cursor->RecordSize = 4;
  std::string seen;
  Integer seenNumber = 0;
  TFilter* filter = AddCallback(true, 902, [&](void*, Integer Size, const Byte* Record, Integer Physical) {
    seen.assign(reinterpret_cast<const char*>(Record), static_cast<size_t>(Size));
    seenNumber = Physical;
    return Record[0] == 'a';
  });
  // While the cursor waits for the reply to 750, the server may ask about a record first, sending
  // its bytes and physical number. Each question is answered by a 780, and the wait goes on until
  // the real reply arrives.
  Channel->Replies.push_back({kReplyCallback, 1, {"abcd", F::IntegerItem(17)}});
  Channel->Replies.push_back({kReplyCallback, 1, {"xbcd", F::IntegerItem(18)}});
  std::vector<std::string> reply = PositionItems();
  reply.push_back(FloatItem(0.5));
  Channel->Replies.push_back({0, 0, reply});
  Cursor->ActivateFilter(filter);
  // Both variables keep the last call only, so they show the second record. That the first was
  // asked too is seen from its answer, 1 for "abcd" against 0 for "xbcd".
  EXPECT_EQ("xbcd", seen);
  EXPECT_EQ(18, seenNumber);
  // Requests: 140, 730, 750, then the two answers.
  ASSERT_EQ(5u, Channel->Requests.size());
  EXPECT_EQ(750, Channel->Requests[2].Code);
  EXPECT_EQ(780, Channel->Requests[3].Code);
  EXPECT_EQ(std::vector<std::string>{F::ByteItem(1)}, Channel->Requests[3].Items);
  EXPECT_EQ(std::vector<std::string>{F::ByteItem(0)}, Channel->Requests[4].Items);
  EXPECT_TRUE(filter->Active);
  EXPECT_TRUE(Cursor->HasActiveCallbackFilter());
  EXPECT_EQ(0.5, Cursor->EvaluationTime);
}

TEST_F(RemoteFiltersTest, RefreshingARemoteFilterIsRefused) {
  TFilter* filter = AddTree(QtyAbove5(), false, 0, 901);
  const size_t before = Channel->Requests.size();
  EXPECT_EQ(ROVADA_INVALIDFILTER, EngineErrorCode([&] { Cursor->RefreshFilter(filter, nullptr, nullptr, nullptr); }));
  EXPECT_EQ(before, Channel->Requests.size());
}

// ---- Refreshing the outer-row constants of a local filter ----

// Field 1 "Id" integer (primary), 2 "Qty" integer (secondary "ByQty").
class RefreshFilterTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Qty", ftInteger)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.Secondary = {cursor_test::Index("ByQty", {2})};
    TDataDirectory* db = GetParam() ? MemoryDatabase : FolderDatabase;
    MakeTable("Zaiko", spec, db);
    C = OpenCursor("Zaiko", db);
    const Integer qty[] = {3, 5, 7, 5, 9, 5};
    for (Integer id = 1; id <= 6; ++id) {
      std::vector<Byte> r(C->RecordSize, 0);
      C->InitRecord(r.data());
      C->PutField(1, r.data(), false, false, &id);
      C->PutField(2, r.data(), false, false, &qty[id - 1]);
      C->AppendRecord(r.data(), true, false, false, false, true);
    }
  }
  // The filter's constant only points at Outer, so the test frees it. It is null, and deleting it
  // harmless, if the test ended before creating it.
  void TearDown() override { delete Outer; }

  // The outer query's value: a column read from the outer row, which holds one integer.
  static void OuterValue(void*, const Byte* Row, TExpToken* Column) {
    // Row isn't a table record but the bare address of one Integer. The size is set before the
    // value is copied, and IsNull is cleared so that the constant counts as having a value.
    Column->SetDataSize(4);
    std::memcpy(Column->Value(), Row, 4);
    Column->IsNull = 0;
  }

  Integer CurrentId() {
    std::vector<Byte> r(C->RecordSize);
    // Ids start at 1, so 0 can stand for "no current record"; the case with no matching rows
    // expects exactly that.
    if (C->GetCurrentRecord(r.data(), false) != ROVADA_NONE) return 0;
    Integer id = 0;
    bool isNull = false;
    C->GetField(1, r.data(), isNull, &id);
    return id;
  }

  TDataCursor* C = nullptr;
  TExpToken* Outer = nullptr;
};

TEST_P(RefreshFilterTest, TheFilterTakesTheNewOuterValueAndTheCursorStandsOnItsFirstRecord) {
  TFilter* filter = nullptr;
  // No record has Qty 0, so the filter shows nothing until a refresh replaces the constant.
  C->AddFilter(nullptr, "Qty = 0", filter, false, false, false, false, {}, nullptr, false, nullptr);
  TExpToken* constant = filter->Expression->Right;
  ASSERT_NE(nullptr, constant);
  ASSERT_EQ(kKindConstant, constant->Kind);
  Outer = new TExpToken();
  Outer->Kind = kKindColumn;
  Outer->Name = "OuterQty";
  Outer->DataType = kTypeInteger;
  Outer->SetDataSize(4);
  // Ties the constant to the outer column. A refresh evaluates this column for the given outer row
  // and puts the result in place of the 0.
  constant->SourceExpression = Outer;
  C->ActivateFilter(filter);
  EXPECT_EQ(0, C->GetRecordCount());

  struct TCase {
    Integer OuterQty;
    Integer Count;
    Integer FirstId;
  };
  // Qty by Id: 3 5 7 5 9 5.
  const TCase cases[] = {{5, 3, 2}, {9, 1, 5}, {3, 1, 1}, {4, 0, 0}, {5, 3, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("outer Qty " + std::to_string(c.OuterQty));
    C->SetToEnd();  // the refresh must move back to the first record
    C->RefreshFilter(filter, nullptr, reinterpret_cast<const Byte*>(&c.OuterQty), &RefreshFilterTest::OuterValue);
    EXPECT_EQ(c.Count, C->GetRecordCount());
    EXPECT_EQ(c.FirstId, CurrentId());
  }
  // The records after the first are those of the new value too.
  std::vector<Integer> ids = {CurrentId()};
  for (Integer id : cursor_test::NextIds(C)) ids.push_back(id);
  EXPECT_EQ((std::vector<Integer>{2, 4, 6}), ids);

  // The address of an unrelated object: the cursor must compare it with its list before reading
  // anything through it.
  TFilter* unknown = reinterpret_cast<TFilter*>(&ids);
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { C->RefreshFilter(unknown, nullptr, nullptr, nullptr); }));
  // Null doesn't mean all filters here, as it does for dropping and activating.
  EXPECT_EQ(ROVADA_NOSUCHFILTER, EngineErrorCode([&] { C->RefreshFilter(nullptr, nullptr, nullptr, nullptr); }));
  // Dropped while Outer still exists, since the filter's constant points to it until then.
  C->DropFilter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Databases, RefreshFilterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Memory") : std::string("Folder");
                         });

}  // namespace
