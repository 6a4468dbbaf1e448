/*
 * Runs TTcpServer over loopback, with TTcpSocket clients on the test thread and handlers on the
 * server's connection threads. Servers are opened on port 0 and the chosen port is read back, so a
 * test needs no fixed port to be free. Tests learn how far a handler has got without sleeping:
 * either through locals guarded by a mutex and a condition variable, or from an echoed message,
 * which shows that the handler has passed everything it does before the echo.
 */
#include "platform/os/tcp_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Echoes every byte back until the peer closes or the server shuts the connection.
void Echo(TTcpServerConnection& C) {
  char buffer[256];
  for (;;) {
    // A time-out ends the handler as well, so a client that stays silent for five seconds loses
    // its connection.
    if (C.Socket().WaitReadable(5000) != TTcpSocket::srDone) return;
    Integer got = 0;
    if (C.Socket().Receive(buffer, sizeof(buffer), got) != TTcpSocket::srDone) return;
    if (C.Socket().SendAll(buffer, got, 5000) != TTcpSocket::srDone) return;
  }
}

// True only if the peer sends back exactly the bytes of Text. ReceiveAll joins an echo that
// arrives in pieces, and a missing byte fails after two seconds instead of hanging.
bool RoundTrip(TTcpSocket& Client, const std::string& Text) {
  if (Client.SendAll(Text.data(), static_cast<Integer>(Text.size()), 2000) != TTcpSocket::srDone) return false;
  std::string back(Text.size(), '\0');
  Integer got = 0;
  return Client.ReceiveAll(&back[0], static_cast<Integer>(back.size()), 2000, got) == TTcpSocket::srDone &&
         back == Text;
}

TEST(TcpServerTest, ServesSeveralClientsAtOnceOnAnEphemeralPort) {
  TTcpServer server;
  std::mutex lock;
  std::vector<AnsiString> addresses;
  std::vector<LongWord> threads;
  ASSERT_TRUE(server.Open("127.0.0.1", 0, [&](TTcpServerConnection& C) {
    {
      std::lock_guard<std::mutex> guard(lock);
      addresses.push_back(C.RemoteAddress());
      threads.push_back(C.ThreadID());
    }
    Echo(C);
  }));
  ASSERT_GT(server.Port(), 0);
  TTcpSocket a, b;
  ASSERT_TRUE(a.Connect("127.0.0.1", server.Port(), 2000));
  ASSERT_TRUE(b.Connect("127.0.0.1", server.Port(), 2000));
  // The later client goes first while the earlier one is silent: a server handling one connection
  // at a time would let this time out.
  EXPECT_TRUE(RoundTrip(b, "second"));
  EXPECT_TRUE(RoundTrip(a, "first"));
  // Each handler records its entry before it starts to echo, so the two round trips guarantee that
  // both entries are present.
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0], "127.0.0.1");
  EXPECT_NE(threads[0], threads[1]);
  EXPECT_NE(threads[0], 0u);
}

TEST(TcpServerTest, CloseEndsConnectionsThatAreWaitingAndRefusesNewOnes) {
  TTcpServer server;
  std::mutex lock;
  std::condition_variable changed;
  Integer waiting = 0;
  bool sawTerminated = false;
  ASSERT_TRUE(server.Open("127.0.0.1", 0, [&](TTcpServerConnection& C) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++waiting;
      changed.notify_all();
    }
    // A wait far longer than the test: only the close can end it.
    C.Socket().WaitReadable(600000);
    std::lock_guard<std::mutex> guard(lock);
    sawTerminated = C.Terminated();
  }));
  Integer port = server.Port();
  TTcpSocket a;
  ASSERT_TRUE(a.Connect("127.0.0.1", port, 2000));
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return waiting == 1; });
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
  server.Close();
  // Read without the lock: Close has waited for the handler to return, so nothing writes the flag
  // any more.
  EXPECT_TRUE(sawTerminated);
  EXPECT_EQ(server.ConnectionCount(), 0);
  char byte;
  Integer got = 0;
  EXPECT_EQ(a.ReceiveAll(&byte, 1, 2000, got), TTcpSocket::srClosed);
  TTcpSocket late;
  EXPECT_FALSE(late.Connect("127.0.0.1", port, 2000));
}

