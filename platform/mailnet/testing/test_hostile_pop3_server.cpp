/*
 * Turns the settings of a test into command-line arguments for a Python server process, and learns
 * what that process did from log files in a folder both use. Start and StartRelay each build their
 * own arguments, then Spawn adds the common ones, launches the process and waits for it to report
 * its port. The process id guards against a second start, and the folder holds the mails, the
 * error output and the logs. The counting methods read the logs afresh at each call, so they
 * belong before Stop, which takes the folder away.
 */
#include "platform/mailnet/testing/test_hostile_pop3_server.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/mailnet/testing/test_server_support.h"

namespace {

namespace fs = std::filesystem;

const char* PythonProgram() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // An empty line is dropped, which also keeps BytesRelayed from handing std::stoll an empty
  // string, on which it throws.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string HowOf(const THostileMail& mail) {
  // A Chunk left at its default of 0 goes out as 1, so a piece is never empty: Chunk 0 with
  // PauseMs 30 gives "1:30".
  const std::string pieces = std::to_string(std::max<Integer>(mail.Chunk, 1)) + ":" + std::to_string(mail.PauseMs);
  switch (mail.Way) {
    case THostileMail::TWay::Endless: return "endless:" + std::to_string(mail.ListedSize);
    case THostileMail::TWay::Slow: return "slow:" + pieces;
    case THostileMail::TWay::Trickle: return "trickle:" + pieces;
    case THostileMail::TWay::Stall: return "stall:" + std::to_string(mail.StallAfter);
    case THostileMail::TWay::Plain: break;
  }
  return "plain";
}

std::string WayOf(const THostileMail& mail) {
  // A size of 0 is a real claim and is passed on; only a negative one leaves the suffix out. Slow
  // with Chunk 100, PauseMs 50 and ListedAs 7 gives "slow:100:50@7".
  return HowOf(mail) + (mail.ListedAs >= 0 ? "@" + std::to_string(mail.ListedAs) : "");
}

}  // namespace

TTestHostilePop3Server::~TTestHostilePop3Server() { Stop(); }

void TTestHostilePop3Server::Start(const std::vector<THostileMail>& mails, const THostileServerWays& ways) {
  // Must come before FFolder is replaced, or Stop would lose the running server's folder.
  if (FPid) throw std::runtime_error("the hostile POP3 server runs already");
  FFolder = MakeTestFolder("tavelin-hostile-pop3-");
  std::vector<std::string> more;
  for (size_t i = 0; i < mails.size(); ++i) {
    const std::string file = FFolder + "/mail" + std::to_string(i + 1) + ".eml";
    std::ofstream(file, std::ios::binary) << mails[i].Raw;
    more.insert(more.end(), {"--mail", file + ":" + WayOf(mails[i])});
  }
  if (ways.StatCount >= 0) more.insert(more.end(), {"--stat-count", std::to_string(ways.StatCount)});
  if (ways.NoTop) more.push_back("--no-top");
  Spawn(more);
}

void TTestHostilePop3Server::StartRelay(Integer ServerPort, const THostileLine& Line) {
  if (FPid) throw std::runtime_error("the hostile POP3 server runs already");
  FFolder = MakeTestFolder("tavelin-hostile-pop3-");
  // StallAfter of 0 or more wins over Chunk and PauseMs. Upstream with Chunk 4096 and PauseMs 30
  // gives "upslow:4096:30"; with StallAfter 40000 it gives "upstall:40000".
  const std::string how = std::string(Line.Upstream ? "up" : "") +
                         (Line.StallAfter >= 0 ? "stall:" + std::to_string(Line.StallAfter)
                                               : "slow:" + std::to_string(std::max<Integer>(Line.Chunk, 1)) + ":" +
                                                     std::to_string(Line.PauseMs));
  Spawn({"--relay", std::to_string(ServerPort) + ":" + how});
}

void TTestHostilePop3Server::Spawn(const std::vector<std::string>& more) {
  FCAFile = TestCAFile();
  auto [cert, key] = TestServerCertificate("localhost");
  std::vector<std::string> argv = {PythonProgram(), TAVELIN_HOSTILE_POP3_SERVER, "--folder", FFolder, "--cert", cert,
                                   "--key", key, "--password", Password(), "--parent", std::to_string(getpid())};
  argv.insert(argv.end(), more.begin(), more.end());
  int fd = -1;
  FPid = SpawnWithPipe(argv, fd, FFolder + "/server.err");
  // Blocks until the process has written a whole line or the pipe ends; a process that dies early
  // leaves the text without its "PORT " start and so takes the failure branch.
  std::string first;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') first.push_back(c);
  close(fd);
  if (first.rfind("PORT ", 0) != 0) {
    // Read before Stop, which removes the folder with this file in it.
    std::string err = TestFileText(FFolder + "/server.err");
    Stop();
    throw std::runtime_error("the hostile POP3 server did not start: " + err);
  }
  FPort = std::stoi(first.substr(5));
}

void TTestHostilePop3Server::Stop() {
  EndTestServer(FPid, SIGTERM, false, FFolder);
  FPort = 0;
}

std::vector<std::string> TTestHostilePop3Server::Commands() const {
  return Lines(TestFileText(FFolder + "/commands.log"));
}

Integer TTestHostilePop3Server::Logins() const {
  const std::vector<std::string> commands = Commands();
  // Only the start of the line is compared, so "PASS TLS" counts too.
  return static_cast<Integer>(
      std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("PASS", 0) == 0; }));
}

int64_t TTestHostilePop3Server::BytesSent(Integer number) const {
  int64_t most = 0;
  // The largest figure is taken, not the sum: "2 4096" and "2 8192" give 8192 for mail 2. A line
  // that does not begin with two numbers is passed over.
  for (const std::string& line : Lines(TestFileText(FFolder + "/sent.log"))) {
    std::istringstream in(line);
    Integer mail = 0;
    int64_t bytes = 0;
    if (in >> mail >> bytes && mail == number) most = std::max(most, bytes);
  }
  return most;
}

int64_t TTestHostilePop3Server::BytesRelayed() const {
  int64_t most = 0;
  for (const std::string& line : Lines(TestFileText(FFolder + "/relayed.log"))) most = std::max<int64_t>(most, std::stoll(line));
  return most;
}
