// Index trees of the cursor: inserts and deletes against a model, with the whole tree walked after each batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "db/cursor/data_cursor_index_test_support.h"
#include "db/engine/engine_errors.h"
#include "db/storage/records_bitmap.h"

namespace {

using index_test::Bytes;
using index_test::EntryText;
using index_test::IndexTableTest;
using index_test::IntegerKey;
using index_test::StringKey;
using index_test::WalkIndex;

class IndexTreeTest : public IndexTableTest {
 protected:
  // Qty an integer (slot 0 unique by Qty), Name a string of 20 (slot 1 non-unique, compression 3), Long a
  // string of 300 (slot 2 non-unique: three entries per node page of 1024 bytes).
  void SetUp() override {
    TIndexDescriptor byName = cursor_test::Index("ByName", {2});
    byName.SetCompression(kCompressBoth);
    MakeTable({cursor_test::Field(1, "Qty", ftInteger), cursor_test::Field(2, "Name", ftString, 20),
               cursor_test::Field(3, "Long", ftString, 300)},
              {cursor_test::Index("", {1}, true), byName, cursor_test::Index("ByLong", {3})}, 1024, MemoryDatabase);
  }

  // The tree of the active slot holds exactly the model's entries, and every page is in use or free.
  void ExpectTree(const std::multiset<std::string>& Model) {
    const index_test::TTreeWalk walk = WalkIndex(*Table, Cursor->ActiveIndex);
    EXPECT_EQ(std::vector<std::string>(Model.begin(), Model.end()), walk.Entries);
    index_test::ExpectNoOrphanPages(*Table, {0, 1, 2});
  }
};

TEST_F(IndexTreeTest, FirstKeyMakesARootLeafAndTheFirstSplitARootNodeWithTwoEntries) {
  Cursor->InsertKey(Bytes(IntegerKey(7)), 1);
  TPage* root = nullptr;
  Table->GetIndexPage(nullptr, 0, root, Table->GetRootPage(0));
  EXPECT_EQ(ptRootLeaf, root->GetPageType());
  EXPECT_EQ(1, root->GetEntryCount());
  const Integer perLeaf = root->GetMaxEntries();
  Table->ReleaseIndexPage(root);
  for (Integer v = 1; v <= perLeaf; ++v) Cursor->InsertKey(Bytes(IntegerKey(100 + v)), v + 1);
  Table->GetIndexPage(nullptr, 0, root, Table->GetRootPage(0));
  EXPECT_EQ(ptRootNode, root->GetPageType());
  ASSERT_EQ(2, root->GetEntryCount());
  EXPECT_EQ(perLeaf + 1, root->GetKeyCount());
  EXPECT_EQ(IntegerKey(7), std::string(reinterpret_cast<const char*>(root->GetEntry(1)), 5));
  Table->ReleaseIndexPage(root);
}

// Thousands of random inserts and deletes over each index, the tree checked after every batch; the last
// batch deletes every key, which must leave no root and every page on the free chain.
TEST_F(IndexTreeTest, RandomInsertsAndDeletesKeepTheTreeEqualToTheModel) {
  struct Case {
    Integer slot;
    Integer keys;
    Integer depth;  // at least, when all keys are in
  } cases[] = {{0, 4000, 2}, {1, 3000, 3}, {2, 600, 5}};
  std::mt19937 random(20240611);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    Use(c.slot);
    std::multiset<std::string> model;
    std::vector<std::pair<std::string, Integer>> live;
    Integer nextID = 1;
    const auto makeKey = [&](Integer id) {
      if (c.slot == 0) return IntegerKey(static_cast<Integer>(random() % 100000) - 50000);
      // Few distinct names, so most keys differ only in their RecordID.
      const std::string name(1 + random() % 3, static_cast<char>('a' + random() % 5));
      return StringKey(name, c.slot == 1 ? 20 : 300, id);
    };
    const auto insert = [&](Integer count) {
      for (Integer i = 0; i < count; ++i) {
        const Integer id = nextID++;
        const std::string key = makeKey(id);
        const bool known = std::any_of(live.begin(), live.end(), [&](const auto& e) { return e.first == key; });
        ASSERT_EQ(known, Cursor->KeyExists(Bytes(key)));
        if (known) continue;
        Cursor->InsertKey(Bytes(key), id);
        model.insert(EntryText(key, id));
        live.emplace_back(key, id);
      }
    };
    const auto remove = [&](size_t count) {
      for (size_t i = 0; i < count && !live.empty(); ++i) {
        const size_t at = random() % live.size();
        Cursor->DeleteKey(Bytes(live[at].first));
        model.erase(model.find(EntryText(live[at].first, live[at].second)));
        live[at] = live.back();
        live.pop_back();
      }
    };
    insert(c.keys);
    ExpectTree(model);
    const Integer grownDepth = WalkIndex(*Table, c.slot).Depth;
    EXPECT_GE(grownDepth, c.depth);
    remove(live.size() * 2 / 3);
    ExpectTree(model);
    insert(c.keys / 2);
    ExpectTree(model);
    remove(live.size() - 5);
    ExpectTree(model);
    if (grownDepth > 2) {
      EXPECT_LT(WalkIndex(*Table, c.slot).Depth, grownDepth);
    }
    for (const auto& e : live) EXPECT_TRUE(Cursor->KeyEntryExists(Bytes(e.first), e.second));
    remove(live.size());
    EXPECT_EQ(0, Table->GetRootPage(c.slot));
    ExpectTree(model);
  }
}

