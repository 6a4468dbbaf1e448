/*
 * Drives a running server over sockets with raw clients that send well-formed, damaged and
 * ill-timed packets, and checks the reply codes, the log and whether the connection survives. The
 * fixture adds four request handlers to the main port's table, so the tests reach the connection
 * loop, the item readers, the replies and the call-backs without real database work. A client
 * connects, logs in and then exchanges requests; tests that break this order expect a refusal. The
 * last two tests go to the server's session objects directly and check which handles they accept.
 */
#include "db/server/server_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace server_test;

constexpr Word kEcho = 9001;      // answers with one item of the size the request asks for
constexpr Word kFails = 9002;     // raises what the request's first item names
constexpr Word kProgress = 9003;  // asks the client about a query's progress between reading its two items
constexpr Word kCounted = 9004;   // reads a 4-byte number and counts the requests it carried out

// Overwrites four bytes of a built packet in the machine's byte order. Copying bytes allows odd
// offsets such as 23 and 27; the caller must make sure that At + 4 lies within Bytes.
void PutInteger(std::vector<Byte>& Bytes, size_t At, Integer Value) { std::memcpy(&Bytes[At], &Value, 4); }

class ServerThreadTest : public ServerFixture {
 protected:
  void SetUp() override {
    // Waits for the client end after half a second, which keeps the stall tests short. It also
    // bounds the login: a client here must have logged in within 500 ms of its start.
    Options.ConnectTimeoutMs = 500;
    MakeServer();
    // The handlers go in before a client connects. The table is a plain map without a lock, so
    // adding one while connection threads look up codes would be a data race.
    TRequestTable& table = Server->MainRequests();
    table.Add(kEcho, [](TServerThread& T) {
      const Integer size = T.ReadRequestInteger();
      T.SetReplyCode(0);
      T.BeginReply();
      // The size asked for counts the item's 4-byte length, so 12 yields eight characters, 4 an
      // empty item, and 0 a reply without items.
      if (size >= 4) T.WriteReplyItem(std::string(static_cast<size_t>(size - 4), 'e').data(), size - 4);
      T.FinishReply();
      return true;
    });
    // The result type is spelled out because both paths raise: without a return statement it would
    // be deduced as void, which does not convert to the table's handler type.
    table.Add(kFails, [](TServerThread& T) -> bool {
      const Integer code = T.ReadRequestInteger();
      if (code == 0) throw Exception("boom");
      RaiseEngineError(static_cast<Word>(code), "the reason", "customer.dat", "sales");
    });
    table.Add(kProgress, [](TServerThread& T) {
      const AnsiString first = T.ReadRequestText();
      bool abort = false;
      // The call-back sits between the two reads on purpose. Requests served while it waits use a
      // level of their own, so the second read must continue in this request just behind the first
      // item.
      T.QueryProgressCallback(50, abort);
      const AnsiString second = T.ReadRequestText();
      T.SetReplyCode(0);
      T.BeginReply();
      T.WriteReplyText(first + "+" + second);
      T.WriteReplyBoolean(abort);
      T.FinishReply();
      return true;
    });
    table.Add(kCounted, [this](TServerThread& T) {
      T.ReadRequestInteger();
      // Reached only when the read above succeeded, since a missing or wrongly sized item raises
      // there. Carried therefore counts requests whose item was good.
      ++Carried;
      T.SetReplyCode(0);
      T.BeginReply();
      T.FinishReply();
      return true;
    });
  }

  // A client that has connected and logged in.
  std::unique_ptr<TRawClient> LoggedIn(bool Encrypted = false) {
    auto c = std::make_unique<TRawClient>(Engine, Port());
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_NE(c->Connect(Encrypted), 0u);
    EXPECT_EQ(c->Login(), 0);
    return c;
  }

  // The next client is served: a login before connect is answered with 11308.
  void ExpectNextClientServed() {
    TRawClient next(Engine, Port());
    EXPECT_EQ(next.Exchange(REQUEST_LOGIN, {}), ROVADA_REMOTEINVREQUEST);
  }

  // Raised on a connection's thread and read on the test's thread, hence atomic.
  std::atomic<Integer> Carried{0};
};

