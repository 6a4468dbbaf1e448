// A real SMTP server for tests: a Python aiosmtpd server on a free loopback port, with a certificate signed by
// a test CA made with openssl, a user and password, and a folder that holds each received mail as one file.
// The server process is started by Start and ended by its PID when the object goes. Tests read the mails with
// Python's email package (ReadMailWithPython), so what our builder writes is checked by another reader.
// One object per server; not thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/rtl/sys_types.h"

enum class TTestSmtpTls {
  StartTlsRequired,  // STARTTLS offered and required before MAIL; AUTH only after it
  NoStartTls,        // plain SMTP only (AUTH refused in clear)
  Implicit,          // TLS from the first byte, as on port 465
};

struct TTestSmtpOptions {
  TTestSmtpTls Tls = TTestSmtpTls::StartTlsRequired;
  // The host name the server's certificate is made for ("localhost" matches the name the tests connect to).
  std::string CertificateHost = "localhost";
  std::string UserName = "tester";
  std::string Password = "secret-pass";
  // When set, every received mail goes also into this Maildir (a new/ file, as a delivery agent would put it),
  // so that a test POP3 server serving the Maildir hands it out.
  std::string Maildir;
};

// One mail as Python's email package reads it; texts are UTF-8 as Python decoded them.
struct TReceivedMail {
  std::string Raw;         // the bytes the server received
  std::string Sender;      // the envelope's MAIL FROM
  std::vector<std::string> Recipients;
  std::string From;        // decoded header
  std::string To;
  std::string Subject;     // decoded header
  std::string RawSubject;  // the header as it stood, unfolded
  std::string ContentType;
  std::string Body;        // the first text part, decoded
  std::string BodyCharset;
  std::string BodyTransferEncoding;
  std::string AttachmentName;  // decoded file name, "" without an attachment
  std::string Attachment;      // its bytes
};

class TTestSmtpServer {
 public:
  TTestSmtpServer() = default;
  ~TTestSmtpServer();
  TTestSmtpServer(const TTestSmtpServer&) = delete;
  TTestSmtpServer& operator=(const TTestSmtpServer&) = delete;

  // Makes the certificates (once per process and host name), starts the server and returns when it listens.
  // Throws std::runtime_error when it cannot start.
  void Start(const TTestSmtpOptions& options = {});
  // Ends the server process (SIGTERM, then waits for it). Called by the destructor.
  void Stop();

  std::string Host() const { return "localhost"; }
  Integer Port() const { return FPort; }
  pid_t Pid() const { return FPid; }
  // The PEM file of the test CA that signed the server's certificate, for TSmtpClient::CAFile.
  std::string CAFile() const { return FCAFile; }

  // The mails received so far, in order of arrival.
  std::vector<TReceivedMail> Mails() const;
  // The SMTP commands the server saw, one per line ("EHLO", "STARTTLS", "AUTH", "MAIL", ...), with
  // "TLS" added to each one that arrived inside TLS ("AUTH TLS").
  std::vector<std::string> Commands() const;

 private:
  TTestSmtpOptions FOptions;
  pid_t FPid = 0;
  Integer FPort = 0;
  std::string FFolder;
  std::string FCAFile;
};

// Reads one mail file with Python's email package.
TReceivedMail ReadMailWithPython(const std::string& path);
