#include "platform/mailnet/pop3_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <set>
#include <utility>

#include "platform/mailnet/mail_curl.h"
#include "platform/rtl/host_path.h"

namespace {

using TClock = std::chrono::steady_clock;

// A user name or password that cannot end the command it goes into: no control byte, no line break.
bool IsCommandText(const AnsiString& text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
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

// The longest status line taken; a server's line that runs on past it is no answer.
constexpr size_t kMaxStatusLine = 64 * 1024;
// How often a wait for the server looks at the time-out and the rate.
constexpr int kPaceCheckMs = 100;

// A line of the answer as it stands in the buffer, without its line end (CR LF, or a bare LF).
std::string LineText(const std::string& buffer, size_t from, size_t lf) {
  size_t end = lf > from && buffer[lf - 1] == '\r' ? lf - 1 : lf;
  return buffer.substr(from, end - from);
}

}  // namespace

struct TPop3Client::TSession {
  CURL* Curl = nullptr;
  curl_socket_t Socket = CURL_SOCKET_BAD;
  std::string Where;   // host:port, for the messages
  std::string CAFile;  // host path
  char Error[CURL_ERROR_SIZE] = "";
  std::set<Integer> Marked;  // the mails DELE was taken for
  // What came from the server and was not yet taken, from In[InAt] on.
  std::string In;
  size_t InAt = 0;
  // The limits of the client.
  Integer IdleSeconds = 60;
  Integer MinRate = 1024;
  Integer WindowSeconds = 30;
  int64_t MaxBytes = kPop3DefaultMaxMailBytes;
  // The current command: when it began, when its last byte came, and the bytes of its last window.
  TClock::time_point Begun;
  TClock::time_point LastByte;
  std::deque<std::pair<TClock::time_point, size_t>> Recent;
  int64_t RecentBytes = 0;
  // True from a command's first byte out until its whole answer is in: a failure meanwhile leaves the
  // connection somewhere inside the exchange, and the session cannot go on.
  bool InCommand = false;
  // The connect phase, watched by libcurl's progress call-back.
  TClock::time_point ConnectBegun;
  bool ConnectTimedOut = false;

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

  // Runs one command of a connected session. A failure inside the exchange ends the session (the connection is
  // dropped without QUIT, so no mail is removed); a refusal before it or a -ERR answer leaves it as it was.
  template <typename F>
  static auto Guarded(std::unique_ptr<TSession>& session, F command) {
    if (!session) throw EPop3Error(TPop3Failure::Connect, "POP3: not connected");
    try {
      return command(*session);
    } catch (...) {
      if (session->InCommand) session.reset();
      throw;
    }
  }

  // A mail number the server would refuse is refused here, before the command, and the session goes on.
  void CheckNumber(Integer number) const {
    if (number < 1)
      throw EPop3Error(TPop3Failure::Server, "POP3: there is no mail " + std::to_string(number) + " on " + Where);
    if (Marked.count(number) != 0)
      throw EPop3Error(TPop3Failure::Server, "POP3: mail " + std::to_string(number) + " is marked for deletion");
  }

  // ---- The pace of an answer ----

  void BeginCommand() {
    InCommand = true;
    Begun = LastByte = TClock::now();
    Recent.clear();
    RecentBytes = 0;
    // What a former answer left unread belongs to no command of ours.
    In.clear();
    InAt = 0;
  }

  void Count(size_t bytes) {
    LastByte = TClock::now();
    Recent.emplace_back(LastByte, bytes);
    RecentBytes += static_cast<int64_t>(bytes);
  }

  // Fails the command when no byte came for the time-out, or when it has run for the window and the window
  // brought fewer bytes than the least rate asks.
  void CheckPace() {
    const TClock::time_point now = TClock::now();
    const Integer idle = std::max<Integer>(IdleSeconds, 1);
    if (now - LastByte >= std::chrono::seconds(idle))
      throw EPop3Error(TPop3Failure::Timeout, "POP3: no byte from " + Where + " for " + std::to_string(idle) + " seconds");
    if (MinRate <= 0 || WindowSeconds <= 0) return;
    const auto window = std::chrono::seconds(WindowSeconds);
    while (!Recent.empty() && Recent.front().first <= now - window) {
      RecentBytes -= static_cast<int64_t>(Recent.front().second);
      Recent.pop_front();
    }
    if (now - Begun >= window && RecentBytes < static_cast<int64_t>(MinRate) * WindowSeconds)
      throw EPop3Error(TPop3Failure::Timeout,
                       "POP3: " + Where + " sent " + std::to_string(RecentBytes) + " bytes in the last " +
                           std::to_string(WindowSeconds) + " seconds, fewer than " + std::to_string(MinRate) +
                           " a second");
  }

