/*
 * Drives the month calendar frame and the range dialog through the controls a user would press,
 * then compares the dates, labels and shared calendar state they leave. FrameHost puts a frame on
 * a named panel, because that name decides which registered handler hears of a month change. Each
 * frame case calls FrameCreate with a date before it presses anything, as that call sets the
 * starting month. The dialog cases queue an action first and then make the modal call, so that the
 * action runs while the dialog is open.
 */
#include "app/days/month_calendar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/month_calendar.h"
#include "controls/s_grid2.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// A host form holding the frame on a panel of the given name.
struct FrameHost {
  // The frame is laid out on its panel before the form is shown, and the form owns both, so
  // deleting Form ends them too. The 760 wide panel leaves the frame above the 450 limit of the
  // date picker.
  explicit FrameHost(const AnsiString& PanelName) : Form(new TForm(Application)) {
    Form->SetClientWidth(770);
    Form->SetClientHeight(560);
    Panel = new TPanel(Form.get());
    Panel->SetParent(Form.get());
    Panel->SetName(PanelName);
    Panel->SetBounds(0, 0, 760, 540);
    Frame = new TCalList3Fm(Form.get());
    Frame->SetParent(Panel);
    Frame->SetAlign(alClient);
    Form->Show();
  }
  std::unique_ptr<TForm> Form;
  TPanel* Panel;
  TCalList3Fm* Frame;
};

// The handler type is a plain function pointer and can't capture a local, so the count lives here
// and is set to zero by the test that reads it.
Integer NoticeCount = 0;
void CountNotice(TWinControl*, TObject*) { ++NoticeCount; }

// Presses the middle of the cell, so the hit doesn't depend on borders or grid lines.
void ClickCell(TSGrid2* Grid, Integer Col, Integer Row) {
  const TRect r = Grid->CellRect(Col, Row);
  PressControl(Grid, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

TEST(MonthCalendarFrameTest, TheButtonsMoveByMonthOrYearAcrossTheYearAndKeepTheDayInTheMonth) {
  struct Case {
    TDateTime From;
    const char* Button;
    TDateTime To;
    const char* Name;
  };
  // SpeedButton1 and SpeedButton3 move a year back and forward, SpeedButton2 and SpeedButton4 a
  // month. A day the target month lacks becomes its last day: 31 March goes back to 29 February in
  // 2024 and to 28 February in 2023.
  const std::vector<Case> cases = {
      {EncodeDate(2026, 1, 31), "SpeedButton2", EncodeDate(2025, 12, 31), "DECEMMBER"},
      {EncodeDate(2026, 12, 15), "SpeedButton4", EncodeDate(2027, 1, 15), "JANUARY"},
      {EncodeDate(2024, 3, 31), "SpeedButton2", EncodeDate(2024, 2, 29), "FEBURARY"},
      {EncodeDate(2023, 3, 31), "SpeedButton2", EncodeDate(2023, 2, 28), "FEBURARY"},
      {EncodeDate(2024, 2, 29), "SpeedButton1", EncodeDate(2023, 2, 28), "FEBURARY"},
      {EncodeDate(2024, 11, 30), "SpeedButton3", EncodeDate(2025, 11, 30), "NOBEMBER"},
  };
  FrameHost host("KirokuPaL");
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatDateTime("yyyy/mm/dd", c.From) + " " + c.Button);
    host.Frame->FrameCreate(0, 7, c.From);
    PressControl(Find<TSpeedButton>(host.Frame, c.Button));
    EXPECT_EQ(c.To, host.Frame->FrameDate);
    Word y = 0, m = 0, d = 0;
    DecodeDate(c.To, y, m, d);
    EXPECT_EQ(IntToStr(y), host.Frame->LbYera->Caption());
    EXPECT_EQ(IntToStr(m), host.Frame->LbMonth->Caption());
    EXPECT_EQ(c.Name, host.Frame->LbMonth1->Caption());
    EXPECT_EQ(FormatDateTime("yy/mm/dd", c.To), host.Frame->DateEd->Text());
    EXPECT_EQ(c.To, host.Frame->DateTimePicker1->Date());
    EXPECT_EQ(c.To, host.Frame->Sg1->ShownDate());
    // CalendarStart is shared by all calendars, so it must follow the frame to the new month.
    EXPECT_EQ(CalendarStartDate(c.To), CalendarStart);
  }
}

