// The day meal matrix: the rows in which the screens hold a client's day dish by dish, the conversion of a
// dish and a portion multiplier into a row of servings and nutrients, and the reading of a day block of a
// received week package. The matrices and the photo names of the loaded day are globals that live for the
// whole run. Main thread only.
#pragma once

#include <functional>

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"

class TStringGrid;
class TStrings;

constexpr Integer kShokujiValHigh = 20;
constexpr Integer kShokujiDishRows = 20;   // rows 1-20 hold dishes
constexpr Integer kShokujiTotalRow = 21;   // row 21 holds the day totals
constexpr Integer kMultiplierHigh = 5;

// One row of a day: a dish with its portion, or the totals.
//   Val[1]-Val[5] the servings of 主食, 副菜, 主菜, 牛乳・乳製品, 果物; Val[6] their total; Val[7] energy (a whole
//   number of kcal); Val[8] salt (g); Val[9] the chosen nutrient; Val[11] MultIdx as a number; the others 0.
struct TShokujiRow {
  Integer DishNo = 0;   // Rdata.Id of the dish; 0 for an empty row
  AnsiString Rcode;     // 10 bytes
  AnsiString DispName;  // 70; the name, then "*" and the multiplier text when the multiplier is not 1
  AnsiString Gazou;     // 50; the dish's picture file name
  Integer MultIdx = 0;  // 0-5
  Integer RowNo = 0;    // 1-20; 0 for a stored line without a row
  double Val[kShokujiValHigh + 1] = {};
};

// Rows 1 to 21: 1-6 breakfast, 7-12 lunch, 13-18 dinner, 19-20 snacks, 21 the day totals.
struct TShokujiRows {
  // REQUIRES: 1 <= Row <= 21 (else ERangeError).
  TShokujiRow& operator[](Integer Row);
  const TShokujiRow& operator[](Integer Row) const;

 private:
  TShokujiRow FRows[kShokujiTotalRow];
};

// The rows being edited on the daily screen, the day as loaded and saved, and the spare row that takes a
// stored line without a row number.
extern TShokujiRows ShokujiWork;
extern TShokujiRows ShokujiRows;
extern TShokujiRow ShokujiSpare;
// The photo file names of breakfast, lunch, dinner and snacks of the loaded day (index 0-3).
extern AnsiString MealPhotos[4];

// The chosen nutrient of the rows and targets, 0-6: water, weight, protein, fat, carbohydrate, potassium,
// phosphorus. The main menu sets it from its settings.
extern Integer Sys_SelEiyou;

// Portion multipliers 0-5: 1, 1.5, 2, 3, 1/2, 1/3 (32-bit factors, so 1/3 is 0.33000001).
extern const Single kMultiplierFactors[kMultiplierHigh + 1];
extern const char* const kMultiplierTexts[kMultiplierHigh + 1];
// Index itself when it lies in 0-5, else 0: how stored and received multipliers are read.
Integer MultIdxOrZero(Integer Index);

// 1 for rows 1-6, 2 for 7-12, 3 for 13-18, 4 otherwise.
Integer MealPeriodOfRow(Integer Row);
void InitRow(TShokujiRow& Row);
void InitMatrix(TShokujiRows& Matrix);

// The dish cache: while it is marked not loaded, DishFromCache runs the loader first (without one, it reads
// the data module's dish table); the data module marks it so when a dish is posted.
extern bool CookCacheLoaded;
void SetCookCacheLoader(std::function<void()> Loader);
// The dish of the code from the cache; an empty dish for an unknown code.
TRyouriVal DishFromCache(const AnsiString& Code);

// A row of the dish's values as they are: names, the five groups, their sum, energy, salt and the nutrient.
TShokujiRow RowFromDish(const TRyouriVal& Dish);
// The row of a dish code and multiplier: each value times the factor, to one decimal (half to even), the
// group sum of the rounded values, the energy cut to a whole number. An empty or unknown code gives an empty
// row. A multiplier outside 0-5 or a value beyond 32 bits raises ERangeError.
TShokujiRow MakeRow(const AnsiString& Code, Integer MultIdx);
// A stored dish line ("jno,K_SsavId,dn1,dn2,Gno,Rcood,Z1,Z2"): MakeRow of the code and the multiplier (read
// as 0 outside 0-5) with DishNo from dn1 and RowNo from Gno, so the servings come from the dish master.
TShokujiRow RowFromLine(const AnsiString& Line);

// MakeRow into ShokujiWork[Row] and the grid row (cell 0 the name, cells 1-9 Val[1]-Val[9], blank for 0).
void SetGridRow(TStringGrid* Grid, Integer Row, const AnsiString& Code, Integer MultIdx);
void PutGridRow(TStringGrid* Grid, Integer Row, const TShokujiRow& Value);

// Empties the per-row notes (20 lines of text and 20 records) before a day is loaded.
struct TRowNote {
  AnsiString Code;  // 10
  AnsiString Text;  // 20
  Integer Number = 0;
};
extern TRowNote RowNotes[kShokujiDishRows];
TStrings* RowNoteLines();
void ClearRowNotes();

// A day block of a week package from Lines[Index]: returns that header line and fills a fresh Matrix from the
// dish lines that follow, up to a line ">" (where Index is left) or the end. A line names its row in field 4;
// rows outside 1-20 are skipped, and a multiplier (Val[11]) outside 0-5 reads as 0.
AnsiString DayBlockFromLines(const TStrings* Lines, Integer& Index, TShokujiRows& Matrix);
