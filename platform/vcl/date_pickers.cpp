/*
 * Translates picker and runtime date formats into Qt's format strings, and keeps a Qt date-time
 * edit and a Qt calendar in step with TDateTime values held in the controls' own fields. Setters
 * that can move the widget's value raise FSyncing around the call, so the resulting signal is
 * ignored and OnChange stays silent. A change made in the widget arrives through a signal with
 * FSyncing clear, updates the fields and fires OnChange. Exceptions on that path go to
 * Application->HandleException, because Qt does not support throwing out of a slot.
 */
#include "platform/vcl/date_pickers.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/qt_text.h"

namespace {

QDateTime ToQDateTime(TDateTime Value) {
  Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDateTime(Value, y, m, d, h, n, s, ms);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

TDateTime FromQDateTime(const QDateTime& Value) {
  const QDate d = Value.date();
  const QTime t = Value.time();
  return EncodeDateTime(static_cast<Word>(d.year()), static_cast<Word>(d.month()), static_cast<Word>(d.day()),
                        static_cast<Word>(t.hour()), static_cast<Word>(t.minute()), static_cast<Word>(t.second()),
                        static_cast<Word>(t.msec()));
}

QDate ToQDate(TDateTime Value) { return ToQDateTime(Value).date(); }
TDateTime FromQDate(const QDate& Value) { return FromQDateTime(QDateTime(Value, QTime(0, 0))); }

int RunLength(const QString& F, int I) {
  int n = 1;
  while (I + n < F.size() && F[I + n] == F[I]) ++n;
  return n;
}

QString Repeat(QChar C, int N) { return QString(N, C); }

// A literal for Qt's formats: letters are quoted so that none is read as a field.
QString Literal(const QString& Text) {
  // Only ASCII letters force the quotes: "x" becomes "'x'", while "/" or "年" goes out bare.
  bool letters = false;
  for (QChar c : Text) letters = letters || (c.isLetter() && c.unicode() < 0x80);
  if (!letters) return Text;
  QString quoted = Text;
  quoted.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The length of the half-day marker ("ampm", "am/pm", "a/p") at I of a lower-cased format, 0 when none.
int HalfDayMarkerAt(const QString& Lower, int I) {
  for (const char* marker : {"ampm", "am/pm", "a/p"}) {
    const QString m = QLatin1String(marker);
    if (Lower.mid(I, m.size()) == m) return static_cast<int>(m.size());
  }
  return 0;
}

AnsiString DateText(TDateTime Value) { return FormatDateTime("yyyy/mm/dd", Value); }

}  // namespace

// Works run by run: the repeated letter picks the Qt field and the run's length its form. Case
// tells month from minute here, so no state passes between runs.
QString PickerFormatToQt(const AnsiString& Format) {
  const QString f = ToQString(Format);
  QString out;
  for (int i = 0; i < f.size();) {
    const QChar c = f[i];
    if (c == QLatin1Char('\'')) {
      // Quoted text is written the same way in both.
      int j = i + 1;
      // Leaves j on the closing quote, stepping over doubled ones: in "'It''s' d" the pair at 3
      // and 4 is passed and j stops at 6, so seven characters are copied.
      while (j < f.size()) {
        if (f[j] == QLatin1Char('\'')) {
          if (j + 1 < f.size() && f[j + 1] == QLatin1Char('\'')) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      out += f.mid(i, j - i + 1);
      i = j + 1;
      continue;
    }
    const int n = RunLength(f, i);
    switch (c.unicode()) {
      // Cut to Qt's longest field, as surplus letters would be read as a further field: "ddddd"
      // gives "dddd".
      case 'd': out += Repeat(c, std::min(n, 4)); break;
      case 'M': out += Repeat(c, std::min(n, 4)); break;
      case 'y': out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
      case 'h': case 'H': case 'm': case 's': out += Repeat(c, std::min(n, 2)); break;
      // One "AP" for any run length; it also puts Qt's h and hh on the 12-hour clock.
      case 't': out += QStringLiteral("AP"); break;
      case 'g': break;
      default: out += Literal(f.mid(i, n)); break;
    }
    i += n;
  }
  return out;
}

// Letters count in either case, so m is ambiguous and afterHour carries the context. In "h:mm" the
// h sets it and the colon leaves it alone, so mm is minutes; in "yyyy/mm/dd" it is clear and mm
// becomes MM.
QString RuntimeFormatToQt(const AnsiString& Format) {
  const QString f = ToQString(Format);
  const QString lower = f.toLower();
  // Settled before the loop, because the marker may follow the hour: "h:nn ampm" must give h, not
  // H.
  const bool halfDay = lower.contains(QLatin1String("ampm")) || lower.contains(QLatin1String("am/pm")) ||
                       lower.contains(QLatin1String("a/p"));
  QString out;
  bool afterHour = false;
  for (int i = 0; i < f.size();) {
    const QChar c = f[i];
    const QChar lc = c.toLower();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // Either mark opens a literal that ends at the same mark. Qt quotes with the single one, so
      // single quotes inside are doubled.
      int j = i + 1;
      while (j < f.size() && f[j] != c) ++j;
      QString text = f.mid(i + 1, j - i - 1);
      text.replace(QLatin1Char('\''), QLatin1String("''"));
      out += QLatin1Char('\'') + text + QLatin1Char('\'');
      i = std::min<int>(j + 1, static_cast<int>(f.size()));
      continue;
    }
    if (lc == QLatin1Char('a')) {
      const int marker = HalfDayMarkerAt(lower, i);
      out += marker > 0 ? QStringLiteral("AP") : Literal(QString(c));
      i += marker > 0 ? marker : 1;
      continue;
    }
    {
      int n = 1;
      while (i + n < f.size() && f[i + n].toLower() == lc) ++n;
      switch (lc.unicode()) {
        case 'd':
          // Five d stand for the whole short date format, six or more for the long one, so that
          // setting is translated in turn.
          if (n == 5) {
            out += RuntimeFormatToQt(ShortDateFormat);
          } else if (n >= 6) {
            out += RuntimeFormatToQt(LongDateFormat);
          } else {
            out += Repeat(QLatin1Char('d'), n);
          }
          afterHour = false;
          break;
        case 'm':
          out += afterHour ? Repeat(QLatin1Char('m'), std::min(n, 2)) : Repeat(QLatin1Char('M'), std::min(n, 4));
          afterHour = false;
          break;
        case 'n': out += Repeat(QLatin1Char('m'), std::min(n, 2)); break;
        case 'y':
          out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
          afterHour = false;
          break;
        case 'h':
          out += Repeat(QLatin1Char(halfDay ? 'h' : 'H'), std::min(n, 2));
          afterHour = true;
          break;
        case 's': out += Repeat(QLatin1Char('s'), std::min(n, 2)); break;
        case 'z': out += QStringLiteral("zzz"); break;
        case 'g': case 'e': break;
        case '/': out += Literal(Repeat(QChar(DateSeparator), n)); break;
        case ':': out += Literal(Repeat(QChar(TimeSeparator), n)); break;
        default: out += Literal(f.mid(i, n)); break;
      }
      i += n;
    }
  }
  return out;
}

// ---- TDateTimePicker -------------------------------------------------------------------------------------

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  FCheck = new QCheckBox;
  FCheck->setChecked(true);
  FCheck->hide();
  FEdit = new QDateTimeEdit;
  // Qt's default minimum lies in 1752; year 100 is the earliest this edit accepts.
  FEdit->setMinimumDate(QDate(100, 1, 1));
  layout->addWidget(FCheck);
  layout->addWidget(FEdit, 1);
  WatchWidget(FCheck);
  WatchWidget(FEdit);
  QObject::connect(FEdit, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime&) {
    try {
      ValueEdited();
    } catch (...) {
      Application->HandleException(this);
    }
  });
  // The field is set before OnChange, so a handler that reads Checked gets the new state.
  QObject::connect(FCheck, &QCheckBox::toggled, [this](bool On) {
    if (FSyncing) return;
    try {
      FChecked = On;
      FEdit->setEnabled(On && Enabled());
      if (OnChange) OnChange(this);
    } catch (...) {
      Application->HandleException(this);
    }
  });
  SetTabStop(true);
  SetBounds(0, 0, 186, 21);
  FDateTime = Now();
  ApplyFormat();
  PushValue();
}

// A custom format wins over the kind's default. The setters of kind, mode and format all end here,
// since each can change the text or the drop-down.
void TDateTimePicker::ApplyFormat() {
  QString format;
  if (!FFormat.empty()) {
    format = PickerFormatToQt(FFormat);
  } else if (FKind == dtkTime) {
    format = RuntimeFormatToQt(LongTimeFormat);
  } else {
    format = RuntimeFormatToQt(FDateFormat == dfShort ? ShortDateFormat : LongDateFormat);
  }
  FSyncing = true;
  FEdit->setDisplayFormat(format);
  FEdit->setCalendarPopup(FKind == dtkDate && FDateMode == dmComboBox);
  FSyncing = false;
  PushValue();
}

// FDateTime is the value and the edit only shows it. setDateTime signals inside the call, so the
// flag must be up around it. The flag is no count: a push nested in another guarded stretch would
// clear it early.
void TDateTimePicker::PushValue() {
  FSyncing = true;
  FEdit->setDateTime(ToQDateTime(FDateTime));
  FSyncing = false;
}

// Joins the edited half with the kept one: for a date picker at 2024/03/05 10:30, picking
// 2024/06/01 gives 2024/06/01 10:30. An unchanged result fires nothing.
void TDateTimePicker::ValueEdited() {
  if (FSyncing) return;
  const TDateTime edited = FromQDateTime(FEdit->dateTime());
  // The part the picker does not show stays as it was.
  const TDateTime value = FKind == dtkDate ? DateOf(edited) + TimeOf(FDateTime) : DateOf(FDateTime) + TimeOf(edited);
  if (value == FDateTime) return;
  FDateTime = value;
  if (OnChange) OnChange(this);
}

// Compares whole days, so with a maximum of 2024/12/31 every time on that day passes. A limit of 0
// is off.
void TDateTimePicker::CheckRange(TDateTime Value) const {
  if (FMinDate != 0 && DateOf(Value) < DateOf(FMinDate)) {
    throw EDateTimeError(::Format(vcl_msg::SDateTimeMin, {DateText(FMinDate)}));
  }
  if (FMaxDate != 0 && DateOf(Value) > DateOf(FMaxDate)) {
    throw EDateTimeError(::Format(vcl_msg::SDateTimeMax, {DateText(FMaxDate)}));
  }
}

void TDateTimePicker::SetKind(TDateTimeKind Value) {
  FKind = Value;
  ApplyFormat();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat Value) {
  FDateFormat = Value;
  ApplyFormat();
}

void TDateTimePicker::SetDateMode(TDTDateMode Value) {
  FDateMode = Value;
  ApplyFormat();
}

void TDateTimePicker::SetFormat(const AnsiString& Value) {
  FFormat = Value;
  ApplyFormat();
}

void TDateTimePicker::SetDateTime(TDateTime Value) {
  // Checked before anything is stored, so after an exception value and text are as before.
  CheckRange(Value);
  FDateTime = Value;
  PushValue();
}

TDateTime TDateTimePicker::Date() const { return DateOf(FDateTime); }
void TDateTimePicker::SetDate(TDateTime Value) { SetDateTime(DateOf(Value) + TimeOf(FDateTime)); }
TDateTime TDateTimePicker::Time() const { return TimeOf(FDateTime); }
void TDateTimePicker::SetTime(TDateTime Value) { SetDateTime(DateOf(FDateTime) + TimeOf(Value)); }

// A minimum above the maximum is refused before anything changes. A value on an earlier day is
// then raised with its time kept: 2024/03/05 10:30 under a minimum of 2024/06/01 becomes
// 2024/06/01 10:30.
void TDateTimePicker::SetMinDate(TDateTime Value) {
  if (Value != 0 && FMaxDate != 0 && DateOf(Value) > DateOf(FMaxDate)) {
    throw EDateTimeError(::Format(vcl_msg::SDateTimeMax, {DateText(FMaxDate)}));
  }
  FMinDate = Value;
  // Qt moves its own value when the new limit excludes it; unguarded, that would run ValueEdited
  // and fire OnChange.
  FSyncing = true;
  FEdit->setMinimumDate(Value == 0 ? QDate(100, 1, 1) : ToQDate(Value));
  FSyncing = false;
  if (Value != 0 && DateOf(FDateTime) < DateOf(Value)) SetDate(Value);
}

void TDateTimePicker::SetMaxDate(TDateTime Value) {
  if (Value != 0 && FMinDate != 0 && DateOf(Value) < DateOf(FMinDate)) {
    throw EDateTimeError(::Format(vcl_msg::SDateTimeMin, {DateText(FMinDate)}));
  }
  FMaxDate = Value;
  FSyncing = true;
  FEdit->setMaximumDate(Value == 0 ? QDate(9999, 12, 31) : ToQDate(Value));
  FSyncing = false;
  if (Value != 0 && DateOf(FDateTime) > DateOf(Value)) SetDate(Value);
}

void TDateTimePicker::SetShowCheckbox(bool Value) {
  FShowCheckbox = Value;
  FCheck->setVisible(Value);
}

// The guarded toggle skips the signal's work, so the edit is greyed here and OnChange stays
// silent.
void TDateTimePicker::SetChecked(bool Value) {
  FChecked = Value;
  FSyncing = true;
  FCheck->setChecked(Value);
  FSyncing = false;
  FEdit->setEnabled(Value && Enabled());
}

// Enabling the control again must not wake an edit whose value is unchecked, so both conditions
// are tested.
void TDateTimePicker::CMEnabledChanged() {
  TWinControl::CMEnabledChanged();
  FEdit->setEnabled(FChecked && Enabled());
}

AnsiString TDateTimePicker::DisplayText() const { return FromQString(FEdit->text()); }

// ---- TMonthCalendar --------------------------------------------------------------------------------------

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TWinControl(AOwner) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  FCalendar = new QCalendarWidget;
  FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  FCalendar->setMinimumDate(QDate(100, 1, 1));
  layout->addWidget(FCalendar);
  WatchWidget(FCalendar);
  // The signal carries no shift state, so the modifier is read as it arrives. Without the FSyncing
  // test each PushSelection that moves the day would count as a click.
  QObject::connect(FCalendar, &QCalendarWidget::selectionChanged, [this] {
    if (FSyncing) return;
    try {
      const bool shift = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
      SelectDay(FromQDate(FCalendar->selectedDate()), shift ? static_cast<TShiftState>(ssShift) : 0u);
    } catch (...) {
      Application->HandleException(this);
    }
  });
  SetTabStop(true);
  SetBounds(0, 0, 191, 154);
  FDate = FEndDate = FAnchor = DateOf(Now());
  PushSelection();
}

