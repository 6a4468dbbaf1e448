#include "platform/mailnet/smtp_client.h"

#include <algorithm>
#include <cstring>

#include "platform/mailnet/mail_curl.h"
#include "platform/rtl/host_path.h"

namespace {

// An envelope address: no blank, control or 8-bit byte, nothing that ends the address or the command.
bool IsEnvelopeAddress(const AnsiString& address) {
  return !address.empty() && std::none_of(address.begin(), address.end(), [](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '<' || c == '>';
  });
}

struct TUpload {
  const AnsiString* Data;
  size_t Offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  TUpload* upload = static_cast<TUpload*>(user);
  size_t n = std::min(size * count, upload->Data->size() - upload->Offset);
  std::memcpy(buffer, upload->Data->data() + upload->Offset, n);
  upload->Offset += n;
  return n;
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
  TUpload upload{&message};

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
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max<Integer>(TimeoutSeconds, 1)));

  CURLcode code = curl_easy_perform(curl);
  long response = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) throw Failure(code, error, *this, response);
}
