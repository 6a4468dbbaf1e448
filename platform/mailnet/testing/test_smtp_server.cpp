/*
 * Runs an SMTP server for tests as a Python child process and reads back what it received. Start
 * spawns the script, learns the port from its standard output and keeps the PID and temporary
 * folder, which Stop ends and removes. Mails and Commands read files in that folder, so they
 * belong between Start and Stop; each mail goes through a further run of the same script, which
 * decodes it.
 */
#include "platform/mailnet/testing/test_smtp_server.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/mailnet/testing/test_server_support.h"

namespace {

namespace fs = std::filesystem;

// The system's Python, which has aiosmtpd; a user's own Python on PATH may not.
const char* PythonProgram() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Two digits make one byte: "4869" gives 0x48 and 0x69, the text "Hi". A last digit without a
// partner is dropped.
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
  FCAFile = TestCAFile();
  auto [cert, key] = TestServerCertificate(options.CertificateHost);
  FFolder = MakeTestFolder("tavelin-smtp-");
  const char* tls = options.Tls == TTestSmtpTls::StartTlsRequired ? "starttls"
                    : options.Tls == TTestSmtpTls::Implicit      ? "implicit"
                                                                 : "none";
  std::vector<std::string> argv = {PythonProgram(), TAVELIN_SMTP_TEST_SERVER, "serve", "--folder", FFolder,
                                   "--cert", cert, "--key", key, "--tls", tls, "--user", options.UserName,
                                   "--password", options.Password, "--parent", std::to_string(getpid())};
  if (!options.Maildir.empty()) argv.insert(argv.end(), {"--maildir", options.Maildir});
  int fd = -1;
  FPid = SpawnWithPipe(argv, fd, FFolder + "/server.err");
  // The server prints its port once it listens; a server that dies first closes the pipe.
  std::string first;
  // Reading stops at the newline, as end of file would not come while the server runs with its
  // output open.
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') first.push_back(c);
  close(fd);
  if (first.rfind("PORT ", 0) != 0) {
    // Read before Stop, which removes the folder that holds server.err.
    std::string err = TestFileText(FFolder + "/server.err");
    Stop();
    throw std::runtime_error("the test SMTP server did not start: " + err);
  }
  FPort = std::stoi(first.substr(5));
}

void TTestSmtpServer::Stop() {
  // The server stays in the caller's process group, so the signal goes to its PID alone. With no
  // server running this does nothing, so the destructor may follow an explicit Stop.
  EndTestServer(FPid, SIGTERM, false, FFolder);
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
    // The envelope lies beside the mail under the same name, x.env for x.eml: the sender on the
    // first line, one recipient on each further line. Without it, sender and recipients stay as
    // ReadMailWithPython left them.
    fs::path env = file;
    std::vector<std::string> envelope = Lines(TestFileText(env.replace_extension(".env").string()));
    if (!envelope.empty()) {
      mail.Sender = envelope[0];
      mail.Recipients.assign(envelope.begin() + 1, envelope.end());
    }
    mails.push_back(mail);
  }
  return mails;
}

std::vector<std::string> TTestSmtpServer::Commands() const { return Lines(TestFileText(FFolder + "/commands.log")); }

TReceivedMail ReadMailWithPython(const std::string& path) {
  TReceivedMail mail;
  mail.Raw = TestFileText(path);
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
  // An output line is a field name, a blank and the value in hex, which keeps line breaks inside a
  // body from splitting it. "Subject 4869" sets Subject to "Hi"; unknown names are skipped.
  for (const std::string& line : Lines(RunProgram({PythonProgram(), TAVELIN_SMTP_TEST_SERVER, "read", path}))) {
    size_t blank = line.find(' ');
    auto field = fields.find(line.substr(0, blank));
    if (field != fields.end() && blank != std::string::npos) *field->second = FromHex(line.substr(blank + 1));
  }
  return mail;
}
