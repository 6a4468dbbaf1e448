// The zlib format (RFC 1950) of the engine's compressed BLOBs, backups and packets, over zlib. Pure functions;
// any thread may call them.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"

// Compresses Length bytes at Level 0..9 (other levels: the library default) into Out. False on failure.
bool ZlibCompress(const void* Data, Integer Length, Integer Level, std::vector<Byte>& Out);
// Decompresses one whole zlib stream into Out. False when the data is damaged or incomplete, has bytes after
// its end, or would give more than MaxLength bytes.
bool ZlibDecompress(const void* Data, Integer Length, Integer MaxLength, std::vector<Byte>& Out);
// The CRC-32 of zlib over Length bytes, continued from Crc (0 to start).
LongWord ZlibCrc32(LongWord Crc, const void* Data, Integer Length);
