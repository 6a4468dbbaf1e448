// TRemoteExchange: one request of a remote session, and the trace of the failures its callers do not raise.
#include "db/engine/remote_exchange.h"

#include <cstring>
#include <exception>

#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"

namespace {

// "An unknown error ('%s') occurred with the connection to the database server at '%s', ..."
constexpr Word kRemoteUnknownCode = 11279;

}  // namespace

TRemoteExchange::TRemoteExchange(TRemoteRequestChannel& Channel, const AnsiString& ServerName, Int64 ServerVersion)
    : FChannel(Channel), FServerName(ServerName), FServerVersion(ServerVersion) {}

void TRemoteExchange::Begin(Word Code) {
  FChannel.CheckConnection();
  FRequestCode = Code;
  FReplyCode = 0;
  FChannel.BeginRequest(Code);
}

void TRemoteExchange::WriteItem(const void* Data, Integer Length) { FChannel.WriteRequestItem(Data, Length); }

void TRemoteExchange::WriteText(const AnsiString& Value) {
  WriteItem(Value.data(), static_cast<Integer>(Value.size()));
}

void TRemoteExchange::WriteNames(const std::vector<AnsiString>& Names) {
  WriteInteger(static_cast<Integer>(Names.size()));
  for (const AnsiString& name : Names) WriteText(name);
}

void TRemoteExchange::Send() {
  FChannel.FinishRequest();
  try {
    FChannel.SendRequest();
    return;
  } catch (...) {
    // The request did not reach the server whole: after a reconnect (which keeps the pending request) it is
    // sent once more. A second failure stands.
    FChannel.Reconnect();
  }
  FChannel.SendRequest();
}

Word TRemoteExchange::Wait(const TCallbackHandler& OnCallback) {
  for (;;) {
    Byte kind = 0;
    FReplyCode = FChannel.WaitForReply(kind);
    if (FReplyCode != kRemoteCallbackReply) return FReplyCode;
    if (!OnCallback || !OnCallback(kind)) {
      TEngineErrorInfo info;
      info.Code = kRemoteUnknownCode;
      info.ServerName = FServerName;
      info.MessageText = "call-back kind " + IntToStr(static_cast<Integer>(kind)) + " during request " + IntToStr(static_cast<Integer>(FRequestCode));
      RaiseEngineError(info);
    }
  }
}

void TRemoteExchange::Execute(const TCallbackHandler& OnCallback) {
  Send();
  Wait(OnCallback);
  CheckReply();
}

void TRemoteExchange::CheckReply() {
  if (FReplyCode == 0) return;
  RaiseRemoteErrorReply(FReplyCode, FServerName, FServerVersion, [this] { return ReadText(); },
                        [this] { return ReadInteger(); });
}

void TRemoteExchange::Answer(std::initializer_list<Byte> Values) {
  FChannel.BeginRequest(kRemoteCallbackAnswer);
  for (Byte value : Values) FChannel.WriteRequestItem(&value, 1);
  FChannel.FinishRequest();
  FChannel.SendRequest();
}

Integer TRemoteExchange::NextItemLength() { return FChannel.NextReplyItemLength(); }

Integer TRemoteExchange::ReadItem(void* Destination, Integer Capacity) {
  const Integer length = FChannel.NextReplyItemLength();
  // A reply that ends early or carries a longer item than asked for is damaged; it must not write past the
  // destination.
  if (length < 0 || length > Capacity) RaiseEngineError(ROVADA_UNCOMPRESS);
  FChannel.ReadReplyItem(Destination);
  return length;
}

template <class TValue>
TValue TRemoteExchange::ReadNumber() {
  TValue value{};
  if (FChannel.NextReplyItemLength() != static_cast<Integer>(sizeof(TValue))) RaiseEngineError(ROVADA_UNCOMPRESS);
  FChannel.ReadReplyItem(&value);
  return value;
}

Byte TRemoteExchange::ReadByte() { return ReadNumber<Byte>(); }
Word TRemoteExchange::ReadWord() { return ReadNumber<Word>(); }
Integer TRemoteExchange::ReadInteger() { return ReadNumber<Integer>(); }
double TRemoteExchange::ReadDouble() { return ReadNumber<double>(); }

AnsiString TRemoteExchange::ReadText(Integer MaxLength) {
  const Integer length = FChannel.NextReplyItemLength();
  if (length < 0) RaiseEngineError(ROVADA_UNCOMPRESS);
  AnsiString text(static_cast<size_t>(length), '\0');
  FChannel.ReadReplyItem(length > 0 ? &text[0] : nullptr);
  const size_t zero = text.find('\0');
  if (zero != AnsiString::npos) text.resize(zero);
  if (MaxLength >= 0) text = CutToBytes(text, static_cast<size_t>(MaxLength));
  return text;
}

std::vector<AnsiString> TRemoteExchange::ReadNames() {
  const Integer count = ReadInteger();
  if (count < 0) RaiseEngineError(ROVADA_UNCOMPRESS);
  // Each name is an item of its own, so a count past the reply ends at the first missing item; nothing is
  // reserved from the count.
  std::vector<AnsiString> names;
  for (Integer i = 0; i < count; ++i) names.push_back(ReadText());
  return names;
}

TRemoteRequestChannel& SessionRequestChannel(TDataSession* Session) {
  TRemoteRequestChannel* channel = Session != nullptr ? Session->RequestChannel() : nullptr;
  if (channel == nullptr) {
    TEngineErrorInfo info;
    info.Code = 11280;  // "A connection to the database server at '%s' cannot be established"
    info.ServerName = Session != nullptr ? Session->GetServerName() : AnsiString();
    RaiseEngineError(info);
  }
  return *channel;
}

void DescribeCurrentFailure(Word& Code, AnsiString& Message) {
  Code = 0;
  Message.clear();
  try {
    throw;
  } catch (const EEngineError& e) {
    Code = static_cast<Word>(e.Info().Code);
    Message = e.what();
  } catch (const std::exception& e) {
    Message = e.what();
  } catch (...) {
    Message = "unknown failure";
  }
}

void TraceRemoteFailure(TDataSession& Session, Word RequestCode, const AnsiString& RequestName, Word ErrorCode,
                        const AnsiString& Message) {
  TTraceRecord record;
  std::memset(&record, 0, sizeof(record));
  record.EventDateTime = Now();
  record.EventKind = 4;  // reply
  record.RemoteEncryption = Session.RemoteEncryption() ? 1 : 0;
  record.RemoteCompression = Session.RemoteCompression;
  PutShortString(record.RemoteHost, Session.RemoteHost);
  PutShortString(record.RemoteAddress, Session.RemoteAddress);
  record.RemotePort = Session.RemotePort;
  PutShortString(record.RemoteService, Session.RemoteService);
  PutShortString(record.RemoteUser, Session.RemoteUser);
  record.RequestCode = RequestCode;
  PutShortString(record.RequestName, RequestName);
  record.ReplyCode = ErrorCode;
  PutShortString(record.ReplyName, Message);
  Session.DoTrace(record);
}
