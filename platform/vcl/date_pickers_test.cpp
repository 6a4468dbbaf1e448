/*
 * Checks the format translation through tables of input and expected text, then drives a picker
 * and a calendar that sit on a form. Program changes go through the controls' setters and must
 * stay silent; a person's changes are imitated by setting the inner Qt widget or by calling
 * SelectDay, and must be reported. The fixtures record the events, so each test can tell the two
 * apart.
 */
#include "platform/vcl/date_pickers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QWidget>

#include "platform/rtl/date_time.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

namespace {

// Covers what is altered as well as what passes through: "yyyyy" is cut to four, a lone y widened,
// gg dropped and an unknown letter quoted.
TEST(PickerFormats, PickerFormatsBecomeQtFormats) {
  const struct {
    const char* picker;
    const char* qt;
  } cases[] = {
      {" yy/MM/dd", " yy/MM/dd"},
      {"yyyy'年'M'月'd'日'", "yyyy'年'M'月'd'日'"},
      {"hh:mm tt", "hh:mm AP"},
      {"ggyy/MM/dd", "yy/MM/dd"},
      {"dddd HH:mm:ss", "dddd HH:mm:ss"},
      {"yyyyy", "yyyy"},
      {"y", "yy"},
      {"'It''s' d", "'It''s' d"},
      {"x d", "'x' d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picker);
    EXPECT_EQ(FromQString(PickerFormatToQt(c.picker)), c.qt);
  }
}

// The expected texts rest on the runtime's global settings: "/" and ":" as separators, and a short
// date format that translates to yyyy/MM/dd for "ddddd".
TEST(PickerFormats, RuntimeFormatsTellMonthsFromMinutesByTheHourBefore) {
  const struct {
    const char* runtime;
    const char* qt;
  } cases[] = {
      {"yyyy/mm/dd", "yyyy/MM/dd"},
      {"yy/mm/dd", "yy/MM/dd"},
      {"hh:nn:ss", "HH:mm:ss"},
      {"h:mm", "H:mm"},
      {"yyyy\"年\"m\"月\"d\"日\"", "yyyy'年'M'月'd'日'"},
      {"h:nn ampm", "h:mm AP"},
      {"ddddd", "yyyy/MM/dd"},  // the short date format
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtime);
    EXPECT_EQ(FromQString(RuntimeFormatToQt(c.runtime)), c.qt);
  }
}

// The picker is created with Form as its owner, so the fixture deletes nothing itself. Changes
// counts the OnChange calls made after SetUp.
class PickerTest : public testing::Test {
 protected:
  void SetUp() override {
    Picker = new TDateTimePicker(&Form);
    Picker->SetParent(&Form);
    Picker->OnChange = [this](TObject*) { ++Changes; };
  }
  // Reaches the Qt edit inside the picker; setting it directly runs with FSyncing clear, as typing
  // does.
  QDateTimeEdit* Edit() const { return Picker->Widget()->findChild<QDateTimeEdit*>(); }
  TForm Form{nullptr};
  TDateTimePicker* Picker = nullptr;
  int Changes = 0;
};

// Each argument carries a half that must be ignored: the 23:00 given to SetDate and the year 2000
// given to SetTime.
TEST_F(PickerTest, DateKeepsTheTimeOfDayAndTimeKeepsTheDay) {
  Picker->SetDateTime(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
  Picker->SetDate(EncodeDateTime(2025, 1, 2, 23, 0, 0, 0));
  EXPECT_DOUBLE_EQ(Picker->DateTime(), EncodeDateTime(2025, 1, 2, 10, 30, 0, 0));
  Picker->SetTime(EncodeDateTime(2000, 1, 1, 8, 15, 0, 0));
  EXPECT_DOUBLE_EQ(Picker->DateTime(), EncodeDateTime(2025, 1, 2, 8, 15, 0, 0));
  EXPECT_DOUBLE_EQ(Picker->Date(), EncodeDate(2025, 1, 2));
  EXPECT_DOUBLE_EQ(Picker->Time(), EncodeTime(8, 15, 0, 0));
  EXPECT_EQ(Changes, 0);
}

// Clearing the format falls back to the short date format, and a time picker to LongTimeFormat,
// whose hour has no leading zero here.
TEST_F(PickerTest, TheFormatDecidesTheTextShown) {
  Picker->SetDateTime(EncodeDateTime(2024, 3, 5, 9, 5, 7, 0));
  Picker->SetFormat(" yy/MM/dd");
  EXPECT_EQ(Picker->DisplayText(), " 24/03/05");
  Picker->SetFormat("");
  EXPECT_EQ(Picker->DisplayText(), "2024/03/05");
  Picker->SetKind(dtkTime);
  EXPECT_EQ(Picker->DisplayText(), "9:05:07");
}

TEST_F(PickerTest, AnEditByThePersonFiresOnChangeAndKeepsTheHiddenPart) {
  Picker->SetDateTime(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
  Edit()->setDate(QDate(2024, 6, 1));
  EXPECT_EQ(Changes, 1);
  EXPECT_DOUBLE_EQ(Picker->DateTime(), EncodeDateTime(2024, 6, 1, 10, 30, 0, 0));
}

// The value is set before the limits and lies between them, so neither limit moves it. Refused
// dates leave June 1 in place, and December 31 itself is accepted.
TEST_F(PickerTest, DatesOutsideMinAndMaxAreRefused) {
  Picker->SetDate(EncodeDate(2024, 6, 1));
  Picker->SetMinDate(EncodeDate(2024, 1, 1));
  Picker->SetMaxDate(EncodeDate(2024, 12, 31));
  try {
    Picker->SetDate(EncodeDate(2023, 12, 31));
    ADD_FAILURE() << "no error";
  } catch (const EDateTimeError& e) {
    EXPECT_STREQ(e.what(), "Date exceeds minimum of 2024/01/01");
  }
  EXPECT_THROW(Picker->SetDate(EncodeDate(2025, 1, 1)), EDateTimeError);
  EXPECT_DOUBLE_EQ(Picker->Date(), EncodeDate(2024, 6, 1));
  Picker->SetDate(EncodeDate(2024, 12, 31));
  EXPECT_DOUBLE_EQ(Picker->Date(), EncodeDate(2024, 12, 31));
}

TEST_F(PickerTest, TheCheckBoxSwitchesTheValueOff) {
  Picker->SetShowCheckbox(true);
  auto* box = Picker->Widget()->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Picker->Checked());
  // Toggles the Qt box as a click would, which counts one change. The later SetChecked call is
  // guarded, so the count stays at 1.
  box->setChecked(false);
  EXPECT_FALSE(Picker->Checked());
  EXPECT_FALSE(Edit()->isEnabled());
  EXPECT_EQ(Changes, 1);
  Picker->SetChecked(true);
  EXPECT_TRUE(Edit()->isEnabled());
  EXPECT_EQ(Changes, 1);
}

// Log joins the event names in the order they fire, so it shows both that they came and which came
// first.
class CalendarTest : public testing::Test {
 protected:
  void SetUp() override {
    Calendar = new TMonthCalendar(&Form);
    Calendar->SetParent(&Form);
    Calendar->SetMultiSelect(true);
    Calendar->SetMaxSelectRange(120);
    Calendar->OnChange = [this](TObject*) { Log += "change "; };
    Calendar->OnClick = [this](TObject*) { Log += "click "; };
  }
  TForm Form{nullptr};
  TMonthCalendar* Calendar = nullptr;
  std::string Log;
};

// The clicks run in order on one calendar, and the rows build on each other. The three Shift
// clicks all measure from April 10, because only a plain click moves the anchor.
TEST_F(CalendarTest, ShiftClicksExtendTheRangeFromTheDayClickedBeforeUpToMaxSelectRange) {
  const struct {
    const char* name;
    TDateTime day;
    TShiftState shift;
    TDateTime from;
    TDateTime to;
  } clicks[] = {
      {"a day", EncodeDate(2024, 4, 10), 0, EncodeDate(2024, 4, 10), EncodeDate(2024, 4, 10)},
      {"later", EncodeDate(2024, 4, 20), ssShift, EncodeDate(2024, 4, 10), EncodeDate(2024, 4, 20)},
      {"earlier", EncodeDate(2024, 4, 1), ssShift, EncodeDate(2024, 4, 1), EncodeDate(2024, 4, 10)},
      // 120 days from April 10th end on August 7th.
      {"too far", EncodeDate(2024, 12, 31), ssShift, EncodeDate(2024, 4, 10), EncodeDate(2024, 8, 7)},
      {"a new day", EncodeDate(2024, 5, 5), 0, EncodeDate(2024, 5, 5), EncodeDate(2024, 5, 5)},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.name);
    Calendar->SelectDay(c.day, c.shift);
    EXPECT_DOUBLE_EQ(Calendar->Date(), c.from);
    EXPECT_DOUBLE_EQ(Calendar->EndDate(), c.to);
  }
  // The first 13 characters are the events of the first click alone.
  EXPECT_EQ(Log.substr(0, 13), "change click ");
}

TEST_F(CalendarTest, WithoutMultiSelectEveryClickIsOneDay) {
  Calendar->SetMultiSelect(false);
  Calendar->SelectDay(EncodeDate(2024, 4, 10), 0);
  Calendar->SelectDay(EncodeDate(2024, 4, 20), ssShift);
  EXPECT_DOUBLE_EQ(Calendar->Date(), EncodeDate(2024, 4, 20));
  EXPECT_DOUBLE_EQ(Calendar->EndDate(), EncodeDate(2024, 4, 20));
  Calendar->SetEndDate(EncodeDate(2024, 4, 25));  // ignored
  EXPECT_DOUBLE_EQ(Calendar->EndDate(), EncodeDate(2024, 4, 20));
}

// In 2024, January 1 to April 29 is 31 + 29 + 31 + 29 = 120 days, exactly the limit, so April 30
// is one too many. Both refusals must leave the end as it was, and no setter may log an event.
TEST_F(CalendarTest, TheProgramSetsARangeOnlyWithinMaxSelectRange) {
  Calendar->SetDate(EncodeDate(2024, 1, 1));
  Calendar->SetEndDate(EncodeDate(2024, 4, 29));  // 120 days
  EXPECT_DOUBLE_EQ(Calendar->EndDate(), EncodeDate(2024, 4, 29));
  EXPECT_THROW(Calendar->SetEndDate(EncodeDate(2024, 4, 30)), ECommonCalendarError);
  EXPECT_THROW(Calendar->SetEndDate(EncodeDate(2023, 12, 31)), ECommonCalendarError);
  EXPECT_DOUBLE_EQ(Calendar->EndDate(), EncodeDate(2024, 4, 29));
  Calendar->SetDate(EncodeDate(2024, 2, 1));  // still inside the range
  EXPECT_DOUBLE_EQ(Calendar->EndDate(), EncodeDate(2024, 4, 29));
  Calendar->SetDate(EncodeDate(2024, 5, 1));  // past its end
  EXPECT_DOUBLE_EQ(Calendar->EndDate(), EncodeDate(2024, 5, 1));
  EXPECT_TRUE(Log.empty());
}

}  // namespace
