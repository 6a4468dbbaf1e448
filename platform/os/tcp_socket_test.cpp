#include "platform/os/tcp_socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A loopback listener on a free port; Accept hands back the server end of one connection.
class TListener {
 public:
  TListener() {
    FHandle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(FHandle, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(FHandle, 4) != 0) std::abort();
    socklen_t len = sizeof(a);
    ::getsockname(FHandle, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
  }
  ~TListener() { Close(); }
  void Close() {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
  }
  int Accept() { return ::accept(FHandle, nullptr, nullptr); }
  Integer Port() const { return FPort; }

 private:
  int FHandle = -1;
  Integer FPort = 0;
};

// A client socket connected to a loopback listener, with the server end of the connection.
struct TConnection {
  explicit TConnection(const AnsiString& Host = "127.0.0.1") {
    if (!Client.Connect(Host, Listener.Port(), 2000)) std::abort();
    Peer = Listener.Accept();
    if (Peer < 0) std::abort();
  }
  ~TConnection() { ClosePeer(); }
  void ClosePeer() {
    if (Peer >= 0) ::close(Peer);
    Peer = -1;
  }
  TListener Listener;
  TTcpSocket Client;
  int Peer = -1;
};

void WriteFully(int Handle, const std::string& Bytes) {
  size_t done = 0;
  while (done < Bytes.size()) {
    ssize_t n = ::send(Handle, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

TEST(TcpSocketTest, ConnectFailsOnRefusedPortAndUnknownHost) {
  Integer port;
  {
    TListener closed;
    port = closed.Port();
  }
  TTcpSocket s;
  EXPECT_FALSE(s.Connect("127.0.0.1", port, 2000));
  EXPECT_EQ(ECONNREFUSED, s.LastError());
  EXPECT_FALSE(s.Connected());
  EXPECT_FALSE(s.Connect("127.0.0.1", 0, 2000));
  EXPECT_FALSE(s.Connect("no-such-host.invalid", 12005, 2000));
  EXPECT_NE(0, s.LastError());
}

// Pieces the server writes apart arrive as one whole; a byte short of the whole, a stalled peer, ends in a
// time-out that keeps the connection, and a peer that closes mid-read ends it with the count read so far.
TEST(TcpSocketTest, ReceiveAllJoinsPiecesAndReportsStallAndClose) {
  TConnection c("localhost");
  TTcpSocket& s = c.Client;
  int peer = c.Peer;
  std::thread writer([peer] {
    WriteFully(peer, "abc");
    WriteFully(peer, "defg");
    WriteFully(peer, "hij");
  });
  char buffer[16] = {};
  Integer got = 0;
  EXPECT_EQ(TTcpSocket::srDone, s.ReceiveAll(buffer, 10, 2000, got));
  writer.join();
  EXPECT_EQ(10, got);
  EXPECT_EQ("abcdefghij", std::string(buffer, 10));

  WriteFully(peer, "xy");
  EXPECT_EQ(TTcpSocket::srTimeout, s.ReceiveAll(buffer, 3, 50, got));
  EXPECT_EQ(2, got);
  EXPECT_TRUE(s.Connected());

  c.ClosePeer();
  EXPECT_EQ(TTcpSocket::srClosed, s.ReceiveAll(buffer, 4, 2000, got));
  EXPECT_EQ(0, got);
  EXPECT_FALSE(s.Connected());
}

// A receive takes what has come in one call: what it did not hand out is read, peeked at and waited for as
// bytes that are there, not as a connection that is silent.
TEST(TcpSocketTest, BytesTakenWithAnEarlierReceiveAreThereForTheNextOnes) {
  TConnection c;
  TTcpSocket& s = c.Client;
  WriteFully(c.Peer, "abcdefg");
  char buffer[16] = {};
  Integer got = 0;
  ASSERT_EQ(TTcpSocket::srDone, s.ReceiveAll(buffer, 3, 2000, got));
  EXPECT_EQ("abc", std::string(buffer, 3));
  EXPECT_EQ(TTcpSocket::srDone, s.WaitReadable(0));
  char first = 0;
  EXPECT_EQ(TTcpSocket::srDone, s.Peek(&first, 1, got));
  EXPECT_EQ('d', first);
  EXPECT_EQ(TTcpSocket::srDone, s.ReceiveAll(buffer, 4, 300, got));
  EXPECT_EQ("defg", std::string(buffer, 4));
  EXPECT_EQ(TTcpSocket::srTimeout, s.WaitReadable(0));
  c.ClosePeer();
  EXPECT_EQ(TTcpSocket::srClosed, s.ReceiveAll(buffer, 1, 2000, got));
  EXPECT_FALSE(s.Connected());
}

TEST(TcpSocketTest, SendAllDeliversALargeBufferAndFailsOnceThePeerIsGone) {
  TConnection c;
  TTcpSocket& s = c.Client;
  int peer = c.Peer;
  std::vector<Byte> data(3 * 1024 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(i * 7);
  std::vector<Byte> seen;
  std::thread reader([peer, &seen, size = data.size()] {
    std::vector<Byte> chunk(65536);
    while (seen.size() < size) {
      ssize_t n = ::recv(peer, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      seen.insert(seen.end(), chunk.begin(), chunk.begin() + n);
    }
  });
  EXPECT_EQ(TTcpSocket::srDone, s.SendAll(data.data(), static_cast<Integer>(data.size()), 2000));
  reader.join();
  EXPECT_EQ(data, seen);

  c.ClosePeer();
  // The first write after the peer's close may still be taken by the local stack; the reset ends the next.
  TTcpSocket::TResult r = TTcpSocket::srDone;
  for (int i = 0; i < 50 && r == TTcpSocket::srDone; ++i) r = s.SendAll(data.data(), 65536, 2000);
  EXPECT_NE(TTcpSocket::srDone, r);
  EXPECT_FALSE(s.Connected());
}

// A peer that reads nothing fills both buffers: the send gives up after its wait instead of hanging.
TEST(TcpSocketTest, SendAllToAStalledPeerEndsInTheTimeOut) {
  TConnection c;
  TTcpSocket& s = c.Client;
  std::vector<Byte> data(64 * 1024 * 1024);
  EXPECT_EQ(TTcpSocket::srError, s.SendAll(data.data(), static_cast<Integer>(data.size()), 100));
  EXPECT_EQ(ETIMEDOUT, s.LastError());
  EXPECT_FALSE(s.Connected());
}

}  // namespace
