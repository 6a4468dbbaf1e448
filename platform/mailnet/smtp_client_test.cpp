#include "platform/mailnet/smtp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/mailnet/mime_message.h"
#include "platform/mailnet/testing/test_hostile_pop3_server.h"
#include "platform/mailnet/testing/test_smtp_server.h"

namespace {

const std::string kTakahashiSama = "\x1B$B\x7C\x62\x36\x36\x4D\x4D\x1B(J";  // 髙橋様
const std::string kTesuto = "\x1B$B\x25\x46\x25\x39\x25\x48\x1B(J";         // テスト from ﾃｽﾄ
const std::string kMaruIchi = "\x1B$B\x2D\x21\x1B(J";                       // ①
const std::string kA = "\x1B$B\x25\x22\x1B(J";                               // ア from ｱ

TSmtpClient ClientOf(const TTestSmtpServer& server, const TTestSmtpOptions& options = {}) {
  TSmtpClient client;
  client.Host = server.Host();
  client.Port = server.Port();
  client.UserName = options.UserName;
  client.Password = options.Password;
  client.CAFile = server.CAFile();
  return client;
}

TMailMessage Message(const std::string& subject) {
  TMailMessage m;
  m.SenderName = "user01";
  m.SenderAddress = "user01@example.org";
  m.Recipient = "advisor@example.org";
  m.Subject = subject;
  m.Body = kTesuto + "\r\n";
  return m;
}

void Send(TSmtpClient& client, const TMailMessage& m) {
  client.Send(m.SenderAddress, {m.Recipient}, BuildMailMessage(m));
}

bool Saw(const std::vector<std::string>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The value of a header as it stood in the mail, folding included.
std::string RawHeaderValue(const std::string& raw, const std::string& name) {
  size_t start = raw.find("\r\n" + name + ": ");
  if (start == std::string::npos) return "";
  start += name.size() + 4;
  size_t end = start;
  while ((end = raw.find("\r\n", end)) != std::string::npos && raw[end + 2] == ' ') end += 2;
  return raw.substr(start, end - start);
}

// The lengths of the encoded words in a header value.
std::vector<size_t> WordLengths(const std::string& value) {
  std::vector<size_t> lengths;
  for (size_t pos = 0; (pos = value.find("=?", pos)) != std::string::npos;) {
    size_t close = value.find("?=", pos + 16);
    if (close == std::string::npos) break;
    lengths.push_back(close + 2 - pos);
    pos = close + 2;
  }
  return lengths;
}

TEST(SmtpClient, DeliversOverStartTlsWithLoginInsideTls) {
  TTestSmtpServer server;
  server.Start();
  TSmtpClient client = ClientOf(server);

  Send(client, Message("[tavelin~Sido] " + kTesuto));
  TMailMessage withFile = Message("[tavelin~Irai] " + kA);
  const std::string package = std::string("MSCF\0\0\0\0", 8) + std::string(5000, '\xA5');
  std::ofstream("DeliversOverStartTls_week.cab", std::ios::binary) << package;
  withFile.AttachmentPath = "DeliversOverStartTls_week.cab";
  withFile.AttachmentName = "tav12345.cab";
  Send(client, withFile);

  std::vector<TReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].Sender, "user01@example.org");
  EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"advisor@example.org"});
  EXPECT_EQ(mails[0].Subject, u8"[tavelin~Sido] テスト");
  EXPECT_EQ(mails[0].ContentType, "text/plain");
  EXPECT_EQ(mails[0].Body, u8"テスト\r\n");
  EXPECT_EQ(mails[1].Subject, u8"[tavelin~Irai] ア");
  EXPECT_EQ(mails[1].ContentType, "multipart/mixed");
  EXPECT_EQ(mails[1].AttachmentName, "tav12345.cab");
  EXPECT_EQ(mails[1].Attachment, package);

  // The login and the mail only ever travel inside TLS.
  std::vector<std::string> commands = server.Commands();
  EXPECT_TRUE(Saw(commands, "STARTTLS"));
  EXPECT_TRUE(Saw(commands, "AUTH TLS"));
  EXPECT_FALSE(Saw(commands, "AUTH"));
  EXPECT_FALSE(Saw(commands, "MAIL"));
  EXPECT_FALSE(Saw(commands, "DATA"));
}

