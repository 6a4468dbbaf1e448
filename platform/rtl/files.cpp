/*
 * Gives Windows-style file, folder, search and path functions on a POSIX host. Names arrive as
 * CP932 text with backslashes; HostPath turns them into host paths before a system call, and
 * WinPath or Utf8ToCp932 turns results back. The path string functions work on the text and step
 * over whole double-byte characters, because a trail byte can equal a backslash. A search is
 * collected and sorted in FindFirst, handed out by FindNext and dropped by FindClose. The
 * process's current folder, which relative names depend on, and the mutex-guarded command line are
 * the shared state.
 */
#include "platform/rtl/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text_codec.h"

namespace {

constexpr const char* kCannotCreateDir = "Unable to create directory";
constexpr Integer kErrorAccessDenied = 5;
constexpr Integer kErrorWriteProtect = 19;

// ---- CP932 scanning ----

// True when zero-based byte i is the trail byte of a double-byte character.
bool IsTrailAt(const AnsiString& s, size_t i) { return ByteType(s, static_cast<Integer>(i + 1)) == mbTrailByte; }

// The zero-based index of the last single-byte character of s found in delims, or npos.
size_t LastDelimiterIndex(const AnsiString& s, const char* delims) {
  return static_cast<size_t>(LastDelimiter(delims, s)) - 1;  // 0 (none) becomes npos
}

bool IsSingleByteDelimiterAt(const AnsiString& s, size_t i, const char* delims) {
  // The test for '\0' is needed because strchr also finds the terminator of delims, which would
  // make a zero byte in the name count as a delimiter.
  return i < s.size() && s[i] != '\0' && std::strchr(delims, s[i]) != nullptr && !IsTrailAt(s, i);
}

// Splits at single-byte '\' and '/', dropping empty components.
std::vector<AnsiString> SplitPath(const AnsiString& s, size_t from) {
  std::vector<AnsiString> parts;
  AnsiString cur;
  for (size_t k = from; k < s.size();) {
    // Steps by whole characters: the second byte of 表 is 0x5C, the code of '\', and a byte-wise
    // scan would cut the name in the middle of it.
    const size_t len = CharLengthAt(s, k);
    if (len == 1 && (s[k] == '\\' || s[k] == '/')) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.append(s, k, len);
    }
    k += len;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The end of the "\\server\share" part of a UNC name (which starts with two separators).
size_t UncRootEnd(const AnsiString& s) {
  // Starts behind the two leading separators and stops at the second one after them: for
  // "\\srv\share\dir" the result is 11, the index of the separator before "dir". Without that
  // separator the whole name is the root.
  size_t k = 2;
  int separators = 0;
  while (k < s.size()) {
    const size_t len = CharLengthAt(s, k);
    if (len == 1 && (s[k] == '\\' || s[k] == '/') && ++separators == 2) return k;
    k += len;
  }
  return s.size();
}

// ---- wildcard masks ----

// One character per element: a single byte upper-cased, or lead<<8 | trail.
std::vector<unsigned> CharUnits(const AnsiString& s) {
  std::vector<unsigned> units;
  // Folding both the mask and the name makes matching ignore case. Keeping a double-byte character
  // in one element lets '?' stand for the whole character and keeps its trail byte from being
  // compared with a mask sign.
  const AnsiString folded = AnsiUpperCase(s);
  for (size_t k = 0; k < folded.size();) {
    const size_t len = CharLengthAt(folded, k);
    unsigned u = static_cast<unsigned char>(folded[k]);
    if (len == 2) u = u << 8 | static_cast<unsigned char>(folded[k + 1]);
    units.push_back(u);
    k += len;
  }
  return units;
}

// Matches with one remembered star instead of recursion: star is its place in the mask, and mark
// is where the text it swallows ends. On a mismatch the star takes one more character and matching
// resumes behind it. With "*.C" and "A.B.C" the first dot matches but C meets B, so the star grows
// until it covers "A.B". Only the latest star needs keeping, since an earlier one could gain
// nothing by growing.
bool Glob(const std::vector<unsigned>& mask, const std::vector<unsigned>& name) {
  size_t m = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    // The last condition keeps a '*' in the mask a wildcard even when the name itself has a '*' at
    // this place, which host file names may contain.
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n]) && mask[m] != '*') {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up here, so the mask may only have had stars left, which match nothing.
  return m == mask.size();
}

