/*
 * Runs a database session that works either on local folders or through an attached remote
 * channel, with FIsRemote choosing the path in the calls that differ. Local databases are found by
 * path and remote ones by name; both are counted by reference and freed with the last one.
 * Password contexts are lent to tables, so a removed password is parked rather than freed, and the
 * destructor frees databases before passwords. Requests about databases, passwords and settings
 * run under the session's recursive lock. Events go to an installed handler, with a fixed outcome
 * when there is none.
 */
#include "db/engine/data_session.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "db/engine/data_engine.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// Atomic, so a module can install its pointer while sessions on other threads read it. Neither
// pointer is owned here.
std::atomic<TDirectoryTableFactory*> gDefaultTableFactory{nullptr};
std::atomic<TRemoteChannelMaker> gDefaultRemoteChannelMaker{nullptr};

// Stands in while no tables module has installed its factory: no table can be opened.
class TMissingTableFactory : public TDirectoryTableFactory {
 public:
  TDirectoryTable* NewTable(TDataDirectory* Directory, const AnsiString& TableName, const AnsiString&) override {
    RaiseEngineError(kTableMissingCode, "", TableName, Directory != nullptr ? Directory->GetDisplayName() : "");
  }
};

TMissingTableFactory& MissingTableFactory() {
  static TMissingTableFactory factory;
  return factory;
}

// Paths of databases compare trimmed, without regard to case.
bool SamePath(const AnsiString& A, const AnsiString& B) { return A == B || SameText(Trim(A), Trim(B)); }

}  // namespace

void SetDefaultTableFactory(TDirectoryTableFactory* Factory) { gDefaultTableFactory.store(Factory); }

void SetDefaultRemoteChannelMaker(TRemoteChannelMaker Maker) { gDefaultRemoteChannelMaker.store(Maker); }

// The slot is zeroed first so that no bytes of an earlier, longer text stay behind the new one.
// The cut to 255 bytes keeps the size within the single length byte: 300 single-byte characters
// are stored as 255.
void PutShortString(Byte (&Slot)[256], const AnsiString& Text) {
  std::memset(Slot, 0, sizeof Slot);
  const AnsiString cut = CutToBytes(Text, 255);
  Slot[0] = static_cast<Byte>(cut.size());
  std::memcpy(Slot + 1, cut.data(), cut.size());
}

AnsiString GetShortString(const Byte (&Slot)[256]) {
  return AnsiString(reinterpret_cast<const char*>(Slot + 1), Slot[0]);
}

// ---- TDataPassword ----

TDataPassword::TDataPassword(TDataSession* Session) : FSession(Session) {}

TDataPassword::~TDataPassword() { FreeContext(); }

void TDataPassword::FreeContext() {
  // A size above 0 marks a context this object owns; a borrowed one is merely forgotten. Both
  // fields are then reset, so a second call frees nothing.
  if (FCryptoContextSize > 0) {
    TDataEngine::FreeCryptoContext(FCryptoContext, FCryptoContextSize);
  }
  FCryptoContext = nullptr;
  FCryptoContextSize = 0;
}

void TDataPassword::SetPassword(const AnsiString& Text) {
  // The old context goes first, since DoCryptoInit puts the new one into the same fields. The
  // digest must be set before that call, because the context is keyed with it.
  FreeContext();
  FText = Text;
  FDigest = MD5DigestOfText(Text);
  FSession->Engine()->DoCryptoInit(FDigest.data(), kDigestSize, FCryptoContextSize, FCryptoContext);
}

void TDataPassword::Assign(const TDataPassword& Other) {
  FreeContext();
  FText = Other.FText;
  FDigest = Other.FDigest;
  FCryptoContext = Other.FCryptoContext;
  // Size 0 keeps FreeContext from freeing what Other owns, so the borrowed context is usable only
  // as long as Other keeps it.
  FCryptoContextSize = 0;
}

bool TDataPassword::MatchesDigest(const Byte* CheckBlock) const {
  // Decryption works in place, so the caller's block is copied first.
  Byte copy[kDigestSize];
  std::memcpy(copy, CheckBlock, kDigestSize);
  FSession->Engine()->DecryptBuffer(FCryptoContext, copy, kDigestSize);
  return SameDigest(copy, FDigest.data());
}

// ---- TDataSession ----

TDataSession::TDataSession(TDataEngine* Engine)
    : FEngine(Engine), FPrivateDir(GetTempFolder()) {}

