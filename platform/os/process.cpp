/*
 * Runs host programs behind Windows-style process handles. CreateProcess splits a command line
 * into words, StartProcess resolves the program to a host file, spawns it and registers a
 * TProcessObject, and the query functions find that object again by its handle. Whichever method
 * first sees that the child has ended reaps it and records the outcome under the object's lock,
 * where later calls read it.
 */
#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"

extern char** environ;

namespace {

// Reaps one child at most once. FEnded only goes from false to true, and from then on the pid may
// belong to another process, so the methods check it before they signal or wait for FPid.
class TProcessObject : public TKernelObject {
 public:
  explicit TProcessObject(pid_t pid) : FPid(pid) {
#ifdef SYS_pidfd_open
    // When the call fails the descriptor is negative, and Wait falls back to sleeping between
    // checks.
    FPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  }

  ~TProcessObject() override {
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (!FEnded && !TryReap()) {
        // The handle closes on a child still running: a thread of its own reaps it when it ends, so that
        // no zombie stays behind and the caller is not held up.
        pid_t pid = FPid;
        try {
          // The pid is captured by value because the object may be gone while the thread still
          // waits.
          std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
          }).detach();
        } catch (...) {
          // No thread to spare: the child stays a zombie until this process ends.
        }
      }
    }
    if (FPidFd >= 0) close(FPidFd);
  }

  DWORD Wait(DWORD milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    int backoffMs = 1;
    for (;;) {
      {
        // The lock covers only this check, so other threads can call ExitCode or Terminate during
        // a long wait. Checking before the deadline makes Wait(0) a plain test of whether the
        // child has ended.
        std::lock_guard<std::mutex> guard(FLock);
        if (FEnded || TryReap()) return WAIT_OBJECT_0;
      }
      long long remaining = LLONG_MAX;
      if (milliseconds != INFINITE) {
        remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) return WAIT_TIMEOUT;
      }
      if (FPidFd >= 0) {
        // The pidfd turns readable when the child ends; poll's timeout is an int, so long waits go in steps.
        pollfd p = {FPidFd, POLLIN, 0};
        // A wait of 3,000,000,000 ms polls for 2,147,483,647 ms first and for the rest on the next
        // round. An infinite wait passes -1, which has no limit.
        int timeout = remaining > INT_MAX ? (milliseconds == INFINITE ? -1 : INT_MAX) : static_cast<int>(remaining);
        if (poll(&p, 1, timeout) < 0 && errno != EINTR) return Fail();
      } else {
        // Without a pidfd the sleeps grow 1, 2, 4, 8, 16, 32 and then stay at 50 ms, cut short so
        // that they do not aim past the deadline.
        long long step = std::min<long long>(backoffMs, remaining);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        backoffMs = std::min(backoffMs * 2, 50);
      }
    }
  }

  bool ExitCode(DWORD& code) {
    std::lock_guard<std::mutex> guard(FLock);
    // A running child is a successful answer too: the caller gets true and STILL_ACTIVE.
    if (!FEnded && !TryReap()) {
      code = STILL_ACTIVE;
      return true;
    }
    if (!FStatusKnown) {
      // Something else in the program reaped the child (a SIGCHLD handler, SIG_IGN): its code is lost.
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (WIFSIGNALED(FStatus)) {
      // After Terminate(7) the SIGKILL is reported as 7. A child that died of SIGSEGV (11) gives
      // 128 + 11 = 139, and a SIGKILL sent without Terminate gives 137.
      code = FTerminated && WTERMSIG(FStatus) == SIGKILL ? FTerminateCode : 128u + WTERMSIG(FStatus);
    } else {
      // The system keeps only the low eight bits of an exit code, so a child that calls exit(256)
      // is reported as 0.
      code = static_cast<DWORD>(WEXITSTATUS(FStatus));
    }
    return true;
  }

  bool Terminate(DWORD code) {
    std::lock_guard<std::mutex> guard(FLock);
    // While the child is not reaped its pid cannot be reused, so the signal reaches the right process.
    if (FEnded || TryReap()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (kill(FPid, SIGKILL) != 0) {
      SetLastError(ErrnoToWinError(errno));
      return false;
    }
    // The child is not reaped here; a later Wait or ExitCode does that. If it exited by itself
    // before the signal took effect, its own code is reported, not this one.
    FTerminated = true;
    FTerminateCode = code;
    return true;
  }

  pid_t Pid() const { return FPid; }

 private:
  // REQUIRES: FLock held. True when the child has ended (and is now reaped).
  bool TryReap() {
    for (;;) {
      int status = 0;
      pid_t r = waitpid(FPid, &status, WNOHANG);
      if (r == FPid) {
        FEnded = true;
        FStatusKnown = true;
        FStatus = status;
        return true;
      }
      // With WNOHANG, 0 means that the child is still running.
      if (r == 0) return false;
      if (errno == EINTR) continue;
      FEnded = true;  // ECHILD: reaped elsewhere
      FStatusKnown = false;
      return true;
    }
  }

  DWORD Fail() {
    SetLastError(ErrnoToWinError(errno));
    return WAIT_FAILED;
  }

  std::mutex FLock;
  const pid_t FPid;
  int FPidFd = -1;
  bool FEnded = false;
  // False while FEnded is true means that the child is gone and its status could not be collected.
  bool FStatusKnown = false;
  int FStatus = 0;
  bool FTerminated = false;
  // A signal cannot carry an exit code, so the one given to Terminate is kept here for ExitCode.
  DWORD FTerminateCode = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithExe(const AnsiString& name) {
  if (name.size() < 4) return false;
  AnsiString tail = name.substr(name.size() - 4);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  // ".exe" is four single-byte characters: the byte before it must not be a lead byte owning the '.'.
  if (tail != ".exe") return false;
  // Character boundaries can be found only from the start. The walk lands exactly on size - 4 when
  // the '.' begins a character, and steps over it when a lead byte owns it.
  size_t i = 0;
  while (i < name.size() - 4) i += CharLengthAt(name, i);
  return i == name.size() - 4;
}

bool HasFolder(const AnsiString& name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  for (size_t i = 0; i < name.size(); i += CharLengthAt(name, i)) {
    // In code page 932 the second byte of a character can equal a backslash, so only single-byte
    // characters count as separators.
    if (CharLengthAt(name, i) == 1 && (name[i] == '\\' || name[i] == '/')) return true;
  }
  return false;
}

// The Windows names to try for a program: itself, then without ".exe" when it has that extension.
std::vector<AnsiString> NameCandidates(const AnsiString& name) {
  std::vector<AnsiString> names{name};
  if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
  return names;
}

std::string RunningProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  // readlink does not terminate the text, so the length it returned is used.
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// The host file of a program, or "" when there is none.
std::string ResolveProgram(const AnsiString& program) {
  if (program.empty()) return std::string();
  // A name with a folder is looked for there alone. A bare name is tried beside the running
  // program first, then along PATH.
  if (HasFolder(program)) {
    for (const AnsiString& name : NameCandidates(program)) {
      std::string host = HostPath(name);
      if (IsRegularFile(host)) return host;
    }
    return std::string();
  }
  const std::string beside = RunningProgramFolder();
  if (!beside.empty()) {
    const AnsiString folder = WinPath(beside);
    for (const AnsiString& name : NameCandidates(program)) {
      // A folder of at most three characters, such as C:\, is taken to end in its separator
      // already.
      std::string host = HostPath(folder + (folder.size() > 3 ? "\\" : "") + name);
      if (IsRegularFile(host)) return host;
    }
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  // For "/a:/b" (size 5) from goes 0, 3, 6, and 6 ends the loop after the last entry.
  while (from <= dirs.size()) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    std::string dir = dirs.substr(from, to - from);
    from = to + 1;
    if (dir.empty()) continue;  // an empty entry would mean the current folder; we never search it
    for (const AnsiString& name : NameCandidates(program)) {
      std::string host = dir + "/" + Cp932ToUtf8(name);
      // The PATH search passes over files that cannot be executed. The lookups above make no such
      // check and leave the refusal to the spawn.
      if (IsRegularFile(host) && access(host.c_str(), X_OK) == 0) return host;
    }
  }
  return std::string();
}

// The shared pointer keeps the object alive for the whole call, even if another thread closes the
// handle meanwhile.
std::shared_ptr<TProcessObject> ProcessOf(THandle handle) { return LookupHandleAs<TProcessObject>(handle); }

}  // namespace

THandle StartProcess(const AnsiString& program, const std::vector<AnsiString>& args, const AnsiString& dir) {
  const std::string host = ResolveProgram(program);
  if (host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::string hostDir;
  if (!dir.empty()) {
    hostDir = HostPath(dir);
    struct stat st;
    // Checked beforehand because a failed folder change in the spawn would look like an error
    // about the program itself.
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
  }

  std::vector<std::string> argStrings;
  argStrings.push_back(host);
  for (const AnsiString& arg : args) argStrings.push_back(Cp932ToUtf8(arg));
  std::vector<char*> argv;
  // The pointers refer into argStrings, so it must be complete by now: a later push_back could
  // move the strings.
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!hostDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostDir.c_str());
  // Descriptors opened without O_CLOEXEC elsewhere (and the locks they carry) stay with us.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  // Blocked and ignored signals survive exec, so the child is given an empty mask and the default
  // action for SIGPIPE and SIGCHLD.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, host.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number and does not report it through errno.
  if (rc != 0) {
    SetLastError(ErrnoToWinError(rc));
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return RegisterHandle(std::make_shared<TProcessObject>(pid));
}

bool StartDetachedProcess(const AnsiString& program, const std::vector<AnsiString>& args) {
  const THandle process = StartProcess(program, args);
  if (process == 0) return false;
  // Closing the handle does not end the child.
  CloseHandle(process);
  return true;
}

// The first word is the program and follows simpler rules than the rest. A blank line gives an
// empty list, and a quote left open runs to the end of the line.
std::vector<AnsiString> CommandLineToArgs(const AnsiString& commandLine) {
  std::vector<AnsiString> words;
  const AnsiString& s = commandLine;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && IsBlank(s[i])) ++i;
  if (i == n) return words;

  // The program: quotes group, backslashes are plain characters of the path.
  AnsiString word;
  bool inQuote = false;
  while (i < n) {
    // Two-byte characters are copied whole, so that a second byte equal to a backslash or quote is
    // not read as syntax.
    if (CharLengthAt(s, i) == 2) {
      word.append(s, i, 2);
      i += 2;
      continue;
    }
    if (s[i] == '"') {
      inQuote = !inQuote;
      ++i;
      continue;
    }
    if (IsBlank(s[i]) && !inQuote) break;
    word += s[i++];
  }
  words.push_back(word);

  for (;;) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i == n) break;
    word.clear();
    inQuote = false;
    while (i < n) {
      if (CharLengthAt(s, i) == 2) {
        word.append(s, i, 2);
        i += 2;
        continue;
      }
      const char c = s[i];
      if (IsBlank(c) && !inQuote) break;
      if (c == '\\') {
        size_t j = i;
        while (j < n && s[j] == '\\') ++j;
        // Backslashes are special only before a quote: two give one backslash and a grouping
        // quote, three give one backslash and a literal quote. In a\\b both stay.
        const size_t count = j - i;
        if (j < n && s[j] == '"') {
          word.append(count / 2, '\\');
          if (count % 2 == 1) {
            word += '"';
            i = j + 1;
          } else {
            i = j;  // the quote groups
          }
        } else {
          word.append(count, '\\');
          i = j;
        }
        continue;
      }
      if (c == '"') {
        // A doubled quote inside a group is a literal one and the group goes on: "a""b c" is the
        // single word a"b c.
        if (inQuote && i + 1 < n && s[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          inQuote = !inQuote;
          ++i;
        }
        continue;
      }
      word += c;
      ++i;
    }
    // Pushed even when empty, so "" arrives as an empty argument.
    words.push_back(word);
  }
  return words;
}

