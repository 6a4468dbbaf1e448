// What the mail clients over libcurl share: the library's one-time start, the host names they accept and the
// TLS rules they set on a connection.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/rtl/sys_types.h"

// Starts libcurl once per process; safe to call from any thread.
void InitMailCurl();

// A host name or address literal, and nothing that would change the URL it goes into.
bool IsMailHostName(const AnsiString& host);

// TLS required (implicit or by the protocol's upgrade), the certificate chain verified against the system's
// roots or against caFile (a host path, "" for the system's roots), the host name matched; no signals.
void SetMailTlsOptions(CURL* curl, const std::string& caFile);
