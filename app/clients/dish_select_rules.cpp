/*
 * Works out the search key, the paging of hits and the value texts of a dish row, and keeps the
 * leaves chosen per group. Nothing is stored here: the group sets and mark bytes belong to the
 * caller, and ChooseGroupLeaf changes both together. Out-of-range pages, groups and leaves give an
 * empty result or no change, not an error.
 */
#include "app/clients/dish_select_rules.h"

#include <algorithm>

#include "base/text_utils.h"

AnsiString DishSearchKey(const AnsiString& Tab, const AnsiString& Name, const AnsiString& Class,
                         const AnsiString& Code) {
  // A NUL byte: the controls' texts and the stored fields end at one, so none holds it.
  const AnsiString sep(1, '\0');
  // Without separators, tab "A" with name "BC" and tab "AB" with name "C" would give the same key.
  return Tab + sep + Name + sep + Class + sep + Code;
}

// Rounds up, so a partly filled last page counts; exactly kHitsPerPage hits still make one page.
Integer HitPageCount(Integer Hits) { return Hits <= 0 ? 0 : (Hits + kHitsPerPage - 1) / kHitsPerPage; }

bool HitPagesShown(Integer Hits) { return Hits > kHitsPerPage; }

void HitPageRange(Integer Page, Integer Hits, Integer& From, Integer& To) {
  if (Page < 0 || Page >= HitPageCount(Hits)) {
    From = To = 0;
    return;
  }
  From = Page * kHitsPerPage;
  // To is exclusive, and the last page ends at Hits.
  To = std::min(From + kHitsPerPage, Hits);
}

std::vector<AnsiString> DishRowTexts(const TRyouriVal& Dish, Integer SelEiyou) {
  // An unknown selection falls back to 5, which reads Val[15] below.
  if (SelEiyou < 0 || SelEiyou > 6) SelEiyou = 5;
  std::vector<AnsiString> texts;
  double total = 0;
  for (Integer i = 1; i <= 5; ++i) {
    texts.push_back(FloatToPlainText(Dish.Val[i]));
    total += Dish.Val[i];
  }
  texts.push_back(FloatToPlainText(total));
  texts.push_back(FloatToPlainText(Dish.Val[8]));
  texts.push_back(FloatToPlainText(Dish.Val[10 + SelEiyou]));
  return texts;
}

Integer SelectModeOfSetting(Integer Stored) { return Stored == 1 ? 1 : 0; }

bool TDishGroupSets::InBounds(Integer Group, Integer Leaf) {
  return Group >= 0 && Group < kGroups && Leaf >= 0 && Leaf < kLeaves;
}

void TDishGroupSets::Clear() {
  for (auto& set : FSets) set.reset();
}

bool TDishGroupSets::Empty(Integer Group) const {
  return Group < 0 || Group >= kGroups || FSets[Group].none();
}

bool TDishGroupSets::Has(Integer Group, Integer Leaf) const {
  return InBounds(Group, Leaf) && FSets[Group].test(static_cast<size_t>(Leaf));
}

void TDishGroupSets::Add(Integer Group, Integer Leaf) {
  if (InBounds(Group, Leaf)) FSets[Group].set(static_cast<size_t>(Leaf));
}

void TDishGroupSets::Remove(Integer Group, Integer Leaf) {
  if (InBounds(Group, Leaf)) FSets[Group].reset(static_cast<size_t>(Leaf));
}

Integer TDishGroupSets::Lowest(Integer Group, Integer Limit) const {
  if (Group < 0 || Group >= kGroups) return -1;
  // The cap at kLeaves keeps test() within the bitset, whatever Limit is passed.
  const Integer end = std::min(Limit, kLeaves);
  for (Integer i = 0; i < end; ++i) {
    if (FSets[Group].test(static_cast<size_t>(i))) return i;
  }
  return -1;
}

void ChooseGroupLeaf(TDishGroupSets& Sets, Byte* Marks, Integer MarkCount, Integer NodeCount, Integer Leaf,
                     Integer Group) {
  if (Leaf < 0 || Leaf >= MarkCount) return;
  if (!Sets.Empty(Group)) {
    const Integer chosen = Sets.Lowest(Group, NodeCount);
    // With leaf 3 chosen, choosing 7 drops 3 and flips its mark; choosing 3 again skips this, and
    // the toggle below clears it.
    if (chosen >= 0 && chosen != Leaf) {
      Sets.Remove(Group, chosen);
      if (chosen < MarkCount) Marks[chosen] = Marks[chosen] ? 0 : 1;
    }
  }
  Marks[Leaf] = Marks[Leaf] ? 0 : 1;
  if (Marks[Leaf]) {
    Sets.Add(Group, Leaf);
  } else {
    Sets.Remove(Group, Leaf);
  }
}
