#include "db/server/login_brake.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/strings.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

}  // namespace

TLoginBrake::TLoginBrake(Integer FirstDelayMs, Integer MaxDelayMs, Integer AddressRefusals, Integer MaxEntries)
    : FFirstDelayMs(FirstDelayMs),
      FMaxDelayMs(std::max(FirstDelayMs, MaxDelayMs)),
      FAddressRefusals(AddressRefusals),
      FMaxEntries(static_cast<size_t>(std::max<Integer>(1, MaxEntries))) {}

AnsiString TLoginBrake::Key(const AnsiString& Address, const AnsiString& User) {
  // User names are found without regard to case: so are their pairs.
  return Address + '\0' + UpperCase(User);
}

bool TLoginBrake::Quiet(const TEntry& Entry, TDateTime Now) const {
  return (Now - Entry.Last) * kMsPerDay > 2.0 * FMaxDelayMs;
}

Integer TLoginBrake::Remaining(const TTable& Table, const AnsiString& Key, TDateTime Now) {
  auto i = Table.find(Key);
  if (i == Table.end() || Now >= i->second.Until) return 0;
  return std::max<Integer>(1, static_cast<Integer>(std::ceil((i->second.Until - Now) * kMsPerDay)));
}

Integer TLoginBrake::Wait(const AnsiString& Address, const AnsiString& User, TDateTime Now) {
  if (FFirstDelayMs <= 0) return 0;
  std::lock_guard<std::mutex> guard(FLock);
  return std::max(Remaining(FPairs, Key(Address, User), Now), Remaining(FAddresses, Address, Now));
}

Integer TLoginBrake::WaitAddress(const AnsiString& Address, TDateTime Now) {
  if (FFirstDelayMs <= 0) return 0;
  std::lock_guard<std::mutex> guard(FLock);
  return Remaining(FAddresses, Address, Now);
}

Integer TLoginBrake::Refused(const AnsiString& Address, const AnsiString& User, TDateTime Now) {
  if (FFirstDelayMs <= 0) return 0;
  std::lock_guard<std::mutex> guard(FLock);
  const Integer pair = Count(FPairs, Key(Address, User), 0, Now);
  if (FAddressRefusals <= 0) return pair;
  return std::max(pair, Count(FAddresses, Address, FAddressRefusals - 1, Now));
}

Integer TLoginBrake::RefusedAddress(const AnsiString& Address, TDateTime Now) {
  if (FFirstDelayMs <= 0 || FAddressRefusals <= 0) return 0;
  std::lock_guard<std::mutex> guard(FLock);
  return Count(FAddresses, Address, FAddressRefusals - 1, Now);
}

Integer TLoginBrake::Count(TTable& Table, const AnsiString& Key, Integer FreeRefusals, TDateTime Now) {
  auto i = Table.find(Key);
  if (i != Table.end() && Quiet(i->second, Now)) {
    Table.erase(i);  // a quiet spell: the entry starts again
    i = Table.end();
  }
  if (i == Table.end()) {
    if (Table.size() >= FMaxEntries) MakeRoom(Table, Now);
    i = Table.emplace(Key, TEntry()).first;
  }
  TEntry& e = i->second;
  ++e.Refusals;
  e.Last = Now;
  e.Until = Now;
  if (e.Refusals <= FreeRefusals) return 0;
  double delay = FFirstDelayMs;
  for (Integer n = FreeRefusals + 1; n < e.Refusals && delay < FMaxDelayMs; ++n) delay *= 2;
  delay = std::min<double>(delay, FMaxDelayMs);
  e.Until = Now + delay / kMsPerDay;
  return static_cast<Integer>(delay);
}

void TLoginBrake::Passed(const AnsiString& Address, const AnsiString& User) {
  if (FFirstDelayMs <= 0) return;
  std::lock_guard<std::mutex> guard(FLock);
  // The address's count stays: one good login between guesses at other names must not start it again.
  FPairs.erase(Key(Address, User));
}

void TLoginBrake::MakeRoom(TTable& Table, TDateTime Now) {
  for (auto i = Table.begin(); i != Table.end();) {
    if (Quiet(i->second, Now))
      i = Table.erase(i);
    else
      ++i;
  }
  if (Table.size() < FMaxEntries) return;
  // The entry whose delay ended first goes: every one with no delay in force before any that holds up, so
  // that a flood of made-up names cannot push out the pair being guessed at.
  auto first = std::min_element(Table.begin(), Table.end(),
                                [](const auto& A, const auto& B) { return A.second.Until < B.second.Until; });
  Table.erase(first);
}
