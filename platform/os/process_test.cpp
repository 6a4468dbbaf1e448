/*
 * Starts real programs, such as /bin/sh and scripts written for the occasion, and checks what
 * comes back through the process handle and the last error. ProcessTest supplies a scratch folder,
 * a script writer and RunToEnd, which waits, reads the exit code and closes the handle, so a
 * handle given to it must not be used again. Failure cases reset the last error first, so that an
 * error left by an earlier call cannot satisfy them. The command-line splitter is checked as a
 * plain function, without a child process.
 */
#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

// A scratch folder of the test's own under the sandbox, made fresh for each test.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    FDir = std::string(TAVELIN_TEST_SANDBOX) + "/process_" + std::to_string(getpid());
    mkdir(FDir.c_str(), 0755);
  }
  void TearDown() override {
    // rmdir removes an empty folder and nothing else, so a test that leaves a file under another
    // name must add that name here.
    std::vector<std::string> files = {"out", "tool", "pwd.txt"};
    for (const std::string& f : files) unlink((FDir + "/" + f).c_str());
    rmdir(FDir.c_str());
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteScript(const std::string& path, const std::string& body) {
    // The stream is a temporary, so the file is closed at the end of this statement. Linux refuses
    // to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  // Waits first, because until the child ends the code would be STILL_ACTIVE. The start value
  // 12345 matches no expected code, so a call that leaves it untouched shows up in the caller's
  // comparison.
  DWORD RunToEnd(THandle h) {
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(h, code));
    EXPECT_TRUE(CloseHandle(h));
    return code;
  }
  std::string FDir;
};

// The shell signals itself through $$, its own process id. SIGTERM is 15 and SIGKILL is 9, so the
// expected codes are 143 and 137.
TEST_F(ProcessTest, ExitCodeAndSignalOfTheChildAreReported) {
  struct Case {
    const char* script;
    DWORD code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + 15},
      {"kill -KILL $$", 128 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    THandle h = StartProcess("/bin/sh", {"-c", c.script});
    ASSERT_NE(h, 0);
    EXPECT_EQ(RunToEnd(h), c.code);
  }
}

TEST_F(ProcessTest, ArgumentWithBlanksQuotesAndCp932ReachesTheChildIntact) {
  const AnsiString arg = "a  b \"q\" 'x' \\ $HOME * 表示\t;|&";
  const std::string out = FDir + "/out";
  // After the -c script, sh takes the next word as $0, so arg becomes $1 and out becomes $2.
  // Quoting them in the script keeps the shell from splitting or expanding them, so a difference
  // in the file would come from the way the arguments were passed.
  THandle h = StartProcess("/bin/sh", {"-c", "printf %s \"$1\" > \"$2\"", "sh", arg, out});
  ASSERT_NE(h, 0);
  EXPECT_EQ(RunToEnd(h), 0u);
  EXPECT_EQ(ReadFile(out), Cp932ToUtf8(arg));
}

TEST_F(ProcessTest, ChildRunsInTheGivenWindowsFolder) {
  // The script writes to a relative name, so the file lands in FDir only if the child's current
  // folder was set. pwd -P prints the path with symbolic links resolved, hence the realpath below.
  THandle h = StartProcess("/bin/sh", {"-c", "pwd -P > pwd.txt"}, WinPath(FDir));
  ASSERT_NE(h, 0);
  EXPECT_EQ(RunToEnd(h), 0u);
  char real[4096];
  ASSERT_NE(realpath(FDir.c_str(), real), nullptr);
  EXPECT_EQ(ReadFile(FDir + "/pwd.txt"), std::string(real) + "\n");
}

