/*
 * Accepts TCP clients on one thread and runs the handler for each one it keeps on a thread of its
 * own. Open binds the listener and starts AcceptLoop, which adds a connection to FConnections and
 * starts Serve; Serve runs the handler, closes the sockets and sets FDone. Ended threads are
 * joined by a later Serve, by the accept loop or by Close. The server's FLock guards the list and
 * FDone, a connection's own FLock its flags and shutdown descriptor. Where both are held, the
 * server's is taken first. A pipe wakes the accept thread when Close wants it to end.
 */
#include "platform/os/tcp_server.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

std::atomic<LongWord> NextThreadID{1};

LongWord NewThreadID() {
  LongWord id = NextThreadID.fetch_add(1);
  if (id == 0) id = NextThreadID.fetch_add(1);
  return id;
}

AnsiString PeerAddress(int Handle) {
  sockaddr_storage peer{};
  socklen_t length = sizeof(peer);
  if (::getpeername(Handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "";
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
    return "";
  AnsiString text = host;
  // An IPv4 peer of a dual-stack listener shows in its plain form.
  if (text.compare(0, 7, "::ffff:") == 0 && text.find('.') != AnsiString::npos) text.erase(0, 7);
  return text;
}

}  // namespace

// ---- TTcpServerConnection ----

TTcpServerConnection::TTcpServerConnection(int Handle, const AnsiString& RemoteAddress, LongWord ThreadID)
    : FRemoteAddress(RemoteAddress), FThreadID(ThreadID) {
  // A second descriptor for the same socket lets another thread shut the connection down without
  // touching FSocket, which the handler may be using.
  FShutdownHandle = ::fcntl(Handle, F_DUPFD_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(Handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  FSocket.Attach(Handle);
}

TTcpServerConnection::~TTcpServerConnection() {
  FSocket.Close();
  if (FShutdownHandle >= 0) ::close(FShutdownHandle);
}

bool TTcpServerConnection::Terminated() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FTerminated;
}

void TTcpServerConnection::CloseConnection() {
  std::lock_guard<std::mutex> guard(FLock);
  FClosed = true;
  // Shutdown acts on the socket itself, so a read blocked through the other descriptor wakes too;
  // the descriptors stay open until Serve closes them.
  if (FShutdownHandle >= 0) ::shutdown(FShutdownHandle, SHUT_RDWR);
}

bool TTcpServerConnection::PeerClosed() const {
  std::lock_guard<std::mutex> guard(FLock);
  if (FShutdownHandle < 0) return true;
  pollfd item{FShutdownHandle, static_cast<short>(POLLIN | POLLRDHUP), 0};
  // A zero timeout only looks and never waits. Unread data alone gives POLLIN and so false; the
  // peer's end of sending gives POLLRDHUP.
  if (::poll(&item, 1, 0) <= 0) return false;
  return (item.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void TTcpServerConnection::SetExpendable(bool Value) {
  std::lock_guard<std::mutex> guard(FLock);
  FExpendable = Value;
}

bool TTcpServerConnection::Expendable() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FExpendable;
}

bool TTcpServerConnection::Closed() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FClosed;
}

// ---- TTcpServer ----

TTcpServer::~TTcpServer() { Close(); }

bool TTcpServer::Open(const AnsiString& Address, Integer Port, TConnectionHandler Handler) {
  FLastError = 0;
  if (Port < 0 || Port > 65535) {
    FLastError = EINVAL;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  std::string service = std::to_string(Port);
  int rc = ::getaddrinfo(Address.empty() ? nullptr : Address.c_str(), service.c_str(), &hints, &list);
  if (rc != 0 || list == nullptr) {
    FLastError = rc == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
    return false;
  }
  int handle = -1;
  for (addrinfo* a = list; a != nullptr && handle < 0; a = a->ai_next) {
    int h = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (h < 0) {
      FLastError = errno;
      continue;
    }
    int one = 1;
    ::setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (::bind(h, a->ai_addr, a->ai_addrlen) != 0 || ::listen(h, 64) != 0) {
      FLastError = errno;
      ::close(h);
      continue;
    }
    handle = h;
  }
  ::freeaddrinfo(list);
  if (handle < 0) return false;
  if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    FLastError = errno;
    ::close(handle);
    return false;
  }
  // The port is asked back from the socket, because port 0 lets the system choose one.
  sockaddr_storage local{};
  socklen_t length = sizeof(local);
  ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length);
  FPort = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL, 0) | O_NONBLOCK);
  FListenHandle = handle;
  FHandler = std::move(Handler);
  FClosing = false;
  FAcceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void TTcpServer::AcceptLoop() {
  for (;;) {
    pollfd items[2] = {{FListenHandle, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    int n = ::poll(items, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so Close wins over waiting clients.
    if (items[1].revents != 0) return;
    if ((items[0].revents & POLLIN) == 0) continue;
    ReapFinished();
    // The listener is non-blocking, so a client that left after poll gives an error here instead
    // of holding the thread, which would then miss the wake-up.
    int h = ::accept4(FListenHandle, nullptr, nullptr, SOCK_CLOEXEC);
    if (h < 0) {
      // The peer gave up before it was taken, or descriptors ran out: then the listener stays readable, and
      // trying again at once would only spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) BackOff();
      continue;
    }
    std::lock_guard<std::mutex> guard(FLock);
    if (FClosing) {
      ::close(h);
      return;
    }
    // A limit of 0 means no limit. With a limit of 2 and two live connections, one of them
    // expendable, that one is closed and the new one let in; the closed one no longer counts,
    // though its thread may still run.
    if (FMaxConnections > 0 && LiveCountLocked() >= FMaxConnections && !CloseOldestExpendableLocked()) {
      ::close(h);  // full of connections that may stay: this one is turned away at once
      continue;
    }
    FConnections.emplace_back(new TTcpServerConnection(h, PeerAddress(h), NewThreadID()));
    TTcpServerConnection* c = FConnections.back().get();
    // FLock is still held, so Serve cannot set FDone, and nobody can join FThread, before it has
    // been assigned.
    c->FThread = std::thread([this, c] { Serve(c); });
  }
}

void TTcpServer::Serve(TTcpServerConnection* Connection) {
  try {
    if (FHandler) FHandler(*Connection);
  } catch (...) {
    // The handler reports its own failures; the connection ends in any case.
  }
  // The duplicate kept for CloseConnection would hold the connection open: the peer sees the end now, and
  // both descriptors go back to the system as the connection ends, not when the next one is accepted.
  Connection->CloseConnection();
  {
    // Closed under the connection's lock and then set to -1, so that a CloseConnection or
    // PeerClosed from another thread cannot act on a number the system has given out again.
    std::lock_guard<std::mutex> guard(Connection->FLock);
    Connection->FSocket.Close();
    if (Connection->FShutdownHandle >= 0) ::close(Connection->FShutdownHandle);
    Connection->FShutdownHandle = -1;
  }
  // The threads of the connections that ended before this one are joined here, so that an idle server
  // keeps at most one ended thread, whether another client comes or not.
  std::list<std::unique_ptr<TTcpServerConnection>> finished;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // Taken before this connection is marked done: otherwise the thread would find itself in the
    // list and join itself.
    TakeFinishedLocked(finished);
    Connection->FDone = true;
    FChanged.notify_all();
  }
  for (auto& c : finished) c->FThread.join();
}

void TTcpServer::ReapFinished() {
  std::list<std::unique_ptr<TTcpServerConnection>> finished;
  {
    std::lock_guard<std::mutex> guard(FLock);
    TakeFinishedLocked(finished);
  }
  for (auto& c : finished) c->FThread.join();
}

void TTcpServer::TakeFinishedLocked(std::list<std::unique_ptr<TTcpServerConnection>>& Finished) {
  for (auto i = FConnections.begin(); i != FConnections.end();) {
    if ((*i)->FDone) {
      Finished.push_back(std::move(*i));
      i = FConnections.erase(i);
    } else {
      ++i;
    }
  }
}

Integer TTcpServer::LiveCountLocked() const {
  Integer count = 0;
  for (auto& c : FConnections)
    if (!c->FDone && !c->Closed()) ++count;
  return count;
}

bool TTcpServer::CloseOldestExpendableLocked() {
  // New connections are appended, so the first match is the oldest.
  for (auto& c : FConnections) {
    if (c->FDone || c->Closed() || !c->Expendable()) continue;
    c->CloseConnection();
    return true;
  }
  return false;
}

void TTcpServer::BackOff() {
  std::unique_lock<std::mutex> guard(FLock);
  CloseOldestExpendableLocked();
  // Waits with FLock released, so the connection just closed can finish and give back its
  // descriptors; the wait ends early then or on Close, else after kAcceptBackoffMs.
  FChanged.wait_for(guard, std::chrono::milliseconds(kAcceptBackoffMs), [this] {
    if (FClosing) return true;
    for (auto& c : FConnections)
      if (c->FDone) return true;
    return false;
  });
}

// Must not be called from a handler: it waits for FDone of every connection, which is set only
// after its handler returns.
void TTcpServer::Close() {
  if (FListenHandle < 0) return;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FClosing = true;
  }
  FChanged.notify_all();
  char byte = 0;
  while (::write(FWake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  // With the accept thread gone, no connection can be added to the list below.
  FAcceptThread.join();
  std::list<std::unique_ptr<TTcpServerConnection>> all;
  {
    std::unique_lock<std::mutex> guard(FLock);
    for (auto& c : FConnections) {
      {
        // Locked in a scope of its own, because CloseConnection takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> connection(c->FLock);
        c->FTerminated = true;
      }
      c->CloseConnection();
    }
    FChanged.wait(guard, [this] {
      for (auto& c : FConnections)
        if (!c->FDone) return false;
      return true;
    });
    all.swap(FConnections);
  }
  for (auto& c : all) c->FThread.join();
  ::close(FListenHandle);
  FListenHandle = -1;
  ::close(FWake[0]);
  ::close(FWake[1]);
  FWake[0] = FWake[1] = -1;
  FPort = 0;
}

// Counts connections until Serve is done with them, so unlike LiveCountLocked it includes those
// told to close.
Integer TTcpServer::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  Integer count = 0;
  for (auto& c : FConnections)
    if (!c->FDone) ++count;
  return count;
}