// The clients connect but do not log in, so the small packet limit for the time before a login
// applies. Each case gets a fresh connection, because the server must close the one that
// misbehaved.
TEST_F(ServerThreadTest, HostilePacketsCloseTheConnectionAndTheNextClientIsServed) {
  struct TCase {
    const char* Name;
    std::function<std::vector<Byte>(TRawClient&)> Bytes;
  };
  const TCase cases[] = {
      {"foreign digest",
       [](TRawClient& C) {
         // The sound packet takes a 27-byte header, the item's 4-byte length and 4 bytes of data:
         // 35, or 40 at the next multiple of 8. The following cases damage one field of the same
         // packet.
         auto b = C.Build(kEcho, {IntegerItem(8)});
         b[0] ^= 0xFF;
         return b;
       }},
      {"length below 27",
       [](TRawClient& C) {
         auto b = C.Build(kEcho, {IntegerItem(8)});
         // The packet length stands at offset 16, behind the digest. 24 is a multiple of 8, so the
         // lower bound of 27 is what must refuse it.
         PutInteger(b, 16, 24);
         return b;
       }},
      {"length not a multiple of 8",
       [](TRawClient& C) {
         auto b = C.Build(kEcho, {IntegerItem(8)});
         // 41 is above the lower bound, which leaves the multiple-of-8 rule to refuse it.
         PutInteger(b, 16, 41);
         return b;
       }},
      {"length above the largest request",
       [](TRawClient& C) {
         auto b = C.Build(kEcho, {IntegerItem(8)});
         PutInteger(b, 16, 64 * 1024 * 1024);
         return b;
       }},
      {"negative length",
       [](TRawClient& C) {
         auto b = C.Build(kEcho, {IntegerItem(8)});
         // -64 is a multiple of 8 too, so the length must be compared as a signed number for the
         // lower bound to catch it.
         PutInteger(b, 16, -64);
         return b;
       }},
      {"payload past the packet",
       [](TRawClient& C) {
         auto b = C.Build(kEcho, {IntegerItem(8)});
         // The payload length stands at offset 23. 27 + 1000 reaches far past the 40 bytes of the
         // packet, whose own length is still right.
         PutInteger(b, 23, 1000);
         return b;
       }},
      {"payload that unpacks beyond the largest request",
       [](TRawClient& C) {
         C.Compression = 9;
         return C.Build(kEcho, {std::string(4 * 1024 * 1024, '\0')});
       }},
      {"half a packet, then a stall",
       [](TRawClient& C) {
         auto b = C.Build(kEcho, {std::string(100, 'x')});
         // 60 bytes include the whole header, so the server knows how much is to come and waits
         // for the rest until its time-out.
         b.resize(60);
         return b;
       }},
      {"a digest, then a stall", [](TRawClient& C) {
         auto b = C.Build(kEcho, {IntegerItem(8)});
         // Cut right behind the digest: the digest is accepted but the length never arrives, so
         // the wait inside the header must end as well.
         b.resize(16);
         return b;
       }},
      {"nothing at all", [](TRawClient&) { return std::vector<Byte>(); }},
      {"random bytes",
       [](TRawClient&) {
         // The fixed seed sends the same bytes in each run, so a failure can be repeated.
         std::mt19937 random(20251210);
         std::vector<Byte> b(300);
         for (Byte& x : b) x = static_cast<Byte>(random());
         return b;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      TRawClient client(Engine, Port());
      ASSERT_NE(client.Connect(), 0u);
      client.SendBytes(c.Bytes(client));
      EXPECT_TRUE(client.ClosedByServer());
    }
    ExpectNextClientServed();
  }
  // These packets are dropped before a handler runs, so they must not appear in the log as failed
  // requests.
  EXPECT_TRUE(Log.WithMessage("Engine error").empty());
}

TEST_F(ServerThreadTest, RequestsNeedASessionAndALoginAndUnknownCodesAreRefused) {
  TRawClient c(Engine, Port());
  EXPECT_EQ(c.Exchange(kEcho, {IntegerItem(8)}), ROVADA_REMOTEINVREQUEST);  // no session
  ASSERT_NE(c.Connect(), 0u);
  EXPECT_EQ(c.Exchange(kEcho, {IntegerItem(8)}), ROVADA_REMOTEINVREQUEST);  // no login
  // The dispatch rules refuse a second connect before its handler runs. Only a connect that fails
  // in its handler, or has none, closes the connection, so the login below still works on this
  // one.
  EXPECT_EQ(c.Exchange(REQUEST_CONNECTPARAMS, {Int64Item(42800), ByteItem(0), "host4711", IntegerItem(7)}),
            ROVADA_REMOTEINVREQUEST);  // one session per connection
  EXPECT_EQ(Server->GetSessionCount(), 1);
  ASSERT_EQ(c.Login(), 0);
  EXPECT_EQ(c.Exchange(9999, {}), ROVADA_REMOTEINVREQUEST);
  // The answer to a call-back is refused when no call-back is waiting for one.
  EXPECT_EQ(c.Exchange(REQUEST_CALLBACKRESPONSE, {ByteItem(1)}), ROVADA_REMOTEINVREQUEST);
  // A ping gets no reply: the next reply is the echo's.
  c.Send(REQUEST_PING, {});
  EXPECT_EQ(c.Exchange(kEcho, {IntegerItem(12)}), 0);
  EXPECT_EQ(c.Packet().ReadReplyText(), "eeeeeeee");
  // Refusals of this kind leave no log entry.
  for (const TLogRecord& r : Log.Records()) EXPECT_NE(r.Category, kLogRequestError) << r.Message;
}

TEST_F(ServerThreadTest, ItemsThatDoNotFitTheirPlacesAreNotCarriedOut) {
  struct TCase {
    const char* Name;
    Word Code;
    TItems Items;
  };
  // The handler reads a 4-byte number: the first case offers 2 bytes, the second nothing. The
  // third case's packet is built in the loop.
  const TCase cases[] = {
      {"a number item of another width", kCounted, {WordItem(5)}},
      {"a request shorter than its items", kCounted, {}},
      {"an item whose length runs past the request", kCounted, {}},
  };
  auto c = LoggedIn();
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    std::vector<Byte> bytes = c->Build(t.Code, t.Items);
    if (std::string(t.Name).find("runs past") != std::string::npos) {
      // One item that claims 200 bytes where the payload has 8.
      bytes = c->Build(t.Code, {std::string(4, 'x')});
      // Offset 27 is the item's own length, right behind the header. The packet and payload
      // lengths stay correct, so the packet is received and the refusal has to come from reading
      // the item.
      PutInteger(bytes, 27, 200);
    }
    c->SendBytes(bytes);
    EXPECT_EQ(c->Receive(), ROVADA_REMOTEINVREQUEST);
  }
  EXPECT_EQ(Carried, 0);
  // The connection is still good.
  EXPECT_EQ(c->Exchange(kCounted, {IntegerItem(1)}), 0);
  EXPECT_EQ(Carried, 1);

  // A connect whose client identification is longer than its place is refused and closes.
  TRawClient longId(Engine, Port());
  EXPECT_EQ(longId.Connect(false, 42800, AnsiString(300, 'h')), 0u);
  EXPECT_EQ(longId.Packet().GetReplyCode(), ROVADA_REMOTEINVREQUEST);
  EXPECT_TRUE(longId.ClosedByServer());
  TRawClient shortConnect(Engine, Port());
  // The version alone is sent, without the three items that follow it in a full connect. Unlike
  // the refused requests above, a failed connect ends its connection.
  EXPECT_EQ(shortConnect.Exchange(REQUEST_CONNECTPARAMS, {Int64Item(42800)}), ROVADA_REMOTEINVREQUEST);
  EXPECT_TRUE(shortConnect.ClosedByServer());
  // The one session is that of the logged-in client; the two refused connects left none behind.
  EXPECT_EQ(Server->GetSessionCount(), 1);
}

