#include "db/storage/digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Hex(const TMD5Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (Byte b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// OpenSSL's MD5, an implementation independent of ours.
TMD5Digest OracleDigest(const std::vector<Byte>& data) {
  TMD5Digest digest{};
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr), 1);
  EXPECT_EQ(size, 16u);
  return digest;
}

std::vector<Byte> RandomBytes(std::mt19937& random, std::size_t length) {
  std::vector<Byte> data(length);
  for (Byte& b : data) b = Byte(random());
  return data;
}

// The test suite of RFC 1321. The hex strings are the digest bytes in order, so a state word written high byte
// first, or input words read big-endian, fails every case.
TEST(DigestTest, MatchesTheRfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hex(MD5DigestOfText(c.text)), c.digest);
    TMD5Digest digest;
    MD5DigestOfBuffer(c.text, std::strlen(c.text), digest);
    EXPECT_EQ(Hex(digest), c.digest);
  }
}

TEST(DigestTest, FirstStateWordIsStoredLowByteFirst) {
  // A = 0xD98C1DD4 after the empty message: the digest opens with D4 1D 8C D9.
  const TMD5Digest digest = MD5DigestOfText("");
  const Cardinal a = Cardinal(digest[0]) | Cardinal(digest[1]) << 8 | Cardinal(digest[2]) << 16 |
                     Cardinal(digest[3]) << 24;
  EXPECT_EQ(a, 0xD98C1DD4u);
}

TEST(DigestTest, AgreesWithAnIndependentMd5OverRandomLengths) {
  // The lengths around 56 and 64 decide whether the bit count fits the last block or needs one more.
  std::vector<std::size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100000};
  // Every length up to three blocks: each puts the padding and the bit count at another place of the last one.
  for (std::size_t length = 2; length < 192; ++length) lengths.push_back(length);
  std::mt19937 random(20240611);
  for (int i = 0; i < 200; ++i) lengths.push_back(random() % 4096);
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::vector<Byte> data = RandomBytes(random, length);
    TMD5Digest digest;
    MD5DigestOfBuffer(data.data(), data.size(), digest);
    EXPECT_EQ(Hex(digest), Hex(OracleDigest(data)));
  }
}

TEST(DigestTest, InputFedInPiecesGivesTheDigestOfTheWhole) {
  // Every split point of a buffer of several blocks: a fault in carrying pending input shows at some split.
  std::mt19937 random(7);
  const std::vector<Byte> data = RandomBytes(random, 200);
  const TMD5Digest expected = OracleDigest(data);
  for (std::size_t first = 0; first <= data.size(); ++first) {
    for (std::size_t second : {std::size_t(0), std::size_t(1), std::size_t(64)}) {
      if (first + second > data.size()) continue;
      SCOPED_TRACE(testing::Message() << first << "+" << second);
      TMD5Context context;
      MD5Init(context);
      MD5Update(context, data.data(), first);
      MD5Update(context, data.data() + first, second);
      MD5Update(context, data.data() + first + second, data.size() - first - second);
      TMD5Digest digest;
      MD5Final(context, digest);
      EXPECT_EQ(Hex(digest), Hex(expected));
    }
  }
}

TEST(DigestTest, TextDigestCoversEveryByteIncludingZeros) {
  // A text is its bytes: neither a zero byte nor a length prefix changes what is digested.
  const std::string text("a\0b", 3);
  EXPECT_EQ(Hex(MD5DigestOfText(text)), Hex(OracleDigest({'a', 0, 'b'})));
  // Japanese text is digested as its CP932 bytes.
  EXPECT_EQ(Hex(MD5DigestOfText("表")), Hex(OracleDigest({0x95, 0x5C})));
}

TEST(DigestTest, FinalLeavesNoTraceOfTheInputInTheContext) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, "secret password", 15);
  TMD5Digest digest;
  MD5Final(context, digest);
  const Byte* bytes = reinterpret_cast<const Byte*>(&context);
  for (std::size_t i = 0; i < sizeof context; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bytes[i], 0);
  }
}

TEST(DigestTest, SameDigestComparesAllSixteenBytes) {
  const TMD5Digest base = MD5DigestOfText("abc");
  for (int i = 0; i < kDigestSize; ++i) {
    SCOPED_TRACE(i);
    TMD5Digest other = base;
    other[i] ^= 0x01;
    EXPECT_FALSE(SameDigest(base, other));
    EXPECT_FALSE(SameDigest(base.data(), other.data()));
  }
  const TMD5Digest copy = base;
  EXPECT_TRUE(SameDigest(base, copy));
}

TEST(DigestTest, XorBytesWorksInPlace) {
  Byte data[4] = {0x00, 0xFF, 0x5A, 0x81};
  const Byte key[4] = {0xFF, 0xFF, 0xA5, 0x01};
  XorBytes(data, key, data, 4);
  const Byte expected[4] = {0xFF, 0x00, 0xFF, 0x80};
  EXPECT_EQ(std::memcmp(data, expected, 4), 0);
}

}  // namespace
