/*
 * Splits the built-in TAB-separated texts into fields and rows, and looks tables up by name. The
 * first StarterRows call parses each text listed by StarterTableNames into a static map; call_once
 * makes other threads wait for it, and later calls just search the map.
 */
#include "app/starter_rows.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "base/text_split.h"
#include "platform/rtl/strings.h"

int TStarterTable::FieldIndex(const AnsiString& fieldName) const {
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (SameText(Fields[i], fieldName)) return static_cast<int>(i);
  }
  return -1;
}

AnsiString TStarterTable::Value(size_t row, const AnsiString& fieldName) const {
  const int index = FieldIndex(fieldName);
  // Rows.at throws std::out_of_range for a bad row, but an unknown field returns before the row is
  // looked at.
  return index < 0 ? AnsiString() : Rows.at(row)[static_cast<size_t>(index)];
}

TStarterTable ParseStarterTable(const AnsiString& text) {
  TStarterTable table;
  bool haveFields = false;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == AnsiString::npos) end = text.size();
    AnsiString line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines and notes are skipped, so an error names the line's place in the
    // whole text.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // CP932 trail bytes lie in 0x40-0xFC, so a TAB byte always separates.
    std::vector<AnsiString> parts = SplitFields('\t', line);
    if (!haveFields) {
      table.Fields = std::move(parts);
      haveFields = true;
      continue;
    }
    if (parts.size() > table.Fields.size()) {
      throw std::runtime_error("starter table line " + std::to_string(lineNo) + ": " +
                               std::to_string(parts.size()) + " texts for " +
                               std::to_string(table.Fields.size()) + " fields");
    }
    // Value indexes a row by field position without a check, so rows must be as long as Fields:
    // "a", "b" under three fields becomes "a", "b", "".
    parts.resize(table.Fields.size());
    table.Rows.push_back(std::move(parts));
  }
  return table;
}

const std::vector<AnsiString>& StarterTableNames() {
  static const std::vector<AnsiString> names = {"Rdata", "MasSavData", "MasCood"};
  return names;
}

const TStarterTable& StarterRows(const AnsiString& tableName) {
  static std::once_flag once;
  static std::map<AnsiString, TStarterTable> tables;
  static const TStarterTable none;
  std::call_once(once, [] {
    // A parse error leaves the flag unset: the caller gets the exception and the next call parses
    // again.
    for (const AnsiString& name : StarterTableNames()) tables[name] = ParseStarterTable(StarterTableText(name.c_str()));
  });
  for (const auto& entry : tables) {
    if (SameText(entry.first, tableName)) return entry.second;
  }
  return none;
}
