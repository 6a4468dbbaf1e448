// The walks over TExpToken trees that the parser, the verifier, the stream and the later layers share:
// copying, comparing, freeing and printing a tree, the operand that stands last in the source text, and the
// codes of the aggregate names. A tree belongs to one thread at a time; none of these routines locks.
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
