#include "platform/mailnet/smtp_client.h"

void TSmtpClient::Send(const AnsiString&, const std::vector<AnsiString>&, const AnsiString&) {
  throw ESmtpError(TSmtpFailure::Other, "SMTP: sending is not available yet");
}
