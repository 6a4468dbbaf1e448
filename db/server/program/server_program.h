// What rovada-server does between its main and the server: its command line, the administrator's password,
// the lines its log writes to standard output, and one run of the server from its start to a stop that the
// caller asks for. The run owns the engine and the server; its log lines come from the server's threads and
// its own, one line at a time.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/server/log_record.h"
#include "platform/rtl/sys_types.h"

// The environment variable that holds the password of the default administrator "Admin".
constexpr const char* kAdminPasswordVariable = "ROVADA_ADMIN_PASSWORD";

struct TServerProgramOptions {
  std::string ConfigFile;         // the configuration file, a host path (".scf" is added when missing)
  std::string ImportFile;         // the text of users, databases and rights to make the configuration from
  std::string AdminPasswordFile;  // the file whose first line is the administrator's password
  std::string Address;            // the address both ports listen on; all when empty
  Integer Port = 12005;           // the main port; 0 lets the system choose
  Integer AdminPort = 12006;      // the administration port; 0 lets the system choose
  std::string CertificateFile;    // the server's TLS certificate chain (PEM), a host path
  std::string KeyFile;            // its private key (PEM), a host path
  // The most connections each port serves at once, logged in or not (0: no bound); past it a connection
  // that has not logged in yet makes room, or the new one is turned away.
  Integer MaxOpenConnections = TEngineServerSettings().MaxOpenConnections;
  // How long, in seconds, a session whose connection has gone keeps its transaction and locks (0: until the
  // configuration's DeadSessionExpiration).
  Integer DeadSessionLockExpiration = TEngineServerSettings().DeadSessionLockExpiration;
  bool Help = false;
};

// How to call the program (CP932).
AnsiString ServerProgramUsage();

// The arguments after the program's name; false with Error (CP932) at the first one that is wrong.
bool ParseServerProgramArgs(const std::vector<std::string>& Args, TServerProgramOptions& Options,
                            AnsiString& Error);

// The administrator's password: the first line of the file the options name, else Environment (the value of
// kAdminPasswordVariable, nullptr when it is not set). There is no built-in one: false with Error when
// neither gives a password that is not empty.
bool ReadAdminPassword(const TServerProgramOptions& Options, const char* Environment, AnsiString& Password,
                       AnsiString& Error);

// One log entry as a line: its time, its type, its message and, when it has them, the connection's user,
// address, session and request ("2025-12-15 09:00:00 info Login (user guest, address 127.0.0.1, ...)").
AnsiString ServerLogLine(const TLogRecord& Record);

// Starts the server on the options' configuration (made from the import text first when one is named; the
// default administrator takes AdminPassword), writes every log entry to Out as a UTF-8 line, and serves
// until StopRequested (asked a few times a second) answers true; then stops both listeners, ends every
// session and saves the configuration. 0 after that; 1, with the reason on Err, when the import or the start
// failed (without a certificate and its key the server does not start: its clients talk to it over TLS).
int RunServerProgram(const TServerProgramOptions& Options, const AnsiString& AdminPassword, std::ostream& Out,
                     std::ostream& Err, const std::function<bool()>& StopRequested);
