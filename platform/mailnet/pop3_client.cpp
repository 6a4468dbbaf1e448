#include "platform/mailnet/pop3_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <sstream>
#include <utility>

#include "platform/mailnet/mail_curl.h"
#include "platform/rtl/host_path.h"

namespace {

// A user name or password that cannot end the command it goes into: no control byte, no line break.
bool IsCommandText(const AnsiString& text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The lines of text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The last "+OK" or "-ERR" line the server sent.
std::string LastStatusLine(const std::string& lines) {
  std::string last;
  for (const std::string& line : SplitLines(lines))
    if (line.rfind("+OK", 0) == 0 || line.rfind("-ERR", 0) == 0) last = line;
  return last;
}

// The decimal number at pos (after blanks), or -1; pos moves past it.
int64_t ReadNumber(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  size_t start = pos;
  int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 18)
    value = value * 10 + (text[pos++] - '0');
  return pos == start ? -1 : value;
}

}  // namespace

struct TPop3Client::TSession {
  using TClock = std::chrono::steady_clock;

  CURL* Curl = nullptr;
  std::string Url;     // scheme://host:port
  std::string Where;   // host:port, for the messages
  std::string CAFile;  // host path
  std::string Body;    // the current command's multi-line answer
  std::string Lines;   // the server's status lines of the current command
  const TPop3Progress* Progress = nullptr;
  std::vector<bool> Marked;  // one per mail of the mailbox; true once DELE was taken for it
  char Error[CURL_ERROR_SIZE] = "";
  // The limits of the client, and what the current command met of them.
  Integer IdleSeconds = 60;
  int64_t MaxBytes = kPop3DefaultMaxMailBytes;
  TClock::time_point LastByte;
  bool TimedOut = false;
  bool TooLarge = false;
  // What a call-back threw (want of memory, the caller's progress): it ends the command inside libcurl, which
  // no exception may cross, and is thrown again once libcurl has returned.
  std::exception_ptr Thrown;

  ~TSession() { Drop(); }

  // Closes the connection without QUIT: the socket is shut first, so what libcurl sends on cleanup never
  // reaches the server and the session ends without its update.
  void Drop() {
    if (!Curl) return;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(Curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
      shutdown(socket, SHUT_RDWR);
    curl_easy_cleanup(Curl);
    Curl = nullptr;
  }

  // Runs one command of a connected session. A failed command has ended the session (libcurl closes the
  // connection after any failure, and without QUIT, so no mail is removed): the session is dropped, whatever
  // the failure was.
  template <typename F>
  static auto Guarded(std::unique_ptr<TSession>& session, F command) {
    if (!session) throw EPop3Error(TPop3Failure::Connect, "POP3: not connected");
    try {
      return command(*session);
    } catch (...) {
      session.reset();
      throw;
    }
  }

  // A mail number the server would refuse is refused here, before the command, and the session goes on.
  void CheckNumber(Integer number) const {
    if (number < 1 || static_cast<size_t>(number) > Marked.size())
      throw EPop3Error(TPop3Failure::Server, "POP3: there is no mail " + std::to_string(number) + " on " + Where);
    if (Marked[number - 1])
      throw EPop3Error(TPop3Failure::Server, "POP3: mail " + std::to_string(number) + " is marked for deletion");
  }

  // Takes the bytes of an answer into text, up to the bound: past it the command stops (libcurl ends it with a
  // write error), before the text grows any further.
  bool Take(std::string& text, const char* data, size_t bytes) {
    LastByte = TClock::now();
    if (static_cast<int64_t>(text.size() + bytes) > MaxBytes) {
      TooLarge = true;
      return false;
    }
    text.append(data, bytes);
    return true;
  }

  static size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    TSession* session = static_cast<TSession*>(user);
    try {
      if (!session->Take(session->Body, data, size * count)) return 0;
      if (session->Progress && *session->Progress) (*session->Progress)(static_cast<int64_t>(session->Body.size()));
    } catch (...) {
      session->Thrown = std::current_exception();
      return 0;
    }
    return size * count;
  }

  static size_t CollectLines(char* data, size_t size, size_t count, void* user) {
    TSession* session = static_cast<TSession*>(user);
    try {
      return session->Take(session->Lines, data, size * count) ? size * count : 0;
    } catch (...) {
      session->Thrown = std::current_exception();
      return 0;
    }
  }

