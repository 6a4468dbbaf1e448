// Sending one mail over SMTP. The client always speaks TLS: port 465 opens TLS at once (implicit TLS), any
// other port must offer STARTTLS, which the client takes before anything else is sent; AUTH is given only
// inside TLS. The server's certificate chain is verified against the system's trusted roots, or against the
// CA file the caller names, and must match the host name. When any of this fails, the send fails with a
// reason and nothing of the mail, nor the login, has left the machine in clear.
// No server or line may keep a send waiting without end: each answer of the server must come within
// TimeoutSeconds, and the mail itself, while it goes out, fails when nothing of it has reached the server for
// TimeoutSeconds, or when, once it has gone out for RateWindowSeconds, the last RateWindowSeconds took fewer than
// MinBytesPerSecond. A long mail that keeps going out at that rate is never cut.
// A TSmtpClient is used by one thread at a time; each Send opens and closes its own connection.
#pragma once

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

// The port on which TLS starts with the connection; every other port takes STARTTLS.
constexpr Integer kSmtpImplicitTlsPort = 465;

// A failed send. Message() says why in one line (CP932); Reason() tells the kind of failure.
enum class TSmtpFailure {
  BadSettings,       // host, port, sender or a recipient unusable (nothing was tried)
  Connect,           // the server could not be reached or the connection broke
  NoStartTls,        // the server does not offer STARTTLS: nothing was sent
  Certificate,       // the certificate chain or the host name did not verify: nothing was sent
  Tls,               // the TLS handshake failed otherwise
  Login,             // the server refused the user name or password
  Refused,           // the server refused the sender, a recipient or the mail
  Timeout,           // no answer or no progress for the time-out, or the mail went out below the least rate
  Other,
};

class ESmtpError : public Exception {
 public:
  ESmtpError(TSmtpFailure reason, const AnsiString& message) : Exception(message), FReason(reason) {}
  TSmtpFailure Reason() const { return FReason; }

 private:
  TSmtpFailure FReason;
};

class TSmtpClient {
 public:
  AnsiString Host;
  Integer Port = 25;
  AnsiString UserName;  // no AUTH when empty
  AnsiString Password;
  // A PEM file of trusted CA certificates in place of the system's roots (a Windows or host path); "" uses
  // the system's roots.
  AnsiString CAFile;
  // How long an answer may take, and the mail going out may make no progress; the connection itself gets at
  // most 30 seconds.
  Integer TimeoutSeconds = 120;
  // The least rate of the mail going out, over a window; 0 for either turns the rule off.
  Integer MinBytesPerSecond = 1024;
  Integer RateWindowSeconds = 30;
  // The port that speaks TLS from the first byte (a loopback test server listens on a free one).
  Integer ImplicitTlsPort = kSmtpImplicitTlsPort;

  // Sends message (the whole mail, headers and body, with CR LF line ends) from sender to the recipients
  // (bare addresses, no names). Throws ESmtpError when the mail was not accepted.
  void Send(const AnsiString& sender, const std::vector<AnsiString>& recipients, const AnsiString& message);
};