bool CreateProcess(const AnsiString& applicationName, const AnsiString& commandLine,
                   const AnsiString& currentDirectory, PROCESS_INFORMATION& info) {
  std::vector<AnsiString> words = CommandLineToArgs(commandLine);
  AnsiString program = applicationName;
  if (program.empty()) {
    if (words.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    program = words[0];
  }
  std::vector<AnsiString> args;
  // The first word is dropped even when applicationName names the program: with the line "x a b"
  // the child gets a and b as arguments.
  if (words.size() > 1) args.assign(words.begin() + 1, words.end());
  THandle handle = StartProcess(program, args, currentDirectory);
  if (handle == 0) return false;
  // info is written only once the start has succeeded. No thread handle or id is provided, so both
  // are 0.
  info.hProcess = handle;
  info.hThread = 0;
  info.dwProcessId = GetProcessId(handle);
  info.dwThreadId = 0;
  return true;
}

bool GetExitCodeProcess(THandle process, DWORD& exitCode) {
  std::shared_ptr<TProcessObject> object = ProcessOf(process);
  // When this returns false, exitCode has not been written.
  return object && object->ExitCode(exitCode);
}

bool TerminateProcess(THandle process, DWORD exitCode) {
  std::shared_ptr<TProcessObject> object = ProcessOf(process);
  return object && object->Terminate(exitCode);
}

DWORD GetProcessId(THandle process) {
  std::shared_ptr<TProcessObject> object = ProcessOf(process);
  return object ? static_cast<DWORD>(object->Pid()) : 0;
}
