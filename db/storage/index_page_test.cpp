#include "db/storage/index_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/storage/engine_error.h"
#include "db/storage/index_test_table.h"

namespace {

using TBytes = std::vector<Byte>;

// The kinds of page whose entries the insert and the block copy must lay out alike: each compression, unique
// and not, leaves and nodes, with and without their key counts.
struct TPageKind {
  Byte Type;
  Byte Compression;
  bool Unique, NoStatistics;
};
constexpr TPageKind kPageKinds[] = {
    {ptLeaf, kCompressNone, true, false},     {ptLeaf, kCompressDuplicates, true, false},
    {ptLeaf, kCompressTrailing, true, false}, {ptLeaf, kCompressBoth, true, false},
    {ptLeaf, kCompressBoth, false, false},    {ptLeaf, kCompressTrailing, false, false},
    {ptNode, kCompressBoth, true, false},     {ptNode, kCompressBoth, true, true},
};

// An index file in memory whose slot 1 has the settings under test, and pages cleared for that slot.
class IndexPageTest : public testing::Test {
 protected:
  IndexPageTest() {
    file = table.NewIndexFile(AnsiString("M:\\pages\\") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                              ".idx");
    file->CreateFile();
    file->InitCache();
  }
  ~IndexPageTest() override {
    file->FreeBuffers();
    file->Close();
    file->DeleteFile();
  }

  void UseIndex(Integer K, bool Unique, Byte Compression, bool NoStatistics = false) {
    TIndexDescriptor d;
    d.SetName("Test");
    d.SetKeyLength(static_cast<Word>(K));
    d.SetUnique(Unique);
    d.SetCompression(Compression);
    d.SetNoKeyStatistics(NoStatistics);
    file->SetIndexDescriptor(1, d);
    file->SetSecondaryIndexCount(1);
  }
  // A new page of the file, cleared for slot 1, pinned by the test until the fixture frees the cache.
  TPage* NewPage(Byte Type) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file->GetBuffer(nullptr, 1, buffer, kReadNoDirection, false, file->GetBufferCount() + 1));
    TPage* page = static_cast<TPage*>(buffer);
    page->SetPageType(Type);
    return page;
  }
  // Inserts each key at the end with its record number, keeping the compression up to date.
  static void Append(TPage* Page, const std::vector<TBytes>& Keys) {
    for (const TBytes& key : Keys) {
      Integer p = Page->GetEntryCount();
      Page->InsertEntry(key.data(), p);
      Page->SetEntryPointer(p, 100 + p);
      Page->UpdateEntryCompression(p, true);
    }
  }
  TBytes Raw(TPage* Page) {
    TBytes raw(static_cast<size_t>(table.PageSize));
    Page->SaveTo(raw.data());
    return raw;
  }
  // Page holds what Expected holds: its counts, its stored size, each entry and its bytes on disk.
  void ExpectSamePage(TPage* Expected, TPage* Page) {
    ASSERT_EQ(Expected->GetEntryCount(), Page->GetEntryCount());
    EXPECT_EQ(Expected->GetCompressedSize(), Page->GetCompressedSize());
    EXPECT_EQ(Expected->GetKeyCount(), Page->GetKeyCount());
    for (Integer i = 1; i <= Page->GetEntryCount(); ++i) {
      EXPECT_EQ(TBytes(Expected->GetEntry(i), Expected->GetEntry(i) + Expected->EntrySize()),
                TBytes(Page->GetEntry(i), Page->GetEntry(i) + Page->EntrySize()))
          << "entry " << i;
    }
    EXPECT_EQ(Raw(Expected), Raw(Page));
  }
  // A page read back from raw bytes into a fresh page of slot 1.
  TPage* Reload(const TBytes& RawPage) {
    TPage* page = NewPage(ptLeaf);
    page->Clear(1);
    page->LoadFrom(RawPage.data());
    return page;
  }
  static TBytes Key(Integer K, std::initializer_list<Byte> Leading) {
    TBytes key(Leading);
    key.resize(static_cast<size_t>(K), 0);
    return key;
  }
  static TBytes Slice(const TBytes& Raw, size_t From, size_t Count) {
    return TBytes(Raw.begin() + static_cast<std::ptrdiff_t>(From),
                  Raw.begin() + static_cast<std::ptrdiff_t>(From + Count));
  }

  TTestIndexTable table;
  std::unique_ptr<TIndexFile> file;
};

