// Small BMP file images built byte by byte for the picture tests: any header kind, bit count, compression,
// colour table and pixel bytes, with the lengths of the file header open to damage.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/sys_types.h"

struct TBmpFixture {
  Cardinal HeaderSize = 40;  // 12 core, 40, 108 ...
  Integer Width = 2;
  Integer Height = 2;
  Word Planes = 1;
  Word BitCount = 8;
  Cardinal Compression = 0;
  Cardinal ColorsUsed = 0;
  Integer PelsPerMeter = 0;
  std::vector<Cardinal> Masks;     // written after a 40-byte header, or inside a larger one
  std::vector<Byte> ColorBytes;    // the colour table as stored (3 or 4 bytes an entry)
  std::vector<Byte> Pixels;
  Int64 FileSize = -1;             // -1: the true size
  Int64 DataOffset = -1;           // -1: right after the colour table

  std::string Build() const {
    std::string header;
    auto put = [&](Int64 v, int bytes) {
      for (int i = 0; i < bytes; ++i) header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    if (HeaderSize == 12) {
      put(12, 4);
      put(Width, 2);
      put(Height, 2);
      put(Planes, 2);
      put(BitCount, 2);
    } else {
      put(HeaderSize, 4);
      put(Width, 4);
      put(Height, 4);
      put(Planes, 2);
      put(BitCount, 2);
      put(Compression, 4);
      put(0, 4);
      put(PelsPerMeter, 4);
      put(PelsPerMeter, 4);
      put(ColorsUsed, 4);
      put(0, 4);
      if (HeaderSize > 40) {
        for (size_t i = 0; i < 3; ++i) put(i < Masks.size() ? Masks[i] : 0, 4);
        while (header.size() < HeaderSize) header.push_back(0);
      } else {
        for (Cardinal m : Masks) put(m, 4);
      }
    }
    header.append(ColorBytes.begin(), ColorBytes.end());
    const Int64 offset = DataOffset >= 0 ? DataOffset : static_cast<Int64>(14 + header.size());
    const Int64 size = FileSize >= 0 ? FileSize : static_cast<Int64>(14 + header.size() + Pixels.size());
    std::string file = "BM";
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
    file.append(4, '\0');
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    file += header;
    file.append(Pixels.begin(), Pixels.end());
    return file;
  }
};

// n grey entries (B, G, R, 0) whose values are i * step.
inline std::vector<Byte> GreyTable(int n, int step) {
  std::vector<Byte> t;
  for (int i = 0; i < n; ++i) {
    const Byte v = static_cast<Byte>(i * step);
    t.insert(t.end(), {v, v, v, 0});
  }
  return t;
}
