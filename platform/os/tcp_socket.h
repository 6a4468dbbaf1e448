// TTcpSocket, a blocking TCP client connection over POSIX sockets, with a deadline on every wait: connecting,
// each send and each receive. The object owns its descriptor and closes it when freed. One thread at a time
// uses an object (a remote session holds its lock around every exchange).
#pragma once

#include "platform/rtl/sys_types.h"

class TTcpSocket {
 public:
  // How a timed operation ended.
  enum TResult { srDone, srTimeout, srClosed, srError };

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

  // Sends all Length bytes; each wait for room in the send buffer lasts at most TimeoutMs. Anything but srDone
  // closes the connection, since the peer then holds part of a packet.
  TResult SendAll(const void* Data, Integer Length, Integer TimeoutMs);
  // Waits at most TimeoutMs until bytes can be read (or the peer has closed).
  TResult WaitReadable(Integer TimeoutMs);
  // Reads what is there, at most Length bytes, after WaitReadable; Received is the count. srClosed when the
  // peer has closed (the connection is closed here too), srError on a failure (likewise).
  TResult Receive(void* Buffer, Integer Length, Integer& Received);
  // Reads exactly Length bytes, however the peer splits them; each wait lasts at most TimeoutMs. Received is
  // the count read before the outcome. srClosed and srError close the connection; srTimeout keeps it open.
  TResult ReceiveAll(void* Buffer, Integer Length, Integer TimeoutMs, Integer& Received);

  Integer LastError() const { return FLastError; }

 private:
  TResult Fail(TResult Result, Integer Error);

  int FHandle = -1;
  Integer FLastError = 0;
};
