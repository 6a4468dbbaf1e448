/*
 * Runs a remote session and its connection against a scripted server inside the same process, over
 * real loopback sockets. The tests queue replies, raw bytes or dropped connections on the server,
 * drive the session, and then compare the requests the server recorded with the packets expected.
 * The fixture gives each test one session that is set up but not yet connected; Open connects and
 * logs in, and Request then plays the part of a cursor making one exchange. The server keeps its
 * record across the cases of a test, so looped tests either subtract an earlier count or take the
 * last entry. Replies have to be queued before the request that consumes them.
 */
#include "db/remote/remote_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/remote/remote_requests.h"
#include "db/remote/remote_session.h"
#include "db/remote/scripted_server.h"
#include "db/storage/digest.h"
#include "db/storage/engine_error.h"
#include "platform/os/system_info.h"
#include "platform/os/zlib_codec.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace remote_test;

// A code of the tests' own, so that RequestsOf(kTestRequest) picks out their requests from the
// connect, login and settings traffic of the session.
constexpr Word kTestRequest = 330;

// Returns its argument unchanged: a text item travels as its bare bytes. It marks text in a script
// next to IntegerItem, WordItem and ByteItem.
std::string Text(const std::string& S) { return S; }

// A remote session made by the installed maker, pointed at a scripted server on loopback.
class RemoteConnectionTest : public ::testing::Test {
 protected:
  // The channels are installed before the session is made and turned remote, because
  // RemoteConnectionOf finds a connection only on a session that the installed maker has equipped.
  RemoteConnectionTest() : Server(Engine) {
    InstallRemoteChannels();
    Session = Engine.CreateSession();
    Session->SetRemote(true);
    Server.PointAt(*Session);
    Session->RemoteUser = "guest";
    Session->RemotePassword = "secret";
    Connection = RemoteConnectionOf(*Session);
    // Without this check a missing connection would crash the constructor; with it the first test
    // can report the null pointer. Tests that expect a stall lower the 3000 to 100 or 50 to finish
    // quickly.
    if (Connection != nullptr) Connection->SetWaitSlice(3000);
  }
  // The body runs before the members are destroyed, so the sessions end while the scripted server
  // and the engine still exist.
  ~RemoteConnectionTest() override { Engine.FreeSessions(); }

  void Open() {
    Session->Connect();
    Session->Login();
  }

  // One request of the test code with the items, as a cursor makes it: the lock, the exchange with its one
  // retry, the reply's code.
  Word Request(const std::vector<std::string>& Items, Byte* Kind = nullptr) {
    // Held until the return, across a retry as well, so no other exchange can slip between the
    // request and its reply. The lock nests: the large transfer test calls this with the session
    // already locked.
    TSessionLock guard(*Session);
    // Outside the try below, so a failure to get a connection goes straight to the caller and is
    // not retried.
    Connection->CheckConnection();
    Connection->BeginRequest(kTestRequest);
    // The length goes along with the pointer, so items holding zero bytes, such as IntegerItem(5),
    // arrive whole.
    for (const std::string& item : Items) Connection->WriteRequestItem(item.data(), static_cast<Integer>(item.size()));
    Connection->FinishRequest();
    Byte kind = 0;
    Word code = 0;
    try {
      Connection->SendRequest();
      code = Connection->WaitForReply(kind);
    } catch (...) {
      // The request built above is still in the packet, so it is sent again without being rebuilt.
      // This second attempt has no try around it: whatever it throws, or Reconnect itself throws,
      // ends the request.
      Connection->Reconnect();
      Connection->SendRequest();
      code = Connection->WaitForReply(kind);
    }
    if (Kind != nullptr) *Kind = kind;
    return code;
  }

  // The codes of the requests recorded so far, in the order the server holds them.
  std::vector<Word> Codes() const {
    std::vector<Word> out;
    for (const TServerRequest& r : Server.Requests()) out.push_back(r.Code);
    return out;
  }

  // Declared before Server, which is constructed from it; members are destroyed in reverse order,
  // so the engine also outlasts the server.
  TDataEngine Engine;
  TScriptedServer Server;
  // Both pointers are borrowed. The session belongs to the engine and is released by FreeSessions,
  // and Connection must not be used after that.
  TDataSession* Session = nullptr;
  TRemoteConnection* Connection = nullptr;
};

TEST_F(RemoteConnectionTest, TheMakerGivesARemoteSessionBothChannelsOverOneConnection) {
  ASSERT_NE(nullptr, Connection);
  EXPECT_NE(nullptr, Session->RequestChannel());
  // Made by the same engine with the maker already installed, but not turned remote, so it must
  // get neither channel.
  TDataSession* local = Engine.CreateSession();
  EXPECT_EQ(nullptr, local->RemoteChannel());
  EXPECT_EQ(nullptr, local->RequestChannel());
}

