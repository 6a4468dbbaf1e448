// Settings of controls in the program's settings file (ini_settings.h): a font as six keys, a control's
// bounds, and the column widths of a string grid or a data-aware grid (the grid's Name names its
// section). Main thread, as the controls.
//
//   key           form                                        default when missing
//   FontPitch     0 default, 1 variable, 2 fixed              0 (the pitch is left as it is)
//   FontColor     a colour name ("clBlack") or a number       "clBlack"
//   FontName      text                                        "ＭＳ ゴシック"
//   FontSize      points                                      13
//   FontCharset   0..255                                      128 (Shift-JIS)
//   FontStyle     bold 1 + italic 2 + underline 4 + strike 8  -1 (the style is left as it is)
#pragma once

#include "platform/rtl/sys_types.h"

class TControl;
class TCustomGrid;
class TDBGrid;
class TFont;

// Reads the six font keys of section into font and returns it. A value that cannot be read counts as
// missing; a pitch outside 0..2 and a charset outside 0..255 leave the font's own.
TFont* IniReadFont(const AnsiString& section, TFont* font);
// Writes the six font keys: the pitch's number, the colour's name (its number when it has none), the name,
// the size, the charset and the sum of the style bits.
void IniWriteFont(const AnsiString& section, const TFont* font);

// IniWriteBounds of the panel's left, top, width and height (any control: the caption panels and others).
void IniWriteCaptionPanelBounds(const AnsiString& section, const AnsiString& key, const TControl* panel);
// Sets the control's left, top, width and height from IniReadBounds.
void IniReadControlBounds(const AnsiString& section, const AnsiString& key, TControl* control);

// The widths of the grid's ColCount columns under "<section>_<grid's Name>", key "GdCmWidth"; loading sets
// the first stored widths, never more than the grid has columns, and leaves the other columns as they are.
void SaveSGridExColWidths(const AnsiString& section, const TCustomGrid* grid);
void LoadSGridExColWidths(const AnsiString& section, TCustomGrid* grid);
// The same for the columns of a data-aware grid (every column in order, shown or not).
void SaveDBGridColWidths(const AnsiString& section, const TDBGrid* grid);
void LoadDBGridColWidths(const AnsiString& section, TDBGrid* grid);
