// The day editor: the editing model under the daily record screen. It owns the texts of the dish grid and the
// meal-totals grid, the five spinning-top bars, the undo, guidance and push copies and the mark state, and it
// edits a day matrix it is handed (the program's ShokujiWork by default). The screen copies the texts into its
// grids, the bars into its bar grids and the row pictures into its images after each command; every rule here
// runs without a window. Main thread only.
#pragma once

#include <functional>

#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"

class TDrawOptions;
class TROVADADataSet;
class TStringGrid;

constexpr Integer kDayGridCols = 10;    // name, five groups, total servings, energy, salt, nutrient
constexpr Integer kDayGrid1Rows = 22;   // titles, 20 dish rows, "計"
constexpr Integer kDayGrid2Rows = 8;    // " ", "単位", "朝", "昼", "夕", "間", "計", "目標"
constexpr Integer kKomaGroups = 5;
constexpr Integer kKomaColumns = 20;    // columns of a bar grid; the last one is never filled
constexpr Integer kTotalsGoalRow = 7;   // "目標" of the meal-totals grid
constexpr Integer kTotalsDayRow = 6;    // "計" of the meal-totals grid

// ---- Rules of rows and meals ----

// The dish class that a row's picture presets in the dish search: by row mod 6, 1 "主食", 2 and 3 "副菜",
// 4 "主菜", 5 "乳", 0 "果物".
AnsiString RowSearchClass(Integer Row);
// The class of a meal's set-meal button: 1 "朝定", 2 "洋定", 3 "和定", 4 "中定"; "" otherwise.
AnsiString SetMealSearchClass(Integer Meal);
// True when the code read as a number lies in 81001..89998: a set meal, which always fills a whole meal.
bool IsSetMealCode(const AnsiString& Code);
// The member code 11003 by the high end of the energy target: below 2000 it stays, from 2000 to below 2400
// it becomes 11002, from 2400 11001. Any other code is returned as it is.
Integer SwapByEnergyTarget(Integer Code, double EnergyHigh);
// The meal whose set-meal button the pointer moves to after a choice: breakfast to lunch, lunch to dinner,
// dinner to snacks, snacks stay.
Integer NextSetMealMeal(Integer Meal);
// The row whose picture the pointer moves to after a dish was placed: the next one, row 1 after row 20.
Integer NextPictureRow(Integer Row);
// The meal that a click on row Row of the meal-totals grid marks: 1-4 for rows 2-5, 0 (no mark) otherwise.
Integer MealOfTotalsRow(Integer Row);
// The entry control of a meal: 1 its set-meal button when meals are set by set meals, else 2 its first row
// picture (3, the mark button, is asked for by name).
Integer EntryControlKind(bool TeishokuSetCk);

// ---- Spinning-top bars ----

// One bar: the goal in columns, the column count of its grid, the filled columns, the width of one column
// and the width of the whole bar grid (0: no bar is drawn).
struct TKomaBar {
  Integer Goal = 0;
  Integer ColCount = kKomaColumns;
  Integer Filled = 0;
  Integer ColWidth = 0;
  Integer Width = 0;
};

// The bar of a target range: goal the high (MinMaxSW) or low whole number of the range, column width
// (design width - line width × (goal + 1)) div goal, so that the goal's columns fill the design width. A goal
// of 0 (an empty or zero range) gives a bar with no columns and no width.
TKomaBar KomaBarOf(const AnsiString& RangeText, bool MinMaxSW, Integer DesignWidth, Integer LineWidth);
// Draws Servings into the bar: the servings rounded half to even, kept within 0..19; the grid is as wide as
// the goal, or as the filled columns when they pass the goal. A bar with a goal of 0 stays empty.
void KomaBarDraw(TKomaBar& Bar, double Servings, Integer LineWidth);

// ---- Hover marks ----

// A marked cell's look: red bold text one point larger than FormFontSize, in the normal, focused and
// selected fonts alike.
void SGridMarkSet(TDrawOptions* Options, Integer FormFontSize);

// ---- Set-meal creation ----

// True when Name can name a set meal and its picture: not blank, no "\", "/", ":", "*", "?", """, "<", ">",
// "|" and no "..".
bool SetMealNameAllowed(const AnsiString& Name);
// The four-character class a new set meal's code starts with: that of CurrentCode when it is a set meal's
// code, else "0081".
AnsiString SetMealCodeClass(const AnsiString& CurrentCode);
// The code after Largest (the largest code of the class, "" when none) within the class: the class and three
// digits, from 001. "" when the class has no code left inside 81001..89998.
AnsiString NextSetMealCode(const AnsiString& Class, const AnsiString& Largest);
// "<name>.jpg", or "<name>_2.jpg", "<name>_3.jpg" ... the first that no file in Folder has yet.
AnsiString SetMealPictureName(const AnsiString& Folder, const AnsiString& Name);
// The members of a meal for the dish master: each row's dish code read as a number (empty when 0), each
// followed by ",".
AnsiString SetMealCodesText(const TShokujiRows& Matrix, Integer Meal);
// Appends the set meal ("定食") to Dishes under the next code of SetMealCodeClass(CurrentCode), with its
// picture and its first six member codes, and returns the new code. Raises Exception in the system's words
// when the name is not allowed or the class has no code left; nothing is written then.
AnsiString TeiShokuAppend(TROVADADataSet* Dishes, const AnsiString& CurrentCode, const AnsiString& Name,
                          const AnsiString& Picture, const AnsiString& Codes);

