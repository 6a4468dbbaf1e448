#include "platform/mailnet/smtp_client.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/mailnet/mail_curl.h"
#include "platform/rtl/host_path.h"

namespace {

// An envelope address: no blank, control or 8-bit byte, nothing that ends the address or the command.
bool IsEnvelopeAddress(const AnsiString& address) {
  return !address.empty() && std::none_of(address.begin(), address.end(), [](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '<' || c == '>';
  });
}

// The pace of the mail going out, from the first bytes libcurl takes of it until the socket has handed on the
// last: what the server's side has acknowledged of the connection, watched while libcurl calls back (at least
// once a second). libcurl's own count moves only by whole buffers over TLS, too coarse for a slow line.
struct TPace {
  using TClock = std::chrono::steady_clock;
  Integer IdleSeconds = 120;
  Integer MinRate = 0;
  Integer WindowSeconds = 0;
  curl_socket_t Socket = CURL_SOCKET_BAD;
  std::string Where;
  bool Started = false;  // libcurl has taken the first bytes of the mail
  bool TakenAll = false;
  bool OutWhole = false;  // taken whole, and the socket's queue empty at the last look
  TClock::time_point Begun;
  TClock::time_point LastProgress;
  int64_t AckedAtStart = 0;
  int64_t Gone = 0;  // acknowledged since the start
  std::deque<std::pair<TClock::time_point, int64_t>> Samples;  // what had gone by when, over the last window
  std::string Failure;  // why the call-back stopped the send

  int64_t Acked() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (Socket == CURL_SOCKET_BAD || getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return static_cast<int64_t>(info.tcpi_bytes_acked);
  }

  int64_t Queued() const {
    int queued = 0;
    if (Socket == CURL_SOCKET_BAD) return 0;
    return ioctl(Socket, SIOCOUTQ, &queued) == 0 ? queued : 0;
  }

  void Start() {
    Started = true;
    Begun = LastProgress = TClock::now();
    AckedAtStart = Acked();
    Samples.emplace_back(Begun, 0);
  }

  // False (with Failure) when the mail has made no progress for the time-out or went below the least rate.
  bool Check() {
    if (!Started) return true;
    // Out whole: what follows is the server's answer, with its own time-out.
    OutWhole = TakenAll && Queued() == 0;
    if (OutWhole) return true;
    const TClock::time_point now = TClock::now();
    const int64_t gone = std::max<int64_t>(0, Acked() - AckedAtStart);
    if (gone > Gone) {
      Gone = gone;
      LastProgress = now;
    }
    const Integer idle = std::max<Integer>(IdleSeconds, 1);
    if (now - LastProgress >= std::chrono::seconds(idle)) {
      Failure = "SMTP: nothing of the mail reached " + Where + " for " + std::to_string(idle) + " seconds";
      return false;
    }
    Samples.emplace_back(now, Gone);
    if (MinRate <= 0 || WindowSeconds <= 0) return true;
    const auto window = std::chrono::seconds(WindowSeconds);
    while (Samples.size() > 1 && Samples[1].first <= now - window) Samples.pop_front();
    if (now - Begun < window) return true;
    const int64_t inWindow = Gone - Samples.front().second;
    if (inWindow < static_cast<int64_t>(MinRate) * WindowSeconds) {
      Failure = "SMTP: " + std::to_string(inWindow) + " bytes of the mail reached " + Where + " in the last " +
                std::to_string(WindowSeconds) + " seconds, fewer than " + std::to_string(MinRate) + " a second";
      return false;
    }
    return true;
  }
};

struct TUpload {
  const AnsiString* Data;
  TPace* Pace;
  size_t Offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  TUpload* upload = static_cast<TUpload*>(user);
  if (!upload->Pace->Started) upload->Pace->Start();
  size_t n = std::min(size * count, upload->Data->size() - upload->Offset);
  std::memcpy(buffer, upload->Data->data() + upload->Offset, n);
  upload->Offset += n;
  if (n == 0) upload->Pace->TakenAll = true;
  return n;
}

int WatchUpload(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TPace*>(user)->Check() ? 0 : 1;
}

// The socket's send buffer: what libcurl has taken of the mail is near what has left the machine only while the
// socket's queue is short. Held to what drains within the time-out at the least rate (within bounds), the wait
// for the server's last answer is the server's and not the line's.
int SendBufferFor(Integer TimeoutSeconds, Integer MinRate, Integer WindowSeconds) {
  constexpr int64_t kLeast = 4 * 1024;
  constexpr int64_t kMost = 256 * 1024;
  if (MinRate <= 0 || WindowSeconds <= 0) return static_cast<int>(kMost);
  const int64_t drains = static_cast<int64_t>(MinRate) * std::max<Integer>(TimeoutSeconds, 1) / 2;
  return static_cast<int>(std::clamp(drains, kLeast, kMost));
}

struct TSocketSetup {
  TPace* Pace;
  int SendBuffer = 0;
};

int SetUpSocket(void* user, curl_socket_t socket, curlsocktype) {
  auto* setup = static_cast<TSocketSetup*>(user);
  setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &setup->SendBuffer, sizeof setup->SendBuffer);
  setup->Pace->Socket = socket;
  return CURL_SOCKOPT_OK;
}

// Nothing the server says is kept: the exchange is only judged by curl's result.
size_t DiscardOutput(char*, size_t size, size_t count, void*) { return size * count; }

