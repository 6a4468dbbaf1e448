// The date editor's value: reading the fields into it (Validate), showing it in the fields, and the
// refusals with their messages.
#include <cmath>

#include "controls/pl_date_edit.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/japanese_era.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

namespace {

// The first year the era calendar refuses to give an era year for.
constexpr Integer kEraYearLimit = 2088;
// The earliest year Validate accepts. 1872 still encodes as a date but is refused with a state of
// its own, deBeforeMinimum.
constexpr Integer kMinimumYear = 1873;
// The days the runtime can show: 0001-01-01 up to the end of 9999-12-31.
constexpr TDateTime kFirstShownDay = -693593;
// Exclusive bound: the last day is 2958465, and any time within it, such as 2958465.99, still
// passes.
constexpr TDateTime kLastShownDayEnd = 2958466;

}  // namespace

// Never returns normally, because Abort raises. Callers therefore need no return after it, and
// FErrorState has to be set before that last call. With no Focus given, the first shown part takes
// the focus.
void TplDateEdit::Refuse(TplDateError Error, const char* Message, TWinControl* Focus) {
  if (FDisplayError) Application->MessageBox(Message, FDialogCaption, MB_OK | MB_ICONINFORMATION);
  TWinControl* part = Focus != nullptr ? Focus : FirstShownPart();
  if (part != nullptr && part->CanFocus()) part->SetFocus();
  FErrorState = Error;
  Abort();
}

// Turns the field texts into FValue and then writes the fields again through UpdateDisplay. The
// checks run from coarse to fine: everything empty, single blanks, time ranges, then the date. The
// first failure leaves through Refuse, so later steps can rely on the earlier ones.
void TplDateEdit::Validate() {
  if (!FPartsMade) return;
  FErrorState = deNone;
  if (!FEditGengo) FGengoBox->SetItemIndex(-1);
  const TplDatePart order[] = {dpGengo, dpYear, dpMonth, dpDay, dpAmpm, dpHour, dpMinute, dpSecond};
  AnsiString text[8];
  for (TplDatePart p : order) text[p] = Trim(Part(p)->Text());
  auto blank = [&](TplDatePart p) { return Shown(p) && text[p].empty(); };

  bool allEmpty = true;
  for (TplDatePart p : order) {
    if (Shown(p) && !text[p].empty()) allEmpty = false;
  }
  // FEmpty is set even when emptiness is then refused. ClearParts runs only if FCanEmpty allows an
  // empty value.
  if (allEmpty) {
    FEmpty = true;
    if (!FCanEmpty) Refuse(deAllEmpty, pl_date_msg::SAllEmpty, nullptr);
    ClearParts();
    return;
  }
  // An empty era alone is no gap: the year is then a Western one.
  bool gap = false;
  for (TplDatePart p : order) {
    if (p != dpGengo && blank(p)) gap = true;
  }
  // Once some other part is blank, the era counts too: with era and month both blank, the focus
  // goes to the era, the first blank in order.
  if (gap) {
    for (TplDatePart p : order) {
      if (blank(p)) Refuse(deBlankField, pl_date_msg::SBlankField, Part(p));
    }
  }

  Integer era = 0;
  // Entry 0 and a text not in the list both mean no era, so entry n of the box belongs to element
  // n - 1 of JapaneseEras().
  if (FEditGengo) era = std::max<Integer>(0, FGengoBox->Items()->IndexOf(text[dpGengo]));
  Integer year = StrToIntDef(text[dpYear], 0);
  if (era > 0) {
    // Era years count from 1, hence the - 1: with a FirstYear of 2019, year 5 gives 5 + 2019 - 1 =
    // 2023.
    year += JapaneseEras()[static_cast<size_t>(era - 1)].FirstYear - 1;
  } else if (FYeardigit == yddigit2) {
    year += YearOf(Date()) / 100 * 100;
  }
  const Integer month = StrToIntDef(text[dpMonth], 1);
  const Integer day = StrToIntDef(text[dpDay], 1);
  Integer hour = StrToIntDef(text[dpHour], 0);
  const Integer minute = StrToIntDef(text[dpMinute], 0);
  const Integer second = StrToIntDef(text[dpSecond], 0);

  TDateTime time = 0;
  if (Shown(dpHour)) {
    const bool halfDay = Shown(dpAmpm) && FAmpmBox->ItemIndex() >= 0;
    const char* limit = halfDay ? pl_date_msg::SHourLimit11 : pl_date_msg::SHourLimit23;
    if (hour >= (halfDay ? 12 : 24)) Refuse(deHourRange, limit, FFields[dpHour]);
    if (minute > 59 || second > 59) Refuse(deMinuteSecondRange, limit, FFields[dpMinute]);
    // Half-day hours run from 0 to 11, so noon is PM 0 and becomes 12, and PM 11 becomes 23. The
    // limit must be checked before this addition.
    if (halfDay && FAmpmBox->ItemIndex() == 1) hour += 12;
    if (hour < 0 || minute < 0 || second < 0 || !TryEncodeTime(hour, minute, second, 0, time)) {
      Refuse(deBadTime, pl_date_msg::SBadTime, Part(Shown(dpAmpm) ? dpAmpm : dpHour));
    }
  }
  TDateTime date = 0;
  if (Shown(dpYear)) {
    const bool encoded = year >= 1 && year <= 9999 && month >= 1 && day >= 1 && month <= 12 &&
                         TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date);
    if (!encoded) Refuse(deBadDate, pl_date_msg::SBadDate, FFields[dpYear]);
    if (year < kMinimumYear) Refuse(deBeforeMinimum, pl_date_msg::SBeforeMinimum, FFields[dpYear]);
    if (FGengo && year >= kEraYearLimit) Refuse(deEraLimit, pl_date_msg::SEraLimit, FFields[dpYear]);
  }
  bool shown = true;
  // For 1899-12-29 06:00 the date is -1 and the time 0.25, giving -1.25; adding them would give
  // -0.75, which is 18:00 on the next day.
  try {
    // As the runtime encodes a moment: before 1899-12-30 the time counts back from the day.
    FValue = date >= 0 ? date + time : date - time;
    FEmpty = false;
    UpdateDisplay();
  } catch (const Exception&) {
    shown = false;
  }
  // Refuse raises, so it is called here, after the handler has finished, with the flag carrying
  // the failure out.
  if (!shown) Refuse(deBadValue, pl_date_msg::SBadValue, nullptr);
}