  // Called by libcurl at least once a second while a command runs: the command ends when no byte has come
  // for the time-out.
  static int WatchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    TSession* session = static_cast<TSession*>(user);
    if (TClock::now() - session->LastByte < std::chrono::seconds(std::max<Integer>(session->IdleSeconds, 1))) return 0;
    session->TimedOut = true;
    return 1;
  }

  // One command. mail is 0 or the mail number libcurl puts after the command; custom replaces the command
  // libcurl would choose (LIST without a number, RETR with one); noBody for commands answered in one line.
  void Perform(Integer mail, const char* custom, bool noBody, bool first = false) {
    std::string url = Url + "/" + (mail > 0 ? std::to_string(mail) : "");
    curl_easy_setopt(Curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(Curl, CURLOPT_CUSTOMREQUEST, custom);
    curl_easy_setopt(Curl, CURLOPT_NOBODY, noBody ? 1L : 0L);
    Body.clear();
    Lines.clear();
    Error[0] = '\0';
    TimedOut = false;
    TooLarge = false;
    Thrown = nullptr;
    LastByte = TClock::now();
    CURLcode code = curl_easy_perform(Curl);
    if (Thrown) std::rethrow_exception(std::exchange(Thrown, nullptr));
    long connects = 0;
    curl_easy_getinfo(Curl, CURLINFO_NUM_CONNECTS, &connects);
    if (code != CURLE_OK) throw Failure(code, !first);
    // Every command after the first must run on the session's own connection: on a new one the marks made
    // before would be lost and QUIT would end a session of which the caller knows nothing.
    if (!first && connects != 0)
      throw EPop3Error(TPop3Failure::Protocol, "POP3: the connection to " + Where + " was lost");
  }

  // STAT; also learns how many mails the session may name.
  TPop3Status Stat(bool first = false) {
    Perform(0, "STAT", true, first);
    std::string line = LastStatusLine(Lines);
    size_t pos = 3;
    int64_t count = line.rfind("+OK", 0) == 0 ? ReadNumber(line, pos) : -1;
    int64_t size = count >= 0 ? ReadNumber(line, pos) : -1;
    if (count < 0 || size < 0 || count > INT_MAX)
      throw EPop3Error(TPop3Failure::Protocol, "POP3: unreadable STAT answer from " + Where + ": \"" + line + "\"");
    // The mailbox of a session does not change but for the marks; a mail marked stays out of the count.
    size_t mails = static_cast<size_t>(count) + std::count(Marked.begin(), Marked.end(), true);
    if (Marked.size() != mails) Marked.assign(static_cast<size_t>(count), false);
    return {static_cast<Integer>(count), size};
  }

  // LIST n: the size of mail n as the server gives it.
  int64_t ListedSize(Integer number) {
    Perform(number, "LIST", true);
    std::string line = LastStatusLine(Lines);
    size_t pos = 3;
    int64_t listed = line.rfind("+OK", 0) == 0 ? ReadNumber(line, pos) : -1;
    int64_t size = listed == number ? ReadNumber(line, pos) : -1;
    if (size < 0)
      throw EPop3Error(TPop3Failure::Protocol, "POP3: unreadable LIST answer from " + Where + ": \"" + line + "\"");
    return size;
  }

  EPop3Error TooLargeError() const {
    return EPop3Error(TPop3Failure::TooLarge,
                      "POP3: the mail on " + Where + " is larger than " + std::to_string(MaxBytes) + " bytes");
  }

  EPop3Error Failure(CURLcode code, bool loggedIn) const {
    std::string more = *Error ? std::string(" (") + Error + ")" : "";
    std::string status = LastStatusLine(Lines);
    if (TooLarge) return TooLargeError();
    if (TimedOut)
      return EPop3Error(TPop3Failure::Connect, "POP3: no byte from " + Where + " for " +
                                                   std::to_string(std::max<Integer>(IdleSeconds, 1)) + " seconds");
    switch (code) {
      case CURLE_USE_SSL_FAILED:
        return EPop3Error(TPop3Failure::Tls, "POP3: the server " + Where + " does not offer STLS; no login was sent");
      case CURLE_PEER_FAILED_VERIFICATION:
        return EPop3Error(TPop3Failure::Tls, "POP3: the certificate of " + Where + " could not be verified" + more +
                                                 "; no login was sent");
      case CURLE_SSL_CACERT_BADFILE:
        return EPop3Error(TPop3Failure::Tls, "POP3: the CA file " + CAFile + " cannot be read" + more);
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_ENGINE_SETFAILED:
      case CURLE_SSL_ISSUER_ERROR:
        return EPop3Error(TPop3Failure::Tls, "POP3: the TLS connection to " + Where + " failed" + more);
      case CURLE_LOGIN_DENIED:
        return EPop3Error(TPop3Failure::Login, "POP3: the server " + Where + " refused the user name or password");
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
        return EPop3Error(TPop3Failure::Connect, "POP3: cannot connect to " + Where + more);
      case CURLE_OPERATION_TIMEDOUT:
        return EPop3Error(TPop3Failure::Connect, "POP3: no answer from " + Where + " in time");
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        return EPop3Error(TPop3Failure::Connect, "POP3: the connection to " + Where + " broke" + more);
      default:
        if (loggedIn && status.rfind("-ERR", 0) == 0)
          return EPop3Error(TPop3Failure::Server, "POP3: the server " + Where + " answered \"" + status + "\"");
        return EPop3Error(TPop3Failure::Protocol, "POP3: unexpected answer from " + Where + more +
                                                      (status.empty() ? "" : ": \"" + status + "\""));
    }
  }
};

TPop3Client::TPop3Client() = default;

TPop3Client::~TPop3Client() { Disconnect(); }

TPop3Client::TPop3Client(TPop3Client&&) noexcept = default;

TPop3Client& TPop3Client::operator=(TPop3Client&&) noexcept = default;

