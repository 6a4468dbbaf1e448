// rovada-server: the database server as a program. It reads its command line and the administrator's
// password, then runs the server until SIGTERM or SIGINT asks it to end; its log goes to standard output.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "db/server/program/server_program.h"
#include "platform/rtl/text_codec.h"

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void RequestStop(int Signal) { gStopSignal = Signal; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  TServerProgramOptions options;
  AnsiString error;
  if (!ParseServerProgramArgs(args, options, error)) {
    std::cerr << "rovada-server: " << Cp932ToUtf8(error) << "\n" << Cp932ToUtf8(ServerProgramUsage());
    return 2;
  }
  if (options.Help) {
    std::cout << Cp932ToUtf8(ServerProgramUsage());
    return 0;
  }
  AnsiString password;
  if (!ReadAdminPassword(options, std::getenv(kAdminPasswordVariable), password, error)) {
    std::cerr << "rovada-server: " << Cp932ToUtf8(error) << std::endl;
    return 2;
  }
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
#ifdef SIGPIPE
  // A reader of the log that goes away must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  return RunServerProgram(options, password, std::cout, std::cerr, [] { return gStopSignal != 0; });
}
