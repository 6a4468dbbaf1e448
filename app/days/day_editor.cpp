/*
 * Keeps the state of one day of meals and works out what two grids and a set of goal bars show of
 * it. TDayEditor works on the dish matrix given to its constructor: placing, pasting and scaling
 * rebuild rows through SetRow, then CalculatAndDisp sums them per meal and per day into cell
 * texts, the matrix's total row and the bars. The texts reach real grids only through ShowIn.
 * Editing commands call ToSelr_BkDataSet before they touch the matrix, which gives one step of
 * undo. Init_KomaData must have built the bars from the targets before sums can fill them. The
 * free functions hold the rules for codes, bar geometry, set-meal names and the choice of day.
 */
#include "app/days/day_editor.h"

#include <algorithm>
#include <cmath>

#include "app/data_module.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "base/ranges.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "controls/grid_draw.h"
#include "db/components/dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/grids.h"

// Lives outside the editor, so copied rows outlast the editor they came from. Copy overwrites it,
// Paste only reads it.
TDayCopyBuffer DayCopyBuffer;

namespace {

// Both bounds belong to the range and are compared as numbers, so "0081001" counts as 81001.
constexpr Integer kSetMealLow = 81001;
constexpr Integer kSetMealHigh = 89998;
constexpr Integer kRiceByEnergy = 11003;
constexpr size_t kPictureNameBytes = 20;  // the dish table's picture field

const char* const kGrid1Titles[kDayGridCols] = {"料理", "主食", "副菜", "主菜", "乳製",
                                                "果物", "計ｓｖ", "Kcal", "塩分", "ｶﾘｳﾑ"};
const char* const kGrid2Units[kDayGridCols] = {"単位", "(SV)", "(SV)", "(SV)", "(SV)",
                                               "(SV)", "(SV)", "Kcal", "gr",   "mg"};
// The order is bound to the code: CalculatAndDisp writes meal m to row m + 1, so breakfast is row
// 2, and MealOfTotalsRow reverses that.
const char* const kGrid2Labels[kDayGrid2Rows] = {" ", "単位", "朝", "昼", "夕", "間", "計", "目標"};

// Leading zeros drop out ("0011002" gives 11002); empty or non-numeric text gives 0, which callers
// take as no dish.
Integer CodeNumber(const AnsiString& Code) { return StrToIntDef(Trim(Code), 0); }

// Rows First..Last kept within Low..High; false when nothing of them is left.
bool ClampRows(Integer& First, Integer& Last, Integer Low, Integer High) {
  // Swapped before clamping, so a selection made upwards, 9 to 3, is handled as 3 to 9. The
  // caller's own variables are changed.
  if (First > Last) std::swap(First, Last);
  First = std::max(First, Low);
  Last = std::min(Last, High);
  return First <= Last;
}

}  // namespace

// ---- Rules of rows and meals ----

AnsiString RowSearchClass(Integer Row) {
  // The remainder of a negative number is negative in C++, so 6 is added and the remainder taken
  // again: row -1 becomes 5. Row 6 gives 0 and falls to the default, and row 7 starts the pattern
  // anew.
  switch (((Row % 6) + 6) % 6) {
    case 1: return "主食";
    case 2:
    case 3: return "副菜";
    case 4: return "主菜";
    case 5: return "乳";
    default: return "果物";
  }
}

AnsiString SetMealSearchClass(Integer Meal) {
  switch (Meal) {
    case 1: return "朝定";
    case 2: return "洋定";
    case 3: return "和定";
    case 4: return "中定";
    default: return "";
  }
}

bool IsSetMealCode(const AnsiString& Code) {
  const Integer n = CodeNumber(Code);
  return n >= kSetMealLow && n <= kSetMealHigh;
}

// Only 11003 is exchanged; other codes pass through. The limits belong to the upper step: 2000 and
// 2200 give 11002, 2400 gives 11001.
Integer SwapByEnergyTarget(Integer Code, double EnergyHigh) {
  if (Code != kRiceByEnergy) return Code;
  if (EnergyHigh < 2000) return 11003;
  if (EnergyHigh < 2400) return 11002;
  return 11001;
}

// Meal 4 is the end and stays 4; numbers outside 1 to 4 come back unchanged.
Integer NextSetMealMeal(Integer Meal) { return Meal >= 1 && Meal < 4 ? Meal + 1 : Meal; }

