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

}  // namespace
