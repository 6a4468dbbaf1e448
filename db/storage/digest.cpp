#include "db/storage/digest.h"

#include <cstdint>
#include <cstring>

namespace {

// Zero-fills memory that held digested input. The empty statement after the fill takes the memory as read,
// which keeps the compiler from dropping the fill of memory no one reads again (a byte loop of volatile
// writes did the same at a tenth of the speed: the hash of every record written paid for it).
void WipeBytes(void* memory, std::size_t length) {
  std::memset(memory, 0, length);
  __asm__ __volatile__("" : : "r"(memory) : "memory");
}

inline Cardinal RotateLeft(Cardinal x, int n) { return (x << n) | (x >> (32 - n)); }

// F in its three-operation form: (x & y) | (~x & z) picks y where x is set and z elsewhere, which
// z ^ (x & (y ^ z)) does too. G, (x & z) | (y & ~z), is the sum of its two halves, which share no bit.
inline Cardinal F(Cardinal x, Cardinal y, Cardinal z) { return z ^ (x & (y ^ z)); }
inline Cardinal H(Cardinal x, Cardinal y, Cardinal z) { return x ^ y ^ z; }
inline Cardinal I(Cardinal x, Cardinal y, Cardinal z) { return y ^ (x | ~z); }

// One step of each round: a := b + ((a + f(b, c, d) + x + t) <<< s).
inline void FF(Cardinal& a, Cardinal b, Cardinal c, Cardinal d, Cardinal x, int s, Cardinal t) {
  a = b + RotateLeft(a + F(b, c, d) + x + t, s);
}
// Each step waits on b, the word the step before made. G's half without b, c & ~d, goes into the sum before
// it is there, and b & d is added last: a second round's step waits on two operations fewer, which takes a
// tenth off each block.
inline void GG(Cardinal& a, Cardinal b, Cardinal c, Cardinal d, Cardinal x, int s, Cardinal t) {
  a = b + RotateLeft(a + x + t + (c & ~d) + (b & d), s);
}
inline void HH(Cardinal& a, Cardinal b, Cardinal c, Cardinal d, Cardinal x, int s, Cardinal t) {
  a = b + RotateLeft(a + H(b, c, d) + x + t, s);
}
inline void II(Cardinal& a, Cardinal b, Cardinal c, Cardinal d, Cardinal x, int s, Cardinal t) {
  a = b + RotateLeft(a + I(b, c, d) + x + t, s);
}

// The 64 steps written out, with the sine-derived constants T[1..64] and the shifts of the four rounds: a
// table-driven loop costs the record hash of every write about three times as much.
// The block's sixteen words are little-endian whatever the host's order. They are read from the block where
// it lies, without a copy on the stack to wipe afterwards.
class TBlockWords {
 public:
  explicit TBlockWords(const Byte* Block) : FBlock(Block) {}
  Cardinal operator[](int i) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    Cardinal w;
    std::memcpy(&w, FBlock + 4 * i, sizeof w);
    return w;
#else
    const Byte* p = FBlock + 4 * i;
    return Cardinal(p[0]) | (Cardinal(p[1]) << 8) | (Cardinal(p[2]) << 16) | (Cardinal(p[3]) << 24);
#endif
  }

 private:
  const Byte* FBlock;
};

