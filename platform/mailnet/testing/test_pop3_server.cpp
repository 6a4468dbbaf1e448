#include "platform/mailnet/testing/test_pop3_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/mailnet/testing/test_server_support.h"

namespace {

namespace fs = std::filesystem;

const char* kDovecot = "/usr/sbin/dovecot";

// Who the server's processes run as. Dovecot refuses to serve mail as root and to run its login processes as
// root: run by root, the mail is served as "nobody" (the Maildir is handed to it) and the login processes run
// as Dovecot's own unprivileged user; run by anyone else, everything runs as that user.
struct TServerUsers {
  std::string Internal;  // the master's helpers (auth, log, ...)
  std::string InternalGroup;
  std::string Login;     // the pre-login processes
  uid_t MailUid = 0;
  gid_t MailGid = 0;
};

std::string UserName(uid_t uid) {
  passwd* pw = getpwuid(uid);
  if (!pw) throw std::runtime_error("the test POP3 server needs a user name for uid " + std::to_string(uid));
  return pw->pw_name;
}

TServerUsers ServerUsers() {
  TServerUsers users;
  if (geteuid() != 0) {
    users.Internal = users.Login = UserName(geteuid());
    group* own = getgrgid(getegid());
    if (!own) throw std::runtime_error("the test POP3 server needs a group name for gid " + std::to_string(getegid()));
    users.InternalGroup = own->gr_name;
    users.MailUid = geteuid();
    users.MailGid = getegid();
    return users;
  }
  users.Internal = users.InternalGroup = "root";
  passwd* login = getpwnam("dovenull");
  if (!login) login = getpwnam("nobody");
  passwd* mail = getpwnam("nobody");
  if (!login || !mail) throw std::runtime_error("the test POP3 server needs the users dovenull and nobody");
  users.Login = login->pw_name;
  users.MailUid = mail->pw_uid;
  users.MailGid = mail->pw_gid;
  return users;
}

// Run by root: hands the tree at path to the mail user, and lets it pass through the folders above (by group
// too: the mail process keeps root's group among its groups).
void HandOver(const fs::path& path, const TServerUsers& users) {
  if (geteuid() != 0) return;
  std::error_code ignored;
  if (lchown(path.c_str(), users.MailUid, users.MailGid) != 0)
    throw std::runtime_error("cannot hand " + path.string() + " to the mail user");
  if (fs::is_directory(path))
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      if (lchown(it->path().c_str(), users.MailUid, users.MailGid) != 0)
        throw std::runtime_error("cannot hand " + it->path().string() + " to the mail user");
  for (fs::path parent = path.parent_path(); !parent.empty() && parent != parent.root_path();
       parent = parent.parent_path()) {
    struct stat st;
    if (stat(parent.c_str(), &st) == 0 && (st.st_mode & (S_IXGRP | S_IXOTH)) != (S_IXGRP | S_IXOTH))
      chmod(parent.c_str(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
  }
}

// A loopback port that is free now.
Integer FreePort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (s >= 0) close(s);
    throw std::runtime_error("no free loopback port");
  }
  close(s);
  return ntohs(address.sin_port);
}

bool Accepts(Integer port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (s >= 0) close(s);
  return ok;
}

// The configuration of one test server: nothing is taken from the system's Dovecot configuration.
std::string DovecotConfig(const TTestPop3Options& options, const std::string& folder, const std::string& maildir,
                          const std::pair<std::string, std::string>& certificate, Integer port,
                          const TServerUsers& users) {
  bool tls = options.Tls != TTestPop3Tls::PlainOnly;
  bool implicit = options.Tls == TTestPop3Tls::ImplicitTls;
  std::ostringstream c;
  c << "base_dir = " << folder << "/run\n"
    << "state_dir = " << folder << "/state\n"
    << "log_path = " << folder << "/dovecot.log\n"
    << "protocols = pop3\n"
    << "listen = 127.0.0.1\n"
    << "ssl = " << (tls ? "required" : "no") << "\n";
  if (tls) c << "ssl_cert = <" << certificate.first << "\nssl_key = <" << certificate.second << "\n";
  c << "disable_plaintext_auth = " << (tls ? "yes" : "no") << "\n"
    << "auth_mechanisms = plain\n"
    << "auth_verbose = yes\n"
    << "auth_failure_delay = 0\n"
    << "default_internal_user = " << users.Internal << "\n"
    << "default_internal_group = " << users.InternalGroup << "\n"
    << "default_login_user = " << users.Login << "\n"
    << "first_valid_uid = " << users.MailUid << "\n"
    << "first_valid_gid = " << users.MailGid << "\n"
    << "mail_location = maildir:" << maildir << "\n"
    << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << folder << "/users\n}\n"
    << "userdb {\n  driver = static\n  args = uid=" << users.MailUid << " gid=" << users.MailGid << " home=" << folder
    << "/home\n}\n"
    // The pre-login exchange is logged in rawlog/ (what a client sent before it logged in).
    // Processes started beforehand and kept: a test's sessions do not wait for a process to start.
    << "service pop3-login {\n  executable = pop3-login -R " << folder << "/rawlog\n  chroot =\n"
    << "  service_count = 0\n  process_min_avail = 1\n"
    << "  inet_listener pop3 {\n    port = " << (implicit ? 0 : port) << "\n  }\n"
    << "  inet_listener pop3s {\n    port = " << (implicit ? port : 0) << "\n    ssl = yes\n  }\n}\n"
    << "service pop3 {\n  process_min_avail = 1\n}\n"
    << "service anvil {\n  chroot =\n}\n";
  return c.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Starts Dovecot in the foreground, leading a process group of its own, with its output in outPath; it ends
// when the calling process goes.
pid_t SpawnDovecot(const std::string& config, const std::string& outPath) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start Dovecot");
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(kDovecot, kDovecot, "-F", "-c", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The name of one mail file; the names sort in the order of delivery (the POP3 order).
std::string MaildirName() {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char name[96];
  snprintf(name, sizeof name, "%020lld.P%dQ%u.tavelin",
           static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, static_cast<int>(getpid()), ++counter);
  return name;
}

void MakeMaildir(const std::string& folder) {
  for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(fs::path(folder) / sub);
}

}  // namespace

TTestPop3Server::~TTestPop3Server() { Stop(); }

void TTestPop3Server::Start(const TTestPop3Options& options) {
  if (FPid) throw std::runtime_error("the test POP3 server runs already");
  if (!fs::exists(kDovecot)) throw std::runtime_error("the test POP3 server needs " + std::string(kDovecot));
  FOptions = options;
  FCAFile = TestCAFile();
  auto certificate = TestServerCertificate(options.CertificateHost);
  TServerUsers users = ServerUsers();
  FFolder = MakeTestFolder("tavelin-pop3-");
  try {
    FMaildir = options.Maildir.empty() ? FFolder + "/Maildir" : options.Maildir;
    MakeMaildir(FMaildir);
    for (const char* sub : {"run", "state", "home", "rawlog"}) fs::create_directories(fs::path(FFolder) / sub);
    WriteFile(FFolder + "/users", options.UserName + ":{PLAIN}" + options.Password + "::::::\n");
    HandOver(FMaildir, users);
    HandOver(FFolder + "/home", users);
    if (geteuid() == 0) {
      passwd* login = getpwnam(users.Login.c_str());
      if (!login || chown((FFolder + "/rawlog").c_str(), login->pw_uid, login->pw_gid) != 0)
        throw std::runtime_error("cannot hand the rawlog folder to " + users.Login);
    }
    // The port is free when chosen; should another process take it first, Dovecot ends and another is tried.
    for (int attempt = 0; attempt < 5 && !FPid; ++attempt) {
      Integer port = FreePort();
      WriteFile(FFolder + "/dovecot.conf", DovecotConfig(options, FFolder, FMaildir, certificate, port, users));
      pid_t pid = SpawnDovecot(FFolder + "/dovecot.conf", FFolder + "/dovecot.out");
      const timespec pause{0, 5 * 1000 * 1000};
      for (int wait = 0; wait < 4000; ++wait) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          pid = 0;
          break;
        }
        if (Accepts(port)) {
          FPid = pid;
          FPort = port;
          break;
        }
        nanosleep(&pause, nullptr);
      }
      if (pid && !FPid) {
        kill(-pid, SIGKILL);
        WaitForProcess(pid);
        break;
      }
    }
    if (!FPid)
      throw std::runtime_error("the test POP3 server did not start: " + TestFileText(FFolder + "/dovecot.out") +
                               TestFileText(FFolder + "/dovecot.log"));
  } catch (...) {
    Stop();
    throw;
  }
}

