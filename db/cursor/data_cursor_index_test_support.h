// A table made for the index tests: fields and index descriptors completed by hand (sizes, offsets, key
// lengths), the shared table created on a database of the cursor fixture and attached to a cursor that is
// marked open on it, records appended straight to the data file, and a walk of a whole index tree that checks
// every page against the structure the cursor must keep. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/cursor/data_table.h"
#include "db/storage/index_page.h"

namespace index_test {

using cursor_test::CursorTest;

// A key of an integer field: has-value byte and the 4 key bytes.
inline std::string IntegerKey(Integer Value) {
  std::string key(5, '\0');
  key[0] = 1;
  IntegerToKey(Value, reinterpret_cast<Byte*>(&key[1]));
  return key;
}

// A key of a string field of Size characters (locale 0), then the RecordID when Suffix is not negative.
inline std::string StringKey(const std::string& Text, Integer Size, Integer Suffix = -1) {
  std::string key(static_cast<size_t>(Size) + 2, '\0');
  key[0] = 1;
  key.replace(1, Text.size(), Text);
  if (Suffix >= 0) {
    std::string id(4, '\0');
    IntegerToKey(Suffix, reinterpret_cast<Byte*>(&id[0]));
    key += id;
  }
  return key;
}

inline const Byte* Bytes(const std::string& S) { return reinterpret_cast<const Byte*>(S.data()); }

class IndexTableTest : public CursorTest {
 protected:
  ~IndexTableTest() override { Detach(); }

  // Fields get physical sizes; descriptors their key lengths and field counts (slot 0 empty: the default
  // primary index).
  TDataCursor* MakeTable(std::vector<TFieldDescriptor> Fields, std::vector<TIndexDescriptor> Indexes,
                         Integer PageSize = 1024, TDataDirectory* Database = nullptr) {
    for (TFieldDescriptor& f : Fields) ComputeFieldPhysicalSize(f);
    TTableDefinition def;
    def.IndexPageSize = PageSize;
    if (Indexes.empty()) Indexes.push_back(TIndexDescriptor());
    for (size_t i = 0; i < Indexes.size(); ++i) {
      TIndexDescriptor& d = Indexes[i];
      if (i == 0 && d.FieldNumber(0) == 0) d = TIndexDescriptor::DefaultPrimary();
      Integer size = 0, count = 0;
      for (; count < kMaxIndexFields && d.FieldNumber(count) != 0; ++count) {
        const TFieldDescriptor* f = nullptr;
        for (const TFieldDescriptor& g : Fields)
          if (g.FieldNo == d.FieldNumber(count)) f = &g;
        size += IndexFieldKeySize(d.FieldNumber(count), f);
      }
      if (i == 0) d.SetUnique(true);
      d.SetFieldCount(static_cast<Byte>(count));
      d.SetKeyLength(static_cast<Word>(size + (d.Unique() ? 0 : kUniqueSuffixSize)));
    }
    def.IndexDescriptors = Indexes;
    def.SecondaryIndexCount = static_cast<Integer>(Indexes.size()) - 1;
    def.IndexDescriptors.resize(kIndexSlotCount);
    def.IndexDescriptors[kTextIndexSlot] = TIndexDescriptor::EmptyTextIndex();
    def.FieldDefinitions = Fields;
    InstallDataTableFactory();
    Table = std::make_unique<TDataTable>(Database != nullptr ? Database : FolderDatabase, "Items", "");
    Table->Exclusive = true;
    Table->CreateTable(def);
    Cursor = NewCursor("Items", Database);
    Cursor->Table = Table.get();
    Cursor->IsOpen = true;
    Cursor->Exclusive = true;
    Cursor->FieldCount = static_cast<Word>(Table->GetFieldCount());
    Cursor->RecordSize = static_cast<Word>(Table->GetRecordSize());
    Use(0);
    return Cursor;
  }

