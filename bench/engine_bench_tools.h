// What the engine's plain benchmark programs share: a scratch folder, a wall-clock timer and rows of integers
// appended through a table's cursor. Used by the program's one thread.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/storage/data_directory.h"

namespace bench_tools {

// A new folder under $TMPDIR (or /tmp) whose name starts with Prefix; empty when none can be made.
inline std::string MakeScratchFolder(const std::string& Prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + Prefix + "_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

inline double Seconds(const std::function<void()>& Work) {
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Appends rows of integers (never NULL) through the table's cursor, one record each.
inline void AppendIntegerRows(TDataDirectory* Database, const std::string& Table,
                              const std::vector<std::vector<int>>& Rows) {
  TDataCursor cursor(Database);
  cursor.SetTableName(Table);
  cursor.OpenCursor();
  std::vector<Byte> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
  for (const auto& row : Rows) {
    cursor.InitRecord(record.data());
    for (size_t f = 0; f < row.size(); ++f) {
      cursor.PutTableField(static_cast<Integer>(f + 1), record.data(), false, &row[f]);
    }
    cursor.AppendRecord(record.data(), false, false, false, false, true);
  }
  cursor.CloseCursor(true);
}

}  // namespace bench_tools