TDataSession::~TDataSession() {
  // What the statements keep holds cursors on the session's databases.
  FStatementKeep.reset();
  if (FRemote) {
    try {
      FRemote->Disconnect();
    } catch (...) {
      // The connection goes with the session either way.
    }
  }
  // Parks the local passwords so that none is active while the databases close; the objects
  // themselves live on until the loops below.
  if (!FIsRemote) {
    for (TDataPassword* p : FPasswords) FRemovedPasswords.push_back(p);
    FPasswords.clear();
  }
  // Databases first: their tables may still share the passwords' contexts.
  while (!FDatabases.empty()) {
    TDataDirectory* last = FDatabases.back();
    FDatabases.pop_back();
    delete last;
  }
  for (TDataPassword* p : FPasswords) delete p;
  for (TDataPassword* p : FRemovedPasswords) delete p;
  FRemote.reset();
}

// ---- Settings ----

void TDataSession::SettingsChanged() {
  // Before login a changed setting just stays in its field. The setters return early on an equal
  // value, so setting the same value again sends no request.
  if (FIsRemote && LoggedIn()) SendSessionParams();
}

void TDataSession::SetProgressSteps(Word Value) {
  if (Value == FProgressSteps) return;
  FProgressSteps = Value;
  SettingsChanged();
}

void TDataSession::SetForceBufferFlush(bool Value) {
  if (Value == FForceBufferFlush) return;
  FForceBufferFlush = Value;
  SettingsChanged();
}

void TDataSession::SetStrictChangeDetection(bool Value) {
  if (Value == FStrictChangeDetection) return;
  FStrictChangeDetection = Value;
  SettingsChanged();
}

void TDataSession::SetLockRetryCount(Byte Value) {
  if (Value == FLockRetryCount) return;
  FLockRetryCount = Value;
  SettingsChanged();
}

void TDataSession::SetLockWaitTime(SmallInt Value) {
  if (Value == FLockWaitTime) return;
  FLockWaitTime = Value;
  SettingsChanged();
}

void TDataSession::SetLockProtocol(TLockProtocol Value) {
  if (Value == FLockProtocol) return;
  FLockProtocol = Value;
  SettingsChanged();
}

// Integer division rounds down: 20 steps give 5, 30 give 3 and more than 100 give 0. Zero steps is
// answered apart to avoid dividing by zero.
Integer TDataSession::GetProgressStepPercent() const { return FProgressSteps == 0 ? 100 : 100 / FProgressSteps; }

void TDataSession::SetPrivateDir(const AnsiString& Folder) {
  const AnsiString trimmed = Trim(Folder);
  const AnsiString folder = trimmed.empty() ? AnsiString() : AddTrailingBackslash(trimmed);
  // The statements keep their spare result tables in the private folder.
  if (folder != FPrivateDir) FStatementKeep.reset();
  FPrivateDir = folder;
}

AnsiString TDataSession::GetPrivateDir() const {
  if (!FPrivateDir.empty()) return FPrivateDir;
  return AddTrailingBackslash(Trim(GetCurrentFolder()));
}

void TDataSession::SetRemote(bool Value) {
  // Ignored while connected, so the mode cannot change under a live connection. Going back to
  // local leaves the channel attached, and a later return to remote uses it again.
  if (Connected()) return;
  FIsRemote = Value;
  if (Value && !FRemote) {
    TRemoteChannelMaker maker = gDefaultRemoteChannelMaker.load();
    if (maker != nullptr) maker(*this);
  }
}

void TDataSession::SetRemoteEncryption(bool Value) {
  if (!Connected()) FRemoteEncryption = Value;
}

void TDataSession::SetRemoteEncryptionPassword(const AnsiString& Value) {
  if (!Connected()) FRemoteEncryptionPassword = Value;
}

AnsiString TDataSession::GetServerName() const {
  if (!FIsRemote) return "";
  return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

// ---- Remote connection ----

void TDataSession::SetRemoteChannel(std::unique_ptr<TRemoteSessionChannel> Channel) { FRemote = std::move(Channel); }

TRemoteSessionChannel& TDataSession::Channel() {
  if (!FRemote) FEngine->Errors().RaiseError(ROVADA_REMOTECONNECT, GetServerName());
  return *FRemote;
}

void TDataSession::Connect() {
  if (!Connected()) Channel().Connect();
}

void TDataSession::Login() { Channel().Login(); }

void TDataSession::SendSessionParams() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Channel().SendSessionParams();
}

void TDataSession::Logout() {
  if (!FRemote || !FRemote->LoggedIn()) return;
  try {
    FRemote->Logout();
  } catch (...) {
    // Logging out never reports a failure.
  }
}

void TDataSession::Disconnect() {
  if (FRemote) FRemote->Disconnect();
}

// ---- Passwords ----

