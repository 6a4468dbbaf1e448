#include "platform/os/zlib_codec.h"

#include <algorithm>

#include <zlib.h>

bool ZlibCompress(const void* Data, Integer Length, Integer Level, std::vector<Byte>& Out) {
  if (Length < 0) return false;
  if (Level < 0 || Level > 9) Level = Z_DEFAULT_COMPRESSION;
  uLongf size = compressBound(static_cast<uLong>(Length));
  Out.assign(size, 0);
  if (compress2(Out.data(), &size, static_cast<const Bytef*>(Data), static_cast<uLong>(Length), Level) != Z_OK) {
    Out.clear();
    return false;
  }
  Out.resize(size);
  return true;
}

bool ZlibDecompress(const void* Data, Integer Length, Integer MaxLength, std::vector<Byte>& Out) {
  Out.clear();
  if (Length < 0 || MaxLength < 0) return false;
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return false;
  s.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(Data));
  s.avail_in = static_cast<uInt>(Length);
  // The output grows as the stream unpacks, up to one byte beyond the limit (which tells a result that is too
  // long from one that fits exactly), so a generous limit costs nothing for a small result.
  const size_t limit = static_cast<size_t>(MaxLength) + 1;
  size_t produced = 0;
  int r = Z_OK;
  Out.resize(std::min(limit, std::max<size_t>(size_t(65536), size_t(Length) * 4)));
  for (;;) {
    s.next_out = Out.data() + produced;
    s.avail_out = static_cast<uInt>(Out.size() - produced);
    r = inflate(&s, Z_FINISH);
    produced = Out.size() - s.avail_out;
    if ((r != Z_OK && r != Z_BUF_ERROR) || s.avail_out != 0 || Out.size() >= limit) break;
    Out.resize(std::min(limit, Out.size() * 2));
  }
  const bool whole = r == Z_STREAM_END && s.avail_in == 0 && produced <= static_cast<size_t>(MaxLength);
  inflateEnd(&s);
  if (!whole) {
    Out.clear();
    return false;
  }
  Out.resize(produced);
  return true;
}

LongWord ZlibCrc32(LongWord Crc, const void* Data, Integer Length) {
  if (Length <= 0) return Crc;
  return static_cast<LongWord>(crc32(Crc, static_cast<const Bytef*>(Data), static_cast<uInt>(Length)));
}
