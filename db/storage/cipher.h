// The engine's Blowfish cipher (CBC on 8-byte blocks) and its byte scrambler. A password's context is keyed
// with the 16-byte MD5 digest of the password and a zero IV; every unit (record, page, block, header area,
// message) is enciphered as a CBC stream of its own, so any unit can be read back alone. A context belongs to
// one password object, which serialises its use; the routines keep no state of their own.
#pragma once

#include <cstddef>

#include "db/storage/digest.h"
#include "platform/rtl/sys_types.h"

constexpr int kBlowfishBlockSize = 8;
constexpr int kBlowfishRounds = 16;

// The context, 4184 bytes, in this order:
//
// | offset | size         | field  | meaning                                          |
// |--------|--------------|--------|--------------------------------------------------|
// | 0      | 8            | IV     | the IV given to BlowfishInit, or zeros           |
// | 8      | 8            | Chain  | the CBC chain: the last cipher block             |
// | 16     | 4 x 256 x 4  | S      | the keyed S-boxes                                |
// | 4112   | 18 x 4       | P      | the keyed P-array                                |
//
// The words are held in host order; a block's two halves are read and written as big-endian words.
struct TBlowfishContext {
  Byte IV[kBlowfishBlockSize];
  Byte Chain[kBlowfishBlockSize];
  Cardinal S[4][256];
  Cardinal P[kBlowfishRounds + 2];
};

// Keys the context with key_length bytes of key (cycled over the 18 P words; from 1 to 72 bytes count) and
// sets IV and Chain to the 8 bytes at iv, or to zeros when iv is nullptr. A key of no bytes leaves the
// published P-array unkeyed.
void BlowfishInit(TBlowfishContext& context, const void* key, Integer key_length, const void* iv);

// Plain Blowfish of one 8-byte block, without chaining; in and out may be the same bytes.
void BlowfishEncryptBlock(const TBlowfishContext& context, const void* in, void* out);
void BlowfishDecryptBlock(const TBlowfishContext& context, const void* in, void* out);

// cipher := E(plain XOR Chain); Chain := cipher. plain and cipher may be the same 8 bytes.
void BlowfishEncryptCBC(TBlowfishContext& context, const void* plain, void* cipher);
// plain := D(cipher) XOR Chain; Chain := the cipher block. cipher and plain may be the same 8 bytes.
void BlowfishDecryptCBC(TBlowfishContext& context, const void* cipher, void* plain);

// Chain := IV.
void BlowfishResetChain(TBlowfishContext& context);

// A unit enciphered in place from its first byte, whole blocks only: the length mod 8 bytes after the last
// whole block stay as they are (a unit under 8 bytes is not changed), as every stored table expects. The unit
// starts from the IV and the chain is reset afterwards, so every unit is a CBC stream of its own.
void BlowfishEncryptUnit(TBlowfishContext& context, void* buffer, Integer length);
void BlowfishDecryptUnit(TBlowfishContext& context, void* buffer, Integer length);

// A password's context: keyed with MD5DigestOfText(password), 16 bytes, and a zero IV.
void BlowfishInitForPassword(TBlowfishContext& context, const AnsiString& password);

// The 16-byte check block a table stores for its password: the password's digest enciphered as one unit with
// the password's own context.
void MakePasswordCheckBlock(TBlowfishContext& context, const TMD5Digest& digest, Byte check_block[kDigestSize]);
// True when the check block deciphers, as one unit with the context, to the digest. The block is not changed.
bool PasswordCheckBlockMatches(TBlowfishContext& context, const TMD5Digest& digest,
                               const Byte check_block[kDigestSize]);

// The engine's XOR scrambler: with s := seed_low and t := seed_high, each byte in order becomes
// byte XOR t XOR s, then s := s + 1 and t := t - 1 (mod 256). Applying it twice with the same seeds restores
// the buffer. A length whose low 16 bits are zero (0, 65,536 ...) leaves the buffer unchanged, as the stored
// forms made with it expect.
void ScrambleBuffer(void* buffer, Integer length, Byte seed_low, Byte seed_high);
