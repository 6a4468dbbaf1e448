/*
 * Implements timed socket calls on a non-blocking descriptor: a call tries the operation or polls
 * until a deadline, so a silent peer cannot hold it for ever. Failed sends, waits and receives end
 * in Fail, which records the error and closes the connection unless it was a time-out. Input
 * passes through FInput, which WaitReadable fills under TLS and Receive fills for short reads;
 * unread bytes there are served before the connection is read again. Under TLS a wait may find the
 * end of the stream first; it keeps that in FTlsEnd for the next receive to report.
 */
#include "platform/os/tcp_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

// Polls one descriptor for Events until Deadline; EINTR waits again for the time that is left.
int PollUntil(int Handle, short Events, TClock::time_point Deadline, short& Revents) {
  // The time left is worked out anew on each pass, so repeated signals cannot stretch the wait. A
  // deadline already past gives 0, which still checks the descriptor once without sleeping.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (left < 0) left = 0;
    pollfd item{Handle, Events, 0};
    int n = ::poll(&item, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    Revents = item.revents;
    // The result is that of poll: 0 for a time-out, negative with errno set for a failure. A
    // positive count may also mean a hang-up or an error, which the caller's next operation on the
    // descriptor brings out.
    return n;
  }
}

// Gives the earlier of the two limits: 2000 ms with Latest 500 ms away ends after 500 ms. A
// negative time-out counts as 0.
TClock::time_point DeadlineIn(Integer TimeoutMs, TClock::time_point Latest = TClock::time_point::max()) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
  return deadline < Latest ? deadline : Latest;
}

// Anything but twWrite maps to POLLIN, so callers deal with the finished, closed and failed cases
// before they ask.
short EventsOf(TTlsStream::TWant Want) { return Want == TTlsStream::twWrite ? POLLOUT : POLLIN; }

// The input buffer's room: a packet of the remote protocol up to this size, or a whole TLS record, comes in
// one receive.
constexpr Integer kInputSize = 16384;

}  // namespace

TTcpSocket::~TTcpSocket() { Close(); }

// Can be called repeatedly. The TLS stream works on FHandle, so it is shut down and freed before
// the descriptor is closed. FLastError, FPeerClosed and FTlsError are left as they are, so that a
// caller can still ask why the connection ended.
void TTcpSocket::Close() {
  if (FTls) {
    FTls->Shutdown();
    FTls.reset();
  }
  FTlsEnd = TTlsStream::twNothing;
  // Unread input is dropped, or it would be handed out as the first bytes of the next connection.
  FInputStart = FInputEnd = 0;
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
}

// With 7 bytes held, a request for 3 moves FInputStart to 3; one for 10 then gives the remaining 4
// and sets both indexes back to 0. It never reads from the connection.
Integer TTcpSocket::TakeInput(void* Buffer, Integer Length) {
  const Integer n = std::min(Length, FInputEnd - FInputStart);
  if (n <= 0) return 0;
  std::memcpy(Buffer, FInput.data() + FInputStart, static_cast<size_t>(n));
  FInputStart += n;
  if (FInputStart == FInputEnd) FInputStart = FInputEnd = 0;
  return n;
}

// A negative Handle just leaves the object closed, with its error state cleared.
void TTcpSocket::Attach(int Handle) {
  Close();
  FHandle = Handle;
  FLastError = 0;
  FPeerClosed = false;
  // As for a connection of our own: every wait is a poll with a deadline, never a blocking call.
  if (Handle >= 0) ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL, 0) | O_NONBLOCK);
}

