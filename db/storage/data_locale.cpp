/*
 * Builds the list of locales an engine offers and, for each locale, a table of the 256 characters
 * in collating order. System locales arrive through EnumLocaleCallback, are sorted by name in a
 * list of their own and then appended behind the ANSI entry. TLazyLocaleList puts off that
 * enumeration until a locale other than 0 or the whole list is wanted. Entries are held by
 * pointer, so one handed out early stays where it is while the list grows.
 */
#include "db/storage/data_locale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "db/storage/engine_locale.h"
#include "platform/os/locale_api.h"
#include "platform/rtl/list.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Byte kFirstOrderedChar = 31;
constexpr Word kLangGerman = 7;
constexpr Word kSubLangGerman = 1;
constexpr Word kSortGermanPhoneBook = 1;

}  // namespace

TDataLocale::TDataLocale(TStorageEngine* Engine, LongWord LocaleID, const AnsiString& LocaleName,
                         const AnsiString& LocaleAbbreviation)
    : Engine(Engine), LocaleID(LocaleID), LocaleName(LocaleName), LocaleAbbreviation(LocaleAbbreviation) {}

const Byte* TDataLocale::GetCharOrderTable() {
  // Pairs with the release store below: a thread that sees the flag set also sees the finished
  // table.
  if (FCharOrderBuilt.load(std::memory_order_acquire)) return FCharOrderTable;
  std::vector<TLocaleCharEntry> entries;
  // The counter is an Integer because a Byte would wrap from 255 to 0 and never end the loop.
  for (Integer c = kFirstOrderedChar; c <= 255; ++c) entries.push_back({LocaleID, static_cast<Byte>(c)});
  if (LocaleID != 0) {
    // The sort yields positions, not entries, so the entries are put in that order in a second
    // vector.
    const std::vector<Integer> order = SortedOrder(static_cast<Integer>(entries.size()), [&](Integer a, Integer b) {
      return CompareLocaleCharEntries(entries[a], entries[b]);
    });
    std::vector<TLocaleCharEntry> sorted;
    for (Integer k : order) sorted.push_back(entries[k]);
    entries.swap(sorted);
  }
  Byte table[256];
  for (Integer c = 0; c < kFirstOrderedChar; ++c) table[c] = static_cast<Byte>(c);
  // 225 entries fill the places 31 to 255, so table[31] is the character that sorts first among
  // them.
  for (size_t k = 0; k < entries.size(); ++k) table[kFirstOrderedChar + k] = entries[k].Char;
  std::memcpy(FCharOrderTable, table, sizeof table);
  FCharOrderBuilt.store(true, std::memory_order_release);
  return FCharOrderTable;
}

bool EnumLocaleCallback(const char* LocaleString, TStorageEngine* Engine, TDataLocaleList& List) {
  if (LocaleString == nullptr || std::strlen(LocaleString) < 8) return true;
  // Of 00000407 only 0407 is read, giving 0x407. An id made here therefore never carries a sort
  // order above its low 16 bits.
  const AnsiString digits(LocaleString + 4, 4);
  char* end = nullptr;
  const unsigned long id = std::strtoul(digits.c_str(), &end, 16);
  // Parsing stops at the first character that is not a hexadecimal digit; anything left over means
  // the text is no id, and it is skipped.
  if (end == nullptr || *end != 0) return true;
  const LongWord localeID = static_cast<LongWord>(id);
  const AnsiString abbreviation = GetLocaleInfoText(localeID, LOCALE_SABBREVLANGNAME);
  if (abbreviation.empty()) return true;
  List.push_back(std::make_unique<TDataLocale>(Engine, localeID, GetLocaleInfoText(localeID, LOCALE_SLANGUAGE),
                                               abbreviation));
  const Word language = static_cast<Word>(localeID & 0xFFFF);
  if (PrimaryLanguageOf(language) == kLangGerman && SubLanguageOf(language) == kSubLangGerman) {
    // The phone-book sort has to be added by hand, since the four digits cannot express it: sort 1
    // above language 0x407 gives 0x10407.
    List.push_back(std::make_unique<TDataLocale>(
        Engine, MakeLocaleID(MakeLanguageID(kLangGerman, kSubLangGerman), kSortGermanPhoneBook),
        "German (German Phone Book)", "DEP"));
  }
  return true;
}

void EnumLocalesProc(TStorageEngine* Engine, TDataLocaleList& List) {
  EnumSystemLocalesA([&](const char* s) { return EnumLocaleCallback(s, Engine, List); }, LCID_SUPPORTED);
}

Integer CompareLocaleNames(const TDataLocale* First, const TDataLocale* Second) {
  const Integer r = AnsiCompareStr(First->LocaleName, Second->LocaleName);
  // Reduces whatever size of result the comparison gives to its sign.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

Integer CompareLocaleCharEntries(const TLocaleCharEntry& First, const TLocaleCharEntry& Second) {
  return CompareLocaleChars(First.LocaleID, static_cast<char>(First.Char), static_cast<char>(Second.Char));
}

namespace {

std::unique_ptr<TDataLocale> MakeAnsiLocale(TStorageEngine* Engine) {
  return std::make_unique<TDataLocale>(Engine, 0, "ANSI Standard", "ANSI");
}

// The system's locales sorted by CompareLocaleNames, appended to List.
void AppendSystemLocales(TStorageEngine* Engine, TDataLocaleList& List) {
  // Collected apart from List, so that the sort cannot move the ANSI entry already at its front.
  TDataLocaleList found;
  EnumLocalesProc(Engine, found);
  const std::vector<Integer> order = SortedOrder(static_cast<Integer>(found.size()), [&](Integer a, Integer b) {
    return CompareLocaleNames(found[a].get(), found[b].get());
  });
  for (Integer k : order) List.push_back(std::move(found[k]));
}

}  // namespace

TDataLocaleList LoadLocaleList(TStorageEngine* Engine) {
  TDataLocaleList list;
  list.push_back(MakeAnsiLocale(Engine));
  AppendSystemLocales(Engine, list);
  return list;
}

const TDataLocaleList& TLazyLocaleList::All() {
  // The mutex is recursive because Find calls this method while holding it.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!FComplete) {
    // Find may have made the ANSI entry already; adding a second would break the rule that id 0
    // occurs once.
    if (FList.empty()) FList.push_back(MakeAnsiLocale(FEngine));
    AppendSystemLocales(FEngine, FList);
    FComplete = true;
  }
  // Callers use this reference after the lock is released. That relies on FList not changing once
  // FComplete is set.
  return FList;
}

TDataLocale* TLazyLocaleList::Find(LongWord LocaleID) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (LocaleID == 0) {
    if (FList.empty()) FList.push_back(MakeAnsiLocale(FEngine));
    return FList.front().get();
  }
  const TDataLocaleList& list = All();
  for (const auto& l : list) {
    if (l->LocaleID == LocaleID) return l.get();
  }
  // An unknown id still costs the full enumeration, then falls back to the ANSI entry, so the
  // result is not null.
  return list.front().get();
}
