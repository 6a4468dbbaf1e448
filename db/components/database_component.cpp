#include "db/components/database_component.h"

#include <exception>
#include <memory>
#include <vector>

#include "db/components/engine_component.h"
#include "db/components/query_component.h"
#include "db/components/session_component.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_text.h"
#include "platform/data/dataset.h"
#include "platform/data/db_errors.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// The owner's session with an automatic name binds new databases to itself.
TROVADASession* AutoSessionOf(TComponent* AOwner) {
  if (AOwner == nullptr) return nullptr;
  for (Integer i = 0; i < AOwner->ComponentCount(); ++i) {
    auto* session = dynamic_cast<TROVADASession*>(AOwner->Components(i));
    if (session != nullptr && session->AutoSessionName()) return session;
  }
  return nullptr;
}

}  // namespace

TROVADADatabase::TROVADADatabase(TComponent* AOwner) : TCustomConnection(AOwner) {
  TROVADASession* session = AutoSessionOf(AOwner);
  if (session == nullptr) session = dynamic_cast<TROVADASession*>(AOwner);
  if (session == nullptr) session = ::Session();
  FSession = session;
  FSessionName = session->SessionName();
  session->AddDatabase(this);
  FKeepConnection = true;
}

TROVADADatabase::~TROVADADatabase() {
  FBeingDestroyed = true;
  try {
    SetConnected(false);
  } catch (...) {
    // A database that goes is gone whatever its last disconnect said (the disconnect closed everything all
    // the same); a destructor cannot raise, so the program's handler takes the error, such as changes of an
    // exclusive table that the full disk had no room for.
    ApplicationHandleException(this);
  }
  if (FSession != nullptr) FSession->RemoveDatabase(this);
}

AnsiString TROVADADatabase::EngineVersion() const { return kEngineVersionText; }

void TROVADADatabase::SessionGone(TROVADASession* Gone) {
  if (Gone != FSession) return;
  try {
    SetConnected(false);
  } catch (...) {
    // The session's own deactivation already reported what went wrong.
  }
  FSession = nullptr;
  FSessionName.clear();
  TROVADAEngine* engine = TROVADAEngine::Instance();
  TROVADASession* fallback = engine != nullptr ? engine->DefaultSession() : nullptr;
  if (fallback != nullptr && fallback != Gone) {
    FSession = fallback;
    FSessionName = fallback->SessionName();
    fallback->AddDatabase(this);
  }
}

// ---- Properties ----

void TROVADADatabase::CheckConnectedChange() const {
  if (Connected()) DatabaseError(rovada_msg::SDatabaseOpen);
}

void TROVADADatabase::SetDatabaseName(const AnsiString& Value) {
  const AnsiString name = SlashesToBackslashes(Value);
  if (ComponentState().Contains(csLoading)) {
    FDatabaseName = name;
    return;
  }
  if (name == FDatabaseName) return;
  CheckConnectedChange();
  CheckEngineText(name, "DatabaseName");
  if (!name.empty() && !FTemporary && PathHasDirectory(name)) {
    DatabaseErrorFmt(rovada_msg::SDatabaseNameInvalid, {name});
  }
  CheckDatabaseName(name);
  FDatabaseName = name;
}

void TROVADADatabase::CheckDatabaseName(const AnsiString& Name) {
  if (FSession == nullptr || Name.empty()) return;
  TROVADADatabase* other = FSession->FindDatabase(Name);
  if (other == nullptr || other == this) return;
  if (other->Temporary() && other->ReferenceCount() == 0) {
    delete other;
    return;
  }
  DatabaseErrorFmt(rovada_msg::SDatabaseNameExists, {Name});
}

void TROVADADatabase::SetDirectory(const AnsiString& Value) {
  const AnsiString directory = SlashesToBackslashes(Value);
  if (ComponentState().Contains(csLoading)) {
    FDirectory = directory;
    return;
  }
  if (directory == FDirectory) return;
  CheckConnectedChange();
  const AnsiString stored = StripTrailingBackslashes(directory);
  CheckEngineText(stored, "Directory");
  FDirectory = stored;
}

void TROVADADatabase::SetRemoteDatabase(const AnsiString& Value) {
  const AnsiString name = StripBackslashes(SlashesToBackslashes(Value));
  if (name == FRemoteDatabase) return;
  if (!ComponentState().Contains(csLoading)) {
    CheckConnectedChange();
    CheckEngineText(name, "RemoteDatabase");
  }
  FRemoteDatabase = name;
}

void TROVADADatabase::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  if (!Value && FReferences == 0 && !ComponentState().Contains(csLoading)) SetConnected(false);
}

void TROVADADatabase::SetKeepTablesOpen(bool Value) {
  CheckConnectedChange();
  FKeepTablesOpen = Value;
}

void TROVADADatabase::SetSessionName(const AnsiString& Value) {
  if (ComponentState().Contains(csLoading)) {
    FSessionName = Value;
    return;
  }
  if (Value == FSessionName && FSession != nullptr) return;
  CheckConnectedChange();
  FSessionName = Value;
  BindSession(false);
}