Integer NextPictureRow(Integer Row) { return Row >= kShokujiDishRows ? 1 : Row + 1; }

// Gives 0 for rows that stand for no meal: the headings, the day's sum and the goal.
Integer MealOfTotalsRow(Integer Row) { return Row >= 2 && Row <= 5 ? Row - 1 : 0; }

Integer EntryControlKind(bool TeishokuSetCk) { return TeishokuSetCk ? 1 : 2; }

// ---- Spinning-top bars ----

TKomaBar KomaBarOf(const AnsiString& RangeText, bool MinMaxSW, Integer DesignWidth, Integer LineWidth) {
  Integer low = 0;
  Integer high = 0;
  RangeToInts(RangeText, low, high);
  TKomaBar bar;
  // A range "5～7" gives a goal of 7 with MinMaxSW set and 5 without.
  bar.Goal = std::max<Integer>(MinMaxSW ? high : low, 0);
  // Without a goal there is nothing to divide the design width by: no bar is drawn.
  if (bar.Goal == 0) return bar;
  // Whole-number division drops the remainder, so the width is then worked out again from the
  // columns. With a design width of 100, lines of 1 and a goal of 7, a column is (100 - 8) / 7 =
  // 13 and the bar 8 + 91 = 99 wide.
  bar.ColWidth = (DesignWidth - LineWidth * (bar.Goal + 1)) / bar.Goal;
  bar.Width = LineWidth * (bar.Goal + 1) + bar.ColWidth * bar.Goal;
  return bar;
}

void KomaBarDraw(TKomaBar& Bar, double Servings, Integer LineWidth) {
  if (Bar.Goal <= 0) {
    Bar.Filled = 0;
    Bar.Width = 0;
    return;
  }
  // The bar counts the total the screen shows, a sum of tenths, so that 3.5 is a half even where the sum of
  // 0.7, 1.4 and 1.4 lies just below it: the shown tenths, rounded to a whole serving with halves to even.
  Int64 v = 0;
  if (Servings > 0) {
    // The cap keeps the product within Int64. 2.5 becomes 25 tenths, whole 2 and rest 5, and stays
    // 2 because 2 is even; 3.5 goes up to 4, and 2.6 to 3.
    const Int64 tenths = std::llround(std::min(Servings, 1e9) * 10);
    const Int64 whole = tenths / 10;
    const Int64 rest = tenths % 10;
    v = whole + (rest > 5 || (rest == 5 && whole % 2 == 1) ? 1 : 0);
  }
  // One column always stays unfilled, since the filled ones are the grid's fixed columns and a VCL
  // grid needs at least one that is not fixed.
  v = std::min<Int64>(v, Bar.ColCount - 1);
  const Integer filled = static_cast<Integer>(v);
  // The bar is never narrower than its goal; servings beyond the goal widen it. With a goal of 5,
  // 3 filled columns still take five column widths and 7 take seven.
  Bar.Width = LineWidth * (Bar.Goal + 1) + Bar.ColWidth * std::max(filled, Bar.Goal);
  Bar.Filled = filled;
}

// ---- Hover marks ----

void SGridMarkSet(TDrawOptions* Options, Integer FormFontSize) {
  if (Options == nullptr) return;
  // All three fonts are changed so that the mark shows whether the cell is drawn plain, focused or
  // selected.
  for (TFont* font : {Options->doFont, Options->doFocusedFont, Options->doSelectedFont}) {
    if (font == nullptr) continue;
    font->SetColor(clRed);
    font->SetStyle(fsBold);
    font->SetSize(FormFontSize + 1);
  }
}

// ---- Set-meal creation ----

bool SetMealNameAllowed(const AnsiString& Name) {
  // The name also becomes the stem of a picture file, so blank names and names with path parts,
  // such as "..\朝", are refused.
  if (Trim(Name).empty() || !IsPlainFileName(Name)) return false;
  // Goes by characters, not bytes: the second byte of a double-byte character can equal a
  // forbidden sign, as 0x7C, the "|", does in Shift-JIS. Only single-byte characters are checked.
  for (size_t i = 0; i < Name.size(); i += CharLengthAt(Name, i)) {
    if (CharLengthAt(Name, i) != 1) continue;
    const unsigned char c = static_cast<unsigned char>(Name[i]);
    if (c < 0x20 || AnsiString("*?\"<>|").find(static_cast<char>(c)) != AnsiString::npos) return false;
  }
  return true;
}

