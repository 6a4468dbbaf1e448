// TDataCursor: the B-trees of the active index: key insertion with page splits, key deletion with merges and
// rebalancing of node pages, the upkeep of separator keys and subtree key counts, searches for whole keys,
// subtree verification and the marking of key ranges in record bitmaps.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/engine_errors.h"
#include "db/storage/index_page.h"
#include "db/storage/records_bitmap.h"

namespace {

[[noreturn]] void RaiseIndexError(TDataCursor& Cursor, Word Code, const AnsiString& IndexName = "",
                                  const AnsiString& FieldName = "");

// One level of a descent: the page and the entry chosen in it.
// Left unset until the descent reaches its level: a tree object is made several times a post.
struct TLevel {
  Integer Page;
  Integer Entry;
};

// The B-tree of the cursor's active index for one operation. Every page it reads stays pinned until the tree
// object goes, so the pages of the path and their siblings can be changed together. The descent keeps the
// page of each level itself; the cursor's path gets, per level, the entry and the parent page.
class TIndexTree {
 public:
  explicit TIndexTree(TDataCursor& Cursor);
  ~TIndexTree();
  TIndexTree(const TIndexTree&) = delete;
  TIndexTree& operator=(const TIndexTree&) = delete;

  Integer Compare(const Byte* A, const Byte* B) const;
  TPage* Page(Integer Number);
  // Whether the key is in the index; the path leads to it (or to where it would be).
  bool Find(const Byte* Key);
  // With AfterLast the descent tries each page's last entry before its binary search: one comparison a level
  // where the key goes after every key of the index (an ascending key), the same place either way.
  void Insert(const Byte* Key, Integer Pointer, bool AfterLast = false);
  // Insert along the path a Find of the same key took, the index unchanged since: no descent. False, changing
  // nothing, when the path does not fit the tree as it is.
  bool InsertOnPath(const Byte* Key, Integer Pointer, const std::vector<Integer>& Pages,
                    const std::vector<Integer>& Entries);
  // The path of the last Find, level by level.
  void KeepPath(std::vector<Integer>& Pages, std::vector<Integer>& Entries) const;
  // Where the path of the last Insert ends: the leaf, the entry and the keys before it.
  TDataCursor::TKeyPlace Place();
  // REQUIRES: Find(Key) was true.
  void Delete(const Byte* Key);
  bool EntryExists(const Byte* Key, Integer RecordNo);
  bool VerifySubtree(Integer Number, const Byte* Separator, Integer Depth_, Int64& Count);
  void FreeSubtree(Integer Number, Integer Depth_);

 private:
  TPage* NewPage(Byte PageType);
  void FreePage(TPage* Page);
  void Unlink(TPage* Page);
  Integer SearchPage(const TPage* Page, const Byte* Key, bool LastFirst = false) const;
  void Descend(const Byte* Key, bool Counting, Integer Delta, bool LastFirst = false);
  bool DescendToLast(const Byte* Key, bool Counting, Integer Delta);
  void WritePath();
  void CopyEntryAfter(TPage* To, Integer After, const TPage* From, Integer I);
  void RemoveEntry(TPage* Page, Integer I);
  void UpdateParentKey(Integer Level);
  void InsertIntoPage(Integer Level, const Byte* Key, Integer KeyCount, Integer Pointer);
  void SplitPage(Integer Level);
  void RemoveFromPage(Integer Level);

