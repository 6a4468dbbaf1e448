/*
 * Keeps palettes and memory blocks in two process-wide maps keyed by handle, with one counter
 * numbering both. Creating stores an entry, the other calls look it up, and deleting or freeing
 * erases it, so an unknown handle is simply not found. There is no locking of the maps between
 * threads.
 */
#include "controls/gdi_objects.h"

#include <map>
#include <new>

namespace {

struct TGlobalBlock {
  std::vector<Byte> Bytes;
  int Locks = 0;
};

// Handles start high so that a small number left in a field by mistake is not a live object.
Cardinal gNextHandle = 0x1000;
std::map<HPALETTE, std::vector<TPaletteEntry>> gPalettes;
std::map<HGLOBAL, TGlobalBlock> gBlocks;
std::size_t gAllocLimit = std::size_t{256} << 20;

// Skips 0, which callers read as failure: the first handle is 0x1001, and after 0xFFFFFFFF comes
// 0x1000.
Cardinal NextHandle() {
  if (++gNextHandle == 0) gNextHandle = 0x1000;
  return gNextHandle;
}

}  // namespace

HPALETTE CreatePalette(const std::vector<TPaletteEntry>& Entries) {
  if (Entries.empty() || Entries.size() > 256) return 0;
  const HPALETTE h = NextHandle();
  gPalettes[h] = Entries;
  return h;
}

std::vector<TPaletteEntry> GetPaletteEntries(HPALETTE Palette) {
  const auto it = gPalettes.find(Palette);
  return it == gPalettes.end() ? std::vector<TPaletteEntry>() : it->second;
}

HPALETTE CopyPalette(HPALETTE Palette) {
  const auto it = gPalettes.find(Palette);
  return it == gPalettes.end() ? 0 : CreatePalette(it->second);
}

bool DeletePalette(HPALETTE Palette) { return gPalettes.erase(Palette) > 0; }

std::size_t LivePaletteCount() { return gPalettes.size(); }

HGLOBAL GlobalAlloc(Cardinal /*Flags*/, std::size_t Bytes) {
  if (Bytes > gAllocLimit) return 0;
  // The memory is obtained before a handle is taken, so a failed allocation leaves no entry
  // behind.
  TGlobalBlock block;
  try {
    block.Bytes.assign(Bytes, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const HGLOBAL h = NextHandle();
  gBlocks[h] = std::move(block);
  return h;
}

void* GlobalLock(HGLOBAL Memory) {
  const auto it = gBlocks.find(Memory);
  if (it == gBlocks.end() || it->second.Bytes.empty()) return nullptr;
  // Counted only when a pointer is returned, so a failed lock needs no unlock. Map entries stay in
  // place, so the pointer holds until the block is freed.
  ++it->second.Locks;
  return it->second.Bytes.data();
}

bool GlobalUnlock(HGLOBAL Memory) {
  const auto it = gBlocks.find(Memory);
  if (it == gBlocks.end() || it->second.Locks == 0) return false;
  // After two locks the first unlock returns true and the second false.
  return --it->second.Locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL Memory) {
  if (Memory == 0) return 0;
  return gBlocks.erase(Memory) > 0 ? 0 : Memory;
}

std::size_t GlobalSize(HGLOBAL Memory) {
  const auto it = gBlocks.find(Memory);
  return it == gBlocks.end() ? 0 : it->second.Bytes.size();
}

std::size_t LiveGlobalCount() { return gBlocks.size(); }

std::size_t GlobalAllocLimit() { return gAllocLimit; }

void SetGlobalAllocLimit(std::size_t Bytes) { gAllocLimit = Bytes; }