void TTestPop3Server::Stop() {
  // Dovecot leads a process group of its own (its PID is the group's): the master and every process it
  // started end at once, where a SIGTERM to the master alone waits a second for its children.
  EndTestServer(FPid, SIGKILL, true, FFolder);
  FMaildir.clear();
  FPort = 0;
}

void TTestPop3Server::AddMail(const std::string& raw) const { DeliverToMaildir(FMaildir, raw); }

std::vector<std::string> TTestPop3Server::MailsLeft() const { return MaildirMails(FMaildir); }

std::string TTestPop3Server::Log() const { return TestFileText(FFolder + "/dovecot.log"); }

bool TTestPop3Server::LogShows(const std::string& text, int seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (Log().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> TTestPop3Server::PreLoginCommands() const {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(FFolder + "/rawlog", ignored))
    if (entry.path().extension() == ".in") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> commands;
  for (const fs::path& file : files) {
    std::istringstream in(TestFileText(file.string()));
    // Each line is "<time> <what the client sent>".
    for (std::string line; std::getline(in, line);) {
      size_t blank = line.find(' ');
      if (blank != std::string::npos) commands.push_back(line.substr(blank + 1));
    }
  }
  return commands;
}

void DeliverToMaildir(const std::string& folder, const std::string& raw) {
  MakeMaildir(folder);
  std::string name = MaildirName();
  std::string temp = folder + "/tmp/" + name;
  WriteFile(temp, raw);
  // As a delivery agent delivers as the mailbox's owner.
  struct stat owner;
  if (geteuid() == 0 && stat((folder + "/new").c_str(), &owner) == 0 && chown(temp.c_str(), owner.st_uid, owner.st_gid) != 0)
    throw std::runtime_error("cannot hand " + temp + " to the Maildir's owner");
  fs::rename(temp, folder + "/new/" + name);
}

std::vector<std::string> MaildirMails(const std::string& folder) {
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ignored;
  for (const char* sub : {"new", "cur"})
    for (const auto& entry : fs::directory_iterator(fs::path(folder) / sub, ignored)) {
      std::string name = entry.path().filename().string();
      if (name.empty() || name[0] == '.' || !entry.is_regular_file()) continue;
      files.emplace_back(name.substr(0, name.find(':')), entry.path());
    }
  std::sort(files.begin(), files.end());
  std::vector<std::string> mails;
  for (const auto& file : files) mails.push_back(TestFileText(file.second.string()));
  return mails;
}
