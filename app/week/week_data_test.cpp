// The week behind the weekly sheet over a database of its own: a week saved through the day-record routines
// gives the same dishes, pictures, photos, marks, weights and averages read from the database and read from
// the week package written from it; days without a record show no mark and count in the averages; package
// picture names that leave the package folder are refused; a package that cannot be read is an error.
#include "app/week/week_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "app/schema.h"
#include "app/week/week_package_test_fixture.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "db/components/component_test_fixture.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

constexpr const char* kCode = "0109060001";
const TDateTime kStart = EncodeDate(2009, 6, 15);

struct TDayPlan {
  Integer Offset;                                       // day of the period
  std::vector<std::pair<Integer, AnsiString>> Dishes;  // row, dish code
  Integer Score;
  AnsiString Photos;  // the four meal-photo names joined by commas
};

// The five dishes, one client, and a week of three saved days (the third day of the period has none) with
// weights on the first two.
class WeekDataTest : public AppDbTest {
 protected:
  WeekDataTest() : AppDbTest(TProgramFolders::Set) {
    Sys_SelEiyou = 5;
    const TTestDish dishes[] = {
        {"0011002", "ご飯", {1.5, 0, 0, 0, 0}, 252, std::nullopt, "rice.png"},
        {"0031001", "焼き 魚", {0, 0, 2, 0, 0}, 355, std::nullopt, "fish.png"},
        {"0021001", "和え物", {0, 1, 0, 0, 0}, 41, std::nullopt, ""},
        {"0041001", "牛乳", {0, 0, 0, 2, 0}, 134, std::nullopt, "milk.png"},
        {"0051001", "みかん", {0, 0, 0, 0, 1}, 45, std::nullopt, ""},
    };
    for (const TTestDish& dish : dishes) AddDish(dish);
    AddClient({kCode, "山田花子", "1975/04/01", "34", std::nullopt});
    EXPECT_TRUE(KnjLocateByKcode(kCode));
    CurKojin.Kcode = kCode;
    for (const TDayPlan& day : kPlan) SaveDayPlan(day);
    WeightSave(kCode, "x,60.2,60,1,2,3", kStart);
    WeightSave(kCode, "x,61.0,61,,,", kStart + 1);
    ClearTensouKoz(CurTensou);
    CurTensou.StartDay = static_cast<Integer>(kStart);
    CurTensou.Days = 7;
  }
  ~WeekDataTest() override { ClearTensouKoz(CurTensou); }

  static void SaveDayPlan(const TDayPlan& Day) {
    InitMatrix(ShokujiRows);
    for (const auto& d : Day.Dishes) {
      TShokujiRow row = MakeRow(d.second, 0);
      row.RowNo = d.first;
      ShokujiRows[d.first] = row;
    }
    const std::vector<AnsiString> photos = {GetPhoto(Day.Photos, 0), GetPhoto(Day.Photos, 1),
                                            GetPhoto(Day.Photos, 2), GetPhoto(Day.Photos, 3)};
    for (Integer m = 0; m < 4; ++m) MealPhotos[m] = photos[static_cast<size_t>(m)];
    SaveDay(SetSsavKey(0, "", kStart + Day.Offset), Day.Score);
  }
  static AnsiString GetPhoto(const AnsiString& Photos, Integer I) {
    TStringList list;
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(Photos);
    return I < list.Count() ? list.Strings(I) : AnsiString();
  }

  // The week package of the saved week as the mail program writes it, in a folder of its own; returns its
  // path. Without the "Weight" line only the last two weight lines are written; a photo line given replaces
  // every day's.
  AnsiString WritePackage(bool WithWeightLine = true, const AnsiString& PhotoLineOverride = "") {
    const AnsiString dir = folder + "\\recv";
    ForceDirectories(dir);
    const AnsiString path = dir + "\\00001090615.csv";
    TWeekPackageFixture package;
    package.Header = {"00001090615.csv", ",山田花子,1,女,34,2009/06/01", ",13", "既往歴なし", "喫煙なし", "飲酒少し",
                      "運動週1回", "2009/06/01,ふつう,158,52,70,21.5"};
    package.WithWeightLine = WithWeightLine;
    package.PhotoLineOverride = PhotoLineOverride;
    WriteWeekPackage(path, kCode, kStart, package);
    return path;
  }