// A new set meal stays in the class of the one in the current row: "0083005" gives 83005 / 1000 =
// 83, so "0083". Any other dish, or none, gives "0081".
AnsiString SetMealCodeClass(const AnsiString& CurrentCode) {
  if (!IsSetMealCode(CurrentCode)) return "0081";
  return Format("%.4d", {CodeNumber(CurrentCode) / 1000});
}

// Counts on from the largest code of the class and does not fill gaps: "0081007" has 7 in its last
// three digits and leads to "0081008". An empty Largest starts at 001. An empty result means the
// class is full or outside the set-meal range; in class 89 the last number is 998.
AnsiString NextSetMealCode(const AnsiString& Class, const AnsiString& Largest) {
  const Integer cls = StrToIntDef(Class, 0);
  const Integer next = (Largest.empty() ? 0 : StrToIntDef(Copy(Largest, 5, 3), 0)) + 1;
  const Integer number = cls * 1000 + next;
  if (next < 1 || next > 999 || number < kSetMealLow || number > kSetMealHigh) return "";
  return Format("%.4d%.3d", {cls, next});
}

AnsiString SetMealPictureName(const AnsiString& Folder, const AnsiString& Name) {
  for (Integer n = 1;; ++n) {
    // A longer suffix leaves less room for the stem: ".jpg" leaves 16 bytes, "_2.jpg" only 14.
    const AnsiString suffix = n == 1 ? AnsiString(".jpg") : Format("_%d.jpg", {n});
    // The dish table keeps 20 bytes of the name: the stem is cut so the whole name is stored.
    const AnsiString name = ShortText(Name, kPictureNameBytes - suffix.size()) + suffix;
    if (!FileExists(Folder + "\\" + name)) return name;
  }
}

AnsiString SetMealCodesText(const TShokujiRows& Matrix, Integer Meal) {
  Integer first = 0;
  Integer last = 0;
  ShokujiRowRange(Meal, first, last);
  AnsiString codes;
  // The test r >= 1 keeps row 0 from being read when the meal has no rows and the range is still 0
  // to 0.
  for (Integer r = first; r >= 1 && r <= last; ++r) {
    const Integer n = CodeNumber(Matrix[r].Rcode);
    if (n != 0) codes += IntToStr(n);
    // An empty row still writes its comma, so a dish keeps its position: 11002, nothing, 21001
    // becomes "11002,,21001,".
    codes += ",";
  }
  return codes;
}

// Adds a set meal to the dish table and returns its new code. Both refusals throw before the only
// write, so a bad name or a full class leaves the table as it was.
AnsiString TeiShokuAppend(TROVADADataSet* Dishes, const AnsiString& CurrentCode, const AnsiString& Name,
                          const AnsiString& Picture, const AnsiString& Codes) {
  if (!SetMealNameAllowed(Name)) throw Exception(Format("「%s」は定食の登録名に使えません。", {Name}));
  const AnsiString cls = SetMealCodeClass(CurrentCode);
  const AnsiString largest = FieldMaxFiltered(Dishes, "Rcode", Format("[Rcode]=%s", {QuotedStr(cls + "*")}));
  const AnsiString code = NextSetMealCode(cls, largest);
  if (code.empty()) throw Exception(Format("定食の分類 %s には新しいコードがありません。", {cls}));
  AppendSetMealRecord(Dishes, code, Name, Picture, Codes);
  return code;
}

// ---- Activation ----

TActivationPlan PlanActivation(Integer Mode, const AnsiString& Code, TDateTime Day, const AnsiString& PreviousCode,
                               TDateTime PreviousDate) {
  TActivationPlan plan;
  // An unknown mode gets the plan's default values.
  if (Mode < 1 || Mode > 3) return plan;
  plan.Run = true;
  plan.ResetFlags = true;
  plan.LoadClient = Mode == 1;
  plan.Day = Day;
  if (Mode != 3) {
    // The day is asked for when the client changed or no day was chosen before. Otherwise the
    // earlier day is used and replaces the Day passed in. Mode 3 keeps the Day it was given and
    // never asks.
    plan.AskDay = Code != PreviousCode || PreviousDate == 0;
    if (!plan.AskDay) plan.Day = PreviousDate;
    plan.DayButtonEnabled = true;
  } else {
    plan.NextEnabled = false;
  }
  return plan;
}

