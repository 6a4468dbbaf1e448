#include "platform/mailnet/pop3_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/mailnet/mime_message.h"
#include "platform/mailnet/smtp_client.h"
#include "platform/mailnet/testing/test_hostile_pop3_server.h"
#include "platform/mailnet/testing/test_pop3_server.h"
#include "platform/mailnet/testing/test_smtp_server.h"

namespace {

// A line that starts with a dot (sent dot-stuffed), 8-bit and escape bytes, and a header-only TOP.
const std::string kRequest =
    "Subject: [tavelin~Irai] (user01)\r\nMessage-ID: <1@example.org>\r\n\r\nfirst line\r\n.dot line\r\n..\r\n";
const std::string kReply =
    "Subject: tavelin~Sido\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
    "\x1B$B\x7C\x62\x36\x36\x4D\x4D\x1B(J\r\n\x82\xA0\xFF\r\n";
const std::string kOther = "Subject: other\r\n\r\nthird\r\n";

std::string HeaderOf(const std::string& mail) { return mail.substr(0, mail.find("\r\n\r\n") + 4); }

TPop3Client ClientOf(const TTestPop3Server& server) {
  TPop3Client client;
  client.Host = server.Host();
  client.Port = server.Port();
  client.UserName = server.UserName();
  client.Password = server.Password();
  client.CAFile = server.CAFile();
  client.TimeoutSeconds = 20;
  return client;
}

// The mails the server still keeps in new/, i.e. those no session has opened.
size_t UnopenedMails(const TTestPop3Server& server) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(server.Maildir() + "/new"))
    n += entry.path().filename().string()[0] != '.';
  return n;
}

bool SentLogin(const std::vector<std::string>& commands) {
  return std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
    for (const char* verb : {"USER", "PASS", "AUTH", "APOP"})
      if (c.rfind(verb, 0) == 0) return true;
    return false;
  });
}

TTestPop3Options OptionsFor(TTestPop3Tls tls) {
  TTestPop3Options options;
  options.Tls = tls;
  return options;
}

class Pop3ClientTls : public ::testing::TestWithParam<TTestPop3Tls> {};

TPop3Client ClientOf(const TTestHostilePop3Server& server) {
  TPop3Client client;
  client.Host = server.Host();
  client.Port = server.Port();
  client.UserName = server.UserName();
  client.Password = server.Password();
  client.CAFile = server.CAFile();
  client.TimeoutSeconds = 20;
  return client;
}

// A mail of about size bytes: the request's header and lines of letters.
std::string MailOfSize(size_t size) {
  std::string mail = "Subject: [tavelin~Irai] big\r\nMessage-ID: <big@example.org>\r\n\r\n";
  for (int i = 0; mail.size() < size; ++i) mail += std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
  return mail;
}

TEST_P(Pop3ClientTls, StatListTopRetrGiveTheMaildirsBytes) {
  TTestPop3Server server;
  server.Start(OptionsFor(GetParam()));
  for (const std::string& mail : {kRequest, kReply, kOther}) server.AddMail(mail);
  TPop3Client client = ClientOf(server);
  if (GetParam() == TTestPop3Tls::ImplicitTls) client.ImplicitTlsPort = server.Port();

  client.Connect();
  TPop3Status status = client.Stat();
  EXPECT_EQ(status.Count, 3);
  EXPECT_EQ(status.TotalSize, static_cast<int64_t>(kRequest.size() + kReply.size() + kOther.size()));
  EXPECT_EQ(client.List(), (std::vector<int64_t>{static_cast<int64_t>(kRequest.size()),
                                                 static_cast<int64_t>(kReply.size()),
                                                 static_cast<int64_t>(kOther.size())}));
  EXPECT_EQ(client.Top(1), HeaderOf(kRequest));
  EXPECT_EQ(client.Top(1, 1), HeaderOf(kRequest) + "first line\r\n");
  EXPECT_EQ(client.Top(2), HeaderOf(kReply));
  EXPECT_EQ(client.Retr(1), kRequest);
  EXPECT_EQ(client.Retr(2), kReply);
  EXPECT_EQ(client.Retr(3), kOther);
  client.Quit();
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(server.MailsLeft(), (std::vector<std::string>{kRequest, kReply, kOther}));
  EXPECT_TRUE(server.LogShows("Login: user=<tester>, method=PLAIN"));
  EXPECT_TRUE(server.LogShows(", TLS"));
}