// Keys of 6 bytes in a unique index: A = 41 42 43 0 0 0, B = 41 42 44 45 0 0, C = 41 50 0 0 0 0.
TEST_F(IndexPageTest, LeafEntriesArePackedByTheCompressionKind) {
  const std::vector<TBytes> keys = {Key(6, {0x41, 0x42, 0x43}), Key(6, {0x41, 0x42, 0x44, 0x45}), Key(6, {0x41, 0x50})};
  const struct {
    Byte Compression;
    Integer StoredSize;
    TBytes Entries;  // the packed entries, record numbers 101, 102, 103
  } cases[] = {
      {kCompressNone, 0,
       {0x41, 0x42, 0x43, 0, 0, 0, 101, 0, 0, 0, 0x41, 0x42, 0x44, 0x45, 0, 0, 102, 0, 0, 0, 0x41, 0x50, 0, 0, 0, 0,
        103, 0, 0, 0}},
      // d: 0, 2 (41 42), 1 (41); sizes 11 + 9 + 10.
      {kCompressDuplicates, 30,
       {0, 0x41, 0x42, 0x43, 0, 0, 0, 101, 0, 0, 0, 2, 0x44, 0x45, 0, 0, 102, 0, 0, 0, 1, 0x50, 0, 0, 0, 0, 103, 0, 0,
        0}},
      // t: 3, 2, 4; sizes 8 + 9 + 7.
      {kCompressTrailing, 24,
       {3, 0x41, 0x42, 0x43, 101, 0, 0, 0, 2, 0x41, 0x42, 0x44, 0x45, 102, 0, 0, 0, 4, 0x41, 0x50, 103, 0, 0, 0}},
      // (d, t): (0, 3), (2, 2), (1, 4); sizes 9 + 8 + 7.
      {kCompressBoth, 24,
       {0, 3, 0x41, 0x42, 0x43, 101, 0, 0, 0, 2, 2, 0x44, 0x45, 102, 0, 0, 0, 1, 4, 0x50, 103, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Compression));
    UseIndex(6, true, c.Compression);
    TPage* page = NewPage(ptRootLeaf);
    Append(page, keys);
    EXPECT_EQ(c.StoredSize, page->GetCompressedSize());
    const TBytes raw = Raw(page);
    EXPECT_EQ(ptRootLeaf, raw[0]);
    EXPECT_EQ(3, raw[1] | (raw[2] << 8));
    EXPECT_EQ(c.StoredSize, raw[11] | (raw[12] << 8));
    EXPECT_EQ(c.Entries, Slice(raw, kPageHeaderSize, c.Entries.size()));
    EXPECT_EQ(0, raw[kPageHeaderSize + c.Entries.size()]) << "the rest of the page is zero";

    TPage* back = Reload(raw);
    ASSERT_EQ(3, back->GetEntryCount());
    for (Integer i = 1; i <= 3; ++i) {
      EXPECT_EQ(keys[i - 1], TBytes(back->GetEntry(i), back->GetEntry(i) + 6)) << i;
      EXPECT_EQ(100 + i, back->GetEntryPointer(i));
    }
    EXPECT_EQ(c.StoredSize, back->GetCompressedSize());
  }
}