bool TPop3Client::Connected() const { return FSession != nullptr; }

void TPop3Client::Connect() {
  Disconnect();
  if (!IsMailHostName(Host)) throw EPop3Error(TPop3Failure::Connect, "POP3: no usable host name \"" + Host + "\"");
  if (Port < 1 || Port > 65535)
    throw EPop3Error(TPop3Failure::Connect, "POP3: no usable port " + std::to_string(Port));
  if (UserName.empty() || !IsCommandText(UserName))
    throw EPop3Error(TPop3Failure::Login, "POP3: the user name is empty or holds a control character");
  if (!IsCommandText(Password)) throw EPop3Error(TPop3Failure::Login, "POP3: the password holds a control character");

  InitMailCurl();
  auto session = std::make_unique<TSession>();
  session->Curl = curl_easy_init();
  if (!session->Curl) throw EPop3Error(TPop3Failure::Connect, "POP3: cannot start a connection");
  // Port 995 speaks TLS from the first byte; any other port must take STLS before the login.
  bool implicit = Port == ImplicitTlsPort;
  session->Where = Host + ":" + std::to_string(Port);
  session->Url = std::string(implicit ? "pop3s://" : "pop3://") + session->Where;
  session->CAFile = CAFile.empty() ? "" : HostPath(CAFile);

  CURL* curl = session->Curl;
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, implicit ? "pop3s" : "pop3");
  SetMailTlsOptions(curl, session->CAFile);
  curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TSession::WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, session.get());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TSession::CollectLines);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, session.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, session->Error);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // No bound on a whole command: a large mail on a slow line takes its time as long as its bytes keep coming.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TSession::WatchProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, session.get());
  // The session lasts as long as the caller needs between two commands: its connection is never given up
  // for its age (and a new one never taken in its place, see Perform).
  curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, 24L * 3600L);

  session->IdleSeconds = TimeoutSeconds;
  session->MaxBytes = MaxMailBytes;
  session->Stat(true);
  FSession = std::move(session);
}

void TPop3Client::ApplyLimits() {
  if (!FSession) return;
  FSession->IdleSeconds = TimeoutSeconds;
  FSession->MaxBytes = MaxMailBytes;
}

TPop3Status TPop3Client::Stat() {
  ApplyLimits();
  return TSession::Guarded(FSession, [](TSession& s) { return s.Stat(); });
}

std::vector<int64_t> TPop3Client::List() {
  ApplyLimits();
  return TSession::Guarded(FSession, [](TSession& s) {
    s.Perform(0, nullptr, false);
    std::vector<int64_t> sizes;
    for (const std::string& line : SplitLines(s.Body)) {
      if (line.empty()) continue;
      size_t pos = 0;
      int64_t number = ReadNumber(line, pos);
      int64_t size = number > 0 ? ReadNumber(line, pos) : -1;
      if (size < 0 || number < 1 || static_cast<size_t>(number) > s.Marked.size())
        throw EPop3Error(TPop3Failure::Protocol, "POP3: unreadable LIST line from " + s.Where + ": \"" + line + "\"");
      // Marked mails are left out of the answer; their sizes stay 0 here.
      sizes.resize(std::max(sizes.size(), static_cast<size_t>(number)), 0);
      sizes[number - 1] = size;
    }
    sizes.resize(s.Marked.size(), 0);
    return sizes;
  });
}

AnsiString TPop3Client::Top(Integer number, Integer lines) {
  ApplyLimits();
  if (FSession) FSession->CheckNumber(number);
  std::string command = "TOP " + std::to_string(number) + " " + std::to_string(std::max<Integer>(lines, 0));
  return TSession::Guarded(FSession, [&](TSession& s) {
    s.Perform(0, command.c_str(), false);
    return AnsiString(s.Body);
  });
}

AnsiString TPop3Client::Retr(Integer number, const TPop3Progress& progress) {
  ApplyLimits();
  if (FSession) FSession->CheckNumber(number);
  // A mail the server says is too large is not fetched at all, and the session goes on.
  const int64_t listed = TSession::Guarded(FSession, [&](TSession& s) { return s.ListedSize(number); });
  if (listed > MaxMailBytes) throw FSession->TooLargeError();
  return TSession::Guarded(FSession, [&](TSession& s) {
    s.Progress = &progress;
    try {
      s.Perform(number, nullptr, false);
    } catch (...) {
      s.Progress = nullptr;
      throw;
    }
    s.Progress = nullptr;
    return AnsiString(std::move(s.Body));
  });
}

void TPop3Client::Dele(Integer number) {
  ApplyLimits();
  if (FSession) FSession->CheckNumber(number);
  TSession::Guarded(FSession, [&](TSession& s) {
    s.Perform(number, "DELE", true);
    s.Marked[number - 1] = true;
    return 0;
  });
}

void TPop3Client::Quit() {
  ApplyLimits();
  TSession::Guarded(FSession, [](TSession& s) {
    s.Perform(0, "QUIT", true);
    return 0;
  });
  FSession.reset();
}

void TPop3Client::Disconnect() { FSession.reset(); }