// An insert told its key goes after the index's last key looks at each page's last entry before its binary
// search. Each case runs its inserts and deletes twice on a new table, once told so and once not: the tree
// must hold the model's entries in order either way and every index page the same entries, links and counts,
// also where the key does not go last (below the last key, descending, random) and across leaf splits, trees of
// several levels and deletes between the inserts.
TEST_F(IndexTreeTest, AnInsertToldItsKeyGoesLastTakesThePlaceTheDescentFinds) {
  struct TOp {
    bool Insert;
    std::string Key;
    Integer Record;
  };
  struct Case {
    const char* Name;
    Integer Slot;
    Integer Count;
    // The key of the n-th insert (from 1).
    std::function<std::string(Integer)> Key;
    // Every so many inserts the last key inserted goes again (0: never), and every so many one in the middle.
    Integer DeleteLastEvery;
    Integer DeleteMiddleEvery;
    Integer MinDepth;
  };
  std::mt19937 random(20261217);
  const Case cases[] = {
      {"ascending integers", 0, 900, [](Integer n) { return IntegerKey(n * 3); }, 0, 0, 2},
      {"ascending long keys", 2, 80, [](Integer n) { return StringKey("m", 300, n); }, 0, 0, 4},
      {"two compressed names in turn, deletes between", 1, 3000,
       [](Integer n) { return StringKey(n % 2 == 0 ? "aa" : "b", 20, n); }, 7, 11, 3},
      {"ascending long keys, deletes between", 2, 90, [](Integer n) { return StringKey("k", 300, n); }, 5, 3, 3},
      {"every fifth below the last", 0, 900, [](Integer n) { return IntegerKey(n % 5 == 0 ? -n : n); }, 0, 0, 2},
      {"descending", 2, 60, [](Integer n) { return StringKey("z", 300, 1000 - n); }, 0, 0, 3},
      {"random", 0, 900, [&](Integer n) { return IntegerKey(static_cast<Integer>(random() % 100000) * 1000 + n); },
       9, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The operations, fixed before either run.
    std::vector<TOp> ops;
    std::vector<std::pair<std::string, Integer>> live;
    for (Integer n = 1; n <= c.Count; ++n) {
      const std::string key = c.Key(n);
      ops.push_back({true, key, n});
      live.emplace_back(key, n);
      if (c.DeleteLastEvery > 0 && n % c.DeleteLastEvery == 0) {
        ops.push_back({false, live.back().first, live.back().second});
        live.pop_back();
      }
      if (c.DeleteMiddleEvery > 0 && n % c.DeleteMiddleEvery == 0 && live.size() > 2) {
        const size_t at = live.size() / 2;
        ops.push_back({false, live[at].first, live[at].second});
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    std::multiset<std::string> model;
    for (const auto& e : live) model.insert(EntryText(e.first, e.second));
    std::vector<std::string> pages[2];  // what each run's pages hold, page by page
    for (const bool afterLast : {true, false}) {
      SCOPED_TRACE(afterLast ? "told" : "not told");
      Detach();
      SetUp();
      Use(c.Slot);
      // A key put in the wrong place is not found by its delete (8965).
      EXPECT_NO_THROW({
        for (const TOp& op : ops) {
          if (op.Insert) {
            Cursor->InsertKey(Bytes(op.Key), op.Record, nullptr, afterLast);
          } else {
            Cursor->DeleteKey(Bytes(op.Key));
          }
        }
      });
      ExpectTree(model);
      EXPECT_GE(WalkIndex(*Table, c.Slot).Depth, c.MinDepth);
      std::vector<std::string>& held = pages[afterLast ? 0 : 1];
      held.push_back(std::to_string(Table->GetRootPage(c.Slot)));
      for (Integer n = 1; n <= Table->GetIndexBufferCount(); ++n) {
        TPage* page = nullptr;
        Table->GetIndexPage(nullptr, c.Slot, page, n);
        ASSERT_NE(nullptr, page);
        // What the page holds: its header and its entries (a page's bytes past its entries are left over).
        std::string text = std::to_string(page->GetPageType()) + " " + std::to_string(page->GetPriorPage()) + " " +
                           std::to_string(page->GetNextPage()) + " " + std::to_string(page->GetCompressedSize()) + ":";
        for (Integer e = 1; e <= page->GetEntryCount() && page->GetPageType() != 0; ++e) {
          text.append(reinterpret_cast<const char*>(page->GetEntry(e)),
                      static_cast<size_t>(Table->GetIndexDefinition(c.Slot).KeyLength()));
          text += " " + std::to_string(page->GetEntryPointer(e));
          if (page->IsNode()) text += " " + std::to_string(page->GetEntryKeyCount(e));
        }
        held.push_back(text);
        Table->ReleaseIndexPage(page);
      }
    }
    EXPECT_TRUE(pages[0] == pages[1]) << "the index pages differ";
  }
}

TEST_F(IndexTreeTest, KeyBelowEveryKeyBecomesTheSeparatorUpTheLeftEdge) {
  Use(2);
  std::multiset<std::string> model;
  for (Integer id = 1; id <= 60; ++id) {
    const std::string key = StringKey("m", 300, id + 100);
    Cursor->InsertKey(Bytes(key), id);
    model.insert(EntryText(key, id));
  }
  ASSERT_GE(WalkIndex(*Table, 2).Depth, 3);
  const std::string lowest = StringKey("a", 300, 1);
  Cursor->InsertKey(Bytes(lowest), 99);
  model.insert(EntryText(lowest, 99));
  ExpectTree(model);
  TPage* root = nullptr;
  Table->GetIndexPage(nullptr, 2, root, Table->GetRootPage(2));
  EXPECT_EQ(0, std::memcmp(root->GetEntry(1), lowest.data(), lowest.size()));
  Table->ReleaseIndexPage(root);
}

TEST_F(IndexTreeTest, DeletingAMissingKeyIsReportedAsCorruptIndexAndChangesNothing) {
  Cursor->InsertKey(Bytes(IntegerKey(1)), 1);
  Cursor->InsertKey(Bytes(IntegerKey(3)), 2);
  EXPECT_EQ(ROVADA_INDEXCORRUPT, cursor_test::EngineErrorCode([&] { Cursor->DeleteKey(Bytes(IntegerKey(2))); }));
  ExpectTree({EntryText(IntegerKey(1), 1), EntryText(IntegerKey(3), 2)});
}

TEST_F(IndexTreeTest, KeyEntryExistsNeedsTheKeyAndItsRecord) {
  for (Integer v = 1; v <= 500; ++v) Cursor->InsertKey(Bytes(IntegerKey(v)), v + 1000);
  EXPECT_TRUE(Cursor->KeyEntryExists(Bytes(IntegerKey(250)), 1250));
  EXPECT_FALSE(Cursor->KeyEntryExists(Bytes(IntegerKey(250)), 1251));
  EXPECT_FALSE(Cursor->KeyEntryExists(Bytes(IntegerKey(501)), 1501));
  EXPECT_FALSE(Cursor->KeyEntryExists(Bytes(IntegerKey(0)), 1000));
}

TEST_F(IndexTreeTest, SubtreeVerificationFindsBadSeparatorsCountsAndRecordNumbers) {
  for (Integer v = 1; v <= 300; ++v) {
    const Integer n = AppendRecord(v, {&v, nullptr, nullptr});
    Cursor->InsertKey(Bytes(IntegerKey(v)), n);
  }
  const Integer root = Table->GetRootPage(0);
  EXPECT_TRUE(Cursor->VerifyIndexSubtree(root, nullptr, 300));
  EXPECT_FALSE(Cursor->VerifyIndexSubtree(root, nullptr, 299));
  EXPECT_FALSE(Cursor->VerifyIndexSubtree(root, Bytes(IntegerKey(2)), 300));
  EXPECT_FALSE(Cursor->VerifyIndexSubtree(Table->GetIndexBufferCount() + 1, nullptr, 0));

  TPage* page = nullptr;
  Table->GetIndexPage(nullptr, 0, page, root);
  const Integer child = page->GetEntryPointer(2);
  const std::string separator(reinterpret_cast<const char*>(page->GetEntry(2)), 5);
  page->SetEntryKey(2, Bytes(IntegerKey(-5)));
  EXPECT_FALSE(Cursor->VerifyIndexSubtree(root, nullptr, 300));
  page->SetEntryKey(2, Bytes(separator));
  page->SetEntryKeyCount(2, page->GetEntryKeyCount(2) + 1);
  EXPECT_FALSE(Cursor->VerifyIndexSubtree(root, nullptr, 301));
  page->SetEntryKeyCount(2, page->GetEntryKeyCount(2) - 1);
  Table->ReleaseIndexPage(page);

  Table->GetIndexPage(nullptr, 0, page, child);
  const Integer record = page->GetEntryPointer(1);
  page->SetEntryPointer(1, 301);
  EXPECT_FALSE(Cursor->VerifyIndexSubtree(root, nullptr, 300));
  page->SetEntryPointer(1, record);
  Table->ReleaseIndexPage(page);
  EXPECT_TRUE(Cursor->VerifyIndexSubtree(root, nullptr, 300));
}

TEST_F(IndexTreeTest, MarkKeysUpToSetsTheRecordsOfTheKeysUpToTheEndKeyAcrossLeaves) {
  for (Integer v = 1; v <= 400; ++v) Cursor->InsertKey(Bytes(IntegerKey(v)), 1000 - v);
  ASSERT_TRUE(Cursor->SearchKey(Bytes(IntegerKey(100))));
  const Integer depth = Cursor->PathDepth;
  // The leaf of the path: the parent's entry names it.
  TPage* parent = nullptr;
  Table->GetIndexPage(nullptr, 0, parent, Cursor->PathPages[static_cast<size_t>(depth)]);
  const Integer leaf = parent->GetEntryPointer(Cursor->PathEntries[static_cast<size_t>(depth - 1)]);
  Table->ReleaseIndexPage(parent);
  TRecordsBitmap bitmap;
  bitmap.SetCount(10);
  Cursor->MarkKeysUpTo(leaf, Cursor->PathEntries[static_cast<size_t>(depth)], &bitmap, Bytes(IntegerKey(300)));
  EXPECT_EQ(201, bitmap.CountSet());
  EXPECT_TRUE(bitmap.GetBit(900) && bitmap.GetBit(700));
  EXPECT_FALSE(bitmap.GetBit(901) || bitmap.GetBit(699));
}

}  // namespace

namespace {

// Index builds over stored records: Qty an integer, Name a string of 10; the default primary index.
class IndexBuildTest : public IndexTableTest {
 protected:
  void SetUp() override {
    MakeTable({cursor_test::Field(1, "Qty", ftInteger), cursor_test::Field(2, "Name", ftString, 10)}, {});
    // Qty 1..6 with Qty 2 and Qty 4 stored twice (records 3 and 6 are the later copies).
    const Integer qty[] = {1, 2, 2, 3, 4, 4};
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (Integer i = 0; i < 6; ++i) AppendRecord(i + 1, {&qty[i], names[i]});
    Cursor->RebuildPrimaryIndex();
  }

  TIndexDescriptor ByQty(bool Unique) { return cursor_test::Index("ByQty", {1}, Unique); }

  // The records the slot's tree points at, in key order.
  std::vector<Integer> RecordsOf(Integer Slot) {
    std::vector<Integer> records;
    for (const std::string& e : WalkIndex(*Table, Slot).Entries) {
      Integer n = 0;
      std::memcpy(&n, e.data() + e.size() - 4, 4);
      records.push_back(n);
    }
    return records;
  }

  Byte Status(Integer N) {
    TRecord* r = nullptr;
    Table->GetRecord(nullptr, N, r, 0, false);
    const Byte status = r->GetStatus();
    Table->ReleaseRecord(r);
    return status;
  }

  struct TLoss {
    Byte cause;
    AnsiString context;
  };
  std::vector<TLoss> Losses;
  // Answers every question with GoOn; after StopAfter questions it asks to be asked no more.
  void AnswerLosses(bool GoOn, Integer StopAfter = 1000) {
    Cursor->DataLost.Proc = [this, GoOn, StopAfter](TObject*, Byte Cause, const AnsiString& Context, bool& Continue,
                                                   bool& StopAsking) {
      Losses.push_back({Cause, Context});
      Continue = GoOn;
      if (static_cast<Integer>(Losses.size()) >= StopAfter) StopAsking = true;
    };
  }
};

TEST_F(IndexBuildTest, NonUniqueSecondaryIndexTakesEveryRecordInKeyOrder) {
  TIndexDescriptor d = ByQty(false);
  Cursor->AddSecondaryIndex(d, false, false, false);
  EXPECT_EQ(5 + kUniqueSuffixSize, d.KeyLength());
  ASSERT_EQ(1, Table->GetSecondaryIndexCount());
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 6}), RecordsOf(1));
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 6}), RecordsOf(0));
  index_test::ExpectNoOrphanPages(*Table, {0, 1});
  EXPECT_EQ(0, Cursor->ActiveIndex);
}

