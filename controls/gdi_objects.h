// Logical palettes and movable memory blocks as the picture routines pass them around: small numbered
// handles into one table per process, so a handle fits the places that keep it in a 32-bit field and a
// freed handle is never taken for a live one. Whoever creates a handle owns it until it is deleted or freed.
// Main thread only, as the pictures that use them.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/rtl/sys_types.h"

using HPALETTE = Cardinal;
using HGLOBAL = Cardinal;

struct TPaletteEntry {
  Byte peRed = 0;
  Byte peGreen = 0;
  Byte peBlue = 0;
  Byte peFlags = 0;
  bool operator==(const TPaletteEntry& o) const {
    return peRed == o.peRed && peGreen == o.peGreen && peBlue == o.peBlue && peFlags == o.peFlags;
  }
};

inline constexpr Word kPaletteVersion = 0x300;

// A new palette of the entries (at most 256); 0 when there are none or too many.
HPALETTE CreatePalette(const std::vector<TPaletteEntry>& Entries);
// The entries of a live palette; empty for 0 or a deleted handle.
std::vector<TPaletteEntry> GetPaletteEntries(HPALETTE Palette);
// A new palette with the same entries; 0 for 0 or a deleted handle.
HPALETTE CopyPalette(HPALETTE Palette);
// False for 0 or a handle already deleted.
bool DeletePalette(HPALETTE Palette);
// Palettes created and not yet deleted.
std::size_t LivePaletteCount();

inline constexpr Cardinal GMEM_MOVEABLE = 0x0002;
inline constexpr Cardinal GMEM_ZEROINIT = 0x0040;
inline constexpr Cardinal GMEM_DDESHARE = 0x2000;
inline constexpr Cardinal GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new zero-filled block; 0 when Bytes is above the allocation limit or the memory is not there.
HGLOBAL GlobalAlloc(Cardinal Flags, std::size_t Bytes);
// The block's bytes; nullptr for 0, a freed handle or an empty block. Locks nest.
void* GlobalLock(HGLOBAL Memory);
// False when the block is not locked any more.
bool GlobalUnlock(HGLOBAL Memory);
// 0 for a block freed (and for 0); the handle itself when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL Memory);
// 0 for 0 or a freed handle.
std::size_t GlobalSize(HGLOBAL Memory);
std::size_t LiveGlobalCount();
// The largest block GlobalAlloc hands out (256 MB unless set): a request above it fails as a machine
// without that memory would.
std::size_t GlobalAllocLimit();
void SetGlobalAllocLimit(std::size_t Bytes);