// In a non-unique index of 10 bytes the last 4 are the RecordID: 41 0 0 0 0 0 | 0 0 0 1. Trailing zeros
// are counted before them (five), and the zeros inside them stay stored.
TEST_F(IndexPageTest, TheUniqueSuffixOfANonUniqueKeyIsNeverCut) {
  const TBytes key = {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const struct {
    Byte Compression;
    TBytes Entry;
  } cases[] = {
      {kCompressTrailing, {5, 0x41, 0, 0, 0, 1, 101, 0, 0, 0}},
      {kCompressBoth, {0, 5, 0x41, 0, 0, 0, 1, 101, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Compression));
    UseIndex(10, false, c.Compression);
    TPage* page = NewPage(ptLeaf);
    Append(page, {key});
    const TBytes raw = Raw(page);
    EXPECT_EQ(c.Entry, Slice(raw, kPageHeaderSize, c.Entry.size()));
    TPage* back = Reload(raw);
    EXPECT_EQ(key, TBytes(back->GetEntry(1), back->GetEntry(1) + 10));
  }
}

// A = 10 0 0 0 0 0, B = 10 20 0 0 0 0, C = 10 20 30 0 0 0 (unique, 6 bytes). Inserting B between A and C
// raises C's d from 1 to 2; removing B again takes it back to 1.
TEST_F(IndexPageTest, InsertsAndDeletesRecompressTheNextEntry) {
  const TBytes A = Key(6, {0x10}), B = Key(6, {0x10, 0x20}), C = Key(6, {0x10, 0x20, 0x30});
  const struct {
    Byte Compression;
    Integer SizeAC, SizeABC;
    Byte DOfCWithA, DOfCWithB;
  } cases[] = {
      // Sizes A 11, C 10 (d 1) -> C 9 (d 2), B 10.
      {kCompressDuplicates, 21, 30, 1, 2},
      // A (0, 5) 7, C (1, 3) 8 -> C (2, 3) 7, B (1, 4) 7.
      {kCompressBoth, 15, 21, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Compression));
    UseIndex(6, true, c.Compression);
    TPage* page = NewPage(ptLeaf);
    Append(page, {A, C});
    EXPECT_EQ(c.SizeAC, page->GetCompressedSize());
    EXPECT_EQ(c.DOfCWithA, page->GetEntryDuplicates(2));

    Integer p = 1;
    page->InsertEntry(B.data(), p);
    ASSERT_EQ(2, p);
    page->SetEntryPointer(p, 7);
    page->UpdateEntryCompression(p, true);
    EXPECT_EQ(c.SizeABC, page->GetCompressedSize());
    EXPECT_EQ(c.DOfCWithB, page->GetEntryDuplicates(3));
    TPage* back = Reload(Raw(page));
    EXPECT_EQ(B, TBytes(back->GetEntry(2), back->GetEntry(2) + 6));
    EXPECT_EQ(C, TBytes(back->GetEntry(3), back->GetEntry(3) + 6));
    EXPECT_EQ(c.SizeABC, back->GetCompressedSize());

    page->UpdateEntryCompression(2, false);
    page->DeleteEntry(p);
    EXPECT_EQ(2, p);
    EXPECT_EQ(c.SizeAC, page->GetCompressedSize());
    EXPECT_EQ(c.DOfCWithA, page->GetEntryDuplicates(2));
    back = Reload(Raw(page));
    ASSERT_EQ(2, back->GetEntryCount());
    EXPECT_EQ(C, TBytes(back->GetEntry(2), back->GetEntry(2) + 6));
    EXPECT_EQ(101, back->GetEntryPointer(1));

    // Removing the first entry leaves C first, stored whole.
    page->UpdateEntryCompression(1, false);
    p = 1;
    page->DeleteEntry(p);
    EXPECT_EQ(0, page->GetEntryDuplicates(1));
    back = Reload(Raw(page));
    EXPECT_EQ(C, TBytes(back->GetEntry(1), back->GetEntry(1) + 6));
  }
}