TEST_F(RemoteConnectionTest, ConnectLoginSettingsAndLogoutSpeakThePacketsInOrder) {
  struct TCase {
    const char* Name;
    bool Encryption;
  };
  const TCase cases[] = {{"plain", false}, {"enciphered", true}};
  // The server's record spans both cases, so the wait further down needs the running total of
  // logouts: 1 in the first case, 2 in the second. Waiting for 1 each time would return at once in
  // the second case.
  size_t logouts = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataSession* session = Engine.CreateSession();
    session->SetRemote(true);
    session->SetRemoteEncryption(c.Encryption);
    Server.PointAt(*session);
    session->RemoteUser = "guest";
    session->RemotePassword = "secret";
    // A value other than the default, so that its place among the settings can be recognised below
    // as WordItem(250).
    session->SetLockWaitTime(250);
    const size_t before = Server.Requests().size();
    session->Connect();
    EXPECT_TRUE(session->Connected());
    EXPECT_FALSE(session->LoggedIn());
    EXPECT_EQ(42800, session->GetServerVersion());
    // The number the scripted server hands out on connect; a later reconnect has to send the same
    // 9 back.
    EXPECT_EQ(9u, RemoteConnectionOf(*session)->ServerSessionNumber());
    session->Login();
    EXPECT_TRUE(session->LoggedIn());
    session->SendSessionParams();
    session->Logout();
    EXPECT_FALSE(session->LoggedIn());
    EXPECT_FALSE(session->Connected());
    ++logouts;
    // Logout does not wait for a reply, so it can return before the server has recorded the
    // request. Reading the record without this wait would be a race.
    ASSERT_TRUE(Server.WaitForRequests(REQUEST_LOGOUT, logouts, 3000));

    std::vector<TServerRequest> seen = Server.Requests();
    // Cuts off what earlier cases left in the record, so that the indexes 0 to 3 below refer to
    // this case alone.
    seen.erase(seen.begin(), seen.begin() + static_cast<long>(before));
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(REQUEST_CONNECTPARAMS, seen[0].Code);
    EXPECT_EQ(REQUEST_LOGIN, seen[1].Code);
    EXPECT_EQ(REQUEST_SESSIONPARAMS, seen[2].Code);
    EXPECT_EQ(REQUEST_LOGOUT, seen[3].Code);
    // The connect exchange always goes plain; the rest follows the setting.
    EXPECT_FALSE(seen[0].Encrypted);
    // Starts at 1 because the connect request, checked just above, is plain in both cases.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(c.Encryption, seen[i].Encrypted);

    const std::vector<std::string>& connect = seen[0].Items;
    ASSERT_EQ(4u, connect.size());
    EXPECT_EQ(Int64Item(42800), connect[0]);
    EXPECT_EQ(ByteItem(c.Encryption ? 1 : 0), connect[1]);
    // The computer name and the process number are joined with no separator between them.
    EXPECT_EQ(GetComputerName() + std::to_string(getpid()), connect[2]);
    EXPECT_EQ(4u, connect[3].size());
    EXPECT_EQ(IntegerItem(16), seen[1].Items.at(0));  // 1 + 5 + 1 + 6 bytes, padded
    // Item 2 is the lock retry count and item 5 the number of progress steps, as the test of
    // changed settings shows. The 250 was set above; the other values are what an untouched
    // session sends.
    const std::vector<std::string> settings = {ByteItem(0), ByteItem(0), ByteItem(15), WordItem(250), ByteItem(0),
                                               WordItem(20)};
    EXPECT_EQ(settings, seen[2].Items);
    EXPECT_TRUE(seen[3].Items.empty());
  }
}

