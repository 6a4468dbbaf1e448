// Cabinets built byte by byte for tests of readers: the layout of the format written out by hand, so that a
// test can hold names and contents our writer would refuse. One folder, MSZIP (each block deflated on its own)
// or stored, with or without data checksums.
#pragma once

#include <zlib.h>

#include "platform/cab/cabinet.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Nothing here is checked: Name goes into the file list as it stands, followed by a zero byte, and
// the length of Data becomes the entry's size.
struct TestCabEntry {
  std::string Name;  // the bytes stored as the name
  std::string Data;
  uint16_t Attribs = 0x20;
};

// Appends the lowest byte first and drops what lies above the given width: 0x1234 in 2 bytes
// becomes 0x34 0x12. bytes may be at most 4, the width of value.
inline void CabPutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::string CabDeflateRaw(const std::string& data) {
  // The negative window size asks zlib for a raw deflate stream without its header and trailer, as
  // an MSZIP block has after "CK". The output is sized by deflateBound, so a single call with
  // Z_FINISH can take the whole input.
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// checksums false leaves every block's checksum 0.
inline std::string BuildTestCabinet(const std::vector<TestCabEntry>& entries, bool mszip = true,
                                    bool checksums = true) {
  std::string all;
  for (const auto& e : entries) all += e.Data;
  std::vector<std::string> blocks;
  // The entries form one stream that is cut every 32768 bytes regardless of where they end. 40019
  // bytes give blocks of 32768 and 7251; no data gives no blocks.
  for (size_t at = 0; at < all.size(); at += 32768) {
    const std::string chunk = all.substr(at, 32768);
    const std::string block = mszip ? "CK" + CabDeflateRaw(chunk) : chunk;
    // Stored size first, then unpacked size. The checksum before them covers the block's data and
    // then these four bytes, seeded with the data's result.
    std::string sizes;
    CabPutLe(sizes, static_cast<uint32_t>(block.size()), 2);
    CabPutLe(sizes, static_cast<uint32_t>(chunk.size()), 2);
    std::string data;
    CabPutLe(data,
             checksums ? CabinetChecksum(sizes.data(), sizes.size(), CabinetChecksum(block.data(), block.size(), 0)) : 0,
             4);
    blocks.push_back(data + sizes + block);
  }
  std::string files;
  // An entry's place in the unpacked stream, not in the file.
  uint32_t offset = 0;
  for (const auto& e : entries) {
    CabPutLe(files, static_cast<uint32_t>(e.Data.size()), 4);
    CabPutLe(files, offset, 4);
    CabPutLe(files, 0, 2);       // folder 0
    CabPutLe(files, 0x5A85, 2);  // 2024-12-05
    CabPutLe(files, 0x6000, 2);  // 12:00:00
    CabPutLe(files, e.Attribs, 2);
    files += e.Name;
    files.push_back('\0');
    offset += static_cast<uint32_t>(e.Data.size());
  }
  const uint32_t headerSize = 36, folderSize = 8;
  // The file list is built before the header because its length decides where the data starts: a
  // single entry "a.csv" takes 16 + 6 bytes, so its data begins at 36 + 8 + 22 = 66.
  const uint32_t dataStart = headerSize + folderSize + static_cast<uint32_t>(files.size());
  std::string data;
  for (const auto& b : blocks) data += b;
  std::string cab = "MSCF";
  CabPutLe(cab, 0, 4);
  CabPutLe(cab, dataStart + static_cast<uint32_t>(data.size()), 4);
  CabPutLe(cab, 0, 4);
  CabPutLe(cab, headerSize + folderSize, 4);
  CabPutLe(cab, 0, 4);
  cab.push_back(3);
  cab.push_back(1);
  CabPutLe(cab, 1, 2);
  CabPutLe(cab, static_cast<uint32_t>(entries.size()), 2);
  CabPutLe(cab, 0, 2);  // flags
  CabPutLe(cab, 0x1234, 2);
  CabPutLe(cab, 0, 2);
  CabPutLe(cab, dataStart, 4);
  CabPutLe(cab, static_cast<uint32_t>(blocks.size()), 2);
  CabPutLe(cab, mszip ? 1 : 0, 2);
  return cab + files + data;
}

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// as soon as this returns.
inline void WriteCabTestFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream(hostPath, std::ios::binary) << bytes;
}

inline std::string ReadCabTestFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
