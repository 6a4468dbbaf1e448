/*
 * Tests the expression stream by saving trees, loading them back and comparing the result, and by
 * feeding the loader streams that it must refuse. Trees come from the real parser or are put
 * together by hand where a special shape or field value is needed. The damage cases change a good
 * stream at positions found by walking its length-prefixed items. Trees are plain pointers, so
 * each test frees what it parsed, copied or loaded.
 */
#include "db/expr/expression_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expr_test_support.h"
#include "db/expr/expression_parser.h"

namespace {

// The parser is a local object and the tree outlives it, so the caller has to free the result.
// NextToken loads the first token, which ParseExpression starts from.
TExpToken* ParseTree(const AnsiString& text) {
  TExpressionParser parser(nullptr);
  parser.SetSource(text, 1, 1);
  parser.NextToken();
  return parser.ParseExpression(kAllowExtended | kAllowAggregates);
}

// Gives back the tree for the caller to free; the number of bytes read is stored only when asked
// for.
TExpToken* Loaded(const std::vector<Byte>& stream, Integer* read = nullptr) {
  TExpToken* tree = nullptr;
  const Integer n = LoadExpressionTree(stream.data(), static_cast<Integer>(stream.size()), tree);
  if (read) *read = n;
  return tree;
}

// A tree with a node of every kind, empty argument slots, and the flags a prepared tree carries.
TExpToken* EveryKindTree() {
  TExpToken* tree = ParseTree(
      "NOT (Qty > -1) AND Name LIKE 'a%' AND UPPER(Name) IN ('X', 'Y') AND IF(Active, 1.5, NULL) = #65");
  // This comparison is built by hand so that fields such as PartialLength and OptimizeLevel hold
  // values other than zero, and a loss on the way would show.
  TExpToken* compare = new TExpToken;
  compare->Kind = kKindCompare;
  compare->Code = kOpEqual;
  compare->Text = "=";
  compare->PartialLength = 3;
  compare->CaseInsensitive = 1;
  compare->Reserved = 7;
  compare->OptimizeLevel = 2;
  compare->DataType = kTypeBoolean;
  compare->SetDataSize(2);
  // A double-byte name in brackets checks that such text survives the trip.
  compare->Left = ParseTree("[表示名]");
  compare->Left->FieldNumber = 4;
  compare->Right = ParseTree("'Smi'");
  TExpToken* reserved = new TExpToken;
  reserved->Kind = kKindReserved;
  TExpToken* function = ParseTree("COALESCE(Qty)");
  function->SetArgument(2, reserved);  // slot 1 stays empty
  // The root ties both halves together, so freeing it frees every node made here.
  TExpToken* root = new TExpToken;
  root->Kind = kKindBinary;
  root->Code = kOpOr;
  root->Text = "OR";
  root->Left = tree;
  TExpToken* right = new TExpToken;
  right->Kind = kKindBinary;
  right->Code = kOpAnd;
  right->Text = "AND";
  right->Left = compare;
  right->Right = function;
  root->Right = right;
  return root;
}

TEST(ExpressionStreamTest, ASingleConstantIsOneRecordWithoutOffsets) {
  TExpToken* tree = ParseTree("'abc'");
  std::vector<Byte> stream;
  EXPECT_EQ(SaveExpressionTree(tree, stream), 111 + 5 + 4);
  EXPECT_EQ(stream.size(), 120u);
  EXPECT_EQ(tree->LeftOffset, 0);
  EXPECT_EQ(tree->RightOffset, 0);
  EXPECT_EQ(tree->ArgumentsOffset, 0);
  FreeExpressionTree(tree);
  // The buffer still holds the 120 bytes from before, so this also shows that saving an empty tree
  // clears it.
  EXPECT_EQ(SaveExpressionTree(nullptr, stream), 0);
  EXPECT_TRUE(stream.empty());
  // Starts out non-null, so the check below proves that the loader itself sets the pointer to
  // null.
  TExpToken* none = tree;
  EXPECT_EQ(LoadExpressionTree(nullptr, 0, none), 0);
  EXPECT_EQ(none, nullptr);
}

// The records lie in the order root, UPPER, its argument a, then 'b'. The right operand therefore
// starts after the argument of the left one, not straight after the UPPER record.
TEST(ExpressionStreamTest, OffsetsPointAtTheRecordsThatFollow) {
  TExpToken* tree = ParseTree("UPPER(a) = 'b'");
  std::vector<Byte> stream;
  SaveExpressionTree(tree, stream);
  TExpToken* upper = tree->Left;
  EXPECT_EQ(tree->LeftOffset, tree->RecordSize());
  EXPECT_EQ(upper->LeftOffset, 0);
  EXPECT_EQ(upper->RightOffset, 0);
  EXPECT_EQ(upper->ArgumentsOffset, tree->LeftOffset + upper->RecordSize());
  EXPECT_EQ(tree->RightOffset, upper->ArgumentsOffset + upper->GetArgument(0)->RecordSize());
  FreeExpressionTree(tree);
}

TEST(ExpressionStreamTest, EveryKindOfNodeComesBackTheSame) {
  TExpToken* tree = EveryKindTree();
  std::vector<Byte> stream;
  const Integer size = SaveExpressionTree(tree, stream);
  Integer read = 0;
  TExpToken* loaded = Loaded(stream, &read);
  // Equal counts show that the loader consumed exactly what was written, with nothing left over.
  EXPECT_EQ(read, size);
  EXPECT_TRUE(SameExpression(tree, loaded));
  EXPECT_EQ(TreeShape(loaded), TreeShape(tree));
  // Beyond the tree comparisons, single fields of the handmade part are checked by value: the
  // optimize level, the field number and the name.
  const TExpToken* compare = loaded->Right->Left;
  EXPECT_EQ(compare->OptimizeLevel, 2);
  EXPECT_EQ(compare->Left->FieldNumber, 4);
  EXPECT_EQ(compare->Left->Name, "表示名");
  // Stops the test if the count is wrong, because the next lines reach into slots 1 and 2. Slot 1
  // must come back as null and not as a node of kind 0.
  ASSERT_EQ(loaded->Right->Right->ArgumentCount(), 3);
  EXPECT_EQ(loaded->Right->Right->GetArgument(1), nullptr);
  EXPECT_EQ(loaded->Right->Right->GetArgument(2)->Kind, kKindReserved);
  FreeExpressionTree(tree);
  FreeExpressionTree(loaded);
}

TEST(ExpressionStreamTest, OlderPeersGetAndGiveTheirOwnKindNumbers) {
  TExpToken* tree = EveryKindTree();
  // Renumbering works in place, so a copy is needed to compare with afterwards.
  TExpToken* original = CopyExpressionTree(tree);
  ExpressionKindsToOldVersion(tree);
  // The root's left branch: AND(AND(AND(NOT, LIKE), IN), =); LIKE is extended, its operands column and
  // constant; the function branch holds a reserved node.
  const TExpToken* like = tree->Left->Left->Left->Right;
  EXPECT_EQ(like->Kind, 12);
  EXPECT_EQ(like->GetArgument(0)->Kind, 4);
  EXPECT_EQ(like->GetArgument(1)->Kind, 5);
  EXPECT_EQ(tree->Right->Right->Kind, 10);
  EXPECT_EQ(tree->Right->Right->GetArgument(2)->Kind, 6);
  // Compare, binary and unary nodes have the same number in both numberings and must come through
  // unchanged.
  EXPECT_EQ(tree->Right->Left->Kind, kKindCompare);
  EXPECT_EQ(tree->Kind, kKindBinary);
  EXPECT_EQ(tree->Left->Left->Left->Left->Kind, kKindUnary);

  std::vector<Byte> stream;
  SaveExpressionTree(tree, stream);
  EXPECT_EQ(like->Kind, 12) << "the sending tree keeps the old numbering";
  // The stream still carries old numbers here: the loader accepts them as they are, and the next
  // line turns them into current ones.
  TExpToken* loaded = Loaded(stream);
  ExpressionKindsFromOldVersion(loaded);
  EXPECT_TRUE(SameExpression(loaded, original));
  ExpressionKindsFromOldVersion(tree);
  EXPECT_TRUE(SameExpression(tree, original));
  ExpressionKindsToOldVersion(nullptr);
  FreeExpressionTree(tree);
  FreeExpressionTree(original);
  FreeExpressionTree(loaded);
}

// The position of item k (1-based) of the record that starts at the offset.
Integer ItemPosition(const std::vector<Byte>& stream, Integer record, int item) {
  Integer p = record;
  for (int i = 1; i < item; ++i) {
    std::uint32_t length;
    std::memcpy(&length, stream.data() + p, 4);
    p += 4 + static_cast<Integer>(length);
  }
  return p;
}

void PutWord(std::vector<Byte>& stream, Integer position, std::uint32_t value) {
  std::memcpy(stream.data() + position, &value, 4);
}

TEST(ExpressionStreamTest, DamagedStreamsAreRefusedWithAnEngineError) {
  TExpToken* tree = ParseTree("Qty > 1");
  tree->Text = std::string(300, 'x');  // room for a long name item
  std::vector<Byte> good;
  SaveExpressionTree(tree, good);
  // Read before the tree is freed; one case below cuts the stream at exactly this size, which
  // leaves a root whose operands are gone.
  const Integer root_size = tree->RecordSize();
  FreeExpressionTree(tree);
  // Found in the undamaged stream, as the case that uses it writes to both this item and the one
  // before.
  const Integer value_item = ItemPosition(good, 0, 8);
  const struct {
    const char* damage;
    std::function<void(std::vector<Byte>&)> apply;
  } kCases[] = {
      {"cut inside the root record", [](std::vector<Byte>& s) { s.resize(50); }},
      {"cut after the root record", [root_size](std::vector<Byte>& s) { s.resize(root_size); }},
      {"cut inside the last record", [](std::vector<Byte>& s) { s.resize(s.size() - 1); }},
      {"text longer than the stream", [](std::vector<Byte>& s) { PutWord(s, 0, 0xFFFFFFFF); }},
      {"kind of two bytes", [](std::vector<Byte>& s) { PutWord(s, ItemPosition(s, 0, 2), 2); }},
      {"name of 256 bytes", [](std::vector<Byte>& s) { PutWord(s, ItemPosition(s, 0, 5), 256); }},
      {"data size unlike the value",
       [](std::vector<Byte>& s) { PutWord(s, ItemPosition(s, 0, 7) + 4, 5); }},
      {"negative data size",
       [value_item](std::vector<Byte>& s) {
         // The data size and the length of the value get the same negative number, so they agree
         // with each other and the sign alone has to be refused. The case before covers two sizes
         // that differ.
         PutWord(s, ItemPosition(s, 0, 7) + 4, 0x80000000);
         PutWord(s, value_item, 0x80000000);
       }},
      {"left offset off by one", [](std::vector<Byte>& s) {
         // One more than the true offset no longer equals the position after the root record,
         // which is the only value the loader takes.
         const Integer p = ItemPosition(s, 0, 16) + 4;
         std::uint32_t v;
         std::memcpy(&v, s.data() + p, 4);
         PutWord(s, p, v + 1);
       }},
      {"huge argument count", [](std::vector<Byte>& s) { PutWord(s, ItemPosition(s, 0, 18) + 4, 0x7FFFFFFF); }},
      {"arguments without an offset", [](std::vector<Byte>& s) { PutWord(s, ItemPosition(s, 0, 18) + 4, 1); }},
      {"unknown kind", [](std::vector<Byte>& s) { s[ItemPosition(s, 0, 2) + 4] = 9; }},
      {"an empty slot as the root", [](std::vector<Byte>& s) { s[ItemPosition(s, 0, 2) + 4] = 0; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.damage);
    // Every case damages a fresh copy, so that one kind of damage cannot hide another.
    std::vector<Byte> stream = good;
    c.apply(stream);
    TExpToken* loaded = nullptr;
    const TEngineErrorInfo info = CaughtEngineError(
        [&] { LoadExpressionTree(stream.data(), static_cast<Integer>(stream.size()), loaded); });
    EXPECT_EQ(info.Code, kDamagedExpressionStreamError);
    EXPECT_EQ(info.MessageText.rfind("The expression stream is damaged", 0), 0u) << info.MessageText;
    EXPECT_EQ(loaded, nullptr);
  }
  // The undamaged stream still loads, which shows that the refusals above come from the damage and
  // not from the unusually long text.
  TExpToken* intact = Loaded(good);
  EXPECT_EQ(intact->Text.size(), 300u);
  FreeExpressionTree(intact);
}

TEST(ExpressionStreamTest, TreesTooDeepOrTooWideAreRefused) {
  TExpToken* deep = new TExpToken;
  deep->Kind = kKindConstant;
  // One constant under kMaxExpressionDepth unary nodes is one level deeper than the loader allows,
  // since it counts the root as level 1.
  for (int i = 0; i < kMaxExpressionDepth; ++i) {
    TExpToken* unary = new TExpToken;
    unary->Kind = kKindUnary;
    unary->Code = kOpNegate;
    unary->Left = deep;
    deep = unary;
  }
  TExpToken* wide = new TExpToken;
  wide->Kind = kKindFunction;
  wide->Code = kFnCoalesce;
  // The loop includes the limit itself, so the node gets 8193 arguments where 8192 are allowed.
  for (int i = 0; i <= kMaxStreamArguments; ++i) {
    TExpToken* argument = new TExpToken;
    argument->Kind = kKindConstant;
    wide->SetArgument(i, argument);
  }
  for (TExpToken* tree : {deep, wide}) {
    std::vector<Byte> stream;
    // Saving checks neither limit, so both trees give a complete stream and the refusal has to
    // come from the loader.
    SaveExpressionTree(tree, stream);
    TExpToken* loaded = nullptr;
    EXPECT_EQ(CaughtEngineError([&] { LoadExpressionTree(stream.data(), static_cast<Integer>(stream.size()), loaded); })
                  .Code,
              kDamagedExpressionStreamError);
    FreeExpressionTree(tree);
  }
}

}  // namespace
