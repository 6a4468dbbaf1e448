// The scramble of the account passwords in the mail program's account file. It only hides a password from a
// glance at the file: anyone with the key can undo it, so it is no encryption. The key is a setting (a text
// of decimal digits) that the program sets once at start-up, before any account is read or written; the
// default is the key every existing account file was written with.
#pragma once

#include "platform/rtl/sys_types.h"

// The mode that scrambles (used when the account file is written); any other mode unscrambles.
constexpr Integer kScramblePasswordWrite = 1;
constexpr Integer kScramblePasswordRead = 2;

// The key the account files are written with unless the setting says otherwise.
extern const char kDefaultPasswordScrambleKey[];

AnsiString PasswordScrambleKey();
// An empty key restores the default.
void SetPasswordScrambleKey(const AnsiString& key);

// Walks the key cyclically, one key character per byte of the text: the shift is the key character's code
// modulo 10; mode 1 adds it to the byte, any other mode subtracts it (modulo 256). So mode 1 followed by the
// other mode gives the text back.
AnsiString ScramblePassword(const AnsiString& text, Integer mode);