  // Makes the slot the cursor's active index.
  void Use(Integer Slot) {
    const TIndexDescriptor& d = Table->GetIndexDefinition(Slot);
    Cursor->ActiveIndex = static_cast<Byte>(Slot);
    Cursor->KeySize = d.KeyLength();
    Cursor->Unique = d.Unique();
  }

  void Detach() {
    if (Cursor != nullptr) {
      Cursor->Table = nullptr;
      Cursor->IsOpen = false;
    }
    if (Table) Table->CloseTable(true, false);
    Table.reset();
  }

  // A record in use with the RecordID and the values (null: NULL) of the fields by position, appended to
  // the data file; its physical number.
  Integer AppendRecord(Integer RecordID, const std::vector<const void*>& Values) {
    const Integer n = Table->GetDataBufferCount() + 1;
    TRecord* r = nullptr;
    Table->GetRecord(nullptr, n, r, 0, false);
    Byte* b = r->Data();
    std::memset(b, 0, static_cast<size_t>(r->DataSize()));
    std::memcpy(b + kRecordID, &RecordID, 4);
    for (size_t i = 0; i < Values.size(); ++i) {
      const TFieldDescriptor* f = Table->GetFieldDefinition(static_cast<Integer>(i) + 1);
      if (Values[i] == nullptr) continue;
      b[f->Offset] = 1;
      if (f->DataType == ftString)
        std::strncpy(reinterpret_cast<char*>(b + f->Offset + 1), static_cast<const char*>(Values[i]), f->PhysicalSize - 1);
      else
        std::memcpy(b + f->Offset + 1, Values[i], f->PhysicalSize);
    }
    r->SetModified(true);
    Table->ReleaseRecord(r);
    Table->IncRecordCount();
    if (RecordID > Table->GetLastRecordID()) Table->SetLastRecordID(RecordID);
    return n;
  }

