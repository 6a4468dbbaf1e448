/*
 * Checks TList with pointers into one shared int array, where P(i) is the address of slot i. Items
 * are compared by address, so ExpectOrder describes a list by slot numbers, and the ints stored in
 * the slots matter only to CompareInts. Lists are edited step by step, so later expectations
 * depend on the calls before them.
 */
#include "platform/rtl/list.h"

#include <gtest/gtest.h>

namespace {

int Items[10];

Pointer P(int i) { return &Items[i]; }

int CompareInts(Pointer a, Pointer b) { return *static_cast<int*>(a) - *static_cast<int*>(b); }

void ExpectOrder(const TList& list, std::initializer_list<int> expected) {
  // A failed ASSERT leaves just this helper, which keeps the loop from indexing a list of another
  // length.
  ASSERT_EQ(list.Count(), static_cast<Integer>(expected.size()));
  Integer i = 0;
  for (int e : expected) {
    EXPECT_EQ(list[i], P(e)) << "at " << i;
    ++i;
  }
}

}  // namespace

TEST(TList, InsertDeleteMoveExchangeKeepOrder) {
  TList list;
  for (int i = 0; i < 4; ++i) list.Add(P(i));
  list.Insert(0, P(9));     // 9 0 1 2 3
  list.Delete(2);           // 9 0 2 3
  list.Move(0, 3);          // 0 2 3 9
  list.Exchange(0, 1);      // 2 0 3 9
  ExpectOrder(list, {2, 0, 3, 9});
  EXPECT_EQ(list.First(), P(2));
  EXPECT_EQ(list.Last(), P(9));
  // Remove answers with the index the item had, and with -1 once it is gone.
  EXPECT_EQ(list.Remove(P(3)), 2);
  EXPECT_EQ(list.Remove(P(3)), -1);
  EXPECT_EQ(list.Extract(P(0)), P(0));
  EXPECT_EQ(list.Extract(P(0)), nullptr);
  ExpectOrder(list, {2, 9});
}

TEST(TList, BadIndexRaisesWithTheIndexInTheMessage) {
  TList list;
  list.Add(P(0));
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* message;
  } cases[] = {
      {"Items(1)", [&] { list.Items(1); }, "List index out of bounds (1)"},
      {"Items(-1)", [&] { list.Items(-1); }, "List index out of bounds (-1)"},
      {"Insert(2)", [&] { list.Insert(2, nullptr); }, "List index out of bounds (2)"},
      {"Delete(5)", [&] { list.Delete(5); }, "List index out of bounds (5)"},
      {"Exchange(0,3)", [&] { list.Exchange(0, 3); }, "List index out of bounds (3)"},
      {"Move(0,1)", [&] { list.Move(0, 1); }, "List index out of bounds (1)"},
      {"SetCapacity(0)", [&] { list.SetCapacity(0); }, "List capacity out of bounds (0)"},
      {"SetCount(-2)", [&] { list.SetCount(-2); }, "List count out of bounds (-2)"},
  };
  // The cases share a one-item list and run in order, so an operation that changed it before
  // raising would disturb the later ones.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.op();
      ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
  TList empty;
  EXPECT_THROW(empty.First(), EListError);
  EXPECT_THROW(empty.Last(), EListError);
}

TEST(TList, SetCountPadsWithNullAndPackRemovesThem) {
  TList list;
  list.Add(P(1));
  list.SetCount(3);
  EXPECT_EQ(list[2], nullptr);
  list.Add(P(2));
  list.Pack();
  ExpectOrder(list, {1, 2});
  list.SetCount(1);
  ExpectOrder(list, {1});
}

TEST(TList, SortOrdersByCompareAndKeepsEqualItemsInPlace) {
  for (int i = 0; i < 10; ++i) Items[i] = 0;
  // By value the sorted slots read 1, 3, 3, 5, 5. Slot 1 stays before 4 and slot 0 before 2, the
  // order in which they were added.
  Items[0] = 5; Items[1] = 3; Items[2] = 5; Items[3] = 1; Items[4] = 3;
  TList list;
  for (int i = 0; i < 5; ++i) list.Add(P(i));
  list.Sort(CompareInts);
  ExpectOrder(list, {3, 1, 4, 0, 2});
}

TEST(TList, SortSurvivesAnInconsistentCompare) {
  TList list;
  for (int i = 0; i < 200; ++i) list.Add(P(i % 10));
  list.Sort([](Pointer, Pointer) { return -1; });  // "less" both ways
  // The resulting order is left open; the count must hold and no null may slip in.
  EXPECT_EQ(list.Count(), 200);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}