// Rebinding to the session that SessionName names; a name the new session already has is dropped.
void TROVADADatabase::BindSession(bool OnConnect) {
  TROVADAEngine* engine = ::Engine();
  TROVADASession* session = OnConnect ? engine->GetSession(FSessionName) : engine->FindSession(FSessionName);
  if (session != nullptr && session != FSession) {
    if (FSession != nullptr) FSession->RemoveDatabase(this);
    FSession = session;
    session->AddDatabase(this);
  }
  try {
    CheckDatabaseName(FDatabaseName);
  } catch (...) {
    FDatabaseName.clear();
    throw;
  }
  if (OnConnect && FSession != nullptr) FSession->SetActive(true);
}

void TROVADADatabase::Loaded() {
  TCustomConnection::Loaded();
  if (!StreamedConnected()) BindSession(false);
}

// ---- Connecting ----

void TROVADADatabase::DoConnect() {
  if (FDirectoryObject != nullptr) return;
  if (FDatabaseName.empty() && !FTemporary) DatabaseError(rovada_msg::SDatabaseNameMissing);
  BindSession(true);
  if (FSession == nullptr) DatabaseErrorFmt(rovada_msg::SSessionNameInvalid, {FSessionName});
  FSession->SetActive(true);
  TDataSession* core = FSession->Core();
  if (FSession->SessionType() == stRemote) {
    FDirectoryObject = core->OpenDataDirectory(FRemoteDatabase, "", FKeepTablesOpen);
  } else {
    const AnsiString name = StripBackslashes(FDatabaseName);
    // No resolving handler serves a local session: the in-memory database has no folder.
    const AnsiString directory = IsMemoryDatabaseName(name) ? AnsiString() : FDirectory;
    // The core would open a missing folder as a read-only database, where creating tables is refused as
    // access denied and transactions do nothing: a mistyped folder is better told at once, in the words the
    // engine uses for a path that is not found.
    if (!directory.empty() && !DirectoryExists(Trim(directory))) {
      RaiseEngineError(11010, "", Trim(directory), name);
    }
    FDirectoryObject = core->OpenDataDirectory(name, directory, FKeepTablesOpen);
  }
  FAttached = false;
  CloseEngineAtProgramEnd(TEngineUse::DatabaseConnected);
}

void TROVADADatabase::DoDisconnect() {
  if (FDirectoryObject == nullptr) return;
  // Every dataset closes and the database with them even when one close fails (a table whose last changes
  // cannot be written): the first failure is raised once everything is closed.
  std::exception_ptr failure;
  for (Integer i = DataSetCount() - 1; i >= 0; --i) {
    if (i >= DataSetCount()) continue;
    try {
      DataSets(i)->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  try {
    if (FAttached) {
      FAttached = false;
    } else if (FSession != nullptr && FSession->Core() != nullptr) {
      FSession->Core()->CloseDataDirectory(FDirectoryObject, false);
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  FDirectoryObject = nullptr;
  FReferences = 0;
  if (failure) std::rethrow_exception(failure);
}

void TROVADADatabase::AttachDirectory(TDataDirectory* Directory) {
  FDirectoryObject = Directory;
  FAttached = true;
  FDatabaseName = Directory->DatabaseName();
  FDirectory = StripTrailingBackslashes(Directory->DirectoryPath());
}

// ---- Transactions ----

bool TROVADADatabase::InTransaction() const {
  return FDirectoryObject != nullptr && FDirectoryObject->TransactionActive();
}

void TROVADADatabase::StartTransaction(const TStrings* Tables) {
  if (!Connected()) DatabaseError(rovada_msg::SDatabaseClosed);
  if (InTransaction()) DatabaseErrorFmt(rovada_msg::STransactionActive, {FDatabaseName});
  std::vector<AnsiString> names;
  if (Tables != nullptr) {
    for (Integer i = 0; i < Tables->Count(); ++i) names.push_back(Tables->Strings(i));
  }
  FDirectoryObject->StartTransaction(false, names);
}

void TROVADADatabase::Commit(bool ForceFlush) {
  if (!Connected()) DatabaseError(rovada_msg::SDatabaseClosed);
  if (!InTransaction()) DatabaseErrorFmt(rovada_msg::SNoTransaction, {FDatabaseName});
  FDirectoryObject->CommitTransaction(ForceFlush, true, false);
}

void TROVADADatabase::Rollback() {
  if (!Connected()) DatabaseError(rovada_msg::SDatabaseClosed);
  if (!InTransaction()) DatabaseErrorFmt(rovada_msg::SNoTransaction, {FDatabaseName});
  FDirectoryObject->RollbackTransaction(false);
}

Integer TROVADADatabase::Execute(const AnsiString& SQL, const TROVADAParams* Params, TROVADAQuery* Query) {
  Open();
  std::unique_ptr<TROVADAQuery> own;
  if (Query == nullptr) {
    own = std::make_unique<TROVADAQuery>(nullptr);
    Query = own.get();
  }
  Query->Close();
  Query->SetSessionName(FSession != nullptr ? FSession->SessionName() : AnsiString());
  Query->SetDatabaseName(FDatabaseName);
  Query->SQL()->SetText(SQL);
  if (Params != nullptr) Query->SetParams(Params);
  Query->ExecSQL();
  return Query->RowsAffected();
}