// Windows reads a mask ending in ".*" as "with any extension or none" (so "*.*" matches every name) and
// one ending in "." as "without an extension".
bool MaskMatches(const AnsiString& mask, const AnsiString& name) {
  // The plain match goes first. After that "README.*" is retried as "README", which lets a name
  // without an extension through, and "*." is retried as "*" for names that contain no dot.
  std::vector<unsigned> m = CharUnits(mask);
  const std::vector<unsigned> n = CharUnits(name);
  if (Glob(m, n)) return true;
  const bool allDots = std::all_of(m.begin(), m.end(), [](unsigned u) { return u == '.'; });
  if (m.size() >= 2 && m[m.size() - 2] == '.' && m.back() == '*') {
    m.resize(m.size() - 2);
    return Glob(m, n);
  }
  // Masks made only of dots stay whole, or ".." would be cut to "." and match the wrong entry.
  // Searching for '.' byte by byte is correct because no CP932 trail byte has that value.
  if (!allDots && !m.empty() && m.back() == '.' && name.find('.') == AnsiString::npos) {
    m.pop_back();
    return Glob(m, n);
  }
  return false;
}

// ---- dates ----

Integer PackDosDate(Int64 year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  // The year has seven bits counted from 1980, so 2107 is the last that fits.
  if (year < 1980 || year > 2107) return -1;
  // Seconds are stored in units of two, so 14:07:09 reads back as 14:07:08. A leap second of 60 is
  // held at 59, because 30 units would decode to 60 seconds and be refused. From 2044 on the year
  // sets the top bit and the Integer is negative, so callers must test for -1 itself, not for any
  // value below zero.
  const std::uint32_t v = static_cast<std::uint32_t>(year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                          minute << 5 | std::min(second, 59u) / 2;
  return static_cast<Integer>(v);
}

// File times are expressed in the host's local time zone.
Integer DosTimeOf(time_t t) {
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return -1;
  return PackDosDate(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// ---- host entries ----

bool HostStat(const AnsiString& winName, std::string& host, struct stat& st) {
  // An empty name leaves host empty and errno untouched. Otherwise host is filled in even on
  // failure and errno tells why, which DeleteFile and FileSetAttr rely on.
  if (winName.empty()) return false;
  bool missing = false;
  host = HostPath(winName, missing);
  if (missing) {
    errno = ENOENT;  // as the stat of a name its folder does not hold
    return false;
  }
  return stat(host.c_str(), &st) == 0;
}

// A leading dot marks a hidden name on the host; "." and ".." are folder links and stay visible.
bool IsHiddenHostName(const std::string& name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

std::string HostBaseName(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Folders are not reported as read-only, in line with FileSetAttr, which leaves their mode alone.
// For the rest the owner's write bit decides, and anything that is neither a folder nor a regular
// file, such as a device or socket, counts as a system file.
Integer AttrOf(const struct stat& st, const std::string& hostName) {
  Integer attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr = faDirectory;
  } else {
    attr = S_ISREG(st.st_mode) ? faArchive : faSysFile;
    if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
  }
  if (IsHiddenHostName(hostName)) attr |= faHidden;
  return attr;
}

// Windows tells a missing file from a missing folder, but ENOENT covers both, so the parent is
// looked up: with "/a/b.txt" the answer is "file not found" if "/a" exists and "path not found" if
// it does not. Error codes not listed here become "access denied".
Integer WinErrorOf(int error, const std::string& host) {
  switch (error) {
    case ENOENT: {
      struct stat st;
      const size_t slash = host.rfind('/');
      const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
      return stat(parent.c_str(), &st) == 0 ? kFindFileNotFound : kFindPathNotFound;
    }
    case ENOTDIR:
      return kFindPathNotFound;
    case EROFS:
      return kErrorWriteProtect;
    default:
      return kErrorAccessDenied;
  }
}

// write may take only part of the data, so the loop goes on from where it stopped. An interrupted
// call is repeated, and a result of 0 counts as failure so that the loop cannot spin forever.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyHostFile(const std::string& from, const std::string& to, bool failIfExists) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat src, dst;
  // Only regular files are copied; reading a device or pipe might not end.
  bool ok = fstat(in, &src) == 0 && S_ISREG(src.st_mode);
  if (ok && stat(to.c_str(), &dst) == 0) {
    // Truncating the source itself would lose it; Windows refuses such a copy as well.
    ok = !failIfExists && !S_ISDIR(dst.st_mode) && !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino);
  }
  // O_EXCL makes the open fail if the target has appeared since the stat above, so failIfExists
  // holds even when another process creates it in between.
  const int out = ok ? open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), 0666)
                     : -1;
  ok = out >= 0;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    ok = n > 0 && WriteAll(out, buffer.data(), static_cast<size_t>(n));
  }
  if (ok) {
    // The times are set after the last write, since writing would move the modification time
    // again. The mode also goes on at the end, through the open descriptor, so a read-only source
    // yields a read-only copy.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    ok = futimens(out, times) == 0 && fchmod(out, src.st_mode & 07777) == 0;
  }
  // A delayed write error may first show up when the file is closed, so a failing close spoils the
  // copy.
  if (out >= 0 && close(out) != 0) ok = false;
  close(in);
  // A half-written target must not pass for a copy.
  if (!ok && out >= 0) unlink(to.c_str());
  return ok;
}

}  // namespace