void TDataSession::AddPassword(const AnsiString& Text) {
  // For a remote session the password goes to the server through the channel, and the local lists
  // are not touched.
  if (FIsRemote) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Channel().AddPassword(Text);
    return;
  }
  // Empty and already active texts are ignored, so FPasswords gets no duplicates.
  if (Text.empty() || FindPassword(Text) != nullptr) return;
  auto removed = std::find_if(FRemovedPasswords.begin(), FRemovedPasswords.end(),
                              [&](const TDataPassword* p) { return p->Text() == Text; });
  if (removed != FRemovedPasswords.end()) {
    // Tables opened with it still borrow its context, so the same object comes back.
    TDataPassword* p = *removed;
    FRemovedPasswords.erase(removed);
    FPasswords.push_back(p);
    return;
  }
  auto password = std::make_unique<TDataPassword>(this);
  password->SetPassword(Text);
  FPasswords.push_back(password.release());
}

void TDataSession::RemovePassword(const AnsiString& Text) {
  if (FIsRemote) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Channel().RemovePassword(Text);
    return;
  }
  auto it = std::find_if(FPasswords.begin(), FPasswords.end(), [&](const TDataPassword* p) { return p->Text() == Text; });
  if (it == FPasswords.end()) return;
  TDataPassword* p = *it;
  FPasswords.erase(it);
  // Off FPasswords it no longer matches in FindPasswordForDigest, yet its context stays valid for
  // tables that borrowed it, and AddPassword can bring the same object back.
  FRemovedPasswords.push_back(p);
}

void TDataSession::RemoveAllPasswords() {
  if (FIsRemote) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Channel().RemoveAllPasswords();
    return;
  }
  while (!FPasswords.empty()) {
    FRemovedPasswords.push_back(FPasswords.back());
    FPasswords.pop_back();
  }
}

TDataPassword* TDataSession::FindPassword(const AnsiString& Text) const {
  for (TDataPassword* p : FPasswords) {
    if (p->Text() == Text) return p;
  }
  return nullptr;
}

TDataPassword* TDataSession::FindPasswordForDigest(const Byte* CheckBlock) const {
  for (TDataPassword* p : FPasswords) {
    if (p->MatchesDigest(CheckBlock)) return p;
  }
  return nullptr;
}

// ---- Databases ----

TDirectoryTableFactory* TDataSession::TableFactory() {
  if (FTableFactory != nullptr) return FTableFactory;
  TDirectoryTableFactory* installed = gDefaultTableFactory.load();
  return installed != nullptr ? installed : &MissingTableFactory();
}

// Looks for an existing entry before making one, and a successful call adds one reference that
// CloseDataDirectory must give back. The remote branch ignores Directory and MatchName; the local
// one ignores RegisterOnly, and KeepTablesOpen has no effect there on an entry that already
// exists.
TDataDirectory* TDataSession::OpenDataDirectory(const AnsiString& DatabaseName, const AnsiString& Directory,
                                                bool KeepTablesOpen, bool RegisterOnly, bool MatchName) {
  if (FIsRemote) {
    const AnsiString name = Trim(DatabaseName);
    for (TDataDirectory* d : FDatabases) {
      if (SameText(Trim(d->DatabaseName()), name)) {
        if (!RegisterOnly) {
          std::lock_guard<std::recursive_mutex> guard(FLock);
          LongWord handle = 0;
          bool readOnly = false;
          Channel().OpenDatabase(DatabaseName, KeepTablesOpen, handle, readOnly);
          d->SetReadOnly(readOnly);
        }
        d->AddReference();
        return d;
      }
    }
    LongWord handle = 0;
    bool readOnly = false;
    // The request comes before the object is made, so a failed open leaves no entry in FDatabases.
    // With RegisterOnly nothing is sent, and the new entry starts with handle 0 and not read-only.
    if (!RegisterOnly) {
      std::lock_guard<std::recursive_mutex> guard(FLock);
      Channel().OpenDatabase(DatabaseName, KeepTablesOpen, handle, readOnly);
    }
    auto d = std::make_unique<TDataDirectory>(this, TableFactory(), "", DatabaseName, KeepTablesOpen);
    d->RemoteHandle = handle;
    d->SetReadOnly(readOnly);
    d->AddReference();
    FDatabases.push_back(d.get());
    return d.release();
  }
  // Trimmed with its backslash; an empty folder is the current one, except for the memory database.
  AnsiString path = AddTrailingBackslash(Directory);
  // The memory database keeps its empty path, so it is not mixed up with a database of the current
  // folder.
  if (path.empty() && !IsMemoryDatabaseName(DatabaseName)) path = AddTrailingBackslash(GetCurrentFolder());
  for (TDataDirectory* d : FDatabases) {
    if (!SamePath(d->DirectoryPath(), path)) continue;
    // With MatchName one folder can be open twice under two names; without it the first entry with
    // the path is shared, whatever its name.
    if (MatchName && !SameText(Trim(d->DatabaseName()), Trim(DatabaseName))) continue;
    d->AddReference();
    return d;
  }
  auto d = std::make_unique<TDataDirectory>(this, TableFactory(), path, DatabaseName, KeepTablesOpen);
  d->AddReference();
  FDatabases.push_back(d.get());
  return d.release();
}

