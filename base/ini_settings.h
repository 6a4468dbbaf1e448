// The program's settings file: one INI file beside the program (its file name with ".INI"), a section per
// form named after it and a key per setting. Every call opens the file, does its one access and closes it,
// so a value written is read back at once. Only a missing key or a text that cannot be read gives the
// default; a stored 0 reads as 0 and a stored empty text as "". Main thread.
//
// Value forms: booleans "1"/"0"; integers and colours in decimal; bounds "Left,Top,Width,Height"; column
// widths each followed by "," under "<section>_<grid name>", key "GdCmWidth"; lists as comma text under
// "<section>_<name>", key "CommaText".
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/ini_file.h"
#include "platform/rtl/sys_types.h"

class TStrings;

AnsiString ProgramIniFileName();
// A new object on the program's settings file.
std::unique_ptr<TIniFile> OpenProgramIni();

bool IniReadBool(const AnsiString& section, const AnsiString& key, bool defaultValue);
void IniWriteBool(const AnsiString& section, const AnsiString& key, bool value);
Integer IniReadInt(const AnsiString& section, const AnsiString& key, Integer defaultValue);
void IniWriteInt(const AnsiString& section, const AnsiString& key, Integer value);
// A stored value outside 16 bits reads as the default.
SmallInt IniReadShort(const AnsiString& section, const AnsiString& key, SmallInt defaultValue);
void IniWriteShort(const AnsiString& section, const AnsiString& key, SmallInt value);
AnsiString IniReadStr(const AnsiString& section, const AnsiString& key, const AnsiString& defaultValue);
// For keys whose empty value is written to mean "not set" (the mail program's "AppDBASEDir"): an empty
// stored text gives the default too.
AnsiString IniReadStrNonEmpty(const AnsiString& section, const AnsiString& key, const AnsiString& defaultValue);
void IniWriteStr(const AnsiString& section, const AnsiString& key, const AnsiString& value);
// IniReadInt with the default 0xFFFFFF (white).
Integer IniReadColor(const AnsiString& section, const AnsiString& key);
void IniWriteColor(const AnsiString& section, const AnsiString& key, Integer colour);

// A window's bounds as the settings keep them: Right and Bottom hold the width and the height.
struct TBoundsRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
};
constexpr TBoundsRect kDefaultBounds = {80, 80, 300, 300};

void IniWriteBounds(const AnsiString& section, const AnsiString& key, Integer left, Integer top, Integer width,
                    Integer height);
// The stored bounds, a missing field as 0; a window left of the first screen (left 0 or less) keeps its
// place. kDefaultBounds when the section is empty or nothing is stored.
TBoundsRect IniReadBounds(const AnsiString& section, const AnsiString& key);

// A list's comma text under "<section>_<name>", key "CommaText"; "" when missing.
void IniWriteCommaText(const AnsiString& section, const AnsiString& name, const TStrings* list);
AnsiString IniReadCommaText(const AnsiString& section, const AnsiString& name);

// Column widths of the grid gridName under "<section>_<gridName>", key "GdCmWidth": each width followed
// by ",". Reading gives at most columnCount widths in column order; a stored text without its final ","
// keeps its last width.
void IniWriteColWidths(const AnsiString& section, const AnsiString& gridName, const std::vector<Integer>& widths);
std::vector<Integer> IniReadColWidths(const AnsiString& section, const AnsiString& gridName, Integer columnCount);
