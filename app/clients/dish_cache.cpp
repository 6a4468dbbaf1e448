/*
 * Fills the shared dish lists from a table and searches them in memory. CookCacheLoad takes the
 * filter off, lets CookTableToCache copy the records, and sets the loaded flag last; while that
 * flag stands, further loads return at once. CookSearch reads only the cache and CookCount, so the
 * cache must have been loaded before it, and its hits are indexes into that cache, which a reload
 * can make stale.
 */
#include "app/clients/dish_cache.h"

#include <algorithm>
#include <cstdint>

#include "app/data_module.h"
#include "app/meal_record_rows.h"
#include "base/input_fields.h"
#include "base/kana.h"
#include "base/text_split.h"
#include "platform/data/dataset.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

TRyouriVal ChosenRyouri;
TStringList CookHitList;
// A reference, not a copy: filling CookCache fills the shared list itself.
std::vector<TSelRyouri0>& CookCache = SelRyouriCache;
Integer CookCount = 0;
TStringList& CookCodeList = SelRyouriCodes;
std::vector<TSelRyouri0>& CookPrintList = SelRyouriCache2;
Integer CookPrintCount = 0;

namespace {

// The fields of a dish record whose texts make the cache's value list: Shushoku ... P, then Gazou.
constexpr Integer kFirstValueField = 5;
// Both ends are read, so a dish gives 21 - 5 + 1 = 17 value texts.
constexpr Integer kLastValueField = 21;
// The class words a search takes at most.
constexpr Integer kClassWordsHigh = 19;

}  // namespace

// The object slot carries the index as a number, not a pointer, so it must never be dereferenced
// or freed.
void CookHitAdd(const AnsiString& Name, Integer CacheIndex) {
  CookHitList.AddObject(ShortText(Name, 40), reinterpret_cast<TObject*>(static_cast<std::intptr_t>(CacheIndex)));
}

Integer CookHitIndex(Integer Index) {
  if (Index < 0 || Index >= CookHitList.Count()) return -1;
  return static_cast<Integer>(reinterpret_cast<std::intptr_t>(CookHitList.Objects(Index)));
}

void CookCacheInvalidate() { CookCacheLoaded = false; }

void CookCacheLoad(TDataSet* Table) {
  if (CookCacheLoaded || Table == nullptr) return;
  // Switching the filter moves the table, so the place is taken before and restored after it.
  const bool filtered = Table->Filtered();
  const TBookmark mark = Table->IsEmpty() ? TBookmark() : Table->GetBookmark();
  auto restore = [&] {
    Table->SetFiltered(filtered);
    if (!mark.empty() && Table->BookmarkValid(mark)) Table->GotoBookmark(mark);
  };
  Table->SetFiltered(false);
  try {
    // RecordCount is taken with the filter off. An empty table gives a last index of -1, which
    // reads nothing.
    CookCount = CookTableToCache(Table, CookCache, Table->RecordCount() - 1);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Reached only after a complete read; if reading throws, the flag stays off and the next call
  // tries again.
  CookCacheLoaded = true;
}

Integer CookTableToCache(TDataSet* Table, std::vector<TSelRyouri0>& Cache, Integer Last) {
  // Decided by the address of the list, so filling another list leaves the codes in step with
  // CookCache.
  const bool codes = &Cache == &CookCache;
  Cache.clear();
  if (codes) CookCodeList.Clear();
  const TBookmark mark = Table->IsEmpty() ? TBookmark() : Table->GetBookmark();
  Table->DisableControls();
  auto restore = [&] {
    if (!mark.empty() && Table->BookmarkValid(mark)) Table->GotoBookmark(mark);
    Table->EnableControls();
  };
  try {
    for (Table->First(); !Table->Eof() && static_cast<Integer>(Cache.size()) <= Last; Table->Next()) {
      TSelRyouri0 dish;
      dish.Id = Table->FieldByName("Id")->AsInteger();
      dish.Rcode = ShortText(Table->FieldByName("Rcode")->AsString(), 10);
      dish.Rname = ShortText(Table->FieldByName("Rname")->AsString(), 40);
      dish.Rkana = ShortText(Table->FieldByName("Rkana")->AsString(), 20);
      dish.Bunrui = ShortText(Table->FieldByName("Bunrui")->AsString(), 40);
      for (Integer i = kFirstValueField; i <= kLastValueField; ++i) {
        dish.Values += Table->Fields()->Fields(i)->AsString() + ",";
      }
      if (codes) CookCodeList.Add(dish.Rcode);
      Cache.push_back(dish);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return static_cast<Integer>(Cache.size());
}

Integer CookSearch(const AnsiString& NamePart, const AnsiString& ClassText, const AnsiString& TabText,
                   TStrings* Hits) {
  Hits->Clear();
  // The smaller of the two keeps the loop inside the array when CookCount is larger than the
  // cache.
  const Integer count = std::min<Integer>(CookCount, static_cast<Integer>(CookCache.size()));
  if (NamePart.empty() && ClassText.empty() && TabText == "全") {
    for (Integer i = 0; i < count; ++i) Hits->Add(IntToStr(i));
    return count;
  }
  const AnsiString filter = InputFilterChars(TabText);
  AnsiString words[kClassWordsHigh + 1];
  const Integer wordCount = SplitIntoArray(',', ClassText, words, kClassWordsHigh);
  for (Integer i = 0; i < count; ++i) {
    const TSelRyouri0& dish = CookCache[i];
    if (!MatchesInputFilter(filter, Trim(dish.Rkana))) continue;
    if (!NamePart.empty() && AnsiPos(NamePart, dish.Rname) == 0) continue;
    bool all = true;
    // AnsiPos finds a word anywhere in the class text, so 菜 would also hit 主菜. With no words the
    // dish passes.
    for (Integer w = 0; w < wordCount && all; ++w) all = AnsiPos(words[w], dish.Bunrui) > 0;
    if (all) Hits->Add(IntToStr(i));
  }
  return Hits->Count();
}

void InstallCookCacheLoader() {
  SetCookCacheLoader([] {
    // The module is looked up when the loader runs, so installing may come before the module
    // exists.
    if (D_M1 != nullptr && D_M1->Cook_Tb != nullptr) CookCacheLoad(D_M1->Cook_Tb);
  });
}