// ---- files and folders ----

bool FileExists(const AnsiString& fileName) {
  std::string host;
  struct stat st;
  // A name that ends in a backslash names a folder, even if a file of that name exists.
  if (IsPathDelimiter(fileName, static_cast<Integer>(fileName.size()))) return false;
  return HostStat(fileName, host, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& directory) {
  std::string host;
  struct stat st;
  return HostStat(directory, host, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const AnsiString& dir) {
  // An empty name raises an exception, while other failures return false.
  if (dir.empty()) throw EInOutError(kCannotCreateDir, 0);
  const std::string host = HostPath(dir);
  // HostPath has already matched the existing folders without regard to case; create the rest as named.
  std::string prefix;
  size_t k = 0;
  if (!host.empty() && host[0] == '/') {
    prefix = "/";
    k = 1;
  }
  // Running up to and including host.size() covers a last component without a closing slash. Empty
  // components are skipped: "/a//b" tries "/a" and then "/a/b".
  while (k <= host.size()) {
    size_t slash = host.find('/', k);
    if (slash == std::string::npos) slash = host.size();
    if (slash > k) {
      if (!prefix.empty() && prefix.back() != '/') prefix += '/';
      prefix.append(host, k, slash - k);
      struct stat st;
      // EEXIST is no failure, because another process may create the folder between the stat and
      // the mkdir.
      if (stat(prefix.c_str(), &st) != 0 && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    k = slash + 1;
  }
  struct stat st;
  // The loop is also content with an existing plain file, so only this check proves that the final
  // name is a folder.
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one level only; a missing parent is a failure here, unlike in ForceDirectories.
bool CreateDir(const AnsiString& dir) { return !dir.empty() && mkdir(HostPath(dir).c_str(), 0777) == 0; }

bool RemoveDir(const AnsiString& dir) { return !dir.empty() && rmdir(HostPath(dir).c_str()) == 0; }

bool DeleteFile(const AnsiString& fileName) {
  std::string host;
  struct stat st;
  if (!HostStat(fileName, host, st)) {
    // A dangling symbolic link is still a name that can go.
    return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(host.c_str()) == 0;
  }
  // On the host the right to unlink comes from the folder, not the file, so read-only files must
  // be refused here to behave as on Windows.
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return false;
  return unlink(host.c_str()) == 0;
}

// An existing target is not replaced. The source is examined with lstat, so a symbolic link is
// renamed itself and not the file it points to.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
  if (oldName.empty() || newName.empty()) return false;
  const std::string from = HostPath(oldName);
  std::string to = HostPath(newName);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  // HostPath ignores case for existing names, so renaming "readme.txt" to "README.TXT" gives the
  // same host path twice. The last component is therefore rebuilt from the new name as it was
  // typed; if it still agrees, there is nothing to do.
  if (to == from) {
    // The new name finds the file itself: a change of case only, which Windows allows.
    const size_t slash = to.rfind('/');
    const std::string base = Cp932ToUtf8(ExtractFileName(ExcludeTrailingPathDelimiter(newName)));
    to = slash == std::string::npos ? base : to.substr(0, slash + 1) + base;
    if (to == from) return true;
  }
  // A plain rename would silently replace the target; this flag makes the check and the rename a
  // single step.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (lstat(to.c_str(), &st) == 0) return false;
    return rename(from.c_str(), to.c_str()) == 0;
  }
  // The errno is still that of renameat2, and st still describes the source. If the source cannot
  // be deleted after the copy, the copy is unlinked again and the result is false. Folders and
  // links are not moved between devices.
  if (errno == EXDEV && S_ISREG(st.st_mode)) {
    // Another device: a move of a file is a copy and a delete, as Windows does between volumes.
    return CopyHostFile(from, to, true) && (unlink(from.c_str()) == 0 || (unlink(to.c_str()), false));
  }
  return false;
}

bool CopyFile(const AnsiString& source, const AnsiString& target, bool failIfExists) {
  if (source.empty() || target.empty()) return false;
  return CopyHostFile(HostPath(source), HostPath(target), failIfExists);
}

Integer FileAge(const AnsiString& fileName) {
  std::string host;
  struct stat st;
  if (!HostStat(fileName, host, st) || S_ISDIR(st.st_mode)) return -1;
  // The result is also -1 when the modification year lies outside 1980 to 2107.
  return DosTimeOf(st.st_mtime);
}

// Reverses PackDosDate. The fields are checked rather than trusted, since any Integer can be
// passed in: 0 has month 0 and raises the date error.
TDateTime FileDateToDateTime(Integer fileDate) {
  const std::uint32_t v = static_cast<std::uint32_t>(fileDate);
  const Int64 year = 1980 + (v >> 25);
  const unsigned month = v >> 21 & 15, day = v >> 16 & 31;
  const unsigned hour = v >> 11 & 31, minute = v >> 5 & 63, second = (v & 31) * 2;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(static_cast<Word>(year), month, day, date)) throw EConvertError(rtl_msg::SDateEncodeError);
  if (!TryEncodeTime(hour, minute, second, 0, time)) throw EConvertError(rtl_msg::STimeEncodeError);
  // Plain addition is right here because these dates start in 1980; for days before 1899-12-30 the
  // time would have to be subtracted.
  return date + time;
}

Integer DateTimeToFileDate(TDateTime dateTime) {
  // Infinities, NaN and values far beyond the calendar are turned away before they reach the
  // decoder. The 0 returned is itself no valid file date.
  if (!std::isfinite(dateTime) || dateTime < 0 || dateTime > 1e7) return 0;
  // The decoders round to the millisecond and carry a time that rounds up to midnight into the next day.
  Word year, month, day, hour, minute, second, ms;
  DecodeDateTime(dateTime, year, month, day, hour, minute, second, ms);
  if (year < 1980 || year > 2107) return 0;
  return PackDosDate(year, month, day, hour, minute, second);
}

Integer FileGetAttr(const AnsiString& fileName) {
  std::string host;
  struct stat st;
  if (!HostStat(fileName, host, st)) return -1;
  return AttrOf(st, HostBaseName(host));
}

// Returns 0 for success or a Windows error code. Only the read-only flag has an effect; folders
// are left as they are and still report success.
Integer FileSetAttr(const AnsiString& fileName, Integer attr) {
  std::string host;
  struct stat st;
  // An empty name sets no errno, so it gets its own code instead of whatever error came before.
  if (!HostStat(fileName, host, st)) return fileName.empty() ? kFindPathNotFound : WinErrorOf(errno, host);
  if (S_ISDIR(st.st_mode)) return 0;
  // Setting the flag takes the write bits from owner, group and others, but clearing it gives back
  // only the owner's: 0664 becomes 0444 and then 0644.
  const mode_t mode = (attr & faReadOnly) != 0 ? st.st_mode & ~static_cast<mode_t>(0222) : st.st_mode | S_IWUSR;
  // Without a change no chmod is made, so the call does not fail needlessly on a file that belongs
  // to another user.
  if ((mode & 07777) != (st.st_mode & 07777) && chmod(host.c_str(), mode & 07777) != 0) {
    return WinErrorOf(errno, host);
  }
  return 0;
}

Int64 FileGetSize(const AnsiString& fileName) {
  std::string host;
  struct stat st;
  if (!HostStat(fileName, host, st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<Int64>(st.st_size);
}

// ---- searches ----

struct TSearchState {
  struct Entry {
    AnsiString Name;
    AnsiString Key;  // the case-folded name the entries are sorted by
    Integer Attr;
    Int64 Size;
    Integer Time;
  };
  // A full snapshot taken by FindFirst, so a caller may delete or rename files while going through
  // the results.
  std::vector<Entry> Entries;
  size_t Next = 0;
};

namespace {

// At the end of the list sr keeps the fields of the last entry; only the return code says that
// there are no more.
Integer TakeNext(TSearchRec& sr, TSearchState& state) {
  if (state.Next >= state.Entries.size()) return kFindNoMoreFiles;
  const TSearchState::Entry& e = state.Entries[state.Next++];
  sr.Name = e.Name;
  sr.Attr = e.Attr;
  sr.Size = e.Size;
  sr.Time = e.Time;
  return 0;
}

}  // namespace

// The old search is closed first, so one record can be used again without a FindClose in between.
Integer FindFirst(const AnsiString& path, Integer attr, TSearchRec& sr) {
  FindClose(sr);
  // attr widens the search rather than narrowing it: ordinary and read-only files are reported in
  // any case, while hidden files, system files, volume labels and folders appear only if asked
  // for. With attr = faDirectory, hidden and system entries are left out.
  sr.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  const size_t cut = LastDelimiterIndex(path, "\\/:");
  const AnsiString dirPart = cut == AnsiString::npos ? AnsiString() : path.substr(0, cut + 1);
  const AnsiString mask = cut == AnsiString::npos ? path : path.substr(cut + 1);
  const std::string hostDir = HostPath(dirPart);
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFindPathNotFound;
  if (mask.empty()) return kFindFileNotFound;
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return kFindPathNotFound;

  // A drive's root has no "." and "..".
  const AnsiString full = ExpandFileName(dirPart.empty() ? AnsiString(".") : dirPart);
  // Expanding the name first lets "." count as a root when the current folder is one. "Z:\"
  // without its separator equals its drive "Z:", and a UNC share is compared in the same way.
  const bool root = ExcludeTrailingPathDelimiter(full) == ExtractFileDrive(full);
  auto state = std::make_shared<TSearchState>();
  bool anyName = false;
  while (dirent* entry = readdir(dir)) {
    const std::string hostName = entry->d_name;
    const bool dots = hostName == "." || hostName == "..";
    if (root && dots) continue;
    AnsiString name = Utf8ToCp932(hostName);
    if (!MaskMatches(mask, name)) continue;
    // Set before the attribute filter, so the end of this function can tell "nothing has such a
    // name" from "names matched but all were filtered out".
    anyName = true;
    // The host's root is replaced by an empty string to avoid a double slash.
    const std::string hostFull = (hostDir == "/" ? "" : hostDir) + "/" + hostName;
    struct stat es;
    // stat follows links, so a link shows the size and kind of its target. If that fails, lstat
    // still lets a dangling link be listed, as a plain archive entry of size 0. An entry that has
    // vanished since it was read is skipped.
    if (stat(hostFull.c_str(), &es) != 0 && lstat(hostFull.c_str(), &es) != 0) continue;
    const Integer entryAttr = S_ISLNK(es.st_mode) ? faArchive : AttrOf(es, hostName);
    if ((entryAttr & sr.ExcludeAttr) != 0) continue;
    // Windows lists "." and ".." first.
    AnsiString key = dots ? AnsiString(hostName == "." ? "\x01" : "\x02") : AnsiUpperCase(name);
    const Int64 size = S_ISREG(es.st_mode) ? static_cast<Int64>(es.st_size) : 0;
    state->Entries.push_back({std::move(name), std::move(key), entryAttr, size, DosTimeOf(es.st_mtime)});
  }
  closedir(dir);
  if (state->Entries.empty()) return anyName ? kFindNoMoreFiles : kFindFileNotFound;
  // readdir gives no useful order, so the folded names are sorted. Names that differ only in case
  // have equal keys and may come in either order.
  std::sort(state->Entries.begin(), state->Entries.end(),
            [](const TSearchState::Entry& a, const TSearchState::Entry& b) { return a.Key < b.Key; });
  sr.FindHandle = state;
  return TakeNext(sr, *state);
}

// A record that is closed, or whose FindFirst failed, has no handle and yields the invalid handle
// code.
Integer FindNext(TSearchRec& sr) {
  if (!sr.FindHandle) return kFindInvalidHandle;
  return TakeNext(sr, *sr.FindHandle);
}

void FindClose(TSearchRec& sr) { sr.FindHandle.reset(); }

// ---- path strings ----

AnsiString ExtractFilePath(const AnsiString& fileName) {
  // The delimiter stays in the result: "C:\dir\a.txt" gives "C:\dir\" and "C:a.txt" gives "C:".
  const size_t i = LastDelimiterIndex(fileName, "\\:");
  return i == AnsiString::npos ? AnsiString() : fileName.substr(0, i + 1);
}

AnsiString ExtractFileDir(const AnsiString& fileName) {
  const size_t i = LastDelimiterIndex(fileName, "\\:");
  if (i == AnsiString::npos) return AnsiString();
  // The separator after a drive ("C:\") or a leading one stays.
  if (i > 0 && fileName[i] == '\\' && !IsSingleByteDelimiterAt(fileName, i - 1, "\\:")) {
    return fileName.substr(0, i);
  }
  return fileName.substr(0, i + 1);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
  const size_t i = LastDelimiterIndex(fileName, "\\:");
  return i == AnsiString::npos ? fileName : fileName.substr(i + 1);
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
  // Separators are searched along with the dot, so the dot in "C:\a.b\c" does not count: the last
  // hit is a backslash and there is no extension.
  const size_t i = LastDelimiterIndex(fileName, ".\\:");
  return i != AnsiString::npos && fileName[i] == '.' ? fileName.substr(i) : AnsiString();
}

AnsiString ExtractFileDrive(const AnsiString& fileName) {
  // Testing the second byte alone is enough, because ':' cannot be a CP932 trail byte.
  if (fileName.size() >= 2 && fileName[1] == ':') return fileName.substr(0, 2);
  if (fileName.size() >= 2 && fileName[0] == '\\' && fileName[1] == '\\') {
    return fileName.substr(0, UncRootEnd(fileName));
  }
  return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
  size_t i = LastDelimiterIndex(fileName, ".\\:");
  // Without an extension the new one goes on at the end. It must bring its own dot.
  if (i == AnsiString::npos || fileName[i] != '.') i = fileName.size();
  return fileName.substr(0, i) + extension;
}

bool IsPathDelimiter(const AnsiString& s, Integer index) {
  // The index counts from 1, so passing the length asks about the last character, and an empty
  // string gives false.
  if (index < 1 || static_cast<size_t>(index) > s.size()) return false;
  return s[index - 1] == '\\' && !IsTrailAt(s, static_cast<size_t>(index - 1));
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& s) {
  return IsPathDelimiter(s, static_cast<Integer>(s.size())) ? s : s + "\\";
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& s) {
  return IsPathDelimiter(s, static_cast<Integer>(s.size())) ? s.substr(0, s.size() - 1) : s;
}

AnsiString ExpandFileName(const AnsiString& fileName) {
  if (fileName.empty()) return AnsiString();
  AnsiString s = fileName;
  const auto isSep = [](char c) { return c == '\\' || c == '/'; };
  const bool hasDrive = s.size() >= 2 && s[1] == ':' &&
                        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
  const bool unc = s.size() >= 2 && isSep(s[0]) && isSep(s[1]);
  if (!hasDrive && !unc) {
    const AnsiString cwd = GetCurrentDir();  // always "Z:\..."
    // A name that starts with a separator takes only the drive from the current folder; any other
    // relative name is put behind the whole folder.
    s = isSep(s[0]) ? cwd.substr(0, 2) + s : IncludeTrailingPathDelimiter(cwd) + s;
  }
  AnsiString root;
  size_t from;
  if (unc) {
    from = UncRootEnd(s);
    root = "\\\\";
    // Rebuilds the server and share with single backslashes, whatever separators the caller used.
    const std::vector<AnsiString> head = SplitPath(s.substr(0, from), 2);
    for (const AnsiString& part : head) root += part + "\\";
  } else {
    // "C:x" and "C:\x" give the same result, since the rest is placed directly under the drive's
    // root.
    root = s.substr(0, 2) + "\\";
    from = 2;
  }
  std::vector<AnsiString> names;
  for (const AnsiString& part : SplitPath(s, from)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root ".." has no effect, so "Z:\a\..\..\b" becomes "Z:\b".
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(part);
  }
  AnsiString out = root;
  for (size_t k = 0; k < names.size(); ++k) out += (k == 0 ? "" : "\\") + names[k];
  const bool trailing = LastDelimiterIndex(s, "\\/") == s.size() - 1;
  // A closing separator is kept, but not added when only the root is left, as that already ends in
  // one.
  if (trailing && !names.empty()) out += '\\';
  return out;
}

// Goes up from the base folder to the last shared folder and then down to the target: from
// "C:\a\b\x.txt" to "C:\a\c\y.txt" only "a" is shared, which gives "..\c\y.txt". Folders are
// compared without regard to case. On different drives no relative path exists and the target
// comes back unchanged.
AnsiString ExtractRelativePath(const AnsiString& baseName, const AnsiString& destName) {
  const AnsiString basePath = ExtractFilePath(baseName);
  const AnsiString destPath = ExtractFilePath(destName);
  const AnsiString baseDrive = ExtractFileDrive(basePath);
  const AnsiString destDrive = ExtractFileDrive(destPath);
  if (AnsiUpperCase(baseDrive) != AnsiUpperCase(destDrive)) return destName;
  const std::vector<AnsiString> base = SplitPath(basePath, baseDrive.size());
  const std::vector<AnsiString> dest = SplitPath(destPath, destDrive.size());
  size_t common = 0;
  while (common < base.size() && common < dest.size() && AnsiUpperCase(base[common]) == AnsiUpperCase(dest[common])) {
    ++common;
  }
  AnsiString out;
  for (size_t k = common; k < base.size(); ++k) out += "..\\";
  for (size_t k = common; k < dest.size(); ++k) out += dest[k] + "\\";
  return out + ExtractFileName(destName);
}

// ---- current folder and command line ----

AnsiString GetCurrentDir() {
  char buf[4096];
  // getcwd fails when the folder has been deleted or its path does not fit the buffer; the root
  // then stands in.
  return getcwd(buf, sizeof buf) != nullptr ? WinPath(buf) : AnsiString("Z:\\");
}

// This changes the folder for the whole process, so relative names used by other threads are
// affected as well.
bool SetCurrentDir(const AnsiString& dir) { return !dir.empty() && chdir(HostPath(dir).c_str()) == 0; }

namespace {

std::mutex gParamsMutex;
std::vector<AnsiString> gParams;  // ParamStr(1) ...

}  // namespace

void SetCommandLine(int argc, const char* const argv[]) {
  std::vector<AnsiString> params;
  // Starts at 1 because ParamStr(0) asks the system for the program's path. The conversion runs
  // before the lock is taken, so the mutex is held only while the finished list is moved in.
  for (int i = 1; i < argc; ++i) params.push_back(Utf8ToCp932(argv[i] != nullptr ? argv[i] : ""));
  std::lock_guard<std::mutex> lock(gParamsMutex);
  gParams = std::move(params);
}

Integer ParamCount() {
  std::lock_guard<std::mutex> lock(gParamsMutex);
  return static_cast<Integer>(gParams.size());
}

AnsiString ParamStr(Integer index) {
  if (index == 0) {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? WinPath(std::string(buf, static_cast<size_t>(n))) : AnsiString();
  }
  std::lock_guard<std::mutex> lock(gParamsMutex);
  // An index outside the list gives an empty string, so callers need ParamCount to tell a missing
  // argument from an empty one.
  if (index < 0 || static_cast<size_t>(index) > gParams.size()) return AnsiString();
  return gParams[static_cast<size_t>(index) - 1];
}
