// A POP3 server for tests that misbehaves on purpose: a Python program of ours on a free loopback port that
// offers STLS (with a certificate for "localhost" signed by the test CA), takes any user name with the given
// password inside TLS, and hands out its mails each in its own way: as they are, without end (while LIST says a
// small size), slowly in pieces (the header for TOP too, where asked), or up to a point and then not at all; it may
// lie about a mail's size and the count of mails, and refuse TOP. The server process is started by Start and
// ended by its PID when the object goes; it also ends when the test process dies. Started as a relay instead, it
// stands as a bad line in front of a real server (Dovecot, or an SMTP server): what the server sends reaches the
// client slowly or stops coming, or what the client sends reaches the server so. One object per server; not
// thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/rtl/sys_types.h"

// How RETR hands out one mail.
struct THostileMail {
  enum class TWay {
    Plain,    // the mail as it is
    Endless,  // LIST and STAT say ListedSize bytes; RETR sends lines without end
    Slow,     // Chunk bytes at a time, PauseMs milliseconds between the pieces
    Trickle,  // as Slow, and TOP's answer the same way
    Stall,    // the first StallAfter bytes, then nothing (the connection stays open)
  };
  std::string Raw;  // the mail (for Endless: the header and the first lines)
  TWay Way = TWay::Plain;
  int64_t ListedSize = 0;
  Integer Chunk = 0;
  Integer PauseMs = 0;
  Integer StallAfter = 0;
  // 0 or more: what LIST and STAT say the mail's size is, whatever it holds.
  int64_t ListedAs = -1;
};

// How the server misbehaves beside its mails.
struct THostileServerWays {
  Integer StatCount = -1;  // 0 or more: STAT says this many mails, whatever LIST says
  bool NoTop = false;      // TOP is answered with -ERR
};

// How a relay passes on what the server behind it sends (or, Upstream, what the client sends): in pieces of at
// most Chunk bytes with PauseMs between them, or (StallAfter of 0 or more) the first StallAfter bytes of each
// connection and then nothing. Upstream, the relay's own buffers are kept small, so that the client's bytes wait
// at the client.
struct THostileLine {
  Integer Chunk = 0;
  Integer PauseMs = 0;
  int64_t StallAfter = -1;
  bool Upstream = false;
};

class TTestHostilePop3Server {
 public:
  TTestHostilePop3Server() = default;
  ~TTestHostilePop3Server();
  TTestHostilePop3Server(const TTestHostilePop3Server&) = delete;
  TTestHostilePop3Server& operator=(const TTestHostilePop3Server&) = delete;

  // Starts the server with its mails (numbered 1, 2, ... in that order) and returns when it listens. Throws
  // std::runtime_error when it cannot start.
  void Start(const std::vector<THostileMail>& mails, const THostileServerWays& ways = {});
  // Starts the server as a relay to the server on 127.0.0.1:ServerPort over the line: TLS, login and mails are
  // that server's (Host() and Port() are the relay's, for the client). Throws std::runtime_error when it cannot
  // start.
  void StartRelay(Integer ServerPort, const THostileLine& Line);
  // Ends the server process and removes its folder. Called by the destructor.
  void Stop();

  std::string Host() const { return "localhost"; }
  Integer Port() const { return FPort; }
  std::string UserName() const { return "tester"; }
  std::string Password() const { return "hostile-pass"; }
  std::string CAFile() const { return FCAFile; }

  // The commands the clients sent, one per line ("PASS" without its argument, " TLS" after those inside TLS),
  // and "REMOVED <n>" for each mail a QUIT removed.
  std::vector<std::string> Commands() const;
  // How many logins the clients tried.
  Integer Logins() const;
  // The largest count of bytes RETR (or TOP, for a trickled mail) has sent of mail number (0 when none).
  int64_t BytesSent(Integer number) const;
  // As a relay: the most bytes it has passed over its bad line on one connection (0 when none).
  int64_t BytesRelayed() const;

 private:
  // Starts the server program with the arguments after its common ones.
  void Spawn(const std::vector<std::string>& more);

  pid_t FPid = 0;
  Integer FPort = 0;
  std::string FFolder;
  std::string FCAFile;
};
