#include "platform/os/zlib_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<Byte> Sample(size_t Size) {
  std::vector<Byte> out(Size);
  for (size_t i = 0; i < Size; ++i) out[i] = static_cast<Byte>((i * 31) ^ (i >> 9));
  return out;
}

// The limit holds exactly, however far past the first output room the result runs, and damaged or cut
// streams are refused.
TEST(ZlibCodecTest, DecompressKeepsToTheLimitAndRefusesDamagedStreams) {
  std::vector<Byte> large = Sample(3 * 1024 * 1024 + 5);
  std::vector<Byte> zeros(2 * 1024 * 1024, 0);
  std::vector<Byte> small = Sample(10);
  std::vector<Byte> packedLarge, packedZeros, packedSmall;
  ASSERT_TRUE(ZlibCompress(large.data(), Integer(large.size()), 6, packedLarge));
  ASSERT_TRUE(ZlibCompress(zeros.data(), Integer(zeros.size()), 9, packedZeros));
  ASSERT_TRUE(ZlibCompress(small.data(), Integer(small.size()), 1, packedSmall));
  std::vector<Byte> cut(packedLarge.begin(), packedLarge.begin() + packedLarge.size() / 2);
  std::vector<Byte> damaged = packedSmall;
  damaged[3] ^= 0xFF;
  std::vector<Byte> trailing = packedSmall;
  trailing.push_back(0);
  struct TCase {
    const char* Name;
    const std::vector<Byte>& Packed;
    Integer MaxLength;
    const std::vector<Byte>* Expected;  // nullptr: refused
  };
  const TCase cases[] = {
      {"large at its exact size", packedLarge, Integer(large.size()), &large},
      {"large one byte over the limit", packedLarge, Integer(large.size()) - 1, nullptr},
      {"zeros under a generous limit", packedZeros, 1 << 30, &zeros},
      {"zeros far over the limit", packedZeros, 65536, nullptr},
      {"small under a generous limit", packedSmall, 1 << 30, &small},
      {"cut stream", cut, 1 << 30, nullptr},
      {"damaged stream", damaged, 1 << 30, nullptr},
      {"bytes after the end", trailing, 1 << 30, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<Byte> out;
    EXPECT_EQ(c.Expected != nullptr, ZlibDecompress(c.Packed.data(), Integer(c.Packed.size()), c.MaxLength, out));
    if (c.Expected) {
      EXPECT_TRUE(out == *c.Expected);
    } else {
      EXPECT_TRUE(out.empty());
    }
    // The room made follows the result, not the limit.
    EXPECT_LE(out.capacity(), size_t(8) * 1024 * 1024);
  }
}

// The CRC-32 a journal checks its entries with, against the bit-by-bit definition (reflected polynomial
// 0xEDB88320 between two inversions): every length up to a few blocks of the folded long-run path, at every
// start within a word, whole pages, and runs continued from the CRC of what came before.
TEST(ZlibCodecTest, Crc32IsTheBitwiseCrcAtEveryLengthAndStart) {
  auto bitwise = [](LongWord crc, const Byte* p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  const std::string check = "123456789";
  EXPECT_EQ(0xCBF43926u, ZlibCrc32(0, check.data(), Integer(check.size())));
  const std::vector<Byte> data = Sample(70000);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t n = 0; n <= 300; ++n) {
      SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(n));
      ASSERT_EQ(bitwise(0x1234567u * LongWord(n), data.data() + start, n),
                ZlibCrc32(0x1234567u * LongWord(n), data.data() + start, Integer(n)));
    }
  }
  for (size_t n : {size_t(4096), size_t(4096 + 20), size_t(65536 + 13)}) {
    SCOPED_TRACE(n);
    const LongWord whole = ZlibCrc32(0, data.data() + 3, Integer(n));
    EXPECT_EQ(bitwise(0, data.data() + 3, n), whole);
    const LongWord head = ZlibCrc32(0, data.data() + 3, 100);
    EXPECT_EQ(whole, ZlibCrc32(head, data.data() + 103, Integer(n - 100)));
  }
  EXPECT_EQ(0x5A5Au, ZlibCrc32(0x5A5Au, data.data(), 0));
}

}  // namespace
