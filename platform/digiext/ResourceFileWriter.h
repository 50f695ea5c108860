// Writes our resource file format, which DigiExt's DxOpenResourceFile reads: "QVRS", the entry
// count, then per entry its type (a 4-character code), 16-bit id, two spare bytes, byte count and
// bytes, each entry starting on a 4-byte boundary; words little-endian. A 'PICT' holds its
// width and height (16-bit) and then its pixels (0x00RRGGBB, rows top-down); a 'LAYT' holds a
// layout text. Used by the build step that makes the module's resource file and by tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvrsr {

constexpr uint32_t kLayoutType = 0x4C415954u;   // 'LAYT'
constexpr uint32_t kPictureType = 0x50494354u;  // 'PICT'

struct Entry {
  uint32_t type;
  int16_t id;
  std::vector<uint8_t> bytes;
};

inline void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

inline Entry Layout(int16_t id, const std::string& text) { return Entry{kLayoutType, id, std::vector<uint8_t>(text.begin(), text.end())}; }

// pixels: width * height values, rows top-down.
inline Entry Picture(int16_t id, int16_t width, int16_t height, const std::vector<uint32_t>& pixels) {
  Entry e{kPictureType, id, {}};
  PutLE16(e.bytes, uint16_t(width));
  PutLE16(e.bytes, uint16_t(height));
  for (uint32_t p : pixels) PutLE32(e.bytes, p);
  return e;
}

// A picture of one colour with a one-pixel frame of another.
inline Entry FramedPicture(int16_t id, int16_t width, int16_t height, uint32_t fill, uint32_t frame) {
  std::vector<uint32_t> px(size_t(width) * size_t(height), fill);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) px[size_t(y) * size_t(width) + size_t(x)] = frame;
  return Picture(id, width, height, px);
}

inline std::vector<uint8_t> FileBytes(const std::vector<Entry>& entries) {
  std::vector<uint8_t> out{'Q', 'V', 'R', 'S'};
  PutLE32(out, uint32_t(entries.size()));
  for (const Entry& e : entries) {
    PutLE32(out, e.type);
    PutLE16(out, uint16_t(e.id));
    PutLE16(out, 0);
    PutLE32(out, uint32_t(e.bytes.size()));
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

inline bool WriteFile(const std::string& path, const std::vector<Entry>& entries) {
  const std::vector<uint8_t> bytes = FileBytes(entries);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace qvrsr