INSTANTIATE_TEST_SUITE_P(Modes, Pop3ClientTls,
                         ::testing::Values(TTestPop3Tls::ImplicitTls, TTestPop3Tls::StlsRequired),
                         [](const auto& info) { return info.param == TTestPop3Tls::ImplicitTls ? "Implicit" : "Stls"; });

TEST(Pop3Client, MarkedMailsGoOnlyWhenQuitEndsTheSession) {
  struct TCase {
    const char* Name;
    void (*End)(TPop3Client&);
    std::vector<std::string> Left;
  };
  const TCase cases[] = {
      {"Quit", [](TPop3Client& c) { c.Quit(); }, {kReply}},
      {"Disconnect", [](TPop3Client& c) { c.Disconnect(); }, {kRequest, kReply, kOther}},
      {"destructor", [](TPop3Client&) {}, {kRequest, kReply, kOther}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestPop3Server server;
    server.Start();
    for (const std::string& mail : {kRequest, kReply, kOther}) server.AddMail(mail);
    {
      TPop3Client client = ClientOf(server);
      client.Connect();
      client.Dele(1);
      client.Dele(3);
      // A marked mail is refused without ending the session.
      EXPECT_THROW(client.Retr(1), EPop3Error);
      EXPECT_THROW(client.Dele(4), EPop3Error);
      EXPECT_TRUE(client.Connected());
      EXPECT_EQ(client.Stat().Count, 1);
      EXPECT_EQ(client.Retr(2), kReply);
      c.End(client);
    }
    EXPECT_EQ(server.MailsLeft(), c.Left);
  }
}

TEST(Pop3Client, RefusedSessionsFailWithTheirKindBeforeAnyLogin) {
  struct TCase {
    const char* Name;
    TTestPop3Options Options;
    std::string Password;  // "" takes the server's
    TPop3Failure Kind;
  };
  TTestPop3Options plain = OptionsFor(TTestPop3Tls::PlainOnly);
  TTestPop3Options otherHost;
  otherHost.CertificateHost = "mail.example.org";
  const TCase cases[] = {
      {"server without TLS", plain, "", TPop3Failure::Tls},
      {"certificate of another host", otherHost, "", TPop3Failure::Certificate},
      {"wrong password", {}, "wrong-pass", TPop3Failure::Login},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestPop3Server server;
    server.Start(c.Options);
    server.AddMail(kRequest);
    TPop3Client client = ClientOf(server);
    if (!c.Password.empty()) client.Password = c.Password;
    try {
      client.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EPop3Error& e) {
      EXPECT_EQ(e.Kind(), c.Kind) << e.Message();
      EXPECT_EQ(e.Message().find('\n'), std::string::npos);
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_THROW(client.Retr(1), EPop3Error);
    EXPECT_EQ(UnopenedMails(server), 1u);
    EXPECT_EQ(server.Log().find("Login: "), std::string::npos);
    if (c.Options.Tls == TTestPop3Tls::PlainOnly) {
      // The server would have taken a login in clear: none was sent.
      EXPECT_FALSE(server.PreLoginCommands().empty());
      EXPECT_FALSE(SentLogin(server.PreLoginCommands()));
    }
  }
}

TEST(Pop3Client, SettingsThatWouldAddCommandsAreRefusedBeforeConnecting) {
  struct TCase {
    AnsiString Host, UserName, Password;
    TPop3Failure Kind;
  };
  const TCase cases[] = {
      {"localhost\r\nQUIT", "tester", "pop-secret", TPop3Failure::Connect},
      {"localhost/x", "tester", "pop-secret", TPop3Failure::Connect},
      {"localhost", "tester\r\nDELE 1", "pop-secret", TPop3Failure::Login},
      {"localhost", "", "pop-secret", TPop3Failure::Login},
      {"localhost", "tester", "pop-secret\nDELE 1", TPop3Failure::Login},
      {"localhost", "tester", std::string("pop\0secret", 10), TPop3Failure::Login},
  };
  TTestPop3Server server;
  server.Start(OptionsFor(TTestPop3Tls::PlainOnly));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Host + "|" + c.UserName + "|" + c.Password);
    TPop3Client client = ClientOf(server);
    client.Host = c.Host;
    client.UserName = c.UserName;
    client.Password = c.Password;
    try {
      client.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EPop3Error& e) {
      EXPECT_EQ(e.Kind(), c.Kind) << e.Message();
    }
  }
  EXPECT_TRUE(server.PreLoginCommands().empty());
}