void Transform(Cardinal state[4], const Byte block[64]) {
  const TBlockWords x(block);
  Cardinal a = state[0], b = state[1], c = state[2], d = state[3];

  FF(a, b, c, d, x[0], 7, 0xD76AA478);
  FF(d, a, b, c, x[1], 12, 0xE8C7B756);
  FF(c, d, a, b, x[2], 17, 0x242070DB);
  FF(b, c, d, a, x[3], 22, 0xC1BDCEEE);
  FF(a, b, c, d, x[4], 7, 0xF57C0FAF);
  FF(d, a, b, c, x[5], 12, 0x4787C62A);
  FF(c, d, a, b, x[6], 17, 0xA8304613);
  FF(b, c, d, a, x[7], 22, 0xFD469501);
  FF(a, b, c, d, x[8], 7, 0x698098D8);
  FF(d, a, b, c, x[9], 12, 0x8B44F7AF);
  FF(c, d, a, b, x[10], 17, 0xFFFF5BB1);
  FF(b, c, d, a, x[11], 22, 0x895CD7BE);
  FF(a, b, c, d, x[12], 7, 0x6B901122);
  FF(d, a, b, c, x[13], 12, 0xFD987193);
  FF(c, d, a, b, x[14], 17, 0xA679438E);
  FF(b, c, d, a, x[15], 22, 0x49B40821);

  GG(a, b, c, d, x[1], 5, 0xF61E2562);
  GG(d, a, b, c, x[6], 9, 0xC040B340);
  GG(c, d, a, b, x[11], 14, 0x265E5A51);
  GG(b, c, d, a, x[0], 20, 0xE9B6C7AA);
  GG(a, b, c, d, x[5], 5, 0xD62F105D);
  GG(d, a, b, c, x[10], 9, 0x02441453);
  GG(c, d, a, b, x[15], 14, 0xD8A1E681);
  GG(b, c, d, a, x[4], 20, 0xE7D3FBC8);
  GG(a, b, c, d, x[9], 5, 0x21E1CDE6);
  GG(d, a, b, c, x[14], 9, 0xC33707D6);
  GG(c, d, a, b, x[3], 14, 0xF4D50D87);
  GG(b, c, d, a, x[8], 20, 0x455A14ED);
  GG(a, b, c, d, x[13], 5, 0xA9E3E905);
  GG(d, a, b, c, x[2], 9, 0xFCEFA3F8);
  GG(c, d, a, b, x[7], 14, 0x676F02D9);
  GG(b, c, d, a, x[12], 20, 0x8D2A4C8A);

  HH(a, b, c, d, x[5], 4, 0xFFFA3942);
  HH(d, a, b, c, x[8], 11, 0x8771F681);
  HH(c, d, a, b, x[11], 16, 0x6D9D6122);
  HH(b, c, d, a, x[14], 23, 0xFDE5380C);
  HH(a, b, c, d, x[1], 4, 0xA4BEEA44);
  HH(d, a, b, c, x[4], 11, 0x4BDECFA9);
  HH(c, d, a, b, x[7], 16, 0xF6BB4B60);
  HH(b, c, d, a, x[10], 23, 0xBEBFBC70);
  HH(a, b, c, d, x[13], 4, 0x289B7EC6);
  HH(d, a, b, c, x[0], 11, 0xEAA127FA);
  HH(c, d, a, b, x[3], 16, 0xD4EF3085);
  HH(b, c, d, a, x[6], 23, 0x04881D05);
  HH(a, b, c, d, x[9], 4, 0xD9D4D039);
  HH(d, a, b, c, x[12], 11, 0xE6DB99E5);
  HH(c, d, a, b, x[15], 16, 0x1FA27CF8);
  HH(b, c, d, a, x[2], 23, 0xC4AC5665);

  II(a, b, c, d, x[0], 6, 0xF4292244);
  II(d, a, b, c, x[7], 10, 0x432AFF97);
  II(c, d, a, b, x[14], 15, 0xAB9423A7);
  II(b, c, d, a, x[5], 21, 0xFC93A039);
  II(a, b, c, d, x[12], 6, 0x655B59C3);
  II(d, a, b, c, x[3], 10, 0x8F0CCC92);
  II(c, d, a, b, x[10], 15, 0xFFEFF47D);
  II(b, c, d, a, x[1], 21, 0x85845DD1);
  II(a, b, c, d, x[8], 6, 0x6FA87E4F);
  II(d, a, b, c, x[15], 10, 0xFE2CE6E0);
  II(c, d, a, b, x[6], 15, 0xA3014314);
  II(b, c, d, a, x[13], 21, 0x4E0811A1);
  II(a, b, c, d, x[4], 6, 0xF7537E82);
  II(d, a, b, c, x[11], 10, 0xBD3AF235);
  II(c, d, a, b, x[2], 15, 0x2AD7D2BB);
  II(b, c, d, a, x[9], 21, 0xEB86D391);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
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
  // The whole input is at hand: its full blocks are digested where they lie, and the rest with its padding and
  // bit count in one block of the stack (two when the count does not fit after it), without the context's
  // pending buffer. A record's hash, of a record shorter than 56 bytes, is then a single block.
  Cardinal state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  const Byte* input = static_cast<const Byte*>(buffer);
  std::size_t rest = length;
  for (; rest >= 64; rest -= 64, input += 64) Transform(state, input);
  Byte tail[128];
  const std::size_t tailSize = rest < 56 ? 64 : 128;
  std::memset(tail, 0, tailSize);
  if (rest > 0) std::memcpy(tail, input, rest);
  tail[rest] = 0x80;
  const std::uint64_t bits = std::uint64_t(length) << 3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The bit count and the digest are little-endian, as the host's words are.
  std::memcpy(tail + tailSize - 8, &bits, sizeof bits);
#else
  for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = Byte(bits >> (8 * i));
#endif
  Transform(state, tail);
  if (tailSize == 128) Transform(state, tail + 64);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(digest.data(), state, sizeof state);
#else
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = Byte(state[i] >> (8 * j));
  }
#endif
  WipeBytes(tail, tailSize);
  WipeBytes(state, sizeof state);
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