  // The package read and its week filled.
  static void ReadAndFill(TWeekData& Week, const AnsiString& Path, const TWeekOptions& Options) {
    TStringList greeting;
    AnsiString error;
    ASSERT_TRUE(WeekReadPackage(Week, Path, greeting, error)) << error;
    WeekFillFromPackage(Week, Options);
  }

  static const std::vector<TDayPlan> kPlan;
};

const std::vector<TDayPlan> WeekDataTest::kPlan = {
    {0, {{1, "0011002"}, {7, "0031001"}, {13, "0021001"}, {19, "0041001"}}, 10, "00010906151.jpg,,,"},
    {1, {{1, "0011002"}, {2, "0041001"}}, 12, ""},
    {3, {{19, "0051001"}}, 15, ",,00010906183.jpg,"},
};

// What the sheet draws of a week, for comparing two fills.
AnsiString Shown(const TWeekData& W) {
  AnsiString s;
  for (Integer c = 1; c <= kWeekTotalCol; ++c) {
    for (Integer r = 1; r <= kWeekWeightRow; ++r) s += Format("[%d,%d]%s", {c, r, W.Cells[c][r]});
    s += Format("mark%d=%d;", {c, W.DayMarks[c]});
  }
  for (Integer c = 1; c <= kWeekDays; ++c) {
    for (Integer m = 1; m <= kWeekMeals; ++m) s += "photo:" + W.PhotoNames[c][m] + ";";
  }
  for (const AnsiString& list : W.DishPictureLists) s += "pics:" + list + ";";
  return s;
}

TEST_F(WeekDataTest, DatabaseWeekShowsDishesMarksWeightsAndAveragesOverEveryDay) {
  TWeekData week;
  WeekFillFromDatabase(week, TavelinWeekOptions());
  EXPECT_EQ(7, week.Days);
  EXPECT_EQ(" ご飯\r\n \r\n \r\n \r\n \r\n \r\n", week.Cells[1][1]);
  EXPECT_EQ(" 焼き 魚\r\n \r\n \r\n \r\n \r\n \r\n", week.Cells[1][2]);
  EXPECT_EQ(" 牛乳\r\n \r\n", week.Cells[1][4]);
  EXPECT_EQ(" ご飯\r\n 牛乳\r\n \r\n \r\n \r\n \r\n", week.Cells[2][1]);
  EXPECT_EQ("rice.png,,,,,,", week.DishPictureLists[0]);
  EXPECT_EQ("rice.png,milk.png,,,,,", week.DishPictureLists[4]);
  EXPECT_EQ("00010906151.jpg", week.PhotoNames[1][1]);
  EXPECT_EQ("00010906183.jpg", week.PhotoNames[4][3]);
  EXPECT_EQ(folder + "\\prog\\bdata\\milk.png", WeekDishPicturePath(week, 2, 1, 1));
  EXPECT_EQ("", WeekDishPicturePath(week, 2, 1, 2));

  // Scores 10, 12 and 15 give levels 0, 1 and 3; days without a record have no mark; the period's mark
  // is the mean of the days that have one.
  const Integer marks[9] = {kWeekNoMark, 0, 1, kWeekNoMark, 3, kWeekNoMark, kWeekNoMark, kWeekNoMark, 1};
  for (Integer c = 1; c <= kWeekTotalCol; ++c) EXPECT_EQ(marks[c], week.DayMarks[c]) << c;

  EXPECT_EQ(" 起床直後=60.2\r\n 就寝直前=60.0\r\n a=1\r\n s=2\r\n b=3\r\n", week.Cells[1][5]);
  EXPECT_EQ("", week.Cells[3][5]);
  // 60.6 rounds to 61; the night mean 60.5 goes to the even 60.
  EXPECT_EQ(" w1=61.0\r\n w2=60.0\r\n", week.Cells[8][5]);

  // Breakfast energy 252 + 252 + 134 over all seven days is 91, not 213 over the three recorded ones;
  // its 5 servings give 1.
  EXPECT_EQ(" 主食= 0\r\n 副菜= 0\r\n 主菜= 0\r\n 牛乳= 0\r\n 果実= 0\r\n 合計= 1\r\n 熱量=91\r\n 塩分= 0\r\n"
            " ｶﾘｳﾑ= 0\r\n",
            week.Cells[8][1]);
  for (Integer meal = 1; meal <= kWeekMeals; ++meal) EXPECT_EQ(7, week.MealDays[meal]);
}

