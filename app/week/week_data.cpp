#include "app/week/week_data.h"

#include <algorithm>
#include <cmath>

#include "app/clients/dish_printouts.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

const char* const kCrLf = "\r\n";

// The first line after the client's lines 0 to 7.
constexpr Integer kPackageFirstDayLine = 8;

// The grid rows of meal 1..4 in a day matrix.
void MealRows(Integer Meal, Integer& First, Integer& Last) { ShokujiRowRange(Meal, First, Last); }

const char* const kWeightLabels[5] = {"起床直後", "就寝直前", "a", "s", "b"};
const char* const kAverageNames[kWeekAverages] = {"主食", "副菜", "主菜", "牛乳", "果実",
                                                  "合計", "熱量", "塩分", "ｶﾘｳﾑ"};

// One line of a weight or averages cell.
AnsiString CellLine(const TWeekOptions& Options, const AnsiString& Text) {
  return Options.BlankAfterText ? Trim(Text) + " " + kCrLf : " " + Trim(Text) + kCrLf;
}

// A picture name as the week keeps it: trimmed, and empty unless it names a file inside a folder.
AnsiString BarePictureName(const AnsiString& Name) {
  const AnsiString name = Trim(Name);
  return IsPlainFileName(name) ? name : AnsiString();
}

// The average of Sum over Count days, rounded half to even; 0 for a count of 0. The values summed are the
// decimals the sheet shows (tenths of a serving, whole kcal), so the sum is taken as that decimal, in units
// of 1/10,000, and divided exactly: a binary sum of tenths lies a little off the decimal one, and a mean of
// exactly n.5 would otherwise round the wrong way.
Integer AverageOf(double Sum, double Count) {
  if (Count <= 0.1) return 0;
  constexpr double kUnits = 10000;
  const double scaled = Sum * kUnits;
  const Int64 days = static_cast<Int64>(Count + 0.5);
  if (!(std::fabs(scaled) < 9e15) || days <= 0) return static_cast<Integer>(Round(Sum / Count));
  const Int64 units = static_cast<Int64>(std::llround(scaled));
  const Int64 divisor = days * static_cast<Int64>(kUnits);
  Int64 whole = units / divisor;
  Int64 rest = units % divisor;
  if (rest < 0) {
    rest += divisor;
    --whole;
  }
  if (2 * rest > divisor || (2 * rest == divisor && whole % 2 != 0)) ++whole;
  return static_cast<Integer>(whole);
}

// Column d + 1 of the day: its matrix, the meal texts, picture lists and sums, and the photo names.
void WeekDayShow(TWeekData& Week, const TWeekOptions& Options, Integer D, const TShokujiRows& Rows,
                 const AnsiString& PhotoLine) {
  Week.DayRows[D] = Rows;
  const Integer col = D + 1;
  for (Integer meal = 1; meal <= kWeekMeals; ++meal) {
    Integer first = 0, last = 0;
    MealRows(meal, first, last);
    AnsiString text, pictures;
    for (Integer r = first; r <= last; ++r) {
      const TShokujiRow& row = Rows[r];
      text += " " + Trim(row.DispName) + kCrLf;
      pictures += BarePictureName(row.Gazou) + ",";
      for (Integer v = 1; v <= Options.SummedValues && v <= kShokujiValHigh; ++v) {
        Week.MealSums[meal][v] += row.Val[v];
      }
    }
    Week.Cells[col][meal] = text;
    Week.DishPictureLists[D * kWeekMeals + meal - 1] = pictures;
    ++Week.MealDays[meal];
  }
  const std::vector<AnsiString> photos = SplitFields(',', PhotoLine);
  for (Integer meal = 1; meal <= kWeekMeals; ++meal) {
    const size_t i = static_cast<size_t>(meal - 1);
    Week.PhotoNames[col][meal] = i < photos.size() ? BarePictureName(photos[i]) : AnsiString();
  }
}

// Column d + 1 of a day the package holds no block for: empty cells and photo names, and (unless the options
// count such days) no meal days counted.
void WeekEmptyDayShow(TWeekData& Week, const TWeekOptions& Options, Integer D) {
  TShokujiRows rows;
  InitMatrix(rows);
  const std::array<Integer, kWeekMeals + 1> counted = Week.MealDays;
  WeekDayShow(Week, Options, D, rows, AnsiString());
  if (!Options.CountDaysWithoutBlock) Week.MealDays = counted;
}

// The day's mark from its stored score.
void WeekDayMark(TWeekData& Week, Integer D, Integer Score) {
  const Integer level = LevelOfValue(Score);
  Week.DayMarks[D + 1] = level;
  Week.MarkSum += level;
  ++Week.MarkCount;
}

