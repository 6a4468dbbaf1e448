/*
 * Moves fonts, bounds and column widths between controls and the settings file, leaving file
 * access and text forms to the Ini functions. A missing colour, name, size or charset sets a
 * default, while a missing pitch or style keeps what the font already has. A grid's name is part
 * of its section, so widths are found again only under the same name.
 */
#include "base/ini_controls.h"

#include "base/ini_settings.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/color_names.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"

namespace {

constexpr const char* kDefaultFontName = "ＭＳ ゴシック";
constexpr TFontStyles kStyleBits = fsBold | fsItalic | fsUnderline | fsStrikeOut;

}  // namespace

TFont* IniReadFont(const AnsiString& section, TFont* font) {
  const Integer pitch = IniReadInt(section, "FontPitch", 0);
  // A stored 0 (fpDefault) is passed over just like an unknown 7.
  if (pitch == fpVariable || pitch == fpFixed) font->SetPitch(static_cast<TFontPitch>(pitch));
  // An empty or unreadable colour or name is no font setting: the default stands for it.
  TColor color = clBlack;
  try {
    color = StringToColor(IniReadStrNonEmpty(section, "FontColor", "clBlack"));
  } catch (const EConvertError&) {
    color = clBlack;
  }
  font->SetColor(color);
  font->SetName(IniReadStrNonEmpty(section, "FontName", kDefaultFontName));
  font->SetSize(IniReadInt(section, "FontSize", 13));
  const Integer charset = IniReadInt(section, "FontCharset", SHIFTJIS_CHARSET);
  // Checked before the narrowing cast, which would wrap 300 to 44 in a byte.
  if (charset >= 0 && charset <= 255) font->SetCharset(static_cast<TFontCharset>(charset));
  const Integer style = IniReadInt(section, "FontStyle", -1);
  // A sum of style bits is never negative, so -1 is free to mean missing, while a stored 0 clears
  // the style. The mask drops unknown bits: 21 (16 + 4 + 1) sets 5, bold and underline.
  if (style >= 0) font->SetStyle(static_cast<TFontStyles>(style) & kStyleBits);
  return font;
}

void IniWriteFont(const AnsiString& section, const TFont* font) {
  IniWriteInt(section, "FontPitch", static_cast<Integer>(font->Pitch()));
  IniWriteStr(section, "FontColor", ColorToString(font->Color()));
  IniWriteStr(section, "FontName", font->Name());
  IniWriteInt(section, "FontSize", font->Size());
  IniWriteInt(section, "FontCharset", font->Charset());
  IniWriteInt(section, "FontStyle", static_cast<Integer>(font->Style() & kStyleBits));
}

void IniWriteCaptionPanelBounds(const AnsiString& section, const AnsiString& key, const TControl* panel) {
  IniWriteBounds(section, key, panel->Left(), panel->Top(), panel->Width(), panel->Height());
}

void IniReadControlBounds(const AnsiString& section, const AnsiString& key, TControl* control) {
  const TBoundsRect r = IniReadBounds(section, key);
  control->SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

void SaveSGridExColWidths(const AnsiString& section, const TCustomGrid* grid) {
  std::vector<Integer> widths;
  for (Integer c = 0; c < grid->ColCount(); ++c) widths.push_back(grid->ColWidths(c));
  IniWriteColWidths(section, grid->Name(), widths);
}

void LoadSGridExColWidths(const AnsiString& section, TCustomGrid* grid) {
  const std::vector<Integer> widths = IniReadColWidths(section, grid->Name(), grid->ColCount());
  // IniReadColWidths returns at most ColCount widths, so the index stays inside the grid; with
  // nothing stored the loop does not run.
  for (size_t c = 0; c < widths.size(); ++c) grid->SetColWidths(static_cast<Integer>(c), widths[c]);
}
