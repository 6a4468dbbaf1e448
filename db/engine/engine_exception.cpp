/*
 * Joins the record's code and the given error text into the exception's message at construction.
 */
#include "db/engine/engine_exception.h"

#include "platform/rtl/format.h"

EROVADAEngineError::EROVADAEngineError(const TEngineErrorInfo& record, const AnsiString& error_text)
    : EEngineError(record) {
  SetMessage(Format("ROVADA Engine Error # %u %s", {static_cast<unsigned>(record.Code), error_text}));
}
