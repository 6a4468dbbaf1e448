#include "platform/mailnet/pop3_client.h"

struct TPop3Client::TSession {};

TPop3Client::TPop3Client() = default;
TPop3Client::~TPop3Client() { Disconnect(); }

void TPop3Client::Connect() { throw EPop3Error(TPop3Failure::Connect, "POP3: not built yet"); }
bool TPop3Client::Connected() const { return FSession != nullptr; }
TPop3Status TPop3Client::Stat() { throw EPop3Error(TPop3Failure::Connect, "POP3: not connected"); }
std::vector<int64_t> TPop3Client::List() { throw EPop3Error(TPop3Failure::Connect, "POP3: not connected"); }
AnsiString TPop3Client::Top(Integer, Integer) { throw EPop3Error(TPop3Failure::Connect, "POP3: not connected"); }
AnsiString TPop3Client::Retr(Integer, const TPop3Progress&) {
  throw EPop3Error(TPop3Failure::Connect, "POP3: not connected");
}
void TPop3Client::Dele(Integer) { throw EPop3Error(TPop3Failure::Connect, "POP3: not connected"); }
void TPop3Client::Quit() { FSession.reset(); }
void TPop3Client::Disconnect() { FSession.reset(); }
