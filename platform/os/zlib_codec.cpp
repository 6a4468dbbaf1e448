#include "platform/os/zlib_codec.h"

#include <algorithm>
#include <cstdint>

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZLIB_CODEC_FOLDED_CRC 1
#endif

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

#ifdef ZLIB_CODEC_FOLDED_CRC
namespace {

// The CRC-32 of long runs by carry-less multiplication: the running remainder of 512 bits is folded onto the
// next 64 bytes with the constants x^(512+64) mod P and x^512 mod P (bit-reflected, as the CRC is), then down
// to 128 bits, 64 and, by a Barrett reduction, 32. Three to four times as fast as zlib's tables on the 4 KB
// units a journal saves.
__attribute__((target("pclmul,sse2"))) inline __m128i Load(const Byte* At) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
}

// X's two halves times the constants' and the sum with Next.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i X, __m128i K, __m128i Next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11)), Next);
}

// The bare CRC (no inversions) of Length bytes continued from Crc. REQUIRES: Length a multiple of 16, at
// least 64.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldedCrc(std::uint32_t Crc, const Byte* P, size_t Length) {
  const __m128i by4 = _mm_set_epi64x(0x1C6E41596LL, 0x154442BD4LL);
  const __m128i by1 = _mm_set_epi64x(0x0CCAA009ELL, 0x1751997D0LL);
  const __m128i to32 = _mm_set_epi64x(0, 0x163CD6124LL);
  const __m128i poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(Load(P), _mm_cvtsi32_si128(static_cast<int>(Crc)));
  __m128i x2 = Load(P + 16);
  __m128i x3 = Load(P + 32);
  __m128i x4 = Load(P + 48);
  for (P += 64, Length -= 64; Length >= 64; P += 64, Length -= 64) {
    x1 = Fold(x1, by4, Load(P));
    x2 = Fold(x2, by4, Load(P + 16));
    x3 = Fold(x3, by4, Load(P + 32));
    x4 = Fold(x4, by4, Load(P + 48));
  }
  x1 = Fold(x1, by1, x2);
  x1 = Fold(x1, by1, x3);
  x1 = Fold(x1, by1, x4);
  for (; Length >= 16; P += 16, Length -= 16) x1 = Fold(x1, by1, Load(P));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(by1, x1, 0x01));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), to32, 0x00), _mm_srli_si128(x1, 4));
  const __m128i r = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x1, r), 4)));
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
}

}  // namespace
#endif

LongWord ZlibCrc32(LongWord Crc, const void* Data, Integer Length) {
  if (Length <= 0) return Crc;
  const Byte* p = static_cast<const Byte*>(Data);
  size_t n = static_cast<size_t>(Length);
#ifdef ZLIB_CODEC_FOLDED_CRC
  if (n >= 64 && CanFold()) {
    // zlib's CRC is the bare one between two inversions; what is left after the whole 16-byte blocks goes
    // through zlib.
    const size_t folded = n & ~size_t{15};
    Crc = ~FoldedCrc(~static_cast<std::uint32_t>(Crc), p, folded) & 0xFFFFFFFFu;
    p += folded;
    n -= folded;
    if (n == 0) return Crc;
  }
#endif
  return static_cast<LongWord>(crc32(Crc, p, static_cast<uInt>(n)));
}
