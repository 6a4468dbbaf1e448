/*
 * Exercises the expression node through its public interface: buffer sizing and reuse, the
 * argument list, comparison, copying, the memo view and the stream record. The tests build their
 * own nodes, but value buffers pass through the thread's spare list, so a buffer filled in one
 * test may return in a later one; the constructor's clearing keeps the results independent of
 * order. Argument nodes are locals here, which works because a node's destructor never frees its
 * arguments.
 */
#include "db/expr/exp_token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/engine_error.h"

namespace {

TEST(ExpTokenTest, ValueBufferFollowsTheSizeRulesAndNeverDropsBelowItsMinimum) {
  TExpToken node;
  EXPECT_EQ(node.ValueCapacity(), 1024);
  // One node passes through all the steps, so each capacity depends on the one before: 1500 leaves
  // 2000 in place because a large buffer shrinks only for a request of at most 1024, as 10 then
  // does. The last step shows that exactly 1024 counts as the minimum.
  const struct {
    Integer size;
    Integer capacity;
  } kSteps[] = {{2000, 2000}, {1500, 2000}, {10, 1024}, {0, 1024}, {1, 1024}, {5000, 5000}, {1024, 1024}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.size);
    node.SetDataSize(step.size);
    EXPECT_EQ(node.DataSize(), step.size);
    EXPECT_EQ(node.ValueCapacity(), step.capacity);
    ASSERT_NE(node.Value(), nullptr);
  }
}

TEST(ExpTokenTest, GrowingTheBufferKeepsTheValueAndZeroesTheNewBytes) {
  TExpToken node;
  // Four bytes take in the terminating zero. DataSize is still 0 here; the text survives because
  // growth copies the whole old capacity, not just DataSize bytes.
  std::memcpy(node.Value(), "abc", 4);
  node.SetDataSize(3000);
  EXPECT_STREQ(reinterpret_cast<const char*>(node.Value()), "abc");
  EXPECT_EQ(node.Value()[2999], 0);
}

// Freed nodes give their buffers back for the next nodes of the thread: a new node still starts with every
// byte zero, whether its buffer is one a filled node left, the minimum buffer a shrunk node took, or new.
TEST(ExpTokenTest, ANewNodeStartsZeroedWhateverTheFreedNodesBeforeItHeld) {
  std::vector<std::unique_ptr<TExpToken>> filled;
  // 80 nodes exceed the 64 blocks a thread keeps, so where spares are kept, freeing them takes
  // both paths: some node blocks are kept and the rest go back to the allocator.
  for (int i = 0; i < 80; ++i) {
    filled.push_back(std::make_unique<TExpToken>());
    TExpToken& node = *filled.back();
    if (i % 3 == 1) node.SetDataSize(4000);
    std::memset(node.Value(), 0xA5, static_cast<size_t>(node.ValueCapacity()));
    // Growing gives back a minimum buffer full of 0xA5, and shrinking takes one again, so stale
    // bytes must be cleared before the first 1024 are copied in.
    if (i % 3 == 2) {
      node.SetDataSize(4000);  // grown, the first bytes kept and the rest zero
      EXPECT_EQ(node.Value()[1023], 0xA5);
      EXPECT_EQ(node.Value()[1024], 0);
      std::memset(node.Value(), 0xA5, 4000);
      node.SetDataSize(10);  // shrunk to the minimum, its bytes kept
      EXPECT_EQ(node.ValueCapacity(), 1024);
      EXPECT_EQ(node.Value()[1023], 0xA5);
    }
  }
  filled.clear();
  for (int i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    // The node dies at the end of each pass. With spares kept, the next pass takes the very buffer
    // just filled with 0x5A, as the last block returned is the first reused.
    TExpToken node;
    ASSERT_EQ(node.ValueCapacity(), 1024);
    const Byte* v = node.Value();
    EXPECT_EQ(std::count(v, v + 1024, Byte{0}), 1024);
    std::memset(node.Value(), 0x5A, 1024);
  }
}

TEST(ExpTokenTest, ArgumentsGrowWithEmptyEntriesAndReadPastTheEndAsNothing) {
  TExpToken node;
  TExpToken argument;
  EXPECT_EQ(node.GetArgument(0), nullptr);
  // Storing at index 3 resizes the list to 4, leaving entries 0 to 2 null.
  node.SetArgument(3, &argument);
  ASSERT_EQ(node.ArgumentCount(), 4);
  EXPECT_EQ(node.GetArgument(0), nullptr);
  EXPECT_EQ(node.GetArgument(2), nullptr);
  EXPECT_EQ(node.GetArgument(3), &argument);
  EXPECT_EQ(node.GetArgument(4), nullptr);
  EXPECT_EQ(node.GetArgument(-1), nullptr);
  node.Arguments.clear();
}

TEST(ExpTokenTest, EqualsComparesNamesWithoutCaseAndValuesOfConstantsOnly) {
  auto integer = [](Byte kind, std::int32_t v) {
    auto node = std::make_unique<TExpToken>();
    node->Kind = kind;
    node->DataType = kTypeInteger;
    node->SetDataSize(4);
    std::memcpy(node->Value(), &v, 4);
    return node;
  };
  auto a = integer(kKindColumn, 1);
  auto b = integer(kKindColumn, 2);
  a->Name = "Kcode";
  b->Name = "KCODE";
  // Text and Line take no part in Equals, so these differences must not change the result.
  b->Text = "something else";
  b->Line = 9;
  EXPECT_TRUE(a->Equals(*b)) << "columns with different values and name case";
  b->TableName = "T";
  EXPECT_FALSE(a->Equals(*b)) << "different qualifier";

  auto five = integer(kKindConstant, 5);
  auto six = integer(kKindConstant, 6);
  EXPECT_FALSE(five->Equals(*six));
  auto other_five = integer(kKindConstant, 5);
  EXPECT_TRUE(five->Equals(*other_five));
  other_five->IsNull = 1;
  EXPECT_FALSE(five->Equals(*other_five));
  // Restored so that PartialLength alone decides the next comparison.
  other_five->IsNull = 0;
  other_five->PartialLength = 3;
  EXPECT_FALSE(five->Equals(*other_five));
}

