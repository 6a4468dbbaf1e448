// Fetching mails over POP3. The client always speaks TLS: port 995 opens TLS at once (implicit TLS), any other
// port must offer STLS, which the client takes before it logs in; the user name and password go out only inside
// TLS. The server's certificate chain is verified against the system's trusted roots, or against the CA file the
// caller names, and must match the host name.
// One TPop3Client holds one session on one connection, from Connect to Quit or Disconnect: the mails marked by
// Dele are removed by the server only when Quit ends the session; Disconnect (and a broken connection, and the
// destructor) leaves every mail on the server. A command the server answers with -ERR (kind Server), and one the
// client refuses before sending it, leaves the session as it was. Any other failure, by an EPop3Error or
// anything else (want of memory, an exception of the caller's progress), ends the session that way: the client
// is no longer connected.
// No answer may keep the client waiting without end: a command fails when no byte arrives for TimeoutSeconds,
// and when its answer, once it has run for RateWindowSeconds, brought fewer than MinBytesPerSecond over the last
// RateWindowSeconds.
// Used by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

// The port on which TLS starts with the connection; every other port takes STLS.
constexpr Integer kPop3ImplicitTlsPort = 995;
// The largest mail a client takes unless told otherwise: 50 MB.
constexpr int64_t kPop3DefaultMaxMailBytes = 50LL * 1024 * 1024;

enum class TPop3Failure {
  Connect,      // bad settings, the server could not be reached, the connection broke
  Timeout,      // no byte for the time-out, or an answer slower than the least rate
  Tls,          // no STLS offered, the handshake failed
  Certificate,  // the certificate chain or the host name did not verify, or the CA file cannot be read
  Login,        // the server refused the user name or password
  Server,       // the server answered a command with -ERR (no such mail, no TOP, ...); the session goes on
  Protocol,     // an answer the client cannot read
  TooLarge,     // a mail (or an answer) larger than MaxMailBytes
};

// A failed POP3 step. Message() says why in one line; Kind() tells the kind of failure.
class EPop3Error : public Exception {
 public:
  EPop3Error(TPop3Failure kind, const AnsiString& message) : Exception(message), FKind(kind) {}
  TPop3Failure Kind() const { return FKind; }

 private:
  TPop3Failure FKind;
};

struct TPop3Status {
  Integer Count = 0;      // mails in the mailbox
  int64_t TotalSize = 0;  // their sizes added up, in bytes
};

// Called while a mail is read with the bytes of it read so far.
using TPop3Progress = std::function<void(int64_t bytesRead)>;

class TPop3Client {
 public:
  AnsiString Host;
  Integer Port = 110;
  AnsiString UserName;
  AnsiString Password;
  // A PEM file of trusted CA certificates in place of the system's roots (a Windows or host path); "" uses
  // the system's roots.
  AnsiString CAFile;
  // A command fails when no byte arrives for this long. The connection itself (with TLS and the login) gets at
  // most this long too, and 30 seconds to reach the server.
  Integer TimeoutSeconds = 60;
  // The least rate of an answer: once a command has run for RateWindowSeconds, it fails when the last
  // RateWindowSeconds brought fewer than MinBytesPerSecond times as many bytes. A long mail that keeps coming at
  // that rate is never cut. 0 for either turns the rule off.
  Integer MinBytesPerSecond = 1024;
  Integer RateWindowSeconds = 30;
  // The largest mail Retr takes (and the largest answer of any command). A mail the server says is larger is
  // refused before it is fetched, and the session goes on; one that turns out larger while it arrives is cut
  // there, which ends the session. Either way the mail stays on the server.
  int64_t MaxMailBytes = kPop3DefaultMaxMailBytes;
  // The port that speaks TLS from the first byte (a loopback test server listens on a free one).
  Integer ImplicitTlsPort = kPop3ImplicitTlsPort;

  TPop3Client();
  ~TPop3Client();  // as Disconnect
  TPop3Client(const TPop3Client&) = delete;
  TPop3Client& operator=(const TPop3Client&) = delete;
  TPop3Client(TPop3Client&&) noexcept;             // takes the session over
  TPop3Client& operator=(TPop3Client&&) noexcept;  // ends its own session as Disconnect does first

  // Opens the connection, takes TLS and logs in. Host, user name and password are checked first: a control
  // byte or line break in any of them is refused before anything is sent (kind Connect or Login).
  void Connect();
  bool Connected() const;

  // STAT: the number of mails and the mailbox size, as the server says them.
  TPop3Status Stat();
  // LIST: the size of each mail by its number (index 0 is mail 1), as far as the highest number listed; a
  // number the server did not list (a mail marked for deletion) has -1. A listing whose numbers could not all
  // be mails of the mailbox fails with kind Protocol.
  std::vector<int64_t> List();
  // TOP n lines: the header of mail n (1-based), its empty line, and the first `lines` body lines.
  AnsiString Top(Integer number, Integer lines = 0);
  // RETR n: the whole mail n as the server holds it (CR LF line ends); progress, when given, is called as
  // its bytes arrive with the bytes of the mail read so far. A mail larger than MaxMailBytes fails with kind
  // TooLarge (see MaxMailBytes).
  AnsiString Retr(Integer number, const TPop3Progress& progress = {});
  // DELE n: marks mail n for deletion when the session ends with Quit.
  void Dele(Integer number);
  // QUIT: ends the session; the server removes the marked mails. The connection is closed also on failure.
  void Quit();
  // Closes the connection without QUIT: no mail is removed. Does nothing when not connected; never throws.
  void Disconnect();

 private:
  struct TSession;
  // Hands the time-out, the least rate and MaxMailBytes to the session before each command.
  void ApplyLimits();
  std::unique_ptr<TSession> FSession;
};