// The login block: one letter and an empty password are one enciphered block of 8 bytes.
TEST_F(RemoteConnectionTest, TheLoginBlockIsLengthPrefixedZeroPaddedAndEnciphered) {
  void* context = nullptr;
  Integer size = 0;
  // The key is the MD5 digest of the password text and not the text itself; both ends have to
  // derive it in the same way.
  const TMD5Digest key = MD5DigestOfText(Server.EncryptionPassword);
  // Fills in the context and its size. The size has to be kept, since FreeCryptoContext asks for
  // it at the end.
  Engine.DoCryptoInit(key.data(), kDigestSize, size, context);
  struct TCase {
    const char* User;
    const char* Password;
    std::vector<Byte> Plain;
  };
  // Each block is a length byte and the user, a length byte and the password, then zeros up to a
  // multiple of 8. The sizes are 1+1+1+0 = 3, padded to 8; 1+2+1+3 = 7, padded to 8; and 1+3+1+4 =
  // 9, padded to 16.
  const TCase cases[] = {
      {"a", "", {1, 'a', 0, 0, 0, 0, 0, 0}},
      {"ab", "xyz", {2, 'a', 'b', 3, 'x', 'y', 'z', 0}},
      {"abc", "wxyz", {3, 'a', 'b', 'c', 4, 'w', 'x', 'y', 'z', 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.User);
    std::vector<Byte> expected = c.Plain;
    // Enciphers in place, which works here because each plain block already has a length that is a
    // multiple of 8.
    Engine.EncryptBuffer(context, expected.data(), static_cast<Integer>(expected.size()));
    EXPECT_EQ(expected, MakeLoginBlock(Engine, context, c.User, c.Password));
  }
  TDataEngine::FreeCryptoContext(context, size);
}

// All cases share the fixture's session, so each one sets the server's code, the key and the port
// anew and inherits nothing from the case before.
TEST_F(RemoteConnectionTest, ConnectFailuresRaiseTheirCodeAndLeaveTheSessionDisconnected) {
  struct TCase {
    const char* Name;
    Word ServerCode;
    bool NoServer;
    Integer Expected;
    const char* Key;
  };
  const TCase cases[] = {
      {"no server listening", 0, true, 11280, nullptr},
      {"client version refused", 11286, false, 11286, nullptr},
      {"encryption required", 11277, false, 11277, nullptr},
      {"too many connections", 11282, false, 11282, nullptr},
      // The plain protocol has no key of its own to fall back on.
      {"the plain protocol without a key", 0, false, 11280, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.ConnectCode = c.ServerCode;
    // A null Key stands for the server's own password; a non-null one replaces it for that case.
    Session->SetRemoteEncryptionPassword(c.Key != nullptr ? AnsiString(c.Key) : Server.EncryptionPassword);
    if (c.NoServer) {
      // A port that was just free and has no listener.
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      // The port is left at 0 by the zero initialisation, so bind lets the system choose a free
      // one and getsockname reads back which it was. The socket is never put into listening state,
      // so a connect to that port is refused.
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t n = sizeof a;
      ASSERT_EQ(0, ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
      ASSERT_EQ(0, ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n));
      Session->RemotePort = ntohs(a.sin_port);
      ::close(s);
    } else {
      // Undoes the dead port that the first case has left in the session.
      Session->RemotePort = Server.Port();
    }
    // A refusal from the server comes out as the same number it was sent with; a connection that
    // cannot be made at all gives 11280.
    EXPECT_EQ(c.Expected, ErrorOf([&] { Session->Connect(); }));
    EXPECT_FALSE(Session->Connected());
  }
  // The keyless plain connect went nowhere.
  EXPECT_EQ(3, Server.Connections());
}

TEST_F(RemoteConnectionTest, LoginTriesUpToThreeTimesThroughTheLoginHandler) {
  struct TCase {
    const char* Name;
    const char* User;
    const char* Password;
    bool HasHandler;
    // The handler's answers in order. A question beyond the end of the list is declined, so an
    // empty list declines the first one.
    std::vector<std::string> HandlerPasswords;  // one per question; the handler declines after them
    Integer Expected;
    // Login requests that reached the server. An attempt with nothing set sends none, which is why
    // two of the cases expect 0.
    size_t Logins;
    Integer Questions;
  };
  // In the case that is wrong twice more, the settings use up the first try and "bad" and "worse"
  // the second and third. That makes 3 logins and 2 questions, and the correct third answer is not
  // asked for any more.
  const TCase cases[] = {
      {"right settings", "guest", "secret", false, {}, 0, 1, 0},
      {"wrong settings, no handler", "guest", "wrong", false, {}, 11287, 1, 0},
      {"nothing set, no handler", "", "", false, {}, 11287, 0, 0},
      {"handler right at the second try", "guest", "wrong", true, {"secret"}, 0, 2, 1},
      {"handler wrong twice more", "guest", "wrong", true, {"bad", "worse", "secret"}, 11287, 3, 2},
      {"handler declines", "", "", true, {}, 11287, 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataSession* session = Engine.CreateSession();
    session->SetRemote(true);
    Server.PointAt(*session);
    session->RemoteUser = c.User;
    session->RemotePassword = c.Password;
    Integer questions = 0;
    if (c.HasHandler) {
      session->SetLoginHandler([&](AnsiString& User, AnsiString& Password, bool& Continue) {
        // The count goes up before the decision, so a declined question is counted too: the last
        // case expects 1 question and 0 logins.
        const size_t i = static_cast<size_t>(questions++);
        Continue = i < c.HandlerPasswords.size();
        if (!Continue) return;
        User = "guest";
        Password = c.HandlerPasswords[i];
      });
    }
    const size_t before = Server.RequestsOf(REQUEST_LOGIN).size();
    session->Connect();
    EXPECT_EQ(c.Expected, ErrorOf([&] { session->Login(); }));
    EXPECT_EQ(c.Expected == 0, session->LoggedIn());
    // A login that fails for good also drops the connection; the session does not stay connected
    // without a user.
    EXPECT_EQ(c.Expected == 0, session->Connected());
    EXPECT_EQ(c.Logins, Server.RequestsOf(REQUEST_LOGIN).size() - before);
    EXPECT_EQ(c.Questions, questions);
    session->Disconnect();
  }
}

// Call-backs of kinds 0 and 7 are answered by the session itself; the others reach the caller; an unknown
// kind is a protocol error.
TEST_F(RemoteConnectionTest, CallbacksAreAnsweredByTheSessionOrHandedToTheCaller) {
  Open();
  bool passwordAsked = false;
  Session->SetPasswordHandler([&](bool& Continue) {
    passwordAsked = true;
    Continue = true;
  });
  AnsiString status;
  Integer percent = -1;
  Session->SetProcedureProgressHandler([&](const AnsiString& Status, Integer Percent, bool& Abort) {
    status = Status;
    percent = Percent;
    Abort = true;
  });
  // One request gets three replies in a row. The session has to answer both call-backs before the
  // server goes on to the final one, which is the only one Request returns.
  Server.PushReplies({TServerReply::Callback(0, {}),
                      TServerReply::Callback(7, {Text("copying"), WordItem(40), ByteItem(0)}),
                      TServerReply{0, {IntegerItem(123)}}});
  Byte kind = 0;
  EXPECT_EQ(0, Request({IntegerItem(5)}, &kind));
  EXPECT_EQ(0, kind);
  EXPECT_TRUE(passwordAsked);
  EXPECT_EQ("copying", status);
  EXPECT_EQ(40, percent);
  std::vector<TServerRequest> answers = Server.RequestsOf(REQUEST_CALLBACKRESPONSE);
  ASSERT_EQ(2u, answers.size());
  EXPECT_EQ(std::vector<std::string>{ByteItem(1)}, answers[0].Items);  // continue
  EXPECT_EQ(std::vector<std::string>{ByteItem(1)}, answers[1].Items);  // abort
  // The length of the single IntegerItem in the final reply, which shows that the items of the
  // call-backs are gone from the buffer.
  EXPECT_EQ(4, Connection->NextReplyItemLength());

  struct TCase {
    Word Kind;
    Integer Expected;  // the kind handed over, or the error
  };
  // A positive value is the kind expected in the caller's hands, a negative one the error number
  // with its sign turned. 300 is there because it does not fit the Byte in which a kind is handed
  // over.
  const TCase cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 8}, {9, -11279}, {300, -11279}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Kinds 2, 4 and 5 are notices: the server sends on without an answer. Sending one anyway
    // would put a request into the stream that nobody reads at that point.
    const bool answered = c.Kind == 1 || c.Kind == 3 || c.Kind == 6 || c.Kind == 8;
    Server.PushReplies({TServerReply::Callback(c.Kind, {Text("item")}), TServerReply()});
    Byte handed = 0;
    // 11284 is the reply code that marks a call-back for the caller. For an unknown kind Request
    // throws, the inner check is skipped and ErrorOf returns the error instead.
    const Integer code = ErrorOf([&] { EXPECT_EQ(11284, Request({}, &handed)); });
    if (c.Expected > 0) {
      EXPECT_EQ(0, code);
      EXPECT_EQ(c.Expected, handed);
      EXPECT_EQ(4, Connection->NextReplyItemLength());
      // The caller answers where the kind wants it, then waits for the rest of the exchange.
      TSessionLock guard(*Session);
      if (answered) {
        Connection->BeginRequest(REQUEST_CALLBACKRESPONSE);
        const Byte accepted = 1;
        Connection->WriteRequestItem(&accepted, 1);
        Connection->FinishRequest();
        Connection->SendRequest();
      }
      Byte next = 0;
      // The plain reply queued behind the call-back ends the exchange; left unread, it would be
      // taken for the answer to the next request.
      EXPECT_EQ(0, Connection->WaitForReply(next));
    } else {
      EXPECT_EQ(-c.Expected, code);
      // After a protocol error the two ends no longer agree on their place in the stream, so the
      // connection is given up.
      EXPECT_FALSE(Session->Connected());
    }
  }
}

TEST_F(RemoteConnectionTest, LargeTransfersGoInChunksWithProgressInSteps) {
  Open();
  Session->SetProgressSteps(4);  // 25 %
  std::vector<std::pair<Integer, Integer>> sent, received;
  Session->SetSendProgressHandler([&](Integer Bytes, Integer Percent) { sent.emplace_back(Bytes, Percent); });
  Session->SetReceiveProgressHandler([&](Integer Bytes, Integer Percent) { received.emplace_back(Bytes, Percent); });
  const std::string big(300000, 'q');
  Server.PushReply(TServerReply{0, {big}});
  // Request takes and releases the lock itself. This outer hold keeps its release from being the
  // last one, which would shrink the reply buffer before the checks below.
  Session->Lock();  // the reply is read while the lock is held
  EXPECT_EQ(0, Request({big}));
  EXPECT_EQ(big.size(), static_cast<size_t>(Connection->NextReplyItemLength()));
  EXPECT_GT(Connection->Packet().ReplyCapacity(), 65536);
  Session->Unlock();
  // Once the outermost holder lets go, the buffers are small again.
  EXPECT_EQ(65536, Connection->Packet().ReplyCapacity());
  ASSERT_EQ(1u, Server.RequestsOf(kTestRequest).size());
  EXPECT_EQ(big, Server.RequestsOf(kTestRequest)[0].Items.at(0));
  for (const auto* list : {&sent, &received}) {
    ASSERT_GE(list->size(), 3u);
    EXPECT_EQ(std::make_pair(0, 0), list->front());
    EXPECT_EQ(100, list->back().second);
    // The bytes are those of the packet and not of the item, so the header and the item's length
    // push the total above 300000.
    EXPECT_GT(list->back().first, 300000);
    for (size_t i = 1; i < list->size(); ++i) {
      // The final report is exempt from the step size, since it comes at 100 wherever the one
      // before it stood: 78 to 100 is a gap of 22 and still right.
      if (i + 1 < list->size()) {
        EXPECT_GE((*list)[i].second - (*list)[i - 1].second, 25);
      }
      EXPECT_GT((*list)[i].first, (*list)[i - 1].first);
    }
  }
  // A keep-alive in progress raises no progress.
  sent.clear();
  Session->PingPending = true;
  Server.PushReply(TServerReply());
  EXPECT_EQ(0, Request({big}));
  EXPECT_TRUE(sent.empty());
  Session->PingPending = false;
}

// A lost connection: a request whose send failed is sent again once after a reconnect; one whose reply was
// lost is not, since the server may have run it.
TEST_F(RemoteConnectionTest, OnlyARequestWhoseOwnSendFailedIsSentAgain) {
  Open();
  // 8 MiB, so much that the client is still sending when the server drops the connection; a small
  // request could leave whole and would then count as a lost reply.
  const std::string big(8 << 20, 'a');
  TServerStep drop;
  drop.Action = TServerStep::saDropDuringRequest;
  Server.Push(drop);
  Server.PushReply(TServerReply{0, {Text("done")}});
  EXPECT_EQ(0, Request({big}));
  EXPECT_EQ(2, Server.Connections());
  EXPECT_EQ(1u, Server.RequestsOf(REQUEST_RECONNECT).size());
  // The reconnect names the server session 9 from the first connect, which is how the login
  // survives without being repeated.
  EXPECT_EQ(IntegerItem(9), Server.RequestsOf(REQUEST_RECONNECT)[0].Items.at(1));
  ASSERT_EQ(1u, Server.RequestsOf(kTestRequest).size());  // the cut one was never whole
  EXPECT_EQ(big, Server.RequestsOf(kTestRequest)[0].Items.at(0));
  EXPECT_EQ(2, Server.RequestsOf(kTestRequest)[0].Connection);
  EXPECT_TRUE(Session->LoggedIn());

  TServerStep lost;
  // Here the server takes in the whole request and then closes, so the record grows to 2 although
  // the client sees an error.
  lost.Action = TServerStep::saDropBeforeReply;
  Server.Push(lost);
  EXPECT_EQ(11276, ErrorOf([&] { Request({Text("append")}); }));
  EXPECT_EQ(2u, Server.RequestsOf(kTestRequest).size());
  EXPECT_EQ(2, Server.Connections());  // no reconnect, no second send
  EXPECT_FALSE(Session->Connected());

  // The next request reconnects first; the session on the server is the same.
  Server.PushReply(TServerReply());
  EXPECT_EQ(0, Request({Text("next")}));
  EXPECT_EQ(3, Server.Connections());
  EXPECT_EQ(2u, Server.RequestsOf(REQUEST_RECONNECT).size());
}

TEST_F(RemoteConnectionTest, ADeclinedReconnectAbortsAndStopAskingEndsTheQuestions) {
  Open();
  Integer asked = 0;
  bool stop = false;
  Session->SetReconnectHandler([&](bool& Continue, bool& StopAsking) {
    ++asked;
    Continue = false;
    StopAsking = stop;
  });
  struct TCase {
    bool StopAsking;
    Integer Questions;  // after two requests on a lost connection
  };
  for (const TCase& c : {TCase{false, 2}, TCase{true, 1}}) {
    SCOPED_TRACE(c.StopAsking);
    // Counted afresh for each case: two requests give two questions, or one when the first answer
    // also ends the asking.
    asked = 0;
    stop = c.StopAsking;
    Session->Disconnect();
    // The tests expect -1 where an operation is aborted by a handler's answer, as against a
    // positive engine error code.
    EXPECT_EQ(-1, ErrorOf([&] { Request({}); }));
    EXPECT_EQ(-1, ErrorOf([&] { Request({}); }));
    EXPECT_EQ(c.Questions, asked);
  }
  EXPECT_EQ(1, Server.Connections());
}

// Hostile or damaged replies end in an engine error within the wait, with the reply buffer left small.
TEST_F(RemoteConnectionTest, HostileRepliesEndInAnEngineErrorWithBoundedMemory) {
  const TSignatureDigest d = Engine.SignatureDigest();
  TSignatureDigest foreign = d;
  // One flipped bit is enough to make the signature that of another engine.
  foreign[0] ^= 1;
  // Builds a packet by hand: digest, length, compression byte, two zero bytes, payload length,
  // payload. Length is what the packet claims and Size is how many bytes are really sent, so the
  // two can be made to disagree.
  auto raw = [&](const TSignatureDigest& Digest, Integer Length, Byte Compression, Integer PayloadLength,
                 const TBytes& Payload, size_t Size) {
    TBytes out(Digest.begin(), Digest.end());
    // Lowest byte first. The cast to unsigned makes the shift well defined for negative lengths;
    // -32 goes out as E0 FF FF FF.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(static_cast<LongWord>(Length) >> (8 * i)));
    out.push_back(Compression);
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(static_cast<LongWord>(PayloadLength) >> (8 * i)));
    out.insert(out.end(), Payload.begin(), Payload.end());
    // Pads with zeros or cuts off: the stalling case claims 64 bytes and sends 30.
    out.resize(Size, 0);
    return out;
  };
  TBytes zeros(8 << 20, 0), bomb;
  ASSERT_TRUE(ZlibCompress(zeros.data(), static_cast<Integer>(zeros.size()), 9, bomb));
  // Header of 27 bytes plus payload, rounded up to a multiple of 8. A payload of 100 gives (27 +
  // 100 + 7) / 8 * 8 = 128.
  const Integer bombLength = (27 + static_cast<Integer>(bomb.size()) + 7) / 8 * 8;
  // An item that claims 100 bytes and is followed by 2, inside a payload whose own length of 6 is
  // correct.
  const TBytes overrun = {100, 0, 0, 0, 'x', 'y'};
  struct TCase {
    const char* Name;
    TBytes Bytes;
    Integer Expected;
  };
  // Each case breaks one rule and keeps the others. 0x7FFFFFF8, for instance, is a multiple of 8
  // and fails by its size, while 33 is small and fails by its alignment. Bad framing gives 11276;
  // sound framing with bad contents gives 15002.
  const TCase cases[] = {
      {"bad digest", raw(foreign, 32, 0, 0, {}, 32), 11276},
      {"short length", raw(d, 16, 0, 0, {}, 32), 11276},
      {"huge length", raw(d, 0x7FFFFFF8, 0, 0, {}, 64), 11276},
      {"unaligned length", raw(d, 33, 0, 0, {}, 40), 11276},
      {"negative length", raw(d, -32, 0, 0, {}, 32), 11276},
      {"negative payload length", raw(d, 32, 0, -4, {}, 32), 11276},
      {"payload past the packet", raw(d, 40, 0, 64, {}, 40), 11276},
      {"decompression bomb", raw(d, bombLength, 9, static_cast<Integer>(bomb.size()), bomb, bombLength), 15002},
      {"item overrun", raw(d, 40, 0, 6, overrun, 40), 15002},
      {"peer stalls mid-packet", raw(d, 64, 0, 0, {}, 30), 11276},
  };
  Connection->SetWaitSlice(100);
  // 1 MiB, well below the 8 MiB the compressed zeros unpack to, so that case has to stop at the
  // limit.
  Connection->Packet().MaxReplyLength = 1 << 20;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open();
    TServerStep step;
    step.Action = TServerStep::saRaw;
    step.Raw = c.Bytes;
    Server.Push(step);
    EXPECT_EQ(c.Expected, ErrorOf([&] {
                Request({});
                // The overrun packet is consistent as a packet, so its item has to be read for the
                // bad length to matter. Where Request throws already, this line is not reached.
                Connection->ReadReplyItem(nullptr);
              }));
    EXPECT_LE(Connection->Packet().ReplyCapacity(), 65536);
    // The server's end waits for the client to let go.
    Session->Disconnect();
  }
  // The session is whole after all of them.
  Open();
  Server.PushReply(TServerReply{0, {Text("fine")}});
  EXPECT_EQ(0, Request({}));
}