TEST_F(ServerThreadTest, FailuresBecomeErrorRepliesAndOnlyRealFaultsAreLogged) {
  struct TCase {
    Integer Raised;  // 0: an exception that is no engine error
    Word Reply;
    bool Logged;
  };
  const TCase cases[] = {
      {ROVADA_KEYORRECDELETED, ROVADA_KEYORRECDELETED, false},
      {ROVADA_NOCURRREC, ROVADA_NOCURRREC, false},
      {ROVADA_RECNOTFOUND, ROVADA_RECNOTFOUND, false},
      {ROVADA_KEYVIOL, ROVADA_KEYVIOL, false},
      {ROVADA_OSENOENT, ROVADA_OSENOENT, true},
      {0, ROVADA_REMOTEUNKNOWN, true},
  };
  auto c = LoggedIn();
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Raised);
    // Each case counts its own entries, so those of the case before must go first.
    Log.Clear();
    ASSERT_EQ(c->Exchange(kFails, {IntegerItem(t.Raised)}), t.Reply);
    TRemotePacket& p = c->Packet();
    std::vector<AnsiString> texts;
    // Reading consumes the items in order: eight texts come before the line and the column, and
    // after those nothing may be left.
    for (int i = 0; i < 8; ++i) texts.push_back(p.ReadReplyText());
    EXPECT_EQ(p.ReadReplyInteger(), 0);  // line and column, for clients from 40900
    EXPECT_EQ(p.ReadReplyInteger(), 0);
    EXPECT_EQ(p.NextReplyItemLength(), -1);
    if (t.Raised == 0) {
      EXPECT_EQ(texts[5], "boom");
    } else {
      EXPECT_EQ(texts[1], "sales");
      EXPECT_EQ(texts[2], "customer");  // the table's data-file extension is dropped
      EXPECT_EQ(texts[5], "the reason");
    }
    // The failure is logged while the reply is being made, before it is sent. Once the exchange
    // has returned, the entry is there and no waiting is needed.
    std::vector<TLogRecord> errors;
    for (const TLogRecord& r : Log.Records())
      if (r.Category == kLogRequestError) errors.push_back(r);
    ASSERT_EQ(errors.size(), t.Logged ? 1u : 0u);
    if (t.Logged) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(errors[0].Message.rfind("Engine error [", 0), 0u) << errors[0].Message;
      EXPECT_EQ(errors[0].EventType, kLogError);
      EXPECT_EQ(errors[0].UserName, "guest");
      EXPECT_EQ(errors[0].RequestCode, kFails);
      EXPECT_EQ(errors[0].SessionID, c->SessionID);
      EXPECT_EQ(errors[0].ClientVersion, 42800);
      EXPECT_EQ(errors[0].RemoteAddress, "127.0.0.1");
      EXPECT_NE(errors[0].ThreadID, 0u);
    }
  }
}

