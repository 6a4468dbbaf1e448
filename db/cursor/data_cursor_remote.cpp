// TDataCursor: the cursor side of the remote requests (the steps every remote branch runs, the server's
// call-backs while a request waits for its reply) and the reading of the table state that replies carry.
#include <cstring>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/storage/engine_numbers.h"

namespace {

// Requests that do not move the cursor: their headers are not kept as the last position request.
bool KeepsLastRequestHeader(Word Code) {
  static const Word kPassive[] = {310, 320, 400, 410, 420, 430, 440, 640, 650,
                                  660, 670, 680, 690, 700, 710, 720, 730, 780};
  for (Word c : kPassive) {
    if (c == Code) return false;
  }
  return true;
}

}  // namespace

TRemoteRequestChannel& TDataCursor::RequestChannel() const {
  TDataSession* session = GetSession();
  TRemoteRequestChannel* channel = session != nullptr ? session->RequestChannel() : nullptr;
  if (channel == nullptr) {
    TEngineErrorInfo info;
    info.Code = 11280;  // "A connection to the database server at '%s' cannot be established"
    info.ServerName = session != nullptr ? session->GetServerName() : AnsiString();
    RaiseEngineError(info);
  }
  return *channel;
}

void TDataCursor::LockSession() {
  GetSession()->Lock();
}

void TDataCursor::UnlockSession() {
  GetSession()->Unlock();
}

void TDataCursor::CheckConnection() { RequestChannel().CheckConnection(); }

void TDataCursor::SetRequestCode(Word Code) { FRequestCode = Code; }

void TDataCursor::BeginRequest() { RequestChannel().BeginRequest(FRequestCode); }

void TDataCursor::WriteRequestItem(const void* Data, Integer Length) {
  RequestChannel().WriteRequestItem(Data, Length);
}

void TDataCursor::FinishRequest() { RequestChannel().FinishRequest(); }

void TDataCursor::SendRequest() {
  TRemoteRequestChannel& channel = RequestChannel();
  channel.SendRequest();
  if (KeepsLastRequestHeader(FRequestCode)) channel.GetRequestHeader(LastRequestHeader.data());
}

Word TDataCursor::ExecuteRequest() {
  try {
    SendRequest();
    return WaitForReply();
  } catch (...) {
    RequestChannel().Reconnect();
  }
  SendRequest();
  return WaitForReply();
}

void TDataCursor::WriteRequestInteger(Integer Value) { WriteRequestItem(&Value, 4); }
void TDataCursor::WriteRequestWord(Word Value) { WriteRequestItem(&Value, 2); }
void TDataCursor::WriteRequestByte(Byte Value) { WriteRequestItem(&Value, 1); }
void TDataCursor::WriteRequestBool(bool Value) { WriteRequestByte(Value ? 1 : 0); }
void TDataCursor::WriteRequestText(const AnsiString& Value) {
  WriteRequestItem(Value.data(), static_cast<Integer>(Value.size()));
}

Integer TDataCursor::ReadReplyItem(void* Destination, Integer Capacity) {
  TRemoteRequestChannel& channel = RequestChannel();
  const Integer length = channel.NextReplyItemLength();
  // A reply that ends early or carries a longer item than asked for is damaged; it must not write past the
  // destination.
  if (length < 0 || length > Capacity) RaiseEngineError(15002);
  channel.ReadReplyItem(Destination);
  return length;
}

Integer TDataCursor::ReadReplyInteger() {
  Integer value = 0;
  ReadReplyItem(&value, 4);
  return value;
}

Word TDataCursor::ReadReplyWord() {
  Word value = 0;
  ReadReplyItem(&value, 2);
  return value;
}

Byte TDataCursor::ReadReplyByte() {
  Byte value = 0;
  ReadReplyItem(&value, 1);
  return value;
}

bool TDataCursor::ReadReplyBool() { return ReadReplyByte() != 0; }

AnsiString TDataCursor::ReadReplyText() {
  TRemoteRequestChannel& channel = RequestChannel();
  const Integer length = channel.NextReplyItemLength();
  if (length < 0) RaiseEngineError(15002);
  AnsiString text(static_cast<size_t>(length), '\0');
  if (length > 0) channel.ReadReplyItem(&text[0]);
  else channel.ReadReplyItem(nullptr);
  // A text item may carry its terminating zero.
  const size_t zero = text.find('\0');
  if (zero != AnsiString::npos) text.resize(zero);
  return text;
}

void TDataCursor::RemoteRequest(Word Code, const std::function<void()>& WriteItems,
                                const std::function<void()>& ReadReply) {
  LockSession();
  try {
    CheckConnection();
    SetRequestCode(Code);
    BeginRequest();
    WriteRequestInteger(static_cast<Integer>(RemoteHandle));
    if (WriteItems) WriteItems();
    FinishRequest();
    ExecuteRequest();
    CheckReply();
    if (ReadReply) ReadReply();
  } catch (...) {
    UnlockSession();
    throw;
  }
  UnlockSession();
}

void TDataCursor::CheckReply() {
  if (FReplyCode != 0) RaiseRemoteError();
}

void TDataCursor::RaiseRemoteError() {
  TEngineErrorInfo info;
  info.Code = FReplyCode;
  TDataSession* session = GetSession();
  info.ServerName = session->GetServerName();
  info.UserName = ReadReplyText();
  info.DatabaseName = ReadReplyText();
  info.TableName = ReadReplyText();
  info.FieldName = ReadReplyText();
  info.IndexName = ReadReplyText();
  info.MessageText = ReadReplyText();
  info.ProcedureName = ReadReplyText();
  info.EventName = ReadReplyText();
  if (GetServerVersion() >= 40900) {
    info.Line = ReadReplyInteger();
    info.Column = ReadReplyInteger();
  }
  RaiseEngineError(info);
}

Word TDataCursor::WaitForReply() {
  TRemoteRequestChannel& channel = RequestChannel();
  Byte kind = 0;
  FReplyCode = channel.WaitForReply(kind);
  return FReplyCode;
}
