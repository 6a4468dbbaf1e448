/*
 * These functions walk TExpToken trees by calling themselves on the operands, except for freeing,
 * which keeps its own list of pending nodes. A node's Kind decides which pointers carry its
 * children. The predicates leave that choice to AnyOperand and add a test of the node itself. The
 * functions that edit a tree keep the Parent links in step with the child slots, because SwapNodes
 * finds a node's place through its Parent.
 */
#include "db/expr/exp_tree_ops.h"

#include <vector>

#include "db/storage/engine_text.h"
#include "platform/rtl/strings.h"

namespace {

// Indexed by the distance from kFnExtractYear, so the order must follow the function codes: a code
// two above it prints WEEK.
const char* const kExtractPartNames[] = {"YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK",
                                         "DAYOFYEAR", "HOUR", "MINUTE", "SECOND", "MSECOND"};

bool StandsLater(const TExpToken* a, const TExpToken* b) {
  return a->Line > b->Line || (a->Line == b->Line && a->Column > b->Column);
}

}  // namespace

// Parent is set here just for the children of a copied node; a caller that hangs the copy into
// another tree links its root itself.
TExpToken* CopyExpressionTree(const TExpToken* tree) {
  if (!tree) return nullptr;
  TExpToken* copy = new TExpToken;
  copy->Assign(*tree);
  // The copy keeps the source position, so that an error found in a copied sub-tree (the selector of a CASE)
  // still points at the text the user wrote.
  copy->Line = tree->Line;
  copy->Column = tree->Column;
  // The child slots are emptied before the first nested copy, so that the cleanup after an
  // exception meets finished copies or nullptr and no node of the source tree.
  copy->Left = nullptr;
  copy->Right = nullptr;
  // Assign must have given the copy as many arguments as the source, since the loop below writes
  // to them by index.
  for (TExpToken*& argument : copy->Arguments) argument = nullptr;
  try {
    copy->Left = CopyExpressionTree(tree->Left);
    copy->Right = CopyExpressionTree(tree->Right);
    for (size_t i = 0; i < tree->Arguments.size(); ++i) {
      copy->Arguments[i] = CopyExpressionTree(tree->Arguments[i]);
    }
  } catch (...) {
    // Frees the children finished so far together with this node; the rethrow lets the callers up
    // the recursion do the same.
    FreeExpressionTree(copy);
    throw;
  }
  if (copy->Left) copy->Left->Parent = copy;
  if (copy->Right) copy->Right->Parent = copy;
  for (TExpToken* argument : copy->Arguments) {
    if (argument) argument->Parent = copy;
  }
  return copy;
}

bool SameExpression(const TExpToken* a, const TExpToken* b) {
  // With one side empty the pointers differ and the result is false; two empty sides compare
  // equal.
  if (!a || !b) return a == b;
  if (!SameExpression(a->Left, b->Left) || !SameExpression(a->Right, b->Right)) return false;
  // The counts must match before the loop indexes both lists. An additional empty argument is
  // therefore a difference too.
  if (a->Arguments.size() != b->Arguments.size()) return false;
  for (size_t i = 0; i < a->Arguments.size(); ++i) {
    if (!SameExpression(a->Arguments[i], b->Arguments[i])) return false;
  }
  return a->Equals(*b);
}

void FreeExpressionTree(TExpToken*& tree) {
  if (!tree) return;
  TExpToken* root = tree;
  // Clears just the variable that was passed in. A parent's slot keeps its old pointer unless that
  // slot itself is the argument.
  tree = nullptr;
  // A leaf (most trees of a statement are one constant or one column) needs no list of the nodes to free.
  if (!root->Left && !root->Right && root->Arguments.empty()) {
    delete root;
    return;
  }
  // The children are listed before their node is deleted, as their pointers live in it. A node
  // reachable by two ways would be deleted twice, so trees must not share nodes.
  std::vector<TExpToken*> pending{root};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node->Left) pending.push_back(node->Left);
    if (node->Right) pending.push_back(node->Right);
    for (TExpToken*& argument : node->Arguments) {
      if (argument) pending.push_back(argument);
      argument = nullptr;
    }
    delete node;
  }
}