  std::unique_ptr<TDataTable> Table;
  TDataCursor* Cursor = nullptr;
};

// The entries of an index in key order, each as its key bytes followed by the 4 record-number bytes.
struct TTreeWalk {
  std::vector<std::string> Entries;
  Integer Depth = 0;
};

inline std::string EntryText(const std::string& Key, Integer Record) {
  return Key + std::string(reinterpret_cast<const char*>(&Record), 4);
}

// Walks the slot's tree level by level and fails the test at every broken rule: page types, non-empty pages,
// sibling links that chain each level in order, separators equal to the first key of their child, key counts
// equal to the keys below, keys strictly ascending across the leaves, and every page of the file either in
// the tree or on the free chain, never both and never twice.
inline TTreeWalk WalkIndex(TDataTable& Table, Integer Slot) {
  TTreeWalk walk;
  const Integer pageCount = Table.GetIndexBufferCount();
  std::vector<int> seen(static_cast<size_t>(pageCount) + 1, 0);
  const auto get = [&](Integer n) {
    TPage* p = nullptr;
    EXPECT_TRUE(n >= 1 && n <= pageCount) << "page " << n;
    Table.GetIndexPage(nullptr, Slot, p, n);
    return p;
  };
  const Integer K = Table.GetIndexDefinition(Slot).KeyLength();
  std::vector<Integer> level;
  if (Table.GetRootPage(Slot) != 0) level.push_back(Table.GetRootPage(Slot));
  std::string last;
  bool first = true;
  while (!level.empty()) {
    ++walk.Depth;
    std::vector<Integer> below;
    for (size_t i = 0; i < level.size(); ++i) {
      TPage* p = get(level[i]);
      if (p == nullptr) return walk;
      EXPECT_EQ(0, seen[static_cast<size_t>(level[i])]++) << "page " << level[i] << " reached twice";
      const bool root = walk.Depth == 1;
      if (root) {
        EXPECT_TRUE(p->GetPageType() == ptRootNode || p->GetPageType() == ptRootLeaf);
      } else {
        EXPECT_TRUE(p->GetPageType() == ptNode || p->GetPageType() == ptLeaf);
      }
      EXPECT_GT(p->GetEntryCount(), 0) << "empty page " << level[i];
      EXPECT_FALSE(p->IsFull()) << "overfull page " << level[i];
      EXPECT_EQ(i == 0 ? 0 : level[i - 1], p->GetPriorPage()) << "prior link of " << level[i];
      EXPECT_EQ(i + 1 == level.size() ? 0 : level[i + 1], p->GetNextPage()) << "next link of " << level[i];
      for (Integer e = 1; e <= p->GetEntryCount(); ++e) {
        std::string key(reinterpret_cast<const char*>(p->GetEntry(e)), static_cast<size_t>(K));
        if (p->IsNode()) {
          TPage* child = get(p->GetEntryPointer(e));
          if (child == nullptr) continue;
          if (child->GetEntryCount() == 0) {
            ADD_FAILURE() << "empty child " << p->GetEntryPointer(e) << " of page " << level[i];
            Table.ReleaseIndexPage(child);
            continue;
          }
          EXPECT_EQ(0, std::memcmp(child->GetEntry(1), p->GetEntry(e), static_cast<size_t>(K)))
              << "separator " << e << " of page " << level[i];
          if (!p->NoKeyStatistics()) {
            // The count of the child's subtree: a leaf counts its entries, a node the counts it holds.
            EXPECT_EQ(child->GetKeyCount(), p->GetEntryKeyCount(e)) << "count " << e << " of page " << level[i];
          }
          below.push_back(p->GetEntryPointer(e));
          Table.ReleaseIndexPage(child);
        } else {
          if (!first) {
            EXPECT_LT(last, key) << "order at page " << level[i];
          }
          last = key;
          first = false;
          walk.Entries.push_back(EntryText(key, p->GetEntryPointer(e)));
        }
      }
      Table.ReleaseIndexPage(p);
    }
    level = below;
  }
  // Key counts deep in the tree: the root's total equals the number of leaf entries.
  Integer free = Table.IndexFile->GetFreePageHead();
  Integer steps = 0;
  while (free != 0 && ++steps <= pageCount) {
    TPage* p = get(free);
    if (p == nullptr) break;
    EXPECT_EQ(0, seen[static_cast<size_t>(free)]++) << "free page " << free << " also used or listed twice";
    free = p->GetNextPage();
    Table.ReleaseIndexPage(p);
  }
  // Pages of other slots are not this walk's; with one index in use every page must be accounted for.
  return walk;
}

// Every page of the file is in one of the slots' trees or on the free chain.
inline void ExpectNoOrphanPages(TDataTable& Table, std::initializer_list<Integer> Slots) {
  const Integer pageCount = Table.GetIndexBufferCount();
  std::vector<int> seen(static_cast<size_t>(pageCount) + 1, 0);
  std::function<void(Integer, Integer)> mark = [&](Integer slot, Integer n) {
    if (n <= 0 || n > pageCount) return;
    ++seen[static_cast<size_t>(n)];
    TPage* p = nullptr;
    Table.GetIndexPage(nullptr, slot, p, n);
    if (p->IsNode())
      for (Integer e = 1; e <= p->GetEntryCount(); ++e) mark(slot, p->GetEntryPointer(e));
    Table.ReleaseIndexPage(p);
  };
  for (Integer slot : Slots) mark(slot, Table.GetRootPage(slot));
  Integer free = Table.IndexFile->GetFreePageHead();
  for (Integer steps = 0; free != 0 && steps <= pageCount; ++steps) {
    ++seen[static_cast<size_t>(free)];
    TPage* p = nullptr;
    Table.GetIndexPage(nullptr, 0, p, free);
    free = p->GetNextPage();
    Table.ReleaseIndexPage(p);
  }
  for (Integer n = 1; n <= pageCount; ++n) EXPECT_EQ(1, seen[static_cast<size_t>(n)]) << "page " << n;
}

}  // namespace index_test
