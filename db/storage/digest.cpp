#include "db/storage/digest.h"

#include <cstring>

namespace {

// Zero-fills memory that held digested input; the volatile writes keep the compiler from dropping them.
void WipeBytes(void* memory, std::size_t length) {
  volatile Byte* p = static_cast<volatile Byte*>(memory);
  while (length-- > 0) *p++ = 0;
}

inline Cardinal RotateLeft(Cardinal x, int n) { return (x << n) | (x >> (32 - n)); }

inline Cardinal F(Cardinal x, Cardinal y, Cardinal z) { return (x & y) | (~x & z); }
inline Cardinal G(Cardinal x, Cardinal y, Cardinal z) { return (x & z) | (y & ~z); }
inline Cardinal H(Cardinal x, Cardinal y, Cardinal z) { return x ^ y ^ z; }
inline Cardinal I(Cardinal x, Cardinal y, Cardinal z) { return y ^ (x | ~z); }

// The sine-derived constants T[1..64] and the shift amounts of the four rounds.
const Cardinal kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(Cardinal state[4], const Byte block[64]) {
  // The block's sixteen words are little-endian whatever the host's order.
  Cardinal x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = Cardinal(block[4 * i]) | (Cardinal(block[4 * i + 1]) << 8) | (Cardinal(block[4 * i + 2]) << 16) |
           (Cardinal(block[4 * i + 3]) << 24);
  }
  Cardinal a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    Cardinal f;
    int k;
    switch (round) {
      case 0: f = F(b, c, d); k = step; break;
      case 1: f = G(b, c, d); k = (1 + 5 * step) % 16; break;
      case 2: f = H(b, c, d); k = (5 + 3 * step) % 16; break;
      default: f = I(b, c, d); k = (7 * step) % 16; break;
    }
    const Cardinal rotated = b + RotateLeft(a + f + x[k] + kT[step], kShift[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  WipeBytes(x, sizeof x);
}

}  // namespace

void MD5Init(TMD5Context& context) {
  context.State[0] = 0x67452301;
  context.State[1] = 0xEFCDAB89;
  context.State[2] = 0x98BADCFE;
  context.State[3] = 0x10325476;
  context.Count[0] = 0;
  context.Count[1] = 0;
  std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Update(TMD5Context& context, const void* buffer, std::size_t length) {
  if (length == 0) return;
  const Byte* input = static_cast<const Byte*>(buffer);
  std::size_t pending = (context.Count[0] >> 3) & 0x3F;

  // The bit count is 64 bits kept as two words; a length may carry into the high word more than once.
  const std::uint64_t bits = (std::uint64_t(context.Count[1]) << 32 | context.Count[0]) +
                             (std::uint64_t(length) << 3);
  context.Count[0] = Cardinal(bits);
  context.Count[1] = Cardinal(bits >> 32);

  if (pending > 0) {
    const std::size_t room = 64 - pending;
    if (length < room) {
      std::memcpy(context.Buffer + pending, input, length);
      return;
    }
    std::memcpy(context.Buffer + pending, input, room);
    Transform(context.State, context.Buffer);
    input += room;
    length -= room;
  }
  while (length >= 64) {
    Transform(context.State, input);
    input += 64;
    length -= 64;
  }
  if (length > 0) std::memcpy(context.Buffer, input, length);
}

void MD5Final(TMD5Context& context, TMD5Digest& digest) {
  Byte count[8];
  for (int i = 0; i < 4; ++i) {
    count[i] = Byte(context.Count[0] >> (8 * i));
    count[4 + i] = Byte(context.Count[1] >> (8 * i));
  }
  // One 0x80 byte, then zeros up to 56 bytes modulo 64, then the bit count as it stood before padding.
  static const Byte kPadding[64] = {0x80};
  const std::size_t pending = (context.Count[0] >> 3) & 0x3F;
  MD5Update(context, kPadding, pending < 56 ? 56 - pending : 120 - pending);
  MD5Update(context, count, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = Byte(context.State[i] >> (8 * j));
  }
  WipeBytes(&context, sizeof context);
}

void MD5DigestOfBuffer(const void* buffer, std::size_t length, TMD5Digest& digest) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, buffer, length);
  MD5Final(context, digest);
}

TMD5Digest MD5DigestOfText(const AnsiString& text) {
  TMD5Digest digest;
  MD5DigestOfBuffer(text.data(), text.size(), digest);
  return digest;
}

bool SameDigest(const void* a, const void* b) { return std::memcmp(a, b, kDigestSize) == 0; }

bool SameDigest(const TMD5Digest& a, const TMD5Digest& b) { return SameDigest(a.data(), b.data()); }

void XorBytes(const void* source, const void* key, void* dest, std::size_t count) {
  const Byte* s = static_cast<const Byte*>(source);
  const Byte* k = static_cast<const Byte*>(key);
  Byte* d = static_cast<Byte*>(dest);
  for (std::size_t i = 0; i < count; ++i) d[i] = Byte(s[i] ^ k[i]);
}