// The averages are the mean of the tenths the days show, rounded half to even: seven dinners of 2.5, 2.7,
// 2.6, 3.3, 2.8, 1.8 and 1.8 servings of fruit are 17.5, a mean of exactly 2.5, which shows 2 (the binary sum
// of those values lies a little above 17.5); 3.5 a day for seven days shows 4.
TEST_F(WeekDataTest, AveragesRoundTheShownTenthsHalfToEven) {
  const struct {
    const char* Name;
    std::vector<double> Fruit;
    const char* Shown;
  } cases[] = {{"a mean of 2.5", {2.5, 2.7, 2.6, 3.3, 2.8, 1.8, 1.8}, " 果実= 2\r\n"},
               {"a mean of 3.5", {3.5, 3.5, 3.5, 3.5, 3.5, 3.5, 3.5}, " 果実= 4\r\n"},
               {"a mean of 0.5", {0.7, 0.7, 0.7, 0.7, 0.1, 0.1, 0.5}, " 果実= 0\r\n"}};
  TDateTime start = kStart + 14;
  Integer n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (Integer d = 0; d < 7; ++d) {
      const AnsiString code = Format("0059%.3d", {++n});
      AddDish({code, Format("果物%d", {n}), {0, 0, 0, 0, c.Fruit[static_cast<size_t>(d)]}, 50, std::nullopt, ""});
      SaveDayPlan({static_cast<Integer>(start - kStart) + d, {{13, code}}, 10, ""});
    }
    CurTensou.StartDay = static_cast<Integer>(start);
    TWeekData week;
    WeekFillFromDatabase(week, TavelinWeekOptions());
    EXPECT_NE(AnsiString::npos, week.Cells[kWeekTotalCol][3].find(c.Shown)) << week.Cells[kWeekTotalCol][3];
    start += 7;
  }
}

TEST_F(WeekDataTest, PackageOfTheWeekShowsWhatTheDatabaseShows) {
  TWeekData fromDb;
  WeekFillFromDatabase(fromDb, TavelinWeekOptions());
  const AnsiString path = WritePackage();
  ClearTensouKoz(CurTensou);

  TWeekData week;
  TStringList greeting;
  AnsiString error;
  ASSERT_TRUE(WeekReadPackage(week, path, greeting, error)) << error;
  EXPECT_EQ(static_cast<Integer>(kStart), CurTensou.StartDay);
  EXPECT_EQ(7, CurTensou.Days);
  EXPECT_EQ("00001", CurTensou.Block.ICode);
  EXPECT_EQ("山田花子", CurKojin.Name);
  ASSERT_EQ(2, greeting.Count());
  EXPECT_EQ("山田花子 様", greeting.Strings(0));
  EXPECT_EQ("09年06月15日からの食事資料受け取りました", greeting.Strings(1));
  EXPECT_EQ(2, week.Mode);
  EXPECT_EQ(folder + "\\recv", week.PictureFolder);

  WeekFillFromPackage(week, TavelinWeekOptions());
  EXPECT_EQ(Shown(fromDb), Shown(week));
  EXPECT_EQ(folder + "\\recv\\00010906151.jpg", WeekPhotoPath(week, 1, 1));
  EXPECT_EQ("", WeekPhotoPath(week, 1, 2));
}

TEST_F(WeekDataTest, ShorterPeriodFillsOnlyItsDays) {
  CurTensou.Days = 3;
  TWeekData week;
  WeekFillFromDatabase(week, TavelinWeekOptions());
  EXPECT_EQ(3, week.Days);
  EXPECT_NE("", week.Cells[2][1]);
  for (Integer c = 4; c <= kWeekDays; ++c) EXPECT_EQ("", week.Cells[c][1]) << c;
  EXPECT_EQ(3, week.MealDays[1]);
  EXPECT_EQ(0, week.DayMarks[kWeekTotalCol]);  // (0 + 1) div 2
}

TEST_F(WeekDataTest, PeriodWithoutRecordsHasNoMarksAndNoAverages) {
  CurTensou.StartDay = static_cast<Integer>(kStart) + 100;
  WeightSave(kCode, "x,50,51,,,", kStart + 100);
  TWeekData week;
  WeekFillFromDatabase(week, TavelinWeekOptions());
  for (Integer c = 1; c <= kWeekTotalCol; ++c) EXPECT_EQ(kWeekNoMark, week.DayMarks[c]) << c;
  EXPECT_EQ(" 起床直後=50.0\r\n 就寝直前=51.0\r\n a=\r\n s=\r\n b=\r\n", week.Cells[1][5]);
  EXPECT_EQ("", week.Cells[8][1]);
  EXPECT_EQ("", week.Cells[8][5]);
  EXPECT_EQ(" \r\n \r\n \r\n \r\n \r\n \r\n", week.Cells[1][1]);
}

