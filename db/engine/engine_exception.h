// EROVADAEngineError, the exception every engine error reaches its caller as. It carries a copy of the
// engine's error record taken while the record was locked for the raise, so its fields always belong to its
// own raise; the object is immutable once built and any thread may read it.
#pragma once

#include "db/storage/engine_error.h"
#include "platform/rtl/sys_types.h"

// The message is "ROVADA Engine Error # <code> <text>", where the text is the code's message filled from the
// record. Deriving from EEngineError lets every lower layer's handler of engine errors catch it too, and
// through it the data-access layer's EDatabaseError is its base, as the components' callers expect.
class EROVADAEngineError : public EEngineError {
 public:
  EROVADAEngineError(const TEngineErrorInfo& record, const AnsiString& error_text);

  Integer ErrorCode() const { return Info().Code; }
  Integer OSErrorCode() const { return Info().OSErrorCode; }
  Integer SocketErrorCode() const { return Info().SocketErrorCode; }
  const AnsiString& ErrorServerName() const { return Info().ServerName; }
  const AnsiString& ErrorUserName() const { return Info().UserName; }
  const AnsiString& ErrorDatabaseName() const { return Info().DatabaseName; }
  const AnsiString& ErrorTableName() const { return Info().TableName; }
  const AnsiString& ErrorFieldName() const { return Info().FieldName; }
  const AnsiString& ErrorIndexName() const { return Info().IndexName; }
  const AnsiString& ErrorMessage() const { return Info().MessageText; }
  const AnsiString& ErrorProcedureName() const { return Info().ProcedureName; }
  const AnsiString& ErrorEventName() const { return Info().EventName; }
  Integer ErrorLine() const { return Info().Line; }
  Integer ErrorColumn() const { return Info().Column; }
};
