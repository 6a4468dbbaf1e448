// One piece: the key tree, its text form, the file replacement under the lock and TRegistry on top of them
// share private types, and none of them is used anywhere else.
#include "platform/os/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include "platform/rtl/mbcs.h"
#include "platform/rtl/text_codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace {

constexpr const char* kInvalidRegType = "Invalid data type for '%s'";
constexpr const char* kRegSetDataFailed = "Failed to set data for '%s'";
constexpr const char* kRegCreateFailed = "Failed to create key %s";
constexpr const char* kStoreDamaged = "The settings store %s is damaged (line %d)";
constexpr const char* kStoreDamagedUnlocked = "The settings store %s is damaged and cannot be locked";
constexpr const char* kStoreSetAside = "; it was kept as %s and a new store begun";
constexpr const char* kStoreUnreadable = "The settings store %s cannot be read";
constexpr const char* kHeader = "ZIMRA-REGISTRY 1";

// The names of a key path; only a single-byte '\' separates, and empty names are dropped.
std::vector<AnsiString> SplitKey(const AnsiString& key) {
  std::vector<AnsiString> parts;
  AnsiString cur;
  for (size_t i = 0; i < key.size();) {
    size_t len = CharLengthAt(key, i);
    if (len == 1 && key[i] == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.append(key, i, len);
    }
    i += len;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

// Data holds the raw bytes: text without a terminating zero, a REG_DWORD as 4 bytes in the
// machine's byte order. Name keeps the spelling the value was made with, while the map that holds
// it is keyed by the folded name.
struct TRegValue {
  AnsiString Name;
  std::uint32_t Type = REG_NONE;
  std::string Data;
};

namespace {

using TValue = TRegValue;

// Owns its subkeys, so erasing one entry of Keys frees the whole branch below it. Name keeps the
// spelling for listings and for the file; it stays empty in a root key.
struct TKey {
  AnsiString Name;
  std::map<AnsiString, std::unique_ptr<TKey>> Keys;  // by folded name, so listed in that order
  std::map<AnsiString, TValue> Values;
};

struct TStore {
  std::map<HKEY, TKey> Roots;

  // Returns nullptr when a name on the path is missing. A root without an entry counts as existing
  // but empty: asked for with an empty path it is added, so opening a root itself succeeds even on
  // a new store. The root number is not checked here; callers do that with IsRoot.
  TKey* Find(HKEY root, const std::vector<AnsiString>& path) {
    auto it = Roots.find(root);
    if (it == Roots.end()) return path.empty() ? &Roots[root] : nullptr;
    TKey* key = &it->second;
    for (const AnsiString& name : path) {
      auto child = key->Keys.find(AnsiLowerCase(name));
      if (child == key->Keys.end()) return nullptr;
      key = child->second.get();
    }
    return key;
  }

  // Adds the keys that are missing along the path and leaves existing ones as they are, including
  // their spelling. With "Software" present, the path software, New adds just New.
  TKey& Make(HKEY root, const std::vector<AnsiString>& path) {
    TKey* key = &Roots[root];
    for (const AnsiString& name : path) {
      std::unique_ptr<TKey>& child = key->Keys[AnsiLowerCase(name)];
      if (!child) {
        child = std::make_unique<TKey>();
        child->Name = name;
      }
      key = child.get();
    }
    return *key;
  }
};

// Guards both sides of the file: Parse rejects a store with any other root number, so one that got
// into the tree would make the next load report damage.
bool IsRoot(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS ||
         key == HKEY_CURRENT_CONFIG;
}

// ---- text form -------------------------------------------------------------------------------------------

const char kHex[] = "0123456789ABCDEF";

// The leading ':' gives an empty text a token of its own. Blanks, control bytes, '%' and bytes
// from 0x7F up become %XX, so a name or text cannot break the line or its blank-separated fields:
// "a b%" becomes ":a%20b%25".
std::string Escape(const std::string& bytes) {
  std::string out = ":";
  for (unsigned char c : bytes) {
    if (c > ' ' && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Escape. A '%' without two hex digits after it makes the token invalid, also at the very
// end, where the missing digits count as -1.
bool Unescape(const std::string& token, std::string& out) {
  if (token.empty() || token[0] != ':') return false;
  out.clear();
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] != '%') {
      out += token[i];
      continue;
    }
    int hi = i + 1 < token.size() ? HexDigit(token[i + 1]) : -1;
    int lo = i + 2 < token.size() ? HexDigit(token[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return true;
}

std::string ToHex(const std::string& bytes) {
  std::string out = bytes.empty() ? "-" : "";  // a token is never empty
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// "-" stands for no bytes, as ToHex writes it. An odd number of digits is refused, since two
// digits make one byte: "0AFF" gives the bytes 0x0A and 0xFF.
bool FromHex(const std::string& token, std::string& out) {
  out.clear();
  if (token == "-") return true;
  if (token.empty() || token.size() % 2 != 0) return false;
  for (size_t i = 0; i < token.size(); i += 2) {
    int hi = HexDigit(token[i]), lo = HexDigit(token[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

bool ParseNumber(const std::string& token, int base, std::uint64_t limit, std::uint64_t& value) {
  if (token.empty() || token.size() > 20) return false;
  value = 0;
  for (char c : token) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return false;
    value = value * base + d;
    // Checked after each digit, so with the 32-bit limits used here value cannot overflow its 64
    // bits. In base 10 with the limit 0xFFFFFFFF, "4294967295" passes and "4294967296" fails on
    // its last digit.
    if (value > limit) return false;
  }
  return true;
}

// Splits at single blanks and keeps empty fields, so "V  x" gives three tokens and Parse sees the
// wrong count. Even an empty line gives one empty token, which is why Parse may look at t[0]
// unchecked.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    out.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Writes the key's line, then its values, then its subkeys. The order matters: a V line carries no
// path and belongs to the last K line before it. Keys without values get a line too, so empty keys
// survive a save.
void WriteKey(std::string& out, HKEY root, std::vector<AnsiString>& path, const TKey& key) {
  char head[16];
  std::snprintf(head, sizeof head, "K %X", root);
  // The full path is repeated on each K line, so reading needs no nesting.
  out += head;
  for (const AnsiString& name : path) out += " " + Escape(name);
  out += '\n';
  for (const auto& entry : key.Values) {
    const TValue& v = entry.second;
    out += "V " + std::to_string(v.Type) + " " + Escape(v.Name) + " ";
    if (v.Type == REG_SZ || v.Type == REG_EXPAND_SZ) {
      out += Escape(v.Data);
    } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
      std::uint32_t n;
      // Copied out of the byte string instead of read through a cast pointer, which could be
      // misaligned. In the file the number stands in decimal, whatever the machine's byte order.
      std::memcpy(&n, v.Data.data(), 4);
      out += std::to_string(n);
    } else {
      out += ToHex(v.Data);
    }
    out += '\n';
  }
  for (const auto& entry : key.Keys) {
    path.push_back(entry.second->Name);
    WriteKey(out, root, path, *entry.second);
    // path is shared by the whole recursion, so the name must come off again before the next
    // sibling is written.
    path.pop_back();
  }
}

std::string Serialize(const TStore& store) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& root : store.Roots) {
    std::vector<AnsiString> path;
    WriteKey(out, root.first, path, root.second);
  }
  return out + "END\n";
}

// The line number of the first damaged line, or 0 when the text parsed.
int Parse(const std::string& text, TStore& store) {
  size_t pos = 0;
  int lineNo = 0;
  bool ended = false;
  TKey* key = nullptr;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // Serialize ends each line with a newline, so a last line without one means the text was cut
    // off.
    if (eol == std::string::npos) return lineNo + 1;  // cut short
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    if (ended) return lineNo;  // nothing may follow END
    if (lineNo == 1) {
      if (line != kHeader) return 1;
      continue;
    }
    std::vector<std::string> t = Tokens(line);
    if (t[0] == "END" && t.size() == 1) {
      ended = true;
    } else if (t[0] == "K" && t.size() >= 2) {
      std::uint64_t root;
      // The root is read in base 16, matching the %X in WriteKey, while types and numbers are
      // decimal.
      if (!ParseNumber(t[1], 16, 0xFFFFFFFFu, root) || !IsRoot(static_cast<HKEY>(root))) return lineNo;
      std::vector<AnsiString> path;
      for (size_t i = 2; i < t.size(); ++i) {
        std::string name;
        if (!Unescape(t[i], name) || name.empty()) return lineNo;
        path.push_back(name);
      }
      // Later V lines go to this key. The pointer stays valid while more keys are added, because
      // std::map does not move its elements and subkeys are held by pointer.
      key = &store.Make(static_cast<HKEY>(root), path);
    } else if (t[0] == "V" && t.size() == 4 && key != nullptr) {
      std::uint64_t type;
      TValue v;
      if (!ParseNumber(t[1], 10, 0xFFFFFFFFu, type) || !Unescape(t[2], v.Name)) return lineNo;
      v.Type = static_cast<std::uint32_t>(type);
      if (v.Type == REG_SZ || v.Type == REG_EXPAND_SZ) {
        if (!Unescape(t[3], v.Data)) return lineNo;
      } else if (v.Type == REG_DWORD && t[3] != "-" && t[3].find_first_not_of("0123456789") == std::string::npos) {
        std::uint64_t n;
        if (!ParseNumber(t[3], 10, 0xFFFFFFFFu, n)) return lineNo;
        std::uint32_t n32 = static_cast<std::uint32_t>(n);
        v.Data.assign(reinterpret_cast<const char*>(&n32), 4);
      } else if (!FromHex(t[3], v.Data)) {
        return lineNo;
      }
      // Keyed by the folded name, the same folding the lookups use. If a name comes twice within a
      // key, the later line wins.
      key->Values[AnsiLowerCase(v.Name)] = v;
    } else {
      return lineNo;
    }
  }
  // Without an END line the text counts as damaged just past its last line. An empty file
  // therefore gives 1.
  return ended ? 0 : lineNo + 1;
}

// ---- the file ----------------------------------------------------------------------------------------------

struct TFileStamp {
  bool Exists = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = 0;
  timespec Mtime = {0, 0};
  bool operator==(const TFileStamp& o) const {
    return Exists == o.Exists && Dev == o.Dev && Ino == o.Ino && Size == o.Size &&
           Mtime.tv_sec == o.Mtime.tv_sec && Mtime.tv_nsec == o.Mtime.tv_nsec;
  }
};

TFileStamp StampOf(const struct stat& st) {
  TFileStamp s;
  s.Exists = true;
  s.Dev = st.st_dev;
  s.Ino = st.st_ino;
  s.Size = st.st_size;
  s.Mtime = st.st_mtim;
  return s;
}

// A variable that is unset or not an absolute path is passed over, as a relative one would make
// the store depend on the current folder. The order is XDG_CONFIG_HOME, HOME, then the home folder
// in the user database, with /tmp as the last resort.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  passwd* pw = getpwuid(geteuid());
  return std::string(pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/tmp") + "/.config";
}

std::string StoreFolder() { return ConfigFolder() + "/zimra"; }

// Makes each level in turn: /home, /home/u, /home/u/.config and so on. Results are ignored,
// because existing levels fail as a matter of course; if a folder is really missing, opening the
// lock file in it fails next.
void MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
  }
}

AnsiString ShownPath(const std::string& path) { return Utf8ToCp932(path); }

// Replaces the descriptor a cache keeps on the file it read. Holding it keeps the file's inode from being
// reused by a later rewrite, so a file with the stamp we know is the file we read.
void Hold(int& held, int fd) {
  if (held >= 0) close(held);
  held = fd;
}

// Moves a damaged store aside under a name of its own, so that its bytes stay for the user and the next
// call begins a new store. Returns the new name, or "" when it could not be moved.
// REQUIRES: the store lock is held.
std::string SetDamagedStoreAside(const std::string& path) {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  std::string aside = path + ".damaged-" + stamp;
  // rename would silently replace an existing file, so a free name is looked for first. A second
  // damaged store within the same second gets the ending "-2".
  for (int n = 2; access(aside.c_str(), F_OK) == 0; ++n) aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
  return rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

void LoadStoreUnderLock(TStore& store, TFileStamp& stamp, int& held);

// Reads the store file; a missing file is an empty store. A damaged one is set aside (under the store lock,
// which `locked` says the caller holds) and reported once by ERegistryException; the call after it finds a
// new, empty store.
void LoadStore(TStore& store, TFileStamp& stamp, int& held, bool locked) {
  const std::string path = RegistryStorePath();
  // Cleared before anything can fail, so no content of an earlier load is left behind when this
  // one throws, and a missing file leaves an empty store with the matching default stamp.
  store = TStore();
  stamp = TFileStamp();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Hold(held, -1);
    if (errno == ENOENT) return;
    throw ERegistryException(Format(kStoreUnreadable, {ShownPath(path)}));
  }
  struct stat st;
  std::string text;
  // The stamp comes from the open descriptor, not from the path, so it describes the file whose
  // bytes are read even if a writer renames a new one over it meanwhile.
  bool ok = fstat(fd, &st) == 0;
  char buf[65536];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  if (!ok) {
    close(fd);
    throw ERegistryException(Format(kStoreUnreadable, {ShownPath(path)}));
  }
  int bad = Parse(text, store);
  if (bad != 0) {
    close(fd);
    // Parse fills the store as it goes, so the part read before the damage has to be dropped.
    store = TStore();
    // Starts over under the lock instead of moving the file at once. Another process may have set
    // it aside or replaced it in the meantime, and then the second read succeeds and nothing is
    // reported.
    if (!locked) return LoadStoreUnderLock(store, stamp, held);
    AnsiString message = Format(kStoreDamaged, {ShownPath(path), bad});
    const std::string aside = SetDamagedStoreAside(path);
    if (!aside.empty()) message += Format(kStoreSetAside, {ShownPath(aside)});
    throw ERegistryException(message);
  }
  // Stamp and descriptor are taken over after a successful parse, and from here the cache owns fd.
  stamp = StampOf(st);
  Hold(held, fd);
}

// write may take fewer bytes than asked, so it goes on from where it stopped. A signal repeats the
// call; any other error, or no progress, ends it.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the whole store beside the file and renames it over, so a reader sees the old or the new file.
bool SaveStore(const TStore& store, TFileStamp& stamp, int& held) {
  const std::string path = RegistryStorePath();
  // The name is fixed, so two writers at once would spoil each other's file. The caller must hold
  // the store lock, as Modify does.
  const std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The data must be on disk before the rename. Otherwise a crash could leave the store's name on
  // a file whose content was never written.
  bool ok = WriteAll(fd, Serialize(store)) && fsync(fd) == 0;
  struct stat st;
  ok = ok && fstat(fd, &st) == 0;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last through a crash. A failure here is not
  // reported, since the new file is already in place.
  int dir = open(StoreFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  stamp = StampOf(st);
  // The descriptor of the temporary file refers to the same inode after the rename, so it can be
  // held as if the store had just been read, and the next Refresh finds an equal stamp and does
  // not reload.
  Hold(held, fd);
  return true;
}

// The exclusive lock of every writer, held while it lives.
class TStoreLock {
 public:
  TStoreLock() {
    MakeFolders(StoreFolder());
    FFd = open((StoreFolder() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) return;
    // flock waits until the other holder is done. A signal can interrupt the wait, which is then
    // taken up again; other errors leave the object without the lock, to be seen through Held.
    while (flock(FFd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(FFd);
        FFd = -1;
        return;
      }
    }
  }
  ~TStoreLock() {
    if (FFd >= 0) close(FFd);  // closing releases the flock
  }
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

void LoadStoreUnderLock(TStore& store, TFileStamp& stamp, int& held) {
  TStoreLock lock;
  if (!lock.Held()) {
    throw ERegistryException(Format(kStoreDamagedUnlocked, {ShownPath(RegistryStorePath())}));
  }
  // Passing true is what ends the recursion: if the file is still damaged, LoadStore now sets it
  // aside and throws instead of coming back here.
  LoadStore(store, stamp, held, true);
}

}  // namespace

std::string RegistryStorePath() { return StoreFolder() + "/registry.dat"; }

// One registry object's copy of the store. Loaded is true while Store matches the file described
// by Stamp, and Held keeps that file open. Readers go through Refresh without a lock; changes go
// through Modify. Both may reload the tree, which invalidates pointers to keys and values taken
// earlier.
struct TRegistry::TCache {
  TStore Store;
  TFileStamp Stamp;
  int Held = -1;
  bool Loaded = false;

  ~TCache() { Hold(Held, -1); }

  // Reads the file again when it is not the one read last.
  void Refresh() {
    struct stat st;
    TFileStamp now;
    // If stat fails, now keeps the default stamp, which equals the one a missing file left behind.
    if (stat(RegistryStorePath().c_str(), &st) == 0) now = StampOf(st);
    if (Loaded && now == Stamp) return;
    // Cleared first because LoadStore may throw; the next call then reads the file again instead
    // of trusting a half-finished load.
    Loaded = false;
    LoadStore(Store, Stamp, Held, false);
    Loaded = true;
  }

  // Applies change to the store as it is in the file now, and writes it back when change says so.
  // Returns what change returned; false as well when the file cannot be written (error then says so).
  bool Modify(const std::function<bool(TStore&)>& change, bool& written) {
    written = false;
    TStoreLock lock;
    if (!lock.Held()) return false;
    Loaded = false;
    // Loaded again even when the cache looks current: another process may have saved since, and
    // writing back an older copy would undo its change.
    LoadStore(Store, Stamp, Held, true);
    Loaded = true;
    // Returning false skips the save while the cache still counts as matching the file, so change
    // must not have altered a key or value before it returns false.
    if (!change(Store)) return false;
    if (!SaveStore(Store, Stamp, Held)) {
      Loaded = false;  // the store in memory no longer matches the file
      return false;
    }
    written = true;
    return true;
  }
};

TRegistry::TRegistry() : FCache(std::make_unique<TCache>()) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY rootKey) {
  // The open path belongs to the old root, so it is closed. This also keeps a rule the other
  // methods rely on: while FOpen is set, FRootKey has passed IsRoot.
  CloseKey();
  FRootKey = rootKey;
}

AnsiString TRegistry::CurrentPath() const {
  AnsiString path;
  for (const AnsiString& name : FCurrent) path += (path.empty() ? "" : "\\") + name;
  return path;
}

// With no key open, each path counts from the root, with or without a leading '\'.
bool TRegistry::IsRelative(const AnsiString& key) const { return FOpen && (key.empty() || key[0] != '\\'); }

// With Software\App open, "Sub\X" gives Software, App, Sub, X, while "\Sub\X" gives Sub, X. An
// empty name gives the open key itself, or the root when none is open.
std::vector<AnsiString> TRegistry::Resolve(const AnsiString& key) const {
  std::vector<AnsiString> path;
  if (IsRelative(key)) path = FCurrent;
  for (const AnsiString& name : SplitKey(key)) path.push_back(name);
  return path;
}

bool TRegistry::MakeKey(const std::vector<AnsiString>& path, bool relative) {
  bool written = false;
  FCache->Modify(
      [&](TStore& s) {
        // As a key deleted while open takes no new subkeys on Windows, a relative path must not bring the open
        // key back once another object or process has deleted it.
        if (relative && s.Find(FRootKey, FCurrent) == nullptr) return false;
        s.Make(FRootKey, path);
        return true;
      },
      written);
  return written;
}

// State changes only at the end, so after a failed call the key that was open before is still
// open, with its read-only mark. On success that mark is cleared, and OpenKeyReadOnly sets it
// again afterwards.
bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  if (!IsRoot(FRootKey)) return false;
  std::vector<AnsiString> path = Resolve(key);
  FCache->Refresh();
  if (FCache->Store.Find(FRootKey, path) == nullptr) {
    if (!canCreate || !MakeKey(path, IsRelative(key))) return false;
  }
  FCurrent = path;
  FOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
  if (!OpenKey(key, false)) return false;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FOpen = false;
  FReadOnly = false;
  FCurrent.clear();
}

// Succeeds for a key that already exists and leaves the open key as it was. Failure is reported by
// the exception, so false is not returned.
bool TRegistry::CreateKey(const AnsiString& key) {
  std::vector<AnsiString> path = Resolve(key);
  if (IsRoot(FRootKey)) {
    FCache->Refresh();
    if (FCache->Store.Find(FRootKey, path) != nullptr || MakeKey(path, IsRelative(key))) return true;
  }
  throw ERegistryException(Format(kRegCreateFailed, {key}));
}

bool TRegistry::DeleteKey(const AnsiString& key) {
  std::vector<AnsiString> path = Resolve(key);
  if (path.empty() || !IsRoot(FRootKey)) return false;  // a root key cannot be deleted
  // Looking first on the cached copy avoids taking the lock, and making the folders for it, when
  // there is nothing to delete.
  FCache->Refresh();
  if (FCache->Store.Find(FRootKey, path) == nullptr) return false;
  bool written;
  return FCache->Modify(
      [&](TStore& s) {
        std::vector<AnsiString> parentPath(path.begin(), path.end() - 1);
        TKey* parent = s.Find(FRootKey, parentPath);
        // Looked up again, since the tree was reloaded under the lock and another process may have
        // removed the key in between. The erase takes all subkeys and values along; path is not
        // empty here, so back() is valid.
        return parent != nullptr && parent->Keys.erase(AnsiLowerCase(path.back())) > 0;
      },
      written);
}

bool TRegistry::KeyExists(const AnsiString& key) {
  if (!IsRoot(FRootKey)) return false;
  FCache->Refresh();
  return FCache->Store.Find(FRootKey, Resolve(key)) != nullptr;
}

bool TRegistry::HasSubKeys() {
  std::vector<AnsiString> names;
  GetKeyNames(names);
  return !names.empty();
}

void TRegistry::GetKeyNames(std::vector<AnsiString>& names) {
  names.clear();
  if (!FOpen) return;
  FCache->Refresh();
  // An open key may have been deleted by another object or process. The list is then left empty
  // and no error is raised.
  if (const TKey* key = FCache->Store.Find(FRootKey, FCurrent)) {
    for (const auto& entry : key->Keys) names.push_back(entry.second->Name);
  }
}

void TRegistry::GetValueNames(std::vector<AnsiString>& names) {
  names.clear();
  if (!FOpen) return;
  FCache->Refresh();
  if (const TKey* key = FCache->Store.Find(FRootKey, FCurrent)) {
    for (const auto& entry : key->Values) names.push_back(entry.second.Name);
  }
}

// The pointer leads into the cached tree and holds until the next call that refreshes or modifies
// it, so callers take what they need at once. nullptr covers no open key, a key deleted since, and
// a missing value alike.
const TRegValue* TRegistry::FindValue(const AnsiString& name) {
  if (!FOpen) return nullptr;
  FCache->Refresh();
  const TKey* key = FCache->Store.Find(FRootKey, FCurrent);
  if (key == nullptr) return nullptr;
  auto it = key->Values.find(AnsiLowerCase(name));
  return it == key->Values.end() ? nullptr : &it->second;
}

bool TRegistry::ValueExists(const AnsiString& name) { return FindValue(name) != nullptr; }

bool TRegistry::DeleteValue(const AnsiString& name) {
  if (!FOpen || FReadOnly || FindValue(name) == nullptr) return false;
  bool written;
  return FCache->Modify(
      [&](TStore& s) {
        TKey* key = s.Find(FRootKey, FCurrent);
        return key != nullptr && key->Values.erase(AnsiLowerCase(name)) > 0;
      },
      written);
}

bool TRegistry::GetDataInfo(const AnsiString& name, TRegDataInfo& info) {
  const TValue* v = FindValue(name);
  info = TRegDataInfo();
  if (v == nullptr) return false;
  switch (v->Type) {
    case REG_SZ: info.RegData = rdString; break;
    case REG_EXPAND_SZ: info.RegData = rdExpandString; break;
    case REG_DWORD: info.RegData = rdInteger; break;
    case REG_BINARY: info.RegData = rdBinary; break;
    default: info.RegData = rdUnknown; break;
  }
  const bool text = v->Type == REG_SZ || v->Type == REG_EXPAND_SZ;
  // Text is stored without its terminating zero, but the size counts it, as in the Windows
  // registry: "abc" gives 4 and an empty text gives 1.
  info.DataSize = static_cast<Integer>(v->Data.size() + (text ? 1 : 0));
  return true;
}

Integer TRegistry::GetDataSize(const AnsiString& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
  const TValue* v = FindValue(name);
  // A missing text reads as empty, while the number readers below throw for a missing value.
  // Callers that must tell missing from empty ask ValueExists.
  if (v == nullptr) return AnsiString();
  if (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ) throw ERegistryException(Format(kInvalidRegType, {name}));
  return v->Data;
}

Integer TRegistry::ReadInteger(const AnsiString& name) {
  const TValue* v = FindValue(name);
  if (v == nullptr || v->Type != REG_DWORD || v->Data.size() != 4) {
    throw ERegistryException(Format(kInvalidRegType, {name}));
  }
  Integer n;
  std::memcpy(&n, v->Data.data(), 4);
  return n;
}

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

// Floating-point values have no registry type of their own. They are kept as REG_BINARY holding
// the bytes of a double, so other binary data passes as one if it has the same size.
double TRegistry::ReadFloat(const AnsiString& name) {
  const TValue* v = FindValue(name);
  if (v == nullptr || v->Type != REG_BINARY || v->Data.size() != sizeof(double)) {
    throw ERegistryException(Format(kInvalidRegType, {name}));
  }
  double d;
  std::memcpy(&d, v->Data.data(), sizeof d);
  return d;
}

TDateTime TRegistry::ReadDateTime(const AnsiString& name) { return ReadFloat(name); }

Integer TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, Integer bufSize) {
  const TValue* v = FindValue(name);
  if (v == nullptr) return 0;
  const bool binary = v->Type != REG_SZ && v->Type != REG_EXPAND_SZ && v->Type != REG_DWORD;
  // Types other than text and REG_DWORD are handed out as raw bytes. A buffer that is too small
  // raises the exception rather than receiving part of the data, and nothing has been copied by
  // then.
  if (!binary || bufSize < 0 || v->Data.size() > static_cast<size_t>(bufSize)) {
    throw ERegistryException(Format(kInvalidRegType, {name}));
  }
  if (!v->Data.empty()) std::memcpy(buffer, v->Data.data(), v->Data.size());
  return static_cast<Integer>(v->Data.size());
}

// The typed writers all end here. The exception stands for each reason nothing was saved: no key
// open, opened read-only, key deleted since, no lock, or a file that could not be written. A store
// that cannot be loaded throws its own message from Modify.
void TRegistry::WriteValue(const AnsiString& name, std::uint32_t type, const std::string& data) {
  bool written = false;
  if (FOpen && !FReadOnly) {
    FCache->Modify(
        [&](TStore& s) {
          TKey* key = s.Find(FRootKey, FCurrent);
          if (key == nullptr) return false;  // deleted since it was opened
          TValue& v = key->Values[AnsiLowerCase(name)];
          if (v.Name.empty()) v.Name = name;  // an existing value keeps the case it was made with
          v.Type = type;
          v.Data = data;
          return true;
        },
        written);
  }
  if (!written) throw ERegistryException(Format(kRegSetDataFailed, {name}));
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) { WriteValue(name, REG_SZ, value); }

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) {
  WriteValue(name, REG_EXPAND_SZ, value);
}

void TRegistry::WriteInteger(const AnsiString& name, Integer value) {
  // The bytes are stored in the machine's order, as ReadInteger copies them back. It accepts
  // exactly 4 of them.
  WriteValue(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const AnsiString& name, double value) {
  WriteValue(name, REG_BINARY, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

void TRegistry::WriteDateTime(const AnsiString& name, TDateTime value) { WriteFloat(name, value); }

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, Integer bufSize) {
  // Checked before the cast below, which would turn a negative size into a huge one.
  if (bufSize < 0) throw ERegistryException(Format(kRegSetDataFailed, {name}));
  WriteValue(name, REG_BINARY, std::string(static_cast<const char*>(buffer), static_cast<size_t>(bufSize)));
}