// ---- Activation ----

// What an activation of the daily screen does for the opening's mode and day key.
struct TActivationPlan {
  bool Run = false;            // modes 1-3; any other mode only refreshes the captions
  bool ResetFlags = false;     // dirty and range flags cleared
  bool LoadClient = false;     // mode 1: the client block of the day key's code is loaded
  bool AskDay = false;         // modes 1 and 2, another client or no day chosen yet: the survey day is asked
  TDateTime Day = 0;           // the day to load when it is not asked
  bool DayButtonEnabled = false;
  bool DatePickerEnabled = false;
  bool NextEnabled = true;     // mode 3 came from the monthly record
};
TActivationPlan PlanActivation(Integer Mode, const AnsiString& Code, TDateTime Day, const AnsiString& PreviousCode,
                               TDateTime PreviousDate);

// The survey day of the answer to "調査日指定": item 0 today, item 1 the day Calendar returns (0 when
// cancelled), anything else 0 (the survey stops).
TDateTime SurveyDayOfChoice(Integer Item, TDateTime Today, const std::function<TDateTime()>& Calendar);

// Activation runs once per showing of the form: the opener calls Shown before showing it, and the form's
// activation handler goes on only when Take answers true. A modal child closing activates the form again
// without a new showing, and so keeps the rows that are not saved.
class TActivationOnce {
 public:
  void Shown() { Pending = true; }
  bool Take() {
    const bool run = Pending;
    Pending = false;
    return run;
  }

 private:
  bool Pending = false;
};

// ---- The copy buffer ----

// Rows copied from the dish grid; it lives for the whole run, so it survives reopenings of the screen.
struct TDayCopyBuffer {
  TShokujiRow Rows[kShokujiTotalRow];
  Integer Count = 0;
};
extern TDayCopyBuffer DayCopyBuffer;

// ---- The editor ----

class TDayEditor {
 public:
  explicit TDayEditor(TShokujiRows& Matrix = ShokujiWork);

  TShokujiRows& Matrix() { return FMatrix; }
  const TShokujiRows& Matrix() const { return FMatrix; }

  // The texts of the dish grid (rows 0-21) and of the meal-totals grid (rows 0-7), [column, row].
  const AnsiString& Cell1(Integer Col, Integer Row) const;
  const AnsiString& Cell2(Integer Col, Integer Row) const;
  // Column 9's title of both grids: the chosen nutrient's name.
  void SetNutrientTitle(const AnsiString& Name);
  // Copies the texts into the two grids (either may be null).
  void ShowIn(TStringGrid* Grid1, TStringGrid* Grid2) const;
  // The meal-totals cells as the day evaluation reads them.
  TDayTotalsCells TotalsCells() const;

  // Called with the first and last row whose dish changed, so the screen sets their pictures and labels.
  std::function<void(Integer First, Integer Last)> OnRowsShown;

  // ---- Bars ----
  // The design widths of the five bar grids and their grid line width, remembered at creation.
  void SetBarDesign(const Integer (&DesignWidths)[kKomaGroups], Integer LineWidth);
  // Set-up from targets 1-5 (Mokuhyou) by MinMaxSW.
  void Init_KomaData(bool MinMaxSW);
  // Draws the bars from sums (index 1-5 the groups).
  void KomaDisp(const double (&Sums)[kShokujiValHigh + 1]);
  // REQUIRES: 1 <= Group <= 5.
  const TKomaBar& Bar(Integer Group) const;

  // The goal text's fields 1-9 into row 7 of the meal-totals grid.
  void MokuhyouSet(const AnsiString& GoalText);

  // ---- Recomputing and showing ----
  // Meal sums into rows 2-5 of the meal-totals grid, the day sums into its row 6, row 21 of the dish grid
  // and the matrix's row 21, and the bars from the day sums; 0 shows as an empty cell.
  void CalculatAndDisp();
  // Rebuilds row Row (1-20) from Code with MultIdx into the matrix and the dish grid.
  void SetRow(Integer Row, const AnsiString& Code, Integer MultIdx);
  // Shows a whole matrix: rows 1-20 rebuilt from the source's codes and multipliers (photo names kept),
  // totals recomputed, undo disabled.
  void FromSelr_BkDataSet(const TShokujiRows& Source);

