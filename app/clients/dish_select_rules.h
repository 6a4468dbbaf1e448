// The rules of the dish selection, apart from its window: the search key, the pages of the hits, the texts
// of a dish's row in the table, the selection mode read from the settings, and the leaves chosen per class
// group. Main thread only.
#pragma once

#include <bitset>
#include <vector>

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"

// The hits shown on one page.
inline constexpr Integer kHitsPerPage = 300;

// The search's parts joined by a separator that no text of a control holds, so that no two different
// searches share a key.
AnsiString DishSearchKey(const AnsiString& Tab, const AnsiString& Name, const AnsiString& Class,
                         const AnsiString& Code);

// The pages of Hits hits: one per started 300 (none for no hits); the page box is shown only beyond one.
Integer HitPageCount(Integer Hits);
bool HitPagesShown(Integer Hits);
// The entries of a page: From (included) to To (excluded), cut to the hits; an empty range for a page beyond
// the last or a negative one.
void HitPageRange(Integer Page, Integer Hits, Integer& From, Integer& To);

// The texts of a dish's row in the table: 主食, 副菜, 主菜, 乳製, 果実, their total, the energy and the
// nutrient chosen by SelEiyou (0 water ... 6 phosphorus; another value reads as 5, potassium).
std::vector<AnsiString> DishRowTexts(const TRyouriVal& Dish, Integer SelEiyou);

// The selection mode as stored: 1 (a double click chooses) or 0 (one click) for any other value.
Integer SelectModeOfSetting(Integer Stored);

// The leaves chosen per class group: 21 groups (the place of a leaf's parent among its siblings) of leaves
// by absolute index 0 to 255. Groups and leaves beyond those bounds are never stored.
class TDishGroupSets {
 public:
  static constexpr Integer kGroups = 21;
  static constexpr Integer kLeaves = 256;

  void Clear();
  bool Empty(Integer Group) const;
  bool Has(Integer Group, Integer Leaf) const;
  void Add(Integer Group, Integer Leaf);
  void Remove(Integer Group, Integer Leaf);
  // The lowest leaf of the group below Limit; -1 when none.
  Integer Lowest(Integer Group, Integer Limit) const;

 private:
  static bool InBounds(Integer Group, Integer Leaf);
  std::bitset<kLeaves> FSets[kGroups];
};

// Choosing the leaf at absolute index Leaf of group Group (-1 for a leaf without a parent) in a tree of
// NodeCount nodes whose marks are Marks[0 .. MarkCount - 1]: a leaf chosen before in the same group is
// dropped (its mark flipped, taken out of the set), then the leaf's mark flips and the set follows it. A
// leaf beyond the marks changes nothing.
void ChooseGroupLeaf(TDishGroupSets& Sets, Byte* Marks, Integer MarkCount, Integer NodeCount, Integer Leaf,
                     Integer Group);