bool TTcpSocket::StartTls(const TTlsContext& Context, const AnsiString& Host, Integer TimeoutMs) {
  FTlsError.clear();
  if (FHandle < 0) {
    FLastError = ENOTCONN;
    FTlsError = "not connected";
    return false;
  }
  if (FInputEnd > FInputStart) {
    // Bytes taken from the connection before the handshake would be missing from it.
    Close();
    FLastError = EPROTO;
    FTlsError = "bytes came before the TLS handshake";
    return false;
  }
  std::unique_ptr<TTlsStream> stream = TTlsStream::Make(Context, FHandle, Host, FTlsError);
  // One deadline covers the whole handshake, however many rounds it takes.
  const TClock::time_point deadline = DeadlineIn(TimeoutMs);
  while (stream) {
    const TTlsStream::TWant want = stream->Handshake(FTlsError);
    if (want == TTlsStream::twNothing) {
      // FTls is set only now, so a handshake that fails never leaves the socket looking secured.
      FTls = std::move(stream);
      FTlsEnd = TTlsStream::twNothing;
      return true;
    }
    if (want != TTlsStream::twRead && want != TTlsStream::twWrite) {
      FLastError = want == TTlsStream::twClosed ? ECONNRESET : EPROTO;
      break;
    }
    short revents = 0;
    const int n = PollUntil(FHandle, EventsOf(want), deadline, revents);
    if (n <= 0) {
      FLastError = n == 0 ? ETIMEDOUT : errno;
      FTlsError = n == 0 ? "the TLS handshake did not end within the time-out" : "the TLS handshake failed";
      break;
    }
  }
  // Without a stream from Make the loop never runs and sets no error number; EPROTO stands in if
  // none is recorded.
  if (FLastError == 0) FLastError = EPROTO;
  const Integer error = FLastError;
  // FTls does not own this stream yet, so Close would not free it; it has to go before its
  // descriptor does.
  stream.reset();
  Close();
  FLastError = error;
  return false;
}

TTcpSocket::TResult TTcpSocket::Fail(TResult Result, Integer Error) {
  FLastError = Error;
  // srClosed with ENOTCONN is a call on a connection closed already; every other one is the peer's doing.
  if (Result == srClosed && Error != ENOTCONN) FPeerClosed = true;
  // A wait that timed out has lost no data, so the caller may try again. A send that timed out
  // passes srError instead and is closed here.
  if (Result != srTimeout) Close();
  return Result;
}