  TDataCursor& C;
  Integer Slot;
  Integer K;
  // The levels 1 to Depth of the path; level 0 stands for none.
  std::array<TLevel, kMaxPathDepth + 2> Levels;
  Integer Depth = 0;
  // The pages pinned so far: most operations pin a few per level, held without a heap allocation.
  void Pin(TPage* Page);
  std::array<TPage*, 32> FPinned;  // the first FPinnedCount
  size_t FPinnedCount = 0;
  std::vector<TPage*> FMorePinned;
};

// ---- TIndexTree ----

TIndexTree::TIndexTree(TDataCursor& Cursor)
    : C(Cursor),
      Slot(Cursor.ActiveIndex),
      K(Cursor.Table->GetIndexDefinition(Cursor.ActiveIndex).KeyLength()) {
  Levels[0] = {0, 0};
  if (Slot >= kIndexSlotCount || K <= 0) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
}

TIndexTree::~TIndexTree() {
  // What ReleaseIndexPage does, without its call for each page.
  for (size_t i = 0; i < FPinnedCount; ++i) FPinned[i]->Unpin();
  for (TPage* page : FMorePinned) page->Unpin();
}

void TIndexTree::Pin(TPage* Page) {
  if (FPinnedCount < FPinned.size()) {
    FPinned[FPinnedCount++] = Page;
  } else {
    FMorePinned.push_back(Page);
  }
}

Integer TIndexTree::Compare(const Byte* A, const Byte* B) const { return C.CompareKeys(A, B, K); }

TPage* TIndexTree::Page(Integer Number) {
  if (Number <= 0 || Number > C.Table->GetIndexBufferCount()) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  // A page this operation holds already is the one the cache has under its number: a pinned page is neither
  // reused nor dropped, and nothing here checks the file for changes. The insert comes back to the leaf its
  // descent found, a split to the parents above it.
  for (size_t i = FPinnedCount; i > 0; --i) {
    if (FPinned[i - 1]->Number() == Number) return FPinned[i - 1];
  }
  // A page the cache holds is taken without the read's checks, which only a miss needs.
  TPage* page = static_cast<TPage*>(C.Table->IndexFile->PinCached(Number));
  if (page == nullptr) C.Table->GetIndexPage(nullptr, Slot, page, Number);
  if (page == nullptr) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  Pin(page);
  return page;
}

TPage* TIndexTree::NewPage(Byte PageType) {
  TIndexFile& file = *C.Table->IndexFile;
  const Integer head = file.GetFreePageHead();
  const Integer number = file.GetFreePageNumber();
  TPage* page = nullptr;
  C.Table->GetIndexPage(nullptr, Slot, page, number);
  if (page == nullptr) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  Pin(page);
  // A free page's next link continues the chain.
  if (head != 0) file.SetFreePageHead(page->GetNextPage());
  page->Clear(Slot);
  page->SetPageType(PageType);
  page->SetModified(true);
  return page;
}

void TIndexTree::FreePage(TPage* Page) {
  TIndexFile& file = *C.Table->IndexFile;
  Page->SetEntryCount(0);
  Page->SetPriorPage(0);
  Page->SetNextPage(file.GetFreePageHead());
  Page->SetModified(true);
  file.SetFreePageHead(Page->Number());
}

Integer TIndexTree::SearchPage(const TPage* Page, const Byte* Key, bool LastFirst) const {
  // The last entry not above the key, 0 when the key is below every entry.
  Integer low = 1;
  Integer high = Page->GetEntryCount();
  if (LastFirst && high > 0) {
    if (Compare(Page->GetEntry(high), Key) <= 0) return high;
    --high;  // the last entry is above the key: the answer is among the others
  }
  Integer found = 0;
  while (low <= high) {
    const Integer mid = (low + high) / 2;
    if (Compare(Page->GetEntry(mid), Key) <= 0) {
      found = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

void TIndexTree::WritePath() {
  C.PathDepth = static_cast<Byte>(std::max<Integer>(Depth, 1));
  for (Integer level = 1; level <= Depth; ++level) {
    C.PathPages[static_cast<size_t>(level)] = level > 1 ? Levels[static_cast<size_t>(level - 1)].Page : 0;
    C.PathEntries[static_cast<size_t>(level)] = Levels[static_cast<size_t>(level)].Entry;
  }
}

// The path along every page's last entry, taken when the key is not below the last leaf's last entry: a
// separator is the first key of its child, so no node's last separator on the way is above that entry, and the
// descent that looks at each page's last entry first takes the same path after one comparison at the leaf
// instead of one a level. False, with no count changed, when the key is below that entry.
bool TIndexTree::DescendToLast(const Byte* Key, bool Counting, Integer Delta) {
  std::array<TPage*, kMaxPathDepth + 2> pages;
  Depth = 1;
  Integer number = C.Table->GetRootPage(Slot);
  for (;;) {
    TPage* page = Page(number);
    const Integer count = page->GetEntryCount();
    if (count == 0 || (!page->IsNode() && !page->IsLeaf())) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
    pages[static_cast<size_t>(Depth)] = page;
    Levels[static_cast<size_t>(Depth)] = {number, count};
    if (page->IsLeaf()) {
      if (Compare(page->GetEntry(count), Key) > 0) return false;
      break;
    }
    number = page->GetEntryPointer(count);
    if (++Depth > kMaxPathDepth) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  }
  if (Counting) {
    for (Integer level = 1; level < Depth; ++level) {
      TPage* page = pages[static_cast<size_t>(level)];
      const Integer entry = Levels[static_cast<size_t>(level)].Entry;
      if (Delta > 0) page->IncEntryKeyCount(entry);
      if (Delta < 0) page->DecEntryKeyCount(entry);
    }
  }
  return true;
}

void TIndexTree::Descend(const Byte* Key, bool Counting, Integer Delta, bool LastFirst) {
  if (LastFirst && DescendToLast(Key, Counting, Delta)) return;
  Depth = 1;
  Integer number = C.Table->GetRootPage(Slot);
  for (;;) {
    TPage* page = Page(number);
    if (page->GetEntryCount() == 0 || (!page->IsNode() && !page->IsLeaf()))
      RaiseIndexError(C, ROVADA_INDEXCORRUPT);
    Integer entry = SearchPage(page, Key, LastFirst);
    TLevel& level = Levels[static_cast<size_t>(Depth)];
    level.Page = number;
    if (page->IsLeaf()) {
      level.Entry = entry;
      return;
    }
    // Below every separator: the key belongs to the first child.
    if (entry == 0) entry = 1;
    level.Entry = entry;
    if (Counting) {
      if (Delta > 0) page->IncEntryKeyCount(entry);
      if (Delta < 0) page->DecEntryKeyCount(entry);
    }
    number = page->GetEntryPointer(entry);
    if (++Depth > kMaxPathDepth) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  }
}

bool TIndexTree::Find(const Byte* Key) {
  if (C.Table->GetRootPage(Slot) == 0) {
    Depth = 0;
    return false;
  }
  Descend(Key, false, 0);
  WritePath();
  const TLevel& leaf = Levels[static_cast<size_t>(Depth)];
  if (leaf.Entry == 0) return false;
  return Compare(Page(leaf.Page)->GetEntry(leaf.Entry), Key) == 0;
}

void TIndexTree::Insert(const Byte* Key, Integer Pointer, bool AfterLast) {
  const Integer root = C.Table->GetRootPage(Slot);
  if (root == 0) {
    TPage* page = NewPage(ptRootLeaf);
    Integer p = 0;
    page->InsertEntry(Key, p);
    page->SetEntryPointer(p, Pointer);
    page->UpdateEntryCompression(p, true);
    C.Table->SetRootPage(Slot, page->Number());
    Depth = 1;
    Levels[1] = {page->Number(), 1};
    WritePath();
    return;
  }
  Descend(Key, true, 1, AfterLast);
  InsertIntoPage(Depth, Key, 0, Pointer);
  WritePath();
}

void TIndexTree::KeepPath(std::vector<Integer>& Pages, std::vector<Integer>& Entries) const {
  Pages.clear();
  Entries.clear();
  for (Integer level = 1; level <= Depth; ++level) {
    Pages.push_back(Levels[static_cast<size_t>(level)].Page);
    Entries.push_back(Levels[static_cast<size_t>(level)].Entry);
  }
}

bool TIndexTree::InsertOnPath(const Byte* Key, Integer Pointer, const std::vector<Integer>& Pages,
                              const std::vector<Integer>& Entries) {
  const Integer depth = static_cast<Integer>(Pages.size());
  if (depth < 1 || depth > kMaxPathDepth || Entries.size() != Pages.size() ||
      Pages[0] != C.Table->GetRootPage(Slot))
    return false;
  // The pages must still be what the search met: nodes down to a leaf, each entry within its page.
  std::array<TPage*, kMaxPathDepth> pages;
  for (Integer level = 1; level <= depth; ++level) {
    TPage* page = Page(Pages[static_cast<size_t>(level - 1)]);
    const Integer entry = Entries[static_cast<size_t>(level - 1)];
    const bool leafLevel = level == depth;
    if (page->GetEntryCount() == 0 || (leafLevel ? !page->IsLeaf() : !page->IsNode()) ||
        entry < (leafLevel ? 0 : 1) || entry > page->GetEntryCount())
      return false;
    pages[static_cast<size_t>(level - 1)] = page;
  }
  Depth = depth;
  for (Integer level = 1; level <= depth; ++level) {
    TLevel& at = Levels[static_cast<size_t>(level)];
    at.Page = Pages[static_cast<size_t>(level - 1)];
    at.Entry = Entries[static_cast<size_t>(level - 1)];
    // As the insert's own descent counts the new key on the way down.
    if (level < depth) pages[static_cast<size_t>(level - 1)]->IncEntryKeyCount(at.Entry);
  }
  InsertIntoPage(Depth, Key, 0, Pointer);
  WritePath();
  return true;
}

TDataCursor::TKeyPlace TIndexTree::Place() {
  TDataCursor::TKeyPlace place;
  if (Depth < 1) return place;
  // The path follows the inserted entry through the splits, and the counts on it are up to date.
  Int64 before = 0;
  for (Integer level = 1; level <= Depth; ++level) {
    const TLevel& at = Levels[static_cast<size_t>(level)];
    before += Page(at.Page)->GetKeyCountBefore(at.Entry);
  }
  const TLevel& leaf = Levels[static_cast<size_t>(Depth)];
  place.Page = leaf.Page;
  place.Entry = leaf.Entry;
  place.Logical = static_cast<Integer>(before + 1);
  return place;
}

void TIndexTree::CopyEntryAfter(TPage* To, Integer After, const TPage* From, Integer I) {
  Integer p = After;
  To->InsertEntry(From->GetEntry(I), p);
  To->SetEntryPointer(p, From->GetEntryPointer(I));
  if (To->IsNode()) To->SetEntryKeyCount(p, From->GetEntryKeyCount(I));
  To->UpdateEntryCompression(p, true);
}

void TIndexTree::RemoveEntry(TPage* Page, Integer I) {
  Page->UpdateEntryCompression(I, false);
  Page->DeleteEntry(I);
}

void TIndexTree::UpdateParentKey(Integer Level) {
  while (Level > 1 && Levels[static_cast<size_t>(Level)].Entry == 1) {
    TPage* page = Page(Levels[static_cast<size_t>(Level)].Page);
    if (page->GetEntryCount() == 0) return;
    const TLevel& parent = Levels[static_cast<size_t>(Level - 1)];
    Page(parent.Page)->SetEntryKey(parent.Entry, page->GetEntry(1));
    --Level;
  }
}

void TIndexTree::InsertIntoPage(Integer Level, const Byte* Key, Integer KeyCount, Integer Pointer) {
  TLevel& level = Levels[static_cast<size_t>(Level)];
  TPage* page = Page(level.Page);
  Integer p = level.Entry;
  page->InsertEntry(Key, p, Pointer, KeyCount);
  level.Entry = p;
  if (p == 1) UpdateParentKey(Level);
  if (!page->IsFull()) return;
  SplitPage(Level);
}

void TIndexTree::SplitPage(Integer Level) {
  TLevel& level = Levels[static_cast<size_t>(Level)];
  TPage* full = Page(level.Page);
  const bool wasRoot = full->GetPageType() == ptRootNode || full->GetPageType() == ptRootLeaf;
  const Byte type = full->IsNode() ? ptNode : ptLeaf;
  full->SetPageType(type);
  TPage* added = NewPage(type);

  const Integer count = full->GetEntryCount();
  const Integer keep = count - count / 2;
  added->AppendEntriesFrom(*full, keep + 1);
  full->SetEntryCount(static_cast<Word>(keep));
  full->RecalcCompressedSize();

  added->SetPriorPage(full->Number());
  added->SetNextPage(full->GetNextPage());
  if (full->GetNextPage() != 0) Page(full->GetNextPage())->SetPriorPage(added->Number());
  full->SetNextPage(added->Number());
  full->SetModified(true);
  added->RecalcCompressedSize();

  if (full->IsCompressedLeaf()) {
    const Integer dataSize = C.Table->GetIndexPageSize() - kPageHeaderSize;
    if (full->GetCompressedSize() > dataSize) {
      while (full->GetCompressedSize() > dataSize && full->GetEntryCount() > 1) {
        const Integer last = full->GetEntryCount();
        CopyEntryAfter(added, 0, full, last);
        RemoveEntry(full, last);
      }
    } else {
      while (added->GetCompressedSize() > dataSize && added->GetEntryCount() > 1) {
        CopyEntryAfter(full, full->GetEntryCount(), added, 1);
        RemoveEntry(added, 1);
      }
    }
    if (full->GetCompressedSize() > dataSize || added->GetCompressedSize() > dataSize)
      RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  }
  // Keep the path on the inserted entry when it moved to the new page.
  const bool movedRight = level.Entry > full->GetEntryCount();
  if (movedRight) level.Entry -= full->GetEntryCount();

  std::vector<Byte> fullKey(full->GetEntry(1), full->GetEntry(1) + K);
  std::vector<Byte> addedKey(added->GetEntry(1), added->GetEntry(1) + K);
  if (wasRoot) {
    if (Level != 1) RaiseIndexError(C, ROVADA_TABLEFULL);
    TPage* root = NewPage(ptRootNode);
    Integer p = 0;
    root->InsertEntry(fullKey.data(), p);
    root->SetEntryPointer(1, full->Number());
    root->SetEntryKeyCount(1, static_cast<Integer>(full->GetKeyCount()));
    root->InsertEntry(addedKey.data(), p);
    root->SetEntryPointer(2, added->Number());
    root->SetEntryKeyCount(2, static_cast<Integer>(added->GetKeyCount()));
    C.Table->SetRootPage(Slot, root->Number());
    // The tree grew a level above the path.
    for (Integer l = Depth; l >= 1; --l) Levels[static_cast<size_t>(l + 1)] = Levels[static_cast<size_t>(l)];
    ++Depth;
    Levels[1] = {root->Number(), movedRight ? 2 : 1};
    if (movedRight) Levels[2].Page = added->Number();
    return;
  }
  if (Level <= 1) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  TLevel& parentLevel = Levels[static_cast<size_t>(Level - 1)];
  TPage* parent = Page(parentLevel.Page);
  parent->SetEntryKeyCount(parentLevel.Entry, static_cast<Integer>(full->GetKeyCount()));
  const Integer depthBefore = Depth;
  InsertIntoPage(Level - 1, addedKey.data(), static_cast<Integer>(added->GetKeyCount()), added->Number());
  // A root split above shifted this level down by one. The path follows the inserted entry: onto the new
  // page, or one separator before the new one.
  const Integer at = Level + (Depth - depthBefore);
  if (movedRight) {
    Levels[static_cast<size_t>(at)].Page = added->Number();
  } else if (Levels[static_cast<size_t>(at - 1)].Entry > 1) {
    --Levels[static_cast<size_t>(at - 1)].Entry;
  }
}

void TIndexTree::Delete(const Byte* Key) {
  Descend(Key, true, -1);
  const TLevel& leaf = Levels[static_cast<size_t>(Depth)];
  if (leaf.Entry == 0 || Compare(Page(leaf.Page)->GetEntry(leaf.Entry), Key) != 0)
    RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  RemoveFromPage(Depth);
  WritePath();
}

void TIndexTree::Unlink(TPage* Page_) {
  if (Page_->GetPriorPage() != 0) Page(Page_->GetPriorPage())->SetNextPage(Page_->GetNextPage());
  if (Page_->GetNextPage() != 0) Page(Page_->GetNextPage())->SetPriorPage(Page_->GetPriorPage());
}

void TIndexTree::RemoveFromPage(Integer Level) {
  TLevel& level = Levels[static_cast<size_t>(Level)];
  TPage* page = Page(level.Page);
  Integer p = level.Entry;
  page->UpdateEntryCompression(p, false);
  page->DeleteEntry(p);
  level.Entry = p;
  if (page->GetEntryCount() > 0) UpdateParentKey(Level);

  // An emptied page leaves the tree; leaves are not rebalanced otherwise. A node empties only when it was an
  // only child (it had no sibling under its parent to share with).
  if (page->IsLeaf() || page->GetEntryCount() == 0) {
    if (page->GetEntryCount() > 0) return;
    if (Level > 1) {
      Unlink(page);
      FreePage(page);
      Depth = Level - 1;
      RemoveFromPage(Level - 1);
    } else {
      FreePage(page);
      C.Table->SetRootPage(Slot, 0);
      Depth = 0;
    }
    return;
  }

  if (Level == 1) {
    if (page->GetEntryCount() == 1) {
      TPage* child = Page(page->GetEntryPointer(1));
      child->SetPageType(child->IsLeaf() ? ptRootLeaf : ptRootNode);
      child->SetPriorPage(0);
      child->SetNextPage(0);
      C.Table->SetRootPage(Slot, child->Number());
      FreePage(page);
      for (Integer l = 1; l < Depth; ++l) Levels[static_cast<size_t>(l)] = Levels[static_cast<size_t>(l + 1)];
      --Depth;
    }
    return;
  }
  // A node with a single entry counts as under-filled too: with large keys half a page may be one entry, and
  // chains of one-entry nodes would only deepen the tree.
  if (page->GetEntryCount() >= page->GetMaxEntries() / 2 && page->GetEntryCount() > 1) return;

  TLevel& parentLevel = Levels[static_cast<size_t>(Level - 1)];
  TPage* parent = Page(parentLevel.Page);
  const Integer pe = parentLevel.Entry;
  const Integer max = page->GetMaxEntries();
  if (pe > 1) {
    TPage* prior = Page(parent->GetEntryPointer(pe - 1));
    if (prior->Number() != page->GetPriorPage()) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
    const Integer total = prior->GetEntryCount() + page->GetEntryCount();
    if (total < max) {
      // Merge into the prior page and drop this page's entry from the parent.
      for (Integer i = 1; i <= page->GetEntryCount(); ++i) CopyEntryAfter(prior, prior->GetEntryCount(), page, i);
      Unlink(page);
      FreePage(page);
      parent->SetEntryKeyCount(pe - 1, static_cast<Integer>(prior->GetKeyCount()));
      level = {prior->Number(), 0};
      RemoveFromPage(Level - 1);
      return;
    }
    const Integer keep = total - total / 2;
    while (prior->GetEntryCount() > keep) {
      CopyEntryAfter(page, 0, prior, prior->GetEntryCount());
      Integer last = prior->GetEntryCount();
      prior->DeleteEntry(last);
    }
    while (prior->GetEntryCount() < keep) {
      CopyEntryAfter(prior, prior->GetEntryCount(), page, 1);
      Integer first = 1;
      page->DeleteEntry(first);
    }
    parent->SetEntryKey(pe, page->GetEntry(1));
    parent->SetEntryKeyCount(pe - 1, static_cast<Integer>(prior->GetKeyCount()));
    parent->SetEntryKeyCount(pe, static_cast<Integer>(page->GetKeyCount()));
    return;
  }
  if (pe >= parent->GetEntryCount()) return;  // an only child has no sibling to share with
  TPage* next = Page(parent->GetEntryPointer(pe + 1));
  if (next->Number() != page->GetNextPage()) RaiseIndexError(C, ROVADA_INDEXCORRUPT);
  const Integer total = next->GetEntryCount() + page->GetEntryCount();
  if (total < max) {
    for (Integer i = page->GetEntryCount(); i >= 1; --i) CopyEntryAfter(next, 0, page, i);
    Unlink(page);
    FreePage(page);
    parent->SetEntryKey(pe + 1, next->GetEntry(1));
    parent->SetEntryKeyCount(pe + 1, static_cast<Integer>(next->GetKeyCount()));
    level = {next->Number(), 0};
    RemoveFromPage(Level - 1);
    return;
  }
  const Integer keep = total / 2;
  while (page->GetEntryCount() > keep) {
    CopyEntryAfter(next, 0, page, page->GetEntryCount());
    Integer last = page->GetEntryCount();
    page->DeleteEntry(last);
  }
  while (page->GetEntryCount() < keep) {
    CopyEntryAfter(page, page->GetEntryCount(), next, 1);
    Integer first = 1;
    next->DeleteEntry(first);
  }
  parent->SetEntryKey(pe + 1, next->GetEntry(1));
  parent->SetEntryKeyCount(pe, static_cast<Integer>(page->GetKeyCount()));
  parent->SetEntryKeyCount(pe + 1, static_cast<Integer>(next->GetKeyCount()));
}

bool TIndexTree::EntryExists(const Byte* Key, Integer RecordNo) {
  Integer number = C.Table->GetRootPage(Slot);
  if (number == 0) return false;
  for (Integer depth = 1; depth <= kMaxPathDepth; ++depth) {
    TPage* page = Page(number);
    if (page->GetEntryCount() == 0) return false;
    const Integer entry = SearchPage(page, Key);
    if (entry == 0) return false;
    if (page->IsLeaf())
      return Compare(page->GetEntry(entry), Key) == 0 && page->GetEntryPointer(entry) == RecordNo;
    TPage* child = Page(page->GetEntryPointer(entry));
    if (child->GetEntryCount() == 0 || std::memcmp(child->GetEntry(1), page->GetEntry(entry), static_cast<size_t>(K)))
      return false;
    number = child->Number();
  }
  return false;
}

bool TIndexTree::VerifySubtree(Integer Number, const Byte* Separator, Integer Depth_, Int64& Count) {
  Count = 0;
  if (Depth_ > kMaxPathDepth || Number <= 0 || Number > C.Table->GetIndexBufferCount()) return false;
  TPage* page = nullptr;
  try {
    page = Page(Number);
  } catch (const Exception&) {
    return false;
  }
  if (page->GetEntryCount() == 0) return false;
  if (Separator != nullptr && std::memcmp(page->GetEntry(1), Separator, static_cast<size_t>(K)) != 0) return false;
  if (page->IsLeaf()) {
    const Integer physical = C.Table->GetDataBufferCount();
    for (Integer i = 1; i <= page->GetEntryCount(); ++i) {
      const Integer record = page->GetEntryPointer(i);
      if (record <= 0 || record > physical) return false;
    }
    Count = page->GetEntryCount();
    return true;
  }
  if (!page->IsNode()) return false;
  for (Integer i = 1; i <= page->GetEntryCount(); ++i) {
    Int64 below = 0;
    if (!VerifySubtree(page->GetEntryPointer(i), page->GetEntry(i), Depth_ + 1, below)) return false;
    if (!page->NoKeyStatistics() && below != page->GetEntryKeyCount(i)) return false;
    Count += below;
  }
  return true;
}

void TIndexTree::FreeSubtree(Integer Number, Integer Depth_) {
  if (Number <= 0 || Depth_ > kMaxPathDepth) return;
  TPage* page = Page(Number);
  if (page->IsNode()) {
    for (Integer i = 1; i <= page->GetEntryCount(); ++i) FreeSubtree(page->GetEntryPointer(i), Depth_ + 1);
  }
  FreePage(page);
}

void RaiseIndexError(TDataCursor& Cursor, Word Code, const AnsiString& IndexName, const AnsiString& FieldName) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = Cursor.GetDisplayName();
  info.DatabaseName = Cursor.GetDatabaseName();
  info.IndexName = IndexName;
  info.FieldName = FieldName;
  RaiseEngineError(info);
}

AnsiString IndexDisplayName(const TIndexDescriptor& Descriptor, Integer Slot) {
  return Slot == kPrimaryIndexSlot ? AnsiString("Primary") : Descriptor.Name();
}

}  // namespace

// ---- Keys of the active index ----

void TDataCursor::InsertKey(const Byte* Key, Integer RecordNo, TKeyPlace* Place, bool AfterLast) {
  TIndexTree tree(*this);
  // The unique check of this append searched the key already: its path leads to where it goes.
  const bool searched = FSearchedPath.Slot == ActiveIndex && static_cast<Integer>(FSearchedPath.Key.size()) == KeySize &&
                        std::memcmp(FSearchedPath.Key.data(), Key, static_cast<size_t>(KeySize)) == 0;
  if (FSearchedPath.Slot == ActiveIndex) FSearchedPath.Slot = -1;
  if (!searched || !tree.InsertOnPath(Key, RecordNo, FSearchedPath.Pages, FSearchedPath.Entries)) {
    tree.Insert(Key, RecordNo, AfterLast);
  }
  if (Place != nullptr) *Place = tree.Place();
}

void TDataCursor::DeleteKey(const Byte* Key) {
  if (FSearchedPath.Slot == ActiveIndex) FSearchedPath.Slot = -1;
  TIndexTree tree(*this);
  if (!tree.Find(Key)) RaiseIndexError(*this, ROVADA_INDEXCORRUPT);
  tree.Delete(Key);
}

void TDataCursor::ReplaceKey(const Byte* OldKey, const Byte* NewKey, Integer RecordNo) {
  DeleteKey(OldKey);
  InsertKey(NewKey, RecordNo);
}

bool TDataCursor::SearchKey(const Byte* Key) {
  TIndexTree tree(*this);
  return tree.Find(Key);
}

bool TDataCursor::KeyExists(const Byte* Key) { return SearchKey(Key); }

bool TDataCursor::KeyExistsForAppend(const Byte* Key) {
  TIndexTree tree(*this);
  FSearchedPath.Slot = -1;
  if (tree.Find(Key)) return true;
  tree.KeepPath(FSearchedPath.Pages, FSearchedPath.Entries);
  FSearchedPath.Key.assign(Key, Key + KeySize);
  FSearchedPath.Slot = ActiveIndex;
  return false;
}

bool TDataCursor::KeyEntryExists(const Byte* Key, Integer RecordNo) {
  TIndexTree tree(*this);
  return tree.EntryExists(Key, RecordNo);
}

bool TDataCursor::IsIndexUnique(Integer Slot) { return Table->GetIndexDefinition(Slot).Unique(); }

void TDataCursor::RaiseDuplicateKey() {
  RaiseIndexError(*this, ROVADA_KEYVIOL, IndexDisplayName(Table->GetIndexDefinition(ActiveIndex), ActiveIndex));
}

bool TDataCursor::VerifyIndexSubtree(Integer PageNo, const Byte* Separator, Int64 ExpectedCount) {
  TIndexTree tree(*this);
  Int64 count = 0;
  return tree.VerifySubtree(PageNo, Separator, 1, count) && count == ExpectedCount;
}

void TDataCursor::FreeIndexPages(Integer PageNo) {
  TIndexTree tree(*this);
  tree.FreeSubtree(PageNo, 1);
}

void TDataCursor::MarkKeysUpTo(Integer PageNo, Integer Entry, TRecordsBitmap* Bitmap, const Byte* EndKey) {
  TIndexTree tree(*this);
  Integer number = PageNo;
  Integer entry = std::max<Integer>(Entry, 1);
  Integer pages = 0;
  while (number != 0) {
    TPage* page = tree.Page(number);
    if (!page->IsLeaf() || ++pages > Table->GetIndexBufferCount()) RaiseIndexError(*this, ROVADA_INDEXCORRUPT);
    for (; entry <= page->GetEntryCount(); ++entry) {
      if (tree.Compare(page->GetEntry(entry), EndKey) > 0) return;
      const Integer record = page->GetEntryPointer(entry);
      if (record > Bitmap->Count()) Bitmap->SetCount(record);
      Bitmap->SetBit(record);
    }
    number = page->GetNextPage();
    entry = 1;
  }
}

void TDataCursor::SetSecondaryIndexCount(Integer Count) { Table->SetSecondaryIndexCount(Count); }
