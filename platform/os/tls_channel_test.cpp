/*
 * Exercises the TLS contexts and streams through TTcpSocket and TTcpServer over real loopback
 * connections. Server handlers run beside the test's own thread, so what they share with it is
 * atomic or kept under a lock. The tests cover which certificates a client accepts, a record
 * already held in memory when it is asked for, and a handshake that gets no answer. Time limits
 * bound the waits, so a fault shows as a failed expectation and not as a hang.
 */
#include "platform/os/tls_channel.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/mailnet/testing/test_server_support.h"
#include "platform/os/tcp_server.h"

namespace {

// A TLS echo server on loopback with the given certificate; its connections' handshake outcomes are counted.
class TTlsEcho {
 public:
  explicit TTlsEcho(const std::pair<std::string, std::string>& Certificate) {
    AnsiString error;
    FContext = TTlsContext::ForServer(Certificate.first, Certificate.second, error);
    EXPECT_TRUE(FContext) << error;
    // Port 0 lets the system choose a free port, which Port() then reports, so several of these
    // servers can run at once.
    EXPECT_TRUE(FServer.Open("127.0.0.1", 0, [this](TTcpServerConnection& C) {
      TTcpSocket& s = C.Socket();
      // The host is empty because Make does not look at it on the server's side.
      if (!s.StartTls(*FContext, "", 2000)) {
        ++Refused;
        return;
      }
      char buffer[256];
      while (s.WaitReadable(2000) == TTcpSocket::srDone) {
        Integer got = 0;
        if (s.Receive(buffer, sizeof buffer, got) != TTcpSocket::srDone) return;
        // A receive can be done with no bytes to show for it; then nothing is echoed and the loop
        // waits again.
        if (got > 0 && s.SendAll(buffer, got, 2000) != TTcpSocket::srDone) return;
      }
    }));
  }
  Integer Port() const { return FServer.Port(); }
  std::atomic<Integer> Refused{0};

 private:
  // Declared before FServer and so destroyed after it: the handlers use this context.
  std::unique_ptr<TTlsContext> FContext;
  TTcpServer FServer;
};

std::unique_ptr<TTlsContext> ClientContext(const std::string& CAFile) {
  AnsiString error;
  std::unique_ptr<TTlsContext> context = TTlsContext::ForClient(CAFile, error);
  // An ASSERT cannot be used in a function that returns a value, so after a failure the caller
  // gets a null pointer.
  EXPECT_TRUE(context) << error;
  return context;
}

// The first server's one certificate must pass both as a name and as a numeric address, which
// takes both branches of Make. The self-signed one has the right name, so only its missing CA can
// have it refused.
TEST(TlsChannelTest, TheClientTakesOnlyACertificateOfItsCAForTheHostItAskedFor) {
  const std::string ca = TestCAFile();
  TTlsEcho localhost(TestServerCertificate("localhost"));
  TTlsEcho elsewhere(TestServerCertificate("elsewhere.test"));
  TTlsEcho selfSigned(TestSelfSignedCertificate("localhost"));
  struct TCase {
    const char* Name;
    TTlsEcho& Server;
    const char* Host;
    bool Taken;
  };
  const TCase cases[] = {
      {"the name", localhost, "localhost", true},
      {"the numeric address", localhost, "127.0.0.1", true},
      {"a certificate for another host", elsewhere, "localhost", false},
      {"another address than the certificate's", elsewhere, "127.0.0.1", false},
      {"a certificate no CA signed", selfSigned, "localhost", false},
  };
  std::unique_ptr<TTlsContext> client = ClientContext(ca);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTcpSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", c.Server.Port(), 2000));
    EXPECT_EQ(c.Taken, socket.StartTls(*client, c.Host, 2000)) << socket.TlsError();
    EXPECT_EQ(c.Taken, socket.Connected());
    if (!c.Taken) {
      // Outcome puts this word in its text for a failed verification, so a refusal for some other
      // reason, such as a time-out, does not pass for one.
      EXPECT_NE(AnsiString::npos, socket.TlsError().find("certificate")) << socket.TlsError();
      continue;
    }
    const std::string text = "through TLS";
    ASSERT_EQ(TTcpSocket::srDone, socket.SendAll(text.data(), static_cast<Integer>(text.size()), 2000));
    std::string back(text.size(), '\0');
    Integer got = 0;
    EXPECT_EQ(TTcpSocket::srDone, socket.ReceiveAll(&back[0], static_cast<Integer>(back.size()), 2000, got));
    EXPECT_EQ(text, back);
  }
  // A CA file that cannot be read is an error, not the system's roots in its place.
  AnsiString error;
  EXPECT_FALSE(TTlsContext::ForClient("/nonexistent/ca.pem", error));
  EXPECT_NE(AnsiString::npos, error.find("/nonexistent/ca.pem"));
}

