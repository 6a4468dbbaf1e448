// The byte stream of an expression tree that crosses the network between a remote session and the database
// server: a filter sent to the server, the expressions of computed fields sent back. The stream is one node
// record (exp_token.h) per node in pre-order: the node, then the whole stream of its Left operand, of its Right
// operand, then those of its arguments in order; the root starts at offset 0. An operand's or the first
// argument's offset is stored in the node's record (0 = absent). An empty argument slot travels as a record of
// kind 0. Peers of engine version 40500 or older number the kinds differently:
//
//   current kind                 4 extended  5 column  6 constant  7 reserved  8 function
//   old kind (version <= 40500)  12          4         5           6           10
//
// The routines hold no state; a tree belongs to one thread at a time.
#pragma once

#include <vector>

#include "db/expr/exp_token.h"

// Peers whose engine version is at or below this number use the old kind numbering.
constexpr Int64 kLastOldKindNumberingVersion = 40500;
// The engine error a damaged stream raises unless the caller names another.
constexpr Word kDamagedExpressionStreamError = 11308;
// At most this many arguments per node in a stream.
constexpr Integer kMaxStreamArguments = 8192;

// Writes the stream of the tree into the buffer (replacing its content) and returns its size; an empty tree
// writes nothing and returns 0. The offsets are also left in the tree's nodes.
Integer SaveExpressionTree(TExpToken* tree, std::vector<Byte>& buffer);

// Builds a new tree (the caller owns it) from the stream in the first size bytes of the buffer and returns
// the number of bytes read; no buffer gives no tree and 0. Every item is checked against the bytes that remain
// and the width of its field, offsets against the positions they name, depth and argument counts against
// their limits; a damaged stream raises the engine error and builds nothing. The tree must still be verified
// against the receiving side's table before use.
Integer LoadExpressionTree(const Byte* buffer, Integer size, TExpToken*& tree,
                           Word error_code = kDamagedExpressionStreamError);

// Renumber every node's kind in place, for or from a peer of the old numbering (nullptr is left alone).
void ExpressionKindsToOldVersion(TExpToken* tree);
void ExpressionKindsFromOldVersion(TExpToken* tree);