  // Waits until the socket is ready for events, looking at the pace meanwhile.
  void Wait(short events) {
    for (;;) {
      CheckPace();
      pollfd ready{Socket, events, 0};
      const int got = poll(&ready, 1, kPaceCheckMs);
      if (got > 0) return;
      if (got < 0 && errno != EINTR)
        throw EPop3Error(TPop3Failure::Connect, "POP3: the connection to " + Where + " broke (" + strerror(errno) + ")");
    }
  }

  EPop3Error Broken(const std::string& why) const {
    return EPop3Error(TPop3Failure::Connect, "POP3: the connection to " + Where + " broke (" + why + ")");
  }

  // ---- Bytes out and in ----

  void SendLine(const std::string& line) {
    const std::string out = line + "\r\n";
    size_t sent = 0;
    while (sent < out.size()) {
      size_t n = 0;
      const CURLcode code = curl_easy_send(Curl, out.data() + sent, out.size() - sent, &n);
      if (code == CURLE_AGAIN) {
        Wait(POLLOUT);
        continue;
      }
      if (code != CURLE_OK) throw Broken(curl_easy_strerror(code));
      sent += n;
    }
  }

  // Takes what the server has sent so far into In, waiting for at least one byte.
  void Receive() {
    for (;;) {
      char buffer[16384];
      size_t n = 0;
      const CURLcode code = curl_easy_recv(Curl, buffer, sizeof buffer, &n);
      if (code == CURLE_AGAIN) {
        Wait(POLLIN);
        continue;
      }
      if (code != CURLE_OK) throw Broken(curl_easy_strerror(code));
      if (n == 0) throw Broken("closed by the server");
      // Take back the room of what was taken before the buffer grows.
      if (InAt > 0 && InAt >= In.size() / 2) {
        In.erase(0, InAt);
        InAt = 0;
      }
      In.append(buffer, n);
      Count(n);
      CheckPace();
      return;
    }
  }

  // The status line that answers the command: "+OK ..." is returned; "-ERR ..." ends the command with kind
  // Server and leaves the session as it was.
  std::string Status() {
    size_t lf;
    while ((lf = In.find('\n', InAt)) == std::string::npos) {
      if (In.size() - InAt > kMaxStatusLine)
        throw EPop3Error(TPop3Failure::Protocol, "POP3: an answer line from " + Where + " without end");
      Receive();
    }
    std::string line = LineText(In, InAt, lf);
    InAt = lf + 1;
    if (line.rfind("+OK", 0) == 0) return line;
    if (line.rfind("-ERR", 0) == 0) {
      InCommand = false;
      throw EPop3Error(TPop3Failure::Server, "POP3: the server " + Where + " answered \"" + line + "\"");
    }
    throw EPop3Error(TPop3Failure::Protocol, "POP3: unexpected answer from " + Where + ": \"" + line + "\"");
  }

  // The lines of a multi-line answer after its status line, up to the line "." that ends it, with the dots
  // that stuff lines undone and the line ends as they came. progress gets the bytes taken so far.
  std::string Lines(const TPop3Progress* progress = nullptr) {
    std::string text;
    // How far past InAt the line still coming has been looked through, so that a long line is read once.
    size_t looked = 0;
    for (;;) {
      size_t lf;
      bool took = false;
      while ((lf = In.find('\n', InAt + looked)) != std::string::npos) {
        looked = 0;
        const size_t from = InAt;
        InAt = lf + 1;
        const bool stuffed = In[from] == '.';
        if (stuffed && (lf == from + 1 || (lf == from + 2 && In[from + 1] == '\r'))) {
          if (progress && *progress) (*progress)(static_cast<int64_t>(text.size()));
          return text;
        }
        const size_t start = stuffed ? from + 1 : from;
        if (static_cast<int64_t>(text.size() + (lf + 1 - start)) > MaxBytes) throw TooLargeError();
        text.append(In, start, lf + 1 - start);
        took = true;
      }
      // The line still coming may be the "." that ends the answer.
      if (static_cast<int64_t>(text.size() + (In.size() - InAt)) > MaxBytes + 2) throw TooLargeError();
      if (took && progress && *progress) (*progress)(static_cast<int64_t>(text.size()));
      looked = In.size() - InAt;
      Receive();
    }
  }

