// The provider operations of TROVADADataSet and TROVADADBDataSet: update errors with the engine's codes,
// changes applied through OnUpdateRecord, the update object link, the database's transaction and
// statements run in the dataset's database.
#include "db/components/database_component.h"
#include "db/components/dataset.h"
#include "db/components/engine_component.h"
#include "db/components/query_component.h"
#include "db/components/provider_update_object.h"
#include "db/components/session_component.h"
#include "db/components/dataset_cursor.h"
#include "db/engine/engine_exception.h"
#include "db/engine/engine_params.h"
#include "platform/data/params.h"

// ---- TROVADADataSetUpdateObject ----

TROVADADataSetUpdateObject::~TROVADADataSetUpdateObject() {
  // The dataset is unlinked only while it still names this object. A dataset that has since been
  // given another update object keeps that one.
  auto* dataSet = dynamic_cast<TROVADADataSet*>(FDataSet);
  if (dataSet != nullptr && dataSet->UpdateObject() == this) dataSet->SetUpdateObject(nullptr);
}

// ---- TROVADADataSet ----

void TROVADADataSet::SetUpdateObject(TROVADADataSetUpdateObject* Value) {
  if (Value == FUpdateObject) return;
  // The old object is let go only if it still points back here, so a link it has since made to
  // another dataset survives.
  if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this) FUpdateObject->SetDataSet(nullptr);
  FUpdateObject = Value;
  if (Value == nullptr) return;
  auto* other = dynamic_cast<TROVADADataSet*>(Value->GetDataSet());
  // An update object serves one dataset at a time, so one taken from another dataset is first
  // removed there. That call also clears the object's own link, which is why SetDataSet(this)
  // comes last.
  if (other != nullptr && other != this && other->UpdateObject() == Value) other->SetUpdateObject(nullptr);
  Value->SetDataSet(this);
}

// Rethrows E to learn its type, so E must hold an exception. An engine error keeps its own message
// and code, with the code of Prev beside it or 0 when there is none. For other exceptions the
// empty handler lets control fall through to the inherited conversion.
std::unique_ptr<EUpdateError> TROVADADataSet::PSGetUpdateException(std::exception_ptr E,
                                                                   const EUpdateError* Prev) {
  try {
    std::rethrow_exception(E);
  } catch (const EROVADAEngineError& error) {
    return std::make_unique<EUpdateError>(error.Message(), AnsiString(), error.ErrorCode(),
                                          Prev != nullptr ? Prev->ErrorCode() : 0, E);
  } catch (...) {
  }
  return IProviderSupport::PSGetUpdateException(E, Prev);
}

void TROVADADataSet::PSReset() {
  IProviderSupport::PSReset();
  // A closed dataset has no cursor, so only the inherited reset applies to it.
  if (FCursor != nullptr) CursorRefresh(FCursor);
}

bool TROVADADataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  if (!OnUpdateRecord) return false;
  // The action starts as uaFail, so a handler that leaves it alone reports the record as not
  // applied. False therefore means either that there is no handler or that it did not apply the
  // change.
  TUpdateAction action = uaFail;
  OnUpdateRecord(Delta, UpdateKind, action);
  return action == uaApplied;
}

// ---- TROVADADBDataSet ----

bool TROVADADBDataSet::PSInTransaction() {
  // Looks the database up by name in the session instead of going through Database(), so asking
  // sets no provider flag. A name that finds no database counts as no transaction.
  TROVADADatabase* database = Engine()->GetSession(SessionName())->FindDatabase(DatabaseName());
  return database != nullptr && database->InTransaction();
}

void TROVADADBDataSet::PSStartTransaction() {
  // The flag goes on before Database() is used and stays on after a successful start, until
  // PSEndTransaction clears it. A failed start clears it here, because no matching end will
  // follow.
  SetDatabaseFlag(kFlagProviderTransaction, true);
  try {
    Database()->StartTransaction(nullptr);
  } catch (...) {
    SetDatabaseFlag(kFlagProviderTransaction, false);
    throw;
  }
}

void TROVADADBDataSet::PSEndTransaction(bool Commit) {
  try {
    // Without a held database no transaction of this dataset can be open: that is said, never passed over.
    if (Database() == nullptr) DatabaseErrorFmt(rovada_msg::SNoTransaction, {DatabaseName()});
    if (Commit) {
      Database()->Commit(true);
    } else {
      Database()->Rollback();
    }
  } catch (...) {
    // The flag goes off on failure too, whether the database was missing or the commit or rollback
    // raised. The caller still gets the exception.
    SetDatabaseFlag(kFlagProviderTransaction, false);
    throw;
  }
  SetDatabaseFlag(kFlagProviderTransaction, false);
}

Integer TROVADADBDataSet::PSExecuteStatement(const AnsiString& SQL, TParams* Params,
                                             std::unique_ptr<TDataSet>* ResultSet) {
  // The flag is held to the end of the function, so it covers the Database() call and the whole
  // execution.
  TFlagScope flag(this, kFlagProviderTransaction);
  // Stays null when there are no parameters, and Execute then receives a null list.
  std::unique_ptr<TROVADAParams> values;
  if (Params != nullptr && Params->Count() > 0) {
    values = std::make_unique<TROVADAParams>();
    for (Integer i = 0; i < Params->Count(); ++i) values->AddParam()->Assign(Params->Items(i));
  }
  TROVADAQuery* query = nullptr;
  if (ResultSet != nullptr) {
    // The query has no owner component and is handed to the caller before the statement runs. The
    // plain pointer stays valid for Execute, and if that raises, the caller's ResultSet still
    // frees the query.
    auto made = std::make_unique<TROVADAQuery>(nullptr);
    query = made.get();
    *ResultSet = std::move(made);
  }
  return Database()->Execute(SQL, values.get(), query);
}
