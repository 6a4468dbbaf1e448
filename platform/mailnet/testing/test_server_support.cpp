/*
 * Runs child programs and manages the temporary folders and certificates that loopback test
 * servers use. A program started by SpawnWithPipe is read with ReadAll and then reaped by
 * WaitForProcess; RunProgram joins the three, and the certificate code drives openssl through it.
 * One process-wide store makes its CA and folder on first use, then hands out cached file paths
 * per host under a mutex. Those paths hold until the store is destroyed at normal process exit,
 * when its folder goes too.
 */
#include "platform/mailnet/testing/test_server_support.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

pid_t SpawnWithPipe(const std::vector<std::string>& argv, int& outFd, const std::string& errPath) {
  int fds[2];
  // Close-on-exec keeps the pipe out of programs started elsewhere in the process, where a stray
  // write end would hold back end of file. The adddup2 below gives the child a descriptor 1 that
  // survives exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go on success and failure alike: while it is open, a read of
  // fds[0] never reaches end of file, even after the child has ended.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  outFd = fds[0];
  return pid;
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // An interrupted read is not the end of the data; another error ends the loop with what was
    // read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

int WaitForProcess(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137, so RunProgram takes a
  // killed program as failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string TestFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunProgram(const std::vector<std::string>& argv, const std::string& errPath) {
  int fd = -1;
  pid_t pid = SpawnWithPipe(argv, fd, errPath);
  // The pipe is drained before the wait: a child with more output than the pipe holds would block
  // in its write and never end. Standard error goes to a file or /dev/null, so it needs no
  // draining.
  std::string out = ReadAll(fd);
  close(fd);
  if (WaitForProcess(pid) != 0) {
    std::string detail = errPath.empty() ? "" : ": " + TestFileText(errPath);
    throw std::runtime_error(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed" + detail);
  }
  return out;
}

std::string MakeTestFolder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a folder under " + pattern);
  return buffer.data();
}

void EndTestServer(pid_t& pid, int signal, bool wholeGroup, std::string& folder) {
  if (pid) {
    // A negative PID addresses the process group of that number, so wholeGroup needs a child that
    // leads its own group. Only the child itself is waited for. Clearing pid and folder makes a
    // second call do nothing.
    kill(wholeGroup ? -pid : pid, signal);
    WaitForProcess(pid);
    pid = 0;
  }
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    folder.clear();
  }
}

namespace {

// The test CA and the server certificates, made once per process.
class TTestCertificates {
 public:
  ~TTestCertificates() {
    std::error_code ignored;
    if (!FFolder.empty()) fs::remove_all(FFolder, ignored);
  }

  std::string CAFile() {
    std::lock_guard<std::mutex> lock(FMutex);
    MakeCA();
    return FFolder + "/ca.pem";
  }

  // The certificate and key files of a server named host, signed by the CA.
  std::pair<std::string, std::string> Server(const std::string& host) {
    std::lock_guard<std::mutex> lock(FMutex);
    MakeCA();
    auto found = FServers.find(host);
    if (found != FServers.end()) return found->second;
    // The first host gets server0, the next server1: the map grows only once both openssl runs
    // have succeeded.
    std::string base = FFolder + "/server" + std::to_string(FServers.size());
    std::string err = FFolder + "/openssl.err";
    RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         base + ".key", "-out", base + ".csr", "-subj", "/CN=" + host},
        err);
    {
      // The inner block closes the stream, so the extensions are written out before openssl reads
      // them.
      std::ofstream ext(base + ".ext");
      ext << "subjectAltName=DNS:" << host << (host == "localhost" ? ",IP:127.0.0.1" : "") << "\n"
          << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
    }
    RunProgram({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", FFolder + "/ca.pem", "-CAkey", FFolder + "/ca.key",
         "-CAcreateserial", "-out", base + ".pem", "-days", "2", "-extfile", base + ".ext"},
        err);
    return FServers[host] = {base + ".pem", base + ".key"};
  }

  std::pair<std::string, std::string> SelfSigned(const std::string& host) {
    std::lock_guard<std::mutex> lock(FMutex);
    // Called for the folder it makes; the CA takes no part in signing this certificate.
    MakeCA();
    auto found = FSelfSigned.find(host);
    if (found != FSelfSigned.end()) return found->second;
    std::string base = FFolder + "/self" + std::to_string(FSelfSigned.size());
    RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", base + ".key", "-out", base + ".pem", "-days", "2", "-subj", "/CN=" + host, "-addext",
                "subjectAltName=DNS:" + host + (host == "localhost" ? ",IP:127.0.0.1" : "")},
               FFolder + "/openssl.err");
    return FSelfSigned[host] = {base + ".pem", base + ".key"};
  }

 private:
  // The caller must hold FMutex; it is not locked here, as one thread cannot lock a std::mutex
  // twice. Once FFolder is set, later calls return at once.
  void MakeCA() {
    if (!FFolder.empty()) return;
    FFolder = MakeTestFolder("tavelin-test-ca-");
    RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", FFolder + "/ca.key", "-out", FFolder + "/ca.pem", "-days", "2", "-subj", "/CN=Tavelin Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        FFolder + "/openssl.err");
  }

  std::mutex FMutex;
  std::string FFolder;
  std::map<std::string, std::pair<std::string, std::string>> FServers;
  std::map<std::string, std::pair<std::string, std::string>> FSelfSigned;
};

TTestCertificates& Certificates() {
  static TTestCertificates certificates;
  return certificates;
}

}  // namespace

std::string TestCAFile() { return Certificates().CAFile(); }

std::pair<std::string, std::string> TestServerCertificate(const std::string& host) {
  return Certificates().Server(host);
}

std::pair<std::string, std::string> TestSelfSignedCertificate(const std::string& host) {
  return Certificates().SelfSigned(host);
}