  // ---- Editing commands ----
  // Undo copy: the matrix copied aside, the day dirty, undo enabled. Every editing command starts with it.
  void ToSelr_BkDataSet();
  // Shows the undo copy; nothing while undo is not enabled (no edit since the day was shown).
  void Undo();
  bool UndoEnabled() const { return FUndoEnabled; }
  bool Dirty() const { return FDirty; }
  void SetDirty(bool Value) { FDirty = Value; }

  // Rows Top..Bottom of the dish grid (within 1-21) into the copy buffer; an empty selection empties it.
  void Copy(Integer Top, Integer Bottom);
  // Undo copy, copy, clear.
  void Cut(Integer Top, Integer Bottom);
  // Undo copy; buffer row i to row Row + i, rebuilt from its code with its own multiplier, up to row 20.
  void Paste(Integer Row);
  // Rows First..Last (within 1-20) emptied, totals recomputed. No undo copy.
  void ClearRows(Integer First, Integer Last);
  // Undo copy, rows 1-20 and the four photo names emptied.
  void ClearAll();
  // Undo copy; rows Top..Bottom (within 1-20) rebuilt from their codes with the multiplier Index (0-5).
  void SetMultiplier(Integer Top, Integer Bottom, Integer Index);
  // Rows 1-21 into the push copy, and back; neither takes an undo copy nor makes the day dirty.
  void Push();
  void Pop();
  bool PopEnabled() const { return FPushed; }

  // The guidance page: switching on keeps a copy of the day; switching off with Keep false shows it again.
  void GuidanceOn();
  void GuidanceOff(bool Keep);

  // At each activation of the screen: no current meal, no mark under the pointer, and neither the undo copy
  // nor the guidance copy of an earlier opening (another client's day) can be shown again. With ResetFlags
  // (modes 1-3) the day is clean and no range is marked.
  void Activated(bool ResetFlags);

  // ---- Dishes ----
  // A dish chosen for row Row: a set meal fills Row's meal (true is returned), any other dish takes the
  // row with multiplier 1. Takes the undo copy.
  bool PlaceDish(Integer Row, const TRyouriVal& Dish);
  // Fills the meal of Row from the set meal's members (Val[11]-Val[16]): six rows, two for snacks; 11003
  // swapped by EnergyHigh; a member of 0 or less gives an empty row. Takes the undo copy.
  void TeishokuSet(Integer Row, const TRyouriVal& SetMeal, double EnergyHigh);

  // ---- Marks ----
  // Marks meal Meal (0: none): the rows its selection covers; with a range the bars show the sums of the
  // marked rows only and the dish grid's "計" row is empty; without one the full totals are shown.
  void MarkMeal(Integer Meal);
  // Marks the rows of a selection of the dish grid in the same way (a single row is no range).
  void MarkRows(Integer Top, Integer Bottom);
  bool RangeMarked() const { return FRange; }
  Integer MarkTop() const { return FMarkTop; }
  Integer MarkBottom() const { return FMarkBottom; }
  // Sums of rows First..Last: index 1-5 the groups, 6 the total servings.
  void RangeSums(Integer First, Integer Last, double (&Sums)[kShokujiValHigh + 1]) const;

  // Hover marks: group 1-5 under the pointer, 0 none.
  void SetHoveredGroup(Integer Group);
  Integer HoveredGroup() const { return FHovered; }
  bool RowMarked(Integer Row) const;
  // Cells painted red and bold: in the dish grid a marked row and the hovered column of row 21; in the
  // meal-totals grid the hovered column in every row.
  bool Cell1Marked(Integer Col, Integer Row) const;
  bool Cell2Marked(Integer Col, Integer Row) const;

  // The meal whose photo, mark or set-meal button was used last (0 before activation).
  Integer CurrentMeal = 0;

 private:
  void ShowRowCells(Integer Row);
  void RowsShown(Integer First, Integer Last);

  TShokujiRows& FMatrix;
  AnsiString FCells1[kDayGridCols][kDayGrid1Rows];
  AnsiString FCells2[kDayGridCols][kDayGrid2Rows];
  TKomaBar FBars[kKomaGroups];
  Integer FDesignWidths[kKomaGroups] = {};
  Integer FLineWidth = 2;
  TShokujiRows FUndo;
  TShokujiRows FGuidance;
  TShokujiRows FPush;
  bool FUndoEnabled = false;
  bool FGuidanceTaken = false;
  bool FDirty = false;
  bool FPushed = false;
  bool FRange = false;
  Integer FMarkTop = 0;
  Integer FMarkBottom = 0;
  Integer FHovered = 0;
  bool FRowMarks[kShokujiDishRows + 1] = {};
};
