/*
 * Holds the one shared set of format settings and fills it with defaults, once during static
 * initialization and again whenever ResetFormatSettings is called. Initializers in other source
 * files may run earlier and find the settings still empty or zero.
 */
#include "platform/rtl/format_settings.h"

AnsiString CurrencyString;
Byte CurrencyFormat;
Byte NegCurrFormat;
char ThousandSeparator;
char DecimalSeparator;
Byte CurrencyDecimals;
char DateSeparator;
AnsiString ShortDateFormat;
AnsiString LongDateFormat;
char TimeSeparator;
AnsiString TimeAMString;
AnsiString TimePMString;
AnsiString ShortTimeFormat;
AnsiString LongTimeFormat;
AnsiString ShortMonthNames[12];
AnsiString LongMonthNames[12];
AnsiString ShortDayNames[7];
AnsiString LongDayNames[7];
Word TwoDigitYearCenturyWindow;

void ResetFormatSettings() {
  CurrencyString = "\\";
  CurrencyFormat = 0;
  NegCurrFormat = 1;
  ThousandSeparator = ',';
  DecimalSeparator = '.';
  // With 0, "%m" without a precision rounds to whole units: 1234.5 gives "\1,235".
  CurrencyDecimals = 0;
  DateSeparator = '/';
  ShortDateFormat = "yyyy/MM/dd";
  LongDateFormat = "yyyy'年'M'月'd'日'";
  TimeSeparator = ':';
  TimeAMString = "午前";
  TimePMString = "午後";
  ShortTimeFormat = "H:mm";
  LongTimeFormat = "H:mm:ss";
  for (int m = 0; m < 12; ++m) {
    ShortMonthNames[m] = std::to_string(m + 1) + "月";
    LongMonthNames[m] = ShortMonthNames[m];
  }
  static const char* const kDays[7] = {"日", "月", "火", "水", "木", "金", "土"};
  for (int d = 0; d < 7; ++d) {
    ShortDayNames[d] = kDays[d];
    LongDayNames[d] = AnsiString(kDays[d]) + "曜日";
  }
  TwoDigitYearCenturyWindow = 50;
}

namespace {
// The settings hold their defaults before main() runs.
struct DefaultSettings {
  // This object must stay below the settings: within a file, objects are initialized in order of
  // definition, and the strings must be constructed before they are assigned.
  DefaultSettings() { ResetFormatSettings(); }
} const kDefaultSettings;
}  // namespace
