// TCalList3Fm, the month calendar frame: year and month buttons, a calendar grid and a column of week
// numbers; every month change ends with a notice to the host form through the hidden edit DateEd. And
// TRy_MonthCalendarF, the dialog that picks a range of days. Main thread only.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"

class TDateTimePicker;
class TJvItemsPanel;
class TLabel;
class TMonthCalendar;
class TPanel;
class TSGrid2;
class TStatusBar;
class TWinPlace;
class TplButton;

class TCalList3Fm : public TFrame {
 public:
  explicit TCalList3Fm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCalList3Fm"; }

  TPanel* plButton2;
  TSpeedButton* SpeedButton1;
  TSpeedButton* SpeedButton2;
  TSpeedButton* SpeedButton4;
  TSpeedButton* SpeedButton3;
  TLabel* LbYera;
  TLabel* LbMonth;
  TLabel* LbMonth1;
  TDateTimePicker* DateTimePicker1;
  TEdit* DateEd;
  TSGrid2* Sg1;
  TJvItemsPanel* WeekPaL;

  // The frame's date.
  TDateTime FrameDate = 0;

  // First day of the week (0 Sunday), the week-column width and the date; shows the date's month.
  void FrameCreate(Integer StartOfWeek, Integer WeekW, TDateTime Date);
  void CallendarClic(TObject* Sender);
  // 0 shows the frame's month, 1 a year back, 2 a month back, 3 a month forward, 4 a year forward.
  void ChangrCallendar(Integer Kind);
  void Sg1Click(TObject* Sender);
  // Tells the host form that the month changed.
  void DateEdChange(TObject* Sender);
};

// The month names of LbMonth1, January first.
extern const char* const kCalList3MonthNames[12];

// The host of a TCalList3Fm whose frame's parent has the name "Ry_DaySelF" or "KirokuPaL" is told through
// the handler installed here for that name (the survey-day and month record screens install theirs).
using TCalList3ChangeHandler = void (*)(TWinControl* Host, TObject* Sender);
void RegisterCalList3Host(const AnsiString& ParentName, TCalList3ChangeHandler Handler);

class TRy_MonthCalendarF : public TForm {
 public:
  explicit TRy_MonthCalendarF(TComponent* AOwner);
  ~TRy_MonthCalendarF() override;
  AnsiString ClassName() const override { return "TRy_MonthCalendarF"; }

  TplButton* TaitolTx;
  TSpeedButton* Btn_About;
  TSpeedButton* Btn_RetOk;
  TMonthCalendar* MonthCalendar1;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void Btn_RetOkClick(TObject* Sender);
  void Btn_AboutClick(TObject* Sender);
};

// The range dialog opened on Date: true on "Set", Date then the range's first day and EndDate its last;
// false on "中止", Date unchanged.
bool MonthCalendar_Call(TDateTime& Date, TDateTime& EndDate);
