// The main port's session requests: connect, reconnect, login, logout and the session settings, and the
// database rights the other requests check.
#pragma once

#include "db/server/server_thread.h"

// A connection whose logins are refused this many times is closed after the last refusal.
constexpr Integer kMaxRefusedLogins = 3;

// Puts the session requests' handlers into the main port's table.
void InstallSessionRequests(TRequestTable& Table);
