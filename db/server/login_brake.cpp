#include "db/server/login_brake.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/strings.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

}  // namespace

TLoginBrake::TLoginBrake(Integer FirstDelayMs, Integer MaxDelayMs)
    : FFirstDelayMs(FirstDelayMs), FMaxDelayMs(std::max(FirstDelayMs, MaxDelayMs)) {}

AnsiString TLoginBrake::Key(const AnsiString& Address, const AnsiString& User) {
  // User names are found without regard to case: so are their pairs.
  return Address + '\0' + UpperCase(User);
}

Integer TLoginBrake::Wait(const AnsiString& Address, const AnsiString& User, TDateTime Now) {
  if (FFirstDelayMs <= 0) return 0;
  std::lock_guard<std::mutex> guard(FLock);
  auto i = FEntries.find(Key(Address, User));
  if (i == FEntries.end() || Now >= i->second.Until) return 0;
  return std::max<Integer>(1, static_cast<Integer>(std::ceil((i->second.Until - Now) * kMsPerDay)));
}

Integer TLoginBrake::Refused(const AnsiString& Address, const AnsiString& User, TDateTime Now) {
  if (FFirstDelayMs <= 0) return 0;
  std::lock_guard<std::mutex> guard(FLock);
  const AnsiString key = Key(Address, User);
  auto i = FEntries.find(key);
  if (i != FEntries.end() && (Now - i->second.Last) * kMsPerDay > 2.0 * FMaxDelayMs) {
    FEntries.erase(i);  // a quiet spell: the pair starts again
    i = FEntries.end();
  }
  if (i == FEntries.end()) {
    if (FEntries.size() >= kMaxLoginBrakeEntries) MakeRoom(Now);
    i = FEntries.emplace(key, TEntry()).first;
  }
  TEntry& e = i->second;
  ++e.Refusals;
  double delay = FFirstDelayMs;
  for (Integer n = 1; n < e.Refusals && delay < FMaxDelayMs; ++n) delay *= 2;
  delay = std::min<double>(delay, FMaxDelayMs);
  e.Last = Now;
  e.Until = Now + delay / kMsPerDay;
  return static_cast<Integer>(delay);
}

void TLoginBrake::Passed(const AnsiString& Address, const AnsiString& User) {
  if (FFirstDelayMs <= 0) return;
  std::lock_guard<std::mutex> guard(FLock);
  FEntries.erase(Key(Address, User));
}

void TLoginBrake::MakeRoom(TDateTime Now) {
  for (auto i = FEntries.begin(); i != FEntries.end();) {
    if ((Now - i->second.Last) * kMsPerDay > 2.0 * FMaxDelayMs)
      i = FEntries.erase(i);
    else
      ++i;
  }
  if (FEntries.size() < kMaxLoginBrakeEntries) return;
  auto oldest = std::min_element(FEntries.begin(), FEntries.end(),
                                 [](const auto& A, const auto& B) { return A.second.Last < B.second.Last; });
  FEntries.erase(oldest);
}