// A result of 0 means that no day was chosen, also when the calendar is wanted but none was
// supplied.
TDateTime SurveyDayOfChoice(Integer Item, TDateTime Today, const std::function<TDateTime()>& Calendar) {
  switch (Item) {
    case 0: return Today;
    case 1: return Calendar ? Calendar() : 0;
    default: return 0;
  }
}

// ---- The editor ----

TDayEditor::TDayEditor(TShokujiRows& Matrix) : FMatrix(Matrix) {
  for (Integer c = 0; c < kDayGridCols; ++c) {
    FCells1[c][0] = kGrid1Titles[c];
    FCells2[c][0] = c == 0 ? " " : kGrid1Titles[c];
    FCells2[c][1] = kGrid2Units[c];
  }
  FCells1[0][kShokujiTotalRow] = "計";
  for (Integer r = 0; r < kDayGrid2Rows; ++r) FCells2[0][r] = kGrid2Labels[r];
  // Shows the matrix as it stands without summing; the meal sums stay blank until CalculatAndDisp
  // runs.
  for (Integer r = 1; r <= kShokujiTotalRow; ++r) ShowRowCells(r);
  // Starting widths, used until SetBarDesign replaces them. There is one line more than there are
  // columns because lines also close both ends.
  for (Integer g = 0; g < kKomaGroups; ++g) FDesignWidths[g] = (g < 3 ? 28 : 22) * kKomaColumns + FLineWidth * (kKomaColumns + 1);
}

const AnsiString& TDayEditor::Cell1(Integer Col, Integer Row) const {
  if (Col < 0 || Col >= kDayGridCols || Row < 0 || Row >= kDayGrid1Rows) throw ERangeError(rtl_msg::SRangeError);
  return FCells1[Col][Row];
}

const AnsiString& TDayEditor::Cell2(Integer Col, Integer Row) const {
  if (Col < 0 || Col >= kDayGridCols || Row < 0 || Row >= kDayGrid2Rows) throw ERangeError(rtl_msg::SRangeError);
  return FCells2[Col][Row];
}

// Column 9 holds the nutrient that can be switched, so both headings change together. Only the
// titles change; the values are not recomputed.
void TDayEditor::SetNutrientTitle(const AnsiString& Name) {
  FCells1[9][0] = Name;
  FCells2[9][0] = Name;
}

void TDayEditor::ShowIn(TStringGrid* Grid1, TStringGrid* Grid2) const {
  auto show = [](TStringGrid* grid, const auto& cells, Integer rows) {
    if (grid == nullptr) return;
    const Integer cols = std::min(grid->ColCount(), kDayGridCols);
    // The smaller of grid and cell array decides, so a grid with fewer rows or columns is filled
    // only as far as it goes.
    rows = std::min(grid->RowCount(), rows);
    for (Integer r = 0; r < rows; ++r) {
      for (Integer c = 0; c < cols; ++c) grid->SetCells(c, r, cells[c][r]);
    }
  };
  show(Grid1, FCells1, kDayGrid1Rows);
  show(Grid2, FCells2, kDayGrid2Rows);
}

TDayTotalsCells TDayEditor::TotalsCells() const {
  TDayTotalsCells cells;
  // Stops at column 7, Kcal; salt and the switchable nutrient are left out of the copy.
  for (Integer c = 0; c < 8; ++c) {
    for (Integer r = 0; r < 8; ++r) cells.Cell[c][r] = FCells2[c][r];
  }
  return cells;
}

void TDayEditor::ShowRowCells(Integer Row) {
  const TShokujiRow& row = FMatrix[Row];
  // The total row keeps the "計" the constructor wrote, whatever name its matrix row carries.
  if (Row != kShokujiTotalRow) FCells1[0][Row] = row.DispName;
  for (Integer c = 1; c <= 9; ++c) FCells1[c][Row] = FloatToTextBlankZero(row.Val[c]);
}

void TDayEditor::RowsShown(Integer First, Integer Last) {
  // An empty range, First above Last, is not reported; Paste relies on this when it placed
  // nothing.
  if (OnRowsShown && First <= Last) OnRowsShown(First, Last);
}

// ---- Bars ----

void TDayEditor::SetBarDesign(const Integer (&DesignWidths)[kKomaGroups], Integer LineWidth) {
  // Bars already built keep their old column widths until Init_KomaData runs again.
  for (Integer g = 0; g < kKomaGroups; ++g) FDesignWidths[g] = DesignWidths[g];
  FLineWidth = LineWidth;
}

