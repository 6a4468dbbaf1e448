// JPEG files for the picture tests: a plain picture encoded at a quality, padded with comment segments to an
// exact file size, and the few facts of a file the tests look at (its first quantisation value, its size).
#pragma once

#include <cstdlib>
#include <string>

#include "platform/rtl/streams.h"
#include "platform/vcl/jpeg_image.h"

// Bytes of a Width x Height JPEG filled with Colour (and a black pixel at the top-left).
inline std::string JpegBytes(Integer Width, Integer Height, TColor Colour = clRed, Integer Quality = 75) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(Width, Height);
  bitmap.Canvas()->Brush()->SetColor(Colour);
  bitmap.Canvas()->FillRect(Rect(0, 0, Width, Height));
  bitmap.Canvas()->SetPixels(0, 0, clBlack);
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  jpeg.SetCompressionQuality(Quality);
  jpeg.Compress();
  TStringStream out;
  jpeg.SaveToStream(&out);
  return out.DataString();
}

// Bytes of a Width x Height JPEG at quality 100, its left half Left and its right half Right.
inline std::string JpegHalves(Integer Width, Integer Height, TColor Left, TColor Right) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(Width, Height);
  bitmap.Canvas()->Brush()->SetColor(Left);
  bitmap.Canvas()->FillRect(Rect(0, 0, Width / 2, Height));
  bitmap.Canvas()->Brush()->SetColor(Right);
  bitmap.Canvas()->FillRect(Rect(Width / 2, 0, Width, Height));
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  jpeg.SetCompressionQuality(100);
  jpeg.Compress();
  TStringStream out;
  jpeg.SaveToStream(&out);
  return out.DataString();
}

// True when the colour is near Expected in each of its three parts.
inline bool Near(TColor Colour, TColor Expected, int Tolerance = 40) {
  return std::abs(GetRValue(Colour) - GetRValue(Expected)) <= Tolerance &&
         std::abs(GetGValue(Colour) - GetGValue(Expected)) <= Tolerance &&
         std::abs(GetBValue(Colour) - GetBValue(Expected)) <= Tolerance;
}

// The same JPEG grown to exactly Size bytes by comment segments right after its start marker.
// REQUIRES: Size is the JPEG's size or at least 4 bytes more.
inline std::string PadJpeg(const std::string& Jpeg, size_t Size) {
  std::string padding;
  size_t missing = Size - Jpeg.size();
  while (missing > 0) {
    size_t payload = std::min<size_t>(missing - 4, 65533);
    if (missing - (payload + 4) > 0 && missing - (payload + 4) < 4) payload -= 4;  // leave room for one more
    padding += "\xFF\xFE";
    padding.push_back(static_cast<char>((payload + 2) >> 8));
    padding.push_back(static_cast<char>((payload + 2) & 0xFF));
    padding.append(payload, 'p');
    missing -= payload + 4;
  }
  return Jpeg.substr(0, 2) + padding + Jpeg.substr(2);
}

// The first value of the first quantisation table: 1 at quality 100, larger as the quality falls.
inline int FirstQuantValue(const std::string& Jpeg) {
  const size_t at = Jpeg.find("\xFF\xDB");
  return at == std::string::npos || at + 5 >= Jpeg.size() ? -1 : static_cast<unsigned char>(Jpeg[at + 5]);
}

inline void WriteBytes(const AnsiString& FileName, const std::string& Bytes) {
  TStringStream in(Bytes);
  TMemoryStream m;
  m.LoadFromStream(&in);
  m.SaveToFile(FileName);
}

inline std::string ReadBytes(const AnsiString& FileName) {
  TMemoryStream m;
  m.LoadFromFile(FileName);
  return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}
