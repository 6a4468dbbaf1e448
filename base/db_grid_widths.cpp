// The column widths of a data-aware grid in the settings file; declared with the other control settings in
// ini_controls.h.
#include "base/ini_controls.h"

#include "base/ini_settings.h"
#include "platform/vcl/db_grids.h"

void SaveDBGridColWidths(const AnsiString& section, const TDBGrid* grid) {
  const TDBGridColumns* columns = grid->Columns();
  std::vector<Integer> widths;
  for (Integer c = 0; c < columns->Count(); ++c) widths.push_back(columns->Items(c)->Width());
  IniWriteColWidths(section, grid->Name(), widths);
}

void LoadDBGridColWidths(const AnsiString& section, TDBGrid* grid) {
  TDBGridColumns* columns = grid->Columns();
  const std::vector<Integer> widths = IniReadColWidths(section, grid->Name(), columns->Count());
  for (size_t c = 0; c < widths.size(); ++c) columns->Items(static_cast<Integer>(c))->SetWidth(widths[c]);
}
