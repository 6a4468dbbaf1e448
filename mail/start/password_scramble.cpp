/*
 * Shifts the bytes of a text by amounts taken from one process-wide key that is read at each call,
 * so a text has to be unscrambled under the key that scrambled it.
 */
#include "mail/start/password_scramble.h"

const char kDefaultPasswordScrambleKey[] = "73510264981";

namespace {

AnsiString& KeySetting() {
  static AnsiString key = kDefaultPasswordScrambleKey;
  return key;
}

}  // namespace

AnsiString PasswordScrambleKey() { return KeySetting(); }

void SetPasswordScrambleKey(const AnsiString& key) {
  KeySetting() = key.empty() ? AnsiString(kDefaultPasswordScrambleKey) : key;
}

AnsiString ScramblePassword(const AnsiString& text, Integer mode) {
  const AnsiString& key = KeySetting();
  AnsiString result = text;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // The setter never stores an empty key, so the modulo by its size has no zero divisor.
    const Byte shift = Byte(static_cast<Byte>(key[i % key.size()]) % 10);
    const Byte b = static_cast<Byte>(result[i]);
    result[i] = char(mode == kScramblePasswordWrite ? Byte(b + shift) : Byte(b - shift));
  }
  return result;
}