// A peer that stops answering: the time-out handler decides; declined, the operation aborts.
TEST_F(RemoteConnectionTest, AStalledServerAsksTheTimeOutHandlerAndADeclineAborts) {
  Open();
  Connection->SetWaitSlice(50);
  Integer asked = 0;
  Session->SetTimeoutHandler([&](bool& StayConnected) {
    ++asked;
    // Stays for the first two questions and declines the third, which gives the count of 3 below.
    StayConnected = asked < 3;
  });
  TServerStep stall;
  stall.Action = TServerStep::saRaw;  // nothing at all
  Server.Push(stall);
  EXPECT_EQ(-1, ErrorOf([&] { Request({}); }));
  EXPECT_EQ(3, asked);
  EXPECT_FALSE(Session->Connected());
  EXPECT_EQ(1u, Server.RequestsOf(kTestRequest).size());  // an abort sends nothing again
}

TEST_F(RemoteConnectionTest, TheTraceSeesConnectRequestsRepliesAndTheDisconnect) {
  std::vector<TTraceRecord> records;
  Session->RemoteTrace = true;
  Session->RemoteHost = "localhost";
  Session->SetTraceHandler([&](const TTraceRecord& R) {
    records.push_back(R);
    // The record is stored before the throw, so the test can check both that the events arrive and
    // that the operations go on regardless.
    throw Exception("a failing trace handler changes nothing");
  });
  Open();
  Session->Logout();
  struct TExpected {
    Byte Kind;
    const char* RequestName;
    Word ReplyCode;
  };
  // Kind 0 is the connect, 3 a request, 4 a reply and 2 the disconnect. No reply follows the
  // logout, because the client does not wait for one.
  const TExpected expected[] = {{0, "", 0},
                                {3, "REQUEST_CONNECTPARAMS", 0},
                                {4, "", 0},
                                {3, "REQUEST_LOGIN", 0},
                                {4, "", 0},
                                {3, "REQUEST_LOGOUT", 0},
                                {2, "", 0}};
  ASSERT_EQ(std::size(expected), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].Kind, records[i].EventKind);
    EXPECT_EQ(expected[i].RequestName, GetShortString(records[i].RequestName));
    EXPECT_EQ("localhost", GetShortString(records[i].RemoteHost));
    EXPECT_EQ(Server.Port(), records[i].RemotePort);
    if (records[i].EventKind == 3) {
      EXPECT_EQ(0, records[i].RequestSize % 8);
    }
    if (records[i].EventKind == 4) {
      EXPECT_EQ(TEngineErrors::GetErrorName(0), GetShortString(records[i].ReplyName));
    }
  }
  EXPECT_EQ(REQUEST_LOGIN, records[3].RequestCode);

  // A logout that cannot be sent is traced, not raised.
  records.clear();
  Open();
  Session->SetReconnectHandler([](bool& Continue, bool&) { Continue = false; });
  // Drops the connection beneath the session, which still counts as logged in. Logout therefore
  // tries to send, needs a reconnect, and the handler declines it.
  Connection->Disconnect();
  // Discards the events of the new connect, login and disconnect, so that the logout's single
  // record stands at index 0.
  records.clear();
  Session->Logout();
  ASSERT_EQ(1u, records.size());
  // The failure is traced as a reply event that carries the code and name of the request it
  // belongs to.
  EXPECT_EQ(4, records[0].EventKind);
  EXPECT_EQ(REQUEST_LOGOUT, records[0].RequestCode);
  EXPECT_EQ("REQUEST_LOGOUT", GetShortString(records[0].RequestName));
  EXPECT_NE("", GetShortString(records[0].ReplyName));
  EXPECT_FALSE(Session->LoggedIn());
}

