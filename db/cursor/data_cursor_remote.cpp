// TDataCursor: the cursor side of the remote requests (the steps every remote branch runs, the server's
// call-backs while a request waits for its reply) and the reading of the table state that replies carry.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/engine/remote_exchange.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/expr/exp_token.h"
#include "db/expr/expression_stream.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/data_directory.h"
#include "db/storage/field_keys.h"
#include "db/storage/table_header.h"
#include "platform/rtl/mbcs.h"

namespace {

// Requests that do not move the cursor: their headers are not kept as the last position request.
bool KeepsLastRequestHeader(Word Code) {
  // Any code missing from this list counts as one that moves the cursor, so SendRequest lets it
  // replace LastRequestHeader. A new passive request has to be added here to leave the stored
  // header alone.
  static const Word kPassive[] = {310, 320, 400, 410, 420, 430, 440, 640, 650,
                                  660, 670, 680, 690, 700, 710, 720, 730, 780};
  for (Word c : kPassive) {
    if (c == Code) return false;
  }
  return true;
}

}  // namespace

TRemoteRequestChannel& TDataCursor::RequestChannel() const { return SessionRequestChannel(GetSession()); }

void TDataCursor::LockSession() {
  GetSession()->Lock();
}

void TDataCursor::UnlockSession() {
  GetSession()->Unlock();
}

void TDataCursor::CheckConnection() { RequestChannel().CheckConnection(); }

void TDataCursor::SetRequestCode(Word Code) { FRequestCode = Code; }

// The code comes from FRequestCode, so SetRequestCode has to run first.
void TDataCursor::BeginRequest() { RequestChannel().BeginRequest(FRequestCode); }

void TDataCursor::WriteRequestItem(const void* Data, Integer Length) {
  RequestChannel().WriteRequestItem(Data, Length);
}

// Sends only the KeySize bytes in use, followed by the two crack flags, in the order in which
// ReadPosition takes them back.
void TDataCursor::WriteRequestPosition() {
  WriteRequestItem(PositionKey.data(), KeySize);
  WriteRequestBool(BeginCrack);
  WriteRequestBool(EndCrack);
}

void TDataCursor::FinishRequest() { RequestChannel().FinishRequest(); }

void TDataCursor::SendRequest() {
  TRemoteRequestChannel& channel = RequestChannel();
  channel.SendRequest();
  // The header is copied from the channel after sending. Answers to call-backs go to the channel
  // directly and so never replace it.
  if (KeepsLastRequestHeader(FRequestCode)) channel.GetRequestHeader(LastRequestHeader.data());
}

// Makes at most two attempts. An exception during the first one leads to a reconnect and a resend
// of the request without writing its items again; an exception in the second reaches the caller. A
// server error arrives as a returned reply code, not as an exception, so it is not retried here.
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
// No terminating zero is sent; the item's length alone marks where the text ends.
void TDataCursor::WriteRequestText(const AnsiString& Value) {
  WriteRequestItem(Value.data(), static_cast<Integer>(Value.size()));
}

// Returns the item's real length, which may be less than Capacity. Callers that need the rest of
// the destination defined must clear it beforehand, as ReadPosition does with PositionKey.
Integer TDataCursor::ReadReplyItem(void* Destination, Integer Capacity) {
  TRemoteRequestChannel& channel = RequestChannel();
  const Integer length = channel.NextReplyItemLength();
  // A reply that ends early or carries a longer item than asked for is damaged; it must not write past the
  // destination.
  if (length < 0 || length > Capacity) RaiseEngineError(15002);
  channel.ReadReplyItem(Destination);
  return length;
}

namespace {

// A number of the reply is read only whole: an item of another size is a damaged reply.
template <class TValue>
TValue ReadReplyNumber(TRemoteRequestChannel& Channel) {
  TValue value = 0;
  if (Channel.NextReplyItemLength() != static_cast<Integer>(sizeof(TValue))) RaiseEngineError(15002);
  Channel.ReadReplyItem(&value);
  return value;
}

}  // namespace

