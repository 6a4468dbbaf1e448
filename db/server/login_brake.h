// TLoginBrake, the server's brake on password guessing. Each refused login of a user from an address holds up
// the next tries of that pair: for the first delay after one refusal, twice that after two, and so on up to
// the bound. The address has a brake of its own beside its pairs': once it has a given number of refusals
// across all its users (tries of many names, or failed reattaches of sessions, which ask no password) every
// try from it is held up, with the same growing delays. A try that comes while it is held up is refused
// unchecked and does not lengthen the delay; a login that passes forgets its pair (not its address's
// refusals), and a quiet spell of twice the bound forgets either. Times are the server's clock (TDateTime).
// Connection threads of both ports call in at once; one lock guards the tables, each of which keeps at most
// a given number of pairs or addresses: when one is full, those with no delay in force go first.
#pragma once

#include <map>
#include <mutex>

#include "platform/rtl/sys_types.h"

class TLoginBrake {
 public:
  // Delays in milliseconds; a first delay of 0 or less turns the brake off. AddressRefusals is the number of
  // refusals from one address that starts its own delays (0 or less: no brake per address); MaxEntries (at
  // least 1) bounds each table.
  TLoginBrake(Integer FirstDelayMs, Integer MaxDelayMs, Integer AddressRefusals, Integer MaxEntries);

  // The milliseconds the pair (or its address) still has to wait at Now; 0 when it may try.
  Integer Wait(const AnsiString& Address, const AnsiString& User, TDateTime Now);
  // The milliseconds the address still has to wait at Now, whoever it tries as; 0 when it may try.
  Integer WaitAddress(const AnsiString& Address, TDateTime Now);
  // A refused login at Now, counted for the pair and for its address; the longer delay it starts, in
  // milliseconds.
  Integer Refused(const AnsiString& Address, const AnsiString& User, TDateTime Now);
  // A refused try without a user (a reattach of a session that is not there), counted for the address.
  Integer RefusedAddress(const AnsiString& Address, TDateTime Now);
  // A login that passed.
  void Passed(const AnsiString& Address, const AnsiString& User);

 private:
  struct TEntry {
    Integer Refusals = 0;
    TDateTime Until = 0;  // held up until then
    TDateTime Last = 0;   // the last refusal
  };
  using TTable = std::map<AnsiString, TEntry>;
  static AnsiString Key(const AnsiString& Address, const AnsiString& User);
  // The milliseconds the entry of Key still holds up at Now. REQUIRES: FLock.
  static Integer Remaining(const TTable& Table, const AnsiString& Key, TDateTime Now);
  // Counts a refusal at Now in the entry of Key; its delay starts once the entry has FreeRefusals + 1 of them.
  // The delay, in milliseconds. REQUIRES: FLock.
  Integer Count(TTable& Table, const AnsiString& Key, Integer FreeRefusals, TDateTime Now);
  // Makes room for one more entry. REQUIRES: FLock.
  void MakeRoom(TTable& Table, TDateTime Now);
  bool Quiet(const TEntry& Entry, TDateTime Now) const;

  Integer FFirstDelayMs;
  Integer FMaxDelayMs;
  Integer FAddressRefusals;
  size_t FMaxEntries;
  std::mutex FLock;
  TTable FPairs;
  TTable FAddresses;
};
