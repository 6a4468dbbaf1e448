// The week package's cabinet: packing a package folder into one MSZIP cabinet file and unpacking a received
// one. Names are CP932 Windows paths. Failures raise ECabinetError (platform/cab/cabinet.h) with a message
// naming the file, which the application's handler shows.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

// Creates the cabinet's folder when missing, deletes an existing cabinet of that name, and writes a new
// cabinet holding every file of folder (the mask "*").
void CabPack(const AnsiString& cabinet, const AnsiString& folder);

// Extracts every file of the cabinet into folder. Only bare file names are written: an entry named with a
// path, a drive, ".." or a device name is skipped and its name returned (nothing is written outside folder).
std::vector<AnsiString> CabUnpack(const AnsiString& cabinet, const AnsiString& folder);

// Mode 1 packs (CabPack), mode 2 unpacks (CabUnpack), any other mode does nothing; always true.
bool CabPackUnpack(Integer mode, const AnsiString& cabinet, const AnsiString& folder);
