// The week behind the weekly sheet: the period of the transfer record CurTensou, the days of the current
// client read from the database (mode 1) or from a received week package (mode 2), and what the sheet's grid
// shows of them: per day and meal the dish lines, the dish-picture list and the meal photo name, the weight
// diary row, the day marks, the period's averages per meal, the paths the pictures are read from and the text
// table of a selected block. The mail program's edition of the sheet is the same code with its options.
// Plain routines over TWeekData; the form owns one. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "app/meal_record_rows.h"
#include "services/shared_records.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

constexpr Integer kWeekDays = 7;      // day columns 1..7
constexpr Integer kWeekTotalCol = 8;  // the averages column
constexpr Integer kWeekMeals = 4;     // rows 1..4: breakfast, lunch, dinner, snacks
constexpr Integer kWeekWeightRow = 5;
constexpr Integer kWeekAverages = 9;  // value columns shown per meal in the averages column
constexpr Integer kWeekNoMark = -1;   // a column without a mark (a day without a record)

// Where the editions of the sheet differ.
struct TWeekOptions {
  // Value columns (Val[1]..) summed per meal; the averages show the first nine.
  Integer SummedValues = 9;
  // The lines of the weight and averages cells: false " " + text + CR LF, true text + " " + CR LF.
  bool BlankAfterText = false;
  // A weight text is shown when it holds at least this many commas.
  Integer WeightMinCommas = 1;
  // The weekly weights: rounded to whole kilograms (shown with a zero decimal) or kept to one decimal.
  bool RoundWeightAverages = true;
  // A package day without a block counts in the meal averages (as a database day without a record does).
  bool CountDaysWithoutBlock = true;
};
// The main program's sheet.
TWeekOptions TavelinWeekOptions();
// The mail program's viewer.
TWeekOptions LettrioWeekOptions();

// The week as the sheet holds it. Columns are 1..8 and meals 1..4 where an array is indexed by them (index
// 0 unused); day d of the period (0..Days-1) is column d + 1.
struct TWeekData {
  Integer Mode = 1;              // 1 database, 2 package
  AnsiString PackagePath;        // mode 2
  AnsiString PictureFolder;      // meal photos: ScrJpgFolder in mode 1, the package's folder in mode 2
  Integer StartDay = 0;          // the first day's date serial
  Integer Days = kWeekDays;      // 1..7
  TStringList PackageLines;      // the package read by WeekReadPackage
  std::array<TShokujiRows, kWeekDays> DayRows{};
  // Per day and meal, day 1 breakfast first (index (d * 4) + meal - 1): the trimmed picture names of the
  // meal's dish rows, each followed by a comma.
  std::array<AnsiString, kWeekDays * kWeekMeals> DishPictureLists{};
  // [column 1..7][meal 1..4]: the meal photo's file name, empty when none.
  std::array<std::array<AnsiString, kWeekMeals + 1>, kWeekDays + 1> PhotoNames{};
  // [column 1..8]: the day's level 0..3, column 8 the period's; kWeekNoMark when the column has none.
  std::array<Integer, kWeekTotalCol + 1> DayMarks{};
  Integer MarkSum = 0;
  Integer MarkCount = 0;
  // [meal 1..4]: the days counted and the sums of the value columns 1..kShokujiValHigh.
  std::array<Integer, kWeekMeals + 1> MealDays{};
  std::array<std::array<double, kShokujiValHigh + 1>, kWeekMeals + 1> MealSums{};
  double MorningSum = 0;
  double NightSum = 0;
  Integer WeightDays = 0;
  // The days with a morning and with a night weight (empty and zero fields not counted).
  Integer MorningDays = 0;
  Integer NightDays = 0;
  // [column 0..8][row 0..5]: the grid's cell texts (rows 1..5 of columns 1..8 filled here).
  std::array<std::array<AnsiString, kWeekWeightRow + 1>, kWeekTotalCol + 1> Cells{};
};

// The number of days of the transfer record: 7 when it holds 0 or less, at most 7.
Integer WeekDayCount(const TtensouKoz& Tensou);

// Clears the week's days, lists, photo names, marks, sums and cell texts of rows 1..5 (the mode, folder,
// package and period stay).
void WeekClear(TWeekData& Week);

// Mode 1: the period of CurTensou for the current client (CurKojin) from the database: the day records with
// their dishes and photos, the marks of the stored scores and the weight diary; then the averages.
void WeekFillFromDatabase(TWeekData& Week, const TWeekOptions& Options);

// Reads the package at Path into Week (mode 2, picture folder the package's folder) and, when its base name
// is a personal code and a start date (11 characters), CurKokyaku and CurTensou (7 days from that date), and
// the greeting lines for the reply memo into Greeting. Another base name leaves CurTensou cleared and the
// week empty (returns true). A package that cannot be read or is not a week package returns false with the
// message for the user in Error; CurTensou is then cleared.
bool WeekReadPackage(TWeekData& Week, const AnsiString& Path, TStringList& Greeting, AnsiString& Error);

// Mode 2: the period of CurTensou from the lines read by WeekReadPackage; then the averages. The client's
// lines 0 to 7 are never read as days or weights: the "Weight" line is looked for from line 8 (without one
// the weights start at the second-to-last line), a day block starts at line 8 or after a ">", and a package
// of fewer than two lines is an empty week.
void WeekFillFromPackage(TWeekData& Week, const TWeekOptions& Options);

// The full path of the meal photo of column 1..7 and meal 1..4: PictureFolder + "\" + name; "" when the
// meal has none or its name is no bare file name.
AnsiString WeekPhotoPath(const TWeekData& Week, Integer Col, Integer Meal);
// The picture names of the meal's dish rows, in row order ("" for a row without one).
std::vector<AnsiString> WeekDishPictures(const TWeekData& Week, Integer Col, Integer Meal);
// The full path of dish row Index (0..5) of the meal in the "bdata" folder; "" when there is none or the name
// is no bare file name.
AnsiString WeekDishPicturePath(const TWeekData& Week, Integer Col, Integer Meal, Integer Index);

// The title of a day column: the date with its weekday.
AnsiString WeekDayTitle(TDateTime Day);

// Where a meal cell of a day column is drawn: the picture area at the top ((width - 30) high, less where
// the text below needs the room: TextHeight, the height of its lines) and the text area below, both inset by
// 3; the six dish-picture boxes; the mark box of a row-5 cell.
struct TWeekCellLayout {
  TRect Picture;
  TRect Text;
  std::array<TRect, 6> Dishes{};
};
TWeekCellLayout WeekCellLayout(const TRect& Cell, Integer TextHeight = 0);
TRect WeekMarkRect(const TRect& Cell);

// The text table of the selected block Left..Right x Top..Bottom: for each row a title line and nine item
// lines over the columns whose width is more than 9. Cell(col, row) gives a cell's text, ColTitle and RowTitle
// the titles, ColWidth the stored width.
std::vector<AnsiString> WeekTextTable(const std::function<AnsiString(Integer, Integer)>& Cell,
                                      const std::function<AnsiString(Integer)>& ColTitle,
                                      const std::function<AnsiString(Integer)>& RowTitle,
                                      const std::function<Integer(Integer)>& ColWidth, Integer Left, Integer Top,
                                      Integer Right, Integer Bottom);

// The cell texts of the empty survey sheet: a meal cell and a weight cell.
AnsiString WeekEmptyMealText();
AnsiString WeekEmptyWeightText();
