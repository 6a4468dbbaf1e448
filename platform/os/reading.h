// The reading service: the reading of a Japanese text (a name, a dish) in katakana or hiragana, as the
// client and dish screens fill their reading fields. It is backed by MeCab with its IPA dictionary (UTF-8),
// found through the MeCab configuration or the usual dictionary folders. Without a dictionary every call
// answers "no reading"; nothing here fails. Thread-safe: one tagger is shared under a lock.
#pragma once

#include <string>

#include "platform/rtl/sys_types.h"

enum TReadingKana { rkKatakana, rkHiragana };

// The reading of text (CP932) in full-width katakana or hiragana (CP932). Kana and ASCII in the text keep
// their own spelling (kana turned into the asked kind); a word the dictionary has no reading for makes the
// whole answer "no reading". False, with reading emptied, when there is no reading or no dictionary.
// In hiragana, ヴ ヵ ヶ stay katakana: CP932 has no hiragana for them.
bool TextReading(const AnsiString& text, TReadingKana kana, AnsiString& reading);

// The dictionary folder (a host path) the service uses from the next call on; "" goes back to the lookup of
// the MeCab configuration and the usual folders.
void SetReadingDictionaryFolder(const std::string& hostFolder);

// Whether a dictionary could be opened (opens it on first use).
bool ReadingDictionaryAvailable();