TEST_F(WeekDataTest, PackageWithoutWeightLineTakesTheLastTwoLinesAsWeights) {
  const AnsiString path = WritePackage(false);
  TStringList lines;
  lines.LoadFromFile(path);
  lines.Delete(lines.Count() - 1);
  lines.Delete(lines.Count() - 1);
  lines.Add(IntToStr(static_cast<Integer>(kStart)) + ",58,59,,,");
  lines.Add(IntToStr(static_cast<Integer>(kStart) + 1) + ",60,61,,,");
  lines.SaveToFile(path);
  TWeekData week;
  ReadAndFill(week, path, TavelinWeekOptions());
  EXPECT_EQ(0, week.DayMarks[1]);
  EXPECT_EQ(3, week.DayMarks[4]);
  EXPECT_EQ(" 起床直後=58.0\r\n 就寝直前=59.0\r\n a=\r\n s=\r\n b=\r\n", week.Cells[1][5]);
  EXPECT_EQ(" w1=59.0\r\n w2=60.0\r\n", week.Cells[8][5]);
}

TEST_F(WeekDataTest, PackagePictureNamesThatLeaveTheFolderAreRefused) {
  const AnsiString path = WritePackage(true, "..\\secret.jpg,sub\\a.jpg,C:b.jpg,ok.jpg");
  // A dish line whose picture climbs out of the picture folder.
  TStringList lines;
  lines.LoadFromFile(path);
  AnsiString line = lines.Strings(10);
  const size_t at = line.find("rice.png");
  ASSERT_NE(AnsiString::npos, at);
  line.replace(at, 8, "..\\..\\x.png");
  lines.Put(10, line);
  lines.SaveToFile(path);

  TWeekData week;
  ReadAndFill(week, path, TavelinWeekOptions());
  for (Integer m = 1; m <= 3; ++m) {
    EXPECT_EQ("", week.PhotoNames[1][m]) << m;
    EXPECT_EQ("", WeekPhotoPath(week, 1, m)) << m;
  }
  EXPECT_EQ(folder + "\\recv\\ok.jpg", WeekPhotoPath(week, 1, 4));
  EXPECT_EQ(",,,,,,", week.DishPictureLists[0]);
  EXPECT_EQ("", WeekDishPicturePath(week, 1, 1, 0));
  // The dishes themselves still show.
  EXPECT_EQ(" ご飯\r\n \r\n \r\n \r\n \r\n \r\n", week.Cells[1][1]);
}

TEST_F(WeekDataTest, PackageThatCannotBeReadIsAnErrorAndLeavesTheWeekEmpty) {
  const AnsiString dir = folder + "\\recv";
  ForceDirectories(dir);
  TStringList shortPackage;
  shortPackage.Add("00001090615.csv");
  shortPackage.Add(",山田花子,1,女,34,2009/06/01");
  shortPackage.SaveToFile(dir + "\\00002090615.csv");
  TStringList badDate;
  for (Integer i = 0; i < 8; ++i) badDate.Add("");
  badDate.SaveToFile(dir + "\\00003091399.csv");
  for (const AnsiString& path : {dir + "\\00001090615.csv", dir + "\\00002090615.csv",
                                 dir + "\\00003091399.csv"}) {
    CurTensou.StartDay = 5;
    TWeekData week;
    TStringList greeting;
    AnsiString error;
    EXPECT_FALSE(WeekReadPackage(week, path, greeting, error)) << path;
    EXPECT_NE(AnsiString::npos, error.find(path)) << error;
    EXPECT_EQ(0, CurTensou.StartDay);
    EXPECT_EQ(0, greeting.Count());
    WeekFillFromPackage(week, TavelinWeekOptions());
    for (Integer c = 1; c <= kWeekTotalCol; ++c) EXPECT_EQ(kWeekNoMark, week.DayMarks[c]);
    EXPECT_EQ("", week.Cells[1][1]);
  }
}