// The insert of an index operation sets the entry's pointer and count and its compression in the same pass:
// every page must come out as the separate calls leave it, wherever the key goes (first, between, last) and
// with the entry after it compressed anew against it.
TEST_F(IndexPageTest, AnEntryInsertedWithItsPointerMatchesTheSeparateCalls) {
  std::vector<TBytes> keys;
  for (Byte i = 0; i < 6; ++i) {
    keys.push_back({0x30, 0x31, static_cast<Byte>(0x32 + i / 2), static_cast<Byte>(i % 2 == 0 ? 0 : 0x40 + i), 0, 0,
                    0, static_cast<Byte>(2 * i + 2)});
  }
  // Below every key, between two that share 3 bytes, between two that share 2, and after the last.
  const std::vector<std::pair<Integer, TBytes>> inserts = {
      {0, {0x30, 0x30, 0, 0, 0, 0, 0, 1}},
      {1, {0x30, 0x31, 0x32, 0x20, 0, 0, 0, 3}},
      {2, {0x30, 0x31, 0x32, 0x42, 0, 0, 0, 5}},
      {6, {0x30, 0x31, 0x40, 0, 0, 0, 0, 0x20}},
  };
  const auto& cases = kPageKinds;
  for (const auto& c : cases) {
    for (const auto& insert : inserts) {
      SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.Type) << " compression "
                                      << static_cast<int>(c.Compression) << " unique " << c.Unique << " after "
                                      << insert.first);
      UseIndex(8, c.Unique, c.Compression, c.NoStatistics);
      TPage* expected = NewPage(c.Type);
      TPage* page = NewPage(c.Type);
      Append(expected, keys);
      Append(page, keys);
      Integer p = insert.first;
      expected->InsertEntry(insert.second.data(), p);
      expected->SetEntryPointer(p, 77);
      if (expected->IsNode()) expected->SetEntryKeyCount(p, 9);
      expected->UpdateEntryCompression(p, true);
      Integer q = insert.first;
      page->InsertEntry(insert.second.data(), q, 77, 9);
      EXPECT_EQ(p, q);
      ExpectSamePage(expected, page);
    }
  }
}

// A split moves the upper half of a page to a new one in one block: the moved entries must come out as if each
// had been inserted at the end of the new page, the first with no predecessor and every compressed entry's d and
// t, and the stored size, taken against its new neighbour.
TEST_F(IndexPageTest, EntriesAppendedFromAnotherPageMatchTheSameEntriesInsertedOneByOne) {
  // Keys of 8 bytes: shared prefixes of 1 to 5 bytes, zeros before the end, the last 4 bytes unique (0 1 ..).
  std::vector<TBytes> keys;
  for (Byte i = 0; i < 12; ++i) {
    TBytes key = {0x30, 0x31, static_cast<Byte>(0x32 + i / 4), static_cast<Byte>(i % 4 == 0 ? 0 : 0x40 + i), 0, 0,
                  0, static_cast<Byte>(i + 1)};
    keys.push_back(key);
  }
  const auto& cases = kPageKinds;
  for (const auto& c : cases) {
    for (const Integer already : {0, 3}) {  // entries on the page before the append
      for (const Integer first : {1, 6, 12, 13}) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.Type) << " compression "
                                        << static_cast<int>(c.Compression) << " unique " << c.Unique << " already "
                                        << already << " from " << first);
        UseIndex(8, c.Unique, c.Compression, c.NoStatistics);
        TPage* from = NewPage(c.Type);
        Append(from, keys);
        for (Integer i = 1; i <= from->GetEntryCount(); ++i) from->SetEntryKeyCount(i, 20 + i);
        const std::vector<TBytes> before(keys.begin(), keys.begin() + already);
        const std::vector<TBytes> moved(keys.begin() + (first - 1), keys.end());
        // The reference: the same entries inserted at the end one by one, with their pointers and counts.
        TPage* expected = NewPage(c.Type);
        Append(expected, before);
        for (const TBytes& key : moved) {
          Integer p = expected->GetEntryCount();
          expected->InsertEntry(key.data(), p);
          const Integer at = first + (p - already) - 1;
          expected->SetEntryPointer(p, from->GetEntryPointer(at));
          expected->SetEntryKeyCount(p, from->GetEntryKeyCount(at));
          expected->UpdateEntryCompression(p, true);
        }
        TPage* page = NewPage(c.Type);
        Append(page, before);
        page->AppendEntriesFrom(*from, first);

        EXPECT_EQ(12, from->GetEntryCount()) << "the source keeps its entries";
        EXPECT_FALSE(page->IsFull());
        ExpectSamePage(expected, page);
      }
    }
  }
}