void TDayEditor::Init_KomaData(bool MinMaxSW) {
  for (Integer g = 1; g <= kKomaGroups; ++g) {
    // The bar is replaced, not adjusted, so KomaDisp has to follow to fill it with the servings.
    FBars[g - 1] = KomaBarOf(Mokuhyou(g).RangeText, MinMaxSW, FDesignWidths[g - 1], FLineWidth);
  }
}

void TDayEditor::KomaDisp(const double (&Sums)[kShokujiValHigh + 1]) {
  for (Integer g = 1; g <= kKomaGroups; ++g) KomaBarDraw(FBars[g - 1], Sums[g], FLineWidth);
}

const TKomaBar& TDayEditor::Bar(Integer Group) const {
  if (Group < 1 || Group > kKomaGroups) throw ERangeError(rtl_msg::SRangeError);
  return FBars[Group - 1];
}

void TDayEditor::MokuhyouSet(const AnsiString& GoalText) {
  const std::vector<AnsiString> fields = SplitFields(',', GoalText);
  for (Integer c = 1; c <= 9; ++c) {
    // Field k, counted from 0, goes to column k + 1: in "4～5,5～6,3～5,2,2,19,2200,8,2000," the 2200
    // lands in column 7. Missing fields clear their cell, so no goal of an earlier client stays
    // behind.
    FCells2[c][kTotalsGoalRow] = static_cast<size_t>(c - 1) < fields.size() ? fields[c - 1] : AnsiString();
  }
}

// ---- Recomputing and showing ----

void TDayEditor::CalculatAndDisp() {
  double day[kShokujiValHigh + 1] = {};
  for (Integer meal = 1; meal <= 4; ++meal) {
    Integer first = 0;
    Integer last = 0;
    ShokujiRowRange(meal, first, last);
    for (Integer v = 1; v <= 9; ++v) {
      double sum = 0;
      // Sums the stored values, not the shown texts, so rounding for display does not add up.
      for (Integer r = first; r <= last; ++r) sum += FMatrix[r].Val[v];
      FCells2[v][meal + 1] = FloatToTextBlankZero(sum);
      day[v] += sum;
    }
  }
  TShokujiRow& totals = FMatrix[kShokujiTotalRow];
  for (Integer v = 1; v <= 9; ++v) {
    FCells2[v][kTotalsDayRow] = FloatToTextBlankZero(day[v]);
    // The day's sums also go into the matrix because its total row is saved with the day.
    totals.Val[v] = day[v];
  }
  ShowRowCells(kShokujiTotalRow);
  KomaDisp(day);
}

// Rebuilds the row from its code, so nothing of the former dish or multiplier survives. Sums and
// bars are left as they were: the caller runs CalculatAndDisp after its last row.
void TDayEditor::SetRow(Integer Row, const AnsiString& Code, Integer MultIdx) {
  if (Row < 1 || Row > kShokujiDishRows) throw ERangeError(rtl_msg::SRangeError);
  FMatrix[Row] = MakeRow(Code, MultIdx);
  ShowRowCells(Row);
}

void TDayEditor::FromSelr_BkDataSet(const TShokujiRows& Source) {
  const TShokujiRows copy = Source;  // the source may be the matrix itself
  FMatrix = copy;
  // Rows are built anew from code and multiplier instead of trusting the copied values.
  for (Integer r = 1; r <= kShokujiDishRows; ++r) SetRow(r, copy[r].Rcode, MultIdxOrZero(copy[r].MultIdx));
  RowsShown(1, kShokujiDishRows);
  CalculatAndDisp();
  // A restored state cannot itself be undone: undo goes back one step, until the next edit takes a
  // new copy.
  FUndoEnabled = false;
}

// ---- Editing commands ----

void TDayEditor::ToSelr_BkDataSet() {
  // Has to run before the matrix changes; called later, it would keep the edited rows as the state
  // to return to.
  FDirty = true;
  FUndo = FMatrix;
  FUndoEnabled = true;
}

void TDayEditor::Undo() {
  // The dirty flag stays set, so a day that was edited and undone still counts as unsaved.
  if (FUndoEnabled) FromSelr_BkDataSet(FUndo);
}

