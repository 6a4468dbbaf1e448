#include "platform/os/user_collation.h"

#include <atomic>

#include "platform/os/locale_api.h"
#include "platform/rtl/strings.h"

namespace {

// Ends with the objects of the thread that installed the collation first (the main thread, at start-up),
// which the standard ends before any static object: from then on the runtime compares bytes again, so no
// destructor of a static object reaches the locale calls' per-thread collators after they are gone.
struct TExitGuard {
  ~TExitGuard() { SetAnsiCollation(nullptr); }
};

void GuardThisThreadsExit() {
  thread_local TExitGuard guard;
  (void)guard;
}

std::atomic<bool> gExitGuarded{false};

const bool kInstalledAtStart = (InstallUserLocaleCollation(), true);

}  // namespace

Integer CompareByUserLocale(const AnsiString& s1, const AnsiString& s2, bool ignoreCase) {
  const DWORD flags = SORT_STRINGSORT | (ignoreCase ? NORM_IGNORECASE : 0);
  const int r = CompareStringA(LOCALE_USER_DEFAULT, flags, s1.c_str(), static_cast<int>(s1.size()), s2.c_str(),
                               static_cast<int>(s2.size()));
  if (r != 0) return r - CSTR_EQUAL;
  // The locale calls refused (their data is missing): the texts still get an order, that of their bytes.
  const int bytes = s1.compare(s2);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

bool UserLocaleTextKey(const AnsiString& s, AnsiString& key) {
  constexpr DWORD kFlags = LCMAP_SORTKEY | SORT_STRINGSORT | NORM_IGNORECASE;
  const int n = static_cast<int>(s.size());
  const int size = n > 0 ? LCMapStringA(LOCALE_USER_DEFAULT, kFlags, s.c_str(), n, nullptr, 0) : 0;
  if (size > 0) {
    // The sort key orders as CompareStringA with the same flags; the mark keeps it apart from the keys of
    // texts the locale calls refuse.
    key.assign(1, '\2');
    key.resize(1 + static_cast<size_t>(size));
    if (LCMapStringA(LOCALE_USER_DEFAULT, kFlags, s.c_str(), n, &key[1], size) == size) return true;
  }
  // An empty text, or one the locale calls refuse: CompareByUserLocale compares its bytes. Such a text is
  // equal to the same bytes only, as there; an empty one sorts before every other.
  key.assign(1, s.empty() ? '\0' : '\1');
  key += s;
  return true;
}

extern "C" void InstallUserLocaleCollation() {
  SetAnsiCollation(&CompareByUserLocale, &UserLocaleTextKey);
  if (!gExitGuarded.exchange(true)) GuardThisThreadsExit();
}
