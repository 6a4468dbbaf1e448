// The engine's locale-aware character and text comparison and case mapping, which every index, filter and sort
// of the engine uses, and the locale identifier helpers. Locale 0 is "ANSI Standard": plain unsigned CP932 byte
// order and the code page's single-byte case mapping; any other id is a locale of the national-language calls
// (platform/os/locale_api.h), which collate through ICU. The routines hold no state of their own and may be
// called from any thread; a comparison or mapping the platform refuses raises an engine error.
#pragma once

#include "platform/rtl/sys_types.h"

// The engine error raised when the platform refuses a locale comparison or mapping (an unknown or unusable
// locale id); the engine never turns such a failure into a comparison result.
constexpr Word kLocaleErrorCode = 11047;

// -1, 0 or 1. Locale 0: unsigned byte order. With a locale: the collation of the two one-byte strings
// (string sort, non-spacing marks ignored).
Integer CompareLocaleChars(LongWord LocaleID, char C1, char C2);

// -1, 0 or 1 for the characters at P1 and P2 (zero-terminated texts). With a locale, when the first bytes
// compare equal and the byte at P1 is a CP932 lead byte, the trail bytes decide (an ended text sorts first).
// Only the low 16 bits of the locale id count here.
Integer CompareMultiByteChar(LongWord LocaleID, const char* P1, const char* P2);

// -1, 0 or 1 for two zero-terminated texts. With a locale: the collation of the whole texts, or of at most
// MaxLength bytes of each when MaxLength is above 0 (never half a character), string sort, non-spacing marks
// ignored, case ignored when NoCase. Locale 0: unsigned bytes up to and including the terminating zero of
// S1, or at most MaxLength bytes when MaxLength is above 0, of upper-cased copies when NoCase; the comparison
// ends at a zero both texts share, so nothing past their ends decides.
int CompareLocaleText(LongWord LocaleID, const char* S1, const char* S2, bool NoCase, Integer MaxLength);

// -1, 0 or 1: the platform's locale-aware comparison of two short strings without regard to case.
Integer CompareTextNoCase(const AnsiString& S1, const AnsiString& S2);
// CompareTextNoCase(S1, S2) == 0. Two ASCII strings are the same exactly when they differ only in the case of
// letters, under every collation: they are told apart without the locale and the data it loads.
bool SameTextNoCase(const AnsiString& S1, const AnsiString& S2);

// Map a zero-terminated text in place, never changing its length: with a locale by its linguistic casing,
// with locale 0 by the code page's single-byte rule (ASCII letters only; double-byte characters stay whole).
void UpperCaseLocale(LongWord LocaleID, char* S);
void LowerCaseLocale(LongWord LocaleID, char* S);

// The byte-comparable sort key of a zero-terminated text, ending in a zero byte: two keys compare as unsigned
// bytes (memcmp over the shorter length) exactly as CompareLocaleText compares the texts with the same
// LocaleID and NoCase and MaxLength 0. Locale 0: the text's bytes (upper-cased when NoCase) and its zero; with
// a locale: the platform's sort key (the ICU collation key followed by the text that breaks its ties).
AnsiString LocaleSortKey(LongWord LocaleID, const char* S, bool NoCase);

// Locale identifiers: the sort id in bits 16-31 and the language id in bits 0-15. A language id holds the
// sublanguage in bits 10-15 and the primary language below them: MakeLanguageID takes the primary language's
// bits 0-7, PrimaryLanguageOf gives bits 0-9.
LongWord MakeLocaleID(Word LanguageID, Word SortID);
Word MakeLanguageID(Word Primary, Word Sub);
Word PrimaryLanguageOf(Word LanguageID);
Word SubLanguageOf(Word LanguageID);

// True when the platform has the locale installed.
bool IsLocaleInstalled(LongWord LocaleID);

// The locale item (a LOCALE_* number of platform/os/locale_api.h) as CP932 text; empty when the platform
// does not know the locale or the item.
AnsiString GetLocaleInfoText(LongWord LocaleID, LongWord Item);
