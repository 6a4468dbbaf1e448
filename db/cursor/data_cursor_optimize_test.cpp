// The order of AND operands and the text-index estimates of filter optimization. Reordering is checked on
// trees whose levels and costs are set by hand (which condition ends up first, the parent links and depths),
// and on filters of a table whose records must stay those the condition holds for. Text-search estimates and
// TEXTSEARCH comparisons answered from the text index are checked against counts worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/expr/exp_token.h"
#include "db/expr/exp_tree_ops.h"

namespace {

// ---- Hand-made trees ----

// A condition with the level and cost an optimization left on it.
struct TLeaf {
  Byte Level;
  Int64 Cost;
};

// Builds a tree from a shape text: a letter is a condition, "(x y)" an AND of two shapes, "[x y]" an OR.
class TShapeBuilder {
 public:
  explicit TShapeBuilder(const std::map<char, TLeaf>& Leaves) : FLeaves(Leaves) {}

  TExpToken* Build(const std::string& Shape) {
    FText = Shape;
    FAt = 0;
    return Node();
  }

 private:
  TExpToken* Node() {
    while (FText[FAt] == ' ') ++FAt;
    const char c = FText[FAt++];
    TExpToken* node = new TExpToken;
    if (c == '(' || c == '[') {
      node->Kind = kKindBinary;
      node->Code = c == '(' ? kOpAnd : kOpOr;
      node->Text = c == '(' ? "AND" : "OR";
      node->Left = Node();
      node->Right = Node();
      while (FText[FAt] == ' ') ++FAt;
      ++FAt;  // the closing bracket
      return node;
    }
    node->Kind = kKindColumn;
    node->Text = std::string(1, c);
    const auto leaf = FLeaves.find(c);
    if (leaf != FLeaves.end()) {
      node->OptimizeLevel = leaf->second.Level;
      node->EstimatedCost = leaf->second.Cost;
    }
    return node;
  }