// Two records that come together are read in one go from the connection: the second is waited for as there,
// not on the descriptor, which holds nothing more.
TEST(TlsChannelTest, ARecordThatCameWithAnEarlierOneIsReadWithoutWaiting) {
  AnsiString error;
  const auto certificate = TestServerCertificate("localhost");
  std::unique_ptr<TTlsContext> serverContext = TTlsContext::ForServer(certificate.first, certificate.second, error);
  ASSERT_TRUE(serverContext) << error;
  std::mutex lock;
  std::condition_variable changed;
  bool sent = false;
  bool done = false;
  // Declared after the lock, the condition and the flags, so it is destroyed before the things its
  // handler refers to.
  TTcpServer server;
  ASSERT_TRUE(server.Open("127.0.0.1", 0, [&](TTcpServerConnection& C) {
    TTcpSocket& s = C.Socket();
    if (!s.StartTls(*serverContext, "", 2000)) return;
    // Two writes, two records, both on their way before the client reads.
    const bool written =
        s.SendAll("abc", 3, 2000) == TTcpSocket::srDone && s.SendAll("defg", 4, 2000) == TTcpSocket::srDone;
    std::unique_lock<std::mutex> guard(lock);
    // If a write failed this stays false, and the client's wait below runs out and fails the test.
    sent = written;
    changed.notify_all();
    // Keeps the connection open and silent. A close would make the descriptor readable and could
    // hide a client that waits on it wrongly.
    changed.wait_for(guard, std::chrono::seconds(5), [&] { return done; });
  }));
  std::unique_ptr<TTlsContext> client = ClientContext(TestCAFile());
  TTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), 2000));
  ASSERT_TRUE(socket.StartTls(*client, "localhost", 2000)) << socket.TlsError();
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return sent; }));
  }
  char buffer[8] = {};
  Integer got = 0;
  // Takes 3 of the 7 bytes sent, exactly the first record.
  EXPECT_EQ(TTcpSocket::srDone, socket.ReceiveAll(buffer, 3, 2000, got));
  EXPECT_EQ("abc", std::string(buffer, 3));
  // The server sends nothing more, so a wait on the descriptor would use up these 300 ms and fail.
  EXPECT_EQ(TTcpSocket::srDone, socket.ReceiveAll(buffer, 4, 300, got));
  EXPECT_EQ("defg", std::string(buffer, 4));
  {
    std::lock_guard<std::mutex> guard(lock);
    // Set under the lock, so the handler cannot miss it between testing the flag and going to
    // sleep.
    done = true;
  }
  changed.notify_all();
}

TEST(TlsChannelTest, AHandshakeThePeerNeverAnswersEndsAtItsTimeOut) {
  // A listener that never takes the connection out of its queue: the client's hello goes unanswered.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0 from the initialisation, so bind picks a free one and getsockname below
  // fetches it.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
  // The kernel completes TCP connections for a listening socket without an accept, so Connect
  // succeeds and only the TLS handshake is left hanging.
  ASSERT_EQ(0, ::listen(silent, 1));
  ASSERT_EQ(0, ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
  std::unique_ptr<TTlsContext> client = ClientContext(TestCAFile());
  TTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", ntohs(address.sin_port), 2000));
  EXPECT_FALSE(socket.StartTls(*client, "localhost", 200));
  EXPECT_FALSE(socket.Connected());
  // The text must name the time-out, which tells this end from a refused certificate or a closed
  // connection.
  EXPECT_NE(AnsiString::npos, socket.TlsError().find("time-out")) << socket.TlsError();
  ::close(silent);
}

}  // namespace