TEST_F(WeekDataTest, PackageNameOfAnotherLengthOpensAnEmptyWeek) {
  const AnsiString path = WritePackage();
  const AnsiString other = folder + "\\recv\\0001090615.csv";
  ASSERT_TRUE(RenameFile(path, other));
  TWeekData week;
  TStringList greeting;
  AnsiString error;
  EXPECT_TRUE(WeekReadPackage(week, other, greeting, error));
  EXPECT_EQ("", error);
  EXPECT_EQ(0, CurTensou.StartDay);
  EXPECT_EQ(0, greeting.Count());
  WeekFillFromPackage(week, TavelinWeekOptions());
  EXPECT_EQ("", week.Cells[1][1]);
  EXPECT_EQ(kWeekNoMark, week.DayMarks[kWeekTotalCol]);
}

// The mail program's edition: a blank after each weight line, and a weight line needs two commas.
TEST_F(WeekDataTest, EditionsDifferInTheWeightCell) {
  const AnsiString path = WritePackage();
  TStringList lines;
  lines.LoadFromFile(path);
  const AnsiString day = IntToStr(static_cast<Integer>(kStart));
  const Integer weight = lines.IndexOf("Weight");
  lines.Put(weight + 1, day + ",62");
  lines.Put(weight + 2, IntToStr(static_cast<Integer>(kStart) + 1));
  lines.SaveToFile(path);
  const struct {
    TWeekOptions Options;
    const char* Day1;
  } cases[] = {
      {TavelinWeekOptions(), " 起床直後=62.0\r\n 就寝直前=0.0\r\n a=\r\n s=\r\n b=\r\n"},
      {LettrioWeekOptions(), ""},
  };
  for (const auto& c : cases) {
    TWeekData week;
    ReadAndFill(week, path, c.Options);
    EXPECT_EQ(c.Day1, week.Cells[1][5]);
    EXPECT_EQ("", week.Cells[2][5]);
  }
  // Reading the package made its client the current one.
  CurKojin.Kcode = kCode;
  TWeekData week;
  WeekFillFromDatabase(week, LettrioWeekOptions());
  EXPECT_EQ("起床直後=60.2 \r\n就寝直前=60.0 \r\na=1 \r\ns=2 \r\nb=3 \r\n", week.Cells[1][5]);
  // The mail program's weekly weights keep their decimal.
  EXPECT_EQ("w1=60.6 \r\nw2=60.5 \r\n", week.Cells[8][5]);
}

