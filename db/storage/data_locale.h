// TDataLocale, one entry of the engine's locale list (id, language name and abbreviation, and the 256-byte
// character order table built on first use), the enumeration callback that fills the list from the system's
// locales, and the list's start-up order. The engine owns the list for its whole life; entries are read by
// any thread (two threads building one table at once write the same bytes).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/sys_types.h"

class TStorageEngine;

class TDataLocale : public TObject {
 public:
  TDataLocale(TStorageEngine* Engine, LongWord LocaleID, const AnsiString& LocaleName,
              const AnsiString& LocaleAbbreviation);

  // The characters 0..255 listed in the locale's collating order: bytes 0..30 are the codes 0..30, byte 31 on
  // the characters 31..255 sorted by CompareLocaleChars (code order for locale 0, where the table is the
  // identity).
  const Byte* GetCharOrderTable();

  TStorageEngine* Engine;
  LongWord LocaleID;
  AnsiString LocaleName;
  AnsiString LocaleAbbreviation;

 private:
  Byte FCharOrderTable[256] = {};
  std::atomic<bool> FCharOrderBuilt{false};
};

using TDataLocaleList = std::vector<std::unique_ptr<TDataLocale>>;

// Called for each system locale given as eight hexadecimal digits: appends its entry (its id is the last four
// digits) unless the system has no abbreviated name for it, and after German (Germany) the entry "German
// (German Phone Book)" ("DEP") with the phone-book sort. Always true: the enumeration goes on.
bool EnumLocaleCallback(const char* LocaleString, TStorageEngine* Engine, TDataLocaleList& List);

// The system enumeration of supported locales into List through EnumLocaleCallback.
void EnumLocalesProc(TStorageEngine* Engine, TDataLocaleList& List);

// -1, 0 or 1 by LocaleName, locale-aware and case-sensitive.
Integer CompareLocaleNames(const TDataLocale* First, const TDataLocale* Second);

// An entry of the character order list: a character under a locale.
struct TLocaleCharEntry {
  LongWord LocaleID;
  Byte Char;
};
// -1, 0 or 1 by CompareLocaleChars with the first entry's locale.
Integer CompareLocaleCharEntries(const TLocaleCharEntry& First, const TLocaleCharEntry& Second);

// The engine's locale list as it starts: the system's locales sorted by CompareLocaleNames, with "ANSI
// Standard" (id 0, "ANSI") first.
TDataLocaleList LoadLocaleList(TStorageEngine* Engine);

// An engine's locale list, made when it is first needed: "ANSI Standard" alone as long as nothing asks for
// another locale or for the whole list (the enumeration and the sort by the system's collation cost more than
// opening a table), then the whole list, with that same first entry. Entries live as long as the list. Any
// thread may call it.
class TLazyLocaleList {
 public:
  explicit TLazyLocaleList(TStorageEngine* Engine) : FEngine(Engine) {}
  // The whole list, made on the first call.
  const TDataLocaleList& All();
  // The entry of LocaleID; "ANSI Standard" for 0 (without making the rest) and for an id not in the list.
  TDataLocale* Find(LongWord LocaleID);

 private:
  TStorageEngine* FEngine;
  std::recursive_mutex FLock;
  TDataLocaleList FList;
  bool FComplete = false;
};
