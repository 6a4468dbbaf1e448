// A real POP3 server for tests: Dovecot on a free loopback port, run from a configuration of its own (its base and
// state folders under a temporary folder of the test), one passwd-file user with a password, a certificate for the
// host name signed by the same test CA as TTestSmtpServer's, serving one Maildir. The server is started by Start,
// waited for until it listens, and ended by its PID when the object goes (also when a test fails); it also ends
// when the thread that started it ends, so a test process that dies takes it along. Works as root and as a plain
// user. One object per server; not thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/rtl/sys_types.h"

enum class TTestPop3Tls {
  ImplicitTls,   // TLS from the first byte, as on port 995
  StlsRequired,  // STLS offered, and a login only inside it (from other hosts; one on loopback counts as safe)
  PlainOnly,     // no TLS offered at all, and a login in clear taken: a client must refuse to send one
};

struct TTestPop3Options {
  TTestPop3Tls Tls = TTestPop3Tls::StlsRequired;
  // The host name the server's certificate is made for ("localhost" matches the name the tests connect to).
  std::string CertificateHost = "localhost";
  std::string UserName = "tester";
  std::string Password = "pop-secret";
  // The Maildir served (made when missing, with its new/, cur/ and tmp/); "" takes one under the server's own
  // temporary folder.
  std::string Maildir;
};

class TTestPop3Server {
 public:
  TTestPop3Server() = default;
  ~TTestPop3Server();
  TTestPop3Server(const TTestPop3Server&) = delete;
  TTestPop3Server& operator=(const TTestPop3Server&) = delete;

  // Writes the configuration, starts Dovecot and returns when it accepts connections. Throws
  // std::runtime_error when it cannot start.
  void Start(const TTestPop3Options& options = {});
  // Ends the server by its PID and waits for it; removes its temporary folder (not a Maildir given in the
  // options). Called by the destructor.
  void Stop();

  std::string Host() const { return "localhost"; }
  Integer Port() const { return FPort; }
  pid_t Pid() const { return FPid; }
  std::string UserName() const { return FOptions.UserName; }
  std::string Password() const { return FOptions.Password; }
  // The PEM file of the test CA that signed the server's certificate, for TPop3Client::CAFile.
  std::string CAFile() const { return FCAFile; }
  std::string Maildir() const { return FMaildir; }

  // Puts one mail (its raw bytes, as they are to be served) into the Maildir's new/ folder. Mails added in
  // turn get the POP3 numbers 1, 2, ... in that order.
  void AddMail(const std::string& raw) const;
  // The raw bytes of the mails now in the Maildir's new/ and cur/, in the order they were added.
  std::vector<std::string> MailsLeft() const;
  // What Dovecot has logged so far (logins, their failures, and the pre-login disconnect reasons).
  std::string Log() const;
  // Whether the log comes to hold text within the seconds given: Dovecot's log process writes a line a little
  // after the event it tells of, so a test that looks right after a session waits for the line.
  bool LogShows(const std::string& text, int seconds = 10) const;
  // Every line the clients sent before they logged in (before and after STLS), in order of connection.
  std::vector<std::string> PreLoginCommands() const;

 private:
  TTestPop3Options FOptions;
  pid_t FPid = 0;
  Integer FPort = 0;
  std::string FFolder;
  std::string FMaildir;
  std::string FCAFile;
};

// Puts one mail into the Maildir at folder as a delivery agent does (written into tmp/, then moved into new/).
// The file names sort in the order of delivery.
void DeliverToMaildir(const std::string& folder, const std::string& raw);
// The raw bytes of the mails in the Maildir's new/ and cur/, in the order of delivery.
std::vector<std::string> MaildirMails(const std::string& folder);
