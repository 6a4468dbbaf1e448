/*
 * Builds the two channels through which a session talks to its server, one that passes single
 * request steps on and one for passwords, databases and transactions, over one TRemoteConnection
 * that both hold by shared_ptr. The database and transaction calls take the session lock, check
 * the connection and only then hand over to a Remote function, so a whole exchange runs under one
 * hold of the lock. A constant at the end installs the channel maker during static initialization,
 * with no call from the program.
 */
#include "db/remote/remote_session.h"

#include "db/engine/remote_exchange.h"
#include "db/remote/remote_database.h"
#include "db/remote/remote_requests.h"

namespace {

// The session's request channel: the shared connection, which lives as long as either channel does.
class TSharedRequestChannel : public TRemoteRequestChannel {
 public:
  explicit TSharedRequestChannel(std::shared_ptr<TRemoteConnection> Connection)
      : FConnection(std::move(Connection)) {}
  void CheckConnection() override { FConnection->CheckConnection(); }
  void BeginRequest(Word Code) override { FConnection->BeginRequest(Code); }
  void WriteRequestItem(const void* Data, Integer Length) override { FConnection->WriteRequestItem(Data, Length); }
  void FinishRequest() override { FConnection->FinishRequest(); }
  void GetRequestHeader(Byte* Header) const override { FConnection->GetRequestHeader(Header); }
  void SendRequest() override { FConnection->SendRequest(); }
  Word WaitForReply(Byte& CallbackKind) override { return FConnection->WaitForReply(CallbackKind); }
  Integer NextReplyItemLength() override { return FConnection->NextReplyItemLength(); }
  void ReadReplyItem(void* Destination) override { FConnection->ReadReplyItem(Destination); }
  void GetReply(std::vector<Byte>& Reply) const override { FConnection->GetReply(Reply); }
  void Reconnect() override { FConnection->Reconnect(); }
  void ReleaseBuffers() override { FConnection->ReleaseBuffers(); }

 private:
  // The same object that TRemoteSessionLink holds, so a Reconnect through this channel changes the
  // connection under the link as well.
  std::shared_ptr<TRemoteConnection> FConnection;
};

// Built anew for each call and, in the callers here, after CheckConnection, so the version is the
// one the connection holds at that moment and not one kept from an earlier connect.
TRemoteServer ServerOf(TRemoteConnection& Connection, TDataSession& Session) {
  TRemoteServer server;
  server.Name = Session.GetServerName();
  server.Version = Connection.ServerVersion();
  return server;
}

}  // namespace

TRemoteSessionLink::TRemoteSessionLink(std::shared_ptr<TRemoteConnection> Connection)
    : FConnection(std::move(Connection)) {}

TRemoteSessionLink::~TRemoteSessionLink() { FConnection->StopPing(); }

void TRemoteSessionLink::Disconnect() {
  // Comes before the lock is taken, so this call does not hold the session while the keep-alive is
  // being stopped.
  FConnection->StopPing();
  TSessionLock guard(FConnection->Session());
  FConnection->Disconnect();
}

// Runs one complete exchange: the request is built between BeginRequest and FinishRequest, then
// sent, and CheckReply looks at the outcome last. The lock spans all of it, because the half-built
// request lives in the connection that the cursors' channel also writes to.
void TRemoteSessionLink::TextRequest(Word Code, const AnsiString* Text) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  c.BeginRequest(Code);
  // A null Text sends no item at all, while an empty text still sends one item, of length 0.
  if (Text != nullptr) c.WriteRequestItem(Text->data(), static_cast<Integer>(Text->size()));
  c.FinishRequest();
  c.ExecuteRequest();
  c.CheckReply();
}

void TRemoteSessionLink::AddPassword(const AnsiString& Text) { TextRequest(REQUEST_ADDPASSWORD, &Text); }

void TRemoteSessionLink::RemovePassword(const AnsiString& Text) { TextRequest(REQUEST_DELPASSWORD, &Text); }

void TRemoteSessionLink::RemoveAllPasswords() { TextRequest(REQUEST_DELALLPASSWORDS, nullptr); }

void TRemoteSessionLink::OpenDatabase(const AnsiString& DatabaseName, bool KeepTablesOpen, LongWord& ServerHandle,
                                      bool& ReadOnly) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  RemoteOpenDatabase(c, ServerOf(c, c.Session()), DatabaseName, KeepTablesOpen, ServerHandle, ReadOnly);
}

void TRemoteSessionLink::CloseDatabase(LongWord ServerHandle) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  // The lock is taken outside the try block, so it is still held while the handler traces. The
  // handler also covers what CheckConnection raises, before any close request has been started.
  try {
    c.CheckConnection();
    // Failures that RemoteCloseDatabase passes to this callback come with their request code,
    // error code and message, and are traced with the request's name; only what is thrown reaches
    // the handler below.
    RemoteCloseDatabase(c, ServerOf(c, c.Session()), ServerHandle,
                        [&c](Word RequestCode, Word ErrorCode, const AnsiString& Message) {
                          TraceRemoteFailure(c.Session(), RequestCode, GetRequestName(RequestCode), ErrorCode, Message);
                        });
  } catch (...) {
    c.TraceCurrentFailure(REQUEST_CLOSEDATADIR);
  }
}

void TRemoteSessionLink::GetTableNames(LongWord ServerHandle, TStrings* List) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  RemoteGetTableNames(c, ServerOf(c, c.Session()), ServerHandle, List);
}

bool TRemoteSessionLink::TableExists(LongWord ServerHandle, const AnsiString& Name) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  return RemoteTableExists(c, ServerOf(c, c.Session()), ServerHandle, Name);
}

void TRemoteSessionLink::StartTransaction(LongWord ServerHandle, const std::vector<AnsiString>& Names) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  RemoteStartTransaction(c, ServerOf(c, c.Session()), ServerHandle, Names);
}

void TRemoteSessionLink::CommitTransaction(LongWord ServerHandle, bool End, bool Flush) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  RemoteCommitTransaction(c, ServerOf(c, c.Session()), ServerHandle, End, Flush);
}

void TRemoteSessionLink::RollbackTransaction(LongWord ServerHandle) {
  TRemoteConnection& c = *FConnection;
  TSessionLock guard(c.Session());
  c.CheckConnection();
  RemoteRollbackTransaction(c, ServerOf(c, c.Session()), ServerHandle);
}

// Each channel gets its own shared_ptr to the new connection, so replacing or destroying one
// channel leaves the other working; the connection goes when the second lets go. The connection is
// built on Session itself.
void MakeRemoteChannels(TDataSession& Session) {
  auto connection = std::make_shared<TRemoteConnection>(Session);
  Session.SetRequestChannel(std::make_unique<TSharedRequestChannel>(connection));
  Session.SetRemoteChannel(std::make_unique<TRemoteSessionLink>(connection));
}

void InstallRemoteChannels() { SetDefaultRemoteChannelMaker(&MakeRemoteChannels); }

// A dynamic_cast of a null pointer gives null, so a session without a remote channel needs no test
// of its own. The pointer returned does not own the connection: it holds only while one of the
// session's channels keeps it alive.
TRemoteConnection* RemoteConnectionOf(const TDataSession& Session) {
  auto* link = dynamic_cast<TRemoteSessionLink*>(Session.RemoteChannel());
  return link != nullptr ? &link->Connection() : nullptr;
}

namespace {
// Any program that links the remote channels makes its remote sessions use them.
const bool kChannelsInstalled = (InstallRemoteChannels(), true);
}  // namespace
