// The daily record and the weekly sheet together: a week whose days were filled and saved through the daily
// record's controls (a meal photo, a day left without a record, weights in the diary) shows in the weekly
// sheet read from the database the dishes the daily record showed, each day's mark, the photo, the weights and
// the period's averages, and the same week received as a package shows the same cells, marks and photo.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "app/clients/photo_frame.h"
#include "app/days/daily_record.h"
#include "app/days/daily_record_test_fixture.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "app/week/week_package_test_fixture.h"
#include "app/week/weekly_sheet.h"
#include "services/shared_records.h"
#include "services/table_helpers.h"
#include "base/folders.h"
#include "controls/jpeg_test_util.h"
#include "controls/pl_button.h"
#include "controls/smart_grid.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

// A Monday after the client's targets were set.
const TDateTime kStart = EncodeDate(2024, 1, 15);

// One day filled through the daily record: its offset in the week, the dishes chosen into rows, an optional
// multiplier on a row, whether the dinner is the set meal placed by its button and whether the breakfast has a
// photo.
struct TDayPlan {
  Integer Offset;
  std::vector<std::pair<Integer, const char*>> Dishes;  // row, dish code
  Integer HalvedRow;                                     // 0 none
  bool SetMealDinner;
  bool BreakfastPhoto;
};

// Four days of differing balance (marks ◎, ×, △ and ◎); the fourth day of the week has no record but a
// weight, the last two days nothing at all.
const TDayPlan kPlan[] = {
    {0, {{1, "0011002"}, {2, "0021001"}, {4, "0031001"}, {5, "0041001"}, {7, "0011002"}, {8, "0022001"},
         {10, "0031002"}},
     8, true, true},
    {1, {{1, "0011002"}}, 0, false, false},
    {2, {{1, "0011002"}, {2, "0021001"}, {4, "0031001"}, {5, "0041001"}, {7, "0011002"}, {8, "0022001"},
         {13, "0011002"}, {16, "0031001"}},
     0, false, false},
    {4, {{1, "0011002"}, {2, "0021001"}, {4, "0031001"}, {5, "0041001"}, {7, "0011002"}, {8, "0022001"},
         {10, "0031002"}, {11, "0041001"}, {19, "0011002"}, {20, "0021001"}},
     14, true, false},
};
const std::pair<Integer, const char*> kWeights[] = {{0, "52.4,52.0,1,2,3"}, {2, "52.1,51.8,,,"}, {3, "51.9,51.5,,,"}};

class WeeklySheetDayTest : public DailyRecordFixture {
 protected:
  // The program in a folder that is its data root too, as it is staged, so that meal photos are written and
  // read in one ScrJpg folder; the text folder moves with it.
  WeeklySheetDayTest() {
    StageInZimData(folder);
    WriteBytes(Camera, JpegBytes(40, 30, clLime));
  }

  // What the daily record showed of a saved day: the dish names of each meal as the weekly sheet lists them,
  // the day's level and its matrix.
  struct TSavedDay {
    std::array<AnsiString, 5> MealTexts;  // meals 1..4
    Integer Level = -1;
    TShokujiRows Rows{};
    AnsiString Photo;  // the breakfast photo's file name
  };