TEST_F(RemoteConnectionTest, TheKeepAliveSendsAPingWithoutWaitingAndRunsOnlyWhileLoggedIn) {
  Session->RemotePing = true;
  Session->Connect();
  EXPECT_FALSE(Connection->Pinging());
  Session->Login();
  EXPECT_TRUE(Connection->Pinging());
  // A new interval while the keep-alive runs must not stop it.
  Connection->SetRemotePingInterval(30);
  EXPECT_TRUE(Connection->Pinging());
  Session->PingPending = true;
  Connection->SendPing();
  EXPECT_FALSE(Session->PingPending);
  // SendPing returns without a reply, so the test has to wait for the server to have seen the
  // request.
  ASSERT_TRUE(Server.WaitForRequests(REQUEST_PING, 1, 3000));
  EXPECT_TRUE(Server.RequestsOf(REQUEST_PING)[0].Items.empty());
  // No reply was left behind: the next exchange reads its own.
  Server.PushReply(TServerReply{0, {Text("after ping")}});
  EXPECT_EQ(0, Request({}));
  // The 10 characters of "after ping": the exchange got its own reply and not one belonging to the
  // ping.
  EXPECT_EQ(10, Connection->NextReplyItemLength());
  Connection->SetRemotePing(false);
  EXPECT_FALSE(Connection->Pinging());
  Connection->SetRemotePing(true);
  EXPECT_TRUE(Connection->Pinging());
  Session->Logout();
  EXPECT_FALSE(Connection->Pinging());
}

