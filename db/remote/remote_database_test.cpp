/*
 * Checks the remote database requests from both sides: the items each call sends and what it makes
 * of the replies. Most tests queue replies on a fake request channel, run one call, then compare
 * the recorded requests, the results and the raised engine errors. Call-backs stand in the same
 * queue ahead of the final reply, so their order there is the order the call meets them. The last
 * two tests go through a session's database, first with the fake channel installed in the session
 * and then over a connection to a scripted server.
 */
#include "db/remote/remote_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/engine/remote_exchange.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/remote/scripted_server.h"
#include "platform/rtl/string_list.h"

namespace {

using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;
using F = cursor_test::TFakeRequestChannel;
using TItems = std::vector<std::string>;


// The channel lives as long as one test, so replies and counters left by one call are still there
// for the next call in that test. Tests that count sends or depend on an empty queue reset it
// themselves.
class RemoteDatabaseTest : public ::testing::Test {
 protected:
  // The default version is above both thresholds the requests test (40600 and 41700) and above
  // 40900, where error replies gain a line and a column. Tests of older item layouts pass their
  // own version.
  TRemoteServer Server(Int64 Version = 42800) {
    TRemoteServer server;
    server.Name = "dbhost";
    server.Version = Version;
    return server;
  }

  F Channel;
};

// Every request with its exact items, by server version where the items depend on it.
TEST_F(RemoteDatabaseTest, EachRequestCarriesItsItems) {
  // Run makes the call on a fresh channel and queues its own reply when that reply must hold
  // items. Expected lists the items after the request code, in sending order, with numbers as raw
  // bytes so that their width is compared too.
  struct TCase {
    const char* Name;
    Int64 Version;
    Word Code;
    std::function<void(F&, const TRemoteServer&)> Run;
    TItems Expected;
  };
  const std::vector<AnsiString> names = {"Orders", "Items"};
  const TCase cases[] = {
      {"delete memory tables", 42800, REQUEST_DELALLMEMTABLES,
       [](F& C, const TRemoteServer& S) { RemoteDeleteAllMemoryTables(C, S, "C17"); }, {"C17"}},
      {"table names", 42800, REQUEST_GETTABLENAMES,
       [](F& C, const TRemoteServer& S) {
         TStringList list;
         // A names list with count 0 is a complete reply, so the call ends normally and only the
         // request matters here.
         C.Replies.push_back({0, 0, {F::IntegerItem(0)}});
         RemoteGetTableNames(C, S, 7, &list);
       },
       {F::IntegerItem(7)}},
      {"open with keep-tables-open", 41700, REQUEST_OPENDATADIR,
       [](F& C, const TRemoteServer& S) {
         // 41700 is the first version that is sent the keep-tables-open byte. The next case passes
         // the same true at 41600 and expects the database name alone.
         LongWord handle = 0;
         bool readOnly = false;
         C.Replies.push_back({0, 0, {F::IntegerItem(9), F::ByteItem(0)}});
         RemoteOpenDatabase(C, S, "Shop", true, handle, readOnly);
       },
       {"Shop", F::ByteItem(1)}},
      {"open before 41700", 41600, REQUEST_OPENDATADIR,
       [](F& C, const TRemoteServer& S) {
         LongWord handle = 0;
         bool readOnly = false;
         C.Replies.push_back({0, 0, {F::IntegerItem(9), F::ByteItem(0)}});
         RemoteOpenDatabase(C, S, "Shop", true, handle, readOnly);
       },
       {"Shop"}},
      {"close", 42800, REQUEST_CLOSEDATADIR,
       [](F& C, const TRemoteServer& S) { RemoteCloseDatabase(C, S, 9, {}); }, {F::IntegerItem(9)}},
      {"table exists", 42800, REQUEST_TABLEEXISTS,
       [](F& C, const TRemoteServer& S) {
         C.Replies.push_back({0, 0, {F::ByteItem(1)}});
         RemoteTableExists(C, S, 9, "Orders");
       },
       {F::IntegerItem(9), "Orders"}},
      {"start with tables", 40600, REQUEST_STARTTRANS,
       [&names](F& C, const TRemoteServer& S) { RemoteStartTransaction(C, S, 9, names); },
       {F::IntegerItem(9), F::IntegerItem(2), "Orders", "Items"}},
      {"start, all tables", 42800, REQUEST_STARTTRANS,
       [](F& C, const TRemoteServer& S) { RemoteStartTransaction(C, S, 9, {}); },
       {F::IntegerItem(9), F::IntegerItem(0)}},
      {"start before 40600", 40500, REQUEST_STARTTRANS,
       [&names](F& C, const TRemoteServer& S) { RemoteStartTransaction(C, S, 9, names); }, {F::IntegerItem(9)}},
      {"commit", 42800, REQUEST_COMMITTRANS,
       [](F& C, const TRemoteServer& S) { RemoteCommitTransaction(C, S, 9, false, true); },
       {F::IntegerItem(9), F::ByteItem(0), F::ByteItem(1)}},
      {"rollback", 42800, REQUEST_ROLLBACKTRANS,
       [](F& C, const TRemoteServer& S) { RemoteRollbackTransaction(C, S, 9); }, {F::IntegerItem(9)}},
      {"backup with progress, no log", 42800, REQUEST_BACKUP,
       [&names](F& C, const TRemoteServer& S) {
         // The progress handler does nothing but is set, which turns the progress byte to 1; the
         // empty log handler gives 0. The restore case below swaps the two, so exchanged flags
         // would be noticed.
         C.Replies.push_back({0, 0, {F::ByteItem(1)}});
         RemoteBackupDatabase(C, S, 9, "D:\\b\\shop.bkp", "nightly", 6, names, [](const AnsiString&, Integer) {},
                              {});
       },
       {F::IntegerItem(9), "D:\\b\\shop.bkp", "nightly", F::ByteItem(6), F::IntegerItem(2), "Orders", "Items",
        F::ByteItem(1), F::ByteItem(0)}},
      {"backup information", 42800, REQUEST_BACKUPINFO,
       [](F& C, const TRemoteServer& S) {
         TRemoteBackupInfo info;
         // A result of 0 ends the reply, so no description, date-time or names need to follow.
         C.Replies.push_back({0, 0, {F::ByteItem(0)}});
         RemoteGetBackupInfo(C, S, 9, "shop.bkp", info);
       },
       {F::IntegerItem(9), "shop.bkp"}},
      {"restore with log, no progress", 42800, REQUEST_RESTORE,
       [&names](F& C, const TRemoteServer& S) {
         C.Replies.push_back({0, 0, {F::ByteItem(1)}});
         RemoteRestoreDatabase(C, S, 9, "shop.bkp", names, {}, [](const AnsiString&) {});
       },
       {F::IntegerItem(9), "shop.bkp", F::IntegerItem(2), "Orders", "Items", F::ByteItem(0), F::ByteItem(1)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    F channel;
    // The requests listed here have reply items and queue their reply inside Run; the others get
    // an empty success reply. A new case whose reply holds items must be added to this list, or
    // the empty reply would be read first and its own would remain in the queue.
    if (c.Code != REQUEST_GETTABLENAMES && c.Code != REQUEST_OPENDATADIR && c.Code != REQUEST_TABLEEXISTS &&
        c.Code != REQUEST_BACKUP && c.Code != REQUEST_BACKUPINFO && c.Code != REQUEST_RESTORE) {
      channel.Replies.push_back({0, 0, {}});
    }
    c.Run(channel, Server(c.Version));
    // This stops the test before Requests[0] is read when nothing was sent, and it also catches a
    // request sent twice.
    ASSERT_EQ(1u, channel.Requests.size());
    EXPECT_EQ(c.Code, channel.Requests[0].Code);
    EXPECT_EQ(c.Expected, channel.Requests[0].Items);
    // An empty queue shows that the call took its one reply and left nothing for a later request
    // to mistake for its own.
    EXPECT_TRUE(channel.Replies.empty());
  }
}

TEST_F(RemoteDatabaseTest, RepliesAreReadInOrder) {
  Channel.Replies.push_back({0, 0, {F::IntegerItem(2), "Orders", "Items"}});
  TStringList list;
  // The entry is there to be removed: without clearing, the list would hold three names and the
  // count check would fail.
  list.Add("stale");
  RemoteGetTableNames(Channel, Server(), 7, &list);
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ("Orders", list[0]);
  EXPECT_EQ("Items", list[1]);

  Channel.Replies.push_back({0, 0, {F::IntegerItem(12), F::ByteItem(1)}});
  LongWord handle = 0;
  bool readOnly = false;
  RemoteOpenDatabase(Channel, Server(), "Shop", false, handle, readOnly);
  EXPECT_EQ(12u, handle);
  EXPECT_TRUE(readOnly);

  Channel.Replies.push_back({0, 0, {F::ByteItem(0)}});
  EXPECT_FALSE(RemoteTableExists(Channel, Server(), 12, "Gone"));

  Channel.Replies.push_back(
      {0, 0, {F::ByteItem(1), "nightly", F::DoubleItem(45000.5), F::IntegerItem(1), "Orders"}});
  TRemoteBackupInfo info;
  ASSERT_TRUE(RemoteGetBackupInfo(Channel, Server(), 12, "shop.bkp", info));
  EXPECT_EQ("nightly", info.Description);
  // 45000.5 has an exact binary form, so the eight bytes must come back as the same value and no
  // tolerance is needed.
  EXPECT_EQ(45000.5, info.BackupDateTime);
  EXPECT_EQ(std::vector<AnsiString>{"Orders"}, info.Tables);

  // A file the server does not take as a backup: nothing more is read, the caller's record is left alone.
  Channel.Replies.push_back({0, 0, {F::ByteItem(0)}});
  // The same record is passed again on purpose: it still holds the values of the successful call,
  // so a write on the failing path would show.
  EXPECT_FALSE(RemoteGetBackupInfo(Channel, Server(), 12, "junk.txt", info));
  EXPECT_EQ("nightly", info.Description);
}

TEST_F(RemoteDatabaseTest, BackupAndRestoreHandProgressAndLogLinesOver) {
  std::vector<std::string> seen;
  auto progress = [&seen](const AnsiString& Text, Integer Percent) {
    seen.push_back(Text + " " + std::to_string(Percent));
  };
  auto log = [&seen](const AnsiString& Text) { seen.push_back("log " + Text); };
  // The first field marks the reply as a call-back and the second gives its kind. The percent
  // travels as a word item and reaches the handler as a number, here giving "Orders 50".
  Channel.Replies.push_back({kRemoteCallbackReply, 4, {"Orders", F::WordItem(50)}});
  Channel.Replies.push_back({kRemoteCallbackReply, 5, {"Orders done"}});
  Channel.Replies.push_back({0, 0, {F::ByteItem(1)}});
  EXPECT_TRUE(RemoteBackupDatabase(Channel, Server(), 9, "b.bkp", "", 0, {}, progress, log));
  Channel.Replies.push_back({kRemoteCallbackReply, 4, {"Items", F::WordItem(100)}});
  // A false result does not undo the call-backs: the progress line before it has already been
  // delivered, and the call returns false without raising.
  Channel.Replies.push_back({0, 0, {F::ByteItem(0)}});
  EXPECT_FALSE(RemoteRestoreDatabase(Channel, Server(), 9, "b.bkp", {}, progress, log));
  EXPECT_EQ((std::vector<std::string>{"Orders 50", "log Orders done", "Items 100"}), seen);
  // Neither call-back is answered: one request each.
  EXPECT_EQ(2u, Channel.Requests.size());
}

TEST_F(RemoteDatabaseTest, ACallBackTheRequestDoesNotExpectEndsItAsAProtocolError) {
  struct TCase {
    const char* Name;
    Byte Kind;
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"query progress during a backup", 3,
       [this] { RemoteBackupDatabase(Channel, Server(), 9, "b.bkp", "", 0, {}, {}, {}); }},
      {"unknown kind during a restore", 99,
       [this] { RemoteRestoreDatabase(Channel, Server(), 9, "b.bkp", {}, {}, {}); }},
      {"progress during a rollback", 4, [this] { RemoteRollbackTransaction(Channel, Server(), 9); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case that ends at its call-back leaves the final reply unread, and the next case must not
    // start with it.
    Channel.Replies.clear();
    // The items are well formed for a progress call-back, so for the rollback case the error comes
    // from the kind not being accepted there and not from damaged items.
    Channel.Replies.push_back({kRemoteCallbackReply, c.Kind, {"x", F::WordItem(1)}});
    // A success reply waits behind the call-back. A call that merely skipped the unexpected kind
    // would reach it and finish without an error, and the checks below would fail.
    Channel.Replies.push_back({0, 0, {F::ByteItem(1)}});
    const TEngineErrorInfo info = EngineErrorInfo(c.Run);
    EXPECT_EQ(11279, info.Code);
    EXPECT_EQ("dbhost", info.ServerName);
  }
}

TEST_F(RemoteDatabaseTest, AnErrorReplyIsRaisedWithTheServersTexts) {
  // The eight texts have fixed places: the checks below find the user at index 0, the table at 2
  // and the message at 5. Most values differ so that a shifted read would be noticed.
  const TItems texts = {"ann", "Shop", "Orders", "Total", "ByDate", "locked", "", ""};
  struct TCase {
    Int64 Version;
    Integer Line, Column;
  };
  for (const TCase& c : {TCase{40900, 3, 14}, TCase{40800, 0, 0}}) {
    SCOPED_TRACE(c.Version);
    TItems items = texts;
    if (c.Version >= 40900) {
      items.push_back(F::IntegerItem(3));
      items.push_back(F::IntegerItem(14));
    }
    Channel.Replies.push_back({10243, 0, items});
    const TEngineErrorInfo info =
        EngineErrorInfo([&] { RemoteCommitTransaction(Channel, Server(c.Version), 9, true, false); });
    EXPECT_EQ(10243, info.Code);
    EXPECT_EQ("dbhost", info.ServerName);
    EXPECT_EQ("ann", info.UserName);
    EXPECT_EQ("Orders", info.TableName);
    EXPECT_EQ("locked", info.MessageText);
    EXPECT_EQ(c.Line, info.Line);
    EXPECT_EQ(c.Column, info.Column);
  }
}

TEST_F(RemoteDatabaseTest, AFailedSendIsSentOnceMoreButALostReplyIsNot) {
  // The first send fails, the channel reconnects once and the second send goes through, which
  // gives 1 reconnect and 2 sends. The failed attempt is counted as a send.
  Channel.FailingSends = 1;
  Channel.Replies.push_back({0, 0, {}});
  RemoteRollbackTransaction(Channel, Server(), 9);
  EXPECT_EQ(1, Channel.Reconnects);
  EXPECT_EQ(2, Channel.Sends);

  // The request went out whole and its reply never came: the server may have run it, so it is not sent again.
  Channel.Sends = 0;
  Channel.Reconnects = 0;
  // The queue is empty because the rollback took its reply, so this send succeeds and the wait for
  // an answer fails. One send and no reconnect show that the failure was not treated as a failed
  // send.
  EXPECT_THROW(RemoteStartTransaction(Channel, Server(), 9, {}), Exception);
  EXPECT_EQ(1, Channel.Sends);
  EXPECT_EQ(0, Channel.Reconnects);

  // A refused reconnect ends the request.
  Channel.Sends = 0;
  Channel.FailingSends = 1;
  Channel.RefuseReconnect = true;
  // With a reply ready, the exception can only come from the refused reconnect and not from an
  // empty queue.
  Channel.Replies.push_back({0, 0, {}});
  EXPECT_THROW(RemoteRollbackTransaction(Channel, Server(), 9), Exception);
  EXPECT_EQ(1, Channel.Sends);
}

TEST_F(RemoteDatabaseTest, AFailedCloseIsReportedNotRaised) {
  std::vector<std::string> failures;
  auto onFailure = [&failures](Word Request, Word Code, const AnsiString& Message) {
    failures.push_back(std::to_string(Request) + " " + std::to_string(Code) + " " + Message);
  };
  Channel.Replies.push_back({0, 0, {}});
  EXPECT_TRUE(RemoteCloseDatabase(Channel, Server(), 9, onFailure));
  EXPECT_TRUE(failures.empty());

  // The default server version is above 40900, so a complete error reply needs the line and column
  // integers after the eight texts.
  Channel.Replies.push_back({11010, 0, {"", "Shop", "", "", "", "", "", "", F::IntegerItem(0), F::IntegerItem(0)}});
  EXPECT_FALSE(RemoteCloseDatabase(Channel, Server(), 9, onFailure));
  ASSERT_EQ(1u, failures.size());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test:
  // request 70, then engine code 11010. The message wording is left open and printed on failure.
  EXPECT_EQ(0u, failures[0].rfind("70 11010 ", 0)) << failures[0];

  // Two failures use up both the first send and the single resend. What remains is a connection
  // failure and no engine error, so the handler gets code 0 with the channel's message.
  Channel.FailingSends = 2;
  EXPECT_FALSE(RemoteCloseDatabase(Channel, Server(), 9, onFailure));
  ASSERT_EQ(2u, failures.size());
  EXPECT_EQ("70 0 connection lost", failures[1]);
  // Without a handler it still does not raise.
  Channel.FailingSends = 2;
  EXPECT_FALSE(RemoteCloseDatabase(Channel, Server(), 9, {}));
}

// Replies that do not hold what the request expects end in 15002 and never in a read past the reply.
TEST_F(RemoteDatabaseTest, DamagedRepliesAreRefused) {
  // Each reply breaks the names list in another way: no count, 3 names announced with 1 present, a
  // negative count, a count in a word item, and a count far beyond the items received.
  struct TCase {
    const char* Name;
    TItems Reply;
  };
  const TCase cases[] = {
      {"no items", {}},
      {"count past the names", {F::IntegerItem(3), "Orders"}},
      {"negative count", {F::IntegerItem(-1)}},
      {"count of the wrong size", {F::WordItem(1), "Orders"}},
      {"huge count", {F::IntegerItem(0x7FFFFFFF)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel.Replies.push_back({0, 0, c.Reply});
    TStringList list;
    EXPECT_EQ(15002, EngineErrorCode([&] { RemoteGetTableNames(Channel, Server(), 9, &list); }));
  }
  // The handle is present but the read-only byte that must follow it is not.
  Channel.Replies.push_back({0, 0, {F::IntegerItem(9)}});
  LongWord handle = 0;
  bool readOnly = false;
  EXPECT_EQ(15002, EngineErrorCode([&] { RemoteOpenDatabase(Channel, Server(), "Shop", false, handle, readOnly); }));
  // The result is 1, so the call reads on and meets a date-time of four bytes where eight are
  // required. The string is built by length because a literal of zero bytes would convert to an
  // empty string.
  Channel.Replies.push_back({0, 0, {F::ByteItem(1), "", std::string(4, '\0'), F::IntegerItem(0)}});
  TRemoteBackupInfo info;
  EXPECT_EQ(15002, EngineErrorCode([&] { RemoteGetBackupInfo(Channel, Server(), 9, "b.bkp", info); }));
}

// The overloads on a database of a remote session: its lock, channel, server and handle, and its own
// progress and log call-backs.
TEST_F(RemoteDatabaseTest, ADatabaseOfARemoteSessionSendsThroughItsSession) {
  TDataEngine engine;
  TDataSession* session = engine.CreateSession();
  session->SetRemote(true);
  session->RemoteHost = "dbhost";
  Integer version = 40800;
  session->SetRemoteChannel(std::make_unique<cursor_test::TServerVersionChannel>(&version, 0));
  auto owned = std::make_unique<TDataDirectory>(session, nullptr, "", "Shop");
  TDataDirectory& database = *owned;
  database.RemoteHandle = 31;
  // At this point the session has a remote channel but no request channel, and it is the request
  // channel that the overloads need.
  EXPECT_EQ(11280, EngineErrorCode([&] { RemoteDeleteAllMemoryTables(database, "C1"); }));

  auto channel = std::make_unique<F>();
  // The session takes ownership below; this plain pointer keeps the queue and the recorded
  // requests within reach and is valid only while the session keeps the channel.
  F* fake = channel.get();
  session->SetRequestChannel(std::move(channel));
  std::vector<std::string> seen;
  database.SetProgressCallback([&seen](const AnsiString& Text, Integer Percent) {
    seen.push_back(Text + " " + std::to_string(Percent));
  });
  database.SetLogCallback([&seen](const AnsiString& Text) { seen.push_back("log " + Text); });
  fake->Replies.push_back({kRemoteCallbackReply, 4, {"Orders", F::WordItem(40)}});
  fake->Replies.push_back({kRemoteCallbackReply, 5, {"ok"}});
  fake->Replies.push_back({0, 0, {F::ByteItem(1)}});
  EXPECT_TRUE(RemoteBackupDatabase(database, "b.bkp", "", 1, {}, true, true));
  EXPECT_EQ((std::vector<std::string>{"Orders 40", "log ok"}), seen);
  EXPECT_EQ(F::IntegerItem(31), fake->Requests.back().Items.at(0));
  // With no tables the list is just its count, so the items are handle, file, description,
  // compression, count, progress and log, and index 5 is the progress byte.
  EXPECT_EQ(F::ByteItem(1), fake->Requests.back().Items.at(5));

  // Not wanted: the server is told so, and an error reply carries the session's server name and is raised
  // for the version's items (no line and column before 40900).
  fake->Replies.push_back({11010, 0, {"", "", "", "", "", "gone", "", ""}});
  const TEngineErrorInfo info =
      EngineErrorInfo([&] { RemoteRestoreDatabase(database, "b.bkp", {"Orders"}, false, false); });
  EXPECT_EQ(11010, info.Code);
  EXPECT_EQ("dbhost", info.ServerName);
  // The database still has both call-backs set, yet the two flags are 0: the arguments decide what
  // is asked of the server, not the presence of a call-back.
  EXPECT_EQ((TItems{F::IntegerItem(31), "b.bkp", F::IntegerItem(1), "Orders", F::ByteItem(0), F::ByteItem(0)}),
            fake->Requests.back().Items);
  // The test owns this database, which was built on the session, so it is released before the
  // sessions are freed.
  owned.reset();
  engine.FreeSessions();
}

// The same over a real connection: a database opened through a logged-in session backs up with the server's
// progress and log call-backs arriving as packets between the request and its reply.
TEST(RemoteDatabaseConnectionTest, ABackupOverARealConnectionReportsItsProgressAndLog) {
  using remote_test::TServerReply;
  TDataEngine engine;
  remote_test::TScriptedServer server(engine);
  InstallRemoteChannels();
  TDataSession* session = engine.CreateSession();
  session->SetRemote(true);
  server.PointAt(*session);
  session->RemoteUser = "guest";
  session->RemotePassword = "secret";
  session->Connect();
  session->Login();
  // Queued before the open, because opening the database sends its request and waits for this
  // answer: handle 31, not read-only.
  server.PushReply({0, {remote_test::IntegerItem(31), remote_test::ByteItem(0)}});
  TDataDirectory* shop = session->OpenDataDirectory("Shop", "");
  EXPECT_EQ(31u, shop->RemoteHandle);

  std::vector<std::string> seen;
  shop->SetProgressCallback([&seen](const AnsiString& Text, Integer Percent) {
    seen.push_back(Text + " " + std::to_string(Percent));
  });
  shop->SetLogCallback([&seen](const AnsiString& Text) { seen.push_back("log " + Text); });
  // The two call-backs and the final reply are queued together before the backup starts, since the
  // call blocks until the final reply has arrived.
  server.PushReplies({TServerReply::Callback(4, {"Orders", remote_test::WordItem(50)}),
                      TServerReply::Callback(5, {"Orders done"}), TServerReply{0, {remote_test::ByteItem(1)}}});
  EXPECT_TRUE(RemoteBackupDatabase(*shop, "D:\\b\\shop.bkp", "nightly", 6, {"Orders"}, true, true));
  EXPECT_EQ((std::vector<std::string>{"Orders 50", "log Orders done"}), seen);
  // The connection also carried the login and the open, so the backup requests are picked out by
  // code before they are counted.
  const std::vector<remote_test::TServerRequest> backups = server.RequestsOf(REQUEST_BACKUP);
  ASSERT_EQ(1u, backups.size());
  EXPECT_EQ((TItems{F::IntegerItem(31), "D:\\b\\shop.bkp", "nightly", F::ByteItem(6), F::IntegerItem(1), "Orders",
                    F::ByteItem(1), F::ByteItem(1)}),
            backups[0].Items);
  // The server was declared after the engine and is destroyed before it; freeing the sessions here
  // ends them while the server still exists.
  engine.FreeSessions();
}

}  // namespace
