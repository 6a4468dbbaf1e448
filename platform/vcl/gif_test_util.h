// Test data: small animated GIFs built byte by byte, for the tests of the picture layer and of the controls
// that play them.
#pragma once

#include <string>
#include <vector>

// A 2 x 1 animation of the two-colour table: each frame red then black, or (Swapped) black then red, staying
// Delay hundredths of a second; Loops adds the loop extension with that count.
struct TGifFrame {
  int Delay;
  bool Swapped;
};
inline std::string AnimatedGif(const std::vector<TGifFrame>& Frames, int Loops) {
  std::string gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00", 19);
  if (Loops >= 0) {
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    gif += static_cast<char>(Loops & 0xFF);
    gif += static_cast<char>(Loops >> 8);
    gif += '\0';
  }
  for (const TGifFrame& f : Frames) {
    gif += std::string("\x21\xF9\x04\x04", 4);  // disposal: keep the frame
    gif += static_cast<char>(f.Delay & 0xFF);
    gif += static_cast<char>(f.Delay >> 8);
    gif += std::string("\x00\x00", 2);
    gif += std::string(",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02", 12);
    gif += f.Swapped ? "\x0C\x0A" : "\x44\x0A";
    gif += '\0';
  }
  return gif + ";";
}