void TplDateEdit::UpdateDisplay() {
  if (!FPartsMade) return;
  // NaN compares false with both bounds and needs the separate finite test. Throwing here, before
  // the first SetText, leaves the fields as they were.
  if (!std::isfinite(FValue) || FValue < kFirstShownDay || FValue >= kLastShownDayEnd) {
    throw EConvertError(pl_date_msg::SBadSetValue);
  }
  // A value below FMinDate leaves the date fields and FEmpty untouched.
  if (Shown(dpYear) && FValue >= FMinDate) {
    FEmpty = false;
    Word year = 0, month = 0, day = 0;
    DecodeDate(FValue, year, month, day);
    if (FGengo) {
      FGengoBox->SetItemIndex(FGengoBox->Items()->IndexOf(FormatDateTime("ggg", FValue)));
      FFields[dpYear]->SetText(FormatDateTime("e", FValue));
    } else {
      FGengoBox->SetItemIndex(0);
      FFields[dpYear]->SetText(FormatDateTime(FYeardigit == yddigit4 ? "yyyy" : "yy", FValue));
    }
    FFields[dpMonth]->SetText(IntToStr(month));
    FFields[dpDay]->SetText(IntToStr(day));
  }
  // Every value that is not the empty one shows its time, midnight as 0:00:00.
  if (Shown(dpHour) && FValue != EmptyValue()) {
    Word hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(FValue, hour, minute, second, msec);
    // The reverse of the step in Validate: 15 becomes PM 3, 12 becomes PM 0 and 0 becomes AM 0.
    if (FEditAmpm) {
      FAmpmBox->SetItemIndex(hour >= 12 ? 1 : 0);
      if (hour >= 12) hour -= 12;
    }
    FFields[dpHour]->SetText(IntToStr(hour));
    FFields[dpMinute]->SetText(IntToStr(minute));
    FFields[dpSecond]->SetText(IntToStr(second));
  }
}

void TplDateEdit::SetDateTime(TDateTime Value) {
  if (Loading() || !FPartsMade) return;
  const bool date = Shown(dpYear);
  const bool time = Shown(dpHour);
  // 0 stands for the empty value, as the program reads and sets it.
  if (Value == 0 && date) {
    ClearParts();
    return;
  }
  TDateTime value = Value;
  if (std::isfinite(value)) {
    // Only the shown half of the value is kept: 2.75 becomes 2 in a date-only editor and 0.75 in a
    // time-only one. The fabs makes -1.25 yield the time 0.25.
    if (date && !time) value = std::trunc(value);
    if (time && !date) value = std::fabs(value - std::trunc(value));
  }
  if (value == FValue) return;
  const TDateTime before = FValue;
  bool shown = true;
  try {
    FValue = value;
    UpdateDisplay();
    if (!date) FEmpty = false;
  } catch (const Exception&) {
    // UpdateDisplay reads FValue itself, so the new value had to be stored before it was tried and
    // is rolled back here.
    FValue = before;
    shown = false;
  }
  if (!shown) Refuse(deBadSetValue, pl_date_msg::SBadSetValue, nullptr);
}

// Reading the value is not passive: it runs Validate, which can rewrite the fields, show a
// message, move the focus and raise. An empty editor reads as 0, the same value that clears it in
// SetDateTime.
TDateTime TplDateEdit::GetDateTime() {
  if (Loading() || ComponentState().Contains(csDesigning)) return 0;
  Validate();
  if (FEmpty) return 0;
  return FValue;
}