TEST(SmtpClient, JapaneseSubjectsTravelSevenBitInShortWords) {
  TTestSmtpServer server;
  server.Start();
  TSmtpClient client = ClientOf(server);
  struct Case {
    const char* Name;
    std::string Subject;
    const char* Decoded;  // nullptr where Python's ISO-2022-JP codec lacks the cells
  };
  const Case cases[] = {
      {"NEC-selected kanji", kTakahashiSama, nullptr},
      {"widened half-width kana", kTesuto, u8"テスト"},
      {"NEC row 13", kMaruIchi, nullptr},
      {"single kana", kA, u8"ア"},
      {"long tagged subject", "[tavelin~Irai] " + kTesuto + kTesuto + kTesuto + kTesuto + kTesuto,
       u8"[tavelin~Irai] テストテストテストテストテスト"},
  };
  for (const Case& c : cases) Send(client, Message(c.Subject));
  std::vector<TReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), std::size(cases));
  for (size_t i = 0; i < mails.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    const std::string& raw = mails[i].Raw;
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
    std::string subject = RawHeaderValue(raw, "Subject");
    std::vector<size_t> lengths = WordLengths(subject);
    EXPECT_FALSE(lengths.empty());
    EXPECT_TRUE(std::all_of(lengths.begin(), lengths.end(), [](size_t n) { return n <= 75; })) << subject;
    if (cases[i].Decoded) {
      EXPECT_EQ(mails[i].Subject, cases[i].Decoded);
    }
    // The bytes the server received are the bytes handed over, cells Python cannot name included.
    EXPECT_EQ(subject, EncodeJisHeaderWords(cases[i].Subject));
  }
}

TEST(SmtpClient, ImplicitTlsPortSpeaksTlsFromTheFirstByte) {
  TTestSmtpOptions options;
  options.Tls = TTestSmtpTls::Implicit;
  TTestSmtpServer server;
  server.Start(options);
  TSmtpClient client = ClientOf(server, options);
  client.ImplicitTlsPort = server.Port();
  Send(client, Message(kA));
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(server.Mails()[0].Subject, u8"ア");
  std::vector<std::string> commands = server.Commands();
  EXPECT_FALSE(Saw(commands, "STARTTLS TLS"));
  EXPECT_TRUE(Saw(commands, "EHLO TLS"));
  EXPECT_TRUE(Saw(commands, "AUTH TLS"));
}

