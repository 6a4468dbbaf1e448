// TTcpSocket, a blocking TCP client connection over POSIX sockets, with a deadline on every wait: connecting,
// each send and each receive. Once StartTls has run its handshake every send, wait and receive goes through
// TLS (tls_channel.h). A receive takes what has come, up to an input buffer's room, in one call, and the
// receives after it are served from that buffer until it is empty: a packet's parts cost one system call
// together, not one each. The object owns its descriptor and its TLS state and closes both when freed. One
// thread at a time uses an object (a remote session holds its lock around every exchange).
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/os/tls_channel.h"
#include "platform/rtl/sys_types.h"

class TTcpSocket {
 public:
  // How a timed operation ended.
  enum TResult { srDone, srTimeout, srClosed, srError };
  // A point in time that ends every wait of a call, whatever its time-out says.
  using TDeadline = std::chrono::steady_clock::time_point;

  TTcpSocket() = default;
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Connects to Host (a name or a numeric address) at Port, waiting at most TimeoutMs milliseconds for the
  // peer. A connection still open is closed first. False when the host is unknown, the peer refuses or the
  // time runs out; LastError() then holds the system's error number.
  bool Connect(const AnsiString& Host, Integer Port, Integer TimeoutMs);
  // Takes over a connected stream descriptor, such as a listener's accepted connection; an open one is closed.
  void Attach(int Handle);
  bool Connected() const { return FHandle >= 0; }
  void Close();

  // Runs the TLS handshake over the open connection within TimeoutMs, as the side Context is made for; a
  // client checks the server's certificate against Host (a name or a numeric address). False when it fails
  // or the time runs out: the connection is closed then and TlsError() says why. REQUIRES: nothing has been
  // received on the connection (Peek leaves what it sees for the handshake).
  bool StartTls(const TTlsContext& Context, const AnsiString& Host, Integer TimeoutMs);
  bool Secured() const { return FTls != nullptr; }
  const AnsiString& TlsError() const { return FTlsError; }

  // Sends all Length bytes; each wait for room in the send buffer lasts at most TimeoutMs. Anything but srDone
  // closes the connection, since the peer then holds part of a packet.
  TResult SendAll(const void* Data, Integer Length, Integer TimeoutMs);
  // Waits at most TimeoutMs, and not past Deadline, until bytes can be read (or the peer has closed); at once
  // while received bytes wait in the input buffer.
  TResult WaitReadable(Integer TimeoutMs, TDeadline Deadline = TDeadline::max());
  // Reads what is there, at most Length bytes, after WaitReadable; Received is the count. srClosed when the
  // peer has closed (the connection is closed here too), srError on a failure (likewise).
  TResult Receive(void* Buffer, Integer Length, Integer& Received);
  // Copies what has come, at most Length bytes, leaving it to be read; no wait. Before StartTls only.
  TResult Peek(void* Buffer, Integer Length, Integer& Received);
  // Reads exactly Length bytes, however the peer splits them; each wait lasts at most TimeoutMs and none goes
  // past Deadline. Received is the count read before the outcome. srClosed and srError close the connection;
  // srTimeout keeps it open.
  TResult ReceiveAll(void* Buffer, Integer Length, Integer TimeoutMs, Integer& Received,
                     TDeadline Deadline = TDeadline::max());

  Integer LastError() const { return FLastError; }
  // Whether a call found the connection closed or reset by its peer (the end of its stream, its TLS close, a
  // reset), since the last Connect or Attach.
  bool PeerClosed() const { return FPeerClosed; }

 private:
  TResult Fail(TResult Result, Integer Error);
  // Copies up to Length bytes of the input buffer; the count.
  Integer TakeInput(void* Buffer, Integer Length);
  // Reads what the connection holds into Buffer (the input buffer when it is that), at most Length bytes,
  // without waiting: srDone with Received 0 when nothing has come.
  TResult ReceiveNow(void* Buffer, Integer Length, Integer& Received);

  int FHandle = -1;
  std::vector<Byte> FInput;  // received and not read yet: FInput[FInputStart, FInputEnd)
  Integer FInputStart = 0;
  Integer FInputEnd = 0;
  Integer FLastError = 0;
  bool FPeerClosed = false;
  std::unique_ptr<TTlsStream> FTls;
  TTlsStream::TWant FTlsEnd = TTlsStream::twNothing;  // how the stream ended, seen by a wait
  AnsiString FTlsError;
};
