/*
 * Builds and checks the header image and converts its items byte by byte, so the stored form does
 * not depend on the host. InitTableHeader writes the very format and signature that
 * CheckTableHeaderFormat accepts. Offsets are not checked, so the caller must keep each item
 * inside the image.
 */
#include "db/storage/table_header.h"

#include <algorithm>
#include <cstring>

#include "db/storage/engine_error.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/mbcs.h"

void SetHeaderWord(Byte* Header, Integer Offset, Word Value) {
  Header[Offset] = static_cast<Byte>(Value & 0xFF);
  Header[Offset + 1] = static_cast<Byte>(Value >> 8);
}

double HeaderDouble(const Byte* Header, Integer Offset) {
  std::uint64_t bits = 0;
  // Goes from the highest byte down, so the byte at Offset ends up lowest: 1.0 is stored as six
  // zero bytes, then F0, 3F.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | Header[Offset + i];
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

void SetHeaderDouble(Byte* Header, Integer Offset, double Value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &Value, 8);
  for (int i = 0; i < 8; ++i) Header[Offset + i] = static_cast<Byte>(bits >> (8 * i));
}

AnsiString HeaderShortString(const Byte* Header, Integer Offset, Integer MaxLength) {
  // A length byte of 200 with MaxLength 20 reads 20 characters.
  const Integer length = std::min<Integer>(Header[Offset], MaxLength);
  return AnsiString(reinterpret_cast<const char*>(Header + Offset + 1), static_cast<size_t>(length));
}

void SetHeaderShortString(Byte* Header, Integer Offset, Integer MaxLength, const AnsiString& Text) {
  const AnsiString cut = CutToBytes(Text, static_cast<size_t>(MaxLength));
  // Clears the whole field first, so a shorter text leaves no remains of a longer one.
  std::memset(Header + Offset, 0, static_cast<size_t>(MaxLength) + 1);
  Header[Offset] = static_cast<Byte>(cut.size());
  std::memcpy(Header + Offset + 1, cut.data(), cut.size());
}

void InitTableHeader(Byte* Header) {
  std::memset(Header, 0, kTableHeaderSize);
  Header[kHeaderFormat] = kTableFormatVersion;
  const TSignatureDigest digest = StorageEngine().SignatureDigest();
  std::memcpy(Header + kHeaderSignature, digest.data(), digest.size());
  SetHeaderInt32(Header, kHeaderNextUnit, 1);
}

void CheckTableHeaderFormat(const Byte* Header, const TEngineFile& File) {
  const Byte format = Header[kHeaderFormat];
  if (format != kTableFormatVersion) {
    File.RaiseFileError(format < kTableFormatVersion ? kOldTableVersionCode : kInvalidTableFileCode);
  }
  const TSignatureDigest current = StorageEngine().SignatureDigest();
  const TSignatureDigest standard = StorageEngine().DefaultSignatureDigest();
  // Either digest is enough, so files made under the default signature still pass after the
  // engine's signature is changed.
  if (std::memcmp(Header + kHeaderSignature, current.data(), current.size()) != 0 &&
      std::memcmp(Header + kHeaderSignature, standard.data(), standard.size()) != 0) {
    File.RaiseFileError(kInvalidTableFileCode);
  }
}
