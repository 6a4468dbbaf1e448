// TLoginBrake, the server's brake on password guessing. Each refused login of a user from an address holds up
// the next tries of that pair: for the first delay after one refusal, twice that after two, and so on up to
// the bound. A try that comes while the pair is held up is refused unchecked and does not lengthen the delay;
// a login that passes forgets the pair, and so does a quiet spell of twice the bound. Times are the server's
// clock (TDateTime). Connection threads of both ports call in at once; one lock guards the table, which
// keeps at most kMaxLoginBrakeEntries pairs (the longest quiet go first).
#pragma once

#include <map>
#include <mutex>

#include "platform/rtl/sys_types.h"

constexpr size_t kMaxLoginBrakeEntries = 10000;

class TLoginBrake {
 public:
  // Delays in milliseconds; a first delay of 0 or less turns the brake off.
  TLoginBrake(Integer FirstDelayMs, Integer MaxDelayMs);

  // The milliseconds the pair still has to wait at Now; 0 when it may try.
  Integer Wait(const AnsiString& Address, const AnsiString& User, TDateTime Now);
  // A refused login at Now; the delay it starts, in milliseconds.
  Integer Refused(const AnsiString& Address, const AnsiString& User, TDateTime Now);
  // A login that passed.
  void Passed(const AnsiString& Address, const AnsiString& User);

 private:
  struct TEntry {
    Integer Refusals = 0;
    TDateTime Until = 0;  // held up until then
    TDateTime Last = 0;   // the last refusal
  };
  static AnsiString Key(const AnsiString& Address, const AnsiString& User);
  // Makes room for one more pair. REQUIRES: FLock.
  void MakeRoom(TDateTime Now);

  Integer FFirstDelayMs;
  Integer FMaxDelayMs;
  std::mutex FLock;
  std::map<AnsiString, TEntry> FEntries;
};