TEST_F(RemoteConnectionTest, PasswordsGoToTheServer) {
  Open();
  Session->AddPassword("first");
  Session->RemovePassword("first");
  Session->RemoveAllPasswords();
  const std::vector<Word> codes = Codes();
  ASSERT_GE(codes.size(), 3u);
  // Compared from the end of the record, since connect and login come first. The three codes
  // follow the order of the calls: add, remove, remove all.
  EXPECT_EQ((std::vector<Word>{80, 90, 100}), std::vector<Word>(codes.end() - 3, codes.end()));
  EXPECT_EQ(std::vector<std::string>{"first"}, Server.RequestsOf(REQUEST_ADDPASSWORD)[0].Items);
  EXPECT_TRUE(Session->Passwords().empty());
}

}  // namespace

namespace {

TEST_F(RemoteConnectionTest, DatabasesOpenAndCloseOnTheServerAndACloseFailureIsOnlyTraced) {
  Open();
  std::vector<TTraceRecord> records;
  Session->SetTraceHandler([&](const TTraceRecord& R) { records.push_back(R); });
  // The reply to an open is the handle and then the read-only flag; 77 has to come back in each
  // later request for this database.
  Server.PushReply(TServerReply{0, {IntegerItem(77), ByteItem(0)}});
  TDataDirectory* shop = Session->OpenDataDirectory("Shop", "", true);
  ASSERT_NE(nullptr, shop);
  EXPECT_EQ(77u, shop->RemoteHandle);
  EXPECT_EQ((std::vector<std::string>{"Shop", ByteItem(1)}), Server.RequestsOf(REQUEST_OPENDATADIR).at(0).Items);

  Server.PushReply(TServerReply{0, {ByteItem(1)}});
  EXPECT_TRUE(Session->RemoteTableExists(77, "Orders"));
  EXPECT_EQ((std::vector<std::string>{IntegerItem(77), "Orders"}), Server.RequestsOf(REQUEST_TABLEEXISTS).at(0).Items);

  // The server refuses the close: the database goes anyway and the trace has the failure.
  Session->RemoteTrace = true;
  Server.PushReply(TServerReply{11294, {"", "Shop", "", "", "", "", "", "", IntegerItem(0), IntegerItem(0)}});
  EXPECT_NO_THROW(Session->CloseDataDirectory(shop));
  EXPECT_TRUE(Session->Databases().empty());
  EXPECT_EQ(std::vector<std::string>{IntegerItem(77)}, Server.RequestsOf(REQUEST_CLOSEDATADIR).at(0).Items);
  bool traced = false;
  // Searched for and not indexed, because the trace also holds the other events of the close.
  for (const TTraceRecord& r : records) traced = traced || (r.RequestCode == REQUEST_CLOSEDATADIR && r.ReplyCode == 11294);
  EXPECT_TRUE(traced);
  // The connection is still in step.
  Server.PushReply(TServerReply{0, {Text("next")}});
  // Would fail if items of the refused close were still waiting to be read.
  EXPECT_EQ(0, Request({}));
}

}  // namespace

