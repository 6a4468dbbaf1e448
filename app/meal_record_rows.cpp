/*
 * Turns a dish code and a portion multiplier into a row of rounded servings and nutrients, and
 * keeps the matrices that hold a day. DishFromCache finds the code's position in SelRyouriCodes
 * and reads the same position of SelRyouriCache; MakeRow scales that dish, and RowFromLine and
 * SetGridRow build on MakeRow. DayBlockFromLines goes another way and takes the values from the
 * received text without asking the dish list. Codes and cache are shared globals that must change
 * together, position by position.
 */
#include "app/meal_record_rows.h"

#include <cstdint>
#include <memory>

#include "app/client_index.h"
#include "app/data_module.h"
#include "app/meal_record.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/grids.h"

TShokujiRows ShokujiWork;
TShokujiRows ShokujiRows;
TShokujiRow ShokujiSpare;
AnsiString MealPhotos[4];
Integer Sys_SelEiyou = 0;
bool CookCacheLoaded = false;
TRowNote RowNotes[kShokujiDishRows];

// Both tables go by the same index. Index 0 must stay factor 1, because unreadable multipliers
// fall back to it and MakeRow adds no suffix for it.
const Single kMultiplierFactors[kMultiplierHigh + 1] = {1.0f, 1.5f, 2.0f, 3.0f, 0.5f, 0.33f};
const char* const kMultiplierTexts[kMultiplierHigh + 1] = {"1", "1.5", "2", "3", "1/2", "1/3"};

namespace {

std::function<void()>& CacheLoader() {
  static std::function<void()> loader;
  return loader;
}

// Round half to even into 32 bits, as every value of a row must fit.
Integer Round32(Extended Value) {
  // Negated so that NaN fails too. The bounds are one wider than 32 bits: 2147483647.4 passes and
  // rounds into range, while 2147483647.5 passes here and is refused after rounding.
  if (!(Value > static_cast<Extended>(INT32_MIN) - 1 && Value < static_cast<Extended>(INT32_MAX) + 1)) {
    throw ERangeError(rtl_msg::SRangeError);
  }
  const Int64 r = Round(Value);
  if (r < INT32_MIN || r > INT32_MAX) throw ERangeError(rtl_msg::SRangeError);
  return static_cast<Integer>(r);
}

Extended ToOneDecimal(Extended Value) { return static_cast<Extended>(Round32(Value * 10)) / 10; }

// A whole number of a stored or received text when it lies in Low..High, else Fallback; a text far out of
// range gives Fallback too instead of failing.
Integer LooseIntIn(const AnsiString& Text, Integer Low, Integer High, Integer Fallback) {
  const double v = StrToFloatLoose(Text);
  // NaN gives Fallback as well. With High 5, 5.4 rounds to 5 and is taken, but 5.5 rounds to the
  // even 6 and is refused below. Low - 1 and High + 1 are Integer sums, so callers stay one inside
  // the limits.
  if (!(v > Low - 1 && v < High + 1)) return Fallback;
  const Int64 n = Round(v);
  return n >= Low && n <= High ? static_cast<Integer>(n) : Fallback;
}

TStringList& NoteLines() {
  static TStringList lines;
  return lines;
}

// The lookup of the dish master's codes (SelRyouriCodes), made again after any change of the list: the list
// tells every change (at the end of an update, for changes made inside one).
struct TDishCodes {
  std::unique_ptr<TKnjCodeLookup> Lookup;
  Integer Count = -1;
  bool Watching = false;
};

TDishCodes& DishCodes() {
  // Never destroyed: the list may tell of a change up to its own end.
  static TDishCodes* codes = new TDishCodes;
  return *codes;
}

Integer DishCodePosition(const AnsiString& Code) {
  TDishCodes& codes = DishCodes();
  if (!codes.Watching) {
    codes.Watching = true;
    // The handler found here is kept and called after ours; Watching lets this happen once, or the
    // hook would chain to itself.
    TNotifyEvent before = SelRyouriCodes.OnChange;
    SelRyouriCodes.OnChange = [before](TObject* Sender) {
      // Put and Exchange leave the count unchanged, so the count check below would miss them.
      DishCodes().Lookup.reset();
      if (before) before(Sender);
    };
  }
  // Inside an update the change notice is still to come, so the lookup may be stale and the list
  // is searched directly.
  if (SelRyouriCodes.UpdateCount() > 0 || SelRyouriCodes.Sorted() || SelRyouriCodes.CaseSensitive()) {
    return SelRyouriCodes.IndexOf(Code);
  }
  if (codes.Lookup == nullptr || codes.Count != SelRyouriCodes.Count()) {
    codes.Lookup = std::make_unique<TKnjCodeLookup>(SelRyouriCodes);
    codes.Count = SelRyouriCodes.Count();
  }
  return codes.Lookup->IndexOf(Code);
}

}  // namespace

