// The reference pictures of the window tests: 8-bit run-length encoded BMPs (BI_RLE8, bottom row
// first, runs only), as tools/editor_references and tools/rtas_references write them
// (tools/ReferencePictureFile.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace qvtest {

struct ReferencePicture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, top row first
  uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(w) + size_t(x)]; }
};

// False for a file that is not such a picture.
inline bool ReadReferencePicture(const std::string& path, ReferencePicture& out) {
  const std::string d = ReadFileBytes(path);
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  auto u8 = [&](size_t at) { return uint32_t(uint8_t(d[at])); };
  auto u32 = [&](size_t at) { return u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24; };
  const uint32_t offset = u32(10), w = u32(18), h = u32(22), compression = u32(30), colours = u32(46);
  if (u8(28) != 8 || compression != 1 || w == 0 || h == 0 || colours > 256 || d.size() < 54 + 4 * size_t(colours))
    return false;
  std::vector<uint32_t> palette(colours);
  for (uint32_t i = 0; i < colours; ++i) palette[i] = u8(54 + 4 * i + 2) << 16 | u8(54 + 4 * i + 1) << 8 | u8(54 + 4 * i);
  out.w = int(w);
  out.h = int(h);
  out.rgb.assign(size_t(w) * size_t(h), 0);
  size_t i = offset;
  int x = 0, y = int(h) - 1;
  while (i + 1 < d.size()) {
    const uint32_t a = u8(i), b = u8(i + 1);
    i += 2;
    if (a > 0) {
      if (b >= colours) return false;
      for (uint32_t k = 0; k < a && x < int(w) && y >= 0; ++k) out.rgb[size_t(y) * w + size_t(x++)] = palette[b];
    } else if (b == 0) {
      x = 0;
      --y;
    } else if (b == 1) {
      return y == 0;
    } else {
      return false;  // the tools write neither deltas nor literal runs
    }
  }
  return false;
}

}  // namespace qvtest