TEST_F(ServerThreadTest, RepliesAreCompressedAtTheClientsLevelBySize) {
  struct TCase {
    Int64 Version;
    Integer Payload;
    Byte CompressionByte;
  };
  // For version 41100 the header byte depends on the size: 10 gives 60, 500 gives 61, and 5000
  // gives the client's level, 6. Version 41000 gets 6 at both sizes tried, even for a reply
  // without items.
  const TCase cases[] = {
      {41100, 10, 60}, {41100, 500, 61}, {41100, 5000, 6}, {41000, 0, 6}, {41000, 10, 6},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(testing::Message() << t.Version << " " << t.Payload);
    TRawClient c(Engine, Port());
    ASSERT_NE(c.Connect(false, t.Version), 0u);
    ASSERT_EQ(c.Login(), 0);
    c.Compression = 6;
    ASSERT_EQ(c.Exchange(kEcho, {IntegerItem(t.Payload)}), 0);
    // Byte 20 follows the 16-byte digest and the 4-byte length.
    EXPECT_EQ(c.Packet().LastReplyHeader()[20], t.CompressionByte);
    if (t.Payload > 0) {
      EXPECT_EQ(c.Packet().ReadReplyText(), std::string(static_cast<size_t>(t.Payload - 4), 'e'));
    }
  }
}

