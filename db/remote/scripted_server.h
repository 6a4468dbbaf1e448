// A database server for the remote tests: it speaks the plain protocol (the channel's TLS is the real server's
// tests' business), listens on a free loopback port, serves one connection at a time
// on a thread of its own, answers the session exchanges itself (connect, reconnect, login, settings, ping,
// logout) and every other request from a script of steps that the test pushes. Every request it reads is
// recorded, deciphered and unpacked, with its items. A step can also drop the connection or send bytes of the
// test's own making, so that lost connections and hostile replies can be staged. The test thread and the
// server thread meet only under the server's lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/exceptions.h"

namespace remote_test {

using TBytes = std::vector<Byte>;

// The code of the engine error the call raises, 0 when it raises none, -1 for an abort.
template <class F>
Integer ErrorOf(F&& Call) {
  try {
    Call();
  } catch (const EEngineError& e) {
    return e.ErrorCode();
  } catch (const EAbort&) {
    return -1;
  }
  return 0;
}

std::string IntegerItem(Integer Value);
std::string WordItem(Word Value);
std::string ByteItem(Byte Value);
std::string Int64Item(Int64 Value);

struct TServerRequest {
  Word Code = 0;
  std::vector<std::string> Items;
  Integer Connection = 0;  // 1 for the first connection the server accepted
  bool Encrypted = false;
  Byte Compression = 0;     // the compression byte as it arrived
};

// One reply: a code and items; a call-back (code 11284) carries its kind as the first, 2-byte item.
struct TServerReply {
  Word Code = 0;
  std::vector<std::string> Items;
  static TServerReply Callback(Word Kind, std::vector<std::string> Items);
};

// What the server does with the next scripted request.
struct TServerStep {
  enum TAction {
    saReply,          // sends Replies in order (see below)
    saRaw,            // sends Raw as it stands, then waits until the client closes
    saDropBeforeReply,  // reads the request, then closes the connection
    saDropDuringRequest  // reads the first 64 bytes of the next request, then resets the connection
  };
  TAction Action = saReply;
  // After a call-back that wants an answer (kinds 0, 1, 3, 6, 7, 8) the server reads the answer (request 780)
  // before it sends the next reply; after the others it sends the next one at once. A step whose last reply
  // is a call-back that wants no answer is followed by the next step at once; after one that wants an answer
  // the next step answers the client's answer. With nothing scripted the connection is dropped, as by a
  // server that goes away before it replies. A client that drops the connection in the middle of an
  // exchange takes the rest of it with it: the steps up to its final reply are skipped.
  std::vector<TServerReply> Replies;
  TBytes Raw;
};

class TScriptedServer {
 public:
  // The engine gives the signature digest and the cipher; it must outlive the server.
  explicit TScriptedServer(TDataEngine& Engine);
  // Stops the thread and closes every socket.
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  Integer Port() const { return FPort; }

  // ---- Set before the client connects ----
  Int64 Version = 42800;
  LongWord SessionNumber = 9;
  Word ConnectCode = 0;            // the connect exchange's result
  AnsiString UserName = "guest";   // the one login the server takes
  AnsiString Password = "secret";
  AnsiString EncryptionPassword = "scripted server key";  // the key of the plain protocol it speaks

  // ---- Thread-safe ----
  void Push(TServerStep Step);
  void PushReply(TServerReply Reply);
  void PushReplies(std::vector<TServerReply> Replies);
  std::vector<TServerRequest> Requests() const;
  // The requests of one code, in order.
  std::vector<TServerRequest> RequestsOf(Word Code) const;
  Integer Connections() const;
  // Waits at most TimeoutMs until Count requests of the code have been read.
  bool WaitForRequests(Word Code, size_t Count, Integer TimeoutMs) const;
  // Makes the next reply to Code, when it is a session exchange, a drop of the connection before the reply.
  void DropNextReplyTo(Word Code);

  // Points Session at this server: its port, and the plain protocol with this server's key.
  void PointAt(TDataSession& Session) const;

  // A reply packet as this server sends it, plain.
  TBytes Packet(const TServerReply& Reply) const;
  TDataEngine& Engine() { return FEngine; }

 private:
  struct TConnection;
  void Run();
  void Serve(TConnection& C);
  // MayDrop: a drop-during-request step at the script's front is taken as soon as the request begins.
  bool ReadPacket(TConnection& C, TServerRequest& Request, TBytes& Wire, bool MayDrop);
  bool SendPacket(TConnection& C, const TServerReply& Reply);
  bool SendBytes(TConnection& C, const TBytes& Bytes);
  bool Builtin(TConnection& C, const TServerRequest& Request, bool& Handled);
  bool RunStep(TConnection& C, TServerStep Step, bool& MoreFollows);
  bool ServeScript(TConnection& C);
  void WaitForClose(TConnection& C);
  void Record(const TServerRequest& Request);
  void* Context();

  TDataEngine& FEngine;
  void* FContext = nullptr;
  Integer FContextSize = 0;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  Integer FPort = 0;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::deque<TServerStep> FScript;
  std::vector<TServerRequest> FRequests;
  std::vector<Word> FDropNext;
  Integer FConnections = 0;
  std::thread FThread;
};

}  // namespace remote_test
