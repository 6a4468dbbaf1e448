// A received mail text in Shift_JIS (CP932), whatever charset its mail names: the Japanese codes go through
// the mail program's own converter (jis_code.h), which keeps the NEC and IBM characters, and any other
// charset goes through iconv. Pure; usable from any thread.
#pragma once

#include "platform/rtl/sys_types.h"

// The text in Shift_JIS. ISO-2022-JP (also -1, -2, -3 and the CP5022x spellings, their half-width katakana
// included), EUC-JP, US-ASCII and an empty charset go through ConvertKanjiCode with target Shift_JIS (but
// 8-bit text under US-ASCII or no charset that is well-formed UTF-8 is read as UTF-8, RFC 6532); the
// label settles what the detection leaves open (EUC-JP that reads as either code is EUC-JP), and a text
// labelled Shift_JIS (any spelling: Shift-JIS, SJIS, Windows-31J, CP932 ...) stays as it is unless it is JIS.
// Any other charset (UTF-8, ISO-8859-1 ...) is converted by ConvertCharsetToCp932, a character CP932 lacks
// becoming "〓". Charset names are compared in any case.
AnsiString MailTextToSjis(const AnsiString& bytes, const AnsiString& charset);

// Whether MailTextToSjis reads a text of the charset through the Japanese converter (ISO-2022-JP, EUC-JP,
// Shift_JIS, US-ASCII or no charset, any spelling and case), rather than through iconv.
bool IsKanjiCodeCharset(const AnsiString& charset);