  const std::map<char, TLeaf>& FLeaves;
  std::string FText;
  size_t FAt = 0;
};

std::string ShapeOf(const TExpToken* Node) {
  if (Node->Kind == kKindBinary && (Node->Code == kOpAnd || Node->Code == kOpOr)) {
    const bool isAnd = Node->Code == kOpAnd;
    return std::string(isAnd ? "(" : "[") + ShapeOf(Node->Left) + " " + ShapeOf(Node->Right) + (isAnd ? ")" : "]");
  }
  return Node->Text;
}

// Every operand of an AND of the chain from Node names that AND as its parent.
void ExpectChainLinks(const TExpToken* Node) {
  if (Node->Kind != kKindBinary || Node->Code != kOpAnd) return;
  SCOPED_TRACE(ShapeOf(Node));
  EXPECT_EQ(Node, Node->Left->Parent);
  EXPECT_EQ(Node, Node->Right->Parent);
  ExpectChainLinks(Node->Left);
  ExpectChainLinks(Node->Right);
}

class OptimizeTest : public cursor_test::CursorTest, public ::testing::WithParamInterface<bool> {
 protected:
  TDataDirectory* Db() { return GetParam() ? MemoryDatabase : FolderDatabase; }
};

INSTANTIATE_TEST_SUITE_P(Databases, OptimizeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// Each expected shape follows the steps by hand: the better leaf of each side (the cheaper one with costs
// unless only it is read from records, else the higher level, else the left), then the exchange at the node,
// then the same at its operands.
TEST_P(OptimizeTest, ReorderBringsTheBetterConditionOfEachChainToTheFront) {
  TDataCursor* cursor = NewCursor("Nothing", Db());
  struct TCase {
    const char* Shape;
    std::map<char, TLeaf> Leaves;
    bool Estimate;
    const char* Expected;
    bool Moved;
  };
  const std::vector<TCase> cases = {
      // b is cheaper and answered by an index: the operands change places.
      {"(a b)", {{'a', {0, 100}}, {'b', {2, 50}}}, true, "(b a)", true},
      // b is cheaper but must be read; a is answered by an index and stays first.
      {"(a b)", {{'a', {2, 50}}, {'b', {0, 10}}}, true, "(a b)", false},
      // Both read: the cheaper goes first.
      {"(a b)", {{'a', {0, 90}}, {'b', {0, 40}}}, true, "(b a)", true},
      // Equal costs: the higher level.
      {"(a b)", {{'a', {1, 70}}, {'b', {2, 70}}}, true, "(b a)", true},
      // Without estimation the costs do not count; equal levels keep the left.
      {"(a b)", {{'a', {2, 90}}, {'b', {2, 40}}}, false, "(a b)", false},
      // c (80) beats b (300, the better of a and b) and lies higher: the node's operands change; then b
      // goes before a below it.
      {"((a b) c)", {{'a', {0, 1000}}, {'b', {2, 300}}, {'c', {2, 80}}}, true, "(c (b a))", true},
      // a is best but c lies higher: a and c change places, then the operands; then b (20) before c (30).
      {"((a b) c)", {{'a', {2, 10}}, {'b', {2, 20}}, {'c', {2, 30}}}, true, "(a (b c))", true},
      // d (90) deep on the right changes places with a; at the next level c (120) with b; then b before a.
      {"(a (b (c d)))", {{'a', {0, 400}}, {'b', {1, 200}}, {'c', {2, 120}}, {'d', {2, 90}}}, true,
       "(d (c (b a)))", true},
      // The same tree by levels only: c is the first of the two level-2 conditions.
      {"(a (b (c d)))", {{'a', {0, 400}}, {'b', {1, 200}}, {'c', {2, 120}}, {'d', {2, 90}}}, false,
       "(c (d (b a)))", true},
      // Already in order on every level.
      {"((a b) (c d))", {{'a', {2, 10}}, {'b', {2, 20}}, {'c', {2, 30}}, {'d', {2, 40}}}, true, "((a b) (c d))",
       false},
      // d, the best of four, is in the right half at the same depth as a: the halves change places; then d
      // goes before c.
      {"((a b) (c d))", {{'a', {0, 50}}, {'b', {0, 60}}, {'c', {1, 30}}, {'d', {2, 20}}}, true, "((d c) (a b))",
       true},
      // An OR is one condition of the chain; nothing below it is reordered.
      {"(a [b c])", {{'a', {0, 90}}, {'b', {2, 1}}, {'c', {2, 1}}}, true, "(a [b c])", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Shape) + (c.Estimate ? " estimated" : ""));
    TShapeBuilder builder(c.Leaves);
    TExpToken* tree = builder.Build(c.Shape);
    // The bracket node of an OR gets the cost that makes it the dearest condition.
    if (tree->Right->Kind == kKindBinary && tree->Right->Code == kOpOr) tree->Right->EstimatedCost = 1000;
    EXPECT_EQ(c.Moved, cursor->ReorderAndOperands(tree, c.Estimate));
    EXPECT_EQ(c.Expected, ShapeOf(tree));
    EXPECT_EQ(nullptr, tree->Parent);
    ExpectChainLinks(tree);
    FreeExpressionTree(tree);
  }
}

TEST_P(OptimizeTest, FlattenGivesEveryNodeOfTheChainItsParentAndDepthAndStopsAtOtherOperators) {
  const std::map<char, TLeaf> leaves = {
      {'a', {0, 500}}, {'b', {2, 300}}, {'c', {2, 200}}, {'d', {1, 100}}, {'e', {2, 1}}, {'f', {2, 1}}};
  TShapeBuilder builder(leaves);
  TExpToken* tree = builder.Build("(a ((b c) (d [e f])))");
  TExpToken* right = tree->Right;       // ((b c) (d [e f]))
  TExpToken* bc = right->Left;
  TExpToken* dOr = right->Right;
  TExpToken* orNode = dOr->Right;
  orNode->EstimatedCost = 2000;
  orNode->OptimizeLevel = 2;
  // With costs d (100) is the cheapest that an index helps with; without them the first level 2, b.
  EXPECT_EQ(dOr->Left, TDataCursor::FlattenAndChain(tree, nullptr, true));
  EXPECT_EQ(bc->Left, TDataCursor::FlattenAndChain(tree, nullptr, false));
  struct TDepth {
    const TExpToken* Node;
    const TExpToken* Parent;
    Integer Depth;
  };
  const std::vector<TDepth> depths = {
      {tree, nullptr, 1}, {tree->Left, tree, 2}, {right, tree, 2}, {bc, right, 3}, {dOr, right, 3},
      {bc->Left, bc, 4},  {bc->Right, bc, 4},    {dOr->Left, dOr, 4}, {orNode, dOr, 4},
      {orNode->Left, nullptr, 0},  // below the OR nothing is touched
  };
  for (const TDepth& d : depths) {
    SCOPED_TRACE(ShapeOf(d.Node));
    EXPECT_EQ(d.Parent, d.Node->Parent);
    EXPECT_EQ(d.Depth, d.Node->Depth);
  }
  FreeExpressionTree(tree);
}

// ---- Filters of a table ----

// Field 1 "Id" integer (primary), 2 "Qty" integer ("ByQty"), 3 "Name" string of 10 ("ByName"), 4 "Price"
// integer and 5 "Remark" string of 500 without an index: reading a record costs far more than finding a key.
struct TRow {
  Integer Id = 0;
  Integer Qty = 0;
  std::string Name;
  Integer Price = 0;
};

class ReorderedFilterTest : public OptimizeTest {
 protected:
  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Qty", ftInteger),
                   cursor_test::Field(3, "Name", ftString, 10), cursor_test::Field(4, "Price", ftInteger),
                   cursor_test::Field(5, "Remark", ftString, 500)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.Secondary = {cursor_test::Index("ByQty", {2}), cursor_test::Index("ByName", {3})};
    spec.IndexPageSize = 1024;
    MakeTable("Tana", spec, Db());
    C = OpenCursor("Tana", Db());
    for (Integer id = 1; id <= 2000; ++id) {
      const TRow row{id, id % 50, "N" + std::to_string(id % 100), (id * 37) % 1000};
      std::vector<Byte> r(C->RecordSize, 0);
      C->InitRecord(r.data());
      C->PutField(1, r.data(), false, false, &row.Id);
      C->PutField(2, r.data(), false, false, &row.Qty);
      std::vector<char> text(C->GetFieldDefinition(3)->PhysicalSize, 0);
      std::memcpy(text.data(), row.Name.data(), row.Name.size());
      C->PutField(3, r.data(), false, false, text.data());
      C->PutField(4, r.data(), false, false, &row.Price);
      C->AppendRecord(r.data(), true, false, false, false, true);
      Model.push_back(row);
    }
  }

