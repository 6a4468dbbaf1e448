/*
 * Starts rovada-server as a child process and gives tests the means to watch, signal and await it,
 * and to reach it as remote clients. Two reader threads drain the child's output pipes into
 * strings guarded by FLock and announce each change through FChanged, on which WaitForLine and
 * ErrorText wait. The process itself is followed with waitpid, whose result FEnded and FStatus
 * keep for the test's thread. ProgramFixture supplies the folder, files and arguments; a test
 * normally writes the import text, calls Start, asks for Port and then opens sessions.
 */
#include "db/server/program/server_process_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/remote/remote_session.h"
#include "db/sql/query_statement.h"
#include "platform/mailnet/testing/test_server_support.h"

extern char** environ;

namespace server_program_test {

namespace {

// The limit for WaitForLine and Wait, so that a hung program fails its test instead of blocking
// the run.
constexpr auto kWait = std::chrono::seconds(20);

}  // namespace

// ---- TServerProcess ----

TServerProcess::TServerProcess(const std::vector<std::string>& Args, const std::vector<std::string>& Environment) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by adddup2 as
  // 1 and 2 do not carry the flag and stay open there.
  EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
  EXPECT_EQ(0, pipe2(err, O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argStrings{ROVADA_SERVER_PROGRAM};
  argStrings.insert(argStrings.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    // The 22 characters include the "=". Dropping an inherited password means the child sees one
    // only if Environment supplies it.
    if (std::strncmp(*e, "ROVADA_ADMIN_PASSWORD=", 22) != 0) envStrings.push_back(*e);
  }
  envStrings.insert(envStrings.end(), Environment.begin(), Environment.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  if (posix_spawn(&FPid, ROVADA_SERVER_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) {
    ADD_FAILURE() << "rovada-server cannot be started";
    FPid = -1;
    // Marks the process as ended so that neither Signal nor the destructor calls kill with -1,
    // which would address every process the user may signal.
    FEnded = true;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends: while one is open, read never reports the end and the
  // join in the destructor would hang.
  close(out[1]);
  close(err[1]);
  FOut = out[0];
  FErr = err[0];
  // Started last, when the descriptors and all the shared members they use are set.
  FOutReader = std::thread([this] { Drain(FOut, FOutText, FOutEnded); });
  FErrReader = std::thread([this] { Drain(FErr, FErrText, FErrEnded); });
}

TServerProcess::~TServerProcess() {
  if (!FEnded) {
    kill(FPid, SIGKILL);
    Wait();
  }
  // The program has gone: its ends of the pipes are closed, and the readers see the end.
  FOutReader.join();
  FErrReader.join();
  close(FOut);
  close(FErr);
}

// The blocking read happens without FLock, so a silent program does not stop the test's thread
// from looking at the text. A read error other than EINTR counts as the end.
void TServerProcess::Drain(int Fd, std::string& To, bool& Ended) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(Fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> guard(FLock);
    if (n <= 0) {
      Ended = true;
      FChanged.notify_all();
      return;
    }
    To.append(buffer, static_cast<size_t>(n));
    FChanged.notify_all();
  }
}

// Lines are consumed: FScanned moves past each one examined, matching or not, so a later call does
// not find a line that an earlier call passed over. An unfinished last line is not returned.
std::string TServerProcess::WaitForLine(const std::string& Text) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  std::unique_lock<std::mutex> guard(FLock);
  for (;;) {
    size_t end;
    while ((end = FOutText.find('\n', FScanned)) != std::string::npos) {
      const std::string line = FOutText.substr(FScanned, end - FScanned);
      FScanned = end + 1;
      if (line.find(Text) != std::string::npos) return line;
    }
    if (FOutEnded || FChanged.wait_until(guard, deadline) == std::cv_status::timeout) {
      // A complete line may have arrived along with the end or the timeout, so give up only when
      // none is left to examine.
      if (FOutText.find('\n', FScanned) == std::string::npos) return std::string();
    }
  }
}

Integer TServerProcess::Port() {
  const std::string line = WaitForLine(", server port ");
  // The searched text is 14 characters long, and stoi stops at the comma after the number: ",
  // server port 40123, administration" gives 40123.
  return line.empty() ? 0 : std::stoi(line.substr(line.find(", server port ") + 14));
}

int TServerProcess::OpenDescriptors() const {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator i("/proc/" + std::to_string(FPid) + "/fd", error), end; !error && i != end;
       i.increment(error))
    ++count;
  return error ? -1 : count;
}

void TServerProcess::Signal(int Number) {
  if (!FEnded) kill(FPid, Number);
}

bool TServerProcess::Running() {
  if (FEnded) return false;
  // A result other than 0 means the child has been reaped by this call or cannot be waited for.
  // FStatus is kept, so a later Wait can still give the exit code.
  if (waitpid(FPid, &FStatus, WNOHANG) == 0) return true;
  FEnded = true;
  return false;
}

int TServerProcess::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  // Polls with WNOHANG because a plain waitpid has no time limit.
  while (!FEnded && waitpid(FPid, &FStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FEnded = true;
  // A program killed by SIGKILL (9) gives 137, as a shell would report it.
  return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
}

std::string TServerProcess::ErrorText() {
  std::unique_lock<std::mutex> guard(FLock);
  FChanged.wait_for(guard, std::chrono::seconds(1), [this] { return FErrEnded; });
  return FErrText;
}

std::string TServerProcess::Output() {
  std::lock_guard<std::mutex> guard(FLock);
  return FOutText;
}

// ---- Remote sessions ----

TDataSession* LoggedIn(TDataEngine& Engine, Integer Port, const AnsiString& User, const AnsiString& Password,
                       const std::string& CAFile) {
  TDataSession* remote = Engine.CreateSession();
  // The session's remote settings must be in place before Connect, which uses them; Login follows
  // on that connection.
  remote->SetRemote(true);
  remote->RemotePort = Port;
  remote->RemoteCAFile = CAFile.empty() ? TestCAFile() : CAFile;
  remote->RemoteUser = User;
  remote->RemotePassword = Password;
  remote->Connect();
  remote->Login();
  return remote;
}

void RunStatement(TDataDirectory* Database, const AnsiString& Sql) {
  TQueryStatement statement(Database);
  statement.Prepare(Sql);
  TDataCursor* result = nullptr;
  AnsiString plan;
  statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
}

Integer RecordCount(TDataDirectory* Database, const AnsiString& Table) {
  TDataCursor cursor(Database);
  cursor.SetTableName(Table);
  cursor.OpenCursor();
  return cursor.GetRecordCount();
}

// ---- ProgramFixture ----

ProgramFixture::ProgramFixture() {
  Folder = std::filesystem::current_path() / ("program_" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  ConfigFile = (Folder / "server.scf").string();
  ImportFile = (Folder / "users.txt").string();
  InstallDataTableFactory();
  InstallRemoteChannels();
}

ProgramFixture::~ProgramFixture() {
  // Sessions go before the folder is removed and while the engine still exists.
  Engine.FreeSessions();
  std::error_code ignored;
  std::filesystem::remove_all(Folder, ignored);
}

// The temporary stream closes at the end of the statement, so the text is on disk before Start can
// be called.
void ProgramFixture::ImportText(const std::string& Text) { std::ofstream(ImportFile) << Text; }

std::unique_ptr<TServerProcess> ProgramFixture::Start(bool Import, const std::vector<std::string>& Extra) {
  const auto certificate = TestServerCertificate("localhost");
  // Port 0 lets the system choose, so tests can run side by side; Port() learns the number from
  // the log.
  std::vector<std::string> args{ConfigFile, "--port", "0", "--admin-port", "0", "--address", "127.0.0.1",
                                "--certificate", certificate.first, "--key", certificate.second};
  if (Import) args.insert(args.end(), {"--import", ImportFile});
  // Extra comes last, and the program lets a repeated option overwrite the earlier value, so a
  // test can replace these defaults.
  args.insert(args.end(), Extra.begin(), Extra.end());
  return std::make_unique<TServerProcess>(args, std::vector<std::string>{"ROVADA_ADMIN_PASSWORD=boss pw"});
}

TDataDirectory* ProgramFixture::Data(Integer Port, const AnsiString& User, const AnsiString& Password) {
  // The import text must have defined a database named "data" that User may open.
  return LoggedIn(Engine, Port, User, Password)->OpenDataDirectory("data", "");
}

}  // namespace server_program_test
