// The lifetimes of what a client holds on the server, against clients that close things out of order, nest
// call-backs, stop answering or vanish: a cursor outliving its database, an operation's objects freed by a
// request of its own call-back, the password call-back asked again and again, a session's in-memory tables
// and the locks of a dead session. Every case runs over a real loopback socket, and the server must go on
// serving the next client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/server/remote_table_test_support.h"
#include "db/server/server_session.h"
#include "db/server/server_thread.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/field_keys.h"

namespace {

using server_test::ByteItem;
using server_test::IntegerItem;
using server_test::MakeField;
using server_test::TItems;
using server_test::TRawClient;

// A position item list for a cursor on the RecordID order: the key and the crack bytes (at the start).
TItems CursorAtStart(Integer Cursor) { return {IntegerItem(Cursor), std::string(4, '\0'), ByteItem(1), ByteItem(0)}; }

template <typename TAction>
Integer CodeRaised(TAction Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    return e.Info().Code;
  }
  return 0;
}

class SessionLifetimeTest : public server_test::RemoteTableFixture {
 protected:
  SessionLifetimeTest() : RemoteTableFixture("srvlife") {}

  // A table "t" of one integer field in the in-memory database of a server session, made by a local
  // session of the server's engine; Password makes it encrypted.
  void MakeMemoryTable(LongWord SessionID, const AnsiString& Password = "") {
    TDataSession* maker = Engine.CreateSession();
    if (!Password.empty()) maker->AddPassword(Password);
    TDataDirectory* memory = maker->OpenDataDirectory("Memory", "Session_" + std::to_string(SessionID));
    MakeTable(memory, "t", Password);
    Engine.FreeSession(maker);
  }

  void MakeTable(TDataDirectory* Database, const AnsiString& Name, const AnsiString& Password = "") {
    std::vector<TFieldDescriptor> fields = {MakeField(1, "Id", ftInteger)};
    std::vector<TIndexDescriptor> indexes(kIndexSlotCount);
    TDataCursor maker(Database);
    maker.SetTableName(Name);
    maker.Exclusive = true;
    maker.CreateTable(0, 1, true, indexes.data(), 0, fields.data(), 1, true, TCharSet(), TCharSet(), nullptr, 0,
                      512, 4096, "", Password, !Password.empty(), 0);
  }

  // A logged-in guest, whose user has no right on any database of the configuration but its own in-memory
  // database.
  void LogIn(TRawClient& Client) {
    ASSERT_NE(0u, Client.Connect());
    ASSERT_EQ(0, Client.Login());
  }
  Integer OpenMemory(TRawClient& Client) {
    EXPECT_EQ(0, Client.Exchange(REQUEST_OPENDATADIR, {"Memory", ByteItem(0)}));
    return Client.Packet().ReadReplyInteger();
  }
  Integer CreateCursor(TRawClient& Client, Integer Database) {
    EXPECT_EQ(0, Client.Exchange(REQUEST_CREATECURSOR, {IntegerItem(Database)}));
    return Client.Packet().ReadReplyInteger();
  }
  TItems OpenItems(Integer Cursor, const char* Table = "t") { return {IntegerItem(Cursor), Table, ByteItem(0), ByteItem(0)}; }

  // The server still serves: a new client logs in and opens its in-memory database.
  void ExpectServing() {
    TRawClient next(Engine, Port());
    ASSERT_NE(0u, next.Connect());
    EXPECT_EQ(0, next.Login());
    EXPECT_EQ(0, next.Exchange(REQUEST_OPENDATADIR, {"Memory", ByteItem(0)}));
  }

  void SetLockTries(Word Tries, Word WaitMs) {
    TStorageSettings s = Engine.Settings();
    s.TableWriteLockRetryCount = Tries;
    s.TableWriteLockWaitTime = WaitMs;
    s.TableReadLockRetryCount = Tries;
    s.TableReadLockWaitTime = WaitMs;
    s.TableTransLockRetryCount = Tries;
    s.TableTransLockWaitTime = WaitMs;
    Engine.SetSettings(s);
  }
};