TShokujiRow& TShokujiRows::operator[](Integer Row) {
  if (Row < 1 || Row > kShokujiTotalRow) throw ERangeError(rtl_msg::SRangeError);
  return FRows[Row - 1];
}

const TShokujiRow& TShokujiRows::operator[](Integer Row) const {
  if (Row < 1 || Row > kShokujiTotalRow) throw ERangeError(rtl_msg::SRangeError);
  return FRows[Row - 1];
}

Integer MultIdxOrZero(Integer Index) { return Index >= 0 && Index <= kMultiplierHigh ? Index : 0; }

Integer MealPeriodOfRow(Integer Row) {
  if (Row >= 1 && Row <= 6) return 1;
  if (Row >= 7 && Row <= 12) return 2;
  if (Row >= 13 && Row <= 18) return 3;
  return 4;
}

void InitRow(TShokujiRow& Row) { Row = TShokujiRow(); }

void InitMatrix(TShokujiRows& Matrix) {
  for (Integer r = 1; r <= kShokujiTotalRow; ++r) InitRow(Matrix[r]);
}

void SetCookCacheLoader(std::function<void()> Loader) { CacheLoader() = std::move(Loader); }

TRyouriVal DishFromCache(const AnsiString& Code) {
  // The flag is not set here: a loader that leaves it false runs again on the next call.
  if (!CookCacheLoaded) {
    if (CacheLoader()) {
      CacheLoader()();
    } else if (D_M1 != nullptr && D_M1->Cook_Tb != nullptr) {
      LoadDishCache(D_M1->Cook_Tb);
    }
  }
  TRyouriVal dish;
  const Integer i = DishCodePosition(Code);
  if (i >= 0 && i < static_cast<Integer>(SelRyouriCache.size())) dish = SelRyouri0ToRyouriVal(SelRyouriCache[i]);
  return dish;
}

// Requires Sys_SelEiyou in 0-6, which MakeRow checks before it calls this.
TShokujiRow RowFromDish(const TRyouriVal& Dish) {
  TShokujiRow row;
  row.DishNo = Dish.Id;
  row.Rcode = ShortText(Dish.Rcode, 10);
  row.DispName = ShortText(Dish.Rname, 70);
  row.Gazou = ShortText(Dish.Gazou, 50);
  double sum = 0;
  for (Integer i = 1; i <= 5; ++i) {
    row.Val[i] = Dish.Val[i];
    sum += Dish.Val[i];
  }
  row.Val[6] = sum;
  row.Val[7] = Dish.Val[8];
  row.Val[8] = Dish.Val[9];
  row.Val[9] = Dish.Val[10 + Sys_SelEiyou];
  return row;
}

TShokujiRow MakeRow(const AnsiString& Code, Integer MultIdx) {
  TShokujiRow row;
  if (Code.empty()) return row;
  // An empty code has returned by now, so a bad multiplier raises only for a code that is given,
  // known or not.
  if (MultIdx < 0 || MultIdx > kMultiplierHigh) throw ERangeError(rtl_msg::SRangeError);
  if (Sys_SelEiyou < 0 || Sys_SelEiyou > 6) throw ERangeError(rtl_msg::SRangeError);
  Single f = kMultiplierFactors[MultIdx];
  if (!(f >= 0)) f = 1.0f;
  const TRyouriVal dish = DishFromCache(Code);
  if (dish.Id == 0 && dish.Rcode.empty()) return row;
  row = RowFromDish(dish);
  row.MultIdx = MultIdx;
  if (MultIdx != 0) row.DispName = ShortText(Format("%s*%s", {row.DispName, kMultiplierTexts[MultIdx]}), 70);
  const Extended factor = f;
  Single sum = 0;
  for (Integer i = 1; i <= 5; ++i) {
    row.Val[i] = static_cast<double>(ToOneDecimal(dish.Val[i] * factor));
    // Adds the rounded groups, so that the total agrees with the cells beside it; rounding it
    // again drops the noise of the 32-bit sum.
    sum += static_cast<Single>(row.Val[i]);
  }
  row.Val[6] = static_cast<double>(ToOneDecimal(sum));
  // Rounded before it is cut: 99.96 becomes 100.0 and stays 100, where cutting first would give
  // 99.
  row.Val[7] = static_cast<double>(Int(ToOneDecimal(dish.Val[8] * factor)));
  row.Val[8] = static_cast<double>(ToOneDecimal(dish.Val[9] * factor));
  row.Val[9] = static_cast<double>(ToOneDecimal(dish.Val[10 + Sys_SelEiyou] * factor));
  row.Val[11] = MultIdx;
  return row;
}

