// TIniFile, the runtime's profile file ("[Section]" lines and "key=value" lines) with the Windows profile
// rules: names compare without regard to ASCII case, keys and values are trimmed, one pair of quotes around a
// value is stripped, ';' starts a comment. Every write goes to the disk at once and keeps every other line as
// it was; every read sees what another object or process last wrote. The file is CP932, read and written byte
// for byte. One thread at a time per object; several objects (or processes) may share one file.
#pragma once

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

class TStrings;

class TIniFile : public TObject {
 public:
  // The file need not exist: a missing file reads as empty and the first write creates it.
  explicit TIniFile(const AnsiString& fileName);
  const AnsiString& FileName() const { return FFileName; }

  // The value, or def when the section or key is missing (a key with an empty value gives "").
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) const;
  // Changes the key's line in place, or adds it at the end of its section, or adds the section at the end of
  // the file. A line break in a name or value ends it there. EIniFileException when the file cannot be
  // written ("Unable to write to <file>").
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);

  // Decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives def.
  Integer ReadInteger(const AnsiString& section, const AnsiString& ident, Integer def) const;
  void WriteInteger(const AnsiString& section, const AnsiString& ident, Integer value);
  // ReadInteger(section, ident, def ? 1 : 0) != 0; written as "1" or "0".
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const;
  void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
  // The typed forms convert with the runtime's settings; a value that does not convert gives def.
  Double ReadFloat(const AnsiString& section, const AnsiString& ident, Double def) const;
  void WriteFloat(const AnsiString& section, const AnsiString& ident, Double value);
  TDateTime ReadDate(const AnsiString& section, const AnsiString& ident, TDateTime def) const;
  void WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value);
  TDateTime ReadDateTime(const AnsiString& section, const AnsiString& ident, TDateTime def) const;
  void WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value);
  TDateTime ReadTime(const AnsiString& section, const AnsiString& ident, TDateTime def) const;
  void WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value);

  // Each fills strings after clearing it: the section's keys, the section names, or "key=value" lines.
  void ReadSection(const AnsiString& section, TStrings* strings) const;
  void ReadSections(TStrings* strings) const;
  void ReadSectionValues(const AnsiString& section, TStrings* strings) const;

  // Removes every section of that name with all its lines.
  void EraseSection(const AnsiString& section);
  void DeleteKey(const AnsiString& section, const AnsiString& ident);
  // As the runtime: true only when the section holds at least one key.
  bool SectionExists(const AnsiString& section) const;
  bool ValueExists(const AnsiString& section, const AnsiString& ident) const;
  // Writes are never held back, so there is nothing to flush.
  void UpdateFile() {}

 private:
  enum class LineKind { Other, Blank, Comment, Section, Key };
  struct Line {
    AnsiString Text;  // as in the file, without its line break
    LineKind Kind;
    AnsiString Name;  // the section name or the key, trimmed
    AnsiString Value; // trimmed, quotes stripped
  };
  // What identifies one state of the file on the disk.
  struct FileStamp {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0, ModifiedNs = 0, ChangedNs = 0;
    bool operator==(const FileStamp& o) const;
  };

  static Line ParseLine(const AnsiString& text);
  // Brings the lines up to date with the file.
  void Refresh() const;
  void Store();
  Integer FindSection(const AnsiString& section) const;
  Integer SectionEnd(Integer header) const;
  Integer FindKey(Integer header, const AnsiString& ident) const;
  std::vector<AnsiString> KeysOf(const AnsiString& section) const;

  AnsiString FFileName;
  mutable std::vector<Line> FLines;
  mutable FileStamp FStamp;
  mutable long long FLoadedNs = 0;  // the clock when FLines was last read from the disk
  mutable bool FUnreadable = false;  // the file exists but could not be read whole: it must not be rewritten
};
