/*
 * Exercises the command-line parser, the password reader and the log formatter in-process, then
 * runs the real program as a process of its own and talks to it over sockets. The process tests
 * share a fixture whose import text is written before the test body runs. Start(true) builds the
 * configuration from that text, while Start(false) relies on the one an earlier run left, so it
 * has to come second. A port of 0 ends a test early with the process's output as the reason. After
 * SIGTERM, the exit code from Wait tells whether the stop was orderly.
 */
#include "db/server/program/server_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/engine/engine_errors.h"
#include "db/server/program/server_process_test_support.h"
#include "db/server/server_test_support.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/text_codec.h"

namespace {

using server_program_test::EngineErrorCodeOf;
using server_program_test::RecordCount;
using server_program_test::TServerProcess;
using server_test::TRawClient;

// ---- The command line and the password ----

TEST(ServerProgramArgsTest, TheConfigurationFileAndTheOptionsAreRead) {
  TServerProgramOptions options;
  AnsiString error;
  // The configuration file stands in the middle of the options here, so its place among the
  // arguments is free. Port 0 is a valid value and must come back as 0, not as the default 12005.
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
  // The same options object still holds 40 and 5 from the parse above. Getting 200 and 60 back
  // shows that a parse starts from the defaults instead of laying its arguments over what the
  // caller passed in.
  ASSERT_TRUE(ParseServerProgramArgs({"srv.scf"}, options, error));
  EXPECT_EQ(200, options.MaxOpenConnections);
  EXPECT_EQ(60, options.DeadSessionLockExpiration);

  // Says is a fragment of the expected message, so the wording around it may change. The cases sit
  // on the edges: 65536 is one past the highest port, "12x" must not be read as 12, and "-1" after
  // an option is taken as its value and refused by range, not mistaken for another option.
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
  // A variable that is not set (nullptr) and one set to nothing are refused alike; an empty
  // password never counts as given.
  EXPECT_FALSE(ReadAdminPassword(options, nullptr, password, error));
  EXPECT_NE(AnsiString::npos, error.find("ROVADA_ADMIN_PASSWORD")) << error;
  EXPECT_FALSE(ReadAdminPassword(options, "", password, error));
  ASSERT_TRUE(ReadAdminPassword(options, "from env", password, error));
  EXPECT_EQ("from env", password);

  // The file wins over the environment when both are there. Its first line ends in CR LF, and
  // neither character may become part of the password.
  std::ofstream("admin_pw.txt") << "from file\r\nsecond line\n";
  options.AdminPasswordFile = "admin_pw.txt";
  ASSERT_TRUE(ReadAdminPassword(options, "from env", password, error));
  EXPECT_EQ("from file", password);
  // Once a file is named, the environment is no fallback: an empty first line, or a missing file
  // below, fails although "from env" is at hand. A mistyped path thus shows up as an error instead
  // of starting the server with another password.
  std::ofstream("admin_pw.txt") << "\nsecond line\n";
  EXPECT_FALSE(ReadAdminPassword(options, "from env", password, error));
  EXPECT_NE(AnsiString::npos, error.find("1 行目が空です")) << error;
  options.AdminPasswordFile = "missing_pw.txt";
  EXPECT_FALSE(ReadAdminPassword(options, "from env", password, error));
  std::remove("admin_pw.txt");
}

TEST(ServerProgramArgsTest, ALogLineHoldsTheEntrysTimeTypeMessageAndConnection) {
  TLogRecord record;
  // The whole part counts days from 1899-12-30 and the fraction is the time of day: 0.375 * 24 = 9
  // hours.
  record.DateTime = 46006.375;  // 2025-12-15 09:00
  record.EventType = kLogWarning;
  record.Message = "Invalid login";
  // With no user, address or session set, the request name alone does not open the parenthesis; it
  // appears further down, once the connection's other values are there.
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

// The text of users, databases and rights the program imports: "owner" may do anything in "data", "reader"
// only read it; "other" is nobody's.
class ServerProgramTest : public server_program_test::ProgramFixture {
 protected:
  ServerProgramTest() {
    ImportText("user owner ownerpw\n"
               "user reader readerpw\n"
               "database data dbs/data\n"
               "database other dbs/other\n"
               "rights data owner all\n"
               "rights data reader read\n");
  }
};

TEST_F(ServerProgramTest, WithoutAnAdministratorPasswordItRefusesToStart) {
  // Built directly, with no environment entry for the password. RunServerProgram answers 0 or 1,
  // so the 2 expected here marks a refusal made before any run began.
  TServerProcess process({ConfigFile, "--import", ImportFile}, {});
  EXPECT_EQ(2, process.Wait());
  EXPECT_NE(std::string::npos, process.ErrorText().find(Cp932ToUtf8("ROVADA_ADMIN_PASSWORD")));
  EXPECT_FALSE(std::filesystem::exists(ConfigFile)) << "nothing was made";
}

TEST_F(ServerProgramTest, WithoutACertificateItRefusesToStart) {
  // The password is given this time, so the start gets as far as the certificate. The import text
  // is valid, yet no configuration file may be left behind by the failed start.
  TServerProcess process({ConfigFile, "--import", ImportFile}, {"ROVADA_ADMIN_PASSWORD=boss pw"});
  EXPECT_EQ(1, process.Wait());
  EXPECT_NE(std::string::npos, process.ErrorText().find("--certificate")) << process.ErrorText();
  EXPECT_FALSE(std::filesystem::exists(ConfigFile)) << "nothing was made";
}

TEST_F(ServerProgramTest, ABadImportTextStopsTheStartWithTheLineNamed) {
  std::ofstream(ImportFile) << "user owner ownerpw\nrights nowhere owner all\n";
  auto process = Start(true);
  EXPECT_EQ(1, process->Wait());
  // The literal is CP932, like the messages compared in-process above, but the process writes
  // UTF-8, so it is converted before the search.
  EXPECT_NE(std::string::npos, process->ErrorText().find(Cp932ToUtf8("2 行目: データベース「nowhere」")));
}

// The imported users log in and work over a real socket, the administrator with the password it was given,
// and SIGTERM ends the program cleanly with the configuration saved.
TEST_F(ServerProgramTest, ItServesTheImportedConfigurationAndEndsCleanlyOnSigterm) {
  auto process = Start(true);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  TDataDirectory* owner = Data(port, "owner", "ownerpw");
  Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
  Run(owner, "INSERT INTO visits VALUES (1, 1800)");
  EXPECT_EQ(1, RecordCount(owner, "visits"));
  TDataDirectory* reader = Data(port, "reader", "readerpw");
  EXPECT_EQ(1, RecordCount(reader, "visits"));
  // A reader's name that climbs into the other database is refused by the real server too.
  EXPECT_EQ(ROVADA_REMOTEINVREQUEST, EngineErrorCodeOf([&] { RecordCount(reader, "../other/visits"); }));
  // "Admin" has no line in the import text; this login rests on the password handed to the program
  // at its start.
  EXPECT_NE(0u, Data(port, "Admin", "boss pw")->RemoteHandle);
  EXPECT_FALSE(process->WaitForLine("Login (user reader").empty()) << "the log is on standard output";

  process->Signal(SIGTERM);
  // Waiting for the last line and then for the exit means the output read below is complete, the
  // "Stopping" lines included.
  EXPECT_FALSE(process->WaitForLine("rovada-server: stopped").empty()) << process->Output();
  EXPECT_EQ(0, process->Wait());
  EXPECT_TRUE(std::filesystem::exists(ConfigFile));
  // Asked for port 0, the log names the ports the system gave.
  const std::string output = process->Output();
  const size_t named = output.find(", administration port ");
  ASSERT_NE(std::string::npos, named) << output;
  // 22 is the length of ", administration port ", and stoi stops at the first character that is no
  // digit, so only the number is kept.
  const std::string admin = std::to_string(std::stoi(output.substr(named + 22)));
  // The line break at the end of each text matters: without it port 4012 would also be found in a
  // line that names 40123.
  for (const std::string& line :
       {"Starting server on address 127.0.0.1 and port " + std::to_string(port) + "\n",
        "Stopping server on address 127.0.0.1 and port " + std::to_string(port) + "\n",
        "Starting admin server on address 127.0.0.1 and port " + admin + "\n",
        "Stopping admin server on address 127.0.0.1 and port " + admin + "\n"})
    EXPECT_NE(std::string::npos, output.find(line)) << line << output;
}

// Connections that end give their descriptors back as they end, whether another client comes or not, with
// the bound on open connections (200 by default) and without one.
TEST_F(ServerProgramTest, AnEndedConnectionGivesItsDescriptorsBackAtOnce) {
  constexpr int kClients = 60;
  // What a server may open at its first connection and keep (a source of random numbers, say).
  constexpr int kKeptOnce = 2;
  for (const char* bound : {"200", "0"}) {
    SCOPED_TRACE(std::string("--max-open-connections ") + bound);
    auto process = Start(true, {"--max-open-connections", bound});
    const Integer port = process->Port();
    ASSERT_NE(0, port) << process->Output() << process->ErrorText();
    // Counted before the first client connects, as the base for both bounds below. With 10
    // descriptors idle, the count must reach 70 with the clients connected and fall back to 12 or
    // less after them.
    const int idle = process->OpenDescriptors();
    ASSERT_LT(0, idle);
    // Waits at most a few seconds until Reached holds for the count of open descriptors; the last count.
    const auto countUntil = [&](const std::function<bool(int)>& Reached) {
      // The server takes and drops connections in its own time, so the count is polled, not read
      // once. On a time-out the last count is returned, and the failed expectation then shows how
      // far it got.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int count = process->OpenDescriptors();
      while (!Reached(count) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = process->OpenDescriptors();
      }
      return count;
    };
    {
      std::vector<std::unique_ptr<TRawClient>> clients;
      for (int i = 0; i < kClients; ++i) {
        // These clients connect without logging in; 60 of them stay below the bound of 200, so
        // none has to make room for another.
        clients.push_back(std::make_unique<TRawClient>(Engine, port));
        ASSERT_NE(0u, clients.back()->Connect());
      }
      EXPECT_LE(idle + kClients, countUntil([&](int Count) { return Count >= idle + kClients; }));
    }
    // The clients were destroyed at the end of the block above and nobody connects after them, so
    // the release cannot depend on a new connection. Even one descriptor kept per client would
    // leave 60 over, far beyond the allowance of 2.
    EXPECT_GE(idle + kKeptOnce, countUntil([&](int Count) { return Count <= idle + kKeptOnce; }))
        << "no new client came";
    process->Signal(SIGTERM);
    EXPECT_EQ(0, process->Wait());
  }
}

// The configuration holds every user's password: the file and its copy are for the server's account alone,
// also when an older server left them open to others.
TEST_F(ServerProgramTest, TheConfigurationAndItsCopyAreReadableByTheirOwnerOnly) {
  namespace fs = std::filesystem;
  const std::string copy = fs::path(ConfigFile).replace_extension(".scb").string();
  const auto mode = [](const std::string& File) { return fs::status(File).permissions() & fs::perms::all; };
  // The order matters: the first pass makes both files and then opens them to group and others,
  // and the second starts on those files and must find them narrowed again.
  for (bool import : {true, false}) {
    SCOPED_TRACE(import ? "made by the import" : "rewritten at the next start");
    auto process = Start(import);
    const Integer port = process->Port();
    ASSERT_NE(0, port) << process->Output() << process->ErrorText();
    EXPECT_NE(0u, Data(port, "owner", "ownerpw")->RemoteHandle);
    // Checked while the server runs, before the save at its stop could set the permissions.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, mode(ConfigFile));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, mode(copy));
    process->Signal(SIGTERM);
    EXPECT_EQ(0, process->Wait());
    // The engine outlives the process, so its sessions to the ended server are freed before the
    // next one starts.
    Engine.FreeSessions();
    for (const std::string& file : {ConfigFile, copy})
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  }
}

// Killed without warning after the client's appends were answered, the program started again on the same
// configuration serves every one of them.
TEST_F(ServerProgramTest, AKilledServerStartedAgainKeepsItsDataAndConfiguration) {
  {
    auto process = Start(true);
    const Integer port = process->Port();
    ASSERT_NE(0, port) << process->Output() << process->ErrorText();
    TDataDirectory* owner = Data(port, "owner", "ownerpw");
    Run(owner, "CREATE TABLE visits (Id INTEGER, Kcal INTEGER)");
    // Run comes back after the server has answered, so all 20 rows are acknowledged before the
    // kill.
    for (Integer id = 1; id <= 20; ++id) Run(owner, "INSERT INTO visits VALUES (" + std::to_string(id) + ", 0)");
    // SIGKILL cannot be caught: no listener is stopped and the save at the stop does not happen.
    // What the process had already written to the system survives, so this covers the death of the
    // process, not a power failure.
    process->Signal(SIGKILL);
    EXPECT_EQ(128 + SIGKILL, process->Wait());
    Engine.FreeSessions();
  }
  // Nothing is imported this time. The reader's login below proves that the users and rights were
  // saved before the kill, and the count of 20 proves the same of the rows.
  auto process = Start(false);
  const Integer port = process->Port();
  ASSERT_NE(0, port) << process->Output() << process->ErrorText();
  EXPECT_EQ(20, RecordCount(Data(port, "reader", "readerpw"), "visits"));
  process->Signal(SIGTERM);
  EXPECT_EQ(0, process->Wait());
}

}  // namespace