  // One command answered in one line.
  std::string Simple(const std::string& command) {
    BeginCommand();
    SendLine(command);
    std::string status = Status();
    InCommand = false;
    return status;
  }

  // One command answered in lines.
  std::string Multi(const std::string& command, const TPop3Progress* progress = nullptr) {
    BeginCommand();
    SendLine(command);
    Status();
    std::string text = Lines(progress);
    InCommand = false;
    return text;
  }

  // ---- The commands ----

  TPop3Status Stat() {
    const std::string line = Simple("STAT");
    size_t pos = 3;
    int64_t count = ReadNumber(line, pos);
    int64_t size = count >= 0 ? ReadNumber(line, pos) : -1;
    if (count < 0 || size < 0 || count > INT_MAX)
      throw EPop3Error(TPop3Failure::Protocol, "POP3: unreadable STAT answer from " + Where + ": \"" + line + "\"");
    return {static_cast<Integer>(count), size};
  }

  std::vector<int64_t> List() {
    const std::string text = Multi("LIST");
    std::vector<std::pair<int64_t, int64_t>> listed;
    for (size_t at = 0; at < text.size();) {
      size_t lf = text.find('\n', at);
      if (lf == std::string::npos) lf = text.size();
      const std::string line = LineText(text, at, lf);
      at = lf + 1;
      if (line.empty()) continue;
      size_t pos = 0;
      int64_t number = ReadNumber(line, pos);
      int64_t size = number > 0 ? ReadNumber(line, pos) : -1;
      if (size < 0)
        throw EPop3Error(TPop3Failure::Protocol, "POP3: unreadable LIST line from " + Where + ": \"" + line + "\"");
      listed.emplace_back(number, size);
    }
    // The mails of a session are numbered from 1 on, the marked ones left out of the listing: a number past
    // them all names no mail.
    const int64_t highest = static_cast<int64_t>(listed.size() + Marked.size());
    std::vector<int64_t> sizes;
    for (const auto& [number, size] : listed) {
      if (number > highest)
        throw EPop3Error(TPop3Failure::Protocol, "POP3: LIST from " + Where + " names mail " +
                                                     std::to_string(number) + " of " + std::to_string(highest));
      if (sizes.size() < static_cast<size_t>(number)) sizes.resize(static_cast<size_t>(number), -1);
      sizes[static_cast<size_t>(number - 1)] = size;
    }
    return sizes;
  }

  // LIST n: the size of mail n as the server gives it.
  int64_t ListedSize(Integer number) {
    const std::string line = Simple("LIST " + std::to_string(number));
    size_t pos = 3;
    int64_t listed = ReadNumber(line, pos);
    int64_t size = listed == number ? ReadNumber(line, pos) : -1;
    if (size < 0)
      throw EPop3Error(TPop3Failure::Protocol, "POP3: unreadable LIST answer from " + Where + ": \"" + line + "\"");
    return size;
  }

  EPop3Error TooLargeError() const {
    return EPop3Error(TPop3Failure::TooLarge,
                      "POP3: the mail on " + Where + " is larger than " + std::to_string(MaxBytes) + " bytes");
  }

  // ---- The connection ----

  // Called by libcurl while it connects, takes TLS and logs in: that ends when it has taken the time-out.
  static int WatchConnect(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    TSession* session = static_cast<TSession*>(user);
    if (TClock::now() - session->ConnectBegun < std::chrono::seconds(std::max<Integer>(session->IdleSeconds, 1)))
      return 0;
    session->ConnectTimedOut = true;
    return 1;
  }