// The weight row of column d + 1 from a weight text (the day, then the five diary values).
void WeekWeightCell(TWeekData& Week, const TWeekOptions& Options, Integer D, const AnsiString& Line) {
  const std::vector<AnsiString> f = SplitFields(',', Line);
  if (static_cast<Integer>(f.size()) - 1 < Options.WeightMinCommas) return;
  auto field = [&f](size_t i) { return i < f.size() ? f[i] : AnsiString(); };
  AnsiString text;
  for (size_t i = 1; i <= 5; ++i) {
    AnsiString value = field(i);
    if (i <= 2) value = Format("%2.1f", {StrToFloatLoose(value)});
    text += CellLine(Options, Format("%s=%S", {kWeightLabels[i - 1], value}));
  }
  Week.Cells[D + 1][kWeekWeightRow] = text;
  const double morning = StrToFloatLoose(field(1));
  const double night = StrToFloatLoose(field(2));
  Week.MorningSum += morning;
  Week.NightSum += night;
  ++Week.WeightDays;
  if (morning != 0) ++Week.MorningDays;
  if (night != 0) ++Week.NightDays;
}

// A weekly weight: the sum over the days, rounded to a whole number unless the options keep the decimal.
double WeightAverage(const TWeekOptions& Options, double Sum, Integer Days) {
  if (Days <= 0) return 0;
  return Options.RoundWeightAverages ? AverageOf(Sum, Days) : Sum / Days;
}

// The period's mark and the averages column (with the weights' when a day had a weight entry), once at least
// one day had a record.
void WeekAverageColumn(TWeekData& Week, const TWeekOptions& Options) {
  if (Week.MarkCount == 0) return;
  Week.DayMarks[kWeekTotalCol] = Week.MarkSum / Week.MarkCount;
  for (Integer meal = 1; meal <= kWeekMeals; ++meal) {
    AnsiString text;
    for (Integer i = 1; i <= kWeekAverages; ++i) {
      const Integer average = AverageOf(Week.MealSums[meal][i], Week.MealDays[meal]);
      text += CellLine(Options, Format("%s=%2d", {kAverageNames[i - 1], average}));
    }
    Week.Cells[kWeekTotalCol][meal] = text;
  }
  if (Week.WeightDays > 0) {
    // Each weight over the days that have it: a day without a morning weight (or with only other values)
    // is no day of 0 kg.
    const double morning = WeightAverage(Options, Week.MorningSum, Week.MorningDays);
    const double night = WeightAverage(Options, Week.NightSum, Week.NightDays);
    Week.Cells[kWeekTotalCol][kWeekWeightRow] = CellLine(Options, Format("w1=%4.1f", {morning})) +
                                                 CellLine(Options, Format("w2=%4.1f", {night}));
  }
}

// The period of CurTensou into the week, cleared.
void WeekStart(TWeekData& Week) {
  WeekClear(Week);
  Week.StartDay = CurTensou.StartDay;
  Week.Days = WeekDayCount(CurTensou);
}

}  // namespace

TWeekOptions TavelinWeekOptions() { return TWeekOptions(); }

TWeekOptions LettrioWeekOptions() {
  TWeekOptions options;
  options.SummedValues = 10;
  options.BlankAfterText = true;
  options.WeightMinCommas = 2;
  options.RoundWeightAverages = false;
  options.CountDaysWithoutBlock = false;
  return options;
}

Integer WeekDayCount(const TtensouKoz& Tensou) {
  // The grid has seven day columns: a longer period shows its first week.
  if (Tensou.Days <= 0 || Tensou.Days > kWeekDays) return kWeekDays;
  return Tensou.Days;
}

void WeekClear(TWeekData& Week) {
  for (TShokujiRows& rows : Week.DayRows) InitMatrix(rows);
  for (AnsiString& list : Week.DishPictureLists) list.clear();
  for (auto& col : Week.PhotoNames) {
    for (AnsiString& name : col) name.clear();
  }
  Week.DayMarks.fill(kWeekNoMark);
  Week.MarkSum = 0;
  Week.MarkCount = 0;
  Week.MealDays.fill(0);
  for (auto& sums : Week.MealSums) sums.fill(0);
  Week.MorningSum = 0;
  Week.NightSum = 0;
  Week.WeightDays = 0;
  Week.MorningDays = 0;
  Week.NightDays = 0;
  for (auto& col : Week.Cells) {
    for (Integer row = 1; row <= kWeekWeightRow; ++row) col[row].clear();
  }
}

