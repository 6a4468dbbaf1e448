// The administration port's requests: the handshake (always enciphered, administrators only) and the
// management of users, databases, procedures, scheduled events, the configuration, the log, the main
// listener and the main port's sessions.
#pragma once

#include "db/server/server_thread.h"

// Puts the administration handlers into the administration port's table.
void InstallAdminRequests(TAdminRequestTable& Table);
