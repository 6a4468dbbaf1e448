#include "platform/rtl/host_path.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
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

std::string FoldAsciiCase(std::string Name) {
  for (char& c : Name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return Name;
}

// ---- Folder listings kept between lookups ----
//
// A name missing as written is looked for through its folder's listing. The listing of a folder is kept and
// used again while a stat of the folder shows the same device, inode, modification and change times: on the
// local file systems below, every entry made, removed or renamed in a folder, by whatever process, sets both
// times to the clock of that moment. Those times are taken from a clock that lags the precise one by up to a
// tick and may be cut to whole seconds, so a listing is kept only when the folder's change time is older than
// the stat before the listing by more than that: a later change then stamps a time the kept one cannot equal.
// The change time is set by the system alone (a program can set the modification time back, not that). Folders
// on network and other file systems, whose times come from another machine's clock or are kept by a cache of
// their own, are listed every time.

struct TFolderStamp {
  dev_t Dev = 0;
  ino_t Ino = 0;
  timespec Modified{};
  timespec Changed{};

  static TFolderStamp Of(const struct stat& St) {
    TFolderStamp s;
    s.Dev = St.st_dev;
    s.Ino = St.st_ino;
    s.Modified = St.st_mtim;
    s.Changed = St.st_ctim;
    return s;
  }
  bool operator==(const TFolderStamp& O) const {
    return Dev == O.Dev && Ino == O.Ino && Modified.tv_sec == O.Modified.tv_sec &&
           Modified.tv_nsec == O.Modified.tv_nsec && Changed.tv_sec == O.Changed.tv_sec &&
           Changed.tv_nsec == O.Changed.tv_nsec;
  }
};

struct TListing {
  std::string Folder;
  TFolderStamp Stamp;
  // Every entry as (name folded to ASCII lower case, name), sorted: the first of a folded name is the smallest
  // in byte order.
  std::vector<std::pair<std::string, std::string>> Names;
  std::uint64_t LastUse = 0;
};

// File systems whose folder times are set by this machine's clock at each change of an entry.
bool KeepsListingsOf(long Type) {
  switch (static_cast<unsigned long>(Type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::int64_t Nanoseconds(const timespec& T) {
  return static_cast<std::int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// Whether a listing read after a stat of the folder, itself made at Before, still holds whenever the folder
// shows the same stamp again.
bool SettledAt(const TFolderStamp& Stamp, const timespec& Before) {
  static const std::int64_t tick = [] {
    timespec res{};
    clock_getres(CLOCK_REALTIME_COARSE, &res);
    return std::max<std::int64_t>(Nanoseconds(res), 1000000);
  }();
  // Times in whole seconds (ext3 and small ext4 inodes) are cut by up to a second.
  const bool wholeSeconds = Stamp.Changed.tv_nsec == 0 && Stamp.Modified.tv_nsec == 0;
  const std::int64_t margin = 2 * tick + (wholeSeconds ? 2000000000 : 0);
  const std::int64_t before = Nanoseconds(Before);
  return Nanoseconds(Stamp.Changed) < before - margin && Nanoseconds(Stamp.Modified) < before - margin;
}

class TListingCache {
 public:
  static constexpr size_t kFolders = 16;
  static constexpr size_t kMaxNames = 50000;  // a larger folder is listed every time

  std::shared_ptr<const TListing> Find(const std::string& Folder, const TFolderStamp& Stamp) {
    std::lock_guard<std::mutex> hold(FLock);
    for (auto& kept : FListings) {
      if (kept->Folder == Folder && kept->Stamp == Stamp) {
        kept->LastUse = ++FClock;
        return kept;
      }
    }
    return nullptr;
  }

  void Keep(std::shared_ptr<TListing> Listing) {
    std::lock_guard<std::mutex> hold(FLock);
    Listing->LastUse = ++FClock;
    for (auto& kept : FListings) {
      if (kept->Folder == Listing->Folder) {
        kept = std::move(Listing);
        return;
      }
    }
    if (FListings.size() < kFolders) {
      FListings.push_back(std::move(Listing));
      return;
    }
    auto oldest = std::min_element(FListings.begin(), FListings.end(),
                                   [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; });
    *oldest = std::move(Listing);
  }

  void Drop(const std::string& Folder) {
    std::lock_guard<std::mutex> hold(FLock);
    FListings.erase(std::remove_if(FListings.begin(), FListings.end(),
                                   [&](const auto& kept) { return kept->Folder == Folder; }),
                    FListings.end());
  }

 private:
  std::mutex FLock;
  std::vector<std::shared_ptr<TListing>> FListings;
  std::uint64_t FClock = 0;
};

TListingCache& Listings() {
  static TListingCache* cache = new TListingCache;  // never destroyed: lookups may run during exit
  return *cache;
}

std::atomic<std::uint64_t> gListingsRead{0};

// The folder's listing, read now unless a kept one still holds; null when the folder cannot be read.
// Checked is a stat of Folder (following links) made at Before.
std::shared_ptr<const TListing> ListingOf(const std::string& Folder, const struct stat& Checked,
                                          const timespec& Before) {
  const TFolderStamp checked = TFolderStamp::Of(Checked);
  if (auto kept = Listings().Find(Folder, checked)) return kept;
  DIR* dir = opendir(Folder.c_str());
  if (dir == nullptr) return nullptr;
  gListingsRead.fetch_add(1, std::memory_order_relaxed);
  // The stamp of the folder opened, taken before its entries are read: the folder may have been replaced
  // since Checked.
  struct stat st;
  struct statfs fs;
  const bool keep = fstat(dirfd(dir), &st) == 0 && fstatfs(dirfd(dir), &fs) == 0 && KeepsListingsOf(fs.f_type);
  auto listing = std::make_shared<TListing>();
  listing->Folder = Folder;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    listing->Names.emplace_back(FoldAsciiCase(name), std::move(name));
  }
  closedir(dir);
  std::sort(listing->Names.begin(), listing->Names.end());
  if (keep) {
    listing->Stamp = TFolderStamp::Of(st);
    if (listing->Stamp == checked && SettledAt(listing->Stamp, Before) &&
        listing->Names.size() <= TListingCache::kMaxNames) {
      Listings().Keep(listing);
    } else {
      Listings().Drop(Folder);
    }
  }
  return listing;
}

enum class TFolderLookup { NoFolder, Found, Missing };

// Looks in a folder for an entry that differs from Name only in case; failing that, for one whose characters
// CP932 lacks and that WinPath spelled with '?' in their place. Among several candidates the smallest in byte
// order wins, so the answer never depends on the order the folder lists its entries in.
TFolderLookup FindInFolder(const std::string& Folder, const std::string& Name, std::string& Found) {
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  struct stat st;
  if (stat(Folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return TFolderLookup::NoFolder;
  const std::shared_ptr<const TListing> listing = ListingOf(Folder, st, before);
  if (listing == nullptr) return TFolderLookup::NoFolder;
  const auto& names = listing->Names;
  const std::string folded = FoldAsciiCase(Name);
  const auto first = std::lower_bound(names.begin(), names.end(), std::make_pair(folded, std::string()));
  if (first != names.end() && first->first == folded) {
    Found = first->second;
    return TFolderLookup::Found;
  }
  // '?' cannot stand in a Windows name: here it comes from a host name converted to CP932.
  if (Name.find('?') != std::string::npos) {
    for (const auto& entry : names) {
      if (SameIgnoringAsciiCase(Cp932ToUtf8(Utf8ToCp932(entry.second)), Name) &&
          (Found.empty() || entry.second < Found)) {
        Found = entry.second;
      }
    }
    if (!Found.empty()) return TFolderLookup::Found;
  }
  return TFolderLookup::Missing;
}

std::string JoinExact(const std::string& prefix, const std::string& name) {
  if (prefix.empty()) return name;
  return (prefix == "/" ? "" : prefix) + "/" + name;
}

// Appends one host component to a resolved prefix: the exact name when it exists, else what FindInFolder
// finds in the prefix.
std::string JoinResolved(const std::string& prefix, const std::string& name, bool& resolving) {
  const std::string exact = JoinExact(prefix, name);
  if (!resolving || Exists(exact)) return exact;
  std::string found;
  if (FindInFolder(prefix.empty() ? "." : prefix, name, found) == TFolderLookup::Found) {
    return JoinExact(prefix, found);
  }
  resolving = false;  // nothing below a missing folder can exist
  return exact;
}

// Commonly the folder of a path missing as written exists as written, and only the last name is missing (a
// file about to be made, or one probed for): the walk would reach that folder as written, so the last name
// alone is looked for in it. False when the folder is missing, for the walk to resolve it.
bool ResolveLastName(const std::string& Exact, const std::string& Parent, const std::string& Last,
                     std::string& Resolved, bool* Missing) {
  std::string found;
  switch (FindInFolder(Parent.empty() ? "." : Parent, Last, found)) {
    case TFolderLookup::Found:
      Resolved = JoinExact(Parent, found);
      return true;
    case TFolderLookup::Missing:
      Resolved = Exact;
      if (Missing != nullptr) *Missing = true;
      return true;
    case TFolderLookup::NoFolder:
      break;
  }
  return false;
}

// The exact host form of a path whose names are all ASCII (the same in CP932 and UTF-8), none of them "." or
// "..", built in one pass as the walk would join them: Exact the whole (empty when there is no name), Parent
// the folder of its last name (empty for a relative path of one name) and Last that name. False for any other
// path.
bool PlainExactForm(const AnsiString& WinPath, size_t From, bool Absolute, const std::string& Root,
                    std::string& Exact, std::string& Parent, std::string& Last) {
  Exact.clear();
  if (Absolute) Exact = Root == "/" ? "" : Root;
  size_t lastAt = std::string::npos;  // where the last name starts in Exact
  size_t parentEnd = 0;
  for (size_t i = From; i < WinPath.size();) {
    if (IsSep(WinPath[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < WinPath.size() && !IsSep(WinPath[j])) {
      if (static_cast<unsigned char>(WinPath[j]) >= 0x80) return false;
      ++j;
    }
    if (WinPath[i] == '.' && (j == i + 1 || (j == i + 2 && WinPath[i + 1] == '.'))) return false;
    parentEnd = Exact.size();
    if (Absolute || !Exact.empty()) Exact += '/';
    lastAt = Exact.size();
    Exact.append(WinPath, i, j - i);
    i = j;
  }
  if (lastAt == std::string::npos) {
    Exact.clear();
    return true;
  }
  Parent.assign(Exact, 0, parentEnd);
  if (Parent.empty() && Absolute) Parent = Root;
  Last.assign(Exact, lastAt, std::string::npos);
  return true;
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

namespace {

// HostPath, or with Resolve false the host name the path has when every name on it exists as written. Missing
// (when given) tells that the name was looked for in its existing folder and is not there.
std::string MapPath(const AnsiString& winPath, bool Resolve, bool* Missing = nullptr) {
  if (Missing != nullptr) *Missing = false;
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

  std::string exact, parent, last;
  const bool plain = PlainExactForm(winPath, from, absolute, root, exact, parent, last);
  if (plain) {
    if (exact.empty()) return absolute ? root : ".";
    if (!Resolve || Exists(exact)) return exact;
    if (ResolveLastName(exact, parent, last, exact, Missing)) return exact;
    // Its folder is missing as written: the walk below resolves the path (the exact name and its folder were
    // just looked for).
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
  if (!names.empty() && !plain) {
    // The name as written exists: so does every folder on its way, each spelled as written, which is what
    // the walk below would find one lookup at a time.
    exact = out;
    for (const std::string& name : names) {
      parent = exact;
      exact = name == ".." ? joinParent(exact) : JoinExact(exact, name);
    }
    if (!Resolve || Exists(exact)) return exact;
    if (names.back() != ".." && ResolveLastName(exact, parent, names.back(), exact, Missing)) return exact;
  } else if (!Resolve) {
    return absolute ? root : ".";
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

}  // namespace

std::string HostPath(const AnsiString& winPath) { return MapPath(winPath, true); }

std::string HostPath(const AnsiString& winPath, bool& Missing) { return MapPath(winPath, true, &Missing); }

std::string HostPathAsWritten(const AnsiString& winPath) { return MapPath(winPath, false); }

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

bool KeepsSpellingOnHost(const AnsiString& Name) { return Utf8ToCp932(Cp932ToUtf8(Name)) == Name; }

std::uint64_t HostPathListingsRead() { return gListingsRead.load(std::memory_order_relaxed); }