// A null date clears all day formats, which removes the previous range's colours first. Qt selects
// a single day, so a longer range is coloured day by day, both ends included: April 10 to 20
// paints 11 days.
void TMonthCalendar::PushSelection() {
  FSyncing = true;
  FCalendar->setDateTextFormat(QDate(), QTextCharFormat());
  FCalendar->setSelectedDate(ToQDate(FDate));
  if (FMultiSelect && FEndDate > FDate) {
    QTextCharFormat range;
    range.setBackground(ColorToQColor(clHighlight));
    range.setForeground(ColorToQColor(clHighlightText));
    for (TDateTime day = FDate; day <= FEndDate; day += 1) FCalendar->setDateTextFormat(ToQDate(day), range);
  }
  FSyncing = false;
}

void TMonthCalendar::SetDate(TDateTime Value) {
  FDate = DateOf(Value);
  // The end survives while the range stays valid. With a limit of 120 and an end of 2024/04/29, a
  // start of 2024/02/01 leaves 89 days and keeps it; 2024/05/01 lies past it.
  if (!FMultiSelect || FEndDate < FDate || FEndDate - FDate + 1 > FMaxSelectRange) FEndDate = FDate;
  FAnchor = FDate;
  PushSelection();
}

void TMonthCalendar::SetEndDate(TDateTime Value) {
  if (!FMultiSelect) return;
  const TDateTime end = DateOf(Value);
  if (end < FDate) throw ECommonCalendarError(::Format(vcl_msg::SEndBeforeStart, {DateText(end), DateText(FDate)}));
  // Both ends count, hence the 1: January 1 to April 29, 2024 is 119 + 1 = 120 days.
  const Integer days = static_cast<Integer>(end - FDate) + 1;
  if (days > FMaxSelectRange) throw ECommonCalendarError(::Format(vcl_msg::SRangeTooLong, {days, FMaxSelectRange}));
  FEndDate = end;
  PushSelection();
}