void TDayEditor::Copy(Integer Top, Integer Bottom) {
  // Emptied first, so copying a range outside the grid leaves nothing to paste. Unlike the editing
  // commands, Copy accepts the total row.
  DayCopyBuffer.Count = 0;
  if (!ClampRows(Top, Bottom, 1, kShokujiTotalRow)) return;
  for (Integer r = Top; r <= Bottom; ++r) DayCopyBuffer.Rows[DayCopyBuffer.Count++] = FMatrix[r];
}

void TDayEditor::Cut(Integer Top, Integer Bottom) {
  ToSelr_BkDataSet();
  // Must come before ClearRows, or the buffer would receive blank rows.
  Copy(Top, Bottom);
  ClearRows(Top, Bottom);
}

void TDayEditor::Paste(Integer Row) {
  ToSelr_BkDataSet();
  const Integer first = std::max<Integer>(Row, 1);
  // Starts below first so that the range stays empty if no row is placed. Buffer rows that would
  // land above row 1 are skipped, and those past the last dish row are dropped.
  Integer last = first - 1;
  for (Integer i = 0; i < DayCopyBuffer.Count; ++i) {
    const Integer r = Row + i;
    if (r > kShokujiDishRows) break;
    if (r < 1) continue;
    const TShokujiRow& from = DayCopyBuffer.Rows[i];
    SetRow(r, from.Rcode, MultIdxOrZero(from.MultIdx));
    last = r;
  }
  RowsShown(first, last);
  CalculatAndDisp();
}

void TDayEditor::ClearRows(Integer First, Integer Last) {
  // Takes no undo copy of its own; Cut and ClearAll do that before calling.
  if (!ClampRows(First, Last, 1, kShokujiDishRows)) return;
  for (Integer r = First; r <= Last; ++r) {
    InitRow(FMatrix[r]);
    ShowRowCells(r);
  }
  RowsShown(First, Last);
  CalculatAndDisp();
}

void TDayEditor::ClearAll() {
  ToSelr_BkDataSet();
  ClearRows(1, kShokujiDishRows);
  // The photo names are kept outside the matrix and have to be emptied separately.
  for (AnsiString& photo : MealPhotos) photo.clear();
}

void TDayEditor::SetMultiplier(Integer Top, Integer Bottom, Integer Index) {
  // Checked before the undo copy is taken, so a wrong index changes neither the undo state nor the
  // dirty flag.
  if (Index < 0 || Index > kMultiplierHigh) throw ERangeError(rtl_msg::SRangeError);
  ToSelr_BkDataSet();
  if (ClampRows(Top, Bottom, 1, kShokujiDishRows)) {
    // The index replaces the former multiplier and does not stack on it: index 4, the half, chosen
    // twice is still a half.
    for (Integer r = Top; r <= Bottom; ++r) SetRow(r, FMatrix[r].Rcode, Index);
  }
  CalculatAndDisp();
}

void TDayEditor::Push() {
  FPush = FMatrix;
  FPushed = true;
}

void TDayEditor::Pop() {
  if (!FPushed) return;
  // FromSelr_BkDataSet switches undo off, so its state is saved and put back. The pushed copy
  // stays valid and can be popped again.
  const bool undo = FUndoEnabled;
  FromSelr_BkDataSet(FPush);
  FUndoEnabled = undo;
}

void TDayEditor::GuidanceOn() {
  // Undo is switched off so that it cannot reach behind the state kept here; edits made under
  // guidance enable it again.
  FUndoEnabled = false;
  FGuidance = FMatrix;
  FGuidanceTaken = true;
}

void TDayEditor::GuidanceOff(bool Keep) {
  // Without Keep the day returns to what it was when guidance was switched on. The copy is used up
  // either way, so a second call restores nothing.
  if (!Keep && FGuidanceTaken) FromSelr_BkDataSet(FGuidance);
  FGuidanceTaken = false;
}

void TDayEditor::Activated(bool ResetFlags) {
  CurrentMeal = 0;
  FUndoEnabled = false;
  FGuidanceTaken = false;
  SetHoveredGroup(0);
  // Undo, guidance and hover end at each activation; the unsaved and range flags fall only when
  // the plan asks for it.
  if (ResetFlags) {
    FDirty = false;
    FRange = false;
  }
}

// ---- Dishes ----

bool TDayEditor::PlaceDish(Integer Row, const TRyouriVal& Dish) {
  if (Row < 1 || Row > kShokujiDishRows) return false;
  if (IsSetMealCode(Dish.Rcode)) {
    // Returns true only for a set meal, which fills a whole meal instead of the one row. The upper
    // energy target decides its rice.
    TeishokuSet(Row, Dish, Mokuhyou(7).High);
    return true;
  }
  ToSelr_BkDataSet();
  SetRow(Row, Dish.Rcode, 0);
  CalculatAndDisp();
  RowsShown(Row, Row);
  return false;
}