TEST_F(SessionLifetimeTest, ACursorLeftOnAClosedDatabaseNeverCrashesTheServer) {
  enum TEnd { eRequest, eLogout, eSweep };
  for (TEnd end : {eRequest, eLogout, eSweep}) {
    SCOPED_TRACE(end);
    TRawClient client(Engine, Port());
    LogIn(client);
    MakeMemoryTable(client.SessionID);
    const Integer database = OpenMemory(client);
    const Integer cursor = CreateCursor(client, database);
    ASSERT_EQ(0, client.Exchange(REQUEST_OPENCURSOR, OpenItems(cursor)));
    ASSERT_EQ(0, client.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(database)}));
    switch (end) {
      case eRequest:
        // The database took its cursor along: the handle names nothing now.
        EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_SETTOBEGIN, CursorAtStart(cursor)));
        EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
        break;
      case eLogout:
        client.Send(REQUEST_LOGOUT, {});
        EXPECT_TRUE(client.ClosedByServer());
        break;
      case eSweep:
        client.Socket().Close();
        ASSERT_TRUE(AllDetached());
        Clock.AddSeconds(13 * 3600.0);
        Server->SweepDeadSessions();
        EXPECT_EQ(nullptr, Server->FindSession(client.SessionID));
        break;
    }
    ExpectServing();
  }
}

// While the password call-back of an open waits, the client sends requests of its own: they may not free or
// change what the open uses, and a logout among them ends the session only once the open has unwound.
TEST_F(SessionLifetimeTest, RequestsInsideACallBackCannotPullTheOperationsObjectsAway) {
  struct TCase {
    const char* Name;
    bool Logout;
  };
  for (const TCase& c : {TCase{"free the cursor, close its database", false}, TCase{"log out", true}}) {
    SCOPED_TRACE(c.Name);
    TRawClient client(Engine, Port());
    LogIn(client);
    MakeMemoryTable(client.SessionID, "kome");
    const Integer database = OpenMemory(client);
    const Integer cursor = CreateCursor(client, database);
    ASSERT_EQ(ROVADA_REMOTECALLBACK, client.Exchange(REQUEST_OPENCURSOR, OpenItems(cursor)));
    if (c.Logout) {
      client.Send(REQUEST_LOGOUT, {});
      EXPECT_TRUE(client.ClosedByServer());
      ASSERT_TRUE(AllDetached());
      EXPECT_EQ(nullptr, Server->FindSession(client.SessionID));
    } else {
      EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
      EXPECT_EQ(ROVADA_REMOTEINVREQUEST, client.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(database)}));
      // No new password: the open fails, and the cursor is the client's to free.
      EXPECT_EQ(ROVADA_NOTSUFFTABLERIGHTS, client.Exchange(REQUEST_CALLBACKRESPONSE, {ByteItem(0)}));
      EXPECT_EQ(0, client.Exchange(REQUEST_FREECURSOR, {IntegerItem(cursor)}));
      EXPECT_EQ(0, client.Exchange(REQUEST_CLOSEDATADIR, {IntegerItem(database)}));
    }
    ExpectServing();
  }
}

