/*
 * Keeps what the server holds for a client between requests: an engine session, the thread now
 * serving it, and a table from handles to cursors, statements and filters. A thread attaches on
 * connection and detaches later, while the session object can live on without one. A request runs
 * inside a TRequestFrame, and the handles it looks up are noted in the top frame, so that a
 * request nested in another cannot take or free an object the outer one is working with. Lookups
 * refuse a stale or wrong handle with an engine error instead of returning a dead pointer.
 */
#include "db/server/server_session.h"

#include <algorithm>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/engine_errors.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/server_thread.h"
#include "db/server/session_requests.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_file_table.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"

// ---- TBaseSession ----

TBaseSession::TBaseSession(TDataServer& Server, LongWord SessionID) : FServer(Server), FSessionID(SessionID) {
  CreatedAt = Server.Now();
  LastActivity = CreatedAt;
}

TBaseSession::~TBaseSession() = default;

// Links thread and session in both directions; DetachThread undoes both links. LastConnectAddress
// keeps the address after a detach has cleared ConnectAddress.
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
  // The flag makes the user's connection count go down once per counted connection, however often
  // detaching is tried.
  if (UserCounted) {
    FServer.Configuration().RemoveUserConnection(UserName);
    UserCounted = false;
  }
  // A session without a user name ends with the logout hook, one with a name only with the
  // disconnect hook. Either hook runs while FThread and ConnectAddress are still set.
  if (UserName.empty())
    DoLogout();
  else
    DoDisconnect();
  FThread->CloseConnection();
  LastActivity = FServer.Now();
  // An open TRequestFrame compares this pointer with its own session, so clearing it keeps the
  // frame from touching a session that has left the thread.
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
  // The client's filter entries, statements and cursors go before their databases. A statement frees its
  // result cursors itself; an object freed already (its handle no longer names it) and a borrowed one are
  // passed over.
  std::vector<TDataDirectory*> held;
  for (TServerObjectKind kind : {okFilter, okStatement, okCursor}) {
    for (auto& [handle, entry] : FObjects) {
      if (entry.Kind == kind && !entry.Borrowed && TSafeObject::FindHandle(handle) == entry.Object) {
        // The database is read before the cursor is deleted and closed only after the last loop,
        // once per cursor that holds a reference.
        if (entry.HoldsDatabase) held.push_back(static_cast<TDataCursor*>(entry.Object)->Database);
        delete entry.Object;
      }
    }
  }
  FObjects.clear();
  if (FDataSession != nullptr) {
    for (TDataDirectory* database : held) FDataSession->CloseDataDirectory(database);
    Server().Engine().FreeSession(FDataSession);
  }
  // The in-memory database lives in the engine's file table, beyond the engine session: it goes with this
  // session, so that a client that logs out (or whose dead session is swept) leaves nothing behind.
  DeleteMemoryTables();
}

void TServerSession::AttachThread(TBaseThread* Thread) {
  TBaseSession::AttachThread(Thread);
  FDataSession->RemoteAddress = ConnectAddress;
}

// The base class has cleared ConnectAddress by the time it is copied, so the engine session of a
// detached client shows no remote address.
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

// Registers an object under its own handle. Adding the same object again keeps its counters, and
// it stays borrowed only if both calls said so: borrowed, then owned, gives owned. An entry left
// by another object under a reused handle is overwritten with a fresh one.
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

// The cursor takes a reference on its database, and HoldsDatabase records that FreeClientCursor or
// the destructor has to give it back.
LongWord TServerSession::AddClientCursor(TDataCursor* Cursor) {
  const LongWord handle = AddObject(okCursor, Cursor);
  Cursor->Database->AddReference();
  FObjects[handle].HoldsDatabase = true;
  return handle;
}

// An unknown handle is ignored, but a known one must name a live cursor, since it is read here
// without a check. The database pointer is copied first because the cursor is gone when the
// reference is released.
void TServerSession::FreeClientCursor(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i == FObjects.end()) return;
  auto* cursor = static_cast<TDataCursor*>(i->second.Object);
  const bool holds = i->second.HoldsDatabase;
  TDataDirectory* database = cursor->Database;
  FObjects.erase(i);
  delete cursor;
  if (holds) FDataSession->CloseDataDirectory(database);
}

void TServerSession::FreeClientCursorsOn(TDataDirectory* Database) {
  std::vector<LongWord> handles;
  for (const auto& [handle, entry] : FObjects) {
    if (entry.Kind != okCursor || !entry.HoldsDatabase || TSafeObject::FindHandle(handle) != entry.Object) continue;
    if (static_cast<TDataCursor*>(entry.Object)->Database != Database) continue;
    // Handles are collected before any cursor is freed: one cursor in use refuses the whole call
    // with nothing freed, and FreeClientCursor erases from the map this loop walks.
    if (UsedBelow(handle, entry) || InCurrentFrame(handle)) RaiseInvalidHandle();
    handles.push_back(handle);
  }
  for (LongWord handle : handles) FreeClientCursor(handle);
}

