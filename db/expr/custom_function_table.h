// The table of custom functions that filter texts and SQL may call by name. The engine object fills its table
// from the engine component's declarations when it starts and installs a finder and a caller here; the parser
// and the verifier look names up through FindCustomFunction, the evaluator calls through CallCustomFunctionHook.
// Without a finder no name is a custom function. Both routines are called from whichever thread parses or
// evaluates; they must be safe for that.
#pragma once

#include <vector>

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

// One call of a custom function: the upper-cased name, one 768-byte field descriptor per argument (the layout
// of the table field definitions: argument number, name, type, subtype, size, scale, offset in the argument
// record), and the argument record (per argument a presence byte and the value). A BLOB argument's value is
// an int32 length and a 4-byte handle; BlobData[handle - 1] holds its bytes.
struct TCustomFunctionCall {
  AnsiString Name;
  Integer ArgumentCount = 0;
  const Byte* Descriptors = nullptr;
  Integer DescriptorCapacity = 0;
  const Byte* ArgumentRecord = nullptr;
  Byte ResultType = 0;
  std::vector<const Byte*> BlobData;
};

// Runs the function; false when it gives no result, else the result's bytes in Result. Errors it raises
// reach the evaluation that called it.
using TCallCustomFunctionRoutine = bool (*)(const TCustomFunctionCall& Call, std::vector<Byte>& Result);

// Installs the engine's caller (nullptr: every custom function gives no result).
void SetCustomFunctionCaller(TCallCustomFunctionRoutine routine);

// Calls through the installed caller; false when there is none or it gives no result.
bool CallCustomFunctionHook(const TCustomFunctionCall& call, std::vector<Byte>& result);
