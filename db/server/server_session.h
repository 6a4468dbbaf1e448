// The sessions of the database server: a client's state that outlives its connection. TBaseSession holds what
// both ports share (the serving thread, the user, the addresses, the client's identification); TServerSession
// adds the engine session in which the client's databases, cursors and statements live, and the table of the
// handles its replies have given out; TAdminSession adds nothing. The server's registry owns the sessions and
// attaches, detaches and frees them under its session lock; in between only the attached thread uses one.
#pragma once

#include <map>
#include <vector>

#include "db/engine/data_session.h"
#include "db/storage/system_services.h"
#include "platform/rtl/sys_types.h"

class TBaseThread;
class TDataCursor;
class TDataDirectory;
class TDataServer;

class TBaseSession : public TSafeObject {
 public:
  // The session number is drawn at random by the registry (never 0, unique among the registered sessions).
  TBaseSession(TDataServer& Server, LongWord SessionID);
  ~TBaseSession() override;

  TDataServer& Server() const { return FServer; }
  // The number the client names the session by.
  LongWord SessionID() const { return FSessionID; }

  // The thread's Session and this Thread point at each other; the addresses, the client's identification and
  // the encryption flag come from the thread; LastActivity is now.
  virtual void AttachThread(TBaseThread* Thread);
  // A session without user is ending (DoLogout), one with a user stays for a reconnect (DoDisconnect). A
  // counted connection is taken off the user's count, the attached connection is closed and the two let go
  // of each other. Nothing happens while none is attached.
  virtual void DetachThread();
  virtual void DoConnect() {}
  virtual void DoReconnect() {}
  virtual void DoLogin() {}
  virtual void DoLogout() {}
  virtual void DoDisconnect() {}

  TBaseThread* Thread() const { return FThread; }
  bool Attached() const { return FThread != nullptr; }

  TDateTime CreatedAt = 0;
  TDateTime LastActivity = 0;
  AnsiString UserName;
  AnsiString ConnectAddress;
  AnsiString LastConnectAddress;
  AnsiString ClientId;
  LongWord ClientThread = 0;
  bool IsEncrypted = false;
  // Set by whoever counted this session's connection against its user (login, reconnect); the detach lowers
  // the count once and clears it, whatever ends the connection.
  bool UserCounted = false;
  // Set by the registry (under its lock) when the session was removed while another thread served it; that
  // thread frees it when it hands the session back.
  bool RemovePending = false;

 private:
  TDataServer& FServer;
  LongWord FSessionID;
  TBaseThread* FThread = nullptr;
};

// The kinds of object a main-port handle can name.
enum TServerObjectKind { okDatabase, okCursor, okStatement, okFilter, okBlob };

class TServerSession : public TBaseSession {
 public:
  // Makes the engine session (private directory: the configuration's TempDirectory as a full path).
  TServerSession(TDataServer& Server, LongWord SessionID);
  // Frees the client's statements and cursors, then the engine session with everything open in it, and
  // deletes the tables of the session's in-memory database.
  ~TServerSession() override;

  void AttachThread(TBaseThread* Thread) override;
  void DetachThread() override;
  void DoConnect() override;
  void DoReconnect() override;
  void DoLogin() override;
  void DoLogout() override;
  void DoDisconnect() override;

  TDataSession* DataSession() const { return FDataSession; }
  // What the connect event handed back; given to the later session events.
  TObject* UserData = nullptr;