TEST_F(IndexPageTest, NodeEntriesCarryChildAndKeyCountUnlessWithoutStatistics) {
  const struct {
    bool NoStatistics;
    TBytes Entry1;
    Int64 Keys, KeysBefore3;
  } cases[] = {
      {false, {0x41, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0}, 12, 7},
      {true, {0x41, 0, 0, 0, 9, 0, 0, 0, 0x42}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NoStatistics);
    UseIndex(4, true, kCompressBoth, c.NoStatistics);
    TPage* page = NewPage(ptRootNode);
    Append(page, {Key(4, {0x41}), Key(4, {0x42}), Key(4, {0x43})});
    EXPECT_EQ(0, page->GetCompressedSize()) << "nodes are never compressed";
    for (Integer i = 1; i <= 3; ++i) {
      page->SetEntryPointer(i, 8 + i);
      page->SetEntryKeyCount(i, 2 + i);
    }
    EXPECT_EQ(c.Keys, page->GetKeyCount());
    EXPECT_EQ(c.KeysBefore3, page->GetKeyCountBefore(3));
    const TBytes raw = Raw(page);
    EXPECT_EQ(c.Entry1, Slice(raw, kPageHeaderSize, c.Entry1.size()));
    TPage* back = Reload(raw);
    EXPECT_EQ(10, back->GetEntryPointer(2));
    EXPECT_EQ(c.Keys, back->GetKeyCount());
  }
}

// A leaf and a node without statistics keep no key counts: setting one leaves every key and pointer as it was
// (their entries lie back to back, the next key where a count would be).
TEST_F(IndexPageTest, KeyCountsWhereNoneAreKeptChangeNoEntry) {
  const struct {
    Byte Type;
    bool NoStatistics;
    Int64 Keys;
  } cases[] = {{ptLeaf, false, 3}, {ptNode, true, 0}};
  const std::vector<TBytes> keys = {Key(4, {0x41}), Key(4, {0x42}), Key(4, {0x43})};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    UseIndex(4, true, kCompressNone, c.NoStatistics);
    TPage* page = NewPage(c.Type);
    Append(page, keys);
    for (Integer i = 1; i <= 3; ++i) page->SetEntryKeyCount(i, 0x7F7F7F7F);
    EXPECT_EQ(c.Keys, page->GetKeyCount());
    TPage* back = Reload(Raw(page));
    for (Integer i = 1; i <= 3; ++i) {
      EXPECT_EQ(keys[static_cast<size_t>(i - 1)], TBytes(back->GetEntry(i), back->GetEntry(i) + 4)) << i;
      EXPECT_EQ(100 + i, back->GetEntryPointer(i)) << i;
    }
  }
}

