#include "data/install_folder.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

const char* const kInstallListName = "Install.lst";

namespace fs = std::filesystem;

namespace {

// What the list notes of an installed file: its length and a checksum of its bytes.
struct TFileMark {
  std::uintmax_t Size = 0;
  std::uint64_t Sum = 0;
  bool operator==(const TFileMark& o) const { return Size == o.Size && Sum == o.Sum; }
  bool operator!=(const TFileMark& o) const { return !(*this == o); }
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

enum class TFileKind { Program, Personal, Shipped };

// The rule of a file by its path relative to the folder ("/" separated).
TFileKind KindOf(const std::string& Relative) {
  const std::string upper = Upper(Relative);
  if (upper == "TAVELIN" || upper == "LETTRIO") return TFileKind::Program;
  if (upper.rfind("DBSJ/", 0) == 0) return TFileKind::Personal;
  if (upper == "MAILHOST.TXT" || upper == "MAILIRAI.TXT") return TFileKind::Personal;
  if (upper == Upper(kInstallListName)) return TFileKind::Personal;
  if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".INI") == 0) return TFileKind::Personal;
  return TFileKind::Shipped;
}

TFileMark MarkOf(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + File.string());
  // FNV-1a over the bytes.
  TFileMark mark;
  std::uint64_t h = 1469598103934665603ull;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize n = in.gcount();
    for (std::streamsize i = 0; i < n; ++i) {
      h ^= static_cast<unsigned char>(buffer[i]);
      h *= 1099511628211ull;
    }
    mark.Size += static_cast<std::uintmax_t>(n);
  }
  mark.Sum = h;
  return mark;
}

// The list: one line per file, "<length> <checksum in hex> <relative path>".
std::map<std::string, TFileMark> ReadList(const fs::path& File) {
  std::map<std::string, TFileMark> list;
  std::ifstream in(File, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    TFileMark mark;
    std::string path;
    if (!(fields >> mark.Size >> std::hex >> mark.Sum)) continue;
    fields.get();
    std::getline(fields, path);
    if (!path.empty()) list[path] = mark;
  }
  return list;
}

void WriteAtomically(const fs::path& Target, const std::string& Bytes) {
  const fs::path temporary = Target.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, Target);
}

void CopyAtomically(const fs::path& From, const fs::path& To) {
  fs::create_directories(To.parent_path());
  const fs::path temporary = To.string() + ".new";
  fs::copy_file(From, temporary, fs::copy_options::overwrite_existing);
  // The copy keeps the staged file's time, by which a later run sees whether the stage is newer.
  fs::last_write_time(temporary, fs::last_write_time(From));
  fs::permissions(temporary, fs::status(From).permissions());
  fs::rename(temporary, To);
}

void WriteList(const fs::path& File, const std::map<std::string, TFileMark>& List) {
  std::ostringstream out;
  out << "# The files the build's install step put here, with their length and checksum; a file that no\n"
         "# longer matches its line was changed here and is not replaced.\n";
  for (const auto& [path, mark] : List) out << mark.Size << ' ' << std::hex << mark.Sum << std::dec << ' ' << path << '\n';
  WriteAtomically(File, out.str());
}

}  // namespace

TInstallReport InstallProgramFolder(const std::string& Staged, const std::string& Target) {
  const fs::path staged(Staged), target(Target);
  if (!fs::is_directory(staged)) throw std::runtime_error("no staged folder " + Staged);
  fs::create_directories(target);
  const fs::path listFile = target / kInstallListName;
  std::map<std::string, TFileMark> list = ReadList(listFile);
  // The database is a person's from its first copy on: the whole folder comes only when there is none.
  const bool databaseMissing = !fs::exists(target / "DBSJ");
  TInstallReport report;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(staged)) {
    // A folder the stage ships empty (the photo folder) is made as it is.
    if (entry.is_directory()) {
      fs::create_directories(target / fs::relative(entry.path(), staged));
      continue;
    }
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), staged).generic_string();
    const fs::path installed = target / fs::relative(entry.path(), staged);
    const TFileKind kind = KindOf(relative);
    if (Upper(relative) == Upper(kInstallListName)) continue;
    const bool inDatabase = Upper(relative).rfind("DBSJ/", 0) == 0;
    try {
      if (!fs::exists(installed)) {
        // A table missing from a database that is there is the program's to make, not a shipped one's.
        if (inDatabase && !databaseMissing) continue;
        CopyAtomically(entry.path(), installed);
        if (kind != TFileKind::Personal) list[relative] = MarkOf(installed);
        report.Copied.push_back(relative);
        continue;
      }
      if (kind == TFileKind::Personal) continue;
      const TFileMark shipped = MarkOf(entry.path());
      const TFileMark present = MarkOf(installed);
      if (present == shipped) {
        list[relative] = present;
        continue;
      }
      bool replace = false;
      if (kind == TFileKind::Program) {
        replace = fs::last_write_time(entry.path()) > fs::last_write_time(installed);
      } else {
        const auto noted = list.find(relative);
        replace = noted != list.end() && noted->second == present;
      }
      if (replace) {
        CopyAtomically(entry.path(), installed);
        list[relative] = shipped;
        report.Updated.push_back(relative);
      } else {
        report.Kept.push_back(relative);
      }
    } catch (const fs::filesystem_error& e) {
      throw std::runtime_error(relative + ": " + e.what());
    }
  }
  WriteList(listFile, list);
  return report;
}
