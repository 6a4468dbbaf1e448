// A dish put straight into the day's dish cache, for the tests of the meal rows and the day editor.
#pragma once

#include "app/meal_record_rows.h"
#include "services/shared_records.h"

// A dish of the cache from its code and the texts of Shushoku ... P and Gazou.
inline void AddCachedDish(Integer Id, const AnsiString& Code, const AnsiString& Name, const AnsiString& Values) {
  TSelRyouri0 dish;
  dish.Id = Id;
  dish.Rcode = Code;
  dish.Rname = Name;
  dish.Values = Values;
  SelRyouriCache.push_back(dish);
  SelRyouriCodes.Add(Code);
}