// A node's entries take 8 bytes after the key (child and count), a compressed leaf's 6 (record, d, t): a page
// turned from one into the other keeps each entry's key and pointer.
TEST_F(IndexPageTest, APageTurnedFromNodeToLeafKeepsItsKeysAndPointers) {
  const std::vector<TBytes> keys = {Key(4, {0x41}), Key(4, {0x41, 0x42}), Key(4, {0x43})};
  for (Byte compression : {kCompressNone, kCompressDuplicates}) {
    SCOPED_TRACE(static_cast<int>(compression));
    UseIndex(4, true, compression);
    TPage* page = NewPage(ptNode);
    Append(page, keys);
    page->SetEntryKeyCount(2, 5);
    page->SetPageType(ptLeaf);
    TPage* back = Reload(Raw(page));
    ASSERT_EQ(ptLeaf, back->GetPageType());
    for (Integer i = 1; i <= 3; ++i) {
      EXPECT_EQ(keys[static_cast<size_t>(i - 1)], TBytes(back->GetEntry(i), back->GetEntry(i) + 4)) << i;
      EXPECT_EQ(100 + i, back->GetEntryPointer(i)) << i;
    }
    page->SetPageType(ptNode);
    EXPECT_EQ(102, page->GetEntryPointer(2));
    EXPECT_EQ(keys[1], TBytes(page->GetEntry(2), page->GetEntry(2) + 4));
    EXPECT_EQ(0, page->GetEntryKeyCount(2)) << "a count starts at zero";
  }
}

// Page data size 4096 - 13 = 4083 bytes; a 10-byte key takes 18 bytes in a node with statistics, 14 without
// and 14 in an uncompressed leaf.
TEST_F(IndexPageTest, CapacityFollowsTheEntrySize) {
  const struct {
    Byte Type;
    bool NoStatistics;
    Integer Max;
  } cases[] = {{ptNode, false, 226}, {ptNode, true, 291}, {ptLeaf, false, 291}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Max);
    UseIndex(10, true, kCompressNone, c.NoStatistics);
    TPage* page = NewPage(c.Type);
    EXPECT_EQ(c.Max, page->GetMaxEntries());
    page->SetEntryCount(static_cast<Word>(c.Max));
    EXPECT_FALSE(page->IsFull());
    page->SetEntryCount(static_cast<Word>(c.Max + 1));
    EXPECT_TRUE(page->IsFull());
    EXPECT_THROW(Raw(page), EEngineError) << "an overfull page is never written past its end";
  }
}

TEST_F(IndexPageTest, ACompressedLeafIsFullByItsStoredSize) {
  UseIndex(6, true, kCompressDuplicates);
  TPage* page = NewPage(ptLeaf);
  // Every key after the first repeats 5 of its 6 bytes: 11 bytes, then 6 bytes per entry.
  std::vector<TBytes> keys;
  for (Integer i = 0; i < 679; ++i) keys.push_back(Key(6, {1, 2, 3, 4, 5, static_cast<Byte>(i % 250)}));
  keys[0] = Key(6, {1, 2, 3, 4, 5, 0});
  Append(page, keys);
  EXPECT_EQ(11 + 678 * 6, page->GetCompressedSize());  // 4079 of 4083
  EXPECT_FALSE(page->IsFull());
  Append(page, {Key(6, {1, 2, 3, 4, 5, 9})});
  EXPECT_TRUE(page->IsFull());
}

TEST_F(IndexPageTest, ADamagedPageIsRefusedNotExpanded) {
  UseIndex(6, true, kCompressBoth);
  TPage* page = NewPage(ptLeaf);
  Append(page, {Key(6, {0x41, 0x42}), Key(6, {0x41, 0x43})});
  const TBytes good = Raw(page);  // entries (0, 4) 41 42 | (1, 4) 43
  const struct {
    const char* Damage;
    size_t At;
    Byte Value;
  } cases[] = {
      {"d above the key length", kPageHeaderSize + 8, 7},
      {"t above the key length", kPageHeaderSize + 1, 7},
      {"d + t above the key length", kPageHeaderSize + 8, 3},
      {"first entry with a d", kPageHeaderSize, 1},
      {"more entries than the page holds", 2, 0xFF},
      {"unknown page type", 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Damage);
    TBytes raw = good;
    raw[c.At] = c.Value;
    TPage* target = NewPage(ptLeaf);
    target->Clear(1);
    try {
      target->LoadFrom(raw.data());
      ADD_FAILURE() << "loaded";
    } catch (const EEngineError& e) {
      EXPECT_EQ(kIndexBuffersCorruptCode, e.ErrorCode());
      EXPECT_EQ("Kokyaku", e.Info().TableName);
    }
  }
}