void TMonthCalendar::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  if (!Value) FEndDate = FDate;
  PushSelection();
}

void TMonthCalendar::SetMaxSelectRange(Integer Value) {
  // A range now too long loses days at its end: April 10 to 20 with a limit of 5 ends on April 14.
  FMaxSelectRange = std::max(Value, 1);
  if (FEndDate - FDate + 1 > FMaxSelectRange) FEndDate = FDate + FMaxSelectRange - 1;
  PushSelection();
}

void TMonthCalendar::SetMinDate(TDateTime Value) {
  FMinDate = Value;
  FSyncing = true;
  FCalendar->setMinimumDate(Value == 0 ? QDate(100, 1, 1) : ToQDate(Value));
  FSyncing = false;
}

void TMonthCalendar::SetMaxDate(TDateTime Value) {
  FMaxDate = Value;
  FSyncing = true;
  FCalendar->setMaximumDate(Value == 0 ? QDate(9999, 12, 31) : ToQDate(Value));
  FSyncing = false;
}

void TMonthCalendar::SetWeekNumbers(bool Value) {
  FWeekNumbers = Value;
  FCalendar->setVerticalHeaderFormat(Value ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
}

void TMonthCalendar::SelectDay(TDateTime Day, TShiftState Shift) {
  const TDateTime day = DateOf(Day);
  // A day outside the limits is dropped without any event.
  if ((FMinDate != 0 && day < DateOf(FMinDate)) || (FMaxDate != 0 && day > DateOf(FMaxDate))) return;
  if (FMultiSelect && (Shift & ssShift)) {
    // The range runs from the day clicked before towards this one, as far as MaxSelectRange allows.
    const TDateTime limit = FMaxSelectRange - 1;
    // FAnchor stays put in both cases, so a second Shift click replaces the range instead of
    // adding to it. From April 10 with 120 days, limit is 119 and a click on December 31 ends on
    // August 7.
    if (day >= FAnchor) {
      FDate = FAnchor;
      FEndDate = std::min(day, FAnchor + limit);
    } else {
      FEndDate = FAnchor;
      FDate = std::max(day, FAnchor - limit);
    }
  } else {
    FDate = FEndDate = FAnchor = day;
  }
  // Pushed before the events, so handlers find the range finished. It also moves Qt's selection
  // from the clicked day to FDate where the two differ.
  PushSelection();
  if (OnChange) OnChange(this);
  Click();
}