void TDataSession::CloseDataDirectory(TDataDirectory* Database, bool Force) {
  auto it = std::find(FDatabases.begin(), FDatabases.end(), Database);
  if (it == FDatabases.end() || Database->OpenCount() == 0) return;
  Database->ReleaseReference();
  if (Database->OpenCount() > 0) return;
  // Force skips the request to the server. The local object is freed either way, even when the
  // request throws.
  if (FIsRemote && !Force && FRemote) {
    try {
      std::lock_guard<std::recursive_mutex> guard(FLock);
      FRemote->CloseDatabase(Database->RemoteHandle);
    } catch (...) {
      // Closing a remote database never reports a failure.
    }
  }
  FDatabases.erase(it);
  delete Database;
}

// ---- Handlers ----

bool TDataSession::DoPassword() {
  bool cont = false;
  if (FOnPassword) FOnPassword(cont);
  return cont;
}

AnsiString TDataSession::DoResolveDatabase(const AnsiString& DatabaseName, Integer Capacity) {
  AnsiString directory;
  if (FOnResolveDatabase) FOnResolveDatabase(DatabaseName, directory);
  // A Capacity of 0 or less gives an empty result; the test keeps a negative value from turning
  // into a huge size_t.
  return CutToBytes(directory, static_cast<size_t>(Capacity > 0 ? Capacity : 0));
}

LongWord TDataSession::DoGetDatabaseRights(const AnsiString& DatabaseName) {
  LongWord rights = 0;
  if (FOnDatabaseRights) FOnDatabaseRights(DatabaseName, rights);
  return rights;
}

void TDataSession::DoCheckDatabaseRight(TDataDirectory* Database, Integer Right) {
  if (FOnCheckDatabaseRight) {
    FOnCheckDatabaseRight(Database, Right);
  } else if (IsServerSession()) {
    FEngine->Errors().RaiseError(ROVADA_REMOTENOTAUTH, "", "", Database != nullptr ? Database->DatabaseName() : "");
  }
}

void TDataSession::DoSendProgress(Integer Bytes, Integer Percent) {
  if (!PingPending && FOnSendProgress) FOnSendProgress(Bytes, Percent);
}

void TDataSession::DoReceiveProgress(Integer Bytes, Integer Percent) {
  if (!PingPending && FOnReceiveProgress) FOnReceiveProgress(Bytes, Percent);
}

void TDataSession::DoTrace(const TTraceRecord& Record) {
  if (!RemoteTrace || !FOnTrace) return;
  try {
    FOnTrace(Record);
  } catch (...) {
    // A failing trace handler must not break the exchange it watches.
  }
}

void TDataSession::SetInsideHandler(bool Value) {
  if (Value) {
    FSavedOnPassword = FOnPassword;
  } else {
    FOnPassword = FSavedOnPassword;
    FSavedOnPassword = nullptr;
  }
  FInsideHandler = Value;
}

// While the inside-handler mark is set, the session counts as an ordinary one even on a server
// engine, so DoCheckDatabaseRight raises nothing when no handler is installed.
bool TDataSession::IsServerSession() const { return FEngine->IsServer() && !FInsideHandler; }

// ---- TDirectorySession ----

Integer TDataSession::GetServerVersion() const { return FIsRemote && FRemote ? FRemote->ServerVersion() : 0; }

void TDataSession::RemoteGetTableNames(LongWord RemoteHandle, TStrings* List) {
  // The lock is recursive, so a thread that already holds it through Lock can make this call,
  // while other threads wait until the exchange is over. If Channel raises because none is
  // attached, the guard still releases the lock.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Channel().GetTableNames(RemoteHandle, List);
}

bool TDataSession::RemoteTableExists(LongWord RemoteHandle, const AnsiString& Name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return Channel().TableExists(RemoteHandle, Name);
}

void TDataSession::RemoteStartTransaction(LongWord RemoteHandle, const std::vector<AnsiString>& Names) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Channel().StartTransaction(RemoteHandle, Names);
}

void TDataSession::RemoteCommitTransaction(LongWord RemoteHandle, bool End, bool Flush) {
  // Unlike Logout, the transaction calls swallow nothing: a failure in the channel reaches the
  // caller.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Channel().CommitTransaction(RemoteHandle, End, Flush);
}

void TDataSession::RemoteRollbackTransaction(LongWord RemoteHandle) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Channel().RollbackTransaction(RemoteHandle);
}