  // Fills the day of Plan through the daily record's controls, as the monthly record opens it, and saves it.
  TSavedDay FillAndSave(const TDayPlan& Plan) {
    TSavedDay saved;
    DialogService().ActOnNextForm<TRy_CkDayF>(
        [&](TRy_CkDayF* f) {
          EXPECT_EQ(kStart + Plan.Offset, f->SjInp_DatePic->DateTime());
          for (const auto& dish : Plan.Dishes) {
            ChooseDish(dish.second);
            PressControl(f->RowImg[dish.first]);
          }
          if (Plan.SetMealDinner) {
            ChooseDish("0081003");
            PressControl(f->GzDispFm[2]->plBtn1);
          }
          if (Plan.BreakfastPhoto) {
            DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([this](TOpenPictureDialog* d) {
              d->SetFileName(Camera);
              return true;
            });
            PressControl(f->GzDispFm[0]->SBtn1);
            saved.Photo = MealPhotos[0];
          }
          if (Plan.HalvedRow > 0) {
            f->SGrid1->SetCol(0);
            f->SGrid1->SetRow(Plan.HalvedRow);
            const TRect r = f->RyouHenkanBtn->ItemRect(4);
            PressControl(f->RyouHenkanBtn, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
          }
          AnswerLabel("週の記録");
          PressControl(f->SaveBtn);
          EXPECT_FALSE(f->SaveBtn->Visible());
          for (Integer meal = 1; meal <= 4; ++meal) {
            Integer first = 0, last = 0;
            ShokujiRowRange(meal, first, last);
            for (Integer r = first; r <= last; ++r) {
              saved.MealTexts[static_cast<size_t>(meal)] += " " + Trim(f->SGrid1->Cells(0, r)) + "\r\n";
            }
          }
          // The mark the chart page shows.
          PressControl(f->ChartBtn);
          saved.Level = CurHyouka.Level;
          EXPECT_EQ(CurHyouka.Text, f->SjLab->Caption());
          PressControl(f->Ck_PnLRetBtn);
          saved.Rows = ShokujiWork;
          PressControl(f->RetBtn1);
        },
        mrCancel);
    CkDay_Call(kDailyRecordClient, 3, kStart + Plan.Offset);
    return saved;
  }

  // The grid's cells (columns 1..8, rows 1..5) and the marks of the sheet opened on Package ("" the database).
  struct TSheet {
    std::vector<std::vector<AnsiString>> Cells;
    std::array<Integer, kWeekTotalCol + 1> Marks{};
    std::vector<AnsiString> Titles;
    std::array<std::array<AnsiString, kWeekMeals + 1>, kWeekDays + 1> Photos{};
    bool BreakfastPhotoFound = false;  // the photo of the first day's breakfast is where the sheet reads it
  };
  static TSheet OpenSheet(const AnsiString& Package) {
    TSheet sheet;
    DialogService().ActOnNextForm<TRy_CkWeekF>([&sheet](TRy_CkWeekF* f) {
      for (Integer c = 1; c <= kWeekTotalCol; ++c) {
        sheet.Titles.push_back(f->WkCkFm->SG1->Cells(c, 0));
        sheet.Cells.emplace_back();
        for (Integer r = 1; r <= kWeekWeightRow; ++r) sheet.Cells.back().push_back(f->WkCkFm->SG1->Cells(c, r));
      }
      sheet.Marks = f->Week.DayMarks;
      sheet.Photos = f->Week.PhotoNames;
      sheet.BreakfastPhotoFound = FileExists(WeekPhotoPath(f->Week, 1, 1));
      PressControl(f->WkCkFm->CloseBtn);
    });
    CkWeek_Call(Package);
    return sheet;
  }

  AnsiString Camera = folder + "\\camera.jpg";
};

TEST_F(WeeklySheetDayTest, AWeekSavedInTheDailyRecordShowsTheSameInTheSheetFromTheDatabaseAndFromItsPackage) {
  // The monthly record has the client in hand when it opens a day.
  CurKokyaku = LoadKokyakuBlock(kDailyRecordClient);
  std::array<TSavedDay, kWeekDays> saved{};
  std::array<bool, kWeekDays> recorded{};
  for (const TDayPlan& plan : kPlan) {
    SCOPED_TRACE(plan.Offset);
    saved[static_cast<size_t>(plan.Offset)] = FillAndSave(plan);
    recorded[static_cast<size_t>(plan.Offset)] = true;
  }
  std::set<Integer> levels;
  for (const TDayPlan& plan : kPlan) levels.insert(saved[static_cast<size_t>(plan.Offset)].Level);
  ASSERT_GE(levels.size(), 3u) << "the days are meant to differ in their marks";
  for (const auto& w : kWeights) {
    WeightSave(kDailyRecordClient, AnsiString("x,") + w.second, kStart + w.first);
  }

  CurKokyaku = LoadKokyakuBlock(kDailyRecordClient);
  CurTensou = MakeTensouKoz(CurKokyaku, 7, kStart);
  const TSheet database = OpenSheet("");

  ASSERT_EQ(static_cast<size_t>(kWeekTotalCol), database.Cells.size());
  Integer levelSum = 0;
  for (Integer d = 0; d < kWeekDays; ++d) {
    SCOPED_TRACE(d);
    const size_t i = static_cast<size_t>(d);
    const std::vector<AnsiString>& column = database.Cells[i];
    if (recorded[i]) {
      for (Integer meal = 1; meal <= 4; ++meal) {
        EXPECT_EQ(saved[i].MealTexts[static_cast<size_t>(meal)], column[static_cast<size_t>(meal - 1)]) << meal;
      }
      EXPECT_EQ(saved[i].Level, database.Marks[i + 1]);
      levelSum += saved[i].Level;
    } else {
      for (Integer meal = 1; meal <= 4; ++meal) EXPECT_EQ("", Trim(column[static_cast<size_t>(meal - 1)]));
      EXPECT_EQ(kWeekNoMark, database.Marks[i + 1]);
    }
  }
  // The dishes as named on the screen, the halved one with its share.
  EXPECT_NE(AnsiString::npos, database.Cells[0][1].find("*1/2"));
  ASSERT_FALSE(saved[0].Photo.empty());
  EXPECT_EQ(saved[0].Photo, database.Photos[1][1]);
  EXPECT_TRUE(database.BreakfastPhotoFound);
  EXPECT_EQ(levelSum / static_cast<Integer>(std::size(kPlan)), database.Marks[kWeekTotalCol]);

  // The weights of the diary, a day without a record too; none where the diary has none.
  EXPECT_NE(AnsiString::npos, database.Cells[0][4].find("起床直後=52.4"));
  EXPECT_NE(AnsiString::npos, database.Cells[0][4].find("就寝直前=52.0"));
  EXPECT_NE(AnsiString::npos, database.Cells[3][4].find("起床直後=51.9"));
  EXPECT_EQ("", Trim(database.Cells[1][4]));
  const double morning = std::nearbyint((52.4 + 52.1 + 51.9) / 3);
  EXPECT_NE(AnsiString::npos, database.Cells[7][4].find(Format("w1=%4.1f", {morning})));

  // The averages of each meal over every day of the period, from the rows the daily record saved.
  static const char* const kNames[9] = {"主食", "副菜", "主菜", "牛乳", "果実", "合計", "熱量", "塩分", "ｶﾘｳﾑ"};
  for (Integer meal = 1; meal <= 4; ++meal) {
    SCOPED_TRACE(meal);
    Integer first = 0, last = 0;
    ShokujiRowRange(meal, first, last);
    for (Integer v = 1; v <= 9; ++v) {
      double sum = 0;
      for (const TSavedDay& day : saved) {
        for (Integer r = first; r <= last; ++r) sum += day.Rows[r].Val[v];
      }
      const AnsiString expected = Format("%s=%2d", {kNames[v - 1], static_cast<Integer>(std::nearbyint(sum / 7))});
      EXPECT_NE(AnsiString::npos, database.Cells[7][static_cast<size_t>(meal - 1)].find(expected)) << expected;
    }
  }

  // The same week as the mail program sends it, opened from a folder of its own.
  const AnsiString dir = folder + "\\recv";
  ForceDirectories(dir);
  // Named by the client's personal code and the first day.
  const AnsiString path = dir + "\\A1B2C" + FormatDateTime("yymmdd", kStart) + ".csv";
  TWeekPackageFixture package;
  package.Header = {ExtractFileName(path), ",山田花子,1,女,48,2024/01/10", ",13", "-", "-", "-", "-",
                    "2024/01/10,ふつう,158,52,70,20.8"};
  WriteWeekPackage(path, kDailyRecordClient, kStart, package);
  ASSERT_TRUE(CopyFile(ScrJpgFolder + "\\" + saved[0].Photo, dir + "\\" + saved[0].Photo, false));
  const TSheet received = OpenSheet(path);
  EXPECT_EQ(database.Titles, received.Titles);
  EXPECT_EQ(database.Cells, received.Cells);
  EXPECT_EQ(database.Marks, received.Marks);
  EXPECT_EQ(database.Photos, received.Photos);
  EXPECT_TRUE(received.BreakfastPhotoFound);
}

}  // namespace