// Grouping is not printed: parentheses are added here just for IN lists and function arguments.
AnsiString ExpressionToText(const TExpToken* tree) {
  if (!tree) return "";
  const TExpToken& n = *tree;
  switch (n.Kind) {
    case kKindUnary:
      if (n.Code == kOpNot) return n.Text + " " + ExpressionToText(n.Left);
      // A sign prints its own Text without visiting the operand, so that Text has to hold the
      // operand already for -Qty to appear.
      return n.Text;
    case kKindBinary:
    case kKindCompare:
      return ExpressionToText(n.Left) + " " + n.Text + " " + ExpressionToText(n.Right);
    case kKindExtended: {
      // Argument 0 is the tested value and stands before the operator; the others follow it.
      AnsiString text = ExpressionToText(n.GetArgument(0)) + " " + n.Text;
      if (n.Code == kOpInList || n.Code == kOpNotInList) {
        text += " (" + ExpressionToText(n.GetArgument(1));
        for (Integer i = 2; i < n.ArgumentCount(); ++i) text += " , " + ExpressionToText(n.GetArgument(i));
        return text + ")";
      }
      const char* separator = (n.Code == kOpBetween || n.Code == kOpNotBetween) ? " AND " : " ";
      // The blank is added even when no second argument follows, so b IS NULL prints with a blank
      // at its end.
      text += " " + ExpressionToText(n.GetArgument(1));
      for (Integer i = 2; i < n.ArgumentCount(); ++i) text += separator + ExpressionToText(n.GetArgument(i));
      return text;
    }
    case kKindFunction: {
      AnsiString text = n.Text + "(";
      // Argument 0 holds the characters to trim and argument 1 the text. RTRIM(Code) prints as
      // RTRIM(TRAILING ' ',Code).
      if (n.Code == kFnTrimLeading || n.Code == kFnTrimTrailing || n.Code == kFnTrimBoth) {
        text += n.Code == kFnTrimLeading ? "LEADING" : n.Code == kFnTrimTrailing ? "TRAILING" : "BOTH";
        text += " " + ExpressionToText(n.GetArgument(0)) + "," + ExpressionToText(n.GetArgument(1));
      } else if (n.Code == kFnCast) {
        text += ExpressionToText(n.GetArgument(0)) + "," +
                SqlTypeText(n.DataType, n.SubType, static_cast<Word>(n.DataSize()), n.Scale);
      } else if (n.Code >= kFnExtractYear && n.Code <= kFnExtractMSecond) {
        // The range test above keeps the index inside the name table. The AnsiString is needed
        // because two plain char pointers cannot be joined with +.
        text += AnsiString(kExtractPartNames[n.Code - kFnExtractYear]) + "," + ExpressionToText(n.GetArgument(0));
      } else {
        for (Integer i = 0; i < n.ArgumentCount(); ++i) {
          if (i > 0) text += ",";
          text += ExpressionToText(n.GetArgument(i));
        }
      }
      return text + ")";
    }
    default:
      return n.Text;
  }
}

const TExpToken* LastPlacedNode(const TExpToken* tree) {
  if (!tree) return nullptr;
  // A sign or NOT without an operand is its own result.
  if (tree->Kind == kKindUnary) return tree->Left ? LastPlacedNode(tree->Left) : tree;
  if (tree->Kind == kKindBinary || tree->Kind == kKindCompare) {
    const TExpToken* left = LastPlacedNode(tree->Left);
    const TExpToken* right = LastPlacedNode(tree->Right);
    if (!left || !right) return left ? left : right ? right : tree;
    // On equal positions the right operand wins.
    return StandsLater(left, right) ? left : right;
  }
  return tree;
}

Byte AggregateFunctionCode(const AnsiString& name) {
  // Code 0 means "no aggregate", so no entry may use it.
  static const struct {
    const char* name;
    Byte code;
  } kCodes[] = {{"SUM", kFnSum}, {"RUNSUM", kFnRunSum}, {"AVG", kFnAvg}, {"STDDEV", kFnStdDev},
                {"MIN", kFnMin}, {"MAX", kFnMax},       {"COUNT", kFnCount}, {"LIST", kFnList}};
  for (const auto& entry : kCodes) {
    if (SameText(name, entry.name)) return entry.code;
  }
  return 0;
}

// Relies on the codes from SUM (21) to STDDEV (27) being adjacent; LIST (109) lies apart and is
// tested by itself. A new aggregate outside that range needs its own test here and an entry in the
// name table.
bool IsAggregateCode(Byte code) { return (code >= kFnSum && code <= kFnStdDev) || code == kFnList; }

namespace {

// Whether the test holds for one of the node's operands or arguments.
template <typename Test>
bool AnyOperand(const TExpToken* n, Test test) {
  // Empty slots are skipped, so the test gets no nullptr. The search stops at the first hit, left
  // before right, which FindColumnReference relies on. Columns and constants end in the default
  // case, which ends the recursion.
  switch (n->Kind) {
    case kKindUnary:
      return n->Left && test(n->Left);
    case kKindBinary:
    case kKindCompare:
      return (n->Left && test(n->Left)) || (n->Right && test(n->Right));
    case kKindExtended:
    case kKindFunction:
      for (const TExpToken* argument : n->Arguments) {
        if (argument && test(argument)) return true;
      }
      return false;
    default:
      return false;
  }
}

// The kind is tested first, so that an operator's Code is not read as a function code.
bool IsAggregateNode(const TExpToken* n) { return n->Kind == kKindFunction && IsAggregateCode(n->Code); }

// Gives the address of the pointer in the parent that holds this node, so that the caller can
// overwrite it. The result is nullptr for a root and for a node its parent does not list.
TExpToken** SlotOf(TExpToken* node) {
  TExpToken* parent = node ? node->Parent : nullptr;
  if (!parent) return nullptr;
  if (parent->Left == node) return &parent->Left;
  if (parent->Right == node) return &parent->Right;
  for (TExpToken*& argument : parent->Arguments) {
    if (argument == node) return &argument;
  }
  return nullptr;
}

const char* OperatorText(Byte code) {
  switch (code) {
    case kOpGreater: return ">";
    case kOpLess: return "<";
    case kOpGreaterEqual: return ">=";
    // Stands for kOpLessEqual; MirrorOperator lets no other code get here.
    default: return "<=";
  }
}

}  // namespace

