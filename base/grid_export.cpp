/*
 * Turns a string grid into CSV text and hands it to the desktop as a file. CsvField takes a cell
 * through SafeCell, which marks text that looks like a formula, converts it from CP932 to UTF-8
 * and quotes it last if its characters ask for it. GridToCsv joins the fields into lines, and
 * ExportGridToExcel writes and opens the result.
 */
#include "base/grid_export.h"

#include <fstream>

#include "platform/os/shell.h"
#include "platform/os/system_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/grids.h"

namespace {

// Blanks at the ends are ignored, so " -4 " is a number.
bool IsNumber(const AnsiString& text) {
  Extended value = 0;
  return TryStrToFloat(Trim(text), value);
}

// The cell as the spreadsheet is to take it: text that would start a formula is marked as text.
AnsiString SafeCell(const AnsiString& text) {
  // Numbers leave first, so -12.5 stays as it is while +81-3-1234 gets the apostrophe.
  if (text.empty() || IsNumber(text)) return text;
  const char first = text[0];
  if (first == '=' || first == '+' || first == '-' || first == '@') return "'" + text;
  return text;
}

std::string CsvField(const AnsiString& cell) {
  const std::string text = Cp932ToUtf8(SafeCell(cell));
  const bool quoted = text.find_first_of(",\"\r\n") != std::string::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return text;
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

}  // namespace

std::string GridToCsv(const TStringGrid* grid) {
  std::string csv = "\xEF\xBB\xBF";
  // A null grid gives the byte-order mark alone.
  if (grid == nullptr) return csv;
  for (Integer row = 0; row < grid->RowCount(); ++row) {
    for (Integer col = 0; col < grid->ColCount(); ++col) {
      if (col > 0) csv += ',';
      csv += CsvField(grid->Cells(col, row));
    }
    csv += "\r\n";
  }
  return csv;
}

void ExportGridToExcel(const TStringGrid* grid) {
  TGUID guid;
  CreateGUID(guid);
  AnsiString id = GUIDToString(guid);
  // Takes off the braces around the GUID text.
  id = id.substr(1, id.size() - 2);
  const AnsiString file = GetTempPath() + "Grid_" + id + ".csv";
  {
    // The inner block closes the file before another program opens it.
    std::ofstream out(HostPath(file), std::ios::binary | std::ios::trunc);
    out << GridToCsv(grid);
    // Flushing here brings out a write error that the stream's buffer would otherwise hide until
    // the close.
    if (!out.flush()) throw Exception(Format("File access error (%s)", {file}));
  }
  // ShellExecute reports success by a value above 32.
  if (ShellExecute(0, "open", file, "", "", SW_SHOWNORMAL) <= 32) {
    throw Exception(Format("表計算ソフトで開けません (%s)", {file}));
  }
}
