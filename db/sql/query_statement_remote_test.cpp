/*
 * Drives TQueryStatement through a scripted channel, with no server behind it. A test queues
 * replies in Channel->Replies before the call that will use them, since they are taken in order,
 * and afterwards compares what the channel recorded in Channel->Requests. Call-backs stand in the
 * same queue ahead of the final reply, and the answers to them are recorded among the requests.
 * The fixture owns the version number that both the session and the reply helpers go by, so one
 * assignment moves both sides to another version. Creating and freeing a statement are requests
 * too, so NewStatement and Free queue replies for them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/engine/remote_exchange.h"
#include "db/sql/query_statement.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_file.h"
#include "db/storage/table_header.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;
using F = cursor_test::TFakeRequestChannel;
using TItems = std::vector<std::string>;

// The size constructor keeps the NUL bytes; a plain C string literal would end at the first one
// and the item would have the wrong length.
std::string Zeros(Integer Count) { return std::string(static_cast<size_t>(Count), '\0'); }

// Left is taken by value, so the named lists passed in stay unchanged and calls can be chained to
// build one reply from several parts.
TItems operator+(TItems Left, const TItems& Right) {
  Left.insert(Left.end(), Right.begin(), Right.end());
  return Left;
}

// The state of a result's cursor as a reply carries it.
TItems CursorInfo(Integer Handle, bool Live) {
  // The last byte repeats whether the result is live; it should agree with the live flag passed to
  // PrepareReply for the same reply.
  return {F::IntegerItem(Handle), "Orders", F::ByteItem(0), F::ByteItem(0), F::ByteItem(1), F::ByteItem(Live)};
}
// A table without fields: flags, data header (from servers of 4.16 on with an empty password), index header
// and the primary and text descriptors, BLOB header.
TItems TableInfo(Integer ServerVersion) {
  // The size of each block matters, not just its presence, because the reader takes items in
  // sequence. Of the versions used here only 42400 and the default 42800 reach 41600 and get the
  // extra empty item; 41100 does not.
  TItems items = {F::ByteItem(0), F::ByteItem(0), Zeros(kTableHeaderSize)};
  if (ServerVersion >= 41600) items.push_back("");
  return items + TItems{Zeros(kIndexHeaderSize), Zeros(kIndexDescriptorSize), Zeros(kIndexDescriptorSize),
                        Zeros(kTableHeaderSize)};
}
// A position before the first record with RecordCount records.
TItems Position(Integer RecordCount = 0) {
  // Ten items in the order ReadPosition takes them; RecordCount goes into three of them. The byte
  // for the active index is not part of the position, so callers that open a cursor append it
  // themselves, while a repeated execution sends the position alone.
  return {F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(RecordCount), F::IntegerItem(RecordCount),
          F::IntegerItem(0), F::DoubleItem(0), F::IntegerItem(RecordCount), Zeros(4), F::ByteItem(1), F::ByteItem(0)};
}

// A remote session whose requests go to a scripted channel; its database "Shop" has server handle 77 and
// the server the version in ServerVersion.
class RemoteStatementTest : public cursor_test::CursorTest {
 protected:
  // The version channel gets the address of ServerVersion, not its value, so a test can change the
  // version after construction. The request channel belongs to the session once it is moved in,
  // which is why the raw pointer is taken first.
  RemoteStatementTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    Remote->RemoteHost = "dbhost";
    Remote->SetRemoteChannel(std::make_unique<cursor_test::TServerVersionChannel>(&ServerVersion, 77));
    auto channel = std::make_unique<F>();
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Shop = Remote->OpenDataDirectory("Shop", "");
  }

  // A statement with server handle 12; the create request is cleared.
  std::unique_ptr<TQueryStatement> NewStatement() {
    // The constructor sends the create request and reads the handle from its reply, so the reply
    // has to be queued first. Clearing the requests lets tests count from index 0 at their own
    // first request.
    Channel->Replies.push_back({0, 0, {F::IntegerItem(12)}});
    auto statement = std::make_unique<TQueryStatement>(Shop);
    Channel->Requests.clear();
    return statement;
  }
  // The destructor waits for a reply to its free request. Without one queued the failure would be
  // swallowed and traced by FreeRemote, and the test would not notice. The caller's pointer is
  // null afterwards.
  void Free(std::unique_ptr<TQueryStatement>& Statement) {
    Channel->Replies.push_back({0, 0, {}});
    Statement.reset();
  }

  // The reply of a prepare: kind and flags, the parameter count where the version carries it, then Rest.
  TItems PrepareReply(Byte Kind, bool Live, bool Star, const TItems& Rest) const {
    // Live fills two bytes, the live flag and the source-cursor flag that PrepareRemote reads
    // after it. The count of 3 follows the same strict comparison as the reader: absent at 40300,
    // present at 40301.
    TItems items = {F::ByteItem(Kind), F::ByteItem(Live), F::ByteItem(Live), F::ByteItem(Star)};
    if (ServerVersion > 40300) items.push_back(F::IntegerItem(3));
    return items + Rest;
  }
  // Every item of the reply was read.
  void ExpectReplyRead() {
    // Position is how far the current reply has been read, so an item too many in the script or
    // one left unread by the client both show up here. An empty queue shows that no whole reply
    // was left over.
    EXPECT_EQ(Channel->Current.Items.size(), Channel->Position);
    EXPECT_TRUE(Channel->Replies.empty());
  }

  // The default lies above every version threshold used here, so tests that leave it alone see the
  // fullest form of requests and replies.
  Integer ServerVersion = 42800;
  TDataSession* Remote;
  // Borrowed from the session, which owns the channel.
  F* Channel;
  TDataDirectory* Shop;
};

TEST_F(RemoteStatementTest, TheServerMakesAndFreesTheStatement) {
  Channel->Replies.push_back({0, 0, {F::IntegerItem(12)}});
  auto statement = std::make_unique<TQueryStatement>(Shop);
  EXPECT_EQ(12u, statement->ServerHandle());
  EXPECT_EQ(1, Shop->StatementCount());
  EXPECT_EQ(790, Channel->Requests.at(0).Code);
  EXPECT_EQ(TItems{F::IntegerItem(77)}, Channel->Requests.at(0).Items);
  Free(statement);
  EXPECT_EQ(820, Channel->Requests.back().Code);
  EXPECT_EQ(TItems{F::IntegerItem(12)}, Channel->Requests.back().Items);
  EXPECT_EQ(0, Shop->StatementCount());

  // A refused create leaves nothing behind.
  Channel->Replies.push_back({11291, 0, {"", "", "", "", "", "no", "", "", F::IntegerItem(0), F::IntegerItem(0)}});
  // The error is raised inside the constructor, so no destructor runs for this object and no free
  // request is sent. The constructor itself has to take the statement off the database's count.
  EXPECT_EQ(11291, EngineErrorCode([&] { TQueryStatement refused(Shop); }));
  EXPECT_EQ(0, Shop->StatementCount());
}

TEST_F(RemoteStatementTest, AFailedFreeIsTracedAndTheStatementGoesAnyway) {
  std::vector<TTraceRecord> traced;
  Remote->RemoteTrace = true;
  Remote->SetTraceHandler([&traced](const TTraceRecord& Record) { traced.push_back(Record); });
  auto statement = NewStatement();
  // A failed send is tried once more after a reconnect, so two failures are needed to make the
  // free fail; with one, the second try would get through.
  Channel->FailingSends = 2;
  EXPECT_NO_THROW(statement.reset());
  EXPECT_EQ(0, Shop->StatementCount());
  ASSERT_EQ(1u, traced.size());
  EXPECT_EQ(4, traced[0].EventKind);
  EXPECT_EQ(820, Word{traced[0].RequestCode});  // a field of a packed record: copied, not bound
  EXPECT_EQ("REQUEST_FREESTMT", GetShortString(traced[0].RequestName));
  EXPECT_EQ("connection lost", GetShortString(traced[0].ReplyName));
  // The session lock was given back.
  Channel->Replies.push_back({0, 0, {F::IntegerItem(13)}});
  // Replies are taken in order, so this create gets handle 13, queued just above. The reply with
  // 12 that NewStatement adds stays behind and answers the free request when the statement goes
  // out of scope.
  EXPECT_NO_THROW(statement = NewStatement());
}

// The statement's items at each server version where they change (thresholds compared exactly).
TEST_F(RemoteStatementTest, ItemsFollowTheServersVersion) {
  // 40000 lies below all thresholds and the others sit exactly on one, except 40301: the parameter
  // count is compared with "above", so 40300 must still lack it and 40301 must have it.
  for (Integer version : {40000, 40100, 40300, 40301, 40600, 40900, 41100, 42400}) {
    SCOPED_TRACE(version);
    // Set before the statement is made, so that its requests and the scripted replies follow the
    // same version.
    ServerVersion = version;
    auto statement = NewStatement();

    // Prepare of an INSERT: first line and column from 40900; the count above 40300; the target from 40100.
    TItems reply = PrepareReply(2, true, false, version >= 40100 ? TItems{"Orders"} : TItems{});
    Channel->Replies.push_back({0, 0, reply});
    // Both settings are written into the prepare request, so they must be in place before Prepare
    // is called.
    statement->RequestLive = 1;
    statement->SetMaxRowCount(50);
    statement->Prepare("INSERT INTO Orders VALUES (?,?,?)", 4, 7);
    // The second item is the length of the text, 33 characters, sent ahead of the text itself.
    TItems sent = {F::IntegerItem(12), F::IntegerItem(33), "INSERT INTO Orders VALUES (?,?,?)", F::ByteItem(1),
                   F::IntegerItem(50)};
    if (version >= 40900) sent = sent + TItems{F::IntegerItem(4), F::IntegerItem(7)};
    EXPECT_EQ(800, Channel->Requests.back().Code);
    EXPECT_EQ(sent, Channel->Requests.back().Items);
    ExpectReplyRead();
    EXPECT_EQ(2, statement->StatementKind());
    EXPECT_EQ(version > 40300 ? 3 : 0, statement->ParameterCount());
    EXPECT_EQ(version >= 40100 ? "Orders" : "", statement->TargetTableName());

    // Execute with a plan wanted: the plan-wanted byte and the plan from 41100.
    reply = {F::DoubleItem(0.25), F::IntegerItem(5)};
    // The announced length has to equal that of the item behind it, here 9 for "PLAN TEXT";
    // ExecuteRemote raises 15002 when they differ.
    if (version >= 41100) reply = reply + TItems{F::IntegerItem(9), "PLAN TEXT"};
    Channel->Replies.push_back({0, 0, reply});
    // A pointer that is not null and is never followed. ExecuteRemote sets the result for a SELECT
    // only, so the null expected below shows that Execute clears it first. The stale plan text
    // serves the same purpose for versions that send no plan.
    TDataCursor* result = reinterpret_cast<TDataCursor*>(1);
    AnsiString plan = "stale";
    statement->Execute(result, 0, nullptr, 1023, nullptr, true, plan, true, false, true);
    sent = {F::IntegerItem(12), F::WordItem(0)};
    if (version >= 41100) sent.push_back(F::ByteItem(1));
    sent = sent + TItems{F::ByteItem(1), F::ByteItem(0), F::ByteItem(1)};
    EXPECT_EQ(810, Channel->Requests.back().Code);
    EXPECT_EQ(sent, Channel->Requests.back().Items);
    ExpectReplyRead();
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(0.25, statement->ExecutionTime());
    EXPECT_EQ(5, statement->RowsAffected());
    EXPECT_EQ(version >= 41100 ? "PLAN TEXT" : "", plan);

    // START TRANSACTION: the table list from 40600; the client mirrors the transaction either way.
    Channel->Replies.push_back({0, 0, PrepareReply(18, false, false, version >= 40100 ? TItems{""} : TItems{})});
    // A statement other than SELECT carries a target name from 40100 even when it has no target,
    // so the reply has an empty item there; leaving it out would cut the reply short.
    statement->Prepare("START TRANSACTION WITH Orders");
    reply = {F::DoubleItem(0), F::IntegerItem(0)};
    // The list travels as a count followed by that many names.
    if (version >= 40600) reply = reply + TItems{F::IntegerItem(1), "Orders"};
    Channel->Replies.push_back({0, 0, reply});
    statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    ExpectReplyRead();
    EXPECT_TRUE(Shop->TransactionActive());
    // Without a list from the server the client starts its transaction with no table names, so it
    // is active but not restricted.
    EXPECT_EQ(version >= 40600, Shop->TransactionRestricted());
    // ExecuteRemote starts a transaction only when none is active. Left open, this one would carry
    // its restriction state into the next version's pass.
    Shop->RollbackTransaction(true);

    // A live SELECT on a database the session had not open: its handle is in the reply from 42400.
    reply = {"Other"};
    if (version >= 42400) reply.push_back(F::IntegerItem(55));
    // After the position come the active index byte and a zero word. The word is there for
    // ReadFieldDefinitions, which runs because the result is live and does not select all columns.
    reply = reply + CursorInfo(31, true) + TableInfo(ServerVersion) + Position() + TItems{F::ByteItem(0), F::WordItem(0)};
    Channel->Replies.push_back({0, 0, PrepareReply(1, true, false, reply)});
    statement->Prepare("SELECT Id FROM Other.Orders");
    ExpectReplyRead();
    ASSERT_NE(nullptr, statement->RemoteResultDatabase());
    EXPECT_EQ("Other", statement->RemoteResultDatabase()->DatabaseName());
    EXPECT_EQ(version >= 42400 ? 55u : 0u, statement->RemoteResultDatabase()->RemoteHandle);
    ASSERT_NE(nullptr, statement->GetResultCursor());
    EXPECT_EQ(31u, statement->GetResultCursor()->RemoteHandle);
    // Frees the result and gives back its database, so the next version again meets a database the
    // session has not open.
    Free(statement);
  }
}

TEST_F(RemoteStatementTest, AResultThatIsNotLiveIsReadFromTheQueryDatabase) {
  auto statement = NewStatement();
  // The result is not live, so the reply has neither a database name nor a handle in front of the
  // cursor, and no field definitions behind it.
  Channel->Replies.push_back(
      {0, 0, PrepareReply(1, false, false, CursorInfo(40, false) + TableInfo(ServerVersion) + Position() + TItems{F::ByteItem(0)})});
  statement->Prepare("SELECT COUNT(*) FROM Orders");
  ExpectReplyRead();
  TDataDirectory* query = statement->RemoteResultDatabase();
  ASSERT_NE(nullptr, query);
  EXPECT_EQ("Remote_Query", query->DatabaseName());
  EXPECT_EQ(0u, query->RemoteHandle);  // registered only: no open request reached the server
  // The one request is the prepare, as NewStatement cleared the create. Opening the cursor must
  // send nothing, because its data is still being read from the prepare reply.
  EXPECT_EQ(1u, Channel->Requests.size());
  TDataCursor* cursor = statement->GetResultCursor();
  ASSERT_NE(nullptr, cursor);
  EXPECT_TRUE(cursor->IsOpen);

  // Each execution hands the same cursor back at the position the reply carries.
  Channel->Replies.push_back({0, 0, TItems{F::DoubleItem(0), F::IntegerItem(0)} + Position(7)});
  // Starts as null so that the comparison below shows the pointer was set by this execution. The
  // statement keeps ownership of the cursor; result only borrows it.
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  ExpectReplyRead();
  EXPECT_EQ(cursor, result);
  EXPECT_EQ(7, cursor->RemoteRecordCount);

  // Preparing again lets go of the result before the request; so does freeing the statement.
  Channel->Replies.push_back({0, 0, PrepareReply(4, true, false, {"Orders"})});
  // PrepareRemote destroys the old cursor, so both cursor and result dangle from here on and must
  // not be used again.
  statement->Prepare("DELETE FROM Orders");
  EXPECT_EQ(nullptr, statement->GetResultCursor());
  EXPECT_EQ(nullptr, statement->RemoteResultDatabase());
  for (TDataDirectory* d : Remote->Databases()) EXPECT_NE("Remote_Query", d->DatabaseName());
  Free(statement);
}

TEST_F(RemoteStatementTest, ADamagedResultIsRefusedAndNothingOfItStays) {
  auto statement = NewStatement();
  struct TCase {
    const char* Name;
    TItems Rest;
  };
  // The replies break off at successive stages of opening: before the cursor's state, within the
  // table info, and after the position where the active index byte is due. By then the database is
  // registered, so OpenRemoteResult has to undo that in its handler.
  const TCase cases[] = {
      {"no cursor", {}},
      {"table info cut short", CursorInfo(40, false) + TItems{F::ByteItem(0), F::ByteItem(0)}},
      {"no active index", CursorInfo(40, false) + TableInfo(ServerVersion) + Position()},
  };
  // The same statement serves all the cases, which also shows that a failed prepare leaves it fit
  // for another.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Replies.push_back({0, 0, PrepareReply(1, false, false, c.Rest)});
    Channel->Replies.push_back({0, 0, {}});  // for a close the cursor may send on the way out
    EXPECT_EQ(15002, EngineErrorCode([&] { statement->Prepare("SELECT COUNT(*) FROM Orders"); }));
    EXPECT_EQ(nullptr, statement->GetResultCursor());
    EXPECT_EQ(nullptr, statement->RemoteResultDatabase());
    for (TDataDirectory* d : Remote->Databases()) EXPECT_NE("Remote_Query", d->DatabaseName());
    // Drops the spare reply if no close used it; otherwise the next case would take it as the
    // answer to its prepare.
    Channel->Replies.clear();
  }
  Free(statement);
}

TEST_F(RemoteStatementTest, ALiveResultOfAllColumnsTakesItsFieldOrigins) {
  auto statement = NewStatement();
  // The reply names a database the session already has open with handle 77, so its handle is left
  // as it is. With the all-columns flag set, PrepareFieldOrigins runs instead of
  // ReadFieldDefinitions, hence no word for field definitions at the end.
  Channel->Replies.push_back({0, 0, PrepareReply(1, true, true, TItems{"Shop", F::IntegerItem(77)} +
                                                                    CursorInfo(41, true) + TableInfo(ServerVersion) +
                                                                    Position() + TItems{F::ByteItem(0)})});
  statement->Prepare("SELECT * FROM Orders");
  ExpectReplyRead();
  EXPECT_EQ(Shop, statement->RemoteResultDatabase());
  // A live result opens its database once more by name and gets the same directory object back,
  // counted twice. Freeing the statement must give back that one reference and leave the
  // fixture's.
  EXPECT_EQ(2, Shop->OpenCount());  // the statement's reference besides the fixture's
  Free(statement);
  EXPECT_EQ(1, Shop->OpenCount());
}

TEST_F(RemoteStatementTest, ParametersTravelAsCountDefinitionsAndValues) {
  auto statement = NewStatement();
  TFieldDescriptor definitions[2];
  definitions[0].DataType = 6;
  definitions[0].PhysicalSize = 4;
  definitions[0].Offset = 0;
  definitions[1].DataType = 3;
  definitions[1].SubType = 22;
  definitions[1].PhysicalSize = 8;
  definitions[1].Offset = 5;
  // Each value takes one leading byte plus its physical size: the integer fills bytes 0 to 4 and
  // the BLOB bytes 5 to 13, which makes 14.
  Byte values[14] = {};
  values[0] = 1;
  const Integer number = 42;
  std::memcpy(values + 1, &number, 4);
  values[5] = 1;
  const Integer length = 5;
  const LongWord handle = 3;
  // A BLOB's value is its length in four bytes, then the handle under which the lookup finds its
  // bytes. The copies use memcpy because neither number is aligned within the array.
  std::memcpy(values + 6, &length, 4);
  std::memcpy(values + 10, &handle, 4);
  const AnsiString memo = "hello world";
  // Hands out a pointer to memo, which therefore has to outlive the Execute call.
  auto blobs = [&memo](LongWord Handle) { return Handle == 3 ? &memo : nullptr; };

  Channel->Replies.push_back({0, 0, {F::DoubleItem(0), F::IntegerItem(1)}});
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement->Execute(result, 2, definitions, 1023, values, false, plan, false, false, false, blobs);
  const TItems& sent = Channel->Requests.back().Items;
  // Statement handle, parameter count, two definitions, integer value, BLOB value, BLOB bytes and
  // four option bytes make 11. The definitions all come before the first value, and a BLOB's bytes
  // follow directly on its own value.
  ASSERT_EQ(11u, sent.size());
  EXPECT_EQ(F::WordItem(2), sent[1]);
  std::vector<Byte> raw(kFieldDescriptorSize);
  SaveFieldDescriptor(definitions[1], raw.data());
  EXPECT_EQ(std::string(raw.begin(), raw.end()), sent[3]);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(values), 5), sent[4]);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(values + 5), 9), sent[5]);
  // The length of 5 stored in the value decides how much is sent, not the 11 characters the lookup
  // supplies.
  EXPECT_EQ("hello", sent[6]);

  // Only as many values as the definitions array holds; a BLOB whose bytes are missing stops the request
  // before anything is sent.
  Channel->Replies.push_back({0, 0, {F::DoubleItem(0), F::IntegerItem(1)}});
  // The limit of 1 cuts the two parameters down to the integer, so this call needs no BLOB lookup.
  // The next one takes both without a lookup and fails while the bytes are gathered, ahead of the
  // request.
  statement->Execute(result, 2, definitions, 1, values, false, plan);
  EXPECT_EQ(F::WordItem(1), Channel->Requests.back().Items.at(1));
  const size_t before = Channel->Requests.size();
  EXPECT_EQ(11950, EngineErrorCode([&] { statement->Execute(result, 2, definitions, 1023, values, false, plan); }));
  EXPECT_EQ(before, Channel->Requests.size());
  Free(statement);
}

TEST_F(RemoteStatementTest, CallBacksDuringExecutionReachTheStatement) {
  auto statement = NewStatement();
  std::vector<std::string> seen;
  statement->SetProgressCallback(nullptr, [&seen](TObject*, Integer Percent) {
    seen.push_back("progress " + std::to_string(Percent));
  });
  statement->SetQueryProgressCallback(nullptr, [&seen](TObject*, Word Percent, bool& Abort) {
    seen.push_back("query " + std::to_string(Percent) + (Abort ? " abort" : ""));
    // The answer depends on the percentage alone, so the script gets one answer of each sort: 50
    // goes on, 90 aborts.
    Abort = Percent >= 90;
  });
  statement->SetMaintenanceProgressCallback(nullptr, [&seen](TObject*, const AnsiString& Text, Integer Percent) {
    seen.push_back(Text + " " + std::to_string(Percent));
  });
  statement->SetMaintenanceLogCallback(nullptr, [&seen](TObject*, const AnsiString& Text) {
    seen.push_back("log " + Text);
  });
  statement->SetDataLostCallback(
      nullptr, [&seen](TObject*, Byte Cause, const AnsiString& Context, bool& Continue, bool&) {
        seen.push_back("lost " + std::to_string(Cause) + " " + Context);
        if (Cause == 2) Continue = false;
      });
  // The wait handles the seven call-backs in turn and ends at the reply of the last entry. Only
  // kinds 3 and 6 are answered; an answer to the others would be out of step with the server.
  Channel->Replies = {
      {kRemoteCallbackReply, 2, {F::WordItem(10)}},
      {kRemoteCallbackReply, 3, {F::WordItem(50), F::ByteItem(0)}},
      {kRemoteCallbackReply, 3, {F::WordItem(90), F::ByteItem(0)}},
      {kRemoteCallbackReply, 4, {"Checking", F::WordItem(20)}},
      {kRemoteCallbackReply, 5, {"fine"}},
      // The handler leaves both flags: the server gets back what it sent.
      {kRemoteCallbackReply, 6, {F::ByteItem(1), "Price", F::ByteItem(1), F::ByteItem(1)}},
      {kRemoteCallbackReply, 6, {F::ByteItem(2), "Name", F::ByteItem(1), F::ByteItem(0)}},
      {0, 0, {F::DoubleItem(0), F::IntegerItem(0)}},
  };
  TDataCursor* result = nullptr;
  AnsiString plan;
  // The three flags asking for call-backs are just written into the request. AnswerCallback does
  // not look at them and handles whatever arrives.
  statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan, true, true, true);
  EXPECT_EQ((std::vector<std::string>{"progress 10", "query 50", "query 90", "Checking 20", "log fine",
                                      "lost 1 Price", "lost 2 Name"}),
            seen);
  // The answers, in order: two query progress answers, then the two data-lost answers.
  std::vector<TItems> answers;
  // Answers are recorded under code 780 in the same list as the execute request, so they have to
  // be picked out.
  for (const F::TRequest& r : Channel->Requests) {
    if (r.Code == 780) answers.push_back(r.Items);
  }
  EXPECT_EQ((std::vector<TItems>{{F::ByteItem(0)},
                                 {F::ByteItem(1)},
                                 {F::ByteItem(1), F::ByteItem(1)},
                                 {F::ByteItem(0), F::ByteItem(0)}}),
            answers);
  Free(statement);
}

TEST_F(RemoteStatementTest, AFailingHandlerOrAnUnexpectedCallBackKeepsTheConnectionInStep) {
  auto statement = NewStatement();
  // The handler runs for the first call-back only. Once a failure is stored, the second is
  // answered with abort without calling it, so the first exception is the one raised.
  statement->SetQueryProgressCallback(nullptr, [](TObject*, Word, bool&) { throw Exception("handler broke"); });
  Channel->Replies = {
      {kRemoteCallbackReply, 3, {F::WordItem(5), F::ByteItem(0)}},
      {kRemoteCallbackReply, 3, {F::WordItem(6), F::ByteItem(0)}},
      {0, 0, {F::DoubleItem(0), F::IntegerItem(0)}},
  };
  TDataCursor* result = nullptr;
  AnsiString plan;
  try {
    statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    // A bare expectation of a throw would not do, since the message has to show that the handler's
    // own exception came through and not some protocol error.
    ADD_FAILURE() << "the handler's failure was not raised";
  } catch (const Exception& e) {
    EXPECT_EQ("handler broke", e.Message());
  }
  // Both call-backs were answered "abort" and the final reply was taken: none is left for the next request.
  EXPECT_TRUE(Channel->Replies.empty());
  std::vector<TItems> answers;
  for (const F::TRequest& r : Channel->Requests) {
    if (r.Code == 780) answers.push_back(r.Items);
  }
  EXPECT_EQ((std::vector<TItems>{{F::ByteItem(1)}, {F::ByteItem(1)}}), answers);

  // A kind the statement does not expect is a protocol error, not the end of the wait.
  for (Byte kind : {Byte(1), Byte(8), Byte(42)}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Assigning the whole queue discards whatever the previous kind left in it. The good reply
    // behind the call-back makes sure that the error comes from the kind and not from an empty
    // queue.
    Channel->Replies = {{kRemoteCallbackReply, kind, {}}, {0, 0, {F::DoubleItem(0), F::IntegerItem(0)}}};
    EXPECT_EQ(11279, EngineErrorCode([&] { statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan); }));
  }
  // A reply still queued here would be taken by the free request in place of its own.
  Channel->Replies.clear();
  Free(statement);
}

TEST_F(RemoteStatementTest, AStatementRunsOnceEvenWhenItsReplyIsLost) {
  auto statement = NewStatement();
  TDataCursor* result = nullptr;
  AnsiString plan;
  // The send failed: after a reconnect it goes once more.
  Channel->Sends = 0;
  Channel->FailingSends = 1;
  Channel->Replies.push_back({0, 0, {F::DoubleItem(0), F::IntegerItem(1)}});
  statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan);
  EXPECT_EQ(1, Channel->Reconnects);
  EXPECT_EQ(2, Channel->Sends);
  // The request went out and its reply never came: it is not sent again.
  Channel->Sends = 0;
  // No reply is queued, so the failure comes after the send succeeded. The server may have run the
  // statement by then, and sending an INSERT again could add its rows twice.
  EXPECT_THROW(statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan), Exception);
  EXPECT_EQ(1, Channel->Sends);
  // Not reset since the first half of the test, so 1 means that no further reconnect took place.
  EXPECT_EQ(1, Channel->Reconnects);
  Free(statement);
}

TEST_F(RemoteStatementTest, TransactionEndsAndErrorsMirrorTheServer) {
  auto statement = NewStatement();
  TDataCursor* result = nullptr;
  AnsiString plan;
  struct TCase {
    Byte Kind;
    bool ActiveAfter;
  };
  for (TCase c : {TCase{19, false}, TCase{20, false}}) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    // Begins the transaction on the client alone; no reply is queued for it. ExecuteRemote ends a
    // transaction only if one is active, so without this the expectation below would hold even if
    // it did nothing.
    Shop->StartTransaction(true);
    Channel->Replies.push_back({0, 0, PrepareReply(c.Kind, false, false, {""})});
    statement->Prepare(c.Kind == 19 ? "ROLLBACK" : "COMMIT");
    Channel->Replies.push_back({0, 0, {F::DoubleItem(0), F::IntegerItem(0)}});
    statement->Execute(result, 0, nullptr, 1023, nullptr, false, plan);
    EXPECT_EQ(c.ActiveAfter, Shop->TransactionActive());
  }
  // An error reply of the server is raised with its texts and position.
  Channel->Replies.push_back({11949,
                              0,
                              {"ann", "Shop", "", "", "", "Expected FROM", "", "", F::IntegerItem(2),
                               F::IntegerItem(9)}});
  // The error is raised before the prepare items are read, so the reply needs none of them. Its
  // last two numbers are the line and column, 2 and 9.
  const TEngineErrorInfo info = EngineErrorInfo([&] { statement->Prepare("SELECT Id Orders"); });
  EXPECT_EQ(11949, info.Code);
  // The name is not among the reply's texts; it comes from the host set on the session in the
  // fixture.
  EXPECT_EQ("dbhost", info.ServerName);
  EXPECT_EQ("Expected FROM", info.MessageText);
  EXPECT_EQ(2, info.Line);
  EXPECT_EQ(9, info.Column);
  Free(statement);
}

TEST_F(RemoteStatementTest, SavingTheResultNamesTheTableAndReportsProgress) {
  auto statement = NewStatement();
  std::vector<Integer> seen;
  statement->SetProgressCallback(nullptr, [&seen](TObject*, Integer Percent) { seen.push_back(Percent); });
  // The save reads nothing from its reply, so the final entry has no items; it is still needed to
  // end the wait after the call-back.
  Channel->Replies = {{kRemoteCallbackReply, 2, {F::WordItem(50)}}, {0, 0, {}}};
  statement->SaveResult("Copy", "Memory", true);
  EXPECT_EQ(830, Channel->Requests.at(0).Code);
  EXPECT_EQ((TItems{F::IntegerItem(12), "Copy", "Memory", F::ByteItem(1)}), Channel->Requests.at(0).Items);
  EXPECT_EQ(std::vector<Integer>{50}, seen);
  Free(statement);
}

}  // namespace