  EPop3Error ConnectFailure(CURLcode code) const {
    std::string more = *Error ? std::string(" (") + Error + ")" : "";
    if (ConnectTimedOut)
      return EPop3Error(TPop3Failure::Timeout, "POP3: no session with " + Where + " within " +
                                                   std::to_string(std::max<Integer>(IdleSeconds, 1)) + " seconds");
    switch (code) {
      case CURLE_USE_SSL_FAILED:
        return EPop3Error(TPop3Failure::Tls, "POP3: the server " + Where + " does not offer STLS; no login was sent");
      case CURLE_PEER_FAILED_VERIFICATION:
        return EPop3Error(TPop3Failure::Certificate, "POP3: the certificate of " + Where + " could not be verified" +
                                                         more + "; no login was sent");
      case CURLE_SSL_CACERT_BADFILE:
        return EPop3Error(TPop3Failure::Certificate, "POP3: the CA file " + CAFile + " cannot be read" + more);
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
        return EPop3Error(TPop3Failure::Timeout, "POP3: no answer from " + Where + " in time" + more);
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        return EPop3Error(TPop3Failure::Connect, "POP3: the connection to " + Where + " broke" + more);
      default:
        return EPop3Error(TPop3Failure::Protocol, "POP3: unexpected answer from " + Where + more);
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
  const std::string url = std::string(implicit ? "pop3s://" : "pop3://") + session->Where + "/";
  session->CAFile = CAFile.empty() ? "" : HostPath(CAFile);
  session->IdleSeconds = TimeoutSeconds;

  // libcurl reaches the server, takes TLS and logs in; the commands after that are the client's own, on the
  // connection libcurl hands over.
  CURL* curl = session->Curl;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, implicit ? "pop3s" : "pop3");
  SetMailTlsOptions(curl, session->CAFile);
  curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, session->Error);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<Integer>(TimeoutSeconds, 1)));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TSession::WatchConnect);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, session.get());
  session->ConnectBegun = TClock::now();
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) throw session->ConnectFailure(code);
  if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &session->Socket) != CURLE_OK ||
      session->Socket == CURL_SOCKET_BAD)
    throw EPop3Error(TPop3Failure::Connect, "POP3: no connection to " + session->Where + " after the login");

  FSession = std::move(session);
  ApplyLimits();
  // The session answers: a server that does not is no session.
  try {
    FSession->Stat();
  } catch (...) {
    FSession.reset();
    throw;
  }
}

void TPop3Client::ApplyLimits() {
  if (!FSession) return;
  FSession->IdleSeconds = TimeoutSeconds;
  FSession->MinRate = MinBytesPerSecond;
  FSession->WindowSeconds = RateWindowSeconds;
  FSession->MaxBytes = MaxMailBytes;
}

TPop3Status TPop3Client::Stat() {
  ApplyLimits();
  return TSession::Guarded(FSession, [](TSession& s) { return s.Stat(); });
}

std::vector<int64_t> TPop3Client::List() {
  ApplyLimits();
  return TSession::Guarded(FSession, [](TSession& s) { return s.List(); });
}

AnsiString TPop3Client::Top(Integer number, Integer lines) {
  ApplyLimits();
  if (FSession) FSession->CheckNumber(number);
  const std::string command = "TOP " + std::to_string(number) + " " + std::to_string(std::max<Integer>(lines, 0));
  return TSession::Guarded(FSession, [&](TSession& s) { return AnsiString(s.Multi(command)); });
}

AnsiString TPop3Client::Retr(Integer number, const TPop3Progress& progress) {
  ApplyLimits();
  if (FSession) FSession->CheckNumber(number);
  // A mail the server says is too large is not fetched at all, and the session goes on.
  const int64_t listed = TSession::Guarded(FSession, [&](TSession& s) { return s.ListedSize(number); });
  if (listed > MaxMailBytes) throw FSession->TooLargeError();
  return TSession::Guarded(FSession, [&](TSession& s) {
    return AnsiString(s.Multi("RETR " + std::to_string(number), &progress));
  });
}

void TPop3Client::Dele(Integer number) {
  ApplyLimits();
  if (FSession) FSession->CheckNumber(number);
  TSession::Guarded(FSession, [&](TSession& s) {
    s.Simple("DELE " + std::to_string(number));
    s.Marked.insert(number);
    return 0;
  });
}

void TPop3Client::Quit() {
  ApplyLimits();
  // Whatever the answer, the session is over.
  try {
    TSession::Guarded(FSession, [](TSession& s) { return s.Simple("QUIT"); });
  } catch (...) {
    FSession.reset();
    throw;
  }
  FSession.reset();
}

void TPop3Client::Disconnect() { FSession.reset(); }
