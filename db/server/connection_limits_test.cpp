// Hostile clients against what the server has to give: password guessing, connections that never log in,
// packets that announce more than they bring or bring it a byte at a time, and more connections than the
// process has descriptors for. Each client here is a raw one that speaks the packet format by hand.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/server_test_support.h"
#include "platform/mailnet/testing/test_server_support.h"

namespace {

using namespace server_test;
using TClock = std::chrono::steady_clock;

Integer MillisecondsSince(TClock::time_point Start) {
  return static_cast<Integer>(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count());
}

class ConnectionLimitsTest : public ServerFixture {
 protected:
  Word LoginFrom(const AnsiString& User, const AnsiString& Password) {
    TRawClient client(Engine, Port());
    EXPECT_NE(0u, client.Connect());
    return client.Login(User, Password);
  }
  size_t Logged(const char* Message) const { return Log.WithMessage(Message).size(); }
};

TEST_F(ConnectionLimitsTest, RefusedLoginsHoldUpTheirUserAndAddressForGrowingBoundedDelays) {
  TEngineServerSettings settings;
  settings.LoginDelayMs = 1000;
  settings.MaxLoginDelayMs = 4000;
  MakeServer(true, settings);
  ASSERT_TRUE(Server->Configuration().AddUser("Ann", "pw", "", false, 10));
  // The delays the server is set to: 1 s after the first refusal, doubling up to 4 s.
  const double delays[] = {1, 2, 4, 4};
  for (double delay : delays) {
    SCOPED_TRACE(delay);
    const size_t checked = Logged("Invalid login");
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("Ann", "a guess"));
    EXPECT_EQ(checked + 1, Logged("Invalid login"));
    // Until the delay has passed not even the right password is looked at: the try is refused and logged.
    Clock.AddSeconds(delay - 0.1);
    const size_t held = Logged("Login delayed after refused logins");
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("Ann", "pw"));
    EXPECT_EQ(held + 1, Logged("Login delayed after refused logins"));
    EXPECT_EQ(checked + 1, Logged("Invalid login"));
    // Another user from the same address is not held up.
    EXPECT_EQ(0, LoginFrom("guest", "secret"));
    Clock.AddSeconds(0.2);
  }
  // Once the last delay has passed, the right password works.
  EXPECT_EQ(0, LoginFrom("Ann", "pw"));
  // A login that passed forgets the refusals: the next wrong guess starts again at the first delay.
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("Ann", "a guess"));
  Clock.AddSeconds(1.1);
  EXPECT_EQ(0, LoginFrom("Ann", "pw"));
}

TEST_F(ConnectionLimitsTest, AnAddressTryingManyUserNamesIsHeldUpForEveryUserForGrowingDelays) {
  TEngineServerSettings settings;
  settings.LoginDelayMs = 1000;
  settings.MaxLoginDelayMs = 4000;
  settings.AddressLoginRefusals = 3;
  MakeServer(true, settings);
  // Below the address's count each name is tried once and checked, and a real user is let in.
  for (const char* user : {"u1", "u2"}) EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom(user, "a guess"));
  EXPECT_EQ(0, LoginFrom("guest", "secret"));
  // The third refusal holds up the address, whoever it tries as: not even the right password is looked at.
  const double delays[] = {1, 2, 4};
  std::string fresh = "u3";
  for (double delay : delays) {
    SCOPED_TRACE(delay);
    const size_t checked = Logged("Invalid login");
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom(fresh, "a guess"));
    EXPECT_EQ(checked + 1, Logged("Invalid login"));
    fresh += "x";
    Clock.AddSeconds(delay - 0.1);
    const size_t held = Logged("Login delayed after refused logins");
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom(fresh, "a guess"));
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("guest", "secret"));
    EXPECT_EQ(held + 2, Logged("Login delayed after refused logins"));
    EXPECT_EQ(checked + 1, Logged("Invalid login"));
    Clock.AddSeconds(0.2);
    // The real user's login does not start the address's count again.
    EXPECT_EQ(0, LoginFrom("guest", "secret"));
  }
}