TEST_F(ServerThreadTest, AnEncryptedSessionExchangesEncipheredPackets) {
  auto c = LoggedIn(true);
  ASSERT_EQ(c->Exchange(kEcho, {IntegerItem(40)}), 0);
  EXPECT_EQ(c->Packet().ReadReplyText(), std::string(36, 'e'));
  // A request left plain after the first exchange deciphers to nonsense: the server drops the connection
  // or refuses it, and never carries it out.
  TRawClient plain(Engine, Port());
  // The connect exchange itself is not enciphered; from the next packet on, the server deciphers
  // what arrives.
  ASSERT_NE(plain.Connect(true), 0u);
  TRawClient helper(Engine, Port());
  std::vector<Byte> bytes = helper.Build(kCounted, {IntegerItem(1)});  // built without encryption
  plain.SendBytes(bytes);
  Word code = plain.Receive();
  EXPECT_NE(code, 0);
  EXPECT_EQ(Carried, 0);
}

TEST_F(ServerThreadTest, RequestsServedWhileACallbackWaitsLeaveTheWaitingRequestIntact) {
  auto c = LoggedIn();
  c->Send(kProgress, {"first", "second"});
  ASSERT_EQ(c->Receive(), ROVADA_REMOTECALLBACK);
  TRemotePacket& p = c->Packet();
  std::vector<Byte> kind = p.ReadReplyBytes();
  ASSERT_EQ(kind.size(), 2u);
  // The kind is a two-byte number with its low byte first, so the first byte is enough for these
  // small values.
  EXPECT_EQ(kind[0], kCallbackQueryProgress);
  std::vector<Byte> percent = p.ReadReplyBytes();
  EXPECT_EQ(percent[0], 50);
  // Another request while the server waits for the answer gets its own reply.
  ASSERT_EQ(c->Exchange(kEcho, {IntegerItem(20)}), 0);
  EXPECT_EQ(p.ReadReplyText(), std::string(16, 'e'));
  // The answer gets no reply of its own. It lets the waiting handler go on, and what arrives here
  // is the reply to the first request, with the 1 sent back as its abort flag.
  ASSERT_EQ(c->Exchange(REQUEST_CALLBACKRESPONSE, {ByteItem(1)}), 0);
  EXPECT_EQ(p.ReadReplyText(), "first+second");
  EXPECT_EQ(p.ReadReplyBytes(), std::vector<Byte>{1});
}

TEST_F(ServerThreadTest, ACallbackWithoutAnswerEndsWithTheDefaultWhenTheClientGoes) {
  {
    auto c = LoggedIn();
    c->Send(kProgress, {"first", "second"});
    ASSERT_EQ(c->Receive(), ROVADA_REMOTECALLBACK);
  }
  // The server notices the closed socket on its own thread, some time after the client is gone, so
  // the test waits for the entry.
  EXPECT_TRUE(Log.WaitFor("Connection closed"));
  ExpectNextClientServed();
}

TEST_F(ServerThreadTest, AClientThatStopsReadingIsDroppedAtTheTimeOut) {
  // Must stay in scope until the entry is found: destroying the client would close the socket, and
  // the connection would end for that reason and not at the time-out.
  auto c = LoggedIn();
  // A reply far larger than the socket buffers: the server's send waits for room that never comes.
  c->Send(kEcho, {IntegerItem(32 * 1024 * 1024)});
  EXPECT_TRUE(Log.WaitFor("Connection closed"));
  ExpectNextClientServed();
}

TEST_F(ServerThreadTest, TheAdministrationPortAppliesTheSameRules) {
  Server->StartAdminServer();
  TRawClient c(Engine, Server->AdminListenPort());
  EXPECT_EQ(c.Exchange(REQUEST_GETUPTIME, {}), ROVADA_REMOTEINVREQUEST);  // no session
  // A refused connect closes the connection.
  EXPECT_EQ(c.Exchange(REQUEST_CONNECTPARAMS, {Int64Item(30000), ByteItem(1), "host4711", IntegerItem(7)}),
            ROVADA_REMOTEVERSION);
  EXPECT_TRUE(c.ClosedByServer());
  EXPECT_TRUE(Log.WaitFor("Admin connection closed"));
  EXPECT_EQ(Server->GetAdminSessionCount(), 0);
}

// ---- Handles ----