void WeekFillFromDatabase(TWeekData& Week, const TWeekOptions& Options) {
  WeekStart(Week);
  const AnsiString code = CurKojin.Kcode;
  for (Integer d = 0; d < Week.Days; ++d) {
    const TDateTime day = Week.StartDay + d;
    LoadDay(SetSsavKey(0, "", day));
    const TShokujiRows rows = ShokujiRows;
    WeekDayShow(Week, Options, d, rows,
                MealPhotos[0] + "," + MealPhotos[1] + "," + MealPhotos[2] + "," + MealPhotos[3]);
    Integer score = 0;
    if (!code.empty() && LocateDay(code, day, score)) WeekDayMark(Week, d, score);
    WeekWeightCell(Week, Options, d, WeightLine(code, true, day));
  }
  WeekAverageColumn(Week, Options);
}

bool WeekReadPackage(TWeekData& Week, const AnsiString& Path, TStringList& Greeting, AnsiString& Error) {
  Week.Mode = 2;
  Week.PackagePath = Path;
  Week.PictureFolder = ExtractFileDir(Path);
  Week.PackageLines.Clear();
  Greeting.Clear();
  Error.clear();
  ClearTensouKoz(CurTensou);
  WeekStart(Week);
  const AnsiString base = FileBaseName(Path);
  if (base.size() != 11) return true;
  const AnsiString personal = base.substr(0, 5);
  const TDateTime start = DigitsToDate(base.substr(5));
  try {
    Week.PackageLines.LoadFromFile(Path);
    if (start < 1) throw EConvertError(Format("'%s' は日付ではありません", {base.substr(5)}));
    TKokyakuKoz block = TensouKozFromLines(&Week.PackageLines, personal);
    block.ICode = personal;
    CurTensou = MakeTensouKoz(block, kWeekDays, start);
    // The days are read once here: a number they cannot hold (an evaluation past 32 bits) is this package's
    // damage as much as one of its header.
    WeekFillFromPackage(Week, TavelinWeekOptions());
    CurKokyaku = block;
  } catch (const Exception& e) {
    Week.PackageLines.Clear();
    ClearTensouKoz(CurTensou);
    WeekStart(Week);
    Error = Format("食事資料 %s を読み込めませんでした。\r\n%s", {Path, e.Message()});
    return false;
  }
  WeekStart(Week);
  Greeting.Add(Format("%s 様", {CurKojin.Name}));
  Greeting.Add(Format("%sからの食事資料受け取りました", {FormatDateByLayout(1, start)}));
  return true;
}

void WeekFillFromPackage(TWeekData& Week, const TWeekOptions& Options) {
  WeekStart(Week);
  const TStringList& lines = Week.PackageLines;
  const Integer count = lines.Count();
  if (count < 2) return;
  // Lines 0 to 7 hold the client (free texts among them): the weights start at the line "Weight" from line
  // 8 on, else at the second-to-last line.
  Integer weight = -1;
  for (Integer i = kPackageFirstDayLine; i < count && weight < 0; ++i) {
    if (lines.Strings(i) == "Weight") weight = i;
  }
  if (weight < 0) weight = count - 2;
  for (Integer d = 0; d < Week.Days; ++d) {
    const AnsiString t = IntToStr(Week.StartDay + d);
    bool found = false;
    for (Integer i = kPackageFirstDayLine; i < weight && !found; ++i) {
      // A block starts at line 8 or after the ">" that ends the one before; a dish line is never a header.
      if (i > kPackageFirstDayLine && lines.Strings(i - 1) != ">") continue;
      const std::vector<AnsiString> header = SplitFields(',', lines.Strings(i));
      if (header.empty() || Trim(header[0]) != t) continue;
      found = true;
      WeekDayMark(Week, d, StrToIntLoose(header.size() > 1 ? header[1] : AnsiString()));
      TShokujiRows rows;
      InitMatrix(rows);
      Integer index = i + 1;
      const AnsiString photoLine = DayBlockFromLines(&lines, index, rows);
      WeekDayShow(Week, Options, d, rows, photoLine);
    }
    if (!found) WeekEmptyDayShow(Week, Options, d);
  }
  for (Integer d = 0; d < Week.Days; ++d) {
    const AnsiString t = IntToStr(Week.StartDay + d);
    for (Integer i = weight; i < count; ++i) {
      const AnsiString line = lines.Strings(i);
      if (Trim(GetToken(',', line, 0)) != t) continue;
      WeekWeightCell(Week, Options, d, line);
      break;
    }
  }
  WeekAverageColumn(Week, Options);
}