// The failure's kind and its one-line reason, from curl's result and its detail text.
ESmtpError Failure(CURLcode code, const char* detail, const TSmtpClient& client, long response) {
  std::string where = client.Host + ":" + std::to_string(client.Port);
  std::string more = detail && *detail ? std::string(" (") + detail + ")" : "";
  // A refused MAIL, RCPT or DATA comes back as a send error with the server's reply code.
  bool replied = response >= 400 && code != CURLE_LOGIN_DENIED && code != CURLE_USE_SSL_FAILED;
  if (replied && (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_WEIRD_SERVER_REPLY))
    return ESmtpError(TSmtpFailure::Refused,
                      "SMTP: the server " + where + " refused the mail (" + std::to_string(response) + ")" + more);
  switch (code) {
    case CURLE_USE_SSL_FAILED:
      return ESmtpError(TSmtpFailure::NoStartTls,
                        "SMTP: the server " + where + " does not offer STARTTLS; nothing was sent");
    case CURLE_PEER_FAILED_VERIFICATION:
      return ESmtpError(TSmtpFailure::Certificate,
                        "SMTP: the certificate of " + where + " could not be verified" + more + "; nothing was sent");
    case CURLE_SSL_CACERT_BADFILE:
      return ESmtpError(TSmtpFailure::Certificate,
                        "SMTP: the CA file " + client.CAFile + " cannot be read" + more + "; nothing was sent");
    case CURLE_SSL_CONNECT_ERROR:
      return ESmtpError(TSmtpFailure::Tls, "SMTP: the TLS connection to " + where + " failed" + more);
    case CURLE_LOGIN_DENIED:
      return ESmtpError(TSmtpFailure::Login, "SMTP: the server " + where + " refused the user name or password");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return ESmtpError(TSmtpFailure::Connect, "SMTP: cannot connect to " + where + more);
    case CURLE_OPERATION_TIMEDOUT:
      return ESmtpError(TSmtpFailure::Timeout, "SMTP: no answer from " + where + " in time");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return ESmtpError(TSmtpFailure::Connect, "SMTP: the connection to " + where + " broke" + more);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UPLOAD_FAILED:
    case CURLE_SEND_FAIL_REWIND:
    default:
      if (response >= 400)
        return ESmtpError(TSmtpFailure::Refused,
                          "SMTP: the server " + where + " refused the mail (" + std::to_string(response) + ")" + more);
      return ESmtpError(TSmtpFailure::Other, "SMTP: " + std::string(curl_easy_strerror(code)) + more);
  }
}

}  // namespace

void TSmtpClient::Send(const AnsiString& sender, const std::vector<AnsiString>& recipients,
                       const AnsiString& message) {
  if (!IsMailHostName(Host)) throw ESmtpError(TSmtpFailure::BadSettings, "SMTP: no usable host name \"" + Host + "\"");
  if (Port < 1 || Port > 65535)
    throw ESmtpError(TSmtpFailure::BadSettings, "SMTP: no usable port " + std::to_string(Port));
  if (!IsEnvelopeAddress(sender))
    throw ESmtpError(TSmtpFailure::BadSettings, "SMTP: no usable sender address \"" + sender + "\"");
  if (recipients.empty()) throw ESmtpError(TSmtpFailure::BadSettings, "SMTP: no recipient address");
  for (const AnsiString& r : recipients)
    if (!IsEnvelopeAddress(r))
      throw ESmtpError(TSmtpFailure::BadSettings, "SMTP: no usable recipient address \"" + r + "\"");

  InitMailCurl();
  CURL* curl = curl_easy_init();
  if (!curl) throw ESmtpError(TSmtpFailure::Other, "SMTP: cannot start a connection");
  curl_slist* rcpt = nullptr;
  for (const AnsiString& r : recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());

  // Port 465 speaks TLS from the first byte; any other port must take STARTTLS before the login or the mail.
  bool implicit = Port == ImplicitTlsPort;
  std::string url = std::string(implicit ? "smtps://" : "smtp://") + Host + ":" + std::to_string(Port);
  std::string from = "<" + sender + ">";
  char error[CURL_ERROR_SIZE] = "";
  TUpload upload{&message, nullptr};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  std::string caFile = CAFile.empty() ? "" : HostPath(CAFile);
  SetMailTlsOptions(curl, caFile);
  if (!UserName.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardOutput);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // No bound on the whole exchange: each answer has the time-out, and the mail going out the pace.
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<Integer>(TimeoutSeconds, 1)));
  TPace pace;
  pace.IdleSeconds = TimeoutSeconds;
  pace.MinRate = MinBytesPerSecond;
  pace.WindowSeconds = RateWindowSeconds;
  pace.Where = Host + ":" + std::to_string(Port);
  upload.Pace = &pace;
  TSocketSetup setup{&pace, SendBufferFor(TimeoutSeconds, MinBytesPerSecond, RateWindowSeconds)};
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchUpload);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &pace);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, SetUpSocket);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &setup);

  CURLcode code = curl_easy_perform(curl);
  long response = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  // A time-out while the mail still waits in the socket's queue is the line's, not the server's.
  const bool stuck = code == CURLE_OPERATION_TIMEDOUT && pace.Started && !pace.OutWhole;
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (code == CURLE_ABORTED_BY_CALLBACK && !pace.Failure.empty()) throw ESmtpError(TSmtpFailure::Timeout, pace.Failure);
  if (stuck) {
    throw ESmtpError(TSmtpFailure::Timeout, "SMTP: nothing of the mail reached " + pace.Where + " for " +
                                                std::to_string(std::max<Integer>(TimeoutSeconds, 1)) + " seconds");
  }
  if (code != CURLE_OK) throw Failure(code, error, *this, response);
}