TEST_F(ConnectionLimitsTest, AFloodOfMadeUpUserNamesDoesNotPushTheGuessedPairOutOfTheBrake) {
  TEngineServerSettings settings;
  settings.LoginDelayMs = 1000;
  settings.MaxLoginDelayMs = 4000;
  settings.AddressLoginRefusals = 0;  // the pairs' table alone
  settings.LoginBrakeEntries = 4;
  MakeServer(true, settings);
  ASSERT_TRUE(Server->Configuration().AddUser("Ann", "pw", "", false, 10));
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("Ann", "a guess"));
  Clock.AddSeconds(1.1);
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("Ann", "another guess"));  // Ann is held up for 2 s
  // Twice as many made-up names as the table keeps, each held up for a shorter time than Ann.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("nobody" + std::to_string(i), "x"));
  Clock.AddSeconds(1.5);
  const size_t held = Logged("Login delayed after refused logins");
  EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("Ann", "pw"));
  EXPECT_EQ(held + 1, Logged("Login delayed after refused logins"));
  Clock.AddSeconds(0.6);
  EXPECT_EQ(0, LoginFrom("Ann", "pw"));
}

TEST_F(ConnectionLimitsTest, FailedReattachesCountAsRefusedLoginsOfTheAddress) {
  TEngineServerSettings settings;
  settings.LoginDelayMs = 1000;
  settings.MaxLoginDelayMs = 4000;
  settings.AddressLoginRefusals = 3;
  MakeServer(true, settings);
  auto owner = std::make_unique<TRawClient>(Engine, Port());
  const LongWord id = owner->Connect();
  ASSERT_EQ(0, owner->Login());
  owner.reset();  // the session waits for its client to come back
  // Session numbers guessed without a password: each miss is refused and counted for the address.
  for (LongWord guess : {id + 1, id + 2, id + 3}) {
    TRawClient guesser(Engine, Port());
    EXPECT_EQ(ROVADA_REMOTECONNECT, guesser.Reconnect(guess));
  }
  EXPECT_EQ(3u, Logged("Re-connection rejected, session not found"));
  // Now held up, the address may not even try the right number, nor log in.
  {
    TRawClient guesser(Engine, Port());
    EXPECT_EQ(ROVADA_REMOTECONNECT, guesser.Reconnect(id));
    EXPECT_EQ(1u, Logged("Login delayed after refused logins"));
    EXPECT_EQ(ROVADA_REMOTEINVLOGIN, LoginFrom("guest", "secret"));
  }
  Clock.AddSeconds(1.1);
  // The refused guest's connection and the owner's are let go of on the server's side in their own time.
  ASSERT_TRUE(AllDetached());
  TRawClient back(Engine, Port());
  EXPECT_EQ(0, back.Reconnect(id));
  EXPECT_EQ(1, Server->GetConnectedCount());
}

