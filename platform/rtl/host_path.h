// The mapping between the Windows paths the program builds and the host's file names. Drive Z: is the host
// root; drive C: is a per-user folder ($ZIMRA_DRIVE_C, else ~/.local/share/zimra/drive_c); any other letter is
// the folder "drive_<letter>" beside it. "\" and "/" both separate. Names compare without regard to ASCII
// case as on Windows: where the exact name is missing, an existing one that differs only in case is used (the
// smallest in byte order when there are several), as the folder holds it at that moment, whichever process
// changed it. Windows paths are CP932, host paths UTF-8; a host character CP932 lacks reads as '?' and such a
// name is found again from that spelling. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/sys_types.h"

// The host file name for a Windows path. An absolute path ("C:\x", "\x", "/x") gives an absolute host path,
// normalised ("." and ".." taken out, no trailing separator); a relative one stays relative to the current
// directory. The folder behind a drive letter is created when a path first names it.
std::string HostPath(const AnsiString& winPath);
// The same, telling as well when the name is missing from a folder that exists: no entry of the name as
// written and none differing from it only in case (a stat of the host name would find nothing either).
std::string HostPath(const AnsiString& winPath, bool& Missing);

// The host file name a Windows path has when each of its names exists as written, as HostPath gives it then,
// without looking for the names on the disk (the folder behind a drive letter is made as HostPath makes it):
// for an open that tries the name as written first and resolves it with HostPath only when that is missing.
std::string HostPathAsWritten(const AnsiString& winPath);

// The Windows path ("Z:\..." form, CP932) for a host file name; a relative name is taken from the current
// directory.
AnsiString WinPath(const std::string& hostPath);

// Whether a Windows name keeps its spelling on the host: each of its characters exists in CP932 and has a host
// character that comes back as the same bytes. A byte CP932 lacks becomes '?' on the host, as '?' itself would,
// and a character CP932 spells twice (the NEC and IBM rows of some kanji) comes back in one spelling: a name
// that fails shares its host name with another.
bool KeepsSpellingOnHost(const AnsiString& Name);

// The host folder behind a drive letter (either case), without creating it.
std::string DriveRoot(char letter);

// How many folder listings the lookups of names differing in case have read so far in this process: a
// listing is kept and used again while its folder is unchanged.
std::uint64_t HostPathListingsRead();