// DishNo and RowNo are set even when the code is unknown and the rest of the row is empty. A row
// text outside 0-65535 gives -1, which keeps it apart from 0.
TShokujiRow RowFromLine(const AnsiString& Line) {
  const std::vector<AnsiString> f = SplitFields(',', Line);
  auto field = [&f](size_t i) { return i < f.size() ? f[i] : AnsiString(); };
  TShokujiRow row = MakeRow(field(5), LooseIntIn(field(3), 0, kMultiplierHigh, 0));
  row.DishNo = LooseIntIn(field(2), INT32_MIN + 1, INT32_MAX - 1, 0);
  row.RowNo = LooseIntIn(field(4), 0, 0xFFFF, -1);
  return row;
}

void PutGridRow(TStringGrid* Grid, Integer Row, const TShokujiRow& Value) {
  // Comes first because a Row outside 1-21 raises here, before the grid is touched.
  ShokujiWork[Row] = Value;
  Grid->SetCells(0, Row, Value.DispName);
  for (Integer i = 1; i <= 9; ++i) Grid->SetCells(i, Row, FloatToTextBlankZero(Value.Val[i]));
}

void SetGridRow(TStringGrid* Grid, Integer Row, const AnsiString& Code, Integer MultIdx) {
  TShokujiRow value = MakeRow(Code, MultIdx);
  if (value.DishNo != 0) value.RowNo = Row;
  PutGridRow(Grid, Row, value);
}

TStrings* RowNoteLines() { return &NoteLines(); }

void ClearRowNotes() {
  NoteLines().Clear();
  for (Integer i = 0; i < kShokujiDishRows; ++i) {
    NoteLines().Add("");
    RowNotes[i] = TRowNote();
  }
}

AnsiString DayBlockFromLines(const TStrings* Lines, Integer& Index, TShokujiRows& Matrix) {
  InitMatrix(Matrix);
  if (Index < 0 || Index >= Lines->Count()) {
    // Index at the end lets a caller's loop over the blocks stop; the matrix is already emptied.
    Index = Lines->Count();
    return "";
  }
  const AnsiString header = Lines->Strings(Index);
  ++Index;
  for (; Index < Lines->Count(); ++Index) {
    const AnsiString line = Lines->Strings(Index);
    if (line == ">") break;
    const std::vector<AnsiString> f = SplitFields(',', line);
    auto field = [&f](size_t i) { return i < f.size() ? f[i] : AnsiString(); };
    const Integer rowNo = LooseIntIn(field(4), 1, kShokujiDishRows, 0);
    if (rowNo == 0) continue;
    TShokujiRow& row = Matrix[rowNo];
    // When two lines name the same row, the later one replaces the earlier whole.
    InitRow(row);
    row.RowNo = rowNo;
    row.DishNo = LooseIntIn(field(0), INT32_MIN + 1, INT32_MAX - 1, 0);
    row.Rcode = ShortText(field(1), 10);
    row.DispName = ShortText(field(2), 70);
    row.Gazou = ShortText(field(3), 50);
    for (Integer v = 0; v <= 19; ++v) row.Val[v] = StrToFloatLoose(field(5 + v));
    // Field 16 is Val[11], as the values start at field 5. The bounded index is written back over
    // the raw number.
    row.MultIdx = LooseIntIn(field(16), 0, kMultiplierHigh, 0);
    row.Val[11] = row.MultIdx;
  }
  return header;
}