TEST_F(ConnectionLimitsTest, ConnectionsThatNeverLogInNeitherCountAgainstTheLimitNorOutstayTheTimeOut) {
  Options.ConnectTimeoutMs = 600;
  MakeServer();
  // Five connections (MaxConnections by default) that connect, ping and never log in.
  std::vector<std::unique_ptr<TRawClient>> squatters;
  for (int i = 0; i < 5; ++i) {
    squatters.push_back(std::make_unique<TRawClient>(Engine, Port()));
    ASSERT_NE(0u, squatters.back()->Connect());
    squatters.back()->Send(REQUEST_PING, {});
  }
  const TClock::time_point start = TClock::now();
  {
    TRawClient client(Engine, Port());
    ASSERT_NE(0u, client.Connect());
    EXPECT_EQ(0, client.Login());
  }
  // Pings do not keep them: each is dropped once the time-out has passed since it came.
  size_t open = squatters.size();
  while (open > 0 && MillisecondsSince(start) < 5000) {
    open = 0;
    for (auto& s : squatters) {
      if (!s->Socket().Connected()) continue;
      s->Send(REQUEST_PING, {});
      if (!s->ClosedWithin(50)) ++open;
    }
  }
  EXPECT_EQ(0u, open);
  EXPECT_GE(MillisecondsSince(start), 400);
  EXPECT_EQ(5u, Logged("Connection closed, no login within the time-out"));

  // The limit still holds for clients that log in. They too must not idle past the short time-out: a round
  // in which one of the five was dropped before the sixth came (a machine slow enough for that) proves
  // nothing, and is tried again. A connection the server still answers after the sixth's reply was still
  // served when the sixth came, as the server closes a connection before it lets go of its session.
  bool conclusive = false;
  for (int round = 0; round < 5 && !conclusive; ++round) {
    ASSERT_TRUE(AllDetached());
    std::vector<std::unique_ptr<TRawClient>> users;
    bool loggedIn = true;
    for (int i = 0; i < 5 && loggedIn; ++i) {
      users.push_back(std::make_unique<TRawClient>(Engine, Port()));
      ASSERT_NE(0u, users.back()->Connect());
      const Word login = users.back()->Login();
      if (login != kConnectionClosed) {
        ASSERT_EQ(0, login);
      }
      loggedIn = login == 0;
    }
    if (!loggedIn) continue;
    TRawClient sixth(Engine, Port());
    const LongWord id = sixth.Connect();
    const Word reply = sixth.LastReply;
    conclusive = std::all_of(users.begin(), users.end(), [](const std::unique_ptr<TRawClient>& u) {
      return u->Exchange(9999, {}) == ROVADA_REMOTEINVREQUEST;
    });
    if (!conclusive) continue;
    EXPECT_EQ(0u, id);
    EXPECT_EQ(ROVADA_REMOTEMAXCONNECT, reply);
  }
  EXPECT_TRUE(conclusive) << "five logged-in clients never stayed connected while a sixth came";
}

