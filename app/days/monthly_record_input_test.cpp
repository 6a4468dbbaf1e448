// The monthly record's weight road under a person's hands, every input through the window system: the page
// 体重記録 chosen by its tab, a day of the calendar double-clicked into the weight entry, a weight typed key
// by key into the week grid and saved with 登録.
#include "app/days/monthly_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/days/month_calendar.h"
#include "app/days/saved_records_test_fixture.h"
#include "base/date_texts.h"
#include "base/month_calendar.h"
#include "controls/s_grid2.h"
#include "controls/s_grid_ex.h"
#include "platform/chart/chart.h"
#include "platform/rtl/date_time.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

constexpr const char* kWeighedClient = "0109060002";
const TDateTime kWeighedMonday = EncodeDate(2009, 6, 1);

TPoint MiddleOf(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

class MonthlyRecordInputTest : public DayDialogsDbTest {
 protected:
  MonthlyRecordInputTest() {
    AddClient(kWeighedClient, "佐藤次郎", "ｻﾄｳ");
    CurKokyaku = LoadKokyakuBlock(kWeighedClient);
  }
  ~MonthlyRecordInputTest() override { EXPECT_EQ(0u, DialogService().PendingFormScripts()); }

  // Opens the screen on Date and runs Act on it; it closes through "戻る", pressed.
  void Run(TDateTime Date, const std::function<void(TRy_CkMonthF*)>& Act) {
    DialogService().ActOnNextForm<TRy_CkMonthF>([&](TRy_CkMonthF* f) {
      Act(f);
      if (f->ModalResult() == mrNone) ClickAt(f->FmCloseBtn);
    });
    CkMonth_Call(kWeighedClient, 1, Date);
  }
  static void ClickWeightPage(TRy_CkMonthF* f) {
    const TPoint tab = MiddleOf(f->KirokuPageCon->TabRect(1));
    ClickAt(f->KirokuPageCon, tab.X, tab.Y);
  }
  static TPoint DayCell(TRy_CkMonthF* f, TDateTime Day) {
    Integer col = 0, row = 0;
    WeekIndexOfDate(col, row, Day);
    return MiddleOf(f->CalFm->Sg1->CellRect(col, row));
  }
};

TEST_F(MonthlyRecordInputTest, ADoubleClickOnADayOfTheWeightPageStartsTheWeightEntry) {
  Run(kWeighedMonday, [&](TRy_CkMonthF* f) {
    ClickWeightPage(f);
    ASSERT_EQ(1, f->KirokuPageCon->ActivePageIndex());
    ASSERT_FALSE(f->TjInpPnL->Visible());
    const TPoint day = DayCell(f, kWeighedMonday + 2);
    DoubleClickAt(f->CalFm->Sg1, day.X, day.Y);
    EXPECT_EQ(kWeighedMonday + 2, f->CalFm->FrameDate);
    EXPECT_TRUE(f->TjInpPnL->Visible());
    // The week grid (its editor) has the focus for the weights.
    EXPECT_TRUE(f->Sg_Wait->ContainsControl(f->ActiveControl()));
  });
}

// A morning weight (row 1) given as Enter does it: typed key by key, or committed by the input method, into
// Wednesday's cell, or typed into the cell of the calendar's day (Monday, column 2), which is current already
// and opens its editor (with the input method closed) at the click; the first key (or the text) opens the
// entry and goes into the cell whole, and "登録" stores it.
TEST_F(MonthlyRecordInputTest, AWeightTypedOrCommittedIntoTheWeekGridOpensTheEntryAndIsStoredWhole) {
  const struct {
    Integer Col;
    bool Commit;
  } cases[] = {{4, false}, {4, true}, {2, false}};
  for (const auto& c : cases) {
    const Integer col = c.Col;
    const bool commit = c.Commit;
    {
      SCOPED_TRACE(std::string(commit ? "committed" : "typed") + " into column " + std::to_string(col));
      const TDateTime day = kWeighedMonday + col - 2;
      Run(kWeighedMonday, [&](TRy_CkMonthF* f) {
        ClickWeightPage(f);
        const TPoint cell = MiddleOf(f->Sg_Wait->CellRect(col, 1));
        ClickAt(f->Sg_Wait, cell.X, cell.Y);
        ASSERT_EQ(col, f->Sg_Wait->Col());
        ASSERT_FALSE(f->TjInpPnL->Visible());
        if (commit) {
          EXPECT_TRUE(CommitText("62.4"));
        } else {
          TypeText("62.4");
        }
        EXPECT_TRUE(f->TjInpPnL->Visible());
        EXPECT_EQ("62.4", f->Sg_Wait->Cells(col, 1));
        // The button's upper part: the entry's strip shows only that much of it.
        ASSERT_EQ(f->SaveOK_Btn, ControlUnder(f->SaveOK_Btn, 40, 4));
        ClickAt(f->SaveOK_Btn, 40, 4);
        EXPECT_EQ(DateToStr(day) + ",62.4,,,,", WeightLine(kWeighedClient, true, day));
      });
      WeightSave(kWeighedClient, DateToStr(day) + ",,,,,", day);
    }
  }
}

// Two morning weights typed into the week and saved: the weight chart draws them over their own days'
// labels on the date axis, the area between the two days and nothing over the other days of the three weeks.
TEST_F(MonthlyRecordInputTest, SavedWeightsStandOverTheirOwnDaysOnTheWeightChart) {
  const TDateTime tuesday = kWeighedMonday + 1;
  Run(kWeighedMonday, [&](TRy_CkMonthF* f) {
    ClickWeightPage(f);
    for (const Integer col : {3, 4}) {
      const TPoint cell = MiddleOf(f->Sg_Wait->CellRect(col, 1));
      ClickAt(f->Sg_Wait, cell.X, cell.Y);
      TypeText(col == 3 ? "61.5" : "62.5");
    }
    ClickAt(f->SaveOK_Btn, 40, 4);
    ASSERT_EQ(DateToStr(tuesday + 1) + ",62.5,,,,", WeightLine(kWeighedClient, true, tuesday + 1));
    std::unique_ptr<TBitmap> grab(GrabControl(f->Chart1));
    const TChartAxis* axis = f->Chart1->BottomAxis();
    auto labelAt = [&](TDateTime Day) {
      for (const TAxisItem& item : axis->Items()) {
        if (item.Text == FormatDateByLayout(4, Day)) return axis->CalcXPosValue(item.Value);
      }
      ADD_FAILURE() << "no label " << FormatDateByLayout(4, Day);
      return 0;
    };
    const TRect area = f->Chart1->ChartRect();
    const TColor morning = f->Series7->SeriesColor();
    // A row just above the bottom of the chart area, where the area is filled and no grid line runs.
    auto filled = [&](Integer X) {
      for (Integer y = area.Bottom - 6; y < area.Bottom - 2; ++y) {
        if (grab->Canvas()->Pixels(X, y) == morning) return true;
      }
      return false;
    };
    const Integer from = labelAt(tuesday), to = labelAt(tuesday + 1);
    ASSERT_LT(from + 4, to);
    EXPECT_TRUE(filled((from + to) / 2)) << "no area between the two days' labels";
    for (const TDateTime day : {kWeighedMonday - 15, kWeighedMonday - 7, tuesday - 1, tuesday + 3}) {
      SCOPED_TRACE(FormatDateByLayout(4, day));
      EXPECT_FALSE(filled(labelAt(day))) << "the weights are drawn over another day";
    }
  });
  for (const TDateTime day : {tuesday, tuesday + 1}) WeightSave(kWeighedClient, DateToStr(day) + ",,,,,", day);
}

}  // namespace
