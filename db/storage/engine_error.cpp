/*
 * Raises engine errors by one route: the record is copied, its texts are cut, and it goes to the
 * installed routine or, without one, into an EEngineError. The routine pointer is the only shared
 * state and is atomic, so threads may raise while it is being replaced.
 */
#include "db/storage/engine_error.h"

#include <atomic>

#include "platform/rtl/mbcs.h"

namespace {

std::atomic<TRaiseEngineErrorRoutine> g_routine{nullptr};

AnsiString PlainMessage(const TEngineErrorInfo& info) {
  AnsiString text = "Engine error #" + std::to_string(info.Code);
  if (!info.MessageText.empty()) text += " " + info.MessageText;
  return text;
}

}  // namespace

EEngineError::EEngineError(const TEngineErrorInfo& info) : EDatabaseError(PlainMessage(info)), info_(info) {}

void SetRaiseEngineErrorRoutine(TRaiseEngineErrorRoutine routine) { g_routine.store(routine); }

void RaiseEngineError(const TEngineErrorInfo& given) {
  TEngineErrorInfo info = given;
  for (AnsiString* text : {&info.ServerName, &info.UserName, &info.DatabaseName, &info.TableName,
                           &info.FieldName, &info.IndexName, &info.MessageText, &info.ProcedureName,
                           &info.EventName}) {
    *text = CutToBytes(*text, 255);
  }
  // The pointer is loaded once, so a concurrent reset to nullptr cannot fall between test and
  // call.
  if (TRaiseEngineErrorRoutine routine = g_routine.load()) routine(info);
  // Also reached if the routine returns, which keeps the [[noreturn]] promise.
  throw EEngineError(info);
}

void RaiseEngineError(Word code, const AnsiString& message_text, const AnsiString& table_name,
                      const AnsiString& database_name, Integer line, Integer column) {
  TEngineErrorInfo info;
  info.Code = code;
  info.MessageText = message_text;
  info.TableName = table_name;
  info.DatabaseName = database_name;
  info.Line = line;
  info.Column = column;
  RaiseEngineError(info);
}