Integer TDataCursor::ReadReplyInteger() { return ReadReplyNumber<Integer>(RequestChannel()); }

Word TDataCursor::ReadReplyWord() { return ReadReplyNumber<Word>(RequestChannel()); }

Byte TDataCursor::ReadReplyByte() { return ReadReplyNumber<Byte>(RequestChannel()); }

bool TDataCursor::ReadReplyBool() { return ReadReplyByte() != 0; }

AnsiString TDataCursor::ReadReplyText() {
  TRemoteRequestChannel& channel = RequestChannel();
  const Integer length = channel.NextReplyItemLength();
  if (length < 0) RaiseEngineError(15002);
  AnsiString text(static_cast<size_t>(length), '\0');
  // An empty item is still read, to keep the following reads in step with the reply.
  if (length > 0) channel.ReadReplyItem(&text[0]);
  else channel.ReadReplyItem(nullptr);
  // A text item may carry its terminating zero.
  const size_t zero = text.find('\0');
  // Cuts at the first zero, wherever it stands: the four bytes 'a', 'b', 0, 0 give "ab".
  if (zero != AnsiString::npos) text.resize(zero);
  return text;
}

// Runs one whole exchange under the session lock, because the channel belongs to the session and
// the reply must be read before another request uses it. The remote handle is always the first
// item, ahead of those from WriteItems. Either function may be empty, and the lock is released on
// both the normal and the failing path.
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
    // Has to come before ReadReply: a refused request carries the items of its error, which
    // RaiseRemoteError reads in place of the expected result.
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
  RaiseRemoteErrorReply(FReplyCode, GetSession()->GetServerName(), GetServerVersion(),
                        [this] { return ReadReplyText(); }, [this] { return ReadReplyInteger(); });
}

// Handles call-backs until a reply of another code arrives, which ends the wait. Each round
// overwrites FReplyCode, so CheckReply sees the last one. A call-back of a kind not listed here
// ends the wait too.
Word TDataCursor::WaitForReply() {
  TRemoteRequestChannel& channel = RequestChannel();
  for (;;) {
    Byte kind = 0;
    FReplyCode = channel.WaitForReply(kind);
    if (FReplyCode != kReplyCallback) return FReplyCode;
    switch (kind) {
      case 1: case 2: case 4: case 5: case 6: case 8:
        AnswerCallback(kind);
        break;
      default:
        return FReplyCode;
    }
  }
}

