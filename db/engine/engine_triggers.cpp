/*
 * RegisterRecordHooks has an empty body, so calling it changes nothing.
 */
#include "db/engine/engine_component.h"

void TROVADAEngine::RegisterRecordHooks() {}
