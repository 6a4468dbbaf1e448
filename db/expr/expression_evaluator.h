// EvaluateExpression computes a verified and prepared expression tree for one record: filters once per
// candidate record, computed fields after a stored field changes, the SQL engine for its select lists,
// joins, conditions and updates. The tree is the evaluation state: every node keeps the value it computed
// and the root holds the result. Operators and list predicates are here, functions in
// expression_functions_eval.h. One tree is evaluated by one thread at a time; a cursor or a query owns its
// own prepared copy. Nothing is allocated for fixed-size values; only text results beyond a node's buffer
// grow it.
#pragma once

#include "db/expr/exp_token.h"

// The engine error of a tree that reached evaluation in a state no verified tree has.
constexpr Word kExpressionInternalError = 11949;

// Fills the column node's Value, DataSize and IsNull from the record (for a BLOB column the node is resized
// to the BLOB's length, + 1 with a terminating zero for a memo). Supplied by the cursor or the SQL engine.
using TColumnValueCallback = void (*)(void* Context, const Byte* RecordBuffer, TExpToken* Column);

// What the nested query of IN (SELECT ...) does for the evaluator: the query object hung on the sub-select
// node (its Owner) implements it.
class TInSubQuery {
 public:
  virtual ~TInSubQuery() = default;
  // Applies the IN condition of the node to the query's result; true when the result holds a record.
  virtual bool ExecuteInSubQuery(TExpToken* Node, const Byte* RecordBuffer, void* Context,
                                 TColumnValueCallback Callback, LongWord LocaleID) = 0;
};

// What the text-index and table functions need of the table a column node is linked to (its SourceTable),
// implemented by the cursor and by the query's source tables.
class TExpressionTableLink {
 public:
  virtual ~TExpressionTableLink() = default;
  virtual AnsiString LinkTableName() const = 0;
  virtual bool TextSearch(SmallInt FieldNumber, const AnsiString& FieldName, Integer TextLength, const char* Text,
                          Integer SearchLength, const char* SearchText) = 0;
  virtual Integer TextOccurs(SmallInt FieldNumber, const AnsiString& FieldName, Integer TextLength, const char* Text,
                             Integer SearchLength, const char* SearchText) = 0;
  virtual Integer GetNextAutoIncValue() = 0;
};

// Fills the node's Value and IsNull and those of every node it evaluates below it. The locale id governs
// text comparison, LIKE and case conversion (0: byte order). Record, context and callback go unchanged to
// the column callback and to nested evaluations; a tree without columns may pass nullptr for all three.
// Errors of the callback, of a sub-query or of a conversion pass to the caller.
void EvaluateExpression(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                        LongWord LocaleID);

// The workers: evaluated operands in, the result node typed by the verifier. NOT treats a NULL operand as
// false; a NULL result has a zeroed value. Arithmetic that leaves the result type's range, a zero divisor and
// a float result that is not finite give NULL.
void EvaluateUnaryOperator(Byte Operator, const TExpToken& Operand, TExpToken& Result);
void EvaluateBinaryOperator(Byte Operator, const TExpToken& Left, const TExpToken& Right, TExpToken& Result,
                            LongWord LocaleID);
// = or <> of two texts over the first PartialLength bytes (0: the whole texts), case ignored when asked.
void CompareTextOperands(Byte Operator, Word PartialLength, bool CaseInsensitive, const TExpToken& Left,
                         const TExpToken& Right, TExpToken& Result, LongWord LocaleID);

// The truth of Left <op> Right (op one of = <> > < >= <=) by the comparison and NULL rules of the operators.
bool CompareByOperator(Byte Operator, const TExpToken& Left, const TExpToken& Right, LongWord LocaleID);
