// TROVADADBDataSet: the use flags that hold the dataset's database component open (see dataset.h).
#include "db/components/database_component.h"
#include "db/components/dataset.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "platform/rtl/strings.h"

TROVADADBDataSet::~TROVADADBDataSet() {
  // Closing here, while this class still exists, gives the database back before the base tears down.
  try {
    Close();
  } catch (...) {
  }
  while (FDatabaseFlags != 0) {
    for (Integer flag = 0; flag < 16; ++flag) {
      if ((FDatabaseFlags >> flag) & 1) SetDatabaseFlag(flag, false);
    }
  }
}

TDataDirectory* TROVADADBDataSet::DataDirectory() const {
  return FDatabase != nullptr ? FDatabase->DataDirectory() : nullptr;
}

bool TROVADADBDataSet::SetDatabaseFlag(Integer Flag, bool Value) {
  const Word bit = static_cast<Word>(1u << Flag);
  const bool wasSet = (FDatabaseFlags & bit) != 0;
  if (Value && !wasSet) {
    if (FDatabaseFlags == 0) {
      ResolveDatabaseSession();
      OpenDatabase();
    }
    FDatabaseFlags = static_cast<Word>(FDatabaseFlags | bit);
  } else if (!Value && wasSet) {
    FDatabaseFlags = static_cast<Word>(FDatabaseFlags & ~bit);
    if (FDatabaseFlags == 0) CloseDatabase();
  }
  return wasSet;
}

void TROVADADBDataSet::OpenDatabase() {
  TROVADASession* session = Engine()->GetSession(FSessionName);
  TROVADADatabase* database = session->OpenDatabase(FDatabaseName);
  FDatabase = database;
  FDatabaseSession = session;
  database->RegisterClient(this);
}

void TROVADADBDataSet::CloseDatabase() {
  TROVADADatabase* database = FDatabase;
  TROVADASession* session = FDatabaseSession;
  FDatabase = nullptr;
  FDatabaseSession = nullptr;
  if (database == nullptr) return;
  database->UnRegisterClient(this);
  if (session != nullptr && !database->BeingDestroyed()) session->CloseDatabase(database);
}

void TROVADADBDataSet::ResolveDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TROVADASession* session = Engine()->FindSession(FSessionName);
  if (session == nullptr || session->FindDatabase(FDatabaseName) != nullptr) return;
  TROVADASession* fallback = Engine()->DefaultSession();
  if (fallback == nullptr) return;
  TROVADADatabase* database = fallback->FindDatabase(FDatabaseName);
  // A database component that names a session made after it still sits in the default session's list. The
  // setter rebinds only on a changed name, so the name is cleared first and then given back; a connected
  // component keeps its session (the setter refuses it).
  if (database == nullptr || database->Connected()) return;
  const AnsiString own = database->SessionName();
  TROVADASession* target = own.empty() ? nullptr : Engine()->FindSession(own);
  if (target == nullptr || target == database->Session()) return;
  database->SetSessionName(AnsiString());
  database->SetSessionName(own);
}

void TROVADADBDataSet::OpenCursor(bool InfoQuery) {
  SetDatabaseFlag(kFlagCursorOpen, true);
  try {
    TROVADADataSet::OpenCursor(InfoQuery);
  } catch (...) {
    SetDatabaseFlag(kFlagCursorOpen, false);
    throw;
  }
}

void TROVADADBDataSet::CloseCursor() {
  try {
    TROVADADataSet::CloseCursor();
  } catch (...) {
    SetDatabaseFlag(kFlagCursorOpen, false);
    throw;
  }
  SetDatabaseFlag(kFlagCursorOpen, false);
}

void TROVADADBDataSet::SetDatabaseName(const AnsiString& Value) {
  if (ComponentState().Contains(csLoading)) {
    FDatabaseName = Value;
    return;
  }
  const AnsiString name = StringReplace(Value, "/", "\\", {rfReplaceAll});
  if (name == FDatabaseName) return;
  CheckInactive();
  if (FDatabase != nullptr) DatabaseError(SDataSetDatabaseOpen, this);
  FDatabaseName = name;
  DataEvent(dePropertyChange, 0);
}

void TROVADADBDataSet::SetSessionName(const AnsiString& Value) {
  if (Value == FSessionName) return;
  CheckInactive();
  FSessionName = Value;
  DataEvent(dePropertyChange, 0);
}