TEST_F(IndexBuildTest, DuplicatesWithoutACallbackFailTheBuildAndLoseNothing) {
  for (bool dropDuplicates : {false, true}) {
    SCOPED_TRACE(dropDuplicates);
    TIndexDescriptor d = ByQty(true);
    EXPECT_EQ(ROVADA_KEYVIOL,
              cursor_test::EngineErrorCode([&] { Cursor->AddSecondaryIndex(d, dropDuplicates, false, false); }));
    EXPECT_EQ(0, Table->GetSecondaryIndexCount());
    EXPECT_EQ(6, Table->GetRecordCount());
    for (Integer n = 1; n <= 6; ++n) EXPECT_NE(kRecordStatusFree, Status(n));
    EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 6}), RecordsOf(0));
  }
}

TEST_F(IndexBuildTest, DuplicatesLeaveTheTableOnlyWhenTheCallbackAgrees) {
  AnswerLosses(true);
  TIndexDescriptor d = ByQty(true);
  Cursor->AddSecondaryIndex(d, true, false, false);
  ASSERT_EQ(2u, Losses.size());
  EXPECT_EQ(1, Losses[0].cause);
  EXPECT_EQ("ByQty", Losses[0].context);
  EXPECT_EQ(4, Table->GetRecordCount());
  EXPECT_EQ(kRecordStatusFree, Status(3));
  EXPECT_EQ(kRecordStatusFree, Status(6));
  EXPECT_EQ((std::vector<Integer>{1, 2, 4, 5}), RecordsOf(1));
  // The removed records' keys left the primary index too.
  EXPECT_EQ((std::vector<Integer>{1, 2, 4, 5}), RecordsOf(0));
  index_test::ExpectNoOrphanPages(*Table, {0, 1});
}