TEST(SmtpClient, UnsafeOrRefusedServersGetNoLoginAndNoMail) {
  struct Case {
    const char* Name;
    TTestSmtpTls Tls;
    const char* CertificateHost;
    const char* CAFile;     // the client's CA file: "" for the system's roots, nullptr for the test CA
    const char* Password;   // the client's password; nullptr: no user name either
    TSmtpFailure Reason;
    const char* Says;       // a piece of the reason's text
  };
  const Case cases[] = {
      {"no STARTTLS", TTestSmtpTls::NoStartTls, "localhost", nullptr, "secret-pass", TSmtpFailure::NoStartTls,
       "STARTTLS"},
      {"certificate for another host", TTestSmtpTls::StartTlsRequired, "mail.other.invalid", nullptr, "secret-pass",
       TSmtpFailure::Certificate, "certificate"},
      {"CA not trusted", TTestSmtpTls::StartTlsRequired, "localhost", "", "secret-pass", TSmtpFailure::Certificate,
       "certificate"},
      {"CA file missing", TTestSmtpTls::StartTlsRequired, "localhost", "no_such_ca.pem", "secret-pass",
       TSmtpFailure::Certificate, "no_such_ca.pem"},
      {"implicit TLS with another host's certificate", TTestSmtpTls::Implicit, "mail.other.invalid", nullptr,
       "secret-pass", TSmtpFailure::Certificate, "certificate"},
      {"wrong password", TTestSmtpTls::StartTlsRequired, "localhost", nullptr, "wrong", TSmtpFailure::Login,
       "refused"},
      // A server that wants a login refuses the sender of a client that has none.
      {"no login", TTestSmtpTls::StartTlsRequired, "localhost", nullptr, nullptr, TSmtpFailure::Refused,
       "refused the mail (530)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSmtpOptions options;
    options.Tls = c.Tls;
    options.CertificateHost = c.CertificateHost;
    TTestSmtpServer server;
    server.Start(options);
    TSmtpClient client = ClientOf(server, options);
    if (c.Password) {
      client.Password = c.Password;
    } else {
      client.UserName.clear();
    }
    if (c.CAFile) client.CAFile = c.CAFile;
    if (c.Tls == TTestSmtpTls::Implicit) client.ImplicitTlsPort = server.Port();
    try {
      Send(client, Message(kA));
      ADD_FAILURE() << "sent";
    } catch (const ESmtpError& e) {
      EXPECT_EQ(e.Reason(), c.Reason) << e.Message();
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(server.Mails().empty());
    std::vector<std::string> commands = server.Commands();
    EXPECT_FALSE(Saw(commands, "AUTH"));
    EXPECT_FALSE(Saw(commands, "MAIL"));
    // Inside TLS only what the case needs went: the login that was refused, or the sender that was.
    EXPECT_EQ(Saw(commands, "AUTH TLS"), c.Reason == TSmtpFailure::Login);
    EXPECT_EQ(Saw(commands, "MAIL TLS"), c.Reason == TSmtpFailure::Refused);
  }
}

TEST(SmtpClient, SettingsThatWouldChangeTheExchangeAreRefusedBeforeConnecting) {
  struct Case {
    const char* Name;
    std::string Host;
    Integer Port;
    std::string Sender;
    std::vector<AnsiString> Recipients;
  };
  const Case cases[] = {
      {"host with a path", "localhost/x", 587, "a@b.org", {"c@d.org"}},
      {"empty host", "", 587, "a@b.org", {"c@d.org"}},
      {"port out of range", "localhost", 70000, "a@b.org", {"c@d.org"}},
      {"command in the sender", "localhost", 587, "a@b.org>\r\nRCPT TO:<x@y.org", {"c@d.org"}},
      {"no recipient", "localhost", 587, "a@b.org", {}},
      {"empty recipient", "localhost", 587, "a@b.org", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSmtpClient client;
    client.Host = c.Host;
    client.Port = c.Port;
    try {
      client.Send(c.Sender, c.Recipients, "Subject: x\r\n\r\nx\r\n");
      ADD_FAILURE() << "sent";
    } catch (const ESmtpError& e) {
      EXPECT_EQ(e.Reason(), TSmtpFailure::BadSettings) << e.Message();
    }
  }
}

// A mail of about size bytes in lines of letters.
std::string MailOfSize(size_t size) {
  std::string mail = "From: <user01@example.org>\r\nTo: <advisor@example.org>\r\nSubject: big\r\n\r\n";
  for (int i = 0; mail.size() < size; ++i) mail += std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
  return mail;
}

// The mail goes out over a line in front of the server, slowed or stopped as the case says: a mail that keeps
// going out at the least rate arrives however long it takes, and one that goes below it, or stops, fails with
// why once the window or the time-out has passed, without waiting for the line.
TEST(SmtpClientDamaged, AMailGoingOutEndsOnlyBelowTheLeastRateOrWithoutProgress) {
  struct Case {
    const char* Name;
    THostileLine Line;
    Integer TimeoutSeconds;
    Integer MinRate;
    Integer WindowSeconds;
    const char* Says;  // "" when the mail arrives
  };
  THostileLine flowing;
  flowing.Upstream = true;
  flowing.Chunk = 4096;
  flowing.PauseMs = 30;  // some 130 KB a second: three seconds for the mail, longer than its time-out
  THostileLine trickling = flowing;
  trickling.Chunk = 100;
  trickling.PauseMs = 100;  // 1 KB a second
  THostileLine stalled;
  stalled.Upstream = true;
  stalled.StallAfter = 40000;
  const Case cases[] = {
      // Two seconds of time-out and of window: a loaded machine may hold the relay back for a second.
      {"flowing", flowing, 2, 4000, 2, ""},
      // The line's bytes come in bursts as the relay's window opens: the time-out is longer than the gaps.
      {"trickling", trickling, 5, 4000, 1, "fewer than 4000 a second"},
      {"stalled", stalled, 1, 0, 1, "nothing of the mail reached"},
  };
  const std::string mail = MailOfSize(400000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSmtpOptions options;
    TTestSmtpServer server;
    server.Start(options);
    TTestHostilePop3Server line;
    line.StartRelay(server.Port(), c.Line);
    TSmtpClient client = ClientOf(server, options);
    client.Port = line.Port();
    client.TimeoutSeconds = c.TimeoutSeconds;
    client.MinBytesPerSecond = c.MinRate;
    client.RateWindowSeconds = c.WindowSeconds;
    const auto start = std::chrono::steady_clock::now();
    try {
      client.Send("user01@example.org", {"advisor@example.org"}, mail);
      EXPECT_STREQ(c.Says, "") << "sent";
      ASSERT_EQ(server.Mails().size(), 1u);
      EXPECT_EQ(server.Mails()[0].Raw, mail);
      EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.TimeoutSeconds));
    } catch (const ESmtpError& e) {
      EXPECT_NE(std::string(c.Says), "") << e.Message();
      EXPECT_EQ(e.Reason(), TSmtpFailure::Timeout) << e.Message();
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
      EXPECT_TRUE(server.Mails().empty());
    }
  }
}

}  // namespace
