// The engine component's trigger and record-error adapters: the core's calls around each insert, update and
// delete become the trigger and error events, with component wrappers of the core session and database and
// the record being written shown through a TROVADARecord. The wrappers live for one call, so none outlives
// the core objects it stands for.
#include <memory>

#include "db/components/database_component.h"
#include "db/components/engine_component.h"
#include "db/engine/engine_errors.h"
#include "db/engine/engine_exception.h"
#include "db/components/session_component.h"
#include "db/components/trigger_record.h"
#include "db/components/trigger_record_cursor.h"

namespace {

// The components a handler receives for one call.
class THandlerWrappers {
 public:
  THandlerWrappers(TROVADAEngine* Engine, TDataSession* Session, TDataDirectory* Database) {
    // The application's own session component of that core session, when there is one: attaching a second
    // wrapper would take over its password handler.
    for (Integer i = 0; Session != nullptr && i < Engine->SessionCount(); ++i) {
      if (Engine->Sessions(i)->Core() == Session) FSession = Engine->Sessions(i);
    }
    if (FSession == nullptr && Session != nullptr) {
      FOwnSession = std::make_unique<TROVADASession>(nullptr);
      FOwnSession->AttachCoreSession(Session);
      FSession = FOwnSession.get();
    }
    if (Database != nullptr) {
      FDatabase = std::make_unique<TROVADADatabase>(FOwnSession.get());
      FDatabase->AttachDirectory(Database);
    }
  }
  ~THandlerWrappers() {
    FDatabase.reset();
    FOwnSession.reset();
  }
  TROVADASession* Session() const { return FSession; }
  TROVADADatabase* Database() const { return FDatabase.get(); }

 private:
  TROVADASession* FSession = nullptr;
  std::unique_ptr<TROVADASession> FOwnSession;
  std::unique_ptr<TROVADADatabase> FDatabase;
};

}  // namespace

void TROVADAEngine::RegisterRecordHooks() {
  FEngine->SetTriggerHook([this](Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                                 Integer RecordNo, void* Record, void* OtherRecord) {
    TriggerAdapter(Kind, Session, Database, Cursor, RecordNo, Record, OtherRecord);
  });
  FEngine->SetRecordErrorHook([this](Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                                     Integer RecordNo, void* Record, const std::exception_ptr& Error, Byte& Action) {
    RecordErrorAdapter(Kind, Session, Database, Cursor, RecordNo, Record, Error, Action);
  });
}

void TROVADAEngine::TriggerAdapter(Integer Kind, TDataSession* Session, TDataDirectory* Database, TObject* Cursor,
                                   Integer RecordNo, void* Record, void* OtherRecord) {
  const TTriggerEvent* events[6] = {&BeforeInsertTrigger, &AfterInsertTrigger, &BeforeUpdateTrigger,
                                    &AfterUpdateTrigger,  &BeforeDeleteTrigger, &AfterDeleteTrigger};
  if (Kind < 0 || Kind > 5) return;
  // Before an update or a delete the record's BLOBs are read into memory while their stored chains still
  // hold the old contents: the write rewrites (update) or frees (delete) those chains, and a handler of
  // either trigger of that operation still reads the old text through the record as it was.
  const bool loads = (Kind == 2 || Kind == 4) && (*events[Kind] || *events[Kind + 1]);
  // Every record write asks twice: without a handler to run there is nothing to look up.
  if (!loads && !*events[Kind]) return;
  TDataCursor* cursor = RecordCursorOf(Cursor);
  if (cursor == nullptr) return;
  auto run = [&] {
    if (loads) CursorLoadRecordBlobs(cursor, static_cast<Byte*>(Record));
    if (!*events[Kind]) return;
    const TTriggerEvent& event = *events[Kind];
    const bool before = Kind % 2 == 0;
    THandlerWrappers wrappers(this, Session, Database);
    TROVADARecord record;
    // The record being written is the second buffer; the first holds the values before the change.
    record.Attach(cursor, RecordNo, true, static_cast<Byte*>(Record), static_cast<Byte*>(OtherRecord));
    try {
      if (before) record.BeginEdit();
      event(this, wrappers.Session(), wrappers.Database(), RecordCursorPlainTableName(cursor), &record);
      record.EndEdit();
    } catch (const EROVADAEngineError&) {
      record.EndEdit();
      throw;
    } catch (const std::exception& e) {
      record.EndEdit();
      const auto* error = dynamic_cast<const Exception*>(&e);
      RaiseEngineError(ROVADA_TRIGGERERROR, error != nullptr ? error->Message() : AnsiString(e.what()),
                       RecordCursorTableName(cursor));
    }
  };
  if (Kind != 2 || !loads) {
    run();
    return;
  }
  try {
    run();
  } catch (...) {
    // A refused update is never written, and the write is what frees the BLOBs loaded for its triggers (a
    // refused delete has the cursor free them): they are freed here, or every refusal would keep them open.
    CursorReleaseRecordBlobs(cursor, static_cast<Byte*>(Record));
    throw;
  }
}

void TROVADAEngine::RecordErrorAdapter(Integer Kind, TDataSession* Session, TDataDirectory* Database,
                                       TObject* Cursor, Integer RecordNo, void* Record,
                                       const std::exception_ptr& Error, Byte& Action) {
  Action = kRecordErrorFail;
  const TErrorEvent* event = Kind == 0 ? &OnInsertError : Kind == 1 ? &OnUpdateError : Kind == 3 ? &OnDeleteError : nullptr;
  if (event == nullptr || !*event) return;
  TDataCursor* cursor = RecordCursorOf(Cursor);
  if (cursor == nullptr) return;
  THandlerWrappers wrappers(this, Session, Database);
  TROVADARecord record;
  record.Attach(cursor, RecordNo, true, nullptr, static_cast<Byte*>(Record));
  record.BeginEdit();
  TDataAction action = daFail;
  try {
    std::rethrow_exception(Error);
  } catch (const Exception& e) {
    try {
      (*event)(this, wrappers.Session(), wrappers.Database(), RecordCursorPlainTableName(cursor), &record, e, action);
    } catch (...) {
      record.EndEdit();
      throw;
    }
  } catch (...) {
    // An error that is no exception of the runtime reaches no handler: it stands.
  }
  record.EndEdit();
  Action = static_cast<Byte>(action);
}
