// The walks over TExpToken trees that the parser, the verifier, the stream, the preparation, the filter
// optimiser and the SQL engine share: copying, comparing, freeing and printing a tree, predicates and
// searches over it, mirroring and swapping of operands, joining conditions with AND, the operand that stands
// last in the source text, and the codes of the aggregate names. A tree belongs to one thread at a time; none
// of these routines locks.
#pragma once

#include "db/expr/exp_token.h"

// A deep copy (nullptr for nullptr): each node made with TExpToken::Assign and its source position, then
// copies of Left, Right and each argument in its place (an empty argument stays empty). The copies of the
// operands and arguments get the copied node as their Parent.
TExpToken* CopyExpressionTree(const TExpToken* tree);

// Two empty trees are equal, one empty tree is not; else the operands, the argument lists (counts and each
// pair) and the nodes themselves (TExpToken::Equals) must be equal.
bool SameExpression(const TExpToken* a, const TExpToken* b);

// Frees the operands, the arguments and the node, and clears the reference; nullptr is left alone. Works
// without recursion, so that a tree of any depth can be freed.
void FreeExpressionTree(TExpToken*& tree);

// The text of a tree, rebuilt from the nodes' texts ("" for nullptr).
AnsiString ExpressionToText(const TExpToken* tree);

// The operand that stands last in the source text: a unary node descends to its operand; binary and compare
// nodes take the later of their operands' results (the left one only when strictly later); any other node is
// itself the result.
const TExpToken* LastPlacedNode(const TExpToken* tree);

// The function code of an aggregate name (SUM 21, RUNSUM 22, AVG 26, STDDEV 27, MIN 24, MAX 25, COUNT 23,
// LIST 109; case ignored), 0 for any other name.
Byte AggregateFunctionCode(const AnsiString& name);

// True for the aggregate function codes (SUM .. STDDEV, LIST).
bool IsAggregateCode(Byte code);

// The predicates look through unary operands, both operands of binary and compare nodes, and every argument
// of list operators and functions.
bool HasColumnReference(const TExpToken* tree);
// As HasColumnReference, without looking into aggregates (which count false).
bool HasColumnOutsideAggregate(const TExpToken* tree);
// A constant anywhere.
bool HasConstantValue(const TExpToken* tree);
bool HasTextSearch(const TExpToken* tree);
// An aggregate anywhere but below a compare node.
bool HasAggregate(const TExpToken* tree);
// A NOT anywhere, not looking below a unary minus or plus.
bool HasNotOperator(const TExpToken* tree);

// The first column node (operands left before right, arguments in order), or nullptr.
TExpToken* FindColumnReference(TExpToken* tree);

// > and < exchange, >= and <= exchange (the node's Text with them); = and <> stay.
void MirrorOperator(TExpToken* node);
void SwapOperands(TExpToken* node);
// MirrorOperator, then SwapOperands: 5 < x becomes x > 5.
void MirrorComparison(TExpToken* node);
// Exchanges the places of two operand nodes in their parents (left, right or argument slot) and sets each
// node's Parent to its new parent. A node without a parent, or not found in its parent, leaves both in place.
void SwapNodes(TExpToken* a, TExpToken* b);
// Expression := Expression AND Condition (a new boolean AND node), or Condition when Expression is empty.
void AndExpression(TExpToken*& expression, TExpToken* condition);
