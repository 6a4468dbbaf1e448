/*
 * Converts an expression tree to a flat run of node records and back, and renumbers node kinds for
 * older peers. Saving lays each node before its operands and arguments and stores their offsets in
 * it; loading reads in the same order and accepts an offset only if it equals the position reached
 * so far. Renumbering is a separate step on the tree: before saving for an old peer, and after
 * loading from one.
 */
#include "db/expr/expression_stream.h"

#include <memory>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_parser.h"
#include "db/storage/engine_error.h"

namespace {

// Stands for an empty argument slot.
constexpr Byte kEmptySlotKind = 0;

// Returns the position after the whole subtree. The node's record is written last, when its
// offsets are known, but its space is reserved first, so RecordSize must not depend on the offset
// values.
Integer SaveNode(TExpToken* node, std::vector<Byte>& buffer, Integer start) {
  Integer end = start + node->RecordSize();
  node->LeftOffset = 0;
  node->RightOffset = 0;
  node->ArgumentsOffset = 0;
  if (node->Left) {
    node->LeftOffset = end;
    end = SaveNode(node->Left, buffer, end);
  }
  if (node->Right) {
    node->RightOffset = end;
    end = SaveNode(node->Right, buffer, end);
  }
  if (!node->Arguments.empty()) {
    node->ArgumentsOffset = end;
    for (TExpToken* argument : node->Arguments) {
      if (argument) {
        end = SaveNode(argument, buffer, end);
      } else {
        TExpToken slot;
        slot.Kind = kEmptySlotKind;
        end = slot.WriteRecord(buffer, end);
      }
    }
  }
  node->WritePosition = start;
  node->WriteRecord(buffer, start);
  return end;
}

struct TTreeFree {
  void operator()(TExpToken* tree) const { FreeExpressionTree(tree); }
};
using TTree = std::unique_ptr<TExpToken, TTreeFree>;

// Takes the old numbers 10 and 12 as well, because a stream from an older peer is loaded before
// its kinds are renumbered.
bool KnownKind(Byte kind) { return (kind >= 1 && kind <= 8) || kind == 10 || kind == 12; }

class TStreamLoader {
 public:
  TStreamLoader(const Byte* buffer, Integer size, Word error_code)
      : buffer_(buffer), size_(size), error_code_(error_code) {}

  // Loads the node at the position (an empty slot when allowed gives nullptr) and advances the position.
  TExpToken* Load(Integer& position, Integer depth, bool slot_allowed) {
    if (depth > kMaxExpressionDepth) Fail("the tree is too deep", position);
    const Integer start = position;
    // The holder frees the node with whatever has been hung below it when a later record fails.
    TTree node(new TExpToken);
    node->ReadPosition = start;
    position = node->ReadRecord(buffer_, size_, position, error_code_);
    const bool slot = node->Kind == kEmptySlotKind;
    if (slot) {
      if (!slot_allowed || node->LeftOffset || node->RightOffset || node->ArgumentsOffset ||
          node->ArgumentCount()) {
        Fail("an empty node stands in the tree", start);
      }
      return nullptr;
    }
    if (!KnownKind(node->Kind)) Fail("an unknown kind", start);
    if (node->LeftOffset) {
      // Demanding the exact next position means an offset cannot skip bytes, point back or make
      // two nodes share a record.
      if (node->LeftOffset != position) Fail("a wrong left offset", start);
      node->Left = Load(position, depth + 1, false);
    }
    if (node->RightOffset) {
      if (node->RightOffset != position) Fail("a wrong right offset", start);
      node->Right = Load(position, depth + 1, false);
    }
    const Integer count = node->ArgumentCount();
    if (count > kMaxStreamArguments) Fail("too many arguments", start);
    // Count and offset must be both zero or both set: one argument with offset 0 is refused, and
    // so is an offset without arguments.
    if ((count == 0) != (node->ArgumentsOffset == 0) || (count > 0 && node->ArgumentsOffset != position)) {
      Fail("a wrong arguments offset", start);
    }
    for (Integer i = 0; i < count; ++i) node->Arguments[static_cast<size_t>(i)] = Load(position, depth + 1, true);
    return node.release();
  }

 private:
  [[noreturn]] void Fail(const char* what, Integer offset) const {
    RaiseEngineError(error_code_, AnsiString("The expression stream is damaged: ") + what + " at " +
                                      std::to_string(offset));
  }

  const Byte* buffer_;
  Integer size_;
  Word error_code_;
};

void Renumber(TExpToken* node, const Byte (&map)[256]) {
  if (!node) return;
  Renumber(node->Left, map);
  Renumber(node->Right, map);
  for (TExpToken* argument : node->Arguments) Renumber(argument, map);
  node->Kind = map[node->Kind];
}

struct TKindMap {
  Byte to_old[256];
  Byte from_old[256];
  TKindMap() {
    for (int i = 0; i < 256; ++i) to_old[i] = from_old[i] = static_cast<Byte>(i);
    const Byte pairs[][2] = {{4, 12}, {5, 4}, {6, 5}, {7, 6}, {8, 10}};
    // A table lookup changes each kind once, where replacing pair by pair would chain 5 to 4 and
    // then to 12. For the same reason a tree must not be converted twice; kinds not listed map to
    // themselves.
    for (const auto& pair : pairs) {
      to_old[pair[0]] = pair[1];
      from_old[pair[1]] = pair[0];
    }
  }
};

const TKindMap& KindMap() {
  static const TKindMap map;
  return map;
}

}  // namespace

Integer SaveExpressionTree(TExpToken* tree, std::vector<Byte>& buffer) {
  buffer.clear();
  if (!tree) return 0;
  return SaveNode(tree, buffer, 0);
}

Integer LoadExpressionTree(const Byte* buffer, Integer size, TExpToken*& tree, Word error_code) {
  tree = nullptr;
  if (!buffer || size <= 0) return 0;
  TStreamLoader loader(buffer, size, error_code);
  Integer position = 0;
  // Assigned only after the load succeeds, so the caller's pointer stays null when a damaged
  // stream raises.
  tree = loader.Load(position, 1, false);
  return position;
}

void ExpressionKindsToOldVersion(TExpToken* tree) { Renumber(tree, KindMap().to_old); }

void ExpressionKindsFromOldVersion(TExpToken* tree) { Renumber(tree, KindMap().from_old); }
