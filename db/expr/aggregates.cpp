// The per-row part of the aggregates, the text-index and table functions and the custom-function calls of
// EvaluateFunction.
#include <vector>

#include "db/expr/custom_function_table.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_functions_eval.h"
#include "db/expr/expression_values.h"
#include "db/storage/engine_error.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Integer kDescriptorSize = 768;
constexpr Integer kDescriptorCapacity = 1023;
// The length byte sits at offset 2 and the characters start at 3, so 60 of them end at offset 62,
// just before the description at 63.
constexpr Integer kMaxDescriptorName = 60;

// Gives nullptr for a missing node, a node without a source table, or a source that is no
// expression link; callers must handle all three.
TExpressionTableLink* LinkOf(const TExpToken* node) {
  return node ? dynamic_cast<TExpressionTableLink*>(node->SourceTable) : nullptr;
}

// Low byte first, and bits above 16 are dropped: 300 is stored as 44, 1.
void PutWord(Byte* p, Integer v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}

// "Param_2", or for a column "<table>_<column>_2", as a short string of at most 60 characters.
void PutArgumentName(Byte* descriptor, const TExpToken& argument, Integer number) {
  AnsiString name;
  if (argument.Kind == kKindColumn) {
    const TExpressionTableLink* link = LinkOf(&argument);
    name = (link ? link->LinkTableName() : argument.TableName) + "_" + argument.Name + "_" + std::to_string(number);
  } else {
    name = "Param_" + std::to_string(number);
  }
  // The cut takes bytes from the end, so a long table and column name loses its number suffix
  // first; the argument number at offset 0 still tells the arguments apart.
  name = CutToBytes(name, kMaxDescriptorName);
  descriptor[2] = static_cast<Byte>(name.size());
  std::memcpy(descriptor + 3, name.data(), name.size());
}

// Bytes of a text without its trailing blanks.
Integer TrimmedLength(const char* s, Integer length) {
  // A blank is below 0x40 and never the trail byte of a double-byte character.
  while (length > 0 && s[length - 1] == ' ') --length;
  return length;
}

}  // namespace

// Returns false for a code it does not handle, leaving the node untouched. An aggregate keeps no
// running total here: its node just takes the argument's value for the current row.
bool EvaluateAggregateOrLinkFunction(TExpToken& node, const TEvaluationScope& scope) {
  const Byte code = node.Code;
  if (IsAggregateCode(code)) {
    TExpToken* value = node.GetArgument(0);
    // COUNT(*) has no column to read, so its argument is skipped and the node's value stays as it
    // was.
    if (value && !(value->Kind == kKindColumn && value->Name == "*")) {
      scope.Evaluate(value);
      node.AssignValue(*value);
    }
    if (code == kFnList) {
      // The separator is evaluated for its own node's sake; it does not enter the value of the
      // LIST node.
      if (TExpToken* separator = node.GetArgument(1)) scope.Evaluate(separator);
    }
    return true;
  }
  switch (code) {
    case kFnTextSearch:
    case kFnTextOccurs: {
      TExpToken* search = node.GetArgument(0);
      TExpToken* column = node.GetArgument(1);
      scope.Evaluate(search);
      scope.Evaluate(column);
      TExpressionTableLink* link = LinkOf(column);
      const Integer search_length = TextLengthOf(*search);
      if (code == kFnTextSearch) {
        const bool found = link && link->TextSearch(column->FieldNumber, column->Name, column->DataSize() - 1,
                                                    TextOf(*column), search_length, TextOf(*search));
        StoreBoolean(node, found);
      } else {
        const Integer count = link ? link->TextOccurs(column->FieldNumber, column->Name, TextLengthOf(*column),
                                                      TextOf(*column), search_length, TextOf(*search))
                                   : 0;
        StoreValue<Integer>(node.Value(), count);
      }
      return true;
    }
    case kFnLastAutoInc:
    case kFnIdentCurrent: {
      // The table hangs on the function node itself, not on an argument as in the text functions
      // above; without one the result is 0.
      TExpressionTableLink* link = LinkOf(&node);
      StoreValue<Integer>(node.Value(), link ? link->GetNextAutoIncValue() : 0);
      return true;
    }
    default: return false;
  }
}

