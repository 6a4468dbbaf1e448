// The date controls: TDateTimePicker (an edit of one date or one time of day in a display format, with an
// optional check box that switches the value off) and TMonthCalendar (a month to click a day in, or with
// MultiSelect a range of days up to MaxSelectRange long). Values are TDateTime. What the person changes
// fires OnChange; what the program sets does not. Main thread only.
#pragma once

#include "platform/rtl/exceptions.h"
#include "platform/vcl/controls.h"

class QCalendarWidget;
class QCheckBox;
class QDateTimeEdit;
class QString;

// A date outside MinDate..MaxDate, or a range a calendar cannot select.
class EDateTimeError : public Exception { using Exception::Exception; };
class ECommonCalendarError : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SDateTimeMin = "Date exceeds minimum of %s";
inline constexpr const char* SDateTimeMax = "Date exceeds maximum of %s";
inline constexpr const char* SEndBeforeStart = "The end date %s comes before the start date %s";
inline constexpr const char* SRangeTooLong = "A selection of %d days exceeds the maximum of %d";
}  // namespace vcl_msg

// The display format of a picker ("yy/MM/dd", "H:mm", "yyyy'年'M'月'd'日'") in the form Qt's edits take:
// d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm, s ss, t tt and 'quoted text' as a picker reads
// them; the era letters g and gg are dropped.
QString PickerFormatToQt(const AnsiString& Format);
// The same for the runtime's date and time formats (ShortDateFormat and the like), where "m" after an hour
// is the minute and any other "m" the month, "n" is the minute and "ampm" the half of the day.
QString RuntimeFormatToQt(const AnsiString& Format);

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };
enum TDTDateMode { dmComboBox, dmUpDown };

class TDateTimePicker : public TWinControl {
 public:
  // 186 x 21, a date, today, checked, no check box, colour clWindow.
  explicit TDateTimePicker(TComponent* AOwner);
  AnsiString ClassName() const override { return "TDateTimePicker"; }

  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind Value);
  TDTDateFormat DateFormat() const { return FDateFormat; }
  void SetDateFormat(TDTDateFormat Value);
  // dmComboBox drops a calendar down; dmUpDown steps with arrows.
  TDTDateMode DateMode() const { return FDateMode; }
  void SetDateMode(TDTDateMode Value);
  // A custom display format (see PickerFormatToQt); empty shows the runtime's short or long date format
  // (LongTimeFormat for a time).
  const AnsiString& Format() const { return FFormat; }
  void SetFormat(const AnsiString& Value);

  // The whole value; Date keeps the time of day and Time the day. Outside MinDate..MaxDate raises
  // EDateTimeError.
  TDateTime DateTime() const { return FDateTime; }
  void SetDateTime(TDateTime Value);
  TDateTime Date() const;
  void SetDate(TDateTime Value);
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  // 0 means no limit.
  TDateTime MinDate() const { return FMinDate; }
  void SetMinDate(TDateTime Value);
  TDateTime MaxDate() const { return FMaxDate; }
  void SetMaxDate(TDateTime Value);

  // With ShowCheckbox a box before the value; unchecked, the value is off (greyed) and Checked is false.
  bool ShowCheckbox() const { return FShowCheckbox; }
  void SetShowCheckbox(bool Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);

  // The text shown now.
  AnsiString DisplayText() const;

  TNotifyEvent OnChange;

  void CMEnabledChanged() override;

 private:
  void ApplyFormat();
  void PushValue();
  void ValueEdited();
  void CheckRange(TDateTime Value) const;

  QDateTimeEdit* FEdit = nullptr;
  QCheckBox* FCheck = nullptr;
  TDateTimeKind FKind = dtkDate;
  TDTDateFormat FDateFormat = dfShort;
  TDTDateMode FDateMode = dmComboBox;
  AnsiString FFormat;
  TDateTime FDateTime = 0;
  TDateTime FMinDate = 0;
  TDateTime FMaxDate = 0;
  bool FShowCheckbox = false;
  bool FChecked = true;
  bool FSyncing = false;
};

class TMonthCalendar : public TWinControl {
 public:
  // 191 x 154, today selected, single days, MaxSelectRange 31.
  explicit TMonthCalendar(TComponent* AOwner);
  AnsiString ClassName() const override { return "TMonthCalendar"; }

  // The first day selected (the day, without its time). Setting it brings EndDate along when the range
  // would end before it, run past MaxSelectRange, or MultiSelect is off.
  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime Value);
  // The last day selected (Date without MultiSelect). An end before Date, or a range longer than
  // MaxSelectRange, raises ECommonCalendarError; without MultiSelect the value is ignored.
  TDateTime EndDate() const { return FEndDate; }
  void SetEndDate(TDateTime Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  // Days in the longest range (at least 1).
  Integer MaxSelectRange() const { return FMaxSelectRange; }
  void SetMaxSelectRange(Integer Value);
  TDateTime MinDate() const { return FMinDate; }
  void SetMinDate(TDateTime Value);
  TDateTime MaxDate() const { return FMaxDate; }
  void SetMaxDate(TDateTime Value);
  bool WeekNumbers() const { return FWeekNumbers; }
  void SetWeekNumbers(bool Value);

  // What a click on Day does: a plain click selects that day alone; with MultiSelect a click with Shift
  // extends the range from the day clicked before, cut to MaxSelectRange days. OnChange, then OnClick.
  void SelectDay(TDateTime Day, TShiftState Shift);

  TNotifyEvent OnChange;

 private:
  void PushSelection();

  QCalendarWidget* FCalendar = nullptr;
  TDateTime FDate = 0;
  TDateTime FEndDate = 0;
  TDateTime FAnchor = 0;
  bool FMultiSelect = false;
  Integer FMaxSelectRange = 31;
  TDateTime FMinDate = 0;
  TDateTime FMaxDate = 0;
  bool FWeekNumbers = false;
  bool FSyncing = false;
};