  // ---- Handles given to the client ----
  // Lists Object under Kind and returns the handle to send. A borrowed object belongs to another object of
  // the session (a statement's result cursor and its database): the session never frees it and no request
  // may free or close it through this handle. Listing an object again keeps its entry, borrowed only while
  // every listing borrowed it. REQUIRES: Object is live.
  LongWord AddObject(TServerObjectKind Kind, TSafeObject* Object, bool Borrowed = false);
  // Forgets a handle (the object was freed); unknown handles are ignored.
  void RemoveObject(LongWord Handle);
  // A cursor the client made on Database: listed, and holding the database open until it is freed, so that
  // no cursor of the client outlives its database.
  LongWord AddClientCursor(TDataCursor* Cursor);
  // Frees a cursor that AddClientCursor listed, with its hold on the database. REQUIRES: a handle of such a
  // cursor that FindObjectToFree gives out.
  void FreeClientCursor(LongWord Handle);
  // The client closes its last open of Database: its own cursors on it are freed (requests on them get
  // 11308 afterwards). 11308, freeing nothing, while a request under way uses one of them.
  void FreeClientCursorsOn(TDataDirectory* Database);
  // Deletes every file of the session's in-memory database that no cursor holds open.
  void DeleteMemoryTables();
  // Whether the session holds what stops other sessions: a transaction, or a table, record or semaphore lock.
  bool HoldsLocks() const;
  // One more open of the handle's object by the client itself; ReleaseClientOpen gives one back and answers
  // how many stay, and refuses (11308) a handle the client holds no open of, so references its statements
  // hold on the object are never given back by the client.
  void CountClientOpen(LongWord Handle);
  Integer ReleaseClientOpen(LongWord Handle);
  // Forgets a handle only while it is borrowed: its owner lets go of the object.
  void RemoveBorrowed(LongWord Handle);
  bool IsBorrowed(LongWord Handle) const;
  // The live objects listed under Kind.
  std::vector<TSafeObject*> LiveObjects(TServerObjectKind Kind) const;
  // The live object a handle from the wire names. Engine error 11308 when the handle is not this session's,
  // names another kind of object or its object is gone, and while a request that a call-back of this one's
  // interrupts uses it (a call-back's requests never reach into an operation under way). Inside a request
  // (BeginRequest) the handle counts as used by it until it ends.
  TSafeObject* FindObject(LongWord Handle, TServerObjectKind Kind);
  template <typename T>
  T* Find(LongWord Handle, TServerObjectKind Kind) {
    T* object = dynamic_cast<T*>(FindObject(Handle, Kind));
    if (object == nullptr) RaiseInvalidHandle();
    return object;
  }
  // As FindObject, for a request that closes or frees the object: 11308 also while an operation that waits
  // for a call-back answer uses it, and for a borrowed object.
  TSafeObject* FindObjectToFree(LongWord Handle, TServerObjectKind Kind);
  // The frame of one request: the handles it finds are its own until EndRequest. Requests served while a
  // call-back waits nest their frames inside it.
  void BeginRequest() { FFrames.emplace_back(); }
  void EndRequest();
  // Marks the handles an operation uses while it may wait for call-back answers; see TObjectUse.
  void UseObject(LongWord Handle);
  void ReleaseObject(LongWord Handle);
  bool ObjectInUse(LongWord Handle) const;

 private:
  struct TEntry {
    TServerObjectKind Kind;
    TSafeObject* Object;
    Integer Uses = 0;
    bool Borrowed = false;
    // How often the client opened the object through its handle (databases): it may close it as often.
    Integer ClientOpens = 0;
    // A cursor of the client's own that holds its database open (AddClientCursor).
    bool HoldsDatabase = false;
    // Open request frames that found the handle.
    Integer FrameUses = 0;
  };
  [[noreturn]] void RaiseInvalidHandle() const;
  // The live entry of a handle, or 11308.
  TEntry& LiveEntry(LongWord Handle, TServerObjectKind Kind);
  // Used by a request that the current one interrupts, or by an operation waiting for call-back answers.
  bool UsedBelow(LongWord Handle, const TEntry& Entry) const;
  bool InCurrentFrame(LongWord Handle) const;

  TDataSession* FDataSession = nullptr;
  std::map<LongWord, TEntry> FObjects;
  std::vector<std::vector<LongWord>> FFrames;
};

// Keeps a request frame of the thread's session open for the life of the guard; nothing when no session is
// attached, or once the request has ended the session (a logout).
class TRequestFrame {
 public:
  explicit TRequestFrame(TBaseThread& Thread);
  ~TRequestFrame();
  TRequestFrame(const TRequestFrame&) = delete;
  TRequestFrame& operator=(const TRequestFrame&) = delete;

 private:
  TBaseThread& FThread;
  TServerSession* FSession;
};

// Keeps a handle marked in use for the life of the guard.
class TObjectUse {
 public:
  TObjectUse(TServerSession& Session, LongWord Handle) : FSession(Session), FHandle(Handle) {
    FSession.UseObject(FHandle);
  }
  ~TObjectUse() { FSession.ReleaseObject(FHandle); }
  TObjectUse(const TObjectUse&) = delete;
  TObjectUse& operator=(const TObjectUse&) = delete;

 private:
  TServerSession& FSession;
  LongWord FHandle;
};

class TAdminSession : public TBaseSession {
 public:
  using TBaseSession::TBaseSession;
};
