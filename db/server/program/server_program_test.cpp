#include "db/server/program/server_program.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_session.h"
#include "db/sql/query_statement.h"
#include "db/storage/engine_error.h"
#include "platform/mailnet/testing/test_server_support.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

extern char** environ;

namespace {

constexpr int kWaitMs = 20000;

template <typename F>
Word EngineErrorCodeOf(F&& Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// ---- The command line and the password ----

TEST(ServerProgramArgsTest, TheConfigurationFileAndTheOptionsAreRead) {
  TServerProgramOptions options;
  AnsiString error;
  ASSERT_TRUE(ParseServerProgramArgs({"--import", "users.txt", "srv.scf", "--port", "0", "--admin-port", "7001",
                                      "--address", "127.0.0.1", "--admin-password-file", "pw", "--certificate",
                                      "srv.pem", "--key", "srv.key", "--max-open-connections", "40",
                                      "--dead-session-lock-expiration", "5"},
                                     options, error))
      << error;
  EXPECT_EQ("srv.pem", options.CertificateFile);
  EXPECT_EQ("srv.key", options.KeyFile);
  EXPECT_EQ("srv.scf", options.ConfigFile);
  EXPECT_EQ("users.txt", options.ImportFile);
  EXPECT_EQ("pw", options.AdminPasswordFile);
  EXPECT_EQ("127.0.0.1", options.Address);
  EXPECT_EQ(0, options.Port);
  EXPECT_EQ(7001, options.AdminPort);
  EXPECT_EQ(40, options.MaxOpenConnections);
  EXPECT_EQ(5, options.DeadSessionLockExpiration);
  ASSERT_TRUE(ParseServerProgramArgs({"srv.scf"}, options, error));
  EXPECT_EQ(200, options.MaxOpenConnections);
  EXPECT_EQ(60, options.DeadSessionLockExpiration);

  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } wrong[] = {
      {{}, "構成ファイルが指定されていません"},
      {{"a.scf", "b.scf"}, "「b.scf」は余分です"},
      {{"a.scf", "--port"}, "--port の後に値がありません"},
      {{"a.scf", "--port", "65536"}, "「65536」はポート番号"},
      {{"a.scf", "--port", "12x"}, "「12x」はポート番号"},
      {{"a.scf", "--port", "7000", "--admin-port", "7000"}, "同じです"},
      {{"a.scf", "--verbose"}, "「--verbose」というオプションはありません"},
      {{"a.scf", "--max-open-connections", "-1"}, "--max-open-connections の値「-1」は 0～65535"},
      {{"a.scf", "--dead-session-lock-expiration", "1m"}, "--dead-session-lock-expiration の値「1m」"},
  };
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.Says);
    EXPECT_FALSE(ParseServerProgramArgs(c.Args, options, error));
    EXPECT_NE(AnsiString::npos, error.find(c.Says)) << error;
  }
}

TEST(ServerProgramArgsTest, TheAdministratorsPasswordComesFromAFileOrTheEnvironmentNeverADefault) {
  TServerProgramOptions options;
  AnsiString password;
  AnsiString error;
  EXPECT_FALSE(ReadAdminPassword(options, nullptr, password, error));
  EXPECT_NE(AnsiString::npos, error.find("ROVADA_ADMIN_PASSWORD")) << error;
  EXPECT_FALSE(ReadAdminPassword(options, "", password, error));
  ASSERT_TRUE(ReadAdminPassword(options, "from env", password, error));
  EXPECT_EQ("from env", password);

  std::ofstream("admin_pw.txt") << "from file\r\nsecond line\n";
  options.AdminPasswordFile = "admin_pw.txt";
  ASSERT_TRUE(ReadAdminPassword(options, "from env", password, error));
  EXPECT_EQ("from file", password);
  std::ofstream("admin_pw.txt") << "\nsecond line\n";
  EXPECT_FALSE(ReadAdminPassword(options, "from env", password, error));
  EXPECT_NE(AnsiString::npos, error.find("1 行目が空です")) << error;
  options.AdminPasswordFile = "missing_pw.txt";
  EXPECT_FALSE(ReadAdminPassword(options, "from env", password, error));
  std::remove("admin_pw.txt");
}

