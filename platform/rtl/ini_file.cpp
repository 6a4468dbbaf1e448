#include "platform/rtl/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/rtl/numbers.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"

namespace {

// The file system stamps a change with a clock that may lag by a few milliseconds, so two writes close
// together can leave the same time and size behind. A file whose stamp is younger than this when it was read
// is read again at the next access instead of being trusted.
constexpr long long kStampTrustNs = 2'000'000'000LL;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

AnsiString TrimBlanks(const AnsiString& s) {
  // A trail byte is 0x40 or above, so a blank byte is always a blank character.
  size_t first = 0, last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

AnsiString StripQuotes(const AnsiString& s) {
  if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
  return s;
}

// The zero-based index of the first single-byte c at or after from, or npos; never a trail byte.
size_t FindCharCp932(const AnsiString& s, char c, size_t from) {
  for (size_t i = from; i < s.size(); i += CharLengthAt(s, i)) {
    if (s[i] == c && !IsLeadByte(s[i])) return i;
  }
  return AnsiString::npos;
}

// Equal without regard to ASCII case; the bytes of a double-byte character must match as they stand.
bool SameNameCp932(const AnsiString& a, const AnsiString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// A name or value ends at a line break: written as it stands it would add lines (and keys) to the file.
AnsiString FirstLine(const AnsiString& s) {
  const size_t at = s.find_first_of("\r\n");
  return at == AnsiString::npos ? s : s.substr(0, at);
}

long long NowNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

long long Ns(const timespec& ts) { return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec; }

}  // namespace

bool TIniFile::FileStamp::operator==(const FileStamp& o) const {
  return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
         ModifiedNs == o.ModifiedNs && ChangedNs == o.ChangedNs;
}

TIniFile::TIniFile(const AnsiString& fileName) : FFileName(fileName) {}

TIniFile::Line TIniFile::ParseLine(const AnsiString& text) {
  Line line{text, LineKind::Other, AnsiString(), AnsiString()};
  size_t p = 0;
  while (p < text.size() && IsBlank(text[p])) ++p;
  if (p == text.size()) {
    line.Kind = LineKind::Blank;
  } else if (text[p] == '[') {
    // The closing bracket is a single-byte ']', never the trail byte of a character such as 0x81 0x5D.
    const size_t close = FindCharCp932(text, ']', p + 1);
    line.Kind = LineKind::Section;
    line.Name = TrimBlanks(text.substr(p + 1, close == AnsiString::npos ? AnsiString::npos : close - p - 1));
  } else if (text[p] == ';') {
    line.Kind = LineKind::Comment;
  } else {
    const size_t eq = FindCharCp932(text, '=', p);
    if (eq != AnsiString::npos) {
      line.Kind = LineKind::Key;
      line.Name = TrimBlanks(text.substr(p, eq - p));
      line.Value = StripQuotes(TrimBlanks(text.substr(eq + 1)));
    }
  }
  return line;
}

void TIniFile::Refresh() const {
  const std::string host = HostPath(FFileName);
  FileStamp stamp;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    stamp = {true, st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
  }
  FUnreadable = false;
  if (!stamp.Exists) {
    FLines.clear();
    FStamp = stamp;
    return;
  }
  if (stamp == FStamp && FLoadedNs - stamp.ModifiedNs > kStampTrustNs &&
      FLoadedNs - stamp.ChangedNs > kStampTrustNs) {
    return;
  }
  const long long loadedNs = NowNs();
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Unreadable (or gone in between): reads give their defaults, as for a missing file, but a file that is
    // there and could not be read is never replaced by what little was read of it.
    FUnreadable = errno != ENOENT;
    FLines.clear();
    FStamp = FileStamp();
    return;
  }
  if (fstat(fd, &st) == 0) stamp = {true, st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
  AnsiString bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FUnreadable = true;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (FUnreadable) stamp = FileStamp();  // read it again next time

  FLines.clear();
  size_t p = 0;
  while (p < bytes.size()) {
    size_t end = bytes.find('\n', p);
    const size_t next = end == AnsiString::npos ? bytes.size() : end + 1;
    if (end == AnsiString::npos) end = bytes.size();
    if (end > p && bytes[end - 1] == '\r') --end;
    FLines.push_back(ParseLine(bytes.substr(p, end - p)));
    p = next;
  }
  FStamp = stamp;
  FLoadedNs = loadedNs;
}

void TIniFile::Store() {
  static std::atomic<unsigned> counter{0};
  const std::string host = HostPath(FFileName);
  AnsiString bytes;
  for (const Line& line : FLines) {
    bytes += line.Text;
    bytes += "\r\n";
  }
  const auto fail = [this]() {
    // The lines hold the change that did not reach the disk: the next access must read the file again
    // rather than trust them.
    FStamp = FileStamp();
    AnsiString text = rtl_msg::SIniFileWriteError;
    text.replace(text.find("%s"), 2, FFileName);
    throw EIniFileException(text);
  };
  // The new contents go to a file beside the old one and replace it in one rename, so a reader (or a crash)
  // sees either the old file or the new one, never half of it.
  if (FUnreadable) fail();
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = host + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) fail();
  struct stat st;
  if (stat(host.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool closed = close(fd) == 0;
  if (done != bytes.size() || !closed || rename(temp.c_str(), host.c_str()) != 0) {
    unlink(temp.c_str());
    fail();
  }
  // The next read checks the disk again: another writer may follow within the stamp's granularity.
  FStamp = FileStamp();
}

Integer TIniFile::FindSection(const AnsiString& section) const {
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (FLines[i].Kind == LineKind::Section && SameNameCp932(FLines[i].Name, section)) {
      return static_cast<Integer>(i);
    }
  }
  return -1;
}

Integer TIniFile::SectionEnd(Integer header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < FLines.size() && FLines[i].Kind != LineKind::Section) ++i;
  return static_cast<Integer>(i);
}

Integer TIniFile::FindKey(Integer header, const AnsiString& ident) const {
  const Integer end = SectionEnd(header);
  for (Integer i = header + 1; i < end; ++i) {
    if (FLines[i].Kind == LineKind::Key && SameNameCp932(FLines[i].Name, ident)) return i;
  }
  return -1;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& def) const {
  Refresh();
  const Integer header = FindSection(section);
  if (header < 0) return def;
  const Integer key = FindKey(header, ident);
  return key < 0 ? def : FLines[key].Value;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
  const AnsiString sectionName = FirstLine(section);
  const AnsiString key = FirstLine(ident);
  const AnsiString text = FirstLine(value);
  Refresh();
  const Integer header = FindSection(sectionName);
  if (header < 0) {
    FLines.push_back(ParseLine("[" + sectionName + "]"));
    FLines.push_back(ParseLine(key + "=" + text));
  } else if (const Integer line = FindKey(header, key); line >= 0) {
    // The key keeps the spelling the file gave it.
    FLines[line] = ParseLine(FLines[line].Name + "=" + text);
  } else {
    // After the section's last line that is not blank, so blank lines before the next section stay there.
    Integer at = header;
    for (Integer i = header + 1; i < SectionEnd(header); ++i) {
      if (FLines[i].Kind != LineKind::Blank) at = i;
    }
    FLines.insert(FLines.begin() + at + 1, ParseLine(key + "=" + text));
  }
  Store();
}

Integer TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, Integer def) const {
  return StrToIntDef(ReadString(section, ident, AnsiString()), def);
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, Integer value) {
  WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

Double TIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, Double def) const {
  Extended value;
  return TryStrToFloat(ReadString(section, ident, AnsiString()), value) ? static_cast<Double>(value) : def;
}

void TIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, Double value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TIniFile::ReadDate(const AnsiString& section, const AnsiString& ident, TDateTime def) const {
  TDateTime value;
  return TryStrToDate(ReadString(section, ident, AnsiString()), value) ? value : def;
}

void TIniFile::WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

TDateTime TIniFile::ReadDateTime(const AnsiString& section, const AnsiString& ident, TDateTime def) const {
  TDateTime value;
  return TryStrToDateTime(ReadString(section, ident, AnsiString()), value) ? value : def;
}

void TIniFile::WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

TDateTime TIniFile::ReadTime(const AnsiString& section, const AnsiString& ident, TDateTime def) const {
  TDateTime value;
  return TryStrToTime(ReadString(section, ident, AnsiString()), value) ? value : def;
}

void TIniFile::WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

std::vector<AnsiString> TIniFile::KeysOf(const AnsiString& section) const {
  Refresh();
  std::vector<AnsiString> keys;
  const Integer header = FindSection(section);
  if (header < 0) return keys;
  const Integer end = SectionEnd(header);
  for (Integer i = header + 1; i < end; ++i) {
    if (FLines[i].Kind == LineKind::Key && FindKey(header, FLines[i].Name) == i) keys.push_back(FLines[i].Name);
  }
  return keys;
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
  const std::vector<AnsiString> keys = KeysOf(section);
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const AnsiString& key : keys) strings->Add(key);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TIniFile::ReadSections(TStrings* strings) const {
  Refresh();
  std::vector<AnsiString> names;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (FLines[i].Kind == LineKind::Section && FindSection(FLines[i].Name) == static_cast<Integer>(i)) {
      names.push_back(FLines[i].Name);
    }
  }
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const AnsiString& name : names) strings->Add(name);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) const {
  const std::vector<AnsiString> keys = KeysOf(section);
  const Integer header = FindSection(section);
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const AnsiString& key : keys) strings->Add(key + "=" + FLines[FindKey(header, key)].Value);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TIniFile::EraseSection(const AnsiString& section) {
  Refresh();
  bool erased = false;
  for (Integer header; (header = FindSection(section)) >= 0;) {
    FLines.erase(FLines.begin() + header, FLines.begin() + SectionEnd(header));
    erased = true;
  }
  if (erased) Store();
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  Refresh();
  const Integer header = FindSection(section);
  if (header < 0) return;
  bool deleted = false;
  for (Integer line; (line = FindKey(header, ident)) >= 0;) {
    FLines.erase(FLines.begin() + line);
    deleted = true;
  }
  if (deleted) Store();
}

bool TIniFile::SectionExists(const AnsiString& section) const { return !KeysOf(section).empty(); }

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
  for (const AnsiString& key : KeysOf(section)) {
    if (SameNameCp932(key, ident)) return true;
  }
  return false;
}
