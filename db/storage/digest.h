// The engine's MD5 message digest (RFC 1321): the 16-byte digests it stores and compares for the signature
// that marks its files, for table passwords and for record hashes. Every routine works on memory the caller
// owns; a TMD5Context belongs to whoever declared it and is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>

#include "platform/rtl/sys_types.h"

constexpr int kDigestSize = 16;

// The digest: the four state words, each in little-endian byte order (A first).
using TMD5Digest = std::array<Byte, kDigestSize>;

// The running state of one digest.
//
// | field  | size     | meaning                                                |
// |--------|----------|--------------------------------------------------------|
// | State  | 4 x 32   | the words A, B, C, D                                   |
// | Count  | 2 x 32   | bits digested so far, low word first                   |
// | Buffer | 64 bytes | input not yet transformed (Count / 8 mod 64 bytes)     |
struct TMD5Context {
  Cardinal State[4];
  Cardinal Count[2];
  Byte Buffer[64];
};

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* buffer, std::size_t length);
// Pads, appends the bit count, writes the digest and zero-fills the context.
void MD5Final(TMD5Context& context, TMD5Digest& digest);

// The digest of length bytes at buffer (a local context: init, update, final).
void MD5DigestOfBuffer(const void* buffer, std::size_t length, TMD5Digest& digest);

// The digest of the text's bytes, without terminator or length prefix.
TMD5Digest MD5DigestOfText(const AnsiString& text);

// True when the two 16-byte digests are equal. REQUIRES: a and b each point at 16 readable bytes.
bool SameDigest(const void* a, const void* b);
bool SameDigest(const TMD5Digest& a, const TMD5Digest& b);

// dest[i] := source[i] XOR key[i] for count bytes; dest may be source or key.
void XorBytes(const void* source, const void* key, void* dest, std::size_t count);
