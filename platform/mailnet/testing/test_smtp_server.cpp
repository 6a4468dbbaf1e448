#include "platform/mailnet/testing/test_smtp_server.h"

#include <stdexcept>

TTestSmtpServer::~TTestSmtpServer() { Stop(); }

void TTestSmtpServer::Start(const TTestSmtpOptions& options) {
  FOptions = options;
  throw std::runtime_error("test SMTP server not available yet");
}

void TTestSmtpServer::Stop() {}

std::vector<TReceivedMail> TTestSmtpServer::Mails() const { return {}; }

std::vector<std::string> TTestSmtpServer::Commands() const { return {}; }

TReceivedMail ReadMailWithPython(const std::string&) { return {}; }