TEST(TcpServerTest, CloseConnectionFromAnotherThreadWakesTheServingThread) {
  TTcpServer server;
  std::mutex lock;
  std::condition_variable changed;
  TTcpServerConnection* connection = nullptr;
  // Starts as a value the final check rejects, so the test passes only if the handler stored a
  // result.
  TTcpSocket::TResult result = TTcpSocket::srDone;
  bool ended = false;
  ASSERT_TRUE(server.Open("127.0.0.1", 0, [&](TTcpServerConnection& C) {
    {
      std::lock_guard<std::mutex> guard(lock);
      connection = &C;
      changed.notify_all();
    }
    char byte;
    Integer got = 0;
    TTcpSocket::TResult r = C.Socket().ReceiveAll(&byte, 1, 600000, got);
    std::lock_guard<std::mutex> guard(lock);
    result = r;
    ended = true;
    changed.notify_all();
  }));
  TTcpSocket a;
  ASSERT_TRUE(a.Connect("127.0.0.1", server.Port(), 2000));
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [&] { return connection != nullptr; });
  // The lock is held during this call, so the handler, once woken, stops at its own lock and
  // cannot return while the connection is in use here. The wait below releases it.
  connection->CloseConnection();
  changed.wait(guard, [&] { return ended; });
  EXPECT_EQ(result, TTcpSocket::srClosed);
}

TEST(TcpServerTest, AtItsBoundTheServerClosesTheOldestExpendableConnectionOrTurnsTheNewOneAway) {
  TTcpServer server;
  server.SetMaxConnections(2);
  // Each connection is expendable until its peer says "keep"; every message is echoed.
  ASSERT_TRUE(server.Open("127.0.0.1", 0, [](TTcpServerConnection& C) {
    C.SetExpendable(true);
    char buffer[16];
    while (C.Socket().WaitReadable(5000) == TTcpSocket::srDone) {
      Integer got = 0;
      if (C.Socket().Receive(buffer, sizeof buffer, got) != TTcpSocket::srDone) return;
      // The mark is cleared before the echo goes out, so a client that has its "keep" back knows
      // the connection can no longer be chosen to make room.
      if (std::string(buffer, static_cast<size_t>(got)) == "keep") C.SetExpendable(false);
      if (C.Socket().SendAll(buffer, got, 5000) != TTcpSocket::srDone) return;
    }
  }));
  // Tells a closed connection from an open but silent one, which would give srTimeout after two
  // seconds.
  auto closed = [](TTcpSocket& S) {
    char byte;
    Integer got = 0;
    return S.ReceiveAll(&byte, 1, 2000, got) == TTcpSocket::srClosed;
  };
  TTcpSocket a, b, c, d;
  ASSERT_TRUE(a.Connect("127.0.0.1", server.Port(), 2000));
  // The reply proves that the handler has already marked this connection expendable.
  ASSERT_TRUE(RoundTrip(a, "hello"));
  ASSERT_TRUE(b.Connect("127.0.0.1", server.Port(), 2000));
  ASSERT_TRUE(RoundTrip(b, "keep"));
  // Full: the third takes the place of the oldest expendable one.
  ASSERT_TRUE(c.Connect("127.0.0.1", server.Port(), 2000));
  EXPECT_TRUE(RoundTrip(c, "keep"));
  EXPECT_TRUE(closed(a));
  // Full of connections that stay: the fourth is turned away, the others are still served.
  ASSERT_TRUE(d.Connect("127.0.0.1", server.Port(), 2000));
  // Connect succeeds even for a client that is turned away, because the system completes it before
  // the server accepts; the refusal shows only as a close.
  EXPECT_TRUE(closed(d));
  EXPECT_TRUE(RoundTrip(b, "still"));
  EXPECT_TRUE(RoundTrip(c, "still"));
}

TEST(TcpServerTest, OpenFailsOnAPortInUse) {
  TTcpServer first, second;
  // No client connects in this test, so the null handler is never called.
  ASSERT_TRUE(first.Open("127.0.0.1", 0, nullptr));
  EXPECT_FALSE(second.Open("127.0.0.1", first.Port(), nullptr));
  EXPECT_NE(second.LastError(), 0);
  EXPECT_FALSE(second.Active());
}

}  // namespace
