// The table of custom functions that filter texts and SQL may call by name. The engine object fills its table
// from the engine component's declarations when it starts and installs a finder here; the parser and the
// verifier look names up through FindCustomFunction. Without a finder no name is a custom function. The
// finder is called from whichever thread parses; it must be safe for that.
#pragma once

#include "platform/rtl/sys_types.h"

constexpr Integer kMaxCustomFunctionParams = 64;

struct TCustomFunctionParam {
  Byte DataType = 0;
  Byte Size = 0;
};

// One entry of the table (the engine keeps it as a 260-byte record): name of up to 128 characters, compared
// without regard to case, the result type and size, and the declared parameters.
struct TCustomFunctionEntry {
  AnsiString Name;
  Byte ResultType = 0;
  Byte ResultSize = 0;
  Byte ParamCount = 0;
  TCustomFunctionParam Params[kMaxCustomFunctionParams];
};

// Returns the entry of the name (case ignored) or nullptr.
using TFindCustomFunctionRoutine = const TCustomFunctionEntry* (*)(const AnsiString& name);

// Installs the engine's finder (nullptr: no custom functions).
void SetCustomFunctionFinder(TFindCustomFunctionRoutine routine);

// The entry of the name through the installed finder; nullptr when there is none.
const TCustomFunctionEntry* FindCustomFunction(const AnsiString& name);
