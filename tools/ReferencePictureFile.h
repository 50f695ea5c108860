// Writes the window tests' reference pictures: 8-bit BMPs, run-length encoded (BI_RLE8), bottom
// row first, runs only (tests/support/ReferencePicture.h reads them back). Small and exact to
// commit; a picture holds at most 256 colours.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qvtools {

// rgb: 0xRRGGBB, top row first. False when the picture has more than 256 colours or the file
// cannot be written.
inline bool WriteReferencePicture(const std::string& path, int w, int h, const std::vector<uint32_t>& rgb) {
  std::map<uint32_t, int> index;
  std::vector<uint32_t> palette;
  for (uint32_t c : rgb)
    if (!index.count(c)) {
      if (palette.size() == 256) {
        std::fprintf(stderr, "more than 256 colours in %s\n", path.c_str());
        return false;
      }
      index[c] = int(palette.size());
      palette.push_back(c);
    }
  auto at = [&](int x, int y) { return index[rgb[size_t(y) * size_t(w) + size_t(x)]]; };
  std::vector<uint8_t> bits;
  for (int y = h - 1; y >= 0; --y) {
    int x = 0;
    while (x < w) {
      const int v = at(x, y);
      int run = 1;
      while (x + run < w && run < 255 && at(x + run, y) == v) ++run;
      bits.push_back(uint8_t(run));
      bits.push_back(uint8_t(v));
      x += run;
    }
    bits.push_back(0);
    bits.push_back(y == 0 ? 1 : 0);  // end of line, or of the picture
  }
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const uint32_t offset = 14 + 40 + 4 * uint32_t(palette.size());
  out.push_back('B');
  out.push_back('M');
  u32(offset + uint32_t(bits.size()));
  u32(0);
  u32(offset);
  u32(40);
  u32(uint32_t(w));
  u32(uint32_t(h));
  u16(1);
  u16(8);
  u32(1);  // BI_RLE8
  u32(uint32_t(bits.size()));
  u32(2835);
  u32(2835);
  u32(uint32_t(palette.size()));
  u32(0);
  for (uint32_t c : palette) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c >> 16));
    out.push_back(0);
  }
  out.insert(out.end(), bits.begin(), bits.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace qvtools