void TDataCursor::AnswerCallback(Byte Kind) {
  TRemoteRequestChannel& channel = RequestChannel();
  // Sends each byte as an item of its own. Kinds 1, 6 and 8 are answered this way; kinds 2, 4 and
  // 5 only notify and send nothing back.
  auto answer = [&channel](std::initializer_list<Byte> Bytes) {
    channel.BeginRequest(kRequestCallbackResponse);
    for (Byte b : Bytes) channel.WriteRequestItem(&b, 1);
    channel.FinishRequest();
    channel.SendRequest();
  };
  switch (Kind) {
    case 1: {
      TFilter* filter = nullptr;
      // Only the first call-back filter is asked. With none, the record is left unread and the
      // answer is 0.
      for (TFilter* f : Filters) {
        if (f->IsCallback) {
          filter = f;
          break;
        }
      }
      Byte passes = 0;
      if (filter != nullptr) {
        std::vector<Byte> record(RecordSize);
        ReadReplyItem(record.data(), RecordSize);
        const Integer physical = ReadReplyInteger();
        passes = filter->Callback && filter->Callback(filter->UserData, RecordSize, record.data(), physical) ? 1 : 0;
      }
      answer({passes});
      break;
    }
    case 2:
      DoProgress(ReadReplyWord());
      break;
    case 4: {
      // Read into a variable first, since C++ does not fix the order in which arguments are
      // evaluated and the text precedes the number in the reply.
      const AnsiString text = ReadReplyText();
      DoMaintenanceProgress(text, ReadReplyWord());
      break;
    }
    case 5:
      DoMaintenanceLog(ReadReplyText());
      break;
    case 6: {
      const Byte cause = ReadReplyByte();
      const AnsiString text = ReadReplyText();
      bool a = ReadReplyBool();
      bool b = ReadReplyBool();
      // The flags are passed as b, a but answered as a, b, the order in which they arrived.
      // Swapping either pair alone would mix them up.
      DoDataLost(cause, text, b, a);
      answer({static_cast<Byte>(a ? 1 : 0), static_cast<Byte>(b ? 1 : 0)});
      break;
    }
    case 8: {
      std::vector<Byte> record(RecordSize);
      std::vector<Byte> oldRecord(RecordSize);
      ReadReplyItem(record.data(), RecordSize);
      ReadReplyItem(oldRecord.data(), RecordSize);
      const Integer value = ReadReplyInteger();
      const Byte byteA = ReadReplyByte();
      // Servers below 41900 do not send this byte; reading it anyway would take an item that
      // belongs to the error that follows.
      const Byte byteB = GetServerVersion() >= 41900 ? ReadReplyByte() : 0;
      Byte action = 0;
      // The error is built from the reply by raising it and is caught at once, so that DoTrigger
      // can be given its details. The call stays inside the handler because e lives only there.
      try {
        RaiseRemoteError();
      } catch (const EEngineError& e) {
        DoTrigger(value, record.data(), action, byteA, byteB, &e.Info(), oldRecord.data());
      }
      answer({action});
      break;
    }
    default:
      break;
  }
}

// ---- Table state carried by replies ----

void TDataCursor::ReadCursorInfo() {
  // RemoteRequest sends this handle back as the first item of its requests.
  RemoteHandle = static_cast<LongWord>(ReadReplyInteger());
  FTableName = CutToBytes(ReadReplyText(), kMaxTableNameLength);
  Exclusive = ReadReplyBool();
  Temporary = ReadReplyBool();
  ResultCursor = ReadReplyBool();
  SourceCursor = ReadReplyBool();
}

void TDataCursor::ReadRemoteTableInfo() {
  Table->ReadRemoteTableState([this](void* Buffer, Integer Size) { return ReadReplyItem(Buffer, Size); });
}

void TDataCursor::ReadPosition() {
  LogicalRecordNo = ReadReplyInteger();
  PhysicalRecordNo = ReadReplyInteger();
  RemoteRecordCount = ReadReplyInteger();
  // These table values are read even when Table is null, because the key and the flags come after
  // them in the same reply.
  const Integer physicalCount = ReadReplyInteger();
  const Integer autoInc = ReadReplyInteger();
  double lastUpdated = 0;
  ReadReplyItem(&lastUpdated, 8);
  const Integer recordCount = ReadReplyInteger();
  if (Table != nullptr) Table->ReadRemoteDataHeader(physicalCount, autoInc, lastUpdated, recordCount);
  // The key item may be shorter than kMaxKeyLength; clearing first keeps bytes of the previous key
  // out of the tail.
  PositionKey.fill(0);
  ReadReplyItem(PositionKey.data(), kMaxKeyLength);
  BeginCrack = ReadReplyBool();
  EndCrack = ReadReplyBool();
}

// Takes the same items in the same order as ReadPosition, but from RecordBlock instead of the
// channel. A change to one layout must be made in both.
void TDataCursor::ReadBlockPosition() {
  auto readInteger = [this] {
    Integer v = 0;
    ReadBlockItem(&v, 4);
    return v;
  };
  auto readBool = [this] {
    Byte v = 0;
    ReadBlockItem(&v, 1);
    return v != 0;
  };
  LogicalRecordNo = readInteger();
  PhysicalRecordNo = readInteger();
  RemoteRecordCount = readInteger();
  const Integer physicalCount = readInteger();
  const Integer autoInc = readInteger();
  double lastUpdated = 0;
  ReadBlockItem(&lastUpdated, 8);
  const Integer recordCount = readInteger();
  if (Table != nullptr) Table->ReadRemoteDataHeader(physicalCount, autoInc, lastUpdated, recordCount);
  PositionKey.fill(0);
  ReadBlockItem(PositionKey.data(), kMaxKeyLength);
  BeginCrack = readBool();
  EndCrack = readBool();
}