namespace {

// What a session sends reaches the server whole however it is packed; the server's replies come back alike.
TEST_F(RemoteConnectionTest, RequestsTravelPackedAndEncipheredAsTheSessionIsSet) {
  struct TCase {
    const char* Name;
    Byte Compression;
    bool Encryption;
    Byte ExpectedByte;  // for a payload of 5000 bytes against a server of 42800
  };
  const TCase cases[] = {{"plain", 0, false, 0},
                         {"packed", 6, false, 6},
                         {"enciphered and packed", 6, true, 6},
                         {"enciphered at level 1", 1, true, 1}};
  // 4996 bytes and the 4 of the item's length make the payload of 5000.
  const std::string item(4996, 'k');
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The settings change while disconnected, since the connect request is what tells the server
    // whether the session enciphers.
    Session->Disconnect();
    Session->SetRemoteEncryption(c.Encryption);
    Session->RemoteCompression = c.Compression;
    Open();
    Server.PushReply(TServerReply{0, {Text("reply")}});
    ASSERT_EQ(0, Request({item}));
    EXPECT_EQ(5, Connection->NextReplyItemLength());
    const TServerRequest seen = Server.RequestsOf(kTestRequest).back();
    EXPECT_EQ(c.ExpectedByte, seen.Compression);
    EXPECT_EQ(c.Encryption, seen.Encrypted);
    EXPECT_EQ(std::vector<std::string>{item}, seen.Items);
  }
}

TEST_F(RemoteConnectionTest, AChangedSettingIsSentAgainOnlyWhileLoggedIn) {
  Session->Connect();
  // Kept in the session but not sent: connected is not enough, the session has to be logged in.
  Session->SetLockRetryCount(3);
  EXPECT_TRUE(Server.RequestsOf(REQUEST_SESSIONPARAMS).empty());
  Session->Login();
  Session->SetLockRetryCount(4);
  Session->SetLockRetryCount(4);  // no change, nothing sent
  Session->SetProgressSteps(10);
  const std::vector<TServerRequest> sent = Server.RequestsOf(REQUEST_SESSIONPARAMS);
  // One for the 4 and one for the 10; the repeated 4 adds none, and neither does the login. Each
  // request carries the whole list of settings, hence the different indexes below.
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(ByteItem(4), sent[0].Items.at(2));
  EXPECT_EQ(WordItem(10), sent[1].Items.at(5));
}

}  // namespace