bool TTcpSocket::Connect(const AnsiString& Host, Integer Port, Integer TimeoutMs) {
  Close();
  FLastError = 0;
  FPeerClosed = false;
  if (Port <= 0 || Port > 65535) {
    FLastError = EINVAL;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(Port);
  int rc = ::getaddrinfo(Host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0 || list == nullptr) {
    // getaddrinfo has error codes of its own; errno means something only with EAI_SYSTEM.
    FLastError = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
    return false;
  }
  // The clock starts once the name is resolved, and all addresses share it: of 2000 ms, a first
  // address that takes 1500 leaves 500 for the next.
  TClock::time_point deadline = DeadlineIn(TimeoutMs);
  for (addrinfo* a = list; a != nullptr && FHandle < 0; a = a->ai_next) {
    int h = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (h < 0) {
      // A failure here, such as an address family the system lacks, only rules out this address.
      // If none works, LastError() holds the error of the last one tried.
      FLastError = errno;
      continue;
    }
    // Non-blocking while connecting, so the wait has a deadline; every later call waits with poll first.
    int flags = ::fcntl(h, F_GETFL, 0);
    ::fcntl(h, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(h, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        short revents = 0;
        int n = PollUntil(h, POLLOUT, deadline, revents);
        if (n == 0) {
          error = ETIMEDOUT;
        } else if (n < 0) {
          error = errno;
        } else {
          socklen_t len = sizeof(error);
          // Being writable only says that the attempt is over; SO_ERROR says how, with 0 for a
          // connection made.
          if (::getsockopt(h, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        }
      }
    }
    if (error != 0) {
      FLastError = error;
      ::close(h);
      continue;
    }
    // Turns off the delay that gathers small writes, so a short packet leaves at once.
    int one = 1;
    ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    FHandle = h;
  }
  ::freeaddrinfo(list);
  if (FHandle < 0) return false;
  // Clears what earlier addresses that failed have left behind.
  FLastError = 0;
  return true;
}

TTcpSocket::TResult TTcpSocket::SendAll(const void* Data, Integer Length, Integer TimeoutMs) {
  if (FHandle < 0) return Fail(srClosed, ENOTCONN);
  const char* p = static_cast<const char*>(Data);
  Integer sent = 0;
  // With TLS this loop sends everything, so the plain loop below finds nothing left to do. sent
  // moves only when a write succeeds, so a retry offers the same bytes.
  while (FTls && sent < Length) {
    Integer done = 0;
    const TTlsStream::TWant want = FTls->Write(p + sent, Length - sent, done);
    if (want == TTlsStream::twNothing) {
      sent += done;
      continue;
    }
    if (want == TTlsStream::twClosed) return Fail(srClosed, ECONNRESET);
    if (want == TTlsStream::twFailed) return Fail(srError, EPROTO);
    short revents = 0;
    // Each wait gets the full TimeoutMs again, and a write may have to wait for input. A slow peer
    // that keeps taking data can therefore make the whole call last longer than TimeoutMs.
    int n = PollUntil(FHandle, EventsOf(want), DeadlineIn(TimeoutMs), revents);
    if (n == 0) return Fail(srError, ETIMEDOUT);
    if (n < 0) return Fail(srError, errno);
  }
  // The send is tried first: the wait for room is needed only when the send buffer is full.
  while (sent < Length) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; the default SIGPIPE would end
    // the process.
    ssize_t w = ::send(FHandle, p + sent, static_cast<size_t>(Length - sent), MSG_NOSIGNAL);
    if (w >= 0) {
      sent += static_cast<Integer>(w);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return Fail(errno == EPIPE || errno == ECONNRESET ? srClosed : srError, errno);
    }
    short revents = 0;
    int n = PollUntil(FHandle, POLLOUT, DeadlineIn(TimeoutMs), revents);
    if (n == 0) return Fail(srError, ETIMEDOUT);  // the peer holds part of a packet: the connection is spent
    if (n < 0) return Fail(srError, errno);
  }
  return srDone;
}

TTcpSocket::TResult TTcpSocket::WaitReadable(Integer TimeoutMs, TDeadline Deadline) {
  if (FHandle < 0) return Fail(srClosed, ENOTCONN);
  if (FInputEnd > FInputStart) return srDone;
  short revents = 0;
  if (FTls) {
    // Records that carry no data (a handshake message, a close) are taken here; the wait goes on for data,
    // which goes into the input buffer. The descriptor is waited for only when TLS holds none of the peer's
    // bytes (a record read ahead with an earlier one would never make it readable).
    if (FTlsEnd != TTlsStream::twNothing || FTls->Pending() > 0) return srDone;
    // Fixed once for all rounds, so records without data cannot prolong the wait.
    const TClock::time_point deadline = DeadlineIn(TimeoutMs, Deadline);
    // 0 skips the first poll: what TLS already holds is read first, and the descriptor is polled
    // only if that yields no data.
    short events = FTls->HasBuffered() ? 0 : POLLIN;
    if (FInput.size() < static_cast<size_t>(kInputSize)) FInput.resize(kInputSize);
    for (;;) {
      if (events != 0) {
        int n = PollUntil(FHandle, events, deadline, revents);
        if (n == 0) return Fail(srTimeout, ETIMEDOUT);
        if (n < 0) return Fail(srError, errno);
      }
      Integer done = 0;
      // Reading to the start of FInput overwrites nothing, since unread bytes would have ended the
      // call above.
      const TTlsStream::TWant want = FTls->Read(FInput.data(), kInputSize, done);
      if (want == TTlsStream::twNothing) {
        FInputStart = 0;
        FInputEnd = done;
        return srDone;
      }
      if (want == TTlsStream::twClosed || want == TTlsStream::twFailed) {
        FTlsEnd = want;  // the next Receive reports it
        return srDone;
      }
      events = EventsOf(want);
    }
  }
  // The end of the peer's stream also counts as readable; the receive that follows finds it.
  int n = PollUntil(FHandle, POLLIN, DeadlineIn(TimeoutMs, Deadline), revents);
  if (n == 0) return Fail(srTimeout, ETIMEDOUT);
  if (n < 0) return Fail(srError, errno);
  return srDone;
}

TTcpSocket::TResult TTcpSocket::Receive(void* Buffer, Integer Length, Integer& Received) {
  Received = 0;
  if (FHandle < 0) return Fail(srClosed, ENOTCONN);
  if (Length <= 0) return srDone;
  // Buffered bytes are returned alone, even if fewer than asked for; a caller that needs an exact
  // count uses ReceiveAll.
  Received = TakeInput(Buffer, Length);
  if (Received > 0) return srDone;
  // A read this large goes straight into the caller's memory and saves the copy.
  if (Length >= kInputSize) return ReceiveNow(Buffer, Length, Received);
  // A short read takes what has come into the input buffer, for the reads after it.
  if (FInput.size() < static_cast<size_t>(kInputSize)) FInput.resize(kInputSize);
  Integer got = 0;
  // If 7 bytes have come and 3 are asked for, all 7 land in FInput, 3 are handed out and 4 wait
  // for the next call. If nothing has come, the result is srDone with Received 0.
  const TResult r = ReceiveNow(FInput.data(), kInputSize, got);
  if (r != srDone) return r;
  FInputStart = 0;
  FInputEnd = got;
  Received = TakeInput(Buffer, Length);
  return srDone;
}

TTcpSocket::TResult TTcpSocket::ReceiveNow(void* Buffer, Integer Length, Integer& Received) {
  Received = 0;
  if (FTls) {
    // Reports the end that WaitReadable saw; the Close inside Fail then resets FTlsEnd.
    if (FTlsEnd == TTlsStream::twClosed) return Fail(srClosed, ECONNRESET);
    if (FTlsEnd == TTlsStream::twFailed) return Fail(srError, EPROTO);
    Integer done = 0;
    const TTlsStream::TWant want = FTls->Read(Buffer, Length < 0 ? 0 : Length, done);
    if (want == TTlsStream::twClosed) return Fail(srClosed, ECONNRESET);
    if (want == TTlsStream::twFailed) return Fail(srError, EPROTO);
    Received = done;
    return srDone;
  }
  for (;;) {
    ssize_t r = ::recv(FHandle, Buffer, static_cast<size_t>(Length < 0 ? 0 : Length), 0);
    if (r > 0) {
      Received = static_cast<Integer>(r);
      return srDone;
    }
    // Receive turns away lengths of 0 or less, so 0 here can only mean that the peer has ended its
    // stream.
    if (r == 0) return Fail(srClosed, ECONNRESET);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return srDone;
    return Fail(errno == ECONNRESET ? srClosed : srError, errno);
  }
}

// Once past the check for an open connection, this does not go through Fail: an end or error it
// sees is returned but leaves the descriptor, LastError() and PeerClosed() untouched.
TTcpSocket::TResult TTcpSocket::Peek(void* Buffer, Integer Length, Integer& Received) {
  Received = 0;
  if (FHandle < 0) return Fail(srClosed, ENOTCONN);
  if (FInputEnd > FInputStart) {
    Received = std::min(Length, FInputEnd - FInputStart);
    std::memcpy(Buffer, FInput.data() + FInputStart, static_cast<size_t>(std::max<Integer>(Received, 0)));
    return srDone;
  }
  for (;;) {
    ssize_t r = ::recv(FHandle, Buffer, static_cast<size_t>(Length < 0 ? 0 : Length), MSG_PEEK);
    if (r >= 0) {
      Received = static_cast<Integer>(r);
      // A peek for 0 bytes also returns 0, so only a positive Length makes that the end of the
      // stream.
      return r == 0 && Length > 0 ? srClosed : srDone;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return srDone;
    return srError;
  }
}

TTcpSocket::TResult TTcpSocket::ReceiveAll(void* Buffer, Integer Length, Integer TimeoutMs, Integer& Received,
                                           TDeadline Deadline) {
  Received = 0;
  Byte* p = static_cast<Byte*>(Buffer);
  while (Received < Length) {
    // Each round may wait the full TimeoutMs again; only Deadline limits the call as a whole. A
    // Length of 0 never gets here and gives srDone even on a closed socket.
    TResult waited = WaitReadable(TimeoutMs, Deadline);
    // The first Received bytes are already in Buffer and will not come again, so a caller that
    // retries after srTimeout must continue behind them.
    if (waited != srDone) return waited;
    Integer got = 0;
    TResult r = Receive(p + Received, Length - Received, got);
    if (r != srDone) return r;
    // got may be 0 when a wait ended without data to hand out; the loop then simply waits again.
    Received += got;
  }
  return srDone;
}