void TDataCursor::ReadFieldDefinitions() {
  const Word count = ReadReplyWord();
  // Checked before the vector is sized by a count that came from the server.
  if (count > kMaxCursorFields) RaiseCursorError(9492);
  std::vector<TCursorField> fields(count);
  std::vector<Byte> raw(kFieldDescriptorSize);
  try {
    for (TCursorField& f : fields) {
      ReadReplyItem(raw.data(), kFieldDescriptorSize);
      LoadFieldDescriptor(raw.data(), f);
      // Only fields with NoSpace set are followed by an expression tree; for the others the next
      // item is already the next descriptor.
      if (!f.NoSpace) continue;
      const Integer length = ReadReplyInteger();
      if (length < 0) RaiseEngineError(15002);
      std::vector<Byte> tree(static_cast<size_t>(length));
      ReadReplyItem(tree.data(), length);
      LoadExpressionTree(tree.data(), length, f.Expression);
      if (GetServerVersion() <= 40500) ExpressionKindsFromOldVersion(f.Expression);
    }
    SetFieldDefinitions(count, fields.data());
  } catch (...) {
    // Until SetFieldDefinitions has succeeded, the expressions loaded so far belong to this method
    // and are freed here.
    for (TCursorField& f : fields) delete f.Expression;
    throw;
  }
}

void TDataCursor::LoadRecordBlock() {
  RequestChannel().GetReply(RecordBlock.Buffer);
  RecordBlock.Capacity = static_cast<Integer>(RecordBlock.Buffer.capacity());
  RecordBlock.Length = static_cast<Integer>(RecordBlock.Buffer.size());
  // Reading starts behind the header. For a reply shorter than the header the position stops at
  // its end, so nothing remains and the first ReadBlockItem raises 15002.
  RecordBlock.ReadPosition = std::min<Integer>(kRequestHeaderSize, RecordBlock.Length);
}

Integer TDataCursor::ReadBlockItem(void* Destination, Integer Capacity) {
  if (GetBlockRemaining() < 4) RaiseEngineError(15002);
  Integer length;
  std::memcpy(&length, RecordBlock.Buffer.data() + RecordBlock.ReadPosition, 4);
  // An item is a 4-byte length followed by its data. With 10 bytes remaining, a length of 6 fits
  // and 7 raises. The position moves only after this check, so a rejected item leaves it
  // unchanged.
  if (length < 0 || length > Capacity || length > GetBlockRemaining() - 4) RaiseEngineError(15002);
  RecordBlock.ReadPosition += 4;
  if (length > 0) std::memcpy(Destination, RecordBlock.Buffer.data() + RecordBlock.ReadPosition, static_cast<size_t>(length));
  RecordBlock.ReadPosition += length;
  return length;
}

// Steps over an item without copying it, with the same bounds checks as ReadBlockItem except for
// the capacity.
Integer TDataCursor::SkipBlockItem() {
  if (GetBlockRemaining() < 4) RaiseEngineError(15002);
  Integer length;
  std::memcpy(&length, RecordBlock.Buffer.data() + RecordBlock.ReadPosition, 4);
  if (length < 0 || length > GetBlockRemaining() - 4) RaiseEngineError(15002);
  RecordBlock.ReadPosition += 4 + length;
  return length;
}

Integer TDataCursor::GetBlockRemaining() const { return RecordBlock.Length - RecordBlock.ReadPosition; }

Word TDataCursor::GetLastRequestCode() const {
  // The code is stored low byte first: 0x2C at 21 and 0x01 at 22 give 300.
  return static_cast<Word>(LastRequestHeader[21] | (LastRequestHeader[22] << 8));
}
