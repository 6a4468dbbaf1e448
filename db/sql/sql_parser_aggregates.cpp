// The aggregate columns of a select list as the parser meets them: the kind of a bare aggregate call, and
// the hidden columns that carry the aggregate calls inside an expression.
#include <cstring>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_evaluator.h"
#include "db/sql/sql_model.h"
#include "platform/rtl/mbcs.h"

namespace {

// Turns the aggregate calls of a select list into result columns. SetAggregateKind serves a column
// that is one such call: the function code picks the kind, and the argument decides whether a
// plain column or a computed value is aggregated. ExtractAggregates serves a larger expression: it
// walks the tree and gives each call a hidden column, which passes through SetAggregateKind in its
// turn. ConstantText computes the separator of a kFnList call, with no column or row at hand. The
// Has flags belong to the whole query and are only switched on here, so one column is enough to
// set them.
bool IsAggregateCall(const TExpToken* node) {
  return node && node->Kind == kKindFunction && IsAggregateCode(node->Code);
}

// An aggregate call anywhere in the tree, comparisons included.
bool ContainsAggregateCall(const TExpToken* node) {
  if (!node) return false;
  if (IsAggregateCall(node)) return true;
  if (ContainsAggregateCall(node->Left) || ContainsAggregateCall(node->Right)) return true;
  for (const TExpToken* argument : node->Arguments) {
    if (ContainsAggregateCall(argument)) return true;
  }
  return false;
}

}  // namespace

// The verifier and the evaluator work on Node itself and the result is read back out of it, so
// SetAggregateKind hands in a copy and keeps the call's own argument as parsed. The caller still
// owns Node afterwards.
AnsiString TDataQuery::ConstantText(TExpToken* Node) const {
  // Typed without any columns (a column is an error here), then computed once.
  const TExpressionVerifier& statement = *Owner->Verifier;
  TExpressionVerifier verifier(statement.VerifierOwner);
  verifier.ErrorCode = statement.ErrorCode;
  verifier.ContextDatabase = statement.ContextDatabase;
  verifier.ContextDatabaseSource = statement.ContextDatabaseSource;
  verifier.ContextTable = statement.ContextTable;
  verifier.ContextName = statement.ContextName;
  verifier.SetColumnResolver(nullptr, [](TObject*, TExpToken*) { return false; });
  verifier.Verify(Node, false, false);
  verifier.CheckText(Node, false);
  EvaluateExpression(Node, nullptr, nullptr, nullptr, 0);
  if (Node->IsNull || Node->DataSize() <= 0) return AnsiString();
  const char* value = reinterpret_cast<const char*>(Node->Value());
  // A value that fills its buffer may have no terminating zero, so the scan is bounded. With a
  // data size of 3, a capacity of 16 and the bytes 'a', 'b', 0 the limit is 3 and the text is
  // "ab".
  const size_t limit = static_cast<size_t>(std::min(Node->DataSize(), Node->ValueCapacity()));
  return CutToBytes(AnsiString(value, strnlen(value, limit)), 255);
}

// Call must already be known as an aggregate call. The hidden columns come here with the copy of
// the call they hold.
void TDataQuery::SetAggregateKind(TResultField* Column, TExpToken* Call, const AnsiString& CallText) {
  TExpToken* argument = Call->GetArgument(0);
  // The argument is searched and not Call, which would match itself. SUM(a + MAX(b)) is refused at
  // the position of SUM, while SUM(a) + MAX(b) is no nesting.
  if (ContainsAggregateCall(argument)) {
    Owner->Verifier->RaiseErrorAt(Call->Line, Call->Column, "Invalid nesting of aggregate functions");
  }
  switch (Call->Code) {
    case kFnSum:
      Column->AggregateKind = kAggregateSum;
      break;
    case kFnRunSum:
      Column->AggregateKind = kAggregateRunSum;
      HasRunSum = 1;
      break;
    case kFnMin:
      Column->AggregateKind = kAggregateMin;
      break;
    case kFnMax:
      Column->AggregateKind = kAggregateMax;
      break;
    case kFnAvg:
      Column->AggregateKind = kAggregateAvg;
      HasAvg = 1;
      break;
    case kFnStdDev:
      Column->AggregateKind = kAggregateStdDev;
      HasStdDev = 1;
      break;
    case kFnCount:
      Column->AggregateKind = kAggregateCount;
      break;
    case kFnList:
      Column->AggregateKind = kAggregateList;
      break;
    default:
      break;
  }
  Column->IsAggregate = 1;
  if (Call->Code == kFnList) {
    Column->ListSeparator = ",";
    if (TExpToken* separator = Call->GetArgument(1)) {
      // ConstantText may raise, so the copy is freed on both ways out.
      TExpToken* copy = CopyExpressionTree(separator);
      try {
        Column->ListSeparator = ConstantText(copy);
      } catch (...) {
        FreeExpressionTree(copy);
        throw;
      }
      FreeExpressionTree(copy);
    }
  }
  if (argument && argument->Kind == kKindColumn) {
    Column->Computed = 0;
    Column->TableName = argument->TableName;
    Column->ColumnName = argument->Name;
    Column->CountStar = Call->Code == kFnCount && argument->Name == "*" ? 1 : 0;
    // Without an alias the result names the column after the call (built when the columns are resolved).
    if (Column->DefaultDisplayName) Column->DisplayName.clear();
  } else {
    // An argument such as c * 2, or none at all, has no single source column to name and must be
    // calculated.
    Column->Computed = 1;
    HasCalculatedColumns = 1;
  }
  Column->ExpressionText = CutToBytes(CallText, 255);
}

// For SUM(c) * 2 the hidden column carries SUM(c), and Column is then computed from it. The
// extraction runs first, so an error leaves the flags below unset.
void TDataQuery::ExtractAggregates(TResultField* Column, TExpToken* Expression) {
  ExtractAggregateCalls(Column, Expression);
  Column->Computed = 1;
  Column->DependsOnAggregates = 1;
  HasCalculatedColumns = 1;
  HasAggregateExpressions = 1;
}

// The walk stops at an aggregate call, so columns inside its argument are accepted, while one
// reached outside any call is an error: a + SUM(c) is refused at a.
void TDataQuery::ExtractAggregateCalls(TResultField* Column, TExpToken* Node) {
  if (!Node) return;
  if (IsAggregateCall(Node)) {
    // Equal calls are not merged: SUM(a) / SUM(a) makes two hidden columns. Each is registered
    // before SetAggregateKind can raise, so the query already holds it then.
    TResultField* hidden = new TResultField(this);
    HiddenColumns.push_back(hidden);
    hidden->Hidden = 1;
    hidden->ExpressionNode = CopyExpressionTree(Node);
    SetAggregateKind(hidden, hidden->ExpressionNode, ExpressionToText(Node));
    // The call finds its hidden column through the copy it holds.
    Node->SourceExpression = hidden->ExpressionNode;
    return;
  }
  if (Node->Kind == kKindColumn) {
    Owner->Verifier->RaiseErrorAt(Node->Line, Node->Column, "Invalid use of non-aggregated column in expression");
  }
  ExtractAggregateCalls(Column, Node->Left);
  ExtractAggregateCalls(Column, Node->Right);
  for (TExpToken* argument : Node->Arguments) ExtractAggregateCalls(Column, argument);
}
