// TTcpServer, a listening TCP socket with an accept thread that serves every accepted connection on a thread of
// its own (TTcpServerConnection). The server owns the connections and their threads: Close stops accepting,
// shuts every connection down and waits until each connection's handler has returned. It serves at most a
// set number of connections at once; a new one beyond that, or one the system has no descriptor for, makes
// room by closing the oldest connection that its handler has marked expendable, and is turned away when there
// is none (out of descriptors the accept waits a little before it tries again). Open and Close come from one
// owner thread; CloseConnection, SetExpendable and the counts may be called from any thread. A connection gives
// its descriptors back as its handler returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/tcp_socket.h"
#include "platform/rtl/sys_types.h"

class TTcpServer;

// One accepted connection. Its socket is used only by the connection's own thread; CloseConnection may come
// from any thread and wakes every wait of that thread (the socket then reads as closed).
class TTcpServerConnection {
 public:
  TTcpServerConnection(const TTcpServerConnection&) = delete;
  TTcpServerConnection& operator=(const TTcpServerConnection&) = delete;
  ~TTcpServerConnection();

  TTcpSocket& Socket() { return FSocket; }
  // The peer's numeric address ("127.0.0.1").
  const AnsiString& RemoteAddress() const { return FRemoteAddress; }
  // A number of the serving thread, never 0, distinct among the live connections of the process.
  LongWord ThreadID() const { return FThreadID; }
  // Set when the server closes: the handler should return.
  bool Terminated() const;
  // Shuts the connection down in both directions; safe from any thread, also after the socket is closed.
  void CloseConnection();
  // Whether CloseConnection has been called.
  bool Closed() const;
  // Whether the peer has closed its end or the connection has failed, seen without reading; any thread.
  bool PeerClosed() const;
  // Whether the server may close this connection to make room for another (one whose peer has not proved
  // itself yet); false when it is accepted.
  void SetExpendable(bool Value);
  bool Expendable() const;

 private:
  friend class TTcpServer;
  TTcpServerConnection(int Handle, const AnsiString& RemoteAddress, LongWord ThreadID);

  TTcpSocket FSocket;
  AnsiString FRemoteAddress;
  LongWord FThreadID;
  int FShutdownHandle = -1;  // a duplicate of the socket's descriptor, kept for CloseConnection
  mutable std::mutex FLock;
  bool FTerminated = false;
  bool FClosed = false;
  bool FExpendable = false;
  std::thread FThread;
  bool FDone = false;
};

class TTcpServer {
 public:
  using TConnectionHandler = std::function<void(TTcpServerConnection& Connection)>;

  TTcpServer() = default;
  // Closes.
  ~TTcpServer();
  TTcpServer(const TTcpServer&) = delete;
  TTcpServer& operator=(const TTcpServer&) = delete;

  // Listens on Address (a numeric address or a name; empty: every address) at Port (0: a free port chosen by
  // the system) and starts accepting; Handler runs on each connection's own thread. False when the address or
  // port cannot be taken; LastError() holds the system's error number. REQUIRES: not Active().
  bool Open(const AnsiString& Address, Integer Port, TConnectionHandler Handler);
  // Stops accepting, closes every connection and waits until all their threads have ended. Does nothing when
  // not active. REQUIRES: not called from a connection's own thread.
  void Close();
  bool Active() const { return FListenHandle >= 0; }
  // The port listened on (the one the system chose for Port 0).
  Integer Port() const { return FPort; }
  Integer LastError() const { return FLastError; }
  // Connections whose handler is still running.
  Integer ConnectionCount() const;
  // The most connections served at once (0: no bound). REQUIRES: not Active().
  void SetMaxConnections(Integer Count) { FMaxConnections = Count; }
  // How long the accept waits before it tries again when the system has no descriptor to give.
  static constexpr Integer kAcceptBackoffMs = 100;

 private:
  void AcceptLoop();
  void Serve(TTcpServerConnection* Connection);
  void ReapFinished();
  // Moves the ended connections into Finished, for their threads to be joined outside the lock. REQUIRES: FLock.
  void TakeFinishedLocked(std::list<std::unique_ptr<TTcpServerConnection>>& Finished);
  // Connections not closed whose handler is still running. REQUIRES: FLock.
  Integer LiveCountLocked() const;
  // Closes the oldest expendable connection; false when there is none. REQUIRES: FLock.
  bool CloseOldestExpendableLocked();
  // Out of descriptors: makes room if it can and waits up to the backoff for a connection to end (or Close).
  void BackOff();

  int FListenHandle = -1;
  int FWake[2] = {-1, -1};
  Integer FPort = 0;
  Integer FLastError = 0;
  Integer FMaxConnections = 0;
  TConnectionHandler FHandler;
  std::thread FAcceptThread;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FClosing = false;
  std::list<std::unique_ptr<TTcpServerConnection>> FConnections;
};
