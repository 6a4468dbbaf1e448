#include "platform/mailnet/testing/test_pop3_server.h"

#include <stdexcept>

TTestPop3Server::~TTestPop3Server() { Stop(); }

void TTestPop3Server::Start(const TTestPop3Options& options) {
  FOptions = options;
  throw std::runtime_error("the test POP3 server is not built yet");
}

void TTestPop3Server::Stop() {}

void TTestPop3Server::AddMail(const std::string& raw) const { DeliverToMaildir(FMaildir, raw); }
std::vector<std::string> TTestPop3Server::MailsLeft() const { return MaildirMails(FMaildir); }
std::string TTestPop3Server::Log() const { return ""; }

void DeliverToMaildir(const std::string&, const std::string&) {
  throw std::runtime_error("no Maildir delivery yet");
}
std::vector<std::string> MaildirMails(const std::string&) { return {}; }
