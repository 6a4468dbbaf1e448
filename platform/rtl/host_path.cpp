#include "platform/rtl/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/rtl/text_codec.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// Splits a CP932 path into its components. Only single-byte '\' and '/' separate: the trail byte 0x5C of
// a double-byte character (表, ソ, 能) is part of its name.
std::vector<AnsiString> SplitComponents(const AnsiString& path, size_t from) {
  std::vector<AnsiString> parts;
  AnsiString cur;
  for (size_t i = from; i < path.size(); ++i) {
    unsigned char c = path[i];
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < path.size()) {
      cur += path[i];
      cur += path[++i];
    } else if (IsSep(path[i])) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Appends one host component to a resolved prefix. When the exact name is missing, an existing name that
// differs only in case is used; failing that, one whose characters CP932 lacks and that WinPath spelled with
// '?' in their place. Among several candidates the smallest in byte order wins, so the answer never depends
// on the order the folder lists its entries in.
std::string JoinExact(const std::string& prefix, const std::string& name) {
  if (prefix.empty()) return name;
  return (prefix == "/" ? "" : prefix) + "/" + name;
}

std::string JoinResolved(const std::string& prefix, const std::string& name, bool& resolving) {
  const std::string base = prefix == "/" ? "" : prefix;
  const std::string exact = JoinExact(prefix, name);
  if (!resolving || Exists(exact)) return exact;
  // '?' cannot stand in a Windows name: here it comes from a host name converted to CP932.
  const bool lossy = name.find('?') != std::string::npos;
  std::string caseMatch, lossyMatch;
  std::string dirName = prefix.empty() ? "." : prefix;
  if (DIR* dir = opendir(dirName.c_str()); dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      const std::string found = entry->d_name;
      if (SameIgnoringAsciiCase(found, name)) {
        if (caseMatch.empty() || found < caseMatch) caseMatch = found;
      } else if (lossy && caseMatch.empty() && SameIgnoringAsciiCase(Cp932ToUtf8(Utf8ToCp932(found)), name)) {
        if (lossyMatch.empty() || found < lossyMatch) lossyMatch = found;
      }
    }
    closedir(dir);
  }
  const std::string& found = caseMatch.empty() ? lossyMatch : caseMatch;
  if (!found.empty()) return prefix.empty() ? found : base + "/" + found;
  resolving = false;  // nothing below a missing folder can exist
  return exact;
}

}  // namespace

std::string DriveRoot(char letter) {
  if (letter >= 'a' && letter <= 'z') letter -= 32;
  if (letter == 'Z') return "/";
  std::string driveC;
  if (const char* env = std::getenv("ZIMRA_DRIVE_C"); env != nullptr && *env != '\0') {
    driveC = env;
  } else {
    const char* home = std::getenv("HOME");
    driveC = std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.local/share/zimra/drive_c";
  }
  while (driveC.size() > 1 && driveC.back() == '/') driveC.pop_back();
  if (letter == 'C') return driveC;
  size_t slash = driveC.rfind('/');
  std::string parent = slash == std::string::npos || slash == 0 ? "/" : driveC.substr(0, slash);
  return (parent == "/" ? "" : parent) + "/drive_" + static_cast<char>(letter + 32);
}

std::string HostPath(const AnsiString& winPath) {
  std::string root;
  size_t from = 0;
  bool absolute = false;
  if (winPath.size() >= 2 && winPath[1] == ':' &&
      ((winPath[0] >= 'A' && winPath[0] <= 'Z') || (winPath[0] >= 'a' && winPath[0] <= 'z'))) {
    root = DriveRoot(winPath[0]);
    from = 2;
    absolute = true;  // "C:x" (relative to a drive's own current folder) is taken as "C:\x"
    if (root != "/" && !Exists(root)) {
      // The host folder is UTF-8, whose multi-byte characters may end in bytes that look like CP932 lead
      // bytes: split it at every '/'.
      for (size_t slash = root.find('/', 1); ; slash = root.find('/', slash + 1)) {
        mkdir(root.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos) break;
      }
    }
  } else if (!winPath.empty() && IsSep(winPath[0])) {
    root = "/";
    absolute = true;
  }

  std::vector<std::string> names;
  for (const AnsiString& part : SplitComponents(winPath, from)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!names.empty() && names.back() != "..") names.pop_back();
      else if (!absolute) names.push_back("..");
      continue;
    }
    names.push_back(Cp932ToUtf8(part));
  }

  std::string out = absolute ? root : "";
  const auto joinParent = [](const std::string& prefix) { return prefix.empty() ? ".." : prefix + "/.."; };
  if (!names.empty()) {
    // The name as written exists: so does every folder on its way, each spelled as written, which is what
    // the walk below would find one lookup at a time.
    std::string exact = out;
    for (const std::string& name : names) exact = name == ".." ? joinParent(exact) : JoinExact(exact, name);
    if (Exists(exact)) return exact;
  }
  bool resolving = true;
  for (const std::string& name : names) {
    if (name == "..") {
      out = joinParent(out);
      continue;
    }
    out = JoinResolved(out, name, resolving);
  }
  if (out.empty()) out = absolute ? root : ".";
  return out;
}

AnsiString WinPath(const std::string& hostPath) {
  std::string full = hostPath;
  if (full.empty() || full[0] != '/') {
    char buf[4096];
    std::string cwd = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    full = cwd + (full.empty() ? "" : "/" + full);
  }
  std::vector<std::string> names;
  size_t i = 0;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.push_back(part);
    }
    i = j + 1;
  }
  AnsiString out = "Z:";
  for (const std::string& name : names) out += "\\" + Utf8ToCp932(name);
  if (names.empty()) out += "\\";
  return out;
}
