/*
 * Reads and writes single values in the INI file beside the program. The accesses go through
 * OpenProgramIni, which builds a new TIniFile from the current program file name, so nothing is
 * cached here and that name has to be set first. Integers, booleans, 16-bit numbers and colours
 * are read through ReadStoredInt, which separates a stored value from a missing or unreadable one.
 * Bounds, lists and column widths are each kept as one text; bounds and widths are split into
 * numbers here, while a list is handed back as text.
 */
#include "base/ini_settings.h"

#include <algorithm>

#include "base/folders.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"

namespace {

constexpr const char* kColWidthKey = "GdCmWidth";
constexpr const char* kCommaTextKey = "CommaText";

// The stored integer, or false when the key is missing or its text is no integer.
bool ReadStoredInt(const AnsiString& section, const AnsiString& key, Integer& value) {
  const std::unique_ptr<TIniFile> ini = OpenProgramIni();
  if (!ini->ValueExists(section, key)) return false;
  // Two different defaults tell an unreadable text from a stored value equal to either.
  const Integer a = ini->ReadInteger(section, key, 0);
  // The text "abc" reads as 0 and then as 1, so the results differ and it counts as unreadable; a
  // stored 0 or 1 reads the same both times.
  const Integer b = ini->ReadInteger(section, key, 1);
  if (a != b) return false;
  value = a;
  return true;
}

}  // namespace

// C:\HelpTest\Tavelin.exe gives C:\HelpTest\Tavelin.INI.
AnsiString ProgramIniFileName() { return ChangeFileExt(ProgramFileName(), ".INI"); }

std::unique_ptr<TIniFile> OpenProgramIni() { return std::make_unique<TIniFile>(ProgramIniFileName()); }

bool IniReadBool(const AnsiString& section, const AnsiString& key, bool defaultValue) {
  // Needs no start value: it is used only when ReadStoredInt returns true, and it has been set by
  // then.
  Integer value;
  // Any number but 0 is true, so a stored 7 reads as true.
  return ReadStoredInt(section, key, value) ? value != 0 : defaultValue;
}

void IniWriteBool(const AnsiString& section, const AnsiString& key, bool value) {
  OpenProgramIni()->WriteBool(section, key, value);
}

Integer IniReadInt(const AnsiString& section, const AnsiString& key, Integer defaultValue) {
  Integer value;
  return ReadStoredInt(section, key, value) ? value : defaultValue;
}

void IniWriteInt(const AnsiString& section, const AnsiString& key, Integer value) {
  OpenProgramIni()->WriteInteger(section, key, value);
}

SmallInt IniReadShort(const AnsiString& section, const AnsiString& key, SmallInt defaultValue) {
  const Integer value = IniReadInt(section, key, defaultValue);
  // Compared at full width before the cast, which would turn a stored 70000 into 4464.
  return value < INT16_MIN || value > INT16_MAX ? defaultValue : static_cast<SmallInt>(value);
}

void IniWriteShort(const AnsiString& section, const AnsiString& key, SmallInt value) {
  IniWriteInt(section, key, value);
}

AnsiString IniReadStr(const AnsiString& section, const AnsiString& key, const AnsiString& defaultValue) {
  return OpenProgramIni()->ReadString(section, key, defaultValue);
}

AnsiString IniReadStrNonEmpty(const AnsiString& section, const AnsiString& key, const AnsiString& defaultValue) {
  // With "" as the default, a missing key and a stored empty text become the same case.
  const AnsiString value = IniReadStr(section, key, "");
  return value.empty() ? defaultValue : value;
}

void IniWriteStr(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  OpenProgramIni()->WriteString(section, key, value);
}

Integer IniReadColor(const AnsiString& section, const AnsiString& key) { return IniReadInt(section, key, 0xFFFFFF); }

void IniWriteColor(const AnsiString& section, const AnsiString& key, Integer colour) {
  IniWriteInt(section, key, colour);
}

void IniWriteBounds(const AnsiString& section, const AnsiString& key, Integer left, Integer top, Integer width,
                    Integer height) {
  IniWriteStr(section, key,
              IntToStr(left) + "," + IntToStr(top) + "," + IntToStr(width) + "," + IntToStr(height));
}

TBoundsRect IniReadBounds(const AnsiString& section, const AnsiString& key) {
  // Without a section there is nothing to look up, so the file is not opened.
  if (section.empty()) return kDefaultBounds;
  const AnsiString text = IniReadStr(section, key, "");
  if (text.empty()) return kDefaultBounds;
  AnsiString fields[4];
  // Fields that the text lacks end up as 0: "10,20" gives {10, 20, 0, 0}.
  SplitToArrayCount(',', text, fields, 4, 3);
  auto field = [&fields](int i) {
    // The catch is inside the single field, so a number that is too large costs that field and the
    // other three are still used.
    try {
      return StrToIntLoose(fields[i]);
    } catch (const Exception&) {
      return 0;  // beyond 32 bits: unreadable
    }
  };
  return TBoundsRect{field(0), field(1), field(2), field(3)};
}

void IniWriteCommaText(const AnsiString& section, const AnsiString& name, const TStrings* list) {
  // CommaText quotes an entry that contains a blank, so it comes back as one entry when the text
  // is assigned to a list again.
  IniWriteStr(section + "_" + name, kCommaTextKey, list->CommaText());
}

AnsiString IniReadCommaText(const AnsiString& section, const AnsiString& name) {
  return IniReadStr(section + "_" + name, kCommaTextKey, "");
}

void IniWriteColWidths(const AnsiString& section, const AnsiString& gridName, const std::vector<Integer>& widths) {
  AnsiString text;
  // The last width gets its comma too: 10, 20 and 30 become "10,20,30,". An empty vector writes an
  // empty text, which reads back as no widths.
  for (Integer w : widths) text += IntToStr(w) + ",";
  IniWriteStr(section + "_" + gridName, kColWidthKey, text);
}

std::vector<Integer> IniReadColWidths(const AnsiString& section, const AnsiString& gridName, Integer columnCount) {
  const AnsiString text = IniReadStr(section + "_" + gridName, kColWidthKey, "");
  std::vector<Integer> widths;
  if (text.empty()) return widths;
  // Split here rather than through the shared token array: a grid of more columns than that array holds
  // fields must load its widths, not fail on them. "," is never a byte of a double-byte character.
  const AnsiString trimmed = WideTrim(text);
  size_t start = 0;
  // Stops at columnCount widths or at the end of the text. A start equal to the size is still let
  // in: "40,60," has its fields at 0 and 3 and then an empty one at 6, which the break below
  // drops. "40,60" ends with start at 6, past its size of 5, after keeping 60.
  while (static_cast<Integer>(widths.size()) < columnCount && start <= trimmed.size()) {
    size_t end = trimmed.find(',', start);
    const bool last = end == AnsiString::npos;
    // Without a further comma the field runs to the end of the text, which is how a last width
    // without its comma is kept.
    if (last) end = trimmed.size();
    const AnsiString field = trimmed.substr(start, end - start);
    // The empty field after the final "," names no column.
    if (last && field.empty()) break;
    widths.push_back(StrToIntLoose(field));
    start = end + 1;
  }
  return widths;
}
