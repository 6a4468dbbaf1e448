// Reading the shipped text files of the source tree in the tests: each file as the programs read it (CP932),
// split into lines and comma fields the way the programs split them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/text_split.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sys_types.h"
#include "platform/rtl/text_codec.h"

// The bytes of a file named by a Windows path.
inline std::string ReadWinFile(const AnsiString& path) {
  TFileStream file(path, fmOpenRead);
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  file.Read(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// A shipped text file of the source tree's data/ folder (UTF-8 there), in CP932.
inline AnsiString SourceFile(const AnsiString& relative) {
  return Utf8ToCp932(ReadWinFile(WinPath(TAVELIN_DATA_SOURCE_DIR) + "\\" + relative));
}

// The lines of a text, without their line ends; a last line end adds no empty line.
inline std::vector<AnsiString> Lines(const AnsiString& text) {
  std::vector<AnsiString> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == AnsiString::npos) end = text.size();
    AnsiString line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Comma fields; "," is ASCII and no CP932 trail byte equals it.
inline std::vector<AnsiString> SplitCommas(const AnsiString& text) { return SplitFields(',', text); }

inline AnsiString Trim(const AnsiString& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == AnsiString::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The words of the word-group file as the class chooser takes them: after the first "=", "%" dropped, split at
// commas, blanks around words ignored.
inline std::set<AnsiString> GroupWords() {
  std::set<AnsiString> words;
  for (const AnsiString& line : Lines(SourceFile("SData\\献立分類.txt"))) {
    const size_t eq = line.find('=');
    if (eq == AnsiString::npos) continue;
    AnsiString rest = line.substr(eq + 1);
    AnsiString clean;
    for (char c : rest) {
      if (c != '%') clean += c;  // '%' is ASCII; no CP932 trail byte equals it
    }
    for (const AnsiString& w : SplitCommas(clean)) {
      if (!Trim(w).empty()) words.insert(Trim(w));
    }
  }
  return words;
}
