// Preparation of a verified expression tree before it runs record after record: PrepareExpression copies the
// tree, folds every sub-expression that does not depend on the record into a constant of the type it meets
// (so CURRENT_TIMESTAMP and RAND are taken once per prepared filter), and turns string comparisons with a
// trailing wildcard into prefix comparisons that an index range can answer. The filter owner (a cursor or a
// statement) owns the prepared copy and frees it with FreeExpressionTree. Preparing writes values into the
// source tree's nodes, so one source tree is prepared by one thread at a time; the copies are independent.
#pragma once

#include "db/expr/expression_evaluator.h"

// A new prepared tree (nullptr for an empty tree or a node of an unknown kind). With CaseInsensitive every =
// and <> of a text with a constant text ignores case; with NoPartialCompare a trailing "*" is compared as
// written. A comparison of a whole-number operand with a constant that the operand's type cannot hold (a
// fraction, a value out of range) is decided exactly: = never holds, <> always, and the bounds of < <= > >=
// move to the whole numbers that give the same answer. Errors raised while folding reach the caller; no
// partial copy remains.
TExpToken* PrepareExpression(TExpToken* Tree, void* Context, TColumnValueCallback Callback, LongWord LocaleID,
                             bool CaseInsensitive, bool NoPartialCompare);

// Evaluates the expression once and returns a new constant node (the caller owns it) holding its value; a
// number or a date-time value is brought to the target's type, size and scale, saturated to its range
// (ValueLost then set, as it is when a fraction is dropped). A text, a value of the target's type, and a pair
// the numeric conversion does not handle keep their own type.
TExpToken* EvaluateToConstant(const TExpToken& Target, TExpToken* Expression, const Byte* RecordBuffer, void* Context,
                              TColumnValueCallback Callback, LongWord LocaleID);

// True when the pattern's unescaped wildcards form one run at its end (escape 0: none), stepping over whole
// characters.
bool IsTrailingWildcardPattern(const AnsiString& Pattern, char Wildcard, char Escape);