void TDayEditor::TeishokuSet(Integer Row, const TRyouriVal& SetMeal, double EnergyHigh) {
  const Integer meal = MealPeriodOfRow(Row);
  // The fourth meal has two rows, the others six; members beyond that are not placed.
  const Integer count = meal == 4 ? 2 : 6;
  AnsiString codes[6];
  for (Integer i = 0; i < count; ++i) {
    const double member = SetMeal.Val[11 + i];
    // Written as a negation so that NaN is skipped as well; the upper bound keeps the conversion
    // to Integer in range.
    if (!(member > 0) || member > kSetMealHigh * 1000.0) continue;
    // With a target of 2200 a member 11003 becomes 11002 and is placed as "0011002".
    const Integer code = SwapByEnergyTarget(static_cast<Integer>(Round(member)), EnergyHigh);
    if (code <= 0) continue;
    codes[i] = Format("%.7d", {code});
    // A member that is itself a set meal would take a single row: it stays empty.
    if (IsSetMealCode(codes[i])) codes[i].clear();
  }
  ToSelr_BkDataSet();
  Integer first = 0;
  Integer last = 0;
  ShokujiRowRange(meal, first, last);
  // Filling starts at the meal's first row, whichever row was chosen, and missing members empty
  // their rows, so nothing of the former meal remains.
  for (Integer i = 0; i < count; ++i) SetRow(first + i, codes[i], 0);
  RowsShown(first, first + count - 1);
  CalculatAndDisp();
}

// ---- Marks ----

void TDayEditor::RangeSums(Integer First, Integer Last, double (&Sums)[kShokujiValHigh + 1]) const {
  std::fill(std::begin(Sums), std::end(Sums), 0.0);
  // The total row is shut out, since adding it would count the dishes twice. Only values 1 to 6
  // are summed; the rest stay 0.
  if (!ClampRows(First, Last, 1, kShokujiDishRows)) return;
  for (Integer r = First; r <= Last; ++r) {
    for (Integer v = 1; v <= 6; ++v) Sums[v] += FMatrix[r].Val[v];
  }
}

void TDayEditor::MarkMeal(Integer Meal) {
  Integer first = 0;
  Integer last = 0;
  ShokujiRowRange(Meal, first, last);
  MarkRows(first, last);
}

void TDayEditor::MarkRows(Integer Top, Integer Bottom) {
  if (Top > Bottom) std::swap(Top, Bottom);
  // A single row is no range: marking one brings the day's totals and bars back through
  // CalculatAndDisp.
  FRange = Top != Bottom;
  if (FRange) {
    double sums[kShokujiValHigh + 1];
    RangeSums(Top, Bottom, sums);
    KomaDisp(sums);
    // The "計" row shows nothing while a range is marked; the matrix keeps the day's totals, which are saved.
    for (Integer c = 1; c <= 9; ++c) FCells1[c][kShokujiTotalRow].clear();
  } else {
    CalculatAndDisp();
  }
  FMarkTop = Top;
  FMarkBottom = Bottom;
}

void TDayEditor::SetHoveredGroup(Integer Group) {
  FHovered = Group >= 1 && Group <= kKomaGroups ? Group : 0;
  // Marks are taken from the matrix at this moment, so later edits show in them only after another
  // call. A group outside the range clears them all.
  for (Integer r = 1; r <= kShokujiDishRows; ++r) FRowMarks[r] = FHovered > 0 && FMatrix[r].Val[FHovered] > 0;
}

bool TDayEditor::RowMarked(Integer Row) const {
  return Row >= 1 && Row <= kShokujiDishRows && FRowMarks[Row];
}

bool TDayEditor::Cell1Marked(Integer Col, Integer Row) const {
  if (RowMarked(Row)) return true;
  // Dish rows are marked across their whole width, the total row only in the hovered group's
  // column.
  return Row == kShokujiTotalRow && FHovered > 0 && Col == FHovered;
}

bool TDayEditor::Cell2Marked(Integer Col, Integer Row) const {
  return FHovered > 0 && Col == FHovered && Row >= 0 && Row < kDayGrid2Rows;
}