  std::vector<Integer> Shown(Integer Slot) {
    std::vector<Integer> ids = cursor_test::IdsInOrder(C, Slot);
    std::sort(ids.begin(), ids.end());
    C->SetIndexNo(0);
    return ids;
  }

  // The chain by the column of each condition: "(Qty (Name Price))".
  static std::string Chain(const TExpToken* Node) {
    if (Node->Kind == kKindBinary && Node->Code == kOpAnd)
      return "(" + Chain(Node->Left) + " " + Chain(Node->Right) + ")";
    const TExpToken* column = FindColumnReference(const_cast<TExpToken*>(Node));
    return column != nullptr ? column->Name : "?";
  }

  TDataCursor* C = nullptr;
  std::vector<TRow> Model;
};

INSTANTIATE_TEST_SUITE_P(Databases, ReorderedFilterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// Counts by hand over Id 1..2000 (Qty = Id mod 50, Name = "N" + Id mod 100): Qty = 7 40 records, Qty < 10 400,
// Qty >= 40 400, Name = 'N1*' 220 (N1, N10..N19), Name = 'N3' 20, Id <= 1000 1000. With costs a condition
// read from records is demoted to the records of the cheapest condition, and the chains are ordered by the
// steps of the reorder.
TEST_P(ReorderedFilterTest, ReorderedChainsKeepTheRecordsTheConditionHoldsFor) {
  const Int64 R = C->RecordSize;
  ASSERT_GT(R, 500);
  // Index cost of n keys of slot: n x K + trunc(n x K x 0.4) (no compression).
  auto cost = [&](Integer Slot, Int64 N) {
    const TIndexDescriptor d = C->GetIndexDefinition(Slot);
    EXPECT_EQ(0, d.Compression());
    return N * d.KeyLength() + N * d.KeyLength() * 4 / 10;
  };
  // The premises of the orders below: finding keys is cheaper than reading their records, and the
  // conditions of the four-chain differ in cost as their counts do.
  ASSERT_LT(cost(2, 220), 220 * R);
  ASSERT_LT(cost(1, 40), cost(2, 220));
  ASSERT_LT(cost(2, 20), cost(1, 400));
  ASSERT_LT(cost(1, 400), cost(0, 1000));
  ASSERT_LT(cost(0, 1000), 20 * R);
  struct TCase {
    const char* Text;
    bool Estimate;
    const char* Chain;  // after reordering
    bool Reordered;
    std::function<bool(const TRow&)> Passes;
  };
  auto n1 = [](const TRow& r) { return r.Name == "N1" || (r.Name.size() == 3 && r.Name.compare(0, 2, "N1") == 0); };
  const std::vector<TCase> cases = {
      {"Price > 500 AND Qty < 10", false, "(Qty Price)", true,
       [](const TRow& r) { return r.Price > 500 && r.Qty < 10; }},
      {"Price > 500 AND Qty < 10", true, "(Qty Price)", true,
       [](const TRow& r) { return r.Price > 500 && r.Qty < 10; }},
      // By levels: Name is the first level 2 and is brought up; then Qty before Price.
      {"Price < 300 AND Name = 'N1*' AND Qty = 7", false, "(Name (Qty Price))", true,
       [&](const TRow& r) { return r.Price < 300 && n1(r) && r.Qty == 7; }},
      // By costs: Qty (40 keys) before Name (220 keys); the left chain's Price (demoted, 220 records) after
      // Name.
      {"Price < 300 AND Name = 'N1*' AND Qty = 7", true, "(Qty (Name Price))", true,
       [&](const TRow& r) { return r.Price < 300 && n1(r) && r.Qty == 7; }},
      {"Price > 100 AND Name = 'N3' AND Qty >= 40 AND Id <= 1000", false, "(Name (Id (Qty Price)))", true,
       [](const TRow& r) { return r.Price > 100 && r.Name == "N3" && r.Qty >= 40 && r.Id <= 1000; }},
      // By costs: Name (20 keys), Qty (400), Id (1000), then Price (read on Name's 20 records). Reading
      // records costs so much that no indexed condition is demoted.
      {"Price > 100 AND Name = 'N3' AND Qty >= 40 AND Id <= 1000", true, "(Name (Qty (Id Price)))", true,
       [](const TRow& r) { return r.Price > 100 && r.Name == "N3" && r.Qty >= 40 && r.Id <= 1000; }},
      // Already first: nothing moves.
      {"Qty = 7 AND Price > 500", true, "(Qty Price)", false,
       [](const TRow& r) { return r.Qty == 7 && r.Price > 500; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + (c.Estimate ? " estimated" : ""));
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, c.Text, filter, false, false, c.Estimate, false, {}, nullptr, false, nullptr);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(c.Reordered, filter->Reordered);
    EXPECT_EQ(c.Chain, Chain(filter->Expression));
    ExpectChainLinks(filter->Expression);
    EXPECT_EQ(0, C->ActiveIndex);
    C->ActivateFilter(filter);
    std::vector<Integer> want;
    for (const TRow& row : Model) {
      if (c.Passes(row)) want.push_back(row.Id);
    }
    for (Integer slot : {0, 1, 255}) {
      SCOPED_TRACE("index " + std::to_string(slot));
      EXPECT_EQ(want, Shown(slot));
    }
    C->DropFilter(filter);
  }
}

// ---- Text-index estimates ----

constexpr SmallInt kTitle = 2;
constexpr SmallInt kNote = 3;

// Replaces every TEXTSEARCH call of the tree by the comparison (call Operator Truth), as a condition of the
// SQL engine has it; returns the node that takes the place of Node.
TExpToken* CompareTextSearches(TExpToken* Node, Byte Operator, bool Truth) {
  if (Node == nullptr) return nullptr;
  if (Node->Kind == kKindFunction && Node->Code == kFnTextSearch) {
    TExpToken* constant = new TExpToken;
    constant->Kind = kKindConstant;
    constant->Text = Truth ? "TRUE" : "FALSE";
    constant->DataType = kTypeBoolean;
    constant->SetDataSize(2);
    const Word value = Truth ? 1 : 0;
    std::memcpy(constant->Value(), &value, sizeof(value));
    TExpToken* comparison = new TExpToken;
    comparison->Kind = kKindBinary;
    comparison->Code = Operator;
    comparison->Text = Operator == kOpEqual ? "=" : Operator == kOpNotEqual ? "<>" : ">";
    comparison->DataType = kTypeBoolean;
    comparison->SetDataSize(2);
    comparison->Parent = Node->Parent;
    comparison->Left = Node;
    comparison->Right = constant;
    Node->Parent = comparison;
    constant->Parent = comparison;
    return comparison;
  }
  Node->Left = CompareTextSearches(Node->Left, Operator, Truth);
  Node->Right = CompareTextSearches(Node->Right, Operator, Truth);
  for (TExpToken*& argument : Node->Arguments) argument = CompareTextSearches(argument, Operator, Truth);
  return Node;
}

// Records (Id: Title / Note), record 8 deleted after it was written:
//   1: soup / "miso soup soba"     2: salad / "野菜 表示 soup"   3: - / "salad Miso"
//   4: - / "ソース, miso soba"      5: - / "the"                  6: miso / NULL
//   7: - / "表示"                   8: - / "miso" (deleted)
// 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of "\", a default separator.
class TextEstimateTest : public OptimizeTest {
 protected:
  void SetUp() override {
    cursor_test::TTableSpec spec;
    spec.Fields = {cursor_test::Field(1, "Id", ftInteger), cursor_test::Field(2, "Title", ftString, 60),
                   cursor_test::Field(3, "Note", ftString, 120)};
    spec.Primary = cursor_test::Index("", {1}, true);
    spec.TextIndex = cursor_test::Index("", {kTitle, kNote});
    spec.IndexPageSize = 1024;
    MakeTable("Kondate", spec, Db());
    C = OpenCursor("Kondate", Db());
    struct TText {
      Integer Id;
      const char* Title;
      const char* Note;
    };
    const TText rows[] = {{1, "soup", "miso soup soba"}, {2, "salad", "野菜 表示 soup"}, {3, "", "salad Miso"},
                          {4, "", "ソース, miso soba"}, {5, "", "the"},               {6, "miso", nullptr},
                          {7, "", "表示"},               {8, "", "miso"}};
    for (const TText& t : rows) {
      std::vector<Byte> r(C->RecordSize, 0);
      C->InitRecord(r.data());
      C->PutField(1, r.data(), false, false, &t.Id);
      Put(C, r, kTitle, t.Title);
      if (t.Note != nullptr) Put(C, r, kNote, t.Note);
      C->AppendRecord(r.data(), true, false, false, false, true);
    }
    std::vector<Byte> current(C->RecordSize);
    ASSERT_EQ(ROVADA_NONE, C->GetCurrentRecord(current.data(), false));  // record 8, just appended
    C->DeleteRecord(current.data(), true);
  }

  static void Put(TDataCursor* Cursor, std::vector<Byte>& R, SmallInt N, const char* Text) {
    std::vector<char> text(Cursor->GetFieldDefinition(N)->PhysicalSize, 0);
    std::memcpy(text.data(), Text, std::strlen(Text));
    Cursor->PutField(N, R.data(), false, false, text.data());
  }

  // A filter of the condition's tree with every TEXTSEARCH compared as given (Operator 0: left alone).
  TFilter* AddComparedFilter(const std::string& Text, Byte Operator, bool Truth, bool Estimate) {
    TFilter* bare = nullptr;
    C->AddFilter(nullptr, Text, bare, false, false, false, false, {}, nullptr, false, nullptr);
    TExpToken* tree = CopyExpressionTree(bare->Expression);
    C->DropFilter(bare);
    if (Operator != 0) tree = CompareTextSearches(tree, Operator, Truth);
    TFilter* filter = nullptr;
    C->AddFilter(nullptr, "", filter, false, false, Estimate, false, {}, nullptr, true, tree);
    return filter;
  }

  std::vector<Integer> Shown() {
    return cursor_test::IdsInOrder(C, 0);
  }

  TDataCursor* C = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, TextEstimateTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Memory" : "Folder"; });

// The text index keeps no key counts, so every estimate is 0; what is counted is seen in the key bounds of
// each search word, which must take exactly the records that hold the word in that field.
TEST_P(TextEstimateTest, EachCountedSearchWordBoundsTheKeysOfItsRecords) {
  using TIds = std::vector<Integer>;
  struct TCase {
    SmallInt Field;
    const char* Search;
    std::vector<TIds> Words;  // per word that is counted, in sorted order
  };
  const std::vector<TCase> cases = {
      {kNote, "miso", {{1, 3, 4}}},            // not the deleted 8
      {kNote, "MISO", {{1, 3, 4}}},            // the key holds the word upper-cased
      {kNote, "soup miso", {{1, 3, 4}, {1, 2}}},
      {kNote, "so*", {{1, 2, 4}}},             // SOUP and SOBA
      {kNote, "the miso", {{1, 3, 4}}},        // the stop word is not counted
      {kNote, "the", {}},
      {kNote, "", {}},
      {kNote, "miso kome", {{}, {1, 3, 4}}},   // kome: counted, no keys
      {kNote, "野菜", {{2}}},
      {kNote, "表示", {{2, 7}}},
      {kNote, "ソース", {{4}}},
      {kNote, "表", {{}}},                     // part of a word only
      {kNote, "salad", {{3}}},                 // the salad of record 2's title is another field
      {kTitle, "miso", {{6}}},
      {kTitle, "s*", {{1, 2}}},
  };
  for (const TCase& c : cases) {
    const AnsiString name = c.Field == kTitle ? "Title" : "Note";
    SCOPED_TRACE(name + " " + c.Search);
    C->SetIndexNo(0);
    EXPECT_EQ(0, C->EstimateTextSearchCount(c.Field, name, c.Search));
    EXPECT_EQ(0, C->ActiveIndex);
    C->SelectIndex(kTextIndexSlot);
    std::vector<TDataCursor::TKeyBoundPair> bounds;
    C->TextSearchKeyBounds(c.Field, name, c.Search, bounds);
    std::vector<TIds> words;
    for (const TDataCursor::TKeyBoundPair& b : bounds) {
      TRecordsBitmap bitmap;
      bitmap.SetCount(C->GetPhysicalRecordCount());
      C->CollectKeyRangeRecords(bitmap, b.first.data(), b.second.data());
      TIds ids;  // records were appended in Id order: the physical record number is the Id
      for (Integer n = 0; bitmap.FindNext(n);) ids.push_back(n);
      words.push_back(ids);
    }
    EXPECT_EQ(c.Words, words);
    C->SelectIndex(0);
  }
  EXPECT_EQ(0, C->EstimateTextSearchCount(1, "Id", "miso"));  // not a text-index field
}

// A TEXTSEARCH compared with TRUE or FALSE is answered from the text index; the records it gives must be those
// reading every record gives (the OR with a condition no index answers makes the cursor read them).
TEST_P(TextEstimateTest, TextSearchComparisonsFromTheTextIndexGiveTheRecordsReadingThemGive) {
  struct TCase {
    const char* Condition;
    Byte Operator;
    bool Truth;
    Byte Level;
    std::vector<Integer> Ids;
  };
  const std::vector<TCase> cases = {
      {"TEXTSEARCH('miso' IN Note)", kOpEqual, true, 2, {1, 3, 4}},
      {"TEXTSEARCH('miso' IN Note)", kOpEqual, false, 2, {2, 5, 6, 7}},
      {"TEXTSEARCH('miso' IN Note)", kOpNotEqual, true, 2, {2, 5, 6, 7}},
      {"TEXTSEARCH('soup miso' IN Note)", kOpNotEqual, false, 2, {1}},
      {"TEXTSEARCH('so*' IN Note)", kOpEqual, true, 2, {1, 2, 4}},
      // Only a stop word: it holds for every record, which no key shows, so the records are read.
      {"TEXTSEARCH('the' IN Note)", kOpEqual, true, 0, {1, 2, 3, 4, 5, 6, 7}},
      {"TEXTSEARCH('the' IN Note)", kOpEqual, false, 0, {}},
      {"TEXTSEARCH('' IN Note)", kOpNotEqual, false, 0, {1, 2, 3, 4, 5, 6, 7}},
      {"TEXTSEARCH('表' IN Note)", kOpEqual, true, 2, {}},
      {"TEXTSEARCH('ソース' IN Note)", kOpEqual, true, 2, {4}},
      {"TEXTSEARCH('miso' IN Title)", kOpEqual, true, 2, {6}},
      {"TEXTSEARCH('野菜' IN Note) AND Id > 1", kOpEqual, true, 2, {2}},
      {"NOT TEXTSEARCH('miso' IN Note)", kOpEqual, true, 1, {2, 5, 6, 7}},
      {"TEXTSEARCH('miso' IN Note)", 0, false, 0, {1, 3, 4}},           // the call alone: records are read
  };
  for (const TCase& c : cases) {
    for (const std::string& rest : {std::string(), std::string(" OR Id * 1 = 0")}) {
      const std::string text = rest.empty() ? std::string(c.Condition) : "(" + std::string(c.Condition) + ")" + rest;
      SCOPED_TRACE(text + " op " + std::to_string(c.Operator) + (c.Truth ? " TRUE" : " FALSE"));
      TFilter* filter = AddComparedFilter(text, c.Operator, c.Truth, false);
      ASSERT_NE(nullptr, filter);
      EXPECT_EQ(rest.empty() ? c.Level : kFilterNotOptimized, filter->OptimizeLevel);
      C->ActivateFilter(filter);
      EXPECT_EQ(c.Ids, Shown());
      EXPECT_EQ(static_cast<Integer>(c.Ids.size()), C->GetRecordCount());
      C->DropFilter(filter);
    }
  }
}

// The search text of a correlated condition: the outer row holds a zero-terminated text, no row is NULL.
void OuterSearchText(void*, const Byte* Row, TExpToken* Column) {
  Column->SetDataSize(20);
  std::memset(Column->Value(), 0, 20);
  Column->IsNull = Row == nullptr ? 1 : 0;
  if (Row != nullptr) std::memcpy(Column->Value(), Row, std::strlen(reinterpret_cast<const char*>(Row)));
}

// A refresh gives the search text a new value while the condition stays answered from the text index; a
// text of stop words only or a NULL text must still give the records that reading them gives.
TEST_P(TextEstimateTest, ARefreshedSearchTextGivesTheRecordsReadingThemGive) {
  struct TCase {
    const char* Search;  // nullptr: NULL
    bool Truth;
    std::vector<Integer> Ids;
  };
  const std::vector<TCase> cases = {
      {"soba", true, {1, 4}},
      {"soba", false, {2, 3, 5, 6, 7}},
      {"the", true, {1, 2, 3, 4, 5, 6, 7}},  // a stop word holds for every record
      {"the", false, {}},
      {nullptr, true, {1, 2, 3, 4, 5, 6, 7}},  // no words: as the empty text
      {nullptr, false, {}},
      {"miso", true, {1, 3, 4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Search != nullptr ? c.Search : "NULL") + (c.Truth ? " = TRUE" : " = FALSE"));
    TFilter* filter = AddComparedFilter("TEXTSEARCH('miso' IN Note)", kOpEqual, c.Truth, false);
    ASSERT_NE(nullptr, filter);
    ASSERT_EQ(kFilterFullyOptimized, filter->OptimizeLevel);
    TExpToken* search = filter->Expression->Left->GetArgument(0);
    ASSERT_NE(nullptr, search);
    ASSERT_EQ(kKindConstant, search->Kind);
    TExpToken outer;
    outer.Kind = kKindColumn;
    outer.Name = "OuterText";
    outer.DataType = kTypeString;
    outer.SetDataSize(20);
    search->SourceExpression = &outer;
    C->ActivateFilter(filter);
    C->RefreshFilter(filter, nullptr, reinterpret_cast<const Byte*>(c.Search), &OuterSearchText);
    EXPECT_EQ(c.Ids, Shown());
    EXPECT_EQ(static_cast<Integer>(c.Ids.size()), C->GetRecordCount());
    search->SourceExpression = nullptr;
    C->DropFilter(filter);
  }
}

// The text index keeps no key counts, so a text search is estimated at no records and no cost: it is the
// cheapest condition of its chain and goes first.
TEST_P(TextEstimateTest, ATextSearchComparisonIsEstimatedAtNothingAndGoesFirst) {
  TFilter* filter = AddComparedFilter("Id > 0 AND TEXTSEARCH('miso' IN Note)", kOpEqual, true, true);
  ASSERT_NE(nullptr, filter);
  EXPECT_TRUE(filter->Reordered);
  const TExpToken* first = filter->Expression->Left;
  ASSERT_EQ(kKindBinary, first->Kind);
  ASSERT_NE(nullptr, first->Left);
  EXPECT_EQ(kFnTextSearch, first->Left->Code);
  EXPECT_EQ(kFilterFullyOptimized, first->OptimizeLevel);
  EXPECT_EQ(0, first->EstimatedRecords);
  EXPECT_EQ(0, first->EstimatedCost);
  EXPECT_EQ(0, C->ActiveIndex);
  C->ActivateFilter(filter);
  EXPECT_EQ((std::vector<Integer>{1, 3, 4}), Shown());
  C->DropFilter(filter);
}

}  // namespace