AnsiString WeekPhotoPath(const TWeekData& Week, Integer Col, Integer Meal) {
  if (Col < 1 || Col > kWeekDays || Meal < 1 || Meal > kWeekMeals) return AnsiString();
  const AnsiString name = BarePictureName(Week.PhotoNames[Col][Meal]);
  if (name.empty() || Week.PictureFolder.empty()) return AnsiString();
  return Week.PictureFolder + "\\" + name;
}

std::vector<AnsiString> WeekDishPictures(const TWeekData& Week, Integer Col, Integer Meal) {
  if (Col < 1 || Col > kWeekDays || Meal < 1 || Meal > kWeekMeals) return {};
  std::vector<AnsiString> names = SplitFields(',', Week.DishPictureLists[(Col - 1) * kWeekMeals + Meal - 1]);
  if (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

AnsiString WeekDishPicturePath(const TWeekData& Week, Integer Col, Integer Meal, Integer Index) {
  const std::vector<AnsiString> names = WeekDishPictures(Week, Col, Meal);
  if (Index < 0 || Index >= static_cast<Integer>(names.size())) return AnsiString();
  return DishPicturePath(names[static_cast<size_t>(Index)]);
}

AnsiString WeekDayTitle(TDateTime Day) { return FormatDateWithWeekday(41, Day); }

TWeekCellLayout WeekCellLayout(const TRect& Cell, Integer TextHeight) {
  TWeekCellLayout layout;
  const Integer pictureHeight =
      std::max<Integer>(0, std::min<Integer>(Cell.Width() - 30, Cell.Height() - 6 - std::max<Integer>(TextHeight, 0)));
  layout.Picture = TRect{Cell.Left + 3, Cell.Top + 3, Cell.Right - 3, Cell.Top + pictureHeight - 3};
  layout.Text = TRect{Cell.Left + 3, Cell.Top + pictureHeight + 3, Cell.Right - 3, Cell.Bottom - 3};
  const Integer w = Cell.Width() / 2;
  const Integer h = pictureHeight / 2;
  const Integer x = layout.Picture.Left;
  const Integer y = layout.Picture.Top;
  layout.Dishes[0] = TRect{x, y + h, x + w, y + 2 * h};
  layout.Dishes[1] = TRect{x + w, y, x + 2 * w, y + h};
  layout.Dishes[2] = TRect{x + w, y + h, x + 2 * w, y + 2 * h};
  layout.Dishes[3] = TRect{x, y, x + w, y + h};
  layout.Dishes[4] = TRect{x + w - 20, y + h - 20, x + w + 20, y + h};
  layout.Dishes[5] = TRect{x + w - 20, y + h, x + w + 20, y + h + 20};
  return layout;
}

TRect WeekMarkRect(const TRect& Cell) {
  return TRect{Cell.Right - 40 + 3, Cell.Top + 3, Cell.Right - 3, Cell.Top + 30 - 3};
}

std::vector<AnsiString> WeekTextTable(const std::function<AnsiString(Integer, Integer)>& Cell,
                                      const std::function<AnsiString(Integer)>& ColTitle,
                                      const std::function<AnsiString(Integer)>& RowTitle,
                                      const std::function<Integer(Integer)>& ColWidth, Integer Left, Integer Top,
                                      Integer Right, Integer Bottom) {
  std::vector<AnsiString> out;
  std::vector<Integer> cols;
  for (Integer c = Left; c <= Right; ++c) {
    if (ColWidth(c) > 9) cols.push_back(c);
  }
  for (Integer r = Top; r <= Bottom; ++r) {
    AnsiString title;
    std::vector<TStringList> items(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) {
      title += Format("%25s   ", {ColTitle(cols[k]) + "(" + RowTitle(r) + ")"});
      items[k].SetCommaText(Cell(cols[k], r));
    }
    out.push_back(title);
    for (Integer i = 0; i < 9; ++i) {
      AnsiString line;
      for (const TStringList& list : items) {
        line += Format("%25s   ", {i < list.Count() ? list.Strings(i) : AnsiString(" ")});
      }
      out.push_back(line);
    }
  }
  return out;
}

AnsiString WeekEmptyMealText() {
  static const char* const kNames[6] = {"主食", "副.1", "副.2", "主菜", "牛乳", "果実"};
  AnsiString text;
  for (const char* name : kNames) {
    text += " " + Trim(Format("~                   %s", {name})) + kCrLf;
    text += kCrLf;
    text += AnsiString(" ") + "_______________" + kCrLf;
  }
  return text;
}

AnsiString WeekEmptyWeightText() {
  AnsiString text;
  for (Integer i = 0; i < 5; ++i) {
    const char* pattern = i < 2 ? "%s [      ]" : "%s [               ]";
    text += " " + Trim(Format(pattern, {kWeightLabels[i]})) + kCrLf;
  }
  return text;
}
