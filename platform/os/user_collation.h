// The user locale's collation (Japanese, by the national-language calls of locale_api.h) as the order of the
// runtime's AnsiCompareStr and AnsiCompareText: symbols before digits and letters, a full-width letter with
// its letter, hiragana and katakana as one syllable before their kind is weighed. Every program and test
// binary that links this library has it installed before its main starts; the end of the thread that
// installed it first (the main thread) puts the runtime's byte rule back, so the destructors of static
// objects never reach the collators that the end of that thread frees.
#pragma once

#include "platform/rtl/sys_types.h"

// The collation as the runtime calls it (TAnsiCollation): CompareStringA of the user locale, string sort
// (punctuation weighs as a character), case ignored with ignoreCase. Texts end at a zero byte.
Integer CompareByUserLocale(const AnsiString& s1, const AnsiString& s2, bool ignoreCase);

// The key of a text for CompareByUserLocale with case ignored (TAnsiCollationKey): the locale's sort key with
// the same flags, compared as bytes.
bool UserLocaleTextKey(const AnsiString& s, AnsiString& key);

// Installs CompareByUserLocale under the runtime (again, after a test or a program replaced it). The library's
// link options name this function, so every binary linking the library carries it and its installation
// at start-up.
extern "C" void InstallUserLocaleCollation();
