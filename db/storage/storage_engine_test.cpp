/*
 * Tests the limits, the installed-engine pointer, the cipher path and compression. Apart from the
 * limits test, which calls ComputeStorageLimits directly, each test builds its own
 * TDefaultStorageEngine, so changed settings and ciphers do not reach the shared built-in one.
 * Only the installation test changes the process-wide pointer, and it puts nullptr back. Buffer
 * handling is checked first with a toy cipher that exposes chaining and resets, then with the real
 * Blowfish routines.
 */
#include "db/storage/storage_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/storage/cipher.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_file_table.h"

namespace {

TEST(StorageLimitsTest, LockLayoutFollowsLargeFileSupport) {
  const TStorageLimits small = ComputeStorageLimits(false);
  EXPECT_EQ(4000000000LL, small.MaxFileSize);
  EXPECT_EQ(200000000u, small.MaxRecordCount);
  EXPECT_EQ(0xFFFFFFFFLL, small.LockRegionTop);
  // 0xFFFFFFFF - 0xFFFF; taking off 4096 (0x1000) more gives the 0xFFFEF000 expected of both tops
  // below.
  EXPECT_EQ(0xFFFF0000LL, small.TransLockTop);
  EXPECT_EQ(0xFFFEF000LL, small.ReadLockTop);
  EXPECT_EQ(0xFFFEF000LL, small.TableSlotLockTop);
  EXPECT_EQ(0xFFFFFFFFLL - 200000000LL, small.SemaphoreTop);
  // 4096 slots times 65535, a fixed initialiser that does not depend on the large-file flag.
  EXPECT_EQ(268431360LL, small.AllTablesReadLockAreaSize);
  const TStorageLimits large = ComputeStorageLimits(true);
  EXPECT_EQ(128000000000LL, large.MaxFileSize);
  EXPECT_EQ(1000000000u, large.MaxRecordCount);
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, large.LockRegionTop);
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL - 65535, large.TransLockTop);
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL - 1000000000LL, large.SemaphoreTop);
}

TEST(StorageEngineTest, TheInstalledEngineIsTheOneEveryoneReaches) {
  TDefaultStorageEngine mine;
  // Taken before installing, so this is the built-in engine only if no earlier test left another
  // one installed.
  TStorageEngine* builtIn = &StorageEngine();
  SetStorageEngine(&mine);
  EXPECT_EQ(&mine, &StorageEngine());
  // Has to come before the end of the scope, where mine is destroyed; otherwise later callers
  // would reach a dead object.
  SetStorageEngine(nullptr);
  EXPECT_EQ(builtIn, &StorageEngine());
  EXPECT_EQ("rovada.lck", StorageEngine().Settings().LockFileName);
  EXPECT_FALSE(StorageEngine().IsWindows95());
}

TEST(StorageEngineTest, ChangedSettingsRecomputeTheLimits) {
  TDefaultStorageEngine engine;
  // Settings() gives a const reference, so the change is made on a copy and takes effect only
  // through SetSettings, which also recomputes the limits.
  TStorageSettings s = engine.Settings();
  s.LargeFileSupport = true;
  engine.SetSettings(s);
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, engine.Limits().LockRegionTop);
}

TEST(StorageEngineTest, BuffersAreCipheredInWholeBlocksWithAFreshChainEachTime) {
  TDefaultStorageEngine engine;
  int resets = 0;
  // A toy chained cipher: each block is XORed with a running byte, so a chain left over would show.
  struct TToy {
    Byte chain = 0;
  } toy;
  engine.SetCipher(
      [](void* c, void* b) {
        auto* t = static_cast<TToy*>(c);
        // XOR undoes itself, so the decrypt routine is the same code. In a fresh chain an 'x'
        // (0x78) becomes 0x78 ^ 0x55 = 0x2D in the first block and 0x78 ^ 0x56 = 0x2E in the
        // second.
        for (int i = 0; i < 8; ++i) static_cast<Byte*>(b)[i] ^= static_cast<Byte>(0x55 + t->chain);
        ++t->chain;
      },
      [](void* c, void* b) {
        auto* t = static_cast<TToy*>(c);
        for (int i = 0; i < 8; ++i) static_cast<Byte*>(b)[i] ^= static_cast<Byte>(0x55 + t->chain);
        ++t->chain;
      },
      [&](void* c) {
        static_cast<TToy*>(c)->chain = 0;
        ++resets;
      });
  std::string a(20, 'x'), b(20, 'x');
  engine.EncryptBuffer(&toy, a.data(), 20);
  engine.EncryptBuffer(&toy, b.data(), 20);
  // Without the reset the second buffer would start at chain 2 and its first byte would be 0x78 ^
  // 0x57 = 0x2F instead of 0x2D.
  EXPECT_EQ(a, b) << "the second buffer must not continue the first one's chain";
  EXPECT_EQ(std::string(4, 'x'), a.substr(16)) << "the last length mod 8 bytes stay plain";
  EXPECT_NE(std::string(16, 'x'), a.substr(0, 16));
  engine.DecryptBuffer(&toy, a.data(), 20);
  EXPECT_EQ(std::string(20, 'x'), a);
  std::string shortBuffer = "abc";
  engine.EncryptBuffer(&toy, shortBuffer.data(), 3);
  EXPECT_EQ("abc", shortBuffer);
  // Two encryptions, one decryption and the 3-byte buffer, which holds no whole block yet still
  // resets the chain.
  EXPECT_EQ(4, resets);
}