TEST(MonthCalendarFrameTest, WeekNumbersFollowTheMonthsRowsAndACellClickTakesItsDate) {
  FrameHost host("KirokuPaL");
  // May 2026 starts on a Friday: six week rows; June 2026 on a Monday: five.
  host.Frame->FrameCreate(0, 7, EncodeDate(2026, 5, 10));
  // Five days of April come before Friday 1 May, and 5 + 31 = 36 days don't fit into five rows of
  // seven. In June 1 + 30 = 31 days do.
  EXPECT_EQ(6, host.Frame->WeekPaL->Items()->Count());
  EXPECT_EQ(host.Frame->Sg1->RowHeights(0), host.Frame->plButton2->Height());
  PressControl(host.Frame->SpeedButton4);
  EXPECT_EQ(5, host.Frame->WeekPaL->Items()->Count());
  EXPECT_EQ("5", host.Frame->WeekPaL->Items()->Strings(4));
  // June 2026's grid starts on Sunday 31 May: row 2, column 3 is Wednesday 10 June.
  ClickCell(host.Frame->Sg1, 3, 2);
  EXPECT_EQ(EncodeDate(2026, 6, 10), host.Frame->FrameDate);
  EXPECT_EQ(EncodeDate(2026, 6, 10), host.Frame->DateTimePicker1->Date());
  // The first cell belongs to the month before, and a click there still takes that cell's own
  // date.
  ClickCell(host.Frame->Sg1, 0, 1);
  EXPECT_EQ(EncodeDate(2026, 5, 31), host.Frame->FrameDate);
}

TEST(MonthCalendarFrameTest, EveryMonthChangeNotifiesTheHostNamedByTheFramesParent) {
  RegisterCalList3Host("KirokuPaL", CountNotice);
  NoticeCount = 0;
  FrameHost host("KirokuPaL");
  host.Frame->FrameCreate(0, 7, EncodeDate(2026, 5, 10));
  // FrameCreate itself counts as one notice, and the two button presses below bring the count to
  // three.
  EXPECT_EQ(1, NoticeCount);
  PressControl(host.Frame->SpeedButton2);
  PressControl(host.Frame->SpeedButton3);
  EXPECT_EQ(3, NoticeCount);
  FrameHost other("OtherPaL");
  other.Frame->FrameCreate(0, 7, EncodeDate(2026, 5, 10));
  EXPECT_EQ(3, NoticeCount);
  // The registration outlasts the frame, so it is taken back here, or later tests would go on
  // counting.
  RegisterCalList3Host("KirokuPaL", nullptr);
}

TEST(MonthCalendarFrameTest, ThePickerShowsOnlyOnAFrameWiderThan450) {
  for (const Integer width : {450, 451}) {
    SCOPED_TRACE(width);
    FrameHost host("KirokuPaL");
    // With alClient the panel would dictate the width, so the alignment goes before the bounds are
    // set.
    host.Frame->SetAlign(alNone);
    host.Frame->SetBounds(0, 0, width, 500);
    host.Frame->FrameCreate(0, 7, EncodeDate(2026, 5, 10));
    EXPECT_EQ(width, host.Frame->Width());
    EXPECT_EQ(width > 450, host.Frame->DateTimePicker1->Visible());
  }
}

TEST(MonthCalendarDialogTest, SetGivesTheSelectedRangeAndCancelKeepsTheDate) {
  DialogService().Reset();
  const TDateTime start = EncodeDate(2026, 3, 2);
  DialogService().ActOnNextForm<TRy_MonthCalendarF>([&](TRy_MonthCalendarF* f) {
    EXPECT_EQ(start, f->MonthCalendar1->Date());
    EXPECT_EQ(start, f->MonthCalendar1->EndDate());
    EXPECT_TRUE(f->MonthCalendar1->MultiSelect());
    EXPECT_EQ(120, f->MonthCalendar1->MaxSelectRange());
    f->MonthCalendar1->SelectDay(EncodeDate(2026, 3, 5), 0);
    // Shift extends the selection from the day picked before, which gives the range 5 to 20 March.
    f->MonthCalendar1->SelectDay(EncodeDate(2026, 3, 20), ssShift);
    PressControl(f->Btn_RetOk);
  });
  TDateTime date = start;
  TDateTime end = 0;
  EXPECT_TRUE(MonthCalendar_Call(date, end));
  EXPECT_EQ(EncodeDate(2026, 3, 5), date);
  EXPECT_EQ(EncodeDate(2026, 3, 20), end);

  DialogService().ActOnNextForm<TRy_MonthCalendarF>([&](TRy_MonthCalendarF* f) {
    f->MonthCalendar1->SelectDay(EncodeDate(2026, 3, 9), 0);
    PressControl(f->Btn_About);
  });
  date = start;
  end = 0;
  EXPECT_FALSE(MonthCalendar_Call(date, end));
  EXPECT_EQ(start, date);
  EXPECT_EQ(0, end);
  DialogService().Reset();
}

}  // namespace