// Works in two passes: the first evaluates the arguments and adds up their sizes, the second fills
// descriptors and record. The buffers therefore get their final size before pointers into them are
// taken.
void CallCustomFunction(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                        LongWord LocaleID) {
  TExpToken& node = *Node;
  // The entry is kept on the node, so later rows skip the lookup; the finder's entry must outlive
  // the node.
  if (!node.CustomFunction) node.CustomFunction = FindCustomFunction(node.Text);
  if (!node.CustomFunction) {
    RaiseEngineError(kExpressionInternalError,
                     "Internal error: Custom function \"" + node.Text + "\" is not registered", "", "", 0, 0);
  }
  // Arguments beyond the declared ones are neither evaluated nor passed, and missing ones simply
  // lower the count.
  const Integer count = std::min<Integer>(node.CustomFunction->ParamCount, node.ArgumentCount());
  Integer record_size = 0;
  for (Integer i = 0; i < count; ++i) {
    TExpToken* argument = node.GetArgument(i);
    EvaluateExpression(argument, RecordBuffer, Context, Callback, LocaleID);
    // One presence byte precedes each value: a text of view size 21 and an integer of 4 take 22 +
    // 5 = 27 bytes.
    record_size += argument->GetViewSize() + 1;
  }
  TCustomFunctionCall call;
  std::vector<Byte> descriptors(static_cast<size_t>(count) * kDescriptorSize, 0);
  std::vector<Byte> record(static_cast<size_t>(std::max(record_size, 1)), 0);
  Integer offset = 0;
  for (Integer i = 0; i < count; ++i) {
    const TExpToken& argument = *node.GetArgument(i);
    const Integer number = i + 1;
    Byte* d = descriptors.data() + static_cast<size_t>(i) * kDescriptorSize;
    PutWord(d, number);
    PutArgumentName(d, argument, number);
    d[164] = argument.GetViewType();
    d[165] = argument.GetViewSubType();
    PutWord(d + 169, argument.GetViewSize());
    d[171] = argument.Scale;
    PutWord(d + 172, offset);
    Byte* slot = record.data() + offset;
    argument.GetViewValue(slot + 1, static_cast<LongWord>(number));
    // One entry is pushed per argument, BLOB or not, so that the handle given to GetViewValue, the
    // 1-based argument number, finds its bytes at handle - 1. The pointers still belong to the
    // argument nodes.
    call.BlobData.push_back(argument.Value());
    bool present = !argument.IsNull;
    if (present && argument.DataType == kTypeString) {
      const char* text = reinterpret_cast<const char*>(argument.Value());
      const Integer length = TextLengthOf(argument);
      // Trailing blanks do not count except in fixed-length text, so a varying text of three
      // blanks has kept 0 and is passed as absent.
      const Integer kept = argument.SubType == kSubFixedChar ? length : TrimmedLength(text, length);
      present = kept > 0;
      // Only a string view has characters in its slot to clear. For "ab" and two blanks, length is
      // 4 and kept is 2, so the two bytes from slot + 3 become zero.
      if (argument.GetViewType() == kTypeString && kept < length) {
        std::memset(slot + 1 + kept, 0, static_cast<size_t>(length - kept));
      }
    }
    slot[0] = present ? 1 : 0;
    offset += argument.GetViewSize() + 1;
  }
  call.Name = UpperCase(node.Text);
  call.ArgumentCount = count;
  call.Descriptors = descriptors.data();
  call.DescriptorCapacity = kDescriptorCapacity;
  call.ArgumentRecord = record.data();
  call.ResultType = node.DataType;
  std::vector<Byte> result;
  if (!CallCustomFunctionHook(call, result)) {
    SetNullValue(node);
    return;
  }
  // The size is set before Value() is asked for, so that the copy goes to storage sized for the
  // result. An empty result still counts as a value, not as null.
  node.SetDataSize(static_cast<Integer>(result.size()));
  if (!result.empty()) std::memcpy(node.Value(), result.data(), result.size());
  node.IsNull = 0;
}
