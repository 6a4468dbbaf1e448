#include "platform/mailnet/testing/test_smtp_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The system's Python, which has aiosmtpd; a user's own Python on PATH may not.
const char* PythonProgram() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Starts argv with its standard output on a pipe (returned in outFd) and its standard error in errPath.
pid_t SpawnWithPipe(const std::vector<std::string>& argv, int& outFd, const std::string& errPath) {
  int fds[2];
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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv to its end; its output goes into the returned text, and a non-zero exit throws.
std::string Run(const std::vector<std::string>& argv, const std::string& errPath = "") {
  int fd = -1;
  pid_t pid = SpawnWithPipe(argv, fd, errPath);
  std::string out = ReadAll(fd);
  close(fd);
  if (WaitFor(pid) != 0) {
    std::string detail = errPath.empty() ? "" : ": " + FileText(errPath);
    throw std::runtime_error(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed" + detail);
  }
  return out;
}

std::string MakeTempFolder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a folder under " + pattern);
  return buffer.data();
}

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
    std::string base = FFolder + "/server" + std::to_string(FServers.size());
    std::string err = FFolder + "/openssl.err";
    Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         base + ".key", "-out", base + ".csr", "-subj", "/CN=" + host},
        err);
    {
      std::ofstream ext(base + ".ext");
      ext << "subjectAltName=DNS:" << host << (host == "localhost" ? ",IP:127.0.0.1" : "") << "\n"
          << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
    }
    Run({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", FFolder + "/ca.pem", "-CAkey", FFolder + "/ca.key",
         "-CAcreateserial", "-out", base + ".pem", "-days", "2", "-extfile", base + ".ext"},
        err);
    return FServers[host] = {base + ".pem", base + ".key"};
  }

 private:
  void MakeCA() {
    if (!FFolder.empty()) return;
    FFolder = MakeTempFolder("tavelin-test-ca-");
    Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", FFolder + "/ca.key", "-out", FFolder + "/ca.pem", "-days", "2", "-subj", "/CN=Tavelin Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        FFolder + "/openssl.err");
  }

  std::mutex FMutex;
  std::string FFolder;
  std::map<std::string, std::pair<std::string, std::string>> FServers;
};

TTestCertificates& Certificates() {
  static TTestCertificates certificates;
  return certificates;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TTestSmtpServer::~TTestSmtpServer() { Stop(); }

void TTestSmtpServer::Start(const TTestSmtpOptions& options) {
  if (FPid) throw std::runtime_error("the test SMTP server runs already");
  FOptions = options;
  FCAFile = Certificates().CAFile();
  auto [cert, key] = Certificates().Server(options.CertificateHost);
  FFolder = MakeTempFolder("tavelin-smtp-");
  const char* tls = options.Tls == TTestSmtpTls::StartTlsRequired ? "starttls"
                    : options.Tls == TTestSmtpTls::Implicit      ? "implicit"
                                                                 : "none";
  int fd = -1;
  FPid = SpawnWithPipe({PythonProgram(), TAVELIN_SMTP_TEST_SERVER, "serve", "--folder", FFolder, "--cert", cert,
                        "--key", key, "--tls", tls, "--user", options.UserName, "--password", options.Password,
                        "--parent", std::to_string(getpid())},
                       fd, FFolder + "/server.err");
  // The server prints its port once it listens; a server that dies first closes the pipe.
  std::string first;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') first.push_back(c);
  close(fd);
  if (first.rfind("PORT ", 0) != 0) {
    std::string err = FileText(FFolder + "/server.err");
    Stop();
    throw std::runtime_error("the test SMTP server did not start: " + err);
  }
  FPort = std::stoi(first.substr(5));
}

void TTestSmtpServer::Stop() {
  if (FPid) {
    kill(FPid, SIGTERM);
    WaitFor(FPid);
    FPid = 0;
  }
  if (!FFolder.empty()) {
    std::error_code ignored;
    fs::remove_all(FFolder, ignored);
    FFolder.clear();
  }
  FPort = 0;
}

std::vector<TReceivedMail> TTestSmtpServer::Mails() const {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(FFolder))
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<TReceivedMail> mails;
  for (const fs::path& file : files) {
    TReceivedMail mail = ReadMailWithPython(file.string());
    fs::path env = file;
    std::vector<std::string> envelope = Lines(FileText(env.replace_extension(".env")));
    if (!envelope.empty()) {
      mail.Sender = envelope[0];
      mail.Recipients.assign(envelope.begin() + 1, envelope.end());
    }
    mails.push_back(mail);
  }
  return mails;
}

std::vector<std::string> TTestSmtpServer::Commands() const { return Lines(FileText(FFolder + "/commands.log")); }

TReceivedMail ReadMailWithPython(const std::string& path) {
  TReceivedMail mail;
  mail.Raw = FileText(path);
  std::map<std::string, std::string*> fields = {
      {"From", &mail.From},
      {"To", &mail.To},
      {"Subject", &mail.Subject},
      {"RawSubject", &mail.RawSubject},
      {"ContentType", &mail.ContentType},
      {"Body", &mail.Body},
      {"BodyCharset", &mail.BodyCharset},
      {"BodyTransferEncoding", &mail.BodyTransferEncoding},
      {"AttachmentName", &mail.AttachmentName},
      {"Attachment", &mail.Attachment},
  };
  for (const std::string& line : Lines(Run({PythonProgram(), TAVELIN_SMTP_TEST_SERVER, "read", path}))) {
    size_t blank = line.find(' ');
    auto field = fields.find(line.substr(0, blank));
    if (field != fields.end() && blank != std::string::npos) *field->second = FromHex(line.substr(blank + 1));
  }
  return mail;
}