TEST_F(SessionLifetimeTest, OpeningAnEncryptedTableAgainAndAgainInsideItsPasswordCallBackIsRefusedPastABound) {
  TRawClient client(Engine, Port());
  LogIn(client);
  MakeMemoryTable(client.SessionID, "kome");
  const Integer database = OpenMemory(client);
  Integer waiting = 0;
  Word last = 0;
  // Each open asks for a password; the client answers none of them and opens again.
  for (Integer i = 0; i < 3 * kMaxCallbackDepth; ++i) {
    const Integer cursor = CreateCursor(client, database);
    last = client.Exchange(REQUEST_OPENCURSOR, OpenItems(cursor));
    if (last != ROVADA_REMOTECALLBACK) break;
    ++waiting;
  }
  EXPECT_EQ(ROVADA_REMOTECALLBACKERR, last);
  EXPECT_EQ(kMaxCallbackDepth, waiting);
  // Answered at last, every open waiting fails for want of a password, and the session goes on.
  for (Integer i = 0; i < waiting; ++i) EXPECT_EQ(ROVADA_NOTSUFFTABLERIGHTS, client.Exchange(REQUEST_CALLBACKRESPONSE, {ByteItem(0)}));
  const Integer cursor = CreateCursor(client, database);
  EXPECT_EQ(ROVADA_REMOTECALLBACK, client.Exchange(REQUEST_OPENCURSOR, OpenItems(cursor)));
  EXPECT_EQ(ROVADA_NOTSUFFTABLERIGHTS, client.Exchange(REQUEST_CALLBACKRESPONSE, {ByteItem(0)}));
  ExpectServing();
}

TEST_F(SessionLifetimeTest, TheInMemoryTablesOfASessionGoWithIt) {
  const Integer before = Engine.FileTable().Count(true);
  for (bool logout : {true, false}) {
    SCOPED_TRACE(logout ? "logout" : "dead session swept");
    TRawClient client(Engine, Port());
    LogIn(client);
    MakeMemoryTable(client.SessionID);
    const Integer database = OpenMemory(client);
    const Integer cursor = CreateCursor(client, database);
    ASSERT_EQ(0, client.Exchange(REQUEST_OPENCURSOR, OpenItems(cursor)));
    EXPECT_LT(before, Engine.FileTable().Count(true));
    if (logout) {
      client.Send(REQUEST_LOGOUT, {});
      EXPECT_TRUE(client.ClosedByServer());
    } else {
      client.Socket().Close();
      ASSERT_TRUE(AllDetached());
      Clock.AddSeconds(13 * 3600.0);
      Server->SweepDeadSessions();
    }
    ASSERT_TRUE(AllDetached());
    EXPECT_EQ(nullptr, Server->FindSession(client.SessionID));
    EXPECT_EQ(before, Engine.FileTable().Count(true));
  }
}

// The project's own client: an append that waits for a table lock longer than the client waits for the
// reply, then the usual close of the cursor, the database and the session.
TEST_F(SessionLifetimeTest, AClientThatGaveUpOnALockWaitClosesItsCursorDatabaseAndSession) {
  MakeTable(LocalDatabase, "t");
  // The server's append waits about 3 s for the lock, longer than the client waits for its reply (1 s) and
  // than a reconnect waits for the old connection to let go of the session (1 s).
  SetLockTries(300, 10);
  SetConfig([](TConfigSettings& Settings) { Settings.ConnectTimeout = 1; });
  TDataCursor* holder = Open(LocalDatabase, "t");
  holder->LockTable();

  TDataSession* remote = Engine.CreateSession();
  remote->SetRemote(true);
  PointAt(*remote);
  remote->RemoteUser = "guest";
  remote->RemotePassword = "secret";
  remote->RemoteTimeout = 1;
  remote->Connect();
  remote->Login();
  TDataDirectory* database = remote->OpenDataDirectory("data", "");
  auto* cursor = new TDataCursor(database);
  cursor->SetTableName("t");
  cursor->OpenCursor();
  std::vector<Byte> r(cursor->RecordSize);
  const Integer id = 1;
  cursor->InitRecord(r.data());
  cursor->PutField(1, r.data(), false, false, &id);
  EXPECT_EQ(ROVADA_REMOTECOMMLOST, CodeRaised([&] { cursor->AppendRecord(r.data(), false, false, false, false, true); }));
  // The next request reconnects to the session, whose old connection is still inside the append.
  EXPECT_EQ(0, CodeRaised([&] { cursor->SetToBegin(); }));
  EXPECT_EQ(0, CodeRaised([&] { cursor->CloseCursor(false); }));
  delete cursor;
  EXPECT_EQ(0, CodeRaised([&] { remote->CloseDataDirectory(database); }));
  EXPECT_EQ(0, CodeRaised([&] { remote->Logout(); }));
  remote->Disconnect();
  Engine.FreeSession(remote);

  holder->UnlockTable();
  ExpectServing();
  // The append that the client gave up on may have gone through once the lock was free; the table is whole.
  TDataCursor* check = Open(LocalDatabase, "t");
  EXPECT_LE(check->GetTableRecordCount(), 1);
}