// 4083 bytes hold 408 entries of a 6-byte key in an uncompressed leaf (10 bytes each), 292 in a node (14).
TEST_F(IndexPageTest, AnUncompressedPageWithMoreEntriesThanItHoldsIsRefused) {
  const struct {
    Byte Type;
    Word Count;
    bool Refused;
  } cases[] = {{ptLeaf, 408, false}, {ptLeaf, 409, true}, {ptNode, 291, false}, {ptNode, 292, true}};
  UseIndex(6, true, kCompressNone);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    TPage* page = NewPage(c.Type);
    Append(page, {Key(6, {0x41})});
    TBytes raw = Raw(page);
    raw[1] = static_cast<Byte>(c.Count & 0xFF);
    raw[2] = static_cast<Byte>(c.Count >> 8);
    TPage* target = NewPage(ptLeaf);
    target->Clear(1);
    if (c.Refused) {
      EXPECT_THROW(target->LoadFrom(raw.data()), EEngineError);
    } else {
      target->LoadFrom(raw.data());
      EXPECT_EQ(c.Count, target->GetEntryCount());
      EXPECT_EQ(101, target->GetEntryPointer(1));
    }
  }
}

TEST_F(IndexPageTest, AnEncryptedPageIsEncipheredAsAWholeAndReadsBack) {
  table.SetPassword("himitsu");
  UseIndex(6, true, kCompressNone);
  TPage* page = NewPage(ptRootLeaf);
  Append(page, {Key(6, {0x41, 0x42, 0x43})});
  const TBytes raw = Raw(page);
  TBytes plain = raw;
  BlowfishDecryptUnit(table.Cipher, plain.data(), table.PageSize);
  EXPECT_EQ(ptRootLeaf, plain[0]);
  EXPECT_EQ(TBytes({0x41, 0x42, 0x43}), Slice(plain, kPageHeaderSize, 3));
  EXPECT_NE(plain, raw);
  TPage* back = Reload(raw);
  EXPECT_EQ(Key(6, {0x41, 0x42, 0x43}), TBytes(back->GetEntry(1), back->GetEntry(1) + 6));
}

TEST_F(IndexPageTest, ARawPageKeepsItsDataBytes) {
  UseIndex(6, true, kCompressBoth);
  TPage* page = NewPage(ptRaw);
  page->ResetSize();
  ASSERT_EQ(table.PageSize - kPageHeaderSize, page->DataSize());
  page->Data()[0] = 7;
  page->Data()[page->DataSize() - 1] = 9;
  page->SetNextPage(12);
  const TBytes raw = Raw(page);
  EXPECT_EQ(7, raw[kPageHeaderSize]);
  EXPECT_EQ(9, raw.back());
  EXPECT_EQ(12, raw[7]);
  TPage* back = Reload(raw);
  EXPECT_EQ(ptRaw, back->GetPageType());
  EXPECT_EQ(9, back->Data()[back->DataSize() - 1]);
}

TEST_F(IndexPageTest, PagesGoThroughTheFileAndComeBack) {
  UseIndex(6, true, kCompressBoth);
  TPage* page = NewPage(ptRootLeaf);
  const Integer number = page->Number();
  Append(page, {Key(6, {0x41}), Key(6, {0x41, 0x42})});
  page->SetNextPage(5);
  page->Unpin();
  ASSERT_TRUE(file->WriteModifiedBuffers(false));
  file->FreeBuffers();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 1, buffer, kReadNoDirection, false, number));
  TPage* back = static_cast<TPage*>(buffer);
  EXPECT_EQ(2, back->GetEntryCount());
  EXPECT_EQ(5, back->GetNextPage());
  EXPECT_EQ(Key(6, {0x41, 0x42}), TBytes(back->GetEntry(2), back->GetEntry(2) + 6));
  ReleaseBuffer(nullptr, back);
}

}  // namespace