TEST(ExpTokenTest, AssignSharesArgumentsAndLeavesPositionsAndStreamStateAlone) {
  TExpToken source;
  TExpToken argument;
  source.Text = "UPPER";
  source.Kind = kKindFunction;
  source.Code = kFnUpper;
  source.Line = 3;
  source.Column = 7;
  source.LeftOffset = 40;
  // 1500 bytes force the copy to grow its own buffer; the byte at 1499 is the last of it, so it
  // shows that the copy reaches the end.
  source.SetDataSize(1500);
  source.Value()[1499] = 9;
  source.SetArgument(0, &argument);
  TExpToken copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Text, "UPPER");
  EXPECT_EQ(copy.Code, kFnUpper);
  EXPECT_EQ(copy.GetArgument(0), &argument);
  EXPECT_EQ(copy.DataSize(), 1500);
  EXPECT_EQ(copy.Value()[1499], 9);
  EXPECT_EQ(copy.Line, 0);
  EXPECT_EQ(copy.Column, 0);
  EXPECT_EQ(copy.LeftOffset, 0);
  source.Arguments.clear();
  copy.Arguments.clear();
}

TEST(ExpTokenTest, LongStringsAndBlobsArePresentedToCustomFunctionsAsMemos) {
  // DataSize includes the terminating zero: 513 is 512 characters and stays a string, 514 is 513
  // characters and becomes a memo. A BLOB is a memo at any size.
  const struct {
    Byte type;
    Integer size;
    Byte view_type;
    Byte view_subtype;
    Integer view_size;
  } kCases[] = {
      {kTypeString, 601, kTypeBlob, kSubMemo, 8},
      {kTypeString, 513, kTypeString, 0, 513},
      {kTypeString, 514, kTypeBlob, kSubMemo, 8},
      {kTypeBlob, 20, kTypeBlob, kSubMemo, 8},
      {kTypeInteger, 4, kTypeInteger, 0, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << "/" << c.size);
    TExpToken node;
    node.DataType = c.type;
    node.SetDataSize(c.size);
    EXPECT_EQ(node.GetViewType(), c.view_type);
    EXPECT_EQ(node.GetViewSubType(), c.view_subtype);
    EXPECT_EQ(node.GetViewSize(), c.view_size);
  }
  TExpToken text;
  text.DataType = kTypeString;
  text.SetDataSize(601);
  Byte view[8];
  text.GetViewValue(view, 0x11223344);
  const Byte expected[8] = {0x58, 0x02, 0, 0, 0x44, 0x33, 0x22, 0x11};  // 600, then the handle
  EXPECT_EQ(std::memcmp(view, expected, 8), 0);
}

TEST(ExpTokenTest, AnEmptyRecordIs111BytesAndReadsBackToTheSameFields) {
  TExpToken node;
  std::vector<Byte> buffer;
  // With text, name and value empty, 19 length words of 4 bytes and 35 bytes of fixed items
  // remain: 76 + 35 = 111.
  EXPECT_EQ(node.RecordSize(), 111);
  EXPECT_EQ(node.WriteRecord(buffer, 0), 111);
  ASSERT_EQ(buffer.size(), 111u);
  TExpToken read;
  EXPECT_EQ(read.ReadRecord(buffer.data(), 111, 0, 1), 111);
  EXPECT_TRUE(read.Equals(node));
  EXPECT_EQ(read.ValueCapacity(), 1024);
}

TEST(ExpTokenTest, RecordItemsLieWhereTheLayoutPutsThem) {
  TExpToken node;
  node.Text = "'ab'";
  node.Kind = kKindConstant;
  node.Name = "N";
  // Two different bytes make the order visible: the low byte 0x02 comes first in the stream.
  node.FieldNumber = 0x0102;
  node.DataType = kTypeString;
  node.SetDataSize(3);
  std::memcpy(node.Value(), "ab", 3);
  node.PartialLength = 2;
  node.ArgumentsOffset = 0;
  std::vector<Byte> buffer;
  ASSERT_EQ(node.WriteRecord(buffer, 0), 4 + 1 + 3 + 111);
  // Item 1: length 4, "'ab'"; item 2: length 1, kind 6; item 5 (after code and level): length 1, "N".
  const Byte head[] = {4, 0, 0, 0, '\'', 'a', 'b', '\'', 1, 0, 0, 0, 6, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                       1, 0, 0, 0, 'N', 2, 0, 0, 0, 0x02, 0x01, 4, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0};
  // Stops the test before the comparison could read past a short buffer. The expected bytes end
  // with the value, item 8; of the later items, PartialLength is checked by reading the record
  // back.
  ASSERT_GE(buffer.size(), sizeof(head));
  EXPECT_EQ(std::memcmp(buffer.data(), head, sizeof(head)), 0);
  TExpToken read;
  read.ReadRecord(buffer.data(), static_cast<Integer>(buffer.size()), 0, 1);
  EXPECT_EQ(read.Text, "'ab'");
  EXPECT_EQ(read.Name, "N");
  EXPECT_EQ(read.FieldNumber, 0x0102);
  EXPECT_EQ(read.PartialLength, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(read.Value()), "ab");
}

}  // namespace