TEST(StorageEngineTest, WithoutACipherNothingIsLeftPlainSilently) {
  TDefaultStorageEngine engine;
  // A nullptr makes each std::function empty, which the engine tests for before it uses the
  // context, so the null context below is never reached.
  engine.SetCipher(nullptr, nullptr, nullptr);
  std::string data(16, 'x');
  EXPECT_THROW(engine.EncryptBuffer(nullptr, data.data(), 16), EEngineError);
}

TEST(StorageEngineTest, TheDefaultCipherIsBlowfishUnitByUnitFromTheZeroIV) {
  TDefaultStorageEngine engine;
  TBlowfishContext context;
  BlowfishInitForPassword(context, "secret");
  std::string plain = "0123456789abcdefXYZ";  // two blocks and a 3-byte tail
  std::string viaEngine = plain;
  engine.EncryptBuffer(&context, viaEngine.data(), static_cast<Integer>(viaEngine.size()));
  // The same unit by hand: block 1 = E(P1), block 2 = E(P2 xor C1), the tail left plain.
  std::string byHand = plain;
  // With a zero IV the first block is XORed with nothing but zeros, so plain E(P1) already equals
  // the CBC result.
  BlowfishEncryptBlock(context, byHand.data(), byHand.data());
  for (int i = 0; i < 8; ++i) byHand[8 + i] = static_cast<char>(byHand[8 + i] ^ byHand[i]);
  BlowfishEncryptBlock(context, byHand.data() + 8, byHand.data() + 8);
  EXPECT_EQ(byHand, viaEngine);
  std::string again = plain;
  engine.EncryptBuffer(&context, again.data(), static_cast<Integer>(again.size()));
  EXPECT_EQ(viaEngine, again) << "each unit starts a fresh chain";
  // Decryption uses the same context straight after encrypting, so it too depends on the chain
  // having gone back to the zero IV.
  engine.DecryptBuffer(&context, again.data(), static_cast<Integer>(again.size()));
  EXPECT_EQ(plain, again);
}

TEST(StorageEngineTest, CompressionRoundTripsAndRefusesDamagedOrOversizedData) {
  TDefaultStorageEngine engine;
  const std::string text(5000, 'a');
  std::vector<Byte> packed, unpacked;
  engine.DoCompress(text.data(), static_cast<Integer>(text.size()), packed, 6);
  EXPECT_LT(packed.size(), text.size());
  // The limit equals the exact size, which shows that it is inclusive; the first case below lowers
  // it by one byte to 4999 and must fail.
  engine.DoDecompress(packed.data(), static_cast<Integer>(packed.size()), unpacked, 5000);
  EXPECT_EQ(text, std::string(unpacked.begin(), unpacked.end()));
  // Each case fails for a different reason, yet all must surface as the same engine error.
  struct Case {
    const char* name;
    std::vector<Byte> data;
    Integer max;
  } cases[] = {
      {"more than the caller allows", packed, 4999},
      {"cut short", std::vector<Byte>(packed.begin(), packed.end() - 3), 5000},
      {"not zlib at all", std::vector<Byte>{1, 2, 3, 4, 5}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A try block rather than EXPECT_THROW, because the error code is checked as well. ADD_FAILURE
    // is not fatal, so the remaining cases still run.
    try {
      engine.DoDecompress(c.data.data(), static_cast<Integer>(c.data.size()), unpacked, c.max);
      ADD_FAILURE() << "no error";
    } catch (const EEngineError& e) {
      EXPECT_EQ(15002, e.ErrorCode());
    }
  }
}

}  // namespace
