// The program-wide format settings of the runtime, with the defaults of a Japanese desktop. Number and date
// routines read them at each call; a program may change them at start-up. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

extern AnsiString CurrencyString;       // "\" (the yen sign of CP932)
extern Byte CurrencyFormat;             // 0: "\1"
extern Byte NegCurrFormat;              // 1: "-\1"
extern char ThousandSeparator;          // ','
extern char DecimalSeparator;           // '.'
extern Byte CurrencyDecimals;           // 0
extern char DateSeparator;              // '/'
extern AnsiString ShortDateFormat;      // "yyyy/MM/dd"
extern AnsiString LongDateFormat;       // "yyyy'年'M'月'd'日'"
extern char TimeSeparator;              // ':'
extern AnsiString TimeAMString;         // "午前"
extern AnsiString TimePMString;         // "午後"
extern AnsiString ShortTimeFormat;      // "H:mm"
extern AnsiString LongTimeFormat;       // "H:mm:ss"
extern AnsiString ShortMonthNames[12];  // "1月" .. "12月"
extern AnsiString LongMonthNames[12];   // "1月" .. "12月"
extern AnsiString ShortDayNames[7];     // "日" .. "土", Sunday first
extern AnsiString LongDayNames[7];      // "日曜日" .. "土曜日"
extern Word TwoDigitYearCenturyWindow;  // 50

// Puts every setting back to its default (tests use it to undo their changes).
void ResetFormatSettings();