TEST_F(IndexBuildTest, AfterStopAskingLaterDuplicatesGoWithoutAQuestion) {
  AnswerLosses(true, 1);
  TIndexDescriptor d = ByQty(true);
  Cursor->AddSecondaryIndex(d, false, false, false);
  EXPECT_EQ(1u, Losses.size());
  EXPECT_EQ((std::vector<Integer>{1, 2, 4, 5}), RecordsOf(1));
}

TEST_F(IndexBuildTest, AStoppedBuildPutsIndexAndRecordsBack) {
  AnswerLosses(false);
  TIndexDescriptor d = ByQty(true);
  Cursor->AddSecondaryIndex(d, true, false, false);
  EXPECT_EQ(1u, Losses.size());
  EXPECT_EQ(0, Table->GetSecondaryIndexCount());
  EXPECT_EQ(6, Table->GetRecordCount());
  EXPECT_EQ(kRecordStatusInUse, Status(3));
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 6}), RecordsOf(0));
}

TEST_F(IndexBuildTest, KeySizesBeyondTheLimitsAreRefused) {
  // Page data size 1011: a third is 337 bytes. A non-unique key counts its 4 RecordID bytes.
  struct Case {
    Word nameSize;
    bool unique;
    bool primary;
    Integer code;
  } cases[] = {{335, true, true, 0}, {336, true, true, ROVADA_INVALIDKEY}, {331, false, false, 0},
               {332, false, false, ROVADA_INVALIDKEY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameSize);
    Detach();
    Losses.clear();
    MakeTable({cursor_test::Field(1, "Text", ftString, c.nameSize)}, {});
    TIndexDescriptor d = cursor_test::Index(c.primary ? "" : "ByText", {1}, c.unique);
    const TEngineErrorInfo info = cursor_test::EngineErrorInfo([&] {
      if (c.primary) {
        Cursor->AddPrimaryIndex(d, false, false, false);
      } else {
        Cursor->AddSecondaryIndex(d, false, false, false);
      }
    });
    EXPECT_EQ(c.code, info.Code);
    if (c.code != 0) {
      EXPECT_EQ(c.primary ? "Primary" : "ByText", info.IndexName);
    }
  }
}