bool TServerSession::HoldsLocks() const {
  for (const TDataDirectory* database : FDataSession->Databases()) {
    if (database->TransactionActive()) return true;
    for (const TDirectoryTable* entry : database->Tables()) {
      const auto* table = dynamic_cast<const TDataTable*>(entry);
      if (table == nullptr) continue;
      Integer n = 0;
      if (table->TableLocked || table->TableLockKept || (table->LockedRecords && table->LockedRecords->FindNext(n)))
        return true;
      // The semaphore search starts from 0 again, whatever the search for locked records left in
      // n.
      n = 0;
      if (table->Semaphores && table->Semaphores->FindNext(n)) return true;
    }
  }
  return false;
}

// The destructor calls this after freeing the engine session, so that the session's own cursors no
// longer keep these files open.
void TServerSession::DeleteMemoryTables() {
  TEngineFileTable& files = Server().Engine().FileTable();
  const AnsiString folder = IncludeTrailingBackslash(MemoryDirectoryName(*this));
  TStringList names;
  files.GetTableFileNames(true, folder + "*", &names, true);
  // A file still open (a cursor of another session on it) stays.
  for (Integer i = 0; i < names.Count(); ++i) files.DeleteFile(folder + names.Strings(i), true);
}

void TServerSession::CountClientOpen(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i == FObjects.end()) RaiseInvalidHandle();
  ++i->second.ClientOpens;
}

// Returns the opens still outstanding. After two calls of CountClientOpen it gives 1, then 0, and
// a third release raises the invalid handle error.
Integer TServerSession::ReleaseClientOpen(LongWord Handle) {
  auto i = FObjects.find(Handle);
  if (i == FObjects.end() || i->second.ClientOpens <= 0) RaiseInvalidHandle();
  return --i->second.ClientOpens;
}

// Drops only the entry and leaves the object to its owner; an entry that is not borrowed stays.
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

TServerSession::TEntry& TServerSession::LiveEntry(LongWord Handle, TServerObjectKind Kind) {
  auto i = FObjects.find(Handle);
  // The object's own table tells a freed object (or one whose handle went to another) from a live one.
  if (i == FObjects.end() || i->second.Kind != Kind || TSafeObject::FindHandle(Handle) != i->second.Object)
    RaiseInvalidHandle();
  return i->second;
}

bool TServerSession::InCurrentFrame(LongWord Handle) const {
  if (FFrames.empty()) return false;
  const std::vector<LongWord>& frame = FFrames.back();
  return std::find(frame.begin(), frame.end(), Handle) != frame.end();
}

// FrameUses counts the frames that noted the handle, and the current frame's own note is taken
// off. With one note, the request that made it gets 1 - 1 = 0 and may go on, while a request
// nested in it gets 1 - 0 = 1 and is refused.
bool TServerSession::UsedBelow(LongWord Handle, const TEntry& Entry) const {
  return Entry.FrameUses - (InCurrentFrame(Handle) ? 1 : 0) > 0;
}

TSafeObject* TServerSession::FindObject(LongWord Handle, TServerObjectKind Kind) {
  TEntry& entry = LiveEntry(Handle, Kind);
  if (UsedBelow(Handle, entry)) RaiseInvalidHandle();
  // A handle is noted once per frame, however often it is looked up, to match the single decrement
  // in EndRequest. With no frame open nothing is noted.
  if (!FFrames.empty() && !InCurrentFrame(Handle)) {
    FFrames.back().push_back(Handle);
    ++entry.FrameUses;
  }
  return entry.Object;
}

// Refuses an object that an outer request, a UseObject hold or another owner still needs. Use by
// the current request does not count, and the handle is not noted in the frame, as the object is
// about to go.
TSafeObject* TServerSession::FindObjectToFree(LongWord Handle, TServerObjectKind Kind) {
  TEntry& entry = LiveEntry(Handle, Kind);
  if (UsedBelow(Handle, entry) || entry.Uses > 0 || entry.Borrowed) RaiseInvalidHandle();
  return entry.Object;
}

void TServerSession::EndRequest() {
  if (FFrames.empty()) return;
  for (LongWord handle : FFrames.back()) {
    // The request may have freed the object, or its handle may now name a new entry with no uses,
    // so a missing entry or a zero count is passed over.
    auto i = FObjects.find(handle);
    if (i != FObjects.end() && i->second.FrameUses > 0) --i->second.FrameUses;
  }
  FFrames.pop_back();
}

// A hold that outlasts the request: EndRequest leaves Uses alone, and FindObjectToFree refuses the
// object until ReleaseObject has been called as often.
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

// ---- TRequestFrame ----

TRequestFrame::TRequestFrame(TBaseThread& Thread)
    : FThread(Thread), FSession(dynamic_cast<TServerSession*>(Thread.Session)) {
  if (FSession != nullptr) FSession->BeginRequest();
}

TRequestFrame::~TRequestFrame() {
  // If the request detached the session from its thread, the session may already be destroyed, so
  // only the pointers are compared before it is used.
  if (FSession != nullptr && FThread.Session == FSession) FSession->EndRequest();
}
