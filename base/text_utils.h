// Searching, trimming and small edits of CP932 texts, lenient number parsing and the number and value texts
// the screens show. Positions are 1-based byte positions; every scan steps over whole characters, so the
// trail byte of a double-byte character is never taken for an ASCII one. Pure functions; the float texts
// read the runtime's format settings and so belong to the main thread.
#pragma once

#include "platform/rtl/sys_types.h"

// --- Searching and trimming ---

// The position of sub in text, trying sub as it is, then (when its first byte is not ASCII) its half-width
// form, then the full-width form of the form tried last; 0 for an empty sub or when no form is found.
Integer PosAnyWidth(const AnsiString& text, const AnsiString& sub);
// The text from where PosAnyWidth finds sub to its end, starting after the found form with skipSub and at
// it otherwise; the whole text when sub is not found.
AnsiString TextAfter(const AnsiString& text, const AnsiString& sub, bool skipSub);
// The trimmed text up to and including the last single-byte ch at position 2 or later; its first character
// alone when there is none ("C:\Zimra\Tavelin" and '\' give "C:\Zimra\").
AnsiString UpToLastChar(const AnsiString& text, char ch);
// Remove half-width and full-width blanks from both ends, the start or the end.
AnsiString WideTrim(const AnsiString& text);
AnsiString WideTrimLeft(const AnsiString& text);
AnsiString WideTrimRight(const AnsiString& text);
// Every character of characters removed from text, ASCII letters in either case.
AnsiString DeleteAll(const AnsiString& characters, const AnsiString& text);
// text with Length(sub) bytes at the 1-based position replaced by sub.
AnsiString ReplaceAt(const AnsiString& text, const AnsiString& sub, Integer position);
// The first byte, or '\0' for an empty text.
char FirstChar(const AnsiString& text);

// --- Numbers ---

// The first number in text: an optional "-", digits (a "," followed by exactly three digits is a thousands
// separator) and an optional "." with more digits; anything else ends it ("1.5～3" is 1.5, "12kg" is 12,
// "1,234" is 1234, "0.5" is 0.5). 0 when the text holds no number.
Extended ExtractFloat(const AnsiString& text);
double StrToFloatLoose(const AnsiString& text);
double StrToFloatLoose2(const AnsiString& text);
// ExtractFloat rounded half to even; ERangeError beyond 32 bits.
Integer StrToIntLoose(const AnsiString& text);

// --- Value texts ---

bool TextIsTrue(const AnsiString& text);  // "true" in any case, or "1"
AnsiString BoolToText(Integer flag);      // "True" for 1, else "False"
AnsiString IntToText(Integer n);
AnsiString FloatToPlainText(Extended x);
AnsiString FloatToTextBlankZero(Extended x);  // "" for 0
// Format "%*.*f" with width and decimals (0 decimals when x is whole); "" for 0.
AnsiString FloatToFixedText(Integer width, Integer decimals, Extended x);
// For x above 0: decimals when its fraction exceeds 0.01, else 0; one decimal widens by 2; "" for x <= 0.
AnsiString FloatToFixedTextW(Integer width, Integer decimals, Extended x);
Integer IIfInt(Integer flag, Integer a, Integer b);  // a when flag is 1
Integer ChooseInt(Integer flag, Integer a, Integer b);
AnsiString IIfStr(Integer flag, const AnsiString& a, const AnsiString& b);
// The first five characters of code followed by the byte after its sixth ("12345A" gives "12345B"), or by
// defaultSuffix when code has no sixth.
AnsiString NextSuffixLetter(const AnsiString& code, const AnsiString& defaultSuffix);
// code without its last width bytes followed by their number + 1, zero-padded to width ("K001" gives
// "K002"); the number part is read leniently (StrToIntLoose), so an empty one gives 1.
AnsiString NextNumberSuffix(const AnsiString& code, Integer width);