TEST_F(ProcessTest, MissingProgramOrFolderFailsWithoutStartingAChild) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(StartProcess("C:\\no\\such\\program.exe", {}), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(StartProcess("zimra-no-such-program", {}), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(StartProcess("/bin/sh", {"-c", "exit 0"}, "C:\\no\\such\\folder"), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  PROCESS_INFORMATION info;
  SetLastError(ERROR_SUCCESS);
  // The quotes keep the blank inside the program name. Without them the first word would be C:\no
  // and the test would look for another program.
  EXPECT_FALSE(CreateProcess("", "\"C:\\no such\\prog.exe\" -x", "", info));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(info.hProcess, 0);
}

// A start that fails only after the child exists could surface as exit code 127, as shells report
// it. Here the refusal must come from StartProcess itself, with no handle returned.
TEST_F(ProcessTest, FileThatIsNotExecutableIsRefusedNotRunAsExit127) {
  const std::string path = FDir + "/out";
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  chmod(path.c_str(), 0644);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(StartProcess(WinPath(path), {}), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(ProcessTest, ExeSuffixIsDroppedWhenOnlyTheBareProgramExists) {
  WriteScript(FDir + "/tool", "exit 5");
  // The file on disk is "tool", so this name is found only if the suffix is dropped and the case
  // of the letters is ignored.
  THandle h = StartProcess(WinPath(FDir) + "\\TOOL.EXE", {});
  ASSERT_NE(h, 0) << GetLastError();
  EXPECT_EQ(RunToEnd(h), 5u);
}

TEST_F(ProcessTest, BareNameIsFoundBesideTheRunningProgramThenOnPath) {
  char self[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string folder(self, static_cast<size_t>(n));
  folder = folder.substr(0, folder.rfind('/'));
  const std::string name = "zimra_probe_" + std::to_string(getpid());
  WriteScript(folder + "/" + name, "exit 6");
  THandle h = StartProcess(name + ".exe", {});
  // EXPECT rather than ASSERT: a failed ASSERT would leave the test here and the probe script
  // would stay beside the test program.
  EXPECT_NE(h, 0) << GetLastError();
  if (h != 0) {
    EXPECT_EQ(RunToEnd(h), 6u);
  }
  unlink((folder + "/" + name).c_str());

  h = StartProcess("sh", {"-c", "exit 7"});
  ASSERT_NE(h, 0) << GetLastError();
  EXPECT_EQ(RunToEnd(h), 7u);
}

TEST_F(ProcessTest, RunningChildTimesOutThenTerminateSetsItsExitCode) {
  THandle h = StartProcess("/bin/sleep", {"5"});
  ASSERT_NE(h, 0);
  // A timeout of 0 asks for the state without waiting. The child sleeps for 5 seconds, so it is
  // still running at this point.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(h, 42));
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(h, code));
  // A sleep that ran to its normal end would give 0, so 42 shows that the code passed to
  // TerminateProcess was kept.
  EXPECT_EQ(code, 42u);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(TerminateProcess(h, 1)) << "an ended process cannot be terminated";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

TEST_F(ProcessTest, ClosingTheHandleReapsAnEndedChild) {
  THandle h = StartProcess("/bin/sh", {"-c", "exit 0"});
  ASSERT_NE(h, 0);
  const pid_t pid = static_cast<pid_t>(GetProcessId(h));
  ASSERT_GT(pid, 0);
  siginfo_t info = {};
  // Wait for the end without reaping, so that only CloseHandle can reap it.
  ASSERT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(CloseHandle(h));
  int status;
  // waitpid gives -1 with ECHILD once the child has been reaped. A zombie would make it return the
  // pid instead.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1) << "a zombie was left";
  EXPECT_EQ(errno, ECHILD);
}

// The literals pass through C++ escaping first: the case written prog a\\\"b in source reaches the
// splitter as prog a\"b, one backslash before a quote, and so gives a"b.
TEST(CommandLineTest, SplitsByTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<AnsiString> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog a  b\tc  ", {"prog", "a", "b", "c"}},
      {"prog \"a b\"  c", {"prog", "a b", "c"}},
      {"\"C:\\Program Files\\Lettrio.exe\" /m", {"C:\\Program Files\\Lettrio.exe", "/m"}},
      {"\"C:\\dir\\\" next", {"C:\\dir\\", "next"}},  // the program takes backslashes literally
      {"C:\\x\\prog.exe a", {"C:\\x\\prog.exe", "a"}},
      {"prog a\\\\b", {"prog", "a\\\\b"}},          // backslashes not before a quote stay
      {"prog a\\\"b", {"prog", "a\"b"}},            // \" is a quote
      {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},  // \\" is one backslash, the quote closes
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},      // \\\" is a backslash and a quote
      {"prog \"a\"\"b\" c", {"prog", "a\"b", "c"}}, // "" inside quotes is a quote
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog a\"b c\"d e", {"prog", "ab cd", "e"}},
      {"prog \"open end", {"prog", "open end"}},
      {"prog 表\"x y\"", {"prog", "表x y"}},           // 表 ends in 0x5C, which escapes nothing
      {"C:\\表\\ソフト.exe 能力", {"C:\\表\\ソフト.exe", "能力"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CommandLineToArgs(c.line), c.words);
  }
}

TEST_F(ProcessTest, CreateProcessRunsTheFirstWordWithTheRestAsArguments) {
  const std::string out = FDir + "/out";
  PROCESS_INFORMATION info;
  // Once C++ escaping is undone, the script is one quoted word whose inner quotes are written \",
  // and the shell receives them as plain quotes. The path in out is appended unquoted, so the
  // sandbox path must hold no blanks.
  ASSERT_TRUE(CreateProcess("", "\"/bin/sh\" -c \"printf %s \\\"$1\\\" > \\\"$2\\\"; exit 4\" sh \"a \\\"b\\\" 表\" " +
                                    out,
                            "", info));
  EXPECT_NE(info.hProcess, 0);
  EXPECT_GT(info.dwProcessId, 0u);
  EXPECT_EQ(RunToEnd(info.hProcess), 4u);
  EXPECT_EQ(ReadFile(out), Cp932ToUtf8("a \"b\" 表"));

  PROCESS_INFORMATION named;
  // With the application name given, the first word of the command line is still dropped from the
  // arguments. If "ignored" were passed on, sh would take it for a script file and would not exit
  // with 9.
  ASSERT_TRUE(CreateProcess("/bin/sh", "ignored -c \"exit 9\"", "", named));
  EXPECT_EQ(RunToEnd(named.hProcess), 9u);
}

}  // namespace