TEST(Pop3Client, ProgressCountsTheBytesReadUpToTheMailsSize) {
  std::string big = "Subject: [tavelin~Irai] big\r\n\r\n";
  for (int i = 0; big.size() < 400000; ++i) big += std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
  TTestPop3Server server;
  server.Start();
  server.AddMail(big);
  TPop3Client client = ClientOf(server);
  client.Connect();
  std::vector<int64_t> seen;
  EXPECT_EQ(client.Retr(1, [&](int64_t bytes) { seen.push_back(bytes); }), big);
  ASSERT_GT(seen.size(), 1u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(seen.back(), client.List()[0]);
}

// The time-out counts the time without a byte, not the length of a command: a mail that keeps coming arrives
// however long it takes, and one that stops coming fails once nothing came for the time-out.
TEST(Pop3Client, TheTimeOutCountsOnlyTimeWithoutAByte) {
  const std::string mail = MailOfSize(60000);
  THostileMail slow{mail, THostileMail::TWay::Slow};
  slow.Chunk = 5000;
  slow.PauseMs = 250;  // 13 pieces: three seconds in all, never more than a quarter of one without a byte
  THostileMail stalled{mail, THostileMail::TWay::Stall};
  stalled.StallAfter = 20000;
  TTestHostilePop3Server server;
  server.Start({slow, stalled});
  TPop3Client client = ClientOf(server);
  client.TimeoutSeconds = 1;
  client.Connect();
  EXPECT_EQ(client.Retr(1), mail);
  const auto start = std::chrono::steady_clock::now();
  try {
    client.Retr(2);
    ADD_FAILURE() << "a stalled mail arrived";
  } catch (const EPop3Error& e) {
    EXPECT_EQ(e.Kind(), TPop3Failure::Timeout) << e.Message();
    EXPECT_NE(e.Message().find("no byte"), std::string::npos) << e.Message();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(server.BytesSent(2), 20000);
  EXPECT_FALSE(client.Connected());
}

// The same over Dovecot behind a bad line: a mail that trickles in for longer than the time-out arrives whole,
// and one whose bytes stop coming half-way fails once nothing came for the time-out and stays on the server.
TEST(Pop3Client, OverASlowLineDovecotsMailsTimeOutOnlyWhenNoByteComes) {
  const std::string mail = MailOfSize(120000);
  TTestPop3Server dovecot;
  dovecot.Start();
  dovecot.AddMail(mail);
  TPop3Client client = ClientOf(dovecot);
  client.TimeoutSeconds = 2;

  THostileLine slow;
  slow.Chunk = 8192;
  slow.PauseMs = 200;  // 40 KB a second: three seconds for the mail, never more than a fifth of one without a byte
  TTestHostilePop3Server slowLine;
  slowLine.StartRelay(dovecot.Port(), slow);
  client.Port = slowLine.Port();
  client.Connect();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Retr(1), mail);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(client.TimeoutSeconds));
  client.Disconnect();

  THostileLine stall;
  stall.StallAfter = 60000;
  TTestHostilePop3Server stalledLine;
  stalledLine.StartRelay(dovecot.Port(), stall);
  client.Port = stalledLine.Port();
  client.Connect();
  try {
    client.Retr(1);
    ADD_FAILURE() << "a mail arrived over a line that stopped";
  } catch (const EPop3Error& e) {
    EXPECT_EQ(e.Kind(), TPop3Failure::Timeout) << e.Message();
    EXPECT_NE(e.Message().find("no byte"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(stalledLine.BytesRelayed(), 60000);
  EXPECT_EQ(dovecot.MailsLeft(), std::vector<std::string>{mail});

  // Nor does a connection wait without end for a server that never greets.
  THostileLine silent;
  silent.StallAfter = 0;
  TTestHostilePop3Server silentLine;
  silentLine.StartRelay(dovecot.Port(), silent);
  client.Port = silentLine.Port();
  try {
    client.Connect();
    ADD_FAILURE() << "connected to a server that never greets";
  } catch (const EPop3Error& e) {
    EXPECT_EQ(e.Kind(), TPop3Failure::Timeout) << e.Message();
  }
  EXPECT_FALSE(client.Connected());
}

// Want of memory while a mail arrives (here thrown by the progress) ends the command inside libcurl, which no
// exception may cross, and the session with it: the caller gets the exception as it was, the session's marks
// are gone with it, and a new session finds every mail.
TEST(Pop3ClientDamaged, WantOfMemoryWhileAMailArrivesEndsTheSessionAndKeepsTheMails) {
  TTestPop3Server server;
  server.Start();
  server.AddMail(kRequest);
  server.AddMail(kReply);
  TPop3Client client = ClientOf(server);
  client.Connect();
  client.Dele(2);
  EXPECT_THROW(client.Retr(1, [](int64_t) { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_FALSE(client.Connected());
  EXPECT_THROW(client.Retr(1), EPop3Error);
  client.Connect();
  EXPECT_EQ(client.Retr(1), kRequest);
  client.Quit();
  EXPECT_EQ(server.MailsLeft(), (std::vector<std::string>{kRequest, kReply}));
}

// A mail larger than the bound stays on the server: one the server says is larger is refused before it is
// fetched and the session goes on; one that grows past the bound while it arrives (a server that lies about its
// size and never ends) is cut there.
TEST(Pop3ClientDamaged, AMailLargerThanTheBoundIsRefusedAndStaysOnTheServer) {
  TTestPop3Server dovecot;
  dovecot.Start();
  const std::string big = MailOfSize(300000);
  dovecot.AddMail(big);
  dovecot.AddMail(kRequest);
  {
    TPop3Client client = ClientOf(dovecot);
    client.MaxMailBytes = 200000;
    client.Connect();
    try {
      client.Retr(1);
      ADD_FAILURE() << "the large mail was fetched";
    } catch (const EPop3Error& e) {
      EXPECT_EQ(e.Kind(), TPop3Failure::TooLarge) << e.Message();
    }
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.Retr(2), kRequest);
    client.Dele(2);
    client.Quit();
  }
  EXPECT_EQ(dovecot.MailsLeft(), std::vector<std::string>{big});

  THostileMail endless{"Subject: [tavelin~Irai] endless\r\n\r\n", THostileMail::TWay::Endless};
  endless.ListedSize = 2000;
  TTestHostilePop3Server hostile;
  hostile.Start({endless});
  TPop3Client client = ClientOf(hostile);
  client.MaxMailBytes = 1 << 20;
  client.Connect();
  int64_t most = 0;
  try {
    client.Retr(1, [&most](int64_t read) { most = std::max(most, read); });
    ADD_FAILURE() << "an endless mail ended";
  } catch (const EPop3Error& e) {
    EXPECT_EQ(e.Kind(), TPop3Failure::TooLarge) << e.Message();
  }
  EXPECT_LE(most, client.MaxMailBytes);
  EXPECT_GT(most, client.MaxMailBytes / 2);
  EXPECT_FALSE(client.Connected());
  for (const std::string& command : hostile.Commands()) EXPECT_EQ(command.rfind("REMOVED", 0), std::string::npos);
}

// A server that trickles its answers, each byte well within the time-out, cannot hold the client: an answer
// that brings fewer bytes than the least rate over the window fails with a reason, TOP's as RETR's, and the
// mail stays on the server. A mail that comes at the rate arrives however long it takes.
TEST(Pop3ClientDamaged, ATricklingServerFailsBelowTheLeastRateAndKeepsItsMails) {
  std::string mail = MailOfSize(30000);
  // A header of many lines, so that TOP too has more to say than a window brings.
  for (int i = 0; i < 200; ++i) mail.insert(0, "X-Line-" + std::to_string(i) + ": " + std::string(60, 'x') + "\r\n");
  THostileMail trickle{mail, THostileMail::TWay::Trickle};
  trickle.Chunk = 1;
  trickle.PauseMs = 5;  // at most 200 bytes a second: two and a half minutes for the mail
  THostileMail flowing{mail, THostileMail::TWay::Slow};
  flowing.Chunk = 4000;
  flowing.PauseMs = 100;  // 40 KB a second: most of a second for the mail
  TTestHostilePop3Server server;
  server.Start({trickle, flowing});
  TPop3Client client = ClientOf(server);
  client.TimeoutSeconds = 5;
  client.MinBytesPerSecond = 4000;
  client.RateWindowSeconds = 1;
  for (const char* command : {"TOP", "RETR"}) {
    SCOPED_TRACE(command);
    client.Connect();
    const auto start = std::chrono::steady_clock::now();
    try {
      if (std::string(command) == "TOP") {
        client.Top(1);
      } else {
        client.Retr(1);
      }
      ADD_FAILURE() << "a trickled answer arrived";
    } catch (const EPop3Error& e) {
      EXPECT_EQ(e.Kind(), TPop3Failure::Timeout) << e.Message();
      EXPECT_NE(e.Message().find("fewer than 4000 a second"), std::string::npos) << e.Message();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(client.Connected());
  }
  EXPECT_LT(server.BytesSent(1), static_cast<int64_t>(mail.size()));
  client.Connect();
  EXPECT_EQ(client.Retr(2), mail);
  client.Dele(2);
  client.Quit();
  std::vector<std::string> removed;
  for (const std::string& command : server.Commands())
    if (command.rfind("REMOVED", 0) == 0) removed.push_back(command);
  EXPECT_EQ(removed, std::vector<std::string>{"REMOVED 2"});
}

// A command the server refuses with -ERR leaves the session as it was: no new login for the next command.
TEST(Pop3ClientDamaged, AnErrAnswerKeepsTheSession) {
  THostileServerWays noTop;
  noTop.NoTop = true;
  TTestHostilePop3Server server;
  server.Start({{kRequest}, {kReply}}, noTop);
  TPop3Client client = ClientOf(server);
  client.Connect();
  for (Integer number : {1, 2}) {
    try {
      client.Top(number);
      ADD_FAILURE() << "TOP was answered";
    } catch (const EPop3Error& e) {
      EXPECT_EQ(e.Kind(), TPop3Failure::Server) << e.Message();
      EXPECT_NE(e.Message().find("-ERR TOP not supported"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(client.Connected());
  }
  EXPECT_THROW(client.Retr(7), EPop3Error);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(client.Retr(1), kRequest);
  EXPECT_EQ(client.Retr(2), kReply);
  client.Quit();
  EXPECT_EQ(server.Logins(), 1);
}

// What STAT and LIST say is only what the server says: a count no listing bears out is no mail to fetch, and a
// size that lies neither cuts a mail short nor lets one past the bound.
TEST(Pop3ClientDamaged, CountsAndSizesThatLieAreNotTrusted) {
  THostileServerWays lies;
  lies.StatCount = 1000000000;
  THostileMail small{kRequest};
  small.ListedAs = 10;
  THostileMail huge{kReply};
  huge.ListedAs = 1LL << 40;
  THostileMail endless{"Subject: [tavelin~Irai] endless\r\n\r\n", THostileMail::TWay::Endless};
  endless.ListedSize = 2000;
  TTestHostilePop3Server server;
  server.Start({small, huge, endless}, lies);
  TPop3Client client = ClientOf(server);
  client.MaxMailBytes = 1 << 20;
  client.Connect();
  EXPECT_EQ(client.Stat().Count, 1000000000);
  EXPECT_EQ(client.List(), (std::vector<int64_t>{10, 1LL << 40, 2000}));
  EXPECT_EQ(client.Retr(1), kRequest);
  try {
    client.Retr(2);
    ADD_FAILURE() << "a mail listed as larger than the bound was fetched";
  } catch (const EPop3Error& e) {
    EXPECT_EQ(e.Kind(), TPop3Failure::TooLarge) << e.Message();
  }
  EXPECT_TRUE(client.Connected());
  EXPECT_THROW(client.Retr(3), EPop3Error);
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(server.BytesSent(2), 0);
}

// A mail of one line of many megabytes is read through once, not again with every piece that comes.
TEST(Pop3ClientDamaged, AMailOfOneHugeLineArrivesWithoutRereadingIt) {
  const std::string mail = "Subject: [tavelin~Irai] one line\r\n\r\n" + std::string(40 << 20, 'x') + "\r\n";
  TTestHostilePop3Server server;
  server.Start({{mail}});
  TPop3Client client = ClientOf(server);
  client.Connect();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.Retr(1) == mail);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  client.Quit();
}

TEST(Pop3Client, ALostConnectionEndsTheSession) {
  TTestPop3Server server;
  server.Start();
  server.AddMail(kRequest);
  TPop3Client client = ClientOf(server);
  client.Connect();
  client.Dele(1);
  server.Stop();
  try {
    client.Quit();
    ADD_FAILURE() << "quit on a stopped server";
  } catch (const EPop3Error& e) {
    EXPECT_EQ(e.Kind(), TPop3Failure::Connect) << e.Message();
  }
  EXPECT_FALSE(client.Connected());
}

TEST(Pop3Client, FetchesBackAMailSentThroughSmtp) {
  // The Maildir lies in a private folder of the test, and the SMTP server delivers into it before the POP3
  // server starts, as the mail program's tests arrange them.
  char folder[] = "/tmp/tavelin-pop3-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct TRemove {
    std::string Path;
    ~TRemove() { std::filesystem::remove_all(Path); }
  } remove{folder};
  TTestSmtpOptions smtpOptions;
  smtpOptions.Maildir = remove.Path + "/Maildir";
  TTestSmtpServer smtp;
  smtp.Start(smtpOptions);

  TMailMessage m;
  m.SenderName = "user01";
  m.SenderAddress = "user01@example.org";
  m.Recipient = "advisor@example.org";
  m.Subject = "[tavelin~Irai] (user01)";
  m.Body = "\x1B$B%F%9%H\x1B(J\r\n.\r\n";
  const std::string sent = BuildMailMessage(m);
  TSmtpClient sender;
  sender.Host = smtp.Host();
  sender.Port = smtp.Port();
  sender.UserName = smtpOptions.UserName;
  sender.Password = smtpOptions.Password;
  sender.CAFile = smtp.CAFile();
  sender.Send(m.SenderAddress, {m.Recipient}, sent);
  sender.Send(m.SenderAddress, {m.Recipient}, sent);

  TTestPop3Options popOptions;
  popOptions.Maildir = smtpOptions.Maildir;
  TTestPop3Server pop;
  pop.Start(popOptions);
  pop.AddMail(kOther);
  TPop3Client client = ClientOf(pop);
  client.Connect();
  ASSERT_EQ(client.Stat().Count, 3);
  EXPECT_EQ(client.Retr(1), sent);
  EXPECT_EQ(client.Retr(2), sent);
  EXPECT_EQ(client.Retr(3), kOther);
  client.Dele(1);
  client.Quit();
  EXPECT_EQ(pop.MailsLeft(), (std::vector<std::string>{sent, kOther}));
}

}  // namespace
