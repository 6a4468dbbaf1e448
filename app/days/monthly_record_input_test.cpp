// The monthly record's weight road under a person's hands, every input through the window system: the page
// 体重記録 chosen by its tab, a day of the calendar double-clicked into the weight entry, a weight typed key
// by key into the week grid and saved with 登録.
#include "app/days/monthly_record.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/days/month_calendar.h"
#include "app/days/saved_records_test_fixture.h"
#include "base/month_calendar.h"
#include "controls/s_grid2.h"
#include "controls/s_grid_ex.h"
#include "platform/rtl/date_time.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/panel.h"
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

// The morning weight of Wednesday (column 1 is Sunday, row 1 the morning), given as Enter does it: typed key
// by key, or committed by the input method; the first key (or the text) opens the entry and goes into the
// cell, and "登録" stores it.
TEST_F(MonthlyRecordInputTest, AWeightTypedOrCommittedIntoTheWeekGridOpensTheEntryAndIsStoredWhole) {
  const TDateTime wednesday = kWeighedMonday + 2;
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "typed");
    Run(kWeighedMonday, [&](TRy_CkMonthF* f) {
      ClickWeightPage(f);
      const TPoint cell = MiddleOf(f->Sg_Wait->CellRect(4, 1));
      ClickAt(f->Sg_Wait, cell.X, cell.Y);
      ASSERT_EQ(4, f->Sg_Wait->Col());
      ASSERT_FALSE(f->TjInpPnL->Visible());
      if (commit) {
        EXPECT_TRUE(CommitText("62.4"));
      } else {
        TypeText("62.4");
      }
      EXPECT_TRUE(f->TjInpPnL->Visible());
      EXPECT_EQ("62.4", f->Sg_Wait->Cells(4, 1));
      // The button's upper part: the entry's strip shows only that much of it.
      ASSERT_EQ(f->SaveOK_Btn, ControlUnder(f->SaveOK_Btn, 40, 4));
      ClickAt(f->SaveOK_Btn, 40, 4);
      EXPECT_EQ(DateToStr(wednesday) + ",62.4,,,,", WeightLine(kWeighedClient, true, wednesday));
    });
    WeightSave(kWeighedClient, DateToStr(wednesday) + ",,,,,", wednesday);
  }
}

}  // namespace
