// What the tests of rovada-server share: the program started in a process of its own with its standard
// output and error read through pipes, and a folder with the text of users, databases and rights it imports,
// beside the engine of the test's own remote clients. A test uses them from its own thread only.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/storage/engine_error.h"

namespace server_program_test {

// rovada-server in a process of its own; killed at the end unless it has ended. Threads of its own read the
// program's standard output and error as they come, so that the program never waits on a full pipe.
class TServerProcess {
 public:
  TServerProcess(const std::vector<std::string>& Args, const std::vector<std::string>& Environment);
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // Reads standard output until a line holds Text; that line, or empty when the output ended or time ran out.
  std::string WaitForLine(const std::string& Text);
  // The main port the program names once it listens; 0 when it does not.
  Integer Port();
  pid_t Pid() const { return FPid; }
  // How many descriptors the program holds open now; -1 once it has ended.
  int OpenDescriptors() const;
  void Signal(int Number);
  // Whether the process is still running (it has neither ended nor been waited for).
  bool Running();
  // The exit code (128 + N for a signal N), -1 when the program has not ended within the wait.
  int Wait();
  // Standard error as it stands once the program has closed it, or after a second.
  std::string ErrorText();
  // Standard output so far.
  std::string Output();

 private:
  // Appends what Fd gives to To until its end. On a reader thread.
  void Drain(int Fd, std::string& To, bool& Ended);

  pid_t FPid = -1;
  int FOut = -1;
  int FErr = -1;
  bool FEnded = false;
  int FStatus = 0;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FOutText;
  std::string FErrText;
  bool FOutEnded = false;
  bool FErrEnded = false;
  size_t FScanned = 0;  // where WaitForLine looks next in FOutText
  std::thread FOutReader;
  std::thread FErrReader;
};

// The code of the engine error Action raises, 0 when it raises none.
template <typename F>
Word EngineErrorCodeOf(F&& Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Our own remote session of Engine, logged in as User at Port, trusting the CA of CAFile (the test CA when
// empty).
TDataSession* LoggedIn(TDataEngine& Engine, Integer Port, const AnsiString& User, const AnsiString& Password,
                       const std::string& CAFile = "");
// Runs one statement of Sql on Database; raises its engine error.
void RunStatement(TDataDirectory* Database, const AnsiString& Sql);
Integer RecordCount(TDataDirectory* Database, const AnsiString& Table);

// A folder of its own for the configuration and the import text, which the test writes (ImportText); the
// program starts on them with a certificate for "localhost" from the test CA and the administrator's
// password "boss pw".
class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture();
  ~ProgramFixture() override;

  void ImportText(const std::string& Text);
  // The program, after the import when asked, with the options in Extra.
  std::unique_ptr<TServerProcess> Start(bool Import, const std::vector<std::string>& Extra = {});
  // Our own remote session logged in as User on Port, with "data" open.
  TDataDirectory* Data(Integer Port, const AnsiString& User, const AnsiString& Password);
  static void Run(TDataDirectory* Database, const AnsiString& Sql) { RunStatement(Database, Sql); }

  TDataEngine Engine;
  std::filesystem::path Folder;
  std::string ConfigFile;
  std::string ImportFile;
};

}  // namespace server_program_test
