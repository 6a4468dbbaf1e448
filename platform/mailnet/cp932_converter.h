// Converting a received text from the charset its mail names into CP932, the code the mail program keeps and
// shows its texts in, or into UTF-8. Over iconv; pure and usable from any thread.
#pragma once

#include "platform/rtl/sys_types.h"

// The "〓" (0x81 0xAC) that stands for each character CP932 lacks and for each byte sequence that is no
// character of the named charset.
constexpr const char* kCp932Geta = "\x81\xAC";

// The text in CP932. Every character CP932 lacks and every invalid byte sequence becomes "〓"; a charset
// iconv does not know keeps the ASCII bytes and makes each other byte "〓". An empty charset is taken as
// US-ASCII. Never fails.
AnsiString ConvertCharsetToCp932(const AnsiString& bytes, const AnsiString& charset);

// The same text in UTF-8, an invalid byte sequence or a byte of an unknown charset becoming "〓" (U+3013).
// Never fails.
std::string ConvertCharsetToUtf8(const AnsiString& bytes, const AnsiString& charset);

// True when the bytes hold a byte of 0x80 or above and are well-formed UTF-8 throughout (no overlong form, no
// surrogate, nothing past U+10FFFF). Text in Shift_JIS or EUC-JP hardly ever is: their lead bytes are mostly
// UTF-8's continuation bytes, so raw 8-bit text that passes is taken as the UTF-8 of RFC 6532.
bool IsEightBitUtf8(const AnsiString& bytes);