bool HasColumnReference(const TExpToken* tree) {
  if (!tree) return false;
  // Passing the function itself as the test makes AnyOperand carry the recursion down the tree.
  return tree->Kind == kKindColumn || AnyOperand(tree, HasColumnReference);
}

bool HasColumnOutsideAggregate(const TExpToken* tree) {
  // Cutting off at the aggregate hides its arguments: SUM(Qty) > 1 gives false, SUM(Qty) > Price
  // gives true because of Price.
  if (!tree || IsAggregateNode(tree)) return false;
  return tree->Kind == kKindColumn || AnyOperand(tree, HasColumnOutsideAggregate);
}

bool HasConstantValue(const TExpToken* tree) {
  if (!tree) return false;
  return tree->Kind == kKindConstant || AnyOperand(tree, HasConstantValue);
}

bool HasTextSearch(const TExpToken* tree) {
  if (!tree) return false;
  return (tree->Kind == kKindFunction && tree->Code == kFnTextSearch) || AnyOperand(tree, HasTextSearch);
}

bool HasAggregate(const TExpToken* tree) {
  // The cut applies at every depth: a compare node below an AND hides its aggregates, while the
  // other side of the AND is still searched.
  if (!tree || tree->Kind == kKindCompare) return false;
  return IsAggregateNode(tree) || AnyOperand(tree, HasAggregate);
}

bool HasNotOperator(const TExpToken* tree) {
  if (!tree) return false;
  if (tree->Kind == kKindUnary) return tree->Code == kOpNot;
  return AnyOperand(tree, HasNotOperator);
}

TExpToken* FindColumnReference(TExpToken* tree) {
  if (!tree) return nullptr;
  if (tree->Kind == kKindColumn) return tree;
  TExpToken* found = nullptr;
  // The answer travels out through the captured variable. An operand without a column sets it to
  // nullptr and the search goes on. The const_cast is sound because the tree came in as non-const.
  AnyOperand(tree, [&found](const TExpToken* operand) {
    found = FindColumnReference(const_cast<TExpToken*>(operand));
    return found != nullptr;
  });
  return found;
}

void MirrorOperator(TExpToken* node) {
  if (!node) return;
  Byte mirrored;
  switch (node->Code) {
    case kOpGreater: mirrored = kOpLess; break;
    case kOpLess: mirrored = kOpGreater; break;
    case kOpGreaterEqual: mirrored = kOpLessEqual; break;
    case kOpLessEqual: mirrored = kOpGreaterEqual; break;
    default: return;
  }
  // Must run before Code changes, as it compares Text with the spelling of the old operator. A
  // Text spelled otherwise stays as it is.
  if (node->Text == OperatorText(node->Code)) node->Text = OperatorText(mirrored);
  node->Code = mirrored;
}

void SwapOperands(TExpToken* node) {
  // Both operands stay below the same node, so their Parent needs no change.
  if (node) std::swap(node->Left, node->Right);
}

void MirrorComparison(TExpToken* node) {
  MirrorOperator(node);
  SwapOperands(node);
}

// Neither node may lie inside the other, or a node would end up as its own descendant.
void SwapNodes(TExpToken* a, TExpToken* b) {
  if (!a || !b || a == b) return;
  // Both slots are looked up before either is written. For two operands of one parent, a search
  // for b after the first write would find a's slot.
  TExpToken** slot_a = SlotOf(a);
  TExpToken** slot_b = SlotOf(b);
  if (!slot_a || !slot_b) return;
  *slot_a = b;
  *slot_b = a;
  std::swap(a->Parent, b->Parent);
}

void AndExpression(TExpToken*& expression, TExpToken* condition) {
  if (!expression) {
    // No AND node is made here, and the condition's Parent is left as it was.
    expression = condition;
    return;
  }
  TExpToken* node = new TExpToken;
  node->Kind = kKindBinary;
  node->Code = kOpAnd;
  node->Text = "AND";
  node->DataType = kTypeBoolean;
  // A boolean value is a two-byte Word.
  node->SetDataSize(2);
  // Read before the old root's Parent is redirected to the new node. Repeated calls grow the tree
  // to the left: (a AND b) AND c.
  node->Parent = expression->Parent;
  node->Left = expression;
  node->Right = condition;
  expression->Parent = node;
  if (condition) condition->Parent = node;
  expression = node;
}