class TTestObject : public TSafeObject {};
class TOtherObject : public TSafeObject {};

TEST_F(ServerThreadTest, HandlesFromTheWireMustBeTheSessionsOwnLiveObjectsOfTheirKind) {
  auto a = LoggedIn();
  auto b = LoggedIn();
  TServerSession* sa = Server->FindSession(a->SessionID);
  TServerSession* sb = Server->FindSession(b->SessionID);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  EXPECT_NE(a->SessionID, b->SessionID);

  TTestObject cursor;
  auto freed = std::make_unique<TTestObject>();
  TOtherObject other;
  const LongWord mine = sa->AddObject(okCursor, &cursor);
  const LongWord gone = sa->AddObject(okCursor, freed.get());
  // Must differ from the handles of the first session. If each session counted from the same
  // start, this number could equal mine and the lookup below would succeed.
  const LongWord theirs = sb->AddObject(okCursor, &other);
  // Freed after it was registered, so the handle outlives its object and the session has to notice
  // that.
  freed.reset();

  // Shows that the handle works with its right kind, so the refusal for another kind below is due
  // to the kind alone.
  EXPECT_EQ(sa->Find<TTestObject>(mine, okCursor), &cursor);
  struct TCase {
    const char* Name;
    LongWord Handle;
    TServerObjectKind Kind;
  };
  const TCase refused[] = {
      {"another kind", mine, okStatement},
      {"a freed object", gone, okCursor},
      {"another session's", theirs, okCursor},
      {"an invented one", mine + 1000, okCursor},
      {"zero", 0, okCursor},
  };
  for (const TCase& t : refused) {
    SCOPED_TRACE(t.Name);
    try {
      sa->FindObject(t.Handle, t.Kind);
      ADD_FAILURE() << "accepted";
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), ROVADA_REMOTEINVREQUEST);
    }
  }
  // An object a waiting operation uses cannot be freed meanwhile.
  {
    // Marks the object as used until the end of this block; the same call succeeds right after it.
    TObjectUse use(*sa, mine);
    try {
      sa->FindObjectToFree(mine, okCursor);
      ADD_FAILURE() << "freed while in use";
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), ROVADA_REMOTEINVREQUEST);
    }
  }
  EXPECT_EQ(sa->FindObjectToFree(mine, okCursor), &cursor);
  // Finding an object to free does not take it out of the session. Both objects live on the test's
  // stack, so their handles are removed before the sessions end.
  sa->RemoveObject(mine);
  sb->RemoveObject(theirs);
}

TEST_F(ServerThreadTest, ABorrowedObjectIsFoundButNeverFreedByRequestsOrTheSession) {
  auto a = LoggedIn();
  TServerSession* session = Server->FindSession(a->SessionID);
  ASSERT_NE(session, nullptr);
  // Objects of the test's own: a session that deleted them at its end would crash the test.
  TTestObject result;
  TTestObject shared;
  const LongWord borrowed = session->AddObject(okCursor, &result, true);
  EXPECT_EQ(session->Find<TTestObject>(borrowed, okCursor), &result);
  try {
    session->FindObjectToFree(borrowed, okCursor);
    ADD_FAILURE() << "a borrowed object was handed out to be freed";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ROVADA_REMOTEINVREQUEST);
  }
  // An object the client holds of its own stays the client's when a statement lends it out as well.
  const LongWord owned = session->AddObject(okDatabase, &shared);
  // Adding the same object again returns its existing handle, and lending does not turn an owned
  // entry into a borrowed one.
  EXPECT_EQ(session->AddObject(okDatabase, &shared, true), owned);
  EXPECT_FALSE(session->IsBorrowed(owned));
  // Takes away borrowed entries only, so the owned one is still found afterwards.
  session->RemoveBorrowed(owned);
  EXPECT_EQ(session->FindObject(owned, okDatabase), &shared);
  session->RemoveObject(owned);
  EXPECT_EQ(session->AddObject(okDatabase, &shared, true), owned);
  EXPECT_TRUE(session->IsBorrowed(owned));
  // Ends the session while both objects are alive and registered as borrowed, so a wrong deletion
  // would show here.
  Server.reset();
}

}  // namespace