// Packages whose client lines, dish lines or weights could be taken for something else, in both editions:
// the client's lines 0 to 7 are never days or weights, a dish line is never a day header, a package of
// fewer than two lines is an empty week; the weekly weights of both skip empty and zero entries, the mail
// program's keep their decimal, and its meal averages count only the days the package holds.
TEST_F(WeekDataTest, PackageLinesAreReadOnlyWhereTheyBelong) {
  const AnsiString path = WritePackage();
  TStringList good;
  good.LoadFromFile(path);
  const AnsiString day1 = IntToStr(static_cast<Integer>(kStart));
  const AnsiString day2 = IntToStr(static_cast<Integer>(kStart) + 1);
  const AnsiString day3 = IntToStr(static_cast<Integer>(kStart) + 2);
  const Integer weight = good.IndexOf("Weight");
  ASSERT_GT(weight, 8);
  // The weights of both editions, their day cells (the first day) and weekly cells.
  const struct {
    const char* Name;
    std::function<void(TStringList&)> Damage;
    TWeekOptions Options;
    const char* Day1Weights;
    const char* Weekly;
    Integer Mark3;  // the third day has no record
  } cases[] = {
      {"a free text reads Weight", [](TStringList& l) { l.Put(3, "Weight"); }, TavelinWeekOptions(),
       " 起床直後=60.2\r\n 就寝直前=60.0\r\n a=1\r\n s=2\r\n b=3\r\n", " w1=61.0\r\n w2=60.0\r\n", kWeekNoMark},
      {"a dish line starts with the next day's number",
       [&](TStringList& l) { l.Insert(10, day3 + ",9,x,x,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"); },
       TavelinWeekOptions(), " 起床直後=60.2\r\n 就寝直前=60.0\r\n a=1\r\n s=2\r\n b=3\r\n",
       " w1=61.0\r\n w2=60.0\r\n", kWeekNoMark},
      {"a day after the cut block",
       [&](TStringList& l) { l.Put(l.IndexOf(">"), day3 + ",9"); }, TavelinWeekOptions(),
       " 起床直後=60.2\r\n 就寝直前=60.0\r\n a=1\r\n s=2\r\n b=3\r\n", " w1=61.0\r\n w2=60.0\r\n", kWeekNoMark},
      {"weights with empty and zero fields, Tavelin",
       [&](TStringList& l) { l.Put(weight + 1, day1 + ",60.3,,,,"); l.Put(weight + 2, day2 + ",0,62.4,,,"); },
       TavelinWeekOptions(), " 起床直後=60.3\r\n 就寝直前=0.0\r\n a=\r\n s=\r\n b=\r\n", " w1=60.0\r\n w2=62.0\r\n",
       kWeekNoMark},
      {"weights with empty and zero fields, Lettrio",
       [&](TStringList& l) { l.Put(weight + 1, day1 + ",60.3,,,,"); l.Put(weight + 2, day2 + ",0,62.4,,,"); },
       LettrioWeekOptions(), "起床直後=60.3 \r\n就寝直前=0.0 \r\na= \r\ns= \r\nb= \r\n", "w1=60.3 \r\nw2=62.4 \r\n",
       kWeekNoMark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringList lines;
    lines.Assign(&good);
    c.Damage(lines);
    lines.SaveToFile(path);
    TWeekData week;
    ReadAndFill(week, path, c.Options);
    good.SaveToFile(path);
    EXPECT_EQ(c.Day1Weights, week.Cells[1][5]);
    EXPECT_EQ(c.Weekly, week.Cells[8][5]);
    EXPECT_EQ(c.Mark3, week.DayMarks[3]);
    EXPECT_EQ("", Trim(week.Cells[3][1]));
    EXPECT_EQ(0, week.DayMarks[1]);
  }

  // Fewer than two lines (a package that short is refused when it is read; the lines themselves give an
  // empty week): nothing is a day or a weight.
  for (Integer count : {0, 1}) {
    SCOPED_TRACE(count);
    TWeekData week;
    ReadAndFill(week, path, TavelinWeekOptions());
    week.PackageLines.Clear();
    if (count == 1) week.PackageLines.Add(day1 + ",60,61,,,");
    WeekFillFromPackage(week, LettrioWeekOptions());
    for (Integer c = 1; c <= kWeekTotalCol; ++c) {
      EXPECT_EQ(kWeekNoMark, week.DayMarks[c]) << c;
      EXPECT_EQ("", week.Cells[c][5]) << c;
    }
  }

  // The meal averages of the mail program count the three days the package holds, Tavelin's all seven.
  TWeekData tavelin, lettrio;
  ReadAndFill(tavelin, path, TavelinWeekOptions());
  ReadAndFill(lettrio, path, LettrioWeekOptions());
  EXPECT_EQ(7, tavelin.MealDays[1]);
  EXPECT_EQ(3, lettrio.MealDays[1]);
  EXPECT_EQ(tavelin.MealSums[1][7], lettrio.MealSums[1][7]);
}

// A number of a day block that no field can hold (an evaluation of 99999999999) is that package's damage: the
// package is refused with the message every damaged package gets, and the week stays empty.
class WeekDataDamagedNumbersTest : public WeekDataTest {};

TEST_F(WeekDataDamagedNumbersTest, ANumberOutOfRangeRefusesThePackageWithItsMessage) {
  const AnsiString path = WritePackage();
  TStringList good;
  good.LoadFromFile(path);
  Integer header = -1;
  for (Integer i = 8; i < good.Count() && header < 0; ++i) {
    if (good.Strings(i).rfind(IntToStr(static_cast<Integer>(kStart)) + ",", 0) == 0) header = i;
  }
  ASSERT_GE(header, 0);
  for (const AnsiString& evaluation : {AnsiString("99999999999"), AnsiString("-3000000000"), AnsiString("4294967296")}) {
    SCOPED_TRACE(evaluation);
    TStringList lines;
    lines.Assign(&good);
    std::vector<AnsiString> fields = SplitFields(',', lines.Strings(header));
    ASSERT_GT(fields.size(), 2u);
    fields[1] = evaluation;
    AnsiString line;
    for (size_t f = 0; f < fields.size(); ++f) line += (f == 0 ? "" : ",") + fields[f];
    lines.Put(header, line);
    lines.SaveToFile(path);
    for (const TWeekOptions& options : {TavelinWeekOptions(), LettrioWeekOptions()}) {
      TWeekData week;
      TStringList greeting;
      AnsiString error;
      EXPECT_FALSE(WeekReadPackage(week, path, greeting, error));
      EXPECT_EQ(0u, error.find("食事資料 " + path + " を読み込めませんでした。")) << error;
      EXPECT_EQ(0, greeting.Count());
      EXPECT_NO_THROW(WeekFillFromPackage(week, options));
      EXPECT_EQ("", week.Cells[1][1]);
    }
  }
}

// Packages damaged at seeded random bytes, cut or doubled lines and stray ">" lines: each is read and shown,
// or refused with a message, in both editions; every cell stays inside the week.
class WeekDataDamagedTest : public WeekDataTest {};

TEST_F(WeekDataDamagedTest, PackagesAreShownOrRefused) {
  const AnsiString path = WritePackage();
  TStringList good;
  good.LoadFromFile(path);
  const AnsiString text = good.Text();
  std::mt19937 random(3107);
  Integer refused = 0;
  for (Integer round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    TStringList lines;
    lines.SetText(text);
    switch (round % 3) {
      case 0: {
        AnsiString bytes = lines.Text();
        for (Integer i = 0; i < 1 + round % 16; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
        lines.SetText(bytes);
        break;
      }
      case 1:
        for (Integer i = 0; i < 1 + round % 5 && lines.Count() > 0; ++i) {
          lines.Delete(static_cast<Integer>(random() % static_cast<unsigned>(lines.Count())));
        }
        break;
      default: {
        const Integer at = static_cast<Integer>(random() % static_cast<unsigned>(lines.Count()));
        lines.Insert(at, random() % 2 == 0 ? AnsiString(">") : lines.Strings(at));
        break;
      }
    }
    lines.SaveToFile(path);
    for (const TWeekOptions& options : {TavelinWeekOptions(), LettrioWeekOptions()}) {
      TWeekData week;
      TStringList greeting;
      AnsiString error;
      if (!WeekReadPackage(week, path, greeting, error)) {
        EXPECT_FALSE(error.empty());
        ++refused;
        continue;
      }
      WeekFillFromPackage(week, options);
      for (Integer c = 1; c <= kWeekTotalCol; ++c) EXPECT_LE(week.DayMarks[c], 3) << c;
    }
  }
  // Most damage leaves a package that still reads.
  EXPECT_LT(refused, 300);
}

TEST(WeekDayCountTest, ZeroOrNegativeMeansSeven) {
  const struct {
    Integer Days;
    Integer Want;
  } cases[] = {{0, 7}, {-3, 7}, {3, 3}, {7, 7}, {31, 7}};
  for (const auto& c : cases) {
    TtensouKoz tensou;
    tensou.Days = c.Days;
    EXPECT_EQ(WeekDayCount(tensou), c.Want) << c.Days;
  }
}

TEST(WeekTextTableTest, SplitsCellsIntoItemsAndSkipsNarrowColumns) {
  const AnsiString cells[3] = {"", " ご飯\r\n 焼き 魚\r\n", " \"みそ 汁\",牛乳\r\n"};
  Integer widths[3] = {24, 120, 9};
  auto cell = [&cells](Integer c, Integer) { return cells[c]; };
  auto colTitle = [](Integer c) { return IntToStr(c); };
  auto rowTitle = [](Integer) { return AnsiString("朝"); };
  auto width = [&widths](Integer c) { return widths[c]; };
  std::vector<AnsiString> table = WeekTextTable(cell, colTitle, rowTitle, width, 1, 1, 2, 1);
  ASSERT_EQ(10u, table.size());
  EXPECT_EQ(Format("%25s   ", {"1(朝)"}), table[0]);
  EXPECT_EQ(Format("%25s   ", {"ご飯"}), table[1]);
  EXPECT_EQ(Format("%25s   ", {"焼き"}), table[2]);
  EXPECT_EQ(Format("%25s   ", {"魚"}), table[3]);
  EXPECT_EQ(Format("%25s   ", {" "}), table[4]);

  widths[2] = 120;
  table = WeekTextTable(cell, colTitle, rowTitle, width, 1, 1, 2, 1);
  EXPECT_EQ(Format("%25s   %25s   ", {"1(朝)", "2(朝)"}), table[0]);
  EXPECT_EQ(Format("%25s   %25s   ", {"ご飯", "みそ 汁"}), table[1]);
  EXPECT_EQ(Format("%25s   %25s   ", {"焼き", "牛乳"}), table[2]);
}

}  // namespace
