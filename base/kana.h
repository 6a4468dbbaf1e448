// The Japanese character layer over CP932 text: byte tests, JIS X 0208 and Shift-JIS codes, half-width and
// full-width conversion (katakana with voiced marks, symbols, letters and digits), the kana rows of the index
// tabs and their filter characters, and the reading of a name through the platform's reading service.
// Pure functions over constant tables, safe from any thread (MsImeReading locks inside the service).
#pragma once

#include "platform/rtl/sys_types.h"

// A character code: the first byte high, the second low.
using TCharCode = Word;

bool IsAscii(Byte b);
bool IsDigitChar(Byte b);
bool IsSjisLeadByte(Byte b);   // 0x81-0x9F, 0xE0-0xFC
bool IsSjisTrailByte(Byte b);  // 0x40-0xFC

// The standard mapping between JIS X 0208 rows and cells (0x21-0x7E each) and Shift-JIS.
TCharCode JisToSjis(TCharCode jis);
TCharCode SjisToJis(TCharCode sjis);

// The two bytes of a code, and the code of the first two bytes of a text (a single byte is its own code;
// an empty text gives 0).
AnsiString CodeToText(TCharCode code);
TCharCode TextToCode(const AnsiString& text);

// The Shift-JIS code of the full-width partner of a half-width symbol (the 37 pairs below); any other byte
// comes back as it is.
//   half: blank ! " # $ % & ' ( ) = ` | - ^ \ ~ { @ [ + * } ; : ] < > ? _ ､ ｡ ･ , . / ｰ
//   full: 　！”＃＄％＆’（）＝‘｜－＾￥￣｛＠「＋＊｝；：」＜＞？＿、。・，．／ー
TCharCode HalfSymbolToFull(Byte b);

// Half-width katakana, letters, digits and symbols to full width. A kana with ﾞ becomes the voiced kana
// (ｶﾞ is ガ), one of the ハ row with ﾟ the semi-voiced one (ﾊﾟ is パ); a kana that takes no such mark keeps
// it as a separate ゛ or ゜ (ｳﾞ is ウ゛). A lone ｰ, ﾞ or ﾟ stays half-width. Double-byte characters are kept.
AnsiString ToFullWidth(const AnsiString& text);
// Full-width hiragana and katakana to half-width katakana (がっこう is ｶﾞｯｺｳ; ヲ and を are ｵ, ヰ is ｲ, ヱ is
// ｴ, ヮ is ﾜ, ヵ is ｶ, ヶ is ｹ, ヴ is ｳﾞ), the full-width symbols above to their half-width partners, and
// full-width letters and digits to ASCII. Every other character is kept.
AnsiString ToHalfWidth(const AnsiString& text);

// The ten kana rows of the index tabs: ｱｲｳｴｵ ｶｷｸｹｺ ｻｼｽｾｿ ﾀﾁﾂﾃﾄ ﾅﾆﾇﾈﾉ ﾊﾋﾌﾍﾎ ﾏﾐﾑﾒﾓ ﾔｲﾕｴﾖ ﾗﾘﾙﾚﾛ ﾜｲｳｴｦ.
extern const char* const KanaRows[10];

// The characters an index tab accepts: "全" gives "全" (everything matches); "1" the digits and ".+-/*";
// "A" the ASCII letters; any other caption its half-width form followed by the four bytes after its first
// byte ("ア" gives "ｱｲｳｴｵ").
AnsiString InputFilterChars(const AnsiString& filterCode);

// The reading of text in hiragana, or in half-width katakana with toHalfWidth; "" when the reading service
// has none.
AnsiString MsImeReading(const AnsiString& text, bool toHalfWidth);