// A client inside its transaction whose connection ends. When the system reports the end from the client's side
// (it closed or was killed), the client is gone: its session goes at once, its transaction rolled back. When
// this side ends it (the administrator's disconnect here, a silent client's time-out alike), the client may be
// back: the session keeps its transaction for the lock expiration (60 s by default), then goes.
TEST_F(SessionLifetimeTest, ADeadSessionInsideATransactionGivesItsLocksUpAtOnceOrAfterAShortWhile) {
  MakeTable(LocalDatabase, "t");
  SetLockTries(20, 3);
  TDataCursor* other = Open(LocalDatabase, "t");
  std::vector<Byte> mine(other->RecordSize);
  Integer id = 0;
  other->InitRecord(mine.data());
  const auto append = [&] {
    ++id;
    other->PutField(1, mine.data(), false, false, &id);
    other->AppendRecord(mine.data(), false, false, false, false, true);
  };
  for (const bool clientEnds : {true, false}) {
    SCOPED_TRACE(clientEnds ? "the client ends the connection" : "the server ends the connection");
    const Integer before = other->GetTableRecordCount();
    const size_t removals = Log.WithMessage("Dead session removed").size();
    TDataSession* remote = Engine.CreateSession();
    remote->SetRemote(true);
    PointAt(*remote);
    remote->RemoteUser = "guest";
    remote->RemotePassword = "secret";
    remote->Connect();
    remote->Login();
    const LongWord sessionID = RemoteConnectionOf(*remote)->ServerSessionNumber();
    TDataDirectory* database = remote->OpenDataDirectory("data", "");
    database->StartTransaction(false);
    auto* cursor = new TDataCursor(database);
    cursor->SetTableName("t");
    cursor->OpenCursor();
    std::vector<Byte> r(cursor->RecordSize);
    const Integer theirs = 1000;
    cursor->InitRecord(r.data());
    cursor->PutField(1, r.data(), false, false, &theirs);
    cursor->AppendRecord(r.data(), false, false, false, false, true);
    EXPECT_NE(0, CodeRaised(append));

    if (clientEnds) {
      RemoteConnectionOf(*remote)->Disconnect();
      ASSERT_TRUE(AllDetached());
      EXPECT_EQ(nullptr, Server->FindSession(sessionID));
      EXPECT_TRUE(Log.WaitFor("Dead session removed", removals + 1));
    } else {
      ASSERT_TRUE(Server->DisconnectSessionByID(sessionID));
      ASSERT_TRUE(AllDetached());
      ASSERT_NE(nullptr, Server->FindSession(sessionID));
      EXPECT_NE(0, CodeRaised(append));
      // Within the short while the session keeps them.
      Clock.AddSeconds(59);
      Server->SweepDeadSessions();
      ASSERT_NE(nullptr, Server->FindSession(sessionID));
      EXPECT_NE(0, CodeRaised(append));
      // Past it the session goes, its transaction rolled back.
      Clock.AddSeconds(1.5);
      Server->SweepDeadSessions();
      EXPECT_EQ(nullptr, Server->FindSession(sessionID));
    }
    EXPECT_EQ(0, CodeRaised(append));
    EXPECT_EQ(before + 1, other->GetTableRecordCount()) << "the dead session's append went with its transaction";
    // The client's reconnect finds no session.
    EXPECT_NE(0, CodeRaised([&] { cursor->AppendRecord(r.data(), false, false, false, false, true); }));
    delete cursor;
  }
}

}  // namespace
