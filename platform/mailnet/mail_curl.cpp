/*
 * Starts libcurl under a once flag, screens host text by length and character, and sets options on
 * the caller's handle.
 */
#include "platform/mailnet/mail_curl.h"

#include <algorithm>
#include <mutex>

void InitMailCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsMailHostName(const AnsiString& host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    // Colons and brackets admit IPv6 literals such as [::1].
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
  });
}

void SetMailTlsOptions(CURL* curl, const std::string& caFile) {
  // Fails the transfer when a plain connection cannot be upgraded.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  // Signal-based timeouts do not suit multithreaded programs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}