TEST(ServerProgramArgsTest, ALogLineHoldsTheEntrysTimeTypeMessageAndConnection) {
  TLogRecord record;
  record.DateTime = 46006.375;  // 2025-12-15 09:00
  record.EventType = kLogWarning;
  record.Message = "Invalid login";
  record.RequestName = "REQUEST_CONNECTPARAMS";
  EXPECT_EQ("2025-12-15 09:00:00 warning Invalid login", ServerLogLine(record));
  record.UserName = "guest";
  record.RemoteAddress = "127.0.0.1";
  record.SessionID = 77;
  record.RequestName = "REQUEST_LOGIN";
  EXPECT_EQ("2025-12-15 09:00:00 warning Invalid login (user guest, address 127.0.0.1, session 77, request "
            "REQUEST_LOGIN)",
            ServerLogLine(record));
}

// ---- The program itself ----

// rovada-server started in a process of its own, its standard output and error read through pipes.
class TServerProcess {
 public:
  TServerProcess(const std::vector<std::string>& Args, const std::vector<std::string>& Environment) {
    int out[2];
    int err[2];
    EXPECT_EQ(0, pipe(out));
    EXPECT_EQ(0, pipe(err));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argStrings{ROVADA_SERVER_PROGRAM};
    argStrings.insert(argStrings.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "ROVADA_ADMIN_PASSWORD=", 22) != 0) envStrings.push_back(*e);
    }
    envStrings.insert(envStrings.end(), Environment.begin(), Environment.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    EXPECT_EQ(0, posix_spawn(&FPid, ROVADA_SERVER_PROGRAM, &actions, nullptr, argv.data(), envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    FOut = out[0];
    FErr = err[0];
  }
  ~TServerProcess() {
    if (!FEnded) {
      kill(FPid, SIGKILL);
      Wait();
    }
    close(FOut);
    close(FErr);
  }
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // Reads standard output until a line holds Text; that line, or empty when the output ended or time ran out.
  std::string WaitForLine(const std::string& Text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      size_t end;
      while ((end = FPending.find('\n')) != std::string::npos) {
        std::string line = FPending.substr(0, end);
        FPending.erase(0, end + 1);
        Output += line + "\n";
        if (line.find(Text) != std::string::npos) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(FOut, FPending, static_cast<int>(left.count()))) return std::string();
    }
  }
  // The main port the program names once it listens; 0 when it does not.
  Integer Port() {
    const std::string line = WaitForLine(", server port ");
    return line.empty() ? 0 : std::stoi(line.substr(line.find(", server port ") + 14));
  }
  void Signal(int Number) { kill(FPid, Number); }
  // The exit code (128 + N for a signal N), -1 when the program has not ended within the wait.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = 0;
    while (waitpid(FPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::string ignored;
      ReadSome(FOut, FPending, 50);
    }
    FEnded = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string ErrorText() {
    std::string text;
    while (ReadSome(FErr, text, 1000)) {
    }
    return text;
  }

  std::string Output;

 private:
  // Appends what the pipe gives within TimeoutMs; false at its end or when nothing came.
  static bool ReadSome(int Fd, std::string& To, int TimeoutMs) {
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, TimeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(Fd, buffer, sizeof(buffer));
    if (n <= 0) return false;
    To.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t FPid = -1;
  int FOut = -1;
  int FErr = -1;
  bool FEnded = false;
  std::string FPending;
};

// A folder of its own with the text of users, databases and rights the program imports: "owner" may do
// anything in "data", "reader" only read it; "other" is nobody's.
class ServerProgramTest : public ::testing::Test {
 protected:
  ServerProgramTest() {
    Folder = std::filesystem::current_path() / ("program_" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
    ConfigFile = (Folder / "server.scf").string();
    ImportFile = (Folder / "users.txt").string();
    std::ofstream(ImportFile) << "user owner ownerpw\n"
                                 "user reader readerpw\n"
                                 "database data dbs/data\n"
                                 "database other dbs/other\n"
                                 "rights data owner all\n"
                                 "rights data reader read\n";
    InstallDataTableFactory();
    InstallRemoteChannels();
  }
  ~ServerProgramTest() override {
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }

  std::unique_ptr<TServerProcess> Start(bool Import) {
    const auto certificate = TestServerCertificate("localhost");
    std::vector<std::string> args{ConfigFile, "--port", "0", "--admin-port", "0", "--address", "127.0.0.1",
                                  "--certificate", certificate.first, "--key", certificate.second};
    if (Import) args.insert(args.end(), {"--import", ImportFile});
    return std::make_unique<TServerProcess>(args, std::vector<std::string>{"ROVADA_ADMIN_PASSWORD=boss pw"});
  }

  // Our own client logged in as User on Port, with "data" open.
  TDataDirectory* Data(Integer Port, const AnsiString& User, const AnsiString& Password) {
    TDataSession* remote = Engine.CreateSession();
    remote->SetRemote(true);
    remote->RemotePort = Port;
    remote->RemoteCAFile = TestCAFile();
    remote->RemoteUser = User;
    remote->RemotePassword = Password;
    remote->Connect();
    remote->Login();
    return remote->OpenDataDirectory("data", "");
  }

  static void Run(TDataDirectory* Database, const AnsiString& Sql) {
    TQueryStatement statement(Database);
    statement.Prepare(Sql);
    TDataCursor* result = nullptr;
    AnsiString plan;
    statement.Execute(result, 0, nullptr, 0, nullptr, false, plan);
  }

  static Integer RecordCount(TDataDirectory* Database, const AnsiString& Table) {
    TDataCursor cursor(Database);
    cursor.SetTableName(Table);
    cursor.OpenCursor();
    return cursor.GetRecordCount();
  }

  TDataEngine Engine;
  std::filesystem::path Folder;
  std::string ConfigFile;
  std::string ImportFile;
};

TEST_F(ServerProgramTest, WithoutAnAdministratorPasswordItRefusesToStart) {
  TServerProcess process({ConfigFile, "--import", ImportFile}, {});
  EXPECT_EQ(2, process.Wait());
  EXPECT_NE(std::string::npos, process.ErrorText().find(Cp932ToUtf8("ROVADA_ADMIN_PASSWORD")));
  EXPECT_FALSE(std::filesystem::exists(ConfigFile)) << "nothing was made";
}

TEST_F(ServerProgramTest, WithoutACertificateItRefusesToStart) {
  TServerProcess process({ConfigFile, "--import", ImportFile}, {"ROVADA_ADMIN_PASSWORD=boss pw"});
  EXPECT_EQ(1, process.Wait());
  EXPECT_NE(std::string::npos, process.ErrorText().find("--certificate")) << process.ErrorText();
  EXPECT_FALSE(std::filesystem::exists(ConfigFile)) << "nothing was made";
}

TEST_F(ServerProgramTest, ABadImportTextStopsTheStartWithTheLineNamed) {
  std::ofstream(ImportFile) << "user owner ownerpw\nrights nowhere owner all\n";
  auto process = Start(true);
  EXPECT_EQ(1, process->Wait());
  EXPECT_NE(std::string::npos, process->ErrorText().find(Cp932ToUtf8("2 行目: データベース「nowhere」")));
}

// The imported users log in and work over a real socket, the administrator with the password it was given,
// and SIGTERM ends the program cleanly with the configuration saved.
TEST_F(ServerProgramTest, ItServesTheImportedConfigurationAndEndsCleanlyOnSigterm) {
  auto process = Start(true);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  Run(owner, "INSERT INTO visits VALUES (1, 1800)");
  EXPECT_EQ(1, RecordCount(owner, "visits"));
  TDataDirectory* reader = Data(port, "reader", "readerpw");
  EXPECT_EQ(1, RecordCount(reader, "visits"));
  // A reader's name that climbs into the other database is refused by the real server too.
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, EngineErrorCodeOf([&] { RecordCount(reader, "../other/visits"); }));
  EXPECT_NE(0u, Data(port, "Admin", "boss pw")->RemoteHandle);
  EXPECT_FALSE(process->WaitForLine("Login (user reader").empty()) << "the log is on standard output";

  process->Signal(SIGTERM);
  EXPECT_FALSE(process->WaitForLine("rovada-server: stopped").empty()) << process->Output;
  EXPECT_EQ(0, process->Wait());
  EXPECT_TRUE(std::filesystem::exists(ConfigFile));
}

// Killed without warning after the client's appends were answered, the program started again on the same
// configuration serves every one of them.
TEST_F(ServerProgramTest, AKilledServerStartedAgainKeepsItsDataAndConfiguration) {
  {
    auto process = Start(true);
    const Integer port = process->Port();
    ASSERT_NE(0, port) << process->Output << process->ErrorText();
    TDataDirectory* owner = Data(port, "owner", "ownerpw");
    Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
    for (Integer id = 1; id <= 20; ++id) Run(owner, "INSERT INTO visits VALUES (" + std::to_string(id) + ", 0)");
    process->Signal(SIGKILL);
    EXPECT_EQ(128 + SIGKILL, process->Wait());
    Engine.FreeSessions();
  }
  auto process = Start(false);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output << process->ErrorText();
  EXPECT_EQ(20, RecordCount(Data(port, "reader", "readerpw"), "visits"));
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

}  // namespace