TEST_F(IndexBuildTest, BuildsAndDropsNeedAnExclusiveWritableCursor) {
  TIndexDescriptor d = ByQty(false);
  Cursor->Exclusive = false;
  EXPECT_EQ(10253, cursor_test::EngineErrorCode([&] { Cursor->AddSecondaryIndex(d, false, false, false); }));
  EXPECT_EQ(10253, cursor_test::EngineErrorCode([&] { Cursor->DeleteAllIndexes(); }));
  Cursor->Exclusive = true;
  Cursor->ReadOnly = true;
  EXPECT_EQ(11013, cursor_test::EngineErrorCode([&] { Cursor->DeleteIndex("ByQty"); }));
}

TEST_F(IndexBuildTest, DroppingAUserPrimaryIndexRebuildsTheRecordIDIndex) {
  TIndexDescriptor name = cursor_test::Index("", {2}, true);
  Cursor->AddPrimaryIndex(name, false, false, false);
  EXPECT_FALSE(Table->HasDefaultPrimaryIndex());
  TIndexDescriptor qty = ByQty(false);
  Cursor->AddSecondaryIndex(qty, false, false, false);
  EXPECT_EQ(ROVADA_INVALIDINDEXNAME, cursor_test::EngineErrorCode([&] { Cursor->DeleteIndex("Missing"); }));
  Cursor->DeleteIndex(" byqty ");
  EXPECT_EQ(0, Table->GetSecondaryIndexCount());
  Cursor->DeleteIndex("");
  EXPECT_TRUE(Table->HasDefaultPrimaryIndex());
  EXPECT_EQ(5, Table->GetIndexDefinition(0).KeyLength());
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 6}), RecordsOf(0));
  index_test::ExpectNoOrphanPages(*Table, {0});
}

TEST_F(IndexBuildTest, ResetIndexesRebuildsTheDefaultPrimaryIndexAndCountsTheRecords) {
  Table->SetRecordCount(0);
  Table->SetRootPage(0, 0);
  Cursor->ResetIndexes();
  EXPECT_EQ(6, Table->GetRecordCount());
  EXPECT_EQ((std::vector<Integer>{1, 2, 3, 4, 5, 6}), RecordsOf(0));
  EXPECT_EQ(TIndexDescriptor::EmptyTextIndex().Name(), Table->GetIndexDefinition(kTextIndexSlot).Name());
}

}  // namespace
