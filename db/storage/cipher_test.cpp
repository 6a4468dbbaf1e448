#include "db/storage/cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<Byte> FromHex(const std::string& hex) {
  std::vector<Byte> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(Byte(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(const Byte* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string ToHex(const std::vector<Byte>& bytes) { return ToHex(bytes.data(), bytes.size()); }

TBlowfishContext KeyedContext(const std::vector<Byte>& key, const Byte* iv = nullptr) {
  TBlowfishContext context;
  BlowfishInit(context, key.data(), Integer(key.size()), iv);
  return context;
}

// The published Blowfish reference set (8-byte keys, ECB). Key, plain and cipher are byte strings, so halves
// read or written low byte first fail here.
TEST(CipherTest, SingleBlockMatchesThePublishedReferenceVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case kCases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
      {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
      {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
      {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
      {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
      {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
      {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
      {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
      {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
      {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
      {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
      {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
      {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
      {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
      {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
      {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
      {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
      {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
      {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
      {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
      {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
      {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.plain);
    const TBlowfishContext context = KeyedContext(FromHex(c.key));
    std::vector<Byte> block = FromHex(c.plain);
    BlowfishEncryptBlock(context, block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher);
    BlowfishDecryptBlock(context, block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.plain);
  }
}

// The published set for keys of 1 to 24 bytes (prefixes of one key, one plain block): a key shorter than 72
// bytes is cycled over the P-array.
TEST(CipherTest, KeysOfEveryLengthAreCycledOverThePArray) {
  const std::vector<Byte> full_key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const char* kCiphers[24] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  for (int length = 1; length <= 24; ++length) {
    SCOPED_TRACE(length);
    const TBlowfishContext context =
        KeyedContext(std::vector<Byte>(full_key.begin(), full_key.begin() + length));
    std::vector<Byte> block = FromHex("FEDCBA9876543210");
    BlowfishEncryptBlock(context, block.data(), block.data());
    EXPECT_EQ(ToHex(block), kCiphers[length - 1]);
  }
}

// The published CBC vector: a 16-byte key, an IV, and "7654321 Now is the time for " with its zero terminator,
// padded with zeros to 32 bytes.
TEST(CipherTest, CbcWithAnIvMatchesThePublishedVector) {
  const std::vector<Byte> key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const std::vector<Byte> iv = FromHex("FEDCBA9876543210");
  Byte data[32] = {};
  std::memcpy(data, "7654321 Now is the time for ", 29);
  Byte plain[32];
  std::memcpy(plain, data, 32);
  const std::string kCipher = "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC";

  TBlowfishContext context = KeyedContext(key, iv.data());
  EXPECT_EQ(ToHex(context.IV, 8), "FEDCBA9876543210");
  EXPECT_EQ(ToHex(context.Chain, 8), "FEDCBA9876543210");
  for (int offset = 0; offset < 32; offset += 8) BlowfishEncryptCBC(context, data + offset, data + offset);
  EXPECT_EQ(ToHex(data, 32), kCipher);
  EXPECT_EQ(ToHex(context.Chain, 8), kCipher.substr(48));

  BlowfishResetChain(context);
  for (int offset = 0; offset < 32; offset += 8) BlowfishDecryptCBC(context, data + offset, data + offset);
  EXPECT_EQ(std::memcmp(data, plain, 32), 0);

  // As one unit the same bytes come out, from the IV whatever the chain held, and the chain is back at the IV
  // for the next unit.
  BlowfishEncryptUnit(context, data, 32);
  EXPECT_EQ(ToHex(data, 32), kCipher);
  EXPECT_EQ(ToHex(context.Chain, 8), "FEDCBA9876543210");
  BlowfishDecryptUnit(context, data, 32);
  EXPECT_EQ(std::memcmp(data, plain, 32), 0);
}

TEST(CipherTest, WithoutAnIvTheFirstCbcBlockIsPlainBlowfish) {
  TBlowfishContext context = KeyedContext(FromHex("FEDCBA9876543210"));
  EXPECT_EQ(ToHex(context.IV, 8), "0000000000000000");
  std::vector<Byte> block = FromHex("0123456789ABCDEF");
  BlowfishEncryptCBC(context, block.data(), block.data());
  EXPECT_EQ(ToHex(block), "0ACEAB0FC6A0A28D");
}

TEST(CipherTest, EqualBlocksOfOneUnitEncipherDifferentlyAndUnitsRepeat) {
  TBlowfishContext context = KeyedContext(FromHex("0123456789ABCDEF"));
  Byte first[16] = {};
  BlowfishEncryptUnit(context, first, 16);
  // Block 1 is E(0) = 245946885754369A; block 2 is E(block 1), not E(0) again.
  EXPECT_EQ(ToHex(first, 8), "245946885754369A");
  EXPECT_NE(ToHex(first + 8, 8), ToHex(first, 8));
  Byte expected_second[8];
  BlowfishEncryptBlock(context, first, expected_second);
  EXPECT_EQ(ToHex(first + 8, 8), ToHex(expected_second, 8));

  Byte second[16] = {};
  BlowfishEncryptUnit(context, second, 16);
  EXPECT_EQ(ToHex(second, 16), ToHex(first, 16));
}

// Stored units depend on it: whole blocks from the first byte are enciphered, the rest stays plain.
TEST(CipherTest, UnitTailShorterThanABlockStaysPlain) {
  const TBlowfishContext keyed = KeyedContext(FromHex("1111111111111111"));
  for (int length : {0, 1, 7, 8, 12, 15, 16, 23, 512}) {
    SCOPED_TRACE(length);
    std::vector<Byte> plain(length);
    for (int i = 0; i < length; ++i) plain[i] = Byte(0x30 + i);
    std::vector<Byte> unit = plain;
    TBlowfishContext context = keyed;
    BlowfishEncryptUnit(context, unit.data(), length);

    const int whole = length / 8 * 8;
    // The expected cipher, block by block through the single-block routine from a zero chain.
    Byte chain[8] = {};
    for (int offset = 0; offset < whole; offset += 8) {
      Byte block[8];
      XorBytes(plain.data() + offset, chain, block, 8);
      BlowfishEncryptBlock(keyed, block, chain);
      EXPECT_EQ(ToHex(unit.data() + offset, 8), ToHex(chain, 8)) << "block at " << offset;
    }
    EXPECT_EQ(ToHex(unit.data() + whole, length - whole), ToHex(plain.data() + whole, length - whole));

    BlowfishDecryptUnit(context, unit.data(), length);
    EXPECT_EQ(ToHex(unit), ToHex(plain));
  }
}

// A table's password check block is a stored form: MD5 of the password as the key, zero IV, the digest
// enciphered as one 16-byte unit. The value for "abc" was computed apart from this code.
TEST(CipherTest, PasswordCheckBlockKeepsItsStoredForm) {
  TBlowfishContext context;
  BlowfishInitForPassword(context, "abc");
  const TMD5Digest digest = MD5DigestOfText("abc");
  Byte block[kDigestSize];
  MakePasswordCheckBlock(context, digest, block);
  EXPECT_EQ(ToHex(block, kDigestSize), "2237715822D65F1E9B0B76B6D00E1E05");
  EXPECT_EQ(ToHex(context.Chain, 8), "0000000000000000");
}

TEST(CipherTest, CheckBlockOpensOnlyWithItsOwnPassword) {
  TBlowfishContext owner;
  BlowfishInitForPassword(owner, "秘密");
  const TMD5Digest owner_digest = MD5DigestOfText("秘密");
  Byte block[kDigestSize];
  MakePasswordCheckBlock(owner, owner_digest, block);
  Byte stored[kDigestSize];
  std::memcpy(stored, block, kDigestSize);

  struct Case {
    const char* password;
    bool opens;
  };
  const Case kCases[] = {{"秘密", true}, {"秘蜜", false}, {"", false}, {"秘密 ", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.password);
    TBlowfishContext context;
    BlowfishInitForPassword(context, c.password);
    EXPECT_EQ(PasswordCheckBlockMatches(context, MD5DigestOfText(c.password), block), c.opens);
    EXPECT_EQ(std::memcmp(block, stored, kDigestSize), 0) << "the check changed the stored block";
  }
}

TEST(CipherTest, AnEmptyKeyLeavesThePArrayUnkeyedAndDoesNotFail) {
  // With no key bytes the schedule runs on the published P-array alone; two contexts agree.
  TBlowfishContext a;
  TBlowfishContext b;
  BlowfishInit(a, nullptr, 0, nullptr);
  BlowfishInit(b, "x", 0, nullptr);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  const TBlowfishContext keyed = KeyedContext({0x01});
  EXPECT_NE(std::memcmp(&a, &keyed, sizeof a), 0);
}

TEST(CipherTest, ScramblerFollowsItsSeedsByteByByte) {
  struct Case {
    const char* plain;
    Byte low;
    Byte high;
    const char* scrambled;
  };
  // "ABC" with 0x10/0x01: 41^01^10, 42^00^11, 43^FF^12. The other two show both counters wrapping:
  // FE^01, FF^00, 00^FF and FF^01, 00^00, 01^FF.
  const Case kCases[] = {
      {"414243", 0x10, 0x01, "5053AE"},
      {"000000", 0xFE, 0x01, "FFFFFF"},
      {"000000", 0xFF, 0x01, "FE00FE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scrambled);
    std::vector<Byte> data = FromHex(c.plain);
    ScrambleBuffer(data.data(), Integer(data.size()), c.low, c.high);
    EXPECT_EQ(ToHex(data), c.scrambled);
    ScrambleBuffer(data.data(), Integer(data.size()), c.low, c.high);
    EXPECT_EQ(ToHex(data), c.plain);
  }
}

TEST(CipherTest, ScramblerSkipsLengthsWithZeroLow16BitsOnly) {
  // Zero bytes with seeds 0x21/0x43: byte i becomes (0x43 - i) XOR (0x21 + i), so byte 0 and byte 65,536 are
  // 0x62 and byte 65,534 is 0x45 XOR 0x1F = 0x5A. A zero last byte means the loop stopped short.
  struct Case {
    Integer length;
    int first;  // expected byte 0
    int last;   // expected last byte
  };
  const Case kCases[] = {{65536, 0x00, 0x00}, {131072, 0x00, 0x00}, {65537, 0x62, 0x62}, {65535, 0x62, 0x5A},
                         {1, 0x62, 0x62}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::vector<Byte> data(c.length, 0x00);
    ScrambleBuffer(data.data(), c.length, 0x21, 0x43);
    EXPECT_EQ(data.front(), c.first);
    EXPECT_EQ(data.back(), c.last);
    if (c.first == 0) {
      EXPECT_EQ(std::vector<Byte>(c.length, 0x00), data);
    }
  }
  Byte untouched = 0x55;
  ScrambleBuffer(&untouched, 0, 0x21, 0x43);
  EXPECT_EQ(untouched, 0x55);
}

}  // namespace
