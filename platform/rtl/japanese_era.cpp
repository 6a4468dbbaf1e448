#include "platform/rtl/japanese_era.h"

#include <cmath>

#include "platform/rtl/date_time.h"
#include "platform/rtl/mbcs.h"

const std::vector<TJapaneseEra>& JapaneseEras() {
  // Built on first use so that no other static's initialisation order matters.
  static const std::vector<TJapaneseEra> kEras = [] {
    struct Start {
      const char* name;
      Word y, m, d;
    };
    static const Start kStarts[] = {
        {"明治", 1868, 1, 1}, {"大正", 1912, 7, 30}, {"昭和", 1926, 12, 25},
        {"平成", 1989, 1, 8}, {"令和", 2019, 5, 1},
    };
    std::vector<TJapaneseEra> eras;
    for (const Start& s : kStarts) eras.push_back({s.name, EncodeDate(s.y, s.m, s.d), s.y});
    return eras;
  }();
  return kEras;
}

const TJapaneseEra* JapaneseEraOf(TDateTime dt) {
  if (std::isnan(dt)) return nullptr;
  // Compare whole days, so that a time of day never moves a date across an era's first day.
  const TDateTime day = DateOf(dt);
  const std::vector<TJapaneseEra>& eras = JapaneseEras();
  for (size_t i = eras.size(); i-- > 0;) {
    if (day >= eras[i].FirstDay) return &eras[i];
  }
  return nullptr;
}

Integer JapaneseEraYear(TDateTime dt) {
  const TJapaneseEra* era = JapaneseEraOf(dt);
  if (era == nullptr) return 0;
  return YearOf(dt) - era->FirstYear + 1;
}

bool TryJapaneseEraToYear(const TJapaneseEra& era, Integer eraYear, Word& year) {
  if (eraYear < 1) return false;
  const std::vector<TJapaneseEra>& eras = JapaneseEras();
  Integer last = 9999;
  for (size_t i = 0; i + 1 < eras.size(); ++i) {
    if (&eras[i] == &era || eras[i].Name == era.Name) last = eras[i + 1].FirstYear;
  }
  // In 64 bits, so that a huge era year cannot wrap round to a small Gregorian one.
  const Int64 y = Int64{era.FirstYear} + eraYear - 1;
  if (y > last) return false;
  year = static_cast<Word>(y);
  return true;
}

const TJapaneseEra* FindJapaneseEra(const AnsiString& name) {
  if (name.empty()) return nullptr;
  for (const TJapaneseEra& era : JapaneseEras()) {
    if (era.Name == name) return &era;
  }
  // A single character names the era it begins.
  if (CharLengthAt(name, 0) == name.size()) {
    for (const TJapaneseEra& era : JapaneseEras()) {
      if (era.Name.compare(0, name.size(), name) == 0) return &era;
    }
  }
  return nullptr;
}