TEST_F(ConnectionLimitsTest, APacketBeforeLoginMayNotAnnounceMoreThanALoginNeeds) {
  Options.MaxRequestLength = kDefaultMaxRequestLength;
  Options.ConnectTimeoutMs = 30000;
  MakeServer();
  struct TCase {
    const char* Name;
    bool Connected;  // the announcement comes after the connect exchange
  };
  const TCase cases[] = {{"the first packet", false}, {"the login", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawClient client(Engine, Port());
    if (c.Connected) {
      ASSERT_NE(0u, client.Connect());
    }
    // The 20 bytes of a header that announces 64 MB, and nothing more.
    std::vector<Byte> header = client.Build(REQUEST_LOGIN, {});
    header.resize(20);
    const Integer announced = kDefaultMaxRequestLength - 8;
    std::memcpy(&header[16], &announced, 4);
    client.SendBytes(header);
    const TClock::time_point start = TClock::now();
    EXPECT_TRUE(client.ClosedWithin(10000));
    EXPECT_LT(MillisecondsSince(start), 5000);
  }
}

TEST_F(ConnectionLimitsTest, ARequestTrickledAByteAtATimeIsCutOffAtItsTimeOut) {
  Options.ConnectTimeoutMs = 400;
  MakeServer();
  TRawClient client(Engine, Port());
  ASSERT_NE(0u, client.Connect());
  ASSERT_EQ(0, client.Login());
  const std::vector<Byte> packet = client.Build(REQUEST_SESSIONPARAMS, {std::string(200, 'x')});
  // Each byte comes well within the time-out of the one before it; the whole packet does not.
  const TClock::time_point start = TClock::now();
  bool closed = false;
  for (size_t i = 0; i < packet.size() && !closed; ++i) {
    client.SendBytes({packet[i]});
    closed = client.ClosedWithin(150);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(MillisecondsSince(start), 2000);
}

// ---- Out of descriptors ----

constexpr const char* kChildVariable = "TAVELIN_FEW_DESCRIPTORS";
constexpr rlim_t kDescriptorLimit = 256;
constexpr int kIdleConnections = 300;

// The server of the test below, in a process of its own that may have only 256 descriptors. It tells its
// port on descriptor 3 and runs until descriptor 0 reads its end.
class ConnectionLimitsChild : public ServerFixture {};

TEST_F(ConnectionLimitsChild, ServesWithFewDescriptors) {
  const char* value = std::getenv(kChildVariable);
  if (value == nullptr) GTEST_SKIP() << "started by the out-of-descriptors test only";
  rlimit limit{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
  limit.rlim_cur = kDescriptorLimit;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
  Options.ConnectTimeoutMs = 60000;
  // The parent's test CA signed the certificate: its files come in the variable.
  const std::string files = value;
  TEngineServerSettings settings;
  settings.CertificateFile = files.substr(0, files.find('\n'));
  settings.PrivateKeyFile = files.substr(files.find('\n') + 1);
  MakeServer(true, settings);
  const std::string port = std::to_string(Port()) + "\n";
  ASSERT_EQ(ssize_t(port.size()), ::write(3, port.data(), port.size()));
  ::close(3);
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
}

// The descriptors a process has open.
size_t OpenDescriptors(pid_t Pid) {
  std::error_code ignored;
  size_t count = 0;
  for (auto i = std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", ignored);
       i != std::filesystem::directory_iterator(); i.increment(ignored))
    ++count;
  return count;
}

// The processor time (user and system) a process has used, in milliseconds.
Integer ProcessorMilliseconds(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return static_cast<Integer>(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

TEST_F(ConnectionLimitsTest, OutOfDescriptorsTheServerNeitherSpinsNorShutsOutALegitimateClient) {
  int portPipe[2], endPipe[2];
  ASSERT_EQ(0, pipe2(portPipe, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(endPipe, O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, portPipe[1], 3);
  posix_spawn_file_actions_adddup2(&actions, endPipe[0], 0);
  const auto certificate = TestServerCertificate("localhost");
  const pid_t child = StartChildTest("ConnectionLimitsChild.ServesWithFewDescriptors", kChildVariable,
                                     certificate.first + "\n" + certificate.second, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(portPipe[1]);
  ::close(endPipe[0]);
  ASSERT_NE(0, child);
  struct TEnd {
    int Pipe;
    pid_t Child;
    ~TEnd() {
      ::close(Pipe);
      EXPECT_EQ(0, WaitForChildTest(Child));
    }
  } end{endPipe[1], child};

  std::string portText;
  char c;
  pollfd item{portPipe[0], POLLIN, 0};
  while (::poll(&item, 1, 20000) > 0 && ::read(portPipe[0], &c, 1) == 1 && c != '\n') portText += c;
  ::close(portPipe[0]);
  ASSERT_FALSE(portText.empty());
  const Integer port = std::stoi(portText);

  // Connections that come and say nothing, more than the server has descriptors for.
  std::vector<int> idle;
  for (int i = 0; i < kIdleConnections; ++i) {
    int h = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(h, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(h, reinterpret_cast<sockaddr*>(&address), sizeof address);
    idle.push_back(h);
  }
  struct TClose {
    std::vector<int>& Handles;
    ~TClose() {
      for (int h : Handles) ::close(h);
    }
  } closeIdle{idle};
  // The server takes them until it is out of descriptors.
  const TClock::time_point opened = TClock::now();
  while (OpenDescriptors(child) < kDescriptorLimit - 4 && MillisecondsSince(opened) < 10000) ::poll(nullptr, 0, 10);
  ASSERT_GE(OpenDescriptors(child), kDescriptorLimit - 4);

  const TClock::time_point start = TClock::now();
  const Integer usedBefore = ProcessorMilliseconds(child);
  {
    TRawClient client(Engine, port);
    const bool connected = client.Connect() != 0;
    EXPECT_TRUE(connected);
    if (connected) {
      EXPECT_EQ(0, client.Login());
    }
  }
  EXPECT_LT(MillisecondsSince(start), 10000);
  // A second spent with the connections held: the accept loop waits rather than spins.
  ::poll(nullptr, 0, 1000);
  const Integer window = MillisecondsSince(start);
  EXPECT_LT(ProcessorMilliseconds(child) - usedBefore, window / 3);
}

}  // namespace
