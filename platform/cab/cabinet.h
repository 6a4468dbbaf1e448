// Cabinet files with MSZIP compression: a writer that packs files into a new cabinet and a reader that lists
// and extracts one. Names are CP932 Windows paths (mapped to the host through HostPath); entry names inside a
// cabinet are CP932 too. Every failure raises ECabinetError with a message naming the file and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

class ECabinetError : public Exception { using Exception::Exception; };

// Writes one cabinet: Create, then AddFile or AddFolderFiles any number of times, then Close, which
// compresses everything into a single MSZIP folder and writes the file. A writer destroyed without Close
// writes nothing.
class TCabinetWriter {
 public:
  TCabinetWriter();
  ~TCabinetWriter();
  TCabinetWriter(const TCabinetWriter&) = delete;
  TCabinetWriter& operator=(const TCabinetWriter&) = delete;

  // Starts a new cabinet at cabinetPath (its folder must exist; an existing file is replaced at Close).
  void Create(const AnsiString& cabinetPath);
  // Adds fileName under entryName (a bare name). The file is read at Close.
  void AddFile(const AnsiString& fileName, const AnsiString& entryName);
  // Adds every regular file of folder whose name matches mask ("*" for all), under its own name, in name
  // order; the number added.
  Integer AddFolderFiles(const AnsiString& folder, const AnsiString& mask);
  // Compresses and writes the cabinet; a cabinet without files is an error, and nothing is written.
  void Close();
  bool Active() const;

 private:
  struct State;
  std::unique_ptr<State> FState;
};

struct TCabinetEntry {
  AnsiString Name;  // as stored (CP932)
  Int64 Size = 0;
};

// What an extraction did: the files written (under the names they were given), the entries refused because
// their names are not bare file names (a path, a drive, "..", a device name such as "CON") or were given none,
// and those refused because they would have written more than the bound. A refused entry writes nothing.
struct TCabinetExtractReport {
  std::vector<AnsiString> Written;
  std::vector<AnsiString> Refused;
  std::vector<AnsiString> OverBound;
};

// How an extraction names and bounds what it writes.
struct TCabinetExtractOptions {
  // The file name an entry (already known to be a bare name) is written under in the folder, "" to refuse it;
  // when empty, the entry's own name, overwriting a file of that name.
  std::function<AnsiString(const AnsiString& EntryName)> TargetName;
  // The most bytes the entries may write together, by the sizes the cabinet gives them (which is what the
  // reader writes of each); the first entry that would pass it and every entry after it are refused. Below 0:
  // no bound.
  Int64 MaxTotalBytes = -1;
};

// Reads one cabinet file.
class TCabinetReader {
 public:
  TCabinetReader();
  ~TCabinetReader();
  TCabinetReader(const TCabinetReader&) = delete;
  TCabinetReader& operator=(const TCabinetReader&) = delete;

  // Opens and checks the cabinet's header and file list. Data blocks whose checksum field is 0 ("not
  // computed", as some writers leave it) are read without that check.
  void Open(const AnsiString& cabinetPath);
  std::vector<TCabinetEntry> Entries() const;
  // Extracts every entry with a bare name into folder (which must exist), named and bounded as the options
  // say. A damaged cabinet raises ECabinetError; entries written before the damage stay, the one it was found
  // in goes.
  TCabinetExtractReport ExtractAll(const AnsiString& folder, const TCabinetExtractOptions& options = {});
  void Close();

 private:
  struct State;
  std::unique_ptr<State> FState;
};

// The format's checksum of a data block: the XOR of seed with the little-endian 32-bit words of the bytes, a
// tail of 1 to 3 bytes taken as one word, its first byte highest. A block's checksum is that of its size fields
// (and reserved bytes) seeded with that of its data.
uint32_t CabinetChecksum(const void* bytes, size_t size, uint32_t seed);

// True when name can be written as a file of its own inside a folder: not empty, no '\', '/' or ':', not "."
// or "..", no control characters, and not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
// extension). name is CP932: a trail byte 0x5C is part of its character, not a separator.
bool IsBareEntryName(const AnsiString& name);

// The name under which name (a bare name) can be written as a new file in folder: the name itself when it
// fits and is free; else shortened by whole characters before its extension (an extension of up to 16
// characters is kept) as far as the limits of Windows (255 UTF-16 units a name, 259 a whole path) and of the
// host (255 bytes of UTF-8 a name) force, and, while that is taken, followed by "_2" to "_99" before the
// extension. "" when name is no bare name or no form of it fits and is free.
AnsiString FreeBareName(const AnsiString& folder, const AnsiString& name);
