#include "db/server/server_session.h"

#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/server_thread.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/files.h"

// ---- TBaseSession ----

TBaseSession::TBaseSession(TDataServer& Server, LongWord SessionID) : FServer(Server), FSessionID(SessionID) {
  CreatedAt = Server.Now();
  LastActivity = CreatedAt;
}

TBaseSession::~TBaseSession() = default;

void TBaseSession::AttachThread(TBaseThread* Thread) {
  Thread->Session = this;
  FThread = Thread;
  ConnectAddress = Thread->RemoteAddress;
  LastConnectAddress = ConnectAddress;
  ClientId = Thread->ClientId;
  ClientThread = Thread->ClientThread;
  IsEncrypted = Thread->IsEncrypted;
  LastActivity = FServer.Now();
}

void TBaseSession::DetachThread() {
  if (FThread == nullptr) return;
  if (UserCounted) {
    FServer.Configuration().RemoveUserConnection(UserName);
    UserCounted = false;
  }
  if (UserName.empty())
    DoLogout();
  else
    DoDisconnect();
  FThread->CloseConnection();
  LastActivity = FServer.Now();
  FThread->Session = nullptr;
  ConnectAddress.clear();
  IsEncrypted = false;
  FThread = nullptr;
}

// ---- TServerSession ----

TServerSession::TServerSession(TDataServer& Server, LongWord SessionID) : TBaseSession(Server, SessionID) {
  FDataSession = Server.Engine().CreateSession();
  AnsiString temp = Server.Configuration().TempDirectory();
  if (!temp.empty()) FDataSession->SetPrivateDir(ExpandFileName(temp));
}

TServerSession::~TServerSession() {
  // The client's filter entries, statements and cursors go before their databases: a database does not free
  // the cursors on it. A statement frees its result cursors itself; an object freed already (its handle no
  // longer names it) and a borrowed one are passed over.
  for (TServerObjectKind kind : {okFilter, okStatement, okCursor}) {
    for (auto& [handle, entry] : FObjects) {
      if (entry.Kind == kind && !entry.Borrowed && TSafeObject::FindHandle(handle) == entry.Object) {
        delete entry.Object;
      }
    }
  }
  FObjects.clear();
  if (FDataSession != nullptr) Server().Engine().FreeSession(FDataSession);
}

void TServerSession::AttachThread(TBaseThread* Thread) {
  TBaseSession::AttachThread(Thread);
  FDataSession->RemoteAddress = ConnectAddress;
}

void TServerSession::DetachThread() {
  TBaseSession::DetachThread();
  FDataSession->RemoteAddress = ConnectAddress;
}

void TServerSession::DoConnect() { UserData = Server().Engine().DoServerConnect(&Server(), IsEncrypted, ConnectAddress); }
void TServerSession::DoReconnect() { Server().Engine().DoServerReconnect(&Server(), this); }
void TServerSession::DoLogin() { Server().Engine().DoServerLogin(&Server(), this); }
void TServerSession::DoLogout() { Server().Engine().DoServerLogout(&Server(), this); }
void TServerSession::DoDisconnect() { Server().Engine().DoServerDisconnect(&Server(), this); }

// ---- Handles ----

void TServerSession::RaiseInvalidHandle() const {
  RaiseEngineError(ROVADA_REMOTEINVREQUEST, "", "", "", 0, 0);
}

LongWord TServerSession::AddObject(TServerObjectKind Kind, TSafeObject* Object, bool Borrowed) {
  LongWord handle = Object->Handle();
  auto [i, added] = FObjects.try_emplace(handle);
  TEntry& entry = i->second;
  if (!added && entry.Kind == Kind && entry.Object == Object) {
    entry.Borrowed = entry.Borrowed && Borrowed;
    return handle;
  }
  entry = TEntry{Kind, Object, 0, Borrowed};
  return handle;
}

void TServerSession::RemoveObject(LongWord Handle) { FObjects.erase(Handle); }

void TServerSession::CountClientOpen(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i == FObjects.end()) RaiseInvalidHandle();
  ++i->second.ClientOpens;
}

Integer TServerSession::ReleaseClientOpen(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i == FObjects.end() || i->second.ClientOpens <= 0) RaiseInvalidHandle();
  return --i->second.ClientOpens;
}

void TServerSession::RemoveBorrowed(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i != FObjects.end() && i->second.Borrowed) FObjects.erase(i);
}

bool TServerSession::IsBorrowed(LongWord Handle) const {
  auto i = FObjects.find(Handle);
  return i != FObjects.end() && i->second.Borrowed;
}

std::vector<TSafeObject*> TServerSession::LiveObjects(TServerObjectKind Kind) const {
  std::vector<TSafeObject*> objects;
  for (const auto& [handle, entry] : FObjects) {
    if (entry.Kind == Kind && TSafeObject::FindHandle(handle) == entry.Object) objects.push_back(entry.Object);
  }
  return objects;
}

TSafeObject* TServerSession::FindObject(LongWord Handle, TServerObjectKind Kind) const {
  auto i = FObjects.find(Handle);
  // The object's own table tells a freed object (or one whose handle went to another) from a live one.
  if (i == FObjects.end() || i->second.Kind != Kind || TSafeObject::FindHandle(Handle) != i->second.Object)
    RaiseInvalidHandle();
  return i->second.Object;
}

TSafeObject* TServerSession::FindObjectToFree(LongWord Handle, TServerObjectKind Kind) const {
  TSafeObject* object = FindObject(Handle, Kind);
  if (ObjectInUse(Handle) || IsBorrowed(Handle)) RaiseInvalidHandle();
  return object;
}

void TServerSession::UseObject(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i != FObjects.end()) ++i->second.Uses;
}

void TServerSession::ReleaseObject(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i != FObjects.end() && i->second.Uses > 0) --i->second.Uses;
}

bool TServerSession::ObjectInUse(LongWord Handle) const {
  auto i = FObjects.find(Handle);
  return i != FObjects.end() && i->second.Uses > 0;
}
