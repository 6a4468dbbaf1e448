// The numbered engine error every layer of the engine raises its failures as. The storage layer returns a
// negated code; whoever raises passes the code and the names concerned to RaiseEngineError, which hands them to
// the engine's error routine once the engine object has installed it (it formats the message from the engine's
// message table and raises the engine's own exception). Until then, and in tests of the lower layers, it raises
// EEngineError with the record as given. Any thread may raise; the installed routine must be thread-safe.
#pragma once

#include "platform/data/db_errors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

// The items of one engine error, as the engine's error record keeps them.
struct TEngineErrorInfo {
  Word Code = 0;
  Integer OSErrorCode = 0;
  Integer SocketErrorCode = 0;
  AnsiString ServerName;
  AnsiString UserName;
  AnsiString DatabaseName;
  AnsiString TableName;
  AnsiString FieldName;
  AnsiString IndexName;
  AnsiString MessageText;
  AnsiString ProcedureName;
  AnsiString EventName;
  Integer Line = 0;
  Integer Column = 0;
};

// Raised for an engine error while no engine routine is installed. Message() is "Engine error #code" followed
// by the free message text when there is one. It is a database error of the data-access layer, so that a
// dataset's error events and handlers of EDatabaseError see engine errors too.
class EEngineError : public EDatabaseError {
 public:
  explicit EEngineError(const TEngineErrorInfo& info);
  const TEngineErrorInfo& Info() const { return info_; }
  Word ErrorCode() const { return info_.Code; }

 private:
  TEngineErrorInfo info_;
};

// The engine's error routine; it must not return.
using TRaiseEngineErrorRoutine = void (*)(const TEngineErrorInfo& info);

// Installs the engine's routine (nullptr restores the plain EEngineError).
void SetRaiseEngineErrorRoutine(TRaiseEngineErrorRoutine routine);

// Raises the engine error of the record; each text is cut to 255 bytes (never inside a double-byte character).
[[noreturn]] void RaiseEngineError(const TEngineErrorInfo& info);

// The common form: a code, the free message text and where it happened.
[[noreturn]] void RaiseEngineError(Word code, const AnsiString& message_text = "",
                                   const AnsiString& table_name = "", const AnsiString& database_name = "",
                                   Integer line = 0, Integer column = 0);
