// The evaluation of function nodes (kind 8): the string, conversion and choice, date and number functions,
// the per-row part of the aggregates, the text-index and table functions and the custom functions that an
// application registers with the engine. Reached through EvaluateExpression; functions fail by giving NULL,
// and raise nothing of their own. The themes live in expression_functions_eval.cpp (text, choice, dates),
// expression_math.cpp (numbers) and aggregates.cpp (aggregates, table links, custom functions). One tree,
// one thread.
#pragma once

#include "db/expr/expression_evaluator.h"

// Texts that a function makes (REPEAT, LEFT, REPLACE, ...) are refused above this many bytes: the result is
// NULL instead of a buffer of any size a count asks for.
constexpr Integer kMaxFunctionTextSize = 1 << 20;

// The record, context, callback and locale one evaluation passes down.
struct TEvaluationScope {
  const Byte* RecordBuffer = nullptr;
  void* Context = nullptr;
  TColumnValueCallback Callback = nullptr;
  LongWord LocaleID = 0;

  void Evaluate(TExpToken* node) const { EvaluateExpression(node, RecordBuffer, Context, Callback, LocaleID); }
};

void EvaluateFunction(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                      LongWord LocaleID);

// Sets the function node's integer value (YEAR .. MSECOND by its code) from a date, time or timestamp; a
// NULL source, or a date outside the calendar, makes it NULL; a part the source does not carry is 0.
void ExtractDatePart(const TExpToken& Source, TExpToken& Function);

// The themes; each returns false for a code that is not its own.
bool EvaluateTextFunction(TExpToken& Node, const TEvaluationScope& Scope);
bool EvaluateChoiceFunction(TExpToken& Node, const TEvaluationScope& Scope);
bool EvaluateDateFunction(TExpToken& Node, const TEvaluationScope& Scope);
bool EvaluateNumberFunction(TExpToken& Node, const TEvaluationScope& Scope);
bool EvaluateAggregateOrLinkFunction(TExpToken& Node, const TEvaluationScope& Scope);

// Looks the custom function up (once per node), evaluates its arguments, presents them as field descriptors
// and an argument record, and calls the engine's custom-function hook. No result makes the node NULL; an
// error the hook raises reaches the caller.
void CallCustomFunction(TExpToken* Node, const Byte* RecordBuffer, void* Context, TColumnValueCallback Callback,
                        LongWord LocaleID);
