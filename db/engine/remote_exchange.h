// TRemoteExchange: one request of a remote session over its request channel, as the databases and the
// statements send them: the code and the items, the send (sent once more after a reconnect when the send
// itself failed; a reply lost after a complete send is not retried, so no request runs twice on the server),
// the wait with the server's call-backs handed to the caller, the error reply raised as an engine error, and
// the typed reading of the reply items. The caller holds the session lock for the whole exchange. Items are
// a 4-byte length and the bytes; texts carry their characters only; name lists are a 4-byte count and one
// text item per name.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataSession;
class TRemoteRequestChannel;

constexpr Word kRemoteCallbackReply = 11284;
constexpr Word kRemoteCallbackAnswer = 780;

class TRemoteExchange {
 public:
  // Told about each server call-back (reply code 11284) with its kind; it reads the call-back's items and
  // answers where the kind wants an answer. False: the kind is not one the request expects.
  using TCallbackHandler = std::function<bool(Byte Kind)>;

  // REQUIRES: Channel outlives the exchange.
  TRemoteExchange(TRemoteRequestChannel& Channel, const AnsiString& ServerName, Int64 ServerVersion);

  Int64 ServerVersion() const { return FServerVersion; }
  const AnsiString& ServerName() const { return FServerName; }

  // Makes sure the session is connected and starts a request of the code.
  void Begin(Word Code);
  void WriteItem(const void* Data, Integer Length);
  void WriteByte(Byte Value) { WriteItem(&Value, 1); }
  void WriteBool(bool Value) { WriteByte(Value ? 1 : 0); }
  void WriteWord(Word Value) { WriteItem(&Value, 2); }
  void WriteInteger(Integer Value) { WriteItem(&Value, 4); }
  void WriteText(const AnsiString& Value);
  void WriteNames(const std::vector<AnsiString>& Names);

  // Finishes and sends the request, waits for its final reply and raises the server's error when the reply
  // is one. Call-backs go to OnCallback; one it refuses, or any call-back without a handler, ends the
  // exchange with 11279 (the reply stream no longer matches the request).
  void Execute(const TCallbackHandler& OnCallback = {});
  // The parts of Execute.
  void Send();
  Word Wait(const TCallbackHandler& OnCallback = {});
  void CheckReply();
  Word ReplyCode() const { return FReplyCode; }

  // Sends the answer to a call-back (request 780, one item per value) without waiting for a reply.
  void Answer(std::initializer_list<Byte> Values);

  // ---- Reply items, read in order; a missing item or one of another size raises 15002 ----
  // The length of the next item, -1 when the reply has no more.
  Integer NextItemLength();
  // Copies the next item (at most Capacity bytes, a longer one raises) and returns its length.
  Integer ReadItem(void* Destination, Integer Capacity);
  Byte ReadByte();
  bool ReadBool() { return ReadByte() != 0; }
  Word ReadWord();
  Integer ReadInteger();
  double ReadDouble();
  // The item's characters, up to a terminating zero when it carries one; cut to MaxLength bytes (never
  // inside a character) when MaxLength is not negative.
  AnsiString ReadText(Integer MaxLength = -1);
  std::vector<AnsiString> ReadNames();

 private:
  template <class TValue>
  TValue ReadNumber();

  TRemoteRequestChannel& FChannel;
  AnsiString FServerName;
  Int64 FServerVersion;
  Word FRequestCode = 0;
  Word FReplyCode = 0;
};

// The request channel of a remote session; 11280 with the server's name when the session has none (or is
// missing).
TRemoteRequestChannel& SessionRequestChannel(TDataSession* Session);

// The engine error code of the exception being handled (0 when it is no engine error) and its message.
// REQUIRES: called inside a catch block.
void DescribeCurrentFailure(Word& Code, AnsiString& Message);

// Hands a failure that must not stop its caller (closing a database, freeing a statement, logging out) to
// the session's trace: a reply record of the request whose reply code is the error code and whose reply name
// is the failure's message.
void TraceRemoteFailure(TDataSession& Session, Word RequestCode, const AnsiString& RequestName, Word ErrorCode,
                        const AnsiString& Message);
